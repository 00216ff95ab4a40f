/*
 * Builds the run's timeline, each line kept both as text and as typed fields for JSON. Timeline
 * merges three streams in time order: events and window states handed to push, commands read from
 * the drive's trace up to a given count, and the drive events expected from the script and the
 * fault lists. The latest event is held as pending until the next one arrives, so the commands and
 * drive events before it are written first, and window changes made in several strokes at one time
 * can be merged or dropped. begin must come before any event, to snapshot the flash; close flushes
 * everything and appends the drive summary and the result line. Emitted lines go to the sink at
 * once and are kept, timed and untimed apart.
 */
#include "tools/sim/timeline.h"

#include <algorithm>
#include <cstdio>

#include "emulator/fault.h"
#include "package/module_table.h"
#include "tools/common/json_text.h"

namespace kvr8::sim {

// The text starts as the type and each field appends its own rendering, so the text follows the
// order in which fields are added.
TimelineLine::TimelineLine(std::string type) : type(std::move(type)) { text = this->type; }

TimelineLine& TimelineLine::field(Field f) {
    text += f.text;
    fields.push_back(std::move(f));
    return *this;
}

TimelineLine& TimelineLine::named(const std::string& name, const std::string& value) {
    // named renders " name=value", bare only " value" (the name is kept for JSON), flag " name"
    // and tail " | value"; named("os", 3) adds " os=3".
    return field(Field{name, value, " " + name + "=" + escapeText(value), Field::Json::Text});
}

TimelineLine& TimelineLine::named(const std::string& name, std::uint64_t value) {
    const std::string v = std::to_string(value);
    return field(Field{name, v, " " + name + "=" + v, Field::Json::Number});
}

TimelineLine& TimelineLine::bare(const std::string& name, const std::string& value) {
    return field(Field{name, value, " " + escapeText(value), Field::Json::Text});
}

TimelineLine& TimelineLine::bare(const std::string& name, std::int64_t value) {
    const std::string v = std::to_string(value);
    return field(Field{name, v, " " + v, Field::Json::Number});
}

TimelineLine& TimelineLine::flag(const std::string& name) {
    return field(Field{name, "true", " " + name, Field::Json::True});
}

TimelineLine& TimelineLine::tail(const std::string& name, const std::string& value) {
    return field(Field{name, value, " | " + escapeText(value), Field::Json::Text});
}

namespace {

const char* driveEventName(emulator::DriveEvent e) {
    switch (e) {
        case emulator::DriveEvent::CardIn: return "card-in";
        case emulator::DriveEvent::CardOut: return "card-out";
        case emulator::DriveEvent::Unplug: return "unplug";
        case emulator::DriveEvent::Plug: return "plug";
    }
    return "?";
}

}  // namespace

Timeline::Timeline(const emulator::DriveEmulator& drive, TimelineSink* sink, bool withCommands,
                   std::optional<std::uint64_t> untilMs)
    : drive_(drive), sink_(sink), withCommands_(withCommands) {
    // Without untilMs untilUs_ stays empty and no timed line is cut.
    if (untilMs) untilUs_ = *untilMs * 1000;
}

void Timeline::begin(const std::vector<Action>& actions, const std::vector<std::string>& faults) {
    flashBefore_.clear();
    // The flash as it was before the run, compared slot by slot in close to find the written
    // slots.
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) flashBefore_.push_back(drive_.flashModule(slot));
    for (const Action& a : actions) {
        // Every drive event of the script is listed, those at 0 that setUpDrive folds into the
        // start included.
        if (a.kind == ActionKind::Plug || a.kind == ActionKind::Unplug || a.kind == ActionKind::CardIn ||
            a.kind == ActionKind::CardOut)
            expected_.push_back(Expected{a.atMs * 1000, actionName(a.kind), false});
    }
    for (const std::string& list : faults) {
        emulator::FaultScript script;
        std::string error;
        // A fault list that does not parse adds no expected events.
        if (!emulator::parseFaultScript(list, script, error)) continue;
        for (const auto& e : script.events) expected_.push_back(Expected{e.atUs, driveEventName(e.event), true});
    }
    // Stable, and script events are added first, so at one time a scripted event is shown before
    // an injected one.
    std::stable_sort(expected_.begin(), expected_.end(),
                     [](const Expected& a, const Expected& b) { return a.atUs < b.atUs; });
}

