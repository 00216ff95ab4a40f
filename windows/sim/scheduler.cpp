/*
 * Runs simulated threads one at a time on real OS threads, passing a single turn through one mutex
 * and one condition variable per thread. A thread gives up the turn only in block, where pickNext
 * chooses who runs next. When nobody can run, pickNext also moves virtual time and the time
 * sources. shutdown hands the turn to each unfinished thread so that its stack unwinds.
 */
#include "windows/sim/scheduler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace kvr8::windows::sim {

// New means the OS thread is still waiting for its first turn; ready and deadline are set only
// while the thread is Blocked.
struct Scheduler::Thread {
    enum class State { New, Running, Blocked, Finished };

    std::string name;
    std::function<void()> body;
    std::thread os;
    std::condition_variable turn;
    State state = State::New;
    std::function<bool()> ready;
    std::optional<std::uint64_t> deadline;
};

// Thread 0 has no OS thread and no body: it is the constructing thread itself, already running.
Scheduler::Scheduler() {
    auto main = std::make_unique<Thread>();
    main->name = "main";
    main->state = Thread::State::Running;
    threads_.push_back(std::move(main));
}

Scheduler::~Scheduler() { shutdown(); }

void Scheduler::shutdown() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (shuttingDown_) return;
    shuttingDown_ = true;
    for (ThreadId id = 1; id < threads_.size(); ++id) {
        Thread& t = *threads_[id];
        if (t.state == Thread::State::Finished) continue;
        // Each unfinished thread gets the turn alone. Woken in block, it throws Unwind; a thread
        // still New skips its body. Meanwhile thread 0 sleeps until that thread is Finished.
        running_ = id;
        t.turn.notify_one();
        threads_[0]->turn.wait(lock, [&] { return t.state == Thread::State::Finished; });
    }
    running_ = 0;
    // Unlocked before joining, because a finishing thread still holds the lock while it notifies
    // thread 0.
    lock.unlock();
    for (auto& t : threads_)
        if (t->os.joinable()) t->os.join();
}

Scheduler::ThreadId Scheduler::spawn(std::function<void()> body, std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const ThreadId id = threads_.size();
    auto t = std::make_unique<Thread>();
    t->name = name.empty() ? "thread " + std::to_string(id) : std::move(name);
    t->body = std::move(body);
    threads_.push_back(std::move(t));
    // The OS thread starts now but waits in threadMain until pickNext first reaches it as New.
    threads_[id]->os = std::thread(&Scheduler::threadMain, this, id);
    return id;
}

bool Scheduler::finished(ThreadId id) const {
    return id < threads_.size() && threads_[id]->state == Thread::State::Finished;
}

void Scheduler::join(ThreadId id) {
    block([this, id] { return finished(id); }, std::nullopt);
}

void Scheduler::addTimeSource(TimeSource* source) { sources_.push_back(source); }

void Scheduler::removeTimeSource(TimeSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void Scheduler::block(std::function<bool()> ready, std::optional<std::uint64_t> deadlineUs) {
    // While shutting down, blocking ends the thread by throwing Unwind. The exception is when
    // another exception is already in flight, where a second throw would terminate the process.
    if (shuttingDown_) {
        if (std::uncaught_exceptions() > 0) return;
        throw Unwind{};
    }
    const ThreadId me = running_;
    Thread& t = *threads_[me];
    t.ready = std::move(ready);
    t.deadline = deadlineUs;
    t.state = Thread::State::Blocked;
    const ThreadId next = pickNext(me);
    // When nothing else can run and its own deadline is already due, pickNext returns the caller
    // itself, which then runs on without a hand-over.
    if (next != me) handOver(me, next);
    t.ready = nullptr;
    t.deadline.reset();
    if (shuttingDown_ && std::uncaught_exceptions() == 0) throw Unwind{};
}

Scheduler::ThreadId Scheduler::pickNext(ThreadId from) {
    unsigned idleRounds = 0;
    for (;;) {
        const std::size_t n = threads_.size();
        // Round robin from the thread after the caller, with the caller last: from thread 2 of 4
        // the order is 3, 0, 1, 2.
        for (std::size_t k = 1; k <= n; ++k) {
            const ThreadId id = (from + k) % n;
            Thread& t = *threads_[id];
            if (t.state == Thread::State::New) {
                t.state = Thread::State::Running;
                return id;
            }
            if (t.state != Thread::State::Blocked) continue;
            if ((t.deadline && *t.deadline <= now_) || (t.ready && t.ready())) {
                t.state = Thread::State::Running;
                return id;
            }
        }
        // Everyone waits: move time to the earliest wake-up.
        std::optional<std::uint64_t> next;
        for (const auto& t : threads_)
            if (t->state == Thread::State::Blocked && t->deadline)
                next = next ? std::min(*next, *t->deadline) : *t->deadline;
        for (TimeSource* s : sources_)
            if (auto e = s->nextEventUs()) next = next ? std::min(*next, std::max(*e, now_)) : std::max(*e, now_);
        if (!next) deadlock();
        // Here time cannot move; after 1000 such rounds with nobody ready, the threads are
        // declared deadlocked.
        if (*next <= now_) {
            if (++idleRounds > 1000) deadlock();
        } else {
            idleRounds = 0;
            now_ = *next;
        }
        for (TimeSource* s : sources_) s->advanceTo(now_);
    }
}

void Scheduler::handOver(ThreadId me, ThreadId next) {
    std::unique_lock<std::mutex> lock(mutex_);
    running_ = next;
    threads_[next]->turn.notify_one();
    // running_ is changed and the notify sent under the same lock the other thread's predicate
    // uses, so its wake-up cannot be lost.
    waitForTurn(lock, me);
}

void Scheduler::waitForTurn(std::unique_lock<std::mutex>& lock, ThreadId me) {
    Thread& t = *threads_[me];
    t.turn.wait(lock, [&] { return running_ == me; });
}

void Scheduler::threadMain(ThreadId id) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waitForTurn(lock, id);
    }
    if (!shuttingDown_) {
        try {
            threads_[id]->body();
        } catch (const Unwind&) {
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    threads_[id]->state = Thread::State::Finished;
    if (shuttingDown_) {
        threads_[0]->turn.notify_one();
        return;
    }
    lock.unlock();
    // No lock is needed here: this thread still holds the turn, and nobody else touches the
    // scheduler until running_ changes.
    const ThreadId next = pickNext(id);
    lock.lock();
    running_ = next;
    threads_[next]->turn.notify_one();
}

void Scheduler::deadlock() {
    std::fprintf(stderr, "simulated threads deadlocked at %llu us:\n", static_cast<unsigned long long>(now_));
    for (const auto& t : threads_) {
        const char* state = t->state == Thread::State::Blocked    ? "blocked"
                            : t->state == Thread::State::Finished ? "finished"
                            : t->state == Thread::State::New      ? "new"
                                                                  : "running";
        std::fprintf(stderr, "  %s: %s\n", t->name.c_str(), state);
    }
    std::abort();
}

}  // namespace kvr8::windows::sim
