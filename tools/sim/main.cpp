// kvr8-sim: runs KVR8Update or KVR8UpdateMac on its Linux stand-in against the emulated
// drive, plays a scenario on virtual time and prints what the window showed.
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "package/module_table.h"
#include "tools/sim/explore.h"
#include "tools/sim/load_file.h"
#include "tools/sim/options.h"
#include "tools/sim/scenario.h"
#include "tools/sim/script.h"

namespace {

using namespace kvr8::sim;

int usageError(const std::string& message) {
    std::cerr << "kvr8-sim: " << message << "\n(kvr8-sim --help tells how to use it)\n";
    return 2;
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "explore") {
        const ParsedExplore e = parseExploreArguments(std::vector<std::string>(argv + 2, argv + argc));
        if (e.help) {
            std::cout << exploreUsageText();
            return 0;
        }
        if (!e.ok) return usageError(e.error);
        const int status = explore(e.options, std::cout, std::cerr);
        std::cout.flush();
        return std::cout ? status : 1;
    }
    const ParsedArguments parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::cout << usageText();
        return 0;
    }
    if (!parsed.ok) return usageError(parsed.error);

    Scenario scenario;
    scenario.options = parsed.options;
    const Options& o = scenario.options;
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
            std::vector<std::uint8_t> bytes;
            if (!readFile(a.argument, bytes))
                return usageError("--script " + *o.script + ": line " + std::to_string(a.line) + ": vdt " +
                                  a.argument + ": cannot read it");
            scenario.vdtFiles[a.argument] = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        }
    } else {
        scenario.defaultRun = true;
    }

    const RunOutcome outcome = o.program == Program::Mac ? runMac(scenario) : runWindows(scenario);
    if (outcome.exitStatus == 2) return usageError(outcome.error);

    const auto start = std::chrono::steady_clock::now();
    for (const auto& line : outcome.lines) {
        if (o.realtime) {
            const auto due = start + std::chrono::microseconds(
                                         static_cast<std::int64_t>(static_cast<double>(line.timeUs) / *o.realtime));
            std::this_thread::sleep_until(due);
        }
        std::cout << formatLine(line) << '\n';
        if (o.realtime) std::cout.flush();
    }
    for (const auto& line : outcome.driveLines) std::cout << line << '\n';
    std::cout.flush();
    return outcome.exitStatus;
}
