// The printed timeline of a run: what the window showed, boxes, sheets, the program's end
// and (optionally) the drive's commands, merged in the order they happened, one line
// each beginning "t=MS ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"

namespace kvr8::sim {

struct TimelineLine {
    std::uint64_t timeUs = 0;
    std::string text;  // without the "t=MS " head
};

class Timeline {
public:
    // An event seen after the drive had received `commandsBefore` commands.
    void add(std::uint64_t timeUs, std::size_t commandsBefore, std::string text);
    // What the window shows now. Several strokes at one instant with no command between
    // them show as their last state; a state equal to the one shown before is left out.
    void window(std::uint64_t timeUs, std::size_t commandsBefore, std::string text);

    // A user action happened: the window state before it stays in the timeline even when
    // the next one follows at the same instant.
    void userActed() { sealed_ = true; }
    std::size_t eventCount() const { return events_.size(); }
    // The last window state recorded (empty before the first).
    const std::string& lastWindow() const { return lastWindow_; }

    // Events and, when `withCommands`, the trace's commands, in order.
    std::vector<TimelineLine> merge(const std::vector<emulator::TraceEntry>& trace, bool withCommands) const;

private:
    struct Event {
        std::uint64_t timeUs;
        std::size_t commandsBefore;
        std::string text;
        bool window;
    };
    std::vector<Event> events_;
    std::string lastWindow_;
    std::string windowBefore_;  // the window state before the last window event
    bool sealed_ = false;
};

// "cmd E40100...00 out 65536 sum=1A2B -> ok"
std::string formatCommand(const emulator::TraceEntry& entry);
// Line breaks, tabs, backslashes and other control characters as escapes: one line.
std::string escapeText(const std::string& text);
// "t=12345 " + text
std::string formatLine(const TimelineLine& line);
// "drive os=N" and one "drive slot=N version=TEXT checksum=0xXXXX" per slot.
std::vector<std::string> driveSummary(const emulator::DriveEmulator& drive);

}  // namespace kvr8::sim
