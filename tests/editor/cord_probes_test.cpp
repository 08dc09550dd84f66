// The probes of a patch cord: the dashes of a probed signal cord, the value
// and channel count asked of the source by its outlet's type, the last
// message an outlet cached (never one older than the cord), the wiretap the
// cord owns, and an outlet caching messages on a scheduler thread while the
// main thread reads them and starts and stops the probe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "wiretap_standin.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

// "pr.sig": takes signals, has one signal outlet; answers the signal probes. Its value probe
// reports `value` (an error when `fail`), its channel probe `channels`.
struct sig_object {
    // The object header comes first, so a pointer to the whole record also serves as a pointer to
    // the object; sig_of and object_alloc's cast rely on that.
    object ob;
    void *out;
    long started, ended;  // probes started and ended, by the last ordinal
    // Overwritten by both the start and the end handler, so it holds the ordinal of whichever ran
    // last.
    long ordinal;
    long channels;
    double value;
    bool fail;
};

// 42 is merely easy to recognise: the test checks that the cord passes this return value back
// through its out parameter.
long sig_startprobe(sig_object *x, long ordinal) {
    ++x->started;
    x->ordinal = ordinal;
    return 42;
}
long sig_endprobe(sig_object *x, long ordinal) {
    ++x->ended;
    x->ordinal = ordinal;
    return 0;
}
// Hands out a list and a count of 1 even when it reports an error. A cord that went by the count
// alone would pass the failed value on, and the test would catch it.
void sig_probevalue(sig_object *x, long, long, long *err, long *count, atom **list) {
    *list = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
    atom_setfloat(*list, x->value);
    *count = 1;
    *err = x->fail ? 1 : 0;
}
// An answer of 0 does not settle the count: the cord then looks for "multichanneloutputs", and
// takes 1 when there is no such method.
void sig_probechannels(sig_object *x, long, long *count) { *count = x->channels; }
// 4 differs from each answer the test gives the channel probe, so the result shows which method
// supplied it.
long sig_multichanneloutputs(sig_object *, long) { return 4; }

// Declared ahead because the need is circular: the class getters take these constructors as
// arguments, and the constructors allocate from the class the getters return.
void *sig_new(symbol *, long, atom *);
void *mc_new(symbol *, long, atom *);

// Builds and registers a class under the given name. The two classes made here differ only in
// name, constructor and the extra "multichanneloutputs" method, so a different channel count
// between them can come only from that method.
qorclass *sig_class(const char *name, method maker, bool multichannel) {
    qorclass *k = class_new(name, maker, nullptr, sizeof(sig_object), nullptr, ARG_ATOMS, 0);
    class_addmethod(k, as_method(+[](sig_object *, t_atom_long) {}), "int", ARG_LONG, 0);
    class_addmethod(k, as_method(+[](sig_object *) {}), "signal", ARG_NONE, 0);
    // The probe methods are bound as ARG_DIRECT: they take plain C arguments, some of them
    // pointers to results, and not a list of atoms.
    class_addmethod(k, as_method(sig_startprobe), "signal_startprobe", ARG_DIRECT, 0);
    class_addmethod(k, as_method(sig_endprobe), "signal_endprobe", ARG_DIRECT, 0);
    class_addmethod(k, as_method(sig_probevalue), "signal_probevalue", ARG_DIRECT, 0);
    class_addmethod(k, as_method(sig_probechannels), "signal_probechannels", ARG_DIRECT, 0);
    if (multichannel) class_addmethod(k, as_method(sig_multichanneloutputs), "multichanneloutputs", ARG_DIRECT, 0);
    class_register(gensym("box"), k);
    return k;
}
qorclass *plain_sig_class() {
    // A function's static is initialised once, at the first call, so the class is registered a
    // single time however many objects are made from it.
    static qorclass *c = sig_class("pr.sig", as_method(sig_new), false);
    return c;
}
qorclass *mc_sig_class() {
    static qorclass *c = sig_class("pr.mcsig", as_method(mc_new), true);
    return c;
}
void *sig_new(symbol *, long, atom *) {
    // The counters and settings are not set here; the tests count on them starting at 0, for
    // instance when they expect no ended probe before the first start.
    auto *x = static_cast<sig_object *>(object_alloc(plain_sig_class()));
    // The type "signal" given to this outlet is what makes a cord from it a signal cord. It is the
    // only outlet, hence number 0 in the calls to connect.
    x->out = outlet_new(x, "signal");
    return x;
}
void *mc_new(symbol *, long, atom *) {
    auto *x = static_cast<sig_object *>(object_alloc(mc_sig_class()));
    x->out = outlet_new(x, "signal");
    return x;
}