void Timeline::emit(TimelineLine line) {
    // Timed lines past --until reach neither the sink nor the stored lines; untimed lines, such as
    // the summary and result, always pass.
    if (line.timed && untilUs_ && line.timeUs > *untilUs_) return;
    if (sink_) sink_->line(line);
    (line.timed ? lines_ : closing_).push_back(std::move(line));
}

void Timeline::expectedUpTo(std::uint64_t timeUs) {
    // expectedDone_ is a cursor, so each expected event is emitted once: with events at 0 and 500
    // ms, expectedUpTo(300000) emits only the first.
    for (; expectedDone_ < expected_.size(); ++expectedDone_) {
        const Expected& e = expected_[expectedDone_];
        if (e.atUs > timeUs) break;
        TimelineLine line("event");
        line.timeUs = e.atUs;
        line.bare("action", e.action);
        if (e.injected) line.flag("injected");
        emit(std::move(line));
    }
}

void Timeline::commandsUpTo(std::size_t count) {
    if (commandsDone_ >= count) return;
    // Commands beyond the current trace stay for a later call, since the cursor stops at the
    // trace's size.
    const std::vector<emulator::TraceEntry> trace = drive_.trace();
    for (; commandsDone_ < count && commandsDone_ < trace.size(); ++commandsDone_) {
        const emulator::TraceEntry& entry = trace[commandsDone_];
        // Without commands the cursor still advances, so commands are consumed silently and drive
        // events come out only at event times.
        if (!withCommands_) continue;
        // A drive event at the very time of a command happened before it reached the drive.
        expectedUpTo(entry.timeUs);
        emit(commandLine(entry));
    }
}

void Timeline::settle() {
    // The pending line goes out after the commands that preceded it and the drive events up to its
    // time.
    if (!pending_) return;
    Pending p = std::move(*pending_);
    pending_.reset();
    commandsUpTo(p.commandsBefore);
    expectedUpTo(p.line.timeUs);
    emit(std::move(p.line));
}

void Timeline::push(std::uint64_t timeUs, std::size_t commandsBefore, TimelineLine line, bool window) {
    // Settling first keeps the previous event ahead of the commands and drive events that followed
    // it.
    settle();
    // What came before this event is final now, whatever becomes of the event itself.
    commandsUpTo(commandsBefore);
    expectedUpTo(timeUs);
    line.timeUs = timeUs;
    pending_ = Pending{std::move(line), commandsBefore, window};
    // Counts every push, also a window line that window() later drops.
    ++eventCount_;
}

void Timeline::add(std::uint64_t timeUs, std::size_t commandsBefore, TimelineLine line) {
    push(timeUs, commandsBefore, std::move(line), false);
}

void Timeline::add(std::uint64_t timeUs, std::size_t commandsBefore, const std::string& text) {
    // "state idle now" becomes type "state" with text "idle now"; without a space the whole string
    // is the type.
    const auto space = text.find(' ');
    TimelineLine line(text.substr(0, space));
    if (space != std::string::npos) line.bare("text", text.substr(space + 1));
    add(timeUs, commandsBefore, std::move(line));
}

void Timeline::action(std::uint64_t timeUs, std::size_t commandsBefore, const Action& a, bool buttonDisabled) {
    TimelineLine line("event");
    line.bare("action", actionName(a.kind));
    switch (a.kind) {
        case ActionKind::Mount:
        case ActionKind::Unmount: line.bare("path", a.argument); break;
        case ActionKind::Locale: line.bare("id", a.argument); break;
        case ActionKind::Pick: line.bare("file", a.argument); break;
        default: break;
    }
    // Only a mount with "other" sets otherDisk.
    if (a.otherDisk) line.flag("other");
    if (buttonDisabled) line.flag("disabled");
    add(timeUs, commandsBefore, std::move(line));
}

