/*
 * Keeps a zoom factor per host. The factors are read from zoom.txt in the data folder when the
 * object is built, and are written back on each step unless KeepInMemoryOnly was called. Attach
 * makes a page take its host's factor; the three shortcuts call Step on the browser that current_
 * returns.
 */
#include "browser/shell/tabs/page_zoom.h"

#include <QUrl>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/tabs/web_profile.h"

namespace kelbo::shell {

namespace {

// The most bytes asked of ReadDataFile when the zoom file is read.
constexpr qint64 kZoomFileLimit = 64 * 1024;

QString ZoomFile() { return DataFolder() + QStringLiteral("/zoom.txt"); }

}  // namespace

TPageZoom::TPageZoom(TPageControl* tabs, CurrentBrowser current, QObject* parent)
    : QObject(parent),
      tabs_(tabs),
      current_(std::move(current)),
      levels_(ZoomLevels::Parse(ReadDataFile(ZoomFile(), kZoomFileLimit))) {}

void TPageZoom::RegisterActions(ActionRegistry& actions) {
    actions.Add(WidgetAction("K_ZoomIn", {"Ctrl+=", "Ctrl++"}, [this] { Step(1); }));
    actions.Add(WidgetAction("K_ZoomOut", {"Ctrl+-"}, [this] { Step(-1); }));
    actions.Add(WidgetAction("K_ZoomReset", {"Ctrl+0"}, [this] { Step(0); }));
}

void TPageZoom::Attach(TWebPage* page, QObject* context) {
    // Applied on both signals, and the connections end with `context`.
    const auto apply = [this, page] { page->setZoomFactor(For(page->url())); };
    connect(page, &QWebEnginePage::urlChanged, context, apply);
    connect(page, &QWebEnginePage::loadFinished, context, apply);
}

// Looked up by host alone, so every page of a host shares one factor.
double TPageZoom::For(const QUrl& url) const { return levels_.For(url.host().toStdString()); }

void TPageZoom::Step(int direction) {
    TWebView* current = current_();
    if (current == nullptr) return;
    const QUrl url = current->url();
    const double factor = StepZoom(current->zoomFactor(), direction);
    // A page with no host still zooms, but nothing is stored or saved for it.
    if (!url.host().isEmpty()) {
        levels_.Set(url.host().toStdString(), factor);
        if (keep_) SaveDataFile(ZoomFile(), levels_.Serialize(), "zoom levels");
    }
    current->setZoomFactor(factor);
    // The site's other tabs follow.
    for (TTabSheet* sheet : tabs_->Pages()) {
        TWebView* browser = sheet->Browser();
        if (browser != nullptr && !url.host().isEmpty() && browser->url().host() == url.host()) {
            browser->setZoomFactor(factor);
        }
    }
}

}  // namespace kelbo::shell
