/*
 * Checks AnswerAboutSwitch and HelpText on one fixed ProgramAbout. An answer comes only when the
 * arguments are exactly one of --version, --help or -h, with the long switches spelled with two
 * dashes and in lower case. The help text puts usage, purpose and the environment variables in one
 * aligned table, or a sentence saying there are none.
 */
#include "common/program_about.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

const ProgramAbout kAbout{"demo",
                          "Does one thing well.",
                          "usage: demo [--version | --help]",
                          {{"http_proxy", "proxy"}, {"DEMO_LONG_NAME", "something"}}};

TEST(ProgramAbout, AnswersOnlyALoneSwitch) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> answer;
    };
    const std::string version =
        std::string("demo ") + ProgramVersion() + "\nDoes one thing well.\n";
    const Case cases[] = {
        {{"--version"}, version},
        {{"--help"}, HelpText(kAbout)},
        {{"-h"}, HelpText(kAbout)},
        {{}, std::nullopt},
        {{"kelbo|http://update.kelbo.com|KelboIE"}, std::nullopt},  // renova's hand-off
        {{"--version", "x"}, std::nullopt},
        {{"-version"}, std::nullopt},
        {{"--VERSION"}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerAboutSwitch(kAbout, c.args), c.answer) << testing::PrintToString(c.args);
    }
}

TEST(ProgramAbout, HelpListsUsagePurposeAndEveryVariableAligned) {
    // Each variable name is padded to the length of the longest, DEMO_LONG_NAME at 14 characters,
    // plus two blanks; so http_proxy, at 10 characters, is followed by six blanks.
    EXPECT_EQ(HelpText(kAbout),
              "usage: demo [--version | --help]\n\n"
              "Does one thing well.\n\n"
              "Environment variables:\n"
              "  http_proxy      proxy\n"
              "  DEMO_LONG_NAME  something\n");
    ProgramAbout quiet = kAbout;
    quiet.environment.clear();
    EXPECT_NE(HelpText(quiet).find("reads no environment variables"), std::string::npos);
}

}  // namespace
}  // namespace kelbo
