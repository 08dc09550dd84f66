// Outlets, inlets, the send path and proxies: a chain of objects that
// records what reaches it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_interfaces.hpp"
#include "quiet_jpatcher.h"
#include "test_support.h"

using qor::test::as_method;
using qor::test::posts_of;
using testing::HasSubstr;

namespace {

// A node: records each call as "name:value"; with `relay`, its int and float
// methods send the value on through its first outlet.
struct node {
    object ob;
    long id;
    std::vector<std::string> *log;
    bool relay;
    long proxy_seen;
    long int_count;
};

void note(node *x, const std::string &what) {
    if (x->log) x->log->push_back(std::to_string(x->id) + "." + what);
}

void node_bang(node *x) { note(x, "bang"); }
void node_int(node *x, long n) {
    ++x->int_count;
    note(x, "int:" + std::to_string(n));
    x->proxy_seen = proxy_getinlet(&x->ob);
    if (x->relay) outlet_int(outlet_nth(&x->ob, 0), n);
}
void node_float(node *x, double f) {
    note(x, "float:" + std::to_string(f));
    if (x->relay) outlet_float(outlet_nth(&x->ob, 0), f);
}
void node_in1(node *x, long n) { note(x, "in1:" + std::to_string(n)); }
void node_in2(node *x, long n) { note(x, "in2:" + std::to_string(n)); }
void node_ft1(node *x, double f) { note(x, "ft1:" + std::to_string(f)); }
void node_in9(node *x, long n) { note(x, "in9:" + std::to_string(n)); }
void node_ft9(node *x, double f) { note(x, "ft9:" + std::to_string(f)); }
void node_message(node *x, symbol *s, long argc, atom *) { note(x, std::string(s->name) + "/" + std::to_string(argc)); }

qorclass *node_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("outlets_test_node", nullptr, nullptr, sizeof(node), nullptr, 0);
        class_addmethod(k, as_method(node_bang), "bang", 0);
        class_addmethod(k, as_method(node_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(node_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(node_in1), "in1", ARG_LONG, 0);
        class_addmethod(k, as_method(node_in2), "in2", ARG_LONG, 0);
        class_addmethod(k, as_method(node_ft1), "ft1", ARG_FLOAT, 0);
        class_addmethod(k, as_method(node_in9), "in9", ARG_LONG, 0);
        class_addmethod(k, as_method(node_ft9), "ft9", ARG_FLOAT, 0);
        class_addmethod(k, as_method(node_message), "hello", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A class with only a float method, for typed acceptance.
qorclass *float_only_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("outlets_test_floatonly", nullptr, nullptr, sizeof(node), nullptr, 0);
        class_addmethod(k, as_method(node_float), "float", ARG_FLOAT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

node *make_node(long id, std::vector<std::string> *log, qorclass *c = node_class()) {
    auto *x = static_cast<node *>(object_alloc(c));
    x->id = id;
    x->log = log;
    return x;
}

void free_node(node *x) { freeobject(&x->ob); }

TEST(Outlets, NewestConnectionIsServedFirstAndDuplicatesAreRefused) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *a = make_node(1, &log), *b = make_node(2, &log);
    void *o = outlet_new(src, nullptr);
    ASSERT_EQ(outlet_add(o, &a->ob), 0);
    ASSERT_EQ(outlet_add(o, &b->ob), 0);
    EXPECT_EQ(outlet_getorder(o, &b->ob), 0);
    EXPECT_EQ(outlet_getorder(o, &a->ob), 1);
    EXPECT_EQ(outlet_getorder(o, &src->ob), -1);
    EXPECT_EQ(outlet_hasmultipleconnections(o), 1);

    std::string posted = posts_of([&] { EXPECT_EQ(outlet_add(o, &a->ob), 1); });
    EXPECT_THAT(posted, HasSubstr("outlet already connected"));
    EXPECT_TRUE(posts_of([&] { EXPECT_EQ(outlet_canadd(o, &a->ob), 0); }).empty());

    EXPECT_EQ(outlet_bang(o), reinterpret_cast<void *>(1));
    EXPECT_EQ(log, (std::vector<std::string>{"2.bang", "1.bang"}));

    outlet_rm(o, &b->ob);
    log.clear();
    outlet_int(o, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"1.int:5"}));
    free_node(src);
    free_node(a);
    free_node(b);
}

TEST(Outlets, ChainOrderAndDisabledOrNullOutletsSendNothing) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *a = make_node(1, &log);
    void *right = outlet_new(src, nullptr);
    void *left = outlet_new(src, nullptr);
    void *last = outlet_append(&src->ob, nullptr, nullptr);
    EXPECT_EQ(outlet_count(&src->ob), 3);
    EXPECT_EQ(outlet_nth(&src->ob, 0), left);
    EXPECT_EQ(outlet_nth(&src->ob, 1), right);
    EXPECT_EQ(outlet_nth(&src->ob, 2), last);
    EXPECT_EQ(outlet_nth(&src->ob, 3), nullptr);
    EXPECT_EQ(outlet_nth(&src->ob, -1), nullptr);
    // What an external may pass when making its owner failed.
    EXPECT_EQ(outlet_nth(nullptr, 0), nullptr);
    EXPECT_EQ(outlet_count(nullptr), 0);
    EXPECT_EQ(outlet_add(nullptr, &a->ob), 1);
    EXPECT_EQ(outlet_canadd(nullptr, &a->ob), 0);

    outlet_add(left, &a->ob);
    outlet_enable(left, 0);
    EXPECT_EQ(outlet_int(left, 1), nullptr);
    EXPECT_EQ(outlet_int(nullptr, 1), nullptr);
    EXPECT_TRUE(log.empty());
    outlet_enable(left, 1);
    EXPECT_EQ(outlet_int(left, 1), reinterpret_cast<void *>(1));
    EXPECT_EQ(log.size(), 1u);
    free_node(src);  // frees the outlets and their connections
    free_node(a);
}

TEST(Outlets, TypedAcceptanceRule) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *f = make_node(1, &log, float_only_class());
    void *bang_out = outlet_new(src, "bang");
    void *int_out = outlet_new(src, "int");
    // No "bang" and no "anything" method: refused without a post.
    EXPECT_TRUE(posts_of([&] { EXPECT_EQ(outlet_add(bang_out, &f->ob), 1); }).empty());
    // An int outlet connects to a float-only receiver, but caches the do-nothing method.
    EXPECT_EQ(outlet_add(int_out, &f->ob), 0);
    outlet_int(int_out, 3);
    EXPECT_TRUE(log.empty());
    // Exact outlets need the exact method.
    void *exact = outlet_new(src, "int");
    outlet_setexact(exact, 1);
    EXPECT_EQ(outlet_getexact(exact), 1);
    EXPECT_EQ(outlet_add(exact, &f->ob), 1);
    free_node(src);
    free_node(f);
}