// Valid only for a box that holds one of the two classes above. The object of a "pt.pass" box has
// another layout, so the channel test leaves those boxes out before calling this.
sig_object *sig_of(t_jbox *b) { return reinterpret_cast<sig_object *>(jbox_getobject(b)); }

using showprobe_fn = void (*)(t_jpatchline *, char *, double);
using exitprobe_fn = void (*)(t_jpatchline *, char *);

// The phase the signal painters march their dashes by (kept in the cord
// view's record).
long phase_of(t_jpatchline *l) { return l->view ? l->view->viewbyte2 : 0; }

// Gives each test its own patcher with one view on it, and records emptied beforehand, so that the
// notes and wiretap calls a test reads come from its own actions.
class Probes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_standins();
        install_wiretap_standin();
        // Calling the getters registers both classes before any test makes a box by their names.
        plain_sig_class();
        mc_sig_class();
    }
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        view = make_view(patcher);
        // Queued work runs first and the records are emptied after it; the other way round, a late
        // notice could land among the notes of the new test. Several passes leave room for work
        // that queues more work.
        for (int i = 0; i < 5; ++i) sched_dequeue();
        notes_of(view).clear();
        wiretap_calls().clear();
    }
    void TearDown() override {
        // The view was made on the patcher, so it goes first.
        object_free(view);
        object_free(patcher);
    }
    // Returns the selectors on the "linenotify" channel in order and then drops all notes, those
    // of other channels too. Each call therefore reports only what came since the last one, and a
    // call whose result is ignored just clears the record.
    std::vector<std::string> line_notes() {
        std::vector<std::string> out;
        for (const view_note &n : notes_of(view))
            if (n.channel == "linenotify") out.push_back(n.selector);
        notes_of(view).clear();
        return out;
    }
    // A cord from a fresh box of the class to a fresh box of the same class.
    t_jpatchline *cord_from(const char *cls, t_jbox **source = nullptr) {
        t_jbox *a = make_newobj(patcher, cls, 10, 10);
        t_jbox *b = make_newobj(patcher, cls, 10, 100);
        // Null when either box could not be made, which the tests catch with ASSERT_NE before they
        // use the cord.
        if (!a || !b) return nullptr;
        if (source) *source = a;
        return connect(patcher, a, 0, b, 0);
    }
    void showprobe(t_jpatchline *l, char *redraw, double value) {
        // The method is called through its exact function type, so that the value arrives as a
        // double and not as a pointer-sized argument.
        direct<showprobe_fn>(&l->ob, "showprobe")(l, redraw, value);
    }

    object *patcher = nullptr;
    object *view = nullptr;
};

// --- The probe ---------------------------------------------------------------------------------

