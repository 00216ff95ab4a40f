// Where a run gets a module's bytes. The Windows worker reads them from the update data
// file by path for each module; the macOS controller copies them from the file it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/file_access.h"
#include "package/module_file.h"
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

// The Windows worker's source: the update data file, opened again by path for each module.
class FileModuleSource : public ModuleSource {
public:
    FileModuleSource(package::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    bool paddedData(std::size_t slot, const package::ModuleDescriptor& descriptor,
                    std::vector<std::uint8_t>& data) override;

private:
    package::FileSystem& fs_;
    std::string path_;
};

// The macOS controller's source: copies out of the file buffer it holds (`y6ModuleFile`).
class BufferModuleSource : public ModuleSource {
public:
    explicit BufferModuleSource(package::ModuleFileBuffer file) : file_(std::move(file)) {}
    bool paddedData(std::size_t slot, const package::ModuleDescriptor& descriptor,
                    std::vector<std::uint8_t>& data) override;

private:
    package::ModuleFileBuffer file_;
};

}  // namespace kvr8::update
