// The macOS program's Info.plist and strings, built into the tool from mac/resources so
// that it runs from anywhere.
#pragma once

namespace kvr8::sim {

extern const char kMacInfoPlist[];
extern const char kMacStringsEn[];
extern const char kMacStringsJa[];

}  // namespace kvr8::sim
