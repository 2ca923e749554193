#include "browser/shell/tabs/page_control.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <algorithm>

#include "browser/shell/core/dialog_parts.h"
#include "browser/shell/tabs/logic/tab_layout.h"
#include "browser/shell/tabs/web_page.h"

namespace kelbo::shell {

TTabSheet::TTabSheet(int32_t tag, QWidget* parent) : QWidget(parent), tag_(tag) {
    setObjectName(QStringLiteral("Tab_%1").arg(tag));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TWebView* TTabSheet::Browser() const {
    return findChild<TWebView*>(QString(), Qt::FindDirectChildrenOnly);
}

namespace {

// A tab's close button as the tab row's own would draw it (and the skin's
// "close-button" rule, matched on the row), placed by the page control.
class TTabCloseButton : public QAbstractButton {
  public:
    explicit TTabCloseButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("TabClose"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        resize(sizeHint());
    }
    QSize sizeHint() const override {
        ensurePolished();
        return {style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this),
                style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this)};
    }

  protected:
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        option.state |= QStyle::State_AutoRaise;
        if (isEnabled() && underMouse() && !isDown()) option.state |= QStyle::State_Raised;
        if (isDown()) option.state |= QStyle::State_Sunken;
        if (const auto* row = qobject_cast<const QTabBar*>(parentWidget())) {
            const int current = row->currentIndex();
            if (row->tabButton(current, QTabBar::LeftSide) == this ||
                row->tabButton(current, QTabBar::RightSide) == this) {
                option.state |= QStyle::State_Selected;
            }
        }
        style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &option, &painter, this);
    }
};

}  // namespace

TTabRow::TTabRow(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("TabRow"));
    // The page control puts the close buttons on: not on every tab of a full row.
    setTabsClosable(false);
    setMovable(true);
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
    setDrawBase(false);
    setFocusPolicy(Qt::NoFocus);
}

void TTabRow::SetTabWidth(int width) {
    tabWidth_ = std::max(width, 1);
    // Makes the row lay its tabs out again for the new width.
    setElideMode(elideMode());
    setIconSize(iconSize());
    updateGeometry();
    update();
}

void TTabRow::mouseReleaseEvent(QMouseEvent* event) {
    const int index = tabAt(event->position().toPoint());
    if (event->button() == Qt::MiddleButton && index >= 0) {
        emit MiddleClicked(index);
        return event->accept();
    }
    QTabBar::mouseReleaseEvent(event);
}

void TTabRow::contextMenuEvent(QContextMenuEvent* event) {
    const int index = tabAt(event->pos());
    if (index >= 0) emit MenuRequested(index, event->globalPos());
}

QSize TTabRow::tabSizeHint(int) const { return {tabWidth_, TPageControl::kTabHeight}; }
QSize TTabRow::minimumTabSizeHint(int index) const { return tabSizeHint(index); }

TPageControl::TPageControl(QWidget* parent) : QWidget(parent), row_(new TTabRow(this)) {
    setObjectName(QStringLiteral("Page_IE"));
    setAttribute(Qt::WA_StyledBackground);
    // A click has moved the row's mark already; the window's answer puts it
    // where the current tab is.
    connect(row_, &QTabBar::currentChanged, this, [this](int index) {
        PlaceCloseButtons();
        if (quiet_) return;
        Ask(index);
    });
    // A tab's close button closes the active tab: one behind is activated
    // first, as a click on it would, so the change handler runs for it too.
    // Dragging a tab moves its sheet along; middle-click closes it where it is.
    connect(row_, &QTabBar::tabMoved, this, [this](int from, int to) {
        TTabSheet* sheet = pages_[static_cast<size_t>(from)];
        pages_.erase(pages_.begin() + from);
        pages_.insert(pages_.begin() + to, sheet);
        emit Moved();
    });
    connect(row_, &TTabRow::MiddleClicked, this, &TPageControl::ClosePage);
    connect(row_, &TTabRow::MenuRequested, this, &TPageControl::MenuRequested);
    connect(row_, &QTabBar::tabCloseRequested, this, [this](int index) {
        activatingToClose_ = true;
        Choose(index);
        activatingToClose_ = false;
        ClosePage(index);
    });
}

// A hidden row notes that its layout is due instead of laying out at once.
TPageControl::Adding::Adding(TPageControl* control)
    : control_(control), shown_(!control->row_->isHidden()), held_(!control->captionsHeld_) {
    if (shown_) control_->row_->hide();
    control_->captionsHeld_ = true;
}

TPageControl::Adding::~Adding() {
    if (control_ == nullptr) return;
    if (held_) {
        control_->ReleaseCaptions();
        control_->PlaceCloseButtons();
    }
    if (shown_) control_->row_->show();
}

TTabSheet* TPageControl::Page(int index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return pages_[static_cast<size_t>(index)];
}

TTabSheet* TPageControl::Sheet(int32_t tag) const {
    const auto found = byTag_.find(tag);
    return found != byTag_.end() ? found->second : nullptr;
}

