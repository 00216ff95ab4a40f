/*
 * Builds the fault matrix from the trace of a successful run. Every command that reached the drive
 * gets one cell per fault kind at its occurrence number. The first occurrence of each command also
 * gets a cell that fails every occurrence. Common faults apply to all commands, and reply faults
 * add the command-specific ones.
 */
#include "tests/robustness/fault_matrix.h"

#include <map>

namespace kvr8::robustness {

const std::vector<FaultKind>& commonFaults() {
    // Built once on first call, so the returned reference stays valid across calls.
    static const std::vector<FaultKind> kinds = {
        {"transport failure", "fail"},
        {"time-out", "timeout"},
        {"check condition", "check=5/24/00"},
        {"drive leaves the bus", "leave"},
        {"drive drops off the bus for 3 s", "leave=3000"},
    };
    return kinds;
}

// Commands not listed get no reply faults, only the common ones.
std::vector<FaultKind> replyFaults(const std::string& command) {
    if (command == "E1") return {{"wrong magic", "magic"}};
    if (command == "E5") return {{"wrong received size", "size"}, {"wrong received checksum", "checksum"}};
    if (command == "E6") return {{"refused write", "status=0"}, {"odd operate status", "status=2"}};
    if (command == "E7") return {{"odd progress word", "progress=2"}, {"write never ends", "stick"}};
    if (command == "E8") return {{"wrong written checksum", "checksum"}};
    if (command == "E9")
        return {{"never returns", "never-return"}, {"returns in the other OS", "other-os"},
                {"returns after 90 s", "late=90000"}};
    return {};
}

// The third E7 with "stick" reads "E7#3:stick", and the every-occurrence cell reads "E7#*:fail".
std::string Cell::faultText() const {
    return command + "#" + (occurrence == emulator::kEveryOccurrence ? std::string("*") : std::to_string(occurrence)) +
           ":" + fault.action;
}

std::vector<Cell> cellsOf(const std::vector<emulator::TraceEntry>& trace) {
    std::vector<Cell> cells;
    std::map<std::string, std::uint32_t> seen;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        // A command on a stale handle or to an absent drive never reaches it, and the
        // drive counts only what reaches it.
        if (trace[i].status == emulator::CommandStatus::TransportFailure) continue;
        const std::string command = commandName(trace[i]);
        // Counts start at 1 per command name, so the second E1 gets 2. The cell's index is still
        // the trace position, skipped entries included.
        const std::uint32_t occurrence = ++seen[command];
        std::vector<FaultKind> kinds = commonFaults();
        for (const auto& k : replyFaults(command)) kinds.push_back(k);
        for (const auto& k : kinds) cells.push_back(Cell{i, command, occurrence, k});
        // A drive that fails every command of a kind, from its first on.
        if (occurrence == 1) cells.push_back(Cell{i, command, emulator::kEveryOccurrence, {"always fails", "fail"}});
    }
    return cells;
}

std::vector<std::string> commandsAfter(const RunOutcome& outcome, std::size_t faultedIndex) {
    std::vector<std::string> names;
    // Starts after the faulted entry, so a fault on the last entry yields an empty list.
    for (std::size_t i = faultedIndex + 1; i < outcome.trace.size(); ++i) names.push_back(commandName(outcome.trace[i]));
    return names;
}

}  // namespace kvr8::robustness
