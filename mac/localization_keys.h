// The keys of every text the program shows; the texts live in Localizable.strings.
#pragma once

namespace kvr8::mac::keys {

// Each constant's value is its own name, so the key looked up in Localizable.strings is the
// identifier used in the code. A key added here must also go into all below, which the resource
// checks read.
constexpr char menuTitleAbout[] = "menuTitleAbout";
constexpr char menuTitleHideMe[] = "menuTitleHideMe";
constexpr char menuTitleHideOthers[] = "menuTitleHideOthers";
constexpr char menuTitleShowAll[] = "menuTitleShowAll";
constexpr char menuTitleQuit[] = "menuTitleQuit";
constexpr char windowTitle[] = "windowTitle";
// stepMsg[i] is the key for step i + 1: stepMsg[0] is "step1Msg" and stepMsg[5] is "step6Msg". The
// list `all` repeats these six as literals rather than through stepMsg, so a change to a step key
// must be made in both places.
constexpr const char* stepMsg[6] = {"step1Msg", "step2Msg", "step3Msg", "step4Msg", "step5Msg", "step6Msg"};
constexpr char curVerTitle[] = "curVerTitle";
constexpr char newVerTitle[] = "newVerTitle";
constexpr char execBtnTitle[] = "execBtnTitle";
constexpr char statusMsgExecutingUpdate[] = "statusMsgExecutingUpdate";
constexpr char statusMsgDeviceReady[] = "statusMsgDeviceReady";
constexpr char statusMsgCardPresent[] = "statusMsgCardPresent";
constexpr char statusMsgDriverOld[] = "statusMsgDriverOld";
constexpr char statusMsgIOError[] = "statusMsgIOError";
constexpr char statusMsgVerupFileNotFound[] = "statusMsgVerupFileNotFound";
constexpr char statusMsgInvalVerupFile[] = "statusMsgInvalVerupFile";
constexpr char statusMsgUnpluged[] = "statusMsgUnpluged";
constexpr char statusMsgNoNeedUpdate[] = "statusMsgNoNeedUpdate";
constexpr char statusMsgInternalError[] = "statusMsgInternalError";
constexpr char alertTitleNotConnected[] = "alertTitleNotConnected";
constexpr char alertTitleNoNeedUpdate[] = "alertTitleNoNeedUpdate";
constexpr char alertTitleNoerr[] = "alertTitleNoerr";
// What the system lists as keeping the Mac awake during an update run.
constexpr char powerAssertionName[] = "powerAssertionName";

// Every key, for the resource checks.
constexpr const char* all[] = {
    menuTitleAbout, menuTitleHideMe, menuTitleHideOthers, menuTitleShowAll, menuTitleQuit, windowTitle,
    "step1Msg", "step2Msg", "step3Msg", "step4Msg", "step5Msg", "step6Msg", curVerTitle, newVerTitle,
    execBtnTitle, statusMsgExecutingUpdate, statusMsgDeviceReady, statusMsgCardPresent, statusMsgDriverOld,
    statusMsgIOError, statusMsgVerupFileNotFound, statusMsgInvalVerupFile, statusMsgUnpluged,
    statusMsgNoNeedUpdate, statusMsgInternalError, alertTitleNotConnected, alertTitleNoNeedUpdate,
    alertTitleNoerr, powerAssertionName,
};

}  // namespace kvr8::mac::keys
