/*
 * Sends each vendor command through sendVendorCommand, which builds the block, passes it to the
 * transport, records the access error and judges the reply for the Judging given. Commands that
 * read a reply go through withAccessChecked, which can only lower accepted and never
 * replyAccepted. Some of these commands then refine accepted from the reply's content. Callers
 * either pass a Judging or let judgingFor take the transport's own program.
 */
#include "protocol/command_set.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "package/byte_order.h"
#include "protocol/command_block.h"

namespace kvr8::protocol {

namespace {

// The reading a command is judged by: the caller's, or the transport's own program's.
Judging judgingFor(const Transport& t, std::optional<Judging> j) { return j ? *j : t.sendingProgram(); }

// The commands with a reply to read: macOS also wants no access error after the call.
CommandOutcome withAccessChecked(Judging j, CommandOutcome outcome) {
    // Only accepted is lowered, so replyAccepted still shows how the reply alone was judged.
    if (j == Judging::Mac && outcome.accessError != 0) outcome.accepted = false;
    return outcome;
}

CommandOutcome readWord(Transport& t, Judging j, std::uint8_t operation, std::uint32_t* word) {
    std::array<std::uint8_t, kStatusWordSize> reply{};
    CommandOutcome outcome =
        withAccessChecked(j, sendVendorCommand(t, j, operation, 0, DataPhase::in(reply.data(), reply.size())));
    // The word is written only when the command was accepted, so a caller's initial value survives
    // a failure.
    if (outcome && word) *word = loadLE32(reply.data());
    return outcome;
}

}  // namespace

bool acceptsReply(Judging j, std::uint8_t operation, std::uint8_t subCommand, const TransportReply& reply) {
    if (!reply.completed()) return false;
    if (j == Judging::Mac) return reply.good();
    // Windows accepts any completed reply, even one with a status other than GOOD, except CHECK
    // CONDITION on 0xE4/1.
    return !(reply.checkCondition() && operation == kOpPutFile && subCommand == kPutFileData);
}

CommandOutcome sendVendorCommand(Transport& t, Judging j, std::uint8_t operation, std::uint8_t subCommand,
                                 const DataPhase& data, std::uint64_t blockNumber) {
    const VendorBlock block = makeVendorBlock(operation, subCommand, blockNumber);
    CommandOutcome outcome;
    outcome.sent = true;
    outcome.reply = t.sendSCSICommand(block.data(), block.size(), data);
    outcome.accessError = t.errResult();
    outcome.replyAccepted = acceptsReply(j, operation, subCommand, outcome.reply);
    outcome.accepted = outcome.replyAccepted;
    return outcome;
}

CommandOutcome getVersionInfo(Transport& t, Judging j, _Y6DRIVE_VERSION_INFO* record) {
    // A null record refuses the command with sent still false, so nothing reaches the drive.
    if (!record) return {};
    std::array<std::uint8_t, _Y6DRIVE_VERSION_INFO::kSize> reply{};
    CommandOutcome outcome =
        withAccessChecked(j, sendVendorCommand(t, j, kOpGetVersionInfo, 0, DataPhase::in(reply.data(), reply.size())));
    if (!outcome) return outcome;
    *record = _Y6DRIVE_VERSION_INFO::decode(reply.data());
    // The record is already filled at this point. Windows still fails it without the signature,
    // while Mac keeps the acceptance from the reply and the access error.
    outcome.accepted = j == Judging::Mac || record->hasSignature();
    return outcome;
}

CommandOutcome setBootOS(Transport& t, std::uint8_t bootOs, std::optional<Judging> j) {
    return sendVendorCommand(t, judgingFor(t, j), kOpSetBootOS, bootOs);
}
CommandOutcome verupStart(Transport& t, std::optional<Judging> j) {
    return sendVendorCommand(t, judgingFor(t, j), kOpVerupStart, 0);
}
CommandOutcome putFileEnd(Transport& t, std::optional<Judging> j) {
    return sendVendorCommand(t, judgingFor(t, j), kOpPutFile, kPutFileEnd);
}
CommandOutcome restart(Transport& t, std::optional<Judging> j) {
    return sendVendorCommand(t, judgingFor(t, j), kOpRestart, 0);
}

CommandOutcome putFileStart(Transport& t, const std::uint8_t* record544, std::optional<Judging> j) {
    return sendVendorCommand(t, judgingFor(t, j), kOpPutFile, kPutFileStart,
                             DataPhase::out(record544, package::kDescriptorSize));
}

CommandOutcome putFileData(Transport& t, Judging j, const std::uint8_t* data, std::size_t length,
                           std::uint64_t blockNumber) {
    // Refused before sending: more than kMaxDataPhase bytes, or a non-zero length with null data.
    if (length > kMaxDataPhase || (length && !data)) return {};
    // The caller's bytes are the data phase when they fill it (every macOS chunk, every
    // whole Windows block).
    if (j == Judging::Mac || length == kMaxDataPhase) {
        // Mac always sends block number 0, so the drive sees no number in Mac chunks.
        return sendVendorCommand(t, j, kOpPutFile, kPutFileData, DataPhase::out(data, length),
                                 j == Judging::Mac ? 0 : blockNumber);
    }
    // A Windows block short of 65536 bytes: the data, then zeros.
    std::unique_ptr<std::uint8_t[]> phase(new (std::nothrow) std::uint8_t[kMaxDataPhase]);
    if (!phase) return {};
    if (length) std::memcpy(phase.get(), data, length);
    // A 1000-byte last block goes out as 1000 data bytes and 64536 zeros, so the phase is always
    // kMaxDataPhase bytes.
    std::memset(phase.get() + length, 0, kMaxDataPhase - length);
    return sendVendorCommand(t, j, kOpPutFile, kPutFileData, DataPhase::out(phase.get(), kMaxDataPhase), blockNumber);
}

CommandOutcome getPutFileResult(Transport& t, Judging j, ReceivedFileRecord* record) {
    std::array<std::uint8_t, kReceivedFileRecordSize> reply{};
    const CommandOutcome outcome = withAccessChecked(
        j, sendVendorCommand(t, j, kOpGetPutFileResult, 0, DataPhase::in(reply.data(), reply.size())));
    // The record is decoded only on an accepted reply; otherwise it keeps what the caller put in
    // it.
    if (outcome && record) *record = ReceivedFileRecord::decode(reply.data());
    return outcome;
}

bool transferAccepted(const package::ModuleDescriptor& sent, const ReceivedFileRecord& received) {
    // A drive holding other bytes than were sent must never be told to flash them, so both
    // programs compare the checksum as well as the size.
    return received.dataSize == sent.dataSize && received.checksum == sent.checksum;
}

CommandOutcome mtdWrite(Transport& t, Judging j, std::uint32_t* operateStatus) {
    std::uint32_t status = OPERATE_STATUS_FAILURE;
    CommandOutcome outcome = readWord(t, j, kOpMtdWrite, &status);
    if (!outcome) return outcome;
    // status is only passed out after readWord accepted the reply and wrote it.
    if (operateStatus) *operateStatus = status;
    // Windows accepts any word but OPERATE_STATUS_FAILURE, while Mac accepts exactly 1, so a word
    // of 2 passes on Windows and fails on Mac.
    outcome.accepted = j == Judging::Windows ? status != OPERATE_STATUS_FAILURE : status == 1;
    return outcome;
}

CommandOutcome senseMtdWriteStatus(Transport& t, Judging j, std::uint32_t* word) {
    return readWord(t, j, kOpSenseMtdWriteStatus, word);
}

WriteProgress readWriteProgress(Judging j, std::uint32_t word) {
    // Mac compares the two halves: 0x00050005 is Finished and 0x00030005 is Writing; no value
    // gives Failed.
    if (j == Judging::Mac) return (word & 0xFFFFu) == (word >> 16) ? WriteProgress::Finished : WriteProgress::Writing;
    if (word == 1) return WriteProgress::Finished;
    if (word == 3) return WriteProgress::Writing;
    return WriteProgress::Failed;
}

CommandOutcome getVerupResult(Transport& t, Judging j, std::uint32_t* writtenChecksum) {
    return readWord(t, j, kOpGetVerupResult, writtenChecksum);
}

void putFileStartRecord(Judging j, const package::ModuleDescriptor& d, std::uint8_t* record544) {
    if (j == Judging::Windows) {
        // Windows sends every field of the descriptor just as it was read.
        d.encode(record544);
        return;
    }
    package::ModuleDescriptor sent;
    sent.number = d.number;
    sent.dataSize = d.dataSize;
    sent.checksum = d.checksum;
    sent.version = d.version;
    sent.encode(record544);
}

}  // namespace kvr8::protocol
