// Transports: conversions, the tick and the permanent run, seeking, tempo and
// time signature, clock sources and their notifications, the sync record and
// the notifications of the scheduler's stop and resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "kernel/scheduling/transport.h"
#include "listeners.h"
#include "probe_objects.h"
#include "qor/qor.h"

using qor::test::as_method;
using qor::test::heard;
using qor::test::make_listener;
using qor::test::messages;
using qor::test::posts_of;

namespace {

// Logical times of the tests' private schedulers start here (a scheduler at
// time 0 would take the global scheduler's time).
constexpr double kStart = 1000.0;

struct fired {
    std::string tag;
    double ticks;  // the transport's position seen by the event
    double ms;     // the scheduler time seen by the event
};

std::vector<fired> &fired_log() {
    static std::vector<fired> log;
    return log;
}

struct tag {
    std::string name;
    t_itm *transport;
};

void event_fn(object *, void *, tag *t) {
    double now = 0;
    scheduler_gettime(scheduler_get(), &now);
    fired_log().push_back({t->name, itm_getticks(t->transport), now});
}

std::vector<std::string> fired_tags() {
    std::vector<std::string> out;
    for (const fired &f : fired_log()) out.push_back(f.tag);
    return out;
}

// A transport of its own on a private scheduler whose time the test moves.
class Transport : public ::testing::Test {
protected:
    void SetUp() override {
        fired_log().clear();
        sched = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(sched);  // its time is its logical time
        scheduler_settime(sched, kStart);
        x = itm_new(gensym("tt_transport"), sched, nullptr);
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        for (t_itmclock *e : events) itmclock_free(e);
        for (tag *t : tags) delete t;
        object_free(x);
        object_free(sched);
    }
    // An event whose firing is logged under name.
    t_itmclock *event(const std::string &name, long permanent = 0, object *owner = nullptr) {
        tags.push_back(new tag{name, x});
        t_itmclock *e = itmclock_new(owner, tags.back(), as_method(event_fn), nullptr, permanent);
        events.push_back(e);
        return e;
    }
    // Runs the scheduler up to ms after the start.
    void run_to(double ms) { scheduler_run(sched, kStart + ms); }
    // Puts the stopped transport at a position, keeping the bar numbering.
    void place(double ticks) { itm_seek(x, 1, itm_getticks(x), ticks); }

    void *sched = nullptr;
    t_itm *x = nullptr;
    std::vector<t_itmclock *> events;
    std::vector<tag *> tags;
};

struct bbu_case {
    t_atom_long numerator, denominator;
    double ticks;
    char position;
    t_atom_long bars, beats;
    double units;
};

}  // namespace

// --- Conversions -------------------------------------------------------------------------

TEST_F(Transport, TicksAndMillisecondsFollowTheTempo) {
    EXPECT_DOUBLE_EQ(itm_tickstoms(x, 480), 500);
    EXPECT_DOUBLE_EQ(itm_mstoticks(x, 500), 480);
    ASSERT_EQ(object_attr_setfloat(x, gensym("tempo"), 60), 0);
    EXPECT_DOUBLE_EQ(itm_gettempo(x), 60);
    EXPECT_DOUBLE_EQ(itm_tickstoms(x, 480), 1000);
    EXPECT_DOUBLE_EQ(itm_mstoticks(x, 1000), 480);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(x, gensym("tempo")), 60);
    // Without an audio engine the rate is 44100.
    EXPECT_DOUBLE_EQ(itm_getsr(x), 44100);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(x, gensym("sr")), 44100);
    // The rate and the external-sync flag are read-only, from code too.
    EXPECT_NE(object_attr_setfloat(x, gensym("sr"), 48000), 0);
    EXPECT_NE(object_attr_setlong(x, gensym("externalsync"), 1), 0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(x, gensym("sr")), 44100);
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 0);
    EXPECT_EQ(object_classname(x), gensym("itm"));
    EXPECT_DOUBLE_EQ(itm_mstosamps(x, 1000), 44100);
    EXPECT_DOUBLE_EQ(itm_sampstoms(x, 22050), 500);
}

