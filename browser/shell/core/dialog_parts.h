#pragma once

#include <QPushButton>
#include <QString>

// Small pieces the browser's own dialogs (history, bookmarks) share.
namespace kelbo::shell {

// The product's caption: the title of its message boxes; in the window's a
// page's title goes in front of it.
inline QString ProductCaption() { return QStringLiteral("Vantor返现浏览器 7.0 正式版"); }

// An address from a page or another browser's file is shown as it is, never as markup.
inline QString PlainTip(const QString& text) {
    return QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped());
}

// A dialog's button that Enter in its list or search field never presses.
inline QPushButton* MakeDialogButton(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace kelbo::shell
