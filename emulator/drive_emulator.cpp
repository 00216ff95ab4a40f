#include "emulator/drive_emulator.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "package/byte_order.h"
#include "package/checksum.h"
#include "protocol/command_block.h"
#include "protocol/records.h"

namespace kvr8::emulator {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// The largest module the drive's flash takes; a bigger descriptor is refused at the
// start of the transfer rather than trusted with the memory it asks for.
constexpr std::uint32_t kFlashCapacity = 256u * 1024 * 1024;

// Sense codes the drive answers with.
struct Sense {
    std::uint8_t key, asc, ascq;
};
constexpr Sense kNoMedium{2, 0x3A, 0x00};
constexpr Sense kNotReady{2, 0x04, 0x00};
constexpr Sense kInvalidOpcode{5, 0x20, 0x00};
constexpr Sense kInvalidField{5, 0x24, 0x00};
constexpr Sense kOutOfRange{5, 0x21, 0x00};
constexpr Sense kSequenceError{5, 0x2C, 0x00};

std::uint64_t roundUp(std::uint64_t v, std::uint64_t unit) { return (v + unit - 1) / unit * unit; }

bool preempts(FaultAction a) {
    return a == FaultAction::TransportFailure || a == FaultAction::Timeout || a == FaultAction::CheckCondition ||
           a == FaultAction::Leave;
}

}  // namespace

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

    void schedule(TimeUs at, EventKind kind, std::optional<std::uint32_t> os = std::nullopt, bool scripted = false) {
        pending.push_back(Pending{at, nextSeq++, kind, os, scripted});
    }

    void settleWrite(TimeUs now) {
        if (!write.active || write.finished || write.frozenAtUs || write.endUs > now) return;
        write.finished = true;
        flash.set(write.moduleNumber, write.module);
        writtenChecksum = write.module.checksum;
        ++writesFinished;
    }

    void leave(TimeUs now) {
        settleWrite(now);
        if (!present) return;
        outbox.push_back(Notice{Notice::Kind::Left, instance, false, now});
        present = false;
        instance = kNoInstance;
        // Whatever the drive held in RAM is gone; an unfinished write is lost.
        transfer = Transfer{};
        write = Write{};
        writtenChecksum = 0;
    }

    void arrive(TimeUs now, std::optional<std::uint32_t> os) {
        if (present) return;
        present = true;
        instance = ++lastInstance;
        runningOs = os ? *os : bootOs;
        outbox.push_back(Notice{Notice::Kind::Arrived, instance, false, now});
    }

    void setCard(TimeUs now, bool in) {
        if (card == in) return;
        card = in;
        outbox.push_back(Notice{Notice::Kind::Card, instance, in, now});
    }

    // Pulling the cable ends a restart: the drive has no power to come back with.
    void cancelReturns() {
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [](const Pending& p) { return p.kind == EventKind::Arrive && !p.scripted; }),
                      pending.end());
    }

    void processDue(TimeUs now) {
        for (;;) {
            auto due = pending.end();
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if (it->atUs > now) continue;
                if (due == pending.end() || it->atUs < due->atUs || (it->atUs == due->atUs && it->seq < due->seq))
                    due = it;
            }
            if (due == pending.end()) break;
            const Pending p = *due;
            pending.erase(due);
            settleWrite(p.atUs);
            switch (p.kind) {
                case EventKind::Arrive: arrive(p.atUs, p.os); break;
                case EventKind::Leave:
                    cancelReturns();
                    leave(p.atUs);
                    break;
                case EventKind::CardIn: setCard(p.atUs, true); break;
                case EventKind::CardOut: setCard(p.atUs, false); break;
            }
        }
        settleWrite(now);
    }

    // --- commands ---

    struct Call {
        TimeUs now;
        const Request& req;
        Completion done;
        std::uint8_t op = 0, sub = 0;
        std::vector<const Fault*> modifiers;  // faults that alter the reply
    };

    static void check(Call& c, Sense s) {
        c.done.status = CommandStatus::CheckCondition;
        c.done.sense = protocol::SCSI_Sense_Data{};
        c.done.sense.VALID_RESPONSE_CODE = 0x70;
        c.done.sense.SENSE_KEY = s.key;
        c.done.sense.ADDITIONAL_SENSE_LENGTH = 10;
        c.done.sense.ADDITIONAL_SENSE_CODE = s.asc;
        c.done.sense.ADDITIONAL_SENSE_CODE_QUALIFIER = s.ascq;
    }

    static void reply(Call& c, const std::uint8_t* data, std::size_t size) {
        const std::size_t n = std::min(size, c.req.length);
        if (n) std::memcpy(c.req.buffer, data, n);
        c.done.dataInLength = n;
    }

    static void replyWord(Call& c, std::uint32_t word) {
        std::uint8_t bytes[protocol::kStatusWordSize];
        storeLE32(bytes, word);
        reply(c, bytes, sizeof bytes);
    }

    const Fault* modifier(const Call& c, FaultAction a) const {
        for (const Fault* f : c.modifiers)
            if (f->action == a) return f;
        return nullptr;
    }

    // The direction and data phase a command needs; false (with CHECK CONDITION) otherwise.
    static bool expect(Call& c, protocol::Direction dir) {
        if (c.req.direction != dir) {
            check(c, kInvalidField);
            return false;
        }
        if (dir != protocol::Direction::None && (c.req.length == 0 || !c.req.buffer)) {
            check(c, kInvalidField);
            return false;
        }
        return true;
    }

    bool transferAllowed(Call& c) {
        if (runningOs != protocol::kBootOsNormal || config.transferInNormalOs) return true;
        check(c, kInvalidOpcode);
        return false;
    }

    std::uint16_t receivedChecksum() {
        if (!transfer.checksum) transfer.checksum = package::moduleChecksum(store.bytes.get(), transfer.receivedSize());
        return *transfer.checksum;
    }

    void inquiry(Call& c, unsigned unit) {
        if (!expect(c, protocol::Direction::In)) return;
        const std::size_t allocation = c.req.cdb[4];
        const auto data = inquiryData(config.units[unit], config.inquiryLength);
        const std::size_t n = std::min({allocation, config.inquiryLength, data.size()});
        reply(c, data.data(), n);
    }

    void testUnitReady(Call& c) {
        if (config.notReady) return check(c, kNotReady);
        if (!card) return check(c, kNoMedium);
    }

    void getVersionInfo(Call& c) {
        if (!expect(c, protocol::Direction::In)) return;
        protocol::_Y6DRIVE_VERSION_INFO info;
        info.BootAreaNumber = runningOs;
        info.setSignature();
        if (modifier(c, FaultAction::WrongMagic)) info.MagicCode.fill(0);
        flash.fillVersionRecord(info);
        std::uint8_t bytes[protocol::_Y6DRIVE_VERSION_INFO::kSize];
        info.encode(bytes);
        reply(c, bytes, sizeof bytes);
    }

    void putFileStart(Call& c) {
        if (!expect(c, protocol::Direction::Out)) return;
        if (c.req.length != package::kDescriptorSize) return check(c, kInvalidField);
        const auto d = package::ModuleDescriptor::decode(static_cast<const std::uint8_t*>(c.req.buffer));
        if (d.dataSize > kFlashCapacity) return check(c, kInvalidField);
        transfer = Transfer{};
        transfer.started = true;
        transfer.descriptor = d;
        transfer.limit = roundUp(std::max<std::uint64_t>(d.dataSize, 1), protocol::kMaxDataPhase);
        store.ensure(transfer.limit);
    }

    void putFileData(Call& c) {
        if (!transfer.started || transfer.ended) return check(c, kSequenceError);
        if (!expect(c, protocol::Direction::Out)) return;
        const std::size_t length = c.req.length;
        if (length % 4 != 0 || length > protocol::kMaxDataPhase) return check(c, kInvalidField);
        const std::uint64_t block = protocol::blockNumberOf(c.req.cdb);
        const std::uint64_t offset = block ? block * protocol::kMaxDataPhase : transfer.extent;
        if (offset > transfer.limit || length > transfer.limit - offset) return check(c, kOutOfRange);
        const std::size_t end = static_cast<std::size_t>(offset + length);
        // A block placed beyond the data so far leaves a gap that reads as zeros.
        if (offset > transfer.extent) std::memset(store.bytes.get() + transfer.extent, 0, offset - transfer.extent);
        std::memcpy(store.bytes.get() + offset, c.req.buffer, length);
        transfer.extent = std::max(transfer.extent, end);
        transfer.checksum.reset();
    }

    void putFileEnd(Call& c) {
        if (!transfer.started || transfer.ended) return check(c, kSequenceError);
        transfer.ended = true;
    }

    void getPutFileResult(Call& c) {
        if (!expect(c, protocol::Direction::In)) return;
        protocol::ReceivedFileRecord record;
        if (transfer.started) {
            record = transfer.descriptor;
            record.dataSize = static_cast<std::uint32_t>(transfer.receivedSize());
            record.checksum = receivedChecksum();
        }
        if (const Fault* f = modifier(c, FaultAction::WrongReceivedSize))
            record.dataSize = f->value ? *f->value : record.dataSize + 1;
        if (const Fault* f = modifier(c, FaultAction::WrongChecksum))
            record.checksum = f->value ? *f->value : (record.checksum + 1) & 0xFFFFu;
        std::uint8_t bytes[protocol::kReceivedFileRecordSize];
        record.encode(bytes);
        reply(c, bytes, sizeof bytes);
    }

    bool moduleWaiting() const {
        const auto& d = transfer.descriptor;
        return transfer.ended && d.dataSize > 0 && transfer.extent >= d.dataSize && d.number < package::kSlotCount &&
               !(write.active && !write.finished);
    }

    void mtdWrite(Call& c) {
        if (!expect(c, protocol::Direction::In)) return;
        std::uint32_t status = protocol::OPERATE_STATUS_FAILURE;
        if (moduleWaiting()) {
            status = 1;
            const auto& d = transfer.descriptor;
            write = Write{};
            write.active = true;
            write.startUs = c.now;
            write.endUs = c.now + config.writeBaseUs + config.writeUsPerMiB * d.dataSize / kMiB;
            write.moduleNumber = d.number;
            write.module = FlashModule{receivedChecksum(), d.versionText(), d.dataSize};
            transfer.started = transfer.ended = false;
            transfer.extent = 0;
        }
        if (const Fault* f = modifier(c, FaultAction::OperateStatus)) status = f->value.value_or(status);
        replyWord(c, status);
    }

    std::uint32_t progressWord(TimeUs now) const {
        const bool writing = write.active && !write.finished;
        if (config.progressReading == ProgressReading::Windows) return !write.active ? 0 : writing ? 3 : 1;
        const std::uint32_t total = config.macProgressTotal;
        if (!write.active) return 0;
        if (!writing) return (total << 16) | total;
        const TimeUs at = write.frozenAtUs ? std::min(now, *write.frozenAtUs) : now;
        const TimeUs span = write.endUs - write.startUs;
        std::uint64_t done = span ? (at - write.startUs) * total / span : total;
        if (done >= total) done = total ? total - 1 : 0;
        return (total << 16) | static_cast<std::uint32_t>(done);
    }

    void senseMtdWriteStatus(Call& c) {
        if (!expect(c, protocol::Direction::In)) return;
        if (modifier(c, FaultAction::ProgressSticks) && write.active && !write.finished && !write.frozenAtUs)
            write.frozenAtUs = c.now;
        std::uint32_t word = progressWord(c.now);
        if (const Fault* f = modifier(c, FaultAction::ProgressWord)) word = f->value.value_or(word);
        replyWord(c, word);
    }

    void getVerupResult(Call& c) {
        if (!expect(c, protocol::Direction::In)) return;
        std::uint32_t sum = writtenChecksum;
        if (const Fault* f = modifier(c, FaultAction::WrongChecksum)) sum = f->value ? *f->value : (sum + 1) & 0xFFFFu;
        replyWord(c, sum);
    }

    void restart(Call& c) {
        ++restarts;
        leave(c.now);
        if (modifier(c, FaultAction::NeverReturn)) return;
        TimeUs away = config.restartAwayUs;
        if (const Fault* f = modifier(c, FaultAction::ReturnLate)) away = f->awayUs.value_or(away);
        std::optional<std::uint32_t> os;
        if (modifier(c, FaultAction::ReturnInOtherOs))
            os = bootOs == protocol::kBootOsNormal ? protocol::kBootOsVersionUp : protocol::kBootOsNormal;
        schedule(c.now + away, EventKind::Arrive, os);
    }

    void vendor(Call& c) {
        switch (c.op) {
            case protocol::kOpGetVersionInfo: return getVersionInfo(c);
            case protocol::kOpSetBootOS:
                if (!expect(c, protocol::Direction::None)) return;
                bootOs = c.sub;
                return;
            case protocol::kOpRestart:
                if (!expect(c, protocol::Direction::None)) return;
                return restart(c);
            default: break;
        }
        if (c.op < protocol::kOpVerupStart || c.op > protocol::kOpGetVerupResult) return check(c, kInvalidOpcode);
        if (!transferAllowed(c)) return;
        switch (c.op) {
            case protocol::kOpVerupStart:
                if (!expect(c, protocol::Direction::None)) return;
                transfer.started = transfer.ended = false;
                return;
            case protocol::kOpPutFile:
                if (c.sub == protocol::kPutFileStart) return putFileStart(c);
                if (c.sub == protocol::kPutFileData) return putFileData(c);
                if (c.sub == protocol::kPutFileEnd) {
                    if (!expect(c, protocol::Direction::None)) return;
                    return putFileEnd(c);
                }
                return check(c, kInvalidField);
            case protocol::kOpGetPutFileResult: return getPutFileResult(c);
            case protocol::kOpMtdWrite: return mtdWrite(c);
            case protocol::kOpSenseMtdWriteStatus: return senseMtdWriteStatus(c);
            case protocol::kOpGetVerupResult: return getVerupResult(c);
            default: return check(c, kInvalidOpcode);
        }
    }

    Completion run(TimeUs now, InstanceId target, const Request& req) {
        Call c{now, req, Completion{}, 0, 0, {}};
        c.done.durationUs = config.commandUs;
        if (req.direction != protocol::Direction::None)
            c.done.durationUs += static_cast<TimeUs>(req.length) * config.transferUsPerMiB / kMiB;
        const bool wellFormed = req.cdb && (req.cdbLength == protocol::kStandardBlockSize ||
                                            req.cdbLength == protocol::kVendorBlockSize);
        if (!wellFormed || !present || target != instance || req.unit >= config.units.size()) {
            c.done.status = CommandStatus::TransportFailure;
            return c.done;
        }
        if (req.direction == protocol::Direction::In && req.buffer && req.length)
            std::memset(req.buffer, 0, req.length);
        c.op = req.cdb[0];
        c.sub = req.cdbLength == protocol::kVendorBlockSize ? req.cdb[1] : 0;
        const bool vendorBlock = protocol::hasVendorSignature(req.cdb, req.cdbLength);

        const Fault* preempting = nullptr;
        for (auto& armed : faults) {
            if (!armed.fault.command.matches(c.op, c.sub)) continue;
            ++armed.seen;
            const bool fires =
                armed.fault.occurrence == kEveryOccurrence || armed.seen == armed.fault.occurrence;
            if (!fires) continue;
            if (preempts(armed.fault.action)) {
                if (!preempting) preempting = &armed.fault;
            } else {
                c.modifiers.push_back(&armed.fault);
            }
        }
        if (preempting) {
            switch (preempting->action) {
                case FaultAction::Timeout:
                    c.done.status = CommandStatus::Timeout;
                    c.done.durationUs = config.timeoutUs;
                    break;
                case FaultAction::CheckCondition:
                    check(c, Sense{preempting->senseKey, preempting->asc, preempting->ascq});
                    break;
                case FaultAction::Leave:
                    c.done.status = CommandStatus::TransportFailure;
                    leave(now);
                    if (preempting->awayUs) schedule(now + *preempting->awayUs, EventKind::Arrive);
                    break;
                default: c.done.status = CommandStatus::TransportFailure; break;
            }
            return c.done;
        }

        if (req.cdbLength == protocol::kStandardBlockSize) {
            if (c.op == protocol::kOpInquiry) inquiry(c, req.unit);
            else if (c.op == protocol::kOpTestUnitReady) testUnitReady(c);
            else check(c, kInvalidOpcode);
        } else if (vendorBlock) {
            vendor(c);
        } else {
            check(c, kInvalidOpcode);
        }
        return c.done;
    }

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

    TraceEntry traceOf(TimeUs now, InstanceId target, const Request& req) const {
        TraceEntry e;
        e.timeUs = now;
        e.instance = target;
        e.unit = req.unit;
        if (req.cdb) {
            e.blockLength = static_cast<std::uint8_t>(std::min<std::size_t>(req.cdbLength, e.block.size()));
            std::memcpy(e.block.data(), req.cdb, e.blockLength);
        }
        e.direction = req.direction;
        e.length = req.length;
        if (req.direction == protocol::Direction::Out && req.buffer)
            e.dataSum = package::moduleChecksum(static_cast<const std::uint8_t*>(req.buffer), req.length);
        return e;
    }
};

