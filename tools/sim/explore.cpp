/*
 * Implements kvr8-sim explore. It parses the arguments, writes the update and drive files into a
 * fresh temporary folder, then runs many generated scenarios and checks the promises after each
 * one. Run i takes its scenario from a generator seeded with seed+i, so a broken run can be
 * reproduced alone from its seed and the printed replay command. The folder is removed only when
 * every run held; otherwise it stays for those commands.
 */
#include "tools/sim/explore.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>

#include "package/mac_file_reader.h"
#include "tools/sim/exit_status.h"
#include "tools/sim/explore_scenarios.h"
#include "tools/sim/load_file.h"
#include "tools/sim/promises.h"

namespace kvr8::sim {
namespace {

// Past this many, violations are counted but not printed whole.
constexpr std::size_t kPrintedViolations = 10;

// Digits only, with no sign or spaces, and at most 19 of them, so the value stays below 10^19 and
// fits in 64 bits; an empty text fails.
bool parseCount(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Success means the stream is still good after the flush, which also covers a file that could
    // not be opened or written.
    return static_cast<bool>(out.flush());
}

}  // namespace

std::string exploreUsageText() {
    return R"(Usage: kvr8-sim explore windows|mac [--runs N] [--seed S] [--vdt FILE --drive-fw FILE]

Generates scenarios (late plugs, presses at any moment, the cable pulled and put back in
any phase, cards and volumes, drive faults, the update data file changed or removed), runs
each on the program's stand-in against the emulated drive, and checks after each run that
  1. success is shown only when it is true;
  2. only the validated file's bytes reach the flash;
  3. no run starts without a valid file and a drive record read for it;
  4. a run that nothing disturbed is never reported as failed;
  5. nothing is sent to the drive after a failure, and the run settles.

  --runs N        how many scenarios (default 1000)
  --seed S        the first scenario's seed (default: a fresh one, printed); run i uses S+i
  --vdt FILE      explore with this update data file and --drive-fw FILE as the drive's
                  flash (default: small files of its own making)
  --help          this text

The files a scenario names are written to a new folder under $TMPDIR (or /tmp), which is
removed afterwards unless a promise broke. Every broken promise is printed with the
kvr8-sim command that replays it. Exit status: 0 every promise held, 1 one broke, 2 bad
arguments or unreadable files.
)";
}

ParsedExplore parseExploreArguments(const std::vector<std::string>& args) {
    ParsedExplore r;
    auto fail = [&r](const std::string& message) {
        r.ok = false;
        r.error = message;
        return r;
    };
    // Help found anywhere wins, even beside an unknown program or a bad option.
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            r.ok = r.help = true;
            return r;
        }
    if (args.empty()) return fail("explore: which program: windows or mac");
    if (args[0] == "windows") r.options.program = Program::Windows;
    else if (args[0] == "mac") r.options.program = Program::Mac;
    else return fail("explore: unknown program '" + args[0] + "' (windows or mac)");
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i], value;
        const auto eq = name.find('=');
        // "--runs=5" is split at '='; otherwise the next argument is the value, so "--runs 5"
        // works too.
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            // A last word that is not an option is called an unknown argument; a last option
            // without a value is said to need one.
            return fail("explore: " + name + (name.rfind("--", 0) == 0 ? " needs a value" : ": unknown argument"));
        }
        std::uint64_t n = 0;
        if (name == "--runs") {
            // A run count of zero is refused, while a seed of zero is allowed.
            if (!parseCount(value, n) || n == 0) return fail("explore: --runs: '" + value + "' is not a count");
            r.options.runs = n;
        } else if (name == "--seed") {
            if (!parseCount(value, n)) return fail("explore: --seed: '" + value + "' is not a number");
            r.options.seed = n;
        } else if (name == "--vdt") {
            r.options.vdt = value;
        } else if (name == "--drive-fw") {
            r.options.driveFw = value;
        } else {
            return fail("explore: unknown option '" + name + "'");
        }
    }
    // Either both files are given or neither is; a drive flash without its update file, or the
    // reverse, is a usage error.
    if (r.options.vdt.has_value() != r.options.driveFw.has_value())
        return fail("explore: --vdt and --drive-fw go together");
    r.ok = true;
    return r;
}

