#pragma once

namespace kelbo::shell {

// With KELBO_STARTUP_TIMES=1 each call writes "start-up: STEP at N ms" to
// standard error, counted from the program's start, so the start-up's steps
// can be weighed on the machine where it is slow. Otherwise it does nothing.
void MarkStartup(const char* step);

}  // namespace kelbo::shell
