/*
 * Compares the modules of an update file with a drive's version record, for both programs. On
 * Windows the raw header is edited in place: each module the drive already holds gets data size 0,
 * and the decision and the later run then skip it. On macOS each descriptor copy carries its own
 * need-update flag. Around the comparison sit the label texts, the current and update versions,
 * and the count of flagged copies with the progress bar's step.
 */
#include "update/version_check.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "package/byte_order.h"
#include "package/windows_file_reader.h"
#include "protocol/command_block.h"
#include "protocol/command_set.h"

namespace kvr8::update {

namespace {

std::string upperCase(std::string text) {
    // The cast to unsigned char keeps toupper defined for characters with the high bit set.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string moduleLabel(const std::string& versionText, std::uint32_t checksum) {
    char number[16];
    // Up to eight hex digits plus "0x" and the terminator fit in 16 bytes. A checksum of 0x1A
    // prints as "0x001A".
    std::snprintf(number, sizeof number, "0x%04X", static_cast<unsigned>(checksum));
    return versionText + "  /  " + number;
}

WindowsVersionCheck compareVersions(std::uint8_t* header, const protocol::_Y6DRIVE_VERSION_INFO& drive) {
    WindowsVersionCheck result;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) {
        std::uint8_t* bytes = header + package::kModuleTableOffset + slot * package::kDescriptorSize;
        const auto module = package::ModuleDescriptor::decode(bytes);
        // A slot with checksum 0 keeps an empty label and its data size, so it is never marked as
        // held.
        if (module.checksum == 0) continue;
        const std::string fileText = upperCase(module.versionText());
        result.fileModuleLabels[slot] = moduleLabel(fileText, module.checksum);
        const auto& entry = drive.VersionChecksum[slot];
        // Both texts are upper-cased, so a difference in case alone still counts as a match.
        if (fileText == upperCase(entry.versionText()) && module.checksum == entry.CheckSum) {
            // Writing 0 here is what makes RunVersionupWorker skip this slot later.
            storeLE32(bytes + package::descriptor::kDataSize, 0);
        }
    }
    // The update version comes from the rootfs slot whatever its checksum.
    const std::uint8_t* rootfs =
        header + package::kModuleTableOffset + package::kSlotRootfs * package::kDescriptorSize;
    result.updateVersion =
        package::updateVersionOf(package::fieldText(rootfs + package::descriptor::kVersion,
                                                    package::descriptor::kVersionSize));

    result.state = VerupFileState::NothingToUpdate;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) {
        // The two dtb slots never decide on their own whether an update is needed.
        if (slot == package::kSlotDtb1 || slot == package::kSlotDtb2) continue;
        const std::uint8_t* bytes = header + package::kModuleTableOffset + slot * package::kDescriptorSize;
        // Any other slot with data left, whether it differed from the drive or was skipped for
        // checksum 0, makes the state UpdateNeeded.
        if (loadLE32(bytes + package::descriptor::kDataSize) != 0) result.state = VerupFileState::UpdateNeeded;
    }
    return result;
}

WindowsVersionCheck GetVerupFileData(package::FileSystem& fs, const std::string& path, std::uint8_t* header,
                                     const protocol::_Y6DRIVE_VERSION_INFO& drive, package::Verdict* verdict) {
    // Zeroed first, so a missing or invalid file leaves an all-zero buffer.
    std::memset(header, 0, package::kHeaderSize);
    WindowsVersionCheck result;
    if (!fs.exists(path)) {
        // A missing file is reported here; for an invalid one, GetVerupFileHeader fills the
        // verdict itself.
        if (verdict) *verdict = package::Verdict::failure(package::FileFault::Missing);
        result.state = VerupFileState::Missing;
        return result;
    }
    if (!package::Versionup::GetVerupFileHeader(fs, path, header, verdict)) {
        result.state = VerupFileState::Invalid;
        return result;
    }
    return compareVersions(header, drive);
}

