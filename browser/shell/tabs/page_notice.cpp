/*
 * Lays a panel of our own over a browser widget: a title, wrapped plain text and a row of buttons,
 * hidden until Present shows it. The panel filters its browser's events and, on each resize,
 * stretches itself over the browser's whole rect. The order of calls is Present first, which drops
 * any earlier buttons and sets the text, then AddButton once per choice. Dismiss only hides it, so
 * the buttons stay until the next Present.
 */
#include "browser/shell/tabs/page_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelbo::shell {

TPageNotice::TPageNotice(QWidget* browser) : QFrame(browser) {
    setObjectName(QStringLiteral("page_notice"));
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("#page_notice { background: #f7f7f7; }"
                       "#page_notice QLabel#Title { font-size: 20px; color: #333; }"
                       "#page_notice QLabel#Text { font-size: 13px; color: #555; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(80, 80, 80, 80);
    layout->setSpacing(16);
    Title = new QLabel(this);
    Title->setObjectName(QStringLiteral("Title"));
    Text = new QLabel(this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setWordWrap(true);
    Text->setTextFormat(Qt::PlainText);
    Title->setTextFormat(Qt::PlainText);
    buttons_ = new QHBoxLayout;
    buttons_->addStretch(1);
    layout->addWidget(Title);
    layout->addWidget(Text);
    layout->addLayout(buttons_);
    layout->addStretch(1);
    // Lets eventFilter see the browser's resizes while the notice lives, hidden or shown.
    browser->installEventFilter(this);
    hide();
}

void TPageNotice::Present(const QString& title, const QString& text) {
    // Buttons of an earlier notice go with it (later: one of them may be calling).
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        // Each old button leaves the layout and the screen now. Its name is cleared so that a
        // lookup by name finds only the new buttons until deleteLater frees it.
        buttons_->removeWidget(button);
        button->hide();
        button->setObjectName(QString());
        button->deleteLater();
    }
    // The next AddButton is counted as the first again, so it becomes the default and takes focus.
    buttonCount_ = 0;
    Title->setText(title);
    Text->setText(text);
    setGeometry(parentWidget()->rect());
    show();
    raise();
}

QPushButton* TPageNotice::AddButton(const char* name, const QString& caption,
                                    std::function<void()> action) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    // Post-increment: true only for the first button added since Present.
    const bool first = buttonCount_++ == 0;
    button->setDefault(first);
    // Each button goes just before the row's last item, so buttons keep the order they were added:
    // after Present the row holds only the stretch (count 1), so the first goes at 0 and the
    // second at 1.
    buttons_->insertWidget(buttons_->count() - 1, button);
    button->show();
    connect(button, &QPushButton::clicked, this, std::move(action));
    if (first) button->setFocus();
    return button;
}

void TPageNotice::Dismiss() { hide(); }

bool TPageNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace kelbo::shell
