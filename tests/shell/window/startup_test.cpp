/*
 * Drives StartupSequence through a RecordingSteps object that writes down each step it is asked to
 * take, so every test can compare the exact trail of steps, in order, with what it expects. Begin
 * is always called first; then Feed turns scripted events into the sequence's VersionChecked,
 * ConfigurationArrived and WaitEnded calls. The shared Case tables pair each event with the
 * outcome expected right after it. Steps can be made to throw, which shows how the sequence stops
 * when a step fails. PlanHandOff and HeldEvents, which hold the unseen first page's events until
 * its tab exists, are checked on their own at the end.
 */
#include "browser/shell/window/logic/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "browser/shell/window/logic/startup_held_events.h"

using namespace kelbo::shell;
using Steps = std::vector<std::string>;

namespace {

// Records the steps in the order the sequence takes them.
class RecordingSteps : public StartupSteps {
  public:
    // Every step asked for, including one that then throws, so the failing step is always the last
    // entry.
    Steps taken;
    // A step whose name starts with this text throws; left empty, nothing throws.
    std::string failAt;

    void ClearWindowState() override { Take("clear"); }
    void OpenPackagedSettings(const std::string& path) override { Take("settings " + path); }
    void CreateCommon() override { Take("common"); }
    void StoreMainWindow() override { Take("main window"); }
    void StartRequests() override { Take("start requests"); }
    void PrepareWindow() override { Take("prepare window"); }
    void DropFirstPage() override { Take("drop first page"); }
    void HandOff() override { Take("hand off"); }
    void ApplyAppConfig(const std::optional<std::string>& text) override {
        Take("app config " + text.value_or("(none)"));
    }
    void LoadTypedUrls() override { Take("typed urls"); }
    void OpenFirstTab() override { Take("first tab"); }
    void EnableMaximiseTimer() override { Take("maximise timer"); }

  private:
    // The step is recorded before the throw, so tests can see how far the sequence got.
    // rfind(failAt, 0) == 0 is a prefix test. An empty failAt would match every step, so the
    // emptiness check is what keeps the default object from throwing.
    void Take(const std::string& step) {
        taken.push_back(step);
        if (step.rfind(failAt, 0) == 0 && !failAt.empty())
            throw std::runtime_error("failed " + step);
    }
};

// The steps Begin takes before it waits; the settings entry shows the expected join of the folder
// given at construction, "/opt/kelbo/", with the settings file name.
const Steps kBegun = {"clear",          "settings /opt/kelbo/st.dat",
                      "common",         "main window",
                      "start requests", "prepare window"};

// Begin's steps followed by those of one case, for comparing with the whole trail.
Steps Begun(const Steps& then) {
    Steps all = kBegun;
    all.insert(all.end(), then.begin(), then.end());
    return all;
}

// What happens to the sequence, as the window feeds it.
enum class Event { UpdateDue, NoUpdate, Configuration, ConfigurationFailed, WaitEnded };

// One event becomes exactly one call on the sequence, and its result is returned for the outcome
// check.
StartupResult Feed(StartupSequence& sequence, Event event) {
    switch (event) {
        case Event::UpdateDue:
            return sequence.VersionChecked(true);
        case Event::NoUpdate:  // also a failed version check
            return sequence.VersionChecked(false);
        case Event::Configuration:
            return sequence.ConfigurationArrived("[appconfig]");
        case Event::ConfigurationFailed:
            return sequence.ConfigurationArrived(std::nullopt);
        case Event::WaitEnded:
            return sequence.WaitEnded();
    }
    // Reached only for a value outside the enumerators, since every listed case returns.
    return {};
}

}  // namespace

