#include "tools/sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "emulator/fault.h"
#include "tools/common/command_line.h"

namespace kvr8::sim {
namespace {

bool parseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > max) return false;
    out = value;
    return true;
}

bool parseFactor(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0) return false;
    out = value;
    return true;
}

}  // namespace

std::string usageText() {
    return R"(Usage: kvr8-sim windows|mac [options]
   or:  kvr8-sim explore windows|mac [--runs N] [--seed S]   (see kvr8-sim explore --help)
   or:  kvr8-sim --version

Runs KVR8Update (windows) or KVR8UpdateMac (mac) on its Linux stand-in against the
emulated TL-KVR8 drive, on virtual time, and prints what the window showed.

The program:
  --vdt FILE            the update data file the program carries (Windows: in its
                        working folder, named by filename.ifo; macOS: the bundle
                        resource named by KVR8VerupFile). Without it the program
                        carries none: the name points at a file that is not there.
  --no-ifo              Windows: start without the package info file
  --service-mode        macOS: the bundle carries the service-mode entry, so a
                        missing or broken update data file opens the chooser
The drive:
  --drive-fw FILE       its flash holds the modules of this update data file
                        (default: empty flash)
  --drive-os N          the OS it runs at start: 0 normal, 1 version-up (default 0)
  --card | --no-card    a card in the drive at start (default: none)
  --unit2               its second unit beside the first
  --write-reading windows|mac
                        how it reports write progress (default: the program's own)
  --fault SPEC          inject faults (repeatable), see below
The run:
  --script FILE         actions to play ('-' for standard input), see below; without
                        one the drive is plugged in at 0 and the update button is
                        pressed as soon as it is enabled
  --until MS            stop the virtual clock at MS (default: when the program is
                        idle, at the latest after one virtual hour); the macOS
                        program runs a whole update inside one click, so there
                        the timeline is cut at MS and the drive is shown as the
                        click left it
  --realtime[=FACTOR]   print the timeline at wall-clock pace (FACTOR times faster)
  --trace               also print every command the drive received
  --json                print the timeline as JSON Lines: one object a line with
                        "t" (milliseconds; not on the closing lines), "type" and
                        the line's fields by name (see the README)
  -h, --help            this text
  --version             the tool's version
  --                    ends the options

Script: one action per line, 'at MS ACTION [ARGS]' (MS virtual milliseconds),
blank lines and '#' comments allowed. Actions:
  plug | unplug         the drive's cable (a plug at 0 means present at start)
  press                 the update button
  close                 the window's close button
  card-in | card-out    a card into or out of the drive
  locale ID             the system's language: Windows an LCID (0x0411, 1033...) or
                        ja/en/zh, read when the program starts (so: at 0);
                        macOS a language (ja, en; default en)
  mount PATH [other]    macOS: a volume of the drive's card (or of another disk)
                        mounted at PATH
  unmount PATH          macOS: that volume unmounted
  pick FILE | cancel    macOS: answer the update data file chooser
  vdt FILE | vdt none   from then on the update data file holds FILE's bytes, or is
                        gone (Windows: the file the package info file names; macOS:
                        the chosen file if one was picked, else the bundle's)
  end-session           the system asks the program to end (Windows: log-off or
                        shutdown; macOS: log-out)

Faults (--fault): one or more, separated by ';', ',' or blanks:
  CMD#N:ACTION          the Nth command CMD (N or * for every one), CMD one of
                        E1..E9 with optional /SUB (E4/1), INQ, TUR; ACTION one of
                        fail, timeout, check=K/AA/QQ, leave[=MS], magic, size[=N],
                        checksum[=N], status=N, progress=N, stick, never-return,
                        late=MS, other-os
  EVENT@MS              card-in, card-out, unplug or plug at virtual time MS
  e.g. --fault 'E4/1#3:fail' --fault 'E6#1:check=5/24/00' --fault 'E9#2:late=70000'

Output, one event a line as it happens, each beginning 't=MS ':
  event ACTION [ARGS] [other] [injected] [disabled]
                        a script action (the default run's press too) or a drive
                        event of the script or of --fault ('injected'); a press on
                        a disabled button is marked 'disabled'
  window ...            what the window shows, on every change
                          windows: msg=ID[+ID] color=text|red step=N|all-grey|all-disabled
                                   button=on|off current=TEXT update=TEXT | MESSAGE
                          mac:     status=0x%08X text=KEY[+KEY] step=N|none button=on|off
                                   progress=N current=TEXT new=TEXT | MESSAGE
  box caption=ID text=ID  a Windows message box
  sheet vdt             the macOS update data file chooser opened
  system end-session refused|allowed
                        the program's answer to the system's request to end
  system keep-awake on|off
                        the program starts / stops keeping the system from sleeping
  exit STATUS           the program ended by itself with STATUS, its own exit
                        status (Windows: -1 when it could not start; macOS: 0 when
                        the window was closed); it says nothing about the update
  cmd NAME HEX DIR LEN[ sum=XXXX] -> RESULT
                        (--trace) a command the drive received: its name as the
                        fault language writes it (E4/1, INQ, TUR), its block in hex,
                        none/in/out, the data-phase length, the 16-bit sum of an
                        out data phase; RESULT ok, fail, timeout or
                        check K/AA/QQ (SENSE KEY: ADDITIONAL SENSE, in words)
and at the end 'drive os=N', one 'drive slot=N version=TEXT checksum=0xXXXX' per slot
and 'result success|failure msg=ID|status=0x%08X written=SLOTS|none': the run's
verdict, the final message (Windows) or status (macOS) it rests on, and the slots
whose flash contents changed.

Exit status: the result line's verdict, whatever an 'exit' line says: 0 when the
program ended up reporting success (Windows: message 66; macOS: status 0x5936D102),
1 otherwise; 2 for bad arguments or files that cannot be read (a directory, a FIFO or
a device is refused); 3 when standard output could not be written.
)";
}

ParsedArguments parseArguments(const std::vector<std::string>& args) {
    ParsedArguments r;
    auto fail = [&r](const std::string& message) {
        r.ok = false;
        r.error = message;
        return r;
    };
    if (tools::askedFor(args) == tools::Asked::Help) {
        r.ok = true;
        r.help = true;
        return r;
    }
    if (args.empty()) return fail("which program: windows or mac");
    Options& o = r.options;
    if (args[0] == "windows") o.program = Program::Windows;
    else if (args[0] == "mac") o.program = Program::Mac;
    else return fail("unknown program '" + args[0] + "' (windows or mac)");

    // Every value is taken as text and judged below, in the tool's own words.
    CLI::App app{"kvr8-sim", "kvr8-sim"};
    app.set_help_flag();
    std::string vdt, driveFw, driveOs, writeReading, script, until, realtime;
    std::vector<std::string> faults;
    bool card = false, noCard = false;
    app.add_option("--vdt", vdt)->type_name("a file");
    app.add_flag("--no-ifo", o.noIfo)->disable_flag_override();
    app.add_flag("--service-mode", o.serviceMode)->disable_flag_override();
    app.add_option("--drive-fw", driveFw)->type_name("a file");
    app.add_option("--drive-os", driveOs)->type_name("0 or 1");
    app.add_flag("--card", card)->disable_flag_override();
    app.add_flag("--no-card", noCard)->disable_flag_override();
    app.add_flag("--unit2", o.unit2)->disable_flag_override();
    app.add_option("--write-reading", writeReading)->type_name("windows or mac");
    app.add_option("--fault", faults)
        ->type_name("a fault, e.g. E4/1#3:fail")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    app.add_option("--script", script)->type_name("a file");
    app.add_option("--until", until)->type_name("milliseconds");
    CLI::Option* realtimeOption = app.add_flag("--realtime{1}", realtime);
    app.add_flag("--trace", o.trace)->disable_flag_override();
    app.add_flag("--json", o.json)->disable_flag_override();
    const std::string problem = tools::parseCommandLine(app, std::vector<std::string>(args.begin() + 1, args.end()));
    if (!problem.empty()) return fail(problem);

    const auto given = [&app](const char* name) { return app.get_option(name)->count() > 0; };
    if (given("--vdt")) {
        if (vdt.empty()) return fail("--vdt needs a file");
        o.vdt = vdt;
    }
    if (given("--drive-fw")) {
        if (driveFw.empty()) return fail("--drive-fw needs a file");
        o.driveFw = driveFw;
    }
    if (given("--script")) {
        if (script.empty()) return fail("--script needs a file");
        o.script = script;
    }
    if (given("--drive-os")) {
        std::uint64_t n = 0;
        if (!parseUnsigned(driveOs, 1, n)) return fail("--drive-os: '" + driveOs + "' is not 0 or 1");
        o.driveOs = static_cast<std::uint32_t>(n);
    }
    if (card && noCard) return fail("--card and --no-card together");
    o.card = card;
    if (given("--write-reading")) {
        if (writeReading == "windows") o.writeReading = Program::Windows;
        else if (writeReading == "mac") o.writeReading = Program::Mac;
        else return fail("--write-reading: '" + writeReading + "' is not windows or mac");
    }
    for (const std::string& v : faults) {
        if (v.empty()) return fail("--fault needs a fault, e.g. E4/1#3:fail");
        emulator::FaultScript parsed;
        std::string error;
        if (!emulator::parseFaultScript(v, parsed, error)) return fail("--fault '" + v + "': " + error);
        o.faults.push_back(v);
    }
    if (given("--until")) {
        std::uint64_t n = 0;
        if (!parseUnsigned(until, 1000ull * 3600 * 24 * 365, n))
            return fail("--until: '" + until + "' is not a number of milliseconds");
        o.untilMs = n;
    }
    if (realtimeOption->count() > 0) {
        double factor = 1.0;
        if (!parseFactor(realtime, factor)) return fail("--realtime: '" + realtime + "' is not a positive factor");
        o.realtime = factor;
    }
    if (o.noIfo && o.program == Program::Mac) return fail("--no-ifo applies to the windows program only");
    if (o.serviceMode && o.program == Program::Windows) return fail("--service-mode applies to the mac program only");
    r.ok = true;
    return r;
}

}  // namespace kvr8::sim
