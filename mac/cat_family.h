// The wrapper through which the program makes its three system calls that differ
// between system releases: volume parameters and the two user-client call forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mac/platform/core_services.h"
#include "mac/platform/iokit.h"

namespace kvr8::mac {

class CatFamily {
public:
    CatFamily(IOKit& iokit, CoreServices& coreServices) : iokit_(iokit), coreServices_(coreServices) {}

    OSStatus QVGetVolParams(FSVolumeRefNum volume, GetVolParmsInfoBuffer* buffer);
    IOReturn QVUCOpenClose(io_connect_t connection, std::uint32_t selector);
    IOReturn QVUCStructIStructO(io_connect_t connection, std::uint32_t selector, std::size_t inSize,
                                const void* structI, std::size_t* outSize, void* structO);

private:
    IOKit& iokit_;
    CoreServices& coreServices_;
};

}  // namespace kvr8::mac
