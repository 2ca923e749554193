#pragma once

#include <string>
#include <string_view>

// What the address bar makes of a typed text (GBK): an address to open, or
// words to look up with the service's own search.
namespace kelbo::shell {

// Whether the typed text begins with a scheme a user types (http, https, ftp,
// file, about), in either case.
bool HasTypedScheme(std::string_view typed);

// Whether the text reads as a host, with an optional port and path: a dotted
// name whose last label is not a number, "localhost", an IPv4 literal or a
// bracketed IPv6 one. Nothing with white space in it.
bool LooksLikeHost(std::string_view typed);

// The text, trimmed, is searched for rather than opened.
bool ReadsAsSearch(std::string_view typedText);

// The address Go opens for the typed text: as it is with a scheme, with
// "http://" in front for a host, otherwise the search for the words. Empty
// for a blank text.
std::string AddressOrSearch(std::string_view typedText);

}  // namespace kelbo::shell
