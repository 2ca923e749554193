/*
 * Shows one page's bookmark for editing: the constructor looks the URL up in the store and fills
 * the name and folder from a kept bookmark or from the page. Save writes name and folder back
 * through AddOrEdit and closes only on success; Remove deletes the kept bookmark, looked up again
 * by URL, and closes in any case.
 */
#include "browser/shell/bookmarks/bookmark_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "browser/shell/bookmarks/logic/bookmark_rules.h"
#include "browser/store/bookmarks.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

TBookmarkDialog::TBookmarkDialog(QWidget* parent, store::BookmarkStore& bookmarks,
                                 const QString& url, const QString& title)
    : QDialog(parent), bookmarks_(bookmarks), url_(url) {
    setObjectName(QStringLiteral("frm_Bookmark"));
    // The dialog deletes itself when it closes, so an owner must not keep its pointer past that;
    // the store behind bookmarks_ must outlive it.
    setAttribute(Qt::WA_DeleteOnClose);
    const auto kept = bookmarks_.FindByUrl(url.toStdString());
    setWindowTitle(kept ? QStringLiteral("编辑收藏") : QStringLiteral("收藏此页"));

    E_Name = new QLineEdit(kept ? QString::fromStdString(kept->title) : title, this);
    E_Name->setObjectName(QStringLiteral("E_Name"));
    E_Name->setMinimumWidth(320);
    C_Folder = new QComboBox(this);
    C_Folder->setObjectName(QStringLiteral("C_Folder"));
    // Each folder is indented four spaces per level of depth and carries its id as item data,
    // which Save reads back.
    for (const FolderChoice& folder : FolderChoices(bookmarks_)) {
        C_Folder->addItem(
            QString(folder.depth * 4, QLatin1Char(' ')) + QString::fromStdString(folder.title),
            QVariant::fromValue<qlonglong>(folder.id));
    }
    // findData gives -1 when the kept bookmark's folder is not among the choices, so the first
    // entry is selected then.
    C_Folder->setCurrentIndex(std::max(0, C_Folder->findData(QVariant::fromValue<qlonglong>(
                                              kept ? kept->folder : store::kTopFolder))));

    B_Done = new QPushButton(QStringLiteral("完成"), this);
    B_Done->setObjectName(QStringLiteral("B_Done"));
    B_Done->setDefault(true);
    B_Remove = new QPushButton(QStringLiteral("删除收藏"), this);
    B_Remove->setObjectName(QStringLiteral("B_Remove"));
    // Removing is offered only for a bookmark already in the store.
    B_Remove->setVisible(kept.has_value());
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("B_Cancel"));
    connect(B_Done, &QPushButton::clicked, this, &TBookmarkDialog::Save);
    connect(B_Remove, &QPushButton::clicked, this, &TBookmarkDialog::Remove);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(B_Remove);
    buttons->addStretch(1);
    buttons->addWidget(B_Done);
    buttons->addWidget(cancel);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("名称："), E_Name);
    form->addRow(QStringLiteral("文件夹："), C_Folder);
    L_Error = new QLabel(this);
    L_Error->setObjectName(QStringLiteral("L_Error"));
    L_Error->setStyleSheet(QStringLiteral("color: #c00000;"));
    L_Error->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(L_Error);
    layout->addLayout(buttons);
    // Starting with the whole name selected lets typing replace it.
    E_Name->selectAll();
}

void TBookmarkDialog::Save() {
    try {
        // The name is trimmed before it is stored; the folder is the id kept in the chosen entry's
        // data.
        bookmarks_.AddOrEdit(url_.toStdString(), E_Name->text().trimmed().toStdString(),
                             C_Folder->currentData().toLongLong());
    } catch (const std::exception& error) {
        // The dialog stays: the user still has the page and may try again.
        qCWarning(lcBrowser) << "bookmarks: saving" << url_ << "failed:" << error.what();
        L_Error->setText(QStringLiteral("无法保存这个收藏，请稍后再试。"));
        L_Error->show();
        return;
    }
    accept();
}

void TBookmarkDialog::Remove() {
    try {
        // The bookmark is looked up again rather than taken from the constructor, so its id is
        // current; a failure is only logged and the dialog closes anyway.
        if (const auto kept = bookmarks_.FindByUrl(url_.toStdString())) bookmarks_.Remove(kept->id);
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "bookmarks: removing" << url_ << "failed:" << error.what();
    }
    accept();
}

}  // namespace kelbo::shell
