/*
 * Keeps one-shot timers and posted work in memory against a manual clock shared with the drive.
 * deliverOneDue brings the drive to now and runs at most one due item, posted work before timers.
 * runUntil alternates draining due items with jumping the clock to the earliest pending timer,
 * posted item or drive event, never past the target.
 */
#include "mac/sim/run_loop.h"

#include <algorithm>
#include <limits>

namespace kvr8::mac::sim {

TimerRef SimRunLoop::scheduledTimer(double seconds, std::function<void()> fire) {
    // Rounds to the nearest microsecond (0.0000015 s gives 2 µs); zero or negative delays fire at
    // the current time.
    const std::uint64_t delay = seconds > 0 ? static_cast<std::uint64_t>(seconds * 1e6 + 0.5) : 0;
    const TimerRef id = nextTimer_++;
    timers_[id] = Timer{clock_.nowUs() + delay, std::move(fire)};
    return id;
}

void SimRunLoop::invalidate(TimerRef timer) { timers_.erase(timer); }

std::uint64_t SimRunLoop::timerFireUs(TimerRef t) const {
    auto it = timers_.find(t);
    return it == timers_.end() ? 0 : it->second.atUs;
}

void SimRunLoop::post(std::uint64_t atUs, std::function<void()> work) {
    posted_.push_back(Posted{atUs, order_++, std::move(work)});
}

bool SimRunLoop::deliverOneDue() {
    const std::uint64_t now = clock_.nowUs();
    // Brings the drive to now before choosing, so work it produces this instant is considered.
    drive_.advanceTo(now);
    // Posted work first, in order of time and posting; then the earliest due timer.
    auto p = std::min_element(posted_.begin(), posted_.end(), [](const Posted& a, const Posted& b) {
        return a.atUs != b.atUs ? a.atUs < b.atUs : a.order < b.order;
    });
    if (p != posted_.end() && p->atUs <= now) {
        // Moved out and erased before running, so the work can post more without invalidating p.
        auto work = std::move(p->work);
        posted_.erase(p);
        work();
        // Returns after one item because the work may post, schedule or invalidate; the caller
        // chooses afresh.
        return true;
    }
    auto t = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
        // Equal times fire in id order, i.e. scheduling order.
        return a.second.atUs != b.second.atUs ? a.second.atUs < b.second.atUs : a.first < b.first;
    });
    if (t != timers_.end() && t->second.atUs <= now) {
        auto fire = std::move(t->second.fire);
        timers_.erase(t);  // one shot: gone before it runs
        fire();
        return true;
    }
    return false;
}

void SimRunLoop::runPending() {
    while (deliverOneDue()) {
    }
}

void SimRunLoop::runUntil(std::uint64_t untilUs) {
    for (;;) {
        runPending();
        std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
        for (const auto& p : posted_) next = std::min(next, p.atUs);
        for (const auto& t : timers_) next = std::min(next, t.second.atUs);
        if (auto e = drive_.nextEventUs()) next = std::min<std::uint64_t>(next, *e);
        const std::uint64_t now = clock_.nowUs();
        // Nothing comes before the target: the clock moves to untilUs, never backwards, and a last
        // drain runs what is due exactly then.
        if (next > untilUs) {
            if (untilUs > now) clock_.advanceUs(untilUs - now);
            runPending();
            return;
        }
        if (next > now) {
            clock_.advanceUs(next - now);
        } else if (!deliverOneDue()) {
            clock_.advanceUs(1);  // a drive event that did not fire when due: never spin
        }
    }
}

}  // namespace kvr8::mac::sim
