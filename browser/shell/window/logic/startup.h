#pragma once

#include <optional>
#include <string>

namespace kelbo::shell {

// The browser's start-up, step by step. The main window implements the steps;
// StartupSequence owns their order, what a failure stops, and what the
// answers of the two start-up requests decide.
class StartupSteps {
  public:
    virtual ~StartupSteps() = default;
    virtual void ClearWindowState() = 0;  // hint texts, title, empty history
    // Both may throw: without the packaged settings there is no Common.
    virtual void OpenPackagedSettings(const std::string& path) = 0;
    virtual void CreateCommon() = 0;
    virtual void StoreMainWindow() = 0;
    // The version check and the configuration download, off the main thread;
    // their answers come back through StartupSequence.
    virtual void StartRequests() = 0;
    // The web engine, the first view and the skin, while the requests run; the
    // first page is asked for in that view, unseen, its events held back.
    virtual void PrepareWindow() = 0;
    // The unseen first page goes, with its held events, when no tab will show it.
    virtual void DropFirstPage() = 0;
    virtual void HandOff() = 0;
    // The configuration's text, or none when its download failed. Lookups
    // asked for before it is in place run once it is.
    virtual void ApplyAppConfig(const std::optional<std::string>& text) = 0;
    virtual void LoadTypedUrls() = 0;  // may throw: the window opens without a tab
    // Opens the first tab on the page loading unseen; its held events follow.
    virtual void OpenFirstTab() = 0;
    virtual void EnableMaximiseTimer() = 0;
};

enum class StartupOutcome {
    Waiting,       // the requests are under way; the window is not shown yet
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

// How long the browser waits for the update server before it opens anyway;
// an answer after that is ignored for this run. The configuration is waited
// for within the same time, and applied whenever it comes later.
inline constexpr int kStartupWaitMs = 3000;

// Start-up from the first step to the open window or the hand-off. Begin runs
// the steps up to the requests; the answers and the end of the wait, in
// whatever order they come, decide the rest. Every call returns the outcome
// so far; once it is no longer Waiting it stays as it is.
class StartupSequence {
  public:
    StartupSequence(StartupSteps& steps, std::string programFolder);

    StartupResult Begin();
    StartupResult VersionChecked(bool updateDue);
    StartupResult ConfigurationArrived(std::optional<std::string> text);
    StartupResult WaitEnded();

    const StartupResult& Result() const { return result_; }

  private:
    enum class Version { Pending, NoUpdate, Ignored };
    StartupResult Advance();
    StartupResult Open();

    StartupSteps& steps_;
    std::string programFolder_;
    StartupResult result_{StartupOutcome::Waiting, {}};
    Version version_ = Version::Pending;
    bool configurationSettled_ = false;
    std::optional<std::string> configuration_;
};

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
