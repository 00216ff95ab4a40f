// The drive's commands on a volume handle: each is the command set's, sent through the
// pass-through transport and judged the Windows way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/command_set.h"
#include "protocol/records.h"
#include "windows/platform.h"

namespace kvr8::windows {

bool SendCmd_GetVersionInfo(Platform& p, Handle device, protocol::_Y6DRIVE_VERSION_INFO* record);
bool SendCmd_SetBootOS(Platform& p, Handle device, std::uint8_t bootOs);
bool SendCmd_VerupStart(Platform& p, Handle device);
bool SendCmd_PutFileStart(Platform& p, Handle device, const std::uint8_t* record544);
bool SendCmd_PutFileData(Platform& p, Handle device, const std::uint8_t* data, std::size_t length,
                         std::uint64_t blockNumber);
bool SendCmd_PutFileEnd(Platform& p, Handle device);
bool SendCmd_GetPutFileResult(Platform& p, Handle device, protocol::ReceivedFileRecord* record);
bool SendCmd_MtdWrite(Platform& p, Handle device, std::uint32_t* operateStatus);
bool SendCmd_SenseMtdWriteStatus(Platform& p, Handle device, std::uint32_t* word);
bool SendCmd_GetVerupResult(Platform& p, Handle device, std::uint32_t* writtenChecksum);
bool SendCmd_Restart(Platform& p, Handle device);

}  // namespace kvr8::windows
