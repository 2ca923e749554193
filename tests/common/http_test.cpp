/*
 * Tests the HTTP client's Get, Post and GetToFile, and EscapeUrlBytes, against local servers from
 * tests/common/loopback.h: TestServer runs an httplib server and RawSocket holds a bare port. The
 * HttpTest fixture clears the proxy variables for each test and restores them afterwards, and
 * gives each test a temporary folder for download targets. The tests cover headers, redirects,
 * error statuses, refused targets, stall and crawl timeouts, progress and abort, the body size
 * cap, URL byte escaping, an environment proxy and a certificate that must be refused.
 */
#include "common/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/loopback.h"
#include "tests/common/temp_dir.h"

namespace kelbo::http {
namespace {

using test::RawSocket;
using test::TestServer;

// Sets or clears an environment variable for the life of the object.
class EnvVar {
  public:
    // A null value unsets the variable. The previous value, if any, is kept so the destructor can
    // put it back, or unset the variable if there was none. name_ is stored as a pointer, so the
    // name must outlive the object; string literals do.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// 3 MiB plus 17 bytes, 3145745 in all, so with pieces of at most 65536 bytes the last one is
// short.
const size_t kBigSize = 3 * 1024 * 1024 + 17;

void ServeBig(httplib::Server& server) {
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kBigSize, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     std::string piece(std::min<size_t>(length, 65536), 'x');
                                     // Each piece starts with a letter chosen from its offset
                                     // modulo 26, so pieces are not all alike.
                                     piece[0] = static_cast<char>('a' + offset % 26);
                                     return sink.write(piece.data(), piece.size());
                                 });
    });
}

class HttpTest : public ::testing::Test {
  protected:
    // Requests to the test servers must not wander off to a proxy of the machine.
    EnvVar httpProxy_{"http_proxy", nullptr};
    EnvVar allProxy_{"all_proxy", nullptr};
    EnvVar allProxyUpper_{"ALL_PROXY", nullptr};
    EnvVar noProxy_{"no_proxy", nullptr};
    EnvVar noProxyUpper_{"NO_PROXY", nullptr};
    // Members are destroyed in reverse order, so the variables are restored after the folder is
    // removed.
    test::TempDir dir_;
};

TEST_F(HttpTest, FetchesBodySendingHeadersAndUserAgent) {
    std::string accept, agent;
    // The handler runs on the server's thread and writes the captured strings, which are read only
    // after Get has returned.
    TestServer server([&](httplib::Server& s) {
        s.Get("/Beta.txt", [&](const httplib::Request& req, httplib::Response& res) {
            accept = req.get_header_value("Accept");
            agent = req.get_header_value("User-Agent");
            res.set_content("v2.0 Build 251\r\n2012-3-3\r\n", "text/plain");
        });
    });
    Options options;
    options.headers = {"Accept: text/html, */*"};
    options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";

    Response response = Get(server.Url("/Beta.txt"), options);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "v2.0 Build 251\r\n2012-3-3\r\n");
    // Without a redirect, the effective URL is the one that was requested.
    EXPECT_EQ(response.effectiveUrl, server.Url("/Beta.txt"));
    EXPECT_EQ(accept, "text/html, */*");
    EXPECT_EQ(agent, "Mozilla/3.0 (compatible; Indy Library)");
}

TEST_F(HttpTest, RedirectFollowedOrHandedBack) {
    TestServer server([](httplib::Server& s) {
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/real", 302);
            res.set_content("see elsewhere", "text/plain");
        });
        s.Get("/real", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[keyconfig]\r\nAppCount=1\r\n", "text/plain");
        });
    });

    Response followed = Get(server.Url("/moved"));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "[keyconfig]\r\nAppCount=1\r\n");
    EXPECT_EQ(followed.effectiveUrl, server.Url("/real"));

    Options noFollow;
    noFollow.followRedirects = false;
    // When redirects are not followed, a 302 comes back as a normal response with its own body
    // instead of throwing.
    Response handedBack = Get(server.Url("/moved"), noFollow);
    EXPECT_EQ(handedBack.status, 302);
    EXPECT_EQ(handedBack.body, "see elsewhere");
    EXPECT_EQ(handedBack.effectiveUrl, server.Url("/moved"));
}

