/*
 * Holds the two behaviour profiles as constant tables, indexed by slot where a field is per slot,
 * and derives the list of chunks a module is sent in. chunkPlan pads the data size and cuts it by
 * the profile's chunk rule.
 */
#include "update/profile.h"

#include <algorithm>

namespace kvr8::update {

namespace {
// One chunk never exceeds one data phase.
constexpr std::uint32_t kChunkSize = static_cast<std::uint32_t>(protocol::kMaxDataPhase);
}

const BehaviourProfile kWindowsProfile = {
    protocol::Judging::Windows,
    /*highlightsSteps=*/false,
    /*stepAtSlot=*/{0, 0, 0, 2, 0, 0, 0, 3, 4},
    /*stepBeforeVerupStart=*/0,
    /*spinnerStepAtSlot=*/{0, 0, 0, 0, 0, 0, 0, 0, 0},
    ChunkRule::NumberedBlocks,
    /*pausesBeforeChunk=*/false,
    {WriteWaitRule::PollUntilLimit, /*firstPauseMs=*/1000, /*pauseMs=*/1000, /*limitMs=*/360000,
     /*failedPollsInARow=*/1},
    /*pauseAfterWriteMs=*/5000,
    /*writeChecked=*/{true, true, true, false, false, true, true, true, true},
    /*writeCheckAttempts=*/1,
    /*writeCheckRetryPauseMs=*/0,
    /*pumpsSession=*/false,
    /*showsProgressBar=*/false,
};

const BehaviourProfile kMacProfile = {
    protocol::Judging::Mac,
    /*highlightsSteps=*/true,
    /*stepAtSlot=*/{0, 0, 0, 0, 0, 3, 3, 3, 4},
    /*stepBeforeVerupStart=*/2,
    /*spinnerStepAtSlot=*/{2, 2, 2, 2, 2, 3, 3, 3, 4},
    ChunkRule::ExactChunks,
    /*pausesBeforeChunk=*/true,
    {WriteWaitRule::CountFailedPolls, /*firstPauseMs=*/2000, /*pauseMs=*/2000, /*limitMs=*/420000,
     /*failedPollsInARow=*/5},
    /*pauseAfterWriteMs=*/0,
    /*writeChecked=*/{true, true, true, true, true, true, true, true, true},
    /*writeCheckAttempts=*/3,
    /*writeCheckRetryPauseMs=*/2000,
    /*pumpsSession=*/true,
    /*showsProgressBar=*/true,
};

std::vector<Chunk> chunkPlan(ChunkRule rule, std::uint32_t dataSize) {
    const std::uint64_t padded = package::paddedLength(dataSize);
    std::vector<Chunk> chunks;
    std::uint64_t sent = 0;
    // Blocks cover the whole padded length. With phases of 65536 and a padded length of 150000,
    // this gives 65536, 65536 and 18928 bytes at offsets 0, 65536 and 131072, numbered 0, 1 and 2.
    if (rule == ChunkRule::NumberedBlocks) {
        for (std::uint64_t block = 0; sent < padded; ++block) {
            const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkSize, padded - sent));
            chunks.push_back({sent, length, block});
            sent += length;
        }
        return chunks;
    }
    // The loop runs only while data remains, so a data size of 0 yields no chunks. For a data size
    // of 70000, the first chunk is 65536; then 65536 plus 65536 passes 70000, so the second chunk
    // takes everything up to the padded length.
    const std::uint64_t c = dataSize >= kChunkSize ? kChunkSize : padded;
    while (sent < dataSize) {
        const std::uint64_t length = sent + c > dataSize ? padded - sent : c;
        chunks.push_back({sent, static_cast<std::uint32_t>(length), 0});
        sent += length;
    }
    return chunks;
}

}  // namespace kvr8::update
