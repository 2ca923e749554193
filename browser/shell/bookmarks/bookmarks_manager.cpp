/*
 * Builds the bookmark organizer: a tree view over BookmarkTreeModel with buttons to add a folder,
 * rename, move, delete and import. Each change goes straight to the browser's store, after which
 * Reload rebuilds the model from the store and Row finds the touched item again by id. Import
 * hands reading to a BookmarkImportReader, whose mailbox posts the result back to this dialog's
 * thread as Imported; that starts a BookmarkTreeAdder, and StoreStep writes its rows in short
 * timed batches until it is done and reports the count.
 */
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
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>
#include <utility>

#include "browser/shell/bookmarks/bookmark_tree_model.h"
#include "browser/shell/bookmarks/browser_bookmarks.h"
#include "browser/shell/core/dialog_parts.h"
#include "browser/shell/tabs/web_profile.h"
#include "browser/store/bookmarks.h"
#include "browser/store/import.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

constexpr int kName = BookmarkTreeModel::kName;
constexpr int kAddress = BookmarkTreeModel::kAddress;

std::filesystem::path LocalPath(const QString& path) {
    // encodeName gives the path in the local file system's 8-bit encoding.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

TBookmarksManager::TBookmarksManager(QWidget* parent, TBrowserBookmarks& bookmarks)
    : QDialog(parent), bookmarks_(bookmarks) {
    setObjectName(QStringLiteral("frm_Bookmarks"));
    setWindowTitle(QStringLiteral("整理收藏夹"));
    resize(720, 480);

    model_ = new BookmarkTreeModel(
        style()->standardIcon(QStyle::SP_DirIcon), style()->standardIcon(QStyle::SP_FileIcon),
        [this](const store::Bookmark& item, int column, const std::string& text) {
            // Edits from the view's editor reach the store through Edited.
            return Edited(item, column, text);
        },
        this);
    Tree = new QTreeView(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setUniformRowHeights(true);
    Tree->setModel(model_);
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

    connect(Tree, &QTreeView::activated, this, [this](const QModelIndex& index) {
        const store::Bookmark* item = model_->Item(index);
        // Only a bookmark opens; activating a folder does nothing here.
        if (item != nullptr && !item->isFolder) bookmarks_.Open(QString::fromStdString(item->url));
    });
    // The view reads more of the top level by itself, not of a folder within.
    connect(Tree->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TBookmarksManager::ReadOnAsShown);
    // Queued, so the check runs after the view has handled the expansion.
    connect(Tree, &QTreeView::expanded, this, &TBookmarksManager::ReadOnAsShown,
            Qt::QueuedConnection);
    connect(B_NewFolder, &QPushButton::clicked, this, &TBookmarksManager::NewFolder);
    connect(B_Rename, &QPushButton::clicked, this, [this] {
        const QModelIndex current = Tree->currentIndex();
        if (current.isValid()) Tree->edit(current.siblingAtColumn(kName));
    });
    connect(B_Delete, &QPushButton::clicked, this, &TBookmarksManager::DeleteSelected);
    // Delete while the list has the focus (not while a text is edited).
    auto* deleteKey = new QShortcut(QKeySequence::Delete, Tree);
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &TBookmarksManager::DeleteSelected);
    // The move and import menus are rebuilt each time they open, so they show the folders and
    // sources of that moment.
    connect(moveMenu, &QMenu::aboutToShow, this, &TBookmarksManager::FillMoveMenu);
    connect(importMenu, &QMenu::aboutToShow, this, &TBookmarksManager::FillImportMenu);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TBookmarksManager::ShowSelection);
    // A reset forgets the current row without a word.
    connect(model_, &QAbstractItemModel::modelReset, this, &TBookmarksManager::ShowSelection);
    ShowSelection();
}

void TBookmarksManager::ShowSelection() {
    // Rename, move and delete act on the current row, so they are off without one.
    const bool selected = Tree->currentIndex().isValid();
    B_Rename->setEnabled(selected);
    B_Move->setEnabled(selected);
    B_Delete->setEnabled(selected);
}

// Reset discards every row read, so callers look rows up again afterwards with Row.
void TBookmarksManager::Reload() {
    // Only the top level's first page is read here, whatever the store holds.
    model_->Reset(bookmarks_.Store());
    if (bookmarks_.Store() == nullptr) {
        Report(QStringLiteral("收藏夹不可用：无法打开浏览器的数据文件"));
    }
}

void TBookmarksManager::ReadOnAsShown() {
    // The row at the viewport's bottom-left pixel, or none when the rows end above it.
    const QModelIndex bottom = Tree->indexAt(QPoint(0, Tree->viewport()->height() - 1));
    // Checks the row and each of its ancestors: if the bottom row is the last of 500 read in
    // folder F, F's next page is read, and if F is also the last row read of its own folder, that
    // folder's next page too.
    for (QModelIndex row = bottom; row.isValid(); row = row.parent()) {
        if (model_->MoreToReadAfter(row)) model_->fetchMore(row.parent());
    }
}

// Find may read several pages on its way down to the item.
QModelIndex TBookmarksManager::Row(int64_t id) { return model_->Find(id); }

int64_t TBookmarksManager::SelectedId() const {
    const store::Bookmark* item = model_->Item(Tree->currentIndex());
    // Without a current row this is the top folder's id.
    return item != nullptr ? item->id : store::kTopFolder;
}

