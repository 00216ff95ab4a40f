/*
 * Provides the emulator's public calls, each serialised on the shared State's mutex. Calls that
 * can make the drive leave or arrive, or change the card, run inside State::change. The others
 * take the lock directly. Every bus, card, time and command call first runs the scheduled events
 * due by its time, so a restart's return or a scripted event lands before the action it precedes.
 * Commands go through State::run, and each one leaves a trace entry.
 */
#include "emulator/drive_emulator.h"

#include <algorithm>

#include "emulator/drive_state.h"

namespace kvr8::emulator {

// An empty unit list gets the first unit, so unit 0 always exists. The drive starts as instance 1,
// so the next arrival gets instance 2.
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
    // A module set directly records a data size of 0.
    return state_->flash.set(slot, FlashModule{checksum, version, 0});
}

FlashModule DriveEmulator::flashModule(std::size_t slot) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A slot out of range gives an empty module instead of reaching into the flash.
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
    // As in the constructor, unit 0 is always kept.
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

// The stored configuration's start-up fields are overwritten with the live bus, card and OS state.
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

// Due events run first. Then unscripted returns, such as a restart's, are cancelled before the
// drive leaves. Scripted arrivals stay scheduled.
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
        // arrive does nothing if the drive is already present. Otherwise the drive gets a fresh
        // instance.
        state_->arrive(nowUs, std::nullopt);
    });
}

void DriveEmulator::schedule(const ScheduledEvent& event) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    using K = State::EventKind;
    // Any event other than the three named ones becomes an arrival. All of them are marked
    // scripted, so unplug does not cancel them.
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

// Returns the earliest pending time, even one already past, or nothing when no event is pending.
std::optional<TimeUs> DriveEmulator::nextEventUs() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::optional<TimeUs> next;
    for (const auto& p : state_->pending)
        if (!next || p.atUs < *next) next = p.atUs;
    return next;
}

// Due events run before the trace is taken, so the entry records the instance and time as the
// drive sees them. Sense fields are recorded only for CHECK CONDITION. Every call is appended,
// transport failures included.
Completion DriveEmulator::execute(TimeUs nowUs, InstanceId instance, const Request& request) {
    Completion done;
    state_->change([&] {
        State& s = *state_;
        s.processDue(nowUs);
        TraceEntry entry = s.traceOf(nowUs, instance, request);
        done = s.run(nowUs, instance, request);
        entry.status = done.status;
        entry.faulted = done.faulted;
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
    // Occurrences are counted from injection, starting at zero.
    state_->faults.push_back(State::ArmedFault{fault, 0});
}

std::string DriveEmulator::injectFaults(const std::string& text) {
    FaultScript script;
    std::string error;
    // The whole script is parsed before anything is injected, so an error leaves the faults and
    // events unchanged. Each fault and event is then added under its own lock.
    if (!parseFaultScript(text, script, error)) return error;
    for (const auto& f : script.faults) injectFault(f);
    for (const auto& e : script.events) schedule(e);
    return {};
}

void DriveEmulator::clearFaults() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Occurrence counts go with the faults. Already scheduled events remain.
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

std::size_t DriveEmulator::receiveBufferBytes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->store.capacity;
}

}  // namespace kvr8::emulator
