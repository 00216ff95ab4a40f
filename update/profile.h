// The behaviour profile: everything in which the Windows worker and the macOS controller
// run the same update differently, as data. The run reads its profile; it never asks
// which program it serves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "package/module_table.h"
#include "protocol/command_set.h"
#include "update/progress.h"

namespace kvr8::update {

enum class ChunkRule : std::uint8_t {
    // Blocks of at most 65536 bytes over the padded length, numbered from 0 (the
    // command layer pads each data phase to 65536).
    NumberedBlocks,
    // Chunks of C (65536 from a data size of 65536 up, else the padded length), the last
    // one reaching the padded length; no block number.
    ExactChunks,
};

enum class WriteWaitRule : std::uint8_t {
    // Pause, poll; "still writing" pauses and polls again until the limit; any other
    // answer or a failed poll ends the wait.
    PollUntilLimit,
    // Pump, check the deadline, pause, poll; failed polls are counted and end the wait at
    // the limit; a finished word ends it.
    CountFailedPolls,
};

struct WriteWaitProfile {
    WriteWaitRule rule;
    std::uint64_t firstPauseMs;   // PollUntilLimit: before the first poll
    std::uint64_t pauseMs;        // before every later poll
    std::uint64_t limitMs;        // since the start of the wait
    unsigned failedPollsInARow;   // CountFailedPolls: this many failed polls in a row fail
};

struct BehaviourProfile {
    protocol::Judging judging;

    // Highlights the run shows itself; without them, the table of steps a slot's transfer
    // lights is the window's to apply (the Windows window does so on TransferBegins).
    // Steps are 1 to 6; 0 is none.
    bool highlightsSteps;
    std::array<int, package::kSlotCount> stepAtSlot;  // highlighted when a slot's transfer begins
    int stepBeforeVerupStart;                          // after the switch into the version-up OS
    std::array<int, package::kSlotCount> spinnerStepAtSlot;  // where the spinner sits; 0 for no spinner

    ChunkRule chunking;
    bool pausesBeforeChunk;  // the macOS `txInterval` before every chunk
    WriteWaitProfile writeWait;
    std::uint64_t pauseAfterWriteMs;

    std::array<bool, package::kSlotCount> writeChecked;  // slots whose written checksum is read back
    unsigned writeCheckAttempts;                         // attempts when the command fails
    std::uint64_t writeCheckRetryPauseMs;

    bool pumpsSession;  // the macOS modal session is pumped between commands
    bool showsProgressBar;
};

extern const BehaviourProfile kWindowsProfile;
extern const BehaviourProfile kMacProfile;

// One PutFileData: `length` bytes from `offset` of the padded module data.
struct Chunk {
    std::uint64_t offset;
    std::uint32_t length;
    std::uint64_t blockNumber;

    bool operator==(const Chunk& o) const {
        return offset == o.offset && length == o.length && blockNumber == o.blockNumber;
    }
};

// The chunks a module of `dataSize` bytes is sent in.
std::vector<Chunk> chunkPlan(ChunkRule rule, std::uint32_t dataSize);

}  // namespace kvr8::update
