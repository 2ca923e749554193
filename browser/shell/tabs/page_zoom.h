#pragma once

#include <QObject>

#include "browser/shell/tabs/logic/zoom_levels.h"
#include "browser/shell/tabs/page_control.h"

class QUrl;

namespace kelbo::shell {

class ActionRegistry;
class TWebPage;

// Each site at the zoom the user chose for it: Ctrl+= / Ctrl+- / Ctrl+0 on the
// current page, kept per host in the data folder, the site's other tabs
// following.
class TPageZoom : public QObject {
    Q_OBJECT
  public:
    TPageZoom(TPageControl* tabs, CurrentBrowser current, QObject* parent);

    void RegisterActions(ActionRegistry& actions);
    // The page takes its site's zoom whenever its address changes or it loads.
    void Attach(TWebPage* page, QObject* context);
    // The zoom remembered for the site of `url`.
    double For(const QUrl& url) const;
    // A private window: later steps last only as long as the window.
    void KeepInMemoryOnly() { keep_ = false; }

  private:
    void Step(int direction);

    TPageControl* tabs_;
    CurrentBrowser current_;
    bool keep_ = true;
    ZoomLevels levels_;
};

}  // namespace kelbo::shell
