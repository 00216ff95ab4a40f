/*
 * Carries one module from its source to the drive's flash. The source bytes are checked against
 * the descriptor. Then come PutFileStart, the chunk plan's PutFileData commands and PutFileEnd,
 * followed by a check of the drive's receipt. After that, MtdWrite starts, the wait for the write
 * follows the profile's rule, and GetVerupResult is compared with the checksum. The profile
 * chooses the judging, chunking, pauses, session pumping, step and spinner display, and which
 * slots are write-checked; every pause goes through the Clock. Each step returns its named
 * RunFailure at the first failure.
 */
#include "update/module_sequence.h"

#include <array>
#include <cstring>
#include <vector>

#include "package/byte_order.h"
#include "package/checksum.h"
#include "package/validation.h"
#include "protocol/command_block.h"
#include "protocol/command_set.h"

namespace kvr8::update {

namespace {

using protocol::Judging;

void pump(const BehaviourProfile& profile, ProgressSink& sink) {
    if (profile.pumpsSession) sink.pumpSession();
}

// A failed sense or a Failed progress word ends the wait at once. Elapsed time counts from before
// the first pause, and is checked only after a poll and a pause. For example, with firstPauseMs 0,
// pauseMs 100 and limitMs 250, polls run at 0, 100 and 200, and the check at 300 times out.
WriteWaitOutcome pollUntilLimit(const BehaviourProfile& profile, protocol::Transport& drive, Clock& clock) {
    const WriteWaitProfile& w = profile.writeWait;
    const std::uint64_t start = clock.nowMs();
    clock.sleepMs(w.firstPauseMs);
    for (;;) {
        std::uint32_t word = 0;
        if (!protocol::senseMtdWriteStatus(drive, profile.judging, &word)) return WriteWaitOutcome::Failed;
        switch (protocol::readWriteProgress(profile.judging, word)) {
            case protocol::WriteProgress::Finished:
                return WriteWaitOutcome::Finished;
            case protocol::WriteProgress::Failed:
                return WriteWaitOutcome::Failed;
            case protocol::WriteProgress::Writing:
                break;
        }
        clock.sleepMs(w.pauseMs);
        if (clock.nowMs() - start >= w.limitMs) return WriteWaitOutcome::TimedOut;
    }
}

// Only Finished ends the wait early; any other progress word, Failed included, leads to another
// round. A failed sense ends it only after failedPollsInARow of them in a row. The deadline is
// checked before the pause, so the last poll can land up to one pause past it.
WriteWaitOutcome countFailedPolls(const BehaviourProfile& profile, protocol::Transport& drive, Clock& clock,
                                  ProgressSink& sink) {
    const WriteWaitProfile& w = profile.writeWait;
    // macOS times are fractional seconds: compare at the clock's full resolution.
    const std::uint64_t deadline = clock.nowUs() + w.limitMs * 1000;
    unsigned failedInARow = 0;
    for (;;) {
        pump(profile, sink);
        if (clock.nowUs() > deadline) return WriteWaitOutcome::TimedOut;
        clock.sleepMs(w.pauseMs);
        std::uint32_t word = 0;
        // The drive access keeps its first error, so once a poll has failed every later one
        // fails too; the count then runs out however the drive answers.
        if (!protocol::senseMtdWriteStatus(drive, profile.judging, &word)) {
            if (++failedInARow >= w.failedPollsInARow) return WriteWaitOutcome::Failed;
            continue;
        }
        failedInARow = 0;
        if (protocol::readWriteProgress(profile.judging, word) == protocol::WriteProgress::Finished) {
            return WriteWaitOutcome::Finished;
        }
    }
}

// A chunk's bytes: in place where the source holds them all; where the chunk reaches past
// them (the last one, with the padding that is no part of the file), assembled in `spare`
// with zeros after the data.
const std::uint8_t* chunkBytes(const ModuleBytes& data, const Chunk& chunk, std::vector<std::uint8_t>& spare) {
    // For example, with 1000 data bytes and a chunk at offset 512 of length 512, 1024 > 1000. So
    // `spare` becomes 512 zeros with the 488 data bytes copied in front. A chunk lying wholly in
    // padding stays all zeros.
    if (chunk.offset + chunk.length <= data.length) return data.data + chunk.offset;
    spare.assign(chunk.length, 0);
    if (chunk.offset < data.length) {
        std::memcpy(spare.data(), data.data + chunk.offset, static_cast<std::size_t>(data.length - chunk.offset));
    }
    return spare.data();
}

}  // namespace

// Only the transfer check and the write check get their own code.
ProgressCode windowsCodeOf(RunFailure failure) {
    switch (failure) {
        case RunFailure::TransferCheck:
            return ProgressCode::TransferCheckFailed;
        case RunFailure::WriteCheck:
            return ProgressCode::WriteCheckFailed;
        default:
            return ProgressCode::RunFailed;
    }
}

WriteWaitOutcome waitForWrite(const BehaviourProfile& profile, protocol::Transport& drive, Clock& clock,
                              ProgressSink& sink) {
    if (profile.writeWait.rule == WriteWaitRule::PollUntilLimit) return pollUntilLimit(profile, drive, clock);
    return countFailedPolls(profile, drive, clock, sink);
}

bool checkWrite(const BehaviourProfile& profile, protocol::Transport& drive, Clock& clock, ProgressSink& sink,
                std::size_t slot, const package::ModuleDescriptor& module) {
    // Slots past the end of the writeChecked table are still checked; only a slot marked false
    // skips the command.
    if (slot < profile.writeChecked.size() && !profile.writeChecked[slot]) return true;
    pump(profile, sink);
    for (unsigned attempt = 1;; ++attempt) {
        std::uint32_t written = 0;
        const protocol::CommandOutcome outcome = protocol::getVerupResult(drive, profile.judging, &written);
        // Only an unaccepted reply is retried, up to writeCheckAttempts tries in all with a pause
        // between them. An accepted reply decides at once.
        if (!outcome.replyAccepted) {
            if (attempt >= profile.writeCheckAttempts) return false;
            clock.sleepMs(profile.writeCheckRetryPauseMs);
            continue;
        }
        // A drive-access error after the answer leaves the answer unproven.
        return outcome && written == module.checksum;
    }
}

RunFailure ModuleSequence::run(std::size_t slot, const package::ModuleDescriptor& module) {
    const bool knownSlot = slot < package::kSlotCount;
    // The highlight needs a slot inside the table and a nonzero step there.
    if (profile.highlightsSteps && knownSlot && profile.stepAtSlot[slot] != 0) {
        sink.highlightStep(profile.stepAtSlot[slot]);
    }
    sink.progress(ProgressCode::TransferBegins, slot);

    ModuleBytes data;
    // The source must supply at least dataSize bytes, no more than the padded length, and a
    // pointer whenever it has any bytes.
    if (!source.moduleBytes(slot, module, data) || data.length < module.dataSize ||
        data.length > package::paddedLength(module.dataSize) || (data.length && !data.data)) {
        return RunFailure::ModuleData;
    }
    // The file was validated earlier and may have changed since: only the bytes the table
    // vouches for go to the drive.
    if (!package::checksumMatches(module, package::moduleChecksum(data.data, module.dataSize))) {
        return RunFailure::ModuleData;
    }

    // Value-initialised, so any byte the record builder leaves alone goes out as zero.
    std::array<std::uint8_t, package::kDescriptorSize> record{};
    protocol::putFileStartRecord(profile.judging, module, record.data());
    if (!protocol::putFileStart(drive, record.data())) return RunFailure::PutFileStart;

    // Declared outside the loop so the pointer from chunkBytes stays valid through putFileData,
    // and the buffer is reused.
    std::vector<std::uint8_t> lastChunk;
    // The plan is built from dataSize, not from the source's length. Chunks may reach into
    // padding, which chunkBytes zero-fills.
    for (const Chunk& chunk : chunkPlan(profile.chunking, module.dataSize)) {
        pump(profile, sink);
        if (profile.pausesBeforeChunk) clock.sleepSeconds(txIntervalSeconds);
        if (!protocol::putFileData(drive, profile.judging, chunkBytes(data, chunk, lastChunk), chunk.length,
                                   chunk.blockNumber)) {
            return RunFailure::PutFileData;
        }
    }
    pump(profile, sink);
    if (!protocol::putFileEnd(drive)) return RunFailure::PutFileEnd;

    protocol::ReceivedFileRecord received;
    if (!protocol::getPutFileResult(drive, profile.judging, &received) ||
        !protocol::transferAccepted(module, received)) {
        return RunFailure::TransferCheck;
    }
    sink.progress(ProgressCode::Transferred, slot);
    sink.progress(ProgressCode::WriteBegins, slot);

    pump(profile, sink);
    if (!protocol::mtdWrite(drive, profile.judging)) return RunFailure::MtdWrite;
    sink.progress(ProgressCode::WriteAccepted, slot);

    // A slot outside the table gets no spinner.
    const int spinnerStep = knownSlot ? profile.spinnerStepAtSlot[slot] : 0;
    if (spinnerStep) sink.startSpinner(spinnerStep);
    const WriteWaitOutcome wait = waitForWrite(profile, drive, clock, sink);
    // The spinner stops whatever the wait's outcome, before that outcome is acted on.
    if (spinnerStep) sink.stopSpinner();
    if (wait != WriteWaitOutcome::Finished) return RunFailure::WriteWait;

    clock.sleepMs(profile.pauseAfterWriteMs);
    if (!checkWrite(profile, drive, clock, sink, slot, module)) return RunFailure::WriteCheck;
    // The bar advances only after the write check has passed.
    if (profile.showsProgressBar) sink.advanceProgressBar(progressIncrease);
    sink.progress(ProgressCode::Written, slot);
    return RunFailure::None;
}

}  // namespace kvr8::update
