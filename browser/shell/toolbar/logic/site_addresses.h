#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the toolbar and menu commands open, and what the service's cookie says
// about the bound Alipay account. Text is GBK.
namespace kelbo::shell {

// Pages of the service's web site under the configured home page (bare paths
// when it is empty).
std::string UserCenterAddress(std::string_view homePage);
std::string LoginAddress(std::string_view homePage);
// The account goes in trimmed, as it is: the site takes it unencoded.
std::string RecommendAddress(std::string_view homePage, std::string_view account);

// Fixed pages of the service's main and tutorial sites.
std::string TutorialAddress();
std::string QuestionsAddress();
std::string HelpAddress();
std::string AboutAddress();
// The chat with the service's support; its separators are "&amp;" as written.
std::string ChatAddress();

// Share pages: the application id as it is, the text as UTF-8 through UrlEncode.
std::string SinaShareAddress(std::string_view appId, std::string_view shareText);
std::string TencentShareAddress(std::string_view appId, std::string_view shareText);

// A shortcut button's configured address, trimmed; empty: the button does nothing.
std::string ShortcutAddress(std::string_view configured);

// The cashback search's page for the keyword; nothing without a keyword or
// when the page is already in the cashback channel.
std::optional<std::string> SearchAddress(std::string_view keyword, bool inChannel);
// The same search for words typed or selected, whatever the channel.
std::string SearchWordsAddress(std::string_view words);
// The page menu's row that searches for the selected text (UTF-8 in and
// out): its white space made single, long texts cut, "&" no mnemonic.
std::string SearchSelectionCaption(std::string_view selectedUtf8);

// Only the service's own pages have their cookie read: the address's host is
// the service's domain or a host below it (not merely an address naming it).
bool IsServicePage(std::string_view location);

// The menu item's caption while no account is bound.
std::string UnboundCaption();

// The account the cookie string names, and the menu item's new caption
// (none: the caption stays as it is).
struct AlipayBinding {
    std::string account;
    std::optional<std::string> caption;
};
AlipayBinding ReadAlipayBinding(std::string_view cookies);

}  // namespace kelbo::shell
