/*
 * Tests the requests made at start-up against local httplib servers: the version check behind
 * CheckUpdate and FetchServerVersion, the configuration download in DownloadAppConfig, and
 * StartStartupRequests, which runs both at once and posts each outcome to a StartupMailbox. With a
 * StartupTrust public key and data folder, answers count only when a signed statement vouches for
 * them, and the data folder keeps the newest statement time and the last good configuration.
 * TestServer serves scripted answers; RawSocket supplies a port that refuses or one that accepts
 * and stays silent.
 */
#include "browser/services/startup_requests.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "browser/services/keys.h"
#include "browser/services/signed_app_config.h"
#include "browser/services/tcommon.h"
#include "browser/services/value_cipher.h"
#include "common/signed_statement.h"
#include "common/version_freshness.h"
#include "tests/common/loopback.h"
#include "tests/common/temp_dir.h"
#include "tests/support/files.h"

namespace kelbo {
namespace {

using test::RawSocket;
using test::TestServer;

// Root address of a server; the RawSocket form builds it on the loopback address from the socket's
// port.
std::string Base(const TestServer& server) { return server.Url(""); }
std::string Base(const RawSocket& socket) {
    return "http://127.0.0.1:" + std::to_string(socket.Port());
}

// An address where nothing listens.
std::string RefusedUrl() { return Base(RawSocket(false)); }

using kelbo::test::WriteFile;

// The appkey address only redirects; DownloadAppConfig must follow it to reach the file.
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
    // The file has no Shop_Fan, yet a successful load leaves 0.3, where the failures below keep 0.
    EXPECT_EQ(common.ShopFan, 0.3f);
    EXPECT_EQ(common.MyPid, "mm_1_0_0");
    // url3 under [Urlconfig] lands at index 3 of ShortcutUrls.
    EXPECT_EQ(common.ShortcutUrls[3], "http://x");
}

TEST(DownloadAppConfig, FailuresLeaveTheConstructionValues) {
    TestServer server([](httplib::Server& s) {
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("[keyconfig]\nAppCount=5\n", "text/plain");
        });
    });
    // A 404 whose body would parse, a refused connection and an empty address: none may change the
    // values TCommon started with.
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
    // The at value is the current time minus ago, so a negative ago places the failure in the
    // future.
    return "[Edition]\r\nv=v3\r\n[Failure]\r\nv=" + version +
           "\r\nat=" + std::to_string(std::time(nullptr) - ago) + "\r\n";
}

// A sound answer padded to 2 MiB, its length not announced, is cut off at its
// kind's limit: start-up goes on without an update or a configuration.
TEST(StartupRequests, OversizedAnswersFailAtTheirLimit) {
    // Every path answers in chunks, so no Content-Length lets the client refuse it up front: first
    // a valid version and configuration start, then 64 KiB of semicolons per chunk until 2 MiB.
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
    // Each case: the installed Beta.ini text, the status and body of Beta.txt, and whether an
    // update is expected. Versions compare after trimming but with case intact, so V2.0 build 251
    // differs from v2.0 Build 251, and any difference, older included, counts. Bodies that look
    // like HTML, exceed 64 characters on the first line or hold control bytes are refused. A
    // recorded failure of the offered version within a day, or at a future time, holds the update
    // back.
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
    // Each case gets its own server and temporary folder, so no Beta.ini or recorded failure
    // carries over.
    for (const Case& c : cases) {
        std::string accept, agent;
        TestServer server([&](httplib::Server& s) {
            s.Get("/qzConfig/renova/Beta.txt",
                  [&](const httplib::Request& req, httplib::Response& res) {
                      // Headers are captured to check that every request, failing cases included,
                      // sends the same Accept and User-Agent values.
                      accept = req.get_header_value("Accept");
                      agent = req.get_header_value("User-Agent");
                      res.status = c.status;
                      // Following this redirect would find v4 and report an update; the case
                      // expects none.
                      if (c.status == 302) res.set_header("Location", "/elsewhere/Beta.txt");
                      res.set_content(c.betaTxt, "text/plain");
                  });
            s.Get("/elsewhere/Beta.txt", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("v4", "text/plain");
            });
        });
        test::TempDir dir;
        if (c.betaIni) WriteFile(dir / "Beta.ini", *c.betaIni);
        // TCommon reads Beta.ini from the folder it is given, trailing slash included.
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
    // Nothing listens at this address; an empty address must also yield no update.
    common.RenovaUrl = RefusedUrl();
    EXPECT_FALSE(CheckUpdate(common));
    common.RenovaUrl = "";
    EXPECT_FALSE(CheckUpdate(common));
}