TEST(Outlets, UntypedSendToReceiverWithoutMethodPostsAndGoesOn) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *a = make_node(1, &log), *f = make_node(2, &log, float_only_class());
    void *o = outlet_new(src, nullptr);
    outlet_add(o, &a->ob);
    outlet_add(o, &f->ob);
    std::string posted = posts_of([&] { outlet_bang(o); });
    EXPECT_THAT(posted, HasSubstr("doesn't understand \"bang\""));
    EXPECT_EQ(log, (std::vector<std::string>{"1.bang"}));
    free_node(src);
    free_node(a);
    free_node(f);
}

TEST(Inlets, TypedInletsConvertNumbersAndRefuseOtherMessages) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *x = make_node(1, &log);
    void *in1 = intin(x, 1);
    ASSERT_NE(in1, nullptr);
    void *o = outlet_new(src, nullptr);
    ASSERT_EQ(outlet_add(o, static_cast<object *>(in1)), 0);
    EXPECT_EQ(outlet_connected(o, &x->ob), 1);

    struct {
        double in;
        const char *expected;
    } cases[] = {{2.7, "1.in1:2"}, {-2.7, "1.in1:-2"}, {0.0, "1.in1:0"}};
    for (auto &c : cases) {
        log.clear();
        outlet_float(o, c.in);
        EXPECT_EQ(log, (std::vector<std::string>{c.expected})) << c.in;
    }
    EXPECT_THAT(posts_of([&] { outlet_bang(o); }), HasSubstr("inlet: bang: wrong message int"));
    atom two[2];
    atom_setlong(two, 1);
    atom_setlong(two + 1, 2);
    EXPECT_THAT(posts_of([&] { inlet_list(in1, gensym("list"), 2, two); }), HasSubstr("inlet: list: wrong message or type"));

    EXPECT_EQ(intin(x, 0), nullptr);
    EXPECT_THAT(posts_of([&] { EXPECT_EQ(intin(x, 10), nullptr); }), HasSubstr("inlet 10 out of range"));
    EXPECT_EQ(inlet_count(&x->ob), 2);
    EXPECT_EQ(inlet_nth(&x->ob, 0), &x->ob);
    EXPECT_EQ(inlet_nth(&x->ob, 1), in1);
    EXPECT_EQ(inlet_nth(&x->ob, 2), nullptr);
    EXPECT_EQ(inlet_nth(nullptr, 0), nullptr);
    free_node(x);  // frees the inlet, which leaves the outlet unconnected
    EXPECT_EQ(outlet_get(o), nullptr);
    free_node(src);
}

TEST(Inlets, NumberedInletsCallTheMethodTheirNumberNames) {
    struct {
        void *(*make)(void *, short);
        short n;
        const char *expected;
    } cases[] = {{intin, 1, "1.in1:2"}, {intin, 9, "1.in9:2"}, {floatin, 1, "1.ft1:2.500000"},
                 {floatin, 9, "1.ft9:2.500000"}};
    for (auto &c : cases) {
        std::vector<std::string> log;
        node *src = make_node(0, &log), *x = make_node(1, &log);
        void *in = c.make(x, c.n);
        ASSERT_NE(in, nullptr) << c.expected;
        void *o = outlet_new(src, nullptr);
        ASSERT_EQ(outlet_add(o, static_cast<object *>(in)), 0);
        outlet_float(o, 2.5);
        EXPECT_EQ(log, (std::vector<std::string>{c.expected}));
        free_node(x);
        free_node(src);
    }
}

TEST(Inlets, ListSpreadsOverInletsRightToLeft) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *x = make_node(1, &log);
    intin(x, 2);  // made right to left: the chain runs in1, in2
    intin(x, 1);
    void *o = outlet_new(src, nullptr);
    outlet_add(o, &x->ob);
    atom av[3];
    atom_setlong(av, 10);
    atom_setlong(av + 1, 20);
    atom_setlong(av + 2, 30);
    outlet_list(o, nullptr, 3, av);
    EXPECT_EQ(log, (std::vector<std::string>{"1.in1:20", "1.in2:30", "1.int:10"}));

    // The same list as a message with the selector "list".
    log.clear();
    outlet_anything(o, gensym("list"), 3, av);
    EXPECT_EQ(log, (std::vector<std::string>{"1.in1:20", "1.in2:30", "1.int:10"}));

    log.clear();
    atom one;
    atom_setfloat(&one, 1.5);
    outlet_list(o, nullptr, 1, &one);
    EXPECT_EQ(log, (std::vector<std::string>{"1.float:1.500000"}));

    log.clear();
    atom_setsym(av, gensym("word"));
    outlet_list(o, nullptr, 3, av);
    EXPECT_EQ(log, (std::vector<std::string>{"1.in1:20", "1.in2:30"}));
    free_node(src);
    free_node(x);
}

TEST(Inlets, UntypedInletForwardsMessagesAndAnInletCanFeedAnOutlet) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *x = make_node(1, &log), *down = make_node(2, &log);
    void *in = inlet_new(x, nullptr);
    void *o = outlet_new(src, nullptr);
    outlet_add(o, static_cast<object *>(in));
    atom a;
    atom_setlong(&a, 1);
    outlet_anything(o, gensym("hello"), 1, &a);
    EXPECT_EQ(log, (std::vector<std::string>{"1.hello/1"}));

    // A pass-through: an inlet whose target is an outlet.
    void *through = outlet_new(x, nullptr);
    outlet_add(through, &down->ob);
    void *pass = inlet4(x, through, nullptr, nullptr);
    void *o2 = outlet_new(src, nullptr);
    outlet_add(o2, static_cast<object *>(pass));
    log.clear();
    outlet_int(o2, 7);
    outlet_anything(o2, gensym("hello"), 0, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"2.int:7", "2.hello/0"}));
    free_node(src);
    free_node(x);
    free_node(down);
}

