// The setclock object: its modes, aliases and masters, the functions with
// which objects set clocks against it and read its time, and the clock path
// it shares with the scheduler (clock_unset, clock_fdelay and the set test
// on clocks that wait in a setclock's list).
#include <cmath>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "atom_builders.h"
#include "probe_objects.h"
#include "quiet_core_table.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_setclock.h"

using qor::test::as_method;
using qor::test::F;
using qor::test::L;
using qor::test::S;

namespace {

// Far beyond the timer's real time, so that only the tests' own polls reach it.
constexpr double kFar = 1e9;

object *make_setclock(std::vector<atom> args) {
    return static_cast<object *>(
        object_new_typed(gensym("box"), gensym("setclock"), static_cast<long>(args.size()), args.data()));
}

void send(object *x, const char *selector, double value) {
    atom a = F(value);
    typedmess(x, gensym(selector), 1, &a);
}

void send_sym(object *x, const char *selector, const char *word) {
    atom a = S(word);
    typedmess(x, gensym(selector), 1, &a);
}

// A clock that, when it fires, records its name and the time of the setclock
// it was set against.
struct waiter {
    std::string name;
    object *source = nullptr;
    void *clock = nullptr;
};
std::vector<std::pair<std::string, double>> g_fired;
void waiter_fired(waiter *w) { g_fired.emplace_back(w->name, setclock_fgettime(w->source)); }

struct waiters {
    std::vector<waiter> all;
    waiters(object *source, std::vector<std::string> names) : all(names.size()) {
        for (size_t i = 0; i < names.size(); ++i) {
            all[i].name = names[i];
            all[i].source = source;
            all[i].clock = clock_new(&all[i], as_method(waiter_fired));
        }
    }
    ~waiters() {
        for (waiter &w : all) object_free(w.clock);
    }
    void *operator[](size_t i) { return all[i].clock; }
};

// Runs f from a clock fired by a poll of the global scheduler at t, where the
// scheduler's time is t.
void at(double t, const std::function<void()> &f) {
    void *c = clock_new(const_cast<std::function<void()> *>(&f),
                        as_method(+[](std::function<void()> *g) { (*g)(); }));
    clock_fset(c, t);
    sched_takepoll(0, t);
    object_free(c);
}

// Polls at the timer's real time afterwards, which puts the global scheduler's
// time back after a test that polled at times of its own.
struct real_time_after {
    ~real_time_after() { sched_takepoll(0, systimer_gettime()); }
};

// A receiver for the setclock's outlet.
struct sink {
    object ob;
    std::vector<double> *got;
};
void sink_float(sink *x, double v) { x->got->push_back(v); }
qorclass *sink_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("sct_sink", nullptr, nullptr, sizeof(sink), nullptr, 0);
        class_addmethod(k, as_method(sink_float), "float", ARG_FLOAT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}
struct listener {
    sink *s;
    std::vector<double> got;
    explicit listener(object *source) : s(static_cast<sink *>(object_alloc(sink_class()))) {
        s->got = &got;
        outlet_add(outlet_nth(source, 0), &s->ob);
    }
    ~listener() { object_free(s); }
};

}  // namespace

// --- Modes ------------------------------------------------------------------------------

TEST(SetclockModes, PassFiresEachWaitingClockAtItsOwnTimeAndKeepsTheNumber) {
    g_fired.clear();
    object *x = make_setclock({S("sct_pass")});
    ASSERT_NE(x, nullptr);
    waiters w(x, {"10", "50a", "50b", "100", "150"});
    setclock_fdelay(x, w[3], 100);
    setclock_delay(x, w[1], 50);
    setclock_fdelay(x, w[4], 150);
    setclock_fdelay(x, w[0], 10.0);
    setclock_fdelay(x, w[2], 50);  // same time as 50a, set after it
    EXPECT_EQ(clock_isset_nolock(w[0]), 1);
    send(x, "float", 100);
    EXPECT_EQ(g_fired, (std::vector<std::pair<std::string, double>>{{"10", 10}, {"50a", 50}, {"50b", 50}, {"100", 100}}));
    EXPECT_DOUBLE_EQ(setclock_fgettime(x), 100);
    EXPECT_EQ(setclock_gettime(x), 100);
    EXPECT_EQ(clock_isset_nolock(w[0]), 0);
    EXPECT_EQ(clock_isset_nolock(w[4]), 1);

    // A waiting clock is unset like any clock, and the "int" message and
    // "set" move the time as well.
    clock_unset(w[4]);
    EXPECT_EQ(clock_isset_nolock(w[4]), 0);
    typedmess(x, gensym("int"), 1, std::vector<atom>{L(200)}.data());
    EXPECT_EQ(g_fired.size(), 4u);
    setclock_delay(x, w[4], 5);
    send(x, "set", 205);
    EXPECT_EQ(g_fired.back(), (std::pair<std::string, double>{"150", 205}));
    object_free(x);
}

