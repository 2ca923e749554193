#pragma once

#include <QPointer>
#include <QTabBar>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace kelbo::shell {

class THintPanel;
class TWebView;

// The browser of the window's current tab, or null without tabs.
using CurrentBrowser = std::function<TWebView*()>;

// One browser tab: its hint bar on top and its browser below.
class TTabSheet : public QWidget {
    Q_OBJECT
  public:
    TTabSheet(int32_t tag, QWidget* parent);
    int32_t Tag() const { return tag_; }
    // The browser among the sheet's direct children, or null.
    TWebView* Browser() const;

  private:
    int32_t tag_;
};

// The tab row: every tab as wide as the page control says.
class TTabRow : public QTabBar {
    Q_OBJECT
  public:
    explicit TTabRow(QWidget* parent);
    void SetTabWidth(int width);
    int TabWidth() const { return tabWidth_; }

  signals:
    void MiddleClicked(int index);
    void MenuRequested(int index, const QPoint& globalPos);

  protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    int tabWidth_ = 200;
};

// Page_IE: a tab row over the sheets, a close button on every tab. Sheets are
// placed by the owner (LayoutTabSheets). Which tab is current is the window's
// session's: a tab the user picks is asked for (Chosen), and the row and the
// sheets show what the window says (ShowCurrent).
class TPageControl : public QWidget {
    Q_OBJECT
  public:
    // The band over the sheets; the tabs sit at its foot.
    static constexpr int kTabRowHeight = 31;
    static constexpr int kTabHeight = 20;

    explicit TPageControl(QWidget* parent);

    // While one lives, tabs added (a session brought back, hundreds maybe)
    // leave the tab row hidden, to be laid out at its end rather than once per
    // tab, and their captions kept aside: every tab added lays out all tabs
    // with a close button, and each caption would be measured again each time.
    class Adding {
      public:
        explicit Adding(TPageControl* control);
        ~Adding();
        Adding(const Adding&) = delete;
        Adding& operator=(const Adding&) = delete;

      private:
        // The window may go while a restore is under way.
        QPointer<TPageControl> control_;
        bool shown_;
        bool held_;
    };

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Page(int index) const;
    int IndexOf(const TTabSheet* sheet) const;
    // The sheet of tab `tag`, or null.
    TTabSheet* Sheet(int32_t tag) const;
    const std::vector<TTabSheet*>& Pages() const { return pages_; }
    TTabRow* TabRow() const { return row_; }

    void AddPage(TTabSheet* sheet, const QString& caption);
    // Moves the tab at `from` to `to`, as dragging it there does.
    void MovePage(int from, int to);
    // The tab at `index` is asked for, as a click on it does; nothing when it
    // is the one shown.
    void Choose(int index);
    // The current tab's sheet in sight and its tab marked, without a notice;
    // null: none.
    void ShowCurrent(TTabSheet* sheet);
    void SetCaption(TTabSheet* sheet, const QString& caption);
    QString Caption(const TTabSheet* sheet) const;
    void SetTabWidth(int width);
    // The change notice comes from a close button of a tab behind, which
    // becomes active only to be closed: nothing need be prepared for it.
    bool ActivatingToClose() const { return activatingToClose_; }
    // Takes the sheet out and frees it with its hint bar and browser.
    void ClosePage(int index);

  signals:
    // The user asked for tab `tag`; the window makes it current.
    void Chosen(int32_t tag);
    void Change();              // then: the user's choice is current
    void Closing(int32_t tag);  // a tab is about to go
    // Tab `tag` went; `neighbour` took its place (the right one, the left one
    // for the rightmost; null when none is left). The window picks the current.
    void Closed(int32_t tag, TTabSheet* neighbour);
    void AfterClose();  // then: the current tab after the close is shown
    void Moved();       // the user dragged a tab to another place
    // The tab's menu was asked for at the tab at `index`.
    void MenuRequested(int index, const QPoint& globalPos);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Asks for the tab at `index` (Chosen, then Change).
    void Ask(int index);
    void ShowOnly(TTabSheet* sheet);
    void NameTab(int index, const QString& caption);
    void ShowCaption(int index, const QString& caption);
    // Close buttons on every tab when they fit, on the active one only when not.
    void PlaceCloseButtons();
    void CloseButtonClicked(const QWidget* button);
    void ReleaseCaptions();

    TTabRow* row_;
    std::vector<TTabSheet*> pages_;
    // The same sheets by tag: a window's title and lookup events name tabs by it.
    std::unordered_map<int32_t, TTabSheet*> byTag_;
    bool quiet_ = false;
    bool activatingToClose_ = false;
    bool captionsHeld_ = false;
    std::map<const TTabSheet*, QString> heldCaptions_;
};

}  // namespace kelbo::shell
