// kelbo-tool make-package and handoff, checked with 7z and unzip.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/tools/tool_run.h"
#include "tests/updater/test_support.h"

namespace kelbo::tool {
namespace {

using test::Quote;
using test::RunShell;
using test::Snapshot;
using test::TempDir;
using test::WriteFile;

std::string Capture(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

TEST(HandOffCommand, PrintsTokensAndJudgesThem) {
    struct Case {
        std::string argument;
        std::string out;
        int code;
    } cases[] = {
        {"kelbo|http://update.kelbo.com|KelboIE|x", "kelbo\nhttp://update.kelbo.com\nKelboIE\nx\n",
         0},
        {"kelbo||KelboIE", "kelbo\n\nKelboIE\n", 0},
        {"kelbo|http://u|", "kelbo\nhttp://u\n", 1},
        {"Kelbo|u|b", "Kelbo\nu\nb\n", 1},
    };
    for (const Case& c : cases) {
        ToolRun r = Tool({"handoff", c.argument});
        EXPECT_EQ(r.code, c.code) << c.argument;
        EXPECT_EQ(r.out, c.out) << c.argument;
    }
}

class MakePackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(release_.Path() / "KelboIE", "browser", 0755);
        WriteFile(release_.Path() / "皮肤" / "按钮.png", "png");
        std::filesystem::create_directories(release_.Path() / "plugins");
    }
    std::string Package() const { return (work_.Path() / "renova.zip").string(); }

    TempDir release_;
    TempDir work_;
    TempDir out_;
};

TEST_F(MakePackageTest, AesByDefaultReadBy7z) {
    ToolRun r = Tool({"make-package", "--out", Package(), release_.Path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string listing = Capture("7z l -slt -pplumvine " + Quote(Package()));
    EXPECT_NE(listing.find("AES-256"), std::string::npos) << listing;
    RunShell("7z x -y -pplumvine -o" + Quote(out_.Path().string()) + " " + Quote(Package()));
    EXPECT_EQ(Snapshot(out_.Path()), Snapshot(release_.Path()));
    EXPECT_NE(std::system(("7z t -pwrong " + Quote(Package()) + " >/dev/null 2>&1").c_str()), 0);
}

TEST_F(MakePackageTest, ZipCryptoReadByUnzip) {
    ToolRun r = Tool({"make-package", "--zipcrypto", "--out", Package(), release_.Path().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    RunShell("unzip -P plumvine " + Quote(Package()) + " -d " + Quote(out_.Path().string()));
    EXPECT_EQ(Snapshot(out_.Path()), Snapshot(release_.Path()));
}

TEST_F(MakePackageTest, MissingFolderFails) {
    ToolRun r = Tool({"make-package", "--out", Package(), (work_.Path() / "none").string()});
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(std::filesystem::exists(Package()));
}

}  // namespace
}  // namespace kelbo::tool