int explore(const ExploreOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> update, drive;
    if (o.vdt) {
        if (!readFile(*o.vdt, update)) return err << "kvr8-sim: explore: --vdt " << *o.vdt << ": cannot read it\n", kExitUsage;
        if (!readFile(*o.driveFw, drive))
            return err << "kvr8-sim: explore: --drive-fw " << *o.driveFw << ": cannot read it\n", kExitUsage;
        auto shared = std::make_shared<const std::vector<std::uint8_t>>(update);
        // A --vdt the module reader rejects is a usage error, found before any folder is made or
        // any run starts.
        if (!package::loadModuleFile(shared).verdict.valid())
            return err << "kvr8-sim: explore: --vdt " << *o.vdt << ": not a valid update data file\n", kExitUsage;
    } else {
        // Without files of the caller's own, both are generated, with release texts "2.00" for the
        // update and "1.00" for the drive's flash.
        update = samplePackage(2, "2.00");
        drive = samplePackage(1, "1.00");
    }

    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the XXXXXX in place, so `folder` holds the
    // real name afterwards.
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvr8-explore-XXXXXX";
    if (!mkdtemp(folder.data())) return err << "kvr8-sim: explore: cannot make a folder in " << folder << "\n", kExitUsage;
    const ExploreFiles files = makeExploreFiles(folder, std::move(update), std::move(drive));
    for (const auto* f : {&files.update, &files.drive, &files.other, &files.broken, &files.cut})
        if (!writeFile(f->path, *f->bytes)) return err << "kvr8-sim: explore: cannot write " << f->path << "\n", kExitUsage;

    // With no --seed a random one is drawn, and it is printed on the next line so the same batch
    // can be run again.
    const std::uint64_t seed = o.seed.value_or(std::random_device{}());
    const char* name = o.program == Program::Mac ? "mac" : "windows";
    out << "explore " << name << ": " << o.runs << " runs from seed " << seed << "\n";
    std::map<int, std::size_t> byPromise;
    std::size_t brokenRuns = 0;
    for (std::uint64_t i = 0; i < o.runs; ++i) {
        // A fresh generator for each run means run i does not depend on earlier runs, so it can be
        // replayed alone.
        std::mt19937_64 rng(seed + i);
        const GeneratedScenario g = generateScenario(o.program, files, rng);
        const RunOutcome outcome = o.program == Program::Mac ? runMac(g.scenario) : runWindows(g.scenario);
        const std::vector<Violation> violations = checkPromises(g.scenario, outcome);
        if (violations.empty()) continue;
        // Every violation is counted by promise, including those of runs that are not printed.
        for (const Violation& v : violations) ++byPromise[v.promise];
        // Only the first kPrintedViolations broken runs are printed in full, each with its replay
        // command.
        if (++brokenRuns <= kPrintedViolations) {
            out << "\nrun " << i << " (seed " << seed + i << "):\n";
            for (const Violation& v : violations) out << "  " << describe(v) << "\n";
            out << replayCommand(g) << "\n";
        }
        // Flushed after each broken run, so reports appear while a long batch is still going.
        out.flush();
    }

    // The files are deleted only when every promise held, since the replay commands of broken runs
    // name them.
    if (brokenRuns == 0) {
        for (const auto* f : {&files.update, &files.drive, &files.other, &files.broken, &files.cut})
            std::remove(f->path.c_str());
        rmdir(folder.c_str());
        out << "explore " << name << ": every promise held in " << o.runs << " runs (seed " << seed << ")\n";
        return kExitSuccess;
    }
    out << "\nexplore " << name << ": " << brokenRuns << " of " << o.runs << " runs broke a promise (seed " << seed
        << "); by promise:";
    // byPromise is an ordered map, so the summary lists promises by ascending number, such as "
    // 2:3 5:1".
    for (const auto& [promise, count] : byPromise) out << " " << promise << ":" << count;
    out << "\nthe files the commands name are kept in " << folder << "\n";
    return kExitFailure;
}

}  // namespace kvr8::sim
