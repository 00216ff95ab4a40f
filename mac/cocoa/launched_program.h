// What the program's start does, and what the application's end needs, for both
// variants of the program: the main window in AppKit, the controller on the given I/O Kit,
// volumes, files and clock, awakeFromNib, and the window on screen before launching
// finishes (the service mode's chooser opens as a sheet on it then). The controller is
// released before the process ends, however it ends: by its window closing (the run of
// the application returns) or by terminate (the process ends without returning).
// Objective-C++ only.
#pragma once

#import "mac/cocoa/compat.h"

#include <functional>
#include <memory>

#include "mac/cocoa/cocoa_platform.h"
#include "mac/cocoa/main_window_view.h"
#include "mac/update_controller.h"

namespace kvr8::mac::cocoa {

class LaunchedProgram {
public:
    LaunchedProgram(CocoaPlatform& cocoa, IOKit& iokit, CoreServices& coreServices, package::FileSystem& files,
                    update::Clock& clock);
    ~LaunchedProgram();
    LaunchedProgram(const LaunchedProgram&) = delete;
    LaunchedProgram& operator=(const LaunchedProgram&) = delete;

    // Runs the application until the main window closes.
    void run();
    // What the host releases before the controller when the application is terminated.
    void setBeforeRelease(std::function<void()> hook) { beforeRelease_ = std::move(hook); }

    ui::MainWindow window;
    MainWindowView view;
    std::unique_ptr<UpdateController> controller;

private:
    void release();

    std::function<void()> beforeRelease_;
};

}  // namespace kvr8::mac::cocoa