TEST_F(Transport, TicksSplitIntoBarsBeatsAndUnits) {
    const bbu_case cases[] = {
        {4, 4, 1440, 1, 1, 4, 0},    // a position counts from 1
        {4, 4, 1440, 0, 0, 3, 0},    // a duration from 0
        {4, 4, -240, 1, 0, 4, 240},  // negative positions are floored
        {4, 4, 1920 * 2 + 100, 1, 3, 1, 100},
        {6, 8, 240 * 7 + 10, 1, 2, 2, 10},  // eighth-note beats, six to the bar
        {3, 4, 1439.9999999999, 0, 1, 0, 0},  // within rounding of a bar line
    };
    for (const bbu_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator << " at " << c.ticks
                                        << (c.position ? " position" : " duration"));
        t_atom_long bars = -99, beats = -99;
        double units = -99;
        itm_tickstobarbeatunits_timesig(c.numerator, c.denominator, &bars, &beats, &units, c.position, c.ticks);
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(beats, c.beats);
        EXPECT_NEAR(units, c.units, 1e-6);
        double back = 0;
        itm_barbeatunitstoticks_timesig(c.numerator, c.denominator, bars, beats, &back, c.position, units);
        EXPECT_NEAR(back, c.ticks, 1e-6);
    }
    // The transport's own signature (4/4) gives the same through the record form.
    t_bbu b{};
    itm_converttickstobbus(x, &b, 1, 1440);
    EXPECT_EQ(b.bars, 1);
    EXPECT_EQ(b.beats, 4);
    EXPECT_DOUBLE_EQ(b.units, 0);
    double ticks = 0;
    itm_barbeatunitstoticks(x, 2, 1, &ticks, 1, 0);
    EXPECT_DOUBLE_EQ(ticks, 1920);
}

TEST_F(Transport, NextBeatAndNextUnitCountFromThePosition) {
    place(100);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 100);
    EXPECT_DOUBLE_EQ(itm_nextbeat(x), 380);
    EXPECT_DOUBLE_EQ(itm_nextunit(x, 1920), 1820);
    place(480);
    EXPECT_DOUBLE_EQ(itm_nextbeat(x), 0);
    itm_settimesignature(x, 6, 8);
    place(500);
    EXPECT_DOUBLE_EQ(itm_nextbeat(x), 220);  // eighth notes of 240 ticks
}

// --- Tempo -------------------------------------------------------------------------------

// Not a number and an infinite tempo are refused too: either would leave the
// running transport's position no number for good.
TEST_F(Transport, ANonPositiveOrInfiniteTempoIsRefusedAndChangesNothing) {
    const struct {
        double tempo;
        const char *message;
    } cases[] = {{0.0, "cannot set master clock tempo negative or zero"},
                 {-10.0, "cannot set master clock tempo negative or zero"},
                 {std::nan(""), "cannot set master clock tempo negative or zero"},
                 {HUGE_VAL, "cannot set master clock tempo to infinity"}};
    itm_resume(x);
    run_to(500);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tempo);
        std::string posted = posts_of([&] { object_attr_setfloat(x, gensym("tempo"), c.tempo); });
        EXPECT_NE(posted.find(c.message), std::string::npos) << posted;
        EXPECT_DOUBLE_EQ(itm_gettempo(x), 120);
        EXPECT_DOUBLE_EQ(itm_tickstoms(x, 480), 500);
        EXPECT_NEAR(itm_getticks(x), 480, 1e-9);
    }
    run_to(1000);
    EXPECT_NEAR(itm_getticks(x), 960, 1e-9);
}

TEST_F(Transport, ATempoChangeWhileRunningKeepsThePositionAndMovesPendingEvents) {
    t_itmclock *e = event("960");
    itmclock_set(e, x, nullptr, 960);
    itm_resume(x);
    run_to(500);
    EXPECT_NEAR(itm_getticks(x), 480, 1e-9);
    object_attr_setfloat(x, gensym("tempo"), 60);
    EXPECT_NEAR(itm_getticks(x), 480, 1e-9);  // no jump
    run_to(1400);  // at 60 the event is 1000 ms away now, not 500
    EXPECT_TRUE(fired_log().empty());
    run_to(1500);
    ASSERT_EQ(fired_tags(), std::vector<std::string>{"960"});
    EXPECT_NEAR(fired_log()[0].ms, kStart + 1500, 1e-6);
}

// --- Events --------------------------------------------------------------------------------

TEST_F(Transport, EventsFireInTimeOrderSeeingTheirOwnTimeAsThePosition) {
    itmclock_set(event("1440"), x, nullptr, 1440);
    itmclock_set(event("480"), x, nullptr, 480);
    itmclock_set(event("960"), x, nullptr, 960);
    itmclock_set(event("961"), x, nullptr, 961);
    itm_resume(x);
    run_to(499);
    EXPECT_TRUE(fired_log().empty());
    run_to(500);
    EXPECT_EQ(fired_tags(), std::vector<std::string>{"480"});
    run_to(1600);
    ASSERT_EQ(fired_tags(), (std::vector<std::string>{"480", "960", "961", "1440"}));
    const double expected_ticks[] = {480, 960, 961, 1440};
    for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(fired_log()[i].ticks, expected_ticks[i]);
    EXPECT_NEAR(fired_log()[0].ms, kStart + 500, 1e-6);
    EXPECT_NEAR(fired_log()[3].ms, kStart + 1500, 1e-6);
    // Fired events are out of the list; outside an event the position is the clock's.
    EXPECT_EQ(events[0]->transport, nullptr);
    EXPECT_NEAR(itm_getticks(x), 1600 * 0.96, 1e-6);
}

