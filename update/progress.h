// What a run tells its program: the Windows progress codes, the macOS run's statuses, and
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

// Where a macOS run stands or how it ended, as the controller keeps it. The controller
// turns each into its own status code; the order here means nothing.
enum class MacRunStatus : std::uint8_t {
    IOError,              // set at the start of a run; kept when the drive cannot be opened or read
    FileNotFound,         // the run refused: no file, or one that cannot be read at all
    FileInvalid,          // the run refused: the file's header or a module's data is wrong
    SwitchFailed,         // a boot-OS switch, or VerupStart
    PutFileStartFailed,
    PutFileDataFailed,    // also: the module's data could not be had
    PutFileEndFailed,
    TransferCheckFailed,  // GetPutFileResult failed or differs
    MtdWriteFailed,
    WriteWaitFailed,
    WriteCheckFailed,     // also: a module the drive still lacks after the switch back
    AllWritten,           // switching back; the window shows step 5
    NoUpdateNeeded,       // also: the run succeeded
};

// Receives a run's events. Every member has a default that does nothing, so each program
// overrides only what it shows: the Windows worker posts progress codes; the macOS
// controller highlights steps, moves its bar and spinner, keeps its status code and pumps
// its modal session.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    virtual void progress(ProgressCode /*code*/, std::size_t /*slot*/) {}

    // Step 1 to 6 of the macOS window becomes the highlighted one.
    virtual void highlightStep(int /*step*/) {}
    // The macOS controller's status, and a refresh of the window from it.
    virtual void setStatus(MacRunStatus /*status*/) {}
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
