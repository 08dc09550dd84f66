// thispatcher and pvar asked from scheduler threads (worker threads that
// hold the scheduler's run lock for each message, as the scheduler does) while
// the main thread asks them too: every thispatcher message reaches the
// patcher once, on the main thread, with that object current; pvar forwards
// on each thread while the main thread renames it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "patcher_tree_fixtures.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// Atomic because a wrong delivery could run the method on a worker thread, and such a failure has
// to be counted reliably too.
std::atomic<int> g_delivered{0}, g_off_main{0}, g_wrong_outlet{0};
// A plain pointer is enough, since it is set before the workers start and is not changed while
// they run.
void *g_expected_outlet = nullptr;

// A patcher method counting what a thispatcher delivers.
void patcher_count(object *) {
    g_delivered.fetch_add(1);
    if (!systhread_ismainthread()) g_off_main.fetch_add(1);
    if (thispatcher_getoutlet1() != g_expected_outlet) g_wrong_outlet.fetch_add(1);
}

// "h60.counter": counts what it gets and sends a bang for each.
struct counter {
    // Has to stay the first member, because the same address is used both as an object and as a
    // counter.
    object ob;
    void *out;
    std::atomic<int> *got;
};
std::atomic<int> g_counted{0};
void counter_bang(counter *x) {
    // Counts before it bangs, so at no moment can a sink behind the outlet have received more than
    // was counted here.
    x->got->fetch_add(1);
    outlet_bang(x->out);
}
// Declared ahead because the class needs its constructor, and the constructor needs the class to
// allocate from.
void *counter_new(symbol *, long, atom *);
qorclass *counter_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("h60.counter", as_method(counter_new), nullptr, sizeof(counter), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(counter_bang), "bang", 0);
        // Registered under "box" so that a test can make it in a patcher by typing its name.
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *counter_new(symbol *, long, atom *) {
    auto *x = static_cast<counter *>(object_alloc(counter_class()));
    x->out = outlet_new(x, "bang");
    x->got = &g_counted;
    return x;
}

// Counts the bangs that leave the pvar.
struct bang_sink {
    object ob;
    // Raised from the workers and the main thread at once, so it must be atomic.
    std::atomic<int> n;
};
void sink_bang(bang_sink *x) { x->n.fetch_add(1); }
qorclass *sink_class() {
    static qorclass *c = [] {
        // The class has no constructor: the test allocates its sink directly and sets the count
        // itself.
        qorclass *k = class_new("h60.sink", nullptr, nullptr, sizeof(bang_sink), nullptr, 0);
        class_addmethod(k, as_method(sink_bang), "bang", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void serve_queue() {
    for (int i = 0; i < 8; ++i) sched_dequeue();
}

class PatcherObjectThreads : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_tree_fixtures();
        // Registers "h60.counter" before a test asks the patcher for a box of that name.
        counter_class();
        static const bool added = [] {
            class_addmethod(class_findbyname(gensym("nobox"), gensym("jpatcher"), nullptr), as_method(patcher_count),
                            "h60count", ARG_NONE, 0);
            return true;
        }();
        (void)added;
        p = make_patcher();
    }
    void TearDown() override {
        // Freed with the queue still unserved, so leftover messages come up only after their
        // patcher has gone.
        object_free(p);
        serve_queue();
        gensym("#P")->binding = nullptr;
    }
    object *p = nullptr;
    console heard;
    core_table_scope scope{&heard};
};

TEST_F(PatcherObjectThreads, ThispatcherDeliversEachMessageOnceOnTheMainThread) {
    object *tp = jbox_getobject(make_newobj(p, "thispatcher"));
    g_expected_outlet = outlet_nth(tp, 0);
    g_delivered = g_off_main = g_wrong_outlet = 0;
    constexpr int kWorkers = 2, kEach = 200, kMain = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // The lock is taken for each message and not around the loop, so the two workers
                // and the main thread can interleave.
                critical_enter(nullptr);
                object_method_typed(tp, gensym("h60count"), 0, nullptr, nullptr);
                critical_exit(nullptr);
            }
        });
    for (int i = 0; i < kMain; ++i) {
        object_method_typed(tp, gensym("h60count"), 0, nullptr, nullptr);
        // Serves the workers' messages while more arrive, so delivery and queueing overlap.
        sched_dequeue();
    }
    // Once the workers have ended nothing more can be queued, so the loop below drains a fixed
    // remainder.
    for (std::thread &t : workers) t.join();
    // At most 50 further turns, so a lost message fails the count of 600 (2 times 200, plus 200)
    // instead of hanging the test.
    for (int i = 0; i < 50 && g_delivered.load() < kWorkers * kEach + kMain; ++i) sched_dequeue();
    EXPECT_EQ(g_delivered.load(), kWorkers * kEach + kMain);
    EXPECT_EQ(g_off_main.load(), 0);
    EXPECT_EQ(g_wrong_outlet.load(), 0);
    EXPECT_EQ(thispatcher_getoutlet1(), nullptr);
}

TEST_F(PatcherObjectThreads, PvarForwardsOnEveryThreadWhileItIsRenamed) {
    t_jbox *target = make_newobj(p, "h60.counter");
    jbox_setname(target, gensym("foo"));
    object *pv = jbox_getobject(make_newobj(p, "pvar foo"));
    auto *sink = static_cast<bang_sink *>(object_alloc(sink_class()));
    sink->n = 0;
    // The sink hangs on the pvar's outlet and not on the counter's, so a bang reaches it only
    // while the two are joined.
    outlet_add(outlet_nth(pv, 0), &sink->ob);
    g_counted = 0;
    constexpr int kWorkers = 2, kEach = 300;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                critical_enter(nullptr);
                object_method_typed(pv, gensym("bang"), 0, nullptr, nullptr);
                critical_exit(nullptr);
            }
        });
    for (int i = 0; i < 100; ++i) {
        std::vector<atom> name(1);
        // Even steps name bar, which no box has, and odd steps name foo. The last step is 99, so
        // the loop ends connected.
        atom_setsym(name.data(), gensym(i % 2 ? "foo" : "bar"));
        object_method_typed(pv, gensym("setname"), 1, name.data(), nullptr);
        object_method_typed(pv, gensym("bang"), 0, nullptr, nullptr);
    }
    for (std::thread &t : workers) t.join();
    // Named foo again at the end: connected, both ways.
    const int counted = g_counted.load(), sunk = sink->n.load();
    // How many bangs fell in a connected moment depends on timing, so only the bound is checked:
    // each bang in the sink has first passed through the counter.
    EXPECT_LE(sunk, counted);
    object_method_typed(pv, gensym("bang"), 0, nullptr, nullptr);
    // With the threads gone the result is exact. One more on both sides shows that the fifty
    // returns to foo left a single join, not a pile of duplicates.
    EXPECT_EQ(g_counted.load(), counted + 1);
    EXPECT_EQ(sink->n.load(), sunk + 1);
    // The pvar lives until TearDown, so the sink is taken off its outlet before it is freed.
    outlet_rm(outlet_nth(pv, 0), &sink->ob);
    freeobject(&sink->ob);
}

}  // namespace
