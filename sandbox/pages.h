#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sandbox/catalogue.h"

namespace kelbo::sandbox {

// Look of one stand-in site: name and colour of its header bar, where the name
// links to, and the header's links (raw HTML, may be empty).
struct Brand {
    std::string_view name;
    std::string_view colour;
    std::string_view home;
    std::string_view nav;
};

inline constexpr Brand kKelboBrand{
    "Kelbo 返利网", "#e8452c", "/",
    "<a href=\"/\">首页</a><a href=\"/UserCenter/index.php\">用户中心</a>"
    "<a href=\"/user/login.php\">登录绑定</a><a href=\"/article_list.php?cid=1\">帮助中心</a>"};
inline constexpr Brand kKelboHelpBrand{"Kelbo 新手教程", "#e8452c", "http://www.kelbo.com/", ""};
inline constexpr Brand kTaobaoBrand{"淘宝网", "#ff5000", "http://s.taobao.com/search?q=", ""};
inline constexpr Brand kTmallBrand{"天猫 TMALL", "#c40000", "http://s.taobao.com/search?q=", ""};
inline constexpr Brand kSinaBrand{"新浪微博", "#e6162d", "/", ""};
inline constexpr Brand kTencentBrand{"腾讯微博", "#1b95e0", "/", ""};
inline constexpr Brand kChatBrand{"QQ 在线客服", "#12b7f5", "/", ""};
inline constexpr Brand kPlainBrand{"kelbo-sandbox", "#555555", "/", ""};

// A whole UTF-8 HTML page: <meta charset>, the brand's header bar, the title
// as <title>, and the body (HTML) in a white panel.
std::string RenderPage(const Brand& brand, std::string_view title, std::string_view bodyHtml);

// A grid of product cards: picture, title, market, price; each links to the
// item's affiliate address (viaAffiliate) or its plain product page.
std::string ItemCards(const std::vector<const CatalogueItem*>& items, bool viaAffiliate);

// A picture placeholder (SVG) for an item id, coloured by the id.
std::string PlaceholderSvg(std::string_view itemId);

}  // namespace kelbo::sandbox
