#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/store/database.h"
#include "browser/store/history.h"

// A heavy user's browser database, as the benchmarks fill it.
namespace kelbo::bench {

// `entries` visited pages on 5,000 sites, one typed in a hundred.
inline void FillHistory(store::Database& db, int64_t entries) {
    store::Transaction bulk(db.Sql());
    store::Statement insert(
        db.Sql(),
        "INSERT INTO history(url, title, last_visit, visit_count, typed_count, url_key) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    for (int64_t i = 0; i < entries; ++i) {
        insert.Reset();
        const std::string url =
            "https://www.site" + std::to_string(i % 5000) + ".example/page/" + std::to_string(i);
        insert.Bind(1, url)
            .Bind(6, store::HistoryKey(url))
            .Bind(2, "页面标题 " + std::to_string(i))
            .Bind(3, i)
            .Bind(4, i % 17)
            .Bind(5, i % 101 == 0 ? 1 : 0)
            .Run();
    }
    bulk.Commit();
}

// `count` bookmarks in one folder.
inline void FillBookmarks(store::Database& db, int64_t count) {
    std::vector<store::BookmarkNode> nodes;
    for (int64_t i = 0; i < count; ++i) {
        nodes.push_back(
            {false, "收藏 " + std::to_string(i), "http://b" + std::to_string(i) + ".example/", {}});
    }
    db.Bookmarks().AddTree("bench", nodes);
}

}  // namespace kelbo::bench
