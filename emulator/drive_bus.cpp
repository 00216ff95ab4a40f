// The drive on the bus and in time: scheduled events, leaving and arriving, the card,
// and the flash write finishing.
#include <algorithm>

#include "emulator/drive_state.h"

namespace kvr8::emulator {

void DriveEmulator::State::schedule(TimeUs at, EventKind kind, std::optional<std::uint32_t> os, bool scripted) {
    pending.push_back(Pending{at, nextSeq++, kind, os, scripted});
}

void DriveEmulator::State::settleWrite(TimeUs now) {
    if (!write.active || write.finished || write.frozenAtUs || write.endUs > now) return;
    write.finished = true;
    flash.set(write.moduleNumber, write.module);
    writtenChecksum = write.module.checksum;
    ++writesFinished;
}

void DriveEmulator::State::leave(TimeUs now) {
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

void DriveEmulator::State::arrive(TimeUs now, std::optional<std::uint32_t> os) {
    if (present) return;
    present = true;
    instance = ++lastInstance;
    runningOs = os ? *os : bootOs;
    outbox.push_back(Notice{Notice::Kind::Arrived, instance, false, now});
}

void DriveEmulator::State::setCard(TimeUs now, bool in) {
    if (card == in) return;
    card = in;
    outbox.push_back(Notice{Notice::Kind::Card, instance, in, now});
}

// Pulling the cable ends a restart: the drive has no power to come back with.
void DriveEmulator::State::cancelReturns() {
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](const Pending& p) { return p.kind == EventKind::Arrive && !p.scripted; }),
                  pending.end());
}

void DriveEmulator::State::processDue(TimeUs now) {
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

}  // namespace kvr8::emulator
