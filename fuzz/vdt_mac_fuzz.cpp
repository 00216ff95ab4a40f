// The macOS reader of the update data file: the whole buffer validated, the module list
// built, and each listed module's data found in the buffer for the transfer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "package/mac_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr8::package;
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    const LoadedModuleFile loaded = loadModuleFile(buffer, [](ModuleCopy& copy) { copy.setNeedUpdate(true); });
    (void)describe(loaded.verdict);
    // Every listed copy with data passed validation, so its data lies within the buffer.
    // An empty slot passes unread: its offset may point anywhere, and its data then
    // cannot be had.
    if (!loaded.modules.empty() && !loaded.file) __builtin_trap();
    for (const auto& copy : loaded.modules) {
        const std::uint8_t* moduleBytes = nullptr;
        if (!moduleData(*loaded.file, copy.descriptor(), moduleBytes)) {
            if (copy.dataSize() != 0 || moduleBytes) __builtin_trap();
            continue;
        }
        const std::uint8_t* end = loaded.file->data() + loaded.file->size();
        if (moduleBytes < loaded.file->data() || moduleBytes + copy.dataSize() > end) __builtin_trap();
        (void)copy.versionText();
    }
    return 0;
}
