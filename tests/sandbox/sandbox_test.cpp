/*
 * Tests the sandbox, a local HTTP server that works as a proxy and answers for several hosts from
 * a data folder, including a gateway that checks signed item-conversion requests. The pure helpers
 * are called directly: target splitting, cookie reading, component encoding, catalogue parsing,
 * gateway signing and gateway answers. The SandboxServer fixture starts a Sandbox on a free port
 * over a private DataCopy and reaches it through httplib clients that use it as their proxy, or
 * through RawExchange when the exact bytes on the wire matter. SandboxGatewayServer adds Ask,
 * which wire-encodes a signed gateway URL and parses the XML answer with pugixml. Program spawns
 * the built executable to check its output lines and exit statuses.
 */
#include "sandbox/sandbox.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "browser/cashback/convert_request.h"
#include "browser/cashback/item_id.h"
#include "browser/services/signing.h"
#include "browser/services/url_codec.h"
#include "common/error.h"
#include "common/files.h"
#include "common/ini.h"
#include "sandbox/catalogue.h"
#include "sandbox/gateway.h"
#include "sandbox/routing.h"
#include "sandbox/web_text.h"
#include "tests/support/files.h"
#include "tests/support/slow_clients.h"

namespace kelbo::sandbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests that only read use this folder directly; tests that write or start a server work on a
// DataCopy of it.
const fs::path kSourceData = KELBO_SANDBOX_SOURCE_DATA;
// A non-ASCII nick, so the raw URL carries UTF-8 bytes that WireEncode must percent-encode.
const std::string kNick = "可宝返利";
// SignedRequestGetsTheItem succeeds with this key and secret, so the data folder's apps list must
// hold this pair.
const std::string kKey = "21450001";
const std::string kSecret = "5fa8de3930f87105c6fff86179c3f92c";
// The exact form IsGatewayTimestamp accepts: date, a blank, time. The blank is why raw convert
// URLs contain a space.
const std::string kTimestamp = "2026-03-03 09:05:07";

// Adapts ReadWholeFile, which takes a string, to filesystem paths.
std::string ReadText(const fs::path& path) { return ReadWholeFile(path.string()); }
using kelbo::test::WriteFile;

// A private copy of the committed data folder, removed afterwards.
class DataCopy {
  public:
    // The copy is made before any server starts, so every test's writes and received crash reports
    // stay out of the committed folder.
    DataCopy() {
        std::string pattern = (fs::temp_directory_path() / "kelbo-sandbox-XXXXXX").string();
        // mkdtemp rewrites the trailing X characters inside the buffer and creates the directory,
        // which is why pattern must be a mutable string.
        dir_ = mkdtemp(pattern.data());
        fs::copy(kSourceData, dir_, fs::copy_options::recursive);
    }
    // Removes the whole tree, including files a test wrote and crash reports the sandbox saved
    // there.
    ~DataCopy() { fs::remove_all(dir_); }
    const fs::path& Dir() const { return dir_; }

  private:
    fs::path dir_;
};

// Percent-encodes blanks, controls and 8-bit bytes, as HTTP clients put a raw URL on the wire.
std::string WireEncode(std::string_view url) {
    // The predicate names the bytes kept as they are: '!' (0x21) through '~' (0x7E). A blank
    // (0x20), controls, DEL and every byte from 0x80 up become %XX, so the timestamp's blank
    // becomes %20 and each UTF-8 byte of the nick becomes its own triplet.
    return PercentEncode(url, [](unsigned char b) { return b > 0x20 && b < 0x7F; });
}

// One request as written (the way a browser or curl puts it on the wire) and
// the whole answer, read until the server closes.
std::string RawExchange(int port, const std::string& request) {
    // Writes the request in one send and reads until the peer closes; the request should carry
    // "Connection: close" so that the close actually comes.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        // Each wait lasts up to 30 seconds, so a server that goes silent ends the read with
        // whatever arrived instead of hanging the test.
        while (poll(&p, 1, 30000) > 0) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            // Zero means the server closed the connection, the normal end of the answer; a
            // negative value is an error and also ends it.
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    // Runs on every path, including a failed connect, which then returns an empty answer.
    close(fd);
    return answer;
}

// ---------------------------------------------------------------- pure parts

TEST(SandboxRouting, SplitsAbsoluteAndOriginTargets) {
    // hostHeader only matters for origin-form targets; an absolute target carries its own host.
    struct Case {
        const char* target;
        const char* hostHeader;
        const char* host;
        const char* rest;
    };
    // The expected hosts show the rules: the absolute URL beats the Host header, hosts are
    // lower-cased, ports are dropped, an IPv6 literal keeps its brackets, and a missing path
    // becomes "/" even before a query.
    const Case cases[] = {
        {"http://www.kelbo.com/list.php?q=a", "ignored.example", "www.kelbo.com", "/list.php?q=a"},
        {"http://GW.api.Taobao.com:80/router/rest?x=1", "", "gw.api.taobao.com",
         "/router/rest?x=1"},
        {"HTTP://help.kelbo.com", "", "help.kelbo.com", "/"},
        {"http://s.taobao.com?q=1", "", "s.taobao.com", "/?q=1"},
        {"/read.php?id=29", "WWW.Kelbo.com:8080", "www.kelbo.com", "/read.php?id=29"},
        {"/x", "[::1]:8080", "[::1]", "/x"},
        {"/x", "", "", "/x"},
    };
    for (const Case& c : cases) {
        Target t = SplitTarget(c.target, c.hostHeader);
        EXPECT_EQ(t.host, c.host) << c.target;
        EXPECT_EQ(t.rest, c.rest) << c.target;
    }
}

// A name only matches whole: "xzfb" and "zfbx" do not count as zfb. The value comes back still
// percent-encoded.
TEST(SandboxWebText, CookieValueMatchesWholeNamesOnly) {
    EXPECT_EQ(CookieValue("a=1; zfb=x%40y; b=2", "zfb"), "x%40y");
    EXPECT_EQ(CookieValue("zfb=last", "zfb"), "last");
    EXPECT_EQ(CookieValue("xzfb=42; zfbx=1", "zfb"), "");
    EXPECT_EQ(CookieValue("", "zfb"), "");
}

