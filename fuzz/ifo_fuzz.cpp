// The package info file: the profile reader over arbitrary text, directly and through the seam.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/ifo_file.h"
#include "package/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr8::package;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto v = profileValue(text, kIfoSection, kIfoKey)) {
        if (v->size() >= kIfoValueBufferSize) __builtin_trap();
    }
    MemoryFileSystem fs;
    fs.put("D:\\filename.ifo", text);
    if (auto v = GetIfoFileKeyData(fs, "D:\\filename.ifo", kIfoSection, kIfoKey)) {
        if (v->empty() || *v == kIfoNoValue || v->size() >= kIfoValueBufferSize) __builtin_trap();
        (void)verupFilePath("D:\\", *v);
    }
    return 0;
}
