#import "mac/cocoa/launched_program.h"

namespace kvr8::mac::cocoa {

LaunchedProgram::LaunchedProgram(CocoaPlatform& cocoa, IOKit& iokit, CoreServices& coreServices,
                                 package::FileSystem& files, update::Clock& clock)
    : view(window, cocoa.windows) {
    controller = std::make_unique<UpdateController>(Platform{cocoa, iokit, coreServices, files, clock}, window);
    controller->awakeFromNib();
    view.show();
    cocoa.application().setWillTerminate([this] { release(); });
}

LaunchedProgram::~LaunchedProgram() { release(); }

void LaunchedProgram::run() { [NSApp run]; }

void LaunchedProgram::release() {
    if (beforeRelease_) {
        std::function<void()> hook = std::move(beforeRelease_);
        beforeRelease_ = nullptr;
        hook();
    }
    controller.reset();  // dealloc, before the window and the platform go
}

}  // namespace kvr8::mac::cocoa
