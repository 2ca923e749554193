/*
 * Builds a modal login dialog and wires it to a web view's page, so that site and proxy
 * authentication requests are answered from it. Ask runs the dialog to its end, then either fills
 * the authenticator or resets it to a null one. The handlers in AttachAuthDialogs only choose the
 * prompt's text.
 */
#include "browser/shell/tabs/auth_dialog.h"

#include <QAuthenticator>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "browser/shell/tabs/web_page.h"

namespace kelbo::shell {

TAuthDialog::TAuthDialog(QWidget* parent, const QString& text) : QDialog(parent) {
    setObjectName(QStringLiteral("auth_dialog"));
    setWindowTitle(QStringLiteral("需要登录"));
    auto* layout = new QVBoxLayout(this);
    L_Text = new QLabel(text, this);
    // Plain text keeps a host or realm that contains markup characters from being shown as rich
    // text.
    L_Text->setTextFormat(Qt::PlainText);
    L_Text->setWordWrap(true);
    E_User = new QLineEdit(this);
    E_User->setObjectName(QStringLiteral("E_User"));
    E_Password = new QLineEdit(this);
    E_Password->setObjectName(QStringLiteral("E_Password"));
    E_Password->setEchoMode(QLineEdit::Password);
    E_User->setAccessibleName(QStringLiteral("用户名"));
    E_Password->setAccessibleName(QStringLiteral("密码"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("用户名："), E_User);
    fields->addRow(QStringLiteral("密码："), E_Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(L_Text);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    E_User->setFocus();
}

void TAuthDialog::Ask(QWidget* parent, const QString& text, QAuthenticator* authenticator) {
    QPointer<TAuthDialog> dialog = new TAuthDialog(parent, text);
    // The page (and the dialog's parent) may go while the dialog is open.
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog != nullptr;
    if (accepted) {
        authenticator->setUser(dialog->E_User->text());
        authenticator->setPassword(dialog->E_Password->text());
    } else {
        *authenticator = QAuthenticator();
    }
    // The dialog is deleted later, not at once, because exec has only just left its own event
    // loop. When the parent went first, the dialog went with it and the pointer is null.
    if (dialog != nullptr) dialog->deleteLater();
}

void AttachAuthDialogs(TWebView* browser) {
    QWebEnginePage* page = browser->page();
    // The browser is the connections' context, so they end when it is destroyed. The engine reads
    // the authenticator when the handler returns, which is why Ask blocks in exec.
    QObject::connect(
        page, &QWebEnginePage::authenticationRequired, browser,
        [browser](const QUrl& url, QAuthenticator* authenticator) {
            const QString realm = authenticator->realm();
            TAuthDialog::Ask(
                browser,
                realm.isEmpty()
                    ? QStringLiteral("%1 要求输入用户名和密码。").arg(url.host())
                    : QStringLiteral("%1 要求输入用户名和密码（%2）。").arg(url.host(), realm),
                authenticator);
        });
    QObject::connect(
        page, &QWebEnginePage::proxyAuthenticationRequired, browser,
        [browser](const QUrl&, QAuthenticator* authenticator, const QString& proxyHost) {
            TAuthDialog::Ask(browser,
                             QStringLiteral("代理服务器 %1 要求输入用户名和密码。").arg(proxyHost),
                             authenticator);
        });
}

}  // namespace kelbo::shell