// A server that takes the connection and never answers must not hold start-up
// for ever: both requests give up within their time-outs.
TEST(StartupRequests, SilentServerEndsWithoutUpdateOrConfiguration) {
    // Unlike RawSocket(false), this one accepts connections but never replies, so only the request
    // time-outs end the two calls.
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
    // One entry per delivered answer, in arrival order until WaitFor sorts them.
    std::vector<std::pair<StartupRequest, std::optional<std::string>>> got;
    // The callback may run on other threads, so it appends under the lock and then wakes WaitFor.
    std::shared_ptr<StartupMailbox> mailbox = std::make_shared<StartupMailbox>(
        [this](StartupRequest request, std::optional<std::string> answer) {
            std::lock_guard lock(mutex);
            got.emplace_back(request, std::move(answer));
            answered.notify_all();
        });

    // The callback captures this, so the mailbox is closed before the collector's members go away.
    ~StartupAnswers() { mailbox->Close(); }
    // Both answers, sorted by request.
    bool WaitForBoth() { return WaitFor(2); }
    // Waits up to 90 seconds for count answers, then sorts them by request so that Version sits
    // first; returns false on time-out and also when more than count have arrived.
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, std::chrono::seconds(90),
                               [this, count] { return got.size() >= count; }))
            return false;
        std::sort(got.begin(), got.end());
        return got.size() == count;
    }
};

// With a key, the version counts only as far as the signed statement beside
// the version file vouches for it: a replay gives no version, and anything
// short of a fresh statement is told (before the version) for the status line.
struct StatementCase {
    const char* name;
    bool withStatement;
    int64_t signedAgo;   // seconds before now
    int64_t expiresIn;   // seconds after now (negative: expired)
    int64_t newestSeen;  // seconds before now; the record of the newest statement (-1: none)
    bool otherContent;   // the statement signs another version file
    // A third answer, VersionUnconfirmed with a non-empty text, is expected.
    bool unconfirmed;
    // Whether the Version answer carries a version.
    bool versionGiven;
    int64_t recordAfterAgo;  // the newest statement recorded afterwards (-1: none)
};

// Lets gtest name a case by its name in test names and failure messages.
void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.name; }

class VersionStatement : public ::testing::TestWithParam<StatementCase> {};

