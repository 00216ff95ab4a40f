/*
 * Parses fault-list text into a FaultScript and prints faults and events back in the same text
 * form. parseFaultScript cuts the text into items at separators. parseItem sends each item either
 * to the event branch or through parseCommand, the count and parseAction, and then refuses actions
 * aimed at an operation they do not fit. Every number goes through parseNumber, which checks for
 * overflow against a maximum the caller gives. describe writes values in decimal and times in
 * whole milliseconds, both of which the parser reads back.
 */
#include "emulator/fault.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace kvr8::emulator {

namespace {

// Case-folds byte by byte; the cast to unsigned char keeps tolower defined for bytes above 0x7F.
std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Decimal, or hex with 0x; the whole text must be the number and fit `max`.
bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    std::size_t i = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    // Refuses empty text; a bare "0x" never reaches this point, because it is read as decimal and
    // then fails on the 'x'.
    if (i >= text.size()) return false;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        unsigned digit;
        if (ch >= '0' && ch <= '9') digit = static_cast<unsigned>(ch - '0');
        else if (base == 16 && ch >= 'a' && ch <= 'f') digit = static_cast<unsigned>(ch - 'a' + 10);
        else return false;
        // Overflow check before the step: v * base + digit stays within max exactly when v <= (max
        // - digit) / base. With max 0xFF in base 16, v 0x0F and digit 0xF pass and give 0xFF,
        // while v 0x10 fails.
        if (v > (max - digit) / base) return false;
        v = v * base + digit;
    }
    out = v;
    return true;
}

