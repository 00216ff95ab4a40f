// The drive's command set: every command encoded once, each reply judged the way the
// program that sends it judges it. Nothing here retries, waits or shows anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "package/module_table.h"
#include "protocol/records.h"
#include "protocol/transport.h"

namespace kvr8::protocol {

// What one command came to, category by category, and what the sending program made of it.
struct CommandOutcome {
    bool sent = false;             // false: refused before anything reached the transport
    TransportReply reply;          // the transport's code, the drive's status and sense
    std::int32_t accessError = 0;  // the drive access's first failure after the call (macOS)
    bool replyAccepted = false;    // the sending program's judgement of the reply alone
    bool accepted = false;         // its judgement of the command: the reply, the access error, the answer

    explicit operator bool() const { return accepted; }
};

// Whether the sending program takes a reply as the command's success. Windows counts any
// request the stack completed, whatever the drive's status, except CHECK CONDITION on a
// firmware block: the drive that answers a block so did not take it, and counting it as
// sent would have the drive flash bytes that are not the file's. macOS takes GOOD only.
bool acceptsReply(Judging j, std::uint8_t operation, std::uint8_t subCommand, const TransportReply& reply);

// The one way a vendor command reaches the drive: builds the block (the block number only
// reaches 0xE4/1), sends it with its data phase and judges the reply. The access error
// is read after the call and reported, not judged: the commands below fold it in where
// the macOS program does.
CommandOutcome sendVendorCommand(Transport& t, Judging j, std::uint8_t operation, std::uint8_t subCommand,
                                 const DataPhase& data = {}, std::uint64_t blockNumber = 0);

// 0xE1. Windows: fails without sending when `record` is null; on an accepted reply the
// record is cleared, filled, and must carry the signature (it is filled all the same).
// Mac: fails when the reply is not accepted or an access error follows it.
CommandOutcome getVersionInfo(Transport& t, Judging j, _Y6DRIVE_VERSION_INFO* record);

// The commands without a reply to read, judged for `j`, or without it for the program
// the transport carries commands for.
CommandOutcome setBootOS(Transport& t, std::uint8_t bootOs, std::optional<Judging> j = std::nullopt);  // 0xE2
CommandOutcome verupStart(Transport& t, std::optional<Judging> j = std::nullopt);                     // 0xE3
// 0xE4/0: the 544-byte record as it stands.
CommandOutcome putFileStart(Transport& t, const std::uint8_t* record544, std::optional<Judging> j = std::nullopt);

// 0xE4/1. Refuses more than 65536 bytes, or a length without data, without sending.
// Windows: the data phase is always 65536 bytes (the data, then zeros) with the block
// number in the block.
// Mac: the data phase is exactly `length` bytes and the block number stays 0.
CommandOutcome putFileData(Transport& t, Judging j, const std::uint8_t* data, std::size_t length,
                           std::uint64_t blockNumber);

CommandOutcome putFileEnd(Transport& t, std::optional<Judging> j = std::nullopt);  // 0xE4/2

// 0xE5. Windows: `record` is cleared and filled only on success. Mac: also fails on an
// access error after the call.
CommandOutcome getPutFileResult(Transport& t, Judging j, ReceivedFileRecord* record);

// Whether the received-file record accepts the transfer of `sent`: the data size and the
// checksum (as 32 bits) must both be the descriptor's.
bool transferAccepted(const package::ModuleDescriptor& sent, const ReceivedFileRecord& received);

// 0xE6. Windows accepts any operate status but 0; Mac only 1 (and no access error).
// `operateStatus`, when given, receives the reply word.
CommandOutcome mtdWrite(Transport& t, Judging j, std::uint32_t* operateStatus = nullptr);

// 0xE7. Succeeds when the command does (Mac: and no access error); `word` receives the reply.
CommandOutcome senseMtdWriteStatus(Transport& t, Judging j, std::uint32_t* word);

enum class WriteProgress : std::uint8_t { Finished, Writing, Failed };
// Windows: 1 finished, 3 writing, anything else failed. Mac: finished when the low
// 16 bits equal the high 16 bits, writing otherwise; never failed from the value.
WriteProgress readWriteProgress(Judging j, std::uint32_t word);

// 0xE8. Succeeds when the command does (Mac: and no access error); `writtenChecksum` receives the reply.
CommandOutcome getVerupResult(Transport& t, Judging j, std::uint32_t* writtenChecksum);

CommandOutcome restart(Transport& t, std::optional<Judging> j = std::nullopt);  // 0xE9

// The PutFileStart record each program sends for a module: Windows the descriptor as
// read from the file; Mac the number, size, checksum and version, everything else zero.
void putFileStartRecord(Judging j, const package::ModuleDescriptor& d, std::uint8_t* record544);

}  // namespace kvr8::protocol
