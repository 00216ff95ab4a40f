/*
 * Reads one key through the platform's profile reader and treats an empty result or the package's
 * no-value default as no value.
 */
#include "windows/ifo_reader.h"

#include "package/ifo_file.h"

namespace kvr8::windows {

std::optional<std::string> GetIfoFileKeyData(Platform& platform, const std::string& file, const std::string& section,
                                             const std::string& key) {
    const std::string value =
        platform.getPrivateProfileString(section, key, package::kIfoNoValue, package::kIfoValueBufferSize, file);
    if (value.empty() || value == package::kIfoNoValue) return std::nullopt;
    return value;
}

}  // namespace kvr8::windows
