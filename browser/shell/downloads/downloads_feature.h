#pragma once

#include <QObject>

#include "browser/shell/core/logic/actions.h"

class QWebEngineProfile;
class QWebEnginePage;

namespace kelbo::shell {

class BrowserWindow;
class TDownload;
class TDownloads;
class TDownloadsPanel;
class TWebView;

// Downloads in the window: the panel and its menu item, what the status line
// and the address bar say when a navigation turns into a download, and the
// question before the window closes with downloads running.
class TDownloadsFeature : public QObject {
    Q_OBJECT
  public:
    explicit TDownloadsFeature(BrowserWindow* window);

    // With the web engine's profile the downloads are made; their panel
    // when it is first shown.
    void AttachProfile(QWebEngineProfile* profile);
    void AttachBrowser(TWebView* browser);
    void RegisterActions(ActionRegistry& actions);

    TDownloads* Downloads() const { return downloads_; }
    // Made on first use; null before the profile.
    TDownloadsPanel* Panel();
    // Closes the panel; false when it was not open.
    bool ClosePanel();

    // Whether the page's last navigation became a download instead of a page
    // (its load then "fails", and that is no failure to show).
    static bool BecameDownload(const QWebEnginePage* page);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Started(TDownload* item);
    void FollowNavigation(QWebEnginePage* page);
    // True when the window may close.
    bool AgreeToClose();

    BrowserWindow* window_;
    TDownloads* downloads_ = nullptr;
    TDownloadsPanel* panel_ = nullptr;
};

}  // namespace kelbo::shell
