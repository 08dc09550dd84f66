// The patcher animator's tasks at its ticks (its clock pinned by the test),
// the wiggle of a cord completed by the user, and value ramps on a scheduler
// of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "editor/cords/cord_animation.h"
#include "patcher_standins.h"
#include "qor/qor.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

// "an.client": records each "animate" as "progress" or "progress done".
struct client_object {
    // Kept as the first member: the pointer from object_alloc is cast to this struct, and `&x->ob`
    // is what the tests hand to the animator as the task's object.
    object ob;
    // Owned by the object. make_client allocates it and client_free deletes it, so a test may read
    // it only until the object is freed.
    std::vector<std::string> *calls;
};
// Ignores its second argument, the record a task can carry. "%g" drops trailing zeros, so 50 ms of
// a 100 ms task is recorded as "0.5" and the last call as "1 done".
void client_animate(client_object *x, void *, long done, double progress) {
    char text[64];
    std::snprintf(text, sizeof text, "%g%s", progress, done ? " done" : "");
    x->calls->push_back(text);
}
void client_free(client_object *x) { delete x->calls; }
// Makes each of the two classes on first use and keeps it for the rest of the program. The
// reference `c` picks which static is meant, so the assignment below fills the right cache and
// neither class is registered twice.
qorclass *client_class(bool animates) {
    static qorclass *with = nullptr, *without = nullptr;
    qorclass *&c = animates ? with : without;
    if (!c) {
        c = class_new(animates ? "an.client" : "an.mute", nullptr, as_method(client_free), sizeof(client_object),
                      nullptr, 0);
        // "an.mute" goes without the method, which gives the tests an object that the animator can
        // hold a task for but cannot animate.
        if (animates) class_addmethod(c, as_method(client_animate), "animate", ARG_DIRECT, 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}
// The caller owns the result. The tests put it in `others`, which TearDown frees.
client_object *make_client(bool animates = true) {
    auto *x = static_cast<client_object *>(object_alloc(client_class(animates)));
    x->calls = new std::vector<std::string>;
    return x;
}

// Calls the method through a function pointer of its exact type, so the time travels as a double
// and not as a pointer-sized argument.
void settime(object *animator, double ms) {
    direct<void (*)(object *, double)>(animator, "settime")(animator, ms);
}
void tick(object *animator) { object_method(animator, gensym("tick")); }
// The clock is moved before the tick, because the tick works out each task's share from the pinned
// time. The clock then stays there, so a task added afterwards starts at `ms`.
void tick_at(object *animator, double ms) {
    settime(animator, ms);
    tick(animator);
}

// Gives null both for a cord without a view and for one whose view has no animation. The record
// goes away when the animation ends, so tests fetch it again instead of keeping the pointer across
// the last tick.
t_jpatchline_animation *record_of(t_jpatchline *l) {
    return l->view ? static_cast<t_jpatchline_animation *>(l->view->animation) : nullptr;
}

// Gives each test a new patcher with one view and an animator whose clock stands at 1000 ms.
// Expected shares follow from that: a 100 ms task added at the start is at 0.5 when ticked at
// 1050.
class Animators : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_patcher_standins(); }
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        view = make_view(patcher);
        // What building the patcher and view has queued is run before the notes are cleared, so
        // that a test sees just the notes it causes itself.
        for (int i = 0; i < 5; ++i) sched_dequeue();
        notes_of(view).clear();
        animator = jpatcheranimator_get(patcher);
        ASSERT_NE(animator, nullptr);
        settime(animator, 1000);
        // Preferences outlive the fixture, so the value found here is put back in TearDown
        // whatever the test sets.
        wiggletime = preferences_getlong("wiggletime");
    }
    // Runs even when SetUp stopped at its assertion. The test's own objects go first, while the
    // view and patcher still exist.
    void TearDown() override {
        preferences_setlong("wiggletime", wiggletime);
        for (object *o : others) object_free(o);
        object_free(view);
        object_free(patcher);
    }
    // The view's notes of the channel (of the animator alone for the patcher's).
    std::vector<std::string> notes(const std::string &channel) {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the selector, which makes it a
        // prefix test. Notes on other channels are taken unfiltered.
        for (const view_note &n : notes_of(view))
            if (n.channel == channel &&
                (channel != "patchernotify" || n.selector.rfind("jpatcheranimator_", 0) == 0))
                out.push_back(n.selector);
        return out;
    }
    // A cord dragged from a box's outlet, its free end far below, completed
    // onto another box's inlet the way the user completes it (inside an
    // interface event) or not.
    t_jpatchline *dragged_cord(bool by_user, long *result = nullptr) {
        // Three arguments name the patcher, the source box and its outlet 0, but no destination,
        // so the cord starts with a free end. A finished cord takes five, as in the short-move
        // test below.
        t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
        t_jbox *b = make_newobj(patcher, "pt.pass", 10, 100);
        atom args[3] = {O(patcher), O(a), L(0)};
        auto *l = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, args));
        if (!l) return nullptr;
        jpatchline_insertsegment(l, 0, 200, 300);  // the free end, where the mouse let go
        // The event context has to be open while "completeconnection" runs, since that call is
        // where the cord decides whether to wiggle. It is closed straight after, so later steps of
        // the test do not count as the user's.
        if (by_user) eventcontext_begin(EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_MOUSE, 0, nullptr);
        const long r = static_cast<long>(
            reinterpret_cast<intptr_t>(object_method(l, gensym("completeconnection"), b, nullptr)));
        if (by_user) eventcontext_end();
        // Left unwritten when no cord could be made. Callers start it at -1, so such a failure
        // cannot pass for the 0 of a completed connection.
        if (result) *result = r;
        return l;
    }

    object *patcher = nullptr;
    object *view = nullptr;
    object *animator = nullptr;
    // Objects the test made and the fixture frees. An object that the test frees itself must not
    // be listed here.
    std::vector<object *> others;
    // The default matters only if SetUp stops before reading the preference, as TearDown writes
    // this value back in any case.
    t_atom_long wiggletime = 350;
};

