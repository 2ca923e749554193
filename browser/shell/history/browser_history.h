#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/core/throttled_events.h"

class QWebEnginePage;

namespace kelbo::store {
class HistoryStore;
}

namespace kelbo::shell {

class BrowserWindow;
class THistoryView;
class TWebView;

// The browser's own history: every page shown in a tab and every address
// typed go into the window's database, and the address bar offers them
// again. Nothing is recorded without a database.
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

    // The address bar's own rows (its GBK text), best first: entries with
    // `typed` in their address or title; entries whose address begins with
    // it; the most used ones.
    std::vector<std::string> Matching(const QString& typed) const;
    std::vector<std::string> Completing(const QString& typed) const;
    std::vector<std::string> Frequent() const;

    void ShowView();
    // Null until first shown.
    THistoryView* View() const;

  private:
    store::HistoryStore* Store() const;
    void PageLoaded(QWebEnginePage* page);
    void TitleChanged(QWebEnginePage* page);

    BrowserWindow* window_;
    // A page retitling itself in a loop is written a few times a second.
    ThrottledEvents<QPointer<QWebEnginePage>> titles_;
    QPointer<THistoryView> view_;
};

}  // namespace kelbo::shell
