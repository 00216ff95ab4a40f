/*
 * Takes the idle-sleep assertion when constructed and records whether it was granted; release
 * gives it back at most once.
 */
#include "mac/power_assertion.h"

namespace kvr8::mac {

PowerAssertion::PowerAssertion(IOKit& iokit, const std::string& name) : iokit_(iokit) {
    held_ = iokit_.IOPMAssertionCreateWithName(kAssertionTypePreventUserIdleSystemSleep, kAssertionLevelOn,
                                               name.c_str(), &id_) == kIOReturnSuccess;
}

void PowerAssertion::release() {
    if (!held_) return;
    // Cleared before the call, so any later release, including the destructor's, returns early.
    held_ = false;
    iokit_.IOPMAssertionRelease(id_);
}

}  // namespace kvr8::mac
