#include "protocol/command_set.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "package/byte_order.h"
#include "protocol/command_block.h"

namespace kvr8::protocol {

namespace {

bool succeeded(Transport& t, Judging j, CommandResult result) {
    if (result != kResultGood) return false;
    return j == Judging::Windows || t.errResult() == 0;
}

bool noData(Transport& t, std::uint8_t operation, std::uint8_t subCommand) {
    return t.sendY6SCSICommand(operation, subCommand, Direction::None, nullptr, 0) == kResultGood;
}

bool readWord(Transport& t, Judging j, std::uint8_t operation, std::uint32_t* word) {
    std::array<std::uint8_t, kStatusWordSize> reply{};
    const CommandResult r = t.sendY6SCSICommand(operation, 0, Direction::In, reply.data(), reply.size());
    if (!succeeded(t, j, r)) return false;
    if (word) *word = loadLE32(reply.data());
    return true;
}

}  // namespace

bool getVersionInfo(Transport& t, Judging j, _Y6DRIVE_VERSION_INFO* record) {
    if (!record) return false;
    std::array<std::uint8_t, _Y6DRIVE_VERSION_INFO::kSize> reply{};
    const CommandResult r = t.sendY6SCSICommand(kOpGetVersionInfo, 0, Direction::In, reply.data(), reply.size());
    if (!succeeded(t, j, r)) return false;
    *record = _Y6DRIVE_VERSION_INFO::decode(reply.data());
    return j == Judging::Mac || record->hasSignature();
}

bool setBootOS(Transport& t, std::uint8_t bootOs) { return noData(t, kOpSetBootOS, bootOs); }
bool verupStart(Transport& t) { return noData(t, kOpVerupStart, 0); }
bool putFileEnd(Transport& t) { return noData(t, kOpPutFile, kPutFileEnd); }
bool restart(Transport& t) { return noData(t, kOpRestart, 0); }

bool putFileStart(Transport& t, const std::uint8_t* record544) {
    std::array<std::uint8_t, package::kDescriptorSize> out{};
    std::memcpy(out.data(), record544, out.size());
    return t.sendY6SCSICommand(kOpPutFile, kPutFileStart, Direction::Out, out.data(), out.size()) == kResultGood;
}

bool putFileData(Transport& t, Judging j, const std::uint8_t* data, std::size_t length, std::uint64_t blockNumber) {
    if (length > kMaxDataPhase || (length && !data)) return false;
    // The transport only reads an out buffer: the caller's bytes are the data phase when
    // they fill it (every macOS chunk, every whole Windows block).
    if (j == Judging::Mac || length == kMaxDataPhase) {
        return t.sendY6SCSICommand(kOpPutFile, kPutFileData, Direction::Out, const_cast<std::uint8_t*>(data), length,
                                   j == Judging::Mac ? 0 : blockNumber) == kResultGood;
    }
    // A Windows block short of 65536 bytes: the data, then zeros.
    std::unique_ptr<std::uint8_t[]> phase(new (std::nothrow) std::uint8_t[kMaxDataPhase]);
    if (!phase) return false;
    if (length) std::memcpy(phase.get(), data, length);
    std::memset(phase.get() + length, 0, kMaxDataPhase - length);
    return t.sendY6SCSICommand(kOpPutFile, kPutFileData, Direction::Out, phase.get(), kMaxDataPhase, blockNumber) ==
           kResultGood;
}

bool checkConditionFails(Judging j, std::uint8_t operation, std::uint8_t subCommand) {
    return j == Judging::Mac || (operation == kOpPutFile && subCommand == kPutFileData);
}

bool getPutFileResult(Transport& t, Judging j, ReceivedFileRecord* record) {
    std::array<std::uint8_t, kReceivedFileRecordSize> reply{};
    const CommandResult r = t.sendY6SCSICommand(kOpGetPutFileResult, 0, Direction::In, reply.data(), reply.size());
    if (!succeeded(t, j, r)) return false;
    if (record) *record = ReceivedFileRecord::decode(reply.data());
    return true;
}

bool transferAccepted(const package::ModuleDescriptor& sent, const ReceivedFileRecord& received) {
    // A drive holding other bytes than were sent must never be told to flash them, so both
    // programs compare the checksum as well as the size.
    return received.dataSize == sent.dataSize && received.checksum == sent.checksum;
}

bool mtdWrite(Transport& t, Judging j, std::uint32_t* operateStatus) {
    std::uint32_t status = OPERATE_STATUS_FAILURE;
    if (!readWord(t, j, kOpMtdWrite, &status)) return false;
    if (operateStatus) *operateStatus = status;
    return j == Judging::Windows ? status != OPERATE_STATUS_FAILURE : status == 1;
}

bool senseMtdWriteStatus(Transport& t, Judging j, std::uint32_t* word) {
    return readWord(t, j, kOpSenseMtdWriteStatus, word);
}

WriteProgress readWriteProgress(Judging j, std::uint32_t word) {
    if (j == Judging::Mac) return (word & 0xFFFFu) == (word >> 16) ? WriteProgress::Finished : WriteProgress::Writing;
    if (word == 1) return WriteProgress::Finished;
    if (word == 3) return WriteProgress::Writing;
    return WriteProgress::Failed;
}

bool getVerupResult(Transport& t, Judging j, std::uint32_t* writtenChecksum) {
    return readWord(t, j, kOpGetVerupResult, writtenChecksum);
}

void putFileStartRecord(Judging j, const package::ModuleDescriptor& d, std::uint8_t* record544) {
    if (j == Judging::Windows) {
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
