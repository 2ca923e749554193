// Runs the updater's download and installation without a window, as renova
// does after its version check: the package from UPDATE_BASE into APP_DIR,
// progress figures computed for every report, the version recorded. Prints
// the times and the peak resident memory of the process.
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "updater/progress_figures.h"
#include "updater/update_steps.h"

namespace {

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: renova_bench_driver UPDATE_BASE APP_DIR/\n";
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const std::string base = argv[1];
    const std::string appDir = argv[2];
    const std::string package = appDir + kelbo::update::kPackageFileName;
    try {
        auto start = Clock::now();
        std::string label;
        kelbo::renova::DownloadPackage(
            kelbo::update::PackageUrl(base), package, [&](uint64_t received, uint64_t expected) {
                label = kelbo::renova::ComputeProgress(received, expected).label;
                return true;
            });
        auto downloaded = Clock::now();
        size_t entries = 0;
        kelbo::renova::ExtractPackage(package, appDir, [&](const std::string&) { ++entries; });
        kelbo::renova::RecordVersion(appDir, {"vBench", "2024-01-01"});
        auto installed = Clock::now();
        std::remove(package.c_str());
        auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::cout << "download_ms " << ms(downloaded - start) << "\ninstall_ms "
                  << ms(installed - downloaded) << "\nentries " << entries << "\nlast_progress "
                  << label << "\npeak_kb " << PeakResidentKb() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "renova_bench_driver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
