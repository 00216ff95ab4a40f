#include "tools/sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "emulator/fault.h"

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
    return R"(usage: kvr8-sim windows|mac [options]
       kvr8-sim explore windows|mac [--runs N] [--seed S]   (see kvr8-sim explore --help)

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
  --help                this text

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

Output, one event a line, each beginning 't=MS ':
  window ...            what the window shows, on every change
                          windows: msg=ID[+ID] color=text|red step=N|all-grey|all-disabled
                                   button=on|off current=TEXT update=TEXT | MESSAGE
                          mac:     status=0x%08X text=KEY[+KEY] step=N|none button=on|off
                                   progress=N current=TEXT new=TEXT | MESSAGE
  box caption=ID text=ID  a Windows message box
  sheet vdt             the macOS update data file chooser opened
  exit STATUS           the program ended
  cmd HEX DIR LEN[ sum=XXXX] -> RESULT
                        (--trace) a command the drive received: its block in hex,
                        none/in/out, the data-phase length, the 16-bit sum of an
                        out data phase; RESULT ok, fail, timeout or check K/AA/QQ
and at the end 'drive os=N' and one 'drive slot=N version=TEXT checksum=0xXXXX' per slot.

Exit status: 0 when the program ended up reporting success (Windows: message 66;
macOS: status 0x5936D102), 1 otherwise, 2 for bad arguments or unreadable files.
)";
}

ParsedArguments parseArguments(const std::vector<std::string>& args) {
    ParsedArguments r;
    auto fail = [&r](const std::string& message) {
        r.ok = false;
        r.error = message;
        return r;
    };
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            r.ok = true;
            r.help = true;
            return r;
        }
    if (args.empty()) return fail("which program: windows or mac");
    if (args[0] == "windows") r.options.program = Program::Windows;
    else if (args[0] == "mac") r.options.program = Program::Mac;
    else return fail("unknown program '" + args[0] + "' (windows or mac)");

    Options& o = r.options;
    bool cardGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0) {
            const auto eq = name.find('=');
            if (eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        }
        auto value = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        auto noValue = [&]() { return !inlineValue; };
        std::string v;
        if (name == "--vdt" || name == "--drive-fw" || name == "--script") {
            if (!value(v) || v.empty()) return fail(name + " needs a file");
            (name == "--vdt" ? o.vdt : name == "--drive-fw" ? o.driveFw : o.script) = v;
        } else if (name == "--no-ifo") {
            if (!noValue()) return fail("--no-ifo takes no value");
            o.noIfo = true;
        } else if (name == "--service-mode") {
            if (!noValue()) return fail("--service-mode takes no value");
            o.serviceMode = true;
        } else if (name == "--drive-os") {
            std::uint64_t n = 0;
            if (!value(v)) return fail("--drive-os needs 0 or 1");
            if (!parseUnsigned(v, 1, n)) return fail("--drive-os: '" + v + "' is not 0 or 1");
            o.driveOs = static_cast<std::uint32_t>(n);
        } else if (name == "--card" || name == "--no-card") {
            if (!noValue()) return fail(name + " takes no value");
            if (cardGiven && o.card != (name == "--card")) return fail("--card and --no-card together");
            cardGiven = true;
            o.card = name == "--card";
        } else if (name == "--unit2") {
            if (!noValue()) return fail("--unit2 takes no value");
            o.unit2 = true;
        } else if (name == "--write-reading") {
            if (!value(v)) return fail("--write-reading needs windows or mac");
            if (v == "windows") o.writeReading = Program::Windows;
            else if (v == "mac") o.writeReading = Program::Mac;
            else return fail("--write-reading: '" + v + "' is not windows or mac");
        } else if (name == "--fault") {
            if (!value(v) || v.empty()) return fail("--fault needs a fault, e.g. E4/1#3:fail");
            emulator::FaultScript parsed;
            std::string error;
            if (!emulator::parseFaultScript(v, parsed, error)) return fail("--fault '" + v + "': " + error);
            o.faults.push_back(v);
        } else if (name == "--until") {
            std::uint64_t n = 0;
            if (!value(v)) return fail("--until needs milliseconds");
            if (!parseUnsigned(v, 1000ull * 3600 * 24 * 365, n)) return fail("--until: '" + v + "' is not a number of milliseconds");
            o.untilMs = n;
        } else if (name == "--realtime") {
            double factor = 1.0;
            if (inlineValue && !parseFactor(*inlineValue, factor))
                return fail("--realtime: '" + *inlineValue + "' is not a positive factor");
            o.realtime = factor;
        } else if (name == "--trace") {
            if (!noValue()) return fail("--trace takes no value");
            o.trace = true;
        } else {
            return fail("unknown option '" + args[i] + "'");
        }
    }
    if (o.noIfo && o.program == Program::Mac) return fail("--no-ifo applies to the windows program only");
    if (o.serviceMode && o.program == Program::Windows) return fail("--service-mode applies to the mac program only");
    r.ok = true;
    return r;
}

}  // namespace kvr8::sim
