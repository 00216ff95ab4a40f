/*
 * Records every visible change of the main window's controls as entries stamped with the virtual
 * time. The constructor hooks each watched control, so that a change calls record with the
 * control's name and its new state. record folds rewrites made at one instant and drops repeats,
 * and describe prints the list. The destructor clears the hooks, because they capture this and
 * would otherwise call into a destroyed timeline.
 */
#include "mac/sim/window_timeline.h"

#include <cstdio>

namespace kvr8::mac::sim {

WindowTimeline::WindowTimeline(ui::MainWindow& window, update::Clock& clock) : window_(window), clock_(clock) {
    // Each hook reads the state from the window's own member rather than from the Control it is
    // passed, so no downcast is needed.
    window_.statusMsg.setChangeHook([this](const ui::Control&) { record("status", window_.statusMsg.string()); });
    for (ui::TextField* label : window_.stepLabels())
        label->setChangeHook([this](const ui::Control&) { record("step", highlightedStep()); });
    window_.execBtn.setChangeHook(
        [this](const ui::Control&) { record("button", window_.execBtn.isEnabled() ? "enabled" : "disabled"); });
    window_.progressBar.setChangeHook([this](const ui::Control&) {
        // %g keeps the text short: 37.5 prints as "37.5" and 100 as "100".
        char text[16];
        std::snprintf(text, sizeof text, "%g", window_.progressBar.doubleValue());
        record("progress", text);
    });
    window_.spinningCircle.setChangeHook([this](const ui::Control&) {
        record("spinner", window_.spinningCircle.isAnimating() ? "spinning" : "stopped");
    });
    window_.curVerString.setChangeHook([this](const ui::Control&) { record("current", window_.curVerString.stringValue()); });
    window_.newVerString.setChangeHook([this](const ui::Control&) { record("update", window_.newVerString.stringValue()); });
}

WindowTimeline::~WindowTimeline() {
    window_.statusMsg.setChangeHook(nullptr);
    for (ui::TextField* label : window_.stepLabels()) label->setChangeHook(nullptr);
    window_.execBtn.setChangeHook(nullptr);
    window_.progressBar.setChangeHook(nullptr);
    window_.spinningCircle.setChangeHook(nullptr);
    window_.curVerString.setChangeHook(nullptr);
    window_.newVerString.setChangeHook(nullptr);
}

std::string WindowTimeline::highlightedStep() const {
    std::string steps;
    auto labels = window_.stepLabels();
    // A label in ControlText counts as highlighted; with all six dimmed the result is "none", and
    // with labels 2 and 5 lit it is "2,5".
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i]->textColor() == ui::TextColor::ControlText) steps += (steps.empty() ? "" : ",") + std::to_string(i + 1);
    return steps.empty() ? "none" : steps;
}

void WindowTimeline::record(const std::string& control, const std::string& value) {
    const std::uint64_t now = clock_.nowUs();
    // A control written in several strokes at one instant (six step labels, a first line
    // and its message) shows only its last state.
    if (!entries_.empty() && entries_.back().control == control && entries_.back().timeUs == now)
        entries_.pop_back();
    // A state equal to the control's previous one (a refresh that changes nothing) is left out.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // Only the latest earlier entry of the same control matters: an equal value means nothing
        // changed, and any other value ends the search.
        if (it->control != control) continue;
        if (it->value == value) return;
        break;
    }
    entries_.push_back(TimelineEntry{now, control, value});
}

std::string WindowTimeline::describe() const {
    std::string out;
    for (const auto& e : entries_) {
        std::string value;
        for (char c : e.value) value += c == '\n' ? std::string(" / ") : std::string(1, c);
        char head[48];
        // The time is printed in seconds with three decimals in eight columns, and the control
        // name is padded to nine columns.
        std::snprintf(head, sizeof head, "%8.3f s  %-9s", static_cast<double>(e.timeUs) / 1e6, e.control.c_str());
        out += head + value + "\n";
    }
    return out;
}

}  // namespace kvr8::mac::sim
