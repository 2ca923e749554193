/*
 * Shows a modal message box, or prints its text to stderr, and shows exceptions as critical boxes.
 */
#include "browser/shell/window/message_box.h"

#include <cstdio>

#include "browser/shell/window/tfrm_main.h"

namespace kelbo::shell {

void ShowMessageBox(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    // Any non-empty value of the variable sends the text to stderr in the local 8-bit encoding,
    // and no dialog blocks.
    if (!qEnvironmentVariableIsEmpty("KELBO_MESSAGES_TO_STDERR")) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

void ShowException(const std::exception& error) {
    ShowMessageBox(QString::fromLocal8Bit(error.what()), ProductCaption(), QMessageBox::Critical);
}

}  // namespace kelbo::shell
