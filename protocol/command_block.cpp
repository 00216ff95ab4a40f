/*
 * Builds and reads back the drive's command blocks. Vendor blocks carry the operation, the
 * sub-command, a block number for file data only, and the signature at a fixed offset.
 */
#include "protocol/command_block.h"

#include <algorithm>

namespace kvr8::protocol {

VendorBlock makeVendorBlock(std::uint8_t operation, std::uint8_t subCommand, std::uint64_t blockNumber) {
    VendorBlock block{};
    block[0] = operation;
    block[1] = subCommand;
    if (operation == kOpPutFile && subCommand == kPutFileData) {
        for (std::size_t i = 0; i < kBlockNumberBytes; ++i)
            block[kBlockNumberOffset + i] = static_cast<std::uint8_t>(blockNumber >> (40 - 8 * i));
    }
    std::copy(kSignature.begin(), kSignature.end(), block.begin() + kSignatureOffset);
    return block;
}

StandardBlock makeInquiryBlock(std::uint8_t allocationLength) {
    return StandardBlock{kOpInquiry, 0, 0, 0, allocationLength, 0};
}

StandardBlock makeTestUnitReadyBlock() { return StandardBlock{}; }

bool hasVendorSignature(const std::uint8_t* block, std::size_t length) {
    // Any length but 16 fails before the block is read.
    return length == kVendorBlockSize && std::equal(kSignature.begin(), kSignature.end(), block + kSignatureOffset);
}

std::uint64_t blockNumberOf(const std::uint8_t* block) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < kBlockNumberBytes; ++i) n = (n << 8) | block[kBlockNumberOffset + i];
    return n;
}

}  // namespace kvr8::protocol
