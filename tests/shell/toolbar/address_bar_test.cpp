/*
 * Tests the address bar's pure logic: reading typed history, filling the drop-down list as text is
 * typed, inline completion, deciding what Go does with the typed text, and adding a search row
 * above the list. Each helper takes the history lists and the typed text and returns a value. That
 * is an AddressListState (items, rows to show, whether the list opens) or an AddressCompletion
 * (text shown, address to go to); nothing is kept between calls. TextToGo uses a completion only
 * while the box still holds its text.
 */
#include "browser/shell/toolbar/logic/address_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/text.h"

using namespace kelbo::shell;
using List = std::vector<std::string>;

namespace {

// Thirteen entries, one address twice and nine a.example rows, more than the eight rows the list
// shows.
const List kHistory = {"http://www.taobao.com/", "http://item.taobao.com/item.htm?id=1",
                       "https://www.jd.com/",    "http://www.taobao.com/",
                       "http://a.example/1",     "http://a.example/2",
                       "http://a.example/3",     "http://a.example/4",
                       "http://a.example/5",     "http://a.example/6",
                       "http://a.example/7",     "http://a.example/8",
                       "http://a.example/9"};

}  // namespace

TEST(LoadTypedUrls, TrimsAndKeepsOnlyHttpEntriesInOrder) {
    EXPECT_EQ(TypedHistoryFrom({" http://b.example/ \t", "ftp://x", "www.c.example", "",
                                "HTTP://upper.example", "https://s.example", "http://b.example/"}),
              (List{"http://b.example/", "https://s.example", "http://b.example/"}));
}

TEST(AddressKeyUp, FiltersOpensOrFallsBackToTheWholeHistory) {
    struct Case {
        std::string typed;
        List items;
        int count;
        bool open;
    };
    const List all = kHistory;
    // A match is a case-sensitive substring test on the trimmed text, in history order with
    // duplicates; dropDownCount is the matches capped at 8. With no match, or blank text, the
    // whole history comes back with 8 rows and the list stays closed.
    const std::vector<Case> cases = {
        {"taobao", {kHistory[0], kHistory[1], kHistory[3]}, 3, true},
        {"  jd.com ", {"https://www.jd.com/"}, 1, true},
        {"a.example", List(kHistory.begin() + 4, kHistory.end()), 8, true},  // 9 rows, 8 shown
        {"example/7", {"http://a.example/7"}, 1, true},
        {"TAOBAO", all, 8, false},  // case-sensitive: no match, whole list, closed
        {"nothing", all, 8, false},
        {"", all, 8, false},
        {"   ", all, 8, false},
    };
    for (const Case& c : cases) {
        const AddressListState state = AddressKeyUp(kHistory, c.typed);
        EXPECT_EQ(state.items, c.items) << "typed: " << c.typed;
        EXPECT_EQ(state.dropDownCount, c.count) << "typed: " << c.typed;
        EXPECT_EQ(state.open, c.open) << "typed: " << c.typed;
    }
}

TEST(AddressKeyUp, EmptyHistoryStaysEmpty) {
    // An empty history gives no rows whatever is typed, and the list stays closed.
    const AddressListState state = AddressKeyUp({}, "taobao");
    EXPECT_TRUE(state.items.empty());
    EXPECT_FALSE(state.open);
}

