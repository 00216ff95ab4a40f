/*
 * Gathers one run's Observation in a single object. begin snapshots the drive before the program
 * starts, and the file, claim, performed and system methods append timed entries as the run goes.
 * finish snapshots the drive again, copies its command trace and moves the whole Observation out,
 * so it is called once, last.
 */
#include "tools/sim/observation.h"

namespace kvr8::sim {

DriveSnapshot DriveSnapshot::of(const emulator::DriveEmulator& drive) {
    DriveSnapshot s;
    s.present = drive.present();
    s.os = drive.runningOs();
    for (std::size_t slot = 0; slot < s.flash.size(); ++slot) s.flash[slot] = drive.flashModule(slot);
    return s;
}

void ObservationRecorder::begin() { o_.initialDrive = DriveSnapshot::of(drive_); }

void ObservationRecorder::file(std::uint64_t timeUs, std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    o_.files.push_back(FileVersion{timeUs, std::move(bytes)});
}

void ObservationRecorder::claim(std::uint64_t timeUs, Claim claim, const std::string& code) {
    // Only consecutive repeats are dropped: a claim that comes back after a different one is
    // recorded again, and each kept moment carries the drive as it is at that instant.
    if (!o_.moments.empty() && o_.moments.back().claim == claim && o_.moments.back().code == code) return;
    o_.moments.push_back(Moment{timeUs, claim, code, DriveSnapshot::of(drive_)});
}

void ObservationRecorder::performed(std::uint64_t timeUs, const Action& action) {
    o_.performed.push_back(Performed{timeUs, action});
}

void ObservationRecorder::system(std::uint64_t timeUs, const std::string& what) {
    o_.system.push_back(SystemEvent{timeUs, what});
}

Observation ObservationRecorder::finish(bool settled) {
    o_.finalDrive = DriveSnapshot::of(drive_);
    o_.trace = drive_.trace();
    o_.settled = settled;
    return std::move(o_);
}

}  // namespace kvr8::sim
