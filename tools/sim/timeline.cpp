#include "tools/sim/timeline.h"

#include <cstdio>

#include "package/module_table.h"

namespace kvr8::sim {

void Timeline::add(std::uint64_t timeUs, std::size_t commandsBefore, std::string text) {
    events_.push_back(Event{timeUs, commandsBefore, std::move(text), false});
}

void Timeline::window(std::uint64_t timeUs, std::size_t commandsBefore, std::string text) {
    const bool sealed = sealed_;
    sealed_ = false;
    if (!events_.empty() && !sealed) {
        Event& last = events_.back();
        if (last.window && last.timeUs == timeUs && last.commandsBefore == commandsBefore) {
            // Another stroke of the same change: the state before it is what counts.
            if (text == windowBefore_) {
                events_.pop_back();
                lastWindow_ = windowBefore_;
            } else {
                last.text = text;
                lastWindow_ = std::move(text);
            }
            return;
        }
    }
    if (text == lastWindow_) return;
    windowBefore_ = lastWindow_;
    lastWindow_ = text;
    events_.push_back(Event{timeUs, commandsBefore, std::move(text), true});
}

std::vector<TimelineLine> Timeline::merge(const std::vector<emulator::TraceEntry>& trace, bool withCommands) const {
    std::vector<TimelineLine> out;
    std::size_t next = 0;
    auto commandsUpTo = [&](std::size_t count) {
        for (; next < count && next < trace.size(); ++next)
            if (withCommands) out.push_back(TimelineLine{trace[next].timeUs, formatCommand(trace[next])});
    };
    for (const Event& e : events_) {
        commandsUpTo(e.commandsBefore);
        out.push_back(TimelineLine{e.timeUs, e.window ? "window " + e.text : e.text});
    }
    commandsUpTo(trace.size());
    return out;
}

std::string formatCommand(const emulator::TraceEntry& e) {
    std::string text = "cmd ";
    char hex[3];
    for (std::size_t i = 0; i < e.blockLength && i < e.block.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", e.block[i]);
        text += hex;
    }
    switch (e.direction) {
        case protocol::Direction::None: text += " none "; break;
        case protocol::Direction::In: text += " in "; break;
        case protocol::Direction::Out: text += " out "; break;
    }
    text += std::to_string(e.length);
    if (e.direction == protocol::Direction::Out) {
        char sum[16];
        std::snprintf(sum, sizeof sum, " sum=%04X", e.dataSum);
        text += sum;
    }
    return text + " -> " + emulator::describe(e.status, e.senseKey, e.asc, e.ascq);
}

std::string escapeText(const std::string& text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", u);
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string formatLine(const TimelineLine& line) { return "t=" + std::to_string(line.timeUs / 1000) + " " + line.text; }

std::vector<std::string> driveSummary(const emulator::DriveEmulator& drive) {
    std::vector<std::string> out{"drive os=" + std::to_string(drive.runningOs())};
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) {
        const emulator::FlashModule m = drive.flashModule(slot);
        char sum[16];
        std::snprintf(sum, sizeof sum, "0x%04X", static_cast<unsigned>(m.checksum));
        out.push_back("drive slot=" + std::to_string(slot) + " version=" + escapeText(m.version) + " checksum=" + sum);
    }
    return out;
}

}  // namespace kvr8::sim
