// The macOS program's reader of the update data file: the whole file is read once into an
// immutable buffer that lives until the next file is read, and the module list is built
// from 544-byte descriptor copies whose uninterpreted bytes are cleared so that byte 33
// can serve as the copy's need-update flag. Module data for a transfer is sent from the
// buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/file_access.h"
#include "package/module_table.h"
#include "package/validation.h"

namespace kvr8::package {

// What the controller makes of a read: each state is a different message to the user, and
// only a loaded file may be run.
enum class ModuleFileState : std::uint8_t {
    Loaded,
    NotFound,  // no file, or it cannot be read at all
    Invalid,   // the header or a module's data is wrong
};

using ModuleFileBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

// One descriptor copy in the module list.
class ModuleCopy {
public:
    ModuleCopy() = default;
    // Copies a descriptor and clears its bytes 32 to 543.
    explicit ModuleCopy(const std::uint8_t* descriptorBytes);

    const std::array<std::uint8_t, kDescriptorSize>& bytes() const { return bytes_; }
    ModuleDescriptor descriptor() const { return ModuleDescriptor::decode(bytes_.data()); }
    std::uint32_t number() const;
    std::uint32_t dataSize() const;
    std::uint32_t checksum() const;
    std::string versionText() const;

    bool needUpdate() const { return bytes_[descriptor::kNeedUpdateFlag] == 1; }
    void setNeedUpdate(bool need) { bytes_[descriptor::kNeedUpdateFlag] = need ? 1 : 0; }

private:
    std::array<std::uint8_t, kDescriptorSize> bytes_{};
};

struct LoadedModuleFile {
    ModuleFileState state = ModuleFileState::Loaded;
    Verdict verdict;                     // why, in the shared terms
    ModuleFileBuffer file;               // null when nothing was appended (buffer released)
    std::vector<ModuleCopy> modules;     // the copies of the slots that passed, in slot order
    std::string updateVersion;           // from the copy whose module number is 8; "" if none
};

// Called for each copy just before it is appended, after its data passed: the place where
// the controller flags it against the drive's versions.
using FlagCopy = std::function<void(ModuleCopy& copy)>;

// Reads and validates the file at `path`, building the module list. Slots before a failing
// one stay in the list; if none was appended the buffer is released.
LoadedModuleFile loadModuleFile(FileSystem& fs, const std::string& path, const FlagCopy& flagCopy = {});

// The same pass over a buffer already in memory (the bundle resource, a picked file).
LoadedModuleFile loadModuleFile(ModuleFileBuffer file, const FlagCopy& flagCopy = {});

// Where one module's data lies in the buffer, for its transfer straight from there (its
// padding is no part of the buffer). False (and `data` null) when the data reaches past
// the buffer's end.
bool moduleData(const std::vector<std::uint8_t>& file, const ModuleDescriptor& module, const std::uint8_t*& data);

}  // namespace kvr8::package
