// Where a run gets a module's bytes. The Windows worker reads them from the update data
// file by path for each module into a buffer of their own; the macOS controller sends them
// straight from the file it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/file_access.h"
#include "package/mac_file_reader.h"
#include "package/module_table.h"
#include "package/windows_file_reader.h"

namespace kvr8::update {

// One module's bytes for its transfer: `length` bytes at `data`, valid while this object
// and its source live. They are the module's data followed, where the source keeps it
// (the Windows buffer), by its zero padding; where they lie in the file the program holds
// (macOS), `length` is the data size, and the one chunk that reaches past it is padded on
// its own.
struct ModuleBytes {
    const std::uint8_t* data = nullptr;
    std::uint64_t length = 0;
    package::ModuleBuffer held;  // the bytes, where the source read them for this transfer
};

class ModuleSource {
public:
    virtual ~ModuleSource() = default;

    // The bytes of the module `descriptor` describes. False when they cannot be had
    // (allocation, open, seek or read failed, or the data lies past the end of the file).
    virtual bool moduleBytes(std::size_t slot, const package::ModuleDescriptor& descriptor, ModuleBytes& bytes) = 0;
};

// The Windows worker's source: the update data file, opened again by path for each module
// and read into a buffer of the module's padded length.
class FileModuleSource : public ModuleSource {
public:
    FileModuleSource(package::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    bool moduleBytes(std::size_t slot, const package::ModuleDescriptor& descriptor, ModuleBytes& bytes) override;

private:
    package::FileSystem& fs_;
    std::string path_;
};

// The macOS controller's source: the module's place in the file buffer it holds
// (`y6ModuleFile`), without a copy.
class BufferModuleSource : public ModuleSource {
public:
    explicit BufferModuleSource(package::ModuleFileBuffer file) : file_(std::move(file)) {}
    bool moduleBytes(std::size_t slot, const package::ModuleDescriptor& descriptor, ModuleBytes& bytes) override;

private:
    package::ModuleFileBuffer file_;
};

}  // namespace kvr8::update
