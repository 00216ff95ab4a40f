// The version check: which modules the drive already holds, whether an update is needed,
// and the version texts the windows show. The Windows program compares its 4912-byte
// header buffer; the macOS program compares its descriptor copies one at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/file_access.h"
#include "package/mac_file_reader.h"
#include "package/module_table.h"
#include "package/validation.h"
#include "protocol/records.h"
#include "protocol/transport.h"

namespace kvr8::update {

// ---- Windows -------------------------------------------------------------------------

// What the Windows window knows of its update data file (`m_nVerupFileState`); the
// comparison yields UpdateNeeded or NothingToUpdate, the read Missing or Invalid.
enum class VerupFileState : int {
    UpdateNeeded = 0,
    Missing = 1,
    Invalid = 2,
    NothingToUpdate = 3,
};

// Whether the state comes from a file valid as a whole (an update is needed, or none): only
// such a file leaves a table in the header buffer.
inline bool isVerupFileUsable(VerupFileState state) {
    return state == VerupFileState::UpdateNeeded || state == VerupFileState::NothingToUpdate;
}

// "%s  /  0x%04X": a version text and its checksum, as the module labels show them.
std::string moduleLabel(const std::string& versionText, std::uint32_t checksum);

struct WindowsVersionCheck {
    VerupFileState state = VerupFileState::UpdateNeeded;
    std::array<std::string, package::kSlotCount> fileModuleLabels;  // empty for slots with checksum 0
    std::string updateVersion;  // first four characters of slot 8's version text, as stored
};

// Compares the header buffer (package::kHeaderSize bytes, as the file reader left it) with
// the drive's record. Texts are compared in upper case, slots whose checksum field is 0 are
// never compared, and the data size of every module the drive already holds is set to 0 in
// `header`. Slots 3 and 4 do not count towards the decision.
WindowsVersionCheck compareVersions(std::uint8_t* header, const protocol::_Y6DRIVE_VERSION_INFO& drive);

// `TForm_Main::GetVerupFileData` without its message boxes: zeroes `header`, reads and
// validates the file (Missing when the path names no file, Invalid when it is, labels
// empty), then compares it with `drive` (UpdateNeeded or NothingToUpdate). `verdict`, when given, says why a
// file was refused.
WindowsVersionCheck GetVerupFileData(package::FileSystem& fs, const std::string& path, std::uint8_t* header,
                                     const protocol::_Y6DRIVE_VERSION_INFO& drive,
                                     package::Verdict* verdict = nullptr);

// The drive side of the window: one label per entry, and the current version (first four
// characters of entry 8).
std::array<std::string, package::kSlotCount> driveModuleLabels(const protocol::_Y6DRIVE_VERSION_INFO& drive);
std::string currentVersion(const protocol::_Y6DRIVE_VERSION_INFO& drive);

// ---- macOS ---------------------------------------------------------------------------

// `kvrVer.BootAreaNumber` before any record has been read.
constexpr std::uint32_t kNoVersionRecord = 0xBECAFEED;
// `curVerString` while the drive runs its version-up OS.
constexpr char kVersionUpOsVersion[] = "*.**";

enum class CopyVerdict : std::uint8_t {
    Empty,          // data size 0: skipped, flag untouched
    Current,        // flag cleared
    NeedsUpdate,    // flag set
    UnknownModule,  // module number above 8: the drive has no entry for it, so it cannot be
                    // current; flag set
};

// The comparison for one descriptor copy (also the FlagCopy of package::loadModuleFile):
// current when the checksum and the exact version text equal the drive's entry for the
// copy's module number. Sets `isUpdateNeeded` when the copy needs an update (never clears
// it).
CopyVerdict compareModuleCopy(package::ModuleCopy& copy, const protocol::_Y6DRIVE_VERSION_INFO& kvrVer,
                              bool& isUpdateNeeded);

// The whole-list comparison the controller redoes whenever it reads a record: every copy
// compared and stored back; a drive whose BootAreaNumber is exactly 1 is offered the update
// even when all is current. Returns the new `isUpdateNeeded`.
bool compareModuleCopies(std::vector<package::ModuleCopy>& copies,
                         const protocol::_Y6DRIVE_VERSION_INFO& kvrVer);

// Whether the drive's running OS alone offers the update (BootAreaNumber exactly 1).
bool versionUpOsOffersUpdate(const protocol::_Y6DRIVE_VERSION_INFO& kvrVer);

// The macOS program's read of the drive's record into `kvrVer`: the command and the drive
// access must succeed, and the reply must carry the record's marker; a reply without it is
// no record to decide a run or an up-to-date drive on. `kvrVer` is left as it was when the
// read fails.
bool readVersionRecord(protocol::Transport& drive, protocol::_Y6DRIVE_VERSION_INFO& kvrVer);

// Whether a drive can be called up to date (MacRunStatus::NoUpdateNeeded): its record, read
// from it, says it runs its normal OS, and the comparison with that record left nothing to
// update. A drive in its version-up OS is never up to date, whatever its modules.
bool upToDate(const protocol::_Y6DRIVE_VERSION_INFO& kvrVer, bool isUpdateNeeded);

// `curVerString`: "*.**" while BootAreaNumber is not 0, else the first four characters of
// entry 8.
std::string curVerString(const protocol::_Y6DRIVE_VERSION_INFO& kvrVer);

// How many copies are flagged (the run counts with it for its decisions and its bar), and
// the progress bar's step for them (100 / count, 0 for none).
std::size_t flaggedCount(const std::vector<package::ModuleCopy>& copies);
int progressIncreaseFor(std::size_t flagged);

}  // namespace kvr8::update
