#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/core/throttled_events.h"
#include "browser/shell/history/address_lookup.h"

class QWebEnginePage;

namespace kelbo::store {
class HistoryStore;
}

namespace kelbo::shell {

class BrowserWindow;
class THistoryView;
class TWebView;

// The browser's own history: every page shown in a tab and every address
// typed go into the browser's database, and the address bar offers them
// again. Nothing is recorded without a database, nor from a private window
// (which is offered what other windows recorded).
class TBrowserHistory : public QObject {
    Q_OBJECT
  public:
    explicit TBrowserHistory(BrowserWindow* window);

    // "历史记录" (Ctrl+H) in the main menu.
    void RegisterActions(ActionRegistry& actions);
    void Attach(TWebView* browser);
    // The user typed an address and went there in `browser`: the page it
    // ends at is recorded as typed.
    void Typed(TWebView* browser);

    // The address bar's own rows (its GBK text) for `typed`, looked up off
    // this thread: AddressAnswered comes with them, for the newest text only.
    // False without a database: no answer comes.
    bool LookUp(const QString& typed);
    // The most used entries, best first (at once: they come from an index).
    std::vector<std::string> Frequent() const;

    void ShowView();
    // Null until first shown.
    THistoryView* View() const;

  signals:
    void AddressAnswered(const kelbo::shell::AddressAnswer& answer);

  private:
    store::HistoryStore* Store() const;
    // Where the window's visits go: null in a private window.
    store::HistoryStore* Recording() const;
    void PageLoaded(QWebEnginePage* page);
    void TitleChanged(QWebEnginePage* page);

    BrowserWindow* window_;
    // A page retitling itself in a loop is written a few times a second.
    ThrottledEvents<QPointer<QWebEnginePage>> titles_;
    QPointer<THistoryView> view_;
    TAddressLookup* lookup_ = nullptr;
};

}  // namespace kelbo::shell
