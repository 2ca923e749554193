#pragma once

#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace kelbo::shell {

// Untrusted certificates the user chose to accept ("仍然继续"), for this run
// only. An exception holds for one host, one port and one certificate: the
// same host on another port, or showing another certificate, asks again.
class CertificateExceptions {
  public:
    // Host as the address has it (compared without regard to case); port the
    // address's, its scheme's default filled in; fingerprint of the certificate.
    void Allow(std::string_view host, int port, std::string_view fingerprint);
    bool Allows(std::string_view host, int port, std::string_view fingerprint) const;

    // Whether a page at this address may be showing through an exception, and
    // so is marked "不安全". The web engine itself keeps an accepted
    // certificate for its whole host (any port) without asking again, so every
    // https page of a host with an exception is marked.
    bool MarksInsecure(std::string_view scheme, std::string_view host) const;

    // Whether a request to this address must be held back and the user
    // asked first: the engine lets a certificate accepted on one port of a
    // host through on every other port of it without a word, so an https
    // port of such a host with no exception of its own asks first.
    bool MustAsk(std::string_view scheme, std::string_view host, int port) const;
    // "仍然继续" on such a port: it takes the certificates accepted on the
    // host's other ports, the only ones the engine lets through there
    // unasked (another certificate still raises the engine's question).
    void AllowPortAsOnHost(std::string_view host, int port);

  private:
    std::set<std::tuple<std::string, int, std::string>> allowed_;
};

}  // namespace kelbo::shell