// A clock moves between a setclock's list and the scheduler's list whichever
// way it is set last, and fires only from the list it is in.
TEST(SetclockModes, AClockSetAgainLeavesTheListItWaitedIn) {
    real_time_after restore;
    g_fired.clear();
    object *x = make_setclock({S("sct_move")});
    waiters w(x, {"moved"});
    setclock_fdelay(x, w[0], 5);
    clock_fset(w[0], kFar);  // out of the setclock's list, into the scheduler's
    send(x, "float", 10);
    EXPECT_TRUE(g_fired.empty());
    sched_takepoll(0, kFar);
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].second, 10);

    clock_fset(w[0], kFar + 1);
    setclock_fdelay(x, w[0], 1);  // back into the setclock's list, at 11
    sched_takepoll(0, kFar + 2);
    EXPECT_EQ(g_fired.size(), 1u);
    send(x, "float", 11);
    ASSERT_EQ(g_fired.size(), 2u);
    EXPECT_EQ(g_fired[1].second, 11);
    object_free(x);
}

TEST(SetclockModes, AddAccumulatesAndSetJumps) {
    g_fired.clear();
    object *x = make_setclock({S("sct_add"), S("add")});
    waiters w(x, {"15"});
    setclock_fdelay(x, w[0], 15);
    send(x, "float", 10);
    EXPECT_TRUE(g_fired.empty());
    send(x, "float", 10);
    EXPECT_DOUBLE_EQ(setclock_fgettime(x), 20);
    EXPECT_EQ(g_fired, (std::vector<std::pair<std::string, double>>{{"15", 15}}));
    send(x, "set", 3);
    EXPECT_DOUBLE_EQ(setclock_fgettime(x), 3);
    // What is no finite number moves nothing: added, it would stay for good.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        send(x, "float", bad);
        send(x, "set", bad);
        EXPECT_DOUBLE_EQ(setclock_fgettime(x), 3) << bad;
    }
    send(x, "float", 1);
    EXPECT_DOUBLE_EQ(setclock_fgettime(x), 4);
    object_free(x);
}

TEST(SetclockModes, MulRunsAtTheSchedulersSpeedDividedByTheMultiplier) {
    real_time_after restore;
    object *x = nullptr;
    at(kFar, [&] { x = make_setclock({S("sct_mul"), S("mul"), L(2)}); });
    ASSERT_NE(x, nullptr);
    std::vector<double> seen;
    for (double t = kFar + 5; t <= kFar + 20; t += 5) {
        sched_takepoll(0, t);
        seen.push_back(setclock_fgettime(x) - kFar);
    }
    // It started at the scheduler's time and ticked once at once.
    EXPECT_EQ(seen, (std::vector<double>{5, 7.5, 10, 12.5}));
    sched_takepoll(0, kFar + 24);  // between ticks
    EXPECT_DOUBLE_EQ(setclock_fgettime(x) - kFar, 12.5);

    // A new multiplier restarts the ticking at once; the interval changes the
    // step, not the speed.
    at(kFar + 25, [&] { send(x, "float", 4); });
    EXPECT_DOUBLE_EQ(setclock_fgettime(x) - kFar, 12.5 + 2.5 + 1.25);  // the due tick, then the restart
    send(x, "ft1", 10);
    sched_takepoll(0, kFar + 30);
    sched_takepoll(0, kFar + 40);
    EXPECT_DOUBLE_EQ(setclock_fgettime(x) - kFar, 16.25 + 2 * 2.5);
    object_free(x);
}

