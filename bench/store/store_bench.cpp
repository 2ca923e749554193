// The store at its limits: opening a full database (it is checked at every
// start), completing a typed prefix and listing matches (every key press),
// saving the session
// (every tab change) and adding a large import.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "browser/store/database.h"
#include "browser/store/limits.h"

namespace fs = std::filesystem;
using namespace kelbo::store;

namespace {

// A database with a full history and 10,000 bookmarks, made once.
const fs::path& FullDatabase() {
    static const fs::path file = [] {
        const fs::path folder =
            fs::temp_directory_path() / ("kelbo-store-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path path = folder / kDatabaseFileName;
        auto db = Database::Open(path);
        Transaction bulk(db->Sql());
        Statement insert(
            db->Sql(),
            "INSERT INTO history(url, title, last_visit, visit_count, typed_count, url_key) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        for (int64_t i = 0; i < kMaxHistoryEntries; ++i) {
            insert.Reset();
            const std::string url = "https://www.site" + std::to_string(i % 5000) +
                                    ".example/page/" + std::to_string(i);
            insert.Bind(1, url)
                .Bind(6, HistoryKey(url))
                .Bind(2, "页面标题 " + std::to_string(i))
                .Bind(3, i)
                .Bind(4, i % 17)
                .Bind(5, i % 101 == 0 ? 1 : 0)
                .Run();
        }
        bulk.Commit();
        std::vector<BookmarkNode> nodes;
        for (int i = 0; i < 10000; ++i) {
            nodes.push_back({false,
                             "收藏 " + std::to_string(i),
                             "http://b" + std::to_string(i) + ".example/",
                             {}});
        }
        db->Bookmarks().AddTree("bench", nodes);
        return path;
    }();
    return file;
}

void BM_OpenFullDatabase(benchmark::State& state) {
    const fs::path& file = FullDatabase();
    for (auto _ : state) benchmark::DoNotOptimize(Database::Open(file));
}
BENCHMARK(BM_OpenFullDatabase)->Unit(benchmark::kMillisecond);

void BM_CompletePrefix(benchmark::State& state) {
    auto db = Database::Open(FullDatabase());
    const std::string prefix = state.range(0) == 0 ? "site4" : "https://www.site49";
    for (auto _ : state) benchmark::DoNotOptimize(db->History().Complete(prefix, 8));
}
BENCHMARK(BM_CompletePrefix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The address bar's list on every key release: the text anywhere in an
// address or title, typed and most visited first (0: a text in a few hundred
// addresses, 1: one in every address, 2: nothing typed, the most used).
void BM_AddressList(benchmark::State& state) {
    auto db = Database::Open(FullDatabase());
    const char* texts[] = {"site49", "example", ""};
    const std::string text = texts[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(db->History().Frequent(text, 32));
}
BENCHMARK(BM_AddressList)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SaveSession(benchmark::State& state) {
    auto db = Database::Open(FullDatabase());
    SavedSession session;
    for (int i = 0; i < state.range(0); ++i) {
        session.tabs.push_back({"https://www.kelbo.com/tab" + std::to_string(i), "标签",
                                std::vector<uint8_t>(20000, 1), 0, 400});
    }
    session.currentTab = 0;
    for (auto _ : state) db->Session().Save(session);
}
BENCHMARK(BM_SaveSession)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_RecordVisit(benchmark::State& state) {
    auto db = Database::Open(FullDatabase());
    int64_t i = 0;
    for (auto _ : state) {
        db->History().RecordVisit("https://visit.example/" + std::to_string(i++ % 1000), "标题",
                                  std::chrono::system_clock::now());
    }
}
BENCHMARK(BM_RecordVisit)->Unit(benchmark::kMicrosecond);

}  // namespace
