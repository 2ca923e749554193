// A heavy user's profile in the real main window, offscreen: 1,000,000
// history entries, 100,000 bookmarks (the last 20,000 imported from a Firefox
// file while measured) and 500 tabs left by a run that did not quit. Prints
// medians, with the load average:
//  - bringing the 500 tabs back: the window's total hold and its longest slice;
//  - the address bar: the main thread's time per key, from the key to its
//    list applied (handing the text over and applying the answer);
//  - the history view: opening it and searching it, the longest step;
//  - the import: the longest event on the main thread while it runs;
//  - the longest event on the main thread over all of it.
// Usage: bench_big_profile [--runs N] [--history N]
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/event_timing.h"
#include "bench/support/figures.h"
#include "bench/support/heavy_profile.h"
#include "browser/services/tcommon.h"
#include "browser/shell/bookmarks/bookmarks_manager.h"
#include "browser/shell/bookmarks/browser_bookmarks.h"
#include "browser/shell/bookmarks/logic/bookmark_rules.h"
#include "browser/shell/core/skin.h"
#include "browser/shell/history/address_lookup.h"
#include "browser/shell/history/browser_history.h"
#include "browser/shell/history/history_view.h"
#include "browser/shell/session/session_keeper.h"
#include "browser/shell/window/browser_features.h"
#include "browser/shell/window/tfrm_main.h"
#include "browser/store/database.h"
#include "browser/store/limits.h"
#include "browser/store/session.h"
#include "browser/store/sqlite.h"

namespace fs = std::filesystem;
using namespace kelbo;
using namespace kelbo::shell;
using bench::Max;
using bench::Median;
using bench::Ms;

