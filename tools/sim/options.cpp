/*
 * Parses kvr8-sim's arguments for one windows or mac run into Options, without touching any file.
 * The first word picks the program. CLI11 then reads the remaining words, taking every valued
 * option only as text into GivenValues while the plain flags land in Options directly. A fixed
 * list of judgements then checks and converts that text in order, and the first non-empty message
 * becomes the error. A help request is answered before any of this, so it wins over every mistake.
 */
#include "tools/sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "emulator/fault.h"
#include "tools/common/command_line.h"

namespace kvr8::sim {
namespace {

// Accepts only a non-empty run of ASCII digits, with no sign or blanks, whose value is at most
// max; on failure out is left untouched, so the caller keeps its default.
bool parseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    // At most nineteen digits keeps the accumulation below the uint64 limit: 9999999999999999999
    // is under 18446744073709551615, so value cannot wrap before the max check.
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Leading zeros pass, so with max 1 the text "01" yields 1 and "00" yields 0.
    if (value > max) return false;
    out = value;
    return true;
}

// Accepts text that strtod reads completely as a finite positive number, so "2", "0.5" and "1e1"
// pass, while "0", "-1", "inf", "nan" and "2x" fail.
bool parseFactor(const std::string& text, double& out) {
    if (text.empty()) return false;
    // strtod reports a range error only through errno, so errno is cleared first; an overflowing
    // value such as 1e999 is then refused.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // end must sit at the text's end, so trailing characters as in "2x" are refused; a zero or
    // negative factor is refused because the output sink divides virtual time by it.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0) return false;
    out = value;
    return true;
}

}  // namespace

// The text printed for --help. The option names, defaults, messages and exit statuses it describes
// are kept in step with the parsing and judgements below by hand.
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
  --fault LIST          inject faults (repeatable), see below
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

