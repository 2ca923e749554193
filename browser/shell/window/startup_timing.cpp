/*
 * Prints start-up step times to standard error when KELBO_STARTUP_TIMES is set to anything
 * non-empty.
 */
#include "browser/shell/window/startup_timing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kelbo::shell {

namespace {

// Taken while the program's statics are made, before main.
const auto kProgramStart = std::chrono::steady_clock::now();
// Read once, before main; changing the variable later has no effect.
const bool kMarking = [] {
    const char* value = std::getenv("KELBO_STARTUP_TIMES");
    return value != nullptr && *value != '\0';
}();

}  // namespace

void MarkStartup(const char* step) {
    if (!kMarking) return;
    const auto elapsed = std::chrono::steady_clock::now() - kProgramStart;
    std::fprintf(stderr, "start-up: %s at %.1f ms\n", step,
                 std::chrono::duration<double, std::milli>(elapsed).count());
}

}  // namespace kelbo::shell