TEST_F(Probes, ASteadyNonZeroValueMarchesTheDashesThroughAll32PhasesRedrawingEachTime) {
    t_jpatchline *l = cord_from("pr.sig");
    ASSERT_NE(l, nullptr);
    std::vector<long> phases;
    for (int i = 0; i < 33; ++i) {
        // Reset for each value, so a 1 must have been written by this very call and not left from
        // the one before.
        char redraw = 0;
        showprobe(l, &redraw, 0.25);
        EXPECT_EQ(redraw, 1) << i;
        phases.push_back(phase_of(l));
    }
    // The phase moves before it is read: the first value gives 1, the 32nd gives 32 % 32 = 0, and
    // the 33rd gives 1 again, which shows the wrap.
    for (long i = 0; i < 33; ++i) EXPECT_EQ(phases[static_cast<size_t>(i)], (i + 1) % 32);
}

TEST_F(Probes, AZeroValueHoldsThePhaseAndRedrawsOnlyAtPhaseZero) {
    t_jpatchline *l = cord_from("pr.sig");
    ASSERT_NE(l, nullptr);
    char redraw = 0;
    showprobe(l, &redraw, 0.0);
    EXPECT_EQ(redraw, 1) << "phase 0";
    // Five values that are not zero carry the phase from 0 to 5. They are negative to show that
    // only being different from zero counts, not the sign.
    for (int i = 0; i < 5; ++i) showprobe(l, &redraw, -1.0);
    ASSERT_EQ(phase_of(l), 5);
    // The earlier calls left a 1 here, which would hide whether the next call asks for a redraw.
    redraw = 0;
    showprobe(l, &redraw, 0.0);
    EXPECT_EQ(phase_of(l), 5);
    EXPECT_EQ(redraw, 0);
    // Leaving the probe brings the dashes back to their rest.
    redraw = 0;
    direct<exitprobe_fn>(&l->ob, "exitprobe")(l, &redraw);
    EXPECT_EQ(phase_of(l), 0);
    EXPECT_EQ(redraw, 1);
}

TEST_F(Probes, AControlCordIgnoresShowprobeAndExitprobe) {
    t_jpatchline *l = cord_from("pt.pass");
    ASSERT_NE(l, nullptr);
    // 7 is neither of the values the probe writes, so any write at all would show.
    char redraw = 7;
    showprobe(l, &redraw, 1.0);
    direct<exitprobe_fn>(&l->ob, "exitprobe")(l, &redraw);
    EXPECT_EQ(redraw, 7) << "left untouched";
    EXPECT_EQ(phase_of(l), 0);
}

TEST_F(Probes, TheSourceIsAskedByItsOutletTypeAndEndprobeFollowsOnlyAStart) {
    t_jbox *source = nullptr;
    t_jpatchline *l = cord_from("pr.sig", &source);
    ASSERT_NE(l, nullptr);
    sig_object *x = sig_of(source);
    // An end without a start must not reach the source, or its count of ended probes would run
    // ahead of the started ones.
    object_method(l, gensym("endprobe"));
    EXPECT_EQ(x->ended, 0) << "no probe was started";
    long answer = -1;
    object_method(l, gensym("startprobe"), &answer);
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(x->started, 1);
    x->value = 0.75;
    long count = -1;
    atom *list = nullptr;
    object_method(l, gensym("getprobevalue"), nullptr, &count, &list);
    ASSERT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(atom_getfloat(list), 0.75);
    // The list belongs to the caller once the cord has handed it over.
    sysmem_freeptr(list);
    x->fail = true;
    // Both out parameters still hold the previous answer, a count of 1 and a pointer already
    // freed. The cord has to overwrite them with 0 and null, or the caller would read stale
    // memory.
    object_method(l, gensym("getprobevalue"), nullptr, &count, &list);
    EXPECT_EQ(count, 0) << "the source reported an error";
    EXPECT_EQ(list, nullptr);
    object_method(l, gensym("endprobe"));
    // The second end finds no running probe and is dropped, so the source counts one end in all.
    object_method(l, gensym("endprobe"));
    EXPECT_EQ(x->ended, 1) << "one end for one start";
    EXPECT_EQ(x->ordinal, 0);

    // A control outlet's object has no such methods: 0, and nothing.
    t_jpatchline *plain = cord_from("pt.pass");
    answer = -1;
    object_method(plain, gensym("startprobe"), &answer);
    EXPECT_EQ(answer, 0);
    // Starts at -1 so that the 0 expected below must have been written by the cord.
    count = -1;
    object_method(plain, gensym("getprobevalue"), nullptr, &count, &list);
    EXPECT_EQ(count, 0);
}

