/*
 * Turns what is typed in the address bar, together with the history lists, into drop-down rows, an
 * inline completion, and what to do on Enter. Every function here works only on its arguments,
 * with no shared state. Text is handled as GBK bytes: case is folded only in single-byte
 * characters, and labels are converted with Utf8ToGbk. A completion carries both its shown text
 * and its full address, and TextToGo later maps the shown text back to that address.
 */
#include "browser/shell/toolbar/logic/address_bar.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

#include "browser/shell/toolbar/logic/typed_input.h"
#include "browser/store/history.h"
#include "common/text.h"

namespace kelbo::shell {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    // An empty part is always found, because find("") returns 0.
    return text.find(part) != std::string_view::npos;
}

}  // namespace

std::vector<std::string> TypedHistoryFrom(const std::vector<std::string>& values) {
    std::vector<std::string> history;
    for (const std::string& value : values) {
        std::string entry = Trim(value);
        if (Contains(entry, "http")) history.push_back(std::move(entry));
    }
    return history;
}

std::vector<std::string> FilterUrlHistory(const std::vector<std::string>& history,
                                          std::string_view typedText) {
    const std::string typed = Trim(typedText);
    std::vector<std::string> items;
    if (typed.empty()) return items;
    for (const std::string& entry : history) {
        if (Contains(entry, typed) && Contains(entry, "http")) items.push_back(entry);
    }
    return items;
}

// Keeps history order, duplicates included.
std::vector<std::string> FillUrlHistory(const std::vector<std::string>& history) {
    std::vector<std::string> items;
    for (const std::string& entry : history) {
        if (Contains(entry, "http")) items.push_back(entry);
    }
    return items;
}

