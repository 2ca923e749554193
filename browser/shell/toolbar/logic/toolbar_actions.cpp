/*
 * Declares every toolbar button and main- or share-menu row as an Action, and
 * RegisterToolbarActions adds them in list order. Each Action pairs layout data (skin, picture,
 * bounds, place, right-edge gap, keys) with a `run` handler. The handler takes the ActionContext
 * and returns a CommandEffect describing what to open, navigate or pop up, without doing it
 * itself. Handlers that need settings go through WithSettings and return the empty effect while
 * context.common is null. Page addresses come from site_addresses.
 */
#include "browser/shell/toolbar/logic/toolbar_actions.h"

#include <optional>

#include "browser/services/tcommon.h"
#include "browser/shell/toolbar/logic/site_addresses.h"
#include "common/text.h"

namespace kelbo::shell {
namespace {

// These helpers fill CommandEffect in order: kind, address, then a text that holds a menu name
// here and the account in Recommend.
CommandEffect Do(EffectKind kind) { return {kind, {}, {}}; }
CommandEffect OpenTab(std::string address) { return {EffectKind::OpenTab, std::move(address), {}}; }
CommandEffect Popup(std::string menu) { return {EffectKind::PopupMenu, {}, std::move(menu)}; }

// Commands that need the settings do nothing before there are any.
using Handler = std::function<CommandEffect(ActionContext&)>;
using SettingsAction = std::function<CommandEffect(const TCommon&)>;
Handler WithSettings(SettingsAction action) {
    // Each handler owns a moved copy of the action. The settings pointer is read at each run, so
    // settings that arrive later take effect without registering again.
    return [action = std::move(action)](ActionContext& context) {
        const TCommon* common = context.common;
        return common ? action(*common) : CommandEffect{};
    };
}

// A shortcut site's button: configured address `index`; an empty one does nothing.
Action Shortcut(const char* name, const char* caption, Bounds bounds, size_t index) {
    Action row;
    row.id = name;
    row.place = Place::ShortcutRow;
    row.skin = "toolminbutton";
    // The picture name comes from the lowercased id: "B_Taofx" gives "glyph_b_taofx".
    row.picture = "glyph_" + AsciiLower(name);
    row.bounds = bounds;
    row.caption = caption;
    row.accessibleDescription = std::string("在新标签页中打开") + caption;
    row.run = WithSettings([index](const TCommon& common) {
        // `index` must be below ShortcutUrls' size, because at() throws std::out_of_range
        // otherwise.
        std::string address = ShortcutAddress(common.ShortcutUrls.at(index));
        // An address that trims to empty gives the empty effect, not a blank tab.
        return address.empty() ? CommandEffect{} : OpenTab(std::move(address));
    });
    return row;
}

Action Button(const char* name, const char* skin, Bounds bounds, const char* hint, Handler action,
              const char* caption = "") {
    Action row;
    row.id = name;
    row.skin = skin;
    row.bounds = bounds;
    row.hint = hint;
    row.caption = caption;
    row.run = std::move(action);
    return row;
}

Action MenuItem(const char* name, Place place, const char* caption, Handler action,
                const char* picture = "") {
    Action row;
    row.id = name;
    row.place = place;
    row.caption = caption;
    row.picture = picture;
    row.run = std::move(action);
    return row;
}

Action WithKeys(Action action, std::vector<std::string> keys) {
    action.keys = std::move(keys);
    return action;
}

// A button that keeps its distance to the right edge, `gap` after the control
// before it in its row.
Action FollowingRightEdge(Action action, int gap) {
    // The gap may be negative: B_IEKbx uses -1 to overlap the control before it.
    action.rightEdgeGap = gap;
    return action;
}

// What a screen reader says for a button whose picture says it.
Action Named(Action action, const char* name, const char* description = "") {
    action.accessibleName = name;
    action.accessibleDescription = description;
    return action;
}

// A menu row that is only ever shown as it was designed: hidden, or a separator.
Action Inert(const char* name, const char* caption, bool visible) {
    Action row;
    row.id = name;
    row.place = Place::MainMenu;
    row.caption = caption;
    row.visible = visible;
    // Only rows with an empty caption (separators) are enabled, so captioned inert rows stay
    // disabled.
    row.enabled = caption[0] == '\0';
    return row;
}

CommandEffect BrandedSearch(ActionContext& context) {
    // takeBrandedSearch is optional. When it is unset or returns none, nothing happens; otherwise
    // the current tab navigates there instead of a new tab opening.
    std::optional<std::string> address =
        context.takeBrandedSearch ? context.takeBrandedSearch() : std::nullopt;
    if (!address) return {};
    return {EffectKind::Navigate, std::move(*address), {}};
}

CommandEffect Recommend(const TCommon& common) {
    // A blank account asks the user to bind one, and the effect carries the login page. Otherwise
    // the trimmed account travels in the effect's third field.
    const std::string account = Trim(common.AlipayAccount);
    if (account.empty()) return {EffectKind::AskToBind, LoginAddress(common.HomePage), {}};
    return {EffectKind::Recommend, {}, account};
}

std::vector<Action> MakeActions() {
    namespace d = design;
    // `open` turns an address function into a handler that builds the address on each run and
    // opens it in a new tab.
    const auto open = [](std::string (*address)()) {
        return [address](ActionContext&) { return OpenTab(address()); };
    };
    return {
        WithKeys(Button("B_IEBack", "backbutton", d::B_IEBack, "后退",
                        [](ActionContext&) { return Do(EffectKind::Back); }),
                 {"Alt+Left"}),
        WithKeys(Button("B_IEQJ", "qjbutton", d::B_IEQJ, "前进",
                        [](ActionContext&) { return Do(EffectKind::Forward); }),
                 {"Alt+Right"}),
        WithKeys(Button("B_IESX", "sxbutton", d::B_IESX, "刷新",
                        [](ActionContext&) { return Do(EffectKind::Reload); }),
                 {"Ctrl+R", "F5"}),
        Button("B_IEPageHome", "homebutton", d::B_IEPageHome, "主页",
               [](ActionContext& context) {
                   const TCommon* common = context.common;
                   // Home needs both a tab and the settings, unlike WithSettings, which checks
                   // only the settings.
                   if (!context.tab || !common) return CommandEffect{};
                   return OpenTab(common->HomePage);
               }),
        // Right of the address bar's go button; the one-pixel overlap is the artwork's.
        FollowingRightEdge(
            Named(Button("B_IEKbx", "kbxbutton", d::B_IEKbx, "", BrandedSearch, "Zentiq"),
                  "Zentiq返现搜索", "在返现商城中搜索当前商品"),
            -1),
        FollowingRightEdge(Named(Button("B_Fenxiang", "fxbutton", d::B_Fenxiang, "",
                                        [](ActionContext&) { return Popup("Pop_Fenxiang"); }),
                                 "分享", "分享到新浪微博或腾讯微博"),
                           0),
        FollowingRightEdge(Button("B_UserCenter", "userbutton", d::B_UserCenter, "个人中心",
                                  WithSettings([](const TCommon& c) {
                                      // The user center sits under the configured home page, so it
                                      // follows changes to HomePage.
                                      return OpenTab(UserCenterAddress(c.HomePage));
                                  })),
                           7),
        FollowingRightEdge(Named(Button("B_Meun", "meunbutton", d::B_Meun, "菜单",
                                        [](ActionContext&) { return Popup("Pop_Main"); }),
                                 "菜单", "账号、教程、帮助与关于"),
                           3),
        Shortcut("B_Taofx", "淘宝返现", d::B_Taofx, 0),
        Shortcut("B_360buy", "京东商城", d::B_360buy, 1),
        Shortcut("B_dangdang", "当当网", d::B_dangdang, 2),
        Shortcut("B_Fkshop", "凡客商品", d::B_Fkshop, 3),
        Shortcut("B_Tangou", "今日团购", d::B_Tangou, 4),
        // The last five follow the right edge; in the narrowest window the
        // first of them stands the row's gap after the fixed ones.
        FollowingRightEdge(Shortcut("B_Kaidi", "快递查询", d::B_Kaidi, 5), 3),
        FollowingRightEdge(Shortcut("B_dyp", "买电影票", d::B_dyp, 6), 3),
        FollowingRightEdge(Shortcut("B_Sjcz", "手机充值", d::B_Sjcz, 7), 3),
        FollowingRightEdge(Shortcut("B_djd", "订酒店", d::B_djd, 8), 3),
        FollowingRightEdge(Shortcut("b_djp", "订机票", d::b_djp, 9), 3),
        MenuItem("N_Fenxiang", Place::MainMenu, "推荐给好友，分享省钱的乐趣(&T)",
                 WithSettings(Recommend)),
        MenuItem("N_LoginUser", Place::MainMenu, "绑定支付宝(&B)",
                 WithSettings([](const TCommon& c) { return OpenTab(LoginAddress(c.HomePage)); })),
        MenuItem("N3", Place::MainMenu, "使用教程(&M)", open(TutorialAddress)),
        Inert("N1", "", false),
        Inert("N_Setting", "系统设置(&S)", false),
        Inert("N2", "", true),
        MenuItem("N_Cjwenti", Place::MainMenu, "常见问题(&U)", open(QuestionsAddress)),
        // Customer service is a chat in the desktop's own program, not a tab.
        MenuItem("N_kefu", Place::MainMenu, "联系客服(&C)",
                 [](ActionContext&) {
                     // The chat address is handed out to be opened outside the browser, not in a
                     // tab.
                     return CommandEffect{EffectKind::OpenExternally, ChatAddress(), {}};
                 }),
        MenuItem("N_hlep", Place::MainMenu, "帮助(&H)", open(HelpAddress)),
        MenuItem("N_Abort", Place::MainMenu, "关于(&A)", open(AboutAddress)),
        MenuItem("N_wbSina", Place::ShareMenu, "新浪微博", WithSettings([](const TCommon& c) {
                     // The application id goes in as configured, and the share text is re-encoded
                     // by SinaShareAddress on each run.
                     return OpenTab(SinaShareAddress(c.SinaAppId, c.ShareText));
                 }),
                 "weibo_sina"),
        MenuItem("N_wbQQ", Place::ShareMenu, "腾讯微博", WithSettings([](const TCommon& c) {
                     return OpenTab(TencentShareAddress(c.QqAppId, c.ShareText));
                 }),
                 "weibo_qq"),
    };
}

}  // namespace

void RegisterToolbarActions(ActionRegistry& actions) {
    // Each Action is moved into the registry in MakeActions' order, so the registry sees buttons
    // first, then menu rows.
    for (Action& action : MakeActions()) actions.Add(std::move(action));
}

}  // namespace kelbo::shell
