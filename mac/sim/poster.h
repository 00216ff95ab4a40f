// Where the stand-in's devices hand work to the main thread: the stand-in run loop on
// virtual time, or a real window system's run loop (the AppKit layer posts to its own).
#pragma once

#include <functional>

namespace kvr8::mac::sim {

class MainThreadPoster {
public:
    virtual ~MainThreadPoster() = default;
    // Runs `work` on the main run loop in the default mode, after what is already due.
    virtual void postNow(std::function<void()> work) = 0;
};

}  // namespace kvr8::mac::sim