// Each input of an interp setclock finishes the increment before it and
// spreads the new one over the next period, never passing base + input - 1.
TEST(SetclockModes, InterpSpreadsEachInputOverTheMeasuredPeriod) {
    real_time_after restore;
    g_fired.clear();
    object *x = make_setclock({S("sct_interp"), S("interp")});
    waiters w(x, {"9", "12", "17", "25"});
    for (int i : {0, 1, 2, 3}) setclock_fdelay(x, w[i], std::stod(w.all[i].name));
    listener out(x);
    auto time_now = [&] {
        typedmess(x, gensym("bang"), 0, nullptr);
        return out.got.back();
    };
    at(kFar, [&] { send(x, "float", 10); });
    sched_takepoll(0, kFar + 5);
    EXPECT_LT(time_now(), 0.001);  // the first input had no period to measure
    at(kFar + 10, [&] { send(x, "float", 10); });  // 10 in 10 ms: a step of 5 per tick
    std::vector<std::string> names;
    for (auto &f : g_fired) names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{"9", "12"}));
    EXPECT_DOUBLE_EQ(time_now(), 15);
    sched_takepoll(0, kFar + 15);
    EXPECT_DOUBLE_EQ(time_now(), 19);
    sched_takepoll(0, kFar + 20);
    EXPECT_DOUBLE_EQ(time_now(), 19);  // held until the next input
    EXPECT_EQ(g_fired.size(), 3u);
    // The interp time is read from the scheduler.
    at(kFar + 21, [&] { EXPECT_DOUBLE_EQ(setclock_fgettime(x), kFar + 21); });
    object_free(x);
}

// ext and smpte follow no outside source here: their time stays at 0; a jump
// of the time (a "set") carries the waiting clocks with it.
TEST(SetclockModes, ExtAndSmpteStayAtZeroAndCarryWaitingClocksThroughAJump) {
    real_time_after restore;
    for (const char *mode : {"ext", "smpte"}) {
        SCOPED_TRACE(mode);
        g_fired.clear();
        object *x = nullptr;
        std::string name = std::string("sct_") + mode;
        at(kFar, [&] { x = make_setclock({S(name), S(mode)}); });
        waiters w(x, {"now", "100", "2000"});
        setclock_fdelay(x, w[1], 100);
        setclock_fdelay(x, w[2], 2000);
        setclock_fdelay(x, w[0], 0);
        sched_takepoll(0, kFar + 5);
        sched_takepoll(0, kFar + 10);
        EXPECT_EQ(g_fired, (std::vector<std::pair<std::string, double>>{{"now", 0}}));
        EXPECT_EQ(setclock_gettime(x), 0);
        send(x, "set", 1000);  // passes 100; 2000 stays 1000 ahead
        ASSERT_EQ(g_fired.size(), 2u);
        EXPECT_EQ(g_fired[1].first, "100");
        EXPECT_EQ(clock_isset_nolock(w[2]), 1);
        send(x, "set", 999);  // 2000 is 1 ms ahead now
        EXPECT_EQ(g_fired.size(), 2u);
        send(x, "set", 400);  // no jump: back to 0 at once, nothing passed
        EXPECT_EQ(g_fired.size(), 2u);
        send(x, "set", 600);
        EXPECT_EQ(g_fired.size(), 3u);
        object_free(x);
    }
}

namespace {

// A waiting clock whose function frees the setclock it waited on, as a patch
// that deletes the box from the message it sends.
struct freeing_waiter {
    object **setclock;
    std::vector<std::string> *fired;
};
void free_setclock_fn(freeing_waiter *w) {
    w->fired->push_back("frees");
    object_free(*w->setclock);
    *w->setclock = nullptr;
}
void later_fn(freeing_waiter *w) { w->fired->push_back("later"); }

}  // namespace

