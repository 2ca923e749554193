#include <optional>

#include "browser/services/tcommon.h"
#include "browser/shell/toolbar/logic/site_addresses.h"
#include "browser/shell/window/logic/actions.h"
#include "browser/shell/window/logic/browser_session.h"
#include "common/text.h"

namespace kelbo::shell {
namespace {

CommandEffect Do(EffectKind kind) { return {kind, {}, {}}; }
CommandEffect OpenTab(std::string address) { return {EffectKind::OpenTab, std::move(address), {}}; }
CommandEffect Popup(std::string menu) { return {EffectKind::PopupMenu, {}, std::move(menu)}; }

// Commands that need the settings do nothing before there are any.
using SettingsAction = std::function<CommandEffect(const TCommon&)>;
std::function<CommandEffect(BrowserSession&)> WithSettings(SettingsAction action) {
    return [action = std::move(action)](BrowserSession& session) {
        return session.Common() ? action(*session.Common()) : CommandEffect{};
    };
}

// A shortcut site's button: configured address `index`; an empty one does nothing.
Command Shortcut(const char* name, const char* caption, Bounds bounds, size_t index) {
    Command row;
    row.name = name;
    row.place = Place::ShortcutRow;
    row.skin = "toolminbutton";
    row.picture = "glyph_" + AsciiLower(name);
    row.bounds = bounds;
    row.caption = caption;
    row.action = WithSettings([index](const TCommon& common) {
        std::string address = ShortcutAddress(common.ShortcutUrls.at(index));
        return address.empty() ? CommandEffect{} : OpenTab(std::move(address));
    });
    return row;
}

Command Button(const char* name, const char* skin, Bounds bounds, const char* hint,
               std::function<CommandEffect(BrowserSession&)> action, const char* caption = "") {
    Command row;
    row.name = name;
    row.skin = skin;
    row.bounds = bounds;
    row.hint = hint;
    row.caption = caption;
    row.action = std::move(action);
    return row;
}

Command MenuItem(const char* name, Place place, const char* caption,
                 std::function<CommandEffect(BrowserSession&)> action, const char* picture = "") {
    Command row;
    row.name = name;
    row.place = place;
    row.caption = caption;
    row.picture = picture;
    row.action = std::move(action);
    return row;
}

// A menu row that is only ever shown as it was designed: hidden, or a separator.
Command Inert(const char* name, const char* caption, bool visible) {
    Command row;
    row.name = name;
    row.place = Place::MainMenu;
    row.caption = caption;
    row.visible = visible;
    row.enabled = caption[0] == '\0';
    return row;
}

CommandEffect BrandedSearch(BrowserSession& session) {
    if (!session.CurrentTab()) return {};
    std::optional<std::string> address = SearchAddress(session.SearchKeyword, session.InChannel);
    if (!address) return {};
    // The tooltip keeps its text until the next hint sets it.
    session.SearchKeyword.clear();
    session.HintText.clear();
    return {EffectKind::Navigate, std::move(*address), {}};
}

CommandEffect Recommend(const TCommon& common) {
    const std::string account = Trim(common.AlipayAccount);
    if (account.empty()) return {EffectKind::AskToBind, LoginAddress(common.HomePage), {}};
    return {EffectKind::Recommend, {}, account};
}

std::vector<Command> MakeCommands() {
    namespace d = design;
    const auto open = [](std::string (*address)()) {
        return [address](BrowserSession&) { return OpenTab(address()); };
    };
    return {
        Button("B_IEBack", "backbutton", d::B_IEBack, "后退",
               [](BrowserSession&) { return Do(EffectKind::Back); }),
        Button("B_IEQJ", "qjbutton", d::B_IEQJ, "前进",
               [](BrowserSession&) { return Do(EffectKind::Forward); }),
        Button("B_IESX", "sxbutton", d::B_IESX, "刷新",
               [](BrowserSession&) { return Do(EffectKind::Reload); }),
        Button("B_IEPageHome", "homebutton", d::B_IEPageHome, "主页",
               [](BrowserSession& session) {
                   if (!session.CurrentTab() || !session.Common()) return CommandEffect{};
                   return OpenTab(session.Common()->HomePage);
               }),
        Button("B_IEKbx", "kbxbutton", d::B_IEKbx, "", BrandedSearch, "Zentiq"),
        Button("B_Fenxiang", "fxbutton", d::B_Fenxiang, "",
               [](BrowserSession&) { return Popup("Pop_Fenxiang"); }),
        Button(
            "B_UserCenter", "userbutton", d::B_UserCenter, "个人中心",
            WithSettings([](const TCommon& c) { return OpenTab(UserCenterAddress(c.HomePage)); })),
        Button("B_Meun", "meunbutton", d::B_Meun, "菜单",
               [](BrowserSession&) { return Popup("Pop_Main"); }),
        Shortcut("B_Taofx", "淘宝返现", d::B_Taofx, 0),
        Shortcut("B_360buy", "京东商城", d::B_360buy, 1),
        Shortcut("B_dangdang", "当当网", d::B_dangdang, 2),
        Shortcut("B_Fkshop", "凡客商品", d::B_Fkshop, 3),
        Shortcut("B_Tangou", "今日团购", d::B_Tangou, 4),
        Shortcut("B_Kaidi", "快递查询", d::B_Kaidi, 5),
        Shortcut("B_dyp", "买电影票", d::B_dyp, 6),
        Shortcut("B_Sjcz", "手机充值", d::B_Sjcz, 7),
        Shortcut("B_djd", "订酒店", d::B_djd, 8),
        Shortcut("b_djp", "订机票", d::b_djp, 9),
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
                 [](BrowserSession&) {
                     return CommandEffect{EffectKind::OpenExternally, ChatAddress(), {}};
                 }),
        MenuItem("N_hlep", Place::MainMenu, "帮助(&H)", open(HelpAddress)),
        MenuItem("N_Abort", Place::MainMenu, "关于(&A)", open(AboutAddress)),
        MenuItem("N_wbSina", Place::ShareMenu, "新浪微博", WithSettings([](const TCommon& c) {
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

const std::vector<Command>& WindowCommands() {
    static const std::vector<Command> commands = MakeCommands();
    return commands;
}

const Command* FindCommand(std::string_view name) {
    for (const Command& command : WindowCommands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace kelbo::shell