TEST_F(Transport, UnsetAndFreedEventsDoNotFireAndADelayCountsFromThePosition) {
    t_itmclock *a = event("a"), *b = event("b"), *c = event("c");
    itmclock_set(a, x, nullptr, 480);
    itmclock_set(b, x, nullptr, 480);
    itm_resume(x);
    run_to(250);  // position 240
    itmclock_delay(c, x, nullptr, 0, 480);  // at 720
    EXPECT_DOUBLE_EQ(c->time, 720);
    itmclock_unset(a);
    itmclock_free(b);
    events.erase(events.begin() + 1);
    run_to(1000);
    EXPECT_EQ(fired_tags(), std::vector<std::string>{"c"});
}

TEST_F(Transport, NothingFiresWhilePausedAndResumingGoesOnFromThePausedPosition) {
    std::vector<heard> log;
    auto *l = make_listener(1, &log);
    object_attach_byptr(l, x);
    itmclock_set(event("480"), x, nullptr, 480);
    itm_resume(x);
    run_to(250);
    itm_pause(x);
    EXPECT_EQ(itm_getstate(x), 0);
    EXPECT_NEAR(itm_getticks(x), 240, 1e-9);
    run_to(2000);
    EXPECT_TRUE(fired_log().empty());
    EXPECT_NEAR(itm_getticks(x), 240, 1e-9);
    itm_resume(x);
    run_to(2249);
    EXPECT_TRUE(fired_log().empty());
    run_to(2250);
    EXPECT_EQ(fired_tags(), std::vector<std::string>{"480"});
    std::vector<std::string> heard_messages = messages(log);
    std::vector<std::string> starts_and_stops;
    for (const std::string &m : heard_messages)
        if (m == "start" || m == "stop") starts_and_stops.push_back(m);
    EXPECT_EQ(starts_and_stops, (std::vector<std::string>{"start", "stop", "start"}));
    object_detach_byptr(l, x);
    object_free(l);
}

// Of 400 due events one tick fires 300; the rest fire on the next run of the
// scheduler without waiting for another event to set the clock.
TEST_F(Transport, ATickFiresAtMost300EventsAndSetsItselfAgainForTheRest) {
    for (int i = 0; i < 400; ++i) itmclock_set(event("e" + std::to_string(i)), x, nullptr, 480);
    itm_resume(x);
    t_atom_long old_throttle = 0;
    sched_setpollthrottle(1, &old_throttle);  // one clock a run: one tick
    run_to(500);
    size_t after_one_tick = fired_log().size();
    run_to(500);
    sched_setpollthrottle(old_throttle, nullptr);
    EXPECT_EQ(after_one_tick, 300u);
    ASSERT_EQ(fired_log().size(), 400u);
    for (int i = 0; i < 400; ++i) EXPECT_EQ(fired_log()[static_cast<size_t>(i)].tag, "e" + std::to_string(i));
}

TEST_F(Transport, PermanentEventsFireEachTimeThePositionPassesThem) {
    t_itmclock *p = event("perm", 1);
    itmclock_set(p, x, nullptr, 480);
    itm_resume(x);
    run_to(600);
    ASSERT_EQ(fired_tags(), std::vector<std::string>{"perm"});
    EXPECT_DOUBLE_EQ(fired_log()[0].ticks, 480);
    EXPECT_EQ(p->transport, x);  // it stays in its list
    itm_seek(x, 0, 0, 0);  // back to the start while running
    run_to(1099);
    EXPECT_EQ(fired_log().size(), 1u);
    run_to(1100);
    EXPECT_EQ(fired_tags(), (std::vector<std::string>{"perm", "perm"}));
    itmclock_unset(p);
    itm_seek(x, 0, 0, 0);
    run_to(2000);
    EXPECT_EQ(fired_log().size(), 2u);
}

namespace {

// A permanent event that logs itself and sends its transport back to the start.
void loop_fn(object *o, void *s, tag *t) {
    event_fn(o, s, t);
    itm_seek(t->transport, 0, 0, 0);
}

}  // namespace

