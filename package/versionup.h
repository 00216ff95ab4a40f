// The Windows program's reader of the update data file: it validates the file by path
// through the file seam, streaming each module in bounded chunks so memory stays the same
// whatever the file's size, and later reads one module's data at a time for the transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/file_access.h"
#include "package/module_table.h"
#include "package/validation.h"

namespace kvr8::package {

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
                              std::vector<std::uint8_t>& data);
};

}  // namespace kvr8::package
