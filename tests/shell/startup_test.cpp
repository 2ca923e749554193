/*
 * Checks RunStartup's order of steps and its outcomes through a StartupSteps subclass that records
 * each call and can throw at a chosen step. A due update hands off and stops. A failure while
 * opening settings or creating the common part gives NoSettings with the error text, and a later
 * failure gives StoppedEarly. PlanHandOff, tested last, builds the updater's program path,
 * parameters and working folder.
 */
#include "browser/shell/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kelbo::shell;
using Steps = std::vector<std::string>;

namespace {

// Records the steps in the order RunStartup takes them.
class RecordingSteps : public StartupSteps {
  public:
    Steps taken;
    bool updateDue = false;
    // Empty means no step fails. Otherwise the first step whose name starts with this text throws.
    std::string failAt;

    void ClearWindowState() override { Take("clear"); }
    void OpenPackagedSettings(const std::string& path) override { Take("settings " + path); }
    void CreateCommon() override { Take("common"); }
    void StoreMainWindow() override { Take("main window"); }
    bool CheckUpdate() override {
        Take("check update");
        return updateDue;
    }
    void HandOff() override { Take("hand off"); }
    void DownloadAppConfig() override { Take("app config"); }
    void LoadTypedUrls() override { Take("typed urls"); }
    void OpenFirstTab() override { Take("first tab"); }
    void EnableMaximiseTimer() override { Take("maximise timer"); }

  private:
    void Take(const std::string& step) {
        taken.push_back(step);
        // The step is recorded before it throws, so the failing step is always the last in taken.
        if (step.rfind(failAt, 0) == 0 && !failAt.empty())
            throw std::runtime_error("failed " + step);
    }
};

}  // namespace

TEST(Startup, NormalOrder) {
    RecordingSteps steps;
    // The settings path is the folder with "st.dat" appended, so the folder must end in a slash.
    const StartupResult result = RunStartup(steps, "/opt/kelbo/");
    EXPECT_EQ(result.outcome, StartupOutcome::Running);
    EXPECT_EQ(steps.taken,
              (Steps{"clear", "settings /opt/kelbo/st.dat", "common", "main window", "check update",
                     "app config", "typed urls", "first tab", "maximise timer"}));
}

TEST(Startup, UpdateDueHandsOffAndDoesNothingElse) {
    RecordingSteps steps;
    steps.updateDue = true;
    EXPECT_EQ(RunStartup(steps, "/opt/kelbo/").outcome, StartupOutcome::HandedOff);
    // Once CheckUpdate reports an update, only HandOff follows and the outcome is HandedOff.
    EXPECT_EQ(steps.taken, (Steps{"clear", "settings /opt/kelbo/st.dat", "common", "main window",
                                  "check update", "hand off"}));
}

TEST(Startup, MissingSettingsStopBeforeAnythingUsesCommon) {
    for (const std::string failAt : {"settings", "common"}) {
        RecordingSteps steps;
        steps.failAt = failAt;
        const StartupResult result = RunStartup(steps, "/opt/kelbo/");
        EXPECT_EQ(result.outcome, StartupOutcome::NoSettings);
        EXPECT_NE(result.error.find("failed " + failAt), std::string::npos);
        // The failing step is the last one taken, so nothing after settings or common ran.
        EXPECT_EQ(steps.taken.back().rfind(failAt, 0), 0u);
    }
}

TEST(Startup, TypedUrlFailureLeavesTheWindowWithoutTabOrTimer) {
    RecordingSteps steps;
    steps.failAt = "typed urls";
    // Stopping at the typed addresses leaves the first tab and the maximise timer unrun.
    EXPECT_EQ(RunStartup(steps, "/opt/kelbo/").outcome, StartupOutcome::StoppedEarly);
    EXPECT_EQ(steps.taken.back(), "typed urls");
}

TEST(HandOff, UpdaterBesideTheProgramWithTheUnquotedParameterString) {
    // The parameters are trimmed of spaces and CRLF, but the inner space is kept. They are joined
    // by bars between a fixed first field and the last argument. The program is the first folder
    // plus kUpdaterFileName, and the working folder is the third argument.
    const HandOffPlan plan =
        PlanHandOff("/opt/kelbo/", "  http://up.example.com/rel 1 \r\n", "/opt/kelbo/", "KelboIE");
    EXPECT_EQ(plan.program, std::string("/opt/kelbo/") + kUpdaterFileName);
    EXPECT_EQ(plan.parameters, "kelbo|http://up.example.com/rel 1|KelboIE");
    EXPECT_EQ(plan.workingDir, "/opt/kelbo/");
}