// The answers of the version check and the configuration download, in the
// orders they may come, and the end of the wait for the update server: what
// the window does, and when it stops waiting. Only Running shows the window.
TEST(Startup, DecisionsFromTheAnswers) {
    using E = Event;
    using O = StartupOutcome;
    struct Case {
        const char* name;
        // The outcome is checked after every event, so a case also shows when the sequence stops
        // waiting, not just where it ends.
        std::vector<std::pair<Event, StartupOutcome>> events;  // each with the outcome after it
        Steps after;                                           // the steps after Begin's
    } cases[] = {
        {"update due: hand-off, nothing opened, the configuration unused",
         {{E::Configuration, O::Waiting},
          {E::UpdateDue, O::HandedOff},
          {E::WaitEnded, O::HandedOff}},
         {"drop first page", "hand off"}},
        {"update due before the configuration",
         {{E::UpdateDue, O::HandedOff}, {E::Configuration, O::HandedOff}},
         {"drop first page", "hand off"}},
        {"no update: the configuration in place before the first tab",
         {{E::NoUpdate, O::Waiting}, {E::Configuration, O::Running}, {E::WaitEnded, O::Running}},
         {"app config [appconfig]", "typed urls", "first tab", "maximise timer"}},
        {"no update after the configuration",
         {{E::Configuration, O::Waiting}, {E::NoUpdate, O::Running}},
         {"app config [appconfig]", "typed urls", "first tab", "maximise timer"}},
        {"version silent: opens when the wait ends, a late update answer is ignored",
         {{E::Configuration, O::Waiting}, {E::WaitEnded, O::Running}, {E::UpdateDue, O::Running}},
         {"app config [appconfig]", "typed urls", "first tab", "maximise timer"}},
        {"configuration late: the first tab opens without it, it applies when it comes",
         {{E::NoUpdate, O::Waiting},
          {E::WaitEnded, O::Running},
          {E::Configuration, O::Running},
          {E::ConfigurationFailed, O::Running}},
         {"typed urls", "first tab", "maximise timer", "app config [appconfig]"}},
        {"both failing: no update, no configuration, at once",
         {{E::ConfigurationFailed, O::Waiting}, {E::NoUpdate, O::Running}},
         {"app config (none)", "typed urls", "first tab", "maximise timer"}},
        {"both silent: opens when the wait ends, late failures change nothing shown",
         {{E::WaitEnded, O::Running},
          {E::ConfigurationFailed, O::Running},
          {E::NoUpdate, O::Running}},
         {"typed urls", "first tab", "maximise timer", "app config (none)"}},
    };
    // A fresh recorder and sequence per case, so no step or state carries over between cases.
    for (const Case& c : cases) {
        RecordingSteps steps;
        StartupSequence sequence(steps, "/opt/kelbo/");
        // ASSERT leaves the whole test, skipping the later cases, since events fed to a sequence
        // that never waited would say nothing.
        ASSERT_EQ(sequence.Begin().outcome, O::Waiting) << c.name;
        EXPECT_EQ(steps.taken, kBegun) << c.name;
        for (size_t k = 0; k < c.events.size(); ++k) {
            EXPECT_EQ(Feed(sequence, c.events[k].first).outcome, c.events[k].second)
                << c.name << ", event " << k;
        }
        // The full trail is compared, so a step that must not happen, such as the first tab after
        // a hand-off, fails the case as surely as a missing or reordered one.
        EXPECT_EQ(steps.taken, Begun(c.after)) << c.name;
    }
}

TEST(Startup, MissingSettingsStopBeforeAnythingUsesCommon) {
    // Both the settings file and the step after it must end startup with NoSettings.
    for (const std::string failAt : {"settings", "common"}) {
        RecordingSteps steps;
        steps.failAt = failAt;
        StartupSequence sequence(steps, "/opt/kelbo/");
        const StartupResult result = sequence.Begin();
        EXPECT_EQ(result.outcome, StartupOutcome::NoSettings);
        // The error carries the thrown message, which starts "failed " and the step's name.
        EXPECT_NE(result.error.find("failed " + failAt), std::string::npos);
        // The failing step is the last one taken, so nothing after it ran.
        EXPECT_EQ(steps.taken.back().rfind(failAt, 0), 0u);
        // Answers that come anyway change nothing.
        EXPECT_EQ(sequence.VersionChecked(true).outcome, StartupOutcome::NoSettings);
        EXPECT_EQ(sequence.ConfigurationArrived("x").outcome, StartupOutcome::NoSettings);
        EXPECT_EQ(sequence.WaitEnded().outcome, StartupOutcome::NoSettings);
        // Still the last one after three late answers, so those answers took no steps at all.
        EXPECT_EQ(steps.taken.back().rfind(failAt, 0), 0u);
    }
}

