// Lookup of the program's texts by id. The built-in table and the English table come
// from the one list in strings.def; which one the program uses is the platform's to say
// (it knows whether a language module loaded).
#pragma once

#include <optional>
#include <string>

namespace kvr8::windows {

// Ids of the texts the logic shows.
namespace sid {
enum : unsigned {
    kCaptionError = 32,
    kCaptionVerupAborted = 39,
    kConnectDrive = 64,
    kReadyToUpdate = 65,
    kAlreadyUpdated = 66,
    kVerupRunning = 129,
    kAllUpdated = 135,
    kStep1 = 144,  // 144 ... 149: the six step labels
    kVerupError = 162,
    kFileMissing = 163,
    kFileCorrupt = 164,
    kTransferFailed = 165,
    kWriteFailed = 166,
    kRestartBoth = 167,
    kNeedAdministrator = 232,
    // The window's fixed texts.
    kWindowCaption = 1000,
    kCurrentVersionHeading = 1001,
    kUpdateVersionHeading = 1002,
    kExecuteButton = 1003,
    // What Windows shows while a run refuses the end of the session.
    kEndSessionRefused = 1004,
};
}  // namespace sid

enum class Language { Japanese, English };

// The text of `id` in the given language, with any embedded NULs (the file-dialog
// filters); none for an id the table does not hold.
std::optional<std::string> tableText(Language language, unsigned id);

// Every id of the table, ascending (for building resources and for tests).
const unsigned* tableIds(std::size_t* count);

}  // namespace kvr8::windows
