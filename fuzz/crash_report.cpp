// Crash reports as the browser reads them before offering them and as the
// operator's tool reads them: bounded, every field within its limits.
#include "common/crash_report.h"

#include "common/error.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const crash::Report report = crash::ParseReport(fuzz::Text(data, size));
        fuzz::Require(report.frames.size() <= crash::kMaxFrames, "frames bounded");
        fuzz::Require(report.modules.size() <= crash::kMaxModules, "modules bounded");
        fuzz::Require(report.logLines.size() <= crash::kMaxLogLines, "log lines bounded");
        for (const crash::Frame& frame : report.frames) {
            fuzz::Require(frame.buildId.size() <= 2 * crash::kMaxBuildIdBytes, "build id bounded");
        }
    } catch (const KelboError&) {
    }
    return 0;
}
