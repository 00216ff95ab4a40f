// Owners for the handles the program gets from I/O Kit and Mach, each given back once
// whichever way the code that took it ends.
#pragma once

#include <utility>

#include "mac/platform/iokit.h"

namespace kvr8::mac {

// An object, entry or iterator reference, released with IOObjectRelease.
class IOObjectRef {
public:
    IOObjectRef(IOKit& io, io_object_t object) : io_(&io), object_(object) {}
    ~IOObjectRef() { reset(); }
    IOObjectRef(IOObjectRef&& other) noexcept : io_(other.io_), object_(other.release()) {}
    IOObjectRef& operator=(IOObjectRef&& other) noexcept {
        if (this != &other) {
            reset();
            io_ = other.io_;
            object_ = other.release();
        }
        return *this;
    }
    IOObjectRef(const IOObjectRef&) = delete;
    IOObjectRef& operator=(const IOObjectRef&) = delete;

    io_object_t get() const { return object_; }
    explicit operator bool() const { return object_ != 0; }
    // Hands the reference on: the caller releases it from now on.
    io_object_t release() { return std::exchange(object_, 0); }
    void reset() {
        if (object_) io_->IOObjectRelease(std::exchange(object_, 0));
    }

private:
    IOKit* io_;
    io_object_t object_;
};

// The caller's right to a Mach port, given back with mach_port_deallocate.
class MachPortRight {
public:
    MachPortRight(IOKit& io, mach_port_t port) : io_(io), port_(port) {}
    ~MachPortRight() {
        if (port_ != MACH_PORT_NULL) io_.mach_port_deallocate(io_.taskSelf(), port_);
    }
    MachPortRight(const MachPortRight&) = delete;
    MachPortRight& operator=(const MachPortRight&) = delete;

    mach_port_t get() const { return port_; }

private:
    IOKit& io_;
    mach_port_t port_;
};

}  // namespace kvr8::mac
