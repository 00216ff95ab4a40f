// The macOS program with its system backends: the controller's I/O Kit and volume sides
// are mac/darwin/'s, whose system calls the API-level stand-in serves from the same
// stand-in registry, volumes and emulated drive that the plain stand-in world uses.
#pragma once

#include <memory>

#include "mac/darwin/darwin_core_services.h"
#include "mac/darwin/darwin_iokit.h"
#include "tests/mac/mac_fixture.h"
#include "tests/macos_backend/standin/system_standin.h"

namespace kvr8::mac::test {

struct BackendWorld : MacWorld {
    explicit BackendWorld(bool drivePresent = true, const std::vector<Module>& flash = oldModules(),
                          bool cardPresent = false)
        : MacWorld(drivePresent, flash, "en", cardPresent),
          system(std::make_unique<standin::SystemStandIn>(mac->registry, mac->volumes)) {}
    ~BackendWorld() { controller.reset(); }  // its dealloc still calls the system

    Platform platform() { return Platform{*mac, iokit, coreServices, mac->files, mac->clock}; }

    // As MacWorld::launch, through the backends.
    void launchThroughBackends() {
        controller = std::make_unique<UpdateController>(platform(), window);
        controller->awakeFromNib();
        controller->applicationWillFinishLaunching();
        mac->runLoop.runPending();
    }

    darwin::DarwinIOKit iokit;
    darwin::DarwinCoreServices coreServices;
    std::unique_ptr<standin::SystemStandIn> system;
};

}  // namespace kvr8::mac::test
