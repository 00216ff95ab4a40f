/*
 * Tests the command functions through a fake transport that records each command block and data
 * phase and answers from scripted queues. Most tests run each command under both judgings, Windows
 * and Mac. These differ in how they accept the signature, status words and progress words, in
 * padding data phases and numbering blocks, and in whether an access error after a transfer
 * counts. They also differ in which SCSI statuses pass and in the start record they send. Commands
 * called without a judging take the one the transport reports.
 */
#include "protocol/command_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "package/byte_order.h"
#include "protocol/command_block.h"

namespace kvr8::protocol {
namespace {

// Records every command and answers with scripted results and reply bytes.
class RecordingTransport : public Transport {
public:
    // One recorded command: its block, the direction and length of its data phase, whether any
    // buffer came with it, and a copy of the bytes sent out.
    struct Sent {
        std::vector<std::uint8_t> cdb;
        Direction direction;
        std::size_t length;
        bool hadBuffer;
        std::vector<std::uint8_t> out;  // the data phase, for Out
    };

    TransportReply sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength, const DataPhase& data) override {
        Sent s{{cdb, cdb + cdbLength}, data.direction(), data.length(), data.bytes() != nullptr, {}};
        if (data.direction() == Direction::Out && data.bytes()) s.out.assign(data.bytes(), data.bytes() + data.length());
        sent.push_back(std::move(s));
        // Only a phase with room to fill takes a scripted reply; a reply shorter than the phase
        // fills just its own length and leaves the rest of the caller's buffer as it was.
        if (data.room() && !replies.empty()) {
            const auto& r = replies.front();
            std::memcpy(data.room(), r.data(), std::min(r.size(), data.length()));
            replies.pop_front();
        }
        // Once the command count reaches failFrom, the error stays set for every later command; a
        // value of 0 turns this off.
        if (failFrom && sent.size() >= failFrom) error = 14;
        // An empty results queue answers with a default-constructed reply, which the tests that
        // script no results expect to be accepted.
        if (results.empty()) return {};
        const TransportReply r = results.front();
        results.pop_front();
        return r;
    }

    std::int32_t errResult() const override { return error; }
    Judging sendingProgram() const override { return program; }

    void replyWord(std::uint32_t w) {
        std::vector<std::uint8_t> b(4);
        storeLE32(b.data(), w);
        replies.push_back(b);
    }

