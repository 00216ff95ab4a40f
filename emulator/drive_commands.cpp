// What the drive does with each command block it receives.
#include <algorithm>
#include <cstring>

#include "emulator/drive_state.h"
#include "package/byte_order.h"
#include "package/checksum.h"
#include "protocol/command_block.h"
#include "protocol/records.h"

namespace kvr8::emulator {

namespace {

// Used as the divisor when per-MiB timing settings are scaled to a byte count.
constexpr std::uint64_t kMiB = 1024 * 1024;
// The largest module the drive's flash takes; a bigger descriptor is refused at the
// start of the transfer rather than trusted with the memory it asks for.
constexpr std::uint32_t kFlashCapacity = 256u * 1024 * 1024;

// Sense codes the drive answers with.
constexpr Sense kNoMedium{2, 0x3A, 0x00};
constexpr Sense kNotReady{2, 0x04, 0x00};
constexpr Sense kInvalidOpcode{5, 0x20, 0x00};
constexpr Sense kInvalidField{5, 0x24, 0x00};
constexpr Sense kOutOfRange{5, 0x21, 0x00};
constexpr Sense kSequenceError{5, 0x2C, 0x00};

// Rounds v up to a whole multiple of unit, which must be nonzero. For example, v=5 and unit=4 give
// (5+3)/4*4=8, while v=8 stays 8.
std::uint64_t roundUp(std::uint64_t v, std::uint64_t unit) { return (v + unit - 1) / unit * unit; }

// These actions replace the command's result entirely. In run, the first such fault that fires
// decides the outcome, and the command is never carried out. Every other firing action only alters
// parts of a normal answer.
bool preempts(FaultAction a) {
    return a == FaultAction::TransportFailure || a == FaultAction::Timeout || a == FaultAction::CheckCondition ||
           a == FaultAction::Leave;
}

}  // namespace

// Fills in fixed-format sense data with the given key, ASC and ASCQ, and sets the status to CHECK
// CONDITION. The sense block is reset first, so no field from an earlier answer survives.
void DriveEmulator::State::check(Call& c, Sense s) {
    c.done.status = CommandStatus::CheckCondition;
    c.done.sense = protocol::SCSI_Sense_Data{};
    c.done.sense.VALID_RESPONSE_CODE = 0x70;
    c.done.sense.SENSE_KEY = s.key;
    c.done.sense.ADDITIONAL_SENSE_LENGTH = 10;
    c.done.sense.ADDITIONAL_SENSE_CODE = s.asc;
    c.done.sense.ADDITIONAL_SENSE_CODE_QUALIFIER = s.ascq;
}

// Copies no more than the request's data phase can hold, and reports that truncated count as the
// In length.
void DriveEmulator::State::reply(Call& c, const std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min(size, c.req.data.length());
    if (n && c.req.data.room()) std::memcpy(c.req.data.room(), data, n);
    c.done.dataInLength = n;
}

// Status words go out little-endian in a buffer of kStatusWordSize bytes.
void DriveEmulator::State::replyWord(Call& c, std::uint32_t word) {
    std::uint8_t bytes[protocol::kStatusWordSize];
    storeLE32(bytes, word);
    reply(c, bytes, sizeof bytes);
}

// Returns the first firing non-preempting fault on this call with the given action, or null. A
// handler checks for its own actions only.
const Fault* DriveEmulator::State::modifier(const Call& c, FaultAction a) const {
    for (const Fault* f : c.modifiers)
        if (f->action == a) return f;
    return nullptr;
}

// The direction and data phase a command needs; false (with CHECK CONDITION) otherwise.
bool DriveEmulator::State::expect(Call& c, protocol::Direction dir) {
    // A command sent with the wrong data direction is refused as an invalid field.
    if (c.req.data.direction() != dir) {
        check(c, kInvalidField);
        return false;
    }
    // A command that needs a data phase also refuses one that is empty or has no buffer.
    if (dir != protocol::Direction::None && (c.req.data.length() == 0 || !c.req.data.bytes())) {
        check(c, kInvalidField);
        return false;
    }
    return true;
}

// In the normal OS, the transfer commands answer as unknown opcodes unless the configuration
// allows them there.
bool DriveEmulator::State::transferAllowed(Call& c) {
    if (runningOs != protocol::kBootOsNormal || config.transferInNormalOs) return true;
    check(c, kInvalidOpcode);
    return false;
}

// The checksum of the received bytes is computed lazily and cached. putFileData clears the cache,
// so the next call recomputes it over the new extent.
std::uint16_t DriveEmulator::State::receivedChecksum() {
    if (!transfer.checksum) transfer.checksum = package::moduleChecksum(store.bytes.get(), transfer.receivedSize());
    return *transfer.checksum;
}

// Returns the smallest of three lengths: the allocation length from CDB byte 4, the configured
// INQUIRY length, and the data built. reply may truncate further to the caller's buffer.
void DriveEmulator::State::inquiry(Call& c, unsigned unit) {
    if (!expect(c, protocol::Direction::In)) return;
    const std::size_t allocation = c.req.cdb[4];
    const auto data = inquiryData(config.units[unit], config.inquiryLength);
    const std::size_t n = std::min({allocation, config.inquiryLength, data.size()});
    reply(c, data.data(), n);
}

// NOT READY is tested before the card, so it wins even when a card is in. Otherwise the default
// status stays Good.
void DriveEmulator::State::testUnitReady(Call& c) {
    if (config.notReady) return check(c, kNotReady);
    if (!card) return check(c, kNoMedium);
}

// The record carries the running OS and the flash contents. The WrongMagic fault zeroes the magic
// after the signature is set, so only the magic is wrong.
void DriveEmulator::State::getVersionInfo(Call& c) {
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

// The phase must be exactly one descriptor long. The size is checked against flash capacity before
// any memory is reserved. A new start discards any earlier transfer.
void DriveEmulator::State::putFileStart(Call& c) {
    if (!expect(c, protocol::Direction::Out)) return;
    if (c.req.data.length() != package::kDescriptorSize) return check(c, kInvalidField);
    const auto d = package::ModuleDescriptor::decode(c.req.data.bytes());
    if (d.dataSize > kFlashCapacity) return check(c, kInvalidField);
    transfer = Transfer{};
    transfer.started = true;
    transfer.descriptor = d;
    // The limit is the module size rounded up to whole data phases, with at least one phase for a
    // zero-size module. For example, a size of kMaxDataPhase+1 gives a limit of two phases.
    transfer.limit = roundUp(std::max<std::uint64_t>(d.dataSize, 1), protocol::kMaxDataPhase);
    // Reserving the buffer up to the limit before any data arrives keeps every copy that passes
    // the range check in putFileData inside it.
    store.ensure(transfer.limit);
}

void DriveEmulator::State::putFileData(Call& c) {
    // Data is only accepted between a start and an end.
    if (!transfer.started || transfer.ended) return check(c, kSequenceError);
    if (!expect(c, protocol::Direction::Out)) return;
    const std::size_t length = c.req.data.length();
    // Each block must be a multiple of 4 bytes and fit in one data phase.
    if (length % 4 != 0 || length > protocol::kMaxDataPhase) return check(c, kInvalidField);
    const std::uint64_t block = protocol::blockNumberOf(c.req.cdb);
    // Block 0 appends at the current extent. Block n is placed at n times kMaxDataPhase. For
    // example, with an extent of 100, block 0 lands at byte 100 and block 2 at 2*kMaxDataPhase.
    const std::uint64_t offset = block ? block * protocol::kMaxDataPhase : transfer.extent;
    // The offset is compared first, so that limit minus offset cannot wrap when the length is
    // checked against the room left.
    if (offset > transfer.limit || length > transfer.limit - offset) return check(c, kOutOfRange);
    const std::size_t end = static_cast<std::size_t>(offset + length);
    // A block placed beyond the data so far leaves a gap that reads as zeros.
    if (offset > transfer.extent) std::memset(store.bytes.get() + transfer.extent, 0, offset - transfer.extent);
    std::memcpy(store.bytes.get() + offset, c.req.data.bytes(), length);
    // The extent is the highest byte written. Rewriting an earlier block never shrinks it.
    transfer.extent = std::max(transfer.extent, end);
    transfer.checksum.reset();
}

// Ending only closes the transfer. Whether the module is complete is judged later, in
// moduleWaiting.
void DriveEmulator::State::putFileEnd(Call& c) {
    if (!transfer.started || transfer.ended) return check(c, kSequenceError);
    transfer.ended = true;
}

// Without a started transfer, the reply is a default record. That is also the case after mtdWrite
// has taken the module. Otherwise the descriptor is returned with the size and checksum actually
// received.
void DriveEmulator::State::getPutFileResult(Call& c) {
    if (!expect(c, protocol::Direction::In)) return;
    protocol::ReceivedFileRecord record;
    if (transfer.started) {
        record = transfer.descriptor;
        record.dataSize = static_cast<std::uint32_t>(transfer.receivedSize());
        record.checksum = receivedChecksum();
    }
    // The fault's value replaces the size, or the size is reported one too high. The checksum
    // fault likewise wraps within 16 bits, so 0xFFFF becomes 0.
    if (const Fault* f = modifier(c, FaultAction::WrongReceivedSize))
        record.dataSize = f->value ? *f->value : record.dataSize + 1;
    if (const Fault* f = modifier(c, FaultAction::WrongChecksum))
        record.checksum = f->value ? *f->value : (record.checksum + 1) & 0xFFFFu;
    std::uint8_t bytes[protocol::kReceivedFileRecordSize];
    record.encode(bytes);
    reply(c, bytes, sizeof bytes);
}

// A module can be written only once its transfer has ended, it has a nonzero size, all of its
// bytes are in, its slot exists, and no write is still running.
bool DriveEmulator::State::moduleWaiting() const {
    const auto& d = transfer.descriptor;
    return transfer.ended && d.dataSize > 0 && transfer.extent >= d.dataSize && d.number < package::kSlotCount &&
           !(write.active && !write.finished);
}

// Replies 1 when a write starts, otherwise OPERATE_STATUS_FAILURE. The OperateStatus fault
// replaces the word if it carries a value.
void DriveEmulator::State::mtdWrite(Call& c) {
    if (!expect(c, protocol::Direction::In)) return;
    std::uint32_t status = protocol::OPERATE_STATUS_FAILURE;
    if (moduleWaiting()) {
        status = 1;
        const auto& d = transfer.descriptor;
        write = Write{};
        write.active = true;
        write.startUs = c.now;
        // Write time is a base plus a per-MiB share. With the defaults, a 2 MiB module finishes
        // 2,000,000 + 1,000,000*2 = 4,000,000 µs after the command.
        write.endUs = c.now + config.writeBaseUs + config.writeUsPerMiB * d.dataSize / kMiB;
        write.moduleNumber = d.number;
        write.module = FlashModule{receivedChecksum(), d.versionText(), d.dataSize};
        // The transfer is closed, so the same data cannot be written again without a new start.
        transfer.started = transfer.ended = false;
        transfer.extent = 0;
    }
    if (const Fault* f = modifier(c, FaultAction::OperateStatus)) status = f->value.value_or(status);
    replyWord(c, status);
}

// The Windows reading is 0 with no write, 3 while writing and 1 when done. The Mac reading puts
// the total in the high half and the amount done in the low half. That amount is interpolated over
// the write's span and held at total-1 until the write finishes. For example, with total 100, a
// span of 4,000,000 µs and 1,000,000 µs elapsed, done is 25 and the word is (100<<16)|25.
std::uint32_t DriveEmulator::State::progressWord(TimeUs now) const {
    const bool writing = write.active && !write.finished;
    if (config.progressReading == ProgressReading::Windows) return !write.active ? 0 : writing ? 3 : 1;
    const std::uint32_t total = config.macProgressTotal;
    if (!write.active) return 0;
    if (!writing) return (total << 16) | total;
    // A frozen write reads as of the moment it froze.
    const TimeUs at = write.frozenAtUs ? std::min(now, *write.frozenAtUs) : now;
    const TimeUs span = write.endUs - write.startUs;
    std::uint64_t done = span ? (at - write.startUs) * total / span : total;
    if (done >= total) done = total ? total - 1 : 0;
    return (total << 16) | static_cast<std::uint32_t>(done);
}

// ProgressSticks freezes a running write at the first sense that carries it. settleWrite never
// finishes a frozen write, so its progress stays stuck.
void DriveEmulator::State::senseMtdWriteStatus(Call& c) {
    if (!expect(c, protocol::Direction::In)) return;
    if (modifier(c, FaultAction::ProgressSticks) && write.active && !write.finished && !write.frozenAtUs)
        write.frozenAtUs = c.now;
    std::uint32_t word = progressWord(c.now);
    if (const Fault* f = modifier(c, FaultAction::ProgressWord)) word = f->value.value_or(word);
    replyWord(c, word);
}

// Reports the checksum of the last finished write. It reads 0 before any write and after the drive
// has left.
void DriveEmulator::State::getVerupResult(Call& c) {
    if (!expect(c, protocol::Direction::In)) return;
    std::uint32_t sum = writtenChecksum;
    if (const Fault* f = modifier(c, FaultAction::WrongChecksum)) sum = f->value ? *f->value : (sum + 1) & 0xFFFFu;
    replyWord(c, sum);
}

// The drive leaves first, losing any unfinished write and the transfer. Unless NeverReturn fires,
// its return is scheduled unscripted, so an unplug cancels it. Without ReturnInOtherOs, the
// arrival runs bootOs.
void DriveEmulator::State::restart(Call& c) {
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

// Version info, boot-OS selection and restart work in any OS. The other opcodes must lie in the
// transfer range, and that range is gated by transferAllowed.
void DriveEmulator::State::vendor(Call& c) {
    switch (c.op) {
        case protocol::kOpGetVersionInfo: return getVersionInfo(c);
        case protocol::kOpSetBootOS:
            if (!expect(c, protocol::Direction::None)) return;
            // Only the selection changes here. The running OS follows at the next arrival.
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
            // Clears the transfer's start and end, so data needs a fresh PutFile start.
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

// Every command is charged the base time plus a per-MiB share of its data phase, even when it is
// refused. With the defaults, a 1 MiB transfer takes 1000 + 25000 = 26000 µs.
Completion DriveEmulator::State::run(TimeUs now, InstanceId target, const Request& req) {
    Call c{now, req, Completion{}, 0, 0, {}};
    c.done.durationUs = config.commandUs;
    if (req.data.direction() != protocol::Direction::None)
        c.done.durationUs += static_cast<TimeUs>(req.data.length()) * config.transferUsPerMiB / kMiB;
    const bool wellFormed = req.cdb && (req.cdbLength == protocol::kStandardBlockSize ||
                                        req.cdbLength == protocol::kVendorBlockSize);
    // A malformed block, an absent drive, a stale instance or a unit out of range fails before any
    // fault is counted. Such commands therefore never advance an occurrence count.
    if (!wellFormed || !present || target != instance || req.unit >= config.units.size()) {
        c.done.status = CommandStatus::TransportFailure;
        return c.done;
    }
    // The In buffer is zeroed, so any bytes the drive does not fill read as zero.
    if (req.data.room() && req.data.length()) std::memset(req.data.room(), 0, req.data.length());
    c.op = req.cdb[0];
    c.sub = req.cdbLength == protocol::kVendorBlockSize ? req.cdb[1] : 0;
    const bool vendorBlock = protocol::hasVendorSignature(req.cdb, req.cdbLength);

    const Fault* preempting = nullptr;
    // Every matching fault counts the command, even when another fault preempts it. Each fault
    // fires on every match or only on its numbered occurrence.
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
    c.done.faulted = preempting || !c.modifiers.empty();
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
                // An injected leave can bring the drive back after awayUs. Without that value it
                // stays away.
                if (preempting->awayUs) schedule(now + *preempting->awayUs, EventKind::Arrive);
                break;
            default: c.done.status = CommandStatus::TransportFailure; break;
        }
        return c.done;
    }

    // A standard-length block may only be INQUIRY or TEST UNIT READY. A vendor-length block must
    // carry the vendor signature.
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

// Records the request as it was sent, before run acts on it. The CDB is cut to the trace buffer,
// and Out data is summarised by its module checksum.
TraceEntry DriveEmulator::State::traceOf(TimeUs now, InstanceId target, const Request& req) const {
    TraceEntry e;
    e.timeUs = now;
    e.instance = target;
    e.unit = req.unit;
    if (req.cdb) {
        e.blockLength = static_cast<std::uint8_t>(std::min<std::size_t>(req.cdbLength, e.block.size()));
        std::memcpy(e.block.data(), req.cdb, e.blockLength);
    }
    e.direction = req.data.direction();
    e.length = req.data.length();
    if (e.direction == protocol::Direction::Out && req.data.bytes())
        e.dataSum = package::moduleChecksum(req.data.bytes(), e.length);
    return e;
}

}  // namespace kvr8::emulator
