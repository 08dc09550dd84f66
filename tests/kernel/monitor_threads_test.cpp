// Connection monitors taken off or replaced while other threads send through
// the connection: once outlet_removemonitor (or outlet_addmonitor with
// another monitor) returns, the old monitor is not in a call and gets no
// more, so its owner may free it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "qor/qor.h"
#include "probe_objects.h"

using qor::test::as_method;

namespace {

// A monitor that notes whether it was called, or still running, after its
// owner was told it had gone.
struct watcher {
    object ob;
    std::atomic<long> *calls;
    std::atomic<bool> *gone;
    std::atomic<long> *late;
};

void watcher_monitor(watcher *w, symbol *, long, atom *) {
    if (w->gone->load()) ++*w->late;
    w->calls->fetch_add(1);
    // Long enough for a removal to overtake the call if it did not wait.
    for (int i = 0; i < 200; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
    if (w->gone->load()) ++*w->late;
}

qorclass *watcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("monitor_threads_watcher", nullptr, nullptr, sizeof(watcher), nullptr, 0);
        class_addmethod(k, as_method(watcher_monitor), "monitor", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct sink {
    object ob;
    std::atomic<long> got;
};
void sink_int(sink *x, long) { x->got.fetch_add(1, std::memory_order_relaxed); }
qorclass *sink_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("monitor_threads_sink", nullptr, nullptr, sizeof(sink), nullptr, 0);
        class_addmethod(k, as_method(sink_int), "int", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct source {
    object ob;
};
qorclass *source_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("monitor_threads_source", nullptr, nullptr, sizeof(source), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// One monitor's marks, kept apart from the object so that a late call can be
// noted after the object is freed.
struct marks {
    std::atomic<long> calls{0};
    std::atomic<bool> gone{false};
    std::atomic<long> late{0};
};

watcher *make_watcher(marks &m) {
    auto *w = static_cast<watcher *>(object_alloc(watcher_class()));
    w->calls = &m.calls;
    w->gone = &m.gone;
    w->late = &m.late;
    return w;
}

void wait_for_a_call(const marks &m) {
    for (int i = 0; i < 20000 && m.calls.load() == 0; ++i) std::this_thread::yield();
}

// Senders on two threads through an untyped and an int outlet's connection
// (the loop road and the single road); the main thread takes the monitor off
// or puts another in its place, round after round, and frees the one that
// went.
TEST(MonitorThreads, AMonitorTakenOffOrReplacedGetsNoCallOnceTheCallReturns) {
    for (const char *type : {static_cast<const char *>(nullptr), "int"}) {
        auto *from = static_cast<source *>(object_alloc(source_class()));
        auto *to = static_cast<sink *>(object_alloc(sink_class()));
        void *out = outlet_new(from, type);
        ASSERT_EQ(outlet_add(out, &to->ob), 0);
        std::atomic<bool> stop{false};
        std::vector<std::thread> senders;
        for (int t = 0; t < 2; ++t)
            senders.emplace_back([&] {
                long n = 0;
                while (!stop.load(std::memory_order_relaxed)) outlet_int(out, n++);
            });
        std::vector<std::unique_ptr<marks>> all;
        for (int round = 0; round < 300; ++round) {
            all.push_back(std::make_unique<marks>());
            marks &m = *all.back();
            watcher *w = make_watcher(m);
            outlet_addmonitor(out, &w->ob, &to->ob, gensym("monitor"), 1);
            wait_for_a_call(m);
            if (round % 2) {
                outlet_removemonitor(out, &to->ob, gensym("monitor"), 1);
            } else {
                // Another in its place: the old one's calls are over when this returns.
                all.push_back(std::make_unique<marks>());
                marks &next = *all.back();
                watcher *w2 = make_watcher(next);
                outlet_addmonitor(out, &w2->ob, &to->ob, gensym("monitor"), 1);
                m.gone = true;
                object_free(&w->ob);
                wait_for_a_call(next);
                outlet_removemonitor(out, &to->ob, gensym("monitor"), 1);
                next.gone = true;
                object_free(&w2->ob);
                continue;
            }
            m.gone = true;
            object_free(&w->ob);
        }
        stop = true;
        for (auto &s : senders) s.join();
        long calls = 0, late = 0;
        for (auto &m : all) {
            calls += m->calls.load();
            late += m->late.load();
        }
        EXPECT_EQ(late, 0) << (type ? type : "untyped") << ": a monitor was called after it was taken off";
        EXPECT_GT(calls, 0) << (type ? type : "untyped");
        EXPECT_GT(to->got.load(), 0);
        freeobject(&from->ob);
        freeobject(&to->ob);
    }
}

// A monitor that takes itself off from inside its own call does not wait for
// itself.
struct self_remover {
    object ob;
    void *out;
    object *to;
    long calls;
};
void self_remover_monitor(self_remover *x, symbol *, long, atom *) {
    ++x->calls;
    outlet_removemonitor(x->out, x->to, gensym("monitor"), 1);
}

TEST(MonitorThreads, AMonitorTakingItselfOffInItsCallReturns) {
    static qorclass *k = [] {
        qorclass *c = class_new("monitor_threads_self", nullptr, nullptr, sizeof(self_remover), nullptr, 0);
        class_addmethod(c, as_method(self_remover_monitor), "monitor", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    auto *from = static_cast<source *>(object_alloc(source_class()));
    auto *to = static_cast<sink *>(object_alloc(sink_class()));
    void *out = outlet_new(from, "int");
    ASSERT_EQ(outlet_add(out, &to->ob), 0);
    auto *x = static_cast<self_remover *>(object_alloc(k));
    x->out = out;
    x->to = &to->ob;
    outlet_addmonitor(out, &x->ob, &to->ob, gensym("monitor"), 1);
    // The other thread's call takes it off there; the main thread's, here.
    std::thread([out] { outlet_int(out, 1); }).join();
    EXPECT_EQ(x->calls, 1);
    outlet_addmonitor(out, &x->ob, &to->ob, gensym("monitor"), 1);
    outlet_int(out, 2);
    outlet_int(out, 3);
    EXPECT_EQ(x->calls, 2);
    EXPECT_EQ(to->got.load(), 3);
    object_free(&x->ob);
    freeobject(&from->ob);
    freeobject(&to->ob);
}

}  // namespace