    std::vector<Sent> sent;
    std::deque<std::vector<std::uint8_t>> replies;
    std::deque<TransportReply> results;
    std::int32_t error = 0;
    std::size_t failFrom = 0;  // the access error appears with this command (1-based)
    // Mac unless a test sets it; commands called without a judging follow this value.
    Judging program = Judging::Mac;
};

// A completed request whose drive status is CHECK CONDITION.
TransportReply checkCondition() {
    TransportReply r;
    r.scsiStatus = kScsiStatusCheckCondition;
    return r;
}

// A request that did not complete, carrying the given result code.
TransportReply notCompleted(CommandResult code) {
    TransportReply r;
    r.code = code;
    return r;
}

std::vector<std::uint8_t> versionReply(const char* magic8) {
    std::vector<std::uint8_t> b(_Y6DRIVE_VERSION_INFO::kSize, 0);
    // Byte 0 becomes the record's first field (BootAreaNumber reads 1), and the eight bytes from
    // offset 4 are the signature field under test.
    b[0] = 1;
    std::memcpy(&b[4], magic8, 8);
    return b;
}

TEST(CommandSet, GetVersionInfoWithoutRecordSendsNothing) {
    for (const Judging j : {Judging::Windows, Judging::Mac}) {
        RecordingTransport t;
        EXPECT_FALSE(getVersionInfo(t, j, nullptr));
        EXPECT_TRUE(t.sent.empty());
    }
}

TEST(CommandSet, GetVersionInfoJudgesTheSignatureOnWindowsOnly) {
    struct Case {
        const char* magic;
        bool windows, mac;
    };
    // Windows takes the eight bytes only if the first seven are the six-character signature and a
    // NUL; the eighth is not examined, so \x7F passes. Mac accepts all four.
    const std::vector<Case> cases = {
        {"Y6DRV2\0\0", true, true},
        {"Y6DRV2\0\x7F", true, true},
        {"Y6DRV2!\0", false, true},
        {"Y6DRV\0\0\0", false, true},
    };
    for (const auto& c : cases) {
        for (const Judging j : {Judging::Windows, Judging::Mac}) {
            RecordingTransport t;
            t.replies.push_back(versionReply(c.magic));
            _Y6DRIVE_VERSION_INFO info;
            info.BootAreaNumber = 99;
            EXPECT_EQ(getVersionInfo(t, j, &info).accepted, j == Judging::Windows ? c.windows : c.mac);
            EXPECT_EQ(info.BootAreaNumber, 1u) << "filled even when the signature is wrong";
            ASSERT_EQ(t.sent.size(), 1u);
            EXPECT_EQ(t.sent[0].cdb, (std::vector<std::uint8_t>{0xE1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Y', '6', 'D', 'R',
                                                               'V', '2'}));
            EXPECT_EQ(t.sent[0].direction, Direction::In);
            EXPECT_EQ(t.sent[0].length, 336u);
        }
    }
}

TEST(CommandSet, OperateStatus) {
    struct Case {
        std::uint32_t status;
        bool windows, mac;
    };
    // Windows accepts any non-zero status word and Mac only 1; either way the word is written
    // back.
    const std::vector<Case> cases = {{0, false, false}, {1, true, true}, {2, true, false}, {0xFFFFFFFF, true, false}};
    for (const auto& c : cases) {
        for (const Judging j : {Judging::Windows, Judging::Mac}) {
            RecordingTransport t;
            t.replyWord(c.status);
            // Preset so the check below shows that the word was overwritten.
            std::uint32_t got = 12345;
            EXPECT_EQ(mtdWrite(t, j, &got).accepted, j == Judging::Windows ? c.windows : c.mac) << c.status;
            EXPECT_EQ(got, c.status);
            EXPECT_EQ(t.sent[0].cdb[0], 0xE6);
            EXPECT_EQ(t.sent[0].length, 4u);
        }
    }
}

TEST(CommandSet, TwoProgressReadings) {
    using P = WriteProgress;
    struct Case {
        std::uint32_t word;
        P windows, mac;
    };
    // Windows reads 1 as Finished, 3 as Writing and anything else as Failed. Mac reports Finished
    // in these cases exactly when the word's two 16-bit halves are equal, as with 0x00050005 or 0,
    // and Writing otherwise, as with 0x00640032 or 1.
    const std::vector<Case> cases = {
        {1, P::Finished, P::Writing},          {3, P::Writing, P::Writing},
        {2, P::Failed, P::Writing},            {0, P::Failed, P::Finished},
        {0x00050005, P::Failed, P::Finished},  {0x00640032, P::Failed, P::Writing},
        {0x00030003, P::Failed, P::Finished},  {0xFFFFFFFF, P::Failed, P::Finished},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readWriteProgress(Judging::Windows, c.word), c.windows) << std::hex << c.word;
        EXPECT_EQ(readWriteProgress(Judging::Mac, c.word), c.mac) << std::hex << c.word;
    }
}

TEST(CommandSet, WindowsPadsEachDataPhaseTo64KiB) {
    RecordingTransport t;
    const std::uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(putFileData(t, Judging::Windows, data, sizeof data, 0x0102));
    ASSERT_EQ(t.sent.size(), 1u);
    const auto& s = t.sent[0];
    // The 10 bytes fill the start of a 65536-byte phase whose rest is zero, and the block number
    // 0x0102 rides in the command block.
    EXPECT_EQ(s.length, 65536u);
    ASSERT_EQ(s.out.size(), 65536u);
    EXPECT_TRUE(std::equal(data, data + 10, s.out.begin()));
    EXPECT_TRUE(std::all_of(s.out.begin() + 10, s.out.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(blockNumberOf(s.cdb.data()), 0x0102u);
}

TEST(CommandSet, MacSendsTheChunkAsIsWithoutBlockNumber) {
    RecordingTransport t;
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    ASSERT_TRUE(putFileData(t, Judging::Mac, data, sizeof data, 7));
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0].out, std::vector<std::uint8_t>(data, data + 8));
    // Mac is given block number 7 but leaves it out of the block.
    EXPECT_EQ(blockNumberOf(t.sent[0].cdb.data()), 0u);
}