std::array<std::string, package::kSlotCount> driveModuleLabels(const protocol::_Y6DRIVE_VERSION_INFO& drive) {
    std::array<std::string, package::kSlotCount> labels;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        labels[i] = moduleLabel(drive.VersionChecksum[i].versionText(), drive.VersionChecksum[i].CheckSum);
    }
    return labels;
}

std::string currentVersion(const protocol::_Y6DRIVE_VERSION_INFO& drive) {
    return package::updateVersionOf(drive.VersionChecksum[package::kSlotRootfs].versionText());
}

CopyVerdict compareModuleCopy(package::ModuleCopy& copy, const protocol::_Y6DRIVE_VERSION_INFO& kvrVer,
                              bool& isUpdateNeeded) {
    // An empty copy returns before its flag or isUpdateNeeded is touched.
    if (copy.dataSize() == 0) return CopyVerdict::Empty;
    CopyVerdict verdict = CopyVerdict::UnknownModule;
    // A module number past the drive's table stays UnknownModule and is flagged for update.
    if (copy.number() < kvrVer.VersionChecksum.size()) {
        const auto& entry = kvrVer.VersionChecksum[copy.number()];
        // Unlike the Windows path, the version text is compared exactly, case included.
        const bool current = copy.checksum() == entry.CheckSum && copy.versionText() == entry.versionText();
        verdict = current ? CopyVerdict::Current : CopyVerdict::NeedsUpdate;
    }
    const bool needed = verdict != CopyVerdict::Current;
    copy.setNeedUpdate(needed);
    if (needed) isUpdateNeeded = true;
    return verdict;
}

bool compareModuleCopies(std::vector<package::ModuleCopy>& copies,
                         const protocol::_Y6DRIVE_VERSION_INFO& kvrVer) {
    bool isUpdateNeeded = false;
    for (auto& copy : copies) compareModuleCopy(copy, kvrVer, isUpdateNeeded);
    // A drive in its version-up OS is offered the update even when every copy is current.
    if (!isUpdateNeeded && versionUpOsOffersUpdate(kvrVer)) isUpdateNeeded = true;
    return isUpdateNeeded;
}

bool versionUpOsOffersUpdate(const protocol::_Y6DRIVE_VERSION_INFO& kvrVer) {
    return kvrVer.BootAreaNumber == protocol::kBootOsVersionUp;
}

bool readVersionRecord(protocol::Transport& drive, protocol::_Y6DRIVE_VERSION_INFO& kvrVer) {
    protocol::_Y6DRIVE_VERSION_INFO record;
    // The record is copied out only after both checks pass, so a failed read leaves kvrVer
    // untouched.
    if (!protocol::getVersionInfo(drive, protocol::Judging::Mac, &record) || !record.hasSignature()) return false;
    kvrVer = record;
    return true;
}

bool upToDate(const protocol::_Y6DRIVE_VERSION_INFO& kvrVer, bool isUpdateNeeded) {
    return kvrVer.BootAreaNumber == protocol::kBootOsNormal && !isUpdateNeeded;
}

std::string curVerString(const protocol::_Y6DRIVE_VERSION_INFO& kvrVer) {
    // Any non-zero value, kNoVersionRecord included, shows the version-up OS text.
    if (kvrVer.BootAreaNumber != 0) return kVersionUpOsVersion;
    return currentVersion(kvrVer);
}

std::size_t flaggedCount(const std::vector<package::ModuleCopy>& copies) {
    std::size_t count = 0;
    for (const auto& copy : copies) count += copy.needUpdate() ? 1 : 0;
    return count;
}

// Integer division: 3 flagged copies step the bar by 33 each, reaching 99. No copies gives 0
// rather than a division by zero.
int progressIncreaseFor(std::size_t flagged) { return flagged ? static_cast<int>(100 / flagged) : 0; }

}  // namespace kvr8::update
