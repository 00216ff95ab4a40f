// Keeps the Mac awake for as long as the object lives (or until release()): a power
// assertion that prevents idle sleep, taken when it is made. An update run holds one from
// its first step to its last, so that a Mac left alone does not sleep in the middle of a
// flash write. Failing to take it costs nothing but the protection: the run goes on.
#pragma once

#include <string>

#include "mac/platform/iokit.h"

namespace kvr8::mac {

class PowerAssertion {
public:
    // `name` is what the system lists as keeping it awake.
    PowerAssertion(IOKit& iokit, const std::string& name);
    ~PowerAssertion() { release(); }
    PowerAssertion(const PowerAssertion&) = delete;
    PowerAssertion& operator=(const PowerAssertion&) = delete;

    bool held() const { return held_; }
    // Gives the assertion back; later calls do nothing.
    void release();

private:
    IOKit& iokit_;
    IOPMAssertionID id_ = 0;
    bool held_ = false;
};

}  // namespace kvr8::mac
