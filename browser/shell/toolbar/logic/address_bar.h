#pragma once

#include <cstddef>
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

// What Go (or Enter) does with the typed text (an address, or the search for
// it: AddressOrSearch); without a tab it opens in a new one, and a blank text
// does nothing.
enum class GoAction { None, OpenTab, Navigate, Refresh };
struct GoDecision {
    GoAction action = GoAction::None;
    std::string address;
};
GoDecision DecideGo(std::string_view typedText, std::string_view currentUrl,
                    bool hasCurrentBrowser);

// The browser's own history comes first in the address bar, then the other
// browsers' typed addresses. Texts are the address bar's (GBK).
inline constexpr size_t kOwnHistoryRows = 8;

// A key release with both sources: `own` holds the browser's own entries
// that contain the typed text, best first (typed, then most visited, then
// newest); those whose address begins with it (also without its scheme and a
// "www.") move to the front. Then the typed addresses as FilterUrlHistory
// finds them, each address once. Nothing matching: `ownFrequent` and every
// typed address, not opened.
AddressListState AddressKeyUp(const std::vector<std::string>& own,
                              const std::vector<std::string>& ownFrequent,
                              const std::vector<std::string>& typedHistory,
                              std::string_view typedText);

// An inline completion: the text the address bar shows and the address it
// stands for (the same, unless the typed text left out the scheme or "www.").
struct AddressCompletion {
    std::string text;
    std::string address;

    bool operator==(const AddressCompletion&) const = default;
};

// Own entries first (best first), each completed from the beginning of its
// address, of the address without its scheme, or without scheme and "www.";
// then InlineCompletion of the typed addresses. A text ending in "/" is an
// address already and is not extended; once a path is typed, only the part
// of it being typed is (up to its next "/").
std::optional<AddressCompletion> CompleteAddress(const std::vector<std::string>& own,
                                                 const std::vector<std::string>& typedHistory,
                                                 std::string_view typedText);

// The list's row that searches for the typed text ("搜索 “…”", GBK) and the
// search's address; none unless Go would search for it.
std::optional<AddressCompletion> SearchRow(std::string_view typedText);

// The list with the search row for the typed text on top, opened; the list
// as it is when there is no such row. Nothing else matching: the row alone.
AddressListState WithSearchRow(AddressListState state, std::string_view typedText);

// What Go takes: the completed address when the address bar still shows the
// completion's text, otherwise what it shows.
std::string TextToGo(std::string_view shown, const std::optional<AddressCompletion>& completion);

}  // namespace kelbo::shell
