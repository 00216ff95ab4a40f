// Whole runs of the built kvr8-sim, as a user starts it: each program updating the
// emulated drive, a failure injected, the macOS card and chooser, the Windows program
// without its package info file, the output's line formats and the exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "package/module_table.h"
#include "protocol/command_block.h"
#include "tests/package/package_fixture.h"
#include "tests/tools/sim/window_codes.h"
#include "tools/common/standard_output.h"
#include "tools/sim/exit_status.h"

namespace kvr8::sim {
namespace {

namespace fs = std::filesystem;
using package::test::FixtureModule;
namespace msg = test::msg;
namespace status = test::status;

// The result of one run of the program, as the tests inspect it. The stdout text is also split
// into lines, so timeline checks can work line by line while `has` searches the whole text.
struct Outcome {
    // Stays -1 when the child did not exit normally, for example when a signal killed it;
    // otherwise it is the program's own exit status.
    int exit = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines;

    // The lines that begin with `head` after their "t=MS ".
    std::vector<std::string> events(const std::string& head) const {
        // A line matches only if it starts with "t=" and `head` follows right after its first
        // space. For example, "t=2000 system keep-awake on" matches "system". Untimed lines such
        // as "drive os=0" or "result ..." never match. Callers pass "window " with a trailing
        // space when the word alone could be the start of a longer word.
        std::vector<std::string> found;
        for (const auto& l : lines) {
            const auto space = l.find(' ');
            if (l.rfind("t=", 0) == 0 && l.compare(space + 1, head.size(), head) == 0) found.push_back(l);
        }
        return found;
    }
    // Searches the whole stdout, not one line, so a pattern may span line breaks. expectDriveHolds
    // relies on this to anchor "drive os=N" between newlines.
    bool has(const std::string& text) const { return out.find(text) != std::string::npos; }
};

// Reads the file in binary mode, so bytes arrive exactly as the program wrote them. A file that
// cannot be opened gives an empty string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A package of nine small modules whose version texts begin with `release`.
std::vector<std::uint8_t> release(const std::string& release, std::uint32_t seed) {
    // Slot n gets 700 + 211·n bytes, from 700 bytes for slot 0 up to 2388 for slot 8. Its pattern
    // seed is seed·16 + n: seed 1 gives 16..24 and seed 2 gives 32..40. The old and new packages
    // therefore differ in every slot, so every slot has to be rewritten.
    std::vector<FixtureModule> modules;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        modules.push_back({slot, package::test::patternBytes(700 + 211 * slot, seed * 16 + static_cast<std::uint32_t>(slot)),
                           release});
    return package::test::makePackage(modules);
}

// Each test gets a fresh directory holding old.vdt (release 1.00) and new.vdt (release 2.00). The
// program's standard streams are redirected to files in that same directory.
class SimRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name both go into the name, so concurrent test processes and
        // different tests never share a directory.
        dir_ = fs::temp_directory_path() / ("kvr8-sim-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        write("old.vdt", release("1.00", 1));
        write("new.vdt", release("2.00", 2));
    }
    // remove_all also takes the FIFO and any folders the tests create.
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The byte overload writes packages unchanged. The text overload below is for scripts and
    // standard input.
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