TEST(CommandSet, PutFileDataRefusesWhatItCannotSendWithoutSending) {
    for (const Judging j : {Judging::Windows, Judging::Mac}) {
        RecordingTransport t;
        // 65537 bytes exceed one 64 KiB phase for both programs.
        std::vector<std::uint8_t> data(65537, 1);
        EXPECT_FALSE(putFileData(t, j, data.data(), data.size(), 0));
        EXPECT_FALSE(putFileData(t, j, nullptr, 4, 0)) << "no data to read";
        EXPECT_TRUE(t.sent.empty());
    }
}

// A module one byte longer than 64 KiB, padded to 65540 and sent as each program chunks it.
TEST(CommandSet, ModuleOfOneByteMoreThan64KiB) {
    std::vector<std::uint8_t> module(65537, 0x11);
    module.back() = 0x99;
    std::vector<std::uint8_t> padded(65540, 0);
    std::copy(module.begin(), module.end(), padded.begin());
    for (const Judging j : {Judging::Windows, Judging::Mac}) {
        RecordingTransport t;
        // The 65540 bytes go as one 65536-byte chunk and one 4-byte chunk, numbered 0 and 1.
        for (std::size_t sent = 0, block = 0; sent < padded.size(); ++block) {
            const std::size_t chunk = std::min<std::size_t>(65536, padded.size() - sent);
            ASSERT_TRUE(putFileData(t, j, padded.data() + sent, chunk, block));
            sent += chunk;
        }
        ASSERT_EQ(t.sent.size(), 2u);
        const auto& second = t.sent[1];
        // Windows pads the 4-byte tail back to 65536 with the last module byte first; Mac sends
        // just the 4 bytes and no block number.
        if (j == Judging::Windows) {
            EXPECT_EQ(t.sent[0].length, 65536u);
            EXPECT_EQ(second.length, 65536u);
            EXPECT_EQ(blockNumberOf(t.sent[0].cdb.data()), 0u);
            EXPECT_EQ(blockNumberOf(second.cdb.data()), 1u);
            EXPECT_EQ(second.out[0], 0x99);
            EXPECT_TRUE(std::all_of(second.out.begin() + 1, second.out.end(), [](std::uint8_t b) { return b == 0; }));
        } else {
            EXPECT_EQ(t.sent[0].length, 65536u);
            EXPECT_EQ(second.length, 4u);
            EXPECT_EQ(second.out, (std::vector<std::uint8_t>{0x99, 0, 0, 0}));
            EXPECT_EQ(blockNumberOf(second.cdb.data()), 0u);
        }
    }
}

// After a successful transfer, an access error makes the Mac reading fail for the
// commands with a reply; the others go by their own result.
TEST(CommandSet, MacJudgingFailsOnAccessErrorAfterSuccess) {
    struct Case {
        const char* name;
        CommandOutcome (*call)(Transport&, Judging);
        bool checksAccessError;
    };
    const std::vector<Case> cases = {
        {"E1", [](Transport& t, Judging j) { _Y6DRIVE_VERSION_INFO i; return getVersionInfo(t, j, &i); }, true},
        {"E2", [](Transport& t, Judging j) { return setBootOS(t, 1, j); }, false},
        {"E3", [](Transport& t, Judging j) { return verupStart(t, j); }, false},
        {"E4/0", [](Transport& t, Judging j) { std::uint8_t r[544] = {}; return putFileStart(t, r, j); }, false},
        {"E4/1", [](Transport& t, Judging j) { std::uint8_t d[4] = {}; return putFileData(t, j, d, 4, 0); }, false},
        {"E4/2", [](Transport& t, Judging j) { return putFileEnd(t, j); }, false},
        {"E5", [](Transport& t, Judging j) { ReceivedFileRecord r; return getPutFileResult(t, j, &r); }, true},
        {"E6", [](Transport& t, Judging j) { return mtdWrite(t, j); }, true},
        {"E7", [](Transport& t, Judging j) { std::uint32_t w; return senseMtdWriteStatus(t, j, &w); }, true},
        {"E8", [](Transport& t, Judging j) { std::uint32_t w; return getVerupResult(t, j, &w); }, true},
        {"E9", [](Transport& t, Judging j) { return restart(t, j); }, false},
    };
    for (const auto& c : cases) {
        for (const Judging j : {Judging::Windows, Judging::Mac}) {
            RecordingTransport t;
            // One reply serves whichever command reads back: the signature passes E1's check, and
            // its first word, 1, passes E6.
            t.replies.push_back(versionReply("Y6DRV2\0\0"));  // its first word, 1, suits E6 too
            t.failFrom = 1;  // the transfer succeeds, the access object reports an error
            // Only a Mac judging of a command that reads a reply should fail; every other pairing
            // goes by the transfer's own result.
            const bool expected = !(j == Judging::Mac && c.checksAccessError);
            EXPECT_EQ(static_cast<bool>(c.call(t, j)), expected) << c.name << (j == Judging::Mac ? " mac" : " windows");
        }
    }
}

