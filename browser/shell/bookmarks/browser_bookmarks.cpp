/*
 * Ties bookmarks into the window: it registers the three main-menu actions, hangs a submenu under
 * "N_Bookmarks" that is rebuilt from the store each time it opens, and opens the add/edit dialog
 * and the manager on demand. Every path reaches the store through Store(), which yields null while
 * the window has no database, so each caller checks for null first. The dialog and the manager are
 * held by QPointer, so once either is destroyed it reads as null and a fresh one is made.
 */
#include "browser/shell/bookmarks/browser_bookmarks.h"

#include <QAction>
#include <QMenu>
#include <exception>

#include "browser/shell/bookmarks/bookmark_dialog.h"
#include "browser/shell/bookmarks/bookmarks_manager.h"
#include "browser/shell/bookmarks/logic/bookmark_rules.h"
#include "browser/shell/core/browser_window.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/store/database.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

TBrowserBookmarks::TBrowserBookmarks(BrowserWindow* window)
    : QObject(window->Widget()), window_(window) {}

TBookmarkDialog* TBrowserBookmarks::Dialog() const { return dialog_; }
TBookmarksManager* TBrowserBookmarks::Manager() const { return manager_; }

store::BookmarkStore* TBrowserBookmarks::Store() const {
    store::Database* database = window_->Store();
    return database != nullptr ? &database->Bookmarks() : nullptr;
}

// The placeholder "N_Bookmarks" entry has an empty handler; AttachMenu later finds it by this same
// name among the main menu's direct children, so the two names must stay equal.
void TBrowserBookmarks::RegisterActions(ActionRegistry& actions) {
    actions.Add(WidgetAction(
        "N_AddBookmark", {"Ctrl+D"}, [this] { EditCurrentPage(); }, Place::MainMenu, "收藏此页"));
    // Its submenu comes with AttachMenu.
    actions.Add(WidgetAction(
        "N_Bookmarks", {}, [] {}, Place::MainMenu, "收藏夹"));
    actions.Add(WidgetAction(
        "N_ManageBookmarks", {}, [this] { ShowManager(); }, Place::MainMenu, "整理收藏夹"));
}

void TBrowserBookmarks::AttachMenu(QMenu* mainMenu) {
    QAction* item =
        mainMenu->findChild<QAction*>(QStringLiteral("N_Bookmarks"), Qt::FindDirectChildrenOnly);
    // Without that entry no bookmarks submenu is attached and menu_ stays null.
    if (item == nullptr) return;
    menu_ = new QMenu(mainMenu);
    menu_->setObjectName(QStringLiteral("M_Bookmarks"));
    item->setMenu(menu_);
    // Only the top level is wired here; each folder's submenu wires its own aboutToShow in Fill,
    // so a folder is read from the store only when it is opened.
    connect(menu_, &QMenu::aboutToShow, this, [this] { Fill(menu_, store::kTopFolder); });
}

void TBrowserBookmarks::Fill(QMenu* menu, int64_t folder) {
    // Made each time it opens: the list is always the store's.
    menu->clear();
    store::BookmarkStore* bookmarks = Store();
    std::vector<store::Bookmark> items;
    // A failed listing is logged, not thrown on, and the menu then reads as an empty folder.
    try {
        if (bookmarks != nullptr) items = bookmarks->Children(folder);
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "bookmarks: listing failed:" << error.what();
    }
    size_t shown = 0;
    for (const store::Bookmark& item : items) {
        // With kBookmarkMenuRows at 200, the 201st item is replaced by a "更多…" row that opens the
        // manager, and the loop stops there.
        if (++shown > kBookmarkMenuRows) {
            connect(menu->addAction(QStringLiteral("更多…")), &QAction::triggered, this,
                    &TBrowserBookmarks::ShowManager);
            break;
        }
        const QString caption = QString::fromStdString(BookmarkMenuCaption(item));
        if (item.isFolder) {
            QMenu* sub = menu->addMenu(caption);
            const int64_t id = item.id;
            // The id is copied because `item` refers into `items`, which is gone once Fill
            // returns.
            connect(sub, &QMenu::aboutToShow, this, [this, sub, id] { Fill(sub, id); });
            continue;
        }
        QAction* row = menu->addAction(caption);
        row->setData(QString::fromStdString(item.url));
        const QString url = QString::fromStdString(item.url);
        connect(row, &QAction::triggered, this, [this, url] { Open(url); });
    }
    // The test is on `items`, so a null store or a failed listing also shows the disabled "（空）"
    // row.
    if (items.empty()) menu->addAction(QStringLiteral("（空）"))->setEnabled(false);
}

void TBrowserBookmarks::EditCurrentPage() {
    TWebView* browser = window_->CurrentBrowser();
    store::BookmarkStore* bookmarks = Store();
    if (browser == nullptr || bookmarks == nullptr) return;
    const QString url = browser->url().toString();
    // Empty addresses and about: pages are not bookmarked; the call just returns.
    if (url.isEmpty() || url.startsWith(QStringLiteral("about:"), Qt::CaseInsensitive)) return;
    // The previous dialog is closed before dialog_ is pointed at the new one; open() shows it
    // window-modal and returns at once.
    if (dialog_) dialog_->close();
    dialog_ = new TBookmarkDialog(window_->Widget(), *bookmarks, url, browser->title());
    dialog_->open();
}

void TBrowserBookmarks::ShowManager() {
    // The manager is made once and kept; Reload on every call means a reopened manager shows the
    // store as it is now, folders closed.
    if (manager_.isNull()) manager_ = new TBookmarksManager(window_->Widget(), *this);
    manager_->Reload();
    manager_->show();
    manager_->raise();
    manager_->activateWindow();
}

void TBrowserBookmarks::Open(const QString& url) {
    // The two paths take different forms of the address: a loaded tab gets a URL built by
    // AddressToUrl, while OpenAddress gets the text converted with ToGbk.
    if (TWebView* browser = window_->CurrentBrowser()) {
        browser->load(AddressToUrl(url));
        browser->setFocus();
    } else {
        window_->OpenAddress(ToGbk(url));
    }
}

}  // namespace kelbo::shell
