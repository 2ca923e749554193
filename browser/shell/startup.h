#pragma once

#include <string>

namespace kelbo::shell {

// The browser's start-up, step by step. The main window implements the steps;
// RunStartup owns their order and what a failure stops.
class StartupSteps {
  public:
    virtual ~StartupSteps() = default;
    virtual void ClearWindowState() = 0;  // hint texts, title, empty history
    // Both may throw: without the packaged settings there is no Common.
    virtual void OpenPackagedSettings(const std::string& path) = 0;
    virtual void CreateCommon() = 0;
    virtual void StoreMainWindow() = 0;
    virtual bool CheckUpdate() = 0;
    virtual void HandOff() = 0;
    virtual void DownloadAppConfig() = 0;
    virtual void LoadTypedUrls() = 0;  // may throw: the window opens without a tab
    virtual void OpenFirstTab() = 0;
    virtual void EnableMaximiseTimer() = 0;
};

enum class StartupOutcome {
    Running,       // first tab open, maximise pending
    HandedOff,     // the updater takes over; the browser ends
    NoSettings,    // st.dat could not be read; the browser ends
    StoppedEarly,  // a later step failed; the window stays without a tab
};

struct StartupResult {
    StartupOutcome outcome = StartupOutcome::Running;
    std::string error;  // the failure's message for NoSettings and StoppedEarly
};

inline constexpr const char* kSettingsFileName = "st.dat";

StartupResult RunStartup(StartupSteps& steps, const std::string& programFolder);

// The updater's start: program, parameter string and working folder.
struct HandOffPlan {
    std::string program;
    std::string parameters;
    std::string workingDir;
};

#ifdef _WIN32
inline constexpr const char* kUpdaterFileName = "renova.exe";
#else
inline constexpr const char* kUpdaterFileName = "renova";
#endif

HandOffPlan PlanHandOff(const std::string& appDir, const std::string& renovaUrl,
                        const std::string& programFolder, const std::string& programFileName);

}  // namespace kelbo::shell
