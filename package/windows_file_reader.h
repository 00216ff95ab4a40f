// The Windows program's reader of the update data file: it validates the file by path
// through the file seam, streaming each module in bounded chunks so memory stays the same
// whatever the file's size, and later reads one module's data at a time for the transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "package/file_access.h"
#include "package/module_table.h"
#include "package/validation.h"

namespace kvr8::package {

// One module's data as read for its transfer: the padded length, the data then zero bytes.
// Only the padding is cleared when it is allocated: the read fills the rest at once.
class ModuleBuffer {
public:
    // Room for `dataSize` bytes and their padding; false (and empty) when that much memory
    // cannot be had, as for a module of nearly 4 GiB in a 32-bit program.
    bool allocate(std::uint32_t dataSize);
    void clear();

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::uint8_t* begin() const { return bytes_.get(); }
    const std::uint8_t* end() const { return bytes_.get() + size_; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
};

class Versionup {
public:
    // Bytes read at a time while summing a module.
    static constexpr std::size_t kChunkSize = 64 * 1024;

    // Fills `header` (kHeaderSize bytes, zeroed by the caller) with the file's first bytes and
    // validates the file. True for a valid file. The caller tests fs.exists(path) first to
    // tell a missing file from an invalid one; `verdict`, when given, says why it failed.
    static bool GetVerupFileHeader(FileSystem& fs, const std::string& path, std::uint8_t* header,
                                   Verdict* verdict = nullptr);

    // One module's data for the transfer: opens the file again, reads the data size bytes at
    // the data offset into `data`, zero-padded to a multiple of 4. False when the file cannot
    // be opened, the data lies past its end or cannot be read; `data` is then emptied.
    static bool GetModuleData(FileSystem& fs, const std::string& path, const ModuleDescriptor& module,
                              ModuleBuffer& data);
};

}  // namespace kvr8::package
