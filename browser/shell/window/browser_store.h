#pragma once

#include <memory>

namespace kelbo::store {
class Database;
}

namespace kelbo::shell {

// The browser's own database in the data folder (history, bookmarks, open
// tabs, downloads): one connection for every feature of the window, opened
// on first use so it costs the start nothing.
class TBrowserStore {
  public:
    TBrowserStore();
    ~TBrowserStore();

    // Null when no database can be made in the data folder: said once in the
    // log, and the browser runs without what it keeps. A damaged file is kept
    // aside and a fresh one used (also logged).
    store::Database* Get();

  private:
    std::unique_ptr<store::Database> database_;
    bool tried_ = false;
};

}  // namespace kelbo::shell
