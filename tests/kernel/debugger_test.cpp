// The message debugger: frames of traced sends, stops at patch cords and the
// controls that end them, the queue of sends held during a stop, and the
// event reporter. The program runs as the editor, the only target in which
// the debugger stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "debugger_standins.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_interfaces.hpp"
#include "quiet_jpatcher.h"
#include "test_support.h"

using qor::test::as_method;
using qor::test::posts_of;
using testing::ElementsAre;
using testing::HasSubstr;
using namespace qor::test;

namespace {

// This initialiser runs during static initialisation, before main and so before the first test,
// which is when the variable has to be in place. The last argument of setenv is 1, so a value
// inherited from the shell is replaced. The returned 0 just gives the constant something to hold.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 0;
}();

// A node records what reaches it as "id:selector:value"; `on_message` runs
// inside its methods, while the send is in progress.
struct node {
    // The header comes first, so a node's address is also its object's address. The tests use both
    // forms: &n->ob where an object is wanted, and n itself where any pointer will do.
    object ob;
    long id;
    // Borrowed, not owned. make() points it at the fixture's log, so entries from different nodes
    // land in one list and show the order of delivery across the whole chain.
    std::vector<std::string> *log;
    // Held by pointer because object_alloc hands out raw memory in which no C++ constructor has
    // run. make() allocates it and node_free deletes it, so a node allocated without make() needs
    // it to be null.
    std::function<void(node *)> *on_message;
};

// The entry is written before the hook runs. When the hook sends onward, the receiver's entry
// therefore follows this one: a node 2 that passes a number on to node 4 logs "2:int:1", then
// "4:int:5".
void note(node *x, const std::string &what) {
    x->log->push_back(std::to_string(x->id) + ":" + what);
    if (x->on_message && *x->on_message) (*x->on_message)(x);
}

void node_bang(node *x) { note(x, "bang"); }
void node_int(node *x, long n) { note(x, "int:" + std::to_string(n)); }
// std::to_string prints a double with six decimals, so 2.5 is logged as "2.500000" and
// expectations have to spell it that way.
void node_float(node *x, double f) { note(x, "float:" + std::to_string(f)); }
// Logs how many atoms arrived, not their values; tests that care about the values read them from
// the stack frame instead.
void node_list(node *x, symbol *, long argc, atom *) { note(x, "list:" + std::to_string(argc)); }
// Expects one symbol, the name of the array, and logs it after the selector. Any other count is
// logged as "?" without touching argv.
void node_array(node *x, symbol *s, long argc, atom *argv) {
    note(x, std::string(s->name) + ":" + (argc == 1 ? atom_getsym(argv)->name : "?"));
}
// Takes the selectors that have no method of their own and logs the one used, so "zap" without
// arguments becomes "anything:zap:0". A missing entry of this kind shows that a send was not
// allowed to fall back here.
void node_anything(node *x, symbol *s, long argc, atom *) {
    note(x, std::string("anything:") + s->name + ":" + std::to_string(argc));
}
void node_hello(node *x, symbol *s, long argc, atom *) { note(x, std::string("hello:") + std::to_string(argc)); }
void node_free(node *x) { delete x->on_message; }

