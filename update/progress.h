// What a run tells its program: the Windows progress codes, the macOS status codes, and
// the sink through which both programs receive events and keep their window alive.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvr8::update {

// Progress codes the Windows worker posts to its window; the slot goes with them.
enum class ProgressCode : std::uint32_t {
    RunStarted = 0,           // VerupStart accepted
    TransferBegins = 1,       // slot
    Transferred = 2,          // slot: transfer and transfer check passed
    TransferCheckFailed = 3,  // slot; final
    WriteBegins = 4,          // slot
    WriteAccepted = 5,        // slot: MtdWrite accepted, waiting for the write
    Written = 6,              // slot: write check passed or skipped
    WriteCheckFailed = 7,     // slot; final
    Restarting = 8,           // all modules written, drive restarting; final
    RunFailed = 9,            // any other failure; final
    NormalOsSet = 11,         // SetBootOS normal accepted
};

// Whether a code ends the worker. Codes outside the table count as RunFailed.
bool isFinalProgressCode(std::uint32_t code);

// The macOS controller's status codes (`y6Error`) that an update run sets.
namespace status {
constexpr std::uint32_t kIOError = 0x5936C000;              // set at the start of a run
constexpr std::uint32_t kSwitchFailed = 0x5936E300;         // boot-OS switch or VerupStart
constexpr std::uint32_t kPutFileStartFailed = 0x5936E400;
constexpr std::uint32_t kPutFileDataFailed = 0x5936E401;
constexpr std::uint32_t kPutFileEndFailed = 0x5936E402;
constexpr std::uint32_t kTransferCheckFailed = 0x5936E500;  // GetPutFileResult failed or differs
constexpr std::uint32_t kMtdWriteFailed = 0x5936E600;
constexpr std::uint32_t kWriteWaitFailed = 0x5936E700;
constexpr std::uint32_t kWriteCheckFailed = 0x5936E800;
constexpr std::uint32_t kAllWritten = 0x5936E900;           // switching back; window shows step 5
constexpr std::uint32_t kNoUpdateNeeded = 0x5936D102;       // also: the run succeeded
constexpr std::uint32_t kRestartTimedOut = 0x5936EA00;      // restartY6Drive's own result, never shown
}  // namespace status

// Receives a run's events. Every member has a default that does nothing, so each program
// overrides only what it shows: the Windows worker posts progress codes; the macOS
// controller highlights steps, moves its bar and spinner, keeps its status code and pumps
// its modal session.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    virtual void progress(ProgressCode /*code*/, std::size_t /*slot*/) {}

    // Step 1 to 6 becomes the highlighted one (the macOS `stepMsgUpdate:`).
    virtual void highlightStep(int /*step*/) {}
    // The macOS status code `y6Error`, and a refresh of the window from it.
    virtual void setStatus(std::uint32_t /*code*/) {}
    virtual void refreshWindow() {}
    // One pump of the modal session that keeps the macOS window alive.
    virtual void pumpSession() {}
    // The spinner beside the label of `step`, running while a write is awaited.
    virtual void startSpinner(int /*step*/) {}
    virtual void stopSpinner() {}
    // The progress bar, 0 to 100.
    virtual void setProgressBar(int /*value*/) {}
    virtual void advanceProgressBar(int /*by*/) {}
};

}  // namespace kvr8::update
