// Command blocks: the 16-byte vendor block and the two standard 6-byte blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvr8::protocol {

constexpr std::size_t kVendorBlockSize = 16;
constexpr std::size_t kStandardBlockSize = 6;
using VendorBlock = std::array<std::uint8_t, kVendorBlockSize>;
using StandardBlock = std::array<std::uint8_t, kStandardBlockSize>;

// "Y6DRV2" in bytes 10 to 15 of every vendor block, and at the start of the version record's MagicCode.
constexpr std::array<std::uint8_t, 6> kSignature = {'Y', '6', 'D', 'R', 'V', '2'};
constexpr std::size_t kSignatureOffset = 10;
constexpr std::size_t kBlockNumberOffset = 2;
constexpr std::size_t kBlockNumberBytes = 6;

// Vendor operations.
enum Operation : std::uint8_t {
    kOpGetVersionInfo = 0xE1,
    kOpSetBootOS = 0xE2,
    kOpVerupStart = 0xE3,
    kOpPutFile = 0xE4,
    kOpGetPutFileResult = 0xE5,
    kOpMtdWrite = 0xE6,
    kOpSenseMtdWriteStatus = 0xE7,
    kOpGetVerupResult = 0xE8,
    kOpRestart = 0xE9,
};

// Sub-commands of 0xE4.
enum PutFilePhase : std::uint8_t { kPutFileStart = 0, kPutFileData = 1, kPutFileEnd = 2 };

// Standard operations.
constexpr std::uint8_t kOpTestUnitReady = 0x00;
constexpr std::uint8_t kOpInquiry = 0x12;

// Boot OS values for 0xE2, and BootAreaNumber values of the version record.
constexpr std::uint8_t kBootOsNormal = 0;
constexpr std::uint8_t kBootOsVersionUp = 1;

// The block number goes into bytes 2 to 7, most significant first, only for 0xE4/1; bits above 47 are dropped.
VendorBlock makeVendorBlock(std::uint8_t operation, std::uint8_t subCommand, std::uint64_t blockNumber = 0);
StandardBlock makeInquiryBlock(std::uint8_t allocationLength);
StandardBlock makeTestUnitReadyBlock();

// Reads back the fields of a vendor block (for the drive's side and for traces).
bool hasVendorSignature(const std::uint8_t* block, std::size_t length);
std::uint64_t blockNumberOf(const std::uint8_t* block);

}  // namespace kvr8::protocol
