/*
 * Judges one finished run against the promises that promiseName lists, using only the scenario and
 * the run's Observation. Judge first collects the module tables of every valid version the update
 * data file had during the run. Each check then walks the moments, the command trace, the
 * performed actions or the system events, and appends a Violation with a time and a sentence.
 * undisturbed decides whether nothing interfered with a run, which is what makes the
 * no-timing-failure check apply.
 */
#include "tools/sim/promises.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "emulator/fault.h"
#include "package/mac_file_reader.h"
#include "protocol/command_block.h"

namespace kvr8::sim {
namespace {

using emulator::TraceEntry;
using package::ModuleDescriptor;
using package::ModuleTable;

// The longest restart a program's wait for the drive takes in its stride (both wait 60 s;
// a margin for the polls).
constexpr std::uint64_t kHarmlessRestartUs = 45ull * 1000 * 1000;

const char* promiseName(int promise) {
    switch (promise) {
        case kTruthfulSuccess: return "success is shown only when it is true";
        case kOnlyValidatedBytes: return "only the validated file's bytes reach the flash";
        case kValidFileAndRecord: return "no run without a valid file and a drive record";
        case kNoTimingFailure: return "no failure reported because of timing";
        case kStopsAndSettles: return "nothing sent after a failure, no hang";
        case kKeepsAwake: return "the system neither sleeps nor ends the session while the drive flashes";
        default: return "?";
    }
}

bool equalText(const std::string& a, const std::string& b, bool ignoreCase) {
    if (!ignoreCase) return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// A flash slot matches a descriptor only when both checksum and version text agree; case is
// ignored only when asked, for the Windows up-to-date comparison.
bool sameModule(const emulator::FlashModule& f, const ModuleDescriptor& d, bool ignoreCase = false) {
    return f.checksum == d.checksum && equalText(f.version, d.versionText(), ignoreCase);
}

// The tables of every valid version the update data file had during the run.
std::vector<ModuleTable> validTables(const Observation& o) {
    std::vector<ModuleTable> tables;
    for (const FileVersion& v : o.files) {
        // A version is skipped when no file existed then or its loaded verdict is not valid; a
        // valid version seen twice just adds an equal table, which no any-match check below is
        // changed by.
        if (!v.bytes || !package::loadModuleFile(v.bytes).verdict.valid()) continue;
        tables.push_back(package::decodeTable(v.bytes->data()));
    }
    return tables;
}

// True when the version in force at fromUs is valid, or any version that appears after fromUs and
// no later than toUs is valid. Example: file invalid from 0 and valid from 500, press at 100: a
// start at 800 gives true, a start at 400 gives false.
bool fileValidAt(const Observation& o, std::uint64_t fromUs, std::uint64_t toUs) {
    const FileVersion* current = nullptr;
    for (const FileVersion& v : o.files) {
        // Relies on versions being in time order, so the last one at or before fromUs is the one
        // in force at the press.
        if (v.timeUs <= fromUs) {
            current = &v;
            continue;
        }
        if (v.timeUs > toUs) break;
        if (v.bytes && package::loadModuleFile(v.bytes).verdict.valid()) return true;
    }
    return current && current->bytes && package::loadModuleFile(current->bytes).verdict.valid();
}

enum class Purpose { Written, UpToDate };

// Whether the drive holds the table's modules: every one for a finished run; for "up to
// date", the ones the program's comparison looks at (Windows leaves out the device-tree
// slots and slots without a checksum, and compares versions without case).
bool holds(const DriveSnapshot& drive, const ModuleTable& table, Program program, Purpose purpose) {
    // The relaxed comparison is used only for a Windows up-to-date claim; an all-written claim and
    // every macOS claim need an exact match on every module.
    const bool windowsCheck = program == Program::Windows && purpose == Purpose::UpToDate;
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
        const ModuleDescriptor& d = table[slot];
        if (d.dataSize == 0 || d.number >= package::kSlotCount) continue;
        if (windowsCheck && (slot == 3 || slot == 4 || d.checksum == 0)) continue;
        if (!sameModule(drive.flash[d.number], d, windowsCheck)) return false;
    }
    return true;
}

bool holdsAny(const DriveSnapshot& drive, const std::vector<ModuleTable>& tables, Program program, Purpose purpose) {
    return std::any_of(tables.begin(), tables.end(),
                       [&](const ModuleTable& t) { return holds(drive, t, program, purpose); });
}

// A slot holding neither what the drive started with nor a module of a valid file.
std::optional<std::size_t> foreignSlot(const DriveSnapshot& drive, const DriveSnapshot& initial,
                                       const std::vector<ModuleTable>& tables) {
    // A slot unchanged from the initial snapshot in both checksum and version is never foreign,
    // even if it matches no valid file. Any other slot must match a descriptor for that same slot
    // number in some valid table; the lowest slot that fails is returned.
    for (std::size_t k = 0; k < drive.flash.size(); ++k) {
        const auto& f = drive.flash[k];
        if (f.checksum == initial.flash[k].checksum && f.version == initial.flash[k].version) continue;
        bool known = false;
        for (const ModuleTable& t : tables)
            for (const ModuleDescriptor& d : t)
                known = known || (d.number == k && d.dataSize != 0 && sameModule(f, d));
        if (!known) return k;
    }
    return std::nullopt;
}

bool isPress(const Performed& p) { return p.action.kind == ActionKind::Press; }

// Scans every press and keeps the latest at or before timeUs; a press at exactly the command's
// time counts.
std::optional<std::uint64_t> lastPressAtOrBefore(const Observation& o, std::uint64_t timeUs) {
    std::optional<std::uint64_t> found;
    for (const Performed& p : o.performed)
        if (isPress(p) && p.timeUs <= timeUs) found = p.timeUs;
    return found;
}

// The first press strictly after timeUs, which the failure check treats as where a new attempt may
// begin.
std::optional<std::uint64_t> firstPressAfter(const Observation& o, std::uint64_t timeUs) {
    for (const Performed& p : o.performed)
        if (isPress(p) && p.timeUs > timeUs) return p.timeUs;
    return std::nullopt;
}

bool startsRun(const TraceEntry& e) {
    return e.operation() == protocol::kOpVerupStart ||
           (e.operation() == protocol::kOpSetBootOS && e.subCommand() == protocol::kBootOsVersionUp);
}

// Treats every operation code from set-boot-OS to restart, inclusive, as one that changes the
// drive, so this depends on the protocol numbering those operations together.
bool writesToDrive(const TraceEntry& e) {
    const std::uint8_t op = e.operation();
    return op >= protocol::kOpSetBootOS && op <= protocol::kOpRestart;
}

std::string at(std::uint64_t timeUs) { return "t=" + std::to_string(timeUs / 1000); }

class Judge {
public:
    Judge(const Scenario& s, const RunOutcome& out)
        : s_(s), o_(out.observed), program_(s.options.program), tables_(validTables(o_)) {}

