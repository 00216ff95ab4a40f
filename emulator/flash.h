// The drive's flash as the version record shows it: per module number, the checksum
// and version text of what is written there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/module_table.h"
#include "protocol/records.h"

namespace kvr8::emulator {

struct FlashModule {
    std::uint32_t checksum = 0;
    std::string version;  // at most 31 characters reach the version record
    std::uint32_t size = 0;
};

class Flash {
public:
    const FlashModule& module(std::size_t slot) const { return modules_.at(slot); }
    // false for a slot outside 0 to 8.
    bool set(std::size_t slot, const FlashModule& m);

    // Takes every non-empty module of an update data file as already written: its
    // checksum field and version text, by module number (slot index when the number
    // is out of range). false with a reason when the bytes are no update data file
    // (too short for the header, wrong header string). Module data is not checked.
    bool loadFromPackage(const std::uint8_t* bytes, std::size_t size, std::string* error = nullptr);

    // The nine entries of the version record.
    void fillVersionRecord(protocol::_Y6DRIVE_VERSION_INFO& record) const;

private:
    std::array<FlashModule, package::kSlotCount> modules_{};
};

}  // namespace kvr8::emulator
