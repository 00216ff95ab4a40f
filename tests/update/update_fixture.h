// Test-side stand-ins for the update logic: the emulator's transport on a manual clock (with
// the macOS drive access's first-error latch when asked), a sink that records every event
// with its time, and the drive's command trace by name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "emulator/emulator_transport.h"
#include "protocol/command_block.h"
#include "protocol/transport.h"
#include "update/clock.h"
#include "update/progress.h"

namespace kvr8::update::test {

// Virtual time in the clock's microseconds.
constexpr std::uint64_t kMs = 1000;
constexpr std::uint64_t kSec = 1000 * kMs;

// "E4/1 65536 #2" for a data block, "E2/1", "E1" ...: what was sent, in order.
inline std::vector<std::string> commandsOf(const emulator::DriveEmulator& drive) {
    std::vector<std::string> out;
    for (const auto& e : drive.trace()) out.push_back(e.name(emulator::Naming::Argument));
    return out;
}

// Issue times of one operation's commands, in microseconds.
inline std::vector<std::uint64_t> timesOf(const emulator::DriveEmulator& drive, std::uint8_t operation) {
    std::vector<std::uint64_t> out;
    for (const auto& e : drive.trace())
        if (e.operation() == operation) out.push_back(e.timeUs);
    return out;
}

inline const char* statusName(MacRunStatus status) {
    switch (status) {
        case MacRunStatus::IOError: return "IOError";
        case MacRunStatus::FileNotFound: return "FileNotFound";
        case MacRunStatus::FileInvalid: return "FileInvalid";
        case MacRunStatus::SwitchFailed: return "SwitchFailed";
        case MacRunStatus::PutFileStartFailed: return "PutFileStartFailed";
        case MacRunStatus::PutFileDataFailed: return "PutFileDataFailed";
        case MacRunStatus::PutFileEndFailed: return "PutFileEndFailed";
        case MacRunStatus::TransferCheckFailed: return "TransferCheckFailed";
        case MacRunStatus::MtdWriteFailed: return "MtdWriteFailed";
        case MacRunStatus::WriteWaitFailed: return "WriteWaitFailed";
        case MacRunStatus::WriteCheckFailed: return "WriteCheckFailed";
        case MacRunStatus::AllWritten: return "AllWritten";
        case MacRunStatus::NoUpdateNeeded: return "NoUpdateNeeded";
    }
    return "?";
}

// Records every event a run reports, as text, with the time for those that carry one.
class RecordingSink : public ProgressSink {
public:
    explicit RecordingSink(Clock& clock) : clock_(clock) {}

    void progress(ProgressCode code, std::size_t slot) override {
        codes.push_back({static_cast<int>(code), static_cast<int>(slot)});
        codeTimesUs.push_back(clock_.nowUs());
    }
    void highlightStep(int step) override { log("step " + std::to_string(step)); }
    void setStatus(MacRunStatus s) override {
        log(std::string("status ") + statusName(s));
        status = s;
    }
    void refreshWindow() override { log("refresh"); }
    void pumpSession() override {
        ++pumps;
        pumpTimesUs.push_back(clock_.nowUs());
    }
    void startSpinner(int step) override { log("spinner " + std::to_string(step)); }
    void stopSpinner() override { log("spinner off"); }
    void setProgressBar(int value) override {
        bar = value;
        log("bar " + std::to_string(value));
    }
    void advanceProgressBar(int by) override {
        bar += by;
        log("bar " + std::to_string(bar));
    }

    struct Code {
        int code, slot;
        bool operator==(const Code& o) const { return code == o.code && slot == o.slot; }
    };
    std::vector<Code> codes;
    std::vector<std::uint64_t> codeTimesUs;
    std::vector<std::string> events;  // everything but progress codes and pumps
    std::vector<std::uint64_t> pumpTimesUs;
    int pumps = 0;
    std::optional<MacRunStatus> status;
    int bar = 0;

protected:
    void log(const std::string& text) { events.push_back(text); }
    Clock& clock_;
};

inline void PrintTo(const RecordingSink::Code& c, std::ostream* os) { *os << "{" << c.code << "," << c.slot << "}"; }

}  // namespace kvr8::update::test

namespace kvr8::update {
inline void PrintTo(MacRunStatus status, std::ostream* os) { *os << test::statusName(status); }
}  // namespace kvr8::update
