// Whole runs of the built kvr8-sim, as a user starts it: each program updating the
// emulated drive, a failure injected, the macOS card and chooser, the Windows program
// without its package info file, the output's line formats and the exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "tests/package/package_fixture.h"

namespace kvr8::sim {
namespace {

namespace fs = std::filesystem;
using package::test::FixtureModule;

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines;

    // The lines that begin with `head` after their "t=MS ".
    std::vector<std::string> events(const std::string& head) const {
        std::vector<std::string> found;
        for (const auto& l : lines) {
            const auto space = l.find(' ');
            if (l.rfind("t=", 0) == 0 && l.compare(space + 1, head.size(), head) == 0) found.push_back(l);
        }
        return found;
    }
    bool has(const std::string& text) const { return out.find(text) != std::string::npos; }
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A package of nine small modules whose version texts begin with `release`.
std::vector<std::uint8_t> release(const std::string& release, std::uint32_t seed) {
    std::vector<FixtureModule> modules;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        modules.push_back({slot, package::test::patternBytes(700 + 211 * slot, seed * 16 + static_cast<std::uint32_t>(slot)),
                           release});
    return package::test::makePackage(modules);
}

class SimRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kvr8-sim-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        write("old.vdt", release("1.00", 1));
        write("new.vdt", release("2.00", 2));
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

    // kvr8-sim with exactly these arguments (no shell), standard input from `input`.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
        write("stdin", input);
        const auto outPath = dir_ / "stdout", errPath = dir_ / "stderr", inPath = dir_ / "stdin";
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = ::open(inPath.c_str(), O_RDONLY);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>(KVR8_SIM_PROGRAM)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KVR8_SIM_PROGRAM, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome o;
        o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = readText(outPath);
        o.err = readText(errPath);
        std::istringstream lines(o.out);
        for (std::string l; std::getline(lines, l);) o.lines.push_back(l);
        return o;
    }
    // The program carrying 2.00, the drive holding 1.00.
    std::vector<std::string> update(const std::string& program) {
        return {program, "--vdt", path("new.vdt"), "--drive-fw", path("old.vdt")};
    }

    fs::path dir_;
};

void expectDriveHolds(const Outcome& o, const std::string& version, unsigned os) {
    EXPECT_TRUE(o.has("\ndrive os=" + std::to_string(os) + "\n")) << o.out;
    for (int slot = 0; slot < 9; ++slot)
        EXPECT_TRUE(o.has("drive slot=" + std::to_string(slot) + " version=" + version + " checksum=0x")) << slot;
}

TEST_F(SimRun, WindowsUpdatesTheDriveThroughAllSixStepsAndExitsZero) {
    const Outcome o = run(update("windows"));
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    const auto windows = o.events("window ");
    ASSERT_GE(windows.size(), 4u) << o.out;
    EXPECT_NE(o.out.find("msg=65 color=text step=all-grey button=on current=1.00 update=2.00 | "), std::string::npos) << o.out;
    for (int step = 1; step <= 5; ++step)
        EXPECT_NE(o.out.find("msg=129 color=text step=" + std::to_string(step) + " button=off"), std::string::npos) << step;
    EXPECT_NE(o.out.find("msg=135 color=text step=5"), std::string::npos);
    EXPECT_NE(windows.back().find("window msg=66 color=text step=6 button=off current=2.00 update=2.00 | "),
              std::string::npos) << windows.back();
    // Two texts joined by a line break show as two ids, the break escaped.
    EXPECT_EQ(windows.back().find('\r'), std::string::npos);
    EXPECT_NE(windows.back().find("\\r\\n"), std::string::npos);
    EXPECT_TRUE(o.events("box").empty());
    expectDriveHolds(o, "2.00", 0);
    // The timeline runs forward.
    std::uint64_t last = 0;
    for (const auto& l : o.lines) {
        if (l.rfind("t=", 0) != 0) continue;
        const std::uint64_t t = std::stoull(l.substr(2));
        EXPECT_GE(t, last) << l;
        last = t;
    }
}

TEST_F(SimRun, WindowsAlreadyUpToDateReportsSuccessAtStart) {
    const Outcome o = run({"windows", "--vdt", path("new.vdt"), "--drive-fw", path("new.vdt"), "--trace"});
    EXPECT_EQ(o.exit, 0) << o.out;
    EXPECT_NE(o.events("window ").back().find("msg=66 "), std::string::npos);
    // Nothing was written: no transfer, no restart.
    EXPECT_EQ(o.out.find("cmd E4"), std::string::npos);
    EXPECT_EQ(o.out.find("cmd E9"), std::string::npos);
}

