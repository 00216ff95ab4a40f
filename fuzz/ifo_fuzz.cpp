// The package info file: the profile reader over arbitrary text, read through the seam.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/ifo_file.h"
#include "package/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr8::package;
    MemoryFileSystem fs;
    fs.put("D:\\filename.ifo", std::string(reinterpret_cast<const char*>(data), size));
    if (auto v = readProfileValue(fs, "D:\\filename.ifo", kIfoSection, kIfoKey)) {
        if (v->size() >= kIfoValueBufferSize) __builtin_trap();
        (void)verupFilePath("D:\\", *v);
    }
    return 0;
}
