#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo::shell {

inline constexpr int kAddressDropDownRows = 8;

// LoadTypedUrls' rule: each value trimmed, kept when it contains "http";
// order and duplicates stay.
std::vector<std::string> TypedHistoryFrom(const std::vector<std::string>& values);

// The history entries that contain the trimmed typed text (and "http"), in
// order. An empty typed text matches nothing.
std::vector<std::string> FilterUrlHistory(const std::vector<std::string>& history,
                                          std::string_view typedText);

// Every history entry that contains "http", in order.
std::vector<std::string> FillUrlHistory(const std::vector<std::string>& history);

// Auto-complete of the typed text: the first entry offered (FillUrlHistory's
// order) that begins with it, letters in either case, or none. The typed text
// is 8-bit (GBK) text; double-byte characters must match exactly.
std::optional<std::string> InlineCompletion(const std::vector<std::string>& history,
                                            std::string_view typedText);

// What a key release in the address bar does to its list.
struct AddressListState {
    std::vector<std::string> items;
    int dropDownCount = kAddressDropDownRows;
    bool open = false;
};
AddressListState AddressKeyUp(const std::vector<std::string>& history, std::string_view typedText);

// Whether the typed text begins with a scheme a user types (http, https, ftp,
// file, about), in either case.
bool HasTypedScheme(std::string_view typed);

// The address Go sends for the typed text, trimmed: used as it is when it has
// a scheme (or contains "http://"), otherwise with "http://" in front.
std::string TypedAddress(std::string_view typedText);

// What Go (or Enter) does with the typed text; without a tab a typed address
// opens in a new one.
enum class GoAction { None, OpenTab, Navigate, Refresh };
struct GoDecision {
    GoAction action = GoAction::None;
    std::string address;
};
GoDecision DecideGo(std::string_view typedText, std::string_view currentUrl,
                    bool hasCurrentBrowser);

}  // namespace kelbo::shell
