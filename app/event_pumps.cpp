// The application's three main-thread pumps: the scheduler queue, the
// scheduler poll and the system queue. Each runs when its trigger asks for it,
// no more often than its interval; triggers are coalesced.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct pump {
    bool pending = false;
    clock_type::time_point last{};
    std::chrono::microseconds interval;
    void (*serve)();
};

void serve_queue() { sched_dequeue(); }
void serve_poll() {
    if (!qor::kernel::overdrive_flag()) sched_poll(1);
}
void serve_sysqueue() { sysqelem_dequeue(); }

std::mutex g_mutex;
std::condition_variable g_cond;
bool g_quit = false;
// "eventinterval" is 2 ms by default; the system queue follows a 30 Hz refresh.
pump g_pumps[3] = {{false, {}, std::chrono::microseconds(2000), serve_queue},
                   {false, {}, std::chrono::microseconds(2000), serve_poll},
                   {false, {}, std::chrono::microseconds(33333), serve_sysqueue}};

void trigger(int which) {
    {
        std::lock_guard<std::mutex> g(g_mutex);
        if (g_pumps[which].pending) return;
        g_pumps[which].pending = true;
    }
    g_cond.notify_one();
}

}  // namespace

extern "C" {

void qorapplication_triggerscheddequeue(void) { trigger(0); }
void qorapplication_triggerschedpoll(void) { trigger(1); }
void qorapplication_triggersysqelemdequeue(void) { trigger(2); }

void qorapplication_pumps_install(void) {
    sched_set_triggerscheddequeuemethod(qorapplication_triggerscheddequeue);
    sched_set_triggerschedpollmethod(qorapplication_triggerschedpoll);
    sysqelem_set_triggersysqelemdequeuemethod(qorapplication_triggersysqelemdequeue);
}

void qorapplication_pumps_quit(void) {
    {
        std::lock_guard<std::mutex> g(g_mutex);
        g_quit = true;
    }
    g_cond.notify_one();
}

void qorapplication_pumps_setintervals(double event_ms, double system_ms) {
    auto us = [](double ms) { return std::chrono::microseconds(static_cast<long long>(ms * 1000.0)); };
    std::lock_guard<std::mutex> g(g_mutex);
    if (event_ms > 0) g_pumps[0].interval = g_pumps[1].interval = us(event_ms);
    if (system_ms > 0) g_pumps[2].interval = us(system_ms);
}

long qorapplication_pumps_run(double max_ms) {
    const auto start = clock_type::now();
    const bool limited = max_ms > 0;
    const auto end = start + std::chrono::microseconds(static_cast<long long>(limited ? max_ms * 1000.0 : 0));
    std::unique_lock<std::mutex> lock(g_mutex);
    g_quit = false;
    // Whatever was asked for before the loop started is served in its first pass.
    for (;;) {
        auto now = clock_type::now();
        auto next = limited ? end : now + std::chrono::hours(1);
        for (pump &p : g_pumps) {
            if (!p.pending) continue;
            auto due = p.last + p.interval;
            // Less than 1 ms to go counts as due.
            if (due - now < std::chrono::milliseconds(1)) {
                p.pending = false;
                p.last = now;
                lock.unlock();
                p.serve();
                lock.lock();
                now = clock_type::now();
            } else if (due < next) {
                next = due;
            }
        }
        if (g_quit) {
            g_quit = false;
            return 1;
        }
        if (limited && clock_type::now() >= end) return 0;
        bool any_due = false;
        for (pump &p : g_pumps)
            if (p.pending && p.last + p.interval - clock_type::now() < std::chrono::milliseconds(1)) any_due = true;
        if (!any_due) g_cond.wait_until(lock, next);
    }
}

}  // extern "C"
