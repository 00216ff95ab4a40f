// Every control of the main window and of the alert panel that the controller reads or
// writes, each a member it reaches by name.
#pragma once

#include <array>

#include "mac/ui/controls.h"

namespace kvr8::mac::ui {

struct MainWindow {
    Window kvrToolWindow;
    MenuItem menuItemAbout, menuItemHideMe, menuItemHideOthers, menuItemShowAll, menuItemQuit;
    TextField step1Msg, step2Msg, step3Msg, step4Msg, step5Msg, step6Msg;
    TextField curVerTitle, curVerString, newVerTitle, newVerString;
    Button execBtn;
    TextView statusMsg;
    ProgressBar progressBar;
    ProgressIndicator spinningCircle;
    Window alertWindow;
    TextField alertTitle, alertMsg;
    Button btnAlert;

    // Step labels 1 to 6 as slots 0 to 5.
    std::array<TextField*, 6> stepLabels() {
        return {&step1Msg, &step2Msg, &step3Msg, &step4Msg, &step5Msg, &step6Msg};
    }

    // The layout: step labels stacked down the left, the spinner to their right (it moves
    // only vertically).
    MainWindow();
};

inline MainWindow::MainWindow() {
    // A label's height holds a line of the system font with its descenders.
    const double top = 300, rowHeight = 24, labelHeight = 20;
    auto labels = stepLabels();
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i]->setFrame(Rect{20, top - rowHeight * static_cast<double>(i), 300, labelHeight});
    spinningCircle.setFrame(Rect{330, top, 16, 16});
    execBtn.setEnabled(false);
}

}  // namespace kvr8::mac::ui
