/*
 * Checks how download names and places are chosen and shown. Folder choice, name cleaning, clash
 * numbering, progress text, the speed meter and saved-page names are each fed literal inputs.
 * FreeFileName is driven by a caller-given predicate that says whether a name is taken, here
 * backed by a std::set or a lambda.
 */
#include "browser/shell/downloads/logic/download_names.h"

#include <gtest/gtest.h>

#include <set>

using namespace kelbo::shell;

TEST(DownloadFolder, EnvironmentThenDesktopAnswerThenHomeDownloads) {
    struct Case {
        const char* environment;
        const char* answer;
        const char* expected;
    };
    // Each case has three inputs: the environment value, the desktop program's printed answer, and
    // the home. An environment value is used only when absolute, with its trailing slash dropped.
    // Otherwise an absolute answer, trimmed of its newline, is used unless it is the home itself.
    // Everything else falls back to home plus Downloads.
    const Case cases[] = {
        {"/data/dl", "/home/u/Descargas\n", "/data/dl"},
        {"/data/dl/", "", "/data/dl"},
        {"relative/dl", "/home/u/Descargas\n", "/home/u/Descargas"},
        {"", "/home/u/Descargas\n", "/home/u/Descargas"},
        {"", "/home/u\n", "/home/u/Downloads"},   // nothing configured
        {"", "/home/u/\n", "/home/u/Downloads"},  // nothing configured
        {"", "", "/home/u/Downloads"},            // no such program
        {"", "Descargas\n", "/home/u/Downloads"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseDownloadFolder(c.environment, c.answer, "/home/u"), c.expected)
            << c.environment << " | " << c.answer;
    }
}

// Cleaning keeps only the last path component for either slash kind and strips leading dots.
// Control bytes become underscores, and trailing dots and spaces go. A name left empty becomes
// "download".
TEST(DownloadNames, SuggestedNamesAreMadeSafe) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"..", "download"},
        {"", "download"},
        {".bashrc", "bashrc"},
        {"a\nb\x01.txt", "a_b_.txt"},
        {"name. . ", "name"},
        {"报告.pdf", "报告.pdf"},
        // Invisible characters go, so the name reads as what it is.
        {"photo\u202Egpj.exe", "photogpj.exe"},
        {"\u2067a\u2069\u200B.txt\uFEFF", "a.txt"},
        {"\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2068", "download"},
        {"x\u00AD\u2060\u2064y\U000E0041\U000E007F\uFE0F\u0085.pdf", "xy.pdf"},
        {".\u200B.\u202Ebashrc", "bashrc"},
        {"e\u0301\u200D\u4E2D.txt", "e\u0301\u4E2D.txt"},  // marks that show stay
        {"bad\xFF\xE2\x80.txt", "bad\xFF\xE2\x80.txt"},    // not UTF-8: as it came
    };
    for (const auto& [suggested, expected] : cases) {
        EXPECT_EQ(SafeFileName(suggested), expected) << suggested;
    }
}

TEST(DownloadNames, LongNamesAreCutOnACharacterKeepingTheExtension) {
    std::string longName;
    // The name is 300 bytes plus ".pdf", over the 200-byte cap. 196 bytes remain for the stem, so
    // 65 whole characters (195 bytes) are kept before the extension.
    for (int i = 0; i < 100; ++i) longName += "报";  // 3 bytes each
    const std::string safe = SafeFileName(longName + ".pdf");
    EXPECT_LE(safe.size(), 200u);
    EXPECT_TRUE(safe.ends_with("报.pdf")) << safe;

    // Bytes that are no UTF-8 are cut where they stand, not back to nothing.
    const std::string notUtf8 = "\xE6" + std::string(300, '\xA2') + ".ext";
    // The input is 305 bytes. The result is 1 + 195 + 4 = 200 bytes: invalid bytes are cut by
    // count, not rolled back to a character start.
    EXPECT_EQ(SafeFileName(notUtf8), "\xE6" + std::string(195, '\xA2') + ".ext");
}

TEST(DownloadNames, ClashesGetTheFirstFreeNumber) {
    const std::pair<std::string, std::string> numbered[] = {
        {"report.pdf", "report (2).pdf"},
        {"archive.tar.gz", "archive (2).tar.gz"},
        {"README", "README (2)"},
        {"v1.2.zip", "v1.2 (2).zip"},
    };
    for (const auto& [name, expected] : numbered) EXPECT_EQ(NumberedFileName(name, 2), expected);

    // "a (3).txt" being taken does not matter: the lowest free number wins. A predicate that
    // refuses every name makes FreeFileName give up with nullopt rather than loop forever.
    std::set<std::string> files{"a.txt", "a (1).txt", "a (3).txt"};
    const auto taken = [&](const std::string& name) { return files.count(name) > 0; };
    EXPECT_EQ(FreeFileName("a.txt", taken), "a (2).txt");
    EXPECT_EQ(FreeFileName("b.txt", taken), "b.txt");
    EXPECT_EQ(FreeFileName("c.txt", [](const std::string&) { return true; }), std::nullopt);
}

TEST(DownloadProgress, TextAndSpeed) {
    EXPECT_EQ(ProgressText(512, 0, 0), "512 B, 0 B/s");
    // Sizes use 1024 steps: 1536 × 1024 bytes prints as 1.5 MB. A zero total drops the "/ total"
    // part.
    EXPECT_EQ(ProgressText(300 * 1024, 1536 * 1024, 120 * 1024), "300 KB / 1.5 MB, 120 KB/s");

    SpeedMeter meter;
    EXPECT_EQ(meter.BytesPerSecond(), 0);
    meter.Add(0, 0);
    // The numbers read as milliseconds and a running byte count: 100000 bytes over 2000 ms gives
    // 50000 per second.
    meter.Add(1000, 50000);
    meter.Add(2000, 100000);
    EXPECT_EQ(meter.BytesPerSecond(), 50000);
    // Only the last seconds count: a stall shows as a falling speed.
    meter.Add(6000, 100000);
    meter.Add(7000, 100000);
    EXPECT_EQ(meter.BytesPerSecond(), 0);
}

TEST(DownloadNames, ASavedPageIsNamedAfterItsTitle) {
    const std::string longTitle(300, 'x');
    struct Case {
        std::string title;
        std::string host;
        std::string expected;
    };
    // A title is cleaned like a file name, with slashes turned into underscores. A blank title
    // falls back to the host, and no usable title or host falls back to "page". A 300-character
    // title keeps 194 characters so that it reaches 200 bytes with ".mhtml".
    const Case cases[] = {
        {"Kelbo 返利网 - 首页", "www.kelbo.com", "Kelbo 返利网 - 首页.mhtml"},
        {"A/B 测试\\报告", "x.com", "A_B 测试_报告.mhtml"},
        {"  ", "www.kelbo.com", "www.kelbo.com.mhtml"},
        {"", "", "page.mhtml"},
        {"..", "", "page.mhtml"},
        {".hidden\u202Etxt", "", "hiddentxt.mhtml"},
        {longTitle, "", std::string(200 - 6, 'x') + ".mhtml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SavedPageFileName(c.title, c.host), c.expected) << c.title;
    }
}
