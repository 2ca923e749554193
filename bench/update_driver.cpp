// Runs renova's update without a window, as its window does: the version
// check, the package from UPDATE_BASE into APP_DIR (checked against
// PUBLIC_KEY when given), the installation and the record; RATE holds the
// download to that many bytes a second, as a slow line would. Prints the times
// and the peak resident memory of the process.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "common/files.h"
#include "updater/progress_figures.h"
#include "updater/update_run.h"

namespace {

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Counts the log lines.
class BenchReport : public kelbo::renova::UpdateReport {
  public:
    void Log(const std::string&) override { ++lines; }
    size_t lines = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::cerr << "usage: renova_bench_driver UPDATE_BASE APP_DIR/ [PUBLIC_KEY [RATE]]\n";
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    try {
        const std::string key =
            argc > 3 && *argv[3] ? kelbo::ReadWholeFile(argv[3]) : std::string();
        const uint64_t rate = argc > 4 ? std::stoull(argv[4]) : 0;
        BenchReport report;
        kelbo::renova::UpdateRun run({argv[1], argv[2], key, rate, {}}, report);
        auto start = Clock::now();
        if (!run.CheckVersion()) throw std::runtime_error("no usable version file");
        if (!run.CheckRelease()) throw std::runtime_error("the release was refused");
        std::string label;
        // The window's path: the same download, its progress shown as the window shows it.
        const auto shown = [&label](uint64_t received, uint64_t expected) {
            label = kelbo::renova::ComputeProgress(received, expected).label;
            return true;
        };
        if (run.Download(shown) != kelbo::renova::UpdateRun::Outcome::Done) {
            throw std::runtime_error("the download failed");
        }
        auto downloaded = Clock::now();
        if (!run.Install()) throw std::runtime_error("the installation failed");
        auto installed = Clock::now();
        std::remove(run.PackageFile().c_str());
        auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::cout << "download_ms " << ms(downloaded - start) << "\ninstall_ms "
                  << ms(installed - downloaded) << "\nlog_lines " << report.lines
                  << "\nlast_progress " << label << "\npeak_kb " << PeakResidentKb() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "renova_bench_driver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
