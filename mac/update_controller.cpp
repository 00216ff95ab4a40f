/*
 * Drives the main window from the platform's services. The constructor reads the service-mode and
 * transmit-interval settings, registers for mount and unmount notifications, and wires the buttons
 * and the window delegate. awakeFromNib then fills the window's texts, records card volumes that
 * are already mounted and arms drive notifications, and applicationWillFinishLaunching loads the
 * update data file. getY6DriveData and setCurrentVers fold the file and the drive's version record
 * into y6Error, and setMainWindowStatus turns that code, the card flag and the file state into the
 * step highlight, the button and the status text.
 */
#include "mac/update_controller.h"

#include <cstdlib>

#include "mac/localization_keys.h"
#include "mac/settings_keys.h"
#include "mac/status_codes.h"
#include "update/version_check.h"

namespace kvr8::mac {

namespace {

// "KVR8TxInterval": a number, or a string that reads as one.
std::optional<double> doubleValue(const PropertyValue& v) {
    // Integers and doubles are taken as they are; any other property type gives no value, and the
    // caller falls back to the default interval.
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) {
        // Like a string's doubleValue: leading blanks skipped, what does not read is 0.
        return std::strtod(s->c_str(), nullptr);
    }
    return std::nullopt;
}

}  // namespace

UpdateController::UpdateController(Platform platform, ui::MainWindow& w)
    : window(w), releaseDependentCalls(platform.iokit, platform.coreServices), platform_(platform) {
    Bundle& bundle = platform_.cocoa.mainBundle();
    const PropertyValue service = bundle.infoDictionaryObject(settings::kServiceModeKey);
    const std::string* serviceValue = stringValue(service);
    // Service mode is on only when the setting is a string equal to the expected value; a missing
    // or non-string setting leaves it off.
    isInServiceMode = serviceValue && *serviceValue == settings::kServiceModeValue;

    const auto interval = doubleValue(bundle.infoDictionaryObject(settings::kTxIntervalKey));
    txInterval = interval ? *interval : update::kDefaultTxIntervalSeconds;

    y6Error = kStatusNoError;
    y6ModuleFile.reset();
    ioNotifyPort = nullptr;
    ioY6DriveAddedIter = ioY6DriveRemovedIter = 0;
    waitMountTimer = 0;
    isConnected = isCardPresent = isUpdateNeeded = false;
    isLaunchTime = true;
    // The sentinel boot-area number marks that no version record has been read yet; getY6DriveData
    // checks it before comparing versions.
    kvrVer.BootAreaNumber = update::kNoVersionRecord;
    cardArray.clear();
    y6Modules.clear();

    NotificationCenter& center = platform_.cocoa.sharedWorkspace().notificationCenter();
    // Both observers are registered with this as their key, so the destructor's
    // removeObserver(this) drops both.
    center.addObserver(this, [this](const Notification& n) { mediaDidMount(n); }, NSWorkspaceDidMountNotification);
    center.addObserver(this, [this](const Notification& n) { mediaDidUnmount(n); },
                       NSWorkspaceDidUnmountNotification);
    platform_.cocoa.sharedApplication().setDelegate(this);

    // What the two buttons do, and who answers the window's close.
    window.execBtn.setAction([this] { execBtnAction(); });
    window.btnAlert.setAction([this] { btnAlertAction(); });
    window.kvrToolWindow.setDelegate(this);
}

UpdateController::~UpdateController() {
    // Tear-down clears the observers, the button actions and the delegates that capture this, so
    // nothing calls into the destroyed controller.
    stopWaitMountTimer();
    platform_.cocoa.sharedWorkspace().notificationCenter().removeObserver(this);
    platform_.cocoa.defaultCenter().removeObserver(this);
    cardArray.clear();
    y6Modules.clear();
    y6ModuleFile.reset();
    removeY6DriveNotificationEvent();
    y6Obj.reset();
    window.execBtn.setAction(nullptr);
    window.btnAlert.setAction(nullptr);
    window.kvrToolWindow.setDelegate(nullptr);
    platform_.cocoa.sharedApplication().setDelegate(nullptr);
}

std::string UpdateController::localized(const char* key) const {
    return platform_.cocoa.mainBundle().localizedStringForKey(key, "", "");
}

