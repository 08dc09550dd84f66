// The toolkit's main-thread pumps, measured on a message loop of the
// program's own (it takes a copy of the toolkit's core and events modules
// and of the pumps' source):
//  1. latency from a worker's request to the queue pump's handleEvent,
//     median and 99th percentile, beside MessageManager::callAsync from the
//     same worker in the same run;
//  2. lateness of a kernel clock that re-sets itself every 5 ms from its own
//     callback (clock_fdelay) over 10 s, overdrive off (the poll pump runs
//     due clocks) and on (the scheduler's timer thread does), the toolkit
//     otherwise idle.
// Usage: toolkit_pumps_compare [seconds per clock run, default 10]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/shell/toolkit_pumps.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_scheduler.h"

extern "C" void jmenu_startup(void) {}
extern "C" void fontpanel_refresh(void) {}

namespace {

using clock_type = std::chrono::steady_clock;
std::atomic<bool> g_overdrive{false};

double now_ms() { return std::chrono::duration<double, std::milli>(clock_type::now().time_since_epoch()).count(); }

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// The queue pump with its handleEvent timed.
struct TimedQueue final : qor::app::MainThreadEventHandler {
    using MainThreadEventHandler::MainThreadEventHandler;
    void handleEvent() override { arrived.store(now_ms()); }
    std::atomic<double> arrived{0};
};

void latency(juce::MessageManager *mm) {
    TimedQueue pump(2.0);
    std::vector<double> posted, async;
    std::atomic<double> async_arrived{0};
    std::atomic<bool> stop{false};
    std::atomic<int> phase{0};
    double sent = 0;
    // The worker asks once in each turn, alternating the two roads, and waits
    // for the answer; the main thread runs the loop meanwhile.
    std::thread worker([&] {
        for (int i = 0; i < 4000 && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));  // past the pump's interval
            const bool use_pump = i % 2 == 0;
            sent = now_ms();
            if (use_pump) {
                pump.arrived = 0;
                pump.triggerEvent();
                while (pump.arrived.load() == 0 && !stop) std::this_thread::yield();
                posted.push_back(pump.arrived.load() - sent);
            } else {
                async_arrived = 0;
                juce::MessageManager::callAsync([&] { async_arrived.store(now_ms()); });
                while (async_arrived.load() == 0 && !stop) std::this_thread::yield();
                async.push_back(async_arrived.load() - sent);
            }
        }
        phase = 1;
    });
    while (phase.load() == 0) mm->runDispatchLoopUntil(20);
    stop = true;
    worker.join();
    std::printf("request to handler, %zu each:\n", posted.size());
    std::printf("  queue pump (posted)  median %7.1f us  p99 %7.1f us\n", 1000 * percentile(posted, 0.5),
                1000 * percentile(posted, 0.99));
    std::printf("  callAsync            median %7.1f us  p99 %7.1f us\n", 1000 * percentile(async, 0.5),
                1000 * percentile(async, 0.99));
}

struct ticker {
    void *clock = nullptr;
    double due = 0;
    std::vector<double> late;
};

void tick(ticker *t) {
    const double now = now_ms();
    if (t->due > 0) t->late.push_back(now - t->due);
    t->due = now + 5.0;
    clock_fdelay(t->clock, 5.0);
}

void lateness(juce::MessageManager *mm, bool overdrive, double seconds) {
    object *qor = static_cast<object *>(gensym("qor")->binding);
    if (qor) object_attr_setlong(qor, gensym("overdrive"), overdrive ? 1 : 0);
    g_overdrive = overdrive;
    ticker t;
    t.clock = clock_new(&t, qor::kernel::as_method(tick));
    clock_fdelay(t.clock, 5.0);
    t.due = now_ms() + 5.0;
    const double end = now_ms() + seconds * 1000;
    while (now_ms() < end) mm->runDispatchLoopUntil(50);
    clock_unset(t.clock);
    object_free(t.clock);
    const auto over = std::count_if(t.late.begin(), t.late.end(), [](double l) { return l > 3.0; });
    std::printf("clock every 5 ms for %.0f s, overdrive %s: %zu ticks, lateness median %.3f ms, p99 %.3f ms, "
                "max %.3f ms, %ld over 3 ms\n",
                seconds, overdrive ? "on " : "off", t.late.size(), percentile(t.late, 0.5), percentile(t.late, 0.99),
                percentile(t.late, 1.0), static_cast<long>(over));
    if (std::getenv("QOR_BENCH_VERBOSE"))
        for (size_t i = 0; i < t.late.size(); ++i)
            if (t.late[i] > 3.0) std::printf("  tick %zu late %.3f ms\n", i, t.late[i]);
}

}  // namespace

namespace qor::app {
void poll_scheduler() {
    if (!g_overdrive.load()) sched_poll(1);
}
}  // namespace qor::app

namespace {
qor::app::SchedPollHandler *g_poll = nullptr;
qor::app::QueueHandler *g_queue = nullptr;
qor::app::SysqueueHandler *g_sysqueue = nullptr;
}  // namespace

int main(int argc, char **argv) {
    setenv("QOR_LOGGING", "disabled", 0);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    juce::MessageManager *mm = juce::MessageManager::getInstance();
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    // The kernel asks this program's pumps for service.
    qor::app::QueueHandler queue(2.0);
    qor::app::SysqueueHandler sysqueue(1000.0 / 30.0);
    qor::app::SchedPollHandler poll(2.0);
    g_queue = &queue;
    g_sysqueue = &sysqueue;
    g_poll = &poll;
    sched_set_triggerschedpollmethod([] { g_poll->triggerEvent(); });
    sched_set_triggerscheddequeuemethod([] { g_queue->triggerEvent(); });
    sysqelem_set_triggersysqelemdequeuemethod([] { g_sysqueue->triggerEvent(); });
    latency(mm);
    lateness(mm, false, seconds);
    lateness(mm, true, seconds);
    sched_set_triggerschedpollmethod(nullptr);
    sched_set_triggerscheddequeuemethod(nullptr);
    sysqelem_set_triggersysqelemdequeuemethod(nullptr);
    return 0;
}
