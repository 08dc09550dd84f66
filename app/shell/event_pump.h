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
#include <vector>

namespace qor::app {

class run_loop;

// The bookkeeping that every pump shares, headless or on the toolkit: the
// three flags, the interval and when the last run ended, under the pump's
// lock. The interval's accessors take the lock; the pump calls the rest
// with the lock held.
struct pump_timing {
    mutable std::mutex lock;
    bool triggered = false;  // a run was asked for and has not begun
    bool scheduled = false;  // a run is pending
    bool running = false;
    double interval;
    double last_run = 0;  // when the last run ended

    explicit pump_timing(double interval_ms) : interval(interval_ms) {}

    void set_interval(double ms) {
        std::lock_guard<std::mutex> hold(lock);
        interval = ms;
    }
    double get_interval() const {
        std::lock_guard<std::mutex> hold(lock);
        return interval;
    }

    // A request: true when it schedules a run, whose wait (ms) it stores;
    // false when one is pending already or a run in progress will pick it up.
    bool trigger(double now, double &wait);
    // A run begins.
    void begin_run();
    // A run has ended: true when a request made meanwhile schedules the next
    // run, whose wait (the whole interval) it stores.
    bool end_run(double now, double &wait);
    // Schedules a run now: the rest of the interval after the last run, 0
    // when that is 1 ms or less (a timer counts whole milliseconds).
    double schedule(double now);
};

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
    run_loop &loop_;
    handler handle_;
    bool live_ = false;
    pump_timing timing_;
    double due_ = 0;  // when the pending run is due
};

class run_loop {
public:
    using call = void (*)();

    // Wakes a serve that is waiting; any thread.
    void wake();
    // Has the serving thread run fn as soon as it can, ahead of the pumps
    // and whatever their intervals say; any thread. A function already
    // waiting to be run is not added again.
    void call_soon(call fn);
    // Serves the pumps on the calling thread until done() answers true (asked
    // after each pump run and each wake) or, when deadline is finite,
    // steadyclock_gettime() reaches it. True when it ended because done() said so.
    bool serve(event_pump *const *pumps, int count, double deadline, const std::function<bool()> &done);

private:
    // Runs the calls asked for so far; true when there were any.
    bool run_calls();

    std::mutex lock_;
    std::condition_variable cond_;
    bool woken_ = false;
    std::vector<call> calls_;
};

}  // namespace qor::app
