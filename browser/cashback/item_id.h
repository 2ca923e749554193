#pragma once

#include <string>
#include <string_view>

namespace kelbo {

// Registered domains of the two marketplaces, matched anywhere in an address.
inline constexpr std::string_view kTaobaoDomain = "taobao.com";
inline constexpr std::string_view kTmallDomain = "tmall.com";

// True when the address holds either marketplace domain text.
bool IsMarketplaceUrl(std::string_view url);

// The product's item id taken from a marketplace address, or empty.
std::string GetItemId(std::string_view url);

}  // namespace kelbo