// The static local registers the class at the first call and returns the same class from then on,
// so both fixtures can use it without registering the name twice.
qorclass *node_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("debugger_test_node", nullptr, as_method(node_free), sizeof(node), nullptr, 0);
        class_addmethod(k, as_method(node_bang), "bang", 0);
        class_addmethod(k, as_method(node_int), "int", ARG_LONG, 0);
        class_addmethod(k, as_method(node_float), "float", ARG_FLOAT, 0);
        class_addmethod(k, as_method(node_list), "list", ARG_ATOMS, 0);
        class_addmethod(k, as_method(node_array), "array", ARG_ATOMS, 0);
        class_addmethod(k, as_method(node_hello), "hello", ARG_ATOMS, 0);
        class_addmethod(k, as_method(node_anything), "anything", ARG_ATOMS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The debugger's world: the application's loop, a debugging patcher, and
// nodes placed in it. Everything made is freed at the end.
class Debugger : public testing::Test {
protected:
    void SetUp() override {
        app = install_standin_app();
        patcher = make_standin_patcher(1);
        msg_debug_settraceflag(1);
    }
    // The trace flag, auto-step and queue belong to the debugger and outlive the fixture, so they
    // are reset here. Tracing goes off first, so that whatever is still served below runs without
    // stopping.
    void TearDown() override {
        msg_debug_settraceflag(0);
        msg_debug_setautostep(0);
        // The null pointer is read as the number 0 here, which undoes the limit of 2 that the
        // queue test sets.
        object_method(debugqueue_getinstance(), gensym("seteventcount"), nullptr);
        object_method(debugqueue_getinstance(), gensym("clear"), nullptr);
        while (object_method(debugqueue_getinstance(), gensym("getsize"))) sched_dequeue();
        // One more pass after the queue reports empty, for work that is still scheduled although
        // no held call is left.
        sched_dequeue();
        EXPECT_FALSE(app->timed_out);
        // A stop left open would mean that some loop is still waiting inside a send, so this has
        // to hold before the nodes and cords are taken away.
        EXPECT_EQ(msg_debug_intraceloop(), 0);
        for (node *n : nodes) {
            // Links to the patcher and the box are cleared before the node is freed. Boxes and the
            // patcher go afterwards, so no node is left pointing at one of them.
            object_obex_store(n, gensym("#P"), nullptr);
            object_obex_store(n, gensym("#B"), nullptr);
            freeobject(&n->ob);
        }
        for (standin_box_d *b : boxes) freeobject(&b->ob);
        freeobject(&patcher->ob);
        uninstall_standin_app(app);
    }

    // A node of the patcher, with `outlets` outlets (untyped).
    node *make(long id, int outlets = 1, bool in_patcher = true) {
        auto *n = static_cast<node *>(object_alloc(node_class()));
        n->id = id;
        n->log = &log;
        // An empty function, but not a null pointer, so a test can simply assign to
        // *n->on_message. note() skips it while it is empty.
        n->on_message = new std::function<void(node *)>;
        for (int i = 0; i < outlets; ++i) outlet_new(n, nullptr);
        // Without this entry the node belongs to no patcher. The frame test uses that for an
        // outlet outside the patcher, and the thread test for a pair whose sends should not stop.
        if (in_patcher) object_obex_store(n, gensym("#P"), &patcher->ob);
        nodes.push_back(n);
        return n;
    }

    // Gives the node a box that is told how many calls are held for it. Nodes have none by
    // default, so only tests that check those counts need this.
    standin_box_d *box_for(node *n) {
        standin_box_d *b = make_standin_box();
        object_obex_store(n, gensym("#B"), &b->ob);
        boxes.push_back(b);
        return b;
    }

    // Connects outlet `which` of `from` to `to` with a cord of the patcher;
    // `brk` sets the watchpoint's break on the connection.
    standin_cord *connect(node *from, node *to, bool brk = false, long which = 0) {
        void *o = outlet_nth(&from->ob, which);
        // The connection and the cord are two separate things. This line makes the path that
        // messages take; the cord added below is what a stop pulses. Deleting the cord leaves the
        // connection delivering.
        outlet_add(o, &to->ob);
        if (brk) outlet_addmonitor(o, nullptr, &to->ob, gensym("debugger_test"), 2);
        return add_cord(patcher, &from->ob, &to->ob, which);
    }

    void event(std::function<void()> f) { app->events->push_back(std::move(f)); }

    t_atom_long queued() {
        // The count comes back in the pointer-sized result of object_method, so it is cast and not
        // dereferenced.
        return reinterpret_cast<t_atom_long>(object_method(debugqueue_getinstance(), gensym("getsize")));
    }

    // Serves the main queue until the held calls are released (one chain each).
    void release_all() {
        // The "i == 0" part gives at least one pass even for an empty queue, and the limit of 100
        // keeps a queue that fails to drain from hanging the run. With three calls held the loop
        // makes three passes, and one more follows it.
        for (int i = 0; i < 100 && (queued() > 0 || i == 0); ++i) sched_dequeue();
        sched_dequeue();
    }

    standin_app *app = nullptr;
    standin_patcher_d *patcher = nullptr;
    // The fixture owns these objects from make() on and frees them in TearDown, so a test should
    // not free a node it made this way.
    std::vector<node *> nodes;
    std::vector<standin_box_d *> boxes;
    std::vector<std::string> log;
};

void *out(node *n, long which = 0) { return outlet_nth(&n->ob, which); }

// --- Frames ----------------------------------------------------------------------------------------

TEST_F(Debugger, FramesKeepAtMost256AtomsAndHandThemOut) {
    // The first two rows send more than a frame can hold: 300 atoms are cut to 256, and a caller's
    // block of 10 then receives 10 of those. The third row sends fewer than both limits, so all 3
    // come through.
    struct row {
        short sent;
        long block;  // the caller's block of atoms, 0 for none
        long expect_frame, expect_out;
    } rows[] = {{300, 0, 256, 256}, {300, 10, 256, 10}, {3, 10, 3, 3}};
    for (const row &r : rows) {
        node *s = make(1), *d = make(2);
        connect(s, d);
        std::vector<atom> sent(static_cast<size_t>(r.sent));
        // Each atom holds its own index, so the last atom read shows where the cut fell: 255 for
        // 256 atoms, 9 for 10 and 2 for 3.
        for (short i = 0; i < r.sent; ++i) atom_setlong(&sent[static_cast<size_t>(i)], i);
        // The -1 values cannot result from a good run, so a hook that is not reached, or that
        // returns early at an ASSERT, fails the checks after the send.
        t_atom_long frame_argc = -1;
        long out_count = -1;
        t_atom_long last = -1;
        symbol *cls = nullptr, *sender = nullptr, *msg = nullptr;
        *d->on_message = [&](node *) {
            // The frame has to be read inside the receiver's method, because it is popped when the
            // send returns.
            t_msg_stack_node *top = msg_stack_current()->top;
            ASSERT_NE(top, nullptr);
            frame_argc = top->argc;
            std::vector<atom> block(static_cast<size_t>(r.block ? r.block : 1));
            // On entry ac is the room in the caller's block, on return the number of atoms
            // written. With a null av the attribute allocates the block itself, and the caller
            // then has to free it, as done below.
            long ac = r.block;
            atom *av = r.block ? block.data() : nullptr;
            ASSERT_EQ(object_attr_getvalueof(top, gensym("arguments"), &ac, &av), 0);
            out_count = ac;
            last = atom_getlong(av + ac - 1);
            if (!r.block) sysmem_freeptr(av);
            cls = object_attr_getsym(top, gensym("classsym"));
            sender = object_attr_getsym(top, gensym("senderclasssym"));
            msg = object_attr_getsym(top, gensym("messagesym"));
        };
        outlet_list(out(s), gensym("list"), r.sent, sent.data());
        EXPECT_EQ(frame_argc, r.expect_frame) << r.sent;
        EXPECT_EQ(out_count, r.expect_out) << r.sent << " into " << r.block;
        EXPECT_EQ(last, r.expect_out - 1);
        EXPECT_EQ(cls, gensym("debugger_test_node"));
        EXPECT_EQ(sender, gensym("debugger_test_node"));
        EXPECT_EQ(msg, gensym("list"));
    }
}

// Hears a followed frame go.
struct frame_follower {
    object ob;
    long freed;
};
// Counts both messages, and one freeing may send both. For that reason the test asks for more than
// zero and not for an exact count.
void follower_notify(frame_follower *x, symbol *, symbol *msg, void *, void *) {
    if (msg == gensym("free") || msg == gensym("willfree")) ++x->freed;
}

// A popped frame is kept for the next push and starts afresh there; a frame
// something was attached to is freed instead, and its follower hears it.
TEST_F(Debugger, PoppedFramesAreReusedAfreshUnlessFollowed) {
    // A chain of two sends: b answers whatever it gets by sending 7 to c. Each send from a
    // therefore shows c two frames, a to b at the base and b to c on top.
    node *a = make(1), *b = make(2), *c = make(3);
    connect(a, b);
    connect(b, c);
    struct seen_frame {
        t_msg_stack_node *frame;
        object *src, *dst;
        symbol *msg;
        std::vector<t_atom_long> args;
        t_atom_long watchpoint;
    };
    std::vector<seen_frame> seen;
    std::function<void(t_msg_stack_node *)> also;
    *b->on_message = [&](node *) { outlet_int(out(b), 7); };
    *c->on_message = [&](node *) {
        for (t_msg_stack_node *f = msg_stack_current()->base; f; f = f->newer) {
            // Arguments are copied because the frame will be overwritten by a later push. The
            // frame's address is kept as well, just for comparing which frame was used.
            std::vector<t_atom_long> args;
            for (t_atom_long i = 0; i < f->argc; ++i) args.push_back(atom_getlong(f->argv + i));
            seen.push_back({f, f->src, f->dst, f->messagesym, args, f->watchpoint});
        }
        if (also) also(msg_stack_current()->top);
    };
    atom three[3];
    for (int i = 0; i < 3; ++i) atom_setlong(three + i, 10 + i);
    outlet_list(out(a), gensym("list"), 3, three);
    // The frame has already been popped here but is kept for reuse. Marking it now checks that the
    // next push resets the field instead of inheriting the 9.
    seen[1].frame->watchpoint = 9;  // as a stop at a watched cord marks it
    outlet_int(out(a), 5);
    ASSERT_EQ(seen.size(), 4u);
    // Entries 0 and 1 come from the first send, 2 and 3 from the second. Equal addresses show that
    // each frame returned to the same place in the chain.
    EXPECT_EQ(seen[2].frame, seen[0].frame);
    EXPECT_EQ(seen[3].frame, seen[1].frame);
    EXPECT_EQ(seen[0].args, (std::vector<t_atom_long>{10, 11, 12}));
    // What the reused frames should hold: one argument where the base had three, and a watchpoint
    // of 0 where the top frame had 9.
    const std::vector<std::tuple<object *, object *, symbol *, std::vector<t_atom_long>, t_atom_long>> second{
        {&a->ob, &b->ob, gensym("int"), {5}, 0}, {&b->ob, &c->ob, gensym("int"), {7}, 0}};
    for (size_t i = 0; i < 2; ++i) {
        const seen_frame &f = seen[2 + i];
        EXPECT_EQ(std::make_tuple(f.src, f.dst, f.msg, f.args, f.watchpoint), second[i]) << i;
    }

    static qorclass *follower_class = [] {
        qorclass *k = class_new("debugger_test_follower", nullptr, nullptr, sizeof(frame_follower), nullptr, 0);
        class_addmethod(k, as_method(follower_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *follower = static_cast<frame_follower *>(object_alloc(follower_class));
    // Attaches to the top frame, b to c, while it is in use. When that frame is popped it has a
    // follower, so it has to be freed and not kept.
    also = [&](t_msg_stack_node *top) { object_attach_byptr_register(follower, top, gensym("nobox")); };
    outlet_int(out(a), 6);
    EXPECT_GT(follower->freed, 0) << "a followed frame is freed, not kept";
    // Cleared so that the next send leaves its frames unfollowed. That send then checks that the
    // chain still works after one kept frame is gone: the top frame must carry b's 7.
    also = nullptr;
    outlet_int(out(a), 8);
    EXPECT_EQ(seen.back().args, (std::vector<t_atom_long>{7}));
    freeobject(&follower->ob);
}

TEST_F(Debugger, FramesFollowTheChainAndNameAnInletsOwner) {
    node *a = make(1), *b = make(2), *p = make(3, 1, false), *q = make(4, 0);
    void *in1 = inlet_new(q, "int");  // q's second inlet, which passes numbers to q
    connect(a, b);
    // The connection ends at the inlet object and not at q. The frame is still expected to name q
    // as its destination, which the dst list checks.
    outlet_add(out(p), static_cast<object *>(in1));
    t_msg_stack *stack = msg_stack_current();
    std::vector<object *> dst;
    long size = 0, in_a = -1, in_b = -1, in_p = -1;
    t_msg_stack_node *base_seen = nullptr, *self = nullptr, *before = nullptr, *past = nullptr;
    *b->on_message = [&](node *) { outlet_int(out(p), 5); };  // b sends from another object's outlet
    *q->on_message = [&](node *) {
        t_msg_stack_node *base = base_seen = stack->base;
        for (t_msg_stack_node *f = base; f; f = f->newer) dst.push_back(f->dst);
        size = reinterpret_cast<long>(object_method(base, gensym("getsize")));
        // Indexes count from the frame asked, towards newer ones. With two frames, 0 is the base
        // itself, while -1 and 2 fall outside the chain and give null.
        self = static_cast<t_msg_stack_node *>(object_method(base, gensym("getindex"), nullptr));
        before = static_cast<t_msg_stack_node *>(object_method(base, gensym("getindex"), reinterpret_cast<void *>(-1)));
        past = static_cast<t_msg_stack_node *>(object_method(base, gensym("getindex"), reinterpret_cast<void *>(2)));
        // a counts as the sender of the base frame and b as its receiver. p merely owns the outlet
        // that b used, so it appears as the sender of the second frame and is not found.
        in_a = msg_stack_contains_object(&a->ob);
        in_b = msg_stack_contains_object(&b->ob);
        in_p = msg_stack_contains_object(&p->ob);  // only the sender of a frame above the base
        EXPECT_EQ(msg_debug_canpause(), 1);
    };
    outlet_int(out(a), 1);
    EXPECT_THAT(log, ElementsAre("2:int:1", "4:int:5"));
    EXPECT_THAT(dst, ElementsAre(&b->ob, &q->ob));
    EXPECT_EQ(size, 2);
    EXPECT_EQ(self, base_seen);
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(past, nullptr);
    EXPECT_EQ(in_a, 1);
    EXPECT_EQ(in_b, 1);
    EXPECT_EQ(in_p, 0);
    EXPECT_EQ(stack->base, nullptr);  // popped
    msg_debug_settraceflag(0);
    EXPECT_EQ(msg_debug_canpause(), 0);
}

TEST_F(Debugger, OutletOrdinalCountsFromTheLeft) {
    node *n = make(1, 4);
    for (long i = 0; i < 4; ++i) EXPECT_EQ(outlet_ordinal(out(n, i)), i);
    // A null outlet gives 0, the same answer as the leftmost outlet, so the result alone does not
    // tell the two apart.
    EXPECT_EQ(outlet_ordinal(nullptr), 0);
}

TEST_F(Debugger, StackNotifiesZeroAlwaysAndModifiedOnlyAtStops) {
    node *s = make(1), *d = make(2), *t = make(3), *e = make(4);
    connect(s, d);
    connect(t, e, true);
    std::vector<std::string> notes;
    probe *follower = make_probe(1, &notes);
    t_msg_stack *stack = msg_stack_current();
    object_attach_byptr(follower, stack);
    outlet_int(out(s), 1);
    // An ordinary send reports nothing but the stack becoming empty. The second send stops at the
    // break on its cord, which adds "modified" before the "zero".
    EXPECT_THAT(notes, ElementsAre("zero"));
    notes.clear();
    event([] { msg_debug_continue(); });
    outlet_int(out(t), 2);
    EXPECT_THAT(notes, ElementsAre("modified", "zero"));
    // The stack outlives this test, so the follower is detached before it is freed; otherwise the
    // stack would keep a pointer to it.
    object_detach_byptr(follower, stack);
    freeobject(&follower->ob);
}

// --- Stops and the controls ------------------------------------------------------------------------

TEST_F(Debugger, BreakStopsUntilStepAndContinueAndHeldSendsFollowOneChainAtATime) {
    node *s = make(1), *r1 = make(2), *r2 = make(3);
    standin_cord *c2 = connect(s, r2);        // served second
    standin_cord *c1 = connect(s, r1, true);  // the newest connection is served first
    node *t = make(4), *u = make(5), *tv = make(6), *v = make(7), *lonely = make(8);
    connect(t, u);
    connect(tv, v);
    long inside = -1;
    t_traceloop *stepping = nullptr;
    void *held_int = nullptr, *held_bang = nullptr, *held_lonely = nullptr;
    t_atom_long size = -1;
    std::vector<std::string> seen_at_stop;
    event([&] {
        // A stop comes before delivery, so this copy has to be empty: neither r1 nor r2 has
        // received anything yet.
        seen_at_stop = log;
        inside = eventcontext_insideclass(EVENTCONTEXT_CLASS_DEBUGGER);
        stepping = msg_debug_canstep();
        // During a stop this send is put in the queue instead of being delivered, and it still
        // returns 1, so the sender cannot tell the difference.
        held_int = outlet_int(out(t), 7);
        held_bang = outlet_bang(out(tv));
        held_lonely = outlet_int(out(lonely), 9);  // no connections: nothing to hold
        size = queued();
        // Ends this stop and asks for another at the next connection. That is s to r2, which has
        // no break of its own, so its pulses further down prove that the step caused the stop.
        msg_debug_step();
    });
    event([] { msg_debug_continue(); });  // the step stops again at the next connection
    EXPECT_EQ(outlet_int(out(s), 1), reinterpret_cast<void *>(1));
    EXPECT_TRUE(seen_at_stop.empty());
    EXPECT_THAT(log, ElementsAre("2:int:1", "3:int:1"));
    EXPECT_EQ(inside, 1);
    EXPECT_NE(stepping, nullptr);
    EXPECT_EQ(held_int, reinterpret_cast<void *>(1));
    EXPECT_EQ(held_bang, reinterpret_cast<void *>(1));
    EXPECT_EQ(held_lonely, reinterpret_cast<void *>(1));
    // Two and not three, because the send from the unconnected outlet leaves nothing in the queue.
    EXPECT_EQ(size, 2);
    EXPECT_EQ(app->runs, 2);
    EXPECT_THAT(*c1->pulses, ElementsAre(1, 0));
    EXPECT_THAT(*c2->pulses, ElementsAre(1, 0));

    // The chain has ended: the held calls go one chain at a time.
    sched_dequeue();
    EXPECT_THAT(log, ElementsAre("2:int:1", "3:int:1", "5:int:7"));
    sched_dequeue();
    EXPECT_THAT(log, ElementsAre("2:int:1", "3:int:1", "5:int:7", "7:bang"));
    EXPECT_EQ(queued(), 0);
}

TEST_F(Debugger, AbortUnwindsTheChainAndAnAbortWithoutAStopCostsTheNextSend) {
    node *s = make(1), *r1 = make(2), *r2 = make(3), *p = make(4), *q = make(5);
    connect(s, r2);
    connect(s, r1, true);
    connect(p, q);
    // Runs at the stop before r1. The abort ends the whole chain and not just this delivery, so
    // r2, which would be served next, gets nothing either.
    event([] { msg_debug_abort(); });
    EXPECT_EQ(outlet_int(out(s), 1), reinterpret_cast<void *>(1));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(outlet_int(out(p), 2), reinterpret_cast<void *>(1));  // the empty stack cleared the request
    EXPECT_THAT(log, ElementsAre("5:int:2"));

    // With no stop open the request waits for the next send. Sending 3 is refused with null and
    // uses the request up, after which 4 arrives as usual.
    msg_debug_abort();
    EXPECT_EQ(outlet_int(out(p), 3), nullptr);
    EXPECT_EQ(outlet_int(out(p), 4), reinterpret_cast<void *>(1));
    EXPECT_THAT(log, ElementsAre("5:int:2", "5:int:4"));
}

TEST_F(Debugger, CordFreedDuringAStopAbortsTheChain) {
    node *s = make(1), *r1 = make(2), *r2 = make(3);
    connect(s, r2);
    standin_cord *c1 = connect(s, r1, true);
    event([&] {
        // The cord being shown disappears while its stop is open. The continue that follows does
        // not rescue the message: the chain ends with neither receiver reached.
        delete_cord(patcher, c1);
        msg_debug_continue();
    });
    outlet_int(out(s), 1);
    EXPECT_TRUE(log.empty());
    outlet_int(out(s), 2);  // the connection still has its break, but no cord: no stop
    EXPECT_THAT(log, ElementsAre("2:int:2", "3:int:2"));
}

TEST_F(Debugger, AutocontinueRunsToTheEndThenSwitchesTheDebuggerOffLeavingAPauseRequest) {
    node *s = make(1), *r1 = make(2), *r2 = make(3), *p = make(4), *q = make(5);
    connect(s, r2, true);
    connect(s, r1, true);
    connect(p, q);
    *r1->on_message = [](node *) { msg_debug_pause(); };
    // The single event has to be enough: if r2's break also stopped, nothing would be queued to
    // end that stop.
    event([] { msg_debug_autocontinue(); });
    outlet_int(out(s), 1);
    EXPECT_THAT(log, ElementsAre("2:int:1", "3:int:1"));
    EXPECT_EQ(app->runs, 1);  // r2's break was passed by
    EXPECT_EQ(msg_debug_gettraceflag(), 0);

    // Autocontinue switched tracing off at the end of the chain, so it has to be switched on again
    // before the waiting pause request can stop anything.
    msg_debug_settraceflag(1);
    event([] { msg_debug_continue(); });
    outlet_int(out(p), 2);  // the pause request still stands
    EXPECT_EQ(app->runs, 2);
    EXPECT_THAT(log, ElementsAre("2:int:1", "3:int:1", "5:int:2"));
}

TEST_F(Debugger, NewerStopOfAnotherEventSuspendsTheOlderAndResumesItWhenFreed) {
    node *s = make(1), *r = make(2), *t = make(3), *u = make(4);
    standin_cord *c1 = connect(s, r, true);
    standin_cord *c2 = connect(t, u, true);
    t_traceloop *newest_at_second = nullptr;
    // Runs inside the first stop and opens a second one within it. The next event therefore
    // continues the newer stop, and the last event continues the older one once it is back in
    // charge.
    event([&] { real_outlet_int(out(t), 3); });  // a body: not held, so it is traced and stops
    event([&] {
        newest_at_second = msg_debug_canstep();
        msg_debug_continue();
    });
    event([] { msg_debug_continue(); });
    outlet_int(out(s), 1);
    // The newer message arrives first, because the send from s remains suspended inside its own
    // stop until the newer stop has ended.
    EXPECT_THAT(log, ElementsAre("4:int:3", "2:int:1"));
    EXPECT_EQ(app->deepest, 2);
    EXPECT_NE(newest_at_second, nullptr);
    // The older cord pulses on stopping, changes when it is suspended, returns to its first pulse
    // on resuming, and goes to 0 at the end. The newer cord just starts and ends.
    EXPECT_THAT(*c1->pulses, ElementsAre(1, 3, 1, 0));
    EXPECT_THAT(*c2->pulses, ElementsAre(1, 0));
}

TEST_F(Debugger, AutoStepEndsAStopAtItsTime) {
    // With no pulsation time on the cord, the general interval of 40 ms applies. In the second row
    // the cord's own 60 ms wins: ending below 1500 ms rules out the interval of 2000. No events
    // are queued, so time alone can end these stops.
    struct row {
        double pulsation;
        t_atom_long interval;
        double at_least, below;
    } rows[] = {{0, 40, 40, 1500}, {60, 2000, 60, 1500}};
    msg_debug_setautostep(1);
    for (const row &r : rows) {
        msg_debug_setautosteptime(r.interval);
        node *s = make(1), *d = make(2);
        standin_cord *c = connect(s, d, true);
        c->pulsationtime = r.pulsation;
        const double start = systime_ms();
        outlet_int(out(s), 1);
        const double took = systime_ms() - start;
        EXPECT_GE(took, r.at_least) << r.pulsation;
        EXPECT_LT(took, r.below) << r.pulsation;
        EXPECT_THAT(*c->pulses, ElementsAre(1, 0));
    }
    // TearDown does not restore this value, so the test that changes it puts 2000 back; the
    // Illustration Mode test does the same.
    msg_debug_setautosteptime(2000);
}

TEST_F(Debugger, IllustrationModeStopsAtEveryConnectionAndEndsEachByItself) {
    patcher->tracing = 2;
    msg_debug_setautosteptime(30);
    node *s = make(1), *r1 = make(2), *r2 = make(3), *r3 = make(4), *p = make(5), *q = make(6);
    standin_cord *c2 = connect(s, r2);
    standin_cord *c1 = connect(s, r1);
    standin_cord *c3 = connect(p, q, true);  // a break pauses the illustration
    connect(r3, q);
    long paused_at_pause = -1;
    // Used up by the first stop, at c1, since the newest connection is served first. Nothing is
    // queued for the stop at c2, which has to end by its own time of 30 ms.
    event([&] {
        msg_debug_pause();  // pauses the illustration instead of asking for a stop
        paused_at_pause = msg_debug_illustrationpaused();
        msg_debug_continue();
    });
    outlet_int(out(s), 1);
    EXPECT_THAT(log, ElementsAre("2:int:1", "3:int:1"));
    EXPECT_EQ(paused_at_pause, 1);
    EXPECT_THAT(*c1->pulses, ElementsAre(2, 1, 0, 0));
    EXPECT_THAT(*c2->pulses, ElementsAre(2, 0));  // ended by its time

    long depth_before = -1, depth_after = -1, paused = -1;
    event([&] {
        depth_before = app->depth;
        // Forty sleeps of at least 2 ms make 80 ms or more, well past the 30 ms after which a
        // running illustration would end. An unchanged depth shows that the stop was still
        // waiting.
        for (int i = 0; i < 40; ++i) {  // the polls run, but a paused stop waits
            sysqelem_dequeue();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        depth_after = app->depth;
        paused = msg_debug_illustrationpaused();
        msg_debug_continue();
    });
    outlet_int(out(p), 2);
    EXPECT_EQ(depth_after, depth_before);
    EXPECT_EQ(paused, 1);
    EXPECT_THAT(*c3->pulses, ElementsAre(1, 0, 0));

    patcher->tracing = 1;
    const long runs = app->runs;
    // This path has no break, and Illustration Mode is off again. A stop here could come only from
    // a pause request left over from the earlier call, so the count of runs must not move.
    outlet_int(out(r3), 3);  // the pause made during Illustration Mode asked for no stop
    EXPECT_EQ(app->runs, runs);
    msg_debug_setautosteptime(2000);
}

// --- The queue -------------------------------------------------------------------------------------

TEST_F(Debugger, LimitDropsTheOldestCallOnlyWhenItIsOfTheSameOutlet) {
    // With a limit of 2, the first row holds 1 and 2, and 3 pushes out 1, leaving the count at 2.
    // In the second row b's call is the oldest and belongs to another outlet, so nothing is
    // dropped and four calls are held despite the limit.
    struct row {
        bool other_first;
        std::vector<long> told;
        std::vector<std::string> released;
    } rows[] = {{false, {1, 2, 2, 1, 0}, {"4:int:2", "4:int:3"}},
                {true, {1, 2, 3, 2, 1, 0}, {"6:int:0", "4:int:1", "4:int:2", "4:int:3"}}};
    object *queue = debugqueue_getinstance();
    // Numbers travel to these methods in pointer-sized arguments, so the cast carries the value 2
    // and not an address.
    object_method(queue, gensym("seteventcount"), reinterpret_cast<void *>(2));
    for (const row &r : rows) {
        log.clear();
        node *s = make(1), *d = make(2), *a = make(3), *ra = make(4), *b = make(5), *rb = make(6);
        connect(s, d, true);
        connect(a, ra);
        connect(b, rb);
        standin_box_d *box = box_for(a);
        t_atom_long size = -1;
        event([&] {
            if (r.other_first) outlet_int(out(b), 0);
            for (long i = 1; i <= 3; ++i) outlet_int(out(a), i);
            size = queued();
            msg_debug_continue();
        });
        outlet_bang(out(s));
        EXPECT_EQ(size, static_cast<t_atom_long>(r.released.size()));
        // Removes the entry d made when the stopped bang arrived, so that the comparison sees the
        // released calls and nothing else.
        log.clear();
        release_all();
        EXPECT_EQ(log, r.released);
        // In the second row the box hears 1, 2 and 3 as its calls are held, nothing when b's call
        // goes, then 2, 1 and 0. In the first row the drop and the new call together are told as a
        // single 2.
        EXPECT_EQ(*box->pending, r.told);  // then told of each release
    }
}

TEST_F(Debugger, ClearTellsTheBoxesChuckAndClearboxDoNot) {
    // Clearing by patcher empties the queue and tells both boxes 0. The other two messages remove
    // a's call and leave b's, and a's box keeps the count of 1 it heard before.
    struct row {
        const char *message;
        int target;  // 0 the patcher, 1 a's outlet, 2 a's box
        t_atom_long left;
        long last_told_a;
    } rows[] = {{"clear", 0, 0, 0}, {"chuck", 1, 1, 1}, {"clearbox", 2, 1, 1}};
    for (const row &r : rows) {
        node *s = make(1), *d = make(2), *a = make(3), *ra = make(4), *b = make(5), *rb = make(6);
        connect(s, d, true);
        connect(a, ra);
        connect(b, rb);
        standin_box_d *ba = box_for(a);
        standin_box_d *bb = box_for(b);
        event([&] {
            outlet_int(out(a), 1);
            outlet_int(out(b), 2);
            void *arg = r.target == 0 ? static_cast<void *>(patcher) : r.target == 1 ? out(a) : static_cast<void *>(ba);
            object_method(debugqueue_getinstance(), gensym(r.message), arg);
            msg_debug_continue();
        });
        outlet_bang(out(s));
        EXPECT_EQ(queued(), r.left) << r.message;
        EXPECT_EQ(ba->pending->back(), r.last_told_a) << r.message;
        EXPECT_EQ(bb->pending->back(), r.target == 0 ? 0 : 1) << r.message;
        // Releases what the row left behind, so the next row starts with an empty queue and its
        // size check is not off by one.
        release_all();
    }
}

TEST_F(Debugger, SettingsAreBroughtIntoTheirRanges) {
    object *queue = debugqueue_getinstance();
    // Values outside a range move to its nearest end and are not refused: 150 becomes 100 and -5
    // becomes 0 for the event count, while 0 becomes 1 and 11 becomes 10 for the speed. The 7s
    // pass unchanged.
    struct row {
        const char *set, *get;
        t_atom_long given, kept;
    } rows[] = {{"seteventcount", "geteventcount", 150, 100},
                {"seteventcount", "geteventcount", -5, 0},
                {"seteventcount", "geteventcount", 7, 7},
                {"setillustrationspeed", "getillustrationspeed", 0, 1},
                {"setillustrationspeed", "getillustrationspeed", 11, 10},
                {"setillustrationspeed", "getillustrationspeed", 7, 7}};
    for (const row &r : rows) {
        object_method(queue, gensym(r.set), reinterpret_cast<void *>(r.given));
        t_atom_long kept = -1;
        // The getter writes its answer through the pointer. Starting from -1, a getter that does
        // nothing is caught, since no row expects that value.
        object_method(queue, gensym(r.get), &kept);
        EXPECT_EQ(kept, r.kept) << r.set << " " << r.given;
    }
    // The queue is shared between tests and TearDown does not reset the speed, so it is set here.
    object_method(queue, gensym("setillustrationspeed"), reinterpret_cast<void *>(5));
}

TEST_F(Debugger, HeldReferenceAndExactSendsAreReleasedThroughTheirBodies) {
    node *s = make(1), *d = make(2), *a = make(3), *ra = make(4), *e = make(5), *re = make(6), *f = make(7),
         *rf = make(8);
    connect(s, d, true);
    connect(a, ra);
    connect(e, re);
    connect(f, rf);
    void *held = nullptr;
    std::vector<std::string> call;
    event([&] {
        held = outlet_object(out(a), gensym("array"), gensym("debugger_test_array"));
        auto *q = reinterpret_cast<t_debugqueue *>(debugqueue_getinstance());
        // Index 0 is the oldest held call. A reference send is held under the selector "object",
        // with the type and the name as its two arguments, and is turned back into "array" with
        // one argument on release.
        auto *c = static_cast<t_outletcall *>(linklist_getindex(q->calls, 0));
        call.push_back(c->selector->name);
        for (t_atom_long i = 0; i < c->argc; ++i) call.push_back(atom_getsym(c->argv + i)->name);
        // Nodes have no method for "zap". The exact form must not fall back to "anything", so its
        // release posts an error and logs nothing, while the plain form below reaches node 8
        // through the fallback.
        outlet_anything_exact(out(e), gensym("zap"), 0, nullptr);
        outlet_anything(out(f), gensym("zap"), 0, nullptr);
        msg_debug_continue();
    });
    outlet_bang(out(s));
    EXPECT_EQ(held, reinterpret_cast<void *>(1));
    EXPECT_THAT(call, ElementsAre("object", "array", "debugger_test_array"));
    log.clear();
    std::string posted = posts_of([&] { release_all(); });
    EXPECT_THAT(log, ElementsAre("4:array:debugger_test_array", "8:anything:zap:0"));
    EXPECT_THAT(posted, HasSubstr("doesn't understand \"zap\""));
}

TEST_F(Debugger, HeldNumbersGivenAsSymbolsAreReadWhenReleased) {
    // Text that is a number is converted on release, while "abc" is delivered as 0 along with an
    // error. An empty expected post matches whatever was posted, so those rows check the delivery
    // alone.
    struct row {
        const char *selector, *text, *delivered, *posted;
    } rows[] = {{"int", "12", "2:int:12", ""},
                {"int", "abc", "2:int:0", "abc: bad number"},
                {"float", "2.5", "2:float:2.500000", ""}};
    for (const row &r : rows) {
        log.clear();
        node *s = make(9), *d = make(10), *a = make(1), *ra = make(2);
        connect(s, d, true);
        connect(a, ra);
        event([&] {
            atom text;
            atom_setsym(&text, gensym(r.text));
            outlet_anything(out(a), gensym(r.selector), 1, &text);
            msg_debug_continue();
        });
        outlet_bang(out(s));
        log.clear();
        std::string posted = posts_of([&] { release_all(); });
        EXPECT_THAT(log, ElementsAre(r.delivered)) << r.text;
        EXPECT_THAT(posted, HasSubstr(r.posted)) << r.text;
    }
}

// --- Threads ---------------------------------------------------------------------------------------

TEST_F(Debugger, FlagsChangeWhileAnotherThreadSends) {
    std::vector<std::string> other_log;
    node *a = make(1, 1, false), *b = make(2, 1, false);
    // b gets a log of its own because the sender thread writes to it. The main thread reads it
    // after join(), so the vector itself needs no lock.
    b->log = &other_log;
    outlet_add(out(a), &b->ob);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; i < 500; ++i) outlet_int(out(a), i);
        done = true;
    });
    for (int i = 0; !done.load(); ++i) {
        // Changes the flags in step with nothing, so that they differ from one send to the next.
        // An abort that falls while tracing is on may cost a send, which is why the count below
        // may be less than 500.
        msg_debug_settraceflag(i % 2);
        if (i % 7 == 0) msg_debug_abort();
        msg_debug_pause();
        msg_debug_setautostep(i % 3 == 0);
        std::this_thread::yield();
    }
    sender.join();
    msg_debug_settraceflag(0);
    EXPECT_LE(other_log.size(), 500u);
    EXPECT_GT(other_log.size(), 0u);
    outlet_int(out(a), 1);  // with the debugger off every send arrives
    EXPECT_EQ(other_log.back(), "2:int:1");
    msg_debug_setautostep(0);
    sched_dequeue();
    msg_debug_settraceflag(1);
    // It depends on timing whether a pause request is left, so this event may or may not be used.
    // The loop at the end discards it if no stop took place.
    event([] { msg_debug_continue(); });  // a pause request may be left: let it stop here
    node *s = make(3), *d = make(4);
    connect(s, d);
    outlet_int(out(s), 1);
    while (app->events->size() > 0) app->events->pop_front();
}

// --- The event reporter ----------------------------------------------------------------------------

// What the reporter sends, as text.
struct catcher {
    object ob;
    std::vector<std::string> *got;
};

void catcher_event(catcher *x, symbol *, long argc, atom *argv) {
    // Each event replaces the one before, so the vector holds the latest report and the tests need
    // not clear it in between.
    x->got->clear();
    for (long i = 0; i < argc; ++i)
        x->got->push_back(argv[i].type == ATOM_SYM ? atom_getsym(argv + i)->name
                                                   : std::to_string(atom_getlong(argv + i)));
}

struct project_obj {
    object ob;
    symbol *name;
};

qorclass *project_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("project", nullptr, nullptr, sizeof(project_obj), nullptr, 0);
        // Publishes the field as an attribute at its offset in the struct, so the name can be read
        // by attribute and a direct write to the field shows up there as well.
        add_offset_attr(k, "name", "symbol", offsetof(project_obj, name));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Every patcher is its own top-level patcher.
struct top_is_self final : qor::test::quiet_jpatcher {
    // Gives back its argument, so a lookup that starts from the top-level patcher stays with the
    // patcher the test set up.
    object *jpatcher_get_toppatcher(object *patcher) override { return patcher; }
};

class EventReporter : public testing::Test {
protected:
    void SetUp() override {
        reporter = static_cast<object *>(object_new_typed(gensym("box"), gensym("eventreporter"), 0, nullptr));
        ASSERT_NE(reporter, nullptr);
        static qorclass *c = [] {
            qorclass *k = class_new("debugger_test_catcher", nullptr, nullptr, sizeof(catcher), nullptr, 0);
            class_addmethod(k, as_method(catcher_event), "event", ARG_ATOMS, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        sink = static_cast<catcher *>(object_alloc(c));
        sink->got = &got;
        outlet_add(outlet_nth(reporter, 0), &sink->ob);
        // Removes whatever context is current, so that a report made outside report() finds none.
        // The old one is kept and put back in TearDown.
        saved = eventcontext_set(nullptr);
        set_jpatcher_interface(&tops);
    }
    void TearDown() override {
        // The interface in use is a member of this fixture, so the real one is registered again
        // before the fixture is destroyed.
        register_qorcore_interface();
        eventcontext_set(saved);
        freeobject(reporter);
        freeobject(&sink->ob);
    }

    // The reporter's answer inside a context of the kind, variant and info, naming the object.
    std::vector<std::string> report(t_atom_long kind, t_atom_long variant, t_atom_long info, void *about) {
        // The context exists just for the length of the bang. Since the reporter answers within
        // that call, got is already filled when the context ends, and the caller receives a copy
        // of it.
        eventcontext_begin(kind, variant, info, about);
        typedmess(reporter, gensym("bang"), 0, nullptr);
        eventcontext_end();
        return got;
    }

    object *reporter = nullptr;
    catcher *sink = nullptr;
    std::vector<std::string> got;
    t_eventcontext *saved = nullptr;
    top_is_self tops;
};

TEST_F(EventReporter, NamesKindsAndVariants) {
    // Numbers without a name of their own end up as "class_other" or "variant_other", here -3 and
    // 257, and do not fail. The kind and the variant are named separately, so an unknown kind
    // still comes with "variant_paint".
    struct row {
        t_atom_long kind, variant;
        const char *kind_name, *variant_name;
    } rows[] = {{EVENTCONTEXT_CLASS_TRANSPORT, 0, "class_other", "variant_none"},
                {EVENTCONTEXT_CLASS_UI, 257, "class_ui", "variant_other"},
                {EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_LOADBANG, "class_loading", "variant_loadbang"},
                {-3, EVENTCONTEXT_VARIANT_PAINT, "class_other", "variant_paint"},
                {EVENTCONTEXT_CLASS_UNKNOWN, EVENTCONTEXT_VARIANT_TZDV, "class_unknown", "variant_tzdv"}};
    for (const row &r : rows)
        EXPECT_THAT(report(r.kind, r.variant, 4, nullptr),
                    ElementsAre(r.kind_name, r.variant_name, "4", "<none>", "<none>", "<none>"))
            << r.kind << " " << r.variant;
}

TEST_F(EventReporter, NamesTheObjectsPatcherAndProject) {
    standin_patcher_d *untitled = make_standin_patcher(0);
    standin_patcher_d *titled = make_standin_patcher(0);
    titled->filename = gensym("a.qorpat");
    auto *proj = static_cast<project_obj *>(object_alloc(project_class()));
    proj->name = gensym("");
    titled->project = &proj->ob;
    auto *in_untitled = static_cast<node *>(object_alloc(node_class()));
    object_obex_store(in_untitled, gensym("#P"), &untitled->ob);

    // The node's patcher is found through its "#P" entry. A patcher, as in the next check, stands
    // for itself, and a project reports itself as the project while having no patcher.
    EXPECT_THAT(report(2, 0, 0, in_untitled),
                ElementsAre("class_ui", "variant_none", "0", "debugger_test_node", "patcher_untitled", "<none>"));
    EXPECT_THAT(report(2, 0, 0, titled),
                ElementsAre("class_ui", "variant_none", "0", "jpatcher", "a.qorpat", "project_untitled"));
    EXPECT_THAT(report(2, 0, 0, proj),
                ElementsAre("class_ui", "variant_none", "0", "project", "<none>", "project_untitled"));
    // Renaming between two reports shows that the name is read afresh each time and not remembered
    // from the first.
    proj->name = gensym("Tour");
    EXPECT_THAT(report(2, 0, 0, titled), ElementsAre("class_ui", "variant_none", "0", "jpatcher", "a.qorpat", "Tour"));

    object_obex_store(in_untitled, gensym("#P"), nullptr);
    freeobject(&in_untitled->ob);
    // The patcher is freed after the project, so its pointer is cleared first.
    titled->project = nullptr;
    freeobject(&proj->ob);
    freeobject(&untitled->ob);
    freeobject(&titled->ob);
}

TEST_F(EventReporter, WithoutAContextItSaysSoAndStillReports) {
    std::string posted = posts_of([&] { typedmess(reporter, gensym("anything"), 0, nullptr); });
    EXPECT_THAT(posted, HasSubstr("no event context"));
    EXPECT_THAT(got, ElementsAre("<none>", "<none>", "0", "<none>", "<none>", "<none>"));
}

TEST_F(EventReporter, PrintsTheEventStackNewestFirst) {
    auto *n = static_cast<node *>(object_alloc(node_class()));
    t_eventcontext *outer = eventcontext_begin(EVENTCONTEXT_CLASS_UI, 512, 0, nullptr);
    // Begun inside the outer context, so this is the newest and has to be printed as number 1. The
    // third value, 3, appears in the output as the flags.
    t_eventcontext *inner = eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, 0, 3, n);
    std::string posted = posts_of([&] { object_method(reporter, gensym("printeventstack")); });
    eventcontext_end();
    eventcontext_end();
    std::string first = "1: id: " + std::to_string(inner->id) + " class: 4 variant: 0 flags: 3";
    std::string second = "2: id: " + std::to_string(outer->id) + " class: 2 variant: 512 flags: 0";
    EXPECT_THAT(posted, HasSubstr(first));
    EXPECT_THAT(posted, HasSubstr("object class: debugger_test_node"));
    EXPECT_THAT(posted, HasSubstr(second));
    // The checks above would pass in either order; comparing the positions is what proves that the
    // newest context is printed first.
    EXPECT_LT(posted.find(first), posted.find(second));
    freeobject(&n->ob);
}

TEST(EventNotifier, IsMadeOnceAndBound) {
    EXPECT_EQ(global_eventnotifier_init(), 1);
    void *bound = gensym("##eventnotifier##")->binding;
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(object_classname(bound), gensym("##global_eventnotifier##"));
    // A second call reports success as well but must leave the binding alone. The pointer saved
    // after the first call shows that no second object took its place.
    EXPECT_EQ(global_eventnotifier_init(), 1);
    EXPECT_EQ(gensym("##eventnotifier##")->binding, bound);
}

}  // namespace
