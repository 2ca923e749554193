/*
 * Runs the start-up steps in a fixed order and turns the first failure into an outcome: a settings
 * or Common failure gives NoSettings, an update hands off, and a failure loading typed URLs stops
 * before the first tab. PlanHandOff joins the updater's path, its parameters and the working
 * folder.
 */
#include "browser/shell/startup.h"

#include <exception>

#include "browser/services/startup_requests.h"

namespace kelbo::shell {

StartupResult RunStartup(StartupSteps& steps, const std::string& programFolder) {
    steps.ClearWindowState();
    try {
        steps.OpenPackagedSettings(programFolder + kSettingsFileName);
        steps.CreateCommon();
    } catch (const std::exception& error) {
        return {StartupOutcome::NoSettings, error.what()};
    }
    steps.StoreMainWindow();
    if (steps.CheckUpdate()) {
        steps.HandOff();
        return {StartupOutcome::HandedOff, {}};
    }
    steps.DownloadAppConfig();
    try {
        steps.LoadTypedUrls();
    } catch (const std::exception& error) {
        return {StartupOutcome::StoppedEarly, error.what()};
    }
    steps.OpenFirstTab();
    steps.EnableMaximiseTimer();
    // A default result is Running with an empty error.
    return {};
}

HandOffPlan PlanHandOff(const std::string& appDir, const std::string& renovaUrl,
                        const std::string& programFolder, const std::string& programFileName) {
    return {appDir + kUpdaterFileName, BuildHandOffParameters(renovaUrl, programFileName),
            programFolder};
}

}  // namespace kelbo::shell
