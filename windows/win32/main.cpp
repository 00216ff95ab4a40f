// KVR8Update.exe: the program's logic on the real Windows platform.
#include <windows.h>

#include "windows/program.h"
#include "windows/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    kvr8::windows::win32::Win32Platform platform;
    return kvr8::windows::KVR8UpdateMain(platform);
}
