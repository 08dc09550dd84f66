// Time values: their attributes and attribute attributes, reading and writing
// through the owner's attributes, the positive minimum, listened attributes,
// scheduling on a private scheduler whose time the tests drive, and
// scheduling on the transport.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "probe_objects.h"
#include "qor/qor.h"

using qor::test::as_method;
using qor::test::F;
using qor::test::L;
using qor::test::S;

namespace {

// An object with time-valued attributes.
struct owner {
    object ob;
    long fired;         // callbacks through the clock (owner only)
    long ticked;        // callbacks with the full arguments
    long last_defer;
    double last_next;
    double last_now;
    long allow;         // the answer to "canschedule"
    long rescheduled;
    double interval;    // kept equal to a value in ms by time_listen
};

void on_fire(owner *o) { ++o->fired; }

void on_tick(owner *o, long defer, t_timeobject *, double next, double now) {
    ++o->ticked;
    o->last_defer = defer;
    o->last_next = next;
    o->last_now = now;
}

long owner_canschedule(owner *o, t_timeobject *) { return o->allow; }
void owner_reschedule(owner *o, t_timeobject *) { ++o->rescheduled; }

qorclass *owner_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("time_value_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
        class_addmethod(k, as_method(owner_canschedule), "canschedule", ARG_DIRECT, 0);
        class_addmethod(k, as_method(owner_reschedule), "reschedule", ARG_DIRECT, 0);
        class_time_addattr(k, "delay", "Delay Time",
                           TIME_FLAGS_LOOKAHEAD | TIME_FLAGS_TIMETICK | TIME_FLAGS_TRANSPORT | TIME_FLAGS_EVENTLIST);
        class_time_addattr(k, "grid", nullptr, TIME_FLAGS_TICKSONLY);
        class_time_addattr(k, "wait", "Wait", TIME_FLAGS_FIXEDONLY | TIME_FLAGS_SAMPLEDEFAULT);
        class_time_addattr(k, "span", "Span", TIME_FLAGS_POSITIVE);
        class_addattr(k, attr_offset_new("interval", gensym("float64"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(owner, interval))));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A plug-in host's interface: a scheduler owned by an object whose
// interface says "plugcontext" 1 has transports of its own.
struct plug {
    object ob;
    t_atom_long plugcontext;
};

qorclass *plug_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("time_value_plug", nullptr, nullptr, sizeof(plug), nullptr, 0);
        class_addattr(k, attr_offset_new("plugcontext", gensym("long"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(plug, plugcontext))));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

constexpr double kStart = 1000;

// An owner whose clocks and transport run on a private scheduler that only
// the test moves, starting at kStart ms.
struct fixture {
    void *scheduler = nullptr;
    plug *host = nullptr;
    owner *o = nullptr;

    fixture() {
        scheduler = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(scheduler);
        scheduler_settime(scheduler, kStart);
        host = static_cast<plug *>(object_alloc(plug_class()));
        host->plugcontext = 1;
        object_obex_storeflags(host, gensym("##pluginterface##"), &host->ob, OWNFLAG_KEEP);
        object_attr_setobj(scheduler, gensym("owner"), &host->ob);
        o = static_cast<owner *>(object_alloc(owner_class()));
        o->allow = 1;
        object_obex_storeflags(o, gensym("#S"), static_cast<object *>(scheduler), OWNFLAG_KEEP);
    }
    ~fixture() {
        object_free(o);  // and its time values, and its transport with them
        object_free(scheduler);
        object_free(host);
    }
    t_timeobject *make(const char *name, long flags, method callback = nullptr) {
        return time_new(&o->ob, gensym(name), callback ? callback : as_method(on_fire), flags);
    }
    void run(double until) { scheduler_run(scheduler, until); }
    t_qor_err set(const char *attr, std::vector<atom> atoms) {
        return object_attr_setvalueof(o, gensym(attr), static_cast<long>(atoms.size()), atoms.data());
    }
    std::string get(const char *attr) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(o, gensym(attr), &ac, &av) != 0) return "(error)";
        std::string out = text_of(ac, av);
        sysmem_freeptr(av);
        return out;
    }
    static std::string text_of(long ac, const atom *av) {
        std::string out;
        for (long i = 0; i < ac; ++i) {
            if (i) out += ' ';
            char b[64];
            if (av[i].type == ATOM_LONG) {
                std::snprintf(b, sizeof b, "%ld", av[i].value.w_long);
            } else if (av[i].type == ATOM_FLOAT) {
                std::snprintf(b, sizeof b, "%g.", av[i].value.w_float);
            } else {
                std::snprintf(b, sizeof b, "%s", av[i].type == ATOM_SYM ? av[i].value.w_sym->name : "?");
            }
            out += b;
        }
        return out;
    }
};

