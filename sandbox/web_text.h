#pragma once

#include <string>
#include <string_view>

#include "common/percent.h"

namespace kelbo::sandbox {

// Escapes & < > " ' for HTML text, attribute values and XML alike.
std::string HtmlEscape(std::string_view text);

// Percent-encodes every byte except letters, digits and "-._~" (a blank becomes "%20").
std::string EncodeComponent(std::string_view text);

// The value of the first cookie named exactly `name` in a Cookie header
// ("a=1; zfb=x%40y; b=2"), still encoded; empty when there is none.
std::string CookieValue(std::string_view cookieHeader, std::string_view name);

// True for a non-empty run of ASCII digits.
bool IsAllDigits(std::string_view text);

}  // namespace kelbo::sandbox
