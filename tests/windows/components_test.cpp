/*
 * Checks the component layer behind the form. A setter notifies each registered observer only when
 * its value really changes, and tags the notice with the component's name and the property's
 * number. A memo keeps its lines as CR LF-joined text. A form finds components by name and stops
 * notifying an observer once it is removed. Colors are told apart as system or plain RGB.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/ui/components.h"

namespace kvr8::windows::ui {
namespace {

struct Recorder : ChangeObserver {
    std::vector<std::string> log;
    // Each notice is logged as name, colon and property number, e.g. "Label:0" for the caption set
    // below.
    void changed(Component& c, Property p) override { log.push_back(c.Name() + ":" + std::to_string(int(p))); }
};

struct FormWithControls : ::testing::Test {
    FormWithControls() {
        form.addComponent(label);
        form.addComponent(memo);
        form.addComponent(timer);
        // The observer is attached last, so the log is empty when each test begins.
        form.addObserver(recorder);
    }
    TForm form{"Form"};
    TLabel label{"Label"};
    TMemo memo{"Memo"};
    TTimer timer{"Timer"};
    Recorder recorder;
};

TEST_F(FormWithControls, SettersTellObserversOnlyAboutRealChanges) {
    label.setCaption("a");
    label.setCaption("a");
    label.setFontBold(true);
    label.setFontBold(true);
    label.setEnabled(true);  // already enabled
    form.setCaption("Window");
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"Label:0", "Label:2", "Form:0"}));
}

TEST_F(FormWithControls, EnablingARunningTimerChangesNothing) {
    // The timer starts enabled, so it is stopped first and the log cleared. Only the first
    // re-enabling then counts as a change.
    timer.setEnabled(false);
    recorder.log.clear();
    timer.setEnabled(true);
    timer.setEnabled(true);
    timer.setInterval(1000);  // the default
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"Timer:4"}));
}

TEST_F(FormWithControls, MemoHoldsItsLinesJoinedByCrLf) {
    memo.Add("one");
    memo.Add("two");
    EXPECT_EQ(memo.Text(), "one\r\ntwo");
    memo.Clear();
    memo.Add("three");
    EXPECT_EQ(memo.Text(), "three");
}

TEST_F(FormWithControls, ComponentsAreFoundByName) {
    EXPECT_EQ(form.FindComponent("Memo"), &memo);
    EXPECT_EQ(form.FindComponent("Nothing"), nullptr);
    form.removeObserver(recorder);
    label.setCaption("unseen");
    EXPECT_TRUE(recorder.log.empty());
}

TEST(Colors, SystemColorsAreTaggedAndRgbIsLittleEndian) {
    EXPECT_TRUE(isSystemColor(clWindowText));
    EXPECT_FALSE(isSystemColor(clRed));
    EXPECT_EQ(rgb(255, 0, 0), clRed);
    EXPECT_EQ(rgb(128, 128, 128), clGray);
}

}  // namespace
}  // namespace kvr8::windows::ui
