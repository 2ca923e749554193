#include "browser/shell/tabs/tab_lifecycle_keeper.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include "browser/shell/tabs/web_page.h"
#include "common/qt/logging.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelbo::shell {

namespace {

using Lifecycle = QWebEnginePage::LifecycleState;

// Text typed into a form and not yet sent: the page must not be discarded, or
// it is lost. Asked when the page goes out of sight, while it still runs.
constexpr char kTypedTextProbe[] = R"((() => {
  for (const field of document.querySelectorAll('input, textarea')) {
    if (field.type === 'hidden' || field.type === 'password' && !field.value) continue;
    if (field.value !== field.defaultValue) return true;
  }
  const active = document.activeElement;
  return !!(active && active.isContentEditable);
})())";

TabLifecycle FromEngine(Lifecycle state) {
    switch (state) {
        case Lifecycle::Frozen:
            return TabLifecycle::Frozen;
        case Lifecycle::Discarded:
            return TabLifecycle::Discarded;
        case Lifecycle::Active:
            break;
    }
    return TabLifecycle::Active;
}

Lifecycle ToEngine(TabLifecycle state) {
    switch (state) {
        case TabLifecycle::Frozen:
            return Lifecycle::Frozen;
        case TabLifecycle::Discarded:
            return Lifecycle::Discarded;
        case TabLifecycle::Active:
            break;
    }
    return Lifecycle::Active;
}

qint64 Now() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

std::chrono::milliseconds FromEnvironment(const char* name, std::chrono::milliseconds fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? std::chrono::milliseconds(value) : fallback;
}

}  // namespace

TabLifecycleTimes TabLifecycleTimesFromEnvironment() {
    TabLifecycleTimes times;
    times.freezeAfter = FromEnvironment("KELBO_TAB_FREEZE_MS", times.freezeAfter);
    times.discardAfter = FromEnvironment("KELBO_TAB_DISCARD_MS", times.discardAfter);
    return times;
}

TabLifecycleKeeper::TabLifecycleKeeper(TabLifecycleTimes times, QObject* parent)
    : QObject(parent), times_(times), trimTimer_(new QTimer(this)) {
    // The engine lets go of a discarded or closed page's memory a moment later.
    trimTimer_->setSingleShot(true);
    trimTimer_->setInterval(2000);
    connect(trimTimer_, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

void TabLifecycleKeeper::SetDownloadCheck(std::function<bool(const QWebEnginePage*)> check) {
    downloadCheck_ = std::move(check);
}

void TabLifecycleKeeper::TrimSoon() { trimTimer_->start(); }

void TabLifecycleKeeper::Watch(TWebView* browser) {
    const int32_t tag = browser->Tag();
    Tab& tab = tabs_[tag];
    tab.browser = browser;
    tab.timer = new QTimer(browser);
    tab.timer->setSingleShot(true);
    connect(tab.timer, &QTimer::timeout, this, [this, tag] { Review(tag); });
    QWebEnginePage* page = browser->page();
    connect(page, &QWebEnginePage::visibleChanged, this,
            [this, tag](bool visible) { Hidden(tag, !visible); });
    connect(page, &QWebEnginePage::recommendedStateChanged, this, [this, tag] { Review(tag); });
    connect(browser, &QObject::destroyed, this, [this, tag] {
        tabs_.erase(tag);
        TrimSoon();
    });
    if (!page->isVisible()) Hidden(tag, true);
}

void TabLifecycleKeeper::Hidden(int32_t tag, bool hidden) {
    auto found = tabs_.find(tag);
    if (found == tabs_.end() || !found->second.browser) return;
    Tab& tab = found->second;
    QWebEnginePage* page = tab.browser->page();
    if (!hidden) {
        tab.hiddenSince = -1;
        tab.typedText = false;
        tab.timer->stop();
        if (page->lifecycleState() == Lifecycle::Discarded) emit Reloading(tag);
        // A page shown must run; the engine would refuse to show it otherwise.
        page->setLifecycleState(Lifecycle::Active);
        return;
    }
    tab.hiddenSince = Now();
    if (page->lifecycleState() == Lifecycle::Active) {
        QPointer<TWebView> browser = tab.browser;
        page->runJavaScript(kTypedTextProbe, [this, tag, browser](const QVariant& typed) {
            auto again = tabs_.find(tag);
            if (browser && again != tabs_.end() && again->second.hiddenSince >= 0)
                again->second.typedText = typed.toBool();
        });
    }
    Review(tag);
}

void TabLifecycleKeeper::Review(int32_t tag) {
    auto found = tabs_.find(tag);
    if (found == tabs_.end() || !found->second.browser) return;
    Tab& tab = found->second;
    TWebPage* page = tab.browser->Page();
    if (tab.hiddenSince < 0) return;  // shown: the engine keeps it active

    TabLifecycleFacts facts;
    facts.current = FromEngine(page->lifecycleState());
    facts.recommended = FromEngine(page->recommendedState());
    facts.hiddenFor = std::chrono::milliseconds(Now() - tab.hiddenSince);
    // A page waiting on its dialog is inside a call from the engine.
    facts.keepLoaded =
        tab.typedText || page->InDialog() || (downloadCheck_ && downloadCheck_(page));
    const TabLifecycleStep step = NextTabLifecycle(facts, times_);
    if (step.target != facts.current) {
        page->setLifecycleState(ToEngine(step.target));
        if (step.target == TabLifecycle::Discarded) {
            // Benchmarks wait for this line before they measure.
            qCInfo(lcBrowser) << "tab" << tag << "discarded after" << facts.hiddenFor.count()
                              << "ms out of sight";
            // The hidden view is most of what a discarded tab still costs; the
            // page keeps its address and history, and the tab makes a new view
            // when it is shown.
            QMetaObject::invokeMethod(
                this,
                [browser = tab.browser] {
                    if (browser && browser->page()->lifecycleState() == Lifecycle::Discarded)
                        browser->ReleaseView();
                },
                Qt::QueuedConnection);
            TrimSoon();
        }
    }
    if (step.lookAgain) tab.timer->start(static_cast<int>(step.lookAgain->count()));
}

}  // namespace kelbo::shell
