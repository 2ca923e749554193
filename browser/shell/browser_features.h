#pragma once

#include <QObject>
#include <QPointer>

class QWebEngineProfile;
class QWidget;

namespace kelbo::shell {

class TDownloads;
class TDownloadsPanel;
class TWebView;

// What every browser user expects beyond the pages themselves: downloads,
// crash and certificate pages. The main window hands it its profile and
// every tab's browser.
class TBrowserFeatures : public QObject {
    Q_OBJECT
  public:
    explicit TBrowserFeatures(QWidget* window);

    void AttachProfile(QWebEngineProfile* profile);
    void AttachBrowser(TWebView* browser);

    TDownloads* Downloads() const { return downloads_; }
    // Made with the profile.
    TDownloadsPanel* DownloadsPanel() const { return downloadsPanel_; }

  private:
    QWidget* window_;
    TDownloads* downloads_ = nullptr;
    TDownloadsPanel* downloadsPanel_ = nullptr;
};

}  // namespace kelbo::shell