// --- Tasks -------------------------------------------------------------------------------------

TEST_F(Animators, TasksRunByTheirElapsedShareAndOneRunIsAnnouncedOnce) {
    // The first task runs from 1000 to 1100 and the second from 1050 to 1150. At 1100 the first is
    // done while the second is at 0.5, at 1120 the second is at 0.7, and only at 1150 is nothing
    // left, which ends the run.
    client_object *a = make_client(), *b = make_client();
    others = {&a->ob, &b->ob};
    jpatcheranimator_addtask(animator, &a->ob, nullptr, 100);
    EXPECT_THAT(notes("patchernotify"), ElementsAre("jpatcheranimator_begin"));
    tick_at(animator, 1050);
    jpatcheranimator_addtask(animator, &b->ob, nullptr, 100);  // while the first runs
    tick_at(animator, 1100);
    tick_at(animator, 1120);
    EXPECT_THAT(notes("patchernotify"), ElementsAre("jpatcheranimator_begin")) << "no second begin";
    tick_at(animator, 1150);
    EXPECT_THAT(*a->calls, ElementsAre("0.5", "1 done"));
    EXPECT_THAT(*b->calls, ElementsAre("0.5", "0.7", "1 done"));
    EXPECT_THAT(notes("patchernotify"), ElementsAre("jpatcheranimator_begin", "jpatcheranimator_end"));
    // A tick with nothing left announces nothing more; a new task a new run.
    tick_at(animator, 1200);
    jpatcheranimator_addtask(animator, &a->ob, nullptr, 10);
    EXPECT_THAT(notes("patchernotify"),
                ElementsAre("jpatcheranimator_begin", "jpatcheranimator_end", "jpatcheranimator_begin"));
}

TEST_F(Animators, ATaskStartingInTheFutureFinishesAtOnceAndOneWithoutAnimateIsDropped) {
    client_object *a = make_client(), *mute = make_client(false);
    others = {&a->ob, &mute->ob};
    jpatcheranimator_addtask(animator, &a->ob, nullptr, 500);
    jpatcheranimator_addtask(animator, &mute->ob, nullptr, 500);
    // Both tasks started at 1000, so the elapsed time is now -100 ms. The task is finished with a
    // full share instead of being called with -0.2 or left waiting, and the end note shows that
    // the mute one does not keep the run open.
    tick_at(animator, 900);  // the clock went back
    EXPECT_THAT(*a->calls, ElementsAre("1 done"));
    EXPECT_THAT(notes("patchernotify"), ElementsAre("jpatcheranimator_begin", "jpatcheranimator_end"));
}

