#include "browser/services/startup_requests.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>

#include "browser/services/keys.h"
#include "browser/services/tcommon.h"
#include "browser/services/value_cipher.h"
#include "tests/common/loopback.h"
#include "tests/common/temp_dir.h"
#include "tests/support/files.h"

namespace kelbo {
namespace {

using test::RawSocket;
using test::TestServer;

std::string Base(const TestServer& server) { return server.Url(""); }
std::string Base(const RawSocket& socket) {
    return "http://127.0.0.1:" + std::to_string(socket.Port());
}

// An address where nothing listens.
std::string RefusedUrl() { return Base(RawSocket(false)); }

using kelbo::test::WriteFile;

TEST(DownloadAppConfig, FollowsARedirectToTheConfiguration) {
    TestServer server([](httplib::Server& s) {
        s.Get("/appkey", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/qzConfig/appkey.ini");
        });
        s.Get("/qzConfig/appkey.ini", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "[keyconfig]\r\nAppCount=1\r\nApp_Key1=" + ServerEncipherText("k") +
                    "\r\nApp_Secre1=" + ServerEncipherText("s") +
                    "\r\n[appconfig]\r\nMyPid=mm_1_0_0\r\n[Urlconfig]\r\nurl3=http://x\r\n",
                "text/plain");
        });
    });
    TCommon common("", nullptr);
    common.AppkeyUrl = server.Url("/appkey");
    DownloadAppConfig(common);
    EXPECT_EQ(common.AppCount, 1);
    ASSERT_EQ(common.AppKeys.size(), 1u);
    EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[0].AppSecret), "s");
    EXPECT_EQ(common.ShopFan, 0.3f);
    EXPECT_EQ(common.MyPid, "mm_1_0_0");
    EXPECT_EQ(common.ShortcutUrls[3], "http://x");
}

TEST(DownloadAppConfig, FailuresLeaveTheConstructionValues) {
    TestServer server([](httplib::Server& s) {
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("[keyconfig]\nAppCount=5\n", "text/plain");
        });
    });
    for (std::string url : {server.Url("/missing"), RefusedUrl() + "/a.ini", std::string()}) {
        TCommon common("", nullptr);
        common.AppkeyUrl = url;
        DownloadAppConfig(common);
        EXPECT_EQ(common.AppCount, 0) << url;
        EXPECT_EQ(common.ShopFan, 0.0f) << url;
    }
}

// "Beta.ini" with version v3 installed and an update to `version` failed `ago` seconds ago.
std::string FailedAt(const std::string& version, int64_t ago) {
    return "[Edition]\r\nv=v3\r\n[Failure]\r\nv=" + version +
           "\r\nat=" + std::to_string(std::time(nullptr) - ago) + "\r\n";
}

// A sound answer padded to 2 MiB, its length not announced, is cut off at its
// kind's limit: start-up goes on without an update or a configuration.
TEST(StartupRequests, OversizedAnswersFailAtTheirLimit) {
    TestServer server([](httplib::Server& s) {
        s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset,
                                                              httplib::DataSink& sink) {
                if (offset >= 2 * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                const std::string piece =
                    offset == 0 ? "v2.0 Build 999\r\n2026-12-01\r\n[keyconfig]\r\nAppCount=1\r\n"
                                : std::string(65536, ';');
                return sink.write(piece.data(), piece.size());
            });
        });
    });
    EXPECT_FALSE(FetchServerVersion(Base(server)));
    TCommon common("", nullptr);
    common.AppkeyUrl = server.Url("/appkey");
    DownloadAppConfig(common);
    EXPECT_EQ(common.AppCount, 0);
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
        {"[Edition]\nt=2011-9-9\n", 200, "v2.0 Build 250\n", false},       // default "v"
        {"[edition]\nV=v3\n", 200, "v3", false},                           // names ignore case
        {"[Edition]\nv=v3\n", 200, "", false},                             // empty body
        {"[Edition]\nv=v3\n", 200, "\r\nv3\r\n", false},  // a blank first line is no version
        {std::nullopt, 200, "v2.0 Build 251\n", true},
        {std::nullopt, 200, "  \n", false},
        {"[Edition]\nv=v3\n", 404, "v4", false},
        {"[Edition]\nv=v3\n", 500, "v4", false},
        {"[Edition]\nv=v3\n", 302, "v4", false},  // redirects are not followed
        // A captive portal or an error page answering for the version file.
        {"[Edition]\nv=v3\n", 200, "<html><head><title>Login</title></head>", false},
        {"[Edition]\nv=v3\n", 200, std::string(65, 'v') + "\n2026-1-1", false},
        {"[Edition]\nv=v3\n", 200, std::string(64, 'v') + "\n2026-1-1", true},
        {"[Edition]\nv=v3\n", 200, "v4\x1b[0m\n", false},
        // A failed update to the version offered holds the hand-off back for a day.
        {FailedAt("v4", 3600), 200, "v4\n", false},
        {FailedAt(" v4 ", 0), 200, "v4\n", false},
        {FailedAt("v4", 25 * 3600), 200, "v4\n", true},
        {FailedAt("v4", 3600), 200, "v5\n", true},    // the server moved on
        {FailedAt("v4", -3600), 200, "v4\n", false},  // a clock set back
    };
    for (const Case& c : cases) {
        std::string accept, agent;
        TestServer server([&](httplib::Server& s) {
            s.Get("/qzConfig/renova/Beta.txt",
                  [&](const httplib::Request& req, httplib::Response& res) {
                      accept = req.get_header_value("Accept");
                      agent = req.get_header_value("User-Agent");
                      res.status = c.status;
                      if (c.status == 302) res.set_header("Location", "/elsewhere/Beta.txt");
                      res.set_content(c.betaTxt, "text/plain");
                  });
            s.Get("/elsewhere/Beta.txt", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("v4", "text/plain");
            });
        });
        test::TempDir dir;
        if (c.betaIni) WriteFile(dir / "Beta.ini", *c.betaIni);
        TCommon common(dir.Path().string() + "/", nullptr);
        common.RenovaUrl = Base(server);
        EXPECT_EQ(CheckUpdate(common), c.update)
            << c.betaIni.value_or("(no Beta.ini)") << " / " << c.status << " " << c.betaTxt;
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
    RawSocket silent(true);
    test::TempDir dir;
    WriteFile(dir / "Beta.ini", "[Edition]\nv=v1\n");
    TCommon common(dir.Path().string() + "/", nullptr);
    common.RenovaUrl = Base(silent);
    common.AppkeyUrl = Base(silent) + "/appkey.ini";
    EXPECT_FALSE(CheckUpdate(common));
    DownloadAppConfig(common);
    EXPECT_EQ(common.AppCount, 0);
    EXPECT_EQ(common.ShopFan, 0.0f);
}