// A permanent event that seeks ends the run; the run goes on from the new position.
TEST_F(Transport, APermanentEventThatSeeksBackMakesALoop) {
    itmclock_set(event("beat", 1), x, nullptr, 480);
    t_itmclock *loop = event("loop", 1);
    loop->fn = as_method(loop_fn);
    itmclock_set(loop, x, nullptr, 1920);
    itmclock_set(event("after", 1), x, nullptr, 1920);  // never reached: the seek ends the run first
    itm_resume(x);
    run_to(4200);  // two turns of the loop, one bar (2000 ms) each
    EXPECT_EQ(fired_tags(), (std::vector<std::string>{"beat", "loop", "beat", "loop"}));
    EXPECT_NEAR(fired_log()[2].ms, kStart + 2500, 1e-6);
    EXPECT_NEAR(fired_log()[3].ms, kStart + 4000, 1e-6);
    EXPECT_NEAR(itm_getticks(x), 192, 1e-6);  // 200 ms into the third turn
}

TEST_F(Transport, OnlyTheCurrentEventListRunsAndDeletingItFallsBackToThePermanentList) {
    itmclock_set(event("plain", 1), x, nullptr, 480);
    itmclock_set(event("verse", 1), x, gensym("verse"), 480);
    long count = 0;
    symbol **names = nullptr;
    itm_geteventlistnames(x, &count, &names);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(names[0], gensym("verse"));
    sysmem_freeptr(names);

    itm_switcheventlist(x, gensym("verse"));
    itm_resume(x);
    run_to(600);
    EXPECT_EQ(fired_tags(), std::vector<std::string>{"verse"});
    itm_deleteeventlist(x, gensym("verse"));
    EXPECT_EQ(events[1]->transport, nullptr);
    itm_seek(x, 0, 0, 0);
    run_to(1200);
    EXPECT_EQ(fired_tags(), (std::vector<std::string>{"verse", "plain"}));
}

// --- Seeking -----------------------------------------------------------------------------

TEST_F(Transport, SeekingMovesEventsWithTheJumpAndQuantizedOnesToTheGrid) {
    std::vector<heard> log;
    auto *l = make_listener(2, &log);
    object_attach_byptr(l, x);
    t_itmclock *plain = event("plain"), *quantized = event("quantized"), *close = event("close");
    itmclock_set(plain, x, nullptr, 480);
    itmclock_delay(quantized, x, nullptr, 480, 100);  // at 100 on a grid of 480
    itmclock_delay(close, x, nullptr, 480, 958);      // within 3 ticks behind the target: stays
    itm_seek(x, 0, 0, 960);
    EXPECT_DOUBLE_EQ(plain->time, 1440);
    EXPECT_DOUBLE_EQ(quantized->time, 960);
    EXPECT_DOUBLE_EQ(close->time, 958);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 960);
    std::vector<std::string> told = messages(log);
    EXPECT_NE(std::find(told.begin(), told.end(), "seek"), told.end());

    // The list is in time order again: the moved events fire in their new order.
    itm_resume(x);
    run_to(600);
    EXPECT_EQ(fired_tags(), (std::vector<std::string>{"close", "quantized", "plain"}));
    object_detach_byptr(l, x);
    object_free(l);
}

TEST_F(Transport, EventsBehindTheStartOfASeekMoveToItsTargetUnlessSetWhileRunning) {
    place(960);
    t_itmclock *behind = event("behind");
    itmclock_set(behind, x, nullptr, 480);  // set while stopped, 480 behind
    itm_seek(x, 0, 960, 2000);
    EXPECT_DOUBLE_EQ(behind->time, 2000);
    itm_resume(x);
    t_itmclock *running = event("running");
    itmclock_set(running, x, nullptr, 1900);  // set while running, 100 behind
    itm_seek(x, 0, 2000, 4000);
    EXPECT_DOUBLE_EQ(running->time, 3900);
}

// --- Time signature ------------------------------------------------------------------------

