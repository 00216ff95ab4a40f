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

// One reference to a service object: taken when the holder is given the service, given
// back when it is given another, cleared or destroyed.
class RetainedService {
public:
    explicit RetainedService(IOKit& iokit) : iokit_(iokit) {}
    ~RetainedService() { reset(); }
    RetainedService(const RetainedService&) = delete;
    RetainedService& operator=(const RetainedService&) = delete;

    void reset(io_service_t service = 0) {
        if (service_) iokit_.IOObjectRelease(service_);
        service_ = service;
        if (service_) iokit_.IOObjectRetain(service_);
    }
    io_service_t get() const { return service_; }

private:
    IOKit& iokit_;
    io_service_t service_ = 0;
};

class Y6DriveAccess : public protocol::Transport {
public:
    // init
    explicit Y6DriveAccess(IOKit& iokit);
    // dealloc: performs disconnected
    ~Y6DriveAccess() override;
    Y6DriveAccess(const Y6DriveAccess&) = delete;
    Y6DriveAccess& operator=(const Y6DriveAccess&) = delete;

    void setCatFamily(CatFamily* catFamily) { catFamily_ = catFamily; }
    kern_return_t y6Open(io_service_t service);
    void y6Close();
    void disconnected();
    std::int32_t errResult() const override { return kernResult; }
    protocol::CommandResult y6Inquiry();

    // The reply as the driver gave it; its status is latched as the first failure like
    // the call's own code.
    protocol::TransportReply sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                             const protocol::DataPhase& data) override;
    protocol::Judging sendingProgram() const override { return protocol::Judging::Mac; }
    void getSenseData(protocol::SCSI_Sense_Data* out) const {
        if (out) *out = senseData;
    }

    io_service_t service() const { return y6service.get(); }
    io_connect_t connection() const { return dataPort; }

private:
    IOKit& iokit_;
    RetainedService y6service;
    io_connect_t dataPort = 0;
    std::int32_t kernResult = 0;
    protocol::SCSI_Sense_Data senseData;
    CatFamily* catFamily_ = nullptr;  // the driver's calls, borrowed from the controller
};

}  // namespace kvr8::mac
