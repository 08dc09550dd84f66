// Watchpoints on patch cords: what they record while the debugger traces,
// the numbers they take, the cord's "wiretap_info" that makes, changes and
// removes them, and the line they post.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/console/wiretap.h"
#include "atom_builders.h"
#include "displaced_class.h"
#include "patcher_standins.h"
#include "qor/qor.h"

using namespace qor::test;
using qor::app::t_wiretap;
using ::testing::ElementsAre;

// Allocations on the counting thread: malloc, calloc and realloc (operator
// new comes through malloc) and the kernel's mimalloc blocks are counted,
// then handed on to the allocator behind them (the C library's, or a
// sanitizer's). While that allocator is being looked up its own first
// requests are served from a small block.
namespace {
// Thread-local, so allocations that other threads make during a measurement are left out. Plain
// constant initialisers matter here: malloc can be called before any constructor of the program
// has run, and it reads this flag first.
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
// Handed out from the front and never taken back. The 16-byte alignment here and the rounding in
// boot together keep the blocks aligned as callers of malloc expect.
alignas(16) char g_boot[4096];
size_t g_boot_used = 0;
// Tells blocks of the small buffer from those of the real allocator. realloc and free must ask
// this before they pass a pointer on, because the real allocator has never seen these addresses.
bool from_boot(void *p) {
    return static_cast<char *>(p) >= g_boot && static_cast<char *>(p) < g_boot + sizeof g_boot;
}
// Rounds the size up to a multiple of 16, so a request for 20 bytes takes 32, and moves the mark
// on by that much. The size itself is not stored, which realloc has to allow for. Gives null when
// the rest of the buffer is too small.
void *boot(size_t n) {
    n = (n + 15) & ~size_t{15};
    if (g_boot_used + n > sizeof g_boot) return nullptr;
    void *p = g_boot + g_boot_used;
    g_boot_used += n;
    return p;
}
// Returns the function in slot, looking it up on first use. If dlsym itself allocates, the nested
// call finds looking set and gets the still empty slot back instead of recursing; malloc and
// calloc then turn to boot. The flag is per thread, so a second thread arriving during a lookup
// does its own and does not get null.
template <typename F>
F next(const char *name, F &slot) {
    static thread_local bool looking = false;
    if (!slot && !looking) {
        looking = true;
        // RTLD_NEXT searches the objects after this program. An ordinary lookup could find the
        // replacements below, which would then call themselves without end.
        slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        looking = false;
    }
    return slot;
}
using malloc_fn = void *(*)(size_t);
using calloc_fn = void *(*)(size_t, size_t);
using realloc_fn = void *(*)(void *, size_t);
using free_fn = void (*)(void *);
// Null until the first call of the matching function below has looked it up.
malloc_fn g_malloc = nullptr;
calloc_fn g_calloc = nullptr;
realloc_fn g_realloc = nullptr;
free_fn g_free = nullptr;
}  // namespace

// Defined with C linkage in the test program, this takes the place of the library's malloc for the
// whole process. The count comes before the lookup, so a request served from the boot buffer is
// counted too.
extern "C" void *malloc(size_t n) {
    if (t_counting) ++t_allocations;
    malloc_fn f = next("malloc", g_malloc);
    return f ? f(n) : boot(n);
}
extern "C" void *calloc(size_t count, size_t n) {
    if (t_counting) ++t_allocations;
    calloc_fn f = next("calloc", g_calloc);
    if (f) return f(count, n);
    void *p = boot(count * n);
    if (p) std::memset(p, 0, count * n);
    return p;
}
extern "C" void *realloc(void *p, size_t n) {
    if (t_counting) ++t_allocations;
    // A boot block moves to a new block, since the real realloc could not resize it. Its old size
    // is unknown, so the copy takes n bytes but stops at the end of the buffer: for a block at
    // offset 4000 grown to 200 bytes, 96 are copied. Bytes past the old block may come along,
    // which does no harm because they lie in the new block's unset part.
    if (p && from_boot(p)) {
        void *q = malloc(n);
        if (q) std::memcpy(q, p, std::min(n, static_cast<size_t>(g_boot + sizeof g_boot - static_cast<char *>(p))));
        return q;
    }
    realloc_fn f = next("realloc", g_realloc);
    return f ? f(p, n) : nullptr;
}
// Unlike malloc, this has no boot buffer to fall back on: if no further definition is found, the
// caller gets null.
extern "C" void *mi_malloc(size_t n) {
    if (t_counting) ++t_allocations;
    static malloc_fn f = nullptr;
    return next("mi_malloc", f) ? f(n) : nullptr;
}
extern "C" void *mi_zalloc(size_t n) {
    if (t_counting) ++t_allocations;
    static malloc_fn f = nullptr;
    return next("mi_zalloc", f) ? f(n) : nullptr;
}
// Boot blocks are simply dropped, as their space is not reused. The test for them has to come
// first, before the pointer can reach the real free.
extern "C" void free(void *p) {
    if (!p || from_boot(p)) return;
    if (free_fn f = next("free", g_free)) f(p);
}