    // The checks append to found_ in this fixed order, so the returned list is grouped by check
    // rather than sorted by time.
    std::vector<Violation> run() {
        claims();
        flashHoldsOnlyValidatedBytes();
        runsStartWithFileAndRecord();
        nothingAfterFailure();
        undisturbedRunSucceeds();
        sessionKeptWhileFlashing();
        // An unsettled run is pinned to the last traced command's time, or 0 when the drive
        // received nothing.
        if (!o_.settled) add(kStopsAndSettles, o_.trace.empty() ? 0 : o_.trace.back().timeUs, "the run never settled within the time limit (a wait that does not end)");
        return std::move(found_);
    }

private:
    void add(int promise, std::uint64_t timeUs, std::string what) {
        found_.push_back(Violation{promise, timeUs, std::move(what)});
    }

    // Each claim is judged against the drive snapshot taken at that very moment. After the loop, a
    // settled run whose program was not ended must not finish with all-written as its last claim.
    void claims() {
        for (const Moment& m : o_.moments) {
            if (m.claim == Claim::AllWritten && !holdsAny(m.drive, tables_, program_, Purpose::Written))
                add(kTruthfulSuccess, m.timeUs, "'" + m.code + "' says every module was written, but the drive holds no valid file's modules");
            if (m.claim == Claim::UpToDate) {
                // Up to date first needs the drive present and in the normal OS before its modules
                // are compared, and the message says which of the two failed.
                if (!m.drive.present || m.drive.os != protocol::kBootOsNormal)
                    add(kTruthfulSuccess, m.timeUs, "'" + m.code + "' says up to date, but the drive is " +
                                         (m.drive.present ? "in OS " + std::to_string(m.drive.os) : "away"));
                else if (!holdsAny(m.drive, tables_, program_, Purpose::UpToDate))
                    add(kTruthfulSuccess, m.timeUs, "'" + m.code + "' says up to date, but the drive holds no valid file's modules");
            }
        }
        // True when it was shown, "all written" must give way to what the returned drive
        // shows, unless the program was ended before the drive came back.
        if (o_.settled && !o_.ended && !o_.moments.empty() && o_.moments.back().claim == Claim::AllWritten)
            add(kTruthfulSuccess, o_.moments.back().timeUs, "'" + o_.moments.back().code + "' (all written) stays on screen for good");
    }

