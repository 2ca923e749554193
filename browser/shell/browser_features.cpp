/*
 * Holds a window's downloads: AttachProfile makes the downloads tracker and its panel on the
 * profile, and AttachBrowser takes each tab's browser but does nothing with it.
 */
#include "browser/shell/browser_features.h"

#include <QWidget>

#include "browser/shell/downloads.h"
#include "browser/shell/downloads_panel.h"
#include "browser/shell/web_page.h"

namespace kelbo::shell {

TBrowserFeatures::TBrowserFeatures(QWidget* window) : QObject(window), window_(window) {}

void TBrowserFeatures::AttachProfile(QWebEngineProfile* profile) {
    downloads_ = new TDownloads(profile, this);
    downloadsPanel_ = new TDownloadsPanel(downloads_, window_);
}

void TBrowserFeatures::AttachBrowser(TWebView*) {}

}  // namespace kelbo::shell
