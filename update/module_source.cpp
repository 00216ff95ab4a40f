#include "update/module_source.h"

#include "package/versionup.h"

namespace kvr8::update {

bool FileModuleSource::paddedData(std::size_t, const package::ModuleDescriptor& descriptor,
                                  std::vector<std::uint8_t>& data) {
    return package::Versionup::GetModuleData(fs_, path_, descriptor, data);
}

bool BufferModuleSource::paddedData(std::size_t, const package::ModuleDescriptor& descriptor,
                                    std::vector<std::uint8_t>& data) {
    if (!file_) {
        data.clear();
        return false;
    }
    return package::moduleData(*file_, descriptor, data);
}

}  // namespace kvr8::update
