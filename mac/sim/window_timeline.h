// What the user sees of KVR8UpdateMac on the stand-in, as a timeline: every change of the
// status text, the highlighted step, the button, the progress bar, the spinner and the
// version fields, stamped with the virtual time. For scenario runs and demos.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mac/ui/main_window.h"
#include "update/clock.h"

namespace kvr8::mac::sim {

struct TimelineEntry {
    std::uint64_t timeUs;
    std::string control;  // "status", "step", "button", "progress", "spinner", "current", "update"
    std::string value;
};

class WindowTimeline {
public:
    // Takes over the change hooks of the window's controls.
    WindowTimeline(ui::MainWindow& window, update::Clock& clock);
    ~WindowTimeline();
    WindowTimeline(const WindowTimeline&) = delete;
    WindowTimeline& operator=(const WindowTimeline&) = delete;

    const std::vector<TimelineEntry>& entries() const { return entries_; }
    // "  12.345 s  status   Connect the TL-KVR8 ..." one line per entry (line feeds as " / ").
    std::string describe() const;

private:
    void record(const std::string& control, const std::string& value);
    std::string highlightedStep() const;

    ui::MainWindow& window_;
    update::Clock& clock_;
    std::vector<TimelineEntry> entries_;
};

}  // namespace kvr8::mac::sim