TEST(SandboxWebText, EncodesComponents) {
    EXPECT_EQ(EncodeComponent("a b@c.com"), "a%20b%40c.com");
    // One character of three UTF-8 bytes gives three upper-case triplets.
    EXPECT_EQ(EncodeComponent("返"), "%E8%BF%94");
    // Letters, digits and the four unreserved marks pass unchanged.
    EXPECT_EQ(EncodeComponent("Az09-._~"), "Az09-._~");
}

// Two items: the second has an upper-case market, a title with &, < and > to exercise XML
// escaping, and an extra commission_rate key that parsing accepts.
constexpr const char* kTwoItems =
    "[item1]\nnum_iid=11\nmarket=taobao\ntitle=Red 保温杯 500ML\nprice=1.00\ncommission=0.10\n"
    "click_url=http://item.taobao.com/item.htm?id=11&ali_trackid=2:mm_1_0_0:1\npic_url=p1\n"
    "[item2]\nnum_iid=22\nmarket=TMALL\ntitle=A & <B> 耳机\nprice=2.00\ncommission=0.20\n"
    "click_url=c2\npic_url=p2\ncommission_rate=1000.00\n";

TEST(SandboxCatalogue, ParsesAndSearches) {
    Catalogue catalogue = Catalogue::Parse(kTwoItems);
    ASSERT_EQ(catalogue.Items().size(), 2u);
    const CatalogueItem* second = catalogue.Find("22");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->market, Market::Tmall);
    // The page address is chosen by market, so a Tmall item gets the detail host.
    EXPECT_EQ(ItemPageUrl(*second), "http://detail.tmall.com/item.htm?id=22");
    EXPECT_EQ(catalogue.Find("33"), nullptr);

    auto ids = [&](std::string_view keyword) {
        std::vector<std::string> found;
        for (const CatalogueItem* item : catalogue.Search(keyword)) found.push_back(item->numIid);
        return found;
    };
    EXPECT_EQ(ids("保温杯"), std::vector<std::string>{"11"});
    // Every term must match, regardless of letter case, anywhere in the title.
    EXPECT_EQ(ids("red 500ml"), std::vector<std::string>{"11"});  // every term, any case
    EXPECT_EQ(ids("red 耳机"), std::vector<std::string>{});
    // A keyword of blanks only matches every item, in file order.
    EXPECT_EQ(ids("  "), (std::vector<std::string>{"11", "22"}));
}

TEST(SandboxCatalogue, RejectsBadItems) {
    // A valid item that each case spoils in exactly one place.
    const std::string item =
        "[item1]\nnum_iid=11\nmarket=taobao\ntitle=T\nprice=1.00\n"
        "commission=0.10\nclick_url=c\npic_url=p\n";
    struct Case {
        const char* from;
        const char* to;
    };
    // In turn: a missing title, an unknown market, a non-numeric price, a non-digit id and a
    // missing pic_url; each must make Parse throw.
    const Case cases[] = {
        {"title=T\n", ""},           {"market=taobao", "market=jd"},
        {"price=1.00", "price=abc"}, {"num_iid=11", "num_iid=1x"},
        {"pic_url=p\n", ""},
    };
    for (const Case& c : cases) {
        std::string text = item;
        // Replaces the first occurrence of from, which every case takes from the template text.
        text.replace(text.find(c.from), std::string_view(c.from).size(), c.to);
        EXPECT_THROW(Catalogue::Parse(text), KelboError) << c.from;
    }
    // A second section, [item2], whose lines repeat the first item's after its header, so the same
    // num_iid appears twice and must be refused.
    std::string twice = item + "[item2]" + item.substr(item.find('\n'));
    EXPECT_THROW(Catalogue::Parse(twice), KelboError);
    // An app section with a key but no secret is refused.
    EXPECT_THROW(ParseApps("[app1]\nkey=1\n"), KelboError);
}

// The gateway's own sign and the browser's agree on the browser's request.
TEST(SandboxGateway, SignAgreesWithTheBrowser) {
    // Worked example: the sign entry is left out and the names are taken in order, so with secret
    // "s" the digest covers "s" + "a1" + "b2" = "sa1b2".
    GatewayParams literal{{"b", "2"}, {"a", "1"}, {"sign", "X"}};
    EXPECT_EQ(GatewaySign(literal, "s"), Md5Hex("sa1b2"));

    // BuildConvertParams returns "name=value" strings, some with a leading '&'; that mark is
    // stripped so the pairs fill the gateway's map.
    std::vector<std::string> list = BuildConvertParams(kKey, kNick, "520000000001", kTimestamp);
    GatewayParams params;
    for (const std::string& p : list) {
        std::string text = p[0] == '&' ? p.substr(1) : p;
        size_t eq = text.find('=');
        params.emplace(text.substr(0, eq), text.substr(eq + 1));
    }
    // Both signing paths must produce the same digest over the same pairs.
    EXPECT_EQ(GatewaySign(params, kSecret), SignParams(list, kSecret));
}

TEST(SandboxGateway, TimestampForm) {
    EXPECT_TRUE(IsGatewayTimestamp("2026-03-03 09:05:07"));
    EXPECT_TRUE(IsGatewayTimestamp("2026-12-31 23:59:59"));
    for (const char* bad : {"2026-3-3 09:05:07", "2026-03-03T09:05:07", "2026-13-03 09:05:07",
                            "2026-03-03 24:00:00", "2026-03-00 09:05:07", "1772500000000"}) {
        EXPECT_FALSE(IsGatewayTimestamp(bad)) << bad;
    }
}

// A complete, valid convert request for the given ids. The sign is computed over all the other
// parameters and added last.
GatewayParams SignedParams(const std::string& numIids, const std::string& nick = kNick) {
    GatewayParams p{{"app_key", kKey},
                    {"fields", "title,price,num_iid"},
                    {"format", "xml"},
                    {"method", std::string(kConvertMethod)},
                    {"nick", nick},
                    {"num_iids", numIids},
                    {"timestamp", kTimestamp},
                    {"v", "2.0"},
                    {"outer_code", "1"}};
    p.emplace("sign", GatewaySign(p, kSecret));
    return p;
}

