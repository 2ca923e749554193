#pragma once

#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace kelbo::store {
class Database;
}

namespace kelbo::shell {

// The browser's own database in the data folder (history, bookmarks, open
// tabs, downloads): one connection for every feature of the window, opened
// on a thread of its own (its integrity check reads the whole file: a
// second or more for a heavy user's) while the window starts.
class TBrowserStore {
  public:
    TBrowserStore();
    ~TBrowserStore();

    // Starts opening the database in the data folder; Get() takes it over.
    void Prepare();
    // Null when the database cannot be used (another program holds it, a
    // read failed) or none can be made in the data folder: the file is left
    // as it is, and the browser runs without what it keeps this run. A file
    // SQLite calls damaged is kept aside and a fresh one used. Either is
    // logged and told through the notice. Waits for what Prepare() began
    // (begins it when it was not).
    store::Database* Get();

    // Where what the user must know about the database goes (the window's notice).
    void SetNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }

  private:
    struct Opened {
        std::vector<std::string> folderChanges;
        std::unique_ptr<store::Database> database;
        std::string error;  // why there is none
    };
    static Opened Open(const std::string& folder);
    void Tell(const QString& text) const;

    std::future<Opened> opening_;
    std::unique_ptr<store::Database> database_;
    bool tried_ = false;
    std::function<void(const QString&)> notice_;
};

}  // namespace kelbo::shell
