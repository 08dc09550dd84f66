// The main thread's event pumps and the loop that serves them without a
// toolkit. A pump runs its function on the main thread when asked to from any
// thread, no sooner than its interval after the end of its last run; any
// number of requests before it runs cost one run, and one made while it runs
// gives exactly one more. The loop sleeps until the next pump is due or a
// request wakes it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace qor::app {

class run_loop;

class event_pump {
public:
    using handler = void (*)();

    event_pump(run_loop &loop, handler handle, double interval_ms);

    // Asks for a run; any thread. Ignored while the pump is off.
    void trigger();
    // The least time from the end of one run to the start of the next; it
    // takes effect at the next scheduling.
    void set_interval(double ms);
    double interval() const;
    // Off: requests are ignored and nothing is pending. On: a fresh pump.
    void set_live(bool live);

    // Runs the pump when it is due at the given time; main thread. True when
    // it ran.
    bool run_if_due(double now);
    // When the pending run is due; infinity when none is pending.
    double due() const;

private:
    void schedule_locked(double now);

    run_loop &loop_;
    handler handle_;
    mutable std::mutex lock_;
    bool live_ = false;
    bool triggered_ = false;  // a run was asked for and has not begun
    bool scheduled_ = false;  // a run is pending (its time is due_)
    bool running_ = false;
    double interval_;
    double last_run_ = 0;  // when the last run ended
    double due_ = 0;
};

class run_loop {
public:
    // Wakes a serve that is waiting; any thread.
    void wake();
    // Serves the pumps on the calling thread until done() answers true (asked
    // after each pump run and each wake) or, when deadline is finite,
    // steadyclock_gettime() reaches it. True when it ended because done() said so.
    bool serve(event_pump *const *pumps, int count, double deadline, const std::function<bool()> &done);

private:
    std::mutex lock_;
    std::condition_variable cond_;
    bool woken_ = false;
};

}  // namespace qor::app
