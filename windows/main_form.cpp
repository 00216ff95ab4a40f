/*
 * Lays out the main window's controls and wires their events, runs its start-up and teardown, and
 * routes window messages to their handlers. FormCreate resets the state, fills the step captions
 * and label lists, reads the package info file and registers device notification, and it fails if
 * either of the last two fails. The form-show timer then fires once to read the update file and
 * check the drive. handleMessage dispatches timer, device-change, progress and close messages, and
 * shows any escaping exception in an error box. FormDestroy undoes the notification, thread,
 * session hold, labels, drive handles and timer binding.
 */
#include "windows/main_form.h"

#include <algorithm>
#include <exception>

#include "package/ifo_file.h"
#include "windows/ifo_reader.h"
#include "windows/string_table.h"

namespace kvr8::windows {

namespace {

// This is the base font for every control; withHeight copies it with only the height changed.
const ui::TFont kFormFont{"ＭＳ Ｐゴシック", 12, ui::clWindowText, false, ui::Charset::ShiftJis};
constexpr int kStepFontHeight = 15;
constexpr int kMessageFontHeight = 13;
// Message-box texts are loaded into 512-byte buffers.
constexpr std::size_t kBoxTextBuffer = 512;

ui::TFont withHeight(int height) {
    ui::TFont f = kFormFont;
    f.height = height;
    return f;
}

}  // namespace

// The timer binding is set up before the layout, which sets the timers' intervals and handlers.
TForm_Main::TForm_Main(Platform& platform) : ui::TForm("Form_Main"), platform_(platform), timers_(platform, *this) {
    buildLayout();
}

TForm_Main::~TForm_Main() = default;

// The window's layout: every control, its place, look and first content.
void TForm_Main::buildLayout() {
    setCaption(LoadStr(sid::kWindowCaption));
    setClientSize(556, 208);
    setBorder(ui::BorderStyle::Single);
    setMaximizeBox(false);
    setStayOnTop(true);
    setCenteredOnScreen(true);
    setColor(ui::clBtnFace);
    setFont(kFormFont);

    ui::TLabel* steps[kStepCount] = {&LabelStep1, &LabelStep2, &LabelStep3, &LabelStep4, &LabelStep5, &LabelStep6};
    for (std::size_t k = 0; k < kStepCount; ++k) {
        steps[k]->setAutoSize(false);
        // Steps are stacked 32 px apart from y 16, so the sixth step sits at y 176.
        steps[k]->setBounds(24, 16 + 32 * static_cast<int>(k), 233, 17);
        steps[k]->setFont(withHeight(kStepFontHeight));
    }

    Label13.setBounds(288, 24, 89, 12);
    Label13.setFont(kFormFont);
    Label13.setCaption(LoadStr(sid::kCurrentVersionHeading));
    Label14.setBounds(288, 48, 101, 12);
    Label14.setFont(kFormFont);
    Label14.setCaption(LoadStr(sid::kUpdateVersionHeading));

    for (ui::TLabel* l : {&LabelCurrentVersion, &LabelUpdateVersion}) {
        l->setAutoSize(false);
        l->setFont(kFormFont);
    }
    LabelCurrentVersion.setBounds(400, 24, 41, 17);
    LabelUpdateVersion.setBounds(400, 48, 41, 17);

    MemoVerupMessage.setBounds(280, 80, 265, 113);
    MemoVerupMessage.setColor(ui::clWhite);
    MemoVerupMessage.setFont(withHeight(kMessageFontHeight));
    MemoVerupMessage.setReadOnly(true);
    MemoVerupMessage.setWordWrap(true);
    MemoVerupMessage.setScrollBars(false);
    MemoVerupMessage.setTabOrder(0);

    ButtonVerup_Exec.setBounds(456, 24, 81, 33);
    ButtonVerup_Exec.setFont(kFormFont);
    ButtonVerup_Exec.setCaption(LoadStr(sid::kExecuteButton));
    ButtonVerup_Exec.setEnabled(false);
    ButtonVerup_Exec.setTabOrder(1);
    // An exception from the click handler is shown in a box instead of leaving the event loop.
    ButtonVerup_Exec.OnClick = [this] {
        try {
            ButtonVerup_ExecClick();
        } catch (const std::exception& e) {
            ShowException(e.what());
        }
    };

    // Both boxes lie below the client area: filled, never seen.
    GroupBox1.setBounds(16, 224, 177, 241);
    GroupBox2.setBounds(200, 224, 177, 249);
    placeModuleLabels(GroupBox1, {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8, &Label9});
    placeModuleLabels(GroupBox2,
                      {&Label10, &Label11, &Label12, &Label15, &Label16, &Label17, &Label18, &Label19, &Label20});

    TimerUsbDeviceTreeChange.setInterval(1000);
    TimerFormShow.setInterval(100);
    TimerRestartTimeout.setInterval(60000);
    // All three timers start disabled; FormCreate enables only TimerFormShow.
    for (ui::TTimer* t : {&TimerUsbDeviceTreeChange, &TimerFormShow, &TimerRestartTimeout}) t->setEnabled(false);
    TimerUsbDeviceTreeChange.OnTimer = [this] { TimerUsbDeviceTreeChangeTimer(); };
    TimerFormShow.OnTimer = [this] { TimerFormShowTimer(); };
    TimerRestartTimeout.OnTimer = [this] { TimerRestartTimeoutTimer(); };

    for (ui::Component* c : std::initializer_list<ui::Component*>{
             &LabelStep1, &LabelStep2, &LabelStep3, &LabelStep4, &LabelStep5, &LabelStep6, &Label13, &Label14,
             &LabelCurrentVersion, &LabelUpdateVersion, &MemoVerupMessage, &ButtonVerup_Exec, &GroupBox1,
             &GroupBox2, &Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8, &Label9,
             &Label10, &Label11, &Label12, &Label15, &Label16, &Label17, &Label18, &Label19, &Label20,
             &TimerUsbDeviceTreeChange, &TimerFormShow, &TimerRestartTimeout})
        addComponent(*c);
}

void TForm_Main::placeModuleLabels(ui::TGroupBox& box, const std::vector<ui::TLabel*>& labels) {
    box.setFont(kFormFont);
    for (std::size_t k = 0; k < labels.size(); ++k) {
        ui::TLabel* l = labels[k];
        l->setParentName(box.Name());
        l->setAutoSize(false);
        // Labels are 24 px apart from y 16 inside the box, so the ninth sits at y 208.
        l->setBounds(8, 16 + 24 * static_cast<int>(k), 161, 17);
        l->setColor(ui::clWhite);
        l->setFont(kFormFont);
    }
}

void TForm_Main::attachWindow(WindowHandle window) {
    window_ = window;
    timers_.attachWindow(window);
}

bool TForm_Main::FormCreate() {
    for (DriveHandle& h : m_hDrive) h.reset();
    m_dwOpenedDrives = 0;
    m_hVersionupThread = kNoHandle;
    m_bAborted = false;
    m_bConnected = false;
    m_nUpdatePhase = UpdatePhase::Idle;
    StepLabels.clear();
    DriveModuleLabels.clear();
    FileModuleLabels.clear();
    m_nVerupFileState = update::VerupFileState::Missing;

    ui::TLabel* steps[kStepCount] = {&LabelStep1, &LabelStep2, &LabelStep3, &LabelStep4, &LabelStep5, &LabelStep6};
    // Step captions come from consecutive string ids starting at kStep1.
    for (std::size_t k = 0; k < kStepCount; ++k) steps[k]->setCaption(LoadStr(sid::kStep1 + static_cast<unsigned>(k)));

    StepLabels.assign(std::begin(steps), std::end(steps));
    DriveModuleLabels = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8, &Label9};
    FileModuleLabels = {&Label10, &Label11, &Label12, &Label15, &Label16, &Label17, &Label18, &Label19, &Label20};

