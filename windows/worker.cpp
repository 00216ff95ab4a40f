/*
 * Runs the version-up work on its own thread and reports back to the window only through posted
 * messages. VersionupThreadParam carries the drive handle, the target window and message, a fixed
 * path field and the header bytes. VersionupThreadProc builds the drive transport and the module
 * source from these, then runs the worker loop. A PostingSink turns each progress event into a
 * message and records whether a final code went out.
 */
#include "windows/worker.h"

#include <algorithm>
#include <cstring>

#include "update/module_source.h"
#include "update/progress.h"
#include "update/windows_worker.h"
#include "windows/pass_through.h"

namespace kvr8::windows {

namespace {

// Each event becomes a posted progress message; the worker never touches the window.
class PostingSink : public update::ProgressSink {
public:
    PostingSink(Platform& platform, const VersionupThreadParam& param) : platform_(platform), param_(param) {}
    void progress(update::ProgressCode code, std::size_t slot) override {
        platform_.postMessage(param_.hWnd, param_.uMsg, static_cast<std::uintptr_t>(code),
                              static_cast<std::intptr_t>(slot));
        // Records that the window has been told the run is over, so the catch below does not post
        // a second final code.
        if (update::isFinalProgressCode(static_cast<std::uint32_t>(code))) finalPosted_ = true;
    }
    bool finalPosted() const { return finalPosted_; }

private:
    Platform& platform_;
    // Held by reference, so the parameter block must outlive the sink, as it does inside
    // VersionupThreadProc.
    const VersionupThreadParam& param_;
    bool finalPosted_ = false;
};

}  // namespace

void VersionupThreadParam::setPath(const std::string& path) {
    // Zeroing first leaves every byte after the copy as NUL.
    szVerupFileName.fill('\0');
    // At most size - 1 bytes are copied, so the last byte is always a terminator; a 600-character
    // path keeps its first 511.
    const std::size_t n = std::min(path.size(), szVerupFileName.size() - 1);
    std::memcpy(szVerupFileName.data(), path.data(), n);
}

std::string VersionupThreadParam::path() const {
    // Stops at the first NUL.
    const auto end = std::find(szVerupFileName.begin(), szVerupFileName.end(), '\0');
    return std::string(szVerupFileName.begin(), end);
}

void VersionupThreadProc(Platform& platform, const VersionupThreadParam& param) {
    // Created outside the try block so the catch handler can still ask whether a final code was
    // posted.
    PostingSink sink(platform, param);
    try {
        PassThroughTransport drive(platform, param.hDrive);
        update::FileModuleSource source(platform.fileSystem(), param.path());
        update::RunVersionupWorker(drive, param.Header.data(), source, sink, platform.clock());
    } catch (...) {
        // Without a final code the window would wait for the worker forever, "running"
        // and refusing to close.
        if (!sink.finalPosted()) sink.progress(update::ProgressCode::RunFailed, 0);
    }
}

}  // namespace kvr8::windows