bool parseHexByte(const std::string& text, std::uint8_t& out) {
    std::uint64_t v = 0;
    // Always hex, with no prefix of its own: one or two digits, so "5" reads 0x05 and "24" reads
    // 0x24. Text that already starts with "0x" gets a doubled prefix and fails.
    if (text.empty() || text.size() > 2 || !parseNumber("0x" + text, 0xFF, v)) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

// Largest millisecond count that still fits in 64 bits once multiplied by 1000 into microseconds.
constexpr std::uint64_t kMaxMillis = std::numeric_limits<std::uint64_t>::max() / 1000;

bool parseCommand(const std::string& text, CommandSelector& out) {
    const std::string t = lower(text);
    if (t == "inq") {
        out = CommandSelector{kInquiryOperation, kAnySubCommand};
        return true;
    }
    if (t == "tur") {
        out = CommandSelector{kTurOperation, kAnySubCommand};
        return true;
    }
    const auto slash = t.find('/');
    std::uint8_t op = 0;
    // The text before any '/' is the operation in hex, limited to E1 through E9; with no slash,
    // substr up to npos takes the whole text.
    if (!parseHexByte(t.substr(0, slash), op) || op < 0xE1 || op > 0xE9) return false;
    out = CommandSelector{op, kAnySubCommand};
    if (slash == std::string::npos) return true;
    std::uint64_t sub = 0;
    // The sub-command is decimal or 0x hex up to 255, so "e4/1" selects operation 0xE4 with
    // sub-command 1.
    if (!parseNumber(t.substr(slash + 1), 0xFF, sub)) return false;
    out.subCommand = static_cast<int>(sub);
    return true;
}

// Which operations an action applies to; 0 for any.
std::uint8_t onlyFor(FaultAction a) {
    switch (a) {
        case FaultAction::WrongMagic: return 0xE1;
        case FaultAction::WrongReceivedSize: return 0xE5;
        case FaultAction::OperateStatus: return 0xE6;
        case FaultAction::ProgressWord:
        case FaultAction::ProgressSticks: return 0xE7;
        case FaultAction::NeverReturn:
        case FaultAction::ReturnLate:
        case FaultAction::ReturnInOtherOs: return 0xE9;
        // Every other action fits any command, INQ and TUR included; parseItem skips its check
        // when this returns 0.
        default: return 0;
    }
}

// Parses `action` into `f`; returns an empty string or what is wrong.
std::string parseAction(const std::string& text, Fault& f) {
    // Only the first '=' separates name from value. "size=" has an empty value, which number()
    // then refuses, whereas "size" has no value and keeps f.value unset.
    const auto eq = text.find('=');
    const std::string name = lower(text.substr(0, eq));
    const bool hasValue = eq != std::string::npos;
    const std::string value = hasValue ? text.substr(eq + 1) : std::string();
    // number() fails whenever no '=' was given, so any action that calls it unconditionally
    // demands a value.
    auto number = [&](std::uint64_t max, std::uint64_t& out) { return hasValue && parseNumber(value, max, out); };
    std::uint64_t n = 0;

    struct Plain {
        const char* name;
        FaultAction action;
    };
    static const Plain plain[] = {
        {"fail", FaultAction::TransportFailure}, {"timeout", FaultAction::Timeout},
        {"magic", FaultAction::WrongMagic},      {"stick", FaultAction::ProgressSticks},
        {"never-return", FaultAction::NeverReturn}, {"other-os", FaultAction::ReturnInOtherOs},
    };
    // Plain actions take no value, so "fail=1" is refused rather than ignored.
    for (const auto& p : plain) {
        if (name != p.name) continue;
        if (hasValue) return "'" + name + "' takes no value";
        f.action = p.action;
        return {};
    }
    if (name == "check") {
        const auto s1 = value.find('/');
        const auto s2 = s1 == std::string::npos ? s1 : value.find('/', s1 + 1);
        // Needs exactly two slashes in the value, each part one or two hex digits, and a sense key
        // no higher than F. For example "5/24/00" gives key 5, ASC 0x24 and ASCQ 0x00.
        if (!hasValue || s2 == std::string::npos || value.find('/', s2 + 1) != std::string::npos ||
            !parseHexByte(value.substr(0, s1), f.senseKey) || f.senseKey > 0x0F ||
            !parseHexByte(value.substr(s1 + 1, s2 - s1 - 1), f.asc) || !parseHexByte(value.substr(s2 + 1), f.ascq))
            return "check needs =K/AA/QQ in hex (sense key 0 to F)";
        f.action = FaultAction::CheckCondition;
        return {};
    }
    if (name == "leave" || name == "late") {
        // 'leave' may come without a time, which leaves awayUs unset, while 'late' always needs
        // one. Milliseconds become microseconds, so late=1500 gives 1500000.
        if (hasValue || name == "late") {
            if (!number(kMaxMillis, n)) return "'" + name + "' needs =milliseconds";
            f.awayUs = n * 1000;
        }
        f.action = name == "leave" ? FaultAction::Leave : FaultAction::ReturnLate;
        return {};
    }
    if (name == "size" || name == "checksum") {
        if (hasValue) {
            if (!number(0xFFFFFFFFu, n)) return "'" + name + "' value must be a 32-bit number";
            f.value = static_cast<std::uint32_t>(n);
        }
        f.action = name == "size" ? FaultAction::WrongReceivedSize : FaultAction::WrongChecksum;
        return {};
    }
    if (name == "status" || name == "progress") {
        // These two have no default, so a missing value is an error.
        if (!number(0xFFFFFFFFu, n)) return "'" + name + "' needs =N (32-bit)";
        f.value = static_cast<std::uint32_t>(n);
        f.action = name == "status" ? FaultAction::OperateStatus : FaultAction::ProgressWord;
        return {};
    }
    return "unknown action '" + name + "'";
}

std::string parseItem(const std::string& item, FaultScript& script) {
    // Any '@' makes the item an event, and this is checked before the fault form. The event name
    // ignores case, and the time is a millisecond count in decimal or 0x hex.
    const auto at = item.find('@');
    if (at != std::string::npos) {
        const std::string name = lower(item.substr(0, at));
        ScheduledEvent e;
        if (name == "card-in") e.event = DriveEvent::CardIn;
        else if (name == "card-out") e.event = DriveEvent::CardOut;
        else if (name == "unplug") e.event = DriveEvent::Unplug;
        else if (name == "plug") e.event = DriveEvent::Plug;
        else return "unknown event '" + name + "'";
        std::uint64_t ms = 0;
        if (!parseNumber(item.substr(at + 1), kMaxMillis, ms)) return "event time must be milliseconds";
        e.atUs = ms * 1000;
        script.events.push_back(e);
        return {};
    }
    const auto hash = item.find('#');
    const auto colon = item.find(':');
    // Only the first '#' and the first ':' count, and the ':' must come after the '#':
    // "E7#2:progress=2" splits into command "E7", count "2" and action "progress=2".
    if (hash == std::string::npos || colon == std::string::npos || colon < hash)
        return "expected COMMAND#N:ACTION or EVENT@MS";
    Fault f;
    if (!parseCommand(item.substr(0, hash), f.command)) return "unknown command '" + item.substr(0, hash) + "'";
    const std::string count = item.substr(hash + 1, colon - hash - 1);
    std::uint64_t n = 0;
    // '*' stores kEveryOccurrence, which is zero; that is why a numeric count must start at 1.
    if (count == "*") {
        f.occurrence = kEveryOccurrence;
    } else if (parseNumber(count, 0xFFFFFFFFu, n) && n >= 1) {
        f.occurrence = static_cast<std::uint32_t>(n);
    } else {
        return "occurrence must be a number from 1, or *";
    }
    const std::string why = parseAction(item.substr(colon + 1), f);
    if (!why.empty()) return why;
    // Cross-check after parsing: an action tied to one operation must name that operation, and a
    // checksum fault must target E5 or E8. For example "E4#1:stick" is refused because stick
    // belongs to E7.
    const std::uint8_t only = onlyFor(f.action);
    const bool checksumTarget = f.command.operation == 0xE5 || f.command.operation == 0xE8;
    if ((only && f.command.operation != only) || (f.action == FaultAction::WrongChecksum && !checksumTarget)) {
        return "action does not apply to this command";
    }
    script.faults.push_back(f);
    return {};
}

// Prints the form parseCommand reads: the operation as two upper-case hex digits and the
// sub-command in decimal, e.g. "E4/1".
std::string commandText(const CommandSelector& c) {
    if (c.operation == kInquiryOperation) return "INQ";
    if (c.operation == kTurOperation) return "TUR";
    char text[16];
    if (c.subCommand == kAnySubCommand) std::snprintf(text, sizeof text, "%02X", c.operation);
    else std::snprintf(text, sizeof text, "%02X/%d", c.operation, c.subCommand);
    return text;
}

}  // namespace

