// The main-thread pumps: one pump with its loop on their own (a copy of
// their source, with handlers of the test's), then the program's
// "qorapplication" object with its three pumps, its nested loops, its quit
// and the intervals it takes from the receiver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "app/shell/event_pump.h"
#include "qor/qor.h"
#include "probe_objects.h"
#include "qor/qor_app.h"
#include "test_support.h"

namespace {

using qor::app::event_pump;
using qor::app::run_loop;

constexpr double kForever = std::numeric_limits<double>::infinity();

// --- One pump -------------------------------------------------------------------------

// What the handler of the test pump saw: when each run started and ended, and
// what it was asked to do during its first run.
struct runs_seen {
    std::mutex lock;
    std::vector<double> starts, ends;
    std::function<void()> during_first;
};
runs_seen *g_seen = nullptr;

void record_run() {
    runs_seen &s = *g_seen;
    std::function<void()> extra;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.starts.push_back(steadyclock_gettime());
        if (s.starts.size() == 1) extra = s.during_first;
    }
    if (extra) extra();
    std::lock_guard<std::mutex> hold(s.lock);
    s.ends.push_back(steadyclock_gettime());
}

class OnePump : public ::testing::Test {
protected:
    void SetUp() override { g_seen = &seen_; }
    void TearDown() override { g_seen = nullptr; }

    size_t runs() {
        std::lock_guard<std::mutex> hold(seen_.lock);
        return seen_.starts.size();
    }
    // Serves the pump for ms, or until it has run n times.
    void serve(double ms, size_t n = std::numeric_limits<size_t>::max()) {
        event_pump *pumps[] = {&pump_};
        loop_.serve(pumps, 1, steadyclock_gettime() + ms, [&] { return runs() >= n; });
    }
    void serve_one_run() {
        pump_.trigger();
        serve(5000, runs() + 1);
    }

    runs_seen seen_;
    run_loop loop_;
    event_pump pump_{loop_, record_run, 100.0};
};

// A burst of requests from other threads costs one run, an interval after the
// end of the last one; the serving thread, asleep until then, is woken for it.
TEST_F(OnePump, TriggersFromWorkerThreadsWithinAnIntervalGiveOneRun) {
    pump_.set_live(true);
    serve_one_run();
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 10; ++i)
        workers.emplace_back([&] {
            ++ready;
            while (ready.load() < 10) std::this_thread::yield();
            pump_.trigger();
        });
    for (std::thread &t : workers) t.join();
    serve(400);
    ASSERT_EQ(runs(), 2u);
    EXPECT_GE(seen_.starts[1] - seen_.ends[0], 99.0);  // the wait is cut to whole milliseconds
}

// A request made while the pump runs gives exactly one more run, a whole
// interval after the end of the run it came in.
TEST_F(OnePump, ATriggerDuringARunGivesOneMoreRunAnIntervalAfterItsEnd) {
    pump_.set_live(true);
    seen_.during_first = [this] {
        std::thread([this] {
            for (int i = 0; i < 3; ++i) pump_.trigger();
        }).join();
    };
    serve_one_run();
    serve(400);
    ASSERT_EQ(runs(), 2u);
    EXPECT_GE(seen_.starts[1] - seen_.ends[0], 99.0);
}

// After an idle time longer than the interval the first request runs the
// pump at once; while the pump is off requests are ignored.
TEST_F(OnePump, AfterAnIdleIntervalTheFirstTriggerRunsAtOnceAndAPumpThatIsOffNever) {
    pump_.trigger();
    EXPECT_TRUE(std::isinf(pump_.due()));
    serve(30);
    EXPECT_EQ(runs(), 0u);

    pump_.set_live(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double asked = steadyclock_gettime();
    serve_one_run();
    EXPECT_LT(seen_.starts[0] - asked, 50.0);
    // Right after a run the next one waits for the interval.
    pump_.trigger();
    EXPECT_GE(pump_.due() - seen_.ends[0], 98.0);

    pump_.set_live(false);
    EXPECT_TRUE(std::isinf(pump_.due()));
    serve(150);
    EXPECT_EQ(runs(), 1u);
}

// A call asked for from another thread runs on the serving thread at once,
// even right after the pump ran (whose next run waits out its interval),
// and a call asked for twice before the loop turns runs once.
std::atomic<int> g_soon_calls{0};
std::atomic<double> g_soon_at{0};
void soon_call() {
    ++g_soon_calls;
    g_soon_at = steadyclock_gettime();
}

TEST_F(OnePump, ACallAskedForSoonRunsAtOnceAndOnce) {
    pump_.set_live(true);
    serve_one_run();
    pump_.trigger();  // due an interval (100 ms) from now
    event_pump *pumps[] = {&pump_};

    g_soon_calls = 0;
    loop_.call_soon(soon_call);
    loop_.call_soon(soon_call);
    loop_.serve(pumps, 1, steadyclock_gettime() + 1000, [] { return g_soon_calls.load() > 0; });
    serve(10);
    EXPECT_EQ(g_soon_calls.load(), 1) << "asked twice before the loop turned";

    // Asked from another thread while the serving thread sleeps towards the
    // pump's run.
    g_soon_calls = 0;
    std::atomic<double> asked{0};
    std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        asked = steadyclock_gettime();
        loop_.call_soon(soon_call);
    });
    loop_.serve(pumps, 1, steadyclock_gettime() + 1000, [] { return g_soon_calls.load() > 0; });
    asker.join();
    EXPECT_EQ(g_soon_calls.load(), 1);
    EXPECT_LT(g_soon_at.load() - asked.load(), 50.0);
    EXPECT_EQ(runs(), 1u) << "the pump still waits for its interval";
}

