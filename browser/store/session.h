#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelbo::store {

class Connection;
class Statement;
class Transaction;

struct SessionTab {
    std::string url;
    std::string title;
    // The engine's own serialisation of the tab's back/forward list (opaque
    // here); empty when over kMaxTabHistoryBytes or not given.
    std::vector<uint8_t> history;
    int64_t scrollX = 0;
    int64_t scrollY = 0;
};

struct SavedSession {
    std::vector<SessionTab> tabs;
    int64_t currentTab = -1;  // index into tabs, -1 when none
};

class SessionStore {
  public:
    explicit SessionStore(Connection& db) : db_(db) {}

    // Replaces the kept open tabs in one transaction (a kill in the middle
    // leaves the previous set). Tabs past kMaxSessionTabs are not kept.
    void Save(const SavedSession& session);
    // At most kMaxSessionTabs tabs; a saved history is read only when its
    // size is within kMaxTabHistoryBytes and all read so far within
    // kMaxSessionHistoryBytes. Tabs an earlier build kept past
    // kMaxSessionTabs stay for PopClosed.
    SavedSession Load() const;

    // Start of a run: whether the previous run ended with MarkCleanExit()
    // (true also on the very first run), and from now on the run counts as
    // unfinished until MarkCleanExit(). After false, the UI restores Load().
    bool BeginRun();
    void MarkCleanExit();

    // Ctrl+Shift+T: closed tabs, newest on top (kMaxClosedTabs kept); then
    // the saved tabs left over past kMaxSessionTabs, in their order.
    void PushClosed(const SessionTab& tab);
    std::optional<SessionTab> PopClosed();
    int64_t ClosedCount() const;

    // The "restore last session on start" choice.
    bool RestoreOnStart() const;
    void SetRestoreOnStart(bool restore);
    // Whether closing the window with several tabs asks first ("不再询问"
    // turns it off).
    bool AskBeforeClosingTabs() const;
    void SetAskBeforeClosingTabs(bool ask);

  private:
    // The first row of `query` (a key, then a tab's columns), taken out by
    // `remove` with that key, and the transaction committed.
    std::optional<SessionTab> TakeFirst(Transaction& transaction, Statement& query,
                                        const char* remove);
    std::optional<std::string> Setting(const char* key) const;
    void SetSetting(const char* key, const std::string& value);

    Connection& db_;
};

}  // namespace kelbo::store