TEST(SandboxGateway, AnswersEdgeCases) {
    Catalogue catalogue = Catalogue::Parse(kTwoItems);
    std::vector<GatewayApp> apps{{kKey, kSecret}};
    // Erases before emplacing because emplace does not replace an existing entry; signing again
    // means only the changed parameter can fail a check.
    auto resign = [](GatewayParams p) {
        p.erase("sign");
        p.emplace("sign", GatewaySign(p, kSecret));
        return p;
    };
    // Swaps one parameter of an otherwise valid request and signs it again.
    auto with = [&](const char* name, const char* value) {
        GatewayParams p = SignedParams("11");
        p.erase(name);
        p.emplace(name, value);
        return resign(p);
    };
    struct Case {
        const char* what;
        GatewayParams params;
        const char* expected;
    };
    // Expected fragments: code 41 for a malformed timestamp; "Invalid arguments" for a wrong v,
    // format, method, ids with letters or a nick that is not UTF-8; "Missing required arguments"
    // for empty values; code 25 because the sign comparison is exact, so a lower-cased digest
    // fails. An extra signed parameter is accepted, fields limits the elements returned, and
    // repeated or unknown ids give each known item once, in request order: 22,99,11,22 yields 22
    // then 11 and a total of 2.
    const Case cases[] = {
        {"bad timestamp", with("timestamp", "2026-03-03"), "<code>41</code>"},
        {"old version", with("v", "1.0"), "Invalid arguments: v"},
        {"json", with("format", "json"), "Invalid arguments: format"},
        {"other method", with("method", "taobao.item.get"), "Invalid arguments: method"},
        {"letters in ids", with("num_iids", "11,abc"), "Invalid arguments: num_iids"},
        {"GBK nick", with("nick", "\xBF\xC9\xB1\xA6"), "Invalid arguments: nick"},
        {"empty outer code", with("outer_code", ""), "Missing required arguments: outer_code"},
        {"empty sign",
         [] {
             GatewayParams p = SignedParams("11");
             p.erase("sign");
             p.emplace("sign", "");
             return p;
         }(),
         "Missing required arguments: sign"},
        {"lower-case sign",
         [] {
             GatewayParams p = SignedParams("11");
             std::string sign = p.find("sign")->second;
             for (char& c : sign) c = static_cast<char>(std::tolower(c));
             p.erase("sign");
             p.emplace("sign", sign);
             return p;
         }(),
         "<code>25</code><msg>Invalid signature</msg>"},
        {"extra parameter signed", with("partner_id", "top-sdk"), "<num_iid>11</num_iid>"},
        {"only title", with("fields", "title"),
         "<taobaoke_item><title>Red 保温杯 500ML</title></taobaoke_item>"},
        {"escaped title", resign(SignedParams("22")), "<title>A &amp; &lt;B&gt; 耳机</title>"},
        {"known, unknown and repeated ids", resign(SignedParams("22,99,11,22")),
         "<taobaoke_items><taobaoke_item><num_iid>22</num_iid><title>A &amp; &lt;B&gt; "
         "耳机</title><price>2.00</price></taobaoke_item><taobaoke_item><num_iid>11</num_iid>"
         "<title>Red 保温杯 500ML</title><price>1.00</price></taobaoke_item></taobaoke_items>"
         "<total_results>2</total_results>"},
    };
    for (const Case& c : cases) {
        // AnswerGateway is a pure function of the parameters, apps and catalogue; only a substring
        // of the XML is checked.
        std::string xml = AnswerGateway(c.params, apps, catalogue);
        EXPECT_NE(xml.find(c.expected), std::string::npos) << c.what << "\n" << xml;
    }
}

// The committed data fit together: the configuration's keys are the gateway's,
// and every affiliate address names the configured pid and its own item.
TEST(SandboxData, ConfigurationMatchesGatewayAndCatalogue) {
    // The client configuration and the gateway's apps file must list the same apps in the same
    // order.
    IniText config(ReadText(kSourceData / "config/appkey.plain.ini"));
    std::vector<GatewayApp> apps = ParseApps(ReadText(kSourceData / "gateway/apps.ini"));
    int count = config.ReadInteger("keyconfig", "AppCount", 0);
    ASSERT_EQ(count, static_cast<int>(apps.size()));
    // The configuration numbers its apps from 1, while the parsed apps vector starts at 0.
    for (int k = 1; k <= count; ++k) {
        EXPECT_EQ(config.ReadString("keyconfig", "App_Key" + std::to_string(k)), apps[k - 1].key);
        EXPECT_EQ(config.ReadString("keyconfig", "App_Secre" + std::to_string(k)),
                  apps[k - 1].secret);
    }
    std::string pid = config.ReadString("appconfig", "MyPid");
    ASSERT_FALSE(pid.empty());
    Catalogue catalogue = Catalogue::Parse(ReadText(kSourceData / "gateway/catalogue.ini"));
    ASSERT_GE(catalogue.Items().size(), 4u);
    // Each click URL must contain the configured pid, and GetItemId must extract the item's own id
    // from both its click URL and its page URL.
    for (const CatalogueItem& item : catalogue.Items()) {
        EXPECT_NE(item.clickUrl.find(pid), std::string::npos) << item.clickUrl;
        EXPECT_EQ(GetItemId(item.clickUrl), item.numIid);
        EXPECT_EQ(GetItemId(ItemPageUrl(item)), item.numIid);
    }
}

// ---------------------------------------------------------------- over HTTP