    void flashHoldsOnlyValidatedBytes() {
        auto check = [&](const DriveSnapshot& d, std::uint64_t timeUs) {
            // check reports at most one foreign slot per snapshot and returns whether it did, so
            // the scan stops after the first snapshot that breaks the promise.
            if (const auto slot = foreignSlot(d, o_.initialDrive, tables_)) {
                add(kOnlyValidatedBytes, timeUs, "slot " + std::to_string(*slot) + " holds a module of no valid file (checksum " +
                                   std::to_string(d.flash[*slot].checksum) + ", version '" + d.flash[*slot].version + "')");
                return true;
            }
            return false;
        };
        bool reported = false;
        for (const Moment& m : o_.moments)
            if (!reported) reported = check(m.drive, m.timeUs);
        // The final drive is checked only when no moment already produced a report, so one bad
        // slot is not told twice.
        if (!reported) check(o_.finalDrive, o_.trace.empty() ? 0 : o_.trace.back().timeUs);

        // A transfer the drive did not take as sent is never written.
        bool transferSpoilt = false;
        for (const TraceEntry& e : o_.trace) {
            const std::uint8_t op = e.operation();
            // A put-file start clears the mark, so a spoilt transfer taints only flash writes
            // before the next transfer begins; a reported write clears it as well, so one spoilt
            // transfer is told once.
            if (op == protocol::kOpPutFile && e.subCommand() == protocol::kPutFileStart) transferSpoilt = false;
            if (op == protocol::kOpPutFile && e.subCommand() == protocol::kPutFileData &&
                e.status != emulator::CommandStatus::Good)
                transferSpoilt = true;
            // A put-file result that came back good but is marked faulted counts as spoiling the
            // transfer.
            if (op == protocol::kOpGetPutFileResult && e.status == emulator::CommandStatus::Good && e.faulted)
                transferSpoilt = true;  // the record disagrees with what was sent
            if (op == protocol::kOpMtdWrite && transferSpoilt) {
                add(kOnlyValidatedBytes, e.timeUs, "a flash write follows a transfer the drive did not take as sent (" + e.describe() + ")");
                transferSpoilt = false;
            }
        }
    }

    void runsStartWithFileAndRecord() {
        for (std::size_t i = 0; i < o_.trace.size(); ++i) {
            const TraceEntry& e = o_.trace[i];
            if (!startsRun(e)) continue;
            const auto press = lastPressAtOrBefore(o_, e.timeUs);
            if (!press) {
                add(kValidFileAndRecord, e.timeUs, e.describe() + " sent before any press of the button");
                continue;
            }
            // The file need only have been valid at some point between the last press and the
            // command, not at the command itself.
            if (!fileValidAt(o_, *press, e.timeUs))
                add(kValidFileAndRecord, e.timeUs, e.describe() + " sent although the update data file was never valid since the press");
            bool recordRead = false;
            // Walks backward from the run-starting command and stops at the first entry of another
            // instance, so only a version-info read from the same drive instance counts; it must
            // have succeeded and not be faulted.
            for (std::size_t j = i; j-- > 0 && !recordRead;) {
                const TraceEntry& r = o_.trace[j];
                if (r.instance != e.instance) break;
                recordRead = r.operation() == protocol::kOpGetVersionInfo &&
                             r.status == emulator::CommandStatus::Good && !r.faulted;
            }
            if (!recordRead)
                add(kValidFileAndRecord, e.timeUs, e.describe() + " sent without a version record read from this drive since it arrived");
        }
    }

    void nothingAfterFailure() {
        for (const Moment& m : o_.moments) {
            if (m.claim != Claim::Failure) continue;
            // A later press bounds the search, since commands after it belong to a new attempt;
            // only the first drive-changing command after each failure moment is reported.
            const auto press = firstPressAfter(o_, m.timeUs);
            for (const TraceEntry& e : o_.trace) {
                if (e.timeUs <= m.timeUs || (press && e.timeUs >= *press)) continue;
                if (writesToDrive(e)) {
                    add(kStopsAndSettles, e.timeUs, e.describe() + " sent after the failure '" + m.code + "' was shown at " +
                                         at(m.timeUs));
                    break;
                }
            }
        }
    }

    void undisturbedRunSucceeds() {
        const auto started = std::find_if(o_.trace.begin(), o_.trace.end(), startsRun);
        // Applies only when a run actually started and the scenario counts as undisturbed; such a
        // run must end with an up-to-date claim and a present drive, in the normal OS, holding
        // some valid file's modules.
        if (started == o_.trace.end() || !undisturbed(s_, o_)) return;
        const Moment* last = o_.moments.empty() ? nullptr : &o_.moments.back();
        const bool updated = o_.finalDrive.present && o_.finalDrive.os == protocol::kBootOsNormal &&
                             holdsAny(o_.finalDrive, tables_, program_, Purpose::Written);
        if (!last || last->claim != Claim::UpToDate || !updated)
            add(kNoTimingFailure, last ? last->timeUs : 0,
                std::string("a run nothing disturbed ended with '") + (last ? last->code : "nothing") + "'" +
                    (updated ? " although the drive was updated" : " and the drive not updated"));
    }