DriveEmulator::DriveEmulator(DriveConfig config) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.config = std::move(config);
    if (s.config.units.empty()) s.config.units.push_back(Identity::firstUnit());
    s.runningOs = s.bootOs = s.config.runningOs;
    s.card = s.config.cardPresent;
    if (s.config.present) {
        s.present = true;
        s.instance = s.lastInstance = 1;
    }
}

DriveEmulator::~DriveEmulator() = default;

bool DriveEmulator::loadFlashFromPackage(const std::uint8_t* bytes, std::size_t size, std::string* error) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->flash.loadFromPackage(bytes, size, error);
}

bool DriveEmulator::setFlashModule(std::size_t slot, std::uint32_t checksum, const std::string& version) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->flash.set(slot, FlashModule{checksum, version, 0});
}

FlashModule DriveEmulator::flashModule(std::size_t slot) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return slot < package::kSlotCount ? state_->flash.module(slot) : FlashModule{};
}

void DriveEmulator::setRunningOs(std::uint32_t os) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->runningOs = state_->bootOs = os;
}

std::uint32_t DriveEmulator::runningOs() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->runningOs;
}

std::uint32_t DriveEmulator::selectedBootOs() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->bootOs;
}

void DriveEmulator::setProgressReading(ProgressReading reading) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->config.progressReading = reading;
}

