#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <map>

#include "browser/shell/tabs/logic/tab_lifecycle.h"

class QTimer;
class QWebEnginePage;

namespace kelbo::shell {

class TWebView;

// Freezes, then discards, the pages of tabs out of sight, as NextTabLifecycle
// decides; a discarded tab's browser gives up its view too. The allocator's
// free memory goes back to the system after a page is discarded or a tab closed. A tab's record and
// hint live in the session, not in the page, so nothing of them is lost.
class TabLifecycleKeeper : public QObject {
    Q_OBJECT
  public:
    TabLifecycleKeeper(TabLifecycleTimes times, QObject* parent);

    // Every tab's browser, once, when it is made.
    void Watch(TWebView* browser);
    // Whether a download the page started is still running; such a page stays loaded.
    void SetDownloadCheck(std::function<bool(const QWebEnginePage*)> check);
    // After tabs closed: their memory goes back once the engine has let go of it.
    void TrimSoon();

  signals:
    // A discarded page is about to load again because its tab is shown.
    void Reloading(int32_t tag);

  private:
    struct Tab {
        QPointer<TWebView> browser;
        QTimer* timer = nullptr;
        qint64 hiddenSince = -1;  // ms on the monotonic clock, -1 while shown
        bool typedText = false;   // found when it went out of sight
    };
    void Hidden(int32_t tag, bool hidden);
    void Review(int32_t tag);

    TabLifecycleTimes times_;
    std::function<bool(const QWebEnginePage*)> downloadCheck_;
    std::map<int32_t, Tab> tabs_;
    QTimer* trimTimer_;
};

// The times from KELBO_TAB_FREEZE_MS and KELBO_TAB_DISCARD_MS where set (for
// benchmarks and tests), else the defaults.
TabLifecycleTimes TabLifecycleTimesFromEnvironment();

}  // namespace kelbo::shell