TEST_F(Transport, ChangingTheSignatureKeepsTheCurrentBarNumber) {
    std::vector<heard> log;
    auto *l = make_listener(3, &log);
    object_attach_byptr(l, x);
    place(3840);  // bar 3, beat 1 in 4/4
    itm_settimesignature(x, 3, 4);
    t_atom_long n = 0, d = 0;
    itm_gettimesignature(x, &n, &d);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(d, 4);
    t_atom_long bars = 0, beats = 0;
    double units = -1;
    itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, 3840);
    EXPECT_EQ(bars, 3);
    EXPECT_EQ(beats, 1);
    EXPECT_DOUBLE_EQ(units, 0);
    itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, 3840 + 1440 + 480 + 10);
    EXPECT_EQ(bars, 4);
    EXPECT_EQ(beats, 2);
    EXPECT_NEAR(units, 10, 1e-6);
    std::vector<std::string> told = messages(log);
    EXPECT_EQ(std::count(told.begin(), told.end(), "timesigchanged"), 1);

    // Midway through a bar the numbering goes on from the same bar and beat.
    place(3840 + 1440 + 240);  // bar 4, beat 1, 240 units in 3/4
    itm_settimesignature(x, 6, 8);
    itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, 3840 + 1440 + 240);
    EXPECT_EQ(bars, 4);
    EXPECT_EQ(beats, 2);  // 240 ticks are one eighth-note beat
    EXPECT_NEAR(units, 0, 1e-6);

    // With an explicit bar and tick, that bar starts there; the same signature
    // again tells nobody.
    itm_settimesignature_base(x, 6, 8, 10, 0);
    itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, 0);
    EXPECT_EQ(bars, 10);
    EXPECT_EQ(beats, 1);
    told = messages(log);
    EXPECT_EQ(std::count(told.begin(), told.end(), "timesigchanged"), 2);
    // A plain seek clears the offset.
    itm_seek(x, 0, 0, 0);
    itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, 0);
    EXPECT_EQ(bars, 1);
    object_detach_byptr(l, x);
    object_free(l);
}

// --- Clock sources ---------------------------------------------------------------------------

namespace {

struct host_state {
    t_atom_long state = 0;
    double ticks = 0;
    double tempo = 90;
    t_atom_long numerator = 4, denominator = 4;
};

host_state &host() {
    static host_state h;
    return h;
}

void host_getticks(t_itm *, t_atom_long *state, double *ticks) {
    *state = host().state;
    *ticks = host().ticks;
}
t_atom_long host_getstate(t_itm *) { return host().state; }
void host_gettempo(t_itm *, double *tempo) { *tempo = host().tempo; }
void host_gettimesignature(t_itm *, t_atom_long *n, t_atom_long *d) {
    *n = host().numerator;
    *d = host().denominator;
}

t_itm_clocksource *make_host_source(const char *name) {
    host() = host_state{};
    t_itm_clocksource *source = itm_clocksource_getnamed(gensym(name), 1);
    source->getticks = host_getticks;
    source->getstate = host_getstate;
    source->gettempo = host_gettempo;
    source->gettimesignature = host_gettimesignature;
    return source;
}

}  // namespace

TEST_F(Transport, ANewNamedSourceAnswersStoppedAtZeroAt127In44) {
    t_itm_clocksource *fresh = itm_clocksource_getnamed(gensym("tt_fresh_source"), 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(itm_clocksource_getnamed(gensym("tt_fresh_source"), 0), fresh);
    EXPECT_EQ(itm_clocksource_getnamed(gensym("tt_never_made"), 0), nullptr);
    itm_clocksource_assign(x, gensym("tt_fresh_source"));
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 1);
    EXPECT_EQ(object_attr_getsym(x, gensym("clocksource")), gensym("tt_fresh_source"));
    EXPECT_DOUBLE_EQ(itm_getticks(x), 0);
    EXPECT_EQ(itm_getstate(x), 0);
    EXPECT_DOUBLE_EQ(itm_gettempo(x), 127);
    t_atom_long n = 0, d = 0;
    itm_gettimesignature(x, &n, &d);
    EXPECT_EQ(n * 10 + d, 44);
    long count = 0;
    symbol **names = nullptr;
    itm_getclocksources(&count, &names);
    std::vector<symbol *> listed(names, names + count);
    sysmem_freeptr(names);
    EXPECT_NE(std::find(listed.begin(), listed.end(), gensym("internal")), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), gensym("tt_fresh_source")), listed.end());
    itm_clocksource_assign(x, gensym(""));  // back to the default
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 0);
    EXPECT_EQ(object_attr_getsym(x, gensym("clocksource")), gensym("internal"));
}