// The setclock is freed while it fires its waiting clocks: the firing stops
// with the clock that freed it, and the clocks still waiting are let go unset.
TEST(SetclockModes, FreeingTheSetclockFromAWaitingClockEndsItsFiring) {
    real_time_after restore;
    for (const char *mode : {"pass", "interp"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> fired;
        object *x = nullptr;
        at(kFar, [&] { x = make_setclock({S(std::string("sct_freed_") + mode), S(mode)}); });
        ASSERT_NE(x, nullptr);
        freeing_waiter w{&x, &fired};
        void *frees = clock_new(&w, as_method(free_setclock_fn));
        void *later = clock_new(&w, as_method(later_fn));
        setclock_fdelay(x, frees, 3);
        setclock_fdelay(x, later, 4);
        at(kFar + 1, [&] { send(x, "float", 10); });
        at(kFar + 2, [&] {
            if (x) send(x, "float", 10);
        });
        EXPECT_EQ(fired, std::vector<std::string>{"frees"});
        EXPECT_EQ(x, nullptr);
        EXPECT_EQ(clock_isset_nolock(later), 0);
        sched_takepoll(0, kFar + 100);
        EXPECT_EQ(fired.size(), 1u);
        object_free(frees);
        object_free(later);
    }
}

// --- Creation errors, aliases and masters ---------------------------------------------------

TEST(SetclockObjects, BadArgumentsUnknownModesAndTakenNamesArePosted) {
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    EXPECT_EQ(make_setclock({L(3)}), nullptr);
    EXPECT_EQ(make_setclock({}), nullptr);
    EXPECT_EQ(console.count("setclock: bad arguments"), 2);

    object *x = make_setclock({S("sct_nomode"), S("bogus")});
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(console.heard("setclock: no mode bogus"));
    // Without a mode its time is the scheduler's, and it answers nothing.
    listener out(x);
    typedmess(x, gensym("bang"), 0, nullptr);
    send(x, "float", 5);
    EXPECT_TRUE(out.got.empty());
    double before = clock_returntime();
    EXPECT_GE(setclock_fgettime(x), before);

    auto *taken = static_cast<qor::test::probe *>(object_alloc(qor::test::probe_class()));
    gensym("sct_taken")->binding = taken;
    object *y = make_setclock({S("sct_taken")});
    ASSERT_NE(y, nullptr);
    EXPECT_TRUE(console.heard("sct_taken in use"));
    object_free(y);
    EXPECT_EQ(gensym("sct_taken")->binding, taken);  // freeing it leaves the name alone
    gensym("sct_taken")->binding = nullptr;
    object_free(taken);
    object_free(x);
    EXPECT_EQ(gensym("sct_nomode")->binding, nullptr);
}

TEST(SetclockObjects, ASecondSetclockOfANameIsAnAliasAndInheritsTheName) {
    g_fired.clear();
    symbol *name = gensym("sct_alias");
    object *first = make_setclock({S("sct_alias")});
    object *second = make_setclock({S("sct_alias"), S("add")});
    object *third = make_setclock({S("sct_alias")});
    EXPECT_EQ(name->binding, first);
    waiters w(first, {"40"});
    setclock_fdelay(second, w[0], 40);  // an alias sets against its primary
    send(second, "float", 42);          // and forwards its input to it
    EXPECT_DOUBLE_EQ(setclock_fgettime(first), 42);
    EXPECT_DOUBLE_EQ(setclock_fgettime(third), 42);
    EXPECT_EQ(g_fired.size(), 1u);
    listener out(third);
    typedmess(third, gensym("bang"), 0, nullptr);
    EXPECT_EQ(out.got, std::vector<double>{42});

    // The newest alias takes the name, set up afresh in its own mode; the
    // others become its aliases.
    object_free(first);
    EXPECT_EQ(name->binding, third);
    send(second, "float", 7);
    EXPECT_DOUBLE_EQ(setclock_fgettime(third), 7);
    object_free(third);
    EXPECT_EQ(name->binding, second);
    send(second, "float", 7);
    send(second, "float", 7);
    EXPECT_DOUBLE_EQ(setclock_fgettime(second), 14);  // add mode, from 0
    object_free(second);
    EXPECT_EQ(name->binding, nullptr);
}

TEST(SetclockObjects, ASlaveTicksOnItsMastersTime) {
    real_time_after restore;
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    object *master = make_setclock({S("sct_master")});
    object *slave = nullptr;
    at(kFar, [&] { slave = make_setclock({S("sct_slave"), S("mul"), L(2)}); });
    const double start = setclock_fgettime(slave);
    send_sym(slave, "clock", "sct_nothing");
    EXPECT_TRUE(console.heard("sct_nothing not a setclock"));
    send_sym(slave, "clock", "sct_master");
    sched_takepoll(0, kFar + 50);  // the scheduler no longer drives it
    EXPECT_DOUBLE_EQ(setclock_fgettime(slave), start);
    for (double t : {0.0, 4.0, 5.0, 10.0}) send(master, "float", t);
    EXPECT_DOUBLE_EQ(setclock_fgettime(slave), start + 3 * 2.5);

    // A loop of masters would tick for ever: it is refused.
    send_sym(master, "clock", "sct_slave");
    send_sym(slave, "clock", "sct_slave");
    EXPECT_EQ(console.count("setclock: sct_slave would drive itself"), 2);

    // Freeing the master hands the slave back to the scheduler.
    object_free(master);
    at(kFar + 60, [] {});
    sched_takepoll(0, kFar + 65);
    EXPECT_GT(setclock_fgettime(slave), start + 3 * 2.5);
    object_free(slave);
}

// --- The exported functions with the scheduler, and the diagnostics -----------------------

TEST(SetclockFunctions, ANullSetclockIsTheScheduler) {
    real_time_after restore;
    g_fired.clear();
    waiters w(nullptr, {"sched"});
    at(kFar, [&] {
        setclock_delay(nullptr, w[0], 10);
        EXPECT_DOUBLE_EQ(setclock_fgettime(nullptr), kFar);
        double t = 0;
        setclock_getftime(nullptr, &t);
        EXPECT_DOUBLE_EQ(t, kFar);
    });
    sched_takepoll(0, kFar + 9);
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(clock_isset_nolock(w[0]), 1);
    sched_takepoll(0, kFar + 10);
    EXPECT_EQ(g_fired, (std::vector<std::pair<std::string, double>>{{"sched", kFar + 10}}));
    setclock_fdelay(nullptr, w[0], 1e6);
    setclock_unset(nullptr, w[0]);
    EXPECT_EQ(clock_isset_nolock(w[0]), 0);
}

TEST(SetclockFunctions, PrintListsTheWaitingClocksAndAssistDescribesTheInlets) {
    qor::test::console console;
    qor::test::core_table_scope scope(&console);
    object *x = make_setclock({S("sct_print")});
    auto *owner = static_cast<qor::test::probe *>(object_alloc(qor::test::probe_class()));
    void *c = clock_new(owner, as_method(+[](void *) {}));
    setclock_fdelay(x, c, 10);
    setclock_print(nullptr);
    object_method(x, gensym("dblclick"));
    std::vector<std::string> lines = console.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "system clock");
    EXPECT_EQ(lines[1], "setclock sct_print at 0.0000:");
    EXPECT_EQ(lines[2].rfind(" 0 time 10.0000 fun ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" owner test_probe"), std::string::npos) << lines[2];

    struct row {
        long kind, index;
        const char *text;
    };
    for (const row &r : {row{1, 0, " Time Values or Adjustments"}, row{1, 1, " Time Update Interval"},
                         row{2, 0, " Current Time of Clock (bang Message)"}}) {
        char text[512] = "";
        object_method(x, gensym("assist"), nullptr, reinterpret_cast<void *>(r.kind),
                      reinterpret_cast<void *>(r.index), text);
        EXPECT_STREQ(text, r.text);
    }
    object_free(x);  // lets its waiting clock go, unset
    EXPECT_EQ(clock_isset_nolock(c), 0);
    object_free(c);
    object_free(owner);
}

// Other threads set, move and unset a clock against a setclock while it
// fires: the clock is always in one list at most, and the lists stay whole.
TEST(SetclockFunctions, SettingAndUnsettingFromOtherThreadsWhileItFires) {
    real_time_after restore;
    object *x = make_setclock({S("sct_threads")});
    static std::atomic<int> fired{0};
    fired = 0;
    constexpr int kClocks = 3;
    std::vector<void *> clocks;
    for (int i = 0; i < kClocks; ++i) clocks.push_back(clock_new(nullptr, as_method(+[](void *) { ++fired; })));
    std::atomic<bool> done{false};
    std::vector<std::thread> setters;
    for (int t = 0; t < kClocks; ++t)
        setters.emplace_back([&, t] {
            void *c = clocks[static_cast<size_t>(t)];
            for (int i = 0; !done.load(); ++i) {
                switch (i % 4) {
                    case 0: setclock_fdelay(x, c, 1 + i % 3); break;
                    case 1: clock_fset(c, kFar + 1e6); break;
                    case 2: setclock_fdelay(x, c, 2); break;
                    default: clock_unset(c); break;
                }
            }
        });
    double time = 0;
    for (int i = 0; i < 20000; ++i) send(x, "float", time += 1);
    done = true;
    for (std::thread &t : setters) t.join();
    for (void *c : clocks) setclock_fdelay(x, c, 1);
    send(x, "float", time + 1);
    for (void *c : clocks) EXPECT_EQ(clock_isset_nolock(c), 0);
    EXPECT_GT(fired.load(), 0);
    for (void *c : clocks) {
        clock_fset(c, kFar + 1e6);
        object_free(c);  // from the scheduler's list
    }
    object_free(x);
}