TEST_F(HttpTest, PostSendsTheBodyWithItsTypeAndReadsTheAnswer) {
    std::string received, type, method;
    TestServer server([&](httplib::Server& s) {
        s.Post("/crash", [&](const httplib::Request& req, httplib::Response& res) {
            received = req.body;
            type = req.get_header_value("Content-Type");
            res.set_content("kept", "text/plain");
        });
        s.Post("/refused",
               [](const httplib::Request&, httplib::Response& res) { res.status = 413; });
    });
    // Large enough that curl would otherwise ask for "100 Continue" first.
    const std::string body = "KelboIE crash report 1\n" + std::string(200000, 'x') + "\n\x01\xE4";

    // The body ends in the raw bytes 0x01 and 0xE4, so it must reach the server byte for byte.
    Response response = Post(server.Url("/crash"), body, "text/plain; charset=utf-8");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "kept");
    EXPECT_EQ(received, body);
    EXPECT_EQ(type, "text/plain; charset=utf-8");

    try {
        // A 413 throws HttpError carrying the status, and its message names the method.
        Post(server.Url("/refused"), body, "text/plain");
        FAIL() << "a refused POST returned";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.Status(), 413);
        EXPECT_NE(std::string(error.what()).find("POST "), std::string::npos) << error.what();
    }
}

TEST_F(HttpTest, ErrorStatusThrowsWithStatusAndLeavesNoFile) {
    TestServer server([](httplib::Server& s) {
        s.Get("/boom", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("internal trouble", "text/plain");
        });
    });
    for (const auto& [path, status] :
         std::vector<std::pair<std::string, long>>{{"/missing", 404}, {"/boom", 500}}) {
        SCOPED_TRACE(path);
        try {
            Get(server.Url(path));
            ADD_FAILURE() << "no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.Status(), status);
            EXPECT_FALSE(e.Aborted());
        }
        const std::string file = dir_ / "renova.bug";
        EXPECT_THROW(GetToFile(server.Url(path), file), HttpError);
        // A failed download must not leave a file, whole or partial.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// A download never writes through a FIFO or a link, nor removes it on failure.
TEST_F(HttpTest, DownloadRefusesATargetThatIsNoRegularFile) {
    TestServer server([](httplib::Server& s) {
        s.Get("/renova.zip", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("package", "application/zip");
        });
    });
    const std::string fifo = dir_ / "renova.bug";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir_ / "link.bug";
    std::filesystem::create_symlink("/dev/null", link);
    for (const std::string& target : {fifo, link}) {
        try {
            GetToFile(server.Url("/renova.zip"), target);
            ADD_FAILURE() << target;
        } catch (const HttpError& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos)
                << e.what();
        }
    }
    // Both targets still exist as what they were: the FIFO was not opened for writing, and the
    // link was neither followed nor deleted.
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
}

TEST_F(HttpTest, RefusedConnectionThrows) {
    // Connection failures carry status 0 and are not counted as aborted.
    int port = RawSocket(false).Port();  // bound, then closed: nobody listens there
    try {
        Get("http://127.0.0.1:" + std::to_string(port) + "/Beta.txt");
        ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.Status(), 0);
        EXPECT_FALSE(e.Aborted());
    }
}

TEST_F(HttpTest, SilentServerEndsAtStallTimeOut) {
    RawSocket silent(true);
    Options options;
    // 1000 ms with no data ends the request, with "too slow" in the message.
    options.stallTimeoutMs = 1000;
    options.totalTimeoutMs = 120000;  // only so a broken stall check cannot hang the suite
    try {
        Get("http://127.0.0.1:" + std::to_string(silent.Port()) + "/Beta.txt", options);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
        EXPECT_NE(std::string(e.what()).find("too slow"), std::string::npos) << e.what();
    }
}