TEST_F(Transport, ANamedSourcesNotificationsMoveTheTransport) {
    t_itm_clocksource *source = make_host_source("tt_host");
    itmclock_set(event("480"), x, nullptr, 480);
    itm_clocksource_assign(x, gensym("tt_host"));
    EXPECT_DOUBLE_EQ(itm_gettempo(x), 90);
    std::vector<heard> log;
    auto *l = make_listener(4, &log);
    object_attach_byptr(l, x);

    // Pausing and resuming belong to the source, not to the transport.
    itm_resume(x);
    EXPECT_EQ(itm_getstate(x), 0);
    EXPECT_TRUE(log.empty());

    host().state = 1;
    object_notify(source, gensym("updatestate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(messages(log).back(), "start");
    // At 90 bpm 480 ticks are 666.67 ms: the tick clock is set for then.
    EXPECT_NEAR(itm_getfuturems(x, 480) - (kStart), 60000.0 / 90, 1e-6);
    run_to(600);
    EXPECT_TRUE(fired_log().empty());
    host().ticks = 480;
    run_to(700);
    EXPECT_EQ(fired_tags(), std::vector<std::string>{"480"});

    double tempo = 150;
    host().tempo = 150;
    object_notify(source, gensym("tempo"), &tempo);
    EXPECT_DOUBLE_EQ(x->tempovalue, 150);
    EXPECT_NEAR(itm_getfuturems(x, 480 + 480) - (kStart + 700), 400, 1e-6);

    t_itmclock *later = event("later");
    itmclock_set(later, x, nullptr, 1000);
    double jump[2] = {480, 1480};
    object_notify(source, gensym("seek"), jump);
    EXPECT_DOUBLE_EQ(later->time, 2000);
    EXPECT_EQ(messages(log).back(), "seek");

    host().numerator = 3;
    t_itm_timesignature_change sig{3, 4, 0, 5};  // bar 5 starts at tick 0
    object_notify(source, gensym("timesigchanged"), &sig);
    EXPECT_EQ(x->numerator, 3);
    t_atom_long bars = 0, beats = 0;
    double units = 0;
    itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, 1440);
    EXPECT_EQ(bars, 6);
    EXPECT_EQ(beats, 1);

    // Pausing does nothing here either.
    itm_pause(x);
    EXPECT_EQ(itm_getstate(x), 1);

    host().state = 0;
    object_notify(source, gensym("updatestate"), nullptr);
    EXPECT_EQ(messages(log).back(), "stop");

    // Several changes at once: state, tempo and a seek stop there without a
    // time signature.
    host().state = 1;
    t_itm_notifymult m{ITM_NOTIFY_STATE | ITM_NOTIFY_TEMPO | ITM_NOTIFY_SEEK, 100, 0, 0, 1, {7, 8, -1, -1}};
    host().tempo = 100;
    object_notify(source, gensym("notifymult"), &m);
    EXPECT_DOUBLE_EQ(x->tempovalue, 100);
    EXPECT_EQ(x->numerator, 3);
    m.flags = ITM_NOTIFY_SEEK | ITM_NOTIFY_TIMESIG;
    object_notify(source, gensym("notifymult"), &m);
    EXPECT_EQ(x->numerator, 7);
    EXPECT_EQ(x->denominator, 8);

    object_detach_byptr(l, x);
    object_free(l);
    itm_clocksource_assign(x, gensym("internal"));
}

TEST_F(Transport, NotificationsFromAnotherSchedulersThreadAreIgnored) {
    t_itm_clocksource *source = make_host_source("tt_host2");
    itm_clocksource_assign(x, gensym("tt_host2"));
    host().state = 1;
    void *other = scheduler_new(nullptr, nullptr, nullptr);
    scheduler_set(other);
    double tempo = 200;
    object_notify(source, gensym("tempo"), &tempo);
    scheduler_set(nullptr);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(x, gensym("tempo")), 90);  // the source's, untouched
    EXPECT_NE(x->tempovalue, 200);
    scheduler_set(sched);
    object_notify(source, gensym("tempo"), &tempo);
    scheduler_set(nullptr);
    EXPECT_DOUBLE_EQ(x->tempovalue, 200);
    object_free(other);
    itm_clocksource_assign(x, gensym("internal"));
}

// --- Finding, lifetime, the sync record -------------------------------------------------------