// Collects the start-up requests' answers as the window's queue would.
struct StartupAnswers {
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::pair<StartupRequest, std::optional<std::string>>> got;
    std::shared_ptr<StartupMailbox> mailbox = std::make_shared<StartupMailbox>(
        [this](StartupRequest request, std::optional<std::string> answer) {
            std::lock_guard lock(mutex);
            got.emplace_back(request, std::move(answer));
            answered.notify_all();
        });

    ~StartupAnswers() { mailbox->Close(); }
    // Both answers, sorted by request.
    bool WaitForBoth() {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, std::chrono::seconds(90), [this] { return got.size() >= 2; }))
            return false;
        std::sort(got.begin(), got.end());
        return got.size() == 2;
    }
};

// The version check and the configuration download are under way at the same
// time: each answer here waits until the other request has arrived.
TEST(StartupRequests, BothRunAtOnceAndEachAnswersOnce) {
    std::mutex mutex;
    std::condition_variable arrivedCv;
    int arrived = 0;
    auto meet = [&] {
        std::unique_lock lock(mutex);
        ++arrived;
        arrivedCv.notify_all();
        return arrivedCv.wait_for(lock, std::chrono::seconds(60), [&] { return arrived >= 2; });
    };
    TestServer server([&](httplib::Server& s) {
        s.Get("/qzConfig/renova/Beta.txt", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(meet() ? "v9\r\n2026-1-1\r\n" : "alone", "text/plain");
        });
        s.Get("/appkey.ini", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(meet() ? "[appconfig]\r\nMyPid=mm_9\r\n" : "alone", "text/plain");
        });
    });
    StartupAnswers answers;
    StartStartupRequests(Base(server), server.Url("/appkey.ini"), answers.mailbox);
    ASSERT_TRUE(answers.WaitForBoth());
    EXPECT_EQ(answers.got[0].first, StartupRequest::Version);
    EXPECT_EQ(answers.got[0].second, std::optional<std::string>("v9"));
    EXPECT_EQ(answers.got[1].first, StartupRequest::Configuration);
    EXPECT_EQ(answers.got[1].second, std::optional<std::string>("[appconfig]\r\nMyPid=mm_9\r\n"));
}

// Failures answer too, as none: the window must never wait for an answer that
// does not come.
TEST(StartupRequests, FailuresAnswerNone) {
    StartupAnswers answers;
    StartStartupRequests(RefusedUrl(), "", answers.mailbox);
    ASSERT_TRUE(answers.WaitForBoth());
    EXPECT_EQ(answers.got[0].first, StartupRequest::Version);
    EXPECT_EQ(answers.got[1].first, StartupRequest::Configuration);
    for (const auto& [request, answer] : answers.got) EXPECT_FALSE(answer.has_value());
}

TEST(HandOff, ParameterString) {
    EXPECT_EQ(BuildHandOffParameters("  http://update.kelbo.com \t", "KelboIE"),
              "kelbo|http://update.kelbo.com|KelboIE");
    EXPECT_EQ(BuildHandOffParameters("", "KelboIE"), "kelbo||KelboIE");
}

}  // namespace
}  // namespace kelbo
