#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "browser/shell/tabs/page_control.h"

class QWebEngineFullScreenRequest;
class QWidget;

namespace kelbo::shell {

class ActionRegistry;
class TWebView;

// A tab's page alone on the whole screen: when the page asks (a video's full
// screen button) or on F11. The browser moves onto a stage of its own and back
// into its tab when full screen ends (F11 again, Esc, or the page leaving it).
class TFullScreen : public QObject {
    Q_OBJECT
  public:
    explicit TFullScreen(QObject* parent);
    ~TFullScreen() override;

    void Attach(TWebView* browser);
    // F11: the browser full screen, or back when it is.
    void Toggle(TWebView* browser);
    void Leave();
    // F11 on the current tab.
    void RegisterActions(ActionRegistry& actions, CurrentBrowser current);

    // The browser on the stage, or null.
    TWebView* Browser() const { return browser_; }
    QWidget* Stage() const { return stage_.get(); }

  private:
    void Enter(TWebView* browser, bool pageAsked);
    void Restore();

    std::unique_ptr<QWidget> stage_;
    QPointer<TWebView> browser_;
    QPointer<QWidget> home_;
    int homeIndex_ = -1;
    bool pageAsked_ = false;
};

}  // namespace kelbo::shell
