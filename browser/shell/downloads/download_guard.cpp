#include "browser/shell/downloads/download_guard.h"

#include <QApplication>
#include <QEvent>
#include <QWebEngineDownloadRequest>
#include <QWebEngineView>

#include "browser/shell/permissions/permissions.h"
#include "browser/shell/tabs/info_bar.h"
#include "browser/shell/tabs/web_page.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

const QString kBarName = QStringLiteral("downloads_bar");

// Where a key or click went: the page of a tab's browser, or the window
// around the tabs (the address bar, the toolbar), or neither (our own bars
// and dialogs over a page).
struct InputTarget {
    TWebView* page = nullptr;
    bool window = false;
};

InputTarget TargetOf(QObject* object) {
    bool inView = false;
    for (; object != nullptr; object = object->parent()) {
        if (qobject_cast<QWebEngineView*>(object) != nullptr) inView = true;
        if (auto* browser = qobject_cast<TWebView*>(object)) {
            return {inView ? browser : nullptr, false};
        }
    }
    return {nullptr, true};
}

}  // namespace

TDownloadGuard::TDownloadGuard(TSitePermissions* permissions, QWidget* window,
                               CurrentBrowser current, QObject* parent)
    : QObject(parent), permissions_(permissions), window_(window), current_(std::move(current)) {
    // The view's widgets come and go (a discarded tab gives its view up), so
    // the keys and clicks are watched where they all pass.
    qApp->installEventFilter(this);
}

TInfoBar* TDownloadGuard::Bar(const TWebView* browser) {
    return browser->findChild<TInfoBar*>(kBarName, Qt::FindDirectChildrenOnly);
}

void TDownloadGuard::Attach(TWebView* browser) {
    auto* bar = new TInfoBar(browser, kBarName);
    const QWebEnginePage* page = browser->Page();
    pages_[page];
    connect(page, &QObject::destroyed, this, [this, page] { pages_.erase(page); });
    // Closed without an answer: the page's next one asks again.
    connect(bar, &TInfoBar::Closed, this, [this, page] { QuestionClosed(page); });
}

void TDownloadGuard::QuestionClosed(const QWebEnginePage* page) {
    const auto found = pages_.find(page);
    if (found != pages_.end()) found->second.QuestionClosed();
}

bool TDownloadGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
         type == QEvent::TouchBegin) &&
        watched->isWidgetType()) {
        const InputTarget target = TargetOf(watched);
        // An address typed or a button of the window pressed: the current
        // tab's next download is the user's too.
        TWebView* browser = target.page;
        if (target.window && current_ && static_cast<QWidget*>(watched)->window() == window_) {
            browser = current_();
        }
        if (browser != nullptr) {
            const auto found = pages_.find(browser->Page());
            if (found != pages_.end()) found->second.UserInput(AutomaticDownloads::Clock::now());
        }
    }
    return QObject::eventFilter(watched, event);
}

bool TDownloadGuard::Allows(const QWebEngineDownloadRequest* request) {
    // Saving the page is the user's own command.
    if (request->isSavePageDownload()) return true;
    const QWebEnginePage* page = request->page();
    const auto found = pages_.find(page);
    if (page == nullptr || found == pages_.end()) return true;
    auto* browser = qobject_cast<TWebView*>(page->parent());
    const std::optional<bool> answer = permissions_->Answers().Find(
        TSitePermissions::SiteOf(page->url()), SitePermission::AutomaticDownloads);
    switch (found->second.Next(AutomaticDownloads::Clock::now(), answer)) {
        case DownloadVerdict::Go:
            return true;
        case DownloadVerdict::Ask:
            if (browser != nullptr) Ask(browser);
            [[fallthrough]];
        case DownloadVerdict::Refuse:
            qCInfo(lcBrowser) << "a download the page started by itself refused:" << request->url();
            return false;
    }
    return false;
}

void TDownloadGuard::Ask(TWebView* browser) {
    TInfoBar* bar = Bar(browser);
    if (bar == nullptr) return;
    const QWebEnginePage* page = browser->Page();
    const std::string site = TSitePermissions::SiteOf(browser->url());
    bar->Present(QStringLiteral("允许此网站下载多个文件？"));
    const auto answer = [this, bar, page, site](bool allowed) {
        permissions_->Remember(site, SitePermission::AutomaticDownloads, allowed);
        QuestionClosed(page);
        bar->Dismiss();
    };
    bar->AddButton("B_AllowDownloads", QStringLiteral("允许"), [answer] { answer(true); });
    bar->AddButton("B_DenyDownloads", QStringLiteral("拒绝"), [answer] { answer(false); });
}

}  // namespace kelbo::shell
