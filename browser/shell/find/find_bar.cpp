/*
 * A find-in-page bar that floats over the tabs and searches one QWebEnginePage. Typing, Enter,
 * Shift+Enter or the arrow buttons all go through Find, which asks the page to search and later
 * shows the engine's "active/total" count through ShowResult. The bar holds a guarded pointer to
 * the page it searches. Open switches that page and clears the highlights left on the previous
 * one, and Close clears them on the current one. RegisterActions binds Ctrl+F and F3, placing the
 * bar at the top right of the tab area before opening it.
 */
#include "browser/shell/find/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

#include "browser/shell/core/logic/actions.h"
#include "browser/shell/tabs/web_page.h"

namespace kelbo::shell {

namespace {

// The buttons never take the focus, so clicking ▲ or ▼ leaves the caret in the search field and
// typing simply carries on there.
QPushButton* MakeFindButton(const char* name, const QString& caption, const QString& hint,
                            QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(28);
    return button;
}

}  // namespace

TFindBar::TFindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("find_bar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#find_bar { background: #ffffff; border: 1px solid #c8c8c8; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    E_Find = new QLineEdit(this);
    E_Find->setObjectName(QStringLiteral("E_Find"));
    E_Find->setPlaceholderText(QStringLiteral("在页面中查找"));
    E_Find->setMinimumWidth(180);
    L_Matches = new QLabel(this);
    L_Matches->setObjectName(QStringLiteral("L_Matches"));
    L_Matches->setMinimumWidth(50);
    B_Previous = MakeFindButton("B_Previous", QStringLiteral("▲"), QStringLiteral("上一个"), this);
    B_Next = MakeFindButton("B_Next", QStringLiteral("▼"), QStringLiteral("下一个"), this);
    B_Close = MakeFindButton("B_Close", QStringLiteral("✕"), QStringLiteral("关闭"), this);
    layout->addWidget(E_Find);
    layout->addWidget(L_Matches);
    layout->addWidget(B_Previous);
    layout->addWidget(B_Next);
    layout->addWidget(B_Close);
    adjustSize();
    hide();

    // textEdited fires only for the user's own edits, so selectAll and other changes made by code
    // start no search.
    connect(E_Find, &QLineEdit::textEdited, this, [this] { Find(false); });
    connect(B_Next, &QPushButton::clicked, this, &TFindBar::FindNext);
    connect(B_Previous, &QPushButton::clicked, this, &TFindBar::FindPrevious);
    connect(B_Close, &QPushButton::clicked, this, &TFindBar::Close);
    // The filter sees Return and Enter before the line edit does, which is how Shift+Enter can
    // search backwards.
    E_Find->installEventFilter(this);
}

void TFindBar::Open(QWebEnginePage* page) {
    // An empty search clears the highlights on the page being left; without it, the old tab would
    // keep its matches marked after the bar moves on.
    if (page != page_ && page_) page_->findText(QString());
    page_ = page;
    show();
    raise();
    E_Find->setFocus(Qt::ShortcutFocusReason);
    E_Find->selectAll();
    // Reopening with text left from before searches again at once, so the count fits the page now
    // shown.
    if (!E_Find->text().isEmpty()) Find(false);
}

void TFindBar::Close() {
    if (page_) page_->findText(QString());
    L_Matches->clear();
    hide();
}

void TFindBar::FindNext() { Find(false); }
void TFindBar::FindPrevious() { Find(true); }

void TFindBar::Find(bool backward) {
    if (!page_) return;
    const QString text = E_Find->text();
    if (text.isEmpty()) {
        // With no text there is nothing to look for, so the old highlights and the old count are
        // cleared instead.
        page_->findText(QString());
        L_Matches->clear();
        return;
    }
    // The answer may come after the page or this bar has gone.
    QPointer<TFindBar> self(this);
    page_->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                    [self](const QWebEngineFindTextResult& result) {
                        if (self) self->ShowResult(result);
                    });
}

void TFindBar::ShowResult(const QWebEngineFindTextResult& result) {
    // With three matches and the second one active this shows "2/3"; with none it shows "无结果".
    L_Matches->setText(
        result.numberOfMatches() == 0
            ? QStringLiteral("无结果")
            : QStringLiteral("%1/%2").arg(result.activeMatch()).arg(result.numberOfMatches()));
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == E_Find && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Find(key->modifiers().testFlag(Qt::ShiftModifier));
            // Returning true consumes the key, so the line edit never handles it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFindBar::RegisterActions(ActionRegistry& actions, TPageControl* tabs,
                               CurrentBrowser current) {
    actions.Add(WidgetAction("K_Find", {"Ctrl+F", "F3"}, [this, tabs, current] {
        TWebView* browser = current();
        if (browser == nullptr) return;
        // Over the page's top right corner, below the tab row.
        const QRect pages = tabs->geometry();
        // The size is refreshed first so that width() is current when the position below is worked
        // out.
        adjustSize();
        // For example, a tab area whose right edge is at 1000 and a bar 300 wide give x = 1000 −
        // 300 − 16 = 684.
        move(pages.right() - width() - 16, pages.top() + TPageControl::kTabRowHeight + 4);
        Open(browser->page());
    }));
}

}  // namespace kelbo::shell