namespace {

constexpr int64_t kImported = 20'000;

// Turns the event loop until `done` says so or `timeoutMs` passes.
bool Wait(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void Settle(int ms) {
    Wait([] { return false; }, ms);
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int Option(int argc, char** argv, const char* name, int fallback) {
    for (int k = 1; k + 1 < argc; ++k) {
        if (std::strcmp(argv[k], name) == 0) return std::atoi(argv[k + 1]);
    }
    return fallback;
}

// 500 tabs kept by a run that was killed, as the next start finds them.
void LeaveUnfinishedSession(const fs::path& database) {
    auto db = store::Database::Open(database);
    store::Transaction transaction(db->Sql());
    store::Statement(db->Sql(), "DELETE FROM session_tabs").Run();
    store::Statement insert(db->Sql(),
                            "INSERT INTO session_tabs(position, url, title, history, scroll_x, "
                            "scroll_y) VALUES(?1, ?2, ?3, x'', 0, 0)");
    for (int64_t i = 0; i < static_cast<int64_t>(store::kMaxSessionTabs); ++i) {
        insert.Reset();
        insert.Bind(1, i)
            .Bind(2, "https://www.site" + std::to_string(i) + ".example/item/" + std::to_string(i))
            .Bind(3, "商品 " + std::to_string(i) + " - 购物")
            .Run();
    }
    transaction.Commit();
    db->Session().BeginRun();  // and the run never ends
}

// A Firefox bookmarks file with `count` bookmarks under "other bookmarks".
void MakeFirefoxBookmarks(const fs::path& places, int64_t count) {
    store::Connection db(places, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Exec(
        "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, title TEXT, guid TEXT);"
        "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
        "  parent INTEGER, position INTEGER, title TEXT, guid TEXT);"
        "INSERT INTO moz_bookmarks VALUES(1, 2, NULL, 0, 0, '', 'root________'),"
        "  (2, 2, NULL, 1, 0, 'unfiled', 'unfiled_____');");
    store::Statement places_(
        db,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < ?1) INSERT INTO moz_places SELECT 100 + i, "
        "'https://shop.example.com/item/' || i, 'Item ' || i, 'p' || i FROM n");
    places_.Bind(1, count).Run();
    db.Exec(
        "INSERT INTO moz_bookmarks SELECT id, 1, id, 2, id, 'Item ' || (id - 100), 'b' || id"
        "  FROM moz_places;");
}

std::unique_ptr<Tfrm_Main> StartWindow() {
    auto window = std::make_unique<Tfrm_Main>();
    auto common = std::make_unique<TCommon>("/nowhere/", nullptr);
    common->DefaultUrl = "about:blank";
    window->UseCommon(std::move(common));
    window->resize(1000, 600);
    window->show();
    window->OpenTab(window->Settings()->DefaultUrl, 0);
    return window;
}

QAction* MenuItem(const Tfrm_Main& window, const char* name) {
    return window.Pop_Main->findChild<QAction*>(QLatin1String(name));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = Option(argc, argv, "--runs", 5);
    const int64_t historySize = Option(argc, argv, "--history", 1'000'000);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir data;
    qputenv("KELBO_DATA_DIR", data.path().toLocal8Bit());
    const fs::path database = fs::path(data.path().toStdString()) / store::kDatabaseFileName;
    const fs::path places = fs::path(data.path().toStdString()) / "firefox" / "places.sqlite";

    std::printf("load average at the start: %s\n", LoadAverage().c_str());
    {
        QElapsedTimer building;
        building.start();
        auto db = store::Database::Open(database);
        bench::FillHistory(*db, historySize);
        bench::FillBookmarks(*db, store::kMaxBookmarks - kImported - 2);
        fs::create_directories(places.parent_path());
        MakeFirefoxBookmarks(places, kImported);
        std::printf("profile: %lld history entries, %lld bookmarks, %zu tabs (made in %.1f s)\n",
                    static_cast<long long>(historySize),
                    static_cast<long long>(store::kMaxBookmarks - kImported - 2),
                    store::kMaxSessionTabs, Ms(building.nsecsElapsed()) / 1000);
    }
    // Its integrity check included: the window has it done on a thread of its own.
    std::vector<double> opening;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer open;
        open.start();
        store::Database::Open(database);
        opening.push_back(Ms(open.nsecsElapsed()));
    }
    std::printf("database opened and checked in %.0f ms (max %.0f), off the main thread\n",
                Median(opening), Max(opening));

    bench::TimedApplication app(argc, argv);
    skin::Apply(app);

    // --- Bringing 500 tabs back, each run a start after a kill ---------------------
    std::vector<double> restoreTotals, restoreLongest, restoreStalls;
    std::unique_ptr<Tfrm_Main> window;
    for (int run = 0; run < runs; ++run) {
        app.measuring = false;
        window.reset();
        LeaveUnfinishedSession(database);
        window = StartWindow();
        // The engine's own start is not the session's.
        Settle(1500);
        app.measuring = true;
        app.Reset();
        window->StartSession();
        TSessionKeeper* keeper = window->findChild<TSessionKeeper*>();
        if (!Wait([&] { return keeper->StillToBringBack() == 0; })) {
            std::fprintf(stderr, "the tabs never came back\n");
            return 1;
        }
        const RestoreSlices& slices = keeper->Slices();
        // The first page and 499: as many as the store keeps open.
        if (window->Page_IE->PageCount() != static_cast<int>(store::kMaxSessionTabs)) {
            std::fprintf(stderr, "%d tabs after the restore\n", window->Page_IE->PageCount());
            return 1;
        }
        restoreTotals.push_back(Ms(slices.Total().count()));
        restoreLongest.push_back(Ms(slices.Longest().count()));
        Settle(300);
        restoreStalls.push_back(Ms(app.longestEvent));
    }
    std::printf(
        "500-tab session brought back: window held %.0f ms in all (max %.0f), longest slice "
        "%.1f ms (max %.1f); longest event until settled %.1f ms\n",
        Median(restoreTotals), Max(restoreTotals), Median(restoreLongest), Max(restoreLongest),
        Median(restoreStalls));

    // --- The address bar, a key at a time -----------------------------------------
    QLineEdit* edit = window->E_Addr->lineEdit();
    QString answered;
    QObject::connect(window->Features->History(), &TBrowserHistory::AddressAnswered,
                     [&](const AddressAnswer& answer) { answered = answer.typed; });
    std::vector<double> keyBusy, keyCpu, keyWall;
    // The key that took the most processor time (its wall time may be others' turn).
    std::string worstKey;
    for (int run = 0; run < runs; ++run) {
        for (const char* text : {"www.site4", "page/77", "site1234", "example"}) {
            edit->setFocus();
            edit->clear();
            Settle(50);
            for (const char* key = text; *key != 0; ++key) {
                answered.clear();
                app.Reset();
                QElapsedTimer wall;
                wall.start();
                QTest::keyClick(edit, *key);
                // The text as the window reads it (a completion selected after it).
                QString typed = edit->text();
                if (edit->hasSelectedText()) typed.truncate(edit->selectionStart());
                if (!Wait([&] { return answered == typed; }, 10000)) {
                    std::fprintf(stderr, "no answer for %s\n", typed.toUtf8().constData());
                    break;
                }
                keyWall.push_back(Ms(wall.nsecsElapsed()));
                keyBusy.push_back(Ms(app.busyNs));
                keyCpu.push_back(Ms(app.busyCpuNs));
                if (keyCpu.back() >= Max(keyCpu)) {
                    char detail[200];
                    std::snprintf(
                        detail, sizeof detail,
                        "%.1f ms, run %d, key %d of \"%s\"; its longest event %.1f ms, %s",
                        keyCpu.back(), run, static_cast<int>(key - text) + 1, text,
                        Ms(app.longestEvent), app.longestWhat.c_str());
                    worstKey = detail;
                }
            }
        }
        edit->clear();
        Settle(200);
    }
    std::printf(
        "address bar, %zu keys: main thread %.2f ms per key (max %.2f), of it on the processor "
        "%.2f ms (max %.2f); key to list %.1f ms (max %.1f)\n",
        keyBusy.size(), Median(keyBusy), Max(keyBusy), Median(keyCpu), Max(keyCpu), Median(keyWall),
        Max(keyWall));
    std::printf("  the key with the most processor time: %s\n", worstKey.c_str());

    // --- The history view: opening it and searching it -------------------------
    std::vector<double> openFirst, openLongest, searchFirst, searchLongest;
    for (int run = 0; run < runs; ++run) {
        app.Reset();
        QElapsedTimer opening;
        opening.start();
        MenuItem(*window, "N_History")->trigger();
        openFirst.push_back(Ms(opening.nsecsElapsed()));
        THistoryView* view = window->Features->History()->View();
        Settle(700);
        openLongest.push_back(Ms(app.longestEvent));
        for (const char* text : {"site49", "页面标题 77", "nowhere"}) {
            app.Reset();
            QElapsedTimer searching;
            searching.start();
            view->E_Search->setText(QString::fromUtf8(text));
            searchFirst.push_back(Ms(searching.nsecsElapsed()));
            Settle(700);
            searchLongest.push_back(Ms(app.longestEvent));
        }
        view->close();
        delete view;
        Settle(100);
    }
    std::printf(
        "history view: open %.1f ms (max %.1f), longest step while filling %.1f ms; "
        "search %.1f ms (max %.1f), longest step %.1f ms (max %.1f)\n",
        Median(openFirst), Max(openFirst), Median(openLongest), Median(searchFirst),
        Max(searchFirst), Median(searchLongest), Max(searchLongest));

    // --- An import of 20,000 bookmarks, up to the 100,000 limit --------------------
    MenuItem(*window, "N_ManageBookmarks")->trigger();
    TBookmarksManager* manager = window->Features->Bookmarks()->Manager();
    Settle(500);
    app.Reset();
    QElapsedTimer importing;
    importing.start();
    manager->Import(ImportSourceForFile(places));
    if (!Wait([&] { return !manager->Importing(); }, 120000)) {
        std::fprintf(stderr, "the import did not end\n");
        return 1;
    }
    const double importWall = Ms(importing.nsecsElapsed());
    Settle(300);
    std::printf("import of %lld bookmarks: %.0f ms, longest event until settled %.1f ms, %s (%s)\n",
                static_cast<long long>(kImported), importWall, Ms(app.longestEvent),
                app.longestWhat.c_str(), manager->L_Status->text().toUtf8().constData());

    std::printf("longest main-thread event over all of it: %.1f ms, %s\n", Ms(app.longestEver),
                app.longestEverWhat.c_str());
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    window.reset();
    return 0;
}
