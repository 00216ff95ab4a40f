/*
 * Tests for the per-module update steps: how a module is cut into data chunks, how the write is
 * waited for, how the written module is checked, and how a whole module sequence ends. Each case
 * builds a Bench, which holds an emulated drive already in its version-up OS, a one-module package
 * and a recording sink on a manual clock. The case then runs one step or the whole sequence and
 * compares the drive's command trace and timestamps with expected lists. Timings are exact because
 * every command takes 1 ms of virtual time and transfers cost nothing.
 */
#include "update/module_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "package/memory_file_system.h"
#include "package/mac_file_reader.h"
#include "protocol/command_set.h"
#include "tests/package/package_fixture.h"
#include "tests/update/update_fixture.h"

namespace kvr8::update {
namespace {

using emulator::DriveConfig;
using emulator::DriveEmulator;
using emulator::ProgressReading;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using test::kMs;
using test::kSec;
// Default slot. It is checked by both profiles, unlike slots 3 and 4, which the Windows check
// skips (see WriteCheck).
constexpr std::size_t kSlot = 7;

// A drive in its version-up OS whose every command takes exactly 1 ms, an update data
// file with one module, and the program's transport and sink.
struct Bench {
    // Members are constructed in declaration order. The transport needs drive and clock, and
    // module is decoded from file, so those members must stay declared above the ones that use
    // them.
    ManualClock clock;
    DriveEmulator drive;
    emulator::EmulatorTransport transport;
    test::RecordingSink sink{clock};
    std::shared_ptr<const std::vector<std::uint8_t>> file;
    package::ModuleDescriptor module;
    BufferModuleSource source;

    // Transfers take no time, and every write finishes 2.5 s after MtdWrite whatever its size. The
    // drive reports progress the way the profile's judging expects.
    static DriveConfig config(const BehaviourProfile& profile) {
        DriveConfig c;
        c.runningOs = protocol::kBootOsVersionUp;
        c.transferUsPerMiB = 0;
        c.writeBaseUs = 2500 * kMs;
        c.writeUsPerMiB = 0;
        c.progressReading = profile.judging == protocol::Judging::Mac ? ProgressReading::Mac : ProgressReading::Windows;
        return c;
    }

    // The transport only latches its first error under Mac judging. A Windows bench never latches,
    // even when keepsFirstError is true.
    Bench(const BehaviourProfile& profile, std::uint32_t size, std::size_t slot = kSlot, bool keepsFirstError = true)
        : drive(config(profile)),
          transport(drive, clock, keepsFirstError && profile.judging == protocol::Judging::Mac),
          file(std::make_shared<const std::vector<std::uint8_t>>(
              package::test::makePackage({{slot, package::test::patternBytes(size, 77), "3.10"}}))),
          module(package::decodeTable(file->data())[slot]),
          source(file) {}

    // Transfers the module and starts its write, as the sequence would, then forgets the trace.
    void startWrite(const BehaviourProfile& profile) {
        // The buffer is zero-filled at the padded length before the module bytes are copied in, so
        // any padding sent is zero.
        std::vector<std::uint8_t> data(package::paddedLength(module.dataSize), 0);
        const std::uint8_t* inFile = nullptr;
        // ASSERT_TRUE in a void helper only returns from the helper. The calling test carries on,
        // but it is already marked failed.
        ASSERT_TRUE(package::moduleData(*file, module, inFile));
        std::copy(inFile, inFile + module.dataSize, data.begin());
        std::array<std::uint8_t, package::kDescriptorSize> record{};
        protocol::putFileStartRecord(profile.judging, module, record.data());
        ASSERT_TRUE(protocol::verupStart(transport));
        ASSERT_TRUE(protocol::putFileStart(transport, record.data()));
        for (const Chunk& c : chunkPlan(profile.chunking, module.dataSize))
            ASSERT_TRUE(protocol::putFileData(transport, profile.judging, data.data() + c.offset, c.length, c.blockNumber));
        ASSERT_TRUE(protocol::putFileEnd(transport));
        ASSERT_TRUE(protocol::mtdWrite(transport, profile.judging));
        // Only the trace is cleared; the clock keeps running. Later assertions therefore measure
        // times relative to a start captured after this call.
        drive.clearTrace();
    }

