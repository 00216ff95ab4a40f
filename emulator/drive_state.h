// The drive's inner state, shared by the files that make up the emulator. Not part
// of the emulator's interface: include drive_emulator.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "emulator/drive_emulator.h"
#include "package/module_table.h"

namespace kvr8::emulator {

// Sense key, additional sense code and qualifier of a CHECK CONDITION.
struct Sense {
    std::uint8_t key, asc, ascq;
};

struct DriveEmulator::State {
    enum class EventKind : std::uint8_t { Arrive, Leave, CardIn, CardOut };
    struct Pending {
        TimeUs atUs;
        std::uint64_t seq;
        EventKind kind;
        std::optional<std::uint32_t> os;  // Arrive: the OS to run instead of the selected one
        bool scripted = false;            // a plug or card event someone scheduled on purpose
    };
    struct Notice {
        enum class Kind : std::uint8_t { Left, Arrived, Card } kind;
        InstanceId instance;
        bool card;
        TimeUs atUs;
    };
    struct ArmedFault {
        Fault fault;
        std::uint32_t seen = 0;
    };
    // Room for the module being received. Kept from module to module, and not
    // cleared on allocation: a large module is written once, by its data phases.
    struct Store {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t capacity = 0;

        void ensure(std::size_t size) {
            if (size <= capacity) return;
            bytes.reset();
            bytes.reset(new std::uint8_t[size]);
            capacity = size;
        }
    };
    // The module being received (0xE4) and waiting to be written.
    struct Transfer {
        bool started = false;
        bool ended = false;
        package::ModuleDescriptor descriptor;
        std::size_t extent = 0;  // end of the furthest data placed; every byte below it is set
        std::size_t limit = 0;   // no data phase may reach past this
        std::optional<std::uint16_t> checksum;  // of the first data-size bytes, once asked for

        std::size_t receivedSize() const { return std::min<std::size_t>(extent, descriptor.dataSize); }
    };
    // The flash write started by 0xE6.
    struct Write {
        bool active = false;
        bool finished = false;
        TimeUs startUs = 0, endUs = 0;
        std::optional<TimeUs> frozenAtUs;  // the write stopped there and never ends
        std::uint32_t moduleNumber = 0;
        FlashModule module;
    };

    std::mutex mutex;
    DriveConfig config;
    Flash flash;
    bool present = false;
    InstanceId instance = kNoInstance;
    InstanceId lastInstance = kNoInstance;
    std::uint32_t runningOs = 0;
    std::uint32_t bootOs = 0;
    bool card = false;
    Transfer transfer;
    Store store;
    Write write;
    std::uint32_t writtenChecksum = 0;
    std::vector<Pending> pending;
    std::uint64_t nextSeq = 0;
    std::vector<ArmedFault> faults;
    std::vector<TraceEntry> trace;
    std::vector<BusObserver*> observers;
    std::vector<Notice> outbox;
    std::size_t restarts = 0;
    std::size_t writesFinished = 0;


    // --- time and the bus ---
    void schedule(TimeUs at, EventKind kind, std::optional<std::uint32_t> os = std::nullopt, bool scripted = false);
    void settleWrite(TimeUs now);
    void leave(TimeUs now);
    void arrive(TimeUs now, std::optional<std::uint32_t> os);
    void setCard(TimeUs now, bool in);
    // Pulling the cable ends a restart: the drive has no power to come back with.
    void cancelReturns();
    void processDue(TimeUs now);

    // --- commands ---
    struct Call {
        TimeUs now;
        const Request& req;
        Completion done;
        std::uint8_t op = 0, sub = 0;
        std::vector<const Fault*> modifiers;  // faults that alter the reply
    };
    static void check(Call& c, Sense s);
    static void reply(Call& c, const std::uint8_t* data, std::size_t size);
    static void replyWord(Call& c, std::uint32_t word);
    const Fault* modifier(const Call& c, FaultAction a) const;
    // The direction and data phase a command needs; false (with CHECK CONDITION) otherwise.
    static bool expect(Call& c, protocol::Direction dir);
    bool transferAllowed(Call& c);
    std::uint16_t receivedChecksum();
    void inquiry(Call& c, unsigned unit);
    void testUnitReady(Call& c);
    void getVersionInfo(Call& c);
    void putFileStart(Call& c);
    void putFileData(Call& c);
    void putFileEnd(Call& c);
    void getPutFileResult(Call& c);
    bool moduleWaiting() const;
    void mtdWrite(Call& c);
    std::uint32_t progressWord(TimeUs now) const;
    void senseMtdWriteStatus(Call& c);
    void getVerupResult(Call& c);
    void restart(Call& c);
    void vendor(Call& c);
    Completion run(TimeUs now, InstanceId target, const Request& req);
    // Lets `body` change the drive under the lock, then tells the observers what
    // happened, outside the lock so that they may call back in.
    template <typename Body>
    void change(Body&& body) {
        std::vector<Notice> notices;
        std::vector<BusObserver*> listeners;
        {
            std::lock_guard<std::mutex> lock(mutex);
            body();
            notices.swap(outbox);
            if (!notices.empty()) listeners = observers;
        }
        for (const auto& n : notices) {
            for (BusObserver* o : listeners) {
                switch (n.kind) {
                    case Notice::Kind::Left: o->onDriveLeft(n.instance, n.atUs); break;
                    case Notice::Kind::Arrived: o->onDriveArrived(n.instance, n.atUs); break;
                    case Notice::Kind::Card: o->onCardChanged(n.card, n.atUs); break;
                }
            }
        }
    }
    TraceEntry traceOf(TimeUs now, InstanceId target, const Request& req) const;
};

}  // namespace kvr8::emulator