class SandboxServer : public ::testing::Test {
  protected:
    // Crash reports go to a folder inside the data copy, and log lines are gathered for Log(); the
    // mutex keeps the callback and Log() from touching log_ at the same time.
    void SetUp() override {
        SandboxOptions options;
        options.dataDir = data_.Dir();
        options.crashReportDir = data_.Dir() / "received";
        options.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_ += line + "\n";
        };
        sandbox_.emplace(std::move(options));
        // Port 0 lets Start choose a free port, which it returns.
        port_ = sandbox_->Start(0);
    }

    std::string Log() {
        std::lock_guard lock(logMutex_);
        return log_;
    }

    // A client that reaches `host` through the sandbox as its proxy, sending
    // paths exactly as given.
    std::unique_ptr<httplib::Client> Via(const std::string& host) {
        auto client = std::make_unique<httplib::Client>(host, 80);
        client->set_proxy("127.0.0.1", port_);
        client->set_url_encode(false);
        return client;
    }

    httplib::Result Get(const std::string& url) {
        std::string_view rest = std::string_view(url).substr(7);  // after "http://"
        size_t slash = rest.find('/');
        return Via(std::string(rest.substr(0, slash)))->Get(std::string(rest.substr(slash)));
    }

    DataCopy data_;
    std::mutex logMutex_;
    std::string log_;
    std::optional<Sandbox> sandbox_;
    int port_ = 0;
};

// ASSERT_TRUE here only returns from this helper, so callers that use r afterwards wrap the call
// in ASSERT_NO_FATAL_FAILURE.
void ExpectPage(const httplib::Result& r, int status, std::string_view text,
                const std::string& what) {
    ASSERT_TRUE(r) << what << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, status) << what;
    EXPECT_NE(r->body.find(text), std::string::npos) << what << "\n" << r->body;
}

// Idle connections, silent or stuck half-way through a request line, must not
// keep the sandbox from answering: it drops them after a short read time-out.
TEST_F(SandboxServer, AnswersWhileIdleConnectionsAreHeld) {
    // One hundred connections: the even ones send nothing, the odd ones send a request cut off in
    // the middle of a header name.
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (i % 2 == 1) {
            // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE in the test process.
            ASSERT_GT(send(fd, "GET / HTTP/1.1\r\nHo", 18, MSG_NOSIGNAL), 0);
        }
        idle.push_back(fd);
    }
    auto client = Via("www.kelbo.com");
    client->set_read_timeout(60, 0);
    client->set_connection_timeout(60, 0);
    // The empty text matches any body; only the 200 answer matters here.
    ExpectPage(client->Get("/"), 200, "", "home page");
    // The sandbox ends each idle connection itself (a half request may get an
    // error answer first), not waiting for the client to go.
    for (int fd : idle) {
        char buffer[512];
        ssize_t got = 1;
        // Reads until end of stream, an error, or 60 seconds of silence. Only a close or an error
        // leaves got at zero or below, so a connection still held open fails the check.
        for (pollfd p{fd, POLLIN, 0}; got > 0 && poll(&p, 1, 60000) == 1;) {
            got = recv(fd, buffer, sizeof buffer, 0);
        }
        EXPECT_LE(got, 0);
        close(fd);
    }
}

