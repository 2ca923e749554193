#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>

namespace kelbo::shell {

class CertificateExceptions;

// Holds back one page's requests to a port that must ask before showing a
// certificate accepted on another port of its host (the engine itself would
// not ask there); the page's own address is reported so the user is asked.
class TCertificatePortGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
  public:
    TCertificatePortGuard(std::shared_ptr<const CertificateExceptions> exceptions, QObject* parent);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

  signals:
    void Held(const QUrl& url);

  private:
    std::shared_ptr<const CertificateExceptions> exceptions_;
};

}  // namespace kelbo::shell