// A server that keeps sending, but only a trickle: no stall, yet the
// transfer would take for ever. It ends once a whole window falls short.
TEST_F(HttpTest, CrawlingTransferEndsWithAClearMessage) {
    // Set at the end of the test so the provider stops and the server thread can finish.
    std::atomic<bool> stop{false};
    TestServer server([&](httplib::Server& s) {
        s.Get("/renova.zip", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                1 << 20, "application/zip", [&](size_t, size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    // Ten bytes every 100 ms is about 100 bytes a second, far below the 1024-byte
                    // threshold set below, held for the 2-second window.
                    return !stop && sink.write("0123456789", 10);  // 100 bytes a second
                });
        });
    });
    Options options;
    options.crawlBytesPerSecond = 1024;
    options.crawlSeconds = 2;
    options.totalTimeoutMs = 120000;  // only so a broken check cannot hang the suite
    const std::string file = (dir_.Path() / "renova.zip").string();
    try {
        GetToFile("http://127.0.0.1:" + std::to_string(server.Port()) + "/renova.zip", file,
                  options);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
        EXPECT_NE(std::string(e.what()).find("crawled below 1024 bytes a second for 2 seconds"),
                  std::string::npos)
            << e.what();
    }
    stop = true;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HttpTest, ProgressReportsTheWholeDownload) {
    TestServer server(ServeBig);
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    Options options;
    // Returning true lets the transfer go on.
    options.progress = [&](uint64_t received, uint64_t total) {
        reports.emplace_back(received, total);
        return true;
    };
    const std::string file = dir_ / "renova.bug";

    Response response = GetToFile(server.Url("/big"), file, options);

    EXPECT_EQ(response.status, 200);
    // When writing to a file, the body goes to the file, not into the response.
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(std::filesystem::file_size(file), kBigSize);
    ASSERT_FALSE(reports.empty());
    // The final report has received equal to total, both kBigSize, since the server sent the
    // length.
    EXPECT_EQ(reports.back(), std::make_pair(uint64_t{kBigSize}, uint64_t{kBigSize}));
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    }
}

TEST_F(HttpTest, ProgressCallbackAborts) {
    TestServer server(ServeBig);
    Options options;
    // Returns true only before any data has arrived, so the transfer aborts as soon as the first
    // bytes come in.
    options.progress = [](uint64_t received, uint64_t) { return received == 0; };
    const std::string file = dir_ / "renova.bug";

    try {
        GetToFile(server.Url("/big"), file, options);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
        EXPECT_TRUE(e.Aborted());
    }
    EXPECT_FALSE(std::filesystem::exists(file));

    // Get with no target file aborts through the same callback.
    options.progress = [](uint64_t, uint64_t) { return false; };
    try {
        Get(server.Url("/big"), options);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
        EXPECT_TRUE(e.Aborted());
    }
}

// An announced length over the cap is refused before the body comes; an endless
// body without a length is cut off once the cap is passed. Nothing is kept.
TEST_F(HttpTest, BodyOverTheCapFailsWhetherAnnouncedOrStreamed) {
    TestServer server([](httplib::Server& s) {
        ServeBig(s);
        s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                const std::string piece(16384, 'v');
                return sink.write(piece.data(), piece.size());
            });
        });
        s.Get("/exact", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1000, 'e'), "text/plain");
        });
    });
    Options options;
    options.maxBodyBytes = 1000;
    // A body of exactly the cap is accepted: the limit is inclusive.
    EXPECT_EQ(Get(server.Url("/exact"), options).body.size(), 1000u);

    const std::string file = dir_ / "capped";
    // /big announces its 3 MiB length, so it is refused before the body arrives. /endless is
    // chunked with no length and must be cut off once it passes 1000 bytes. Both are tried into
    // memory and into a file.
    for (const char* path : {"/big", "/endless"}) {
        for (bool toFile : {false, true}) {
            try {
                if (toFile) {
                    GetToFile(server.Url(path), file, options);
                } else {
                    Get(server.Url(path), options);
                }
                ADD_FAILURE() << path << " no error";
            } catch (const HttpError& e) {
                EXPECT_TRUE(e.BodyTooLarge()) << path << ": " << e.what();
                EXPECT_NE(std::string(e.what()).find("larger than 1000 bytes"), std::string::npos)
                    << e.what();
            }
            EXPECT_FALSE(std::filesystem::exists(file)) << path;
        }
    }
}

