// The TL-KVR8 drive as the programs see it over the wire.
//
// The emulator owns no clock. Every call that depends on time takes the caller's
// virtual time in microseconds; `execute` reports how long the command took
// (`Completion::durationUs`) and the caller's transport sleeps that long on its own
// clock. Scheduled happenings (the return after a restart, scripted card and bus
// events) fire in `advanceTo`, which `execute` and the bus calls also run first;
// `nextEventUs` tells a scheduler when the next one is due.
//
// The drive has an instance number that changes every time it (re)appears on the bus.
// A platform binds its handle or connection to `instance()` when it opens the drive;
// a command on any other instance, or while the drive is away, fails as a transport
// failure. Observers hear the drive leave and arrive, and the card go in and out.
//
// Thread safety: every call may come from any thread; the emulator serialises them.
// Observers are called on the calling thread after the emulator's lock is released,
// before the call that caused the change returns; they should only queue work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/fault.h"
#include "emulator/flash.h"
#include "emulator/identity.h"
#include "emulator/trace.h"
#include "protocol/transport.h"

namespace kvr8::emulator {

using TimeUs = std::uint64_t;
using InstanceId = std::uint32_t;
constexpr InstanceId kNoInstance = 0;

// How 0xE7 reports write progress.
enum class ProgressReading : std::uint8_t {
    Windows,  // 3 while writing, 1 when done
    Mac,      // high half the total, low half the amount done; equal when done
};

struct DriveConfig {
    std::vector<Identity> units{Identity::firstUnit()};
    // Bytes of INQUIRY data the drive returns (never more than the allocation length
    // in the block nor the caller's buffer).
    std::size_t inquiryLength = 36;
    std::int32_t usbVendorId = kUsbVendorId;
    std::int32_t usbProductId = kUsbProductId;

    bool present = true;       // on the bus from the start (instance 1)
    bool cardPresent = false;
    bool notReady = false;     // TEST UNIT READY answers NOT READY, ASC 0x04, whatever the card
    std::uint32_t runningOs = 0;  // BootAreaNumber; the boot OS selection starts equal to it
    bool transferInNormalOs = false;  // accept 0xE3..0xE8 in the normal OS too
    ProgressReading progressReading = ProgressReading::Windows;
    std::uint16_t macProgressTotal = 100;

    TimeUs commandUs = 1000;              // every command
    TimeUs transferUsPerMiB = 25000;      // data phases, in proportion to their length
    TimeUs writeBaseUs = 2000000;         // flash write: base ...
    TimeUs writeUsPerMiB = 1000000;       // ... plus per MiB of module data
    TimeUs restartAwayUs = 5000000;       // off the bus after 0xE9
    TimeUs timeoutUs = 10000000;          // an injected time-out
};

// One command as the platform hands it over. `cdb` holds at least `cdbLength` bytes
// (6 or 16). For In at most the phase's length lands in its room; for Out that many of
// its bytes are read.
struct Request {
    const std::uint8_t* cdb = nullptr;
    std::size_t cdbLength = 0;
    protocol::DataPhase data;
    unsigned unit = 0;  // logical unit (index into DriveConfig::units)
};

struct Completion {
    CommandStatus status = CommandStatus::Good;
    protocol::SCSI_Sense_Data sense{};  // CheckCondition only
    std::size_t dataInLength = 0;       // bytes the drive returned (In)
    TimeUs durationUs = 0;              // how long the caller waits for the answer
    bool faulted = false;               // an injected fault acted on this command

    bool good() const { return status == CommandStatus::Good; }
};

class BusObserver {
public:
    virtual ~BusObserver() = default;
    virtual void onDriveLeft(InstanceId /*instance*/, TimeUs /*atUs*/) {}
    virtual void onDriveArrived(InstanceId /*instance*/, TimeUs /*atUs*/) {}
    virtual void onCardChanged(bool /*present*/, TimeUs /*atUs*/) {}
};

class DriveEmulator {
public:
    explicit DriveEmulator(DriveConfig config = {});
    ~DriveEmulator();
    DriveEmulator(const DriveEmulator&) = delete;
    DriveEmulator& operator=(const DriveEmulator&) = delete;

    // --- set-up (any time) ---
    // The modules of an update data file's bytes as the drive's flash contents.
    bool loadFlashFromPackage(const std::uint8_t* bytes, std::size_t size, std::string* error = nullptr);
    bool setFlashModule(std::size_t slot, std::uint32_t checksum, const std::string& version);
    FlashModule flashModule(std::size_t slot) const;
    void setRunningOs(std::uint32_t os);  // also selects it as the boot OS
    std::uint32_t runningOs() const;
    std::uint32_t selectedBootOs() const;
    void setProgressReading(ProgressReading reading);
    void setNotReady(bool notReady);
    void setUnits(std::vector<Identity> units);
    void setInquiryLength(std::size_t length);
    void setTransferInNormalOs(bool allowed);
    void setTiming(TimeUs writeBaseUs, TimeUs writeUsPerMiB, TimeUs restartAwayUs);
    // The configuration with the drive's present state (bus, card, running OS) filled in.
    DriveConfig config() const;

    // --- the bus ---
    InstanceId instance() const;  // kNoInstance while away
    bool present() const;
    std::size_t unitCount() const;
    std::int32_t usbVendorId() const;
    std::int32_t usbProductId() const;
    void addObserver(BusObserver* observer);
    void removeObserver(BusObserver* observer);
    void unplug(TimeUs nowUs);  // leaves the bus now; nothing is scheduled to bring it back
    void plug(TimeUs nowUs);    // arrives now as a new instance, running the selected OS
    void schedule(const ScheduledEvent& event);

    // --- the card ---
    bool cardPresent() const;
    void insertCard(TimeUs nowUs);
    void removeCard(TimeUs nowUs);

    // --- time ---
    void advanceTo(TimeUs nowUs);
    std::optional<TimeUs> nextEventUs() const;

    // --- commands ---
    Completion execute(TimeUs nowUs, InstanceId instance, const Request& request);

    // --- faults ---
    void injectFault(const Fault& fault);
    // Parses and injects a fault list (see fault.h); returns an empty string or the
    // parse error, in which case nothing is injected.
    std::string injectFaults(const std::string& text);
    void clearFaults();

    // --- observation ---
    // Every command handed to `execute`, in order, including those that never reached
    // the drive (away, or a stale instance), which show as transport failures.
    std::vector<TraceEntry> trace() const;
    void clearTrace();
    std::size_t restarts() const;      // 0xE9 restarts so far
    std::size_t writesFinished() const;  // flash writes completed
    // Bytes held for the module being received: the largest module so far, rounded up to
    // whole data phases. What the drive's side of a run costs in memory.
    std::size_t receiveBufferBytes() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kvr8::emulator