void UpdateController::awakeFromNib() {
    isInProgress = false;

    window.menuItemAbout.setTitle(localized(keys::menuTitleAbout));
    window.menuItemHideMe.setTitle(localized(keys::menuTitleHideMe));
    window.menuItemHideOthers.setTitle(localized(keys::menuTitleHideOthers));
    window.menuItemShowAll.setTitle(localized(keys::menuTitleShowAll));
    window.menuItemQuit.setTitle(localized(keys::menuTitleQuit));
    window.kvrToolWindow.setTitle(localized(keys::windowTitle));
    auto labels = window.stepLabels();
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i]->setStringValue(localized(keys::stepMsg[i]));
    window.curVerTitle.setStringValue(localized(keys::curVerTitle));
    window.newVerTitle.setStringValue(localized(keys::newVerTitle));
    window.execBtn.setTitle(localized(keys::execBtnTitle));

    stepMsgUpdate(0);
    window.progressBar.setDoubleValue(0);
    window.curVerString.setStringValue("");
    window.newVerString.setStringValue("");

    // Only removable volumes whose path passes isY6DriveBSDName count as a card, and each one is
    // kept in cardArray.
    for (const std::string& path : platform_.cocoa.sharedWorkspace().mountedRemovableMedia()) {
        if (isY6DriveBSDName(path.c_str())) {
            isCardPresent = true;
            cardArray.push_back(path);
        }
    }

    addY6DriveNotificationEvent();
    // When addY6DriveNotificationEvent leaves a notify port but no drive is connected, the launch
    // starts from the not-connected code.
    if (ioNotifyPort && !isConnected) y6Error = kStatusNotConnected;
}

void UpdateController::applicationWillFinishLaunching() {
    // The code from before the file is read is kept, because the file's code would otherwise hide
    // a drive status set at awakeFromNib.
    const std::uint32_t preLoad = y6Error;
    isLaunchTime = false;

    Bundle& bundle = platform_.cocoa.mainBundle();
    const PropertyValue file = bundle.infoDictionaryObject(settings::kVerupFileKey);
    // Without the file setting nothing is loaded; a setting that is not a string, or that names no
    // resource, loads as not found.
    if (isPresent(file)) {
        const std::string* name = stringValue(file);
        getY6DriveData(name ? bundle.pathForResource(*name, "") : std::nullopt);
    }

    // In service mode a missing or invalid bundled file opens the chooser instead, unless no drive
    // was connected.
    if (isInServiceMode && preLoad != kStatusNotConnected &&
        (y6Error == kStatusFileNotFound || y6Error == kStatusFileInvalid)) {
        y6Error = kStatusNoError;
        openPanelGetData();
        setMainWindowStatus();
        return;
    }
    // In service mode a drive status set before the load takes precedence over the file's error.
    if (y6Error != kStatusNoError && isInServiceMode && preLoad != kStatusNoError) y6Error = preLoad;
    setMainWindowStatus();
}

void UpdateController::setMainWindowStatus() {
    stepMsgUpdate(0);
    window.progressBar.setDoubleValue(0);

    struct Row {
        int step;
        const char* firstLine;
        const char* message;
        bool ready;
    };
    // A drive ready for the update still needs a file to update it with: without a valid one
    // (none named, the chooser still open, a missing or invalid file) the window shows the
    // file's row, whatever cleared the status code.
    const std::uint32_t file = statusCode(verupFileState);
    // Example: with no error and no card, a NotFound file shows kStatusFileNotFound's row; with a
    // card present, the card message is shown whatever the file state.
    const std::uint32_t shown = y6Error == kStatusNoError && !isCardPresent && file != kStatusNoError ? file : y6Error;
    // Any code without a case, such as a transfer or write failure, shows the internal-error
    // message.
    Row row{0, nullptr, keys::statusMsgInternalError, false};
    switch (shown) {
        case kStatusNoError:
            row = isCardPresent ? Row{0, nullptr, keys::statusMsgCardPresent, false}
                                : Row{0, nullptr, keys::statusMsgDeviceReady, true};
            break;
        case kStatusDriverOld: row = {0, nullptr, keys::statusMsgDriverOld, false}; break;
        case kStatusIOError: row = {0, nullptr, keys::statusMsgIOError, false}; break;
        case kStatusFileNotFound: row = {0, nullptr, keys::statusMsgVerupFileNotFound, false}; break;
        case kStatusFileInvalid: row = {0, nullptr, keys::statusMsgInvalVerupFile, false}; break;
        case kStatusNotConnected: row = {0, keys::alertTitleNotConnected, keys::statusMsgUnpluged, false}; break;
        case kStatusNoUpdateNeeded: row = {6, keys::alertTitleNoNeedUpdate, keys::statusMsgNoNeedUpdate, false}; break;
        case kStatusAllWritten: row = {5, nullptr, keys::alertTitleNoerr, false}; break;
        default: break;
    }

    window.execBtn.setEnabled(row.ready);
    if (row.step) stepMsgUpdate(row.step);
    // For rows with a first line, that line is written first and the message is appended after a
    // line feed.
    if (row.firstLine) {
        window.statusMsg.setString(localized(row.firstLine));
        appendStatusMsg(localized(row.message));
    } else {
        window.statusMsg.setString(localized(row.message));
    }
}

