#include "browser/shell/bookmarks/bookmarks_manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>
#include <utility>

#include "browser/shell/bookmarks/browser_bookmarks.h"
#include "browser/shell/core/dialog_parts.h"
#include "browser/shell/tabs/web_profile.h"
#include "browser/store/bookmarks.h"
#include "browser/store/import.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

enum Column { kName, kAddress };
constexpr int kIdRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;

std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

TBookmarksManager::TBookmarksManager(QWidget* parent, TBrowserBookmarks& bookmarks)
    : QDialog(parent), bookmarks_(bookmarks) {
    setObjectName(QStringLiteral("frm_Bookmarks"));
    setWindowTitle(QStringLiteral("整理收藏夹"));
    resize(720, 480);

    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("网址")});
    Tree->setAccessibleName(QStringLiteral("收藏夹"));
    Tree->header()->setSectionResizeMode(kName, QHeaderView::Stretch);
    Tree->header()->setSectionResizeMode(kAddress, QHeaderView::Stretch);
    // A double click opens; F2 edits the name or the address, "重命名" the name.
    Tree->setEditTriggers(QAbstractItemView::EditKeyPressed);

    B_NewFolder = MakeDialogButton("B_NewFolder", QStringLiteral("新建文件夹"), this);
    B_Rename = MakeDialogButton("B_Rename", QStringLiteral("重命名"), this);
    B_Move = MakeDialogButton("B_Move", QStringLiteral("移动到"), this);
    B_Delete = MakeDialogButton("B_Delete", QStringLiteral("删除"), this);
    B_Import = MakeDialogButton("B_Import", QStringLiteral("导入收藏"), this);
    QPushButton* close = MakeDialogButton("B_Close", QStringLiteral("关闭"), this);
    auto* moveMenu = new QMenu(B_Move);
    moveMenu->setObjectName(QStringLiteral("M_MoveTo"));
    B_Move->setMenu(moveMenu);
    auto* importMenu = new QMenu(B_Import);
    importMenu->setObjectName(QStringLiteral("M_Import"));
    B_Import->setMenu(importMenu);
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setWordWrap(true);
    L_Status->setTextFormat(Qt::PlainText);  // it may name a file

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {B_NewFolder, B_Rename, B_Move, B_Delete, B_Import}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tree, 1);
    layout->addWidget(L_Status);
    layout->addLayout(buttons);

    connect(Tree, &QTreeWidget::itemChanged, this, &TBookmarksManager::Renamed);
    connect(Tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr && !item->data(kName, kFolderRole).toBool()) {
            bookmarks_.Open(item->text(kAddress));
        }
    });
    connect(B_NewFolder, &QPushButton::clicked, this, &TBookmarksManager::NewFolder);
    connect(B_Rename, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* item = Tree->currentItem()) Tree->editItem(item, kName);
    });
    connect(B_Delete, &QPushButton::clicked, this, &TBookmarksManager::DeleteSelected);
    // Delete while the list has the focus (not while a text is edited).
    auto* deleteKey = new QShortcut(QKeySequence::Delete, Tree);
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &TBookmarksManager::DeleteSelected);
    connect(moveMenu, &QMenu::aboutToShow, this, &TBookmarksManager::FillMoveMenu);
    connect(importMenu, &QMenu::aboutToShow, this, &TBookmarksManager::FillImportMenu);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    const auto selectionShown = [this] {
        const bool selected = Tree->currentItem() != nullptr;
        B_Rename->setEnabled(selected);
        B_Move->setEnabled(selected);
        B_Delete->setEnabled(selected);
    };
    connect(Tree, &QTreeWidget::currentItemChanged, this, selectionShown);
    selectionShown();
}

void TBookmarksManager::Reload() {
    reloading_ = true;
    Tree->clear();
    if (bookmarks_.Store() == nullptr) {
        Report(QStringLiteral("收藏夹不可用：无法打开浏览器的数据文件"));
    } else {
        try {
            AddRows(nullptr, store::kTopFolder);
        } catch (const std::exception& error) {
            qCWarning(lcBrowser) << "bookmarks: listing failed:" << error.what();
        }
    }
    reloading_ = false;
}