// An outlet's message type. An outlet fed by an inlet (the inner outlet of a
// subpatcher's inlet) shows the type of the first typed outlet feeding that
// inlet, newest connection first, with that outlet's owner and number.
TEST(Outlets, TypeOfAnOutletLooksThroughTheInletsThatFeedIt) {
    node *typed = make_node(0, nullptr), *plain = make_node(1, nullptr), *outer = make_node(2, nullptr);
    node *inner = make_node(3, nullptr), *deeper = make_node(4, nullptr);
    void *floats = outlet_new(typed, "float");  // made first: outlet 1
    outlet_new(typed, "int");
    void *untyped = outlet_new(plain, nullptr);
    // A pass-through as a subpatcher's inlet makes it: an inlet of the outer
    // object feeding an outlet of the inner one.
    auto pass_through = [](node *owner, node *holder) {
        void *out = outlet_new(holder, nullptr);
        void *in = inlet4(owner, out, nullptr, nullptr);
        inlet_chain(in);
        return std::make_pair(in, out);
    };
    auto [in1, through] = pass_through(outer, inner);
    outlet_add(floats, static_cast<object *>(in1));
    outlet_add(untyped, static_cast<object *>(in1));  // the newest: asked first, gives no type
    auto [in2, through2] = pass_through(outer, deeper);
    outlet_add(through, static_cast<object *>(in2));  // two levels deep
    auto [in3, lonely] = pass_through(outer, inner);
    outlet_add(untyped, static_cast<object *>(in3));  // fed by untyped outlets only
    auto [in4, looped] = pass_through(outer, deeper);
    outlet_add(looped, static_cast<object *>(in4));  // feeds itself

    struct row {
        const char *name;
        void *outlet;
        const char *type;  // null: none
        object *owner;     // the sentinel when nothing is written
        long number;
    };
    object *const sentinel = &outer->ob;
    const row rows[] = {
        {"typed", floats, "float", &typed->ob, 1},
        {"untyped", untyped, nullptr, &plain->ob, 0},
        {"through", through, "float", &typed->ob, 1},
        {"two levels", through2, "float", &typed->ob, 1},
        {"untyped sources", lonely, nullptr, sentinel, -1},
        {"loop", looped, nullptr, sentinel, -1},
        {"not an outlet", &typed->ob, nullptr, sentinel, -1},
        {"null", nullptr, nullptr, sentinel, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        object *owner = sentinel;
        long number = -1;
        symbol *type = outlet_gets2(r.outlet, &owner, &number);
        EXPECT_EQ(type, r.type ? gensym(r.type) : nullptr);
        EXPECT_EQ(owner, r.owner);
        EXPECT_EQ(number, r.number);
        EXPECT_EQ(outlet_gets2(r.outlet, nullptr, nullptr), type);  // the outputs are optional
    }
    for (node *x : {typed, plain, outer, inner, deeper}) free_node(x);
}

TEST(Inlets, ExtensionTableMovesWithTheFirstInlet) {
    node *x = make_node(1, nullptr);
    object_obex_storelong(x, gensym("mark"), 42);
    EXPECT_EQ(inlet_count(&x->ob), 1);
    EXPECT_EQ(inlet_nth(&x->ob, 1), nullptr);
    void *in = intin(x, 1);
    EXPECT_EQ(inlet_count(&x->ob), 2);
    t_atom_long v = 0;
    EXPECT_EQ(object_obex_lookuplong(x, gensym("mark"), &v), 0);
    EXPECT_EQ(v, 42);
    inlet_delete(in);  // the only inlet: the table goes into a new container
    EXPECT_EQ(inlet_count(&x->ob), 1);
    v = 0;
    EXPECT_EQ(object_obex_lookuplong(x, gensym("mark"), &v), 0);
    EXPECT_EQ(v, 42);
    free_node(x);
}

TEST(Outlets, EventProbingCacheKeepsTenAtoms) {
    node *src = make_node(0, nullptr), *a = make_node(1, nullptr);
    void *o = outlet_new(src, nullptr);
    outlet_add(o, &a->ob);
    atom av[12];
    for (int i = 0; i < 12; ++i) atom_setlong(av + i, i);
    outlet_cache(o, gensym("list"), 12, av);
    symbol *s = nullptr;
    long n = 0;
    atom *got = nullptr;
    t_atom_long serial = 0;
    EXPECT_NE(outlet_cache_getdata(o, &s, &n, &got, &serial), 0);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(atom_getlong(got + 9), 9);
    EXPECT_EQ(serial, 1);
    sysmem_freeptr(got);

    atom one;
    long cap = 1;
    atom *buf = &one;
    outlet_cache(o, gensym("list"), 5, av);
    EXPECT_EQ(outlet_cache_getdata(o, &s, &cap, &buf, &serial), 0);
    EXPECT_EQ(cap, 1);
    EXPECT_EQ(atom_getlong(&one), 0);
    outlet_cache(o, gensym("int"), 1, av + 3);
    n = 0;
    got = nullptr;
    EXPECT_EQ(outlet_cache_getdata(o, &s, &n, &got, &serial), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(atom_getlong(got), 3);
    EXPECT_EQ(serial, 3);
    sysmem_freeptr(got);
    free_node(src);
    free_node(a);
}

// --- Stack overflow ----------------------------------------------------------------------------------

// An object whose outlet feeds its own inlet: runs until the guard cuts it.
long run_feedback_loop(std::string *posted) {
    node *x = make_node(9, nullptr);
    x->relay = true;
    void *o = outlet_new(x, "int");
    EXPECT_EQ(outlet_add(o, &x->ob), 0);
    *posted = posts_of([&] { outlet_int(o, 1); });
    long count = x->int_count;
    // The chain is whole again once the outermost send returned.
    x->int_count = 0;
    outlet_rm(o, &x->ob);
    outlet_int(o, 1);
    free_node(x);
    return count;
}

// These tests recurse until the stack guard cuts the loop; under
// ThreadSanitizer, whose frames are larger, the program dies before that.
constexpr const char *kDeepRecursion = "recurses on purpose until the stack guard cuts the loop";

TEST(SendPath, FeedbackLoopIsCutOnTheMainThread) {
    QOR_SKIP_UNDER_TSAN(kDeepRecursion);
    std::string posted;
    long hops = run_feedback_loop(&posted);
    EXPECT_GT(hops, 100);
    EXPECT_THAT(posted, HasSubstr("stack overflow"));
    EXPECT_EQ(outlet_overflow_count(), 0);
}

void *feedback_thread(void *out) {
    std::string posted;
    *static_cast<long *>(out) = run_feedback_loop(&posted);
    return nullptr;
}

TEST(SendPath, FeedbackLoopIsCutOnThreadsWithUnusualStacks) {
    QOR_SKIP_UNDER_TSAN(kDeepRecursion);
    for (size_t size : {size_t{0}, size_t{256 * 1024}, size_t{3 * 1024 * 1024 + 4096}}) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        if (size) pthread_attr_setstacksize(&attr, size);
        pthread_t t;
        long hops = 0;
        ASSERT_EQ(pthread_create(&t, &attr, feedback_thread, &hops), 0);
        pthread_join(t, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_GT(hops, 10) << size;
    }
}

// Run in a child whose stack limit is unlimited (see below).
TEST(SendPath, FeedbackLoopChildWithUnlimitedStack) {
    if (!std::getenv("QOR_FEEDBACK_CHILD")) GTEST_SKIP() << "run by the test below";
    std::string posted;
    EXPECT_GT(run_feedback_loop(&posted), 100);
    EXPECT_THAT(posted, HasSubstr("stack overflow"));
}

TEST(SendPath, FeedbackLoopIsCutWhenTheStackLimitIsUnlimited) {
    QOR_SKIP_UNDER_TSAN(kDeepRecursion);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string command = std::string("ulimit -s unlimited && exec '") + self +
                          "' --gtest_filter=SendPath.FeedbackLoopChildWithUnlimitedStack";
    auto r = qor::test::run_program("/bin/sh", {"-c", command}, {"QOR_FEEDBACK_CHILD=1"}, 120);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("[  PASSED  ] 1 test"));
}

// A stand-in for the patcher layer: one top-level patcher whose outlets can be disabled.
struct fake_patchers final : qor::test::quiet_jpatcher {
    object *top = nullptr;
    char disabled = 0;
    std::vector<std::string> errors;
    object *listener = nullptr;
    void jpatcher_error_obtrusive_owner(object *, object *, const char *message, object *l, long, const char *,
                                        const char *, symbol *) override {
        errors.push_back(message);
        listener = l;
    }
    char jpatcher_get_outletsdisabled(object *) override { return disabled; }
    void jpatcher_set_outletsdisabled(object *, char d) override { disabled = d; }
    object *jpatcher_get_toppatcher(object *) override { return top; }
};

TEST(SendPath, OverflowDisablesThePatcherUntilTheErrorIsDismissed) {
    QOR_SKIP_UNDER_TSAN(kDeepRecursion);
    fake_patchers patchers;
    node *patcher = make_node(100, nullptr);
    patchers.top = &patcher->ob;
    set_jpatcher_interface(&patchers);

    node *x = make_node(9, nullptr), *other = make_node(10, nullptr);
    x->relay = true;
    object_obex_store(x, gensym("#P"), &patcher->ob);
    void *o = outlet_new(x, "int");
    outlet_add(o, &x->ob);
    outlet_int(o, 1);
    EXPECT_EQ(patchers.disabled, 1);
    EXPECT_NE(outlet_overflow_count(), 0);

    sched_dequeue();  // the main-thread request that shows the error
    ASSERT_EQ(patchers.errors.size(), 1u);
    EXPECT_EQ(patchers.errors[0], "stack overflow -- outlets are disabled until this message is cleared");
    ASSERT_NE(patchers.listener, nullptr);

    outlet_rm(o, &x->ob);
    outlet_add(o, &other->ob);
    EXPECT_EQ(outlet_int(o, 2), nullptr);  // disabled until dismissed
    EXPECT_EQ(other->int_count, 0);

    object_method(patchers.listener, gensym("errordismissed"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr);
    EXPECT_EQ(patchers.disabled, 0);
    EXPECT_EQ(outlet_overflow_count(), 0);
    EXPECT_EQ(outlet_int(o, 2), reinterpret_cast<void *>(1));
    EXPECT_EQ(other->int_count, 1);

    object_obex_store(x, gensym("#P"), nullptr);
    free_node(x);
    free_node(other);
    set_jpatcher_interface(nullptr);
    free_node(patcher);
}

// --- Proxies -------------------------------------------------------------------------------------

TEST(Proxies, InletNumberHoldsOnlyDuringTheCall) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *x = make_node(1, &log), *y = make_node(2, &log);
    long slot = 77;
    void *p = proxy_new(x, 3, &slot);
    EXPECT_EQ(slot, 0);
    slot = 55;
    void *o = outlet_new(src, nullptr);
    ASSERT_EQ(outlet_add(o, static_cast<object *>(proxy_getinletptr(p))), 0);
    outlet_int(o, 4);
    EXPECT_EQ(x->proxy_seen, 3);
    EXPECT_EQ(proxy_getinlet(&x->ob), 0);
    EXPECT_EQ(proxy_getinlet(&y->ob), 0);
    EXPECT_EQ(slot, 55);
    EXPECT_EQ(log, (std::vector<std::string>{"1.int:4"}));
    proxy_delete(p);
    EXPECT_EQ(outlet_get(o), nullptr);
    free_node(src);
    free_node(x);
    free_node(y);
}

// A message handed to a proxy goes on to its owner whole, however long.
TEST(Proxies, ALongMessageReachesTheOwnerWhole) {
    std::vector<std::string> log;
    node *x = make_node(1, &log);
    void *p = proxy_new(x, 1, nullptr);
    for (long n : {3L, 40000L, 70000L}) {
        std::vector<atom> av(static_cast<size_t>(n));
        for (atom &a : av) atom_setlong(&a, 1);
        log.clear();
        object_method_typed(p, gensym("hello"), n, av.data(), nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"1.hello/" + std::to_string(n)}));
    }
    proxy_delete(p);
    free_node(x);
}

