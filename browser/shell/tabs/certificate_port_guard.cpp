#include "browser/shell/tabs/certificate_port_guard.h"

#include "browser/shell/tabs/logic/certificate_exceptions.h"

namespace kelbo::shell {

TCertificatePortGuard::TCertificatePortGuard(
    std::shared_ptr<const CertificateExceptions> exceptions, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), exceptions_(std::move(exceptions)) {}

void TCertificatePortGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    if (!exceptions_->MustAsk(url.scheme().toStdString(), url.host().toStdString(),
                              url.port(443))) {
        return;
    }
    info.block(true);
    // A picture or script of such a port just stays away; the page asks.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) emit Held(url);
}

}  // namespace kelbo::shell