int TPageControl::IndexOf(const TTabSheet* sheet) const {
    auto it = std::find(pages_.begin(), pages_.end(), sheet);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

void TPageControl::AddPage(TTabSheet* sheet, const QString& caption) {
    sheet->setParent(this);
    sheet->hide();
    pages_.push_back(sheet);
    byTag_.emplace(sheet->Tag(), sheet);
    quiet_ = true;
    if (captionsHeld_) {
        heldCaptions_[sheet] = caption;
        row_->addTab(QString());
    } else {
        NameTab(row_->addTab(caption), caption);
    }
    quiet_ = false;
    PlaceCloseButtons();
    update();
}

void TPageControl::MovePage(int from, int to) {
    if (Page(from) == nullptr || Page(to) == nullptr || from == to) return;
    row_->moveTab(from, to);
}

void TPageControl::Choose(int index) {
    if (Page(index) == nullptr || index == row_->currentIndex()) return;
    Ask(index);
}

void TPageControl::Ask(int index) {
    const TTabSheet* sheet = Page(index);
    if (sheet == nullptr) return;
    emit Chosen(sheet->Tag());
    emit Change();
}

void TPageControl::ShowCurrent(TTabSheet* sheet) {
    const int index = IndexOf(sheet);
    if (index >= 0 && index != row_->currentIndex()) {
        quiet_ = true;
        row_->setCurrentIndex(index);
        quiet_ = false;
    }
    ShowOnly(index >= 0 ? sheet : nullptr);
}

void TPageControl::SetCaption(TTabSheet* sheet, const QString& caption) {
    const int index = IndexOf(sheet);
    if (index < 0) return;
    if (captionsHeld_) {
        heldCaptions_[sheet] = caption;
        return;
    }
    ShowCaption(index, caption);
}

void TPageControl::ShowCaption(int index, const QString& caption) {
    // A page's title is text: no mnemonic in the tab, no markup in its tooltip.
    row_->setTabText(index, QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    row_->setTabToolTip(index, TextTip(caption));
    NameTab(index, caption);
}

void TPageControl::ReleaseCaptions() {
    captionsHeld_ = false;
    for (int index = 0; index < PageCount(); ++index) {
        const auto held = heldCaptions_.find(Page(index));
        if (held != heldCaptions_.end()) ShowCaption(index, held->second);
    }
    heldCaptions_.clear();
}

// Screen readers: a tab without a title yet, and its close button, are named too.
void TPageControl::NameTab(int index, const QString& caption) {
    row_->setAccessibleTabName(index, caption.isEmpty() ? QStringLiteral("新标签页") : caption);
    for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
        if (QWidget* close = row_->tabButton(index, side)) {
            close->setAccessibleName(QStringLiteral("关闭标签页"));
            close->setAccessibleDescription(caption);
        }
    }
}

QString TPageControl::Caption(const TTabSheet* sheet) const {
    if (const auto held = heldCaptions_.find(sheet); held != heldCaptions_.end()) {
        return held->second;
    }
    return row_->tabText(IndexOf(sheet)).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void TPageControl::SetTabWidth(int width) {
    row_->SetTabWidth(width);
    PlaceCloseButtons();
}

void TPageControl::PlaceCloseButtons() {
    // Tabs being added get theirs once they are all in.
    if (captionsHeld_) return;
    const auto side = static_cast<QTabBar::ButtonPosition>(
        row_->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, row_));
    const bool every = EveryTabHasCloseButton(row_->TabWidth());
    const int active = row_->currentIndex();
    for (int index = 0; index < PageCount(); ++index) {
        QWidget* button = row_->tabButton(index, side);
        const bool wanted = every || index == active;
        if (wanted && button == nullptr) {
            auto* close = new TTabCloseButton(row_);
            connect(close, &QAbstractButton::clicked, this,
                    [this, close] { CloseButtonClicked(close); });
            row_->setTabButton(index, side, close);
            NameTab(index, Caption(Page(index)));
        } else if (!wanted && button != nullptr) {
            row_->setTabButton(index, side, nullptr);
            button->deleteLater();
        }
    }
}

void TPageControl::CloseButtonClicked(const QWidget* button) {
    for (int index = 0; index < PageCount(); ++index) {
        if (row_->tabButton(index, QTabBar::LeftSide) == button ||
            row_->tabButton(index, QTabBar::RightSide) == button) {
            emit row_->tabCloseRequested(index);
            return;
        }
    }
}

void TPageControl::ClosePage(int index) {
    TTabSheet* sheet = Page(index);
    if (sheet == nullptr) return;
    const int32_t tag = sheet->Tag();
    emit Closing(tag);
    quiet_ = true;
    pages_.erase(pages_.begin() + index);
    if (const auto found = byTag_.find(sheet->Tag());
        found != byTag_.end() && found->second == sheet)
        byTag_.erase(found);
    heldCaptions_.erase(sheet);
    row_->removeTab(index);
    // A page waiting on its dialog is inside a call from the engine: its tab
    // goes out of sight now and is freed once that call has returned.
    sheet->hide();
    if (TWebView* browser = sheet->Browser()) {
        browser->Page()->FreeWithDialog(sheet);
    } else {
        delete sheet;
    }
    quiet_ = false;
    emit Closed(tag, Page(NeighbourAfterClose(index, PageCount())));
    update();
    emit AfterClose();
}

void TPageControl::resizeEvent(QResizeEvent*) {
    row_->setGeometry(0, kTabRowHeight - kTabHeight, width(), kTabHeight);
}

// With no tab left the page area says how to get one back.
void TPageControl::paintEvent(QPaintEvent*) {
    if (!pages_.empty()) return;
    QPainter painter(this);
    painter.setPen(QColor(0x8a, 0x99, 0xab));
    painter.drawText(rect().adjusted(0, kTabRowHeight, 0, 0), Qt::AlignCenter,
                     QStringLiteral("点击左上角的 + 打开新的标签页"));
}

void TPageControl::ShowOnly(TTabSheet* sheet) {
    for (TTabSheet* page : pages_) {
        if (page != sheet) page->hide();
    }
    if (sheet != nullptr) {
        sheet->show();
        sheet->raise();
    }
}

}  // namespace kelbo::shell
