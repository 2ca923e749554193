#pragma once

#include <QDialog>

class QAuthenticator;
class QLabel;
class QLineEdit;
class QUrl;

namespace kelbo::shell {

class TWebView;

// Asks for a user name and password for a site or a proxy.
class TAuthDialog : public QDialog {
    Q_OBJECT
  public:
    TAuthDialog(QWidget* parent, const QString& text);

    QLabel* L_Text;
    QLineEdit* E_User;
    QLineEdit* E_Password;

    // Fills the authenticator from the user's answer; cancelled, it is made
    // null, which the engine takes as "no credentials".
    static void Ask(QWidget* parent, const QString& text, QAuthenticator* authenticator);
};

// Answers the browser's site and proxy authentication requests with the dialog.
void AttachAuthDialogs(TWebView* browser);

}  // namespace kelbo::shell
