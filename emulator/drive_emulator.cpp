#include "emulator/drive_emulator.h"

namespace kvr8::emulator {

struct DriveEmulator::State {
    DriveConfig config;
    Flash flash;
};

DriveEmulator::DriveEmulator(DriveConfig config) : state_(std::make_unique<State>()) { state_->config = std::move(config); }
DriveEmulator::~DriveEmulator() = default;

bool DriveEmulator::loadFlashFromPackage(const std::uint8_t* bytes, std::size_t size, std::string* error) {
    return state_->flash.loadFromPackage(bytes, size, error);
}
bool DriveEmulator::setFlashModule(std::size_t slot, std::uint32_t checksum, const std::string& version) {
    return state_->flash.set(slot, FlashModule{checksum, version, 0});
}
FlashModule DriveEmulator::flashModule(std::size_t slot) const { return slot < package::kSlotCount ? state_->flash.module(slot) : FlashModule{}; }
void DriveEmulator::setRunningOs(std::uint32_t os) { state_->config.runningOs = os; }
std::uint32_t DriveEmulator::runningOs() const { return state_->config.runningOs; }
std::uint32_t DriveEmulator::selectedBootOs() const { return state_->config.runningOs; }
void DriveEmulator::setProgressReading(ProgressReading r) { state_->config.progressReading = r; }
void DriveEmulator::setNotReady(bool v) { state_->config.notReady = v; }
void DriveEmulator::setUnits(std::vector<Identity> units) { state_->config.units = std::move(units); }
void DriveEmulator::setInquiryLength(std::size_t length) { state_->config.inquiryLength = length; }
void DriveEmulator::setTransferInNormalOs(bool allowed) { state_->config.transferInNormalOs = allowed; }
void DriveEmulator::setTiming(TimeUs a, TimeUs b, TimeUs c) {
    state_->config.writeBaseUs = a;
    state_->config.writeUsPerMiB = b;
    state_->config.restartAwayUs = c;
}
DriveConfig DriveEmulator::config() const { return state_->config; }
InstanceId DriveEmulator::instance() const { return 1; }
bool DriveEmulator::present() const { return true; }
std::size_t DriveEmulator::unitCount() const { return state_->config.units.size(); }
std::int32_t DriveEmulator::usbVendorId() const { return state_->config.usbVendorId; }
std::int32_t DriveEmulator::usbProductId() const { return state_->config.usbProductId; }
void DriveEmulator::addObserver(BusObserver*) {}
void DriveEmulator::removeObserver(BusObserver*) {}
void DriveEmulator::unplug(TimeUs) {}
void DriveEmulator::plug(TimeUs) {}
void DriveEmulator::schedule(const ScheduledEvent&) {}
bool DriveEmulator::cardPresent() const { return state_->config.cardPresent; }
void DriveEmulator::insertCard(TimeUs) {}
void DriveEmulator::removeCard(TimeUs) {}
void DriveEmulator::advanceTo(TimeUs) {}
std::optional<TimeUs> DriveEmulator::nextEventUs() const { return std::nullopt; }
Completion DriveEmulator::execute(TimeUs, InstanceId, const Request&) {
    Completion c;
    c.status = CommandStatus::TransportFailure;
    return c;
}
void DriveEmulator::injectFault(const Fault&) {}
std::string DriveEmulator::injectFaults(const std::string&) { return "not ready"; }
void DriveEmulator::clearFaults() {}
std::vector<TraceEntry> DriveEmulator::trace() const { return {}; }
void DriveEmulator::clearTrace() {}
std::size_t DriveEmulator::restarts() const { return 0; }
std::size_t DriveEmulator::writesFinished() const { return 0; }

}  // namespace kvr8::emulator