TEST(TransportFinding, NamesAndSchedulersSelectTransportsAndTheLastReferenceFreesOne) {
    t_itm *global = itm_getglobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(itm_getname(global), gensym("internal"));
    EXPECT_EQ(itm_getnamed(nullptr, nullptr, nullptr, 0), global);
    EXPECT_EQ(itm_getnamed(gensym("<default>"), nullptr, gensym("<default>"), 0), global);
    EXPECT_EQ(itm_getfromarg(nullptr, gensym("")), global);

    // An empty name with a source names the transport after the source.
    t_itm *bysource = itm_getnamed(gensym(""), nullptr, gensym("tt_src_named"), 1);
    ASSERT_NE(bysource, nullptr);
    EXPECT_EQ(itm_getname(bysource), gensym("tt_src_named"));
    EXPECT_EQ(object_attr_getsym(bysource, gensym("clocksource")), gensym("tt_src_named"));

    void *s = scheduler_new(nullptr, nullptr, nullptr);
    t_itm *a = itm_getnamed(gensym("tt_shared"), nullptr, nullptr, 1);
    t_itm *b = itm_getnamed(gensym("tt_shared"), s, nullptr, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(itm_getnamed(gensym("tt_shared"), nullptr, nullptr, 1), a);
    EXPECT_EQ(itm_getnamed(gensym("tt_shared"), s, nullptr, 0), b);
    object *stored = nullptr;
    EXPECT_EQ(object_obex_lookup(b, gensym("#S"), &stored), 0);
    EXPECT_EQ(stored, s);

    // Freeing the first of a name leaves the other findable.
    itm_reference(a);
    itm_reference(a);
    itm_dereference(a);
    EXPECT_EQ(itm_getnamed(gensym("tt_shared"), nullptr, nullptr, 0), a);
    itm_dereference(a);
    EXPECT_EQ(itm_getnamed(gensym("tt_shared"), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(itm_getnamed(gensym("tt_shared"), s, nullptr, 0), b);

    // Freeing a transport leaves its events as they were, only no longer installed.
    t_itmclock *e = itmclock_new(nullptr, nullptr, nullptr, nullptr, 0);
    itmclock_set(e, b, nullptr, 100);
    EXPECT_EQ(e->transport, b);
    itm_reference(b);
    itm_dereference(b);
    EXPECT_EQ(e->transport, nullptr);
    itmclock_unset(e);
    itmclock_free(e);
    object_free(s);
    object_free(bysource);
}

namespace {

// An event whose owner lets go of the last reference to its transport, as an
// object freed from its own callback does.
std::vector<std::string> g_let_go_fired;
void let_go_fn(object *, void *, t_itm *transport) {
    g_let_go_fired.push_back("let go");
    itm_dereference(transport);
}
void after_fn(object *, void *, t_itm *) { g_let_go_fired.push_back("after"); }

}  // namespace

// The transport goes with its last reference, but only once the event that let
// it go has returned; the events after it in its lists no longer fire and are
// left uninstalled.
TEST(TransportFinding, TheLastReferenceLetGoFromAnEventFreesTheTransportAfterIt) {
    for (long permanent : {0L, 1L}) {
        SCOPED_TRACE(permanent ? "permanent events" : "one-shot events");
        g_let_go_fired.clear();
        void *s = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(s);
        scheduler_settime(s, 1000.0);
        t_itm *x = itm_getnamed(gensym("tt_let_go"), s, nullptr, 1);
        ASSERT_NE(x, nullptr);
        itm_reference(x);
        t_itmclock *first = itmclock_new(nullptr, x, as_method(let_go_fn), nullptr, permanent);
        t_itmclock *second = itmclock_new(nullptr, x, as_method(after_fn), nullptr, permanent);
        itmclock_set(first, x, nullptr, 480);
        itmclock_set(second, x, nullptr, 480);
        itm_resume(x);
        scheduler_run(s, 1600.0);
        EXPECT_EQ(g_let_go_fired, std::vector<std::string>{"let go"});
        EXPECT_EQ(itm_getnamed(gensym("tt_let_go"), s, nullptr, 0), nullptr);
        EXPECT_EQ(second->transport, nullptr);
        scheduler_run(s, 3000.0);
        EXPECT_EQ(g_let_go_fired.size(), 1u);
        itmclock_free(first);
        itmclock_free(second);
        object_free(s);
    }
}

TEST(TransportFinding, AnObjectsPatcherNamesTheDefaultClockSource) {
    auto *patcher = qor::test::make_probe(1);
    auto *box = qor::test::make_probe(2);
    object_obex_storeflags(box, gensym("#P"), &patcher->ob, OWNFLAG_KEEP);
    object_obex_storesym(patcher, gensym("##defaultclocksourcename##"), gensym("tt_patcher_source"));
    t_itm *x = itm_getfromarg(&box->ob, gensym("<default>"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(itm_getname(x), gensym("tt_patcher_source"));
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 1);
    // A name given wins.
    t_itm *named = itm_getfromarg(&box->ob, gensym("tt_given"));
    EXPECT_EQ(itm_getname(named), gensym("tt_given"));
    object_free(named);
    object_free(x);
    object_free(box);
    object_free(patcher);
}

namespace {

// A plug-in interface as a patcher run by a plug-in keeps it: its attribute
// "plugcontext" says whether the patcher runs on the plug-in's own time.
struct plug_interface {
    object ob;
    t_atom_long plugcontext;
};

qorclass *plug_interface_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("tt_pluginterface", nullptr, nullptr, sizeof(plug_interface), nullptr, 0);
        class_addattr(k, attr_offset_new("plugcontext", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(plug_interface, plugcontext)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

TEST(TransportFinding, APatcherRunByAPlugInInItsOwnContextHasTransportsOfItsOwn) {
    auto *patcher = qor::test::make_probe(1);
    auto *box = qor::test::make_probe(2);
    auto *plug = static_cast<plug_interface *>(object_alloc(plug_interface_class()));
    void *s = scheduler_new(nullptr, nullptr, nullptr);
    object_attr_setobj(s, gensym("owner"), &patcher->ob);
    object_obex_storeflags(patcher, gensym("#S"), static_cast<object *>(s), OWNFLAG_KEEP);
    object_obex_storeflags(patcher, gensym("##pluginterface##"), &plug->ob, OWNFLAG_KEEP);
    object_obex_storeflags(box, gensym("#P"), &patcher->ob, OWNFLAG_KEEP);

    plug->plugcontext = 0;  // in the host's context: the global scheduler's transport
    EXPECT_EQ(itm_getfromarg(&box->ob, gensym("internal")), itm_getglobal());
    plug->plugcontext = 1;
    t_itm *own = itm_getfromarg(&box->ob, gensym("internal"));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, itm_getglobal());
    EXPECT_EQ(itm_getnamed(gensym("internal"), s, nullptr, 0), own);
    EXPECT_EQ(itm_getfromarg(&box->ob, gensym("internal")), own);

    object_free(own);
    object_free(box);
    object_free(patcher);
    object_free(plug);
    object_free(s);
}

TEST_F(Transport, TheSyncRecordDescribesThePosition) {
    place(1440 + 240);
    t_itm_syncinfo record{};
    record.reserved[0] = 7;
    object_method_imp(x, gensym("to_plugsync_info"), &record, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    EXPECT_EQ(record.transport, x);
    EXPECT_EQ(record.syncproc, &itm_syncproc);
    EXPECT_EQ(record.reserved[0], 0);
    EXPECT_DOUBLE_EQ(record.quarters, 3.5);
    EXPECT_EQ(record.numerator, 4);
    EXPECT_EQ(record.denominator, 4);
    EXPECT_FLOAT_EQ(record.beatfraction, 1.0f);
    EXPECT_EQ(record.bar, 1);
    EXPECT_EQ(record.beat, 4);
    EXPECT_DOUBLE_EQ(record.beatquarters, 0.5);
    EXPECT_DOUBLE_EQ(record.samplesperquarter, 60.0 * 44100 / 120);
    EXPECT_EQ(record.running, 0);
    EXPECT_EQ(record.validflags, 0x1e);
    EXPECT_DOUBLE_EQ(record.tempo, 120);

    // Refreshing through its function follows the transport.
    itm_resume(x);
    run_to(500);
    record.validflags = 0;
    EXPECT_DOUBLE_EQ(record.syncproc(&record), 22050);
    EXPECT_DOUBLE_EQ(record.quarters, 4.5);
    EXPECT_EQ(record.bar, 2);
    EXPECT_EQ(record.beat, 1);
    EXPECT_EQ(record.running, 1);
    EXPECT_EQ(record.validflags, 0x1e);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method_imp(x, gensym("hasseeknotification"), nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                    nullptr)), 1);

    // The global transport's record is published for the host.
    auto *published = static_cast<t_itm_syncinfo *>(gensym("##plugsync_host##")->binding);
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->transport, itm_getglobal());
    EXPECT_EQ(published->syncproc, &itm_syncproc);
}

TEST_F(Transport, TheDumpListsEachListsEventsByOwner) {
    auto *owner = qor::test::make_probe(9);
    itmclock_set(event("a", 0, &owner->ob), x, nullptr, 480);
    itmclock_set(event("b"), x, nullptr, 960);
    itmclock_set(event("p", 1), x, nullptr, 100);
    std::string posted = posts_of([&] { itm_dump(x); });
    const char *expected[] = {"tt_transport regular list:", "test_probe 480.00", "<no owner> 960.00",
                              "tt_transport permanent list:", "<no owner> 100.00", "tt_transport current eventlist:"};
    size_t at = 0;
    for (const char *line : expected) {
        size_t found = posted.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << posted;
        if (found != std::string::npos) at = found;
    }
    object_free(owner);
}

TEST(TransportGlobal, StoppingAndRestartingTheSchedulerTellTheGlobalTransport) {
    std::vector<heard> log;
    auto *l = make_listener(5, &log);
    object_attach_byptr(l, itm_getglobal());
    posts_of([] {
        sched_stop();
        sched_restart();
    });
    EXPECT_EQ(messages(log), (std::vector<std::string>{"schedsuspended", "schedresumed"}));
    object_detach_byptr(l, itm_getglobal());
    object_free(l);
}