namespace {

// The options' values as the command line gave them, before they are judged: none for an
// option that was not given.
struct GivenValues {
    // Each optional is engaged exactly when its option appeared, even with an empty value, which
    // lets takeFile tell --vdt '' (refused) from no --vdt at all.
    std::optional<std::string> vdt, driveFw, script, driveOs, writeReading, until, realtime;
    std::vector<std::string> faults;
    // Both card flags are kept out of Options so that takeDriveState can refuse them together;
    // Options holds only card.
    bool card = false;
    bool noCard = false;
};

// One step of judging the given values into the options: "" or what is wrong.
using Judgement = std::string (*)(const GivenValues&, Options&);

// What --fault takes, in the words a missing or empty value is refused with.
constexpr const char* kFaultValue = "a fault, e.g. E4/1#3:fail";

// Only the exact lowercase words are accepted: "Windows" or "win" gets the unknown-program
// message, and o.program keeps its default.
std::string takeProgram(const std::string& word, Options& o) {
    if (word == "windows") o.program = Program::Windows;
    else if (word == "mac") o.program = Program::Mac;
    else return "unknown program '" + word + "' (windows or mac)";
    return {};
}

// Every value is taken as text here and judged afterwards, in the tool's own words; only
// the flags land in the options directly.
std::string readCommandLine(const std::vector<std::string>& words, Options& o, GivenValues& given) {
    CLI::App app{"kvr8-sim", "kvr8-sim"};
    // Called without a name, this removes CLI11's built-in help flag, so -h and --help are not
    // parsed here; parseArguments answers help before this runs.
    app.set_help_flag();
    std::string vdt, driveFw, driveOs, writeReading, script, until, realtime;
    app.add_option("--vdt", vdt)->type_name("a file");
    // disable_flag_override makes a value given to the flag, such as --no-ifo=false, an error
    // instead of a way to change it.
    app.add_flag("--no-ifo", o.noIfo)->disable_flag_override();
    app.add_flag("--service-mode", o.serviceMode)->disable_flag_override();
    app.add_option("--drive-fw", driveFw)->type_name("a file");
    app.add_option("--drive-os", driveOs)->type_name("0 or 1");
    app.add_flag("--card", given.card)->disable_flag_override();
    app.add_flag("--no-card", given.noCard)->disable_flag_override();
    app.add_flag("--unit2", o.unit2)->disable_flag_override();
    app.add_option("--write-reading", writeReading)->type_name("windows or mac");
    // Each --fault takes exactly one word, and TakeAll keeps every occurrence in order, so --fault
    // A --fault B gives two lists and a stray word after a fault is not swallowed into it.
    app.add_option("--fault", given.faults)
        ->type_name(kFaultValue)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    app.add_option("--script", script)->type_name("a file");
    app.add_option("--until", until)->type_name("milliseconds");
    // The {1} gives the flag a default text: a bare --realtime stores "1" and --realtime=4 stores
    // "4".
    CLI::Option* realtimeOption = app.add_flag("--realtime{1}", realtime);
    app.add_flag("--trace", o.trace)->disable_flag_override();
    app.add_flag("--json", o.json)->disable_flag_override();
    // A CLI11 error is returned as the tool's message, and parseArguments then runs no judgement
    // on the half-read values.
    const std::string problem = tools::parseCommandLine(app, words);
    if (!problem.empty()) return problem;

    // Moves a local text into its optional only when CLI11 counted the option, so an option given
    // with an empty value still arrives as an engaged empty string.
    const auto keep = [](const CLI::Option* option, std::string& text, std::optional<std::string>& out) {
        if (option->count() > 0) out = std::move(text);
    };
    keep(app.get_option("--vdt"), vdt, given.vdt);
    keep(app.get_option("--drive-fw"), driveFw, given.driveFw);
    keep(app.get_option("--script"), script, given.script);
    keep(app.get_option("--drive-os"), driveOs, given.driveOs);
    keep(app.get_option("--write-reading"), writeReading, given.writeReading);
    keep(app.get_option("--until"), until, given.until);
    keep(realtimeOption, realtime, given.realtime);
    return {};
}

// An absent option stays absent and an empty name is refused; any other text is kept unchecked,
// since files are read only later.
std::string takeFile(const char* option, const std::optional<std::string>& text, std::optional<std::string>& out) {
    if (!text) return {};
    if (text->empty()) return std::string(option) + " needs a file";
    out = *text;
    return {};
}

// Checks the three files in a fixed order and stops at the first one refused, so with both --vdt
// '' and --script '' only the --vdt problem is told.
std::string takeFiles(const GivenValues& g, Options& o) {
    std::string problem = takeFile("--vdt", g.vdt, o.vdt);
    if (problem.empty()) problem = takeFile("--drive-fw", g.driveFw, o.driveFw);
    if (problem.empty()) problem = takeFile("--script", g.script, o.script);
    return problem;
}

// A given --drive-os must be 0 or 1, through parseUnsigned's max of 1; without it the Options
// default stays.
std::string takeDriveState(const GivenValues& g, Options& o) {
    if (g.driveOs) {
        std::uint64_t n = 0;
        if (!parseUnsigned(*g.driveOs, 1, n)) return "--drive-os: '" + *g.driveOs + "' is not 0 or 1";
        o.driveOs = static_cast<std::uint32_t>(n);
    }
    // Giving both flags is refused rather than letting the last one win; --no-card alone only
    // confirms the default of no card.
    if (g.card && g.noCard) return "--card and --no-card together";
    o.card = g.card;
    if (g.writeReading) {
        if (*g.writeReading == "windows") o.writeReading = Program::Windows;
        else if (*g.writeReading == "mac") o.writeReading = Program::Mac;
        else return "--write-reading: '" + *g.writeReading + "' is not windows or mac";
    }
    return {};
}

// Each fault list is checked here so that a mistake is told before the run; the run
// parses the kept text again.
std::string takeFaults(const GivenValues& g, Options& o) {
    // An empty value is refused in the same words as a missing one. Otherwise each list is parsed
    // into a throwaway FaultScript only to catch its error, and the text, not the parsed form, is
    // kept.
    for (const std::string& v : g.faults) {
        if (v.empty()) return std::string("--fault needs ") + kFaultValue;
        emulator::FaultScript parsed;
        std::string error;
        if (!emulator::parseFaultScript(v, parsed, error)) return "--fault '" + v + "': " + error;
        o.faults.push_back(v);
    }
    return {};
}

// The limit is one year in milliseconds, 1000*3600*24*365 = 31536000000; a larger number is told
// as not a number of milliseconds.
std::string takeRunLimits(const GivenValues& g, Options& o) {
    if (g.until) {
        std::uint64_t n = 0;
        if (!parseUnsigned(*g.until, 1000ull * 3600 * 24 * 365, n))
            return "--until: '" + *g.until + "' is not a number of milliseconds";
        o.untilMs = n;
    }
    // Set only when --realtime appeared; a bare flag arrives as "1" and so plays at wall-clock
    // pace.
    if (g.realtime) {
        double factor = 1.0;
        if (!parseFactor(*g.realtime, factor)) return "--realtime: '" + *g.realtime + "' is not a positive factor";
        o.realtime = factor;
    }
    return {};
}

// Runs last, so program-specific flags are judged only once every value is valid; it reads Options
// because CLI11 set these flags there directly.
std::string checkProgramOnlyOptions(const GivenValues&, Options& o) {
    if (o.noIfo && o.program == Program::Mac) return "--no-ifo applies to the windows program only";
    if (o.serviceMode && o.program == Program::Windows) return "--service-mode applies to the mac program only";
    return {};
}

// In this order: the first problem found is the one told.
constexpr Judgement kJudgements[] = {takeFiles, takeDriveState, takeFaults, takeRunLimits, checkProgramOnlyOptions};

}  // namespace

// Returns ok with help set as soon as help is asked for, without looking at the program word, so a
// wrong program next to --help still prints help.
ParsedArguments parseArguments(const std::vector<std::string>& args) {
    ParsedArguments r;
    if (tools::askedFor(args) == tools::Asked::Help) {
        r.ok = true;
        r.help = true;
        return r;
    }
    // An empty list gets its own message; otherwise the first word must be the program, and every
    // later word goes to CLI11.
    std::string problem = args.empty() ? "which program: windows or mac" : takeProgram(args[0], r.options);
    GivenValues given;
    if (problem.empty())
        problem = readCommandLine(std::vector<std::string>(args.begin() + 1, args.end()), r.options, given);
    // Testing problem before each step means a program or command-line error skips every
    // judgement, and the first failing judgement ends the chain, leaving options only partly
    // filled.
    for (Judgement judge : kJudgements) {
        if (!problem.empty()) break;
        problem = judge(given, r.options);
    }
    r.ok = problem.empty();
    r.error = problem;
    return r;
}

}  // namespace kvr8::sim
