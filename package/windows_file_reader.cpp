/*
 * Reads the update data file on Windows through the FileSystem seam. GetVerupFileHeader fills the
 * caller's header buffer and hands validateModules a summer that streams each module through one
 * reused chunk. GetModuleData reopens the file later and loads a single module into a
 * ModuleBuffer, whose padding is zeroed at allocation and whose data the read then fills.
 */
#include "package/windows_file_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "package/checksum.h"

namespace kvr8::package {

bool ModuleBuffer::allocate(std::uint32_t dataSize) {
    // Cleared first so that each failure below leaves the buffer empty.
    clear();
    const std::uint64_t length = paddedLength(dataSize);
    // Only a 32-bit build can fail here, where a padded length beyond the address range would be
    // truncated by the cast.
    if (length > std::numeric_limits<std::size_t>::max()) return false;
    bytes_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)]);
    if (!bytes_) return false;
    size_ = static_cast<std::size_t>(length);
    // Only the padding is zeroed: for a dataSize of 5 padded to 8, that is bytes 5 to 7.
    std::memset(bytes_.get() + dataSize, 0, size_ - dataSize);
    return true;
}

void ModuleBuffer::clear() {
    bytes_.reset();
    size_ = 0;
}

bool Versionup::GetVerupFileHeader(FileSystem& fs, const std::string& path, std::uint8_t* header, Verdict* verdict) {
    auto finish = [&](Verdict v) {
        if (verdict) *verdict = v;
        return v.valid();
    };

    auto file = fs.open(path);
    if (!file) return finish(Verdict::failure(fs.exists(path) ? FileFault::Unreadable : FileFault::Missing));
    auto fileSize = file->size();
    if (!fileSize) return finish(Verdict::failure(FileFault::Unreadable));

    // One read of the header; a short file leaves the rest of the caller's zeroed buffer as it is.
    std::size_t headerDone = 0;
    while (headerDone < kHeaderSize) {
        auto got = file->readAt(headerDone, header + headerDone, kHeaderSize - headerDone);
        if (!got) return finish(Verdict::failure(FileFault::Unreadable));
        // A zero-byte read is the end of the file; the rest of the header stays as the caller
        // zeroed it.
        if (*got == 0) break;
        headerDone += *got;
    }

    std::vector<std::uint8_t> chunk;
    auto sumModule = [&](std::uint64_t offset, std::uint32_t size, std::uint16_t& sum) {
        // The chunk is sized on first use and kept across modules, so a table of empty slots
        // allocates nothing.
        if (chunk.empty()) chunk.resize(kChunkSize);
        ChecksumAccumulator acc;
        std::uint64_t left = size;
        while (left > 0) {
            // A module of 150000 bytes is read as 65536, 65536 and 18928 bytes.
            auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkSize));
            if (!readExactly(*file, offset, chunk.data(), piece)) return false;
            acc.add(chunk.data(), piece);
            offset += piece;
            left -= piece;
        }
        // sum is written only after every piece was read, so a failed read leaves it untouched.
        sum = acc.value();
        return true;
    };
    return finish(validateModules(header, *fileSize, sumModule));
}

bool Versionup::GetModuleData(FileSystem& fs, const std::string& path, const ModuleDescriptor& module,
                              ModuleBuffer& data) {
    // Emptied first so that every false return leaves no stale data from an earlier module.
    data.clear();
    auto file = fs.open(path);
    if (!file) return false;
    auto fileSize = file->size();
    // Checked before allocating: a broken descriptor must not ask for more than the file holds.
    if (!fileSize || !moduleWithinFile(module, *fileSize)) return false;
    if (!data.allocate(module.dataSize)) return false;
    if (!readExactly(*file, module.dataOffset, data.data(), module.dataSize)) {
        data.clear();
        return false;
    }
    return true;
}

}  // namespace kvr8::package
