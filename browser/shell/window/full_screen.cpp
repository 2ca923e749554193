/*
 * Moves a page view out of its tab's box layout onto a separate full-screen widget (the stage) and
 * back, on the page's own request or on F11. Enter() records the parent widget and the view's
 * index in its layout, and Restore() puts the view back there. browser_, home_ and stage_ are the
 * state the two share, with browser_ set only while a view is on the stage. Leave() goes through
 * the page when the page asked, so the page's own exit request ends in Restore().
 */
#include "browser/shell/window/full_screen.h"

#include <QBoxLayout>
#include <QShortcut>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineSettings>
#include <QWidget>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/tabs/web_page.h"

namespace kelbo::shell {

TFullScreen::TFullScreen(QObject* parent) : QObject(parent) {}

TFullScreen::~TFullScreen() { Restore(); }

void TFullScreen::Attach(TWebView* browser) {
    // Off by default: the engine refuses the page's request without asking.
    browser->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(browser->page(), &QWebEnginePage::fullScreenRequested, this,
            [this, browser](QWebEngineFullScreenRequest request) {
                // A second view asking to enter while another is on the stage is refused; the same
                // view asking again is accepted, and Enter() returns early.
                if (request.toggleOn()) {
                    // One page on the screen at a time.
                    if (browser_ != nullptr && browser_ != browser) return request.reject();
                    request.accept();
                    Enter(browser, true);
                } else {
                    request.accept();
                    // Leaving is always accepted, but only the view on the stage is restored.
                    if (browser_ == browser) Restore();
                }
            });
    // A page whose process died cannot leave full screen itself.
    connect(browser->page(), &QWebEnginePage::renderProcessTerminated, this, [this, browser] {
        if (browser_ == browser) Restore();
    });
}

void TFullScreen::Toggle(TWebView* browser) {
    // Leaves whenever anything is on the stage, whatever view is passed; with a null view and an
    // empty stage it does nothing.
    if (browser_ != nullptr) return Leave();
    if (browser != nullptr) Enter(browser, false);
}

void TFullScreen::Leave() {
    if (browser_ == nullptr) return;
    // The page hears that it left full screen, and asks to leave: Restore follows.
    if (pageAsked_) return browser_->page()->triggerAction(QWebEnginePage::ExitFullScreen);
    Restore();
}

void TFullScreen::Enter(TWebView* browser, bool pageAsked) {
    // Only ever turns on: once the page has asked, a later F11 or Esc still exits through the
    // page's ExitFullScreen.
    pageAsked_ = pageAsked_ || pageAsked;
    if (browser_ == browser) return;
    auto* home = qobject_cast<QBoxLayout*>(browser->parentWidget()->layout());
    // The way back is an index in a box layout; without one, nothing moves.
    if (home == nullptr) return;
    browser_ = browser;
    home_ = browser->parentWidget();
    homeIndex_ = home->indexOf(browser);
    stage_ = std::make_unique<QWidget>();
    stage_->setObjectName(QStringLiteral("full_screen"));
    stage_->setWindowTitle(browser->title());
    auto* layout = new QVBoxLayout(stage_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the stage's layout reparents it, which takes it out of its tab's layout.
    layout->addWidget(browser);
    for (const char* keys : {"F11", "Esc"}) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), stage_.get());
        connect(shortcut, &QShortcut::activated, this, &TFullScreen::Leave);
    }
    stage_->showFullScreen();
    stage_->activateWindow();
    browser->setFocus();
}

void TFullScreen::Restore() {
    if (stage_ == nullptr) return;
    TWebView* browser = browser_;
    browser_ = nullptr;
    pageAsked_ = false;
    if (browser != nullptr) {
        auto* home = home_ != nullptr ? qobject_cast<QBoxLayout*>(home_->layout()) : nullptr;
        if (home != nullptr) {
            // The index is clamped to the layout's current count: index 2 with one widget left
            // inserts at 1.
            home->insertWidget(std::min(homeIndex_, home->count()), browser);
            browser->show();
            home_->window()->activateWindow();
            browser->setFocus();
        } else {
            // Its tab closed meanwhile: it goes with the stage.
            browser->deleteLater();
            // Detached from the stage so stage_.reset() does not destroy it at once; deleteLater
            // removes it afterwards.
            browser->setParent(nullptr);
        }
    }
    stage_.reset();
}

void TFullScreen::RegisterActions(ActionRegistry& actions, CurrentBrowser current) {
    actions.Add(WidgetAction("K_FullScreen", {"F11"}, [this, current] { Toggle(current()); }));
}

}  // namespace kelbo::shell