void TBookmarksManager::AddRows(QTreeWidgetItem* parent, int64_t folder) {
    // Rows are put together out of the tree and go in at once: one by one,
    // each would have the view take note of it (tens of thousands after an import).
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon bookmarkIcon = style()->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem*> rows;
    // Depth-first with an explicit stack; the store bounds depth and count.
    std::vector<std::pair<QTreeWidgetItem*, int64_t>> pending{{nullptr, folder}};
    while (!pending.empty()) {
        const auto [above, id] = pending.back();
        pending.pop_back();
        for (const store::Bookmark& item : bookmarks_.Store()->Children(id)) {
            auto* row = new QTreeWidgetItem(
                {QString::fromStdString(item.title), QString::fromStdString(item.url)});
            row->setData(kName, kIdRole, QVariant::fromValue<qlonglong>(item.id));
            row->setData(kName, kFolderRole, item.isFolder);
            row->setFlags(row->flags() | Qt::ItemIsEditable);
            row->setIcon(kName, item.isFolder ? folderIcon : bookmarkIcon);
            row->setToolTip(kAddress, PlainTip(row->text(kAddress)));
            if (above != nullptr) {
                above->addChild(row);
            } else {
                rows.append(row);
            }
            if (item.isFolder) pending.emplace_back(row, item.id);
        }
    }
    if (parent != nullptr) {
        parent->addChildren(rows);
    } else {
        Tree->addTopLevelItems(rows);
    }
}

QTreeWidgetItem* TBookmarksManager::Row(int64_t id) const {
    for (QTreeWidgetItemIterator it(Tree); *it != nullptr; ++it) {
        if ((*it)->data(kName, kIdRole).toLongLong() == id) return *it;
    }
    return nullptr;
}

int64_t TBookmarksManager::SelectedId() const {
    const QTreeWidgetItem* item = Tree->currentItem();
    return item != nullptr ? item->data(kName, kIdRole).toLongLong() : store::kTopFolder;
}

int64_t TBookmarksManager::TargetFolder() const {
    const QTreeWidgetItem* item = Tree->currentItem();
    if (item == nullptr) return store::kTopFolder;
    if (item->data(kName, kFolderRole).toBool()) return item->data(kName, kIdRole).toLongLong();
    return item->parent() != nullptr ? item->parent()->data(kName, kIdRole).toLongLong()
                                     : store::kTopFolder;
}

void TBookmarksManager::NewFolder() {
    store::BookmarkStore* store = bookmarks_.Store();
    if (store == nullptr) return;
    int64_t id = 0;
    try {
        id = store->AddFolder(TargetFolder(), "新建文件夹");
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "bookmarks: new folder failed:" << error.what();
        Report(QStringLiteral("不能在这里新建文件夹（文件夹层数或收藏数已达上限）。"));
        return;
    }
    Reload();
    if (QTreeWidgetItem* row = Row(id)) {
        Tree->setCurrentItem(row);
        Tree->editItem(row, kName);
    }
}

void TBookmarksManager::Renamed(QTreeWidgetItem* item, int column) {
    store::BookmarkStore* store = bookmarks_.Store();
    if (reloading_ || store == nullptr) return;
    const int64_t id = item->data(kName, kIdRole).toLongLong();
    const bool folder = item->data(kName, kFolderRole).toBool();
    const std::string text = item->text(column).trimmed().toStdString();
    bool kept = false;
    try {
        if (column == kName) {
            kept = store->Rename(id, text);
        } else if (!folder) {
            kept = store->SetUrl(id, text);
        }
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "bookmarks: editing failed:" << error.what();
        Report(QStringLiteral("网址不能为空，也不能太长。"));
    }
    // What was not kept shows what the store holds again, once the edit is over.
    if (!kept) QTimer::singleShot(0, this, &TBookmarksManager::Reload);
}

void TBookmarksManager::DeleteSelected() {
    store::BookmarkStore* store = bookmarks_.Store();
    if (store == nullptr || Tree->currentItem() == nullptr) return;
    try {
        store->Remove(SelectedId());
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "bookmarks: deleting failed:" << error.what();
    }
    Reload();
}

void TBookmarksManager::FillMoveMenu() {
    QMenu* menu = B_Move->menu();
    menu->clear();
    store::BookmarkStore* store = bookmarks_.Store();
    if (store == nullptr) return;
    for (const FolderChoice& folder : FolderChoices(*store)) {
        QAction* item = menu->addAction(QString(folder.depth * 4, QLatin1Char(' ')) +
                                        QString::fromStdString(folder.title));
        const int64_t target = folder.id;
        connect(item, &QAction::triggered, this, [this, store, target] {
            const int64_t id = SelectedId();
            try {
                store->Move(id, target);
            } catch (const std::exception& error) {
                qCWarning(lcBrowser) << "bookmarks: moving failed:" << error.what();
                Report(QStringLiteral("不能把文件夹移到它自己里面。"));
                return;
            }
            Reload();
            if (QTreeWidgetItem* row = Row(id)) Tree->setCurrentItem(row);
        });
    }
}