TEST_F(Probes, TheChannelCountComesFromTheProbeThenTheMultichannelOutputsAndIsNever0) {
    const struct {
        const char *cls;
        // What the channel probe replies, and below it what the cord's "channels" attribute must
        // then read.
        long answered;
        long channels;
    } cases[] = {
        {"pr.sig", 0, 1},    // 0 and no "multichanneloutputs"
        {"pr.sig", 3, 3},    // the probe's answer
        {"pr.mcsig", 0, 4},  // 0, then "multichanneloutputs"
        {"pr.mcsig", 2, 2},
        {"pt.pass", 0, 1},   // no probe method: the preset count
    };
    for (const auto &k : cases) {
        t_jbox *source = nullptr;
        t_jpatchline *l = cord_from(k.cls, &source);
        ASSERT_NE(l, nullptr) << k.cls;
        // Set after the cord is connected, so an expected 3 can be read only if the cord asks its
        // source when the attribute is read and not once when it is made. The name check keeps
        // sig_of away from a "pt.pass" object.
        if (std::string(k.cls) != "pt.pass") sig_of(source)->channels = k.answered;
        EXPECT_EQ(object_attr_getlong(l, gensym("channels")), k.channels) << k.cls << " " << k.answered;
    }
}

// --- Event probes ------------------------------------------------------------------------------

struct event_data {
    // The starting values differ from what the cord writes for an empty cache (count 0, result 0),
    // so a call that wrote nothing would not pass for an empty answer.
    symbol *selector = nullptr;
    long count = -1;
    std::vector<double> values;
    long result = -1;
};

event_data getdata(t_jpatchline *l) {
    event_data d;
    atom *list = nullptr;
    // The method's result comes back as a pointer and is turned into a number; it is nonzero when
    // the cached message was cut short.
    d.result = static_cast<long>(reinterpret_cast<intptr_t>(
        object_method(l, gensym("eventprobe_getdata"), &d.selector, &d.count, &list)));
    // Integers are read as floats too, so one vector serves mixed lists. A count of 0 or -1 skips
    // the loop, and the null list is not touched.
    for (long i = 0; i < d.count; ++i) d.values.push_back(atom_getfloat(list + i));
    if (list) sysmem_freeptr(list);  // the caller's
    return d;
}

TEST_F(Probes, ACordNeverShowsAMessageSentBeforeItWasMade) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 100);
    t_jbox *c = make_newobj(patcher, "pt.pass", 100, 100);
    t_jpatchline *first = connect(patcher, a, 0, b, 0);
    ASSERT_NE(first, nullptr);
    atom msg[3] = {L(1), F(2.5), L(3)};
    // The cache sits on the outlet, which both cords from this box share. What the later cord may
    // show is therefore decided by when the cord was made, not by a cache of its own.
    outlet_cache(first->outlet, gensym("list"), 3, msg);
    t_jpatchline *later = connect(patcher, a, 0, c, 0);
    ASSERT_NE(later, nullptr);

    event_data seen = getdata(later);
    EXPECT_EQ(seen.selector, nullptr);
    EXPECT_EQ(seen.count, 0);
    EXPECT_EQ(seen.result, 0);
    seen = getdata(first);
    EXPECT_EQ(seen.selector, gensym("list"));
    EXPECT_THAT(seen.values, ElementsAre(1.0, 2.5, 3.0));

    // A message after the later cord was made reaches both; one longer than
    // the cache keeps is cut, and said to be.
    std::vector<atom> many(12, L(9));
    // Of the 12 atoms the cache keeps 10; the nonzero result is the only sign to the reader that 2
    // are gone.
    outlet_cache(first->outlet, gensym("list"), 12, many.data());
    seen = getdata(later);
    EXPECT_EQ(seen.count, 10);
    EXPECT_NE(seen.result, 0) << "cut";
    // Clearing through one cord empties the shared cache, so the other cord sees nothing either.
    object_method(later, gensym("eventprobe_cleardata"));
    seen = getdata(first);
    EXPECT_EQ(seen.selector, nullptr);
    EXPECT_EQ(seen.count, 0);
}

