#pragma once

#include <QMessageBox>
#include <QString>
#include <exception>

namespace kelbo::shell {

// A message box with an OK button and no owner window; returns once the user
// has closed it. `details`, the technical reason behind a Chinese sentence,
// goes to the log and behind the box's "详细信息" button. With
// KELBO_MESSAGES_TO_STDERR set the text goes to standard error instead, so
// scripts never wait on a dialog.
void ShowMessageBox(const QString& text, const QString& caption,
                    QMessageBox::Icon icon = QMessageBox::NoIcon, const QString& details = {});

// The application's standard report of a failure that escaped a command: a
// Chinese sentence, the exception's own text as its details.
void ShowException(const std::exception& error);

// Runs a command; a failure that escapes it is reported, not lost.
template <typename Command>
void ReportFailures(Command&& command) {
    try {
        command();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

}  // namespace kelbo::shell