    // Waiting 3 s is past the 2.5 s write time. advanceTo lets the drive finish the write before
    // the check is tested.
    void finishWrite(const BehaviourProfile& profile) {
        startWrite(profile);
        clock.advanceUs(3 * kSec);
        drive.advanceTo(clock.nowUs());
        ASSERT_EQ(drive.writesFinished(), 1u);
    }
};

// Evenly spaced timestamps. For example, spaced(1000, 1001, 3) gives {1000, 2001, 3002}.
std::vector<std::uint64_t> spaced(std::uint64_t firstUs, std::uint64_t stepUs, std::size_t count) {
    std::vector<std::uint64_t> out;
    for (std::size_t k = 0; k < count; ++k) out.push_back(firstUs + k * stepUs);
    return out;
}

// Shifts absolute trace times so that they count from originUs.
std::vector<std::uint64_t> relative(std::vector<std::uint64_t> times, std::uint64_t originUs) {
    for (auto& t : times) t -= originUs;
    return times;
}

TEST(Chunking, CommandSequenceOfEachProgram) {
    struct Case {
        const BehaviourProfile* profile;
        std::uint32_t size;
        std::vector<std::string> data;
    };
    const std::vector<Case> cases = {
        {&kWindowsProfile, 5, {"E4/1 65536 #0"}},
        {&kWindowsProfile, 65536, {"E4/1 65536 #0"}},
        {&kWindowsProfile, 65537, {"E4/1 65536 #0", "E4/1 65536 #1"}},
        {&kMacProfile, 5, {"E4/1 8 #0"}},
        {&kMacProfile, 65536, {"E4/1 65536 #0"}},
        {&kMacProfile, 65537, {"E4/1 65536 #0", "E4/1 4 #0"}},
    };
    for (const auto& c : cases) {
        // The profile is identified by pointer, so it must be one of the two global profile
        // objects.
        const bool mac = c.profile == &kMacProfile;
        Bench b(*c.profile, c.size);
        // The 0.25 matches the 250 ms pause the timing check below expects before each Mac chunk.
        ModuleSequence sequence{*c.profile, b.transport, b.source, b.sink, b.clock, 0.25, 50};
        ASSERT_EQ(sequence.run(kSlot, b.module), RunFailure::None) << c.size;

        std::vector<std::string> expected = {"E4/0"};
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        for (const char* rest : {"E4/2", "E5", "E6", "E8"}) expected.push_back(rest);
        std::vector<std::string> sent;
        // Write-status polls (E7) are dropped because how many there are depends on the wait, not
        // on the chunking.
        for (const auto& command : test::commandsOf(b.drive))
            if (command != "E7") sent.push_back(command);
        EXPECT_EQ(sent, expected) << c.size << (mac ? " mac" : " windows");

        // The padding is zero: the data phases sum to the module's checksum, and the drive
        // wrote what the file holds.
        std::uint32_t sum = 0;
        // The per-phase data sums are totalled across all PutFile data commands. Their low 16 bits
        // must equal the descriptor checksum, which only holds if the padding added nothing.
        std::vector<std::uint64_t> dataTimes;
        for (const auto& e : b.drive.trace()) {
            if (e.operation() == protocol::kOpPutFile && e.subCommand() == protocol::kPutFileData) {
                sum += e.dataSum;
                dataTimes.push_back(e.timeUs);
            }
        }
        EXPECT_EQ(sum & 0xFFFF, b.module.checksum) << c.size;
        EXPECT_EQ(b.drive.flashModule(kSlot).checksum, b.module.checksum) << c.size;
        EXPECT_EQ(b.drive.flashModule(kSlot).version, "3.10");

        // macOS pauses txInterval before every chunk and pumps at the top of every round.
        const std::uint64_t afterStart = 1 * kMs;
        // On Mac each chunk round costs a 250 ms pause plus the 1 ms command; Windows sends back
        // to back. For example, Mac with size 65537 puts the data commands at 251 ms and 502 ms.
        const std::uint64_t step = mac ? 250 * kMs + kMs : kMs;
        EXPECT_EQ(dataTimes, spaced(afterStart + (mac ? 250 * kMs : 0), step, c.data.size())) << c.size;

        std::vector<Chunk> plan;
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < c.data.size(); ++i) {
            // The length starts at offset 5 of "E4/1 65536 #0", and stoul stops at the following
            // space.
            const auto length = static_cast<std::uint32_t>(std::stoul(c.data[i].substr(5)));
            // Windows always sends 65536 bytes but counts only what remains of the padded size.
            // For size 65537, padded to 65540, the second block uses min(65536, 65540 − 65536) = 4
            // bytes, numbered 1. Mac sends exact lengths, with every block numbered 0.
            const std::uint32_t used =
                mac ? length : std::min<std::uint32_t>(length, package::paddedLength(c.size) - offset);
            plan.push_back({offset, used, mac ? 0 : i});
            offset += used;
        }
        EXPECT_EQ(chunkPlan(c.profile->chunking, c.size), plan) << c.size;
    }
}

TEST(Chunking, PlanTable) {
    struct Case {
        ChunkRule rule;
        std::uint32_t size;
        std::vector<Chunk> plan;
    };
    // A zero size gives no chunks under either rule. The last chunk covers the padded remainder:
    // 131073 pads to 131076, leaving 4 bytes. NumberedBlocks counts 0, 1, 2…, while ExactChunks
    // numbers every chunk 0.
    const std::vector<Case> cases = {
        {ChunkRule::NumberedBlocks, 0, {}},
        {ChunkRule::ExactChunks, 0, {}},
        {ChunkRule::NumberedBlocks, 5, {{0, 8, 0}}},
        {ChunkRule::NumberedBlocks, 131072, {{0, 65536, 0}, {65536, 65536, 1}}},
        {ChunkRule::NumberedBlocks, 131073, {{0, 65536, 0}, {65536, 65536, 1}, {131072, 4, 2}}},
        {ChunkRule::ExactChunks, 65535, {{0, 65536, 0}}},
        {ChunkRule::ExactChunks, 131071, {{0, 65536, 0}, {65536, 65536, 0}}},
        {ChunkRule::ExactChunks, 131073, {{0, 65536, 0}, {65536, 65536, 0}, {131072, 4, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(chunkPlan(c.rule, c.size), c.plan) << c.size;
}

TEST(WriteWait, TimingAndVerdicts) {
    struct Case {
        const char* name;
        const BehaviourProfile* profile;
        const char* faults;
        bool keepsFirstError;
        WriteWaitOutcome outcome;
        std::size_t polls;
        std::uint64_t endsAtUs;  // after the wait began: the end of the last poll, or the give-up
    };
    // Windows: first poll after 1000 ms, then 1000 ms after each 1 ms poll. macOS: a 2 s
    // pause before each poll. The write takes 2.5 s from MtdWrite.
    const std::uint64_t winPoll = 1001 * kMs, macPoll = 2001 * kMs;
    // Both profiles treat the same readings differently. Equal halves fail on Windows and finish
    // on Mac, and a reading of 2 fails on Windows. On Mac a failure only ends the wait after five
    // failed polls in a row, and an answer resets that count. The Windows timeout ends 1000 ms
    // after the 359th poll; the Mac timeout ends after the 210th round.
    const std::vector<Case> cases = {
        {"windows writes", &kWindowsProfile, "", false, WriteWaitOutcome::Finished, 3, 3 * winPoll},
        {"windows word 2", &kWindowsProfile, "E7#1:progress=2", false, WriteWaitOutcome::Failed, 1, winPoll},
        {"windows halves equal", &kWindowsProfile, "E7#1:progress=0x00050005", false, WriteWaitOutcome::Failed, 1,
         winPoll},
        {"windows failed poll", &kWindowsProfile, "E7#2:fail", false, WriteWaitOutcome::Failed, 2,
         2 * winPoll},
        {"windows never ends", &kWindowsProfile, "E7#1:stick", false, WriteWaitOutcome::TimedOut, 359,
         1000 * kMs + 359 * winPoll},
        {"mac writes", &kMacProfile, "", true, WriteWaitOutcome::Finished, 2, 2 * macPoll},
        {"mac halves equal", &kMacProfile, "E7#1:progress=0x00050005", true, WriteWaitOutcome::Finished, 1,
         macPoll},
        {"mac word 1 is still writing", &kMacProfile, "E7#1:progress=1", true, WriteWaitOutcome::Finished, 2,
         2 * macPoll},
        {"mac first failure latched", &kMacProfile, "E7#1:fail", true, WriteWaitOutcome::Failed, 5,
         5 * macPoll},
        {"mac four failures then an answer", &kMacProfile, "E7#1:fail E7#2:fail E7#3:fail E7#4:fail", false,
         WriteWaitOutcome::Finished, 5, 5 * macPoll},
        {"mac five failures in a row", &kMacProfile, "E7#1:fail E7#2:fail E7#3:fail E7#4:fail E7#5:fail", false,
         WriteWaitOutcome::Failed, 5, 5 * macPoll},
        {"mac count restarts after an answer", &kMacProfile,
         "E7#1:fail E7#2:fail E7#3:fail E7#4:fail E7#5:progress=1 E7#6:fail E7#7:fail E7#8:fail E7#9:fail", false,
         WriteWaitOutcome::Finished, 10, 10 * macPoll},
        {"mac never ends", &kMacProfile, "E7#1:stick", true, WriteWaitOutcome::TimedOut, 210,
         210 * macPoll},
    };
    for (const auto& c : cases) {
        Bench b(*c.profile, 64, kSlot, c.keepsFirstError);
        b.startWrite(*c.profile);
        if (*c.faults) {
            ASSERT_EQ(b.drive.injectFaults(c.faults), "") << c.name;
        }
        // The wait's start. All poll and pump times below are taken relative to it.
        const std::uint64_t w = b.clock.nowUs();
        EXPECT_EQ(waitForWrite(*c.profile, b.transport, b.clock, b.sink), c.outcome) << c.name;

        const bool mac = c.profile == &kMacProfile;
        const auto polls = relative(test::timesOf(b.drive, protocol::kOpSenseMtdWriteStatus), w);
        EXPECT_EQ(polls, spaced(mac ? 2000 * kMs : 1000 * kMs, mac ? macPoll : winPoll, c.polls)) << c.name;
        EXPECT_EQ(b.clock.nowUs() - w, c.endsAtUs) << c.name;
        // Mac pumps at the top of every round. A timed-out wait pumps once more at the moment it
        // gives up.
        if (mac) {
            std::vector<std::uint64_t> pumps = spaced(0, macPoll, c.polls);
            if (c.outcome == WriteWaitOutcome::TimedOut) pumps.push_back(c.polls * macPoll);
            EXPECT_EQ(relative(b.sink.pumpTimesUs, w), pumps) << c.name;
        } else {
            // The Windows wait never pumps the sink.
            EXPECT_EQ(b.sink.pumps, 0) << c.name;
        }
    }
}

TEST(WriteCheck, Rules) {
    struct Case {
        const char* name;
        const BehaviourProfile* profile;
        std::size_t slot;
        const char* faults;
        bool keepsFirstError;
        bool passes;
        std::vector<std::uint64_t> attemptsAtUs;  // after the check began
    };
    // A Mac retry comes 2000 ms after the previous try, plus that try's 1 ms.
    const std::uint64_t retry = 2001 * kMs;
    // The "#*" faults hit every E8. Windows sends none for slots 3 and 4 and passes them, while
    // Mac checks slot 3. Mac makes up to three tries, and a latched first failure makes its retry
    // fail as well.
    const std::vector<Case> cases = {
        {"windows match", &kWindowsProfile, 7, "", false, true, {0}},
        {"windows differs", &kWindowsProfile, 7, "E8#1:checksum", false, false, {0}},
        {"windows fails once", &kWindowsProfile, 7, "E8#1:fail", false, false, {0}},
        {"windows DTB1 unchecked", &kWindowsProfile, 3, "E8#*:fail", false, true, {}},
        {"windows DTB2 unchecked", &kWindowsProfile, 4, "E8#*:checksum", false, true, {}},
        {"mac match", &kMacProfile, 7, "", true, true, {0}},
        {"mac DTB1 checked", &kMacProfile, 3, "E8#1:checksum", true, false, {0}},
        {"mac differs", &kMacProfile, 7, "E8#1:checksum", true, false, {0}},
        {"mac retry after a latched failure", &kMacProfile, 7, "E8#1:fail", true, false, {0, retry}},
        {"mac second try answers", &kMacProfile, 7, "E8#1:fail", false, true, {0, retry}},
        {"mac third try answers", &kMacProfile, 7, "E8#1:fail E8#2:fail", false, true, {0, retry, 2 * retry}},
        {"mac three failures", &kMacProfile, 7, "E8#*:fail", false, false, {0, retry, 2 * retry}},
    };
    for (const auto& c : cases) {
        Bench b(*c.profile, 64, c.slot, c.keepsFirstError);
        b.finishWrite(*c.profile);
        if (*c.faults) {
            ASSERT_EQ(b.drive.injectFaults(c.faults), "") << c.name;
        }
        const std::uint64_t start = b.clock.nowUs();
        EXPECT_EQ(checkWrite(*c.profile, b.transport, b.clock, b.sink, c.slot, b.module), c.passes) << c.name;
        EXPECT_EQ(relative(test::timesOf(b.drive, protocol::kOpGetVerupResult), start), c.attemptsAtUs) << c.name;
    }
}

TEST(ModuleSequence, FailureEndsTheSequenceAtOnce) {
    struct Case {
        const char* faults;
        RunFailure windows, mac;
        const char* lastCommand;
    };
    // Only the MtdWrite status and the wait readings split the profiles. Status 2 is accepted on
    // Windows but rejected on Mac, and progress 2 fails the Windows wait but not the Mac one.
    const std::vector<Case> cases = {
        {"E4/0#1:fail", RunFailure::PutFileStart, RunFailure::PutFileStart, "E4/0"},
        {"E4/1#1:fail", RunFailure::PutFileData, RunFailure::PutFileData, "E4/1"},
        {"E4/2#1:fail", RunFailure::PutFileEnd, RunFailure::PutFileEnd, "E4/2"},
        {"E5#1:fail", RunFailure::TransferCheck, RunFailure::TransferCheck, "E5"},
        {"E5#1:size", RunFailure::TransferCheck, RunFailure::TransferCheck, "E5"},
        {"E5#1:checksum", RunFailure::TransferCheck, RunFailure::TransferCheck, "E5"},
        {"E6#1:fail", RunFailure::MtdWrite, RunFailure::MtdWrite, "E6"},
        {"E6#1:status=0", RunFailure::MtdWrite, RunFailure::MtdWrite, "E6"},
        {"E6#1:status=2", RunFailure::None, RunFailure::MtdWrite, "E6"},
        {"E7#1:progress=2", RunFailure::WriteWait, RunFailure::None, "E7"},
        {"E8#1:checksum", RunFailure::WriteCheck, RunFailure::WriteCheck, "E8"},
    };
    for (const auto* profile : {&kWindowsProfile, &kMacProfile}) {
        const bool mac = profile == &kMacProfile;
        for (const auto& c : cases) {
            Bench b(*profile, 100);
            ASSERT_EQ(b.drive.injectFaults(c.faults), "");
            // A 1 ms transmit interval keeps the Mac runs short. It does not change which command
            // fails.
            ModuleSequence sequence{*profile, b.transport, b.source, b.sink, b.clock, 0.001, 100};
            const RunFailure expected = mac ? c.mac : c.windows;
            EXPECT_EQ(sequence.run(kSlot, b.module), expected) << c.faults << (mac ? " mac" : " windows");
            if (expected != RunFailure::None) {
                auto sent = test::commandsOf(b.drive);
                // Only the prefix is compared, because data commands carry a length and block
                // number after "E4/1".
                EXPECT_EQ(sent.back().substr(0, std::string(c.lastCommand).size()), c.lastCommand) << c.faults;
            }
        }
    }
}

TEST(ModuleSequence, UnreadableModuleSendsNothing) {
    for (const auto* profile : {&kWindowsProfile, &kMacProfile}) {
        Bench b(*profile, 100);
        package::ModuleDescriptor beyond = b.module;
        // Placing the data at the file's end leaves no module bytes to read, so the sequence stops
        // before even the start command.
        beyond.dataOffset = static_cast<std::uint32_t>(b.file->size());  // past the end of the file
        ModuleSequence sequence{*profile, b.transport, b.source, b.sink, b.clock};
        EXPECT_EQ(sequence.run(kSlot, beyond), RunFailure::ModuleData);
        EXPECT_TRUE(b.drive.trace().empty());
    }
}

// The file on disk may change between its validation and the transfer: bytes that no
// longer sum to the descriptor's checksum never reach the drive, in any slot.
TEST(ModuleSequence, DataChangedSinceValidationSendsNothing) {
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&, const package::ModuleDescriptor&)> change;
    };
    // Each change leaves the descriptor's checksum wrong for the data. In the swap case the swap
    // alone would keep the sum, so the added 1 is what makes the two differ.
    const std::vector<Case> cases = {
        {"one byte flipped", [](auto& f, const auto& m) { f[m.dataOffset + 3] ^= 0x5A; }},
        {"last byte changed", [](auto& f, const auto& m) { f[m.dataOffset + m.dataSize - 1] += 1; }},
        {"bytes swapped (same sum elsewhere)",
         [](auto& f, const auto& m) { std::swap(f[m.dataOffset], f[m.dataOffset + 1]); f[m.dataOffset] += 1; }},
        {"module zeroed", [](auto& f, const auto& m) {
             std::fill(f.begin() + m.dataOffset, f.begin() + m.dataOffset + m.dataSize, 0);
         }},
    };
    for (const auto* profile : {&kWindowsProfile, &kMacProfile}) {
        for (const auto& c : cases) {
            Bench b(*profile, 1000);
            // The bench's descriptor still describes the unchanged file, so its checksum is the
            // one the altered bytes are tested against.
            auto changed = *b.file;
            c.change(changed, b.module);
            package::MemoryFileSystem fs;
            fs.put("C:\\pkg\\update.vdt", changed);
            FileModuleSource fromDisk(fs, "C:\\pkg\\update.vdt");
            BufferModuleSource fromBuffer(std::make_shared<const std::vector<std::uint8_t>>(changed));
            // The altered bytes are offered both as a file read through the in-memory file system
            // and as a shared buffer. The trace is cleared between the two, so each source is
            // judged on its own.
            for (ModuleSource* source : {static_cast<ModuleSource*>(&fromDisk), static_cast<ModuleSource*>(&fromBuffer)}) {
                b.drive.clearTrace();
                ModuleSequence sequence{*profile, b.transport, *source, b.sink, b.clock};
                EXPECT_EQ(sequence.run(kSlot, b.module), RunFailure::ModuleData) << c.name;
                EXPECT_TRUE(b.drive.trace().empty()) << c.name;
            }
        }
    }
}

TEST(ModuleSequence, WindowsReportsAndMacShows) {
    {
        Bench b(kWindowsProfile, 100);
        ModuleSequence sequence{kWindowsProfile, b.transport, b.source, b.sink, b.clock};
        ASSERT_EQ(sequence.run(kSlot, b.module), RunFailure::None);
        // Windows reports codes tagged with the slot. Mac, below, shows steps, spinners and the
        // bar instead.
        const auto atSlot = [](ProgressCode code) {
            return test::RecordingSink::Code{static_cast<int>(code), static_cast<int>(kSlot)};
        };
        EXPECT_THAT(b.sink.codes,
                    ElementsAre(atSlot(ProgressCode::TransferBegins), atSlot(ProgressCode::Transferred),
                                atSlot(ProgressCode::WriteBegins), atSlot(ProgressCode::WriteAccepted),
                                atSlot(ProgressCode::Written)));
        EXPECT_TRUE(b.sink.events.empty());
        // 5000 ms after the write was seen finished comes the check.
        const auto polls = test::timesOf(b.drive, protocol::kOpSenseMtdWriteStatus);
        // Windows waits 5000 ms after seeing the write finish, and the check then takes 1 ms.
        EXPECT_EQ(test::timesOf(b.drive, protocol::kOpGetVerupResult).front(), polls.back() + 5001 * kMs);
    }
    for (std::size_t slot : {0u, 5u, 8u}) {
        Bench b(kMacProfile, 100, slot);
        ModuleSequence sequence{kMacProfile, b.transport, b.source, b.sink, b.clock, 0.001, 33};
        ASSERT_EQ(sequence.run(slot, b.module), RunFailure::None);
        std::vector<std::string> expected;
        if (slot == 5) expected.push_back("step 3");
        if (slot == 8) expected.push_back("step 4");
        // The spinner's step depends on the slot: 2 for slot 0, 3 for slot 5 and 4 for slot 8.
        // Only slots 5 and 8 highlight a step first.
        expected.push_back("spinner " + std::to_string(slot == 0 ? 2 : slot == 5 ? 3 : 4));
        expected.push_back("spinner off");
        // The bar grows by the sequence's last constructor argument, 33 here.
        expected.push_back("bar 33");
        EXPECT_EQ(b.sink.events, expected) << slot;
        // Pumps: one per chunk round, after the loop, before MtdWrite, two write rounds, before the check.
        EXPECT_EQ(b.sink.pumps, 6) << slot;
        // On Mac the check follows the last poll with no pause, only that poll's 1 ms.
        EXPECT_EQ(test::timesOf(b.drive, protocol::kOpGetVerupResult).front(),
                  test::timesOf(b.drive, protocol::kOpSenseMtdWriteStatus).back() + kMs);
    }
}

}  // namespace
}  // namespace kvr8::update