TEST(InlineCompletion, FirstEntryThatBeginsWithTheTypedText) {
    // "\xB0\x61" is one double-byte character whose second byte reads as 'a'.
    const List history = {"http://www.taobao.com/", "http://item.taobao.com/item.htm?id=1",
                          "https://www.jd.com/", "http://\xB0\x61.cn/", "http://www.TAOBAO.com/x"};
    // The first entry whose beginning equals the typed text is returned whole. ASCII letters are
    // compared without case, but the bytes of a double-byte character are compared exactly. Empty
    // text, or text longer than every entry, gives nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"h", "http://www.taobao.com/"},  // the first of many, in history order
        {"http://i", "http://item.taobao.com/item.htm?id=1"},
        {"HTTPS://WWW", "https://www.jd.com/"},  // letters in either case
        {"http://www.taobao.com/", "http://www.taobao.com/"},
        {"http://www.taobao.com/x", "http://www.TAOBAO.com/x"},
        {"http://\xB0\x61", "http://\xB0\x61.cn/"},
        {"http://\xB0\x41", std::nullopt},  // another character, not another case
        {"taobao", std::nullopt},           // only the beginning counts
        {"http://www.taobao.com/xy", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [typed, completed] : cases) {
        EXPECT_EQ(InlineCompletion(history, typed), completed) << "typed: " << typed;
    }
    EXPECT_EQ(InlineCompletion({}, "http"), std::nullopt);
}

TEST(DecideGo, Table) {
    struct Case {
        std::string typed;
        std::string current;
        bool hasBrowser;
        GoAction action;
        std::string address;
    };
    const std::vector<Case> cases = {
        {"www.jd.com", "http://a.example/", true, GoAction::Navigate, "http://www.jd.com"},
        {"  http://www.jd.com/  ", "http://a.example/", true, GoAction::Navigate,
         "http://www.jd.com/"},
        // A typed scheme is kept, in either case.
        {"https://www.jd.com/", "http://a.example/", true, GoAction::Navigate,
         "https://www.jd.com/"},
        // Words are searched for; a blank text does nothing.
        {"see http://x.example", "http://a.example/", true, GoAction::Navigate,
         "http://www.kelbo.com/"
         "list.php?q=%73%65%65+%68%74%74%70%3A%2F%2F%78%2E%65%78%61%6D%70%6C%65"},
        {"red dress", "", false, GoAction::OpenTab,
         "http://www.kelbo.com/list.php?q=%72%65%64+%64%72%65%73%73"},
        {"", "http://a.example/", true, GoAction::None, ""},
        {"http://a.example/", " http://a.example/ ", true, GoAction::Refresh, "http://a.example/"},
        {"HTTP://a.example/", "http://a.example/", true, GoAction::Navigate, "HTTP://a.example/"},
        {"www.jd.com", "  ", true, GoAction::OpenTab, "http://www.jd.com"},
        // No tab left: the address opens in a new one; nothing typed does nothing.
        {"www.jd.com", "", false, GoAction::OpenTab, "http://www.jd.com"},
        {"  ", "", false, GoAction::None, ""},
    };
    for (const Case& c : cases) {
        const GoDecision go = DecideGo(c.typed, c.current, c.hasBrowser);
        EXPECT_EQ(go.action, c.action) << "typed: " << c.typed;
        EXPECT_EQ(go.address, c.address) << "typed: " << c.typed;
    }
}

