// Pumps and their loop: see event_pump.h.
#include "app/shell/event_pump.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "qor/qor_core.h"

namespace qor::app {

namespace {

using clock_type = std::chrono::steady_clock;

// The milliseconds are taken as counted from the steady clock's own epoch, so a due time must come
// from the same count for the wait to end on time. Infinity has no integer form in the clock's
// duration and must not be passed; serve tests for it first.
clock_type::time_point time_point_of(double ms) {
    return clock_type::time_point(
        std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double, std::milli>(ms)));
}

constexpr double kNever = std::numeric_limits<double>::infinity();

}  // namespace

// --- Timing -------------------------------------------------------------------------

double pump_timing::schedule(double now) {
    // A last run later than now counts as no time elapsed, which keeps the wait within the
    // interval. With an interval of 33.3, a last run at 100 and now at 110, the elapsed 10 leaves
    // 23.3, returned as 23.
    const double elapsed = std::max(0.0, now - last_run);
    const double wait = std::max(0.0, interval - elapsed);
    scheduled = true;
    return wait > 1.0 ? std::trunc(wait) : 0.0;
}

bool pump_timing::trigger(double now, double &wait) {
    if (triggered) return false;
    triggered = true;
    // A run in progress picks the request up when it ends.
    if (scheduled || running) return false;
    wait = schedule(now);
    return true;
}

// Clearing triggered as the run starts, not as it ends, lets a request made during the run set it
// again for end_run to find.
void pump_timing::begin_run() {
    running = true;
    triggered = scheduled = false;
}

bool pump_timing::end_run(double now, double &wait) {
    last_run = now;
    running = false;
    if (!triggered || scheduled) return false;
    wait = schedule(now);
    return true;
}

// --- Pumps -------------------------------------------------------------------------

event_pump::event_pump(run_loop &loop, handler handle, double interval_ms)
    : loop_(loop), handle_(handle), timing_(interval_ms) {}

void event_pump::set_live(bool live) {
    std::lock_guard<std::mutex> hold(timing_.lock);
    live_ = live;
    // running is left alone: a handler that switches its own pump off or on is still inside a run,
    // which end_run closes later.
    timing_.triggered = timing_.scheduled = false;
    timing_.last_run = 0;
}

void event_pump::set_interval(double ms) { timing_.set_interval(ms); }

double event_pump::interval() const { return timing_.get_interval(); }

void event_pump::trigger() {
    {
        std::lock_guard<std::mutex> hold(timing_.lock);
        if (!live_) return;
        const double now = steadyclock_gettime();
        double wait = 0;
        // No wake is needed when this is false: a run is pending with its due time set, or end_run
        // will set one.
        if (!timing_.trigger(now, wait)) return;
        due_ = now + wait;
    }
    loop_.wake();
}

bool event_pump::run_if_due(double now) {
    {
        std::lock_guard<std::mutex> hold(timing_.lock);
        if (!timing_.scheduled || due_ > now) return false;
        timing_.begin_run();
    }
    // A destructor ends the run, so this also happens when the handler throws. The handler runs
    // with the lock released and may trigger its own pump: with an interval of 2, a run from 100
    // to 107 and a request at 103 give a due time of 109.
    struct end_of_run {
        event_pump &p;
        ~end_of_run() {
            std::lock_guard<std::mutex> hold(p.timing_.lock);
            const double now = steadyclock_gettime();
            double wait = 0;
            if (!p.timing_.end_run(now, wait)) return;
            if (p.live_)
                p.due_ = now + wait;
            else
                p.timing_.scheduled = false;
        }
    } end{*this};
    handle_();
    return true;
}

double event_pump::due() const {
    std::lock_guard<std::mutex> hold(timing_.lock);
    return timing_.scheduled ? due_ : kNever;
}

// --- The loop ------------------------------------------------------------------------

void run_loop::wake() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        woken_ = true;
    }
    cond_.notify_all();
}

void run_loop::call_soon(call fn) {
    if (!fn) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (std::find(calls_.begin(), calls_.end(), fn) == calls_.end()) calls_.push_back(fn);
        woken_ = true;
    }
    cond_.notify_all();
}

bool run_loop::run_calls() {
    std::vector<call> now;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (calls_.empty()) return false;
        // Swapped out so that the functions run unlocked and can use call_soon themselves; what
        // they add, even the same function again, waits for the next round.
        now.swap(calls_);
    }
    for (call fn : now) fn();
    return true;
}

bool run_loop::serve(event_pump *const *pumps, int count, double deadline, const std::function<bool()> &done) {
    for (;;) {
        if (done()) return true;
        bool ran = run_calls();
        if (ran && done()) return true;
        for (int i = 0; i < count; ++i) {
            if (!pumps[i]->run_if_due(steadyclock_gettime())) continue;
            ran = true;
            if (done()) return true;
        }
        const double now = steadyclock_gettime();
        // Tested after the round, so a deadline already past still gives the waiting calls and due
        // pumps one turn.
        if (now >= deadline) return false;
        if (ran) continue;  // a run may have made another pump due
        double next = deadline;
        for (int i = 0; i < count; ++i) next = std::min(next, pumps[i]->due());
        if (next <= now) continue;
        // A request made after the dues were read has set the flag, or wakes
        // the wait below: none is lost.
        std::unique_lock<std::mutex> hold(lock_);
        if (!woken_) {
            if (std::isinf(next))
                cond_.wait(hold, [this] { return woken_; });
            else
                cond_.wait_until(hold, time_point_of(next), [this] { return woken_; });
        }
        woken_ = false;
    }
}

}  // namespace qor::app
