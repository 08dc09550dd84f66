// The timer thread: keeps the scheduler's time base and wakes when the next
// clock of the global scheduler is due, then polls (overdrive on) or asks the
// main thread to poll (overdrive off).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <future>
#include <thread>

#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"

using namespace qor::kernel;

namespace {

// The steady-clock ms at which the timer reads 0, fixed by the first reading
// or a setting. Read on every reading of the time, from any thread: no lock
// once it is fixed.
std::mutex g_origin_mutex;
std::atomic<double> g_origin{0.0};
std::atomic<bool> g_origin_fixed{false};
std::atomic<bool> g_early_wake{true};

double origin() {
    if (g_origin_fixed.load(std::memory_order_acquire)) return g_origin.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> g(g_origin_mutex);
    if (!g_origin_fixed.load(std::memory_order_relaxed)) {
        g_origin.store(steadyclock_gettime(), std::memory_order_relaxed);
        g_origin_fixed.store(true, std::memory_order_release);
    }
    return g_origin.load(std::memory_order_relaxed);
}

void set_origin(double o) {
    std::lock_guard<std::mutex> g(g_origin_mutex);
    g_origin.store(o, std::memory_order_relaxed);
    g_origin_fixed.store(true, std::memory_order_release);
}

// The global list mutex seen as a standard lockable.
struct list_lock_adapter {
    t_systhread_mutex m;
    void lock() { systhread_mutex_lock(m); }
    void unlock() { systhread_mutex_unlock(m); }
};

// The MIDI layer is not present yet: no packets wait.
bool midi_packet_waits() { return false; }

class Systimer {
public:
    explicit Systimer(t_systhread_mutex list) : adapter_{list} {}
    ~Systimer() { stop(); }

    // Returns once the thread has named itself and made its real-time request,
    // so that what it reports lands before whatever start-up does next.
    bool start() {
        running_.store(true);
        std::promise<void> ready;
        std::future<void> started = ready.get_future();
        thread_ = std::thread([this, &ready] { threadfun(ready); });
        started.wait();
        return true;
    }

    void stop() {
        if (!running_.load()) {
            if (thread_.joinable()) thread_.join();
            return;
        }
        {
            std::unique_lock<list_lock_adapter> l(adapter_);
            running_.store(false);
        }
        signal();
        if (thread_.joinable()) thread_.join();
    }

    void signal() {
        { std::lock_guard<std::mutex> g(inner_); }
        cond_.notify_one();
    }

private:
    void threadfun(std::promise<void> &ready) {
        systhread_set_name("timer");
        systhread_eliminatedenormals();
        systhread_setrealtime(1.0, 0.5, 1.0);
        ready.set_value();
        t_scheduler *g = global_scheduler();
        std::unique_lock<list_lock_adapter> lock(adapter_);
        while (running_.load()) {
            const bool packet = midi_packet_waits();
            const timer_plan plan = timer_next(systimer_gettime(), g ? g->clocks : nullptr, packet, g_early_wake.load());
            if (plan.sleep) {
                cond_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::microseconds(plan.wait_us));
                continue;
            }
            if (!packet) {
                lock.unlock();
                while (running_.load() && systimer_gettime() < plan.target) std::this_thread::yield();
                lock.lock();
            }
            if (overdrive_flag()) {
                lock.unlock();
                sched_poll(0);
                lock.lock();
            } else {
                sched_triggerschedpoll();
                cond_.wait_for(lock, std::chrono::milliseconds(1));
            }
        }
    }

    list_lock_adapter adapter_;
    std::atomic<bool> running_{false};
    std::condition_variable_any cond_;
    std::mutex inner_;
    std::thread thread_;
};

std::mutex g_timer_mutex;  // serialises start and stop
std::atomic<Systimer *> g_timer{nullptr};
std::unique_ptr<Systimer> g_timer_owner;

}  // namespace

namespace qor::kernel {

void sched_start() { systimer_start(); }

}  // namespace qor::kernel

extern "C" {

void systimer_start(void) {
    std::lock_guard<std::mutex> g(g_timer_mutex);
    if (g_timer_owner) return;
    t_scheduler *s = global_scheduler();
    if (!s) return;
    gensym("systimer_notifystartiovector")->binding = reinterpret_cast<void *>(&systimer_notifystartiovector);
    g_timer_owner = std::make_unique<Systimer>(s->listmutex);
    g_timer.store(g_timer_owner.get());
    g_timer_owner->start();
}

void systimer_stop(void) {
    std::lock_guard<std::mutex> g(g_timer_mutex);
    if (!g_timer_owner) return;
    g_timer_owner->stop();
    g_timer.store(nullptr);
    // Signals come from clock insertions (under the list lock) and from polls
    // (under the run lock): once both have been held, none is still in flight.
    if (t_scheduler *s = global_scheduler()) {
        systhread_mutex_lock(s->runmutex);
        systhread_mutex_lock(s->listmutex);
        systhread_mutex_unlock(s->listmutex);
        systhread_mutex_unlock(s->runmutex);
    }
    g_timer_owner.reset();
}

void systimer_signal(void) {
    if (Systimer *t = g_timer.load()) t->signal();
}

double systimer_gettime(void) { return steadyclock_gettime() - origin(); }

void systimer_settime(double time) { set_origin(steadyclock_gettime() - time); }

void systimer_takeaction(void) {
    if (!overdrive_flag()) return;
    auto *record = static_cast<t_sched_takeover *>(gensym("__takeover")->binding);
    if (!record) return;
    double now = systimer_gettime();
    if (now - record->time > 100.0 || record->time - now > 100.0) systimer_settime(record->time);
    sched_takepoll(0, record->time);
}

void systimer_notifystartiovector(void) {
    auto *record = static_cast<t_sched_takeover *>(gensym("__takeover")->binding);
    if (!record) return;
    double now = systimer_gettime();
    if (now - record->time > 1.0 || record->time - now > 1.0) systimer_settime(record->time);
}

}  // extern "C"
