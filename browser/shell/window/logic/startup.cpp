/*
 * Runs start-up in a fixed order through StartupSteps and settles the race between the version
 * check, the configuration download and the wait timer. Begin runs the synchronous steps; each
 * later answer moves the state and may open the window. result_ holds the outcome, and once it
 * leaves Waiting the handlers only return it, apart from a late configuration that is still
 * applied.
 */
#include "browser/shell/window/logic/startup.h"

#include <exception>
#include <utility>

#include "browser/services/startup_requests.h"

namespace kelbo::shell {

StartupSequence::StartupSequence(StartupSteps& steps, std::string programFolder)
    : steps_(steps), programFolder_(std::move(programFolder)) {}

StartupResult StartupSequence::Begin() {
    steps_.ClearWindowState();
    try {
        steps_.OpenPackagedSettings(programFolder_ + kSettingsFileName);
        steps_.CreateCommon();
    } catch (const std::exception& error) {
        // Without settings, nothing after this runs: no requests start and no window is prepared.
        result_ = {StartupOutcome::NoSettings, error.what()};
        return result_;
    }
    steps_.StoreMainWindow();
    steps_.StartRequests();
    steps_.PrepareWindow();
    return result_;
}

StartupResult StartupSequence::VersionChecked(bool updateDue) {
    // A second answer, or one after the wait ended (Ignored), changes nothing.
    if (result_.outcome != StartupOutcome::Waiting || version_ != Version::Pending) return result_;
    if (updateDue) {
        result_ = {StartupOutcome::HandedOff, {}};
        // The unseen first page goes before the hand-off, so its held events never run.
        steps_.DropFirstPage();
        steps_.HandOff();
        return result_;
    }
    version_ = Version::NoUpdate;
    return Advance();
}

StartupResult StartupSequence::ConfigurationArrived(std::optional<std::string> text) {
    // Only the first configuration answer counts.
    if (configurationSettled_) return result_;
    configurationSettled_ = true;
    switch (result_.outcome) {
        case StartupOutcome::Waiting:
            configuration_ = std::move(text);  // in place when the first tab opens
            return Advance();
        case StartupOutcome::Running:
        case StartupOutcome::StoppedEarly:
            // The first tab is already open or never will be, so the text is applied directly.
            steps_.ApplyAppConfig(text);  // later than the first tab
            return result_;
        case StartupOutcome::HandedOff:
        case StartupOutcome::NoSettings:
            return result_;
    }
    return result_;
}

StartupResult StartupSequence::WaitEnded() {
    if (result_.outcome != StartupOutcome::Waiting) return result_;
    // A silent update server holds the browser no longer; its answer no longer counts.
    if (version_ == Version::Pending) version_ = Version::Ignored;
    // The window opens without waiting further for the configuration; if it comes later, it takes
    // the Running path.
    return Open();
}

StartupResult StartupSequence::Advance() {
    if (result_.outcome != StartupOutcome::Waiting) return result_;
    // The window opens only once there is no update and the configuration has settled; either
    // answer alone waits.
    if (version_ == Version::NoUpdate && configurationSettled_) return Open();
    return result_;
}

StartupResult StartupSequence::Open() {
    // Applied before the typed URLs and the first tab, so the first page finds it in place.
    if (configurationSettled_) steps_.ApplyAppConfig(configuration_);
    configuration_.reset();
    try {
        steps_.LoadTypedUrls();
    } catch (const std::exception& error) {
        result_ = {StartupOutcome::StoppedEarly, error.what()};
        // The window stays without a tab, so the page loading unseen is dropped.
        steps_.DropFirstPage();
        return result_;
    }
    steps_.OpenFirstTab();
    steps_.EnableMaximiseTimer();
    result_ = {StartupOutcome::Running, {}};
    return result_;
}

HandOffPlan PlanHandOff(const std::string& appDir, const std::string& renovaUrl,
                        const std::string& programFolder, const std::string& programFileName) {
    // The updater is started from appDir but works in the program folder.
    return {appDir + kUpdaterFileName, BuildHandOffParameters(renovaUrl, programFileName),
            programFolder};
}

}  // namespace kelbo::shell