std::string class_attr_text(const char *attr, const char *name) {
    long ac = 0;
    atom *av = nullptr;
    if (class_attr_attr_getvalueof(owner_class(), gensym(attr), gensym(name), &ac, &av) != 0) return "(none)";
    std::string out = fixture::text_of(ac, av);
    sysmem_freeptr(av);
    return out;
}

}  // namespace

// --- Declaring --------------------------------------------------------------------------------

TEST(TimeAttributes, EachTimeAttributeCarriesItsAttributeAttributes) {
    const struct {
        const char *attr, *name, *expected;
    } cases[] = {
        {"delay", "style", "time"},
        {"delay", "label", "Delay Time"},
        {"delay", "units", "ms hh:mm:ss ticks bars.beats.units notevalues hz samples"},
        {"delay", "default", "0 ms"},
        {"delay", "save", "1"},
        {"delay", "category", "Timing"},
        {"grid", "units", "ticks bars.beats.units notevalues"},
        {"grid", "default", "0 ticks"},
        {"grid", "label", "(none)"},
        {"wait", "units", "ms hh:mm:ss hz samples"},
        {"wait", "sampledefault", "1"},
        {"delay", "sampledefault", "(none)"},
        // The companions name the attribute they serve.
        {"lookahead", "timeobj", "delay"},
        {"lookahead", "label", "Lookahead"},
        {"lookahead", "invisible", "1"},
        {"defer", "style", "onoff"},
        {"defer", "default", "0"},
        {"defer", "category", "Timing"},
        {"transport", "timeobj", "delay"},
        {"transport", "label", "Transport"},
        {"transport", "default", "internal"},
        {"eventlist", "label", "Event List"},
        {"eventlist", "default", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(class_attr_text(c.attr, c.name), c.expected) << c.attr << " " << c.name;
}

TEST(TimeAttributes, CompanionsAreOnlyAddedForTheirFlags) {
    qorclass *k = class_new("time_value_plain_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
    class_time_addattr(k, "span", "Span", 0);
    EXPECT_NE(class_attr_get(k, gensym("span")), nullptr);
    for (const char *companion : {"lookahead", "defer", "transport", "eventlist"})
        EXPECT_EQ(class_attr_get(k, gensym(companion)), nullptr) << companion;
    class_free(k);
}

// --- Making, reading and writing ---------------------------------------------------------------

TEST(TimeValue, IsKeptInItsOwnersTableUnderItsName) {
    fixture f;
    t_timeobject *t = f.make("delay", 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(time_getnamed(&f.o->ob, gensym("delay")), t);
    EXPECT_EQ(time_getnamed(&f.o->ob, gensym("grid")), nullptr);
    EXPECT_EQ(time_getowner(t), &f.o->ob);
    EXPECT_EQ(object_method(t, gensym("getowner")), &f.o->ob);
    // Its transport is the owner's: here the private scheduler's "internal".
    t_itm *transport = time_getitm(t);
    EXPECT_NE(transport, itm_getglobal());
    EXPECT_EQ(itm_getname(transport), gensym("internal"));
    EXPECT_EQ(itm_getnamed(gensym("internal"), f.scheduler, nullptr, 0), transport);
    // A second value of that name takes the first one's place (the first is freed).
    t_timeobject *again = f.make("delay", 0);
    EXPECT_EQ(time_getnamed(&f.o->ob, gensym("delay")), again);
    // Freed apart from its owner, it leaves the table.
    object_free(again);
    EXPECT_EQ(time_getnamed(&f.o->ob, gensym("delay")), nullptr);
    // A custom callback owner.
    owner other{};
    t_timeobject *c = time_new_custom(&f.o->ob, gensym("grid"), nullptr, 0, &other.ob);
    EXPECT_EQ(time_getowner(c), &other.ob);
}

TEST(TimeValue, DefaultsFollowTheFlags) {
    fixture f;
    t_timeobject *plain = f.make("delay", 0);
    t_timeobject *ticks = f.make("grid", TIME_FLAGS_TICKSONLY);
    EXPECT_EQ(f.get("delay"), "0. ms");
    EXPECT_EQ(time_isfixedunit(plain), 1);
    EXPECT_EQ(f.get("grid"), "0. ticks");
    EXPECT_EQ(time_isfixedunit(ticks), 0);
}

TEST(TimeValue, IsReadAndWrittenThroughItsOwnersAttribute) {
    fixture f;
    t_timeobject *t = f.make("delay", 0);
    ASSERT_EQ(f.set("delay", {S("4n")}), 0);
    EXPECT_EQ(f.get("delay"), "4n notevalues");
    EXPECT_DOUBLE_EQ(time_getticks(t), 480);
    EXPECT_DOUBLE_EQ(time_getms(t), 500);
    EXPECT_EQ(time_isfixedunit(t), 0);

    ASSERT_EQ(f.set("delay", {S("00:01:02.500")}), 0);
    EXPECT_DOUBLE_EQ(time_getms(t), 62500);
    EXPECT_EQ(time_isfixedunit(t), 1);
    EXPECT_EQ(f.get("delay"), "0 1 2 500 hh:mm:ss");

    // Unreadable text leaves the value as it was.
    EXPECT_NE(f.set("delay", {S("soon")}), 0);
    EXPECT_DOUBLE_EQ(time_getms(t), 62500);
    EXPECT_EQ(f.get("delay"), "0 1 2 500 hh:mm:ss");

    // time_setvalue takes a selector in front of the atoms.
    atom rest[] = {S("ms")};
    time_setvalue(t, gensym("4nd"), 1, rest);
    EXPECT_DOUBLE_EQ(time_getms(t), 750);
    atom number[] = {L(20), S("hz")};
    time_setvalue(t, gensym("list"), 2, number);
    EXPECT_DOUBLE_EQ(time_getms(t), 50);
    EXPECT_EQ(f.get("delay"), "20. hz");
}

TEST(TimeValue, ABarsBeatsUnitsPositionKeepsItsBarsBeatsAndUnits) {
    fixture f;
    t_timeobject *t = f.make("grid", TIME_FLAGS_TICKSONLY | TIME_FLAGS_POSITION);
    ASSERT_EQ(f.set("grid", {S("2.3.120")}), 0);
    EXPECT_DOUBLE_EQ(time_getticks(t), 4 * 480 + 2 * 480 + 120);
    EXPECT_EQ(f.get("grid"), "2 3 120 bbu");
    // The ticks may be cleared: they are then computed from bars, beats and units.
    time_setticks(t, 0);
    EXPECT_DOUBLE_EQ(time_getticks(t), 3000);
    // In ticks-only values a fixed unit is turned into ticks.
    ASSERT_EQ(f.set("grid", {L(500), S("ms")}), 0);
    EXPECT_EQ(f.get("grid"), "480. ticks");
}

TEST(TimeValue, ASingleNumberMeansSamplesWhereTheAttributeSaysSo) {
    fixture f;
    t_timeobject *t = f.make("wait", TIME_FLAGS_FIXEDONLY);
    ASSERT_EQ(f.set("wait", {L(22050)}), 0);
    EXPECT_DOUBLE_EQ(time_getms(t), 500);
    EXPECT_EQ(f.get("wait"), "22050. samples");
    // Tempo-relative text is turned into milliseconds in a fixed-only value.
    ASSERT_EQ(f.set("wait", {S("2n")}), 0);
    EXPECT_EQ(f.get("wait"), "1000. ms");
    // Elsewhere a single number stays milliseconds.
    f.make("delay", 0);
    ASSERT_EQ(f.set("delay", {L(22050)}), 0);
    EXPECT_EQ(f.get("delay"), "22050. ms");
}

TEST(TimeValue, ThePositiveMinimumRefusesSmallerValues) {
    fixture f;
    t_timeobject *t = f.make("span", TIME_FLAGS_POSITIVE);
    atom minimum[] = {S("16n")};
    ASSERT_EQ(object_attr_setvalueof(t, gensym("positiveminimum"), 1, minimum), 0);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(t, gensym("positiveminimum"), &ac, &av), 0);
    EXPECT_EQ(fixture::text_of(ac, av), "16n");
    sysmem_freeptr(av);

    ASSERT_EQ(f.set("span", {S("8n")}), 0);
    EXPECT_NE(f.set("span", {S("32n")}), 0);
    EXPECT_EQ(f.get("span"), "8n notevalues");
    // Compared across units: 100 ms is less than a sixteenth (125 ms at 120).
    EXPECT_NE(f.set("span", {L(100), S("ms")}), 0);
    EXPECT_EQ(f.set("span", {L(125), S("ms")}), 0);
    // Negative values become 0, which the minimum then refuses.
    EXPECT_NE(f.set("span", {L(-5), S("ms")}), 0);
    EXPECT_DOUBLE_EQ(time_getms(t), 125);

    // A minimum that is not positive removes the minimum.
    atom zero[] = {L(0)};
    ASSERT_EQ(object_attr_setvalueof(t, gensym("positiveminimum"), 1, zero), 0);
    ac = 0;
    av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(t, gensym("positiveminimum"), &ac, &av), 0);
    EXPECT_EQ(fixture::text_of(ac, av), "0.");
    sysmem_freeptr(av);
    EXPECT_EQ(f.set("span", {S("32n")}), 0);
    EXPECT_EQ(f.set("span", {L(-5), S("ms")}), 0);
    EXPECT_DOUBLE_EQ(time_getms(t), 0);

    // Values without the flag take no minimum.
    t_timeobject *free_value = f.make("delay", 0);
    EXPECT_NE(object_attr_setvalueof(free_value, gensym("positiveminimum"), 1, minimum), 0);
}

TEST(TimeValue, CompanionAttributesReachTheirValue) {
    fixture f;
    t_timeobject *t = f.make("delay", TIME_FLAGS_USECLOCK | TIME_FLAGS_TIMETICK, as_method(on_tick));
    ASSERT_EQ(object_attr_setfloat(f.o, gensym("lookahead"), 12.5), 0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(f.o, gensym("lookahead")), 12.5);
    ASSERT_EQ(object_attr_setlong(f.o, gensym("defer"), 1), 0);
    EXPECT_EQ(object_attr_getlong(f.o, gensym("defer")), 1);
    ASSERT_EQ(object_attr_setsym(f.o, gensym("eventlist"), gensym("verse")), 0);
    EXPECT_EQ(object_attr_getsym(f.o, gensym("eventlist")), gensym("verse"));
    EXPECT_EQ(object_attr_getsym(f.o, gensym("transport")), gensym("internal"));
    // The defer value is handed to the callback.
    f.set("delay", {L(10), S("ms")});
    time_now(t, nullptr);
    f.run(kStart);
    EXPECT_EQ(f.o->ticked, 1);
    EXPECT_EQ(f.o->last_defer, 1);
    // An owner without time values has nothing for them.
    owner *bare = static_cast<owner *>(object_alloc(owner_class()));
    EXPECT_NE(object_attr_setfloat(bare, gensym("lookahead"), 1), 0);
    EXPECT_EQ(f.get("delay"), "10. ms");
    object_free(bare);
}

TEST(TimeValue, AListenedAttributeFollowsTheValueInMilliseconds) {
    fixture f;
    t_timeobject *t = f.make("delay", 0);
    f.set("delay", {L(40), S("ms")});
    time_listen(t, gensym("interval"));
    EXPECT_DOUBLE_EQ(f.o->interval, 40);
    f.set("delay", {S("8n")});
    EXPECT_DOUBLE_EQ(f.o->interval, 250);
    atom a[] = {L(4), S("hz")};
    time_setvalue(t, nullptr, 2, a);
    EXPECT_DOUBLE_EQ(f.o->interval, 250);
}

TEST(TimeValue, QuantizeAndTransportAttributesAreDisabledWhileTheUnitIsFixed) {
    qorclass *k = class_new("time_value_quantized_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
    class_time_addattr(k, "interval", "Interval", TIME_FLAGS_TRANSPORT);
    class_time_addattr(k, "quantize", "Quantize", TIME_FLAGS_TICKSONLY);
    class_register(gensym("nobox"), k);
    auto *o = static_cast<owner *>(object_alloc(k));
    t_timeobject *t = time_new(&o->ob, gensym("interval"), nullptr, 0);
    time_new(&o->ob, gensym("quantize"), nullptr, TIME_FLAGS_TICKSONLY);
    time_enable_attributes(t);
    EXPECT_EQ(object_attr_getdisabled(o, gensym("quantize")), 1);
    EXPECT_EQ(object_attr_getdisabled(o, gensym("transport")), 1);
    atom a[] = {S("4n")};
    time_setvalue(t, nullptr, 1, a);
    time_enable_attributes(t);
    EXPECT_EQ(object_attr_getdisabled(o, gensym("quantize")), 0);
    EXPECT_EQ(object_attr_getdisabled(o, gensym("transport")), 0);
    object_free(o);
}

// --- Scheduling in fixed units ------------------------------------------------------------------

TEST(TimeSchedule, AFixedValueFiresItsOwnersCallbackAfterItsMilliseconds) {
    fixture f;
    t_timeobject *t = f.make("delay", TIME_FLAGS_USECLOCK);
    f.set("delay", {L(250), S("ms")});
    time_schedule(t, nullptr);
    f.run(1249.5);
    EXPECT_EQ(f.o->fired, 0);
    f.run(1250);
    EXPECT_EQ(f.o->fired, 1);

    // Stopped before its time, it does not fire.
    time_schedule(t, nullptr);
    f.run(1400);
    time_stop(t);
    f.run(2000);
    EXPECT_EQ(f.o->fired, 1);

    // In hertz: one period.
    f.set("delay", {L(8), S("hz")});
    time_schedule(t, nullptr);
    f.run(2124);
    EXPECT_EQ(f.o->fired, 1);
    f.run(2125);
    EXPECT_EQ(f.o->fired, 2);
}

TEST(TimeSchedule, APermanentValueIsScheduledWhenSetUnlessItsOwnerSaysNo) {
    fixture f;
    f.make("delay", TIME_FLAGS_USECLOCK | TIME_FLAGS_PERMANENT | TIME_FLAGS_CHECKSCHEDULE);
    f.set("delay", {L(100), S("ms")});
    f.run(1100);
    EXPECT_EQ(f.o->fired, 1);
    f.o->allow = 0;
    f.set("delay", {L(100), S("ms")});
    f.run(1300);
    EXPECT_EQ(f.o->fired, 1);
}

TEST(TimeSchedule, ALimitedScheduleFiresAtMostOncePerInterval) {
    fixture f;
    t_timeobject *t = f.make("delay", TIME_FLAGS_USECLOCK | TIME_FLAGS_TIMETICK, as_method(on_tick));
    f.set("delay", {L(100), S("ms")});
    time_schedule_limit(t, nullptr);  // at once
    EXPECT_EQ(f.o->ticked, 1);
    EXPECT_DOUBLE_EQ(f.o->last_now, 1000);
    EXPECT_DOUBLE_EQ(f.o->last_next, 1100);
    f.run(1050);
    time_schedule_limit(t, nullptr);  // too early: waits for 1100
    time_schedule_limit(t, nullptr);  // already waiting: nothing more
    EXPECT_EQ(f.o->ticked, 1);
    f.run(1099);
    EXPECT_EQ(f.o->ticked, 1);
    f.run(1100);
    EXPECT_EQ(f.o->ticked, 2);
    f.run(1150);
    time_schedule_limit(t, nullptr);  // the tick set the next allowed time to 1200
    EXPECT_EQ(f.o->ticked, 2);
    f.run(1200);
    EXPECT_EQ(f.o->ticked, 3);
    f.run(1400);
    time_schedule_limit(t, nullptr);
    EXPECT_EQ(f.o->ticked, 4);
    // A resumed scheduler clears a wait that will never end.
    f.run(1410);
    time_schedule_limit(t, nullptr);
    time_stop(t);
    f.run(2000);
    EXPECT_EQ(f.o->ticked, 4);
    time_notify(t, nullptr, gensym("schedresumed"), nullptr, nullptr);
    time_schedule_limit(t, nullptr);
    EXPECT_EQ(f.o->ticked, 5);
}

namespace {

long g_callbacks = 0;
long g_free_on = 1;  // the callback that frees its owner
void free_owner_on_tick(owner *o, long, t_timeobject *, double, double) {
    if (++g_callbacks == g_free_on) object_free(o);
}

}  // namespace

// The owner frees itself from its value's callback (its time table, the value
// and the transport go with it), in both units and whether the value fires
// at once, after waiting for its next allowed time or simply when scheduled.
TEST(TimeSchedule, AnOwnerFreedFromItsValuesCallbackTakesTheValueAlong) {
    const struct {
        const char *what;
        std::vector<atom> value;
        bool limit, wait;
    } cases[] = {
        {"fixed, scheduled", {L(100), S("ms")}, false, false},
        {"tempo-relative, scheduled", {L(480), S("ticks")}, false, false},
        {"fixed, limited at once", {L(100), S("ms")}, true, false},
        {"fixed, limited after a wait", {L(100), S("ms")}, true, true},
        {"tempo-relative, limited after a wait", {L(480), S("ticks")}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_callbacks = 0;
        g_free_on = c.wait ? 2 : 1;
        fixture f;
        t_timeobject *t = f.make("delay", TIME_FLAGS_USECLOCK | TIME_FLAGS_TIMETICK, as_method(free_owner_on_tick));
        ASSERT_EQ(f.set("delay", c.value), 0);
        itm_resume(time_getitm(t));
        if (c.limit) {
            time_schedule_limit(t, nullptr);  // at once
            if (c.wait) {
                f.run(kStart + 10);
                time_schedule_limit(t, nullptr);  // waits for its next allowed time
            }
        } else {
            time_schedule(t, nullptr);
        }
        f.run(kStart + 1000);
        f.o = nullptr;  // gone with its callback
        EXPECT_EQ(g_callbacks, g_free_on);
    }
}

TEST(TimeSchedule, AValueWithAClockNameRunsOnThatSetclocksTime) {
    fixture f;
    atom args[] = {S("time_values_test_pass")};
    auto *setclock =
        static_cast<object *>(object_new_typed(gensym("box"), gensym("setclock"), 1, args));
    ASSERT_NE(setclock, nullptr);
    auto advance = [&](double to) {
        atom a = F(to);
        typedmess(setclock, gensym("float"), 1, &a);
    };
    t_timeobject *t = f.make("delay", TIME_FLAGS_USECLOCK);
    time_setclock(t, gensym("time_values_test_pass"));
    f.set("delay", {L(100), S("ms")});
    time_schedule(t, nullptr);
    f.run(kStart + 500);  // the scheduler's time does not move it
    EXPECT_EQ(f.o->fired, 0);
    advance(99);
    EXPECT_EQ(f.o->fired, 0);
    advance(100);
    EXPECT_EQ(f.o->fired, 1);

    // Moved from the scheduler to the setclock, and back, with what remains.
    time_setclock(t, nullptr);
    f.set("delay", {L(250), S("ms")});
    time_schedule(t, nullptr);  // at kStart + 750
    f.run(kStart + 600);
    time_setclock(t, gensym("time_values_test_pass"));  // 150 remain: at 250 of the setclock
    f.run(kStart + 2000);
    advance(249);
    EXPECT_EQ(f.o->fired, 1);
    time_setclock(t, nullptr);  // 1 remains: at kStart + 2001
    f.run(kStart + 2000.5);
    EXPECT_EQ(f.o->fired, 1);
    f.run(kStart + 2001);
    EXPECT_EQ(f.o->fired, 2);
    object_free(setclock);
}

TEST(TimeSchedule, MovingTheClockKeepsWhatRemainsOfTheDelay) {
    fixture f;
    t_timeobject *t = f.make("delay", TIME_FLAGS_USECLOCK);
    f.set("delay", {L(250), S("ms")});
    time_schedule(t, nullptr);
    f.run(1100);
    time_setclock(t, gensym("time_values_test_no_such_setclock"));
    f.run(1249);
    EXPECT_EQ(f.o->fired, 0);
    f.run(1250);
    EXPECT_EQ(f.o->fired, 1);
    // An unset clock stays unset.
    time_setclock(t, nullptr);
    f.run(3000);
    EXPECT_EQ(f.o->fired, 1);
}

// --- Scheduling on the transport ---------------------------------------------------------------

namespace {

// Puts the owner's stopped transport at a position.
void place(t_itm *transport, double ticks) { itm_seek(transport, 1, itm_getticks(transport), ticks); }

}  // namespace

TEST(TimeQuantize, SnapsBackJustAfterAGridPointAndForwardOtherwise) {
    fixture f;
    t_timeobject *t = f.make("grid", TIME_FLAGS_TICKSONLY);
    t_timeobject *q = f.make("span", TIME_FLAGS_TICKSONLY);
    t_itm *transport = time_getitm(t);
    const struct {
        double position;
        const char *delay, *quantize;
        double expected;
    } cases[] = {
        {100, "0", "4n", 380},    // a short delay snaps forward
        {100, "480", "4n", 380},  // ...and so does a late target
        {100, "240", "4n", 380},
        {500, "480", "4n", 460},  // 20 ticks after a grid point: back to it
        {700, "480", "4n", 260},  // 220 ticks after (0.46 of a step): back as well
        {0, "0", "4n", 0},        // on the grid already
        {0, "480", "4n", 480},
        {100, "960", "1n", 1820},
        {100, "240", "0", 240},   // no quantization
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " " + c.delay + " " + c.quantize);
        place(transport, c.position);
        ASSERT_DOUBLE_EQ(itm_getticks(transport), c.position);
        atom d[] = {S(c.delay)};
        d[0] = c.delay[0] >= '0' && c.delay[0] <= '9' ? L(std::atol(c.delay)) : d[0];
        time_setvalue(t, nullptr, 1, d);
        atom qa[] = {std::strchr(c.quantize, 'n') ? S(c.quantize) : L(std::atol(c.quantize))};
        time_setvalue(q, nullptr, 1, qa);
        EXPECT_DOUBLE_EQ(time_calcquantize(t, transport, q), c.expected);
    }
}

TEST(TimeSchedule, ATempoRelativeValueFiresOnItsOwnersTransport) {
    fixture f;
    t_timeobject *t = f.make("grid", TIME_FLAGS_TICKSONLY | TIME_FLAGS_USECLOCK);
    t_itm *transport = time_getitm(t);
    f.set("grid", {S("4n")});
    itm_resume(transport);
    time_schedule(t, nullptr);
    f.run(kStart + 499);
    EXPECT_EQ(f.o->fired, 0);
    f.run(kStart + 500);
    EXPECT_EQ(f.o->fired, 1);

    // At 60 beats per minute a quarter note takes a second.
    object_attr_setfloat(transport, gensym("tempo"), 60);
    time_schedule(t, nullptr);
    f.run(kStart + 1499);
    EXPECT_EQ(f.o->fired, 1);
    f.run(kStart + 1500);
    EXPECT_EQ(f.o->fired, 2);

    // Stopped, it does not fire.
    time_schedule(t, nullptr);
    time_stop(t);
    f.run(kStart + 4000);
    EXPECT_EQ(f.o->fired, 2);
    itm_pause(transport);
}

TEST(TimeSchedule, NowWithAQuantizeValueWaitsForTheGrid) {
    fixture f;
    t_timeobject *t = f.make("grid", TIME_FLAGS_TICKSONLY | TIME_FLAGS_USECLOCK);
    t_timeobject *q = f.make("span", TIME_FLAGS_TICKSONLY);
    t_itm *transport = time_getitm(t);
    atom quarter[] = {S("4n")};
    time_setvalue(q, nullptr, 1, quarter);
    place(transport, 100);
    itm_resume(transport);
    time_now(t, q);  // 380 ticks to the next quarter: 395.8 ms
    f.run(kStart + 395);
    EXPECT_EQ(f.o->fired, 0);
    f.run(kStart + 396);
    EXPECT_EQ(f.o->fired, 1);
    itm_pause(transport);
}

TEST(TimeSchedule, APermanentPositionFollowsATimeSignatureChange) {
    fixture f;
    t_timeobject *t = f.make("grid", TIME_FLAGS_TICKSONLY | TIME_FLAGS_USECLOCK | TIME_FLAGS_PERMANENT |
                                         TIME_FLAGS_POSITION);
    t_itm *transport = time_getitm(t);
    f.set("grid", {S("2.1.0")});  // scheduled as it is set: bar 2 in 4/4 is 1920 ticks
    EXPECT_DOUBLE_EQ(time_getticks(t), 1920);
    itm_settimesignature(transport, 3, 4);  // bar 2 now starts at 1440 ticks, 1500 ms
    EXPECT_DOUBLE_EQ(time_getticks(t), 1440);
    EXPECT_EQ(f.get("grid"), "2 1 0 bbu");
    itm_resume(transport);
    f.run(kStart + 1490);
    EXPECT_EQ(f.o->fired, 0);
    f.run(kStart + 1510);
    EXPECT_EQ(f.o->fired, 1);
    // A position the transport has passed is left alone.
    itm_settimesignature(transport, 4, 4);
    EXPECT_DOUBLE_EQ(time_getticks(t), 1440);
    itm_pause(transport);
}

TEST(TimeSchedule, ALimitedTempoRelativeScheduleWaitsForTheNextAllowedPosition) {
    fixture f;
    t_timeobject *t =
        f.make("grid", TIME_FLAGS_TICKSONLY | TIME_FLAGS_USECLOCK | TIME_FLAGS_TIMETICK, as_method(on_tick));
    t_itm *transport = time_getitm(t);
    f.set("grid", {S("4n")});
    itm_resume(transport);
    time_schedule_limit(t, nullptr);  // at once; the next may come at 480 ticks
    EXPECT_EQ(f.o->ticked, 1);
    EXPECT_DOUBLE_EQ(f.o->last_next, 480);
    f.run(kStart + 250);
    time_schedule_limit(t, nullptr);
    EXPECT_EQ(f.o->ticked, 1);
    f.run(kStart + 499);
    EXPECT_EQ(f.o->ticked, 1);
    f.run(kStart + 500);
    EXPECT_EQ(f.o->ticked, 2);
    // Gone back far behind the next allowed position: at once again.
    itm_pause(transport);
    place(transport, 0);
    time_schedule_limit(t, nullptr);
    EXPECT_EQ(f.o->ticked, 3);
}

TEST(TimeTransport, PhaseAndCounterFollowThePosition) {
    fixture f;
    t_timeobject *t = f.make("grid", TIME_FLAGS_TICKSONLY);
    t_timeobject *mark = f.make("span", TIME_FLAGS_TICKSONLY | TIME_FLAGS_POSITION);
    t_itm *transport = time_getitm(t);
    f.set("grid", {S("4n")});
    place(transport, 600);
    double phase = -1, slope = -1, ticks = -1;
    time_getphase(t, &phase, &slope, &ticks);
    EXPECT_DOUBLE_EQ(phase, 0.25);
    EXPECT_DOUBLE_EQ(slope, 0);  // stopped
    EXPECT_DOUBLE_EQ(ticks, 600);
    // One bar as bars.beats.units: the place within the bar.
    f.set("grid", {L(1), L(0), L(0), S("bbu")});
    time_getphase(t, &phase, &slope, &ticks);
    EXPECT_DOUBLE_EQ(phase, 600.0 / 1920.0);
    itm_resume(transport);
    time_getphase(t, &phase, &slope, &ticks);
    EXPECT_DOUBLE_EQ(slope, 1.0 / 88200.0);  // a bar is 2 s, 88200 samples at 44100
    itm_pause(transport);
    // Fixed units have no phase.
    t_timeobject *fixed = f.make("delay", 0);
    f.set("delay", {L(100), S("ms")});
    time_getphase(fixed, &phase, &slope, &ticks);
    EXPECT_DOUBLE_EQ(phase, 0.0);

    f.set("span", {S("2.1.0")});
    const struct {
        double position;
        long expected;
    } counter[] = {{0, 1}, {1919, 1}, {1920, 0}, {2000, -1}, {9000, -1}};
    for (const auto &c : counter) {
        place(transport, c.position);
        EXPECT_EQ(time_comparecounter(mark, transport), c.expected) << c.position;
    }
}

TEST(TimeTransport, AListenedAttributeFollowsTheTempo) {
    fixture f;
    t_timeobject *t = f.make("grid", TIME_FLAGS_TICKSONLY);
    f.set("grid", {S("4n")});
    time_listen(t, gensym("interval"));
    EXPECT_DOUBLE_EQ(f.o->interval, 500);
    object_attr_setfloat(time_getitm(t), gensym("tempo"), 240);
    EXPECT_DOUBLE_EQ(f.o->interval, 250);
}

TEST(TimeTransport, SwitchingTheTransportMovesEveryValueOfTheOwner) {
    fixture f;
    t_timeobject *t = f.make("grid", TIME_FLAGS_TICKSONLY | TIME_FLAGS_USECLOCK);
    f.make("delay", 0);
    t_itm *before = time_getitm(t);
    f.set("grid", {S("4n")});
    itm_resume(before);
    time_schedule(t, nullptr);

    atom name[] = {S("time_values_test_other")};
    ASSERT_EQ(object_attr_setvalueof(f.o, gensym("transport"), 1, name), 0);
    t_itm *after = time_getitm(t);
    EXPECT_NE(after, before);
    EXPECT_EQ(itm_getname(after), gensym("time_values_test_other"));
    EXPECT_EQ(object_attr_getsym(f.o, gensym("transport")), gensym("time_values_test_other"));
    EXPECT_EQ(f.o->rescheduled, 2);  // once for each value
    // Its event left the old transport.
    f.run(kStart + 1000);
    EXPECT_EQ(f.o->fired, 0);
    // On the new one it runs when that one runs.
    itm_resume(after);
    time_schedule(t, nullptr);
    f.run(kStart + 1500);
    EXPECT_EQ(f.o->fired, 1);
    itm_pause(after);
}
