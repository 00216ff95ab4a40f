#include "mac/cat_family.h"

namespace kvr8::mac {

OSStatus CatFamily::QVGetVolParams(FSVolumeRefNum volume, GetVolParmsInfoBuffer* buffer) {
    return coreServices_.FSGetVolumeParms(volume, buffer, kVolParmsSizeThroughDeviceID);
}

IOReturn CatFamily::QVUCOpenClose(io_connect_t connection, std::uint32_t selector) {
    return iokit_.IOConnectCallScalarMethod(connection, selector, nullptr, 0, nullptr, nullptr);
}

IOReturn CatFamily::QVUCStructIStructO(io_connect_t connection, std::uint32_t selector, std::size_t inSize,
                                       const void* structI, std::size_t* outSize, void* structO) {
    return iokit_.IOConnectCallStructMethod(connection, selector, structI, inSize, structO, outSize);
}

}  // namespace kvr8::mac