void UpdateController::appendStatusMsg(const std::string& text) {
    const std::string all = window.statusMsg.string() + "\n" + text;
    window.statusMsg.setString(all);
    // A zero-length range at the end of the text scrolls to the last character.
    window.statusMsg.scrollRangeToVisible(all.size(), 0);
}

void UpdateController::openPanelGetData() {
    platform_.cocoa.openPanel().beginSheetForDirectory(
        "", "", {settings::kVerupFileType}, window.kvrToolWindow,
        [this](int returnCode, const std::string& filename) { openPanelDidEnd(returnCode, filename); });
}

void UpdateController::openPanelDidEnd(int returnCode, const std::string& filename) {
    // Any return code other than NSOKButton counts as a cancel and shows the file as not found.
    if (returnCode == NSOKButton) {
        getY6DriveData(filename);
        return;
    }
    y6Error = kStatusFileNotFound;
    setMainWindowStatus();
}

bool UpdateController::windowShouldClose() { return !isInProgress; }

// Nothing may end the program mid-flash, a log-out included; at any other time it ends.
bool UpdateController::applicationShouldTerminate() { return !isInProgress; }

void UpdateController::windowWillClose() { platform_.cocoa.sharedApplication().terminate(); }

void UpdateController::btnAlertAction() { platform_.cocoa.sharedApplication().stopModal(); }

void UpdateController::getY6DriveData(const std::optional<std::string>& path) {
    // Kept so that a driver-too-old or not-connected code from before this load can be told apart
    // from one the load sets.
    const std::uint32_t before = y6Error;
    // The previous file, its modules, the shown update version and the update flag are cleared
    // first, so a failed load leaves nothing of the earlier file.
    y6ModuleFile.reset();
    y6Modules.clear();
    window.newVerString.setStringValue("");
    isUpdateNeeded = false;

    if (!path) {
        verupFileState = package::ModuleFileState::NotFound;
        y6Error = statusCode(verupFileState);
        setMainWindowStatus();
        return;
    }

    const bool haveRecord = kvrVer.BootAreaNumber != update::kNoVersionRecord;
    package::FlagCopy flag;
    // Without a version record the modules are loaded without comparison, because there is nothing
    // to compare them with.
    if (haveRecord)
        flag = [this](package::ModuleCopy& copy) { update::compareModuleCopy(copy, kvrVer, isUpdateNeeded); };
    package::LoadedModuleFile loaded = package::loadModuleFile(platform_.fileSystem, *path, flag);
    y6ModuleFile = loaded.file;
    y6Modules = std::move(loaded.modules);
    window.newVerString.setStringValue(loaded.updateVersion);
    // A drive whose record offers an update needs one, whatever the module comparison gave.
    if (haveRecord && update::versionUpOsOffersUpdate(kvrVer)) isUpdateNeeded = true;
    verupFileState = loaded.state;

    if (loaded.state != package::ModuleFileState::Loaded) {
        // A failed load maps its state to the file's code, overriding whatever y6Error held.
        y6Error = statusCode(loaded.state);
    } else if (isConnected && haveRecord && update::upToDate(kvrVer, isUpdateNeeded) && y6Error == kStatusNoError &&
               before != kStatusDriverOld && before != kStatusNotConnected) {
        // Only a drive whose versions were read can be called up to date.
        y6Error = kStatusNoUpdateNeeded;
        stepMsgUpdate(6);
    }
    setMainWindowStatus();
}

void UpdateController::setCurrentVers(bool compare) {
    window.curVerString.setStringValue(update::curVerString(kvrVer));
    if (!compare) return;
    // isUpdateNeeded is recomputed from all loaded modules against the drive's record.
    isUpdateNeeded = update::compareModuleCopies(y6Modules, kvrVer);
    // The slots read before an invalid one are no file to be up to date with.
    if (verupFileState == package::ModuleFileState::Loaded && !y6Modules.empty() && update::upToDate(kvrVer, isUpdateNeeded)) {
        y6Error = kStatusNoUpdateNeeded;
        stepMsgUpdate(6);
    }
}

void UpdateController::stepMsgUpdate(int step) {
    auto labels = window.stepLabels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Steps count from 1, so step 0, or any value above 6, highlights no label.
        const bool current = static_cast<int>(i) + 1 == step;
        labels[i]->setTextColor(current ? ui::TextColor::ControlText : ui::TextColor::DisabledControlText);
    }
}

}  // namespace kvr8::mac