TEST(Startup, TypedUrlFailureLeavesTheWindowWithoutTabOrTimer) {
    RecordingSteps steps;
    steps.failAt = "typed urls";
    StartupSequence sequence(steps, "/opt/kelbo/");
    sequence.Begin();
    // With no update due and the configuration failing, both answers are in, so the sequence moves
    // on to the tab.
    sequence.VersionChecked(false);
    // app config runs, typed urls throws, and then only the first page is dropped: first tab and
    // maximise timer never come.
    EXPECT_EQ(sequence.ConfigurationArrived(std::nullopt).outcome, StartupOutcome::StoppedEarly);
    // The first page, already loading unseen, goes with the tab that will not come.
    EXPECT_EQ(steps.taken, Begun({"app config (none)", "typed urls", "drop first page"}));
}

TEST(HandOff, UpdaterBesideTheProgramWithTheUnquotedParameterString) {
    // The update answer comes with leading spaces and a trailing CRLF; the expected plan shows
    // them trimmed away while the inner space stays.
    const HandOffPlan plan =
        PlanHandOff("/opt/kelbo/", "  http://up.example.com/rel 1 \r\n", "/opt/kelbo/", "KelboIE");
    EXPECT_EQ(plan.program, std::string("/opt/kelbo/") + kUpdaterFileName);
    // Fields are joined with '|' and not quoted, "kelbo" first and the given name last.
    EXPECT_EQ(plan.parameters, "kelbo|http://up.example.com/rel 1|KelboIE");
    EXPECT_EQ(plan.workingDir, "/opt/kelbo/");
}

// The unseen first page's events: held in order until its tab exists, passed
// on once it does, never delivered when the page is dropped for an update.
TEST(HeldEvents, HeldUntilReleasedInOrderAndNeverAfterADrop) {
    struct Case {
        const char* name;
        bool drop;  // dropped instead of released
        Steps expected;
    } cases[] = {
        {"released", false, {"title 1", "loaded", "title 2", "late"}},
        {"dropped", true, {}},
    };
    for (const Case& c : cases) {
        Steps delivered;
        HeldEvents events;
        // The label is captured by value so each handler records its own; delivered is shared by
        // reference.
        const auto post = [&](std::string what) {
            events.Post([&delivered, what] { delivered.push_back(what); });
        };
        post("title 1");
        post("loaded");
        post("title 2");
        EXPECT_TRUE(delivered.empty()) << c.name;
        if (c.drop) {
            events.Drop();
            // Release after Drop delivers nothing, so a dropped page's events are gone for good.
            events.Release();  // too late: nothing comes back
        } else {
            events.Release();
        }
        // Posted after the queue is released or dropped: the released case expects it delivered at
        // once, the dropped case never.
        post("late");
        EXPECT_EQ(delivered, c.expected) << c.name;
    }
}

// An event that, while delivered, lets another in (a handler spinning the
// event loop) does not overtake the ones still held.
TEST(HeldEvents, AnEventPostedDuringTheReleaseQueuesBehindTheHeldOnes) {
    Steps delivered;
    HeldEvents events;
    events.Post([&] {
        delivered.push_back("first");
        // Posted while "first" is running; the expected order puts it after "second", which was
        // already held.
        events.Post([&] { delivered.push_back("posted meanwhile"); });
    });
    events.Post([&] { delivered.push_back("second"); });
    events.Release();
    EXPECT_EQ(delivered, (Steps{"first", "second", "posted meanwhile"}));
}
