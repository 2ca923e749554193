#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace kelbo::store {
class Database;
}

namespace kelbo::shell {

// The browser's own database in the data folder (history, bookmarks, open
// tabs, downloads): one connection for every feature of the window, opened
// on first use so it costs the start nothing. Windows opened from a window
// share its connection, so the data folder has one writer.
class TBrowserStore {
  public:
    TBrowserStore();
    ~TBrowserStore();

    // From now on the same database as `other`, opened or not yet; it stays
    // open as long as either needs it.
    void Share(const TBrowserStore& other) { shared_ = other.shared_; }

    // Null when the database cannot be used (another program holds it, a
    // read failed) or none can be made in the data folder: the file is left
    // as it is, and the browser runs without what it keeps this run. A file
    // SQLite calls damaged is kept aside and a fresh one used. Either is
    // logged and told through the notice.
    store::Database* Get();

    // Where what the user must know about the database goes (the window's notice).
    void SetNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }

  private:
    void Tell(const QString& text) const;

    struct Shared {
        std::unique_ptr<store::Database> database;
        bool tried = false;
    };

    std::shared_ptr<Shared> shared_;
    std::function<void(const QString&)> notice_;
};

}  // namespace kelbo::shell