TEST_F(Animators, ACordThatGoesTakesItsTaskWithIt) {
    client_object *a = make_client();
    others = {&a->ob};
    t_jpatchline *l = dragged_cord(false);
    ASSERT_NE(l, nullptr);
    jpatcheranimator_addtask(animator, &a->ob, nullptr, 100);
    // Zeroed memory, so the flags and positions in the record start at 0. It is tied to the cord's
    // view as well as passed to the task; once the cord is freed the test must not read it again.
    auto *record = reinterpret_cast<t_jpatchline_animation *>(sysmem_newptrclear(sizeof(t_jpatchline_animation)));
    jpatchline_view(l)->animation = record;
    jpatcheranimator_addtask(animator, &l->ob, record, 100);
    object_free(l);
    // The remaining task is 10 ms into its 100, hence "0.1". The tick at 1200 finishes it, and the
    // run ends even though the cord's own task never completed.
    tick_at(animator, 1010);
    EXPECT_THAT(*a->calls, ElementsAre("0.1"));
    tick_at(animator, 1200);
    EXPECT_THAT(notes("patchernotify"), ElementsAre("jpatcheranimator_begin", "jpatcheranimator_end"));
}

// --- The wiggle --------------------------------------------------------------------------------

TEST_F(Animators, WithoutAWiggleTimeOrOutsideAUserEventACordIsPluggedInWithoutAnimation) {
    // The two halves each take away one condition: here the user completes the cord but the wiggle
    // time is 0, below the time is set but no user event is open.
    preferences_setlong("wiggletime", 0);
    long result = -1;
    t_jpatchline *l = dragged_cord(true, &result);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(l->connected);
    EXPECT_EQ(record_of(l), nullptr);

    preferences_setlong("wiggletime", 350);
    l = dragged_cord(false, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(record_of(l), nullptr) << "a script or a load completes it";
    EXPECT_TRUE(notes("patchernotify").empty());
}

TEST_F(Animators, ACordCompletedByTheUserWigglesForTheWiggleTimeAndIsPluggedInOnce) {
    // With 200 ms from 1000, the tick at 1100 falls exactly half way and the one at 1250 is past
    // the end.
    preferences_setlong("wiggletime", 200);
    long result = -1;
    t_jpatchline *l = dragged_cord(true, &result);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(l->connected);
    t_jpatchline_animation *record = record_of(l);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->endanimates, 1) << "the inlet end was the free one";
    EXPECT_EQ(record->startanimates, 0);
    EXPECT_DOUBLE_EQ(record->oldx, 200);
    EXPECT_DOUBLE_EQ(record->oldy, 300);
    EXPECT_DOUBLE_EQ(record->split, 0.25) << "the end travelled far";
    EXPECT_EQ(record->fadeout, 0);
    EXPECT_EQ(jpatchline_get_nummidpoints(l), 0) << "the trail point went";
    // Counts in the notes present when it is called. Clearing them before the ticks therefore
    // makes the second count cover the wiggle alone.
    auto connections = [this] {
        std::vector<std::string> lines = notes("linenotify");
        return std::count(lines.begin(), lines.end(), "lineconnected");
    };
    EXPECT_EQ(connections(), 1);

    notes_of(view).clear();
    tick_at(animator, 1100);
    EXPECT_DOUBLE_EQ(record->progress, 0.5);
    EXPECT_THAT(notes("linenotify"), ElementsAre("linechanged")) << "drawn anew at each tick";
    // `record` is not to be used after this tick, which ends the animation and detaches it from
    // the view.
    tick_at(animator, 1250);
    EXPECT_EQ(record_of(l), nullptr) << "the animation ended";
    EXPECT_TRUE(l->connected);
    EXPECT_THAT(notes("patchernotify"), ElementsAre("jpatcheranimator_end"));
    EXPECT_EQ(connections(), 0) << "plugged in once, before the wiggle";
}

TEST_F(Animators, ACordDeletedDuringItsWiggleIsNotTouchedAfterwards) {
    preferences_setlong("wiggletime", 300);
    // Both wiggles run from 1000 to 1300, so the first cord is freed a third of the way through
    // while its task is still pending.
    t_jpatchline *first = dragged_cord(true);
    t_jpatchline *second = dragged_cord(true);
    ASSERT_TRUE(first && second);
    EXPECT_THAT(notes("patchernotify"), ElementsAre("jpatcheranimator_begin")) << "one run for both";
    tick_at(animator, 1100);
    object_free(first);
    notes_of(view).clear();
    tick_at(animator, 1200);
    for (const view_note &n : notes_of(view))
        if (n.channel == "linenotify") {
            EXPECT_EQ(n.changed, &second->ob) << n.selector;
        }
    tick_at(animator, 1300);
    EXPECT_EQ(record_of(second), nullptr);
    EXPECT_THAT(notes("patchernotify"), ElementsAre("jpatcheranimator_end"));
}

