/*
 * Makes a certificate authority that lives for one run and signs server certificates with it. The
 * constructor makes a P-256 key, builds a certificate through NewCertificate, names itself as
 * issuer, marks it as a CA and signs it with its own key. Issue builds each server certificate
 * through the same NewCertificate, names the CA as issuer, lists the names and signs with the CA's
 * key. One serial counter is shared by every certificate the process makes, and CertificatePem
 * hands out only the CA's certificate.
 */
#include "sandbox/test_authority.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <ctime>

#include "common/error.h"

namespace kelbo::sandbox {

namespace {

// A length of -1 makes OpenSSL measure the C string, and a position of -1 appends the entry after
// any already there.
void AddName(X509_NAME* name, const char* field, const std::string& value) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
}

// The issuer gives the context for key identifiers; passing the same certificate as both makes the
// extension refer to itself. The extension is freed on both paths, since the certificate keeps its
// own copy.
void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension || X509_add_ext(certificate, extension, -1) != 1) {
        X509_EXTENSION_free(extension);
        throw KelboError("cannot add \"" + value + "\" to a test certificate");
    }
    X509_EXTENSION_free(extension);
}

// Serial, a day's validity from an hour ago, subject and public key.
Certificate NewCertificate(EVP_PKEY* key, const std::string& commonName) {
    // Seeded once with the start time in seconds and shared by all calls, so serials within a run
    // differ and rise; atomic for concurrent issuing.
    static std::atomic<long> serial{static_cast<long>(std::time(nullptr))};
    Certificate certificate(X509_new());
    if (!certificate) throw KelboError("cannot make a test certificate");
    X509* c = certificate.get();
    // The value 2 means X.509 version 3, which extensions require.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), ++serial);
    // Starting an hour back tolerates a client clock slightly behind this one.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    AddName(X509_get_subject_name(c), "O", "kelbo-sandbox");
    AddName(X509_get_subject_name(c), "CN", commonName);
    return certificate;
}

bool IsAddress(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

Key MakeKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) throw KelboError("cannot make a key for a test certificate");
    return key;
}

TestAuthority::TestAuthority()
    : key_(MakeKey()), certificate_(NewCertificate(key_.get(), "kelbo-sandbox test CA")) {
    X509* c = certificate_.get();
    X509_set_issuer_name(c, X509_get_subject_name(c));
    AddExtension(c, c, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Issue's "keyid:always" needs this identifier on the CA certificate, or adding it fails.
    AddExtension(c, c, NID_subject_key_identifier, "hash");
    if (X509_sign(c, key_.get(), EVP_sha256()) == 0) {
        throw KelboError("cannot sign the test CA's certificate");
    }
}

Certificate TestAuthority::Issue(EVP_PKEY* key, const std::vector<std::string>& names) const {
    if (names.empty()) throw KelboError("a test certificate needs a name");
    Certificate certificate = NewCertificate(key, names.front());
    X509* c = certificate.get();
    X509_set_issuer_name(c, X509_get_subject_name(certificate_.get()));
    std::string alternatives;
    for (const std::string& name : names) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely on "x" + std::string.
        if (!alternatives.empty()) alternatives += ',';
        alternatives += IsAddress(name) ? "IP:" : "DNS:";
        alternatives += name;
    }
    AddExtension(c, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(c, certificate_.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(c, certificate_.get(), NID_subject_alt_name, alternatives);
    AddExtension(c, certificate_.get(), NID_authority_key_identifier, "keyid:always");
    // Signed with the CA's key; `key` only supplies the public key.
    if (X509_sign(c, key_.get(), EVP_sha256()) == 0) {
        throw KelboError("cannot sign a test certificate");
    }
    return certificate;
}

std::string TestAuthority::CertificatePem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    if (!out || PEM_write_bio_X509(out.get(), certificate_.get()) != 1) {
        throw KelboError("cannot write the test CA's certificate");
    }
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so it is copied with its size before the BIO is
    // freed.
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

}  // namespace kelbo::sandbox
