// Files by Windows path over CreateFileA, SetFilePointerEx and ReadFile: what the version
// check and the worker read the update data file through.
#pragma once

#include "package/file_access.h"

namespace kvr8::windows::win32 {

class Win32FileSystem : public package::FileSystem {
public:
    bool exists(const std::string& path) override;
    std::unique_ptr<package::File> open(const std::string& path) override;
};

}  // namespace kvr8::windows::win32