TEST_F(HttpTest, BlanksAndRawBytesReachTheServerAsTheseBytes) {
    std::string target, timestamp, nick, escaped;
    TestServer server([&](httplib::Server& s) {
        s.Get("/router/rest", [&](const httplib::Request& req, httplib::Response& res) {
            target = req.target;
            timestamp = req.get_param_value("timestamp");
            nick = req.get_param_value("nick");
            escaped = req.get_param_value("pct");
            res.set_content("<ok/>", "text/xml");
        });
    });
    const std::string utf8Nick = "\xE5\xB0\x8F\xE6\x98\x8E";  // a Chinese nick, raw UTF-8

    // The raw blank and the UTF-8 bytes are sent percent-encoded, while the %41 already present is
    // sent unchanged, not escaped a second time.
    Get(server.Url("/router/rest?timestamp=2012-03-03 09:05:07&nick=" + utf8Nick + "&pct=%41"));

    EXPECT_EQ(timestamp, "2012-03-03 09:05:07");
    EXPECT_EQ(nick, utf8Nick);
    EXPECT_EQ(escaped, "A");  // an escape already there stays one escape
    EXPECT_EQ(target,
              "/router/rest?timestamp=2012-03-03%2009:05:07&nick=%E5%B0%8F%E6%98%8E&pct=%41");
}

TEST(EscapeUrlBytes, EncodesOnlyControlBlankAndEightBitBytes) {
    // Control bytes, blank, DEL and bytes from 0x80 become upper-case %XX. All other printable
    // ASCII, including %, stays as it is. The inputs with bytes from 0x7F up or a NUL are built
    // with an explicit length so those bytes are kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://h/p?a=b&c=%2F~!*'()", "http://h/p?a=b&c=%2F~!*'()"},
        {"a b\tc", "a%20b%09c"},
        {std::string("x\x7F\x80\xFF", 4), "x%7F%80%FF"},
        {std::string("nul\0", 4), "nul%00"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeUrlBytes(in), out);
}

TEST_F(HttpTest, ProxyFromEnvironmentGetsTheAbsoluteUrl) {
    std::string target, host;
    TestServer proxy([&](httplib::Server& s) {
        s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
            target = req.target;
            host = req.get_header_value("Host");
            res.set_content("proxied", "text/plain");
        });
    });
    // This URL is the proxy's base URL. The request to a host name that is never resolved must go
    // to this proxy instead.
    EnvVar viaProxy("http_proxy", proxy.Url("").c_str());

    Response response = Get("http://some.fixed.host/qzConfig/renova/Beta.txt");

    EXPECT_EQ(response.body, "proxied");
    // A proxied request carries the absolute URL as its target and the original host in its Host
    // header.
    EXPECT_EQ(target, "http://some.fixed.host/qzConfig/renova/Beta.txt");
    EXPECT_EQ(host, "some.fixed.host");
}

TEST_F(HttpTest, HttpsRefusesAnUntrustedCertificate) {
    const std::string key = dir_ / "key.pem", cert = dir_ / "cert.pem";
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    TestServer server(
        [](httplib::Server& s) {
            s.Get("/", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("secret", "text/plain");
            });
        },
        std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));

    try {
        // The certificate is not signed by any trusted authority, so the request must fail with
        // "certificate" in the message.
        Get(server.Url("/", "https"));
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const HttpError& e) {
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace kelbo::http