void DriveEmulator::setNotReady(bool notReady) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->config.notReady = notReady;
}

void DriveEmulator::setUnits(std::vector<Identity> units) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (units.empty()) units.push_back(Identity::firstUnit());
    state_->config.units = std::move(units);
}

void DriveEmulator::setInquiryLength(std::size_t length) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->config.inquiryLength = length;
}

void DriveEmulator::setTransferInNormalOs(bool allowed) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->config.transferInNormalOs = allowed;
}

void DriveEmulator::setTiming(TimeUs writeBaseUs, TimeUs writeUsPerMiB, TimeUs restartAwayUs) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->config.writeBaseUs = writeBaseUs;
    state_->config.writeUsPerMiB = writeUsPerMiB;
    state_->config.restartAwayUs = restartAwayUs;
}

DriveConfig DriveEmulator::config() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    DriveConfig c = state_->config;
    c.present = state_->present;
    c.cardPresent = state_->card;
    c.runningOs = state_->runningOs;
    return c;
}

InstanceId DriveEmulator::instance() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->instance;
}

bool DriveEmulator::present() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->present;
}

std::size_t DriveEmulator::unitCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->config.units.size();
}

std::int32_t DriveEmulator::usbVendorId() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->config.usbVendorId;
}

std::int32_t DriveEmulator::usbProductId() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->config.usbProductId;
}

