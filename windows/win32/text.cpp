/*
 * Converts text between UTF-8 and UTF-16 in two passes of the system converter: the first pass
 * asks for the output size, and the second fills a buffer of exactly that size.
 */
#include "windows/win32/text.h"

#include <windows.h>

namespace kvr8::windows::win32 {

std::wstring widen(const std::string& utf8) {
    // Empty input, or a size query that fails, gives an empty string, so the converter is never
    // handed a zero-length output buffer.
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], size);
    return wide;
}

std::string narrow(const wchar_t* utf16, int length) {
    if (!utf16 || length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, utf16, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, length, &utf8[0], size, nullptr, nullptr);
    return utf8;
}

// The explicit length means the wide string may hold embedded NULs and needs no terminator.
std::string narrow(const std::wstring& utf16) { return narrow(utf16.data(), static_cast<int>(utf16.size())); }

}  // namespace kvr8::windows::win32