    const std::string currentDirectory = platform_.currentDirectory();
    const std::optional<std::string> fileName = GetIfoFileKeyData(
        platform_, package::ifoFilePath(currentDirectory), package::kIfoSection, package::kIfoKey);
    if (fileName) {
        m_asVerupFileName = package::verupFilePath(currentDirectory, *fileName);
        // Notification is registered only once a file name was found.
        m_hDevNotify = platform_.registerDeviceNotification(window_);
    }
    // Either failure clears the label lists and returns false, so the caller ends the process.
    if (!fileName || m_hDevNotify == kNoHandle) {
        StepLabels.clear();
        DriveModuleLabels.clear();
        FileModuleLabels.clear();
        return false;
    }

    // The steps stay disabled until the first drive check sets them.
    SetStepHighlight(kStepsDisabled);
    platform_.setApplicationTitle(Caption());
    // The first version check and drive scan happen about 100 ms later, from the message loop.
    TimerFormShow.setEnabled(true);
    m_bAccessDenied = false;
    return true;
}

// Closing is refused while a run is in progress.
void TForm_Main::FormCloseQuery(bool& canClose) { canClose = !RunInProgress(); }

void TForm_Main::FormDestroy() {
    if (m_hDevNotify != kNoHandle) {
        platform_.unregisterDeviceNotification(m_hDevNotify);
        m_hDevNotify = kNoHandle;
    }
    // The worker thread and session hold are released first, and the timer binding is detached
    // last.
    CloseVersionupThread();
    sessionHold_.release();
    StepLabels.clear();
    DriveModuleLabels.clear();
    FileModuleLabels.clear();
    for (DriveHandle& h : m_hDrive) h.reset();
    timers_.detachWindow();
}