// A request that did not complete fails every command for both programs; CHECK CONDITION
// fails every command for macOS.
TEST(CommandSet, FailedTransportFailsEveryCommand) {
    struct Case {
        TransportReply reply;
        Judging judging;
    };
    const std::vector<Case> cases = {
        {checkCondition(), Judging::Mac},
        {notCompleted(-1), Judging::Windows},
        {notCompleted(-1), Judging::Mac},
        {notCompleted(14), Judging::Windows},
        {notCompleted(14), Judging::Mac},
    };
    for (const Case& c : cases) {
        RecordingTransport t;
        // One result is scripted for each of the three calls below.
        t.results = {c.reply, c.reply, c.reply};
        ReceivedFileRecord rec;
        rec.dataSize = 77;
        EXPECT_FALSE(getPutFileResult(t, c.judging, &rec));
        EXPECT_EQ(rec.dataSize, 77u) << "untouched on failure";
        EXPECT_FALSE(setBootOS(t, 0, c.judging));
        EXPECT_FALSE(restart(t, c.judging));
    }
}

// Windows takes a completed request whatever the drive's status, except CHECK CONDITION
// on a firmware block; macOS takes GOOD only. The reply's categories stay apart.
TEST(CommandSet, EachProgramJudgesTheDrivesStatus) {
    struct Case {
        std::uint8_t operation, subCommand;
        std::uint32_t status;
        bool windows, mac;
    };
    const std::vector<Case> cases = {
        {kOpSetBootOS, 1, kScsiStatusCheckCondition, true, false},
        {kOpVerupStart, 0, kScsiStatusCheckCondition, true, false},
        {kOpPutFile, kPutFileStart, kScsiStatusCheckCondition, true, false},
        {kOpPutFile, kPutFileData, kScsiStatusCheckCondition, false, false},
        {kOpPutFile, kPutFileEnd, kScsiStatusCheckCondition, true, false},
        {kOpSenseMtdWriteStatus, 0, kScsiStatusCheckCondition, true, false},
        {kOpPutFile, kPutFileData, 0x08, true, false},  // BUSY
        {kOpPutFile, kPutFileData, kScsiStatusGood, true, true},
    };
    for (const Case& c : cases) {
        for (const Judging j : {Judging::Windows, Judging::Mac}) {
            RecordingTransport t;
            TransportReply reply;
            reply.scsiStatus = c.status;
            // A sense key is set to show that the reply reaches the outcome unchanged, whether or
            // not it is accepted.
            reply.sense.SENSE_KEY = 5;
            t.results = {reply};
            const CommandOutcome outcome = sendVendorCommand(t, j, c.operation, c.subCommand);
            EXPECT_EQ(outcome.accepted, j == Judging::Windows ? c.windows : c.mac)
                << std::hex << int(c.operation) << "/" << int(c.subCommand) << " status " << c.status;
            // sent stays true even when the status is rejected, keeping the transfer apart from
            // the judgment.
            EXPECT_TRUE(outcome.sent);
            EXPECT_EQ(outcome.reply.scsiStatus, c.status);
            EXPECT_EQ(outcome.reply.sense.SENSE_KEY, 5);
        }
    }
}

// The commands that name no program are judged for the one the transport carries commands for.
TEST(CommandSet, CommandsWithoutAJudgingFollowTheTransportsProgram) {
    using Call = CommandOutcome (*)(Transport&);
    const std::vector<std::pair<const char*, Call>> calls = {
        {"E2", [](Transport& t) { return setBootOS(t, 1); }},
        {"E3", [](Transport& t) { return verupStart(t); }},
        {"E4/0", [](Transport& t) { std::uint8_t r[544] = {}; return putFileStart(t, r); }},
        {"E4/2", [](Transport& t) { return putFileEnd(t); }},
        {"E9", [](Transport& t) { return restart(t); }},
    };
    for (const auto& [name, call] : calls) {
        for (const Judging program : {Judging::Windows, Judging::Mac}) {
            RecordingTransport t;
            t.program = program;
            // CHECK CONDITION passes only under Windows judging, so the outcome shows which
            // judging was applied.
            t.results = {checkCondition()};
            EXPECT_EQ(static_cast<bool>(call(t)), program == Judging::Windows) << name;
        }
    }
}