// Whether `holds` comes true within a generous minute.
bool WaitUntil(const std::function<bool()>& holds) {
    // Checks every 20 ms; it returns false only once the minute has passed with holds still false.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Clients that trickle their requests a byte a second wait for them off the
// workers: with 500 of them connected, from one address or from many, a
// normal request is still answered (the time it takes is measured by
// bench_slow_clients). One client keeps at most 64 connections.
TEST_F(SandboxServer, AnswersWhileFiveHundredClientsTrickleTheirRequests) {
    // The same crowd of 500 first from one address, then spread over 50.
    for (const size_t addresses : {size_t{1}, size_t{50}}) {
        test::SlowClients crowd(port_, 500, addresses);
        auto client = Via("www.kelbo.com");
        client->set_read_timeout(60, 0);
        client->set_connection_timeout(60, 0);
        ExpectPage(client->Get("/"), 200, "Kelbo", std::to_string(addresses) + " addresses");
        // With a limit of 64 connections per client, 500 - 64 = 436 of the single address's
        // connections must be closed by the server.
        if (addresses == 1) {
            // The 436 oldest of the one client's connections are closed as it opens more.
            EXPECT_TRUE(WaitUntil([&] { return crowd.ClosedByServer() >= 436; }))
                << crowd.ClosedByServer();
        }
    }
}

TEST_F(SandboxServer, ProxyRequestsReachEachSiteByHost) {
    struct Case {
        const char* url;
        int status;
        const char* text;
    };
    // Among these: path traversal written with %2F gets the 404 page, an unknown host gets a 404
    // page naming that host, and a query holding literal "&amp;", as copied from HTML, still
    // yields the uin.
    const Case cases[] = {
        {"http://www.kelbo.com/", 200, "<meta charset=\"utf-8\">"},
        {"http://www.kelbo.com/", 200,
         "http://item.taobao.com/item.htm?id=520000000001&amp;"
         "ali_trackid=2:mm_12345678_0_0:"},
        {"http://www.kelbo.com/read.php?id=29", 200, "<title>常见问题 - Kelbo 返利网</title>"},
        {"http://www.kelbo.com/read.php?id=31", 200, "关于我们"},
        {"http://www.kelbo.com/read.php?id=..%2Fhelp", 404, "页面不存在"},
        {"http://www.kelbo.com/article_list.php?cid=1", 200, "<a href=\"/read.php?id=29\">"},
        {"http://www.kelbo.com/mall.php?id=1", 200, "京东商城"},
        {"http://www.kelbo.com/no/such/page", 404, "/no/such/page"},
        {"http://help.kelbo.com/help/help_f1_01.html", 200, "新手教程"},
        {"http://help.kelbo.com/help/..%2F..%2Fgateway%2Fapps.html", 404, "页面不存在"},
        {"http://s.taobao.com/search?q=%E8%80%B3%E6%9C%BA", 200,
         "http://detail.tmall.com/item.htm?id=520000000004"},
        {"http://img.taobao.com/bao/uploaded/520000000001.svg", 200, "<svg"},
        {"http://wpa.qq.com/msgrd?v=3&amp;uin=800012345&amp;site=qq&amp;menu=yes", 200,
         "<b id=\"uin\">800012345</b>"},
        {"http://nowhere.example/x", 404, "<b id=\"host\">nowhere.example</b>"},
    };
    for (const Case& c : cases) ExpectPage(Get(c.url), c.status, c.text, c.url);
}

TEST_F(SandboxServer, RoutesByRequestLineOrHostHeader) {
    // A browser's proxy request: absolute address, no port.
    std::string answer = RawExchange(port_,
                                     "GET http://www.kelbo.com/read.php?id=31 HTTP/1.1\r\n"
                                     "Host: www.kelbo.com\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("关于我们"), std::string::npos);

    // A direct client sends origin-form paths, so the Host header alone picks the site; its ":80"
    // is dropped.
    httplib::Client direct("127.0.0.1", port_);
    httplib::Result r = direct.Get("/help/help_f1_01.html", {{"Host", "help.kelbo.com:80"}});
    ExpectPage(r, 200, "新手教程", "help by Host header");
    r = direct.Get("/help/help_f1_01.html", {{"Host", "www.kelbo.com"}});
    ExpectPage(r, 404, "页面不存在", "same path on another host");
    // The permissions page lives at the sandbox's own (loopback, so secure) address.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        r = direct.Get("/permissions", {{"Host", host + ":" + std::to_string(port_)}});
        ExpectPage(r, 200, "Notification.requestPermission()", host);
        ExpectPage(r, 200, "getUserMedia({video: true})", host);
    }
}

TEST_F(SandboxServer, ProductPagesForEveryAddressForm) {
    struct Case {
        const char* url;
        int status;
        const char* text;
    };
    // The item id is read from id, item_id, ItemId or item_num_id, whatever parameters come before
    // or after it; an unknown id and a missing id both give the 404 product page.
    const Case cases[] = {
        {"http://item.taobao.com/item.htm?id=520000000001", 200,
         "<title>纯棉短袖T恤 男款 夏季新品</title>"},
        {"http://item.taobao.com/item.htm?item_id=520000000002", 200, "¥89.00"},
        {"http://item.taobao.com/item.htm?spm=a1z10&id=520000000005", 200, "儿童益智拼图"},
        {"http://item.taobao.com/auction/item_detail.htm?ItemId=520000000001", 200, "¥59.00"},
        {"http://item.taobao.com/auction/item.htm?item_num_id=520000000002", 200, "保温杯"},
        {"http://detail.tmall.com/item.htm?id=520000000003", 200,
         "http://img.taobao.com/bao/uploaded/520000000003.svg"},
        {"http://item.taobao.com/item.htm?id=520000000001&ali_trackid=2:mm_12345678_0_0:1", 200,
         "纯棉短袖T恤"},
        {"http://item.taobao.com/item.htm?id=999", 404, "<title>商品不存在</title>"},
        {"http://detail.tmall.com/item.htm", 404, "商品不存在"},
    };
    for (const Case& c : cases) ExpectPage(Get(c.url), c.status, c.text, c.url);
}

// ------------------------------------------------------------------ gateway

std::string ConvertUrl(const std::string& key, const std::string& secret, const std::string& id,
                       int dropIndex = -1, const std::string& nick = kNick) {
    std::vector<std::string> params = BuildConvertParams(key, nick, id, kTimestamp);
    if (dropIndex >= 0) params.erase(params.begin() + dropIndex);
    return BuildSignedUrl(params, secret);
}

// Held through unique_ptr because pugi::xml_document cannot be copied.
struct GatewayAnswer {
    std::string contentType;
    pugi::xml_document xml;
};

class SandboxGatewayServer : public SandboxServer {
  protected:
    // The gateway address's path and query as a client sends them.
    static std::string WirePath(const std::string& url) {
        const std::string prefix = "http://gw.api.taobao.com";
        EXPECT_EQ(url.rfind(prefix, 0), 0u);
        // Signed URLs carry a raw blank and UTF-8 bytes, which are encoded here the way a client
        // would put them on the wire.
        return WireEncode(url.substr(prefix.size()));
    }

    // Returns null after recording a failure when the exchange fails. The status must be 200 even
    // for error answers, since those are XML error_response documents.
    std::unique_ptr<GatewayAnswer> Ask(const std::string& url) {
        httplib::Result r = Via("gw.api.taobao.com")->Get(WirePath(url));
        if (!r) {
            ADD_FAILURE() << httplib::to_string(r.error());
            return nullptr;
        }
        EXPECT_EQ(r->status, 200);
        auto answer = std::make_unique<GatewayAnswer>();
        answer->contentType = r->get_header_value("Content-Type");
        EXPECT_TRUE(answer->xml.load_string(r->body.c_str())) << r->body;
        return answer;
    }
};

TEST_F(SandboxGatewayServer, SignedRequestGetsTheItem) {
    std::string url = ConvertUrl(kKey, kSecret, "520000000001");
    // These checks confirm the URL really is in raw form, so WireEncode has work to do.
    ASSERT_NE(url.find(' '), std::string::npos);    // the timestamp's blank
    ASSERT_NE(url.find(kNick), std::string::npos);  // raw UTF-8
    auto answer = Ask(url);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->contentType, "text/xml; charset=utf-8");
    pugi::xml_node root = answer->xml.document_element();
    EXPECT_STREQ(root.name(), "taobaoke_items_convert_response");
    pugi::xml_node item = root.child("taobaoke_items").child("taobaoke_item");
    EXPECT_STREQ(item.child_value("num_iid"), "520000000001");
    EXPECT_STREQ(item.child_value("title"), "纯棉短袖T恤 男款 夏季新品");
    EXPECT_STREQ(item.child_value("price"), "59.00");
    EXPECT_STREQ(item.child_value("commission"), "12.50");
    EXPECT_NE(std::string(item.child_value("click_url")).find("mm_12345678_0_0"),
              std::string::npos);
    EXPECT_STREQ(root.child_value("total_results"), "1");

    // The second app works as well.
    answer = Ask(ConvertUrl("21450002", "a7ef9cc1c86935478479256f135ab520", "520000000003"));
    ASSERT_TRUE(answer);
    EXPECT_STREQ(answer->xml.document_element()
                     .child("taobaoke_items")
                     .child("taobaoke_item")
                     .child_value("price"),
                 "68.00");
}

