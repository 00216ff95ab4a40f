/*
 * Judges an update data file from its header bytes and its size. The header string is checked
 * first. Then each slot of the module table is checked in turn, with the module's data summed
 * through a caller-supplied callback so the same rules serve any reader. The first failing check
 * ends the pass and becomes a Verdict naming the fault and, for module faults, the slot. describe
 * and faultName turn a verdict into text.
 */
#include "package/validation.h"

#include <cstring>

namespace kvr8::package {

const char* faultName(FileFault fault) {
    switch (fault) {
        case FileFault::None: return "";
        case FileFault::Missing: return "missing";
        case FileFault::Unreadable: return "unreadable";
        case FileFault::Header: return "header";
        case FileFault::Checksum: return "checksum";
        case FileFault::Bounds: return "bounds";
    }
    return "";
}

std::string describe(const Verdict& verdict) {
    std::string where;
    // Only module faults carry a slot; the Missing and Header texts ignore the prefix.
    if (verdict.failedSlot) {
        where = "slot " + std::to_string(*verdict.failedSlot) + " (" + slotName(*verdict.failedSlot) + "): ";
    }
    switch (verdict.fault) {
        case FileFault::None: return "valid";
        case FileFault::Missing: return "file not found";
        case FileFault::Unreadable: return where + "cannot be read";
        case FileFault::Header: return "header string is not \"KVR8VerupFile\"";
        case FileFault::Checksum: return where + "checksum differs";
        case FileFault::Bounds: return where + "data reaches past the end of the file";
    }
    return "";
}

bool headerStringMatches(const std::uint8_t* header) {
    return std::memcmp(header, kHeaderString, kHeaderStringCompared) == 0;
}

bool moduleWithinFile(const ModuleDescriptor& module, std::uint64_t fileSize) {
    // The offset is widened before the add, so an offset near 4 GiB plus a size cannot wrap round
    // to a small sum that passes.
    return static_cast<std::uint64_t>(module.dataOffset) + module.dataSize <= fileSize;
}

bool checksumMatches(const ModuleDescriptor& module, std::uint16_t sum) { return module.checksum == sum; }

Verdict validateModules(const std::uint8_t* header, std::uint64_t fileSize, const ModuleSummer& sumModule,
                        const SlotPassed& onSlotPassed) {
    if (!headerStringMatches(header)) return Verdict::failure(FileFault::Header);
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const std::uint8_t* bytes = header + kModuleTableOffset + slot * kDescriptorSize;
        ModuleDescriptor module = ModuleDescriptor::decode(bytes);
        // An empty slot is neither bounds-checked nor summed, yet it still reaches onSlotPassed.
        if (module.dataSize != 0) {
            // Bounds come before summing, so sumModule is never asked for bytes past the end of
            // the file.
            if (!moduleWithinFile(module, fileSize)) return Verdict::failure(FileFault::Bounds, slot);
            std::uint16_t sum = 0;
            if (!sumModule(module.dataOffset, module.dataSize, sum)) {
                return Verdict::failure(FileFault::Unreadable, slot);
            }
            if (!checksumMatches(module, sum)) return Verdict::failure(FileFault::Checksum, slot);
        }
        if (onSlotPassed) onSlotPassed(slot, bytes);
    }
    return Verdict{};
}

}  // namespace kvr8::package
