/*
 * Keeps the browser session in the SQLite tables session_tabs, closed_tabs and settings. Save
 * rewrites the saved tabs and the current-tab index in one transaction. Load reads them back
 * within a per-tab and a total history budget. PushClosed and PopClosed form a stack of closed
 * tabs that, once empty, falls back to saved rows at positions from kMaxSessionTabs on;
 * ClosedCount counts both sources. The flags are stored as the strings "0" and "1" in settings
 * through Setting and SetSetting.
 */
#include "browser/store/session.h"

#include "browser/store/limits.h"
#include "browser/store/sqlite.h"

namespace kelbo::store {

namespace {

constexpr const char* kCleanExit = "clean_exit";
constexpr const char* kCurrentTab = "current_tab";
constexpr const char* kRestoreOnStart = "restore_on_start";
constexpr const char* kAskClosingTabs = "ask_closing_tabs";

// Bounded copies of what the UI hands in.
void BindTab(Statement& statement, int first, const SessionTab& tab) {
    // An address over kMaxUrlBytes is stored as empty, and a history over kMaxTabHistoryBytes as
    // an empty blob. Each bind copies its value, so the temporary that CutUtf8 returns may be
    // dropped after the call.
    const bool fits = tab.history.size() <= kMaxTabHistoryBytes;
    statement.Bind(first, tab.url.size() <= kMaxUrlBytes ? std::string_view(tab.url) : "")
        .Bind(first + 1, CutUtf8(tab.title, kMaxTitleBytes))
        .BindBlob(first + 2, fits ? tab.history : std::vector<uint8_t>())
        .Bind(first + 3, tab.scrollX)
        .Bind(first + 4, tab.scrollY);
}

// Expects the columns url, title, history, scroll_x and scroll_y, in that order, starting at
// `first`.
SessionTab ReadTab(const Statement& row, int first) {
    return {row.Text(first), row.Text(first + 1), row.Blob(first + 2), row.Int(first + 3),
            row.Int(first + 4)};
}

}  // namespace

void SessionStore::Save(const SavedSession& session) {
    Transaction transaction(db_);
    // Tabs left over past the bound (from an earlier build) stay for PopClosed.
    Statement clear(db_, "DELETE FROM session_tabs WHERE position < ?1");
    clear.Bind(1, static_cast<int64_t>(kMaxSessionTabs)).Run();
    Statement insert(db_,
                     "INSERT INTO session_tabs(position, url, title, history, scroll_x, scroll_y) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    const size_t count = std::min(session.tabs.size(), kMaxSessionTabs);
    for (size_t i = 0; i < count; ++i) {
        // Reset also clears the bindings, so all six parameters are bound again on every row.
        insert.Reset();
        insert.Bind(1, static_cast<int64_t>(i));
        BindTab(insert, 2, session.tabs[i]);
        insert.Run();
    }
    const bool current =
        session.currentTab >= 0 && session.currentTab < static_cast<int64_t>(count);
    // An index outside the kept tabs is stored as -1. For example, currentTab 600 with 500 kept
    // tabs is stored as -1.
    SetSetting(kCurrentTab, std::to_string(current ? session.currentTab : -1));
    transaction.Commit();
}

SavedSession SessionStore::Load() const {
    SavedSession session;
    // Sizes first: a history is read only when it fits both bounds.
    Statement query(db_,
                    "SELECT position, url, title, length(history), scroll_x, scroll_y "
                    "FROM session_tabs WHERE position >= 0 AND position < ?1 ORDER BY position");
    query.Bind(1, static_cast<int64_t>(kMaxSessionTabs));
    Statement history(db_, "SELECT history FROM session_tabs WHERE position = ?1");
    size_t budget = kMaxSessionHistoryBytes;
    while (query.Step()) {
        SessionTab tab{query.Text(1), query.Text(2), {}, query.Int(4), query.Int(5)};
        // length() of a NULL history is NULL, which reads as 0, so such a tab gets no history.
        const auto size = static_cast<size_t>(std::max<int64_t>(query.Int(3), 0));
        if (size > 0 && size <= kMaxTabHistoryBytes && size <= budget) {
            history.Reset();
            history.Bind(1, query.Int(0));
            if (history.Step()) tab.history = history.Blob(0);
            // Once the budget is spent, later histories are skipped. With a 64 MiB budget and 4
            // MiB histories, the first 16 tabs get theirs and the 17th does not.
            budget -= std::min(budget, tab.history.size());
        }
        session.tabs.push_back(std::move(tab));
    }
    const auto current = Setting(kCurrentTab);
    // A stored value outside the loaded tabs falls back to -1.
    const int64_t index = current ? std::strtoll(current->c_str(), nullptr, 10) : -1;
    session.currentTab =
        index >= 0 && index < static_cast<int64_t>(session.tabs.size()) ? index : -1;
    return session;
}

bool SessionStore::BeginRun() {
    // Read before writing "0". A missing setting, as on the first run, counts as a clean exit.
    const auto clean = Setting(kCleanExit);
    SetSetting(kCleanExit, "0");
    return !clean || *clean != "0";
}

void SessionStore::MarkCleanExit() { SetSetting(kCleanExit, "1"); }

void SessionStore::PushClosed(const SessionTab& tab) {
    Transaction transaction(db_);
    Statement insert(db_,
                     "INSERT INTO closed_tabs(url, title, history, scroll_x, scroll_y) "
                     "VALUES(?1, ?2, ?3, ?4, ?5)");
    BindTab(insert, 1, tab);
    insert.Run();
    Statement trim(db_,
                   "DELETE FROM closed_tabs WHERE id NOT IN (SELECT id FROM closed_tabs "
                   "ORDER BY id DESC LIMIT ?1)");
    trim.Bind(1, kMaxClosedTabs).Run();
    transaction.Commit();
}

std::optional<SessionTab> SessionStore::PopClosed() {
    Transaction transaction(db_);
    Statement closed(db_,
                     "SELECT id, url, title, history, scroll_x, scroll_y FROM closed_tabs "
                     "ORDER BY id DESC LIMIT 1");
    // If no closed tab is found, the transaction stays open for the second query. If that also
    // finds nothing, the destructor rolls back a transaction that made no changes.
    if (auto tab = TakeFirst(transaction, closed, "DELETE FROM closed_tabs WHERE id = ?1")) {
        return tab;
    }
    Statement leftOver(db_,
                       "SELECT position, url, title, "
                       "CASE WHEN length(history) <= ?2 THEN history ELSE x'' END, "
                       "scroll_x, scroll_y FROM session_tabs WHERE position >= ?1 "
                       "ORDER BY position LIMIT 1");
    leftOver.Bind(1, static_cast<int64_t>(kMaxSessionTabs))
        .Bind(2, static_cast<int64_t>(kMaxTabHistoryBytes));
    return TakeFirst(transaction, leftOver, "DELETE FROM session_tabs WHERE position = ?1");
}

std::optional<SessionTab> SessionStore::TakeFirst(Transaction& transaction, Statement& query,
                                                  const char* remove) {
    if (!query.Step()) return std::nullopt;
    const int64_t key = query.Int(0);
    // The tab is copied out before Reset, because column values are valid only while the statement
    // sits on the row.
    SessionTab tab = ReadTab(query, 1);
    query.Reset();
    Statement removal(db_, remove);
    removal.Bind(1, key).Run();
    transaction.Commit();
    return tab;
}

int64_t SessionStore::ClosedCount() const {
    // Counts both sources that PopClosed draws from.
    Statement count(db_,
                    "SELECT (SELECT count(*) FROM closed_tabs) + "
                    "(SELECT count(*) FROM session_tabs WHERE position >= ?1)");
    count.Bind(1, static_cast<int64_t>(kMaxSessionTabs));
    return count.Step() ? count.Int(0) : 0;
}

// False while unset, whereas AskBeforeClosingTabs below is true while unset.
bool SessionStore::RestoreOnStart() const { return Setting(kRestoreOnStart) == "1"; }

void SessionStore::SetRestoreOnStart(bool restore) {
    SetSetting(kRestoreOnStart, restore ? "1" : "0");
}

bool SessionStore::AskBeforeClosingTabs() const { return Setting(kAskClosingTabs) != "0"; }

void SessionStore::SetAskBeforeClosingTabs(bool ask) {
    SetSetting(kAskClosingTabs, ask ? "1" : "0");
}

std::optional<std::string> SessionStore::Setting(const char* key) const {
    Statement query(db_, "SELECT value FROM settings WHERE key = ?1");
    query.Bind(1, key);
    if (!query.Step()) return std::nullopt;
    return query.Text(0);
}

void SessionStore::SetSetting(const char* key, const std::string& value) {
    // Inserts the key or overwrites its value, so each key has one row.
    Statement upsert(db_,
                     "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    upsert.Bind(1, key).Bind(2, value).Run();
}

}  // namespace kelbo::store
