// One open volume handle, owned: closed through the platform when the holder is reset,
// replaced or goes, so no path of the scan or of the window's end can leave it open.
#pragma once

#include <utility>

#include "windows/platform.h"

namespace kvr8::windows {

class DriveHandle {
public:
    DriveHandle() = default;
    // Takes `handle` (kInvalidHandleValue for none) as Platform::openDevice returned it.
    DriveHandle(Platform& platform, Handle handle) : platform_(&platform), handle_(handle) {}
    ~DriveHandle() { reset(); }

    DriveHandle(const DriveHandle&) = delete;
    DriveHandle& operator=(const DriveHandle&) = delete;
    DriveHandle(DriveHandle&& other) noexcept
        : platform_(other.platform_), handle_(std::exchange(other.handle_, kInvalidHandleValue)) {}
    DriveHandle& operator=(DriveHandle&& other) noexcept {
        if (this != &other) {
            reset();
            platform_ = other.platform_;
            handle_ = std::exchange(other.handle_, kInvalidHandleValue);
        }
        return *this;
    }

    // The handle, still owned here; commands and comparisons use it as it is.
    Handle get() const { return handle_; }
    operator Handle() const { return handle_; }
    bool isOpen() const { return handle_ != kInvalidHandleValue; }

    // Closes the handle, if any; the holder is empty afterwards.
    void reset() {
        if (handle_ != kInvalidHandleValue && platform_) platform_->closeHandle(handle_);
        handle_ = kInvalidHandleValue;
    }

private:
    Platform* platform_ = nullptr;
    Handle handle_ = kInvalidHandleValue;
};

}  // namespace kvr8::windows