int64_t TBookmarksManager::TargetFolder() const {
    const store::Bookmark* item = model_->Item(Tree->currentIndex());
    if (item == nullptr) return store::kTopFolder;
    // A new folder goes inside a selected folder, or beside a selected bookmark.
    return item->isFolder ? item->id : item->folder;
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
    // The new folder is found after the reload, selected and opened for editing so it can be named
    // at once.
    Reload();
    const QModelIndex row = Row(id);
    if (row.isValid()) {
        Tree->setCurrentIndex(row);
        Tree->edit(row);
    }
}

bool TBookmarksManager::Edited(const store::Bookmark& item, int column, const std::string& text) {
    store::BookmarkStore* store = bookmarks_.Store();
    if (store == nullptr) return false;
    bool kept = false;
    try {
        if (column == kName) {
            // The name column renames; the address column sets the URL of a bookmark only, so an
            // address edit on a folder is never kept.
            kept = store->Rename(item.id, text);
        } else if (!item.isFolder) {
            kept = store->SetUrl(item.id, text);
        }
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "bookmarks: editing failed:" << error.what();
        Report(QStringLiteral("网址不能为空，也不能太长。"));
    }
    // What was not kept shows what the store holds again, once the edit is over.
    if (!kept) QTimer::singleShot(0, this, &TBookmarksManager::Reload);
    return kept;
}

void TBookmarksManager::DeleteSelected() {
    store::BookmarkStore* store = bookmarks_.Store();
    // Requiring a current row keeps SelectedId from giving the top folder.
    if (store == nullptr || !Tree->currentIndex().isValid()) return;
    try {
        store->Remove(SelectedId());
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "bookmarks: deleting failed:" << error.what();
    }
    // The tree is reloaded even when removing failed.
    Reload();
}

void TBookmarksManager::FillMoveMenu() {
    QMenu* menu = B_Move->menu();
    // Rebuilt on each opening; each action carries its target folder's id, while the item moved is
    // the one current when the action is chosen.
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
            // The moved item is selected again at its new place.
            const QModelIndex row = Row(id);
            if (row.isValid()) Tree->setCurrentIndex(row);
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
        // Each action keeps its own copy of the source.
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
    // An empty name means the file dialog was cancelled.
    if (!file.isEmpty()) Import(ImportSourceForFile(LocalPath(file)));
}

void TBookmarksManager::Import(const ImportSource& source) {
    // Only one import runs at a time: a reader present means one is under way, and the button
    // stays off until it ends.
    if (bookmarks_.Store() == nullptr || reader_ != nullptr) return;
    B_Import->setEnabled(false);
    Report(QStringLiteral("正在导入 %1 的收藏…").arg(QString::fromStdString(source.name)));
    // Whatever thread the read arrives on, the queued call runs Imported later on this dialog's
    // thread, so even a read delivered while the reader is still being built finds reader_ set.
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
    // Kept for ImportFailed, which names the file.
    importing_ = source;
    // With no store the import ends silently; with no tree the reader's error is reported.
    if (store == nullptr || !read.bookmarks) {
        B_Import->setEnabled(true);
        if (store != nullptr) ImportFailed(read.error.c_str());
        return;
    }
    try {
        storing_.start();
        // The count before the import is taken so StoreStep can tell how many rows were added.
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
    // Rows for 5 ms; with the batch's commit (3 to 4 ms) well within a frame.
    constexpr auto kBatchTime = std::chrono::milliseconds(5);
    store::BookmarkStore* store = bookmarks_.Store();
    // A step may still be queued after the adder is gone or the store closed; it then does
    // nothing.
    if (adder_ == nullptr || store == nullptr) return;
    try {
        // Step returns false while rows remain; the next batch is queued behind the window's
        // pending events.
        if (!adder_->Step(std::chrono::steady_clock::now() + kBatchTime)) {
            QTimer::singleShot(0, this, &TBookmarksManager::StoreStep);
            return;
        }
    } catch (const std::exception& error) {
        // Abandon's own failure is ignored so the first error is the one reported.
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
    // With 100 items before and 351 after, 250 were imported.
    const int64_t count = store->Count() - countBefore_ - 1;  // not the new folder itself
    const int64_t leftOut = added.leftOut + readLeftOut_;
    // The time to store; the rest, measured after Reload and Find, is the time to show.
    const qint64 stored = storing_.elapsed();
    Reload();
    const QModelIndex row = Row(added.folder);
    if (row.isValid()) {
        Tree->setCurrentIndex(row);
        Tree->expand(row);
    }
    qCDebug(lcBrowser) << "bookmarks:" << count << "imported, stored in" << stored << "ms, shown in"
                       << storing_.elapsed() - stored << "ms";
    Report(leftOut > 0 ? QStringLiteral("已导入 %1 项，%2 项没有可用的网址或超出上限，未导入。")
                             .arg(count)
                             .arg(leftOut)
                       : QStringLiteral("已导入 %1 项。").arg(count));
}

void TBookmarksManager::ImportFailed(const char* what) {
    // The log names the whole path, the status line only the file name.
    qCWarning(lcBrowser) << "bookmarks: importing" << importing_.file.c_str() << "failed:" << what;
    Report(QStringLiteral("无法导入：%1 不是可读的收藏文件，或者太大。")
               .arg(QString::fromStdString(importing_.file.filename().string())));
}

void TBookmarksManager::Report(const QString& text) { L_Status->setText(text); }

}  // namespace kelbo::shell