    // kvr8-sim with exactly these arguments (no shell), standard input from `input`,
    // standard output to `stdoutPath` (default: a file read into the outcome).
    Outcome run(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& stdoutPath = "", const std::function<void()>& inChild = {}) {
        // The input file is written even when `input` is empty, so the child always has a
        // readable, finite standard input that ends at once.
        write("stdin", input);
        const auto errPath = dir_ / "stderr", inPath = dir_ / "stdin";
        // When a caller passes its own destination, such as /dev/full or a pipe, the output is not
        // read back, and `out` and `lines` stay empty.
        const std::string outPath = stdoutPath.empty() ? (dir_ / "stdout").string() : stdoutPath;
        const pid_t pid = fork();
        if (pid == 0) {
            // These opens happen in the child after fork, so the redirections never touch the test
            // process's own descriptors.
            const int in = ::open(inPath.c_str(), O_RDONLY);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // Runs after the redirections and before exec. A signal set to ignored here stays
            // ignored in the executed program, which the SIGPIPE test depends on.
            if (inChild) inChild();
            // argv[0] is the program's path, as a shell would pass it. Only the given arguments
            // follow, with no shell parsing or globbing.
            std::vector<char*> argv{const_cast<char*>(KVR8_SIM_PROGRAM)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KVR8_SIM_PROGRAM, argv.data());
            // Reached only if execv failed. _exit skips the parent's atexit handlers and gtest
            // teardown that the forked copy inherited, and 127 matches no status the program
            // itself uses.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome o;
        // A run killed by a signal shows up as exit -1.
        o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (stdoutPath.empty()) o.out = readText(outPath);
        o.err = readText(errPath);
        std::istringstream lines(o.out);
        // getline drops a trailing newline without producing an empty last line, so lines.back()
        // is the last line actually printed.
        for (std::string l; std::getline(lines, l);) o.lines.push_back(l);
        return o;
    }
    // The program carrying 2.00, the drive holding 1.00.
    std::vector<std::string> update(const std::string& program) {
        // The standard update case: the program is given the 2.00 package while the emulated drive
        // starts with the 1.00 firmware.
        return {program, "--vdt", path("new.vdt"), "--drive-fw", path("old.vdt")};
    }

    fs::path dir_;
};

// Checks the drive summary printed after the run. The newlines around "drive os=N" keep, for
// example, os=1 from matching os=10. For every slot, the version text must be followed directly by
// " checksum=0x", so 2.00 cannot match a longer version.
void expectDriveHolds(const Outcome& o, const std::string& version, unsigned os) {
    EXPECT_TRUE(o.has("\ndrive os=" + std::to_string(os) + "\n")) << o.out;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        EXPECT_TRUE(o.has("drive slot=" + std::to_string(slot) + " version=" + version + " checksum=0x")) << slot;
}

TEST_F(SimRun, WindowsUpdatesTheDriveThroughAllSixStepsAndExitsZero) {
    const Outcome o = run(update("windows"));
    EXPECT_EQ(o.exit, kExitSuccess) << o.out << o.err;
    // Only timed window lines; untimed lines and other event types are excluded.
    const auto windows = o.events("window ");
    ASSERT_GE(windows.size(), 4u) << o.out;
    // The first ready screen: all steps grey, the button enabled, and both versions shown. The
    // window's message text comes after " | ".
    EXPECT_NE(o.out.find("msg=" + msg::kReadyToUpdate + " color=text step=all-grey button=on current=1.00 update=2.00 | "), std::string::npos) << o.out;
    // Each of steps 1 to 5 must appear with the running message and the button disabled.
    for (int step = 1; step <= 5; ++step)
        EXPECT_NE(o.out.find("msg=" + msg::kVerupRunning + " color=text step=" + std::to_string(step) + " button=off"), std::string::npos) << step;
    EXPECT_NE(o.out.find("msg=" + msg::kAllUpdated + " color=text step=5"), std::string::npos);
    // The Windows program ends on step 6 with the already-updated message, now reporting 2.00 as
    // current.
    EXPECT_NE(windows.back().find("window msg=" + msg::kAlreadyUpdated + " color=text step=6 button=off current=2.00 update=2.00 | "),
              std::string::npos) << windows.back();
    // Two texts joined by a line break show as two ids, the break escaped.
    EXPECT_EQ(windows.back().find('\r'), std::string::npos);
    EXPECT_NE(windows.back().find("\\r\\n"), std::string::npos);
    // A successful run shows no message box at all.
    EXPECT_TRUE(o.events("box").empty());
    expectDriveHolds(o, "2.00", protocol::kBootOsNormal);
    // The timeline runs forward.
    std::uint64_t last = 0;
    for (const auto& l : o.lines) {
        if (l.rfind("t=", 0) != 0) continue;
        // stoull parses the digits after "t=" and stops at the following space, giving the virtual
        // milliseconds.
        const std::uint64_t t = std::stoull(l.substr(2));
        EXPECT_GE(t, last) << l;
        last = t;
    }
}

TEST_F(SimRun, WindowsAlreadyUpToDateReportsSuccessAtStart) {
    // --trace is needed here, because without command lines the absence checks below would pass no
    // matter what the program sent.
    const Outcome o = run({"windows", "--vdt", path("new.vdt"), "--drive-fw", path("new.vdt"), "--trace"});
    EXPECT_EQ(o.exit, kExitSuccess) << o.out;
    EXPECT_NE(o.events("window ").back().find("msg=" + msg::kAlreadyUpdated + " "), std::string::npos);
    // Nothing was written: no transfer, no restart.
    EXPECT_EQ(o.out.find("cmd E4"), std::string::npos);
    EXPECT_EQ(o.out.find("cmd E9"), std::string::npos);
}

TEST_F(SimRun, WindowsUpdatesADriveLeftInItsVersionUpOsWithItsSecondUnitBeside) {
    auto args = update("windows");
    // --drive-os 1 starts the drive in the version-up OS (the OS a failed transfer leaves it in,
    // as shown below). The run must still end in the normal OS.
    args.insert(args.end(), {"--unit2", "--drive-os", "1", "--trace"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, kExitSuccess) << o.out;
    EXPECT_NE(o.events("window ").back().find("msg=" + msg::kAlreadyUpdated + " color=text step=6"), std::string::npos) << o.out;
    expectDriveHolds(o, "2.00", protocol::kBootOsNormal);
}

TEST_F(SimRun, WindowsTransferFailureShowsTheRedTextAndTheBoxAndExitsOne) {
    auto args = update("windows");
    // The fault makes the third E4/1 command fail. --trace makes those commands visible, so they
    // can be counted below.
    args.insert(args.end(), {"--fault", "E4/1#3:fail", "--trace"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, kExitFailure) << o.out;
    EXPECT_NE(o.out.find("window msg=" + msg::kVerupErrorRestartBoth + " color=red step="), std::string::npos) << o.out;
    // Exactly one box, checked by its caption and text ids.
    ASSERT_EQ(o.events("box ").size(), 1u);
    EXPECT_NE(o.events("box ")[0].find("box caption=39 text=162"), std::string::npos);
    // The third data phase is the one refused.
    std::size_t dataPhases = 0;
    std::string third;
    for (const auto& l : o.events("cmd E4/1 "))
        if (++dataPhases == 3) third = l;
    EXPECT_NE(third.find(" out "), std::string::npos) << third;
    EXPECT_NE(third.find(" -> fail"), std::string::npos) << third;
    // No leading newline here: any occurrence of the line is enough.
    EXPECT_TRUE(o.has("drive os=1\n")) << "left in the version-up OS";
}

TEST_F(SimRun, WindowsWithoutThePackageInfoFileEndsAtOnceWithMinusOne) {
    // --no-ifo runs the Windows program without its package info file.
    const Outcome o = run({"windows", "--no-ifo"});
    EXPECT_EQ(o.exit, kExitFailure);
    EXPECT_TRUE(o.events("window").empty()) << o.out;
    // Only one exit line: the program ends at virtual time 0, before it draws any window.
    EXPECT_EQ(o.events("exit"), std::vector<std::string>{"t=0 exit -1"});
    // The program's own exit status is not the tool's: the result line says why.
    EXPECT_EQ(o.lines.back(), "result failure msg=none written=none");
}

TEST_F(SimRun, WindowsWithoutTheDataFileSaysItIsMissing) {
    // No --vdt is given, so the program has no data file to read.
    const Outcome o = run({"windows", "--drive-fw", path("old.vdt")});
    EXPECT_EQ(o.exit, kExitFailure);
    EXPECT_NE(o.out.find("msg=" + msg::kFileMissing), std::string::npos) << o.out;
}

TEST_F(SimRun, WindowsScriptPlaysPlugPressAndCloseOnTime) {
    // A script line is "at <ms> <action>", and a line starting with '#' is a comment. Locale
    // 0x0409 selects the English texts.
    write("script",
          "# an English system; the user plugs in late, updates, then closes\n"
          "at 0 locale 0x0409\nat 2000 plug\nat 5000 press\nat 200000 close\n");
    auto args = update("windows");
    // --until caps the virtual time, here above the close at 200000.
    args.insert(args.end(), {"--script", path("script"), "--until", "300000"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, kExitSuccess) << o.out;
    // Before the plug there is a window with no message.
    EXPECT_NE(o.out.find("t=0 window msg=none"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("t=3002 window msg=" + msg::kReadyToUpdate + " "), std::string::npos) << "found by the scan 1000 ms after the device change, two commands in";
    EXPECT_NE(o.out.find("t=5000 window msg=" + msg::kVerupRunning + " color=text step=1"), std::string::npos);
    EXPECT_NE(o.out.find("msg=" + msg::kAlreadyUpdated + " color=text step=6 button=off current=2.00 update=2.00 | This TL-KVR8 is already up to date."),
              std::string::npos) << "the English texts, the same ids";
    // The program exits at the moment of the scripted close, with status 0.
    EXPECT_EQ(o.events("exit"), std::vector<std::string>{"t=200000 exit 0"});
}

TEST_F(SimRun, WindowsRefusesTheEndOfTheSessionOnlyWhileTheRunIsInProgress) {
    // The first end-session comes while the update is running, and the second long after it has
    // finished.
    write("script", "at 0 plug\nat 2000 press\nat 6000 end-session\nat 200000 end-session\n");
    auto args = update("windows");
    args.insert(args.end(), {"--script", path("script"), "--until", "300000"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, kExitSuccess) << o.out;
    const auto system = o.events("system");
    // Exactly four system lines, in order: keep-awake on at the press, the refusal, keep-awake
    // off, and the final permission.
    ASSERT_EQ(system.size(), 4u) << o.out;
    EXPECT_EQ(system[0], "t=2000 system keep-awake on");
    EXPECT_EQ(system[1], "t=6000 system end-session refused");
    // The moment keep-awake ends depends on how long the run takes, so only its form is checked.
    EXPECT_TRUE(std::regex_match(system[2], std::regex("t=[0-9]+ system keep-awake off"))) << system[2];
    EXPECT_EQ(system[3], "t=200000 system end-session allowed");
    // Off when the window handles the worker's last code, which also shows message 135.
    const std::string offAt = system[2].substr(0, system[2].find(' '));
    EXPECT_TRUE(o.has(offAt + " window msg=" + msg::kAllUpdated + " ")) << o.out;
    EXPECT_EQ(o.events("exit"), std::vector<std::string>{"t=200000 exit 0"});
    expectDriveHolds(o, "2.00", protocol::kBootOsNormal);
}

TEST_F(SimRun, MacUpdatesTheDriveAndExitsZeroOnItsSuccessCode) {
    // The Mac program names its texts by string keys and reports status codes instead of message
    // ids.
    const Outcome o = run(update("mac"));
    EXPECT_EQ(o.exit, kExitSuccess) << o.out << o.err;
    // Before the press, no step is active, the button is on, and the progress is 0.
    EXPECT_NE(o.out.find("text=statusMsgDeviceReady step=none button=on progress=0 current=1.00 new=2.00 | "),
              std::string::npos) << o.out;
    const auto windows = o.events("window ");
    ASSERT_FALSE(windows.empty());
    // The final window joins two keys with '+', for the alert title and the status text.
    EXPECT_NE(windows.back().find("status=" + status::kNoUpdateNeeded + " text=alertTitleNoNeedUpdate+statusMsgNoNeedUpdate step=6 button=off"),
              std::string::npos) << windows.back();
    EXPECT_NE(o.out.find("status=" + status::kAllWritten), std::string::npos) << "step 5 on the way";
    expectDriveHolds(o, "2.00", protocol::kBootOsNormal);
}

TEST_F(SimRun, MacWithACardMountedKeepsTheButtonOffUntilTheCardIsOut) {
    // The card is inserted together with the plug, removed at 8000 ms, and the press comes at
    // 12000 ms.
    write("script", "at 0 plug\nat 0 card-in\nat 8000 card-out\nat 12000 press\n");
    auto args = update("mac");
    args.insert(args.end(), {"--script", path("script")});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, kExitSuccess) << o.out;
    // While the card is mounted, the button stays disabled.
    EXPECT_NE(o.out.find("text=statusMsgCardPresent step=none button=off"), std::string::npos) << o.out;
    // At the card's removal, the same instant shows the ready text with the button enabled.
    EXPECT_NE(o.out.find("t=8000 window status=" + status::kClear + " text=statusMsgDeviceReady step=none button=on"),
              std::string::npos) << o.out;
    EXPECT_NE(o.out.find("t=12000 window status=" + status::kIOError + " text=statusMsgExecutingUpdate step=1"), std::string::npos);
}

TEST_F(SimRun, MacCardLeftInMeansNoUpdateAndExitOne) {
    auto args = update("mac");
    // --card leaves a card present for the whole run.
    args.push_back("--card");
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, kExitFailure);
    EXPECT_NE(o.events("window ").back().find("text=statusMsgCardPresent"), std::string::npos) << o.out;
    // The drive is untouched: it still holds 1.00 and is in its normal OS.
    expectDriveHolds(o, "1.00", protocol::kBootOsNormal);
}

TEST_F(SimRun, MacWriteFailureStopsTheRun) {
    auto args = update("mac");
    // The second E6 command returns a check condition with sense 3/0C/00.
    // TheResultLineClosesEveryRun shows this in words as a medium write error.
    args.insert(args.end(), {"--fault", "E6#2:check=3/0C/00"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, kExitFailure);
    EXPECT_NE(o.events("window ").back().find("step=none button=off"), std::string::npos) << o.out;
    // The run must not reach its no-update-needed status.
    EXPECT_EQ(o.events("window ").back().find("status=" + status::kNoUpdateNeeded), std::string::npos);
}

TEST_F(SimRun, MacServiceModeChooserOpensAndAPickedFileIsUsed) {
    write("script", "at 0 plug\nat 4000 pick " + path("new.vdt") + "\nat 6000 press\n");
    // No --vdt is given: in service mode the file comes from the chooser, picked by the script at
    // 4000 ms.
    const Outcome o = run({"mac", "--service-mode", "--drive-fw", path("old.vdt"), "--script", path("script")});
    EXPECT_EQ(o.exit, kExitSuccess) << o.out;
    // The chooser sheet opens exactly once.
    ASSERT_EQ(o.events("sheet").size(), 1u) << o.out;
    EXPECT_NE(o.events("sheet")[0].find(" sheet vdt"), std::string::npos);
    // The pick alone makes the window ready, with both versions known, before any press.
    EXPECT_NE(o.out.find("t=4000 window status=" + status::kClear + " text=statusMsgDeviceReady step=none button=on progress=0 "
                         "current=1.00 new=2.00"),
              std::string::npos) << o.out;
}

TEST_F(SimRun, TraceLinesFollowTheirFormat) {
    auto args = update("windows");
    args.push_back("--trace");
    const Outcome o = run(args);
    // INQ and TUR carry a 6-byte block (12 hex digits), and vendor commands carry a 16-byte block
    // (32 hex digits) with op/sub in the name. Then come the direction, the length, an optional
    // 4-digit sum, and the result. A check shows key/ASC/ASCQ and then the words in parentheses.
    const std::regex line(
        R"(t=\d+ cmd (INQ [0-9A-F]{12}|TUR [0-9A-F]{12}|E[1-9]/\d+ [0-9A-F]{32}) (none|in|out) \d+( sum=[0-9A-F]{4})? -> )"
        R"((ok|fail|timeout|check [0-9A-F]/[0-9A-F]{2}/[0-9A-F]{2} \([a-z ]+(: [^)]+)?\)))");
    const auto commands = o.events("cmd ");
    // A full update must produce more than 50 commands, so the format check cannot pass on a
    // near-empty trace.
    ASSERT_GT(commands.size(), 50u);
    for (const auto& l : commands) {
        EXPECT_TRUE(std::regex_match(l, line)) << l;
        // A data sum is present exactly when the data went out.
        EXPECT_EQ(l.find(" out ") != std::string::npos, l.find(" sum=") != std::string::npos) << l;
    }
}

TEST_F(SimRun, BadArgumentsAndScriptsExitTwoWithAMessage) {
    write("bad-script", "at 0 plug\nat soon press\n");
    write("mac-only", "at 100 mount /Volumes/CARD\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case pairs arguments with a piece of the message expected on stderr.
    const Case cases[] = {
        {{}, "which program"},
        {{"mac", "--bogus"}, "unknown option '--bogus'"},
        {{"windows", "--vdt", path("absent.vdt")}, "absent.vdt: cannot read it"},
        {{"windows", "--script", path("bad-script")}, "line 2: bad time 'soon'"},
        {{"windows", "--script", path("mac-only")}, "line 1: mount is a macOS action"},
        {{"windows", "--fault", "E4#1:explode"}, "--fault 'E4#1:explode'"},
        {{"mac", "--drive-fw", path("new.vdt"), "--script", "-"}, "line 1: the program has no texts for locale 'xx'"},
    };
    for (const auto& c : cases) {
        // The same standard input goes to every case. Only the last case reads its script from
        // "-", so only it sees the unknown locale.
        const Outcome o = run(c.args, "at 0 locale xx\n");
        EXPECT_EQ(o.exit, kExitUsage) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        // A usage error prints nothing on stdout, so no partial timeline appears.
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exit, kExitSuccess);
    EXPECT_NE(help.out.find("Usage: kvr8-sim windows|mac"), std::string::npos);
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exit, kExitSuccess);
    // The version line uses the build's project version macro, followed by exactly one newline.
    EXPECT_EQ(version.out, std::string("kvr8-sim ") + KVR8_PROJECT_VERSION + "\n");
}

// Anything that is no file to read is refused before the run, with exit 2 and a message
// that says what it is; a FIFO would block the reader for ever.
TEST_F(SimRun, InputsThatAreNotFilesAreRefused) {
    fs::create_directories(path("folder"));
    // The FIFO has no writer. Opening it to read would block, which is why the program must refuse
    // it before opening it.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    write("pick-folder", "at 0 plug\nat 100 pick " + path("folder") + "\n");
    write("pick-fifo", "at 0 plug\nat 100 pick " + path("fifo") + "\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"windows", "--vdt", path("folder")}, "--vdt " + path("folder") + ": is a directory"},
        {{"mac", "--vdt", path("fifo")}, "--vdt " + path("fifo") + ": is a FIFO (named pipe), not a file"},
        {{"windows", "--drive-fw", path("folder")}, "--drive-fw " + path("folder") + ": is a directory"},
        {{"mac", "--drive-fw", "/dev/zero"}, "--drive-fw /dev/zero: is a character device, not a file"},
        {{"windows", "--script", path("folder")}, "--script " + path("folder") + ": is a directory"},
        {{"windows", "--script", path("fifo")}, "--script " + path("fifo") + ": is a FIFO (named pipe), not a file"},
        {{"mac", "--service-mode", "--script", path("pick-folder")}, "line 2: pick " + path("folder") + ": is a directory"},
        {{"mac", "--service-mode", "--script", path("pick-fifo")},
         "line 2: pick " + path("fifo") + ": is a FIFO (named pipe), not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.exit, kExitUsage);
        // Only the first stderr line is compared, and it must begin with the program's name.
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "kvr8-sim: " + c.message);
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

TEST_F(SimRun, EveryActionAndInjectedEventIsInTheTimelineWhereItHappens) {
    // The first press comes while the card is mounted, so it is logged as disabled. The second
    // press, after the card is out, starts the run.
    write("script", "at 0 plug\nat 0 card-in\nat 3000 press\nat 8000 card-out\nat 12000 press\n");
    auto args = update("mac");
    // The injected unplug and replug come at fixed virtual times and are marked "injected" in
    // their event lines.
    args.insert(args.end(), {"--script", path("script"), "--fault", "unplug@200000", "--fault", "plug@201000"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, kExitSuccess) << o.out;
    EXPECT_EQ(o.events("event"),
              (std::vector<std::string>{"t=0 event plug", "t=0 event card-in", "t=3000 event press disabled",
                                        "t=8000 event card-out", "t=12000 event press",
                                        "t=200000 event unplug injected", "t=201000 event plug injected"}));
    // Each sits where it happened: the press before the window it changed (the system hears
    // of the run in between).
    const auto pressAt = std::find(o.lines.begin(), o.lines.end(), "t=12000 event press");
    ASSERT_NE(pressAt, o.lines.end());
    // Searches from the press onward for the first window line at the same instant.
    const auto windowAt = std::find_if(pressAt, o.lines.end(), [](const std::string& l) {
        return l.rfind("t=12000 window", 0) == 0;
    });
    ASSERT_NE(windowAt, o.lines.end());
    EXPECT_EQ(windowAt->rfind("t=12000 window status=" + status::kIOError + " text=statusMsgExecutingUpdate step=1", 0), 0u)
        << *windowAt;
    EXPECT_TRUE(std::all_of(pressAt + 1, windowAt, [](const std::string& l) { return l.rfind("t=12000 system", 0) == 0; }));
}

TEST_F(SimRun, TheResultLineClosesEveryRun) {
    const Outcome updated = run(update("windows"));
    // A successful Windows run ends with its last message id and all nine written slots, in
    // ascending order.
    EXPECT_EQ(updated.lines.back(), "result success msg=" + msg::kAlreadyUpdated + " written=0,1,2,3,4,5,6,7,8");
    auto failing = update("mac");
    failing.insert(failing.end(), {"--fault", "E6#2:check=3/0C/00", "--trace"});
    const Outcome failed = run(failing);
    EXPECT_EQ(failed.exit, kExitFailure);
    // The Mac result carries a status code in hex instead of a message id.
    EXPECT_EQ(failed.lines.back().rfind("result failure status=0x", 0), 0u) << failed.lines.back();
    EXPECT_NE(failed.lines.back().find(" written=0"), std::string::npos) << "the first module was written";
    EXPECT_NE(failed.out.find(" -> check 3/0C/00 (medium error: write error)"), std::string::npos);
}

// --json: the same timeline, one object a line, with the same fields.
TEST_F(SimRun, JsonLinesCarryTheSameTimeline) {
    auto args = update("windows");
    // The same arguments, including the failure and --trace, are run once as text and once with
    // --json, so the two outputs can be compared line by line.
    args.insert(args.end(), {"--fault", "E4/1#3:fail", "--trace"});
    const Outcome text = run(args);
    args.push_back("--json");
    const Outcome json = run(args);
    EXPECT_EQ(json.exit, text.exit);
    // One JSON object for every text line, in the same order.
    ASSERT_EQ(json.lines.size(), text.lines.size());
    for (std::size_t i = 0; i < json.lines.size(); ++i) {
        SCOPED_TRACE(text.lines[i]);
        const auto object = nlohmann::json::parse(json.lines[i]);
        const std::string& line = text.lines[i];
        const bool timed = line.rfind("t=", 0) == 0;
        // Only timed lines carry a "t" field.
        EXPECT_EQ(object.contains("t"), timed);
        const std::string rest = timed ? line.substr(line.find(' ') + 1) : line;
        // The JSON "type" equals the first word after the time, or the first word of an untimed
        // line.
        EXPECT_EQ(object["type"], rest.substr(0, rest.find(' ')));
        if (timed) {
            EXPECT_EQ(object["t"].get<std::uint64_t>(), std::stoull(line.substr(2)));
        }
    }
    // The failure makes the Windows program show one box. Its JSON carries the ids as fields.
    const auto box = nlohmann::json::parse(*std::find_if(json.lines.begin(), json.lines.end(), [](const std::string& l) {
        return l.find("\"type\":\"box\"") != std::string::npos;
    }));
    EXPECT_EQ(box["caption"], msg::kCaptionVerupAborted);
    EXPECT_EQ(box["text"], msg::kVerupError);
    // The last JSON line is the result object, with a boolean success flag.
    const auto result = nlohmann::json::parse(json.lines.back());
    EXPECT_EQ(result["type"], "result");
    EXPECT_EQ(result["success"], false);
    // The first line is the first window, which has separate fields for its message text, step and
    // message id.
    const auto window = nlohmann::json::parse(json.lines.front());
    EXPECT_EQ(window["type"], "window");
    EXPECT_TRUE(window.contains("message") && window.contains("step") && window.contains("msg"));
}

TEST_F(SimRun, StandardOutputThatCannotBeWrittenFailsTheRun) {
    // Every write to /dev/full fails with ENOSPC. The program must report this with its own exit
    // status, not succeed silently.
    const Outcome full = run(update("windows"), "", "/dev/full");
    EXPECT_EQ(full.exit, tools::kExitOutputFailed);
    EXPECT_EQ(full.err, "kvr8-sim: standard output: No space left on device\n");
    // A pipe whose read end is closed before the run, so every write to it fails.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // The child opens the inherited write end through /dev/fd. SIGPIPE is ignored so the write
    // returns EPIPE instead of killing the program.
    const Outcome closed = run(update("mac"), "", "/dev/fd/" + std::to_string(fds[1]),
                               [] { std::signal(SIGPIPE, SIG_IGN); });
    ::close(fds[1]);
    EXPECT_EQ(closed.exit, tools::kExitOutputFailed);
    EXPECT_EQ(closed.err, "kvr8-sim: standard output: Broken pipe\n");
}

// Lines are written as they happen: at wall-clock pace the first line is out while the
// run still has a virtual minute and more ahead of it.
TEST_F(SimRun, TheTimelineIsWrittenAsItHappens) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only stdout goes to the pipe. The child's stderr stays the test's own.
        dup2(fds[1], 1);
        ::close(fds[0]);
        const std::string vdt = path("new.vdt"), fw = path("old.vdt");
        execl(KVR8_SIM_PROGRAM, KVR8_SIM_PROGRAM, "windows", "--vdt", vdt.c_str(), "--drive-fw", fw.c_str(),
              "--realtime", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    std::string first;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') first += c;
    int status = 0;
    // WNOHANG returns 0 while the child has not exited, showing that the first line was written
    // before the run ended.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still running";
    EXPECT_EQ(first.rfind("t=0 window msg=none", 0), 0u) << first;
    // The realtime run would take minutes of wall time, so it is killed and then reaped.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ::close(fds[0]);
}

TEST_F(SimRun, RealtimeAtAHugeFactorPrintsTheSameTimeline) {
    const Outcome plain = run(update("mac"));
    auto args = update("mac");
    // A pace factor this large makes the wall-clock waits negligible. The output must still match
    // the unpaced run byte for byte.
    args.push_back("--realtime=1000000");
    const Outcome paced = run(args);
    EXPECT_EQ(paced.exit, kExitSuccess);
    EXPECT_EQ(paced.out, plain.out);
}

// A log-out asked for during the run is refused, and one after it is granted; the Mac is
// kept from idle sleep from the press to the run's last window.
TEST_F(SimRun, MacKeepsAwakeForTheRunAndEndsWithTheSessionOnlyAfterIt) {
    write("script", "at 0 plug\nat 5000 press\nat 10000 end-session\nat 900000 end-session\n");
    auto args = update("mac");
    args.insert(args.end(), {"--script", path("script")});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, kExitSuccess) << o.out;
    // With the trailing space, only lines whose type is exactly "system" match.
    const auto system = o.events("system ");
    ASSERT_EQ(system.size(), 4u) << o.out;
    EXPECT_EQ(system[0], "t=5000 system keep-awake on");
    EXPECT_NE(system[1].find(" system end-session refused"), std::string::npos) << system[1];
    EXPECT_NE(system[2].find(" system keep-awake off"), std::string::npos) << system[2];
    EXPECT_EQ(system[3], "t=900000 system end-session allowed");
    // The program exits at the instant the second end-session is allowed.
    EXPECT_TRUE(o.has("t=900000 exit 0\n")) << o.out;
    // Off at the instant the run shows its outcome, after every command of the run.
    const std::string off = system[2].substr(0, system[2].find(' '));
    // Keep-awake ends at the same instant as the window showing the final no-update-needed status.
    EXPECT_TRUE(o.has(off + " window status=" + status::kNoUpdateNeeded)) << o.out;
}

}  // namespace
}  // namespace kvr8::sim
