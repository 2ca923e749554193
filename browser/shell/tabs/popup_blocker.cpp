/*
 * Attach gives a browser an info bar named popup_bar and decides every window its page asks to
 * open. The page's window gate passes each request to DecidePopup, along with the site's stored
 * Popups answer and a rate limit kept for that browser. A script wrapped around window.open also
 * reports, through a marked console line, each open the engine refused. Both paths end in
 * `blocked`, which counts blocks since the last load started and shows the count on the bar. The
 * bar's button stores "allow", applies it and asks again for the last refused window.
 */
#include "browser/shell/tabs/popup_blocker.h"

#include <QLabel>
#include <QPointer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <memory>

#include "browser/shell/permissions/permissions.h"
#include "browser/shell/tabs/info_bar.h"
#include "browser/shell/tabs/logic/popup_rules.h"
#include "browser/shell/tabs/web_page.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

// Bar finds the bar again by this object name.
const QString kBarName = QStringLiteral("popup_bar");
// Report prefix; the requested address follows the trailing space.
const QString kBlockedReport = QStringLiteral("popup-blocked ");

QString BlockedText(int count) {
    return count == 1 ? QStringLiteral("已阻止弹出窗口")
                      : QStringLiteral("已阻止 %1 个弹出窗口").arg(count);
}

// The engine refuses a window a script opens without the user's click
// before it is made (cheaply: a page asking a thousand times costs nothing),
// but says nothing; the page's window.open tells us instead.
QWebEngineScript BlockedWindowReporter() {
    QWebEngineScript script;
    script.setName(QStringLiteral("kelbo-popup-reporter"));
    // Injected at document creation, in the main world and in subframes, so the wrapper is in
    // place before any page script calls window.open.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(
        QStringLiteral("(() => { const open = window.open; const mark = '%1%2';"
                       " window.open = function (...args) {"
                       "  const opened = open.apply(this, args);"
                       "  if (opened === null) console.info(mark + String(args[0] || ''));"
                       "  return opened; }; })();")
            .arg(TWebPage::kReportMark, kBlockedReport));
    return script;
}

}  // namespace

TPopupBlocker::TPopupBlocker(TSitePermissions* permissions, QObject* parent)
    : QObject(parent), permissions_(permissions) {}

// Direct children only: a widget with the same name deeper in the browser is not taken for the
// bar.
TInfoBar* TPopupBlocker::Bar(const TWebView* browser) {
    return browser->findChild<TInfoBar*>(kBarName, Qt::FindDirectChildrenOnly);
}

void TPopupBlocker::Attach(TWebView* browser) {
    auto* bar = new TInfoBar(browser, kBarName);
    TWebPage* page = browser->Page();
    struct Blocked {
        OpenRateLimit limit;
        int count = 0;
        QUrl last;
    };
    // Shared, because the lambdas connected below copy it and outlive Attach. The limit is per
    // browser and lasts across loads.
    auto state = std::make_shared<Blocked>();
    // A site with no stored answer counts as not allowed.
    const auto allowed = [this, page] {
        return permissions_->Answers()
            .Find(TSitePermissions::SiteOf(page->url()), SitePermission::Popups)
            .value_or(false);
    };
    // Only an allowed site's scripts open windows without a click.
    const auto applySite = [page, allowed] {
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, allowed());
    };
    applySite();
    // With the bar as context, these connections end when the bar is destroyed.
    connect(page, &QWebEnginePage::urlChanged, bar, applySite);
    connect(permissions_, &TSitePermissions::AnswersChanged, bar, applySite);
    // Each page that loads starts with nothing blocked.
    connect(page, &QWebEnginePage::loadStarted, bar, [bar, state] {
        state->count = 0;
        bar->Dismiss();
    });
    // The button's action may run after the page is gone; the guard lets it stop before using the
    // page.
    const QPointer<TWebPage> guard(page);
    const auto blocked = [this, page, bar, state, guard, applySite](const QUrl& requested) {
        // A relative address is resolved against the page's current address, so the window opened
        // later is the one that was asked for.
        state->last = requested.isEmpty() ? QUrl() : page->url().resolved(requested);
        // While the bar is showing, only its text changes, so no second button is added; the third
        // block makes it read "已阻止 3 个弹出窗口".
        if (++state->count > 1 && bar->isVisible()) {
            bar->Text->setText(BlockedText(state->count));
            return;
        }
        bar->Present(BlockedText(state->count));
        // The site is taken now, so the button allows the site that was blocked even if the page
        // has navigated since.
        const std::string site = TSitePermissions::SiteOf(page->url());
        bar->AddButton("B_AllowPopups", QStringLiteral("始终允许此网站"),
                       [this, bar, state, guard, site, applySite] {
                           permissions_->Remember(site, SitePermission::Popups, true);
                           bar->Dismiss();
                           if (!guard) return;
                           applySite();
                           // The window the user was told about opens now.
                           emit guard->NewWindowRequested(NewWindowAddress(state->last), false);
                       });
    };
    page->scripts().insert(BlockedWindowReporter());
    connect(page, &TWebPage::Reported, bar, [blocked](const QString& text) {
        // Only reports that begin with the prefix are acted on; the rest of the text is the
        // address.
        if (text.startsWith(kBlockedReport)) blocked(QUrl(text.mid(kBlockedReport.size())));
    });
    // Returning true lets the window open; false keeps it closed.
    page->SetWindowGate([state, allowed, blocked](const QUrl& requested, bool gesture) {
        switch (DecidePopup(gesture, allowed(), state->limit, OpenRateLimit::Clock::now())) {
            case PopupVerdict::Open:
                return true;
            case PopupVerdict::Drop:
                // Dropped windows are logged only and never reach the bar.
                qCInfo(lcBrowser) << "a window over the page's rate left out:" << requested;
                return false;
            case PopupVerdict::Block:
                blocked(requested);
                return false;
        }
        return false;
    });
}

}  // namespace kelbo::shell
