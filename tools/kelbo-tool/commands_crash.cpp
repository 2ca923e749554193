// Commands for crash reports the programs leave and users send.
#include "common/crash_report.h"
#include "common/files.h"
#include "tools/kelbo-tool/cli.h"
#include "tools/kelbo-tool/symbolizer.h"

namespace kelbo::tool {

// Registers symbolize with exactly one positional, the report file, and the value option
// --symbols. Its run ignores the TextMode, so the symbolized text is written as it comes.
void AddCrashCommands(std::vector<Command>& commands) {
    commands.push_back(
        {"symbolize",
         "--symbols DIR REPORT",
         "Reads a crash report of KelboIE or renova and prints the crash and each frame\n"
         "of the crashing thread as function, file and line, then the log lines the\n"
         "report carries.\n"
         "  --symbols DIR  the release's programs or their debug files (.debug, kept\n"
         "                 beside the packages); each frame's module is matched by its\n"
         "                 build id, so names do not matter\n",
         {"--symbols"},
         {},
         1,
         1,
         [](const Args& a, const TextMode&, std::ostream& out) {
             // The report path comes from the positional's untouched bytes, and the read is capped
             // at crash::kMaxReportBytes.
             const crash::Report report =
                 crash::ParseReport(ReadWholeFile(a.PathAt(0), crash::kMaxReportBytes));
             // The symbols folder is also taken as bytes through RequirePath, so a missing
             // --symbols is a UsageError.
             out << SymbolizeReport(report, a.RequirePath("--symbols"));
             return 0;
         }});
}

}  // namespace kelbo::tool