// --- The application object -------------------------------------------------------------

object *application() { return static_cast<object *>(gensym("qorapplication")->binding); }

void send_quit(long flag) { object_method(application(), gensym("quit"), reinterpret_cast<void *>(flag)); }

// "run" serves the pumps until a "quit" lowers the loop count; a quit with 1
// while no loop runs quits the application, which ends the next main loop at
// once; a quit with 0 then does nothing.
TEST(QorApplication, QuitEndsTheInnermostRunLoopThenTheApplication) {
    ASSERT_NE(application(), nullptr);
    ASSERT_EQ(object_classname(application()), gensym("qorapplication"));
    defer_low(nullptr, qor::test::as_method(+[](void *, symbol *, short, atom *) { send_quit(1); }), nullptr, 0,
              nullptr);
    const double start = steadyclock_gettime();
    EXPECT_EQ(object_method(application(), gensym("run")), nullptr);
    EXPECT_LT(steadyclock_gettime() - start, 2000.0);
    EXPECT_EQ(qorapplication_pumps_run(30), 0) << "the application did not quit";

    send_quit(0);
    EXPECT_EQ(qorapplication_pumps_run(30), 0) << "a quit with 0 and no loop does nothing";

    send_quit(1);
    const double asked = steadyclock_gettime();
    EXPECT_EQ(qorapplication_pumps_run(5000), 1);
    EXPECT_LT(steadyclock_gettime() - asked, 1000.0);
    EXPECT_EQ(qorapplication_pumps_run(30), 0) << "the loop that ended took the quit back";
}

// A receiver stand-in with the two attributes the pumps follow.
struct receiver_standin {
    object ob;
    t_atom_long eventinterval;
    double refreshrate;
};