// The gateway signs the names and decoded values it received, sign left out,
// with code of its own: "sign" inside a value is part of what the browser signs.
TEST_F(SandboxGatewayServer, NicksHoldingTheLettersSignVerify) {
    // Nicks containing "sign", including ones with '&', '=' and '#', must still verify and find
    // the item.
    for (const char* nick : {"designer", "sign", "assign&sign=x", "Z#signZ#"}) {
        auto answer = Ask(ConvertUrl(kKey, kSecret, "520000000001", -1, nick));
        ASSERT_TRUE(answer) << nick;
        pugi::xml_node root = answer->xml.document_element();
        EXPECT_STREQ(root.name(), "taobaoke_items_convert_response")
            << nick << ": " << root.child_value("msg");
        EXPECT_STREQ(root.child_value("total_results"), "1") << nick;
    }
}

TEST_F(SandboxGatewayServer, ErrorAnswers) {
    struct Case {
        const char* what;
        std::string url;
        const char* code;
        const char* msg;
    };
    // Codes: 25 for a wrong signature, 29 for an unknown key, 40 for a missing argument. An empty
    // item id counts as missing.
    const Case cases[] = {
        {"bad sign", ConvertUrl(kKey, "not-the-secret", "520000000001"), "25", "Invalid signature"},
        {"unknown key", ConvertUrl("99999999", kSecret, "520000000001"), "29", "Invalid app Key"},
        {"no nick", ConvertUrl(kKey, kSecret, "520000000001", 4), "40",
         "Missing required arguments: nick"},
        {"no timestamp", ConvertUrl(kKey, kSecret, "520000000001", 7), "40",
         "Missing required arguments: timestamp"},
        {"empty item id", ConvertUrl(kKey, kSecret, ""), "40",
         "Missing required arguments: num_iids"},
    };
    for (const Case& c : cases) {
        auto answer = Ask(c.url);
        ASSERT_TRUE(answer) << c.what;
        pugi::xml_node root = answer->xml.document_element();
        EXPECT_STREQ(root.name(), "error_response") << c.what;
        EXPECT_STREQ(root.child_value("code"), c.code) << c.what;
        EXPECT_STREQ(root.child_value("msg"), c.msg) << c.what;
        EXPECT_FALSE(root.child("taobaoke_items")) << c.what;
    }
}

TEST_F(SandboxGatewayServer, UnknownItemHasOnlyTheCount) {
    // An unknown id gives a normal response with no items element and a total of 0.
    auto answer = Ask(ConvertUrl(kKey, kSecret, "123456"));
    ASSERT_TRUE(answer);
    pugi::xml_node root = answer->xml.document_element();
    EXPECT_STREQ(root.name(), "taobaoke_items_convert_response");
    EXPECT_FALSE(root.child("taobaoke_items"));
    EXPECT_STREQ(root.child_value("total_results"), "0");
}

