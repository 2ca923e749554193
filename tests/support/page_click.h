#pragma once

#include <QPoint>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include "browser/shell/tabs/web_page.h"
#include "tests/support/gui_wait.h"

namespace kelbo::test {

// The widget the engine takes the user's mouse and keys in.
inline QWidget* PageInput(shell::TWebView* browser) {
    QWidget* input = browser;
    while (input->focusProxy() != nullptr) input = input->focusProxy();
    return input;
}

// Clicks the page's element `id` as the user would: a mouse click on the
// shown page, which the page counts as the user's own (a script's click()
// does not). The browser's tab must be the one shown.
inline bool ClickElement(shell::TWebView* browser, const QString& id,
                         Qt::MouseButton button = Qt::LeftButton,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QVariant centre;
    bool answered = false;
    browser->page()->runJavaScript(
        QStringLiteral("(() => { const e = document.getElementById('%1');"
                       " if (!e) return null; e.scrollIntoView({block: 'center'});"
                       " const r = e.getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            .arg(id),
        [&](const QVariant& value) {
            centre = value;
            answered = true;
        });
    if (!WaitFor([&] { return answered; })) return false;
    const QVariantList xy = centre.toList();
    if (xy.size() != 2) return false;
    const qreal zoom = browser->zoomFactor();
    QTest::mouseClick(PageInput(browser), button, modifiers,
                      QPoint(qRound(xy[0].toDouble() * zoom), qRound(xy[1].toDouble() * zoom)));
    return true;
}

}  // namespace kelbo::test
