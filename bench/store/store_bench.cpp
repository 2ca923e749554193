// The store at its limits: opening a full database (it is checked at every
// start), completing a typed prefix and listing matches (every key press, on
// the address bar's worker), a step of the history view, saving the session
// (every tab change) and adding a large import. Rows take the history size
// as their first argument.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "bench/support/heavy_profile.h"
#include "browser/store/database.h"
#include "browser/store/limits.h"

namespace fs = std::filesystem;
using namespace kelbo::store;

namespace {

constexpr int64_t kBookmarks = 100'000;

// A database with `entries` history entries and 100,000 bookmarks, made once per size.
const fs::path& FullDatabase(int64_t entries) {
    static std::map<int64_t, fs::path> made;
    if (auto found = made.find(entries); found != made.end()) return found->second;
    const fs::path file = [entries] {
        const fs::path folder =
            fs::temp_directory_path() /
            ("kelbo-store-bench-" + std::to_string(::getpid()) + "-" + std::to_string(entries));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path path = folder / kDatabaseFileName;
        auto db = Database::Open(path);
        kelbo::bench::FillHistory(*db, entries);
        kelbo::bench::FillBookmarks(*db, kBookmarks);
        return path;
    }();
    return made.emplace(entries, file).first->second;
}

// The sizes measured, the old limit and a heavy user's million, each with
// `Cases` cases of its own when it has any.
template <int Cases>
void HistorySizes(benchmark::internal::Benchmark* bench) {
    for (int64_t entries : {int64_t{100'000}, kMaxHistoryEntries}) {
        if (Cases == 0) bench->Arg(entries);
        for (int64_t test = 0; test < Cases; ++test) bench->Args({entries, test});
    }
}

void BM_OpenFullDatabase(benchmark::State& state) {
    const fs::path& file = FullDatabase(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Database::Open(file));
}
BENCHMARK(BM_OpenFullDatabase)
    ->Apply(HistorySizes<0>)
    ->ArgName("history")
    ->Unit(benchmark::kMillisecond);

void BM_CompletePrefix(benchmark::State& state) {
    auto db = Database::Open(FullDatabase(state.range(0)));
    const std::string prefix = state.range(1) == 0 ? "site4" : "https://www.site49";
    for (auto _ : state) benchmark::DoNotOptimize(db->History().Complete(prefix, 8));
}
BENCHMARK(BM_CompletePrefix)
    ->Apply(HistorySizes<2>)
    ->ArgNames({"history", "prefix"})
    ->Unit(benchmark::kMillisecond);

// The address bar's list on every key release: the text anywhere in an
// address or title, typed and most visited first (0: a text in a few hundred
// addresses, 1: one in every address, 2: nothing typed, the most used).
// 3: a text in no address at all.
void BM_AddressList(benchmark::State& state) {
    auto db = Database::Open(FullDatabase(state.range(0)));
    const char* texts[] = {"site49", "example", "", "nowhere"};
    const std::string text = texts[state.range(1)];
    for (auto _ : state) benchmark::DoNotOptimize(db->History().Frequent(text, 32));
}
BENCHMARK(BM_AddressList)
    ->Apply(HistorySizes<4>)
    ->ArgNames({"history", "text"})
    ->Unit(benchmark::kMillisecond);

// One step of the history view: a page of 200 rows, looking at 20,000
// entries at most (0: nothing searched, 1: a text in a few hundred, 2: in none).
void BM_HistoryViewStep(benchmark::State& state) {
    auto db = Database::Open(FullDatabase(state.range(0)));
    const char* texts[] = {"", "site49", "nowhere"};
    const std::string text = texts[state.range(1)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(db->History().RecentPage(text, std::nullopt, 200, 20'000));
    }
}
BENCHMARK(BM_HistoryViewStep)
    ->Apply(HistorySizes<3>)
    ->ArgNames({"history", "text"})
    ->Unit(benchmark::kMillisecond);

void BM_SaveSession(benchmark::State& state) {
    auto db = Database::Open(FullDatabase(100'000));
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
    auto db = Database::Open(FullDatabase(state.range(0)));
    int64_t i = 0;
    for (auto _ : state) {
        db->History().RecordVisit("https://visit.example/" + std::to_string(i++ % 1000), "标题",
                                  std::chrono::system_clock::now());
    }
}
BENCHMARK(BM_RecordVisit)
    ->Apply(HistorySizes<0>)
    ->ArgName("history")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