void Timeline::window(std::uint64_t timeUs, std::size_t commandsBefore, TimelineLine line) {
    // sealed_ applies to this call alone: when set, this window line may not merge with the
    // pending one.
    const bool sealed = sealed_;
    sealed_ = false;
    line.timeUs = timeUs;
    // A stroke of the same change is one at the same time with the same command count, while the
    // pending line is still a window line.
    if (pending_ && pending_->window && !sealed && pending_->line.timeUs == timeUs &&
        pending_->commandsBefore == commandsBefore) {
        // Another stroke of the same change: the state before it is what counts.
        if (line.text == windowBefore_.text) {
            pending_.reset();
            lastWindow_ = windowBefore_;
        } else {
            pending_->line = line;
            lastWindow_ = std::move(line);
        }
        return;
    }
    // An unchanged window state is not repeated.
    if (line.text == lastWindow_.text) return;
    windowBefore_ = lastWindow_;
    lastWindow_ = line;
    push(timeUs, commandsBefore, std::move(line), true);
}

void Timeline::close(std::uint64_t endUs, bool success, const std::string& stateName,
                     const std::string& stateValue) {
    settle();
    // All remaining commands, then drive events up to the end, come before the untimed summary.
    commandsUpTo(drive_.trace().size());
    expectedUpTo(endUs);
    for (TimelineLine& line : driveSummaryLines(drive_)) emit(std::move(line));

    std::string written;
    for (std::size_t slot = 0; slot < flashBefore_.size(); ++slot) {
        const emulator::FlashModule now = drive_.flashModule(slot);
        const emulator::FlashModule& was = flashBefore_[slot];
        // A slot counts as written when its checksum, version or size changed: slots 0 and 2 give
        // "0,2", no slot gives "none" in the text and an empty list in JSON.
        if (now.checksum != was.checksum || now.version != was.version || now.size != was.size)
            written += (written.empty() ? "" : ",") + std::to_string(slot);
    }
    TimelineLine result("result");
    result.timed = false;
    result.field(Field{"success", success ? "true" : "false", success ? " success" : " failure", Field::Json::Bool});
    result.named(stateName, stateValue);
    result.field(Field{"written", written, " written=" + (written.empty() ? std::string("none") : written),
                       Field::Json::NumberList});
    emit(std::move(result));
}

std::string senseKeyName(std::uint8_t senseKey) {
    static const char* const names[16] = {
        "no sense",       "recovered error", "not ready",       "medium error",
        "hardware error", "illegal request", "unit attention",  "data protect",
        "blank check",    "vendor specific", "copy aborted",    "aborted command",
        "equal",          "volume overflow", "miscompare",      "completed"};
    // Keys beyond the table's 16 entries are shown by number.
    return senseKey < 16 ? names[senseKey] : "sense key " + std::to_string(senseKey);
}

std::string additionalSenseText(std::uint8_t asc, std::uint8_t ascq) {
    struct Code {
        std::uint8_t asc;
        int ascq;  // -1: any
        const char* text;
    };
    static const Code codes[] = {
        {0x00, 0x00, "no additional sense information"},
        {0x03, 0x00, "peripheral device write fault"},
        {0x04, 0x00, "logical unit not ready, cause not reportable"},
        {0x04, 0x01, "logical unit is in process of becoming ready"},
        {0x04, -1, "logical unit not ready"},
        {0x0C, -1, "write error"},
        {0x11, -1, "unrecovered read error"},
        {0x1A, 0x00, "parameter list length error"},
        {0x20, 0x00, "invalid command operation code"},
        {0x24, 0x00, "invalid field in CDB"},
        {0x25, 0x00, "logical unit not supported"},
        {0x26, -1, "invalid field in parameter list"},
        {0x28, 0x00, "not ready to ready change, medium may have changed"},
        {0x29, -1, "power on, reset, or bus device reset occurred"},
        {0x3A, -1, "medium not present"},
        {0x44, 0x00, "internal target failure"},
    };
    // The first match wins, so an exact ascq entry must precede the -1 entry of the same asc: asc
    // 0x04 with ascq 0x01 stops at its own entry, any other ascq reaches the -1 entry.
    for (const Code& c : codes)
        if (c.asc == asc && (c.ascq < 0 || c.ascq == ascq)) return c.text;
    return {};
}