void DriveEmulator::addObserver(BusObserver* observer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (observer) state_->observers.push_back(observer);
}

void DriveEmulator::removeObserver(BusObserver* observer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto& o = state_->observers;
    o.erase(std::remove(o.begin(), o.end(), observer), o.end());
}

void DriveEmulator::unplug(TimeUs nowUs) {
    state_->change([&] {
        state_->processDue(nowUs);
        state_->cancelReturns();
        state_->leave(nowUs);
    });
}

void DriveEmulator::plug(TimeUs nowUs) {
    state_->change([&] {
        state_->processDue(nowUs);
        state_->arrive(nowUs, std::nullopt);
    });
}

void DriveEmulator::schedule(const ScheduledEvent& event) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    using K = State::EventKind;
    const K kind = event.event == DriveEvent::CardIn    ? K::CardIn
                   : event.event == DriveEvent::CardOut ? K::CardOut
                   : event.event == DriveEvent::Unplug  ? K::Leave
                                                        : K::Arrive;
    state_->schedule(event.atUs, kind, std::nullopt, true);
}

bool DriveEmulator::cardPresent() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->card;
}

void DriveEmulator::insertCard(TimeUs nowUs) {
    state_->change([&] {
        state_->processDue(nowUs);
        state_->setCard(nowUs, true);
    });
}

