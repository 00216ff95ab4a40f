/*
 * Fills a ModuleBytes for one module, either from a buffer read from the file by path or by
 * pointing into the held file buffer; neither source uses the slot argument.
 */
#include "update/module_source.h"

namespace kvr8::update {

bool FileModuleSource::moduleBytes(std::size_t, const package::ModuleDescriptor& descriptor, ModuleBytes& bytes) {
    // Reset first, so a failed read leaves no pointer or length from an earlier module behind.
    bytes = ModuleBytes{};
    if (!package::Versionup::GetModuleData(fs_, path_, descriptor, bytes.held)) return false;
    // `data` points into `held`, so it is valid only while this same ModuleBytes lives unchanged.
    bytes.data = bytes.held.data();
    bytes.length = bytes.held.size();
    return true;
}

bool BufferModuleSource::moduleBytes(std::size_t, const package::ModuleDescriptor& descriptor, ModuleBytes& bytes) {
    bytes = ModuleBytes{};
    if (!file_ || !package::moduleData(*file_, descriptor, bytes.data)) return false;
    // Only the data size is given; the padding past it is not part of these bytes.
    bytes.length = descriptor.dataSize;
    return true;
}

}  // namespace kvr8::update
