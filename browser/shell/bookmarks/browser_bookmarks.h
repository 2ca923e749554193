#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "browser/shell/core/logic/actions.h"

class QMenu;

namespace kelbo::store {
class BookmarkStore;
}

namespace kelbo::shell {

class BrowserWindow;
class TBookmarkDialog;
class TBookmarksManager;

// Bookmarks (收藏夹): Ctrl+D keeps the current page, the main menu lists
// them, the manager orders them. They live in the window's database.
class TBrowserBookmarks : public QObject {
    Q_OBJECT
  public:
    explicit TBrowserBookmarks(BrowserWindow* window);

    // "收藏此页" (Ctrl+D), "收藏夹" with its submenu, "整理收藏夹".
    void RegisterActions(ActionRegistry& actions);
    // After the window has built its menus: the bookmarks go under "收藏夹".
    void AttachMenu(QMenu* mainMenu);

    // Adds the current page or edits its bookmark, in a small dialog.
    void EditCurrentPage();
    void ShowManager();
    // A bookmark's page in the current tab (a new one when there is none).
    void Open(const QString& url);

    // Null without a database.
    store::BookmarkStore* Store() const;
    QMenu* Menu() const { return menu_; }
    // Null until first shown.
    TBookmarkDialog* Dialog() const;
    TBookmarksManager* Manager() const;

  private:
    void Fill(QMenu* menu, int64_t folder);

    BrowserWindow* window_;
    QMenu* menu_ = nullptr;
    QPointer<TBookmarkDialog> dialog_;
    QPointer<TBookmarksManager> manager_;
};

}  // namespace kelbo::shell