namespace {

unsigned char AsciiLower(unsigned char c) {
    // Folds only ASCII letters and does not depend on the locale. Bytes 0x80 and above pass
    // through unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// A trail byte of a double-byte character may look like a letter, so case is
// folded only in single-byte characters.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        // A byte of 0x81 or more in the prefix is taken as a lead byte, and it and the byte after
        // it must match exactly. A lead byte that is the prefix's last byte falls to the else
        // branch, where it still compares exactly, because folding leaves it unchanged.
        if (b >= 0x81 && i + 1 < prefix.size()) {
            if (a != b || text[i + 1] != prefix[i + 1]) return false;
            ++i;
        } else if (AsciiLower(a) != AsciiLower(b)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> InlineCompletion(const std::vector<std::string>& history,
                                            std::string_view typedText) {
    if (typedText.empty()) return std::nullopt;
    for (const std::string& entry : FillUrlHistory(history)) {
        if (StartsWithIgnoringCase(entry, typedText)) return entry;
    }
    return std::nullopt;
}

AddressListState AddressKeyUp(const std::vector<std::string>& history, std::string_view typedText) {
    AddressListState state;
    state.items = FilterUrlHistory(history, typedText);
    // When there are matches, the list opens, and its height is the number of matches capped at
    // kAddressDropDownRows. With no matches, all "http" entries are shown, the list stays closed,
    // and the full height is used.
    if (!state.items.empty()) {
        state.dropDownCount =
            std::min<int>(static_cast<int>(state.items.size()), kAddressDropDownRows);
        state.open = true;
        return state;
    }
    state.items = FillUrlHistory(history);
    state.dropDownCount = kAddressDropDownRows;
    return state;
}

GoDecision DecideGo(std::string_view typedText, std::string_view currentUrl,
                    bool hasCurrentBrowser) {
    const std::string address = AddressOrSearch(typedText);
    if (address.empty()) return {};
    // With every tab closed the address opens in a new one.
    if (!hasCurrentBrowser) return {GoAction::OpenTab, address};
    const std::string current = Trim(currentUrl);
    if (current.empty()) return {GoAction::OpenTab, address};
    if (current != address) return {GoAction::Navigate, address};
    return {GoAction::Refresh, address};
}

namespace {

// Where in an address a typed text may begin: the whole address, the address
// without its scheme, and that without "www.".
std::vector<std::string_view> Beginnings(std::string_view address) {
    std::vector<std::string_view> beginnings{address};
    const std::string_view rest = store::AddressRest(address);
    if (rest.size() != address.size()) beginnings.push_back(rest);
    if (StartsWithIgnoringCase(rest, "www.")) beginnings.push_back(rest.substr(4));
    return beginnings;
}

bool BeginsWithTyped(std::string_view address, std::string_view typed) {
    const auto beginnings = Beginnings(address);
    return std::any_of(beginnings.begin(), beginnings.end(),
                       [typed](std::string_view at) { return StartsWithIgnoringCase(at, typed); });
}

// Rows in order, each address once, the own ones at most kOwnHistoryRows.
class AddressRows {
  public:
    void AddOwn(const std::string& address) {
        // Only newly added own rows count toward kOwnHistoryRows, so duplicates use up no quota.
        // Once the quota is full, further own addresses are skipped even if they are new.
        if (own_ < kOwnHistoryRows && Add(address)) ++own_;
    }
    bool Add(const std::string& address) {
        if (!seen_.insert(address).second) return false;
        rows_.push_back(address);
        return true;
    }
    // Moves the rows out while seen_ stays full, so each object serves one list.
    std::vector<std::string> Take() { return std::move(rows_); }

  private:
    std::vector<std::string> rows_;
    std::set<std::string> seen_;
    size_t own_ = 0;
};

}  // namespace

AddressListState AddressKeyUp(const std::vector<std::string>& own,
                              const std::vector<std::string>& ownFrequent,
                              const std::vector<std::string>& typedHistory,
                              std::string_view typedText) {
    const std::string typed = Trim(typedText);
    AddressRows matches;
    if (!typed.empty()) {
        // Rows come in this order: own addresses that begin with the typed text, then the other
        // own addresses until the own quota fills, then typed history containing the text. So any
        // non-empty own list with typed text always opens the list.
        for (const std::string& entry : own) {
            if (BeginsWithTyped(entry, typed)) matches.AddOwn(entry);
        }
        for (const std::string& entry : own) matches.AddOwn(entry);
        for (const std::string& entry : FilterUrlHistory(typedHistory, typed)) matches.Add(entry);
    }
    AddressListState state;
    state.items = matches.Take();
    if (!state.items.empty()) {
        state.dropDownCount =
            std::min<int>(static_cast<int>(state.items.size()), kAddressDropDownRows);
        state.open = true;
        return state;
    }
    AddressRows all;
    // With blank text or no rows, the frequent own addresses (up to the quota) and all "http"
    // history fill a closed list, and dropDownCount keeps its default.
    for (const std::string& entry : ownFrequent) all.AddOwn(entry);
    for (const std::string& entry : FillUrlHistory(typedHistory)) all.Add(entry);
    state.items = all.Take();
    return state;
}

namespace {

// Once a path is typed, the completion goes to the end of the part being
// typed (its "/" included) rather than into pages below it.
AddressCompletion CutToTypedSegment(std::string_view typed, AddressCompletion completion) {
    const size_t scheme = typed.find("://");
    const size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    if (typed.find('/', hostStart) == std::string_view::npos) return completion;
    const size_t slash = completion.text.find('/', typed.size());
    if (slash == std::string::npos) return completion;
    const size_t cut = completion.text.size() - (slash + 1);
    completion.text.resize(slash + 1);
    completion.address.resize(completion.address.size() - cut);
    return completion;
}

std::optional<AddressCompletion> CompleteFromEntries(const std::vector<std::string>& own,
                                                     const std::vector<std::string>& typedHistory,
                                                     std::string_view typedText) {
    for (const std::string& entry : own) {
        for (std::string_view at : Beginnings(entry)) {
            if (StartsWithIgnoringCase(at, typedText))
                return AddressCompletion{std::string(at), entry};
        }
    }
    if (auto completed = InlineCompletion(typedHistory, typedText)) {
        return AddressCompletion{*completed, *completed};
    }
    return std::nullopt;
}

}  // namespace

std::optional<AddressCompletion> CompleteAddress(const std::vector<std::string>& own,
                                                 const std::vector<std::string>& typedHistory,
                                                 std::string_view typedText) {
    // A trailing "/" ends completion, so a finished segment is not extended into the pages below
    // it.
    if (typedText.empty() || typedText.back() == '/') return std::nullopt;
    std::optional<AddressCompletion> completion = CompleteFromEntries(own, typedHistory, typedText);
    if (!completion) return std::nullopt;
    return CutToTypedSegment(typedText, std::move(*completion));
}

std::optional<AddressCompletion> SearchRow(std::string_view typedText) {
    if (!ReadsAsSearch(typedText)) return std::nullopt;
    const std::string words = Trim(typedText);
    return AddressCompletion{Utf8ToGbk("搜索 “") + words + Utf8ToGbk("”"), AddressOrSearch(words)};
}

AddressListState WithSearchRow(AddressListState state, std::string_view typedText) {
    const std::optional<AddressCompletion> row = SearchRow(typedText);
    if (!row) return state;
    // A closed list holds only the fallback history, which is dropped so that the search row
    // stands alone. An open list keeps its matches below the search row, and its height grows by
    // one up to the cap.
    if (!state.open) state.items.clear();
    state.items.insert(state.items.begin(), row->text);
    state.dropDownCount = std::min<int>(static_cast<int>(state.items.size()), kAddressDropDownRows);
    state.open = true;
    return state;
}

std::string TextToGo(std::string_view shown, const std::optional<AddressCompletion>& completion) {
    if (completion && Trim(shown) == Trim(completion->text)) return completion->address;
    return std::string(shown);
}

}  // namespace kelbo::shell
