// The timeline of a run: what the window showed, boxes, sheets, the user's actions and
// the drive's scheduled events, the program's end and (optionally) the drive's commands,
// in the order they happened. Each line is an event with a type and named fields; it is
// written as text ("t=MS TYPE FIELDS...") or as one JSON object, and it goes to its sink
// as soon as it is final, so that nothing printed so far is lost whatever follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "tools/sim/script.h"

namespace kvr8::sim {

// One named value of an event. `text` is how it reads in the text form, separator
// included (" msg=65", " press", " | MESSAGE"); JSON takes the name and the value.
struct Field {
    enum class Json : std::uint8_t { Text, Number, True, Bool, NumberList };
    std::string name;
    std::string value;
    std::string text;
    Json json = Json::Text;
};

// A line of the timeline: built by the runners with the calls below, one per field.
struct TimelineLine {
    std::uint64_t timeUs = 0;
    bool timed = true;   // false for the closing lines (drive state, result): no "t=MS "
    std::string type;    // window, box, sheet, event, exit, cmd, drive, result, ...
    std::vector<Field> fields;
    std::string text;    // type and fields as text, without the "t=MS " head

    TimelineLine() = default;
    explicit TimelineLine(std::string type);
    // " name=value"
    TimelineLine& named(const std::string& name, const std::string& value);
    TimelineLine& named(const std::string& name, std::uint64_t value);
    // " value", named `name` in JSON
    TimelineLine& bare(const std::string& name, const std::string& value);
    TimelineLine& bare(const std::string& name, std::int64_t value);
    // " name" in text, name: true in JSON
    TimelineLine& flag(const std::string& name);
    // " | TEXT": the window's message, escaped onto one line
    TimelineLine& tail(const std::string& name, const std::string& value);
    // Any other text form.
    TimelineLine& field(Field field);
};

// Where lines go as they become final.
class TimelineSink {
public:
    virtual ~TimelineSink() = default;
    virtual void line(const TimelineLine& line) = 0;
};

class Timeline {
public:
    // `drive`'s commands are written too when `withCommands`; lines after `untilMs` (when
    // given) are neither written nor kept. Without a sink the lines are only kept.
    Timeline(const emulator::DriveEmulator& drive, TimelineSink* sink, bool withCommands,
             std::optional<std::uint64_t> untilMs = std::nullopt);

    // Once the drive is set up, before the program starts: the flash as it was (to tell
    // the slots written) and the drive events that the script and the faults schedule, each
    // written as an event line when its time comes.
    void begin(const std::vector<Action>& actions, const std::vector<std::string>& faults);

    // An event seen after the drive had received `commandsBefore` commands.
    void add(std::uint64_t timeUs, std::size_t commandsBefore, TimelineLine line);
    // A plain text event: its first word is its type, the rest one field "text".
    void add(std::uint64_t timeUs, std::size_t commandsBefore, const std::string& text);
    // A script action performed (the default run's press too): "event ACTION [ARGS]", and
    // "disabled" for a press on a button that could not be pressed.
    void action(std::uint64_t timeUs, std::size_t commandsBefore, const Action& action, bool buttonDisabled = false);
    // What the window shows now. Several strokes at one instant with no command between
    // them show as their last state; a state equal to the one shown before is left out.
    void window(std::uint64_t timeUs, std::size_t commandsBefore, TimelineLine line);

    // A user action happened: the window state before it stays in the timeline even when
    // the next one follows at the same instant.
    void userActed() { sealed_ = true; }
    std::size_t eventCount() const { return eventCount_; }
    // The last window state recorded (empty before the first).
    const TimelineLine& lastWindow() const { return lastWindow_; }

    // Ends the timeline at `endUs`: the remaining events and commands, the drive's state
    // ("drive ..." lines) and the closing line "result success|failure NAME=VALUE
    // written=SLOTS|none": the tool's verdict, the final state the verdict rests on (the
    // window's message id "msg", the status "status") and the slots whose flash changed.
    void close(std::uint64_t endUs, bool success, const std::string& stateName, const std::string& stateValue);

    // Every timed line written so far, and the closing ones.
    const std::vector<TimelineLine>& lines() const { return lines_; }
    const std::vector<TimelineLine>& closingLines() const { return closing_; }

private:
    struct Pending {
        TimelineLine line;
        std::size_t commandsBefore = 0;
        bool window = false;
    };
    struct Expected {
        std::uint64_t atUs;
        std::string action;
        bool injected;  // by --fault rather than the script
    };
    void push(std::uint64_t timeUs, std::size_t commandsBefore, TimelineLine line, bool window);
    void settle();                                      // the pending event is final
    void commandsUpTo(std::size_t count);               // trace entries not yet written
    void expectedUpTo(std::uint64_t timeUs);             // scheduled drive events due by then
    void emit(TimelineLine line);

    const emulator::DriveEmulator& drive_;
    TimelineSink* sink_;
    bool withCommands_;
    std::optional<std::uint64_t> untilUs_;
    std::vector<emulator::FlashModule> flashBefore_;
    std::vector<Expected> expected_;
    std::size_t expectedDone_ = 0;
    std::size_t commandsDone_ = 0;
    std::optional<Pending> pending_;
    TimelineLine lastWindow_;
    TimelineLine windowBefore_;  // the window state before the last window event
    bool sealed_ = false;
    std::size_t eventCount_ = 0;
    std::vector<TimelineLine> lines_;
    std::vector<TimelineLine> closing_;
};

// "cmd E4/1 E40100...00 out 65536 sum=1A2B -> check 3/0C/00 (medium error: write error)"
TimelineLine commandLine(const emulator::TraceEntry& entry);
// Sense data in words: the sense key's name, and the additional sense code's meaning
// ("" when the code is not one the drive or the programs use).
std::string senseKeyName(std::uint8_t senseKey);
std::string additionalSenseText(std::uint8_t asc, std::uint8_t ascq);
// Line breaks, tabs, backslashes and other control characters as escapes: one line.
std::string escapeText(const std::string& text);
// "t=12345 " + text (untimed lines: the text alone)
std::string formatLine(const TimelineLine& line);
// The same line as one JSON object: "t" (milliseconds, timed lines only), "type", then
// the fields by name.
std::string formatJsonLine(const TimelineLine& line);
// "drive os=N" and one "drive slot=N version=TEXT checksum=0xXXXX" per slot: as lines,
// and as their texts.
std::vector<TimelineLine> driveSummaryLines(const emulator::DriveEmulator& drive);
std::vector<std::string> driveSummary(const emulator::DriveEmulator& drive);

}  // namespace kvr8::sim
