// What a run leaves to judge it by, beside its printed timeline: what the window told the
// user and when, the drive as it was at that moment, the update data file as the program
// could read it over time, and every command the drive received.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "emulator/flash.h"
#include "package/module_table.h"
#include "tools/sim/script.h"

namespace kvr8::sim {

// What a window state claims about the update, whichever program shows it.
enum class Claim : std::uint8_t {
    None,        // waiting, running, asking for the drive...
    AllWritten,  // every module of the run written, the drive restarting
    UpToDate,    // the drive holds the file's modules and runs its normal OS
    Failure,     // a run failed
};

struct DriveSnapshot {
    bool present = false;
    std::uint32_t os = 0;
    std::array<emulator::FlashModule, package::kSlotCount> flash{};

    static DriveSnapshot of(const emulator::DriveEmulator& drive);
};

// A change of what the window claims, or of the message or status that says it.
struct Moment {
    std::uint64_t timeUs = 0;
    Claim claim = Claim::None;
    std::string code;  // the message ids or status code, as the timeline prints them
    DriveSnapshot drive;
};

// The update data file's bytes, as the program can use them, from `timeUs` on; null while
// there is none. Windows reads its file from disk at every check and for every module, so
// that is the file on disk; macOS holds the file it loaded, so that is the loaded buffer.
struct FileVersion {
    std::uint64_t timeUs = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// A script action as it was carried out, at the time it was.
struct Performed {
    std::uint64_t timeUs = 0;
    Action action;
};

// What the system saw the program do: "end-session refused|allowed", "keep-awake on|off".
struct SystemEvent {
    std::uint64_t timeUs = 0;
    std::string what;
};

struct Observation {
    DriveSnapshot initialDrive;
    DriveSnapshot finalDrive;
    std::vector<Moment> moments;
    std::vector<FileVersion> files;
    std::vector<Performed> performed;
    std::vector<SystemEvent> system;
    std::vector<emulator::TraceEntry> trace;
    bool settled = false;  // the run went quiet before the time limit
};

}  // namespace kvr8::sim

namespace kvr8::sim {

// Collects an Observation while a run goes on. A claim is noted only when it or its code
// changes, so a run of thousands of window strokes stays small.
class ObservationRecorder {
public:
    explicit ObservationRecorder(const emulator::DriveEmulator& drive) : drive_(drive) {}

    // The drive as the scenario set it up, before the program starts.
    void begin();
    void file(std::uint64_t timeUs, std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    void claim(std::uint64_t timeUs, Claim claim, const std::string& code);
    void performed(std::uint64_t timeUs, const Action& action);
    void system(std::uint64_t timeUs, const std::string& what);
    Observation finish(bool settled);

private:
    const emulator::DriveEmulator& drive_;
    Observation o_;
};

}  // namespace kvr8::sim
