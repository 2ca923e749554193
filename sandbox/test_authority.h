#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace kelbo::sandbox {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// A P-256 key; throws KelboError when none can be made.
Key MakeKey();

// A certificate authority made for one run, whose key never leaves memory:
// only its certificate is handed out, for the programs under test to trust.
class TestAuthority {
  public:
    TestAuthority();  // throws KelboError

    // A server certificate for `key`, valid for a day from an hour ago, for
    // each of `names`: host names ("*.example.com" too) or IPv4 addresses.
    Certificate Issue(EVP_PKEY* key, const std::vector<std::string>& names) const;
    // The authority's certificate, PEM.
    std::string CertificatePem() const;

  private:
    Key key_;
    Certificate certificate_;
};

}  // namespace kelbo::sandbox
