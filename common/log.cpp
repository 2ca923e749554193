#include "common/log.h"

namespace kelbo::log {
namespace {

Sink& CurrentSink() {
    static Sink sink;
    return sink;
}

}  // namespace

void SetSink(Sink sink) { CurrentSink() = std::move(sink); }

void Write(Area area, Level level, std::string_view message) {
    if (const Sink& sink = CurrentSink()) sink(area, level, message);
}

}  // namespace kelbo::log
