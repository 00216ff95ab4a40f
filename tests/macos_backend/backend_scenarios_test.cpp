// The program's scenarios run through the system backends: each one twice, once on the
// plain stand-in and once through mac/darwin/ and the API-level stand-in, from the same
// drive and the same user actions. The window, the status code, every command the drive
// received (with its time) and the drive's flash must come out the same, and the backends
// must leave no CoreFoundation object, registry object or connection behind.
#include <functional>

#include "mac/localization_keys.h"
#include "mac/status_codes.h"
#include "tests/macos_backend/backend_world.h"

namespace kvr8::mac::test {
namespace {

// Everything a run leaves observable, gathered by outcomeOf; operator== compares every field, so
// the two worlds must agree on the window, the code, each command with its time, every flash slot,
// the running OS and the number of held assertions.
struct Outcome {
    std::uint32_t code = 0;
    std::string status;
    bool button = false;
    int step = 0;
    std::string current, update;
    bool cardPresent = false;
    std::vector<std::string> cards;
    std::vector<std::pair<std::uint64_t, std::string>> commands;
    std::vector<std::string> flash;
    unsigned runningOs = 0;
    std::size_t assertionsHeld = 0;

    bool operator==(const Outcome& o) const {
        return code == o.code && status == o.status && button == o.button && step == o.step &&
               current == o.current && update == o.update && cardPresent == o.cardPresent && cards == o.cards &&
               commands == o.commands && flash == o.flash && runningOs == o.runningOs &&
               assertionsHeld == o.assertionsHeld;
    }
};

Outcome outcomeOf(MacWorld& w) {
    Outcome o;
    o.code = w.controller->y6Error;
    o.status = w.status();
    o.button = w.buttonEnabled();
    o.step = w.highlightedStep();
    o.current = w.window.curVerString.stringValue();
    o.update = w.window.newVerString.stringValue();
    o.cardPresent = w.controller->isCardPresent;
    o.cards = w.controller->cardArray;
    const auto names = w.commands();
    const auto& trace = w.mac->drive.trace();
    // Pairs each trace entry's time with the name at the same index of w.commands(), so that list
    // must have at least as many entries as the trace, in the same order.
    for (std::size_t i = 0; i < trace.size(); ++i) o.commands.emplace_back(trace[i].timeUs, names[i]);
    // One entry per slot, package::kSlotCount in all, holding that slot's module version.
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) o.flash.push_back(w.mac->drive.flashModule(slot).version);
    o.runningOs = w.mac->drive.runningOs();
    // Power assertions the registry still holds when the outcome is taken, which covers one taken
    // for the run and never released.
    o.assertionsHeld = w.mac->registry.assertions().size();
    return o;
}

// The moments of a whole run on the plain stand-in, from the press: a module's data phase,
// its write wait, the restart into the version-up OS, the final restart.
enum class Phase { DataPhase, WriteWait, SwitchInRestart, FinalRestart };

// Runs one whole press on the plain world once, on the first call, and reuses that trace for every
// later call. The fifth "E4/0" gives DataPhase, the fifth "E6" gives WriteWait, the first "E9"
// gives SwitchInRestart and the last "E9" gives FinalRestart. If the run has fewer than five
// starts or writes, or fewer than two restarts, the result is 0.
std::uint64_t phaseUs(Phase phase) {
    static const std::vector<std::pair<std::uint64_t, std::string>> run = [] {
        MacWorld w(true);
        w.launch();
        // Drops the launch's commands so the counts below see only what the press sent.
        w.mac->drive.clearTrace();
        w.window.execBtn.performClick();
        return outcomeOf(w).commands;
    }();
    std::vector<std::uint64_t> starts, writes, restarts;
    for (const auto& [at, name] : run) {
        if (name == "E4/0") starts.push_back(at);
        if (name == "E6") writes.push_back(at);
        if (name == "E9") restarts.push_back(at);
    }
    if (starts.size() < 5 || writes.size() < 5 || restarts.size() < 2) return 0;
    switch (phase) {
        // One microsecond past the matched command puts the scheduled event inside that phase. For
        // example, a fifth "E4/0" traced at t gives t + 1.
        case Phase::DataPhase: return starts[4] + 1;
        case Phase::WriteWait: return writes[4] + 1;
        case Phase::SwitchInRestart: return restarts.front() + 1;
        case Phase::FinalRestart: return restarts.back() + 1;
    }
    // Reached only for a value outside the four enumerators; it keeps every path returning.
    return 0;
}

// The cable out at a phase of the run and back in 4 s later.
std::function<void(MacWorld&)> pulledAndReplugged(Phase phase) {
    return [phase](MacWorld& w) {
        const std::uint64_t at = phaseUs(phase);
        // A zero time means the reference run lacked the phase; the failed assertion then returns
        // from the lambda before anything is scheduled.
        ASSERT_NE(at, 0u);
        w.mac->drive.clearTrace();
        // The times come from the plain reference run. The plug follows the unplug by 4,000,000
        // µs, the 4 s the comment above states.
        w.mac->drive.schedule({emulator::DriveEvent::Unplug, at});
        w.mac->drive.schedule({emulator::DriveEvent::Plug, at + 4'000'000});
        w.window.execBtn.performClick();
        w.runFor(10);
    };
}

// A single click on the exec button, with the trace cleared first so the outcome holds only this
// press's commands.
void press(MacWorld& w) {
    w.mac->drive.clearTrace();
    w.window.execBtn.performClick();
    w.runFor(5);
}

// drivePresent and cardPresent set up both worlds alike. faults is a spec handed to injectFaults,
// and an empty spec means no injection. play performs the user actions. code is checked only
// against the backend run; the plain run is matched through Outcome equality.
struct Scenario {
    const char* name;
    bool drivePresent;
    bool cardPresent;
    const char* faults;
    std::function<void(MacWorld&)> play;
    std::uint32_t code;  // what the backends' run must end with
};

// Runs a scenario in a world that was launched one way or the other.
template <typename World>
void play(World& w, const Scenario& s) {
    if (*s.faults) {
        // injectFaults reports a problem as text; any message it returns fails the scenario before
        // play runs.
        ASSERT_EQ(w.mac->drive.injectFaults(s.faults), "");
    }
    s.play(w);
}

class ThroughTheBackends : public ::testing::TestWithParam<Scenario> {};

// The plain world runs first and gives the expected outcome. The backend world then replays the
// same scenario from the same setup and must match it in every field, end with the scenario's
// code, and leave no live or misused object behind.
TEST_P(ThroughTheBackends, SameOutcomeAsTheStandInAndNothingLeft) {
    const Scenario& s = GetParam();
    MacWorld plain(s.drivePresent, oldModules(), "en", s.cardPresent);
    plain.launch();
    play(plain, s);
    const Outcome expected = outcomeOf(plain);

    BackendWorld w(s.drivePresent, oldModules(), s.cardPresent);
    w.launchThroughBackends();
    play(w, s);
    const Outcome got = outcomeOf(w);

    EXPECT_EQ(got.code, s.code) << std::hex << got.code;
    // With a drive present, at least one command must have reached it through the backends.
    EXPECT_FALSE(got.commands.empty() && s.drivePresent);
    EXPECT_TRUE(got == expected) << "status " << got.status << " / " << expected.status << "; code " << std::hex
                                 << got.code << " / " << expected.code << std::dec << "; commands "
                                 << got.commands.size() << " / " << expected.commands.size();
    EXPECT_EQ(w.system->liveObjects(), 0u);
    EXPECT_EQ(w.system->misuses(), std::vector<std::string>{});
    // A nonzero count rules out a pass by backends that never created any CoreFoundation object.
    EXPECT_GT(w.system->objectsMade(), 0u);
    // The program went through the system's functions, not around them.
    EXPECT_EQ(w.system->calls("IOServiceGetMatchingServices") > 0, s.drivePresent || s.cardPresent);
    EXPECT_GT(w.system->calls("IOServiceAddMatchingNotification"), 0u);
    // Struct method calls happen exactly when commands reached the drive, in both directions.
    EXPECT_EQ(w.system->calls("IOConnectCallStructMethod") > 0, !got.commands.empty());
    // The count is compared with the plain world's, not with zero, because a connection that is
    // open in both worlds is allowed.
    EXPECT_EQ(w.mac->registry.openConnections(), plain.mac->registry.openConnections());

    // Destroying both controllers releases what they still hold, so registry and port counts are
    // checked only afterwards. The SystemStandIn checks are repeated because teardown itself calls
    // system functions.
    w.controller.reset();
    plain.controller.reset();
    EXPECT_EQ(w.mac->registry.liveObjects(), 0u);
    EXPECT_EQ(w.mac->registry.notificationPortsAlive(), plain.mac->registry.notificationPortsAlive());
    EXPECT_EQ(w.system->liveObjects(), 0u);
    EXPECT_EQ(w.system->misuses(), std::vector<std::string>{});
}

// Pulls during the two restarts still end with kStatusNoUpdateNeeded, while pulls during the data
// phase and the write wait end with their failure codes.
const Scenario kScenarios[] = {
    {"WholeUpdate", true, false, "", press, kStatusNoUpdateNeeded},
    {"PulledInTheDataPhase", true, false, "", pulledAndReplugged(Phase::DataPhase), kStatusPutFileDataFailed},
    {"PulledInTheWriteWait", true, false, "", pulledAndReplugged(Phase::WriteWait), kStatusWriteWaitFailed},
    {"PulledInTheSwitchRestart", true, false, "", pulledAndReplugged(Phase::SwitchInRestart), kStatusNoUpdateNeeded},
    {"PulledInTheFinalRestart", true, false, "", pulledAndReplugged(Phase::FinalRestart), kStatusNoUpdateNeeded},
    {"DriveNeverReturnsFromTheSwitch", true, false, "E9#1:never-return", press, kStatusSwitchFailed},
    {"DriveNeverReturnsAtTheEnd", true, false, "E9#2:never-return", press, kStatusSwitchFailed},
    {"CardVolumeMountedAtLaunchThenEjected", true, true, "",
     [](MacWorld& w) {
         // A card present at launch must already show on the status line before it is removed at
         // the current time.
         EXPECT_EQ(w.status(), w.text(keys::statusMsgCardPresent));
         w.mac->drive.removeCard(w.nowUs());
         w.runFor(2);
     },
     kStatusNoError},
    {"DriveAndCardArriveAfterLaunch", false, true, "",
     [](MacWorld& w) {
         w.mac->drive.plug(w.nowUs());
         w.runFor(5);
     },
     kStatusNoError},
    {"UnpluggedAndPluggedWhileIdle", true, false, "",
     [](MacWorld& w) {
         w.mac->drive.unplug(w.nowUs());
         w.runFor(2);
         // While the drive is unplugged, the controller must report kStatusNotConnected before the
         // drive is plugged back in.
         EXPECT_EQ(w.controller->y6Error, kStatusNotConnected);
         w.mac->drive.plug(w.nowUs());
         w.runFor(5);
     },
     kStatusNoError},
    {"OtherDiskAndNetworkVolumesMounted", true, false, "",
     [](MacWorld& w) {
         w.mac->addOtherUsbDisk(0x0781, 0x5567, "disk3");
         w.mac->volumes.mount("/Volumes/STICK", "disk3s1");
         w.mac->volumes.mount("/Volumes/share", "");
         w.runFor(1);
         // Neither the volume on the other USB disk nor the one mounted with no device may be
         // taken for the card.
         EXPECT_FALSE(w.controller->isCardPresent);
     },
     kStatusNoError},
    {"DriveAbsentThroughout", false, false, "", [](MacWorld& w) { w.runFor(5); }, kStatusNotConnected},
};

// Each instance is named after its scenario, so the names must be unique valid test names.
INSTANTIATE_TEST_SUITE_P(Scenarios, ThroughTheBackends, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr8::mac::test
