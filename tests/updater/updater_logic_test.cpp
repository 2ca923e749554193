/*
 * Table-driven tests of the updater's pure logic: splitting and reading the hand-off argument,
 * reading and writing the installed-version record, parsing the version file and its release time,
 * the release floor and refusal rule, the package deadline, progress figures, log lines and
 * failure sentences. Each parameterised suite pairs a case struct with a TEST_P body that checks
 * every field. The plain TESTs loop over inline case arrays and stream the case text as the
 * failure message. Every input is an in-memory string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "common/error.h"
#include "common/text.h"
#include "common/update_contract.h"
#include "updater/failure_reasons.h"
#include "updater/log_lines.h"
#include "updater/progress_figures.h"

namespace kelbo::renova {
using update::HandOff;
using update::ReadHandOffArgument;
using update::SplitHandOff;
namespace {

// One hand-off argument, the tokens SplitHandOff must return for it, and whether
// ReadHandOffArgument accepts it.
struct SplitCase {
    std::string argument;
    std::vector<std::string> tokens;
    bool usable;
};

class HandOffTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(HandOffTable, SplitsAndDecides) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitHandOff(c.argument), c.tokens);
    std::optional<HandOff> handOff = ReadHandOffArgument(c.argument);
    ASSERT_EQ(handOff.has_value(), c.usable);
    if (handOff) {
        // An accepted argument takes the update base from the second token and the browser program
        // from the third; later tokens are ignored, as the four-token case shows.
        EXPECT_EQ(handOff->updateBase, c.tokens[1]);
        EXPECT_EQ(handOff->browserExe, c.tokens[2]);
    }
}

// Splitting is on '|' with no trimming. One trailing empty token is dropped ("x|y|" gives two
// tokens, "|" gives one empty token), inner empty tokens are kept, and an empty argument gives
// none. Acceptance needs an exact first token, with case and spaces counted, and at least three
// tokens. An empty base or an empty program name is still accepted, and high bytes pass through
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOffTable,
    ::testing::Values(
        SplitCase{"kelbo|http://update.kelbo.com|KelboIE.exe",
                  {"kelbo", "http://update.kelbo.com", "KelboIE.exe"},
                  true},
        SplitCase{"kelbo|http://u|KelboIE.exe|extra",
                  {"kelbo", "http://u", "KelboIE.exe", "extra"},
                  true},
        SplitCase{"Kelbo|http://u|KelboIE.exe", {"Kelbo", "http://u", "KelboIE.exe"}, false},
        SplitCase{"kelbo||KelboIE.exe", {"kelbo", "", "KelboIE.exe"}, true},
        SplitCase{"kelbo|http://u|", {"kelbo", "http://u"}, false},
        SplitCase{"kelbo|http://u||", {"kelbo", "http://u", ""}, true}, SplitCase{"|", {""}, false},
        SplitCase{"kelbo", {"kelbo"}, false}, SplitCase{"", {}, false},
        SplitCase{" kelbo | u | b ", {" kelbo ", " u ", " b "}, false},
        SplitCase{"kelbo|http://u/a%20b|\xD0\xC2.exe",
                  {"kelbo", "http://u/a%20b", "\xD0\xC2.exe"},
                  true}));

// The record text, or nullopt for no record at all, with the version and time expected back.
struct InstalledCase {
    std::optional<std::string> betaIni;
    std::string version;
    std::string time;
};

class InstalledVersionTable : public ::testing::TestWithParam<InstalledCase> {};

TEST_P(InstalledVersionTable, ReadsTheRecord) {
    const InstalledCase& c = GetParam();
    update::InstalledVersion installed = update::ReadInstalledVersion(c.betaIni);
    EXPECT_EQ(installed.version, c.version);
    EXPECT_EQ(installed.time, c.time);
}

// Section and key names match without regard to case. A record without the section, or an empty
// one, reads as the fixed default pair, while a missing record reads as empty strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledVersionTable,
    ::testing::Values(InstalledCase{"[Edition]\r\nv=v2.1 Build 300\r\nt=2024-5-6\r\n",
                                    "v2.1 Build 300", "2024-5-6"},
                      InstalledCase{"[EDITION]\r\nV=upper\r\nT=when\r\n", "upper", "when"},
                      InstalledCase{"[Other]\r\nv=x\r\n", "v2.0 Build 250", "2011-9-9"},
                      InstalledCase{"", "v2.0 Build 250", "2011-9-9"},
                      InstalledCase{std::nullopt, "", ""}));

// Only the first two lines count. Lines may end in CRLF, LF or a lone CR, and trailing spaces or
// tabs stay in the values. A file with no second line fails.
TEST(VersionFile, TakesTwoLinesAsTheyAre) {
    auto parsed = update::ParseVersionFile("v2.1 Build 300 \r\n2024-5-6\t\nignored\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->version, "v2.1 Build 300 ");
    EXPECT_EQ(parsed->time, "2024-5-6\t");
    EXPECT_TRUE(update::ParseVersionFile("v\r2024-5-6"));
    EXPECT_FALSE(update::ParseVersionFile("v2.1 Build 300\r\n"));
    EXPECT_FALSE(update::ParseVersionFile(""));
}

// Line 2 goes into "Beta.ini" as it is: only a bounded date is taken.
TEST(VersionFile, SecondLineMustBeAReleaseTime) {
    // Accepted: a four-digit year, month 1 to 12 and day 1 to 31 joined by '-', optionally
    // surrounded by whitespace, optionally followed by HH:MM or HH:MM:SS with two-digit fields.
    // Refused: other separators, a sign, extra fields, trailing words, bad hours, and padding past
    // a length bound (8 characters plus 57 spaces).
    const struct {
        std::string time;
        bool taken;
    } cases[] = {
        {"2024-5-6", true},
        {"2026-12-01", true},
        {" 2024-05-06\t", true},
        {"2024-5-6 13:05", true},
        {"2024-5-6 13:05:59", true},
        {"", false},
        {"t", false},
        {"24-5-6", false},
        {"2024-13-1", false},
        {"2024-0-1", false},
        {"2024-5-32", false},
        {"2024-5-6-7", false},
        {"2024-5-6 25:00", false},
        {"2024-5-6 1:5", false},
        {"2024/5/6", false},
        {"2024-5-6" + std::string(57, ' '), false},
        {"+2024-5-6", false},
        {"2024-5-6 13:05 x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update::IsReleaseTime(c.time), c.taken) << c.time;
        // The same rule holds through ParseVersionFile, which rejects the whole file when its
        // second line is refused.
        EXPECT_EQ(update::ParseVersionFile("B\r\n" + c.time + "\r\n").has_value(), c.taken)
            << c.time;
    }
}

// No program writes a "Beta.ini" its readers refuse.
TEST(VersionRecord, NeverWrittenBeyondWhatIsReadBack) {
    // A time that is too long, a time carrying a line break and an extra key, and a 65-character
    // version each throw KelboError instead of producing a record.
    EXPECT_THROW(update::RecordInstalled(std::nullopt, {"B", std::string(70000, '1'), 2}),
                 KelboError);
    EXPECT_THROW(update::RecordInstalled(std::nullopt, {"B", "2024-5-6\r\nrelease=9", 2}),
                 KelboError);
    EXPECT_THROW(update::RecordInstalled(std::nullopt, {std::string(65, 'v'), "2024-5-6", 2}),
                 KelboError);
    // Other lines that would push it past the readers' bound give way to the record.
    const std::string padded =
        "[Edition]\r\nv=A\r\n; " + std::string(update::kMaxVersionRecordBytes, 'x');
    // The expected text shows the layout: the section, then v, t and release in that order, CRLF
    // endings, and the old v=A replaced.
    const std::string record = update::RecordInstalled(padded, {"B", "2024-5-6", 2});
    EXPECT_EQ(record, "[Edition]\r\nv=B\r\nt=2024-5-6\r\nrelease=2\r\n");
}

TEST(VersionLog, ThreeLinesWithAndWithoutRecord) {
    // Each line is GBK-encoded. With no record, the current version and the time are empty, but
    // the offered version is still named.
    EXPECT_EQ(
        VersionLogLines(update::ReadInstalledVersion("[Edition]\r\nv=A\r\nt=2011-1-1\r\n"), "B"),
        (std::vector<std::string>{Utf8ToGbk("当前版本：A"), Utf8ToGbk("最新版本：B"),
                                  Utf8ToGbk("最后更新时间：2011-1-1")}));
    EXPECT_EQ(VersionLogLines(update::ReadInstalledVersion(std::nullopt), "B"),
              (std::vector<std::string>{Utf8ToGbk("当前版本："), Utf8ToGbk("最新版本：B"),
                                        Utf8ToGbk("最后更新时间：")}));
}

TEST(EntryLogName, BackslashesAndGbk) {
    // Slashes become backslashes and the name is converted to GBK; plain ASCII passes through
    // unchanged.
    EXPECT_EQ(EntryLogName("skin/new/按钮.png"), Utf8ToGbk("skin\\new\\按钮.png"));
    EXPECT_EQ(EntryLogName("KelboIE"), "KelboIE");
}

struct ProgressCase {
    uint64_t received;
    uint64_t expected;
    int barMaximum;
    int barPosition;
    std::string label;
};

class ProgressTable : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTable, Figures) {
    const ProgressCase& c = GetParam();
    ProgressFigures figures = ComputeProgress(c.received, c.expected);
    EXPECT_EQ(figures.barMaximum, c.barMaximum);
    EXPECT_EQ(figures.barPosition, c.barPosition);
    EXPECT_EQ(figures.label, c.label);
}

// The label shows each side as whole KB, rounded down, so 1023 bytes is 0KB. The bar maximum is
// expected/102400 rounded down with a floor of 1 (2097152 gives 20), and the position is
// received/102400 (358400 gives 3). An unknown size of 0 keeps the bar at 0 of 1.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressTable,
                         ::testing::Values(ProgressCase{358400, 2097152, 20, 3, "350KB /2048KB"},
                                           ProgressCase{1023, 1023, 1, 0, "0KB /0KB"},
                                           ProgressCase{102399, 102400, 1, 0, "99KB /100KB"},
                                           ProgressCase{102400, 102400, 1, 1, "100KB /100KB"},
                                           ProgressCase{5000, 0, 1, 0, "4KB /0KB"},
                                           ProgressCase{512000, 0, 1, 0, "500KB /0KB"},
                                           ProgressCase{209715200, 209715200, 2048, 2048,
                                                        "204800KB /204800KB"}));

// The installed release as Beta.ini records it: a number or 0, never a guess.
TEST(InstalledRelease, ReadFromTheRecord) {
    // A missing key reads as 0 and counts as readable. Key case and surrounding spaces are
    // ignored. A sign, trailing letters, non-digits or a value beyond 64 bits read as 0 and set
    // releaseUnreadable.
    const struct {
        const char* ini;
        uint64_t release;
        bool unreadable;
    } cases[] = {
        {"[Edition]\r\nv=A\r\n", 0, false},
        {"[Edition]\r\nv=A\r\nrelease=7\r\n", 7, false},
        {"[edition]\r\nRELEASE= 12 \r\n", 12, false},
        {"[Edition]\r\nrelease=-3\r\n", 0, true},
        {"[Edition]\r\nrelease=7x\r\n", 0, true},
        {"[Edition]\r\nrelease=abc\r\n", 0, true},
        {"[Edition]\r\nrelease=99999999999999999999\r\n", 0, true},
    };
    for (const auto& c : cases) {
        const update::InstalledVersion installed = update::ReadInstalledVersion(std::string(c.ini));
        EXPECT_EQ(installed.release, c.release) << c.ini;
        EXPECT_EQ(installed.releaseUnreadable, c.unreadable) << c.ini;
    }
    // Round trip: writing release 4 over a record holding 3 reads back as 4.
    EXPECT_EQ(update::ReadInstalledVersion(
                  update::RecordInstalled(std::string("[Edition]\r\nrelease=3\r\n"),
                                          {"B", "2024-5-6", 4}))
                  .release,
              4u);
}

// The floor an offered release must pass is renova's own record; "Beta.ini"'s
// release counts only where that record is missing.
TEST(InstalledRelease, FloorIsRenovasOwnRecord) {
    const auto installed = [](const char* ini) {
        return update::ReadInstalledVersion(std::string("[Edition]\r\n") + ini);
    };
    // When the second argument is present (7), it wins over a record value that is unreadable,
    // lower, higher or very large. With nullopt, the record's release is used, or 0 when there is
    // no key.
    EXPECT_EQ(update::ReleaseFloor(installed("release=abc"), 7), 7u);
    EXPECT_EQ(update::ReleaseFloor(installed("release=2"), 7), 7u);
    EXPECT_EQ(update::ReleaseFloor(installed("release=9"), 7), 7u);
    EXPECT_EQ(update::ReleaseFloor(installed("release=999999999999999999"), 7), 7u);
    EXPECT_EQ(update::ReleaseFloor(installed("release=9"), std::nullopt), 9u);
    EXPECT_EQ(update::ReleaseFloor(installed(""), std::nullopt), 0u);
}

TEST(InstalledRelease, OnlyAGreaterNumberReplacesIt) {
    // An offered release must be strictly greater than the floor: equal and lower are refused, so
    // at floor 0 release 1 passes.
    EXPECT_FALSE(update::RefuseRelease(8, 7));
    EXPECT_TRUE(update::RefuseRelease(7, 7));
    EXPECT_TRUE(update::RefuseRelease(6, 7));
    EXPECT_TRUE(update::RefuseRelease(0, 0));  // unnumbered signatures never install
    EXPECT_FALSE(update::RefuseRelease(1, 0));
}

TEST(PackageDeadline, AllowsAtLeast32KBPerSecondAfterTwoMinutes) {
    // The deadline is 120 seconds plus one second per 32 KiB, so 3276800 bytes gives 120 + 100 =
    // 220. By the last case, kMaxPackageBytes works out to 32768 units of 32 KiB.
    EXPECT_EQ(update::PackageDeadlineSeconds(0), 120);
    EXPECT_EQ(update::PackageDeadlineSeconds(32 * 1024 * 100), 220);
    EXPECT_EQ(update::PackageDeadlineSeconds(update::kMaxPackageBytes), 120 + 32768);
}

// What the window tells the user about a failure: a Chinese sentence of its
// own for every kind, which the GBK log can hold.
TEST(FailureSentence, ChineseAndDistinctForEveryKind) {
    // The test covers only the kinds named in this list; a kind left out goes unchecked.
    const FailureKind kinds[] = {FailureKind::Network,        FailureKind::TimedOut,
                                 FailureKind::ServerRefused,  FailureKind::DiskFull,
                                 FailureKind::WriteRefused,   FailureKind::TooLarge,
                                 FailureKind::BadSignature,   FailureKind::OlderRelease,
                                 FailureKind::ArchiveDamaged, FailureKind::Other};
    std::set<std::string_view> seen;
    for (FailureKind kind : kinds) {
        const std::string_view sentence = FailureSentence(kind);
        SCOPED_TRACE(std::string(sentence));
        // Each sentence must differ from all earlier ones, contain no ASCII letter, end with the
        // ideographic full stop (three bytes in UTF-8), and come back unchanged from GBK through
        // LogText.
        EXPECT_TRUE(seen.insert(sentence).second) << "said twice";
        EXPECT_TRUE(std::none_of(sentence.begin(), sentence.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c));
        })) << "English in a Chinese sentence";
        EXPECT_TRUE(sentence.size() > 3 && sentence.substr(sentence.size() - 3) == "。");
        EXPECT_EQ(GbkToUtf8(LogText(sentence)), sentence);
    }
}

}  // namespace
}  // namespace kelbo::renova
