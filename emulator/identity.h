// What the drive says about itself: the standard INQUIRY data of each unit and the
// USB identity its driver entry hangs below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr8::emulator {

// One logical unit's INQUIRY identity. Texts are padded with blanks to their field
// widths (vendor 8, product 16, revision 4) and cut when longer.
struct Identity {
    std::string vendor = "VORLANDE";
    std::string product = "TL-KVR8";
    std::string revision = "0100";

    static Identity firstUnit() { return Identity{}; }
    // The drive's second unit: "TL-KVR8 #2".
    static Identity secondUnit();
};

// Standard INQUIRY data of `length` bytes (at least 36 are built; a longer reply is
// padded with zeros): removable direct-access device, vendor at 8, product at 16,
// revision at 32.
std::vector<std::uint8_t> inquiryData(const Identity& identity, std::size_t length);

// USB identity the macOS registry stand-in publishes above the driver entry.
constexpr std::int32_t kUsbVendorId = 0xE7C5;
constexpr std::int32_t kUsbProductId = 0x2818;

}  // namespace kvr8::emulator
