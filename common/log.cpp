#include "common/log.h"

#include <memory>
#include <mutex>

namespace kelbo::log {
namespace {

// Workers write while a window may (re)install the sink: each writer takes
// its own reference to the sink under the lock and calls it outside.
std::mutex sinkMutex;
std::shared_ptr<const Sink> currentSink;

}  // namespace

void SetSink(Sink sink) {
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(next);
}

void Write(Area area, Level level, std::string_view message) {
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    if (sink) (*sink)(area, level, message);
}

}  // namespace kelbo::log
