// The cashback path in the real main window, offscreen, on the sandbox:
//  1. latency from a product page's title change to the hint painted with its
//     price, against the bare round trip of the same signed request to the
//     sandbox's gateway (median of each, and their ratio);
//  2. the main thread's longest stall while 200 lookups are in flight,
//     against the same window idle.
//  3. a product page rewriting its address with a new item, and its title,
//     ten times a millisecond: the lookups sent and the main thread's time.
// Usage: bench_cashback [--runs N] [--gateway-delay-ms N] [--lookups N] [--storm-seconds N]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/event_timing.h"
#include "bench/support/figures.h"
#include "browser/cashback/commission_lookup.h"
#include "browser/cashback/convert_request.h"
#include "browser/services/affiliate_keys.h"
#include "browser/shell/cashback/cashback_controller.h"
#include "browser/shell/cashback/hint_bar.h"
#include "browser/shell/core/skin.h"
#include "browser/shell/tabs/web_page.h"
#include "browser/shell/window/tfrm_main.h"
#include "common/http.h"
#include "tests/support/item_storm.h"
#include "tests/support/sandbox_world.h"

using namespace kelbo;
using bench::Median;
using bench::Ms;
using namespace kelbo::shell;

namespace {

// Threads of this process now.
int ProcessThreads() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

// No lookup is queued, fetching or delivering.
bool LookupsDone() { return TGetCommission::Running() == 0 && TGetCommission::Queued() == 0; }

// Runs the event loop until `done` is called or `timeoutMs` passes.
bool RunUntil(const std::function<void(std::function<void()>)>& start, int timeoutMs) {
    QEventLoop loop;
    bool finished = false;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    start([&] {
        finished = true;
        loop.quit();
    });
    if (!finished) loop.exec();
    return finished;
}

// The longest gap between the ticks of a 1 ms timer while the loop runs for
// `ms` milliseconds, or until `over` says so.
struct Heartbeat {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;

