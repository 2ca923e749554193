#pragma once

#include <string_view>

// Fixed addresses of the outside world the browser talks to (plain HTTP).
// Configured ones (home page, update base, configuration address) come from st.dat.
namespace kelbo::hosts {

// The service's main web site: search, articles, help pages.
inline constexpr std::string_view kMainSite = "http://www.kelbo.com";
// The service's tutorial site.
inline constexpr std::string_view kTutorialSite = "http://help.kelbo.com";
// Registered domain of the service's pages; its "zfb" cookie names the bound Alipay account.
inline constexpr std::string_view kServiceDomain = "kelbo.com";
// Share endpoints.
inline constexpr std::string_view kSinaShare = "http://v.t.sina.com.cn";
inline constexpr std::string_view kTencentShare = "http://share.v.t.qq.com";
// The messaging provider's chat endpoint and the service's support account there.
inline constexpr std::string_view kChatSite = "http://wpa.qq.com";
inline constexpr std::string_view kSupportAccount = "800012345";

}  // namespace kelbo::hosts
