// Where a run gets a module's bytes. The Windows worker reads them from the update data
// file by path for each module; the macOS controller copies them from the file it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "package/module_table.h"

namespace kvr8::update {

class ModuleSource {
public:
    virtual ~ModuleSource() = default;

    // The data of the module `descriptor` describes, zero-padded to the next multiple of 4.
    // False when it cannot be had (allocation, open, seek or read failed, or the data lies
    // past the end of the file).
    virtual bool paddedData(std::size_t slot, const package::ModuleDescriptor& descriptor,
                            std::vector<std::uint8_t>& data) = 0;
};

}  // namespace kvr8::update
