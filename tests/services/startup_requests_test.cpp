#include "browser/services/startup_requests.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <thread>

#include "browser/services/keys.h"
#include "browser/services/tcommon.h"
#include "browser/services/value_cipher.h"
#include "tests/common/temp_dir.h"

namespace kelbo {
namespace {

// A real HTTP server on a free loopback port, run on its own thread.
class TestServer {
public:
    TestServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        server_.wait_until_ready();
    }
    ~TestServer() {
        server_.stop();
        thread_.join();
    }
    httplib::Server& operator*() { return server_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A port that accepts connections (the kernel's backlog) and never answers.
class SilentPort {
public:
    SilentPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 16);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

// An address where nothing listens.
std::string RefusedUrl() {
    int port;
    {
        SilentPort closed;
        port = std::stoi(closed.Url().substr(closed.Url().rfind(':') + 1));
    }
    return "http://127.0.0.1:" + std::to_string(port);
}

std::string ServerCipher(const std::string& plain) {
    CipherKey key;
    TServerKey().GetKey(key);
    return EncipherText(plain, key);
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(DownloadAppConfig, FollowsARedirectToTheConfiguration) {
    TestServer server;
    (*server).Get("/appkey", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/qzConfig/appkey.ini");
    });
    (*server).Get("/qzConfig/appkey.ini", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("[keyconfig]\r\nAppCount=1\r\nApp_Key1=" + ServerCipher("k") +
                            "\r\nApp_Secre1=" + ServerCipher("s") +
                            "\r\n[appconfig]\r\nMyPid=mm_1_0_0\r\n[Urlconfig]\r\nurl3=http://x\r\n",
                        "text/plain");
    });
    TCommon common("", nullptr);
    common.AppkeyUrl = server.Url() + "/appkey";
    DownloadAppConfig(common);
    EXPECT_EQ(common.AppCount, 1);
    ASSERT_EQ(common.AppKeys.size(), 1u);
    EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[0].AppSecret), "s");
    EXPECT_EQ(common.ShopFan, 0.3f);
    EXPECT_EQ(common.MyPid, "mm_1_0_0");
    EXPECT_EQ(common.ShortcutUrls[3], "http://x");
}

TEST(DownloadAppConfig, FailuresLeaveTheConstructionValues) {
    TestServer server;
    (*server).Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("[keyconfig]\nAppCount=5\n", "text/plain");
    });
    for (std::string url : {server.Url() + "/missing", RefusedUrl() + "/a.ini", std::string()}) {
        TCommon common("", nullptr);
        common.AppkeyUrl = url;
        DownloadAppConfig(common);
        EXPECT_EQ(common.AppCount, 0) << url;
        EXPECT_EQ(common.ShopFan, 0.0f) << url;
    }
}

TEST(CheckUpdate, ComparesTrimmedVersionTexts) {
    struct Case {
        std::optional<std::string> betaIni;  // none: no file
        int status;
        std::string betaTxt;
        bool update;
    } cases[] = {
        {"[Edition]\r\nv=v2.0 Build 251 \r\nt=2026-1-1\r\n", 200, "v2.0 Build 251\r\n2026-12-01",
         false},
        {"[Edition]\nv=V2.0 build 251\n", 200, "v2.0 Build 251\n", true},
        {"[Edition]\nv=v2.0 Build 252\n", 200, "v2.0 Build 251\n", true},  // older counts
        {"[Edition]\nt=2011-9-9\n", 200, "v2.0 Build 250\n", false},      // default "v"
        {"[edition]\nV=v3\n", 200, "v3", false},                          // names ignore case
        {"[Edition]\nv=v3\n", 200, "", false},                            // empty body
        {"[Edition]\nv=v3\n", 200, "\r\nv3\r\n", true},                   // blank first line
        {std::nullopt, 200, "v2.0 Build 251\n", true},
        {std::nullopt, 200, "  \n", false},
        {"[Edition]\nv=v3\n", 404, "v4", false},
        {"[Edition]\nv=v3\n", 500, "v4", false},
        {"[Edition]\nv=v3\n", 302, "v4", false},  // redirects are not followed
    };
    for (const Case& c : cases) {
        TestServer server;
        std::string accept, agent;
        (*server).Get("/qzConfig/renova/Beta.txt",
                      [&](const httplib::Request& req, httplib::Response& res) {
                          accept = req.get_header_value("Accept");
                          agent = req.get_header_value("User-Agent");
                          res.status = c.status;
                          if (c.status == 302) res.set_header("Location", "/elsewhere/Beta.txt");
                          res.set_content(c.betaTxt, "text/plain");
                      });
        (*server).Get("/elsewhere/Beta.txt", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("v4", "text/plain");
        });
        test::TempDir dir;
        if (c.betaIni) WriteFile(dir / "Beta.ini", *c.betaIni);
        TCommon common(dir.Path().string() + "/", nullptr);
        common.RenovaUrl = server.Url();
        EXPECT_EQ(CheckUpdate(common), c.update) << c.betaIni.value_or("(no Beta.ini)") << " / "
                                                  << c.status << " " << c.betaTxt;
        EXPECT_EQ(accept, "text/html, */*");
        EXPECT_EQ(agent, "Mozilla/3.0 (compatible; Indy Library)");
    }
}

TEST(CheckUpdate, UnreachableServerMeansNoUpdate) {
    test::TempDir dir;
    WriteFile(dir / "Beta.ini", "[Edition]\nv=v1\n");
    TCommon common(dir.Path().string() + "/", nullptr);
    common.RenovaUrl = RefusedUrl();
    EXPECT_FALSE(CheckUpdate(common));
    common.RenovaUrl = "";
    EXPECT_FALSE(CheckUpdate(common));
}

// A server that takes the connection and never answers must not hold start-up
// for ever: both requests give up within their time-outs.
TEST(StartupRequests, SilentServerEndsWithoutUpdateOrConfiguration) {
    SilentPort silent;
    test::TempDir dir;
    WriteFile(dir / "Beta.ini", "[Edition]\nv=v1\n");
    TCommon common(dir.Path().string() + "/", nullptr);
    common.RenovaUrl = silent.Url();
    common.AppkeyUrl = silent.Url() + "/appkey.ini";
    EXPECT_FALSE(CheckUpdate(common));
    DownloadAppConfig(common);
    EXPECT_EQ(common.AppCount, 0);
    EXPECT_EQ(common.ShopFan, 0.0f);
}

TEST(HandOff, ParameterString) {
    EXPECT_EQ(BuildHandOffParameters("  http://update.kelbo.com \t", "KelboIE"),
              "kelbo|http://update.kelbo.com|KelboIE");
    EXPECT_EQ(BuildHandOffParameters("", "KelboIE"), "kelbo||KelboIE");
}

}  // namespace
}  // namespace kelbo
