/*
 * Runs the kelbo-tool command line through Tool and checks its exit code, stdout and stderr. The
 * tests cover cipher round trips with a named key and a hex key, the single-value commands,
 * convert-url and sign, usage and input failures, help for every command, and the version line. As
 * the failure cases show, 0 is success, 1 is input the command cannot take, and 2 is a usage
 * error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/program_about.h"
#include "tests/tools/tool_run.h"

namespace kelbo::tool {
namespace {

TEST(KelboTool, CipherRoundTripOnTheTerminalAndRaw) {
    ToolRun enc = Tool({"encipher", "--key", "server", "\xE4\xB8\xAD\xE6\x96\x87 ok"});
    ASSERT_EQ(enc.code, 0) << enc.err;
    // Output ends in a newline, which is cut off before the text is passed back as the argument to
    // decipher.
    ToolRun dec = Tool({"decipher", "--key", "server", enc.out.substr(0, enc.out.size() - 1)});
    EXPECT_EQ(dec.out, "\xE4\xB8\xAD\xE6\x96\x87 ok\n");

    // With --raw, arguments and output use backslash escapes, so this argument carries a zero
    // byte, a high byte and a backslash. The key is lowercase hex here and uppercase for decipher,
    // so both cases must be accepted.
    ToolRun raw =
        Tool({"--raw", "encipher", "--key", "000102030405060708090a0b0c0d0e0f", "a\\x00\\xD6\\\\"});
    ASSERT_EQ(raw.code, 0) << raw.err;
    ToolRun back = Tool({"--raw", "decipher", "--key", "000102030405060708090A0B0C0D0E0F",
                         raw.out.substr(0, raw.out.size() - 1)});
    EXPECT_EQ(back.out, "a\\x00\\xD6\\\\\n");
}

TEST(KelboTool, ValueCommands) {
    // Each case gives the full argument list and the whole expected stdout, newline included. An
    // address with no item id still succeeds and prints an empty line. "--" ends the options, so a
    // negative amount or a parameter starting with & is taken as a value.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"itemid", "http://item.taobao.com/item.htm?id=123456&spm=x"}, "123456\n"},
        {{"itemid", "http://example.com/"}, "\n"},
        {{"cashback", "12.35"}, "3.71\n"},
        {{"cashback", "--ratio", "0.5", "3.33"}, "1.66\n"},
        {{"cashback", "--", "-3.5"}, "-1.05\n"},
        {{"urlencode", "a b"}, "%61+%62\n"},
        {{"urlencode", "\xE4\xB8\xAD"}, "%D6%D0\n"},  // GBK inside
        {{"urldecode", "%D6%D0+x"}, "\xE4\xB8\xAD x\n"},
        {{"--raw", "urldecode", "%00%FF"}, "\\x00\\xFF\n"},
        {{"api-url", "--", "app_key=k", "&v=2.0"},
         "http://gw.api.taobao.com/router/rest?app_key=k&v=2.0\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.code, 0) << c.args[0] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
}

TEST(KelboTool, ConvertUrlKeepsTheNickAsUtf8Bytes) {
    ToolRun r = Tool({"convert-url", "--key", "K", "--secret", "S", "--nick", "\xE5\x8F\xAF",
                      "--item", "123", "--timestamp", "2012-03-03 09:05:07"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The nick is searched for as its raw UTF-8 bytes between the neighbouring parameters, so any
    // re-encoding of it would make the find fail.
    EXPECT_NE(r.out.find("&nick=\xE5\x8F\xAF&num_iids=123&sign="), std::string::npos);
    EXPECT_NE(r.out.find("&timestamp=2012-03-03 09:05:07&v=2.0&outer_code=1\n"), std::string::npos);
    ToolRun sign = Tool({"sign", "--secret", "S", "app_key=K", "&v=2.0"});
    // Only the length of sign's output is checked here, not its value.
    EXPECT_EQ(sign.out.size(), 33u);
}

TEST(KelboTool, FailuresAndUsage) {
    // Each case needs an exact exit code and a piece of stderr. An empty argument list is a usage
    // error, and so is a malformed timestamp.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string errPart;
    } cases[] = {
        {{"urldecode", "%4"}, 1, "Invalid hex digit in URL"},
        {{"decipher", "@@@"}, 1, "Invalid Base64 Character"},
        {{"decipher", "QUJD"}, 1, "Invalid file format"},
        {{}, 2, "usage"},
        {{"nosuch"}, 2, "unknown command"},
        {{"itemid"}, 2, "missing argument"},
        {{"cashback", "-3.5", "x"}, 2, "too many"},
        {{"cashback", "--bogus", "1"}, 2, "unknown option"},
        {{"encipher", "--key", "12", "x"}, 2, "--key"},
        {{"convert-url", "--key", "K"}, 2, "missing option"},
        {{"convert-url", "--key", "K", "--secret", "S", "--nick", "n", "--item", "1", "--timestamp",
          "2012-3-3"},
         2,
         "--timestamp"},
        {{"--raw", "urlencode", "\\q"}, 2, "escape"},
    };
    for (const Case& c : cases) {
        ToolRun r = Tool(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    }
}

TEST(KelboTool, HelpForEveryCommand) {
    ToolRun all = Tool({"--help"});
    EXPECT_EQ(all.code, 0);
    // Every command in AllCommands must appear in the general help and answer its own --help with
    // code 0 and a usage line. A command registered without help text fails here.
    for (const Command& c : AllCommands()) {
        EXPECT_NE(all.out.find(c.name), std::string::npos) << c.name;
        ToolRun one = Tool({c.name, "--help"});
        EXPECT_EQ(one.code, 0) << c.name;
        EXPECT_NE(one.out.find("usage: kelbo-tool"), std::string::npos) << c.name;
        EXPECT_FALSE(c.help.empty()) << c.name;
    }
}

TEST(KelboTool, VersionNamesToolReleaseAndPurpose) {
    for (const auto& args : {std::vector<std::string>{"--version"}, {"--raw", "--version"}}) {
        ToolRun r = Tool(args);
        EXPECT_EQ(r.code, 0);
        // rfind at position 0 tests that the output starts with the tool name and ProgramVersion
        // followed by a newline, both with and without --raw.
        EXPECT_EQ(r.out.rfind(std::string("kelbo-tool ") + ProgramVersion() + "\n", 0), 0u)
            << r.out;
        EXPECT_NE(r.out.find("environment"), std::string::npos) << r.out;
        // The version is printed to stdout alone, with nothing on stderr.
        EXPECT_TRUE(r.err.empty());
    }
}

}  // namespace
}  // namespace kelbo::tool
