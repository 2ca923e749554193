#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdint>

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

  signals:
    void NewWindowRequested(const QUrl& url);

  protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// A tab's browser; its tag is the tab id.
class TWebView : public QWebEngineView {
    Q_OBJECT
  public:
    TWebView(int32_t tag, QWebEngineProfile* profile, QWidget* parent);
    ~TWebView() override;
    int32_t Tag() const { return tag_; }
    TWebPage* Page() const { return page_; }

  private:
    int32_t tag_;
    TWebPage* page_;
};

}  // namespace kelbo::shell
