// The seam speaks UTF-8; every Win32 call that shows text to the user takes UTF-16.
#pragma once

#include <string>

namespace kvr8::windows::win32 {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);
std::string narrow(const wchar_t* utf16, int length);

}  // namespace kvr8::windows::win32
