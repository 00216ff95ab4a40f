// The verdict on an update data file, and the rules behind it, shared by both programs'
// readers and the kvr8-vdt tool so that all of them judge a file alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "package/module_table.h"

namespace kvr8::package {

enum class FileFault {
    None,        // valid
    Missing,     // the path names no file
    Unreadable,  // the file cannot be opened, or its header or a module's data cannot be read
    Header,      // the header string differs
    Checksum,    // a module's data does not sum to its checksum field
    Bounds,      // a module's data reaches past the end of the file
};

// "missing", "unreadable", "header", "checksum", "bounds"; "" for None.
const char* faultName(FileFault fault);

struct Verdict {
    FileFault fault = FileFault::None;
    std::optional<std::size_t> failedSlot;  // the slot that failed, for the module faults

    bool valid() const { return fault == FileFault::None; }
    static Verdict failure(FileFault fault, std::optional<std::size_t> slot = std::nullopt) {
        return Verdict{fault, slot};
    }
};

// A one-line description of a verdict: "valid", "slot 5 (VUP_KERNEL): checksum differs", ...
std::string describe(const Verdict& verdict);

// The header string and its NUL, the first 14 bytes of the header.
bool headerStringMatches(const std::uint8_t* header);

// Whether a module's data lies within a file of `fileSize` bytes (no 32-bit overflow).
bool moduleWithinFile(const ModuleDescriptor& module, std::uint64_t fileSize);

// The checksum field compared as a 32-bit value: a field with high bits set never matches.
bool checksumMatches(const ModuleDescriptor& module, std::uint16_t sum);

// Sums `size` bytes at `offset` of the file into `sum`; false when they cannot be read.
using ModuleSummer = std::function<bool(std::uint64_t offset, std::uint32_t size, std::uint16_t& sum)>;
// Called for each slot that passed, in order, with its descriptor's bytes in the header.
using SlotPassed = std::function<void(std::size_t slot, const std::uint8_t* descriptorBytes)>;

// Validates a header (kHeaderSize bytes; a short file's missing part zeroed) and the
// modules it describes, in order; the first failure ends the pass. Empty slots pass
// without their data being read.
Verdict validateModules(const std::uint8_t* header, std::uint64_t fileSize, const ModuleSummer& sumModule,
                        const SlotPassed& onSlotPassed = {});

}  // namespace kvr8::package
