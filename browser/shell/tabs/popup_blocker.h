#pragma once

#include <QObject>

namespace kelbo::shell {

class TInfoBar;
class TSitePermissions;
class TWebView;

// Windows a page opens without the user's click stay closed, and the page's
// bar says so ("已阻止弹出窗口") with "始终允许此网站", kept with the site's
// permissions; none opens more than a handful a second.
class TPopupBlocker : public QObject {
    Q_OBJECT
  public:
    TPopupBlocker(TSitePermissions* permissions, QObject* parent);

    void Attach(TWebView* browser);
    static TInfoBar* Bar(const TWebView* browser);

  private:
    TSitePermissions* permissions_;
};

}  // namespace kelbo::shell
