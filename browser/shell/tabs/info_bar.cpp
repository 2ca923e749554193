/*
 * Lays out a bar of plain text, per-use buttons and a close button at the top of its parent
 * widget, hidden until Present. The bar filters its parent's events to stay as wide as the parent
 * on each resize. Present clears the buttons left from an earlier use before AddButton adds new
 * ones.
 */
#include "browser/shell/tabs/info_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kelbo::shell {

TInfoBar::TInfoBar(QWidget* browser, const QString& name) : QFrame(browser) {
    setObjectName(name);
    setProperty("infoBar", true);
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("QFrame[infoBar=\"true\"] { background: #fff8d8; "
                       "border-bottom: 1px solid #e0d090; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 6, 4);
    Text = new QLabel(this);
    Text->setTextFormat(Qt::PlainText);
    layout->addWidget(Text, 1);
    buttons_ = new QHBoxLayout;
    layout->addLayout(buttons_);
    B_Close = new QPushButton(QStringLiteral("×"), this);
    B_Close->setObjectName(QStringLiteral("B_Close"));
    B_Close->setFlat(true);
    B_Close->setToolTip(QStringLiteral("关闭"));
    layout->addWidget(B_Close);
    connect(B_Close, &QPushButton::clicked, this, [this] {
        Dismiss();
        emit Closed();
    });
    // Without this filter, a resize of the browser would leave the bar at its old width.
    browser->installEventFilter(this);
    hide();
}

void TInfoBar::Present(const QString& text) {
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (button == B_Close) continue;
        buttons_->removeWidget(button);
        button->hide();
        // Clearing the name stops a lookup by name from finding a button that is only waiting for
        // deleteLater.
        button->setObjectName(QString());
        button->deleteLater();
    }
    Text->setText(text);
    Place();
    show();
    raise();
}

QPushButton* TInfoBar::AddButton(const char* name, const QString& caption,
                                 std::function<void()> action) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    buttons_->addWidget(button);
    button->show();
    connect(button, &QPushButton::clicked, this, std::move(action));
    Place();
    return button;
}

void TInfoBar::Dismiss() { hide(); }

// The height is the layout's preferred one, so new text or a new button changes the bar's height
// only when Place runs again.
void TInfoBar::Place() { setGeometry(0, 0, parentWidget()->width(), sizeHint().height()); }

bool TInfoBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
    return QFrame::eventFilter(watched, event);
}

}  // namespace kelbo::shell