TEST_F(Probes, AProbedOutletTellsTheViewsOfEachMessageUntilTheProbeStopsOrTheCordGoes) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 100);
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    // Kept apart because the outlet is still used after the cord has been unplugged and freed.
    void *outlet = l->outlet;
    // Drops the notes that making the cord may have caused, so the next check sees only those from
    // the message.
    line_notes();
    atom one = L(1);
    outlet_cache(outlet, gensym("int"), 1, &one);
    EXPECT_TRUE(line_notes().empty()) << "not probed";
    object_method(l, gensym("eventprobe_start"));
    outlet_cache(outlet, gensym("int"), 1, &one);
    // No sched_dequeue comes before this check: a message cached on the main thread must reach the
    // views at once.
    EXPECT_THAT(line_notes(), ElementsAre("watchpoint_gotmessage"));
    object_method(l, gensym("eventprobe_stop"));
    outlet_cache(outlet, gensym("int"), 1, &one);
    EXPECT_TRUE(line_notes().empty());

    // A probing cord that goes (unplugged first, so that it no longer
    // names its outlet) is never told again.
    object_method(l, gensym("eventprobe_start"));
    jpatchline_unplug(l);
    object_free(l);
    // Clears whatever the cord's own removal told the views, leaving only what the next message
    // could cause.
    line_notes();
    outlet_cache(outlet, gensym("int"), 1, &one);
    EXPECT_TRUE(line_notes().empty());
}

// The scheduler thread caches what an outlet sends and tells the probing
// cord while the main thread reads the cache and starts and stops probing;
// the cord goes while the thread still sends.
TEST_F(Probes, AnOutletCachingOnASchedulerThreadWhileTheMainThreadReadsAndStopsTheProbe) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 100);
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    void *outlet = l->outlet;
    // As the scheduler sends: holding the lock under which cords are
    // plugged and unplugged.
    auto wiring = static_cast<t_systhread_mutex>(scheduler_get_timer_critical(scheduler_fromobject(jbox_getobject(a))));
    ASSERT_NE(wiring, nullptr);
    // Both variables are used by the two threads without the wiring lock, so they have to be
    // atomic.
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread scheduler([&] {
        for (long i = 0; !stop.load(); ++i) {
            // Message i holds 1 + i % 3 consecutive numbers from i on: i = 4 sends the two atoms 4
            // and 5. A reader can thus tell from the values alone whether two messages were mixed.
            atom msg[3] = {L(i), L(i + 1), L(i + 2)};
            // Held for one message at a time, which leaves gaps in which the main thread can free
            // the cord.
            systhread_mutex_lock(wiring);
            outlet_cache(outlet, gensym("list"), 1 + i % 3, msg);
            systhread_mutex_unlock(wiring);
            sent.fetch_add(1);
        }
    });
    long seen = 0;
    // Until the main thread has read a good many messages (a generous
    // deadline only keeps a broken cache from hanging the test).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto more = [&](long round) {
        // Goes on until all three goals are met, 2000 rounds, 100 messages sent and 50 read, or
        // until the deadline passes. The round count alone could be reached before the thread had
        // sent anything.
        return (round < 2000 || sent.load() < 100 || seen < 50) && std::chrono::steady_clock::now() < deadline;
    };
    for (long round = 0; more(round); ++round) {
        // Rounds 0, 100, 200 start the probe and rounds 50, 150, 250 stop it, so messages arrive
        // in both states and during the changes.
        if (round % 50 == 0) object_method(l, gensym(round % 100 == 0 ? "eventprobe_start" : "eventprobe_stop"));
        // Read without the wiring lock, so that the message comes out whole depends on the cache's
        // own guarding.
        event_data d = getdata(l);
        if (d.selector) {
            ++seen;
            ASSERT_EQ(d.selector, gensym("list"));
            ASSERT_GE(d.count, 1);
            ASSERT_LE(d.count, 3);
            for (long k = 1; k < d.count; ++k) ASSERT_EQ(d.values[k], d.values[0] + k) << "one message whole";
        }
        // Delivers the notices queued from the thread while the cord still exists.
        if (round % 100 == 0) sched_dequeue();
    }
    // Whatever state the loop ended in, the probe is running when the cord is freed, so the
    // freeing itself must end it.
    object_method(l, gensym("eventprobe_start"));
    object_free(l);  // stops the probe as it goes, while the thread sends
    // Waiting for 100 further messages makes sure the thread sends through the outlet after the
    // cord is gone, when a leftover link to it would be followed.
    const long after = sent.load();
    while (sent.load() < after + 100) std::this_thread::yield();
    stop = true;
    scheduler.join();
    for (int i = 0; i < 5; ++i) sched_dequeue();  // the notices queued from the thread
    EXPECT_GE(seen, 50) << sent.load();
}