TEST_F(SandboxGatewayServer, DelayIsHonoured) {
    // Every gateway answer waits at least this long.
    sandbox_->SetGatewayDelay(300ms);
    auto start = std::chrono::steady_clock::now();
    auto answer = Ask(ConvertUrl(kKey, kSecret, "520000000001"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    ASSERT_TRUE(answer);
    EXPECT_STREQ(answer->xml.document_element().child_value("total_results"), "1");

    // Other sites do not wait meanwhile, and stopping cuts a wait short.
    sandbox_->SetGatewayDelay(10min);
    std::atomic<bool> gatewayDone{false};
    std::thread slow([&] {
        Via("gw.api.taobao.com")->Get(WirePath(ConvertUrl(kKey, kSecret, "1")));
        gatewayDone = true;
    });
    ExpectPage(Get("http://www.kelbo.com/"), 200, "Kelbo", "home while the gateway waits");
    EXPECT_FALSE(gatewayDone);
    sandbox_->Stop();
    slow.join();
}

// ------------------------------------------------------- the service's site

TEST_F(SandboxServer, LoginSetsTheAccountCookie) {
    auto site = Via("www.kelbo.com");
    httplib::Result form = site->Get("/user/login.php");
    ExpectPage(form, 200, "name=\"zfb\"", "login form");

    // Raw, because httplib's client hands header values over percent-decoded.
    const std::string body = "zfb=user+name%40mail.com";
    std::string posted =
        RawExchange(port_,
                    "POST http://www.kelbo.com/user/login.php HTTP/1.1\r\nHost: www.kelbo.com\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    EXPECT_EQ(posted.rfind("HTTP/1.1 302 ", 0), 0u) << posted;
    EXPECT_NE(posted.find("\r\nLocation: /UserCenter/index.php\r\n"), std::string::npos);
    const std::string cookie = "zfb=user%20name%40mail.com; Domain=kelbo.com; Path=/";
    EXPECT_NE(posted.find("\r\nSet-Cookie: " + cookie + "\r\n"), std::string::npos) << posted;

    // The browser's reading of the cookie gives the account back.
    EXPECT_EQ(UrlDecode(CookieValue(cookie.substr(0, cookie.find(';')), "zfb")),
              "user name@mail.com");

    // A GET with zfb in the query logs in as well.
    httplib::Result viaGet = site->Get("/user/login.php?zfb=13800001111");
    ASSERT_TRUE(viaGet);
    EXPECT_EQ(viaGet->status, 302);
    EXPECT_EQ(viaGet->get_header_value("Set-Cookie"), "zfb=13800001111; Domain=kelbo.com; Path=/");

    // A Chinese account travels in GBK, the code page the browser reads it in.
    httplib::Result chinese = site->Get("/user/login.php?zfb=%E5%BC%A0%E4%B8%89");
    ASSERT_TRUE(chinese);
    EXPECT_EQ(chinese->get_header_value("Set-Cookie"),  // as httplib hands it over, decoded
              "zfb=\xD5\xC5\xC8\xFD; Domain=kelbo.com; Path=/");
    // A cookie holding percent-encoded GBK bytes is shown on the page as UTF-8.
    ExpectPage(site->Get("/UserCenter/index.php", {{"Cookie", "zfb=%D5%C5%C8%FD"}}), 200,
               "<b id=\"account\">张三</b>", "user centre, a Chinese account");

    // '+' decodes to a blank, an empty account, which gets the form with a prompt and no cookie.
    httplib::Result empty = site->Get("/user/login.php?zfb=+");
    ASSERT_NO_FATAL_FAILURE(ExpectPage(empty, 200, "请输入支付宝账号", "empty account"));
    EXPECT_FALSE(empty->has_header("Set-Cookie"));

    httplib::Result center =
        site->Get("/UserCenter/index.php", {{"Cookie", "a=1; zfb=user%20name%40mail.com; b=2"}});
    ExpectPage(center, 200, "<b id=\"account\">user name@mail.com</b>", "user centre");
    // %25 decodes to a single '%'.
    ExpectPage(site->Get("/UserCenter/index.php", {{"Cookie", "zfb=100%25ok"}}), 200,
               "<b id=\"account\">100%ok</b>", "user centre, a percent sign in the account");
    ExpectPage(site->Get("/UserCenter/index.php"), 200, "还没有绑定", "user centre, no cookie");

    httplib::Result logout = site->Get("/user/logout.php");
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 302);
    // Logout sets an empty zfb; more attributes follow Path, so only the prefix is compared.
    EXPECT_EQ(logout->get_header_value("Set-Cookie").rfind("zfb=; Domain=kelbo.com; Path=/;", 0),
              0u);
}

TEST_F(SandboxServer, RecommendPageShowsTheLinkToShare) {
    // The zfb query is decoded and encoded again as a component (@ becomes %40) in the link to
    // share; the home page decodes tui again.
    ExpectPage(Get("http://www.kelbo.com/user/tui.php?zfb=a%20b@c.com"), 200,
               "value=\"http://www.kelbo.com/?tui=a%20b%40c.com\"", "recommend page");
    ExpectPage(Get("http://www.kelbo.com/?tui=a%20b%40c.com"), 200, "<b>a b@c.com</b>",
               "home page of a recommended friend");
}

TEST_F(SandboxServer, SearchFindsChineseKeywordEncodedByteByByte) {
    // A blank-separated keyword searched through its byte-by-byte encoding; both terms must match.
    std::string q = UrlEncode("耳机 降噪");  // every byte as %XX, the blank as "+"
    ASSERT_EQ(q.rfind("%E8%80%B3%E6%9C%BA+%E9", 0), 0u);
    httplib::Result r = Get("http://www.kelbo.com/list.php?q=" + q);
    ASSERT_NO_FATAL_FAILURE(ExpectPage(r, 200, "无线蓝牙耳机 主动降噪 长续航", "search"));
    EXPECT_NE(r->body.find("http://detail.tmall.com/item.htm?id=520000000004&amp;ali_trackid="),
              std::string::npos);
    EXPECT_NE(r->body.find("1 件"), std::string::npos);
    // The result count appears, and an item matching neither term does not.
    EXPECT_EQ(r->body.find("保温杯"), std::string::npos);

    ExpectPage(Get("http://www.kelbo.com/list.php?q=" + UrlEncode("不存在的东西")), 200, "没有找到",
               "search without result");
}

TEST_F(SandboxServer, SharePagesEchoWhatTheyReceived) {
    // The title holds '&', which must come back escaped in the page; the appkey is echoed as sent.
    const std::string title = UrlEncode("我在用 Kelbo & 返利");
    struct Case {
        std::string url;
        const char* appKey;
    };
    const Case cases[] = {
        {"http://v.t.sina.com.cn/share/share.php?appkey=2768304517&title=" + title, "2768304517"},
        {"http://share.v.t.qq.com/share/share.php?appkey=801105236f&title=" + title, "801105236f"},
    };
    for (const Case& c : cases) {
        httplib::Result r = Get(c.url);
        ASSERT_NO_FATAL_FAILURE(
            ExpectPage(r, 200, "<dd id=\"title\">我在用 Kelbo &amp; 返利</dd>", c.url));
        EXPECT_NE(r->body.find("<dd id=\"appkey\">" + std::string(c.appKey) + "</dd>"),
                  std::string::npos);
    }
}

// ------------------------------------------- update and configuration servers

TEST_F(SandboxServer, UpdateAndConfigurationFiles) {
    httplib::Result beta = Get("http://update.kelbo.com/qzConfig/renova/Beta.txt");
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->status, 200);
    EXPECT_EQ(beta->body, "v2.0 Build 251\n2026-12-01\n");

    const std::string package = "http://update.kelbo.com/qzConfig/renova/renova.zip";
    const std::string config = "http://config.kelbo.com/qzConfig/appkey.ini";
    // Checked first, so the following ->status calls never touch a failed result. Both files are
    // absent at first and give 404.
    ASSERT_TRUE(Get(package));
    EXPECT_EQ(Get(package)->status, 404);
    EXPECT_EQ(Get(config)->status, 404);

    // Eight bytes, including a NUL and 0xFF, so the length is given explicitly. Files written
    // after the server started must be served at once with an exact Content-Length.
    std::string bytes("PK\x03\x04\0\xFF\r\n", 8);
    WriteFile(data_.Dir() / "update/renova.zip", bytes);
    WriteFile(data_.Dir() / "config/appkey.ini", "[keyconfig]\r\nAppCount=0\r\n");
    httplib::Result zip = Get(package);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->status, 200);
    EXPECT_EQ(zip->body, bytes);
    EXPECT_EQ(zip->get_header_value("Content-Length"), "8");
    EXPECT_EQ(Get(config)->body, "[keyconfig]\r\nAppCount=0\r\n");

    // The short address redirects to the full configuration file address.
    httplib::Result moved = Get("http://config.kelbo.com/appkey");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->get_header_value("Location"), config);
}

