#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/cashback/convert_request.h"
#include "browser/services/affiliate_keys.h"
#include "browser/services/keys.h"
#include "browser/services/tcommon.h"
#include "browser/services/tzipfile.h"
#include "common/files.h"
#include "common/http.h"
#include "common/ini.h"
#include "common/text.h"
#include "common/update_fetch.h"
#include "sandbox/gateway.h"
#include "sandbox/sandbox.h"
#include "sandbox/self_signed_site.h"

namespace kelbo::sandbox {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceData = KELBO_SANDBOX_SOURCE_DATA;
const fs::path kBuildData = KELBO_SANDBOX_BUILD_DATA;

std::string ReadText(const fs::path& path) { return ReadWholeFile(path.string()); }

// The configuration the sandbox serves reads, the browser's way, as the plain
// file says, and its keys are the ones the gateway accepts.
TEST(SandboxGeneratedData, AppConfigDeciphersToThePlainValues) {
    IniText plain(ReadText(kSourceData / "config/appkey.plain.ini"));
    std::vector<GatewayApp> apps = ParseApps(ReadText(kSourceData / "gateway/apps.ini"));
    TCommon common("", nullptr);
    common.LoadAppConfig(ReadText(kBuildData / "config/appkey.ini"));
    ASSERT_EQ(common.AppKeys.size(), apps.size());
    for (size_t k = 0; k < apps.size(); ++k) {
        EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[k].AppKey), apps[k].key);
        EXPECT_EQ(TCommon::ServerDecipher(common.AppKeys[k].AppSecret), apps[k].secret);
    }
    EXPECT_FLOAT_EQ(common.ShopFan, 0.3f);
    EXPECT_EQ(common.MyPid, plain.ReadString("appconfig", "MyPid"));
    EXPECT_EQ(common.ShareText, Utf8ToGbk(plain.ReadString("appconfig", "sharetxt")));
    EXPECT_EQ(common.ShortcutUrls[1], plain.ReadString("Urlconfig", "url1"));
}

TEST(SandboxGeneratedData, SettingsArchiveDeciphersToThePlainValues) {
    IniText plain(ReadText(kSourceData / "settings/config.plain.ini"));
    TZipFile zip((kBuildData / "settings/st.dat").string());
    TCommon common("", &zip);
    EXPECT_EQ(common.HomePage, plain.ReadString("config", "HomePage"));
    EXPECT_EQ(common.RenovaUrl, plain.ReadString("config", "RenovaUrl"));
    EXPECT_EQ(common.AppkeyUrl, plain.ReadString("config", "AppkeyUrl"));
    EXPECT_EQ(common.DefaultUrl, plain.ReadString("config", "default"));
    EXPECT_EQ(TCommon::ClientDecipher(common.NickName),
              Utf8ToGbk(plain.ReadString("config", "NickName")));
}

// A sandbox on the built data, the process's HTTP proxy while it lives.
class SandboxAsProxy {
  public:
    SandboxAsProxy() : sandbox_(Options()) {
        const int port = sandbox_.Start(0);
        setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
    }
    ~SandboxAsProxy() { unsetenv("http_proxy"); }

  private:
    static SandboxOptions Options() {
        SandboxOptions options;
        options.dataDir = kBuildData;
        return options;
    }
    Sandbox sandbox_;
};

// The browser's own path on the sandbox as its proxy: settings from st.dat, the
// configuration through the redirect, and a signed lookup whose URL holds a
// blank and raw UTF-8, fetched by the HTTP layer.
TEST(SandboxBrowserSide, LookupThroughTheSandboxAsProxy) {
    SandboxAsProxy sandbox;

    TZipFile zip((kBuildData / "settings/st.dat").string());
    TCommon common("", &zip);
    EXPECT_EQ(http::Get(common.RenovaUrl + "/qzConfig/renova/Beta.txt").body,
              "v2.0 Build 251\n2026-12-01\n");
    std::string redirecting = "http://config.kelbo.com/appkey";
    http::Response config = http::Get(redirecting);
    EXPECT_EQ(config.effectiveUrl, common.AppkeyUrl);
    common.LoadAppConfig(config.body);
    ASSERT_EQ(common.AppKeys.size(), 2u);

    TAffiliateKeys keys;
    std::string url = BuildConvertUrl(common, keys, "520000000004", "2026-03-03 09:05:07");
    ASSERT_NE(url.find(' '), std::string::npos);
    http::Response answer = http::Get(url);
    EXPECT_NE(answer.body.find("<num_iid>520000000004</num_iid>"), std::string::npos)
        << answer.body;
    EXPECT_NE(answer.body.find("<commission>19.90</commission>"), std::string::npos);
}