qorclass *receiver_standin_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("test_pumps_receiver", nullptr, nullptr, sizeof(receiver_standin), nullptr, 0);
        class_addattr(k, attr_offset_new("eventinterval", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, eventinterval)));
        class_addattr(k, attr_offset_new("refreshrate", gensym("float64"), 0, nullptr, nullptr,
                                         offsetof(receiver_standin, refreshrate)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

struct intervals {
    double event, system;
};

intervals current_intervals() {
    intervals i{};
    qorapplication_pumps_getintervals(&i.event, &i.system);
    return i;
}

// The pumps take the receiver's "eventinterval" for the two scheduler pumps
// and 1000 / "refreshrate" (1000 / 30 below 1) for the system queue, when the
// receiver says one of them changed.
TEST(QorApplication, IntervalsFollowTheReceiversAttributes) {
    auto *standin = static_cast<receiver_standin *>(object_alloc(receiver_standin_class()));
    symbol *qor = gensym("qor");
    void *receiver = qor->binding;
    qor->binding = standin;
    const intervals before = current_intervals();
    auto tell = [&](const char *name, symbol *msg = gensym("attr_modified"), void *sender = nullptr) {
        object_method(application(), gensym("notify"), gensym("x"), msg, sender ? sender : standin,
                      object_attr_get(standin, gensym(name)));
    };
    struct Case {
        const char *what;
        t_atom_long eventinterval;
        double refreshrate;
        const char *changed;
        intervals expected;
    };
    const Case cases[] = {
        {"refresh rate 60", 7, 60.0, "refreshrate", {before.event, 1000.0 / 60.0}},
        {"refresh rate below 1", 7, 0.5, "refreshrate", {before.event, 1000.0 / 30.0}},
        {"refresh rate 500", 7, 500.0, "refreshrate", {before.event, 2.0}},
        {"event interval 7", 7, 500.0, "eventinterval", {7.0, 2.0}},
        {"event interval 0", 0, 500.0, "eventinterval", {0.0, 2.0}},
    };
    for (const Case &c : cases) {
        standin->eventinterval = c.eventinterval;
        standin->refreshrate = c.refreshrate;
        tell(c.changed);
        const intervals now = current_intervals();
        EXPECT_DOUBLE_EQ(now.event, c.expected.event) << c.what;
        EXPECT_DOUBLE_EQ(now.system, c.expected.system) << c.what;
    }
    // Other news, and news from another object, change nothing.
    standin->eventinterval = 9;
    standin->refreshrate = 10;
    tell("eventinterval", gensym("attr_added"));
    auto *other = static_cast<receiver_standin *>(object_alloc(receiver_standin_class()));
    tell("refreshrate", gensym("attr_modified"), other);
    EXPECT_DOUBLE_EQ(current_intervals().event, 0.0);
    EXPECT_DOUBLE_EQ(current_intervals().system, 2.0);

    standin->eventinterval = static_cast<t_atom_long>(before.event);
    standin->refreshrate = 1000.0 / before.system;
    tell("eventinterval");
    tell("refreshrate");
    EXPECT_DOUBLE_EQ(current_intervals().event, before.event);
    qor->binding = receiver;
    object_free(other);
    object_free(standin);
}

// The refresh-rate preference reaches the system-queue pump through the
// receiver's notification.
TEST(QorApplication, TheRefreshRatePreferenceSetsTheSystemQueueInterval) {
    auto *receiver = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(receiver, nullptr);
    const double rate = object_attr_getfloat(receiver, gensym("refreshrate"));
    object_attr_setfloat(receiver, gensym("refreshrate"), 60.0);
    EXPECT_NEAR(current_intervals().system, 16.67, 0.01);
    object_attr_setfloat(receiver, gensym("refreshrate"), rate);
    EXPECT_NEAR(current_intervals().system, 1000.0 / rate, 1e-9);
}

std::thread::id main_thread_id() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

// Work handed to the main thread from several threads at once all runs there,
// once each, while the main thread serves the pumps.
TEST(QorApplication, WorkerThreadsHandWorkToTheServingMainThread) {
    static std::atomic<int> done{0};
    static std::atomic<int> elsewhere{0};
    static std::thread::id main_thread;
    done = 0;
    elsewhere = 0;
    main_thread = std::this_thread::get_id();
    auto count = +[](void *, symbol *, short, atom *) {
        if (std::this_thread::get_id() != main_thread) ++elsewhere;
        ++done;
    };
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([count] {
            for (int i = 0; i < kEach; ++i) {
                defer_low(nullptr, qor::test::as_method(count), nullptr, 0, nullptr);
                qorapplication_triggerschedpoll();
                qorapplication_triggersysqelemdequeue();
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    const double deadline = steadyclock_gettime() + 20000;
    while (done.load() < kThreads * kEach && steadyclock_gettime() < deadline) qorapplication_pumps_run(20);
    for (std::thread &t : workers) t.join();
    while (done.load() < kThreads * kEach && steadyclock_gettime() < deadline) qorapplication_pumps_run(20);
    EXPECT_EQ(done.load(), kThreads * kEach);
    EXPECT_EQ(elsewhere.load(), 0);
}

// The poll pump runs due clocks on the main thread; with overdrive on it
// leaves them to the scheduler's own thread.
TEST(QorApplication, WithOverdriveOnThePollPumpLeavesClocksToTheSchedulersThread) {
    object *qor = static_cast<object *>(gensym("qor")->binding);
    ASSERT_NE(qor, nullptr);
    ASSERT_NE(application(), nullptr);
    main_thread_id();
    static std::atomic<int> fired{0};
    static std::atomic<bool> on_main{false};
    auto tick = +[](void *) {
        on_main = std::this_thread::get_id() == main_thread_id();
        ++fired;
    };
    for (bool overdrive : {false, true}) {
        object_attr_setlong(qor, gensym("overdrive"), overdrive ? 1 : 0);
        fired = 0;
        void *clock = clock_new(nullptr, qor::test::as_method(tick));
        clock_fdelay(clock, 5);
        const double deadline = steadyclock_gettime() + 5000;
        while (fired.load() == 0 && steadyclock_gettime() < deadline) qorapplication_pumps_run(10);
        EXPECT_EQ(fired.load(), 1) << "overdrive " << overdrive;
        EXPECT_EQ(on_main.load(), !overdrive) << "overdrive " << overdrive;
        object_free(clock);
    }
    object_attr_setlong(qor, gensym("overdrive"), 0);
}

}  // namespace
