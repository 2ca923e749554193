/*
 * Drives the window's session logic without a window: tabs are opened, titled, given new
 * addresses, switched and closed. Each call's returned update is checked for what the window would
 * repaint. The fixture attaches settings and a cashback hint state, records each item lookup the
 * session asks for, and feeds results back through the store-and-refresh path. Toolbar actions are
 * registered on first use and run through the session to check their effects. Tabs open through
 * TabOpening, RegisterTab and TabShown, and their ids come from the session's counter, starting at
 * 0.
 */
#include "browser/shell/window/logic/browser_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "browser/cashback/commission_lookup.h"
#include "browser/services/tcommon.h"
#include "browser/shell/core/logic/actions.h"
#include "browser/shell/toolbar/logic/site_addresses.h"
#include "browser/shell/toolbar/logic/toolbar_actions.h"
#include "common/text.h"

using namespace kelbo;
using namespace kelbo::shell;

namespace {

// A marketplace page whose pid parameter matches this settings pid is in the channel. kPlainPage
// has no pid, and kOtherPage is a page of the service itself.
const std::string kPid = "mm_12345678_0_0";
const std::string kChannelPage = "http://item.taobao.com/item.htm?id=520000000001&pid=" + kPid;
const std::string kPlainPage = "http://detail.tmall.com/item.htm?id=520000000003";
const std::string kOtherPage = "http://www.kelbo.com/";

// Runs the toolbar's action `id` the way the window does; unknown ids do nothing.
CommandEffect RunAction(BrowserSession& session, std::string_view id) {
    // Actions are registered on the first run only, so the same helper serves the fixture's
    // session and a bare one.
    if (session.Actions().All().empty()) RegisterToolbarActions(session.Actions());
    const Action* action = session.Actions().Find(id);
    // An id missing from the registry yields an empty effect, the same value a command that does
    // nothing returns.
    return action != nullptr ? session.Run(*action) : CommandEffect{};
}

// A session on its own settings with tabs opened the window's way; the lookups
// it starts are recorded instead of fetched.
class SessionTest : public ::testing::Test {
  protected:
    // The settings carry the pid and home page the session reads. The lookup callback only appends
    // the item and tab to lookups_, so tests see which lookups were asked for without any fetch.
    SessionTest() : common_("/app/", nullptr) {
        common_.MyPid = kPid;
        common_.HomePage = "http://www.kelbo.com";
        session_.Attach(&common_);
        session_.AttachCashback(
            [this](const std::string& item, int32_t tab) { lookups_.emplace_back(item, tab); },
            &hint_);
    }

    // A lookup's result as the cashback controller takes it in.
    CashbackPaint CommissionReady(int32_t tab, const std::vector<ItemStore>& stores) {
        // The result is stored in the given tab's record, but the paint is computed for the
        // current tab, so a background result changes nothing shown.
        StoreCommission(session_.Records(), tab, stores);
        return hint_.Refresh(session_.Records(), session_.CurrentTab());
    }

    int32_t Open(const std::string& address) {
        // The id is read before registering because RegisterTab moves the counter on; the first
        // tab opened gets 0.
        const int32_t id = session_.TabCounter();
        session_.TabOpening(address);
        EXPECT_TRUE(session_.RegisterTab());
        session_.TabShown(id);
        return id;
    }

    static int Width(const std::string& text, bool bold) {
        // Measures text at 7 pixels per byte, or 8 in bold, so hint bar positions can be worked
        // out by hand: ten bold bytes take 80.
        return static_cast<int>(text.size()) * (bold ? 8 : 7);
    }