TEST_F(SimRun, WindowsUpdatesADriveLeftInItsVersionUpOsWithItsSecondUnitBeside) {
    auto args = update("windows");
    args.insert(args.end(), {"--unit2", "--drive-os", "1", "--trace"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, 0) << o.out;
    EXPECT_NE(o.events("window ").back().find("msg=66 color=text step=6"), std::string::npos) << o.out;
    expectDriveHolds(o, "2.00", 0);
}

TEST_F(SimRun, WindowsTransferFailureShowsTheRedTextAndTheBoxAndExitsOne) {
    auto args = update("windows");
    args.insert(args.end(), {"--fault", "E4/1#3:fail", "--trace"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, 1) << o.out;
    EXPECT_NE(o.out.find("window msg=162+167 color=red step="), std::string::npos) << o.out;
    ASSERT_EQ(o.events("box ").size(), 1u);
    EXPECT_NE(o.events("box ")[0].find("box caption=39 text=162"), std::string::npos);
    // The third data phase is the one refused.
    std::size_t dataPhases = 0;
    std::string third;
    for (const auto& l : o.events("cmd E401"))
        if (++dataPhases == 3) third = l;
    EXPECT_NE(third.find(" out "), std::string::npos) << third;
    EXPECT_NE(third.find(" -> fail"), std::string::npos) << third;
    EXPECT_TRUE(o.has("drive os=1\n")) << "left in the version-up OS";
}

TEST_F(SimRun, WindowsWithoutThePackageInfoFileEndsAtOnceWithMinusOne) {
    const Outcome o = run({"windows", "--no-ifo"});
    EXPECT_EQ(o.exit, 1);
    EXPECT_TRUE(o.events("window").empty()) << o.out;
    EXPECT_EQ(o.events("exit"), std::vector<std::string>{"t=0 exit -1"});
}

TEST_F(SimRun, WindowsWithoutTheDataFileSaysItIsMissing) {
    const Outcome o = run({"windows", "--drive-fw", path("old.vdt")});
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.out.find("msg=163"), std::string::npos) << o.out;
}

TEST_F(SimRun, WindowsScriptPlaysPlugPressAndCloseOnTime) {
    write("script",
          "# an English system; the user plugs in late, updates, then closes\n"
          "at 0 locale 0x0409\nat 2000 plug\nat 5000 press\nat 200000 close\n");
    auto args = update("windows");
    args.insert(args.end(), {"--script", path("script"), "--until", "300000"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, 0) << o.out;
    EXPECT_NE(o.out.find("t=0 window msg=none"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("t=3002 window msg=65 "), std::string::npos) << "found by the scan 1000 ms after the device change, two commands in";
    EXPECT_NE(o.out.find("t=5000 window msg=129 color=text step=1"), std::string::npos);
    EXPECT_NE(o.out.find("msg=66 color=text step=6 button=off current=2.00 update=2.00 | This TL-KVR8 is already up to date."),
              std::string::npos) << "the English texts, the same ids";
    EXPECT_EQ(o.events("exit"), std::vector<std::string>{"t=200000 exit 0"});
}

TEST_F(SimRun, WindowsRefusesTheEndOfTheSessionOnlyWhileTheRunIsInProgress) {
    write("script", "at 0 plug\nat 2000 press\nat 6000 end-session\nat 200000 end-session\n");
    auto args = update("windows");
    args.insert(args.end(), {"--script", path("script"), "--until", "300000"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, 0) << o.out;
    const auto system = o.events("system");
    ASSERT_EQ(system.size(), 4u) << o.out;
    EXPECT_EQ(system[0], "t=2000 system keep-awake on");
    EXPECT_EQ(system[1], "t=6000 system end-session refused");
    EXPECT_TRUE(std::regex_match(system[2], std::regex("t=[0-9]+ system keep-awake off"))) << system[2];
    EXPECT_EQ(system[3], "t=200000 system end-session allowed");
    // Off when the window handles the worker's last code, which also shows message 135.
    const std::string offAt = system[2].substr(0, system[2].find(' '));
    EXPECT_TRUE(o.has(offAt + " window msg=135 ")) << o.out;
    EXPECT_EQ(o.events("exit"), std::vector<std::string>{"t=200000 exit 0"});
    expectDriveHolds(o, "2.00", 0);
}

TEST_F(SimRun, MacUpdatesTheDriveAndExitsZeroOnItsSuccessCode) {
    const Outcome o = run(update("mac"));
    EXPECT_EQ(o.exit, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("text=statusMsgDeviceReady step=none button=on progress=0 current=1.00 new=2.00 | "),
              std::string::npos) << o.out;
    const auto windows = o.events("window ");
    ASSERT_FALSE(windows.empty());
    EXPECT_NE(windows.back().find("status=0x5936D102 text=alertTitleNoNeedUpdate+statusMsgNoNeedUpdate step=6 button=off"),
              std::string::npos) << windows.back();
    EXPECT_NE(o.out.find("status=0x5936E900"), std::string::npos) << "step 5 on the way";
    expectDriveHolds(o, "2.00", 0);
}

TEST_F(SimRun, MacWithACardMountedKeepsTheButtonOffUntilTheCardIsOut) {
    write("script", "at 0 plug\nat 0 card-in\nat 8000 card-out\nat 12000 press\n");
    auto args = update("mac");
    args.insert(args.end(), {"--script", path("script")});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, 0) << o.out;
    EXPECT_NE(o.out.find("text=statusMsgCardPresent step=none button=off"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("t=8000 window status=0x00000000 text=statusMsgDeviceReady step=none button=on"),
              std::string::npos) << o.out;
    EXPECT_NE(o.out.find("t=12000 window status=0x5936C000 text=statusMsgExecutingUpdate step=1"), std::string::npos);
}

TEST_F(SimRun, MacCardLeftInMeansNoUpdateAndExitOne) {
    auto args = update("mac");
    args.push_back("--card");
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.events("window ").back().find("text=statusMsgCardPresent"), std::string::npos) << o.out;
    expectDriveHolds(o, "1.00", 0);
}

TEST_F(SimRun, MacWriteFailureStopsTheRun) {
    auto args = update("mac");
    args.insert(args.end(), {"--fault", "E6#2:check=3/0C/00"});
    const Outcome o = run(args);
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.events("window ").back().find("step=none button=off"), std::string::npos) << o.out;
    EXPECT_EQ(o.events("window ").back().find("status=0x5936D102"), std::string::npos);
}

TEST_F(SimRun, MacServiceModeChooserOpensAndAPickedFileIsUsed) {
    write("script", "at 0 plug\nat 4000 pick " + path("new.vdt") + "\nat 6000 press\n");
    const Outcome o = run({"mac", "--service-mode", "--drive-fw", path("old.vdt"), "--script", path("script")});
    EXPECT_EQ(o.exit, 0) << o.out;
    ASSERT_EQ(o.events("sheet").size(), 1u) << o.out;
    EXPECT_NE(o.events("sheet")[0].find(" sheet vdt"), std::string::npos);
    EXPECT_NE(o.out.find("t=4000 window status=0x00000000 text=statusMsgDeviceReady step=none button=on progress=0 "
                         "current=1.00 new=2.00"),
              std::string::npos) << o.out;
}

TEST_F(SimRun, TraceLinesFollowTheirFormat) {
    auto args = update("windows");
    args.push_back("--trace");
    const Outcome o = run(args);
    const std::regex line(
        R"(t=\d+ cmd ([0-9A-F]{12}|[0-9A-F]{32}) (none|in|out) \d+( sum=[0-9A-F]{4})? -> (ok|fail|timeout|check [0-9A-F]/[0-9A-F]{2}/[0-9A-F]{2}))");
    const auto commands = o.events("cmd ");
    ASSERT_GT(commands.size(), 50u);
    for (const auto& l : commands) {
        EXPECT_TRUE(std::regex_match(l, line)) << l;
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
        const Outcome o = run(c.args, "at 0 locale xx\n");
        EXPECT_EQ(o.exit, 2) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_NE(help.out.find("usage: kvr8-sim windows|mac"), std::string::npos);
}

TEST_F(SimRun, RealtimeAtAHugeFactorPrintsTheSameTimeline) {
    const Outcome plain = run(update("mac"));
    auto args = update("mac");
    args.push_back("--realtime=1000000");
    const Outcome paced = run(args);
    EXPECT_EQ(paced.exit, 0);
    EXPECT_EQ(paced.out, plain.out);
}

}  // namespace
}  // namespace kvr8::sim
