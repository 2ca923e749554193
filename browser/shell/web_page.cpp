/*
 * Turns typed addresses into QUrls and catches windows that a page tries to open. createWindow
 * hands the engine a hidden catcher page. The catcher refuses every navigation, reports the first
 * main-frame address through Caught, which reaches the owner as NewWindowRequested, and then
 * removes itself.
 */
#include "browser/shell/web_page.h"

#include <QRegularExpression>

namespace kelbo::shell {

QUrl AddressToUrl(const QString& address) {
    // "host:port/..." would otherwise read as a scheme named after the host.
    static const QRegularExpression hostAndPort(QStringLiteral("^[\\w.-]+:\\d+(/|$)"));
    // "localhost:8080/x" parses with the scheme "localhost". The pattern matches it, so the
    // address goes to fromUserInput instead.
    const QUrl url(address);
    if (address.trimmed().isEmpty()) return url;
    if (!url.scheme().isEmpty() && !hostAndPort.match(address).hasMatch()) return url;
    return QUrl::fromUserInput(address);
}

TWebPage::TWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

QWebEnginePage* TWebPage::createWindow(WebWindowType) {
    // The catcher is parented to the opening page, so it goes with that page if it is never
    // caught.
    auto* catcher = new TNewWindowCatcher(profile(), this);
    connect(catcher, &TNewWindowCatcher::Caught, this, &TWebPage::NewWindowRequested);
    return catcher;
}

TNewWindowCatcher::TNewWindowCatcher(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    // Some navigations of a new window show up only as an address change.
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (!url.isEmpty()) Catch(url);
    });
}

bool TNewWindowCatcher::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // Every navigation is refused, so the catcher never loads anything; only main-frame ones are
    // reported.
    if (!isMainFrame) return false;
    Catch(url);
    return false;
}

void TNewWindowCatcher::Catch(const QUrl& url) {
    // Both the address change and the navigation request can fire for one window. caught_ makes
    // sure the first one alone is reported, and deleteLater delays deletion until the current
    // signal has returned.
    if (caught_) return;
    caught_ = true;
    emit Caught(url);
    deleteLater();
}

TWebView::TWebView(int32_t tag, QWebEngineProfile* profile, QWidget* parent)
    : QWebEngineView(parent), tag_(tag), page_(new TWebPage(profile, this)) {
    setPage(page_);
}

}  // namespace kelbo::shell