// The four-list AddressKeyUp joins own history, most-used addresses and typed addresses, each
// address once.
TEST(AddressKeyUp, OwnHistoryFirstThenTheTypedAddressesEachOnce) {
    // Own entries as the store gives them (the text in the address or the
    // title): typed and most visited first.
    const List own = {"http://www.kelbo.com/user/login.php", "https://www.taobao.com/",
                      "http://item.taobao.com/item.htm?id=1", "http://search.kelbo.com/taobao"};
    const List frequent = {"https://www.taobao.com/", "http://www.kelbo.com/"};
    const List typed = {"http://www.taobao.com/", "https://www.taobao.com/", "http://a.example/1"};
    List many;
    for (int i = 0; i < 12; ++i) many.push_back("http://m.example/" + std::to_string(i));
    struct Case {
        const char* name;
        List own;
        std::string typed;
        List items;
        int count;
        bool open;
    };
    // Own entries come as the store matched them and are not filtered again; login.php stays for
    // "taobao". Those whose address begins with the text come first, then the rest, cut to eight.
    // Typed addresses containing the text follow unless already listed. With no rows, or blank
    // text, the list is the most-used then the typed addresses, each once, closed, with 8 rows.
    const std::vector<Case> cases = {
        {"an address beginning with the text goes before one that only contains it",
         own,
         "taobao",
         {"https://www.taobao.com/", "http://www.kelbo.com/user/login.php",
          "http://item.taobao.com/item.htm?id=1", "http://search.kelbo.com/taobao",
          "http://www.taobao.com/"},
         5,
         true},
        {"the beginning counts with or without scheme and www.",
         own,
         "item.",
         {"http://item.taobao.com/item.htm?id=1", "http://www.kelbo.com/user/login.php",
          "https://www.taobao.com/", "http://search.kelbo.com/taobao"},
         4,
         true},
        {"own rows are at most eight, the typed ones follow",
         many,
         "example",
         {many[0], many[1], many[2], many[3], many[4], many[5], many[6], many[7],
          "http://a.example/1"},
         8,
         true},
        {"no own history: the typed addresses alone",
         {},
         "a.example",
         {"http://a.example/1"},
         1,
         true},
        {"nothing matches: the most used and every typed address, closed",
         {},
         "zzz",
         {"https://www.taobao.com/", "http://www.kelbo.com/", "http://www.taobao.com/",
          "http://a.example/1"},
         8,
         false},
        {"an empty text matches nothing",
         own,
         "  ",
         {"https://www.taobao.com/", "http://www.kelbo.com/", "http://www.taobao.com/",
          "http://a.example/1"},
         8,
         false},
    };
    for (const Case& c : cases) {
        const AddressListState state = AddressKeyUp(c.own, frequent, typed, c.typed);
        EXPECT_EQ(state.items, c.items) << c.name;
        EXPECT_EQ(state.dropDownCount, c.count) << c.name;
        EXPECT_EQ(state.open, c.open) << c.name;
    }
}

TEST(CompleteAddress, OwnEntriesFromAnyBeginningThenTheTypedAddresses) {
    const List own = {"https://www.kelbo.com/read.php?id=29", "http://Item.taobao.com/x",
                      "file:///home/a/page.html"};
    const List typed = {"http://www.jd.com/", "http://kelbo.example/"};
    struct Case {
        std::string typed;
        std::optional<AddressCompletion> completion;
    };
    const std::vector<Case> cases = {
        {"https://www.k", AddressCompletion{own[0], own[0]}},
        {"www.kel", AddressCompletion{"www.kelbo.com/read.php?id=29", own[0]}},
        {"kel", AddressCompletion{"kelbo.com/read.php?id=29", own[0]}},
        {"KELBO.COM/R", AddressCompletion{"kelbo.com/read.php?id=29", own[0]}},
        {"item", AddressCompletion{"Item.taobao.com/x", own[1]}},
        {"file:///h", AddressCompletion{"file:///home/", "file:///home/"}},  // a path: one part
        // Not in the own history: the other browsers' typed addresses, from their beginning.
        {"http://www.j", AddressCompletion{"http://www.jd.com/", "http://www.jd.com/"}},
        {"jd", std::nullopt},
        {"read.php", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompleteAddress(own, typed, c.typed), c.completion) << "typed: " << c.typed;
    }
}

TEST(TextToGo, TheCompletedAddressWhileItsTextIsShown) {
    const AddressCompletion completion{"kelbo.com/read.php", "https://www.kelbo.com/read.php"};
    // The box's trimmed text must equal completion.text exactly for the full address to be used;
    // any edit after completing keeps the typed text.
    EXPECT_EQ(TextToGo("kelbo.com/read.php", completion), "https://www.kelbo.com/read.php");
    EXPECT_EQ(TextToGo(" kelbo.com/read.php ", completion), "https://www.kelbo.com/read.php");
    EXPECT_EQ(TextToGo("kelbo.com/read", completion), "kelbo.com/read");  // edited afterwards
    EXPECT_EQ(TextToGo("kelbo.com/read.php", std::nullopt), "kelbo.com/read.php");
}

