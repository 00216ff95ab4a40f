/*
 * Thin wrappers for the drive's commands on a volume handle. Each builds a PassThroughTransport
 * over the handle for this one call, runs the matching command-set function and returns its result
 * as a bool. Nothing is kept between calls, so the wrappers need no particular order among
 * themselves. Commands whose replies are judged use the Windows judging; SetBootOS, VerupStart,
 * PutFileStart, PutFileEnd and Restart take no judging.
 */
#include "windows/commands.h"

#include "windows/pass_through.h"

namespace kvr8::windows {

namespace {
// The one judging every judged command here uses, so replies are read the way the Windows worker
// reads them.
constexpr protocol::Judging kJudging = protocol::Judging::Windows;
}

bool SendCmd_GetVersionInfo(Platform& p, Handle device, protocol::_Y6DRIVE_VERSION_INFO* record) {
    // The transport lives only for this call and holds nothing from earlier commands.
    PassThroughTransport t(p, device);
    return static_cast<bool>(protocol::getVersionInfo(t, kJudging, record));
}

bool SendCmd_SetBootOS(Platform& p, Handle device, std::uint8_t bootOs) {
    PassThroughTransport t(p, device);
    return static_cast<bool>(protocol::setBootOS(t, bootOs));
}

bool SendCmd_VerupStart(Platform& p, Handle device) {
    PassThroughTransport t(p, device);
    return static_cast<bool>(protocol::verupStart(t));
}

bool SendCmd_PutFileStart(Platform& p, Handle device, const std::uint8_t* record544) {
    PassThroughTransport t(p, device);
    return static_cast<bool>(protocol::putFileStart(t, record544));
}

bool SendCmd_PutFileData(Platform& p, Handle device, const std::uint8_t* data, std::size_t length,
                         std::uint64_t blockNumber) {
    PassThroughTransport t(p, device);
    // The data, length and block number pass through unchanged; under the Windows profile's
    // NumberedBlocks rule, chunks are numbered from 0.
    return static_cast<bool>(protocol::putFileData(t, kJudging, data, length, blockNumber));
}

bool SendCmd_PutFileEnd(Platform& p, Handle device) {
    PassThroughTransport t(p, device);
    return static_cast<bool>(protocol::putFileEnd(t));
}

bool SendCmd_GetPutFileResult(Platform& p, Handle device, protocol::ReceivedFileRecord* record) {
    PassThroughTransport t(p, device);
    return static_cast<bool>(protocol::getPutFileResult(t, kJudging, record));
}

bool SendCmd_MtdWrite(Platform& p, Handle device, std::uint32_t* operateStatus) {
    PassThroughTransport t(p, device);
    // The bool says only whether the command succeeded; the caller must read and judge the status
    // word itself.
    return static_cast<bool>(protocol::mtdWrite(t, kJudging, operateStatus));
}

bool SendCmd_SenseMtdWriteStatus(Platform& p, Handle device, std::uint32_t* word) {
    PassThroughTransport t(p, device);
    // The status word from one poll is left for the caller to judge.
    return static_cast<bool>(protocol::senseMtdWriteStatus(t, kJudging, word));
}

bool SendCmd_GetVerupResult(Platform& p, Handle device, std::uint32_t* writtenChecksum) {
    PassThroughTransport t(p, device);
    // The written checksum is returned for the caller to compare; nothing is compared here.
    return static_cast<bool>(protocol::getVerupResult(t, kJudging, writtenChecksum));
}

bool SendCmd_Restart(Platform& p, Handle device) {
    PassThroughTransport t(p, device);
    // Restart's result is returned like any other, even though the worker's own call ignores it.
    return static_cast<bool>(protocol::restart(t));
}

}  // namespace kvr8::windows
