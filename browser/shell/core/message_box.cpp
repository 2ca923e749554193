/*
 * Shows the application's modal OK boxes and its standard failure report; with the environment
 * switch set, the text goes to standard error instead of a dialog.
 */
#include "browser/shell/core/message_box.h"

#include <cstdio>

#include "browser/shell/core/dialog_parts.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

void ShowMessageBox(const QString& text, const QString& caption, QMessageBox::Icon icon,
                    const QString& details) {
    // Details are logged before the branch, so they reach the log in both modes.
    if (!details.isEmpty()) qCWarning(lcBrowser).noquote() << text << "-" << details;
    if (!qEnvironmentVariableIsEmpty("KELBO_MESSAGES_TO_STDERR")) {
        // Only the main text is printed; the details reach just the log.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setDetailedText(details);
    box.exec();
}

void ShowException(const std::exception& error) {
    ShowMessageBox(QStringLiteral("操作没有完成。"), ProductCaption(), QMessageBox::Critical,
                   QString::fromLocal8Bit(error.what()));
}

}  // namespace kelbo::shell
