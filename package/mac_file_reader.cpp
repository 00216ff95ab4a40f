/*
 * Loads an update data file into a shared, immutable byte buffer and turns the slots that pass
 * validation into descriptor copies. The path overload opens the file through the seam, sizes the
 * buffer from File::size, fills it with readExactly, and hands it to the buffer overload. That
 * overload copies the header and lets validateModules drive two callbacks: one sums a module's
 * data, the other handles each passing slot. It keeps the buffer only when at least one copy was
 * appended, and moduleData then hands out pointers into it.
 */
#include "package/mac_file_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "package/byte_order.h"
#include "package/checksum.h"

namespace kvr8::package {

ModuleCopy::ModuleCopy(const std::uint8_t* descriptorBytes) {
    // Only the first 32 bytes (number, offset, size, checksum, version) are copied; bytes_ starts
    // zeroed, so the remainder, flag byte included, reads as 0.
    std::memcpy(bytes_.data(), descriptorBytes, descriptor::kRemainder);
}

std::uint32_t ModuleCopy::number() const { return loadLE32(bytes_.data() + descriptor::kNumber); }
std::uint32_t ModuleCopy::dataSize() const { return loadLE32(bytes_.data() + descriptor::kDataSize); }
std::uint32_t ModuleCopy::checksum() const { return loadLE32(bytes_.data() + descriptor::kChecksum); }
std::string ModuleCopy::versionText() const {
    return fieldText(bytes_.data() + descriptor::kVersion, descriptor::kVersionSize);
}

LoadedModuleFile loadModuleFile(FileSystem& fs, const std::string& path, const FlagCopy& flagCopy) {
    LoadedModuleFile result;
    auto notFound = [&](FileFault fault) {
        result.state = ModuleFileState::NotFound;
        result.verdict = Verdict::failure(fault);
        return result;
    };

    auto file = fs.open(path);
    // Existence is checked only after open fails, to tell a missing file apart from one that
    // exists but cannot be opened.
    if (!file) return notFound(fs.exists(path) ? FileFault::Unreadable : FileFault::Missing);
    auto size = file->size();
    // A size that does not fit in size_t cannot be held in one vector, so it is reported as
    // unreadable.
    if (!size || *size > std::numeric_limits<std::size_t>::max()) return notFound(FileFault::Unreadable);

    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    // A failed allocation for a huge file becomes an Unreadable result instead of an exception.
    try {
        bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(*size));
    } catch (const std::bad_alloc&) {
        return notFound(FileFault::Unreadable);
    }
    if (!readExactly(*file, 0, bytes->data(), bytes->size())) return notFound(FileFault::Unreadable);
    return loadModuleFile(std::move(bytes), flagCopy);
}

LoadedModuleFile loadModuleFile(ModuleFileBuffer file, const FlagCopy& flagCopy) {
    LoadedModuleFile result;
    if (!file) {
        result.state = ModuleFileState::NotFound;
        result.verdict = Verdict::failure(FileFault::Unreadable);
        return result;
    }

    // A file shorter than the header reads as zeros beyond its end.
    std::uint8_t header[kHeaderSize] = {};
    // For a 100-byte file, bytes 0 to 99 are copied and the rest stay zero; the empty check keeps
    // memcpy away from a vector whose data() may be null.
    if (!file->empty()) std::memcpy(header, file->data(), std::min(file->size(), kHeaderSize));

    auto sumModule = [&](std::uint64_t offset, std::uint32_t size, std::uint16_t& sum) {
        // validateModules has checked that the data lies inside the buffer.
        sum = moduleChecksum(file->data() + offset, size);
        return true;
    };
    auto onSlotPassed = [&](std::size_t, const std::uint8_t* descriptorBytes) {
        ModuleCopy copy(descriptorBytes);
        if (copy.number() == kSlotRootfs) result.updateVersion = updateVersionOf(copy.versionText());
        // flagCopy runs before push_back, so the stored copy carries the flag it sets.
        if (flagCopy) flagCopy(copy);
        result.modules.push_back(copy);
    };
    result.verdict = validateModules(header, file->size(), sumModule, onSlotPassed);
    // state stays Loaded when the verdict is valid.
    if (!result.verdict.valid()) result.state = ModuleFileState::Invalid;
    if (result.modules.empty()) {
        result.modules.clear();
    } else {
        result.file = std::move(file);
    }
    return result;
}

bool moduleData(const std::vector<std::uint8_t>& file, const ModuleDescriptor& module, const std::uint8_t*& data) {
    data = nullptr;
    if (!moduleWithinFile(module, file.size())) return false;
    // The pointer points into the vector, so it stays usable only while that vector lives
    // unchanged.
    data = file.data() + module.dataOffset;
    return true;
}

}  // namespace kvr8::package