namespace {

// Turns the atoms into text one at a time, so a list of three gives three strings and can be
// compared item by item. Passing a null text with size 0 lets atom_gettext allocate the string,
// which is freed here once it has been copied.
std::vector<std::string> texts(const std::vector<atom> &v) {
    std::vector<std::string> out;
    for (const atom &a : v) {
        atom copy = a;
        long size = 0;
        char *text = nullptr;
        atom_gettext(1, &copy, &size, &text, 2);
        out.emplace_back(text ? text : "");
        if (text) sysmem_freeptr(text);
    }
    return out;
}

// "wt.sink": takes every message and counts them.
struct sink_object {
    object ob;
    // Never set in sink_new: the tests rely on object_alloc handing out zeroed memory.
    long got;
};
// Registered for all the messages of the class although their arguments differ. That works because
// it reads nothing but the object pointer.
void sink_any(sink_object *x) { ++x->got; }
void *sink_new(symbol *, long, atom *) { return object_alloc(class_findbyname(gensym("box"), gensym("wt.sink"), nullptr)); }
void sink_class() {
    // The class registry outlives a single test, so a second call must leave the class already
    // there alone.
    if (class_findbyname(gensym("box"), gensym("wt.sink"), nullptr)) return;
    qorclass *c = class_new("wt.sink", reinterpret_cast<method>(sink_new), nullptr, sizeof(sink_object), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(c, reinterpret_cast<method>(sink_any), "bang", 0);
    class_addmethod(c, reinterpret_cast<method>(sink_any), "int", ARG_LONG, 0);
    class_addmethod(c, reinterpret_cast<method>(sink_any), "float", ARG_FLOAT, 0);
    class_addmethod(c, reinterpret_cast<method>(sink_any), "list", ARG_ATOMS, 0);
    class_addmethod(c, reinterpret_cast<method>(sink_any), "anything", ARG_ATOMS, 0);
    class_register(gensym("box"), c);
}

class Watchpoints : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_standins();
        sink_class();
        // Both names are displaced before wiretap_initclass runs, so the classes it registers do
        // not meet earlier ones of the same name.
        displace_class("nobox", "wiretap");
        displace_class("nobox", "history");
        qor::app::wiretap_initclass();
    }
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
        // Nothing is recorded unless tracing is on, so each test starts with it on.
        msg_debug_settraceflag(1);
    }
    void TearDown() override {
        msg_debug_settraceflag(0);
        // Freeing the patcher takes its cords along, and they take their watchpoints. Tests may
        // therefore leave watched cords behind, and the count below shows whether one outlived its
        // cord.
        object_free(patcher);
        EXPECT_EQ(wiretap_count(), 0) << "every watchpoint goes with its cord";
    }
    // A new pair of boxes with one cord between them. The source box is handed back when asked
    // for, because messages are sent straight from its outlet.
    t_jpatchline *cord(t_jbox **source = nullptr) {
        t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
        t_jbox *b = make_newobj(patcher, "wt.sink", 10, 100);
        if (source) *source = a;
        return connect(patcher, a, 0, b, 0);
    }
    // An id of 0 asks for the lowest free number, and 0 for both values removes the watchpoint. In
    // the flags, bit 1 is the one that makes it record.
    static void set_info(t_jpatchline *l, t_atom_long id, t_atom_long flags) {
        atom a[2] = {L(id), L(flags)};
        object_attr_setvalueof(l, gensym("wiretap_info"), 2, a);
    }
    // The getter allocates the atoms and the caller frees them. A cord without a watchpoint
    // answers 0 and 0.
    static std::vector<t_atom_long> info(t_jpatchline *l) {
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(l, gensym("wiretap_info"), &ac, &av);
        std::vector<t_atom_long> v;
        for (long i = 0; i < ac; ++i) v.push_back(atom_getlong(av + i));
        if (av) sysmem_freeptr(av);
        return v;
    }
    // Sending from the outlet itself drives the cord directly, without going through the object's
    // own message handling.
    static void *outlet_of(t_jbox *b) { return reinterpret_cast<pass_object *>(jbox_getobject(b))->out[0]; }
    // Null once the watchpoint has been removed, so the readers below are for watched cords.
    static t_wiretap *tap(t_jpatchline *l) { return reinterpret_cast<t_wiretap *>(l->wiretap); }
    // The second argument of wiretap_read asks for the history. It is false here and in count,
    // which do not look at it.
    static std::vector<std::string> last(t_jpatchline *l) { return texts(qor::app::wiretap_read(tap(l), false).last); }
    static std::vector<std::string> history(t_jpatchline *l) {
        return texts(qor::app::wiretap_read(tap(l), true).history);
    }
    static long count(t_jpatchline *l) { return qor::app::wiretap_read(tap(l), false).count; }

    object *patcher = nullptr;
};