TEST_P(VersionStatement, DecidesWhetherTheVersionCounts) {
    const StatementCase& c = GetParam();
    const int64_t now = std::time(nullptr);
    const signing::KeyPair key = signing::GenerateKeyPair();
    // The Version answer is expected to be this file's first line only.
    const std::string versionFile = "v9\r\n2026-1-1\r\n";
    // Signs either this version file or another one as a version statement, valid from signedAgo
    // before now until expiresIn after it.
    const std::string statement = signing::SignStatement(
        c.otherContent ? "v8\r\n2025-1-1\r\n" : versionFile,
        {signing::kVersionStatement, now - c.signedAgo, now + c.expiresIn}, key.privatePem);
    TestServer server([&](httplib::Server& s) {
        s.Get("/qzConfig/renova/Beta.txt", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(versionFile, "text/plain");
        });
        if (c.withStatement) {
            s.Get("/qzConfig/renova/Beta.txt.sig",
                  [&](const httplib::Request&, httplib::Response& res) {
                      res.set_content(statement, "text/plain");
                  });
        }
    });
    test::TempDir data;
    const std::string dataFolder = data.Path().string() + "/";
    // Plants the record of the newest statement already seen.
    if (c.newestSeen >= 0) update::RecordNewestStatement(dataFolder, now - c.newestSeen);

    StartupAnswers answers;
    // An empty configuration address makes the Configuration answer none; the trust holds the
    // public key and the data folder.
    StartStartupRequests(Base(server), "", answers.mailbox, {key.publicPem, dataFolder});
    // An unconfirmed version adds a third answer.
    ASSERT_TRUE(answers.WaitFor(c.unconfirmed ? 3 : 2));
    EXPECT_EQ(answers.got[0].first, StartupRequest::Version);
    EXPECT_EQ(answers.got[0].second.has_value(), c.versionGiven);
    if (c.versionGiven) {
        EXPECT_EQ(*answers.got[0].second, "v9");
    }
    if (c.unconfirmed) {
        EXPECT_EQ(answers.got[2].first, StartupRequest::VersionUnconfirmed);
        EXPECT_TRUE(answers.got[2].second && !answers.got[2].second->empty());
    }
    const int64_t recorded = update::LoadNewestStatement(dataFolder);
    // A record of 0 means none was ever made.
    EXPECT_EQ(recorded, c.recordAfterAgo < 0 ? 0 : now - c.recordAfterAgo);
}

constexpr int64_t kDay = 24 * 60 * 60;

