#include "common/qt/crash_setup.h"

#include "common/crash_handler.h"
#include "common/error.h"
#include "common/platform.h"
#include "common/program_about.h"
#include "common/qt/logging.h"
#include "common/update_contract.h"

namespace kelbo {
namespace {

// "v2.0 Build 251 release 3" from Beta.ini beside the program, which names
// the release whose debug files read the report.
std::string InstalledRelease() {
    try {
        const update::InstalledVersion installed =
            update::LoadInstalledVersion(platform::ProgramFolder());
        std::string text = installed.version.empty() ? "-" : installed.version;
        if (installed.release != 0) text += " release " + std::to_string(installed.release);
        return text;
    } catch (const KelboError&) {
        return "-";
    }
}

}  // namespace

void InstallCrashReports(const char* program, const QString& logFileName) {
    const std::string data = UserDataFolder().toStdString();
    crash::InstallHandler({program, ProgramVersion(), InstalledRelease(), crash::FolderIn(data),
                           data + "/" + logFileName.toStdString()});
}

}  // namespace kelbo