TEST(SearchRow, WordsGetASearchRowOnTopAddressesNone) {
    const std::string row = kelbo::Utf8ToGbk("搜索 “red dress”");
    // SearchRow answers only words. Its text is the GBK form of the search label, and its address
    // is the search URL. Addresses and blank text get no row.
    const std::optional<AddressCompletion> search = SearchRow(" red dress ");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->text, row);
    EXPECT_EQ(search->address, "http://www.kelbo.com/list.php?q=%72%65%64+%64%72%65%73%73");
    EXPECT_EQ(SearchRow("www.jd.com"), std::nullopt);
    EXPECT_EQ(SearchRow("http://red"), std::nullopt);
    EXPECT_EQ(SearchRow("  "), std::nullopt);

    struct Case {
        const char* name;
        AddressListState before;
        std::string typed;
        List items;
        int count;
    };
    const List many = {"http://a.example/red", "http://b.example/red", "http://c.example/red",
                       "http://d.example/red", "http://e.example/red", "http://f.example/red",
                       "http://g.example/red", "http://h.example/red"};
    // WithSearchRow puts the row first and always opens the list. Earlier items follow only if
    // that list was open. The count is the rows capped at 8: the row plus eight matches is nine
    // items shown as 8.
    const std::vector<Case> cases = {
        {"matches follow the row",
         {{"http://red.example/"}, 1, true},
         "red dress",
         {row, "http://red.example/"},
         2},
        {"nothing matching: the row alone",
         {{"http://a.example/"}, 8, false},
         "red dress",
         {row},
         1},
        {"eight rows shown at most",
         {many, 8, true},
         "red dress",
         [&] {
             List items{row};
             items.insert(items.end(), many.begin(), many.end());
             return items;
         }(),
         8},
    };
    for (const Case& c : cases) {
        const AddressListState state = WithSearchRow(c.before, c.typed);
        EXPECT_EQ(state.items, c.items) << c.name;
        EXPECT_EQ(state.dropDownCount, c.count) << c.name;
        EXPECT_TRUE(state.open) << c.name;
    }
    // An address gets no row: the list stays as it was, closed too.
    const AddressListState closed{{"http://a.example/"}, 8, false};
    // For an address the state comes back as it was, closed list included.
    const AddressListState kept = WithSearchRow(closed, "a.example");
    EXPECT_EQ(kept.items, closed.items);
    EXPECT_FALSE(kept.open);
}

TEST(CompleteAddress, AnAddressEndingInASlashOrAPathIsNotCarriedPastIt) {
    const List own = {"http://127.0.0.1:41234/dialogs.html", "http://kelbo.example/a/b/page.html",
                      "http://kelbo.example/about"};
    struct Case {
        std::string typed;
        std::optional<AddressCompletion> completion;
    };
    // If the typed text ends in '/', nothing is offered. While the host is being typed, the whole
    // address is offered. In the path, the completion runs to the end of the part being typed,
    // including its '/'. The address to go to is cut at the same point, as "kelbo.example/a"
    // shows.
    const std::vector<Case> cases = {
        // Complete as typed: nothing added.
        {"http://127.0.0.1:41234/", std::nullopt},
        {"127.0.0.1:41234/", std::nullopt},
        {"kelbo.example/a/", std::nullopt},
        // The host is still being typed: the whole address, as before.
        {"http://127.0.0.1:4", AddressCompletion{own[0], own[0]}},
        // In a path, to the end of the part being typed.
        {"http://127.0.0.1:41234/d", AddressCompletion{own[0], own[0]}},
        {"kelbo.example/a", AddressCompletion{"kelbo.example/a/", "http://kelbo.example/a/"}},
        {"kelbo.example/a/b/p", AddressCompletion{"kelbo.example/a/b/page.html", own[1]}},
        {"http://kelbo.example/ab", AddressCompletion{own[2], own[2]}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompleteAddress(own, {}, c.typed), c.completion) << "typed: " << c.typed;
    }
}
