// Test-side drive and program stand-ins for the update logic: a transport onto the emulator
// on a manual clock (with the macOS drive access's first-error latch when asked), a sink that
// records every event with its time, and a compact rendering of the drive's command trace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "protocol/command_block.h"
#include "protocol/transport.h"
#include "update/clock.h"
#include "update/progress.h"

namespace kvr8::update::test {

// Virtual time in the clock's microseconds.
constexpr std::uint64_t kMs = 1000;
constexpr std::uint64_t kSec = 1000 * kMs;

constexpr protocol::CommandResult kPlatformFailure = 31;

class EmulatedDrive : public protocol::Transport {
public:
    EmulatedDrive(emulator::DriveEmulator& drive, ManualClock& clock, bool keepsFirstError = false)
        : drive_(drive), clock_(clock), instance_(drive.instance()), keepsFirstError_(keepsFirstError) {}

    protocol::CommandResult sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                            protocol::Direction direction, void* buffer,
                                            std::size_t length) override {
        emulator::Request request;
        request.cdb = cdb;
        request.cdbLength = cdbLength;
        request.direction = direction;
        request.buffer = buffer;
        request.length = length;
        const emulator::Completion done = drive_.execute(clock_.nowUs(), instance_, request);
        clock_.sleepUs(done.durationUs);
        protocol::CommandResult result = protocol::kResultGood;
        if (done.status == emulator::CommandStatus::CheckCondition) result = protocol::kResultCheckCondition;
        else if (!done.good()) result = kPlatformFailure;
        if (keepsFirstError_ && result != protocol::kResultGood && firstError_ == 0) firstError_ = result;
        return result;
    }

    std::int32_t errResult() const override { return firstError_; }

private:
    emulator::DriveEmulator& drive_;
    ManualClock& clock_;
    emulator::InstanceId instance_;
    bool keepsFirstError_;
    std::int32_t firstError_ = 0;
};

// "E4/1 65536 #2" for a data block, "E2/1", "E1" ...: what was sent, in order.
inline std::string commandOf(const emulator::TraceEntry& e) {
    char text[48];
    if (e.operation() == protocol::kOpPutFile && e.subCommand() == protocol::kPutFileData) {
        std::snprintf(text, sizeof text, "E4/1 %zu #%llu", e.length,
                      static_cast<unsigned long long>(protocol::blockNumberOf(e.block.data())));
    } else if (e.operation() == protocol::kOpPutFile || e.operation() == protocol::kOpSetBootOS) {
        std::snprintf(text, sizeof text, "%02X/%u", e.operation(), e.subCommand());
    } else {
        std::snprintf(text, sizeof text, "%02X", e.operation());
    }
    return text;
}

inline std::vector<std::string> commandsOf(const emulator::DriveEmulator& drive) {
    std::vector<std::string> out;
    for (const auto& e : drive.trace()) out.push_back(commandOf(e));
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
