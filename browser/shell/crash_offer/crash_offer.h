#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace kelbo::shell {

// Where reports go when the user agrees: the address chosen at build time;
// empty keeps every report on this machine.
std::string CrashReportAddress();

// "KelboIE 上次意外关闭": send (the default, so Enter sends), don't send, and
// a view of exactly the text that would be sent.
class TCrashOffer : public QDialog {
    Q_OBJECT
  public:
    TCrashOffer(QWidget* parent, const QString& reportText);

    QPushButton* B_Send;
    QPushButton* B_DontSend;
    QPushButton* B_View;
    QPlainTextEdit* M_Report;
};

// Once the window is up: the reports earlier crashes of KelboIE or renova left
// in `folder` are offered over `window` (not blocking it); sent on a thread of
// their own, or dropped, as the user says. Without an address they stay.
void OfferCrashReports(QWidget* window, const std::string& folder, const std::string& address);

}  // namespace kelbo::shell
