#pragma once

#include <QString>
#include <string>

class QLineEdit;
class QMenu;
class QWidget;

namespace kelbo {
class TCommon;
namespace store {
class Database;
}
}  // namespace kelbo

namespace kelbo::shell {

class TPageControl;
class TTabSheet;
class TWebView;

// What a feature may ask of the browser window. Features get this, never the
// window itself, so they depend on the window's promises and not its parts.
class BrowserWindow {
  public:
    // The window: parent and owner of a feature's dialogs, panels and filters.
    virtual QWidget* Widget() = 0;
    // `address` (GBK, as typed) in a new tab in front.
    virtual void OpenAddress(const std::string& address) = 0;
    // The current tab's sheet and browser; null without tabs.
    virtual TTabSheet* CurrentSheet() const = 0;
    virtual TWebView* CurrentBrowser() const = 0;
    // The browser's own database; null when none can be made.
    virtual store::Database* Store() = 0;
    // The settings; null until they are read.
    virtual const TCommon* Settings() const = 0;
    // A line in the status bar.
    virtual void ShowStatus(const QString& text) = 0;
    // The tab row with its sheets.
    virtual TPageControl* TabRow() const = 0;
    virtual QLineEdit* AddressBar() const = 0;
    // Pop_Main, and the button it opens from.
    virtual QMenu* MainMenu() const = 0;
    virtual QWidget* MainMenuButton() const = 0;
    // The address bar and caption show the current tab's page again.
    virtual void ShowCurrentTab() = 0;
    // A private window: it keeps nothing of its pages (Store() is null).
    virtual bool OffTheRecord() const = 0;

  protected:
    ~BrowserWindow() = default;
};

}  // namespace kelbo::shell