TEST(Proxies, OwnerSendingFromInsideAProxyCallSeesZero) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *x = make_node(1, &log), *down = make_node(2, &log);
    x->relay = true;
    void *p = proxy_new(x, 2, nullptr);
    void *xo = outlet_new(x, "int");
    // x's outlet leads back into x through the left inlet of `down`, which records what x sees.
    outlet_add(xo, &down->ob);
    void *o = outlet_new(src, nullptr);
    outlet_add(o, static_cast<object *>(proxy_getinletptr(p)));
    outlet_int(o, 1);
    EXPECT_EQ(x->proxy_seen, 2);
    EXPECT_EQ(down->proxy_seen, 0);
    EXPECT_EQ(proxy_getinlet(&x->ob), 0);
    free_node(src);
    free_node(x);  // the owner's inlets go with it; the proxy is the owner's to free
    freeobject(static_cast<object *>(p));
    free_node(down);
}

// A receiver that reads another object's proxy inlet number when it gets an int.
struct spy {
    object ob;
    object *target;
    long seen;
};

void spy_int(spy *x, long) { x->seen = proxy_getinlet(x->target); }

qorclass *spy_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("outlets_test_spy", nullptr, nullptr, sizeof(spy), nullptr, 0);
        class_addmethod(k, as_method(spy_int), "int", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// While the owner of a proxy sends from inside the proxy call, its inlet
// number reads 0, whether its typed outlet was made before or after the proxy.
TEST(Proxies, OwnerSendsWithTheNumberClearedWhateverTheOrderOfMaking) {
    for (bool outlet_first : {true, false}) {
        std::vector<std::string> log;
        node *src = make_node(0, &log), *x = make_node(1, &log);
        auto *watcher = static_cast<spy *>(object_alloc(spy_class()));
        watcher->target = &x->ob;
        watcher->seen = -1;
        x->relay = true;
        void *xo = outlet_first ? outlet_new(x, "int") : nullptr;
        void *p = proxy_new(x, 2, nullptr);
        if (!outlet_first) xo = outlet_new(x, "int");
        outlet_add(xo, &watcher->ob);
        void *o = outlet_new(src, "int");
        outlet_add(o, static_cast<object *>(proxy_getinletptr(p)));
        outlet_int(o, 1);
        EXPECT_EQ(x->proxy_seen, 2) << outlet_first;
        EXPECT_EQ(watcher->seen, 0) << outlet_first;
        EXPECT_EQ(proxy_getinlet(&x->ob), 0) << outlet_first;
        free_node(src);
        free_node(x);
        freeobject(static_cast<object *>(p));
        freeobject(&watcher->ob);
    }
}

TEST(Proxies, CheckinAcceptsNumbersForAnOwnerWithOnlyAnIntMethod) {
    node *x = make_node(1, nullptr, float_only_class());
    void *p = proxy_new(x, 1, nullptr);
    void *fo = outlet_new(x, "float");
    void *bo = outlet_new(x, "bang");
    EXPECT_EQ(outlet_canadd(fo, static_cast<object *>(proxy_getinletptr(p))), 1);
    EXPECT_EQ(outlet_canadd(bo, static_cast<object *>(proxy_getinletptr(p))), 0);
    proxy_delete(p);
    free_node(x);
}

// --- The short path and the full road ---------------------------------------------------------------

// A receiver with a "list" method, and a relay whose bang, int, float and
// list methods send on through its first outlet.
struct lister {
    object ob;
    std::vector<std::string> *log;
    long calls;
};

void lister_list(lister *x, symbol *s, long argc, atom *argv) {
    ++x->calls;
    if (x->log)
        x->log->push_back(std::string("list:") + (s ? s->name : "(null)") + "/" + std::to_string(argc) + "/" +
                          std::to_string(atom_getlong(argv)));
    void *out = x->ob.outlet ? outlet_nth(&x->ob, 0) : nullptr;
    if (out) outlet_list(out, s, static_cast<short>(argc), argv);
}
void lister_bang(lister *x) {
    ++x->calls;
    if (void *out = outlet_nth(&x->ob, 0)) outlet_bang(out);
}
void lister_int(lister *x, long n) {
    ++x->calls;
    if (void *out = outlet_nth(&x->ob, 0)) outlet_int(out, n);
}
void lister_float(lister *x, double f) {
    ++x->calls;
    if (void *out = outlet_nth(&x->ob, 0)) outlet_float(out, f);
}

qorclass *lister_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("outlets_test_lister", nullptr, nullptr, sizeof(lister), nullptr, 0);
        class_addmethod(k, as_method(lister_list), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(lister_bang), "bang", 0);
        class_addmethod(k, as_method(lister_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(lister_float), "float", ARG_FLOAT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

lister *make_lister(std::vector<std::string> *log) {
    auto *x = static_cast<lister *>(object_alloc(lister_class()));
    x->log = log;
    return x;
}

// The outlets of an object that has a proxy take the full road: the tests
// below run their cases on both roads.
void *take_the_full_road(object *owner, bool full) { return full ? proxy_new(owner, 1, nullptr) : nullptr; }

void free_with_proxy(object *x, void *proxy) {
    freeobject(x);
    if (proxy) freeobject(static_cast<object *>(proxy));
}

std::string result_of(void *r) { return r ? "->1" : "->0"; }

// Typed and untyped outlets of each kind, with no, one and two connections,
// enabled and disabled, through the public entries and the sending bodies.
std::vector<std::string> typed_sends(bool full) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *a = make_node(1, &log), *b = make_node(2, &log);
    lister *l = make_lister(&log);
    void *bang_out = outlet_new(src, "bang"), *int_out = outlet_new(src, "int");
    void *float_out = outlet_new(src, "float"), *list_out = outlet_new(src, "list");
    void *to_node = outlet_new(src, "list"), *untyped = outlet_new(src, nullptr);
    atom av[3];
    atom_setlong(av, 10);
    atom_setlong(av + 1, 20);
    atom_setfloat(av + 2, 2.5);
    void *proxy = take_the_full_road(&src->ob, full);  // made after the outlets

    auto all = [&](const char *label) {
        log.push_back(label);
        log.push_back("bang" + result_of(outlet_bang(bang_out)));
        log.push_back("int" + result_of(outlet_int(int_out, 3)));
        log.push_back("float" + result_of(outlet_float(float_out, 1.5)));
        log.push_back("list" + result_of(outlet_list(list_out, gensym("ignored"), 3, av)));
        log.push_back("empty" + result_of(outlet_list(list_out, nullptr, 0, av)));
        log.push_back("spread" + result_of(outlet_list(to_node, nullptr, 3, av)));
        log.push_back("real-int" + result_of(real_outlet_int(int_out, 4)));
        log.push_back("real-list" + result_of(real_outlet_list(list_out, nullptr, 1, av)));
        log.push_back("mixed" + result_of(outlet_float(int_out, 2.5)));
        log.push_back("untyped" + result_of(outlet_int(untyped, 6)));
    };
    all("none");
    for (void *o : {bang_out, int_out, float_out, untyped}) outlet_add(o, &a->ob);
    outlet_add(list_out, &l->ob);
    outlet_add(to_node, &a->ob);
    all("one");
    for (void *o : {bang_out, int_out, float_out}) outlet_add(o, &b->ob);
    all("two");
    for (void *o : {bang_out, int_out, float_out, list_out}) outlet_enable(o, 0);
    all("disabled");
    for (void *o : {bang_out, int_out, float_out, list_out}) outlet_enable(o, 1);
    log.push_back("int" + result_of(outlet_int(int_out, 8)));
    free_with_proxy(&src->ob, proxy);
    free_node(a);
    free_node(b);
    freeobject(&l->ob);
    return log;
}

TEST(SendPath, ShortPathAndFullRoadDeliverAlike) {
    const std::vector<std::string> expected{
        "none", "bang->1", "int->1", "float->1", "list->1", "empty->1", "spread->1", "real-int->1",
        "real-list->1", "mixed->1", "untyped->1",
        // one connection each
        "one", "1.bang", "bang->1", "1.int:3", "int->1", "1.float:1.500000", "float->1", "list:list/3/10",
        "list->1", "empty->1", "1.int:10", "spread->1", "1.int:4", "real-int->1", "list:list/1/10",
        "real-list->1",
        // a float through an "int" outlet goes to the receiver's float method
        "1.float:2.500000", "mixed->1", "1.int:6", "untyped->1",
        // two connections: the newest first
        "two", "2.bang", "1.bang", "bang->1", "2.int:3", "1.int:3", "int->1", "2.float:1.500000",
        "1.float:1.500000", "float->1", "list:list/3/10", "list->1", "empty->1", "1.int:10", "spread->1",
        "2.int:4", "1.int:4", "real-int->1", "list:list/1/10", "real-list->1", "2.float:2.500000",
        "1.float:2.500000", "mixed->1", "1.int:6", "untyped->1",
        // disabled outlets send nothing and return 0
        "disabled", "bang->0", "int->0", "float->0", "list->0", "empty->0", "1.int:10", "spread->1",
        "real-int->0", "real-list->0", "mixed->0", "1.int:6", "untyped->1",
        // enabled again
        "2.int:8", "1.int:8", "int->1"};
    EXPECT_EQ(typed_sends(false), expected);
    EXPECT_EQ(typed_sends(true), expected);
}

// An untyped outlet with one connection looks each message up in its receiver:
// what the receiver lacks is reported and the send still counts as made.
TEST(SendPath, UntypedOutletToAReceiverLackingTheMethod) {
    atom one;
    atom_setlong(&one, 4);
    struct {
        const char *what;
        std::function<void *(void *)> send;
        const char *posted;
        const char *logged;
    } cases[] = {
        {"bang", [](void *o) { return outlet_bang(o); }, "doesn't understand \"bang\"", ""},
        {"int", [](void *o) { return outlet_int(o, 3); }, "doesn't understand \"int\"", ""},
        {"float", [](void *o) { return outlet_float(o, 0.5); }, "", "1.float:0.500000"},
        {"list", [&](void *o) { return outlet_list(o, nullptr, 1, &one); }, "doesn't understand \"int\"", ""},
    };
    for (bool full : {false, true}) {
        for (auto &c : cases) {
            std::vector<std::string> log;
            node *src = make_node(0, &log), *f = make_node(1, &log, float_only_class());
            void *o = outlet_new(src, nullptr);
            void *proxy = take_the_full_road(&src->ob, full);
            outlet_add(o, &f->ob);
            void *result = nullptr;
            std::string posted = posts_of([&] { result = c.send(o); });
            std::string what = std::string(c.what) + (full ? " full" : " short");
            EXPECT_EQ(result, reinterpret_cast<void *>(1)) << what;
            if (*c.posted)
                EXPECT_THAT(posted, HasSubstr(c.posted)) << what;
            else
                EXPECT_TRUE(posted.empty()) << what << posted;
            std::string line;
            for (auto &l : log) line += l;
            EXPECT_EQ(line, c.logged) << what;
            free_with_proxy(&src->ob, proxy);
            free_node(f);
        }
    }
}

// A monitor records the copies it is handed.
struct monitor_obj {
    object ob;
    std::vector<std::string> *seen;
};

void monitor_monitor(monitor_obj *m, symbol *s, long n, atom *argv) {
    std::string line = std::string(s->name) + "/" + std::to_string(n);
    if (n > 0 && argv) line += "/" + std::to_string(atom_getfloat(argv));
    m->seen->push_back(line);
}

qorclass *monitor_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("outlets_test_monitor", nullptr, nullptr, sizeof(monitor_obj), nullptr, 0);
        class_addmethod(k, as_method(monitor_monitor), "monitor", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Each case: an outlet of a type, one receiver, a send; what the monitor sees
// and what the receiver logs. A receiver that refuses the message for want of
// a method gets no monitor copy.
std::vector<std::string> monitored_sends(bool full) {
    std::vector<std::string> out;
    atom ints[3], one_int;
    for (int i = 0; i < 3; ++i) atom_setlong(ints + i, i + 1);
    atom_setlong(&one_int, 7);
    enum class recv { node, float_only, lister };
    struct {
        const char *type;
        recv to;
        std::function<void(void *)> send;
    } cases[] = {
        {"int", recv::node, [](void *o) { outlet_int(o, 5); }},
        {"int", recv::float_only, [](void *o) { outlet_int(o, 5); }},  // the do-nothing method is cached
        {nullptr, recv::float_only, [](void *o) { outlet_bang(o); }},
        {nullptr, recv::node, [](void *o) { outlet_float(o, 1.5); }},
        {"bang", recv::node, [](void *o) { outlet_bang(o); }},
        {nullptr, recv::node, [&](void *o) { outlet_anything(o, gensym("hello"), 1, &one_int); }},
        {nullptr, recv::node, [&](void *o) { outlet_anything(o, gensym("nope"), 1, &one_int); }},
        {"list", recv::lister, [&](void *o) { outlet_list(o, nullptr, 3, ints); }},
        {nullptr, recv::node, [&](void *o) { outlet_list(o, nullptr, 3, ints); }},  // spread over inlets
        {nullptr, recv::float_only, [&](void *o) { outlet_list(o, nullptr, 1, &one_int); }},
    };
    for (auto &c : cases) {
        std::vector<std::string> log, seen;
        node *src = make_node(0, &log);
        void *proxy = take_the_full_road(&src->ob, full);  // made before the outlet
        object *r = nullptr;
        if (c.to == recv::lister)
            r = &make_lister(&log)->ob;
        else
            r = &make_node(1, &log, c.to == recv::node ? node_class() : float_only_class())->ob;
        auto *m = static_cast<monitor_obj *>(object_alloc(monitor_class()));
        m->seen = &seen;
        void *o = outlet_new(src, c.type);
        EXPECT_EQ(outlet_add(o, r), 0);
        outlet_addmonitor(o, &m->ob, r, gensym("monitor"), 1);
        std::string posted = posts_of([&] { c.send(o); });
        std::string line;
        for (auto &s : seen) line += "[" + s + "]";
        for (auto &s : log) line += " " + s;
        if (posted.find("doesn't understand") != std::string::npos) line += " (refused)";
        out.push_back(line);
        free_with_proxy(&src->ob, proxy);
        freeobject(r);
        freeobject(&m->ob);
    }
    return out;
}

TEST(SendPath, MonitorsSeeOnlyWhatTheReceiverTakes) {
    const std::vector<std::string> expected{
        "[int/1/5.000000] 1.int:5",
        "",
        " (refused)",
        "[float/1/1.500000] 1.float:1.500000",
        "[bang/0] 1.bang",
        "[hello/1/7.000000] 1.hello/1",
        " (refused)",
        "[list/3/1.000000] list:list/3/1",
        "[list/3/1.000000] 1.int:1",
        " (refused)",
    };
    EXPECT_EQ(monitored_sends(false), expected);
    EXPECT_EQ(monitored_sends(true), expected);
}

// A relay connected to itself through an outlet of each kind: the guard cuts
// the loop on every road, and the outlet works again once disconnected.
TEST(SendPath, FeedbackLoopOfEachKindIsCut) {
    QOR_SKIP_UNDER_TSAN(kDeepRecursion);
    atom av[2];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    struct {
        const char *type;
        std::function<void *(void *)> send;
    } kinds[] = {
        {"bang", [](void *o) { return outlet_bang(o); }},
        {"int", [](void *o) { return outlet_int(o, 1); }},
        {"float", [](void *o) { return outlet_float(o, 1.5); }},
        {"list", [&](void *o) { return outlet_list(o, nullptr, 2, av); }},
        {nullptr, [](void *o) { return outlet_int(o, 1); }},
    };
    for (bool full : {false, true}) {
        for (auto &k : kinds) {
            std::string what = std::string(k.type ? k.type : "untyped") + (full ? " full" : " short");
            lister *x = make_lister(nullptr);
            void *o = outlet_new(x, k.type);
            void *proxy = take_the_full_road(&x->ob, full);
            ASSERT_EQ(outlet_add(o, &x->ob), 0);
            std::string posted = posts_of([&] { k.send(o); });
            EXPECT_THAT(posted, HasSubstr("stack overflow")) << what;
            EXPECT_GT(x->calls, 100) << what;
            EXPECT_EQ(outlet_overflow_count(), 0) << what;
            outlet_rm(o, &x->ob);
            x->calls = 0;
            EXPECT_EQ(k.send(o), reinterpret_cast<void *>(1)) << what;
            free_with_proxy(&x->ob, proxy);
        }
    }
}

}  // namespace

// One plain connection takes the shortest road: it must follow every change
// of the connections, including the grab's substitution of a whole list.
TEST(SendPath, SingleConnectionRoadFollowsTheConnections) {
    std::vector<std::string> log;
    node *src = make_node(0, &log), *a = make_node(1, &log), *b = make_node(2, &log);
    void *o = outlet_new(src, "int");
    outlet_add(o, &a->ob);
    outlet_int(o, 1);
    outlet_add(o, &b->ob);
    outlet_int(o, 2);
    outlet_rm(o, &b->ob);
    outlet_int(o, 3);
    outlet_rm(o, &a->ob);
    outlet_int(o, 4);
    outlet_add(o, &b->ob);
    outlet_int(o, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"1.int:1", "2.int:2", "1.int:2", "1.int:3", "2.int:5"}));
    log.clear();

    // A relay whose outlet has one connection, made to send through
    // substitutes with none and with two connections.
    node *relay = make_node(3, &log);
    relay->relay = true;
    outlet_add(outlet_new(relay, "int"), &a->ob);
    node *grabber = make_node(4, nullptr);
    void *none = outlet_new(grabber, "int");
    void *two = outlet_new(grabber, "int");
    outlet_add(two, &a->ob);
    outlet_add(two, &b->ob);
    atom n;
    atom_setlong(&n, 7);
    substmess(&relay->ob, nullptr, none, gensym("int"), 1, &n);
    substmess(&relay->ob, nullptr, two, gensym("int"), 1, &n);
    outlet_int(outlet_nth(&relay->ob, 0), 8);
    EXPECT_EQ(log, (std::vector<std::string>{"3.int:7", "3.int:7", "2.int:7", "1.int:7", "1.int:8"}));
    freeobject(&grabber->ob);
    free_node(relay);
    free_node(src);
    free_node(a);
    free_node(b);
}