TEST_F(Probes, PulsatingIsKeptForTheViewsAndToldThem) {
    t_jpatchline *l = cord_from("pt.pass");
    ASSERT_NE(l, nullptr);
    line_notes();
    // The number travels as a pointer-sized argument of object_method, hence the cast.
    object_method(l, gensym("pulsate"), reinterpret_cast<void *>(2));
    ASSERT_NE(l->view, nullptr);
    EXPECT_EQ(l->view->pulsate, 2);
    object_method(l, gensym("pulsate"), reinterpret_cast<void *>(0));
    EXPECT_EQ(l->view->pulsate, 0);
    // Turning it off is told as well as turning it on, so there are two notes.
    EXPECT_THAT(line_notes(), ElementsAre("pulsate", "pulsate"));
}

// --- Wiretaps ----------------------------------------------------------------------------------

std::vector<t_atom_long> wiretap_info(t_jpatchline *l) {
    // Stays empty if the attribute gives nothing back; otherwise the returned array is the
    // caller's to free.
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(l, gensym("wiretap_info"), &ac, &av);
    std::vector<t_atom_long> v;
    for (long i = 0; i < ac; ++i) v.push_back(atom_getlong(av + i));
    if (av) sysmem_freeptr(av);
    return v;
}

void set_wiretap_info(t_jpatchline *l, std::vector<atom> v) {
    object_attr_setvalueof(l, gensym("wiretap_info"), static_cast<long>(v.size()), v.data());
}

