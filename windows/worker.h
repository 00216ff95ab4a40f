// The version-up worker thread: its parameter block, the progress message it posts,
// and its body, which runs the module loop and the switch back to the normal OS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/module_table.h"
#include "windows/platform.h"

namespace kvr8::windows {

// WM_USER + 0x65: progress code in the first parameter, slot in the second.
constexpr std::uint32_t kVerupProgressMessage = kWmUser + 0x65;
constexpr std::size_t kVerupPathSize = 512;

// What the worker is given at its start; a copy it reads alone.
struct VersionupThreadParam {
    Handle hDrive = kInvalidHandleValue;
    WindowHandle hWnd = 0;
    std::uint32_t uMsg = kVerupProgressMessage;
    std::array<char, kVerupPathSize> szVerupFileName{};  // NUL-terminated, zero-filled
    std::array<std::uint8_t, package::kHeaderSize> Header{};

    // Copies `path` with the zero fill; a path too long for the field is cut.
    void setPath(const std::string& path);
    std::string path() const;
};

// The worker's body. Returns when it has posted its final code.
void VersionupThreadProc(Platform& platform, const VersionupThreadParam& param);

}  // namespace kvr8::windows
