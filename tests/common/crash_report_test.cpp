/*
 * Tests ParseReport, the reader of the text crash report format. A full sample, kGood, is read
 * field by field, and the same sample cut short still reads but is marked incomplete. Malformed
 * variants, most made from kGood by Replaced swapping one piece of text, must each throw
 * KelboError.
 */
#include "common/crash_report.h"

#include <gtest/gtest.h>

#include <string>

#include "common/error.h"

namespace {

using kelbo::crash::ParseReport;

// The sample has a header, one key and value per line, frames and modules where "-" stands for an
// absent module or build id, an unknown field the parser must step over, a log line with non-ASCII
// text, and the "end" line that marks the report complete.
const std::string kGood =
    "KelboIE crash report 1\n"
    "program KelboIE\n"
    "version 2.0\n"
    "release v2.0 Build 251 release 3\n"
    "time 1765650000\n"
    "pid 100\n"
    "thread 101\n"
    "signal 11 SIGSEGV\n"
    "code 1\n"
    "address 0x0\n"
    "frame 0 0x55d0c1a2b123 KelboIE 0x1a2b123 0a1b2c3d\n"
    "frame 1 0x7f0000001000 - 0x7f0000001000 -\n"
    "module 0x55d0c0000000 0a1b2c3d KelboIE\n"
    "module 0x7f0000000000 - libQt6 Core.so.6\n"
    "future-field whatever it holds\n"
    "log 2026-01-01 kelbo.browser: 上次 line\n"
    "end\n";

TEST(CrashReport, ReadsEveryField) {
    const kelbo::crash::Report report = ParseReport(kGood);
    EXPECT_EQ(report.program, "KelboIE");
    EXPECT_EQ(report.version, "2.0");
    EXPECT_EQ(report.release, "v2.0 Build 251 release 3");
    EXPECT_EQ(report.time, 1765650000);
    EXPECT_EQ(report.thread, 101);
    EXPECT_EQ(report.signal, 11);
    EXPECT_EQ(report.signalName, "SIGSEGV");
    ASSERT_EQ(report.frames.size(), 2u);
    EXPECT_EQ(report.frames[0].pc, 0x55d0c1a2b123u);
    EXPECT_EQ(report.frames[0].module, "KelboIE");
    EXPECT_EQ(report.frames[0].offset, 0x1a2b123u);
    EXPECT_EQ(report.frames[0].buildId, "0a1b2c3d");
    EXPECT_EQ(report.frames[1].module, "");
    EXPECT_EQ(report.frames[1].buildId, "");
    ASSERT_EQ(report.modules.size(), 2u);
    EXPECT_EQ(report.modules[1].name, "libQt6 Core.so.6");
    ASSERT_EQ(report.logLines.size(), 1u);
    EXPECT_EQ(report.logLines[0], "2026-01-01 kelbo.browser: 上次 line");
    EXPECT_TRUE(report.complete);
}

TEST(CrashReport, AReportCutShortStillReads) {
    // Cutting at the first "module" keeps both frames but drops the modules, the log line and
    // "end", so the parse succeeds with complete still false.
    const std::string cut = kGood.substr(0, kGood.find("module"));
    const kelbo::crash::Report report = ParseReport(cut);
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(report.frames.size(), 2u);
}

// Replaces only the first occurrence of line in kGood. If line is not there, find gives npos and
// std::string::replace throws out_of_range, so every pattern must occur in kGood.
std::string Replaced(const std::string& line, const std::string& with) {
    std::string text = kGood;
    const size_t at = text.find(line);
    return text.replace(at, line.size(), with);
}

// Built here: manyFrames holds frames numbered 0 through 256, 257 in all; tooLarge adds 256 KiB
// after a valid report; longLine pads one line with 5000 blanks.
TEST(CrashReport, RefusesWhatIsNotAReport) {
    const std::string manyFrames = [] {
        std::string text = "KelboIE crash report 1\nsignal 6 SIGABRT\n";
        for (int i = 0; i <= 256; ++i) text += "frame " + std::to_string(i) + " 0x1 - 0x1 -\n";
        return text;
    }();
    const std::string tooLarge = kGood + std::string(256 * 1024, 'x');
    const std::string longLine = Replaced("code 1", "code 1" + std::string(5000, ' '));
    const std::string cases[] = {
        "",
        "KelboIE crash report 2\nsignal 11 SIGSEGV\n",
        "KelboIE crash report 1\nprogram KelboIE\n",  // no signal
        Replaced("frame 1 ", "frame 2 "),             // out of order
        Replaced("0x55d0c1a2b123", "55d0c1a2b123"),   // no 0x
        Replaced("0a1b2c3d\nframe", "0A1B\nframe"),   // upper case
        Replaced("0a1b2c3d\nframe", "abc\nframe"),    // odd length
        Replaced("0a1b2c3d KelboIE", std::string(130, 'a') + " KelboIE"),
        Replaced("signal 11 SIGSEGV", "signal eleven SIGSEGV"),
        Replaced("signal 11 SIGSEGV", "signal 99999999999 SIGSEGV"),
        Replaced("code 1", "code 1 2"),
        Replaced("module 0x7f0000000000 - libQt6 Core.so.6", "module 0x7f0000000000 -"),
        kGood + "log after the end\n",
        manyFrames,
        tooLarge,
        longLine,
    };
    for (const std::string& text : cases) {
        // Only the first 200 characters go into the failure message, so the 256 KiB case stays
        // readable.
        EXPECT_THROW(ParseReport(text), kelbo::KelboError) << text.substr(0, 200);
    }
}

}  // namespace
