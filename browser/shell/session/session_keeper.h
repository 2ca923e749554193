#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/session/logic/restore_slices.h"
#include "browser/shell/tabs/logic/tab_switching.h"
#include "browser/shell/tabs/page_control.h"
#include "browser/store/session.h"

class QAction;
class QTimer;

namespace kelbo::shell {

class BrowserWindow;
class TabRestoring;
class TTabSheet;
class TWebView;

// Keeps the window's open tabs in the browser's store as they change (each
// tab's address, title, scroll position and the engine's own back/forward
// list), brings them back behind the first page at the next start, and
// reopens closed tabs from the store. A private window keeps its closed tabs
// in memory and nothing else; the user's choices about closing and restoring
// are the browser's in every window.
class TSessionKeeper : public QObject {
    Q_OBJECT
  public:
    // After the window's controls are built, before its actions.
    TSessionKeeper(BrowserWindow* window, TabRestoring* restoring);

    // "恢复上次关闭的标签页" (Ctrl+Shift+T) and "启动时恢复上次的标签页".
    void RegisterActions(ActionRegistry& actions);
    // Every tab's browser, once, when it is made.
    void Watch(TWebView* browser);

    // The run has begun with its first tab: from now on it counts as
    // unfinished until Quit(), its tabs are kept as they change, and the last
    // run's tabs come back behind the first one when that run did not quit
    // (or the user chose so). They get a browser and load when first shown.
    // The first slice of them comes back at once, the rest from the event
    // loop, a slice at a time.
    void StartRun();
    // A normal quit: the tabs as they are now, and the run marked finished.
    void Quit();
    void ReopenClosedTab();

    // A tab brought back whose page has not been asked for yet.
    bool Waiting(int32_t tag) const { return waiting_.count(tag) != 0; }
    // Tabs of the last run still to come into the tab row.
    size_t StillToBringBack() const { return toBringBack_.size(); }
    // How bringing them back has held the window so far.
    const RestoreSlices& Slices() const { return slices_; }
    // Writes what changed at once instead of a moment later.
    void SaveNow();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Closing the window with several tabs that will not come back asks first.
    bool AgreeToCloseTabs();
    // Where the window's open and closed tabs are kept: null in a private window.
    store::SessionStore* KeptTabs() const;
    // Where the user's choices are kept, shared by every window.
    store::SessionStore* Choices() const;
    void Changed(int32_t tag);
    void SaveSoon();
    store::SessionTab Capture(const TTabSheet* sheet);
    void TabClosing(int32_t tag);
    void BringBackSlice();
    void LoadIfWaiting();
    void Load(TWebView* browser, const store::SessionTab& tab);
    QAction* RestoreChoice();
    void ShowRestoreChoice();
    void SetRestoreOnStart(bool restore);
    std::string FirstPage() const;
    // Runs a store step; a failure leaves a line in the log and nothing else.
    template <typename Step>
    void Safely(const char* what, Step&& step);

    BrowserWindow* window_;
    TabRestoring* restoring_;
    QTimer* saveTimer_;
    bool running_ = false;
    // The last known state of every open tab, by tag; a tab whose view has
    // gone keeps its last state.
    std::map<int32_t, store::SessionTab> tabs_;
    std::set<int32_t> changed_;
    // Brought back, not shown yet: no browser, no page.
    std::map<int32_t, store::SessionTab> waiting_;
    // Brought back or reopened, its page not in yet.
    std::map<int32_t, store::SessionTab> loading_;
    // Closed tabs when none are kept in the store.
    ClosedTabs closedInMemory_;
    QAction* restoreChoice_ = nullptr;
    // Saved tabs not in the tab row yet, in their order; kept with the open
    // ones when the session is saved meanwhile.
    std::deque<store::SessionTab> toBringBack_;
    size_t broughtBack_ = 0;
    RestoreSlices slices_;
    // The tab row out of sight until they are all in.
    std::optional<TPageControl::Adding> adding_;
    QTimer* sliceTimer_;
};

}  // namespace kelbo::shell