void TForm_Main::TimerFormShowTimer() {
    // Disabling first makes this timer fire only once.
    TimerFormShow.setEnabled(false);
    m_nVerupFileState = GetVerupFileData();
    CheckDeviceConnetion();
}

bool TForm_Main::handleMessage(const WindowMessage& message) {
    try {
        switch (message.message) {
            case kWmTimer:
                // The binding reports whether it recognised the timer id.
                return timers_.handleTimer(message.wParam);
            case kWmDeviceChange:
                OnDeviceChange(message.wParam);
                return true;
            case kVerupProgressMessage:
                OnVerupProgress(message.wParam, message.lParam);
                return true;
            case kWmClose: {
                bool canClose = true;
                FormCloseQuery(canClose);
                if (canClose) closeAccepted();
                return true;
            }
            case kWmEndSession:
                // The session ends (nobody refused it): the program ends with it.
                if (message.wParam != 0) closeAccepted();
                return true;
            default:
                return false;
        }
    } catch (const std::exception& e) {
        ShowException(e.what());
        return true;
    }
}

void TForm_Main::closeAccepted() {
    // The flag makes a second accepted close, such as a close followed by end of session, post no
    // further quit message.
    if (closing_) return;
    FormClose();
    closing_ = true;
    platform_.postQuitMessage(0);
}

void TForm_Main::ShowException(const std::string& what) {
    platform_.messageBox(window_, what, Caption(), kMbOk | kMbIconError);
}

void TForm_Main::ShowVerupMessage(const std::string& text, ui::TColor color) {
    MemoVerupMessage.Clear();
    MemoVerupMessage.setFontColor(color);
    MemoVerupMessage.Add(text);
}

void TForm_Main::SetStepHighlight(int index) {
    for (std::size_t k = 0; k < StepLabels.size(); ++k) {
        ui::TLabel* l = StepLabels[k];
        // kStepsDisabled disables and unbolds every label. Any other index enables all of them and
        // greys each except the matching one, which turns bold in the window-text colour;
        // kStepsAllGrey (-2) matches none. For example, index 2 makes the third label bold and the
        // rest grey.
        if (index == kStepsDisabled) {
            l->setEnabled(false);
            l->setFontBold(false);
            continue;
        }
        l->setEnabled(true);
        const bool current = static_cast<int>(k) == index;
        ui::TFont f = l->Font();
        f.color = current ? ui::clWindowText : ui::clGray;
        f.bold = current;
        l->setFont(f);
    }
}

void TForm_Main::ShowMessageBox(unsigned captionId, unsigned textId, unsigned flags) {
    std::string caption = LoadStr(captionId);
    std::string text = LoadStr(textId);
    // Texts are cut to 511 bytes, matching the 512-byte load buffers.
    if (caption.size() >= kBoxTextBuffer) caption.resize(kBoxTextBuffer - 1);
    if (text.size() >= kBoxTextBuffer) text.resize(kBoxTextBuffer - 1);
    // Every box is shown topmost, whatever flags were passed.
    platform_.messageBox(window_, text, caption, flags | kMbTopmost);
}

// An id with no table entry yields an empty string.
std::string TForm_Main::LoadStr(unsigned id) { return platform_.loadString(id).value_or(std::string()); }

}  // namespace kvr8::windows
