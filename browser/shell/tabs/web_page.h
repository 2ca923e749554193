#pragma once

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "browser/shell/tabs/page_dialog.h"

namespace kelbo::shell {

// An address as the embedded browser completes it: one without a scheme
// ("www.example.com/x") gets http://; others stay as they are.
QUrl AddressToUrl(const QString& address);

// The address a requested window is to show; one asked for without an
// address (window.open()) shows a blank page.
QUrl NewWindowAddress(const QUrl& requested);

// A tab's page. A request for a new window (a link with a target, a script
// popup) never makes a window: the address it wants is reported instead, and
// the main window opens it as a tab.
class TWebPage : public QWebEnginePage {
    Q_OBJECT
  public:
    TWebPage(QWebEngineProfile* profile, QObject* parent);

    // Whether a window the page asks for may open; `gesture`: the user's
    // click or key led to it. Without a gate every one opens.
    using WindowGate = std::function<bool(const QUrl& requested, bool gesture)>;
    void SetWindowGate(WindowGate gate) { windowGate_ = std::move(gate); }

    // What a page script of ours writes to the console to report something
    // to the browser; such lines are not the page's own.
    static const QString kReportMark;

    // A dialog of the page waits for the user's answer.
    bool InDialog() const { return dialog_ != nullptr; }
    // The page's tab is going: its dialog is answered "cancel", later ones at
    // once, and `owner` (the tab, holding this page) is freed as soon as the
    // dialog has returned to the engine; right away without a dialog. Until
    // then the page and its browser send no signals.
    void FreeWithDialog(QObject* owner);
    // The dialog shown, or null.
    TPageDialog* Dialog() const { return dialog_; }

  signals:
    // `background`: asked for behind the page (Ctrl+click, middle-click).
    void NewWindowRequested(const QUrl& url, bool background);
    // A script of ours in the page reported `text` (after the mark).
    void Reported(const QString& text);

  protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
    // Shown over the page's tab only, never over the whole window.
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value,
                          QString* result) override;

  private:
    // The answer: accepted or not, and a prompt's text in `value`.
    bool RunDialog(PageDialogKind kind, const QUrl& origin, const QString& message, QString* value);

    WindowGate windowGate_;
    PageDialogRules dialogRules_;
    QPointer<TPageDialog> dialog_;
    QPointer<QObject> freeAfterDialog_;
    bool dialogsEnded_ = false;
    bool answeredAtOnceTold_ = false;
};

// A tab's browser; its tag is the tab id. It owns the tab's page and, while
// the tab may be seen, the engine's view of it: the view is the costly part
// of a tab kept in the background (its own scene and buffers in this
// process), so a discarded page gives it up and the browser makes a new one
// when it is shown again. Everything else (the page, its connections, the
// notices laid over the browser) stays.
class TWebView : public QWidget {
    Q_OBJECT
  public:
    TWebView(int32_t tag, QWebEngineProfile* profile, QWidget* parent);
    ~TWebView() override;
    int32_t Tag() const { return tag_; }
    TWebPage* Page() const { return page_; }
    QWebEnginePage* page() const { return page_; }

    // The engine's view of the page, made when there is none.
    QWebEngineView* View();
    bool HasView() const { return view_ != nullptr; }
    // Gives the view up (only while the browser is hidden); the next show makes a new one.
    void ReleaseView();

    // The page's, as the engine's view offers them.
    QUrl url() const { return page_->url(); }
    QString title() const { return page_->title(); }
    QWebEngineSettings* settings() const { return page_->settings(); }
    QWebEngineHistory* history() const { return page_->history(); }
    qreal zoomFactor() const { return page_->zoomFactor(); }
    void setZoomFactor(qreal factor) { page_->setZoomFactor(factor); }
    void load(const QUrl& url) { page_->load(url); }
    void setUrl(const QUrl& url) { page_->setUrl(url); }
    void back() { page_->triggerAction(QWebEnginePage::Back); }
    void forward() { page_->triggerAction(QWebEnginePage::Forward); }
    void reload() { page_->triggerAction(QWebEnginePage::Reload); }
    void stop() { page_->triggerAction(QWebEnginePage::Stop); }

  signals:
    // "用 Zentiq 搜索 …" in the page's menu, for the selected `words`.
    void SearchSelected(const QString& words);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The engine's menu for the page, with the search for a selection on top.
    void ShowPageMenu(const QPoint& at);

    int32_t tag_;
    TWebPage* page_;
    QWebEngineView* view_ = nullptr;
};

}  // namespace kelbo::shell