    // Declared first, so it is constructed before session_ takes its address in the constructor.
    TCommon common_;
    BrowserSession session_;
    CashbackHintState hint_;
    std::vector<std::pair<std::string, int32_t>> lookups_;
};

TEST_F(SessionTest, OpeningTabsCountsIdsAndRegistersRecords) {
    // Ids count up from 0, and the last tab shown becomes the current one.
    EXPECT_EQ(Open("about:blank"), 0);
    EXPECT_EQ(Open(kOtherPage), 1);
    EXPECT_EQ(session_.TabCounter(), 2);
    EXPECT_EQ(session_.CurrentTab(), 1);
    EXPECT_EQ(session_.CurrentUrl(), kOtherPage);
    EXPECT_TRUE(session_.Records().TabExists(0) && session_.Records().TabExists(1));

    // Without settings a tab gets no record and the counter stays.
    BrowserSession bare;
    // Without settings the opening update still carries the address, but RegisterTab fails and the
    // counter stays at 0.
    EXPECT_EQ(bare.TabOpening("about:blank").address, "about:blank");
    EXPECT_FALSE(bare.RegisterTab());
    EXPECT_EQ(bare.TabCounter(), 0);
}

TEST_F(SessionTest, ATabBroughtBackBehindStartsNoLookupUntilItsPageTitles) {
    const int32_t first = Open(kOtherPage);
    const int32_t behind = session_.TabCounter();
    // Registers the tab with its address and title but leaves the current tab, the window's
    // address and the lookups as they were.
    ASSERT_TRUE(session_.RegisterTabBehind(kPlainPage, "Shirt"));
    EXPECT_EQ(session_.TabCounter(), behind + 1);
    EXPECT_EQ(session_.CurrentTab(), first);
    EXPECT_EQ(session_.CurrentUrl(), kOtherPage);
    EXPECT_TRUE(lookups_.empty());

    // Shown, it offers its address at once; its page then asks as any other.
    EXPECT_EQ(session_.TabActivated(behind).address, kPlainPage);
    EXPECT_TRUE(lookups_.empty());
    // The title that arrives for the now-shown tab starts its one lookup, for that tab's id.
    session_.TitleChanged(behind, kPlainPage, "Shirt");
    ASSERT_EQ(lookups_.size(), 1u);
    EXPECT_EQ(lookups_[0].second, behind);

    BrowserSession bare;
    EXPECT_FALSE(bare.RegisterTabBehind(kPlainPage, "Shirt"));
    EXPECT_EQ(bare.TabCounter(), 0);
}

TEST_F(SessionTest, TitleChangeOfAProductPageInTheChannel) {
    const int32_t tab = Open("about:blank");
    // On a channel page the title change fills every part of the update. The item id is read from
    // the address's id parameter; the hint takes it, and a lookup is asked for it.
    const WindowUpdate update = session_.TitleChanged(tab, kChannelPage, "T-shirt");
    EXPECT_EQ(update.address, kChannelPage);
    EXPECT_EQ(update.pageTitle, "T-shirt");
    ASSERT_TRUE(update.tabTitle);
    EXPECT_EQ(update.tabTitle->tabId, tab);
    ASSERT_TRUE(update.hintBar);
    EXPECT_EQ(update.hintBar->visible, true);
    EXPECT_TRUE(update.hintBar->repaint);
    EXPECT_TRUE(hint_.InChannel());
    EXPECT_EQ(hint_.HintItemId(), "520000000001");
    EXPECT_EQ(lookups_, (decltype(lookups_){{"520000000001", tab}}));
    EXPECT_EQ(session_.Records().FindTab(tab)->Title, "T-shirt");
}

TEST_F(SessionTest, TitleChangeRules) {
    const int32_t tab = Open("about:blank");
    session_.TitleChanged(tab, kChannelPage, "In");

    // A plain product page leaves the channel and the item of the hint.
    WindowUpdate update = session_.TitleChanged(tab, kPlainPage, "Plain");
    // The bar stays visible on any product page; only the channel flag and the hint's item are
    // cleared.
    EXPECT_EQ(update.hintBar->visible, true);
    EXPECT_FALSE(hint_.InChannel());
    EXPECT_EQ(hint_.HintItemId(), "");

    // Another site hides the bar and keeps the channel as it was.
    hint_.SetInChannel(true);
    update = session_.TitleChanged(tab, kOtherPage, "Home");
    EXPECT_EQ(update.hintBar->visible, false);
    EXPECT_FALSE(update.hintBar->repaint);
    EXPECT_TRUE(hint_.InChannel());
    // There are two lookups, for the channel page and the plain page; the service's own page
    // starts none.
    EXPECT_EQ(lookups_.size(), 2u);  // only the product pages

    // A blank title changes nothing at all.
    update = session_.TitleChanged(tab, kChannelPage, " \t");
    // A blank title is ignored as a whole, and the current address stays the service page.
    EXPECT_FALSE(update.address || update.pageTitle || update.hintBar);
    EXPECT_EQ(session_.CurrentUrl(), kOtherPage);
}

TEST_F(SessionTest, ATabBehindTitlesItsRecordAndCaptionButNotTheWindow) {
    const int32_t behind = Open("about:blank");
    const int32_t current = Open("about:blank");
    session_.TitleChanged(current, kOtherPage, "Home");

    // A product page behind: its caption, record and lookup, not the window's
    // address, caption or channel.
    WindowUpdate update = session_.TitleChanged(behind, kChannelPage, "In");
    EXPECT_FALSE(update.address);
    EXPECT_FALSE(update.pageTitle);
    ASSERT_TRUE(update.tabTitle);
    EXPECT_EQ(update.tabTitle->tabId, behind);
    EXPECT_EQ(update.hintBar->tabId, behind);
    EXPECT_EQ(session_.CurrentUrl(), kOtherPage);
    EXPECT_FALSE(hint_.InChannel());
    EXPECT_EQ(hint_.HintItemId(), "");
    EXPECT_EQ(session_.Records().FindTab(behind)->Url, kChannelPage);
    EXPECT_EQ(lookups_, (decltype(lookups_){{"520000000001", behind}}));

    // Its page back after a discard neither.
    session_.TabReloading(behind);
    // After TabReloading the tab is still not the current one, so its title change again leaves
    // the window alone.
    update = session_.TitleChanged(behind, kChannelPage, "In");
    EXPECT_FALSE(update.address || update.pageTitle);
    EXPECT_EQ(session_.CurrentUrl(), kOtherPage);

    // Shown, it is the window's.
    EXPECT_EQ(session_.TabActivated(behind).address, kChannelPage);
    EXPECT_TRUE(hint_.InChannel());
    EXPECT_EQ(session_.TitleChanged(behind, kChannelPage, "Again").pageTitle, "Again");
}

TEST_F(SessionTest, AnAddressChangedByThePageIsShownForTheCurrentTabAndKeptForOthers) {
    const int32_t behind = Open("about:blank");
    session_.TitleChanged(behind, kOtherPage, "Home");
    const int32_t current = Open("about:blank");
    session_.TitleChanged(current, kPlainPage, "Plain");
    // An item is set on the current tab's record so the test can see that an address change leaves
    // it alone.
    session_.Records().SetTabItem(current, "520000000003", "10.00", "1.00", "Shirt");

    const std::string pushed = kPlainPage + "#reviews";
    // A fragment change on the current tab sets the update's address, the current address and the
    // record at once.
    WindowUpdate update = session_.UrlChanged(current, pushed);
    EXPECT_EQ(update.address, pushed);
    EXPECT_EQ(session_.CurrentUrl(), pushed);
    EXPECT_EQ(session_.Records().FindTab(current)->Url, pushed);
    EXPECT_EQ(session_.Records().FindTab(current)->ItemId, "520000000003")
        << "kept until the next title";
    EXPECT_TRUE(lookups_.size() == 1) << "no lookup without a title";

    // A tab behind keeps it in its record, and shows it when switched to.
    update = session_.UrlChanged(behind, kOtherPage + "list.php");
    EXPECT_FALSE(update.address);
    EXPECT_EQ(session_.CurrentUrl(), pushed);
    EXPECT_EQ(session_.TabActivated(behind).address, kOtherPage + "list.php");

    // The same address, an empty one, or a tab without a title yet: nothing.
    EXPECT_FALSE(session_.UrlChanged(behind, kOtherPage + "list.php").address);
    EXPECT_FALSE(session_.UrlChanged(behind, "").address);
    const int32_t fresh = Open("about:blank");
    // A tab whose page has no title yet ignores address changes, and its record keeps an empty
    // address.
    EXPECT_FALSE(session_.UrlChanged(fresh, kOtherPage).address);
    EXPECT_EQ(session_.Records().FindTab(fresh)->Url, "");
}

TEST_F(SessionTest, SwitchingTabsRecomputesTheChannelOnlyOnMarketplacePages) {
    const int32_t product = Open("about:blank");
    session_.TitleChanged(product, kChannelPage, "In");
    const int32_t other = Open("about:blank");
    session_.TitleChanged(other, kOtherPage, "Other");
    hint_.SetInChannel(false);

    // Activating a marketplace tab recomputes the channel from its address, here back to true
    // after it was cleared.
    WindowUpdate update = session_.TabActivated(product);
    EXPECT_TRUE(hint_.InChannel());
    EXPECT_EQ(update.address, kChannelPage);
    EXPECT_EQ(update.pageTitle, "In");

    update = session_.TabActivated(other);
    EXPECT_TRUE(hint_.InChannel()) << "another site keeps the channel";
    EXPECT_EQ(update.address, kOtherPage);

    // Closing does not recompute it either.
    hint_.SetInChannel(false);
    // TabClosed hands the neighbour's address to the window but keeps the channel flag as it was
    // set.
    update = session_.TabClosed(other, product);
    EXPECT_FALSE(hint_.InChannel());
    EXPECT_EQ(update.address, kChannelPage);
    EXPECT_FALSE(update.noTabLeft);

    // Closing the last tab with no neighbour leaves no current tab and an empty address, and a
    // refresh then gives no tooltip.
    update = session_.TabClosed(product, std::nullopt);
    EXPECT_TRUE(update.noTabLeft);
    EXPECT_EQ(update.address, "");
    EXPECT_EQ(session_.CurrentTab(), std::nullopt);
    EXPECT_FALSE(hint_.Refresh(session_.Records(), session_.CurrentTab()).searchTooltip);
}

TEST_F(SessionTest, ClosingATabBehindKeepsTheCurrentOne) {
    // Tabs 0..3 in the row; `neighbour`: the tab that took the closed one's place.
    struct Case {
        int32_t current, closed;
        std::optional<int32_t> neighbour, next;
    };
    // In the third case tab 2 is current and tab 0 closes, with tab 1 moving into its place, yet
    // the current tab stays 2. Only closing the current tab itself moves to the neighbour, and no
    // neighbour means no tab is left.
    const Case cases[] = {
        {1, 1, 2, 2},                        // the current one: its neighbour
        {3, 3, 2, 2},                        // the current rightmost: the left one
        {2, 0, 1, 2},                        // one before it: the same tab
        {1, 3, 2, 1},                        // one after it: the same tab
        {0, 0, std::nullopt, std::nullopt},  // the last one
    };
    for (const Case& c : cases) {
        BrowserSession session;
        session.Attach(&common_);
        // Each case starts a session of its own with four tabs, 0 to 3, registered and shown in
        // order, so tab 3 is current before the activation.
        for (int32_t tab = 0; tab < 4; ++tab) {
            ASSERT_TRUE(session.RegisterTab());
            session.TabShown(tab);
        }
        session.TabActivated(c.current);
        const WindowUpdate update = session.TabClosed(c.closed, c.neighbour);
        EXPECT_EQ(session.CurrentTab(), c.next) << c.closed << " of current " << c.current;
        // Even when the current tab stays the same, the update reports a change so the row selects
        // it again after the removal.
        EXPECT_TRUE(update.currentTabChanged) << "the row shows it again";
        EXPECT_EQ(update.noTabLeft, !c.next);
    }
}

TEST_F(SessionTest, CommissionReadyRefreshesFromTheCurrentTab) {
    const int32_t background = Open("about:blank");
    session_.TitleChanged(background, kChannelPage, "In");
    const int32_t current = Open("about:blank");
    session_.TitleChanged(current, kPlainPage, "Plain");

    // A background tab's result lands in its record only.
    const CashbackPaint paint =
        CommissionReady(background, {{"520000000001", "59.00", "3.75", Utf8ToGbk("纯棉短袖")}});
    // The store's item id matches the background tab's channel item, so the price and cashback
    // land in that tab's record.
    EXPECT_EQ(session_.Records().FindTab(background)->Price, "59.00");
    // The paint still describes the current plain tab, which has no cashback.
    EXPECT_EQ(paint.searchTooltip, Utf8ToGbk("该商品没有返现"));
    EXPECT_EQ(paint.hintBar->tabId, current);
    EXPECT_TRUE(paint.hintBar->repaint);

    const WindowUpdate update = session_.TabActivated(background);
    // Activating the tab rebuilds the hint from its record: price and cashback in the tooltip, the
    // item id, and the store's title as the search keyword.
    EXPECT_EQ(update.searchTooltip, Utf8ToGbk("售价 59.00，返现 3.75"));
    EXPECT_EQ(hint_.HintText(), *update.searchTooltip);
    EXPECT_EQ(hint_.HintItemId(), "520000000001");
    EXPECT_EQ(hint_.SearchKeyword(), Utf8ToGbk("纯棉短袖"));
}

TEST_F(SessionTest, HintBarPaintsWhatTheChannelChooses) {
    const int32_t tab = Open("about:blank");
    session_.TitleChanged(tab, kChannelPage, "In");
    EXPECT_TRUE(hint_.Segments(session_.Records(), 800, Width).empty())
        << "icon only until the result";

    // With the result there are six segments, and the last is right-aligned 10 pixels from the
    // edge. For example, a bold text of 4 bytes would sit at 800 - 32 - 10 = 758.
    CommissionReady(tab, {{"520000000001", "59.00", "3.75", "T"}});
    const std::vector<HintSegment> hint = hint_.Segments(session_.Records(), 800, Width);
    ASSERT_EQ(hint.size(), 6u);
    EXPECT_EQ(hint[3].text, Utf8ToGbk("，商品价格：59.00 返现："));
    EXPECT_EQ(hint[4].text, "3.75");
    EXPECT_EQ(hint[5].x, 800 - Width(hint[5].text, true) - 10);

    session_.TitleChanged(tab, kPlainPage, "Plain");
    // Leaving the channel replaces the segments with the fixed search advice, measured with the
    // same width function.
    EXPECT_EQ(hint_.Segments(session_.Records(), 800, Width), SearchAdvice(Width));
}

TEST(CommandTable, NamesAreUniqueAndButtonsHaveArtwork) {
    ActionRegistry actions;
    RegisterToolbarActions(actions);
    std::set<std::string> names;
    for (const Action& command : actions.All()) {
        // insert returns false when an id comes a second time, which fails the test for that id.
        EXPECT_TRUE(names.insert(command.id).second) << command.id;
        // Buttons on the toolbar or the shortcut row need a skin and a positive width, and
        // shortcut row buttons need a picture as well.
        const bool button = command.place == Place::Toolbar || command.place == Place::ShortcutRow;
        if (button) {
            EXPECT_FALSE(command.skin.empty()) << command.id;
            EXPECT_GT(command.bounds.width, 0) << command.id;
        }
        if (command.place == Place::ShortcutRow) {
            EXPECT_FALSE(command.picture.empty()) << command.id;
        }
        // Find must return the address of the registered element itself, not of a copy.
        EXPECT_EQ(actions.Find(command.id), &command);
    }
    EXPECT_EQ(actions.Find("B_Nothing"), nullptr);
}

TEST_F(SessionTest, CommandEffects) {
    // The stored shortcut has blanks around it; the expected effect below shows them trimmed.
    common_.ShortcutUrls[1] = " http://www.jd.com/ ";
    Open(kOtherPage);
    struct Case {
        const char* name;
        CommandEffect expected;
    };
    // Each effect holds a kind, an address, and a third field with either the menu name or the
    // account.
    const Case cases[] = {
        {"B_IEBack", {EffectKind::Back, "", ""}},
        {"B_IESX", {EffectKind::Reload, "", ""}},
        {"B_IEPageHome", {EffectKind::OpenTab, "http://www.kelbo.com", ""}},
        {"B_UserCenter", {EffectKind::OpenTab, "http://www.kelbo.com/UserCenter/index.php", ""}},
        {"B_Meun", {EffectKind::PopupMenu, "", "Pop_Main"}},
        {"B_Fenxiang", {EffectKind::PopupMenu, "", "Pop_Fenxiang"}},
        {"B_Taofx", {}},  // an empty shortcut does nothing
        {"B_360buy", {EffectKind::OpenTab, "http://www.jd.com/", ""}},
        {"N_kefu", {EffectKind::OpenExternally, ChatAddress(), ""}},
        {"N_Fenxiang", {EffectKind::AskToBind, "http://www.kelbo.com/user/login.php", ""}},
        {"N1", {}},
        {"B_Nothing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunAction(session_, c.name), c.expected) << c.name;

    // Once the settings hold an account, it is trimmed and the same command recommends with it
    // instead of asking to bind.
    common_.AlipayAccount = " demo@kelbo.com ";
    EXPECT_EQ(RunAction(session_, "N_Fenxiang"),
              (CommandEffect{EffectKind::Recommend, "", "demo@kelbo.com"}));

    // Commands that need settings do nothing without them.
    BrowserSession bare;
    // A bare session has no settings, so each of these commands gives the empty effect.
    for (const char* name :
         {"B_UserCenter", "B_360buy", "N_Fenxiang", "N_wbSina", "B_IEPageHome"}) {
        EXPECT_EQ(RunAction(bare, name), CommandEffect{}) << name;
    }
}

TEST_F(SessionTest, BrandedSearchSearchesOnceOutsideTheChannel) {
    hint_.SetSearchKeyword(Utf8ToGbk("耳机"));
    // No tab is open yet, so there is nothing to search in, even with a keyword set.
    EXPECT_EQ(RunAction(session_, "B_IEKbx"), CommandEffect{}) << "no page to search in";

    Open(kOtherPage);
    hint_.SetHintText("hint");
    hint_.SetInChannel(true);
    // Inside the channel the search is refused and the hint text stays.
    EXPECT_EQ(RunAction(session_, "B_IEKbx"), CommandEffect{});
    EXPECT_EQ(hint_.HintText(), "hint");

    hint_.SetInChannel(false);
    // Outside the channel the command navigates to the keyword's search address and then clears
    // the keyword and the hint text, so a second press does nothing.
    EXPECT_EQ(RunAction(session_, "B_IEKbx"),
              (CommandEffect{EffectKind::Navigate, *SearchAddress(Utf8ToGbk("耳机"), false), ""}));
    EXPECT_EQ(hint_.SearchKeyword(), "");
    EXPECT_EQ(hint_.HintText(), "");
    EXPECT_EQ(RunAction(session_, "B_IEKbx"), CommandEffect{}) << "until a new keyword";
}

}  // namespace
