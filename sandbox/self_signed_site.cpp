/*
 * Runs an HTTPS site on loopback whose certificate is made at start and signed with its own key;
 * every GET path answers with a small page echoing the path. Impl owns the key, the certificate
 * and the LoopbackTlsServer built from them. A copy shares the first site's key and certificate by
 * reference count while listening on a new free port.
 */
#include "sandbox/self_signed_site.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>

#include "common/error.h"
#include "sandbox/test_authority.h"
#include "sandbox/tls_server.h"
#include "sandbox/web_text.h"

namespace kelbo::sandbox {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Valid for a day from an hour ago, for 127.0.0.1, issued by itself.
Certificate MakeCertificate(EVP_PKEY* key) {
    Certificate certificate(X509_new());
    if (!certificate) throw KelboError("cannot make a certificate for the self-signed site");
    X509* c = certificate.get();
    // The value 2 means X.509 v3, because the version field counts from zero.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), static_cast<long>(std::time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("kelbo-sandbox"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(kLoopback), -1, -1, 0);
    // The issuer equals the subject, which together with signing by the certificate's own key
    // makes it self-signed.
    X509_set_issuer_name(c, name);
    if (X509_sign(c, key, EVP_sha256()) == 0) {
        throw KelboError("cannot sign the self-signed site's certificate");
    }
    return certificate;
}

}  // namespace

struct SelfSignedSite::Impl {
    Impl() : key(MakeKey()), certificate(MakeCertificate(key.get())) {}
    Impl(EVP_PKEY* sameKey, X509* sameCertificate)
        : key(Shared(sameKey)), certificate(Shared(sameCertificate)) {}

    // Each Impl releases what it holds, so taking a reference here lets the copy and the original
    // each give up their own reference to the same key and certificate.
    static Key Shared(EVP_PKEY* k) {
        EVP_PKEY_up_ref(k);
        return Key(k);
    }
    static Certificate Shared(X509* c) {
        X509_up_ref(c);
        return Certificate(c);
    }

    Key key;
    Certificate certificate;
    // Declared after key and certificate, so it is constructed from them once they exist.
    LoopbackTlsServer server{certificate.get(), key.get()};
};

SelfSignedSite::SelfSignedSite(int port) : impl_(std::make_unique<Impl>()) { Start(port); }

SelfSignedSite::SelfSignedSite(const SelfSignedSite& same)
    : impl_(std::make_unique<Impl>(same.impl_->key.get(), same.impl_->certificate.get())) {
    Start(0);
}

void SelfSignedSite::Start(int port) {
    // The catch-all handler is registered before the server starts, and it answers only GET.
    impl_->server.Server().Get(
        "[\\s\\S]*", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>自签名证书的网站"
                "</title></head><body><h1>自签名证书的网站</h1><p id=\"path\">" +
                    HtmlEscape(req.path) + "</p></body></html>",
                "text/html; charset=utf-8");
        });
    impl_->server.Start(port);
}

SelfSignedSite::~SelfSignedSite() = default;

int SelfSignedSite::Port() const { return impl_->server.Port(); }

std::string SelfSignedSite::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(impl_->server.Port()) + path;
}

}  // namespace kelbo::sandbox
