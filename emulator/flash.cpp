/*
 * Keeps one FlashModule per slot and fills the slots either one at a time or from the module table
 * of an update data file, then copies them into the version record.
 */
#include "emulator/flash.h"

#include <algorithm>
#include <cstring>

namespace kvr8::emulator {

bool Flash::set(std::size_t slot, const FlashModule& m) {
    if (slot >= modules_.size()) return false;
    modules_[slot] = m;
    return true;
}

bool Flash::loadFromPackage(const std::uint8_t* bytes, std::size_t size, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!bytes || size < package::kHeaderSize) return fail("shorter than the 4912-byte header");
    if (std::memcmp(bytes, package::kHeaderString, package::kHeaderStringCompared) != 0)
        return fail("header string is not KVR8VerupFile");
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) {
        const auto d = package::ModuleDescriptor::decode(bytes + package::kModuleTableOffset +
                                                          slot * package::kDescriptorSize);
        if (d.dataSize == 0) continue;
        // A descriptor's own number picks the slot, and its table position does when that number
        // is out of range. Later descriptors overwrite earlier ones aimed at the same slot, and
        // slots the file leaves empty keep what they held.
        const std::size_t target = d.number < package::kSlotCount ? d.number : slot;
        modules_[target] = FlashModule{d.checksum, d.versionText(), d.dataSize};
    }
    return true;
}

void Flash::fillVersionRecord(protocol::_Y6DRIVE_VERSION_INFO& record) const {
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        auto& entry = record.VersionChecksum[i];
        entry.CheckSum = modules_[i].checksum;
        entry.Version.fill(0);
        // Copies at most one byte less than the field, so the zero-filled field always keeps a
        // terminating zero.
        const std::size_t n = std::min(modules_[i].version.size(), entry.Version.size() - 1);
        std::memcpy(entry.Version.data(), modules_[i].version.data(), n);
    }
}

}  // namespace kvr8::emulator
