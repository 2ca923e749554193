/*
 * Stores visited addresses in the history table and answers the address bar's and the history
 * view's queries. Each row is upserted by its exact url and also carries url_key, the HistoryKey
 * form, which Complete searches as a sorted range. Frequent, Recent and RecentPage match a LIKE
 * pattern from ContainsPattern against address and title. Every read takes columns in the kColumns
 * order, through Read or by hand in RecentPage. Prune bounds the table by last visit and returns
 * early when the id span already fits.
 */
#include "browser/store/history.h"

#include <cctype>

#include "browser/store/database.h"
#include "browser/store/limits.h"
#include "browser/store/sqlite.h"
#include "common/text.h"

namespace kelbo::store {

namespace {

// Read and RecentPage take the columns by position in this order.
constexpr const char* kColumns = "id, url, title, last_visit, visit_count, typed_count";
// The address bar's order: typed ones first, then the most visited, then the most recent.
constexpr const char* kBestFirst =
    "ORDER BY typed_count > 0 DESC, visit_count + typed_count DESC, last_visit DESC ";

HistoryEntry Read(const Statement& row) {
    return {row.Int(0), row.Text(1), row.Text(2), FromStoredTime(row.Int(3)),
            row.Int(4), row.Int(5)};
}

std::vector<HistoryEntry> ReadAll(Statement& statement) {
    std::vector<HistoryEntry> entries;
    while (statement.Step()) entries.push_back(Read(statement));
    return entries;
}

// A LIKE pattern that takes `text` literally ('\' escapes).
std::string LikeLiteral(std::string_view text) {
    // Each '%', '_' and '\' gets a backslash before it, so "50%_off" becomes "50\%\_off"; the
    // queries pair this with ESCAPE '\'.
    std::string pattern;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

bool StartsWithLower(std::string_view text, std::string_view prefix) {
    // Only the first prefix.size() bytes of text are lowered, so `prefix` must already be lower
    // case; a text shorter than the prefix never matches.
    return AsciiLower(text.substr(0, prefix.size())) == prefix;
}

int64_t Limit(size_t limit) {
    // Clamps to INT64_MAX so a huge size_t binds as the largest SQLite integer instead of turning
    // negative.
    return static_cast<int64_t>(std::min<size_t>(limit, static_cast<size_t>(INT64_MAX)));
}

}  // namespace

std::string_view AddressRest(std::string_view url) {
    const size_t end = url.find("://");
    if (end == std::string_view::npos || end == 0 || end > 16) return url;
    for (char c : url.substr(0, end)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return url;
        }
    }
    return url.substr(end + 3);
}

std::string HistoryKey(std::string_view url) {
    std::string key = AsciiLower(AddressRest(url));
    if (key.compare(0, 4, "www.") == 0) key.erase(0, 4);
    return key;
}

bool IsRecordableUrl(std::string_view url) {
    // Empty addresses and those over kMaxUrlBytes are refused before any prefix check.
    if (url.empty() || url.size() > kMaxUrlBytes) return false;
    for (std::string_view own :
         {"about:", "data:", "javascript:", "blob:", "chrome:", "view-source:"}) {
        // The check ignores case, so "JavaScript:" is refused as well.
        if (StartsWithLower(url, own)) return false;
    }
    return true;
}

bool HistoryStore::RecordVisit(std::string_view url, std::string_view title,
                               std::chrono::system_clock::time_point when) {
    if (!IsRecordableUrl(url)) return false;
    // ON CONFLICT(url) needs url to be unique. url_key is written only when the row is made, which
    // is enough because the same url always yields the same key. last_visit keeps the later time,
    // so an older visit recorded late cannot move the entry back.
    Statement upsert(db_,
                     "INSERT INTO history(url, url_key, title, last_visit, visit_count) "
                     "VALUES(?1, ?4, ?2, ?3, 1) "
                     "ON CONFLICT(url) DO UPDATE SET visit_count = visit_count + 1, "
                     "last_visit = max(last_visit, excluded.last_visit), "
                     "title = CASE WHEN excluded.title = '' THEN title ELSE excluded.title END");
    upsert.Bind(1, url)
        .Bind(2, CutUtf8(title, kMaxTitleBytes))
        .Bind(3, ToStoredTime(when))
        .Bind(4, HistoryKey(url))
        .Run();
    return true;
}

bool HistoryStore::RecordTyped(std::string_view url, std::chrono::system_clock::time_point when) {
    if (!IsRecordableUrl(url)) return false;
    Statement upsert(db_,
                     "INSERT INTO history(url, url_key, last_visit, typed_count) "
                     "VALUES(?1, ?3, ?2, 1) "
                     "ON CONFLICT(url) DO UPDATE SET typed_count = typed_count + 1, "
                     "last_visit = max(last_visit, excluded.last_visit)");
    // Works like RecordVisit but raises typed_count and leaves the title alone; a new row gets no
    // title here.
    upsert.Bind(1, url).Bind(2, ToStoredTime(when)).Bind(3, HistoryKey(url)).Run();
    return true;
}

void HistoryStore::UpdateTitle(std::string_view url, std::string_view title) {
    // An empty title never wipes a kept one, and an address not in the history gains no row.
    if (title.empty()) return;
    Statement update(db_, "UPDATE history SET title = ?2 WHERE url = ?1");
    update.Bind(1, url).Bind(2, CutUtf8(title, kMaxTitleBytes)).Run();
}

std::vector<HistoryEntry> HistoryStore::Complete(std::string_view prefix, size_t limit) const {
    const std::string typed = Trim(prefix);
    // A blank text, an overlong text or a zero limit returns nothing without a query.
    if (typed.empty() || typed.size() > kMaxUrlBytes || limit == 0) return {};
    // Candidates come from the key's index; a typed scheme must match too, and
    // "w", "ww", "www" (not yet a "www." to leave out) must begin the address.
    std::string key = HistoryKey(typed);
    // True exactly when AddressRest found and removed a scheme.
    const bool hasScheme = AddressRest(typed).size() != typed.size();
    std::string restPattern;
    if (key == "w" || key == "ww" || key == "www") {
        restPattern = key + "%";
        key.clear();
    }
    Statement query(db_, std::string("SELECT ") + kColumns +
                             " FROM history WHERE url_key >= ?1 AND url_key < ?2 "
                             "AND (?3 = '' OR url LIKE ?3 ESCAPE '\\') "
                             "AND (?4 = '' OR substr(url, instr(url, '://') + 3) LIKE ?4) " +
                             kBestFirst + "LIMIT ?5");
    // Every key that begins with `key` sorts below key + 0xFF (no UTF-8 byte is 0xFF).
    query.Bind(1, key)
        .Bind(2, key + '\xFF')
        .Bind(3, hasScheme ? LikeLiteral(typed) + "%" : std::string())
        .Bind(4, restPattern)
        .Bind(5, Limit(limit));
    return ReadAll(query);
}

namespace {

// Rows whose address or title holds ?1, a ContainsPattern.
constexpr const char* kWhereContains =
    " FROM history WHERE ?1 = '%%' OR url LIKE ?1 ESCAPE '\\' OR title LIKE ?1 ESCAPE '\\' ";

// A LIKE pattern for `search` anywhere in a text; "%%" for an empty one.
std::string ContainsPattern(std::string_view search) {
    // Appended, not "%" + ... + "%": GCC 12 at -O3 warns falsely on a literal plus a temporary.
    std::string pattern = "%";
    // The search is trimmed before escaping. An empty or blank search leaves "%%", which
    // kWhereContains treats as match-all without running LIKE.
    pattern += LikeLiteral(Trim(search));
    pattern += '%';
    return pattern;
}

}  // namespace

std::vector<HistoryEntry> HistoryStore::Frequent(std::string_view search, size_t limit) const {
    Statement query(db_,
                    std::string("SELECT ") + kColumns + kWhereContains + kBestFirst + "LIMIT ?2");
    query.Bind(1, ContainsPattern(search)).Bind(2, Limit(limit));
    return ReadAll(query);
}

std::vector<HistoryEntry> HistoryStore::Recent(std::string_view search, size_t limit,
                                               size_t offset) const {
    // id DESC breaks ties between equal visit times, so offsets page through a stable order.
    Statement query(db_, std::string("SELECT ") + kColumns + kWhereContains +
                             "ORDER BY last_visit DESC, id DESC LIMIT ?2 OFFSET ?3");
    query.Bind(1, ContainsPattern(search)).Bind(2, Limit(limit)).Bind(3, Limit(offset));
    return ReadAll(query);
}

HistoryStore::Page HistoryStore::RecentPage(std::string_view search, std::optional<Cursor> after,
                                            size_t limit, size_t scanned) const {
    // Walks the last-visit index from the cursor; only matching rows are read whole.
    Statement query(db_,
                    std::string("SELECT last_visit, id, ") +
                        "(?1 = '%%' OR url LIKE ?1 ESCAPE '\\' OR title LIKE ?1 ESCAPE '\\'), " +
                        kColumns +
                        " FROM history WHERE ?2 IS NULL OR (last_visit, id) < (?2, ?3) "
                        "ORDER BY last_visit DESC, id DESC LIMIT ?4");
    // Columns 0 and 1 feed the cursor, column 2 is the match flag and columns 3 to 8 are kColumns.
    // The row comparison (last_visit, id) < (?2, ?3) resumes strictly after the cursor in the same
    // descending order.
    query.Bind(1, ContainsPattern(search));
    if (after) {
        query.Bind(2, after->lastVisit).Bind(3, after->id);
    } else {
        // Without a cursor, ?2 IS NULL lets every row through, starting at the newest.
        query.BindNull(2).BindNull(3);
    }
    // At least one row is scanned even when scanned is 0; the end check below uses the same bound.
    query.Bind(4, Limit(std::max<size_t>(scanned, 1)));
    Page page;
    size_t seen = 0;
    // Take limit 50, scanned 500 and a rare search: 3 matches among 500 rows return 3 entries with
    // next at the 500th row. Had only 200 rows remained, seen would be 200 < 500 and next is
    // cleared. When limit matches are found, next stays set even at the last row, so the following
    // page may be empty.
    while (page.entries.size() < limit && query.Step()) {
        ++seen;
        // The cursor follows every row looked at, matching or not, so the next page skips rows
        // this one already rejected.
        page.next = Cursor{query.Int(0), query.Int(1)};
        if (query.Int(2) == 0) continue;
        page.entries.push_back({query.Int(3), query.Text(4), query.Text(5),
                                FromStoredTime(query.Int(6)), query.Int(7), query.Int(8)});
    }
    // A scan that ran out before its bound reached the end.
    if (page.entries.size() < limit && seen < std::max<size_t>(scanned, 1)) page.next.reset();
    return page;
}

bool HistoryStore::Remove(int64_t id) {
    Statement remove(db_, "DELETE FROM history WHERE id = ?1");
    remove.Bind(1, id).Run();
    // False when no row had this id.
    return db_.Changes() > 0;
}

bool HistoryStore::RemoveUrl(std::string_view url) {
    Statement remove(db_, "DELETE FROM history WHERE url = ?1");
    remove.Bind(1, url).Run();
    // Matches the exact stored address, not its key.
    return db_.Changes() > 0;
}

void HistoryStore::Clear() { db_.Exec("DELETE FROM history"); }

void HistoryStore::ClearSince(std::chrono::system_clock::time_point since) {
    // Inclusive: an entry last visited exactly at `since` goes too.
    Statement remove(db_, "DELETE FROM history WHERE last_visit >= ?1");
    remove.Bind(1, ToStoredTime(since)).Run();
}

int64_t HistoryStore::Count() const {
    Statement count(db_, "SELECT count(*) FROM history");
    return count.Step() ? count.Int(0) : 0;
}

void HistoryStore::Prune() {
    // Ids only grow, so a span of ids within the limit needs no count (which
    // reads every entry).
    {
        Statement span(db_, "SELECT coalesce(max(id) - min(id) + 1, 0) FROM history");
        // Take ids 101 to 150: the span is 50, so at most 50 entries exist, and nothing is deleted
        // while kMaxHistoryEntries is at least that. Removed rows only make the span larger than
        // the count. coalesce gives 0 for an empty table.
        if (span.Step() && span.Int(0) <= kMaxHistoryEntries) return;
    }
    // Keeps the newest by last visit, not by id, so an old entry revisited lately survives.
    Statement prune(db_,
                    "DELETE FROM history WHERE id IN (SELECT id FROM history "
                    "ORDER BY last_visit DESC, id DESC LIMIT -1 OFFSET ?1)");
    prune.Bind(1, kMaxHistoryEntries).Run();
}

}  // namespace kelbo::store