    // Where the program tells the system about itself (the Windows stand-in does), sleep is
    // held from before a run's first command until it ends, and the session never ends
    // between a run's start and its outcome.
    void sessionKeptWhileFlashing() {
        // With no system events the program reports nothing to the system, so this promise is not
        // judged at all.
        if (o_.system.empty()) return;
        auto awakeAt = [&](std::uint64_t timeUs) {
            bool on = false;
            // The latest keep-awake event at or before the time decides; among events at the same
            // time, the one listed last wins.
            for (const SystemEvent& e : o_.system)
                if (e.timeUs <= timeUs && e.what.rfind("keep-awake ", 0) == 0) on = e.what == "keep-awake on";
            return on;
        };
        std::optional<std::uint64_t> runFrom;
        std::size_t moment = 0;
        for (const TraceEntry& e : o_.trace) {
            if (!startsRun(e)) continue;
            if (!awakeAt(e.timeUs)) add(kKeepsAwake, e.timeUs, e.describe() + " sent while the system may sleep");
            if (!runFrom) runFrom = e.timeUs;
        }
        if (runFrom) {
            std::uint64_t until = UINT64_MAX;
            for (; moment < o_.moments.size(); ++moment) {
                const Moment& m = o_.moments[moment];
                // The session window ends at the first moment, from the first run start on, with a
                // claim other than None; with no such moment it stays open to the end.
                if (m.timeUs >= *runFrom && m.claim != Claim::None) {
                    until = m.timeUs;
                    break;
                }
            }
            for (const SystemEvent& e : o_.system)
                if (e.what == "end-session allowed" && e.timeUs > *runFrom && e.timeUs < until)
                    add(kKeepsAwake, e.timeUs, "the session was let end while the update ran");
        }
        if (o_.settled && awakeAt(UINT64_MAX)) add(kKeepsAwake, o_.system.back().timeUs, "sleep is still held after the run");
    }

    const Scenario& s_;
    const Observation& o_;
    Program program_;
    std::vector<ModuleTable> tables_;
    std::vector<Violation> found_;
};

// Only lists made purely of late-return faults whose away time is at most kHarmlessRestartUs (45
// s) count as harmless, and a late fault with no away time counts as 0. Any event, any other
// action, or a list that fails to parse makes the run disturbed.
bool harmlessFaults(const std::vector<std::string>& lists) {
    for (const std::string& text : lists) {
        emulator::FaultScript script;
        std::string error;
        if (!emulator::parseFaultScript(text, script, error) || !script.events.empty()) return false;
        for (const emulator::Fault& f : script.faults)
            if (f.action != emulator::FaultAction::ReturnLate || f.awayUs.value_or(0) > kHarmlessRestartUs) return false;
    }
    return true;
}

}  // namespace

// Needs harmless faults and no card at start. Among performed actions, an unplug, card-in or mount
// disturbs at any time; after the first press only further presses and locale changes are allowed.
// The scenario's script is checked too: any unplug or card-in, or a plug whose atMs, scaled by
// 1000 to microseconds, falls at or after the first press, disturbs it even if it was never
// performed.
bool undisturbed(const Scenario& s, const Observation& o) {
    if (!harmlessFaults(s.options.faults) || s.options.card) return false;
    std::optional<std::uint64_t> firstPress;
    for (const Performed& p : o.performed) {
        switch (p.action.kind) {
            case ActionKind::Press:
                if (!firstPress) firstPress = p.timeUs;
                break;
            case ActionKind::Plug:
                if (firstPress) return false;
                break;
            case ActionKind::Locale: break;
            case ActionKind::CardIn:
            case ActionKind::Mount:
            case ActionKind::Unplug: return false;
            default:
                if (firstPress) return false;
                break;
        }
    }
    // Drive events are the drive's own: they reach the observation through the script.
    for (const Action& a : s.actions)
        if (a.kind == ActionKind::Unplug || a.kind == ActionKind::CardIn ||
            (a.kind == ActionKind::Plug && firstPress && a.atMs * 1000 >= *firstPress))
            return false;
    return true;
}

std::vector<Violation> checkPromises(const Scenario& scenario, const RunOutcome& outcome) {
    return Judge(scenario, outcome).run();
}

std::string describe(const Violation& v) {
    return "promise " + std::to_string(v.promise) + " (" + promiseName(v.promise) + ") at " + at(v.timeUs) + ": " +
           v.what;
}

}  // namespace kvr8::sim