void TBookmarksManager::FillImportMenu() {
    QMenu* menu = B_Import->menu();
    menu->clear();
    const std::vector<ImportSource> sources = FindImportSources(LocalPath(QDir::homePath()));
    for (const ImportSource& source : sources) {
        QAction* item =
            menu->addAction(QStringLiteral("从 %1 导入").arg(QString::fromStdString(source.name)));
        connect(item, &QAction::triggered, this, [this, source] { Import(source); });
    }
    if (sources.empty()) {
        menu->addAction(QStringLiteral("没有找到其他浏览器的收藏"))->setEnabled(false);
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("从文件导入…")), &QAction::triggered, this,
            &TBookmarksManager::ImportFromFile);
}

void TBookmarksManager::ImportFromFile() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择其他浏览器的收藏文件"), QDir::homePath(),
        QStringLiteral("收藏文件 (places.sqlite Bookmarks);;所有文件 (*)"));
    if (!file.isEmpty()) Import(ImportSourceForFile(LocalPath(file)));
}

void TBookmarksManager::Import(const ImportSource& source) {
    if (bookmarks_.Store() == nullptr || reader_ != nullptr) return;
    B_Import->setEnabled(false);
    Report(QStringLiteral("正在导入 %1 的收藏…").arg(QString::fromStdString(source.name)));
    importMailbox_ = std::make_shared<ImportMailbox>([this, source](ImportRead read) {
        QMetaObject::invokeMethod(
            this,
            [this, source, read = std::move(read)]() mutable { Imported(source, std::move(read)); },
            Qt::QueuedConnection);
    });
    reader_ =
        std::make_unique<BookmarkImportReader>(source, LocalPath(DataFolder()), importMailbox_);
}

void TBookmarksManager::Imported(const ImportSource& source, ImportRead read) {
    reader_.reset();  // its thread has delivered and ends
    store::BookmarkStore* store = bookmarks_.Store();
    importing_ = source;
    if (store == nullptr || !read.bookmarks) {
        B_Import->setEnabled(true);
        if (store != nullptr) ImportFailed(read.error.c_str());
        return;
    }
    try {
        storing_.start();
        countBefore_ = store->Count();
        readLeftOut_ = read.bookmarks->leftOut;
        // A batch at a time on the window's connection; the store bounds the count.
        adder_ = std::make_unique<store::BookmarkTreeAdder>(*store, ImportFolderTitle(source),
                                                            std::move(read.bookmarks->nodes));
    } catch (const std::exception& error) {
        B_Import->setEnabled(true);
        ImportFailed(error.what());
        return;
    }
    StoreStep();
}

void TBookmarksManager::StoreStep() {
    // Well within a frame, the batch's commit included.
    constexpr auto kBatchTime = std::chrono::milliseconds(8);
    store::BookmarkStore* store = bookmarks_.Store();
    if (adder_ == nullptr || store == nullptr) return;
    try {
        if (!adder_->Step(std::chrono::steady_clock::now() + kBatchTime)) {
            QTimer::singleShot(0, this, &TBookmarksManager::StoreStep);
            return;
        }
    } catch (const std::exception& error) {
        try {
            adder_->Abandon();
        } catch (const std::exception&) {
        }
        adder_.reset();
        B_Import->setEnabled(true);
        ImportFailed(error.what());
        return;
    }
    const store::BookmarkStore::Added added = adder_->Result();
    adder_.reset();
    B_Import->setEnabled(true);
    const int64_t count = store->Count() - countBefore_ - 1;  // not the new folder itself
    const int64_t leftOut = added.leftOut + readLeftOut_;
    const qint64 stored = storing_.elapsed();
    Reload();
    if (QTreeWidgetItem* row = Row(added.folder)) {
        Tree->setCurrentItem(row);
        row->setExpanded(true);
    }
    qCDebug(lcBrowser) << "bookmarks:" << count << "imported, stored in" << stored << "ms, shown in"
                       << storing_.elapsed() - stored << "ms";
    Report(leftOut > 0 ? QStringLiteral("已导入 %1 项，%2 项没有可用的网址或超出上限，未导入。")
                             .arg(count)
                             .arg(leftOut)
                       : QStringLiteral("已导入 %1 项。").arg(count));
}

void TBookmarksManager::ImportFailed(const char* what) {
    qCWarning(lcBrowser) << "bookmarks: importing" << importing_.file.c_str() << "failed:" << what;
    Report(QStringLiteral("无法导入：%1 不是可读的收藏文件，或者太大。")
               .arg(QString::fromStdString(importing_.file.filename().string())));
}

void TBookmarksManager::Report(const QString& text) { L_Status->setText(text); }

}  // namespace kelbo::shell
