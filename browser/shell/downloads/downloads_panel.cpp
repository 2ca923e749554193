/*
 * Implements the downloads panel, which is a frame inside the window listing one row per download,
 * newest first. Each TDownloadRow redraws itself from its TDownload's Changed signal. The panel
 * adds a row when TDownloads reports Added and then opens itself, and it drops ended rows when
 * Cleared is reported. Place sizes and positions the panel under its anchor button, and it runs
 * again on every window resize while the panel is shown. While visible, the panel filters events
 * for the whole application, so a click elsewhere in the window or Esc hides it.
 */
#include "browser/shell/downloads/downloads_panel.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "browser/shell/downloads/downloads.h"
#include "browser/shell/core/dialog_parts.h"
#include "common/platform.h"

namespace kelbo::shell {

namespace {

constexpr int kPanelWidth = 420;
constexpr int kWindowMargin = 4;

// Tab focus only, so a mouse click on a command leaves the keyboard focus where it was. The fixed
// size lets the elided labels beside the buttons give up width instead of the buttons.
QPushButton* MakeCommand(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Turns the path into a file URL and hands it to the platform's external opener; both the Open and
// Show-in-folder commands use it.
void OpenLocal(const QString& path) {
    platform::OpenExternally(QUrl::fromLocalFile(path).toString().toStdString());
}

}  // namespace

// ---- Elided label ------------------------------------------------------------

TElidedLabel::TElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    // Ignored horizontal policy lets the layout give the label any width, even less than its text
    // needs; Elide then fits the text to that width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void TElidedLabel::SetFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    Elide();
}

// Zero minimum width, so a long name never widens the row or the panel.
QSize TElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

// Asks for the uncut text's width, so the label shows whole when there is room.
QSize TElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void TElidedLabel::Elide() {
    // Elides to the current contents width, which is why every resize calls this again.
    const QString shown = fontMetrics().elidedText(full_, mode_, contentsRect().width());
    setText(shown);
    // The tooltip is set only when the text was actually cut.
    setToolTip(shown == full_ ? QString() : TextTip(full_));
}

// ---- One row -------------------------------------------------------------------

TDownloadRow::TDownloadRow(TDownload* item, QWidget* parent) : QWidget(parent), item_(item) {
    setObjectName(QStringLiteral("download_row"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(3);
    Name = new TElidedLabel(Qt::ElideMiddle, this);
    Name->setObjectName(QStringLiteral("Name"));
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(false);
    Progress->setFixedHeight(6);
    Progress->setAccessibleName(QStringLiteral("下载进度"));
    Status = new TElidedLabel(Qt::ElideRight, this);
    Status->setObjectName(QStringLiteral("Status"));
    auto* commands = new QHBoxLayout;
    commands->addWidget(Status, 1);
    B_Cancel = MakeCommand("B_Cancel", QStringLiteral("取消"), this);
    B_Open = MakeCommand("B_Open", QStringLiteral("打开"), this);
    B_ShowInFolder = MakeCommand("B_ShowInFolder", QStringLiteral("打开文件夹"), this);
    commands->addWidget(B_Cancel);
    commands->addWidget(B_Open);
    commands->addWidget(B_ShowInFolder);
    layout->addWidget(Name);
    layout->addWidget(Progress);
    layout->addLayout(commands);

    // item_ is a QPointer, so these handlers do nothing once the download object is gone.
    connect(B_Cancel, &QPushButton::clicked, this, [this] {
        if (item_) item_->Cancel();
    });
    connect(B_Open, &QPushButton::clicked, this, [this] {
        if (item_) OpenLocal(item_->FilePath());
    });
    connect(B_ShowInFolder, &QPushButton::clicked, this, [this] {
        if (item_) OpenLocal(item_->Folder());
    });
    connect(item, &TDownload::Changed, this, &TDownloadRow::Refresh);
    Refresh();
}

// Runs on every Changed signal of the download and once from the constructor; it does nothing
// after the download object is destroyed.
void TDownloadRow::Refresh() {
    if (!item_) return;
    Name->SetFullText(item_->FileName());
    // A row's buttons say which file they act on.
    setAccessibleName(item_->FileName());
    for (QPushButton* command : {B_Cancel, B_Open, B_ShowInFolder}) {
        command->setAccessibleDescription(item_->FileName());
    }
    using State = TDownload::State;
    const State state = item_->CurrentState();
    const int64_t total = item_->TotalBytes();
    // Progress is counted in thousandths of the total. For example, 250 of 1000 bytes received
    // gives 250.
    if (state == State::Running && total > 0) {
        Progress->setRange(0, 1000);
        Progress->setValue(static_cast<int>(item_->ReceivedBytes() * 1000 / total));
    } else if (state == State::Running) {
        // A 0..0 range makes the bar show busy instead of a fraction.
        Progress->setRange(0, 0);  // size unknown: busy
    } else {
        Progress->setRange(0, 1000);
        Progress->setValue(state == State::Completed ? 1000 : 0);
    }
    switch (state) {
        case State::Running:
            Status->SetFullText(QString::fromStdString(
                ProgressText(item_->ReceivedBytes(), total, item_->BytesPerSecond())));
            break;
        case State::Completed:
            Status->SetFullText(
                QStringLiteral("已完成，%1")
                    .arg(QString::fromStdString(ByteSizeText(item_->ReceivedBytes()))));
            break;
        case State::Cancelled:
            Status->SetFullText(QStringLiteral("已取消"));
            break;
        case State::Failed:
            Status->SetFullText(QStringLiteral("失败：%1").arg(item_->Error()));
            break;
    }
    // Each command is shown only in the state where it applies: Cancel while running, Open and
    // Show-in-folder once completed.
    B_Cancel->setVisible(state == State::Running);
    B_Open->setVisible(state == State::Completed);
    B_ShowInFolder->setVisible(state == State::Completed);
}

// ---- The panel -------------------------------------------------------------------

TDownloadsPanel::TDownloadsPanel(TDownloads* downloads, QWidget* window, QWidget* anchor)
    : QFrame(window), anchor_(anchor) {
    // Parented to the window, so the panel floats inside it rather than as a top-level popup. It
    // starts hidden.
    setObjectName(QStringLiteral("downloads_panel"));
    setAttribute(Qt::WA_StyledBackground);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("下载"));
    hide();

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 6, 6);
    auto* title = new QLabel(QStringLiteral("下载"), this);
    title->setObjectName(QStringLiteral("L_Title"));
    B_Clear = MakeCommand("B_Clear", QStringLiteral("清除列表"), this);
    B_Clear->setToolTip(QStringLiteral("从列表中去掉已结束的下载（文件不受影响）"));
    B_Close = MakeCommand("B_Close", QStringLiteral("×"), this);
    B_Close->setToolTip(QStringLiteral("关闭 (Esc)"));
    B_Close->setAccessibleName(QStringLiteral("关闭下载列表"));
    // The close button is about as wide as it is tall, plus 4 pixels.
    B_Close->setFixedWidth(B_Close->sizeHint().height() + 4);
    header->addWidget(title, 1);
    header->addWidget(B_Clear);
    header->addWidget(B_Close);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("downloads_list"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Names give way to the buttons, never the other way round.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("downloads_rows"));
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    empty_ = new QLabel(QStringLiteral("没有下载"), content);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(60);
    // The "empty" label and the trailing stretch stay in the rows layout. Rows are inserted in
    // front of both, and Rows skips anything that is not a TDownloadRow.
    rows_->addWidget(empty_);
    rows_->addStretch(1);
    scroll_->setWidget(content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(scroll_, 1);

    // Rows for downloads that already existed are added without opening the panel; only later
    // Added signals open it.
    for (TDownload* item : downloads->Items()) Add(item);
    connect(downloads, &TDownloads::Added, this, [this](TDownload* item) {
        Add(item);
        Open();
    });
    connect(downloads, &TDownloads::Cleared, this, &TDownloadsPanel::RemoveFinished);
    connect(B_Clear, &QPushButton::clicked, downloads, &TDownloads::ClearFinished);
    connect(B_Close, &QPushButton::clicked, this, &QWidget::hide);
    // Watches the window itself, so the panel can be placed again when the window is resized.
    window->installEventFilter(this);
}

QList<TDownloadRow*> TDownloadsPanel::Rows() const {
    QList<TDownloadRow*> rows;
    for (int i = 0; i < rows_->count(); ++i) {
        if (auto* row = qobject_cast<TDownloadRow*>(rows_->itemAt(i)->widget())) rows << row;
    }
    return rows;
}

void TDownloadsPanel::Add(TDownload* item) {
    empty_->hide();
    // Inserting at index 0 keeps the newest download on top.
    auto* row = new TDownloadRow(item, scroll_->widget());
    rows_->insertWidget(0, row);
    // Now, not when the layout would show it, so the panel's height counts it.
    row->show();
    if (isVisible()) Place();
}

void TDownloadsPanel::RemoveFinished() {
    for (TDownloadRow* row : Rows()) {
        // Rows whose download object is gone are removed too, as well as every state other than
        // Running.
        if (row->Item() == nullptr || row->Item()->CurrentState() != TDownload::State::Running) {
            rows_->removeWidget(row);
            // deleteLater rather than delete, because Rows() collected the pointers before the
            // loop started.
            row->deleteLater();
        }
    }
    // The empty label comes back only when no rows are left.
    empty_->setVisible(Rows().isEmpty());
    if (isVisible()) Place();
}

void TDownloadsPanel::Open() {
    show();
    raise();
    // Its rows have their sizes once shown.
    Place();
}

void TDownloadsPanel::Place() {
    // The parent is the window passed to the constructor. Without a parent there is nothing to
    // place against.
    QWidget* window = parentWidget();
    if (window == nullptr) return;
    // Example: in a 1000-pixel window, width = min(420, 992) = 420. With no anchor the corner is
    // (996, 60), so left = clamp(576, 4, 576) = 576 and top = 62. In a 300-pixel window, width is
    // 292 and left is clamped to 4.
    const int width = std::min(kPanelWidth, window->width() - 2 * kWindowMargin);
    QPoint corner(window->width() - kWindowMargin, 60);
    if (anchor_ != nullptr)
        corner = anchor_->mapTo(window, QPoint(anchor_->width(), anchor_->height()));
    const int left = std::clamp(corner.x() - width, kWindowMargin,
                                std::max(kWindowMargin, window->width() - width - kWindowMargin));
    const int top = corner.y() + 2;
    // As tall as its rows need, within the window.
    scroll_->widget()->layout()->activate();
    layout()->activate();
    // Takes the panel's own size hint, removes the scroll area's small hint, and adds the full
    // height of the rows instead. The result is the height needed to show every row without
    // scrolling.
    const int wanted = layout()->sizeHint().height() - scroll_->sizeHint().height() +
                       scroll_->widget()->sizeHint().height() + 2 * frameWidth() + 4;
    // The available room is never below 120, so the clamp bounds stay ordered even in a very short
    // window. The panel is at least 120 pixels tall.
    const int room = std::max(120, window->height() - top - kWindowMargin);
    setGeometry(left, top, width, std::clamp(wanted, 120, room));
}

bool TDownloadsPanel::eventFilter(QObject* watched, QEvent* event) {
    // Resize events reach here from the window filter installed in the constructor.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) Place();
    // A click anywhere else in the window closes it, as a popup would.
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == window() && widget != this &&
            !isAncestorOf(widget) && widget != anchor_) {
            hide();
        }
    }
    return QFrame::eventFilter(watched, event);
}

bool TDownloadsPanel::event(QEvent* event) {
    // Esc is the window's stop key elsewhere; here it closes the panel.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the shortcut override makes Esc arrive as a key press to the focused panel
        // instead of triggering the window's shortcut.
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void TDownloadsPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TDownloadsPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The application-wide filter sees clicks on every widget in the window. It is installed only
    // while the panel is shown.
    qApp->installEventFilter(this);
}

void TDownloadsPanel::hideEvent(QHideEvent* event) {
    // Removed on hide, so a hidden panel no longer looks at application events.
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

}  // namespace kelbo::shell
