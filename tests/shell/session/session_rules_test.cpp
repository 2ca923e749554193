/*
 * Checks the session decisions: which saved tabs come back at start, which tabs open at a quit are
 * kept as closed, whether a kept history head is plausible, the navigation buttons' state, what
 * the address bar shows, and when closing several tabs asks first. Each is a pure function
 * compared against literal expectations.
 */
#include "browser/shell/session/logic/session_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

using namespace kelbo::shell;

namespace {

const std::string kFirst = "http://www.kelbo.com/";

}  // namespace

TEST(SessionRules, WhichSavedTabsComeBackAtTheStart) {
    struct Case {
        const char* what;
        bool lastRunQuit;
        bool restoreOnStart;
        std::vector<std::string> saved;
        std::vector<size_t> restored;
    };
    const std::vector<std::string> three = {kFirst, "http://a.example/", "http://b.example/"};
    // After an unclean end the tabs come back regardless of the setting. After a quit they come
    // back only when chosen. The first tab equal to the start page is dropped once; later copies
    // stay. Blank pages are recognised after trimming and ignoring case, and empty ones are never
    // restored.
    const std::vector<Case> cases = {
        {"after a kill, all but the first page", false, false, three, {1, 2}},
        {"after a kill, whatever the choice", false, true, three, {1, 2}},
        {"after a quit, nothing unless chosen", true, false, three, {}},
        {"after a quit, as chosen", true, true, three, {1, 2}},
        {"the first page's address only stands in once",
         false,
         false,
         {kFirst, kFirst, "http://a.example/"},
         {1, 2}},
        {"the first page anywhere in the row", false, false, {"http://a.example/", kFirst}, {0}},
        {"blank and empty tabs never",
         false,
         false,
         {"about:blank", "", " ABOUT:BLANK ", "http://a.example/"},
         {3}},
        {"nothing saved", false, false, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TabsToRestore(c.lastRunQuit, c.restoreOnStart, c.saved, kFirst), c.restored)
            << c.what;
    }
}

TEST(SessionRules, TabsOpenAtAQuitAreKeptAsClosedUnlessTheyComeBackAnyway) {
    const std::vector<std::string> open = {kFirst, "about:blank", "http://a.example/"};
    // With restore off, the open tabs other than the start page and blank pages are kept as
    // closed, here index 2. With restore on they come back anyway, so none are kept.
    EXPECT_EQ(TabsKeptAsClosedAtQuit(false, open, kFirst), std::vector<size_t>{2});
    EXPECT_TRUE(TabsKeptAsClosedAtQuit(true, open, kFirst).empty());
}

TEST(SessionRules, OnlyAPlausibleKeptHistoryGoesToTheEngine) {
    // A head is plausible when the entry count is from 1 to kMaxKeptHistoryEntries and the current
    // index lies in [0, entries).
    const std::vector<std::tuple<int32_t, int32_t, bool>> cases = {
        {1, 0, true},
        {3, 2, true},
        {kMaxKeptHistoryEntries, 0, true},
        {0, 0, false},
        {-1, 0, false},
        {3, 3, false},
        {3, -1, false},
        {kMaxKeptHistoryEntries + 1, 0, false},
        {INT32_MAX, 0, false},
    };
    for (const auto& [entries, current, plausible] : cases) {
        EXPECT_EQ(PlausibleHistoryHead(entries, current), plausible) << entries << " " << current;
    }
}

TEST(SessionRules, NavigationFollowsTheCurrentTabOnly) {
    struct Case {
        std::optional<PageHistory> current;
        NavigationState shown;
    };
    // Without a current tab all three flags are false. With one, the third is true and the first
    // two copy the PageHistory fields.
    const std::vector<Case> cases = {
        {std::nullopt, {false, false, false}},
        {PageHistory{false, false}, {false, false, true}},
        {PageHistory{true, false}, {true, false, true}},
        {PageHistory{false, true}, {false, true, true}},
        {PageHistory{true, true}, {true, true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(NavigationFor(c.current), c.shown);
}

TEST(SessionRules, TheAddressBarKeepsTypingAndShowsBlankPagesEmpty) {
    struct Case {
        std::string address;
        bool typing;
        std::optional<std::string> shown;
    };
    // While the user is typing the result is nullopt, so the bar is left alone. Otherwise
    // about:blank shows as empty.
    const std::vector<Case> cases = {
        {"http://a.example/", false, "http://a.example/"},
        {"about:blank", false, ""},
        {"", false, ""},
        {"http://a.example/", true, std::nullopt},
        {"about:blank", true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressShown(c.address, c.typing), c.shown) << c.address << " " << c.typing;
    }
}

TEST(SessionRules, ClosingSeveralTabsAsksUnlessTheyComeBackOrTheUserSaidNo) {
    // Only a count of at least 2, with the second argument false and the third true, yields the
    // question text.
    EXPECT_EQ(CloseTabsQuestion(5, false, true), "要关闭 5 个标签页吗？");
    EXPECT_EQ(CloseTabsQuestion(2, false, true), "要关闭 2 个标签页吗？");
    EXPECT_EQ(CloseTabsQuestion(1, false, true), std::nullopt);
    EXPECT_EQ(CloseTabsQuestion(0, false, true), std::nullopt);
    EXPECT_EQ(CloseTabsQuestion(5, true, true), std::nullopt);
    EXPECT_EQ(CloseTabsQuestion(5, false, false), std::nullopt);
}
