// The drive's command set: every command encoded once, each reply judged the way the
// program that sends it judges it. Nothing here retries, waits or shows anything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/module_table.h"
#include "protocol/records.h"
#include "protocol/transport.h"

namespace kvr8::protocol {

// Where the two programs read a reply differently, each follows its own column.
enum class Judging : std::uint8_t { Windows, Mac };

// 0xE1. Windows: fails without sending when `record` is null; on transport success the
// record is cleared, filled, and must carry the signature (it is filled all the same).
// Mac: fails when the transport fails or reports an access error afterwards.
bool getVersionInfo(Transport& t, Judging j, _Y6DRIVE_VERSION_INFO* record);

bool setBootOS(Transport& t, std::uint8_t bootOs);  // 0xE2
bool verupStart(Transport& t);                      // 0xE3
bool putFileStart(Transport& t, const std::uint8_t* record544);  // 0xE4/0, 544 bytes out

// 0xE4/1. Refuses more than 65536 bytes, or a length without data, without sending.
// Windows: the data phase is always 65536 bytes (the data, then zeros) with the block
// number in the block.
// Mac: the data phase is exactly `length` bytes and the block number stays 0.
bool putFileData(Transport& t, Judging j, const std::uint8_t* data, std::size_t length, std::uint64_t blockNumber);

bool putFileEnd(Transport& t);  // 0xE4/2

// 0xE5. Windows: `record` is cleared and filled only on success. Mac: also fails on an
// access error after the call.
bool getPutFileResult(Transport& t, Judging j, ReceivedFileRecord* record);

// Whether the received-file record accepts the transfer of `sent`: the data size and the
// checksum (as 32 bits) must both be the descriptor's.
bool transferAccepted(const package::ModuleDescriptor& sent, const ReceivedFileRecord& received);

// 0xE6. Windows accepts any operate status but 0; Mac only 1 (and no access error).
// `operateStatus`, when given, receives the reply word.
bool mtdWrite(Transport& t, Judging j, std::uint32_t* operateStatus = nullptr);

// 0xE7. Succeeds when the command does (Mac: and no access error); `word` receives the reply.
bool senseMtdWriteStatus(Transport& t, Judging j, std::uint32_t* word);

enum class WriteProgress : std::uint8_t { Finished, Writing, Failed };
// Windows: 1 finished, 3 writing, anything else failed. Mac: finished when the low
// 16 bits equal the high 16 bits, writing otherwise; never failed from the value.
WriteProgress readWriteProgress(Judging j, std::uint32_t word);

// 0xE8. Succeeds when the command does (Mac: and no access error); `writtenChecksum` receives the reply.
bool getVerupResult(Transport& t, Judging j, std::uint32_t* writtenChecksum);

bool restart(Transport& t);  // 0xE9

// The PutFileStart record each program sends for a module: Windows the descriptor as
// read from the file; Mac the number, size, checksum and version, everything else zero.
void putFileStartRecord(Judging j, const package::ModuleDescriptor& d, std::uint8_t* record544);

}  // namespace kvr8::protocol
