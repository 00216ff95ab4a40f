// The program entry of KVR8Update, written against the platform seam: the language of
// the texts, the single-instance guard, the window and its message loop.
#pragma once

#include "windows/platform.h"

namespace kvr8::windows {

constexpr char kMutexName[] = "KVR8Update";
// Abbreviated language names of the English resource module, tried in this order.
constexpr char kEnglishModuleExtension[] = "ENU";
constexpr char kEnglishModuleShortExtension[] = "EN";

// Loads the English resource module beside the program when the system's locale is
// neither Japanese nor Chinese (PRC); true when one loaded.
bool ChooseLanguage(Platform& platform);

// Returns the process's exit status: 0 normally and for a second copy, -1 when the window
// could not be set up (no package info file, device notifications refused).
int KVR8UpdateMain(Platform& platform);

}  // namespace kvr8::windows