namespace {

// A receiver that runs an action on whatever reaches it: the action rewires
// the outlet that is serving it.
struct cutter {
    object ob;
    std::function<void()> *action;
    std::vector<std::string> *log;
};

void cutter_run(cutter *x) {
    if (x->log) x->log->push_back("cut");
    if (x->action && *x->action) (*x->action)();
}
void cutter_bang(cutter *x) { cutter_run(x); }
void cutter_int(cutter *x, long) { cutter_run(x); }
void cutter_float(cutter *x, double) { cutter_run(x); }
void cutter_list(cutter *x, symbol *, long, atom *) { cutter_run(x); }
void cutter_anything(cutter *x, symbol *, long, atom *) { cutter_run(x); }

qorclass *cutter_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("outlets_test_cutter", nullptr, nullptr, sizeof(cutter), nullptr, 0);
        class_addmethod(k, as_method(cutter_bang), "bang", 0);
        class_addmethod(k, as_method(cutter_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(cutter_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(cutter_list), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(cutter_anything), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

// A receiver may take connections of the outlet serving it away (a box
// deleting others, a cord cut by scripting) while the outlet is still going
// through them: a connection taken away is not served, the rest are, and
// nothing freed is read (the sanitizer build checks that).
TEST(SendPath, ConnectionsTakenAwayDuringASendAreSteppedOver) {
    struct edit_case {
        const char *what;
        std::function<void(void *out, node *b, node *c, node *d, cutter *k)> edit;
        std::vector<std::string> served;
    };
    // Newest first: the cutter is served first, then b, then c.
    const std::vector<edit_case> cases = {
        {"the next one", [](void *o, node *b, node *, node *, cutter *) { outlet_rm(o, &b->ob); }, {"cut", "3"}},
        {"all that follow",
         [](void *o, node *b, node *c, node *, cutter *) {
             outlet_rm(o, &b->ob);
             outlet_rm(o, &c->ob);
         },
         {"cut"}},
        {"its own and the next",
         [](void *o, node *b, node *, node *, cutter *k) {
             outlet_rm(o, &k->ob);
             outlet_rm(o, &b->ob);
         },
         {"cut", "3"}},
        {"the next one, and a new one made",
         [](void *o, node *b, node *, node *d, cutter *) {
             outlet_rm(o, &b->ob);
             outlet_add(o, &d->ob);  // newest: first in the next send, not in this one
         },
         {"cut", "3"}},
        {"the next one, from a send inside the first",
         [](void *o, node *b, node *, node *, cutter *) {
             // A second cutter reached through another outlet takes it away,
             // and that inner send ends before the outer one goes on.
             node *relay = make_node(9, nullptr);
             auto *inner = static_cast<cutter *>(object_alloc(cutter_class()));
             std::function<void()> cut = [&] { outlet_rm(o, &b->ob); };
             inner->action = &cut;
             void *io = outlet_new(relay, nullptr);
             outlet_add(io, &inner->ob);
             outlet_bang(io);
             free_node(relay);
             freeobject(&inner->ob);
         },
         {"cut", "3"}},
        {"every connection, the outlet emptied",
         [](void *o, node *b, node *c, node *, cutter *k) {
             outlet_rm(o, &c->ob);
             outlet_rm(o, &k->ob);
             outlet_rm(o, &b->ob);
         },
         {"cut"}},
    };
    atom av[2];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    const std::vector<std::pair<const char *, std::function<void(void *)>>> sends = {
        {"bang", [](void *o) { outlet_bang(o); }},
        {"int", [](void *o) { outlet_int(o, 1); }},
        {"float", [](void *o) { outlet_float(o, 1.5); }},
        {"list", [&](void *o) { outlet_list(o, nullptr, 2, av); }},
        {"anything", [&](void *o) { outlet_anything(o, gensym("hello"), 2, av); }},
    };
    for (const char *type : {static_cast<const char *>(nullptr), "bang", "int", "float", "list"}) {
        for (const char *road : {"short", "full", "traced"}) {
            const bool full = road != std::string("short");
            for (const auto &[kind, send] : sends) {
                for (const auto &c : cases) {
                    SCOPED_TRACE(std::string(type ? type : "untyped") + " outlet, " + kind + ", " + road +
                                 " road: " + c.what);
                    std::vector<std::string> log;
                    node *src = make_node(0, nullptr), *b = make_node(2, &log), *cc = make_node(3, &log);
                    node *d = make_node(4, &log);
                    auto *k = static_cast<cutter *>(object_alloc(cutter_class()));
                    void *o = outlet_new(src, type);
                    void *proxy = take_the_full_road(&src->ob, full);
                    std::function<void()> action = [&] { c.edit(o, b, cc, d, k); };
                    k->action = &action;
                    k->log = &log;
                    if (outlet_add(o, &cc->ob) || outlet_add(o, &b->ob) || outlet_add(o, &k->ob)) {
                        free_with_proxy(&src->ob, proxy);
                        for (node *n : {b, cc, d}) free_node(n);
                        freeobject(&k->ob);
                        continue;  // a typed outlet that does not take these receivers
                    }
                    msg_debug_settraceflag(road == std::string("traced"));
                    qor::test::posts_of([&] { send(o); });
                    msg_debug_settraceflag(0);
                    // Only who was served counts here, not with what.
                    std::vector<std::string> served;
                    for (const std::string &entry : log) served.push_back(entry.substr(0, entry.find('.')));
                    EXPECT_EQ(served, c.served);
                    k->action = nullptr;
                    free_with_proxy(&src->ob, proxy);
                    for (node *n : {b, cc, d}) free_node(n);
                    freeobject(&k->ob);
                }
            }
        }
    }
}

// The sender itself may go: a receiver freeing the object whose outlet is
// serving it (a box deleting the box that sent to it) leaves the loop with
// only connections taken away, which it steps over to the end. While an
// overflow elsewhere keeps its patcher disabled, every loop asks whether its
// sender's patcher is disabled too, and must not ask a freed sender.
TEST(SendPath, AnOutletFreedByItsReceiverEndsItsSend) {
    fake_patchers patchers;
    node *patcher = make_node(100, nullptr), *elsewhere = make_node(101, nullptr);
    patchers.top = &patcher->ob;
    set_jpatcher_interface(&patchers);
    object_obex_store(elsewhere, gensym("#P"), &patcher->ob);
    for (bool overflow_elsewhere : {false, true}) {
        if (overflow_elsewhere) {
            object_patcher_disableoutlets(&elsewhere->ob);
            ASSERT_NE(outlet_overflow_count(), 0);
            patchers.disabled = 0;  // the sender's patcher (none) still sends
        }
        for (bool full : {false, true}) {
            SCOPED_TRACE(std::string(full ? "full road" : "short road") +
                         (overflow_elsewhere ? ", an overflow pending elsewhere" : ""));
            std::vector<std::string> log;
            node *src = make_node(0, nullptr), *b = make_node(2, &log);
            auto *k = static_cast<cutter *>(object_alloc(cutter_class()));
            void *o = outlet_new(src, nullptr);
            void *proxy = take_the_full_road(&src->ob, full);
            std::function<void()> action = [&] {
                free_node(src);
                src = nullptr;
            };
            k->action = &action;
            k->log = &log;
            outlet_add(o, &b->ob);
            outlet_add(o, &k->ob);
            outlet_int(o, 1);
            EXPECT_EQ(log, (std::vector<std::string>{"cut"}));
            EXPECT_EQ(src, nullptr);
            if (proxy) freeobject(static_cast<object *>(proxy));
            free_node(b);
            freeobject(&k->ob);
        }
    }
    sched_dequeue();  // the request that shows the overflow's error
    ASSERT_NE(patchers.listener, nullptr);
    object_method(patchers.listener, gensym("errordismissed"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr);
    EXPECT_EQ(outlet_overflow_count(), 0);
    object_obex_store(elsewhere, gensym("#P"), nullptr);
    free_node(elsewhere);
    free_node(patcher);
    set_jpatcher_interface(nullptr);
}
