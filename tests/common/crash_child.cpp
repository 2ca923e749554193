// Crashes on purpose, as its first argument says, with the crash handler
// installed: crash_child MODE CRASH_FOLDER [LOG_FILE]
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/crash_handler.h"

volatile int stopDepth = INT_MAX;  // never reached; keeps the recursion honest
volatile int afterCrash = 0;       // work after a call keeps the caller's frame

[[gnu::noinline]] void CrashByNullWrite() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

[[gnu::noinline]] void CrashByAbort() { std::abort(); }

[[gnu::noinline]] int CrashByStackOverflow(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == stopDepth) return 0;
    return CrashByStackOverflow(depth + 1) + frame[0];
}

[[gnu::noinline]] void CrashInWorkerThread() {
    CrashByNullWrite();
    afterCrash = 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(
            "usage: crash_child null-write|abort|stack-overflow|second-thread FOLDER [LOG]\n",
            stderr);
        return 2;
    }
    if (!kelbo::crash::InstallHandler(
            {"crash_child", "1.0", "test release 7", argv[2], argc > 3 ? argv[3] : ""})) {
        std::fputs("crash_child: no handler installed\n", stderr);
        return 3;
    }
    const char* mode = argv[1];
    if (std::strcmp(mode, "null-write") == 0) CrashByNullWrite();
    if (std::strcmp(mode, "abort") == 0) CrashByAbort();
    if (std::strcmp(mode, "stack-overflow") == 0) return CrashByStackOverflow(0);
    if (std::strcmp(mode, "second-thread") == 0) std::thread(CrashInWorkerThread).join();
    return 0;
}