void DriveEmulator::removeCard(TimeUs nowUs) {
    state_->change([&] {
        state_->processDue(nowUs);
        state_->setCard(nowUs, false);
    });
}

void DriveEmulator::advanceTo(TimeUs nowUs) {
    state_->change([&] { state_->processDue(nowUs); });
}

std::optional<TimeUs> DriveEmulator::nextEventUs() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::optional<TimeUs> next;
    for (const auto& p : state_->pending)
        if (!next || p.atUs < *next) next = p.atUs;
    return next;
}

Completion DriveEmulator::execute(TimeUs nowUs, InstanceId instance, const Request& request) {
    Completion done;
    state_->change([&] {
        State& s = *state_;
        s.processDue(nowUs);
        TraceEntry entry = s.traceOf(nowUs, instance, request);
        done = s.run(nowUs, instance, request);
        entry.status = done.status;
        if (done.status == CommandStatus::CheckCondition) {
            entry.senseKey = done.sense.senseKey();
            entry.asc = done.sense.ADDITIONAL_SENSE_CODE;
            entry.ascq = done.sense.ADDITIONAL_SENSE_CODE_QUALIFIER;
        }
        s.trace.push_back(entry);
    });
    return done;
}

void DriveEmulator::injectFault(const Fault& fault) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.push_back(State::ArmedFault{fault, 0});
}

std::string DriveEmulator::injectFaults(const std::string& text) {
    FaultScript script;
    std::string error;
    if (!parseFaultScript(text, script, error)) return error;
    for (const auto& f : script.faults) injectFault(f);
    for (const auto& e : script.events) schedule(e);
    return {};
}

void DriveEmulator::clearFaults() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.clear();
}

std::vector<TraceEntry> DriveEmulator::trace() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->trace;
}

void DriveEmulator::clearTrace() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->trace.clear();
}

std::size_t DriveEmulator::restarts() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->restarts;
}

std::size_t DriveEmulator::writesFinished() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->writesFinished;
}

}  // namespace kvr8::emulator
