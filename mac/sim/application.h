// The stand-in application: delegate, termination, modal sessions (pumping one delivers
// the user actions queued for its window), and the open panel whose sheet a test or
// scenario answers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mac/platform/cocoa.h"
#include "update/clock.h"

namespace kvr8::mac::sim {

class SimApplication : public Application {
public:
    explicit SimApplication(update::Clock& clock) : clock_(clock) {}

    void setDelegate(ApplicationDelegate* d) override { delegate_ = d; }
    void terminate() override { ++terminations_; }
    void stopModal() override { ++modalStops_; }
    ModalSession beginModalSessionForWindow(ui::Window& window) override;
    int runModalSession(ModalSession session) override;
    void endModalSession(ModalSession session) override;

    // A user action (a click on the close button, say) for a modal window, done at the
    // first pump of its session at or after `atUs`.
    void queueModalAction(std::uint64_t atUs, std::function<void()> action);
    // The system asks the application to end (a log-out): the delegate may refuse.
    // True when the application ends.
    bool endSession();

    ApplicationDelegate* delegate() const { return delegate_; }
    int terminations() const { return terminations_; }
    int sessionEndsRefused() const { return sessionEndsRefused_; }
    int modalStops() const { return modalStops_; }
    ModalSession activeSession() const { return active_; }
    ui::Window* modalWindow() const { return modalWindow_; }
    std::size_t sessionsBegun() const { return begun_; }
    std::size_t pumps() const { return pumps_; }
    // Virtual times of every pump (for the pacing of a run).
    const std::vector<std::uint64_t>& pumpTimes() const { return pumpTimes_; }

private:
    update::Clock& clock_;
    ApplicationDelegate* delegate_ = nullptr;
    int terminations_ = 0;
    int sessionEndsRefused_ = 0;
    int modalStops_ = 0;
    ModalSession active_ = 0;
    ModalSession next_ = 1;
    ui::Window* modalWindow_ = nullptr;
    std::size_t begun_ = 0;
    std::size_t pumps_ = 0;
    std::vector<std::uint64_t> pumpTimes_;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> actions_;
};

class SimOpenPanel : public OpenPanel {
public:
    void beginSheetForDirectory(const std::string& directory, const std::string& file,
                                const std::vector<std::string>& types, ui::Window& window, DidEnd didEnd) override;

    bool isOpen() const { return static_cast<bool>(didEnd_); }
    const std::vector<std::string>& types() const { return types_; }
    const std::string& directory() const { return directory_; }
    const std::string& file() const { return file_; }
    ui::Window* sheetWindow() const { return window_; }
    int sheetsBegun() const { return sheets_; }

    // The user picks a file: refused (false, the sheet stays) when its extension is not
    // one the sheet accepts.
    bool choose(const std::string& path);
    void cancel();

private:
    DidEnd didEnd_;
    std::vector<std::string> types_;
    std::string directory_, file_;
    ui::Window* window_ = nullptr;
    int sheets_ = 0;
};

}  // namespace kvr8::mac::sim