TEST_F(Probes, WiretapInfoMakesUpdatesAndRemovesTheCordsWiretap) {
    t_jpatchline *l = cord_from("pt.pass");
    ASSERT_NE(l, nullptr);
    line_notes();
    // The two values are id and flags. The 7 is only handed to the new wiretap, which then answers
    // with an id of its own.
    set_wiretap_info(l, {L(7), L(1)});
    ASSERT_NE(l->wiretap, nullptr);
    ASSERT_THAT(wiretap_calls(), ElementsAre("new 7 1"));
    const t_atom_long own = wiretap_get_id(l->wiretap);
    EXPECT_GE(own, 1000) << "the wiretap's own id";
    EXPECT_THAT(wiretap_info(l), ElementsAre(own, 1));
    EXPECT_THAT(line_notes(), ElementsAre("addwiretap"));

    // With the wiretap's own id, only the flags change: no second wiretap is made, and the views
    // hear of a changed line instead of an added one.
    set_wiretap_info(l, {L(own), L(3)});
    EXPECT_THAT(wiretap_calls(), ElementsAre("new 7 1", "flags 3"));
    EXPECT_THAT(line_notes(), ElementsAre("linechanged"));
    set_wiretap_info(l, {L(5)});
    EXPECT_THAT(wiretap_info(l), ElementsAre(own, 3)) << "one value changes nothing";

    t_dictionary *d = dictionary_new();
    // Writes the wiretap under the same two keys that a cord read from a document takes it from.
    object_method(l, gensym("appendwiretap"), d);
    t_atom_long id = 0, flags = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("watchpoint_id"), &id), 0);
    EXPECT_EQ(dictionary_getlong(d, gensym("watchpoint_flags"), &flags), 0);
    EXPECT_EQ(id, own);
    EXPECT_EQ(flags, 3);
    object_free(d);

    // An id of 0 removes the wiretap, and the attribute then reads as 0 and 0.
    set_wiretap_info(l, {L(0), L(0)});
    EXPECT_EQ(l->wiretap, nullptr);
    EXPECT_THAT(wiretap_info(l), ElementsAre(0, 0));
    EXPECT_EQ(wiretap_calls().back(), "free " + std::to_string(own));
    // The only note since "linechanged", so neither the ignored single value nor "appendwiretap"
    // told the views anything.
    EXPECT_THAT(line_notes(), ElementsAre("removewiretap"));
    d = dictionary_new();
    object_method(l, gensym("appendwiretap"), d);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("watchpoint_id")));
    object_free(d);
}

TEST_F(Probes, AHalfMadeCordGetsNoWiretapAndDisablingKeepsTheWiretap) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    // Patcher, source box and outlet number only: the cord has no destination yet.
    atom args[3] = {O(patcher), O(a), L(0)};
    auto *half = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, args));
    ASSERT_NE(half, nullptr);
    set_wiretap_info(half, {L(7), L(1)});
    EXPECT_EQ(half->wiretap, nullptr);
    EXPECT_TRUE(wiretap_calls().empty());
    object_free(half);

    t_jpatchline *l = cord_from("pt.pass");
    set_wiretap_info(l, {L(7), L(1)});
    ASSERT_NE(l->wiretap, nullptr);
    // Disabling sets the flags to 0 and leaves the wiretap in place, unlike an id of 0, which
    // frees it.
    object_method(l, gensym("disablewiretap"));
    EXPECT_NE(l->wiretap, nullptr);
    EXPECT_EQ(wiretap_get_flags(l->wiretap), 0);
    EXPECT_EQ(wiretap_info(l)[1], 0);
}

// A saved wiretap comes back with the cord.
TEST_F(Probes, ACordReadFromADocumentGetsItsSavedWiretap) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 100);
    ASSERT_TRUE(a && b);
    // The ends are named by the boxes' ids, so both boxes must exist in the patcher before the
    // cord is read.
    const std::string json = "{\"source\": [\"" + std::string(a->b_id->name) + "\", 0], \"destination\": [\"" +
                             b->b_id->name + "\", 0], \"watchpoint_id\": 12, \"watchpoint_flags\": 2}";
    t_dictionary *d = dictionary_fromjson(json.c_str());
    ASSERT_NE(d, nullptr);
    atom args[2] = {O(patcher), O(d)};
    auto *l = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 2, args));
    // Freed before the checks, so the cord must have taken what it needs from the dictionary while
    // it was being made.
    object_free(d);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->wiretap, nullptr);
    // The saved id and flags go to the new wiretap. The id read back is not compared with 12,
    // since a wiretap has its own.
    EXPECT_THAT(wiretap_calls(), ElementsAre("new 12 2"));
    EXPECT_EQ(wiretap_info(l)[1], 2);
}

}  // namespace
