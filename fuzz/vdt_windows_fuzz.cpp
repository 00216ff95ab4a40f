// The Windows reader of the update data file over an in-memory file: header validation
// through the file seam, then each module's data as the worker reads it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "package/memory_file_system.h"
#include "package/windows_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr8::package;
    MemoryFileSystem fs;
    const std::string path = "C:\\KVR8Update\\update.vdt";
    fs.put(path, std::vector<std::uint8_t>(data, data + size));
    // A bad sector somewhere in the file, chosen by the last byte.
    if (size > 0 && (data[size - 1] & 0x80)) fs.failReadsFrom(path, (data[size - 1] & 0x7F) * 64u);

    std::vector<std::uint8_t> header(kHeaderSize, 0);
    Verdict verdict;
    const bool valid = Versionup::GetVerupFileHeader(fs, path, header.data(), &verdict);
    (void)describe(verdict);
    const ModuleTable table = decodeTable(header.data());
    for (const auto& module : table) {
        ModuleBuffer moduleBytes;
        // The data of a valid file can always be read; elsewhere the result only must not crash.
        if (!Versionup::GetModuleData(fs, path, module, moduleBytes)) {
            if (!moduleBytes.empty()) __builtin_trap();
            continue;
        }
        if (moduleBytes.size() != paddedLength(module.dataSize)) __builtin_trap();
    }
    (void)valid;
    return 0;
}
