// Pumps and their loop: see event_pump.h.
#include "app/shell/event_pump.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "qor/qor_core.h"

namespace qor::app {

namespace {

using clock_type = std::chrono::steady_clock;

clock_type::time_point time_point_of(double ms) {
    return clock_type::time_point(
        std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double, std::milli>(ms)));
}

constexpr double kNever = std::numeric_limits<double>::infinity();

}  // namespace

// --- Pumps -------------------------------------------------------------------------

event_pump::event_pump(run_loop &loop, handler handle, double interval_ms)
    : loop_(loop), handle_(handle), interval_(interval_ms) {}

void event_pump::set_live(bool live) {
    std::lock_guard<std::mutex> hold(lock_);
    live_ = live;
    triggered_ = scheduled_ = false;
    last_run_ = 0;
}

void event_pump::set_interval(double ms) {
    std::lock_guard<std::mutex> hold(lock_);
    interval_ = ms;
}

double event_pump::interval() const {
    std::lock_guard<std::mutex> hold(lock_);
    return interval_;
}

// The next run comes the interval after the end of the last one; when 1 ms or
// less of that remains it is due at once (a timer would round it to whole
// milliseconds anyway).
void event_pump::schedule_locked(double now) {
    const double elapsed = std::max(0.0, now - last_run_);
    const double wait = std::max(0.0, interval_ - elapsed);
    scheduled_ = true;
    due_ = wait > 1.0 ? now + std::trunc(wait) : now;
}

void event_pump::trigger() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!live_ || triggered_) return;
        triggered_ = true;
        // A run in progress picks the request up when it ends.
        if (scheduled_ || running_) return;
        schedule_locked(steadyclock_gettime());
    }
    loop_.wake();
}

bool event_pump::run_if_due(double now) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!scheduled_ || due_ > now) return false;
        running_ = true;
        triggered_ = scheduled_ = false;
    }
    struct end_of_run {
        event_pump &p;
        ~end_of_run() {
            std::lock_guard<std::mutex> hold(p.lock_);
            p.last_run_ = steadyclock_gettime();
            p.running_ = false;
            if (p.live_ && p.triggered_ && !p.scheduled_) p.schedule_locked(p.last_run_);
        }
    } end{*this};
    handle_();
    return true;
}

double event_pump::due() const {
    std::lock_guard<std::mutex> hold(lock_);
    return scheduled_ ? due_ : kNever;
}

// --- The loop ------------------------------------------------------------------------

void run_loop::wake() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        woken_ = true;
    }
    cond_.notify_all();
}

bool run_loop::serve(event_pump *const *pumps, int count, double deadline, const std::function<bool()> &done) {
    for (;;) {
        if (done()) return true;
        bool ran = false;
        for (int i = 0; i < count; ++i) {
            if (!pumps[i]->run_if_due(steadyclock_gettime())) continue;
            ran = true;
            if (done()) return true;
        }
        const double now = steadyclock_gettime();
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