// Replayed: signed three days ago while the record already holds one from a day ago, so the
// version is withheld and the record stays. Expired: still given but unconfirmed, and its signing
// time of 20 days ago becomes the record. Missing and ForAnotherVersionFile give the version
// unconfirmed and record nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionStatement,
    ::testing::Values(
        StatementCase{"Fresh", true, 60, 14 * kDay, -1, false, false, true, 60},
        StatementCase{"NewerThanTheRecord", true, 60, 14 * kDay, kDay, false, false, true, 60},
        StatementCase{"SameAsTheRecord", true, 60, 14 * kDay, 60, false, false, true, 60},
        StatementCase{"Expired", true, 20 * kDay, -6 * kDay, -1, false, true, true, 20 * kDay},
        StatementCase{"Replayed", true, 3 * kDay, 11 * kDay, kDay, false, true, false, kDay},
        StatementCase{"Missing", false, 60, 14 * kDay, -1, false, true, true, -1},
        StatementCase{"ForAnotherVersionFile", true, 60, 14 * kDay, -1, true, true, true, -1}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

// The version check and the configuration download are under way at the same
// time: each answer here waits until the other request has arrived.
TEST(StartupRequests, BothRunAtOnceAndEachAnswersOnce) {
    // meet is a rendezvous: each handler counts itself in and waits up to 60 seconds for the
    // other, so requests made one after another answer alone instead of hanging.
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
    // No trust argument here and no statement or signature is served, yet both answers still
    // arrive.
    StartStartupRequests(Base(server), server.Url("/appkey.ini"), answers.mailbox);
    ASSERT_TRUE(answers.WaitForBoth());
    EXPECT_EQ(answers.got[0].first, StartupRequest::Version);
    // Version is the first line without the date; Configuration is the body unchanged.
    EXPECT_EQ(answers.got[0].second, std::optional<std::string>("v9"));
    EXPECT_EQ(answers.got[1].first, StartupRequest::Configuration);
    EXPECT_EQ(answers.got[1].second, std::optional<std::string>("[appconfig]\r\nMyPid=mm_9\r\n"));
}

// Failures answer too, as none: the window must never wait for an answer that
// does not come.
TEST(StartupRequests, FailuresAnswerNone) {
    StartupAnswers answers;
    // A refused version address and an empty configuration address.
    StartStartupRequests(RefusedUrl(), "", answers.mailbox);
    ASSERT_TRUE(answers.WaitForBoth());
    EXPECT_EQ(answers.got[0].first, StartupRequest::Version);
    EXPECT_EQ(answers.got[1].first, StartupRequest::Configuration);
    for (const auto& [request, answer] : answers.got) EXPECT_FALSE(answer.has_value());
}

// With a key, the configuration (affiliate keys, shortcut addresses) counts
// only with its signature; otherwise the last good one, kept owner-only in the
// data folder, stands in.
TEST(SignedAppConfig, TamperedOrUnsignedGivesTheLastGoodOne) {
    const signing::KeyPair key = signing::GenerateKeyPair();
    const std::string good = "[appconfig]\r\nMyPid=mm_1\r\n";
    // The good configuration, signed as a configuration statement with the right key.
    const std::string goodSignature = signing::SignStatement(
        good, {signing::kAppConfigStatement, std::time(nullptr), 0}, key.privatePem);
    std::mutex mutex;
    std::string config;
    std::optional<std::string> signature;
    TestServer server([&](httplib::Server& s) {
        s.Get("/appkey.ini", [&](const httplib::Request&, httplib::Response& res) {
            // Handlers run on server threads while serve swaps the texts, hence the shared lock.
            std::lock_guard lock(mutex);
            res.set_content(config, "text/plain");
        });
        s.Get("/appkey.ini.sig", [&](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            if (signature)
                res.set_content(*signature, "text/plain");
            else
                res.status = 404;
        });
    });
    test::TempDir data;
    const StartupTrust trust{key.publicPem, data.Path().string() + "/"};
    const auto serve = [&](std::string text, std::optional<std::string> sig) {
        std::lock_guard lock(mutex);
        config = std::move(text);
        signature = std::move(sig);
    };
    // Runs only the configuration request, the version address being empty, and returns its
    // answer, which sorts second.
    const auto configuration = [&] {
        StartupAnswers answers;
        StartStartupRequests("", server.Url("/appkey.ini"), answers.mailbox, trust);
        EXPECT_TRUE(answers.WaitForBoth());
        return answers.got.at(1).second;
    };

    // Nothing good kept yet: a tampered configuration gives none at all.
    serve("[appconfig]\r\nMyPid=mm_thief\r\n", goodSignature);
    EXPECT_EQ(configuration(), std::nullopt);

    // A valid pair is passed on and kept as the last good configuration, readable and writable by
    // the owner only.
    serve(good, goodSignature);
    EXPECT_EQ(configuration(), good);
    EXPECT_EQ(test::ReadFile(data.Path() / kLastGoodAppConfig), good);
    EXPECT_EQ(std::filesystem::status(data.Path() / kLastGoodAppConfig).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::string thief =
        "[appconfig]\r\nMyPid=mm_thief\r\n[Urlconfig]\r\nurl3=http://phish\r\n";
    // Rejected in turn: the good signature over other text, no signature, the right kind signed by
    // another key, and the right key with the version kind. Each time the last good configuration
    // is answered and the kept file stays unchanged.
    for (const std::optional<std::string>& sig :
         {std::optional<std::string>(goodSignature), std::optional<std::string>(),
          std::optional<std::string>(
              signing::SignStatement(thief, {signing::kAppConfigStatement, std::time(nullptr), 0},
                                     signing::GenerateKeyPair().privatePem)),
          std::optional<std::string>(signing::SignStatement(
              thief, {signing::kVersionStatement, std::time(nullptr), 0}, key.privatePem))}) {
        serve(thief, sig);
        EXPECT_EQ(configuration(), good);
    }
    EXPECT_EQ(test::ReadFile(data.Path() / kLastGoodAppConfig), good);
}

TEST(HandOff, ParameterString) {
    // Surrounding blanks and tabs are trimmed, and the parts are joined with | after a fixed first
    // field; an empty address leaves its field empty.
    EXPECT_EQ(BuildHandOffParameters("  http://update.kelbo.com \t", "KelboIE"),
              "kelbo|http://update.kelbo.com|KelboIE");
    EXPECT_EQ(BuildHandOffParameters("", "KelboIE"), "kelbo||KelboIE");
}

}  // namespace
}  // namespace kelbo