TEST(CommandSet, NoDataCommandsSendNoBuffer) {
    // The default program is Mac and no results are scripted, so each command gets a default reply
    // and is accepted.
    RecordingTransport t;
    ASSERT_TRUE(setBootOS(t, 1));
    ASSERT_TRUE(verupStart(t));
    ASSERT_TRUE(putFileEnd(t));
    ASSERT_TRUE(restart(t));
    const std::vector<std::uint8_t> expectedOps = {0xE2, 0xE3, 0xE4, 0xE9};
    ASSERT_EQ(t.sent.size(), expectedOps.size());
    for (std::size_t i = 0; i < t.sent.size(); ++i) {
        EXPECT_EQ(t.sent[i].cdb[0], expectedOps[i]);
        EXPECT_EQ(t.sent[i].direction, Direction::None);
        EXPECT_EQ(t.sent[i].length, 0u);
        EXPECT_FALSE(t.sent[i].hadBuffer);
    }
    // Byte 1 holds setBootOS's argument and putFileEnd's sub-command 2.
    EXPECT_EQ(t.sent[0].cdb[1], 1);
    EXPECT_EQ(t.sent[2].cdb[1], 2);
}

TEST(CommandSet, ReceivedFileComparison) {
    struct Case {
        std::uint32_t size, checksum;
        bool accepted;
    };
    // Sent: 1000 bytes, checksum 0x1234. A drive that received other bytes is never told to
    // flash them, whichever program sent them.
    const std::vector<Case> cases = {
        {1000, 0x1234, true},
        {1000, 0x1235, false},
        {999, 0x1234, false},
        {1001, 0x1235, false},
        {1000, 0x00011234, false},
    };
    package::ModuleDescriptor sent;
    sent.dataSize = 1000;
    sent.checksum = 0x1234;
    for (const auto& c : cases) {
        ReceivedFileRecord got;
        got.dataSize = c.size;
        got.checksum = c.checksum;
        // Both the size and the full 32-bit checksum must match: 0x00011234 differs from 0x1234
        // only in its high bits and is still rejected.
        EXPECT_EQ(transferAccepted(sent, got), c.accepted) << c.size << " " << c.checksum;
    }
}

TEST(CommandSet, PutFileStartRecordPerProgram) {
    package::ModuleDescriptor d;
    d.number = 5;
    d.dataOffset = 0x1330;
    d.dataSize = 0x10000;
    d.checksum = 0xABCD;
    d.setVersionText("V1.2");
    d.remainder.fill(0x5A);
    std::uint8_t windows[544], mac[544];
    // Windows sends the descriptor exactly as encoded from the file. Mac keeps the number, size,
    // checksum and bytes 16 to 31, writes offset 0 and zeroes everything from byte 32 on, so the
    // 0x5A remainder is not in the Mac record.
    putFileStartRecord(Judging::Windows, d, windows);
    putFileStartRecord(Judging::Mac, d, mac);
    std::uint8_t file[544];
    d.encode(file);
    EXPECT_EQ(0, std::memcmp(windows, file, 544));
    EXPECT_EQ(loadLE32(mac + 0), 5u);
    EXPECT_EQ(loadLE32(mac + 4), 0u);
    EXPECT_EQ(loadLE32(mac + 8), 0x10000u);
    EXPECT_EQ(loadLE32(mac + 12), 0xABCDu);
    EXPECT_EQ(0, std::memcmp(mac + 16, file + 16, 16));
    EXPECT_TRUE(std::all_of(mac + 32, mac + 544, [](std::uint8_t b) { return b == 0; }));

    RecordingTransport t;
    // putFileStart sends the 544-byte record unchanged as an Out phase.
    ASSERT_TRUE(putFileStart(t, windows));
    EXPECT_EQ(t.sent[0].length, 544u);
    EXPECT_EQ(t.sent[0].direction, Direction::Out);
    EXPECT_EQ(0, std::memcmp(t.sent[0].out.data(), file, 544));
}

}  // namespace
}  // namespace kvr8::protocol
