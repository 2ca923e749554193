#include "browser/shell/history/browser_history.h"

#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <chrono>
#include <exception>
#include <functional>

#include "browser/shell/core/browser_window.h"
#include "browser/shell/core/qt_text.h"
#include "browser/shell/history/history_view.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/toolbar/logic/address_bar.h"
#include "browser/store/database.h"
#include "browser/store/history.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

// Kept on each page: what was recorded for it last, and whether its next
// page was typed.
constexpr const char* kRecordedUrl = "kelboHistoryUrl";
constexpr const char* kRecordedTitle = "kelboHistoryTitle";
constexpr const char* kTyped = "kelboHistoryTyped";

// A full disk or a locked database costs the history a line, never the page.
void Guarded(const char* what, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        qCWarning(lcBrowser) << "history:" << what << "failed:" << error.what();
    }
}

// The engine names a page without a title by its address.
QString PageTitle(const QWebEnginePage* page) {
    const QString title = page->title();
    const QUrl url = page->url();
    return title == url.toString() || title == url.toDisplayString() ? QString() : title;
}

}  // namespace

TBrowserHistory::TBrowserHistory(BrowserWindow* window)
    : QObject(window->Widget()),
      window_(window),
      // A few titles a second are written, the few of a page's load at once.
      titles_(
          std::chrono::milliseconds(250),
          [this](int32_t, const QPointer<QWebEnginePage>& page) {
              if (page) TitleChanged(page);
          },
          3) {}

THistoryView* TBrowserHistory::View() const { return view_; }

store::HistoryStore* TBrowserHistory::Store() const {
    store::Database* database = window_->Store();
    return database != nullptr ? &database->History() : nullptr;
}

store::HistoryStore* TBrowserHistory::Recording() const {
    return window_->OffTheRecord() ? nullptr : Store();
}

void TBrowserHistory::RegisterActions(ActionRegistry& actions) {
    // A line above the history and the bookmarks in the main menu.
    actions.Add(WidgetAction(
        "N_HistoryLine", {}, [] {}, Place::MainMenu));
    actions.Add(WidgetAction(
        "N_History", {"Ctrl+H"}, [this] { ShowView(); }, Place::MainMenu, "历史记录"));
}

void TBrowserHistory::Attach(TWebView* browser) {
    TWebPage* page = browser->Page();
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this, page](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
                    !info.isErrorPage()) {
                    PageLoaded(page);
                } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                    page->setProperty(kTyped, false);  // a typing error is not offered again
                }
            });
    connect(page, &QWebEnginePage::titleChanged, this,
            [this, page, tag = browser->Tag()] { titles_.Offer(tag, page); });
    connect(page, &QObject::destroyed, this, [this, tag = browser->Tag()] { titles_.Forget(tag); });
    // A page that changes its address by script (or its fragment) loads nothing.
    connect(page, &QWebEnginePage::urlChanged, this, [this, page] {
        if (!page->isLoading()) PageLoaded(page);
    });
}

void TBrowserHistory::Typed(TWebView* browser) {
    if (browser != nullptr) browser->page()->setProperty(kTyped, true);
}

void TBrowserHistory::PageLoaded(QWebEnginePage* page) {
    store::HistoryStore* history = Recording();
    const std::string url = page->url().toString().toStdString();
    if (history == nullptr || !store::IsRecordableUrl(url)) return;
    const QString title = PageTitle(page);
    const bool typed = page->property(kTyped).toBool();
    page->setProperty(kTyped, false);
    Guarded("recording a visit", [&] {
        const auto now = std::chrono::system_clock::now();
        history->RecordVisit(url, title.toStdString(), now);
        if (typed) history->RecordTyped(url, now);
    });
    page->setProperty(kRecordedUrl, QString::fromStdString(url));
    page->setProperty(kRecordedTitle, title);
}

void TBrowserHistory::TitleChanged(QWebEnginePage* page) {
    // Only a title that arrives after its page was recorded is written here;
    // pages that count in their title are written once per change.
    store::HistoryStore* history = Recording();
    const QString url = page->url().toString();
    if (history == nullptr || page->property(kRecordedUrl).toString() != url) return;
    const QString shown = PageTitle(page);
    if (shown.isEmpty() || shown == page->property(kRecordedTitle).toString()) return;
    page->setProperty(kRecordedTitle, shown);
    Guarded("updating a title",
            [&] { history->UpdateTitle(url.toStdString(), shown.toStdString()); });
}

bool TBrowserHistory::LookUp(const QString& typed) {
    store::Database* database = window_->Store();
    if (database == nullptr) return false;
    if (lookup_ == nullptr) {
        const char* file = sqlite3_db_filename(database->Sql().Get(), "main");
        if (file == nullptr || *file == '\0') return false;
        lookup_ = new TAddressLookup(file, this);
        connect(lookup_, &TAddressLookup::Answered, this, &TBrowserHistory::AddressAnswered);
    }
    lookup_->Ask(typed);
    return true;
}

std::vector<std::string> TBrowserHistory::Frequent() const {
    store::HistoryStore* history = Store();
    std::vector<std::string> rows;
    if (history == nullptr) return rows;
    Guarded("listing", [&] { rows = AddressBarTexts(history->Frequent({}, kOwnHistoryRows)); });
    return rows;
}

void TBrowserHistory::ShowView() {
    if (view_.isNull()) view_ = new THistoryView(window_, Store());
    view_->Reload();
    view_->show();
    view_->raise();
    view_->activateWindow();
}

}  // namespace kelbo::shell
