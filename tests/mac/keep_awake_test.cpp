// The Mac around a run: kept from idle sleep exactly while the run is in progress, and a
// log-out (the system asking the program to end) refused then and only then.
#include "mac/localization_keys.h"
#include "mac/status_codes.h"
#include "mac_fixture.h"

namespace kvr8::mac::test {
namespace {

// Every moment the window changed, with whether a run was in progress and how many
// assertions against idle sleep were held then.
struct AwakeRecorder {
    std::vector<std::pair<bool, std::size_t>> seen;
    std::vector<bool> assertionEvents;  // taken (true) / given back (false), in order
    bool inProgressWhenTaken = false;
    bool inProgressWhenReleased = false;

    explicit AwakeRecorder(MacWorld& w) {
        auto look = [this, &w](const ui::Control&) {
            seen.emplace_back(w.controller->isInProgress,
                              w.mac->registry.assertionsOfType(kAssertionTypePreventUserIdleSystemSleep));
        };
        w.window.statusMsg.setChangeHook(look);
        w.window.progressBar.setChangeHook(look);
        w.window.spinningCircle.setChangeHook(look);
        for (auto* label : w.window.stepLabels()) label->setChangeHook(look);
        w.mac->registry.assertionHook = [this, &w](const sim::SimRegistry::Assertion&, bool held) {
            assertionEvents.push_back(held);
            (held ? inProgressWhenTaken : inProgressWhenReleased) = w.controller->isInProgress;
        };
    }
};

struct RunCase {
    const char* name;
    const char* faults;  // "" for none
    bool unplugFirst;    // the drive gone before the press
    std::uint32_t code;
};

class KeepAwake : public ::testing::TestWithParam<RunCase> {};

TEST_P(KeepAwake, HeldExactlyWhileTheRunIsInProgress) {
    const RunCase& c = GetParam();
    MacWorld w(true);
    w.launch();
    ASSERT_TRUE(w.buttonEnabled());
    EXPECT_TRUE(w.mac->registry.assertions().empty());
    if (*c.faults) {
        ASSERT_EQ(w.mac->drive.injectFaults(c.faults), "");
    }
    if (c.unplugFirst) w.mac->drive.unplug(w.nowUs());
    AwakeRecorder r(w);
    w.window.execBtn.performClick();

    EXPECT_EQ(w.controller->y6Error, c.code) << std::hex << w.controller->y6Error;
    EXPECT_EQ(r.assertionEvents, (std::vector<bool>{true, false}));
    EXPECT_TRUE(r.inProgressWhenTaken);
    EXPECT_TRUE(r.inProgressWhenReleased);
    ASSERT_FALSE(r.seen.empty());
    for (const auto& [inProgress, held] : r.seen) EXPECT_EQ(held, inProgress ? 1u : 0u);
    EXPECT_TRUE(w.mac->registry.assertions().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, KeepAwake,
    ::testing::Values(RunCase{"success", "", false, kStatusNoUpdateNeeded},
                      RunCase{"switchFails", "E2#1:fail", false, kStatusSwitchFailed},
                      RunCase{"dataFails", "E4/1#1:fail", false, kStatusPutFileDataFailed},
                      RunCase{"writeWaitFails", "E7#*:fail", false, kStatusWriteWaitFailed},
                      RunCase{"neverReturns", "E9#2:never-return", false, kStatusSwitchFailed},
                      RunCase{"driveGone", "", true, kStatusIOError}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(KeepAwakeAssertion, PreventsIdleSleepUnderTheLocalisedName) {
    MacWorld w(true, oldModules(), "ja");
    w.launch();
    std::vector<sim::SimRegistry::Assertion> taken;
    w.mac->registry.assertionHook = [&](const sim::SimRegistry::Assertion& a, bool held) {
        if (held) taken.push_back(a);
    };
    w.window.execBtn.performClick();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].type, "PreventUserIdleSystemSleep");
    EXPECT_EQ(taken[0].level, 255u);
    EXPECT_EQ(taken[0].name, w.text(keys::powerAssertionName));
    EXPECT_FALSE(taken[0].name.empty());
}

TEST(KeepAwakeAssertion, RefusedByTheSystemTheRunGoesOn) {
    MacWorld w(true);
    w.launch();
    w.mac->registry.assertionResult = kIOReturnNoMemory;
    int events = 0;
    w.mac->registry.assertionHook = [&](const sim::SimRegistry::Assertion&, bool) { ++events; };
    w.window.execBtn.performClick();
    EXPECT_EQ(w.controller->y6Error, kStatusNoUpdateNeeded);
    EXPECT_EQ(events, 0);
}

// When a whole run pumps its session (the only moments a run hears of the system), in
// virtual microseconds from the press.
std::vector<std::uint64_t> pumpsOfARun() {
    MacWorld w(true);
    w.launch();
    const std::uint64_t start = w.nowUs();
    w.window.execBtn.performClick();
    std::vector<std::uint64_t> out;
    for (std::uint64_t t : w.mac->application.pumpTimes()) out.push_back(t - start);
    return out;
}

// The system asks the program to end at the pump this far through a run: the switch into
// the version-up OS, the transfers and write waits, the final restart, the last pump.
class EndSessionDuringRun : public ::testing::TestWithParam<double> {};

TEST_P(EndSessionDuringRun, IsRefusedAndTheRunCompletes) {
    static const std::vector<std::uint64_t> pumps = pumpsOfARun();
    ASSERT_FALSE(pumps.empty());
    MacWorld w(true);
    w.launch();
    bool answered = true;
    const std::size_t pump = static_cast<std::size_t>(GetParam() * static_cast<double>(pumps.size() - 1));
    const std::uint64_t at = w.nowUs() + pumps[pump];
    w.mac->application.queueModalAction(at, [&] { answered = w.mac->application.endSession(); });
    w.window.execBtn.performClick();
    EXPECT_FALSE(answered);
    EXPECT_EQ(w.mac->application.sessionEndsRefused(), 1);
    EXPECT_EQ(w.mac->application.terminations(), 0);
    EXPECT_EQ(w.controller->y6Error, kStatusNoUpdateNeeded);
    // Once the run has ended the program goes with the session.
    EXPECT_TRUE(w.mac->application.endSession());
    EXPECT_EQ(w.mac->application.terminations(), 1);
}

INSTANTIATE_TEST_SUITE_P(Moments, EndSessionDuringRun, ::testing::Values(0.0, 0.05, 0.25, 0.5, 0.75, 0.95, 1.0));

TEST(EndSession, IdleProgramEnds) {
    for (bool drivePresent : {true, false}) {
        MacWorld w(drivePresent);
        w.launch();
        EXPECT_TRUE(w.mac->application.endSession());
        EXPECT_EQ(w.mac->application.terminations(), 1);
        EXPECT_EQ(w.mac->application.sessionEndsRefused(), 0);
    }
}

}  // namespace
}  // namespace kvr8::mac::test
