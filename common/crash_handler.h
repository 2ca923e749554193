#pragma once

#include <string>

// The programs' last words: on a fatal signal (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, a stack overflow included) one report goes into the crash
// folder (common/crash_report.h says what it holds), then the signal takes its
// default course. Only async-signal-safe work happens after the crash; what
// can be prepared is prepared at installation. Where this cannot work
// (Windows) installing does nothing.
namespace kelbo::crash {

struct HandlerSettings {
    std::string program;  // "KelboIE", "renova"
    std::string version;
    std::string release;
    std::string folder;   // made (0700) when missing; reports are 0600
    std::string logFile;  // its last lines go into the report; may be missing
};

// Once, early in main and before other threads start (the alternate stack is
// the calling thread's). False when nothing was installed.
bool InstallHandler(const HandlerSettings& settings);

// The crash folder inside a program's data folder.
std::string FolderIn(const std::string& dataFolder);

}  // namespace kelbo::crash
