#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/tabs/logic/certificate_exceptions.h"
#include "browser/shell/tabs/logic/tab_switching.h"

class QLabel;
class QWebEngineCertificateError;
class QWebEngineProfile;
class QUrl;
class QWidget;

namespace kelbo::shell {

class Tfrm_Main;
class TBrowserBookmarks;
class TBrowserHistory;
class TDefaultBrowser;
class TDownloads;
class TDownloadsFeature;
class TDownloadsPanel;
class TFindBar;
class TPageZoom;
class TPageNotice;
class TPopupBlocker;
class TSitePermissions;
class TFullScreen;
class TWebPage;
class TWebView;

// What every browser user expects beyond the pages themselves: downloads,
// crash and certificate pages, keyboard shortcuts. The main window hands it
// its profile and every tab's browser.
class TDownloadGuard;
class TPrivateWindows;

class TBrowserFeatures : public QObject {
    Q_OBJECT
  public:
    // After the window's controls are built.
    explicit TBrowserFeatures(Tfrm_Main* window);

    void AttachProfile(QWebEngineProfile* profile);
    void AttachBrowser(TWebView* browser);

    // Made with the profile.
    TDownloads* Downloads() const;
    TDownloadsPanel* DownloadsPanel() const;
    TFindBar* FindBar() const { return findBar_; }
    TSitePermissions* Permissions() const { return permissions_; }
    TFullScreen* FullScreen() const { return fullScreen_; }
    QLabel* InsecureMark() const { return insecureMark_; }
    // The page of ours over a tab's browser, or null.
    static TPageNotice* Notice(const TWebView* browser);

    // Its actions: tabs, the page's address; and its features' own
    // (downloads, find, zoom, printing, full screen, permissions, history,
    // bookmarks).
    void RegisterActions(ActionRegistry& actions);

    TPageZoom* Zoom() const { return zoom_; }
    TBrowserHistory* History() const { return history_; }
    TBrowserBookmarks* Bookmarks() const { return bookmarks_; }
    TDefaultBrowser* DefaultBrowser() const { return defaultBrowser_; }
    TPrivateWindows* PrivateWindows() const { return privateWindows_; }

  private:
    void FocusAddress();
    void Stop();
    void CopyAddress();
    void SelectTab(int index);
    void ShowCrash(TWebPage* page, TPageNotice* notice, int status, int exitCode);
    void ShowCertificateError(TWebPage* page, TPageNotice* notice,
                              const QWebEngineCertificateError& error);
    // A page held back on a port of a host whose certificate was accepted
    // only on another port.
    void AskForPort(TWebPage* page, TPageNotice* notice, const QUrl& url);
    // The certificate page's "返回": once the engine's error page is in,
    // back to the page before (a blank one when there is none).
    static void LeaveRefused(TWebPage* page, TPageNotice* notice, const QUrl& refused);

    Tfrm_Main* window_;
    TDownloadsFeature* downloads_;
    TFindBar* findBar_;
    TPageZoom* zoom_;
    TSitePermissions* permissions_;
    TPopupBlocker* popups_;
    TDownloadGuard* downloadGuard_;
    TFullScreen* fullScreen_;
    TPrivateWindows* privateWindows_;
    TBrowserHistory* history_;
    TBrowserBookmarks* bookmarks_;
    TDefaultBrowser* defaultBrowser_;
    void ShowInsecureMark();

    std::shared_ptr<CertificateExceptions> certificateExceptions_;
    // "不安全" at the address while the page may be shown through an exception.
    QLabel* insecureMark_;
};

}  // namespace kelbo::shell