TEST_F(SandboxServer, CrashReportsAreKeptOneFileEachAndOthersRefused) {
    // A report whose program and signal lines appear in the log summary "(renova, SIGABRT)".
    const std::string report =
        "KelboIE crash report 1\nprogram renova\nsignal 6 SIGABRT\nlog 上次\nend\n";
    auto update = Via("update.kelbo.com");
    // Two identical reports must be kept as two separate files.
    for (int i = 0; i < 2; ++i) {
        httplib::Result kept = update->Post("/crash", report, "text/plain");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->status, 200);
    }
    // A body that is not a report gets 400, one over the size limit (256 KiB of padding) gets 413,
    // and a GET on the same path gets 405.
    EXPECT_EQ(update->Post("/crash", "not a report", "text/plain")->status, 400);
    EXPECT_EQ(update->Post("/crash", report + std::string(256 * 1024, 'x'), "text/plain")->status,
              413);
    EXPECT_EQ(Get("http://update.kelbo.com/crash")->status, 405);

    std::vector<std::string> kept;
    // Directory order is unspecified, but both kept files are identical, so the comparison does
    // not depend on it.
    for (const auto& entry : fs::directory_iterator(data_.Dir() / "received")) {
        kept.push_back(kelbo::ReadWholeFile(entry.path().string()));
    }
    EXPECT_EQ(kept, std::vector<std::string>(2, report));
    const std::string log = Log();
    size_t lines = 0;
    // Counts every occurrence; exactly two, so the refused posts logged no receipt.
    for (size_t at = log.find("crash report received"); at != std::string::npos;
         at = log.find("crash report received", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << log;
    EXPECT_NE(log.find("(renova, SIGABRT)"), std::string::npos) << log;
}

// The shortcut addresses of the configuration all lead to pages.
TEST_F(SandboxServer, ShortcutAddressesAreServed) {
    IniText config(ReadText(kSourceData / "config/appkey.plain.ini"));
    // url0 to url9 must each be absolute http addresses that the sandbox serves as a full page.
    for (int k = 0; k <= 9; ++k) {
        std::string url = config.ReadString("Urlconfig", "url" + std::to_string(k));
        ASSERT_EQ(url.rfind("http://", 0), 0u) << k;
        ExpectPage(Get(url), 200, "</html>", url);
    }
}

// --------------------------------------------------------------- the program

// kelbo-sandbox as a child process with its stdout and stderr in pipes.
class Program {
  public:
    // The child gets the pipes' write ends as stdout and stderr and does not inherit the read
    // ends. The parent closes its write ends, so reading sees end of stream once the child exits.
    explicit Program(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        // argv points into these strings, which live until posix_spawn returns. posix_spawn does
        // no PATH search, so the program path must be usable as given.
        std::vector<std::string> all{KELBO_SANDBOX_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (rc != 0) throw std::runtime_error("posix_spawn");
    }
    // A child not yet reaped by Wait is killed and reaped here, so a failing test leaves no
    // process behind.
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }

    // Reads stdout until a full line arrives or the stream ends (generous wait).
    std::string ReadLine() {
        while (outText_.find('\n') == std::string::npos && Fill(out_, outText_)) {
        }
        size_t eol = outText_.find('\n');
        std::string line = outText_.substr(0, eol);
        outText_.erase(0, eol == std::string::npos ? outText_.size() : eol + 1);
        return line;
    }
    // Reads stderr until it holds `text` or ends.
    std::string StderrUntil(std::string_view text) {
        while (errText_.find(text) == std::string::npos && Fill(err_, errText_)) {
        }
        return errText_;
    }
    // Waits for the end; the exit status, or -1 after a signal.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // SIGTERM asks for an orderly stop, which the test expects to end in exit status 0.
    void Terminate() { kill(pid_, SIGTERM); }

  private:
    // False after 30 seconds without data, at end of stream, or on a read error; otherwise appends
    // what arrived.
    static bool Fill(int fd, std::string& text) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
};

TEST(SandboxProgram, ServesAndLogsUntilTerminated) {
    DataCopy data;
    // With port 0, the first stdout line announces the port actually chosen.
    Program program({"--port", "0", "--data", data.Dir().string()});
    std::string line = program.ReadLine();
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    int port = std::stoi(line.substr(prefix.size()));

    httplib::Client client("www.kelbo.com", 80);
    client.set_proxy("127.0.0.1", port);
    httplib::Result r = client.Get("/read.php?id=29");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Each request is logged to stderr as method, host, path and status.
    EXPECT_NE(program.StderrUntil("200\n").find("GET www.kelbo.com /read.php?id=29 200\n"),
              std::string::npos);

    program.Terminate();
    EXPECT_EQ(program.Wait(), 0);
}

TEST(SandboxProgram, FailsClearlyOnMissingDataOrTakenPort) {
    {
        // A missing data folder makes the program exit with 1 and name the folder.
        Program program({"--data", "/nonexistent/kelbo-data"});
        EXPECT_EQ(program.Wait(), 1);
        EXPECT_NE(program.StderrUntil("\n").find("data folder not found: /nonexistent/kelbo-data"),
                  std::string::npos);
    }
    DataCopy data;
    SandboxOptions options;
    options.dataDir = data.Dir();
    // holder keeps the port bound, so the program cannot listen on it and must exit with 1.
    Sandbox holder(std::move(options));
    int taken = holder.Start(0);
    Program program({"--port", std::to_string(taken), "--data", data.Dir().string()});
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_NE(program.StderrUntil("\n").find("cannot listen on 127.0.0.1:" + std::to_string(taken)),
              std::string::npos);
}

TEST(SandboxProgram, HelpAndUsageErrors) {
    Program help({"--help"});
    // --help prints usage on stdout and exits with 0; a non-numeric port is a usage error, exit
    // status 2.
    EXPECT_EQ(help.ReadLine().rfind("usage: kelbo-sandbox", 0), 0u);
    EXPECT_EQ(help.Wait(), 0);
    Program bad({"--port", "http"});
    EXPECT_EQ(bad.Wait(), 2);
}

}  // namespace
}  // namespace kelbo::sandbox
