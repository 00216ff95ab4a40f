#include "mac/sim/application.h"

#include <algorithm>

namespace kvr8::mac::sim {

ModalSession SimApplication::beginModalSessionForWindow(ui::Window& window) {
    // Ids count up from 1, so 0 never names a session; a new session replaces the active one.
    active_ = next_++;
    modalWindow_ = &window;
    ++begun_;
    return active_;
}

int SimApplication::runModalSession(ModalSession session) {
    // A zero or stale session is told to stop and runs no queued action.
    if (session == 0 || session != active_) return NSRunStoppedResponse;
    ++pumps_;
    const std::uint64_t now = clock_.nowUs();
    pumpTimes_.push_back(now);
    while (!actions_.empty() && actions_.front().first <= now) {
        auto action = std::move(actions_.front().second);
        actions_.pop_front();
        action();
    }
    return NSRunContinuesResponse;
}

void SimApplication::endModalSession(ModalSession session) {
    if (session == active_) {
        active_ = 0;
        modalWindow_ = nullptr;
    }
}

void SimApplication::queueModalAction(std::uint64_t atUs, std::function<void()> action) {
    actions_.emplace_back(atUs, std::move(action));
    // Stable, so actions due at the same time run in the order they were queued.
    std::stable_sort(actions_.begin(), actions_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool SimApplication::endSession() {
    if (delegate_ && !delegate_->applicationShouldTerminate()) {
        ++sessionEndsRefused_;
        return false;
    }
    terminate();
    return true;
}

void SimOpenPanel::beginSheetForDirectory(const std::string& directory, const std::string& file,
                                          const std::vector<std::string>& types, ui::Window& window, DidEnd didEnd) {
    directory_ = directory;
    file_ = file;
    types_ = types;
    window_ = &window;
    didEnd_ = std::move(didEnd);
    ++sheets_;
}

bool SimOpenPanel::choose(const std::string& path) {
    if (!didEnd_) return false;
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A path with no dot, or with its last dot only in a folder name such as /a.b/c, has no
    // extension and is refused.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = path.substr(dot + 1);
    if (std::find(types_.begin(), types_.end(), ext) == types_.end()) return false;
    // Cleared before the call, so the callback may begin another sheet without losing it.
    auto done = std::move(didEnd_);
    didEnd_ = nullptr;
    done(NSOKButton, path);
    return true;
}

void SimOpenPanel::cancel() {
    if (!didEnd_) return;
    auto done = std::move(didEnd_);
    didEnd_ = nullptr;
    done(NSCancelButton, "");
}

}  // namespace kvr8::mac::sim
