/*
 * Keeps the certificates the user accepted as a set of (lowercased host, port, fingerprint)
 * entries and answers three questions from it: whether an exact entry exists, whether an https
 * host has any entry at all, and whether a port of such a host lacks one of its own.
 * AllowPortAsOnHost copies a host's fingerprints to a new port, after which MustAsk no longer
 * holds that port back. Every method lowercases the host before storing or comparing, so case
 * never matters.
 */
#include "browser/shell/tabs/logic/certificate_exceptions.h"

#include "common/text.h"

namespace kelbo::shell {

void CertificateExceptions::Allow(std::string_view host, int port, std::string_view fingerprint) {
    // Allowing the same triple twice leaves one entry, since the set drops the repeat.
    allowed_.emplace(AsciiLower(host), port, std::string(fingerprint));
}

bool CertificateExceptions::Allows(std::string_view host, int port,
                                   std::string_view fingerprint) const {
    if (fingerprint.empty()) return false;  // a certificate we could not read is never known
    return allowed_.count({AsciiLower(host), port, std::string(fingerprint)}) != 0;
}

bool CertificateExceptions::MarksInsecure(std::string_view scheme, std::string_view host) const {
    if (AsciiLower(scheme) != "https") return false;
    const std::string lower = AsciiLower(host);
    // Port and fingerprint play no part here: any entry for the host, on any port, marks it.
    for (const auto& [allowedHost, port, fingerprint] : allowed_) {
        if (allowedHost == lower) return true;
    }
    return false;
}

bool CertificateExceptions::MustAsk(std::string_view scheme, std::string_view host,
                                    int port) const {
    if (!MarksInsecure(scheme, host)) return false;
    const std::string lower = AsciiLower(host);
    for (const auto& [allowedHost, allowedPort, fingerprint] : allowed_) {
        // An entry on this exact port, whatever its fingerprint, is enough to need no question.
        if (allowedHost == lower && allowedPort == port) return false;
    }
    return true;
}

void CertificateExceptions::AllowPortAsOnHost(std::string_view host, int port) {
    const std::string lower = AsciiLower(host);
    // Collected first, so the loop never walks entries it adds itself; the set also merges a
    // fingerprint accepted on several ports into one.
    std::set<std::string> fingerprints;
    for (const auto& [allowedHost, allowedPort, fingerprint] : allowed_) {
        if (allowedHost == lower) fingerprints.insert(fingerprint);
    }
    for (const std::string& fingerprint : fingerprints) allowed_.emplace(lower, port, fingerprint);
}

}  // namespace kelbo::shell