    Heartbeat() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void Start() {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    double Stop() {
        timer.stop();
        return Ms(longest);
    }
};

int Option(int argc, char** argv, const char* name, int fallback) {
    for (int k = 1; k + 1 < argc; ++k) {
        if (std::strcmp(argv[k], name) == 0) return std::atoi(argv[k + 1]);
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = Option(argc, argv, "--runs", 30);
    const int delayMs = Option(argc, argv, "--gateway-delay-ms", 0);
    const int lookups = Option(argc, argv, "--lookups", 200);
    const int stormSeconds = Option(argc, argv, "--storm-seconds", 10);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir data;
    qputenv("KELBO_DATA_DIR", data.path().toLocal8Bit());
    test::SandboxWorld& world =
        test::SandboxWorld::Instance();  // proxies set before the engine starts

    bench::TimedApplication app(argc, argv);
    skin::Apply(app);
    Tfrm_Main window;
    window.UseCommon(world.MakeCommon());
    window.resize(1000, 600);
    window.show();
    window.OpenTab("about:blank", 0);
    TWebView* browser = window.CurrentWB();

    // --- 1. Title change to hint painted ---------------------------------------
    // Two catalogue products reached through the affiliate link, in turn: each
    // title change starts a lookup, whose result the window stores and paints.
    const std::pair<std::string, std::string> products[] = {
        {"520000000001",
         "http://item.taobao.com/item.htm?id=520000000001"
         "&ali_trackid=2:mm_12345678_0_0:1735689600_201_1"},
        {"520000000002",
         "http://item.taobao.com/item.htm?id=520000000002"
         "&ali_trackid=2:mm_12345678_0_0:1735689600_201_2"},
    };
    world.Sandbox().SetGatewayDelay(std::chrono::milliseconds(delayMs));
    QElapsedTimer clock;
    clock.start();
    std::string expected;
    qint64 titleAt = -1;
    qint64 paintedAt = -1;
    std::function<void()> painted;  // set while a run waits for its hint
    // Connected after the window's own handler, so this runs right after it.
    QObject::connect(browser->page(), &QWebEnginePage::titleChanged, [&] {
        if (titleAt < 0 && browser->url().toString().contains(QString::fromStdString(expected))) {
            titleAt = clock.nsecsElapsed();
        }
    });
    app.afterEvent = [&](QObject* receiver, QEvent::Type type) {
        if (type != QEvent::Paint || !painted || titleAt < 0 ||
            !qobject_cast<THintPaintBox*>(receiver)) {
            return;
        }
        const auto record = window.Session().Records().FindTab(0);
        if (window.Cashback()->Hint().InChannel() &&
            window.Cashback()->Hint().HintItemId() == expected && record &&
            record->ItemId == expected && !record->Price.empty()) {
            paintedAt = clock.nsecsElapsed();
            std::function<void()> finish = std::move(painted);
            painted = nullptr;
            finish();
        }
    };
    std::vector<double> latencies;
    for (int run = 0; run < runs + 2; ++run) {  // two warm-up rounds
        const auto& [item, url] = products[run % 2];
        expected = item;
        titleAt = -1;
        paintedAt = -1;
        const bool ok = RunUntil(
            [&](std::function<void()> done) {
                painted = std::move(done);
                browser->load(QUrl(QString::fromStdString(url)));
            },
            30000);
        painted = nullptr;
        if (!ok) {
            std::fprintf(stderr, "run %d: the hint was not painted\n", run);
            return 1;
        }
        if (run >= 2) latencies.push_back(Ms(paintedAt - titleAt));
        // Let the page finish (its later title changes and pictures) before the
        // next, and the tab's lookups have their turn again.
        RunUntil([](std::function<void()> done) { QTimer::singleShot(3100, done); }, 10000);
    }

    // The bare round trip of the same request, as the worker fetches it.
    std::vector<double> trips;
    TAffiliateKeys keys;
    for (int run = 0; run < runs + 2; ++run) {
        const std::string url = BuildConvertUrl(*window.Settings(), keys, products[run % 2].first);
        http::Options options;
        options.connectTimeoutMs = 5000;
        options.stallTimeoutMs = 15000;
        options.totalTimeoutMs = 30000;
        QElapsedTimer trip;
        trip.start();
        const http::Response answer = http::Get(url, options);
        const double ms = Ms(trip.nsecsElapsed());
        if (answer.body.find("<num_iid>") == std::string::npos) {
            std::fprintf(stderr, "the gateway did not answer the item: %s\n", answer.body.c_str());
            return 1;
        }
        if (run >= 2) trips.push_back(ms);
    }
    const double latency = Median(latencies);
    const double trip = Median(trips);
    std::printf("gateway delay %d ms, %d runs\n", delayMs, runs);
    std::printf("title change -> hint painted: median %.2f ms (min %.2f, max %.2f)\n", latency,
                *std::min_element(latencies.begin(), latencies.end()),
                *std::max_element(latencies.begin(), latencies.end()));
    std::printf("bare round trip to the gateway: median %.2f ms (min %.2f, max %.2f)\n", trip,
                *std::min_element(trips.begin(), trips.end()),
                *std::max_element(trips.begin(), trips.end()));
    std::printf("ratio: %.2f\n", latency / trip);

    // --- 2. Main thread stalls with many lookups in flight -----------------------
    Heartbeat heartbeat;
    heartbeat.Start();
    RunUntil([](std::function<void()> done) { QTimer::singleShot(2000, done); }, 10000);
    const double idle = heartbeat.Stop();

    // Every lookup waits on the gateway, so they overlap; each comes back to
    // the window as one queued call that stores and refreshes.
    world.Sandbox().SetGatewayDelay(std::chrono::milliseconds(std::max(delayMs, 200)));
    app.longestEvent = 0;
    int started = 0;
    int mostRunning = 0;
    int mostWorkers = 0;
    const int threadsBefore = ProcessThreads();
    int mostThreads = threadsBefore;
    std::function<void()> next;  // lives as long as the timers that call it
    heartbeat.Start();
    const bool drained = RunUntil(
        [&](std::function<void()> done) {
            // One lookup per turn of the event loop, as title changes come.
            next = [&, done] {
                if (started < lookups) {
                    // A tab each: one tab gets a lookup a second at most.
                    window.Cashback()->ItemShown("6100" + std::to_string(100000 + started),
                                                 1000 + started);
                    ++started;
                }
                mostRunning =
                    std::max(mostRunning, TGetCommission::Running() + TGetCommission::Queued());
                mostWorkers = std::max(mostWorkers, TGetCommission::Threads());
                mostThreads = std::max(mostThreads, ProcessThreads());
                if (started == lookups && LookupsDone()) {
                    // The last queued calls come in after their workers ended.
                    QTimer::singleShot(200, done);
                    return;
                }
                QTimer::singleShot(0, next);
            };
            QTimer::singleShot(0, next);
        },
        120000);
    const double busy = heartbeat.Stop();
    const double longestEvent = Ms(app.longestEvent);

    // The same starts back to back, in one handler: the worst burst.
    QElapsedTimer burst;
    burst.start();
    for (int k = 0; k < lookups; ++k) {
        window.Cashback()->ItemShown("6200" + std::to_string(100000 + k), 2000 + k);
    }
    const double burstMs = Ms(burst.nsecsElapsed());
    std::function<void()> check;
    RunUntil(
        [&](std::function<void()> done) {
            check = [&, done] {
                if (LookupsDone()) {
                    QTimer::singleShot(200, done);
                } else {
                    QTimer::singleShot(10, check);
                }
            };
            check();
        },
        120000);

    std::printf("main thread, idle window: longest stall %.2f ms\n", idle);
    std::printf(
        "main thread, %d lookups (at most %d in flight, gateway delay %d ms)%s: longest "
        "stall %.2f ms\n",
        lookups, mostRunning, std::max(delayMs, 200), drained ? "" : " [not drained]", busy);
    std::printf(
        "  lookup worker threads at most %d (pool of %zu); process threads %d -> at most %d\n",
        mostWorkers, CommissionPool::kWorkers, threadsBefore, mostThreads);
    std::printf("  longest single event handled on the main thread meanwhile: %.2f ms\n",
                longestEvent);
    std::printf("starting %d lookups back to back: %.2f ms (%.3f ms each)\n", lookups, burstMs,
                burstMs / lookups);
    // --- 3. A page rewriting its item and title in a storm ----------------------
    // Ten new addresses and titles a millisecond for `storm` seconds, as a
    // hostile product page makes them: the lookups its tab sends and the share
    // of the main thread the window spends meanwhile.
    {
        world.Sandbox().SetGatewayDelay(std::chrono::milliseconds(delayMs));
        const int stormMs = stormSeconds * 1000;
        const int gatewayBefore = world.GatewayRequests();
        const int sentBefore = window.Cashback()->Sent();
        int titleEvents = 0;
        const QMetaObject::Connection counting = QObject::connect(
            browser->page(), &QWebEnginePage::titleChanged, [&titleEvents] { ++titleEvents; });
        app.busyNs = 0;
        heartbeat.Start();
        QElapsedTimer wall;
        wall.start();
        browser->page()->runJavaScript(test::ItemStormScript(stormMs, 630000000000));
        RunUntil([&](std::function<void()> done) { QTimer::singleShot(stormMs, done); },
                 stormMs + 10000);
        const double stormWall = Ms(wall.nsecsElapsed());
        const double stormBusy = Ms(app.busyNs);
        const double stormStall = heartbeat.Stop();
        const int sentDuring = world.GatewayRequests() - gatewayBefore;
        // The page has stopped: what still goes out after it.
        RunUntil([](std::function<void()> done) { QTimer::singleShot(3000, done); }, 10000);
        const int sentAfter = world.GatewayRequests() - gatewayBefore - sentDuring;
        QObject::disconnect(counting);
        std::printf("storm of %d s: %d title events reached the window\n", stormSeconds,
                    titleEvents);
        std::printf("  lookups sent: %d during the storm (%.2f a second), %d in the 3 s after it\n",
                    sentDuring, sentDuring / (stormWall / 1000), sentAfter);
        std::printf("  of them through the window's lookups: %d\n",
                    window.Cashback()->Sent() - sentBefore);
        std::printf(
            "  main thread busy with events: %.0f ms of %.0f ms (%.1f %%); longest stall %.2f ms\n",
            stormBusy, stormWall, 100 * stormBusy / stormWall, stormStall);
    }
    world.Sandbox().SetGatewayDelay(std::chrono::milliseconds(0));
    return 0;
}
