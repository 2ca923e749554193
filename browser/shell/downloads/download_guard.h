#pragma once

#include <QObject>
#include <map>

#include "browser/shell/downloads/logic/automatic_downloads.h"
#include "browser/shell/tabs/page_control.h"

class QWebEngineDownloadRequest;
class QWebEnginePage;

namespace kelbo::shell {

class TInfoBar;
class TSitePermissions;
class TWebView;

// Downloads a page starts by itself: the first goes, the next asks
// "允许此网站下载多个文件？" once, the answer kept with the site's permissions.
// A download within a moment of the user's key or click on the page is the
// user's own (the engine does not say which are).
class TDownloadGuard : public QObject {
    Q_OBJECT
  public:
    // Keys and clicks in `window` outside the pages (the address bar) count
    // for its `current` tab.
    TDownloadGuard(TSitePermissions* permissions, QWidget* window, CurrentBrowser current,
                   QObject* parent);

    void Attach(TWebView* browser);
    // Whether the download may start; the caller cancels a refused one.
    bool Allows(const QWebEngineDownloadRequest* request);
    static TInfoBar* Bar(const TWebView* browser);

  protected:
    // Keys and clicks on any page, seen before the page takes them.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Ask(TWebView* browser);
    void QuestionClosed(const QWebEnginePage* page);

    TSitePermissions* permissions_;
    QWidget* window_;
    CurrentBrowser current_;
    std::map<const QWebEnginePage*, AutomaticDownloads> pages_;
};

}  // namespace kelbo::shell