// --- Recording ---------------------------------------------------------------------------------

TEST_F(Watchpoints, MessagesAreRecordedAsTheirValuesOrSelectorFirst) {
    t_jbox *a = nullptr;
    t_jpatchline *l = cord(&a);
    set_info(l, 0, 1);
    ASSERT_NE(tap(l), nullptr);
    void *out = outlet_of(a);
    struct Case {
        const char *name;
        std::function<void()> send;
        std::vector<std::string> last;
    };
    // A message whose values begin with a number is recorded without its selector, while bang and
    // foo keep theirs. A list that starts with a symbol also keeps "list" in front, which tells it
    // apart from a message x with the argument 2.
    const std::vector<Case> cases = {
        {"bang", [&] { outlet_bang(out); }, {"bang"}},
        {"float", [&] { outlet_float(out, 2.5); }, {"2.5"}},
        {"int", [&] { outlet_int(out, 4); }, {"4"}},
        {"list of numbers",
         [&] {
             atom v[3] = {L(1), F(2.5), L(3)};
             outlet_list(out, nullptr, 3, v);
         },
         {"1", "2.5", "3"}},
        {"foo 1 2",
         [&] {
             atom v[2] = {L(1), L(2)};
             outlet_anything(out, gensym("foo"), 2, v);
         },
         {"foo", "1", "2"}},
        {"list starting with a symbol",
         [&] {
             atom v[2] = {S("x"), L(2)};
             outlet_anything(out, gensym("list"), 2, v);
         },
         {"list", "x", "2"}},
    };
    long expected_count = 0;
    for (const Case &c : cases) {
        // The history grows across the cases, so what one message added is found by cutting off
        // the earlier length. This holds while the ring is not full: the six cases add 1, 1, 1, 3,
        // 3 and 3 atoms, 12 in all.
        const std::vector<std::string> before = history(l);
        c.send();
        ++expected_count;
        EXPECT_EQ(last(l), c.last) << c.name;
        EXPECT_EQ(count(l), expected_count) << c.name << ": one per message";
        const std::vector<std::string> after = history(l);
        std::vector<std::string> added(after.begin() + static_cast<long>(before.size()), after.end());
        EXPECT_EQ(added, c.last) << c.name << ": the history takes the recorded atoms";
    }
    set_info(l, 0, 0);
}

