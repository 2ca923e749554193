#include "common/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/http.h"
#include "tests/common/loopback.h"

namespace kelbo {
namespace {

struct Line {
    log::Area area;
    log::Level level;
    std::string message;
};

// Collects the lines written while it lives.
class CapturedLog {
  public:
    CapturedLog() {
        log::SetSink([this](log::Area area, log::Level level, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.push_back({area, level, std::string(message)});
        });
    }
    ~CapturedLog() { log::SetSink({}); }
    std::vector<Line> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<Line> lines_;
};

TEST(Log, ASinkTakesLinesUntilItIsReplacedByNone) {
    int taken = 0;
    log::SetSink([&taken](log::Area, log::Level, std::string_view) { ++taken; });
    log::Warning(log::Area::Browser, "heard");
    log::SetSink({});
    log::Warning(log::Area::Browser, "nobody listens");
    EXPECT_EQ(taken, 1);
}

TEST(Log, EveryRequestLeavesOneHttpLine) {
    test::TestServer server([](httplib::Server& s) {
        s.Get("/ok", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("x", "text/plain");
        });
        s.Get("/gone", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    });
    test::RawSocket closed(false);  // bound, not listening: the connection is refused
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";

    CapturedLog log;
    http::Get(server.Url("/ok"));
    EXPECT_THROW(http::Get(server.Url("/gone")), http::HttpError);
    EXPECT_THROW(http::Get(refused), http::HttpError);

    const std::vector<Line> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const Line& line : lines) {
        EXPECT_EQ(line.area, log::Area::Http);
        EXPECT_EQ(line.level, log::Level::Info) << "failures callers live with stay quiet";
    }
    EXPECT_EQ(lines[0].message, "GET " + server.Url("/ok") + ": HTTP status 200");
    EXPECT_NE(lines[1].message.find("HTTP status 404"), std::string::npos) << lines[1].message;
    EXPECT_EQ(lines[2].message.rfind("GET " + refused + ": ", 0), 0u) << lines[2].message;
}

}  // namespace
}  // namespace kelbo