TimelineLine commandLine(const emulator::TraceEntry& e) {
    TimelineLine line("cmd");
    line.timeUs = e.timeUs;
    line.bare("name", e.name());
    std::string hex;
    char byte[3];
    // Only the command block's declared length is shown, bounded by the bytes actually held.
    for (std::size_t i = 0; i < e.blockLength && i < e.block.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02X", e.block[i]);
        hex += byte;
    }
    line.bare("block", hex);
    line.bare("dir", e.direction == protocol::Direction::In    ? "in"
                     : e.direction == protocol::Direction::Out ? "out"
                                                               : "none");
    line.bare("length", static_cast<std::int64_t>(e.length));
    // A data sum exists only for data sent to the drive.
    if (e.direction == protocol::Direction::Out) {
        char sum[8];
        std::snprintf(sum, sizeof sum, "%04X", e.dataSum);
        line.named("sum", sum);
    }
    const std::string result = emulator::describe(e.status, e.senseKey, e.asc, e.ascq);
    if (e.status != emulator::CommandStatus::CheckCondition) {
        line.field(Field{"result", result, " -> " + result, Field::Json::Text});
        return line;
    }
    // "check K/AA/QQ": the sense data in numbers, then in words.
    const std::string sense = result.substr(result.find(' ') + 1);
    const std::string key = senseKeyName(e.senseKey), additional = additionalSenseText(e.asc, e.ascq);
    line.field(Field{"result", "check", " -> check", Field::Json::Text});
    line.field(Field{"sense", sense, " " + sense, Field::Json::Text});
    // The parenthesis opens here and closes either here or after the additional text: " (K: text)"
    // or " (K)".
    line.field(Field{"sense_key", key, " (" + key + (additional.empty() ? ")" : ""), Field::Json::Text});
    if (!additional.empty()) line.field(Field{"additional_sense", additional, ": " + additional + ")", Field::Json::Text});
    return line;
}

// Control characters are escaped so that one line stays one line; bytes from 0x80 up pass
// unchanged.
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

std::string formatLine(const TimelineLine& line) {
    // The time shown is in whole milliseconds, truncated: 4102999 µs shows as t=4102.
    return line.timed ? "t=" + std::to_string(line.timeUs / 1000) + " " + line.text : line.text;
}

std::string formatJsonLine(const TimelineLine& line) {
    tools::Json json;
    if (line.timed) json["t"] = line.timeUs / 1000;
    json["type"] = line.type;
    for (const Field& f : line.fields) {
        switch (f.json) {
            case Field::Json::Text: tools::putText(json, f.name, f.value); break;
            case Field::Json::Number: json[f.name] = std::stoll(f.value); break;
            case Field::Json::True: json[f.name] = true; break;
            case Field::Json::Bool: json[f.name] = f.value == "true"; break;
            case Field::Json::NumberList: {
                json[f.name] = tools::Json::array();
                // "0,2" becomes [0, 2]; an empty value leaves an empty array, as the loop never
                // runs.
                for (std::size_t at = 0; at < f.value.size();) {
                    const std::size_t comma = std::min(f.value.find(',', at), f.value.size());
                    json[f.name].push_back(std::stoll(f.value.substr(at, comma - at)));
                    at = comma + 1;
                }
                break;
            }
        }
    }
    return tools::jsonLine(json);
}

std::vector<TimelineLine> driveSummaryLines(const emulator::DriveEmulator& drive) {
    std::vector<TimelineLine> out;
    TimelineLine os("drive");
    os.timed = false;
    // First the drive's OS, then one line per slot with version and checksum.
    os.named("os", static_cast<std::uint64_t>(drive.runningOs()));
    out.push_back(std::move(os));
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) {
        const emulator::FlashModule m = drive.flashModule(slot);
        char sum[16];
        std::snprintf(sum, sizeof sum, "0x%04X", static_cast<unsigned>(m.checksum));
        TimelineLine line("drive");
        line.timed = false;
        line.named("slot", static_cast<std::uint64_t>(slot)).named("version", m.version).named("checksum", sum);
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<std::string> driveSummary(const emulator::DriveEmulator& drive) {
    std::vector<std::string> out;
    // The same summary as plain text, without fields.
    for (const TimelineLine& line : driveSummaryLines(drive)) out.push_back(line.text);
    return out;
}

}  // namespace kvr8::sim