TEST_F(Animators, AShortMoveOnlyWigglesAndANewWiggleReplacesTheRunningOne) {
    preferences_setlong("wiggletime", 100);
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 100);
    atom args[3] = {O(patcher), O(a), L(0)};
    auto *l = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, args));
    ASSERT_NE(l, nullptr);
    // The free end let go within 10 units of the inlet.
    double x = 0, y = 0;
    // A second, fully connected cord serves only to find where a cord's end sits on the inlet. It
    // is freed again before the cord under test is completed.
    atom ends[5] = {O(patcher), O(a), L(0), O(b), L(0)};
    auto *probe = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, ends));
    ASSERT_NE(probe, nullptr);
    jpatchline_getendpoint(probe, &x, &y);
    object_free(probe);
    // Offsets of 3 and 4 put the free end 5 units from the inlet, within the 10 that count as a
    // short move, so the split is 0 and not the 0.25 of the long drag.
    jpatchline_insertsegment(l, 0, x + 3, y - 4);
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_MOUSE, 0, nullptr);
    object_method(l, gensym("completeconnection"), b, nullptr);
    eventcontext_end();
    t_jpatchline_animation *record = record_of(l);
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->split, 0.0);
    // Cancelling stops it: no record, no task.
    object_method(l, gensym("cancelanimations"));
    EXPECT_EQ(record_of(l), nullptr);
    // At 1050 the 100 ms wiggle would be only half done. That the end has been announced by now
    // shows the task went with the cancelling.
    tick_at(animator, 1050);
    EXPECT_THAT(notes("patchernotify"), ElementsAre("jpatcheranimator_begin", "jpatcheranimator_end"));
}

// --- Curved cords -----------------------------------------------------------------------------

TEST_F(Animators, SwitchingCurvedCordsRedrawsEveryCordButNotWhileStartingUpOrToTheSameValue) {
    const t_atom_long before = preferences_getlong("patchline_curved");
    t_jpatchline *l = dragged_cord(false);
    ASSERT_NE(l, nullptr);
    // Runs the queues for a few rounds first, since the redraw may not come inside the preference
    // call. It clears the notes as it leaves, so each call answers only for what happened since
    // the one before.
    auto redrawn = [this, l] {
        for (int i = 0; i < 3; ++i) {
            sysqelem_dequeue();
            sched_dequeue();
        }
        bool told = false;
        for (const view_note &n : notes_of(view))
            told |= n.channel == "linenotify" && n.selector == "linechanged" && n.changed == &l->ob;
        notes_of(view).clear();
        return told;
    };
    notes_of(view).clear();
    // Switches to the opposite of whatever was set, so that the value really changes on any
    // machine's preferences.
    preferences_setlong("patchline_curved", before ? 0 : 1);
    EXPECT_EQ(preferences_getlong("patchline_curved"), before ? 0 : 1);
    EXPECT_TRUE(redrawn());
    preferences_setlong("patchline_curved", before ? 0 : 1);
    EXPECT_FALSE(redrawn()) << "the same value";
    // This is a real change of value, unlike the one before it, so only the start-up context can
    // account for the missing redraw. It also puts the preference back as the test found it.
    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
    preferences_setlong("patchline_curved", before);
    eventcontext_end();
    EXPECT_EQ(preferences_getlong("patchline_curved"), before);
    EXPECT_FALSE(redrawn()) << "while starting up";
}

// --- Value ramps -------------------------------------------------------------------------------

