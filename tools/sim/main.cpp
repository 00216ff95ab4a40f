// kvr8-sim: runs KVR8Update or KVR8UpdateMac on its Linux stand-in against the emulated
// drive, plays a scenario on virtual time and prints what the window showed.
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/file_kind.h"
#include "tools/common/standard_output.h"
#include "tools/common/version.h"
#include "package/module_table.h"
#include "tools/sim/explore.h"
#include "tools/sim/load_file.h"
#include "tools/sim/exit_status.h"
#include "tools/sim/options.h"
#include "tools/sim/scenario.h"
#include "tools/sim/script.h"

namespace {

using namespace kvr8::sim;

constexpr char kProgram[] = "kvr8-sim";

int usageError(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\n(kvr8-sim --help tells how to use it)\n";
    return kExitUsage;
}

// Writes each line as it becomes final, as text or JSON, at wall-clock pace when asked.
class OutputSink : public TimelineSink {
public:
    explicit OutputSink(const Options& o) : json_(o.json), realtime_(o.realtime) {}

    void line(const TimelineLine& l) override {
        if (realtime_ && l.timed) {
            const auto due = start_ + std::chrono::microseconds(
                                          static_cast<std::int64_t>(static_cast<double>(l.timeUs) / *realtime_));
            std::this_thread::sleep_until(due);
        }
        kvr8::tools::writeOut(json_ ? formatJsonLine(l) : formatLine(l) + "\n");
    }

private:
    bool json_;
    std::optional<double> realtime_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// "" when `path` may be read as a file; else why not ("is a directory", ...).
std::string unreadable(const std::string& option, const std::string& path) {
    const kvr8::tools::PathCheck check = kvr8::tools::checkInput(path);
    if (check.kind == kvr8::tools::PathKind::Other) return option + " " + path + ": " + check.problem;
    return {};
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// windows, mac: one run of the program, its timeline written as it happens.
int runProgram(const std::vector<std::string>& args) {
    const ParsedArguments parsed = parseArguments(args);
    if (!parsed.ok) return usageError(parsed.error);

    Scenario scenario;
    scenario.options = parsed.options;
    const Options& o = scenario.options;
    for (const auto& [option, path] : {std::pair{"--vdt", o.vdt}, {"--drive-fw", o.driveFw}, {"--script", o.script}}) {
        if (!path || *path == "-") continue;
        const std::string problem = unreadable(option, *path);
        if (!problem.empty()) return usageError(problem);
    }
    if (o.vdt) {
        if (!(scenario.vdt = loadSharedFile(*o.vdt))) return usageError("--vdt " + *o.vdt + ": cannot read it");
        scenario.vdtName = baseName(*o.vdt);
    }
    // The drive's flash takes only the module table from it.
    if (o.driveFw && !readFile(*o.driveFw, scenario.driveFw, kvr8::package::kHeaderSize))
        return usageError("--drive-fw " + *o.driveFw + ": cannot read it");
    if (o.script) {
        std::string text;
        if (*o.script == "-") {
            std::ostringstream ss;
            ss << std::cin.rdbuf();
            text = ss.str();
        } else {
            std::vector<std::uint8_t> bytes;
            if (!readFile(*o.script, bytes)) return usageError("--script " + *o.script + ": cannot read it");
            text.assign(bytes.begin(), bytes.end());
        }
        ScriptResult script = parseScript(text);
        if (!script.ok) return usageError("--script " + *o.script + ": " + script.error);
        scenario.actions = std::move(script.actions);
        for (const Action& a : scenario.actions) {
            if (a.kind != ActionKind::Vdt || a.argument == kNoVdt || scenario.vdtFiles.count(a.argument)) continue;
            const std::string where = "--script " + *o.script + ": line " + std::to_string(a.line) + ": ";
            const std::string problem = unreadable("vdt", a.argument);
            if (!problem.empty()) return usageError(where + problem);
            SharedBytes bytes = loadSharedFile(a.argument);
            if (!bytes) return usageError(where + "vdt " + a.argument + ": cannot read it");
            scenario.vdtFiles[a.argument] = std::move(bytes);
        }
    } else {
        scenario.defaultRun = true;
    }

    OutputSink sink(o);
    scenario.sink = &sink;
    const RunOutcome outcome = o.program == Program::Mac ? runMac(scenario) : runWindows(scenario);
    if (outcome.exitStatus == kExitUsage) return usageError(outcome.error);
    return outcome.exitStatus;
}

// explore: generated scenarios checked against the updater's promises.
int runExplore(const std::vector<std::string>& args) {
    const ParsedExplore e = parseExploreArguments(std::vector<std::string>(args.begin() + 1, args.end()));
    if (e.help) {
        kvr8::tools::writeOut(exploreUsageText());
        return kExitSuccess;
    }
    if (!e.ok) return usageError(e.error);
    return explore(e.options, std::cout, std::cerr);
}

// The tool's subcommands: the first argument names one.
struct Subcommand {
    const char* name;
    int (*run)(const std::vector<std::string>& args);  // args from the subcommand's name on
};
constexpr Subcommand kSubcommands[] = {
    {"windows", runProgram},
    {"mac", runProgram},
};

int run(const std::vector<std::string>& args) {
    // explore has a help text of its own.
    if (!args.empty() && args[0] == "explore") return runExplore(args);
    switch (kvr8::tools::askedFor(args)) {
        case kvr8::tools::Asked::Help: std::cout << usageText(); return kExitSuccess;
        case kvr8::tools::Asked::Version: std::cout << kvr8::tools::versionLine(kProgram); return kExitSuccess;
        case kvr8::tools::Asked::Run: break;
    }
    for (const Subcommand& sub : kSubcommands)
        if (!args.empty() && args[0] == sub.name) return sub.run(args);
    return runProgram(args);  // which says what is wrong with the first argument
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(std::vector<std::string>(argv + 1, argv + argc));
    if (!kvr8::tools::finishStandardOutput(kProgram)) return kvr8::tools::kExitOutputFailed;
    return status;
}
