#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo::store {

class Connection;

// Texts are UTF-8 throughout the store.
struct HistoryEntry {
    int64_t id = 0;
    std::string url;
    std::string title;
    std::chrono::system_clock::time_point lastVisit;
    int64_t visitCount = 0;
    int64_t typedCount = 0;  // how often the address was typed and gone to
};

class HistoryStore {
  public:
    explicit HistoryStore(Connection& db) : db_(db) {}

    // A page shown: one more visit at `when`; a non-empty title replaces the
    // kept one. Addresses over the limit, empty ones and the engine's own
    // pages (about:, data:, javascript:) are not kept; false then.
    bool RecordVisit(std::string_view url, std::string_view title,
                     std::chrono::system_clock::time_point when);
    // An address the user typed and went to (the visit itself comes with RecordVisit).
    bool RecordTyped(std::string_view url, std::chrono::system_clock::time_point when);
    // A page's title arrived after its visit.
    void UpdateTitle(std::string_view url, std::string_view title);

    // The address bar's completion: entries whose address begins with
    // `prefix`, also when the address's scheme and a "www." are left out
    // (letters in either case); typed ones first, then the most visited,
    // then the most recent. An empty prefix completes nothing.
    std::vector<HistoryEntry> Complete(std::string_view prefix, size_t limit) const;

    // The address bar's list: entries with `search` in the address or the
    // title (every entry when empty), letters in either case; typed ones
    // first, then the most visited, then the most recent.
    std::vector<HistoryEntry> Frequent(std::string_view search, size_t limit) const;

    // The history view: newest first; `search` (if not empty) must be in the
    // address or the title, letters in either case.
    std::vector<HistoryEntry> Recent(std::string_view search, size_t limit,
                                     size_t offset = 0) const;

    // A place in the newest-first order: after the entry last visited at
    // `lastVisit` with `id`.
    struct Cursor {
        int64_t lastVisit = 0;
        int64_t id = 0;
    };
    struct Page {
        std::vector<HistoryEntry> entries;
        // Where the next page starts; none when the history was read to its end.
        std::optional<Cursor> next;
    };
    // One step of the history view: up to `limit` matching entries after
    // `after` (from the newest when none), looking at no more than `scanned`
    // entries, so that a rare search text costs a bounded step each time.
    Page RecentPage(std::string_view search, std::optional<Cursor> after, size_t limit,
                    size_t scanned) const;

    bool Remove(int64_t id);
    bool RemoveUrl(std::string_view url);
    void Clear();
    // "Clear the last hour/day": every entry last visited at or after `since`.
    void ClearSince(std::chrono::system_clock::time_point since);
    int64_t Count() const;

    // Keeps the newest kMaxHistoryEntries (called when the database opens).
    void Prune();

  private:
    Connection& db_;
};

// Whether an address is kept in the history at all.
bool IsRecordableUrl(std::string_view url);

// The address without its "scheme://", when it has one.
std::string_view AddressRest(std::string_view url);
// What completion matches a typed text against: the address without scheme
// and "www.", letters in lower case ("https://WWW.Kelbo.com/" -> "kelbo.com/").
std::string HistoryKey(std::string_view url);

}  // namespace kelbo::store
