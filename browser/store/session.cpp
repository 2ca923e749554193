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
    const bool fits = tab.history.size() <= kMaxTabHistoryBytes;
    statement.Bind(first, tab.url.size() <= kMaxUrlBytes ? std::string_view(tab.url) : "")
        .Bind(first + 1, CutUtf8(tab.title, kMaxTitleBytes))
        .BindBlob(first + 2, fits ? tab.history : std::vector<uint8_t>())
        .Bind(first + 3, tab.scrollX)
        .Bind(first + 4, tab.scrollY);
}

SessionTab ReadTab(const Statement& row, int first) {
    return {row.Text(first), row.Text(first + 1), row.Blob(first + 2), row.Int(first + 3),
            row.Int(first + 4)};
}

}  // namespace

void SessionStore::Save(const SavedSession& session) {
    Transaction transaction(db_);
    db_.Exec("DELETE FROM session_tabs");
    Statement insert(db_,
                     "INSERT INTO session_tabs(position, url, title, history, scroll_x, scroll_y) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    const size_t count = std::min(session.tabs.size(), kMaxSessionTabs);
    for (size_t i = 0; i < count; ++i) {
        insert.Reset();
        insert.Bind(1, static_cast<int64_t>(i));
        BindTab(insert, 2, session.tabs[i]);
        insert.Run();
    }
    const bool current =
        session.currentTab >= 0 && session.currentTab < static_cast<int64_t>(count);
    SetSetting(kCurrentTab, std::to_string(current ? session.currentTab : -1));
    transaction.Commit();
}

SavedSession SessionStore::Load() const {
    SavedSession session;
    Statement query(db_,
                    "SELECT url, title, history, scroll_x, scroll_y FROM session_tabs "
                    "ORDER BY position");
    while (query.Step()) session.tabs.push_back(ReadTab(query, 0));
    const auto current = Setting(kCurrentTab);
    const int64_t index = current ? std::strtoll(current->c_str(), nullptr, 10) : -1;
    session.currentTab =
        index >= 0 && index < static_cast<int64_t>(session.tabs.size()) ? index : -1;
    return session;
}

bool SessionStore::BeginRun() {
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
    int64_t id = 0;
    SessionTab tab;
    {
        Statement query(db_,
                        "SELECT id, url, title, history, scroll_x, scroll_y FROM closed_tabs "
                        "ORDER BY id DESC LIMIT 1");
        if (!query.Step()) return std::nullopt;
        id = query.Int(0);
        tab = ReadTab(query, 1);
    }
    Statement remove(db_, "DELETE FROM closed_tabs WHERE id = ?1");
    remove.Bind(1, id).Run();
    transaction.Commit();
    return tab;
}

int64_t SessionStore::ClosedCount() const {
    Statement count(db_, "SELECT count(*) FROM closed_tabs");
    return count.Step() ? count.Int(0) : 0;
}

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
    Statement upsert(db_,
                     "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    upsert.Bind(1, key).Bind(2, value).Run();
}

}  // namespace kelbo::store
