/*
 * Keeps one notice bar per window: a frame made as a direct child of the window, holding a
 * wrapping plain-text label and a button that hides it. Show finds the bar by object name or makes
 * it, sets the text and pins it to the bottom edge. The frame filters the window's resize events
 * to stay there at full width.
 */
#include "browser/shell/window/window_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kelbo::shell {

namespace {
// This name is both the lookup key in Of and the selector in the style sheet, so the two change
// together.
const QString kName = QStringLiteral("window_notice");
}

TWindowNotice::TWindowNotice(QWidget* window) : QFrame(window) {
    setObjectName(kName);
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("#window_notice { background: #fff4ce; border-top: 1px solid "
                       "#e0c060; } #window_notice QLabel { color: #333; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    Text = new QLabel(this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setTextFormat(Qt::PlainText);
    Text->setWordWrap(true);
    Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* close = new QPushButton(QStringLiteral("知道了"), this);
    close->setObjectName(QStringLiteral("B_Close"));
    // Hidden, not deleted: Of still finds it and Show reuses it.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(Text, 1);
    layout->addWidget(close);
    window->installEventFilter(this);
    hide();
}

TWindowNotice* TWindowNotice::Of(const QWidget* window) {
    return window->findChild<TWindowNotice*>(kName, Qt::FindDirectChildrenOnly);
}

TWindowNotice* TWindowNotice::Show(QWidget* window, const QString& text) {
    TWindowNotice* notice = Of(window);
    if (notice == nullptr) notice = new TWindowNotice(window);
    notice->Text->setText(text);
    notice->Place();
    notice->show();
    notice->raise();
    return notice;
}

void TWindowNotice::Place() {
    const QRect area = parentWidget()->rect();
    // The label wraps, so the height follows the width; heightForWidth gives -1 when the layout
    // does not depend on width, and the size hint is used then.
    const int height =
        heightForWidth(area.width()) > 0 ? heightForWidth(area.width()) : sizeHint().height();
    setGeometry(0, area.height() - height, area.width(), height);
}

bool TWindowNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
    return QFrame::eventFilter(watched, event);
}

}  // namespace kelbo::shell
