// KVR8UpdateMac on the stand-in: the main window's controls and the controller, created
// and launched in the order the interface file and the application give (init,
// awakeFromNib, applicationWillFinishLaunching), then driven by the stand-in's run loop.
#pragma once

#include <memory>

#include "mac/sim/sim_mac.h"
#include "mac/ui/main_window.h"
#include "mac/update_controller.h"

namespace kvr8::mac::sim {

class SimKVR8UpdateMac {
public:
    explicit SimKVR8UpdateMac(SimMac& mac) : mac_(mac) {}
    ~SimKVR8UpdateMac() { controller.reset(); }  // dealloc before the window goes

    void launch() {
        controller = std::make_unique<UpdateController>(mac_.platform(), window);
        controller->awakeFromNib();
        mac_.application.delegate()->applicationWillFinishLaunching();
        mac_.runLoop.runPending();
    }

    ui::MainWindow window;
    std::unique_ptr<UpdateController> controller;

private:
    SimMac& mac_;
};

}  // namespace kvr8::mac::sim
