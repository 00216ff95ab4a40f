// Files the build puts beside the test program (the program, its English module).
#pragma once

#include <windows.h>

#include <string>

namespace kvr8::windows::win32 {

inline std::string besideTest(const std::string& name) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of('\\') + 1) + name;
}

}  // namespace kvr8::windows::win32
