#pragma once

#include <string>

namespace kelbo::shell {

class TTabSheet;
class TWebView;

// What the session keeper needs of the window to bring tabs back.
class TabRestoring {
  public:
    // A tab behind the current one with the address and title (GBK) it had,
    // its page not asked for; null without settings or on a failure. The tab
    // row is laid out for it by LayOutTabRow.
    virtual TTabSheet* OpenTabBehind(const std::string& address, const std::string& title) = 0;
    // The tabs' widths and the add button after tabs were opened behind.
    virtual void LayOutTabRow() = 0;
    // The sheet's browser, made when it has none; its page not asked for.
    virtual TWebView* GiveBrowser(TTabSheet* sheet) = 0;
    // Back, forward and refresh as the current tab allows.
    virtual void ShowNavigationState() = 0;

  protected:
    ~TabRestoring() = default;
};

}  // namespace kelbo::shell
