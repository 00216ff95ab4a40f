/*
 * Builds standard INQUIRY replies from an Identity by writing fixed header bytes and blank-padded
 * vendor, product and revision fields into a zero-filled buffer.
 */
#include "emulator/identity.h"

#include <algorithm>

#include "protocol/records.h"

namespace kvr8::emulator {

namespace {
constexpr std::size_t kRevisionOffset = 32;
constexpr std::size_t kRevisionSize = 4;

void putPadded(std::vector<std::uint8_t>& data, std::size_t offset, std::size_t width, const std::string& text) {
    // Cuts text longer than the field and fills the rest with blanks, never with a terminating
    // zero.
    for (std::size_t i = 0; i < width; ++i)
        data[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}
}  // namespace

Identity Identity::secondUnit() {
    Identity id;
    id.product = "TL-KVR8 #2";
    return id;
}

std::vector<std::uint8_t> inquiryData(const Identity& identity, std::size_t length) {
    std::vector<std::uint8_t> data(std::max(length, protocol::kInquiryStandardSize), 0);
    data[0] = 0x00;  // direct-access block device
    data[1] = 0x80;  // removable medium
    data[2] = 0x02;
    data[3] = 0x02;  // response data format
    // The additional length counts the bytes after byte 4 and is capped at 255, so a 36-byte reply
    // gives 31.
    data[4] = static_cast<std::uint8_t>(std::min<std::size_t>(data.size() - 5, 0xFF));
    putPadded(data, protocol::kInquiryVendorOffset, protocol::kInquiryVendorSize, identity.vendor);
    putPadded(data, protocol::kInquiryProductOffset, protocol::kInquiryProductSize, identity.product);
    putPadded(data, kRevisionOffset, kRevisionSize, identity.revision);
    return data;
}

}  // namespace kvr8::emulator