bool parseFaultScript(const std::string& text, FaultScript& script, std::string& error) {
    // Items collect into a local script, which is appended to `script` only after every item
    // parses, so a failure leaves it untouched; entries already there are kept, not replaced.
    FaultScript parsed;
    std::string item;
    auto finish = [&]() {
        if (item.empty()) return true;
        const std::string why = parseItem(item, parsed);
        if (!why.empty()) {
            error = "bad fault '" + item + "': " + why;
            return false;
        }
        item.clear();
        return true;
    };
    for (char ch : text) {
        // Consecutive separators produce empty items, which finish skips.
        if (ch == ';' || ch == ',' || std::isspace(static_cast<unsigned char>(ch))) {
            if (!finish()) return false;
        } else {
            item += ch;
        }
    }
    if (!finish()) return false;
    // Text made only of separators is an error, not an empty script.
    if (parsed.faults.empty() && parsed.events.empty()) {
        error = "no fault given";
        return false;
    }
    script.faults.insert(script.faults.end(), parsed.faults.begin(), parsed.faults.end());
    script.events.insert(script.events.end(), parsed.events.begin(), parsed.events.end());
    return true;
}

std::string describe(const Fault& f) {
    std::string s = commandText(f.command) + "#";
    s += f.occurrence == kEveryOccurrence ? std::string("*") : std::to_string(f.occurrence);
    s += ":";
    auto withValue = [&](const char* name) {
        s += name;
        // Values print in decimal, which parseNumber accepts back.
        if (f.value) s += "=" + std::to_string(*f.value);
    };
    char sense[16];
    switch (f.action) {
        case FaultAction::TransportFailure: s += "fail"; break;
        case FaultAction::Timeout: s += "timeout"; break;
        case FaultAction::CheckCondition:
            std::snprintf(sense, sizeof sense, "check=%X/%02X/%02X", f.senseKey, f.asc, f.ascq);
            s += sense;
            break;
        case FaultAction::Leave:
            s += "leave";
            // Away times print in whole milliseconds, dropping any sub-millisecond part. Leave
            // omits "=" when no time is set, while ReturnLate prints 0 in that case.
            if (f.awayUs) s += "=" + std::to_string(*f.awayUs / 1000);
            break;
        case FaultAction::WrongMagic: s += "magic"; break;
        case FaultAction::WrongReceivedSize: withValue("size"); break;
        case FaultAction::WrongChecksum: withValue("checksum"); break;
        case FaultAction::OperateStatus: withValue("status"); break;
        case FaultAction::ProgressWord: withValue("progress"); break;
        case FaultAction::ProgressSticks: s += "stick"; break;
        case FaultAction::NeverReturn: s += "never-return"; break;
        case FaultAction::ReturnLate: s += "late=" + std::to_string(f.awayUs.value_or(0) / 1000); break;
        case FaultAction::ReturnInOtherOs: s += "other-os"; break;
    }
    return s;
}

std::string describe(const ScheduledEvent& e) {
    static const char* const names[] = {"card-in", "card-out", "unplug", "plug"};
    // The names follow the DriveEvent order and are indexed by the enum's underlying value.
    return std::string(names[static_cast<int>(e.event)]) + "@" + std::to_string(e.atUs / 1000);
}

}  // namespace kvr8::emulator
