// The scenario language of kvr8-sim: one action per line, "at MS ACTION [ARGS]", with
// blank lines and '#' comments. Parsing does no I/O, so that anything may be fed to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr8::sim {

enum class ActionKind : std::uint8_t {
    Plug,     // the drive's cable goes in
    Unplug,   // ... and out
    Press,    // the update button
    Close,    // the window's close button
    Mount,    // a volume mounted at a path: of the drive's card, or of another disk
    Unmount,
    CardIn,
    CardOut,
    Locale,   // the system's language from now on
    Pick,     // the macOS chooser: a file picked
    Cancel,   // ... or the chooser cancelled
    Vdt,      // the update data file holds another file's bytes from now on, or is gone
    EndSession,  // the system asks the program to end (log-off, shutdown)
};

struct Action {
    std::uint64_t atMs = 0;
    ActionKind kind = ActionKind::Plug;
    std::string argument;     // Mount/Unmount: the path; Locale: the id; Pick, Vdt: the file
    bool otherDisk = false;   // Mount: a volume of another disk, not of the drive's card
    unsigned line = 0;        // where it was written, for messages
};

struct ScriptResult {
    bool ok = false;
    std::vector<Action> actions;  // in order of time, lines of one time in written order
    std::string error;            // "line N: ..." when not ok
};

ScriptResult parseScript(const std::string& text);

// What `vdt none` writes: the update data file is gone.
constexpr char kNoVdt[] = "none";

// The action's name as the script writes it.
const char* actionName(ActionKind kind);

}  // namespace kvr8::sim
