// One connection to the drive driver's user client for one drive: sends command blocks,
// keeps the sense data of the last CHECK CONDITION and latches the first failure.
//
// States: new (no service, no connection, code 0) → open (y6Open returned 0) or failed
// open (nonzero; the owner still closes) → closed (y6Close) or disconnected (the drive
// left while open; code 14). In every state but open, commands send nothing and return
// 0, so owners check errResult() after the commands that matter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mac/cat_family.h"
#include "mac/platform/iokit.h"
#include "protocol/transport.h"

namespace kvr8::mac {

class Y6DriveAccess : public protocol::Transport {
public:
    // init
    explicit Y6DriveAccess(IOKit& iokit);
    // dealloc: performs disconnected
    ~Y6DriveAccess() override;
    Y6DriveAccess(const Y6DriveAccess&) = delete;
    Y6DriveAccess& operator=(const Y6DriveAccess&) = delete;

    void setCatFamily(CatFamily* workaround) { workaround_ = workaround; }
    kern_return_t y6Open(io_service_t service);
    void y6Close();
    void disconnected();
    std::int32_t errResult() const override { return kernResult; }
    protocol::CommandResult y6Inquiry();

    protocol::CommandResult sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                            protocol::Direction direction, void* buffer,
                                            std::size_t length) override;
    // The vendor block always carries block number 0 here.
    protocol::CommandResult sendY6SCSICommand(std::uint8_t operation, std::uint8_t subCommand,
                                              protocol::Direction direction, void* buffer, std::size_t length,
                                              std::uint64_t blockNumber = 0) override;
    void getSenseData(protocol::SCSI_Sense_Data* out) const {
        if (out) *out = senseData;
    }

    io_service_t service() const { return y6service; }
    io_connect_t connection() const { return dataPort; }

private:
    IOKit& iokit_;
    io_service_t y6service = 0;
    io_connect_t dataPort = 0;
    std::int32_t kernResult = 0;
    protocol::SCSI_Sense_Data senseData;
    CatFamily* workaround_ = nullptr;  // borrowed from the controller
};

}  // namespace kvr8::mac
