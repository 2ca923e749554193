/*
 * Checks the pure decisions made once a download starts: what becomes of the tab and address bar
 * when a navigation turned into a download, the status texts, the quit question, and which partial
 * files a path can leave behind. Each function gets fixed inputs and is compared with literal
 * results, so no browser state is involved.
 */
#include "browser/shell/downloads/logic/download_events.h"

#include <gtest/gtest.h>

using namespace kelbo::shell;

TEST(DownloadStart, TheTabAndTheAddressBarAfterANavigationBecameADownload) {
    struct Case {
        const char* what;
        DownloadOrigin origin;
        bool closeTab;
        bool showCurrentPage;
    };
    // The origin fields are positional. Row by row, a tab is closed only where the first field is
    // true, the third false and the fourth 2. The current page is shown only where the first two
    // fields are true and the last false.
    const Case cases[] = {
        {"a link in the page", {true, true, true, 3, false}, false, true},
        {"a typed address", {true, true, true, 1, false}, false, true},
        {"typing again meanwhile", {true, true, true, 1, true}, false, false},
        {"a link into a new tab", {true, true, false, 2, false}, true, false},
        {"a new tab in the background", {true, false, false, 2, false}, true, false},
        {"the only tab, never shown a page", {true, true, false, 1, false}, false, true},
        {"a tab in the background", {true, false, true, 2, false}, false, false},
        {"no tab (a page gone)", {false, false, false, 2, false}, false, false},
    };
    for (const Case& c : cases) {
        const AfterDownloadStart after = DecideAfterDownloadStart(c.origin);
        EXPECT_EQ(after.closeTab, c.closeTab) << c.what;
        EXPECT_EQ(after.showCurrentPage, c.showCurrentPage) << c.what;
    }
}

TEST(DownloadStart, TheStatusLineNamesTheFile) {
    EXPECT_EQ(DownloadStartedText("报告.pdf", false), "已开始下载“报告.pdf”，进度见下载列表");
    EXPECT_NE(DownloadStartedText("首页.mhtml", true).find("“首页.mhtml”"), std::string::npos);
    EXPECT_EQ(DownloadRefusedText("a.zip", "没有可用的文件名"),
              "无法下载“a.zip”：没有可用的文件名");
}

// QuitQuestion gives no text for zero running downloads, a singular wording for one, and the count
// itself for more.
TEST(DownloadQuit, AskedOnlyWhileSomethingRuns) {
    EXPECT_FALSE(QuitQuestion(0));
    ASSERT_TRUE(QuitQuestion(1));
    EXPECT_NE(QuitQuestion(1)->find("还有一个下载没有完成"), std::string::npos);
    EXPECT_NE(QuitQuestion(3)->find("还有 3 个下载没有完成"), std::string::npos);
}

TEST(DownloadLeftovers, OnlyThePartialFilesOfAnAbsolutePath) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/home/u/Downloads/a.zip",
         {"/home/u/Downloads/a.zip.part", "/home/u/Downloads/a.zip.part.download"}},
        {"/home/u/Downloads/报告 (1).pdf",
         {"/home/u/Downloads/报告 (1).pdf.part", "/home/u/Downloads/报告 (1).pdf.part.download"}},
        {"a.zip", {}},
        {"", {}},
        {"/home/u/Downloads/", {}},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(LeftoverFiles(path), expected) << path;
    }
}
