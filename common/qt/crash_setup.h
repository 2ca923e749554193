#pragma once

#include <QString>

namespace kelbo {

// The program's crash reports go into the crash folder of the user's data
// folder, with the installed release and the last lines of `logFileName`
// there. First thing in main(), before any other thread starts.
void InstallCrashReports(const char* program, const QString& logFileName);

}  // namespace kelbo
