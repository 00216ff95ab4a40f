// The API-level stand-in of macOS: the system C functions the backends call (declared in
// ../declarations/kvr8_darwin_system.h), implemented over the stand-in registry, its user
// client served by the emulated drive, and the stand-in volumes. CoreFoundation objects
// are real objects here with reference counts, so that a test sees every object the
// backends made or were handed, and every release too many or too few.
//
// One stand-in is current at a time (the C functions have no other way to find it).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mac/sim/registry.h"
#include "mac/sim/volumes.h"

namespace kvr8::mac::standin {

struct CFObject;

class SystemStandIn {
public:
    SystemStandIn(sim::SimRegistry& registry, sim::SimVolumes& volumes);
    ~SystemStandIn();
    SystemStandIn(const SystemStandIn&) = delete;
    SystemStandIn& operator=(const SystemStandIn&) = delete;

    static SystemStandIn& current();

    // CF objects made (by the backends or for them) and not yet released.
    std::size_t liveObjects() const;
    std::size_t objectsMade() const { return objects_.size(); }
    // Misuses seen: a release of a dead object, an object of the wrong kind, ...
    const std::vector<std::string>& misuses() const { return misuses_; }
    // How often each function was called, by name.
    std::size_t calls(const std::string& function) const;

    // --- for the C functions ---
    sim::SimRegistry& registry;
    sim::SimVolumes& volumes;
    CFObject* make(std::unique_ptr<CFObject> object);
    // The object behind a reference, when it is alive (and of the kind asked for).
    CFObject* alive(const void* ref, const char* function);
    void misuse(std::string what) { misuses_.push_back(std::move(what)); }
    void called(const char* function) { calledNames_.push_back(function); }

private:
    std::vector<std::unique_ptr<CFObject>> objects_;  // never freed: a dead one stays known
    std::vector<std::string> misuses_;
    std::vector<const char*> calledNames_;
};

}  // namespace kvr8::mac::standin
