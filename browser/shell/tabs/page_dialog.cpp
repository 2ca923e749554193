#include "browser/shell/tabs/page_dialog.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbo::shell {

namespace {

constexpr int kBoxWidth = 440;
constexpr int kBoxTop = 40;
constexpr int kMinTextHeight = 20;

// A page's text, cut before any widget lays it out.
QString Bounded(const QString& text) {
    const QStringView view(text);
    return QString::fromStdU16String(
        BoundPageDialogText(std::u16string_view(view.utf16(), view.size())));
}

QLabel* PlainLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(Bounded(text), parent);
    label->setObjectName(QLatin1String(name));
    // A page's words are never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

TPageDialog::TPageDialog(QWidget* browser, PageDialogKind kind, const QString& title,
                         const QString& text, const QString& value, bool offerSilence)
    : QFrame(browser), kind_(kind), box_(new QFrame(this)), window_(browser->window()) {
    setObjectName(QStringLiteral("PageDialog"));
    box_->setObjectName(QStringLiteral("page_dialog_box"));
    box_->setStyleSheet(QStringLiteral(
        "#page_dialog_box { background: white; border: 1px solid #8a99ab; border-radius: 4px; }"
        "#page_dialog_box QLabel#Title { font-weight: bold; }"));
    auto* layout = new QVBoxLayout(box_);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    Title = PlainLabel("Title", title, box_);
    // A long message scrolls: the answer's buttons stay in sight.
    textArea_ = new QScrollArea(box_);
    textArea_->setFrameShape(QFrame::NoFrame);
    textArea_->setWidgetResizable(true);
    textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Text = PlainLabel("Text", text, textArea_);
    Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    textArea_->setWidget(Text);
    // On the box's own white; sized to the message when the box is placed.
    textArea_->viewport()->setAutoFillBackground(false);
    Text->setAutoFillBackground(false);
    textArea_->setFixedHeight(kMinTextHeight);
    layout->addWidget(Title);
    layout->addWidget(textArea_);
    if (kind == PageDialogKind::Prompt) {
        Input = new QLineEdit(Bounded(value), box_);
        Input->setObjectName(QStringLiteral("Input"));
        Input->setMaxLength(static_cast<int>(kPageDialogTextLimit));
        layout->addWidget(Input);
    }
    if (offerSilence) {
        C_Silence = new QCheckBox(QStringLiteral("禁止此网页再显示对话框"), box_);
        C_Silence->setObjectName(QStringLiteral("C_Silence"));
        layout->addWidget(C_Silence);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const bool leaving = kind == PageDialogKind::LeavePage;
    B_Ok = new QPushButton(leaving ? QStringLiteral("离开") : QStringLiteral("确定"), box_);
    B_Ok->setObjectName(QStringLiteral("B_Ok"));
    buttons->addWidget(B_Ok);
    connect(B_Ok, &QPushButton::clicked, this, [this] { Answer(true); });
    if (kind != PageDialogKind::Alert) {
        B_Cancel = new QPushButton(leaving ? QStringLiteral("留下") : QStringLiteral("取消"), box_);
        B_Cancel->setObjectName(QStringLiteral("B_Cancel"));
        buttons->addWidget(B_Cancel);
        connect(B_Cancel, &QPushButton::clicked, this, [this] { Answer(false); });
    }
    layout->addLayout(buttons);
    setAccessibleName(Title->text());
    browser->installEventFilter(this);
    // Closing the window answers "cancel".
    if (window_) window_->installEventFilter(this);
    hide();
}

bool TPageDialog::Run() {
    if (answered_) return accepted_;
    setGeometry(parentWidget()->rect());
    show();
    raise();
    if (Input != nullptr) {
        Input->setFocus();
        Input->selectAll();
    } else {
        B_Ok->setFocus();
    }
    QEventLoop loop;
    loop_ = &loop;
    // The tab's own loop: events of the whole window go on, so the user may
    // switch tabs or close this one. It also ends when the application does.
    loop.exec();
    loop_ = nullptr;
    hide();
    return answered_ && accepted_;
}

void TPageDialog::Answer(bool accepted) {
    if (answered_) return;
    answered_ = true;
    accepted_ = accepted;
    hide();
    if (loop_ != nullptr) loop_->quit();
}

QString TPageDialog::Value() const { return Input != nullptr ? Input->text() : QString(); }

bool TPageDialog::SilenceTicked() const { return C_Silence != nullptr && C_Silence->isChecked(); }

bool TPageDialog::event(QEvent* event) {
    // Enter and Esc answer the dialog before the window's shortcuts see them.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QFrame::event(event);
}

bool TPageDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous()) {
        // Hidden by the program (closed), not minimized by the user.
        Answer(false);
    }
    return QFrame::eventFilter(watched, event);
}

void TPageDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // An alert has only its one answer.
            Answer(kind_ == PageDialogKind::Alert);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (B_Cancel != nullptr && B_Cancel->hasFocus()) {
                Answer(false);
            } else {
                Answer(true);
            }
            return;
        default:
            QFrame::keyPressEvent(event);
    }
}

void TPageDialog::paintEvent(QPaintEvent* event) {
    // The page under it is dimmed: it waits for the answer.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 60));
    QFrame::paintEvent(event);
}

void TPageDialog::resizeEvent(QResizeEvent* event) {
    const int width = qMin(kBoxWidth, qMax(0, this->width() - 20));
    box_->setFixedWidth(width);
    // The message as tall as it is, up to the room the rest of the box leaves.
    const int others = box_->layout()->sizeHint().height() - textArea_->minimumHeight();
    const int margins =
        box_->layout()->contentsMargins().left() + box_->layout()->contentsMargins().right();
    const int full = Text->heightForWidth(qMax(1, width - margins)) + 2 * textArea_->frameWidth();
    const int room = height() - kBoxTop - others - kBoxTop / 2;
    textArea_->setFixedHeight(qMax(kMinTextHeight, qMin(full, room)));
    box_->adjustSize();
    box_->move((this->width() - width) / 2, qMin(kBoxTop, qMax(0, height() - box_->height())));
    QFrame::resizeEvent(event);
}

}  // namespace kelbo::shell
