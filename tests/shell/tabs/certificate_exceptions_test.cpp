#include "browser/shell/tabs/logic/certificate_exceptions.h"

#include <gtest/gtest.h>

namespace kelbo::shell {
namespace {

// "仍然继续" on 127.0.0.1:18443 with certificate A covers that and nothing else.
TEST(CertificateExceptions, HoldForOneHostPortAndCertificate) {
    CertificateExceptions exceptions;
    exceptions.Allow("127.0.0.1", 18443, "aa11");
    struct Case {
        const char* host;
        int port;
        const char* fingerprint;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", 18443, "aa11", true},  {"127.0.0.1", 18444, "aa11", false},  // another port
        {"127.0.0.1", 18443, "bb22", false},  // another certificate
        {"127.0.0.1", 18444, "bb22", false}, {"localhost", 18443, "aa11", false},  // another host
        {"127.0.0.1", 18443, "", false},  // a certificate we could not read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exceptions.Allows(c.host, c.port, c.fingerprint), c.allowed)
            << c.host << ":" << c.port << " " << c.fingerprint;
    }
    exceptions.Allow("Shop.Example", 443, "cc33");
    EXPECT_TRUE(exceptions.Allows("shop.example", 443, "cc33"));  // host names ignore case
}

// The engine keeps an accepted certificate for its whole host, so every https
// page of that host is marked; other hosts and plain http are not.
TEST(CertificateExceptions, MarkEveryHttpsPageOfAHostWithAnException) {
    CertificateExceptions exceptions;
    EXPECT_FALSE(exceptions.MarksInsecure("https", "127.0.0.1"));
    exceptions.Allow("127.0.0.1", 18443, "aa11");
    EXPECT_TRUE(exceptions.MarksInsecure("https", "127.0.0.1"));
    EXPECT_FALSE(exceptions.MarksInsecure("http", "127.0.0.1"));
    EXPECT_FALSE(exceptions.MarksInsecure("https", "www.kelbo.com"));
}

// The engine would let an accepted certificate through on the host's other
// ports unasked, so those are held back to ask; "仍然继续" there takes the
// host's accepted certificates for that port only.
TEST(CertificateExceptions, OtherPortsOfAHostWithAnExceptionAskFirst) {
    CertificateExceptions exceptions;
    exceptions.Allow("127.0.0.1", 18443, "aa11");
    struct Case {
        const char* scheme;
        const char* host;
        int port;
        bool asks;
    } cases[] = {
        {"https", "127.0.0.1", 18444, true},   // the same host, another port
        {"https", "127.0.0.1", 443, true},     // its default port too
        {"https", "127.0.0.1", 18443, false},  // the port the user accepted
        {"http", "127.0.0.1", 18444, false},   // no certificate at all
        {"https", "localhost", 18444, false},  // a host without exceptions: the engine asks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exceptions.MustAsk(c.scheme, c.host, c.port), c.asks)
            << c.scheme << "://" << c.host << ":" << c.port;
    }
    exceptions.AllowPortAsOnHost("127.0.0.1", 18444);
    EXPECT_FALSE(exceptions.MustAsk("https", "127.0.0.1", 18444));
    EXPECT_TRUE(exceptions.Allows("127.0.0.1", 18444, "aa11"));
    EXPECT_FALSE(exceptions.Allows("127.0.0.1", 18444, "bb22"));
    EXPECT_TRUE(exceptions.MustAsk("https", "127.0.0.1", 18445));
}

}  // namespace
}  // namespace kelbo::shell