// "rp.target": records the numbers it is sent.
struct target_object {
    object ob;
    std::vector<std::string> *got;
};
// The message name is recorded with the number, so a ramp that sent "float 3" where "int 3" was
// asked for would fail.
void target_int(target_object *x, t_atom_long n) { x->got->push_back("int " + std::to_string(n)); }
void target_float(target_object *x, double f) {
    char text[64];
    std::snprintf(text, sizeof text, "float %g", f);
    x->got->push_back(text);
}
void target_free(target_object *x) { delete x->got; }
qorclass *target_class() {
    // The lambda runs once, on the first call, so the class is registered a single time however
    // many targets are made.
    static qorclass *c = [] {
        qorclass *k = class_new("rp.target", nullptr, as_method(target_free), sizeof(target_object), nullptr, 0);
        class_addmethod(k, as_method(target_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(target_float), "float", ARG_FLOAT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Each test has its own scheduler, and time moves on it only as the test runs it. The ramps can
// thus be checked to the millisecond without waiting.
struct Ramps : ::testing::Test {
    void *scheduler = scheduler_new(nullptr, nullptr, nullptr);
    target_object *target = nullptr;
    void SetUp() override {
        scheduler_is_run_by_pluginterface(scheduler);
        scheduler_settime(scheduler, 1000);
        target = static_cast<target_object *>(object_alloc(target_class()));
        target->got = new std::vector<std::string>;
        // The ramp's clock runs on the owner's scheduler.
        object_obex_storeflags(&target->ob, gensym("#S"), static_cast<object *>(scheduler), OWNFLAG_KEEP);
    }
    void TearDown() override {
        for (int i = 0; i < 5; ++i) sched_dequeue();  // the ramps free themselves
        object_free(target);
        object_free(scheduler);
    }
    // Runs one ramp to its end and returns a copy of what the target got, so the clearing in the
    // next call does not touch it. The extra 1000 ms leave room for the first value's delay and
    // the last step, and the clock is then set back so the next ramp also starts at 1000.
    std::vector<std::string> ramp(const char *selector, double start, double end, double duration) {
        target->got->clear();
        EXPECT_NE(simpline_new(&target->ob, &target->ob, gensym(selector), start, end, duration), nullptr);
        scheduler_run(scheduler, 1000 + duration + 1000);
        scheduler_settime(scheduler, 1000);
        return *target->got;
    }
};

TEST_F(Ramps, ARampStepsEvery50MsAndEndsOnItsEndValue) {
    // Each step is 50/125 of the way, or 0.4. The fourth value would be 1.2 and is held to the end
    // value 1.
    EXPECT_THAT(ramp("float", 0, 1, 125), ElementsAre("float 0", "float 0.4", "float 0.8", "float 1"));
    EXPECT_THAT(ramp("float", 10, 0, 100), ElementsAre("float 10", "float 5", "float 0"));
    // 500 ms hold ten steps of 50, each worth 1, which with the start value makes eleven numbers.
    EXPECT_THAT(ramp("int", 0, 10, 500), ElementsAre("int 0", "int 1", "int 2", "int 3", "int 4", "int 5", "int 6",
                                                     "int 7", "int 8", "int 9", "int 10"));
    EXPECT_THAT(ramp("float", 3, 3, 100), ElementsAre("float 3")) << "nowhere to go";
    EXPECT_THAT(ramp("float", 0, 2, 0), ElementsAre("float 0", "float 2")) << "no time";
    EXPECT_THAT(ramp("float", 0, 2, -50), ElementsAre("float 0", "float 2")) << "negative time";
}

TEST_F(Ramps, TheFirstValueGoesAfter1MsAndTheNextEvery50) {
    target->got->clear();
    simpline_new(&target->ob, &target->ob, gensym("float"), 0, 1, 125);
    // Half a millisecond short of the first value, which is due at 1001.
    scheduler_run(scheduler, 1000.5);
    EXPECT_TRUE(target->got->empty());
    scheduler_run(scheduler, 1001);
    EXPECT_THAT(*target->got, ElementsAre("float 0"));
    scheduler_run(scheduler, 1050);
    EXPECT_EQ(target->got->size(), 1u);
    scheduler_run(scheduler, 1051);
    EXPECT_EQ(target->got->size(), 2u);
    // The values fall at 1001, 1051, 1101 and 1151. Running on to 5000 shows that nothing follows
    // the fourth.
    scheduler_run(scheduler, 5000);
    EXPECT_EQ(target->got->size(), 4u);
}

TEST_F(Ramps, ARampToOrFromNotANumberEnds) {
    // Comparisons with NaN are false, so a ramp that stopped only on reaching its end would never
    // stop. Exactly one value shows that it gives up at once.
    EXPECT_EQ(ramp("float", 0, NAN, 100).size(), 1u);
    // Just the last value is compared, because the text printed for a NaN start can differ between
    // platforms.
    EXPECT_THAT(ramp("float", NAN, 4, 100).back(), "float 4");
}

}  // namespace