// Values holding bytes with a meaning in a query reach the gateway as they were
// signed: its signature check passes and it answers with the item.
TEST(SandboxBrowserSide, NicksWithQueryCharactersAreSignedAsReceived) {
    SandboxAsProxy sandbox;

    TCommon common("", nullptr);
    common.LoadAppConfig(ReadText(kBuildData / "config/appkey.ini"));
    ASSERT_FALSE(common.AppKeys.empty());
    TAffiliateKeys keys;
    for (const char* nick : {"a+b", "100%", "%41", "a&b", "x#y", "k=v", "Z#Z#", "a&method=x",
                             "\xE5\x8F\xAF\xE4\xB9\x90 +%&#="}) {
        common.NickName = ClientEncipherText(Utf8ToGbk(nick));
        http::Response answer =
            http::Get(BuildConvertUrl(common, keys, "520000000004", "2026-03-03 09:05:07"));
        EXPECT_NE(answer.body.find("<num_iid>520000000004</num_iid>"), std::string::npos)
            << nick << ": " << answer.body;
    }
}

}  // namespace
}  // namespace kelbo::sandbox

namespace kelbo::sandbox {
namespace {

// Sets an environment variable for as long as it lives, then clears it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

std::string HttpsOf(const std::string& url) {
    return url.rfind("http://", 0) == 0 ? "https://" + url.substr(7) : url;
}

// The services as an operator with TLS publishes them: every site of the
// sandbox behind a certificate from its test CA, reached through the proxy
// by CONNECT. Trusting that CA, the version file, the configuration, a lookup
// and a crash report go through; with the system's store alone, or from a
// server no trusted CA vouches for, the request is refused saying so.
TEST(SandboxBrowserSide, ServicesOverHttpsThroughTheProxy) {
    namespace fs = std::filesystem;
    SandboxOptions options;
    options.dataDir = kBuildData;
    options.tls = true;
    options.crashReportDir =
        fs::temp_directory_path() / ("kelbo-tls-crash-" + std::to_string(getpid()));
    Sandbox sandbox(options);
    const int port = sandbox.Start(0);
    const fs::path authority =
        fs::temp_directory_path() / ("kelbo-test-ca-" + std::to_string(getpid()) + ".pem");
    std::ofstream(authority) << sandbox.TlsAuthorityPem();
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    ScopedEnv proxy("https_proxy", "http://127.0.0.1:" + std::to_string(port));
    TZipFile zip((kBuildData / "settings/st.dat").string());
    TCommon common("", &zip);
    const std::string versionFile = HttpsOf(common.RenovaUrl) + "/qzConfig/renova/Beta.txt";
    {
        ScopedEnv roots("CURL_CA_BUNDLE", authority.string());
        EXPECT_EQ(update::FetchVersionFile(HttpsOf(common.RenovaUrl)),
                  std::optional<std::string>("v2.0 Build 251\n2026-12-01\n"));
        EXPECT_TRUE(update::FetchVersionStatement(HttpsOf(common.RenovaUrl)));
        common.LoadAppConfig(http::Get(HttpsOf(common.AppkeyUrl)).body);
        ASSERT_EQ(common.AppKeys.size(), 2u);
        TAffiliateKeys keys;
        const http::Response answer = http::Get(
            HttpsOf(BuildConvertUrl(common, keys, "520000000004", "2026-03-03 09:05:07")));
        EXPECT_NE(answer.body.find("<num_iid>520000000004</num_iid>"), std::string::npos);
        try {  // the crash address reads what it is sent: this is no report
            http::Post(HttpsOf(common.RenovaUrl) + "/crash", "not a report", "text/plain");
            ADD_FAILURE() << "no report was taken as one";
        } catch (const http::HttpError& e) {
            EXPECT_EQ(e.Status(), 400) << e.what();
        }

        SelfSignedSite unknown;
        try {
            http::Get(unknown.Url());
            ADD_FAILURE() << "a certificate nobody vouches for was accepted";
        } catch (const http::HttpError& e) {
            EXPECT_NE(std::string(e.what()).find("certificate is not trusted"), std::string::npos)
                << e.what();
        }
    }
    try {
        http::Get(versionFile);
        ADD_FAILURE() << "the test CA was trusted without being named";
    } catch (const http::HttpError& e) {
        EXPECT_NE(std::string(e.what()).find("certificate is not trusted"), std::string::npos)
            << e.what();
    }
    fs::remove(authority);
    fs::remove_all(options.crashReportDir);
}

}  // namespace
}  // namespace kelbo::sandbox