// What an object attached to a watchpoint hears of the messages going by:
// how often, and whether always on the main thread.
struct tap_listener {
    object ob;
    int heard;
    // Set once and not cleared by the handler, so a single call on another thread is enough to
    // fail the test.
    bool off_main;
};
// Other notifications also arrive here. Just a change of the attribute "lastmessage" counts; the
// data is checked for null first, because it is then asked for its name.
void tap_listener_notify(tap_listener *x, symbol *, symbol *msg, void *, void *data) {
    if (msg != gensym("attr_modified") || !data) return;
    if (static_cast<symbol *>(object_method(data, gensym("getname"))) != gensym("lastmessage")) return;
    ++x->heard;
    if (!systhread_ismainthread()) x->off_main = true;
}
qorclass *tap_listener_class() {
    // The function-local static makes and registers the class on the first call; later calls
    // return the same pointer.
    static qorclass *c = [] {
        qorclass *k = class_new("wt.taplistener", nullptr, nullptr, sizeof(tap_listener), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(tap_listener_notify)), "notify",
                        ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The cord and the window's row hear once, on the main thread, of however
// many messages went by since they last heard; the sending road tells them
// nothing itself.
TEST_F(Watchpoints, ListenersHearOnceOnTheMainThreadForTheMessagesSinceTheyLastHeard) {
    t_jbox *a = nullptr;
    t_jpatchline *l = cord(&a);
    set_info(l, 0, 1);
    ASSERT_NE(tap(l), nullptr);
    auto *listener = static_cast<tap_listener *>(object_alloc(tap_listener_class()));
    listener->heard = 0;
    listener->off_main = false;
    // Registers the watchpoint and attaches the listener in one step, so that its notifications
    // reach tap_listener_notify.
    object_attach_byptr_register(&listener->ob, tap(l), gensym("nobox"));
    void *out = outlet_of(a);
    // Runs what is already queued, so that the next dequeue has just the five ints to tell of.
    sched_dequeue();
    for (int i = 0; i < 5; ++i) outlet_int(out, i);
    EXPECT_EQ(listener->heard, 0) << "not told while the messages go by";
    EXPECT_EQ(count(l), 5);
    sched_dequeue();
    EXPECT_EQ(listener->heard, 1) << "once for the five";
    sched_dequeue();
    EXPECT_EQ(listener->heard, 1) << "nothing new, nothing told";
    // Sends from a second thread. Joining it before the count is read means all three messages are
    // in, 5 + 3 = 8, while the listener still waits for the main thread's dequeue.
    std::thread sender([out] {
        for (int i = 0; i < 3; ++i) outlet_int(out, i);
    });
    sender.join();
    EXPECT_EQ(count(l), 8);
    sched_dequeue();
    EXPECT_EQ(listener->heard, 2);
    EXPECT_FALSE(listener->off_main) << "told on the main thread, whoever sent";
    // Detached while both objects still exist, before the listener is freed and the watchpoint
    // removed.
    object_detach_byptr(&listener->ob, tap(l));
    object_free(&listener->ob);
    set_info(l, 0, 0);
}

TEST_F(Watchpoints, NothingIsRecordedWithTraceOffOrWithoutTheWatchBit) {
    t_jbox *a = nullptr;
    t_jpatchline *l = cord(&a);
    set_info(l, 0, 1);
    outlet_int(outlet_of(a), 1);
    msg_debug_settraceflag(0);
    outlet_int(outlet_of(a), 2);
    EXPECT_THAT(last(l), ElementsAre("1"));
    EXPECT_EQ(count(l), 1);
    EXPECT_THAT(history(l), ElementsAre("1"));
    msg_debug_settraceflag(1);

    // Watchpoints that exist but lack bit 1. Each gets a cord of its own and a is pointed at the
    // new source, so these messages do not reach the first sink.
    for (t_atom_long flags : {2, 4}) {
        t_jpatchline *other = cord(&a);
        set_info(other, 0, flags);
        outlet_int(outlet_of(a), 5);
        EXPECT_EQ(count(other), 0) << "flags " << flags;
        EXPECT_TRUE(last(other).empty()) << "flags " << flags;
        EXPECT_TRUE(history(other).empty()) << "flags " << flags;
    }
    // The first sink got 1 with tracing on and 2 with it off: tracing decides what is recorded,
    // not what is delivered.
    EXPECT_EQ(reinterpret_cast<sink_object *>(jbox_getobject(l->box2))->got, 2) << "the messages still arrive";
}

TEST_F(Watchpoints, LastMessageReadsNoAtomsBeforeTheFirstMessage) {
    t_jbox *a = nullptr;
    t_jpatchline *l = cord(&a);
    set_info(l, 0, 1);
    // Starts at 5 so that the check for 0 proves the getter wrote the count.
    long ac = 5;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(l->wiretap, gensym("lastmessage"), &ac, &av), 0);
    EXPECT_EQ(ac, 0);
    if (av) sysmem_freeptr(av);
    outlet_int(outlet_of(a), 9);
    ac = 0;
    // The pointer may still hold the block just freed. Null makes the getter allocate a new one
    // instead of writing into it.
    av = nullptr;
    object_attr_getvalueof(l->wiretap, gensym("lastmessage"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 9);
    sysmem_freeptr(av);
}

TEST_F(Watchpoints, TheHistoryRingOverwritesItsOldestAtomsOneByOne) {
    t_jbox *a = nullptr;
    t_jpatchline *l = cord(&a);
    set_info(l, 0, 1);
    // Each int adds one atom, so 2048 of them fill the ring exactly and the first, 0, is still
    // there. The two sent afterwards take the places of 0 and 1.
    for (int i = 0; i < 2048; ++i) outlet_int(outlet_of(a), i);
    std::vector<std::string> h = history(l);
    ASSERT_EQ(h.size(), 2048u);
    EXPECT_EQ(h.front(), "0");
    outlet_int(outlet_of(a), 5000);
    outlet_int(outlet_of(a), 5001);
    h = history(l);
    ASSERT_EQ(h.size(), 2048u);
    EXPECT_EQ(h[0], "2") << "the two oldest went";
    EXPECT_EQ(h[2046], "5000");
    EXPECT_EQ(h[2047], "5001");
    const std::string text = qor::app::wiretap_history_text(tap(l));
    EXPECT_EQ(text.substr(0, 4), "2 3 ") << "oldest first";
    EXPECT_EQ(text.substr(text.size() - 9), "5000 5001");
    qor::app::wiretap_clear_history(tap(l));
    EXPECT_TRUE(history(l).empty());
}

TEST(History, ARingOfGivenCapacityWithTheDefaultForNoneAndTextAcrossTheWrap) {
    // A capacity of 0 selects the default size.
    qor::app::t_history *h = qor::app::history_new(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->capacity, 2048);
    object_free(h);
    h = qor::app::history_new(3);
    atom v[5] = {L(1), L(2), L(3), L(4), L(5)};
    // Five atoms into three slots: 1, 2 and 3 fill them, then 4 replaces 1 and 5 replaces 2. The
    // slots hold 4, 5, 3 and the oldest is at index 2, so reading from start and wrapping round
    // gives 3 4 5.
    qor::app::history_append(h, 5, v);
    EXPECT_EQ(h->start, 2);
    EXPECT_THAT(texts(qor::app::history_entries(h)), ElementsAre("3", "4", "5"));
    EXPECT_EQ(qor::app::history_text(h), "3 4 5");
    object_free(h);
}

// While tracing, neither the message debugger's frames (kept on the stack
// for reuse) nor the watchpoints take a block after the first message,
// whatever its length was.
TEST_F(Watchpoints, WatchpointsAllocateNothingAfterTheFirstMessage) {
    t_jbox *a = nullptr;
    std::vector<t_jpatchline *> cords{cord(&a)};
    // Three more cords from the same outlet, so one message passes four watchpoints.
    for (int i = 0; i < 3; ++i)
        cords.push_back(connect(patcher, a, 0, make_newobj(patcher, "wt.sink", 10 + 60 * i, 200), 0));
    void *out = outlet_of(a);
    atom three[3] = {L(1), L(2), L(3)};
    // The callable is converted to a std::function before the body runs, so any block that takes
    // is not counted. The counter is reset before counting starts and stopped before the result is
    // returned.
    const auto allocations_for = [&](const std::function<void()> &send) {
        t_allocations = 0;
        t_counting = true;
        send();
        t_counting = false;
        return t_allocations;
    };
    const auto ints = [&] {
        for (int i = 1; i <= 3000; ++i) outlet_int(out, i);  // the history ring wraps more than once
    };
    // Lets the message debugger set up what it keeps for reuse, so the unwatched run below starts
    // warm.
    outlet_int(out, 0);
    const long unwatched = allocations_for(ints);
    EXPECT_EQ(unwatched, 0);

    for (t_jpatchline *l : cords) set_info(l, 0, 1);
    // Warms up the new watchpoints with lengths 1, 3 and 1. Ending on an int matters: the last
    // message then has the same length as those counted next. These three and the 3000 ints make
    // the 3003 checked below.
    outlet_int(out, 0);
    outlet_list(out, nullptr, 3, three);
    outlet_int(out, 0);
    EXPECT_EQ(allocations_for(ints), 0);
    for (t_jpatchline *l : cords) EXPECT_EQ(count(l), 3003);
    EXPECT_THAT(last(cords[0]), ElementsAre("3000"));

    // The counter does count: a message of another length takes a new block.
    const long list_unwatched = [&] {
        for (t_jpatchline *l : cords) set_info(l, 0, 0);
        return allocations_for([&] { outlet_list(out, nullptr, 3, three); });
    }();
    // These are new watchpoints, as the old ones were removed for the baseline. The int gives them
    // a first message of one atom, and the list of three then changes the length.
    for (t_jpatchline *l : cords) set_info(l, 0, 1);
    outlet_int(out, 0);
    EXPECT_GT(allocations_for([&] { outlet_list(out, nullptr, 3, three); }), list_unwatched);
}

// --- Numbers -----------------------------------------------------------------------------------

TEST_F(Watchpoints, NumbersAreReusedAndARequestedNumberInUseGivesTheLowestFree) {
    std::vector<t_jpatchline *> l;
    for (int i = 0; i < 3; ++i) {
        l.push_back(cord());
        set_info(l.back(), 0, 1);
    }
    EXPECT_EQ(wiretap_get_id(l[2]->wiretap), 3);
    // Gives number 3 back, and as 1 and 2 are still held it is the lowest free one for the next
    // cord.
    set_info(l[2], 0, 0);
    t_jpatchline *again = cord();
    set_info(again, 0, 1);
    EXPECT_EQ(wiretap_get_id(again->wiretap), 3);

    t_jpatchline *asked = cord();
    set_info(asked, 2, 1);
    EXPECT_EQ(wiretap_get_id(asked->wiretap), 4) << "2 is in use";
    EXPECT_THAT(info(asked), ElementsAre(4, 1)) << "the cord keeps the number given";

    // 7 is free and is given as asked, although 5 and 6 are free as well: numbers may have gaps.
    t_jpatchline *seven = cord();
    set_info(seven, 7, 5);
    EXPECT_EQ(wiretap_get_id(seven->wiretap), 7);
}

TEST_F(Watchpoints, TheThousandAndFirstIsNumberedZeroAndFreeingItReleasesNothing) {
    std::vector<t_jpatchline *> l;
    // Uses up the numbers 1 to 1000. Running out is not an error: the next watchpoint is still
    // made and counted, but has the number 0.
    for (int i = 0; i < 1000; ++i) {
        l.push_back(cord());
        set_info(l.back(), 0, 1);
    }
    EXPECT_EQ(wiretap_get_id(l.back()->wiretap), 1000);
    t_jpatchline *extra = cord();
    set_info(extra, 0, 1);
    EXPECT_EQ(wiretap_get_id(extra->wiretap), 0);
    EXPECT_EQ(wiretap_count(), 1001);
    // Number 0 is not owned, so removing this watchpoint must not mark any number as free. The
    // next cord would otherwise get something other than 0.
    set_info(extra, 0, 0);
    t_jpatchline *next = cord();
    set_info(next, 0, 1);
    EXPECT_EQ(wiretap_get_id(next->wiretap), 0) << "all 1000 are still in use";
    std::vector<long> order;
    // The list comes in order of number, with the unnumbered watchpoint first.
    for (t_wiretap *w : qor::app::wiretap_list()) order.push_back(w->id);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// --- The cord ----------------------------------------------------------------------------------

TEST_F(Watchpoints, TheCordMakesChangesSavesAndRemovesItsWatchpoint) {
    t_jbox *a = nullptr;
    t_jpatchline *l = cord(&a);
    set_info(l, 7, 1);
    ASSERT_NE(l->wiretap, nullptr);
    EXPECT_EQ(wiretap_get_id(l->wiretap), 7);
    EXPECT_EQ(object_classname(l->wiretap), gensym("wiretap"));

    // Asks again for the number the cord already holds. That must not be treated as in use, or the
    // watchpoint would move to the lowest free number, 1; the saved id below shows it is still 7.
    set_info(l, 7, 2);
    EXPECT_EQ(wiretap_get_flags(l->wiretap), 2);
    outlet_int(outlet_of(a), 1);
    EXPECT_EQ(count(l), 0) << "the monitor was registered again without the watch bit";
    set_info(l, 7, 1);
    outlet_int(outlet_of(a), 1);
    EXPECT_EQ(count(l), 1);

    t_dictionary *d = dictionary_new();
    object_method(l, gensym("appendwiretap"), d);
    // Both start at 0, so a key that was not written makes the checks below fail.
    t_atom_long id = 0, flags = 0;
    dictionary_getlong(d, gensym("watchpoint_id"), &id);
    dictionary_getlong(d, gensym("watchpoint_flags"), &flags);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(flags, 1);
    object_free(d);

    set_info(l, 0, 0);
    EXPECT_EQ(l->wiretap, nullptr);
    EXPECT_EQ(wiretap_count(), 0);
    outlet_int(outlet_of(a), 1);  // no monitor is left to call
}

// Debug > Remove All Watchpoints: every cord loses its watchpoint through
// its own "wiretap_info", numbers and all.
TEST_F(Watchpoints, RemovingAllTakesEachCordsWatchpoint) {
    std::vector<t_jpatchline *> cords;
    // Made out of numerical order, so the removal cannot depend on numbers and cords running in
    // step.
    for (t_atom_long id : {3, 1, 8}) {
        cords.push_back(cord());
        set_info(cords.back(), id, 1);
    }
    ASSERT_EQ(wiretap_count(), 3);
    qor::app::wiretap_remove_all();
    EXPECT_EQ(wiretap_count(), 0);
    for (t_jpatchline *l : cords) {
        // The cords themselves stay, and their pointers must be cleared rather than left on freed
        // watchpoints.
        EXPECT_EQ(l->wiretap, nullptr);
        EXPECT_EQ(info(l), (std::vector<t_atom_long>{0, 0}));
    }
    qor::app::wiretap_remove_all();  // none left: nothing happens
    EXPECT_EQ(wiretap_count(), 0);
}

TEST_F(Watchpoints, FreeingTheCordFreesItsWatchpoint) {
    t_jpatchline *l = cord();
    set_info(l, 0, 1);
    EXPECT_EQ(wiretap_count(), 1);
    // Frees the cord while its patcher lives on, so the watchpoint has to go through the cord
    // itself and not through the patcher's end.
    object_free(l);
    EXPECT_EQ(wiretap_count(), 0);
}

// --- Posting -----------------------------------------------------------------------------------

TEST_F(Watchpoints, ThePrintLineNamesTheDestinationAndLeavesNumberSelectorsEmpty) {
    t_jbox *a = nullptr;
    t_jpatchline *l = cord(&a);
    set_info(l, 3, 5);
    t_wiretap *w = tap(l);
    atom f = F(2.5), n = L(4), two[2] = {L(1), L(2)};
    // The line is the destination, a space, the selector, a space and the values. With the
    // selector left empty for numbers the two spaces meet, and a bang, having no values, ends in a
    // space.
    EXPECT_EQ(qor::app::wiretap_print_line(w, gensym("float"), 1, &f), "(to wt.sink)  2.5");
    EXPECT_EQ(qor::app::wiretap_print_line(w, gensym("int"), 1, &n), "(to wt.sink)  4");
    EXPECT_EQ(qor::app::wiretap_print_line(w, gensym("bang"), 0, nullptr), "(to wt.sink) bang ");
    EXPECT_EQ(qor::app::wiretap_print_line(w, gensym("foo"), 2, two), "(to wt.sink) foo 1 2");

    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("k"), 1);
    symbol *name = gensym("watchpoints_test_dict");
    // The message carries just the name of a dictionary, so it has to be registered for the line
    // to show its contents. The name is passed by address and read again afterwards for the atom.
    t_dictionary *registered = dictobj_register(d, &name);
    ASSERT_NE(registered, nullptr);
    atom named = S(name->name);
    char *expected = nullptr;
    // The expected text comes from the same dictionary, so the test does not depend on how its
    // contents are laid out.
    dictionary_stringify(d, &expected);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(qor::app::wiretap_print_line(w, gensym("dictionary"), 1, &named),
              std::string("(to wt.sink) dictionary ") + expected);
    sysmem_freeptr(expected);
    dictobj_unregister(d);
    object_free(d);

    object *source = nullptr;
    t_atom_long badge = 0;
    // Fills in both variables: the object inside the source box, not the box, and the watchpoint's
    // number as the badge.
    object_method(&w->ob, gensym("info"), &source, &badge);
    EXPECT_EQ(source, jbox_getobject(a)) << "the row is about the source";
    EXPECT_EQ(badge, 3);
    outlet_float(outlet_of(a), 2.5);  // posts, and still records
    // One, from the float just sent: the calls of wiretap_print_line above built text and recorded
    // nothing.
    EXPECT_EQ(count(l), 1);
}

}  // namespace
