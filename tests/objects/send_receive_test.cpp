// Messages by name (send, receive and value over one record per name, also
// across schedulers), the object maker's f and swap, and what the built-in
// step registers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "atom_builders.h"
#include "message_recorder.h"
#include "probe_objects.h"
#include "qor/qor.h"

namespace {

using qor::test::posts_of;
using qor::test::recorded_outlet;

using qor::test::F;
using qor::test::L;

// gensym returns one symbol per name, so tests can compare S results by pointer, as they do with
// object_classname. Y makes the same name into an atom, for argument lists.
symbol *S(const char *s) { return gensym(s); }
atom Y(const char *s) { return qor::test::S(s); }

// Freed at the end of its scope: declared before the recorders that listen to
// it, it outlives them.
struct owned {
    // May be null, when making the object failed or when a test has freed it by hand and cleared
    // the field; the destructor then does nothing.
    object *x;
    owned(object *o) : x(o) {}  // NOLINT: converts from what makes it
    ~owned() {
        if (x) object_free(x);
    }
    owned(const owned &) = delete;
    owned &operator=(const owned &) = delete;
    // Lets an owned object go straight to send and outlet_nth. Ownership stays here, so the
    // pointer handed out is good only while this scope lasts.
    operator object *() const { return x; }  // NOLINT
};

// Looks the class up by name in the "box" namespace, so aliases such as "r" work too. The vector
// is taken by value because the call wants atoms it may write to, and an empty one is passed as a
// null pointer with a count of 0.
object *box(const char *cls, std::vector<atom> args = {}) {
    return static_cast<object *>(
        object_new_typed(S("box"), S(cls), static_cast<long>(args.size()), args.empty() ? nullptr : args.data()));
}

// Goes through newinstance instead of the class namespace, for words such as "fswap" or "sel". The
// result may be null, so callers check it before use.
object *made(const char *word, std::vector<atom> args = {}) {
    return static_cast<object *>(
        newinstance(S(word), static_cast<short>(args.size()), args.empty() ? nullptr : args.data()));
}

// The count is narrowed to a short, so this helper carries at most 32767 atoms; the test of an
// overlong list calls object_method_typed directly for that reason. The return value is dropped,
// and a refusal shows only in what is posted.
void send(object *x, const char *sel, std::vector<atom> args = {}) {
    typedmess(x, S(sel), static_cast<short>(args.size()), args.empty() ? nullptr : args.data());
}

// An object made while "#P" names a stand-in patcher that runs in the scheduler.
struct scheduled_patcher {
    // Freed by the destructor, so an instance has to be declared before the boxes it makes and
    // outlive them. The scheduler stored under "#S" is not freed here: the fixture does that in
    // TearDown, once the test body's objects are gone.
    object *patcher;
    explicit scheduled_patcher(void *scheduler) : patcher(&qor::test::make_probe(0)->ob) {
        object_obex_storeflags(patcher, S("#S"), static_cast<object *>(scheduler), OWNFLAG_DATA);
    }
    ~scheduled_patcher() { object_free(patcher); }
    object *make(const char *cls, std::vector<atom> args) {
        // The earlier binding of "#P" is put back right after the box is made, so that boxes made
        // later by the plain helper don't land in this patcher and run on its scheduler.
        void *before = S("#P")->binding;
        S("#P")->binding = patcher;
        object *x = box(cls, std::move(args));
        S("#P")->binding = before;
        return x;
    }
};

// --- Registration --------------------------------------------------------------------------

TEST(BuiltinRegistration, AliasesAndTheObjectMakersWordsMakeTheirClasses) {
    struct row {
        const char *word, *cls;
    };
    // An alias must yield an object that reports the full class name: a box made as "r" answers
    // "receive". All of them get a name argument because value refuses to be made without one.
    for (row r : {row{"r", "receive"}, row{"s", "send"}, row{"v", "value"}, row{"receive", "receive"},
                  row{"send", "send"}, row{"value", "value"}}) {
        object *x = box(r.word, {Y("reg_alias")});
        ASSERT_NE(x, nullptr) << r.word;
        EXPECT_EQ(object_classname(x), S(r.cls)) << r.word;
        object_free(x);
    }
    // These words go through the object maker without arguments, so each class must also accept
    // being made with none.
    for (row r : {row{"f", "f"}, row{"float", "f"}, row{"swap", "swap"}, row{"fswap", "swap"}, row{"select", "select"},
                  row{"sel", "select"}, row{"stripnote", "stripnote"}, row{"unpack", "unpack"}}) {
        object *x = made(r.word);
        ASSERT_NE(x, nullptr) << r.word;
        EXPECT_EQ(object_classname(x), S(r.cls)) << r.word;
        object_free(x);
    }
    object *clock = made("setclock", {Y("reg_clock")});
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(object_classname(clock), S("setclock"));
    object_free(clock);
    // The two lists check that a class sits in the right namespace: what a user can type as a box
    // is under "box", while helpers such as "through", the record that send and receive share, are
    // under "nobox".
    for (const char *name : {"print", "error", "dict", "expr", "send", "receive", "value"})
        EXPECT_NE(class_findbyname(S("box"), S(name), nullptr), nullptr) << name;
    for (const char *name : {"through", "printobj", "textfile", "udpreceiver", "udpsender", "udpdatagram", "udpclient",
                             "dictwrap", "osc_packet"})
        EXPECT_NE(class_findbyname(S("nobox"), S(name), nullptr), nullptr) << name;
}

// --- f and swap ----------------------------------------------------------------------------

TEST(LegacyValues, FloatHolderSendsItsValueAndSetsWithoutOutput) {
    // Three outputs for four messages: the bang sends 3.5, the int stores 4 and sends it at once
    // as a float, the set stores 1.25 silently, and the last bang sends that.
    owned f = made("f", {F(3.5)});
    recorded_outlet out(outlet_nth(f, 0));
    send(f, "bang");
    send(f, "int", {L(4)});
    send(f, "set", {F(1.25)});
    send(f, "bang");
    EXPECT_EQ(out.take(), (std::vector<std::string>{"float|3.5", "float|4", "float|1.25"}));

    owned zero = made("f");
    recorded_outlet zout(outlet_nth(zero, 0));
    send(zero, "bang");
    EXPECT_EQ(zout.take(), std::vector<std::string>{"float|0"});
}

TEST(LegacyValues, FloatHolderSendsToANameAndComplainsWithoutOne) {
    owned f = made("f", {F(1)});
    owned r = box("receive", {Y("lv_target")});
    recorded_outlet heard(outlet_nth(r, 0));
    // The number is given as an int but reaches the receive as a float, since the object stores it
    // in its own type before sending.
    send(f, "send", {Y("lv_target"), L(7)});
    EXPECT_EQ(heard.take(), std::vector<std::string>{"float|7"});

    // Nothing bound to the name: the value changes, nothing is sent.
    send(f, "send", {Y("lv_nobody"), L(2)});
    // Attached only now, so it holds just what the bang sends: 2, the value stored by the send
    // that found no receiver.
    recorded_outlet out(outlet_nth(f, 0));
    send(f, "bang");
    EXPECT_EQ(out.take(), std::vector<std::string>{"float|2"});

    // A missing name and a number in the name's place end in the same error.
    EXPECT_NE(posts_of([&] { send(f, "send"); }).find("missing or incorrect arguments to send"), std::string::npos);
    EXPECT_NE(posts_of([&] { send(f, "send", {L(3)}); }).find("missing or incorrect arguments to send"),
              std::string::npos);
}

// The right outlet gives the number that came in and the left one the stored argument. With "swap"
// the incoming float is cut toward zero, so 2.7 gives 2 and -2.7 gives -2, not -3; "fswap" keeps
// 2.7. The stored number keeps the type of its argument: 1.5 stays a float, 9 an int, and no
// argument means int 0.
TEST(LegacyValues, SwapSendsLeftOnTheRightThenRightOnTheLeft) {
    struct row {
        const char *word;
        std::vector<atom> args;
        const char *selector;
        atom in;
        std::vector<std::string> right, left;
    };
    const std::vector<row> rows = {
        {"swap", {F(1.5)}, "int", L(3), {"int|3"}, {"float|1.5"}},
        {"swap", {F(1.5)}, "float", F(2.7), {"int|2"}, {"float|1.5"}},
        {"fswap", {F(1.5)}, "float", F(2.7), {"float|2.7"}, {"float|1.5"}},
        {"swap", {L(9)}, "float", F(-2.7), {"int|-2"}, {"int|9"}},
        {"swap", {}, "int", L(1), {"int|1"}, {"int|0"}},
    };
    for (const row &r : rows) {
        owned x = made(r.word, r.args);
        ASSERT_NE(x.x, nullptr);
        recorded_outlet left(outlet_nth(x, 0)), right(outlet_nth(x, 1));
        send(x, r.selector, {r.in});
        EXPECT_EQ(right.take(), r.right) << r.word;
        EXPECT_EQ(left.take(), r.left) << r.word;
    }
}

TEST(LegacyValues, SwapWithTwoArgumentsWarnsAndKeepsTheFirst) {
    // The object is made inside the lambda so that its warning is caught, and leaves through a
    // plain pointer because owned cannot be assigned to.
    object *made_x = nullptr;
    const std::string posted = posts_of([&] { made_x = made("swap", {L(1), L(2)}); });
    EXPECT_NE(posted.find("swap: too many arguments"), std::string::npos);
    owned x = made_x;
    ASSERT_NE(x.x, nullptr);
    recorded_outlet left(outlet_nth(x, 0));
    send(x, "bang");
    EXPECT_EQ(left.take(), std::vector<std::string>{"int|1"});
}

// --- send and receive ----------------------------------------------------------------------

// Receivers that note which of them heard each message, in one shared log.
struct tagged {
    // Has to stay the first member: the object functions take a pointer to it as a pointer to the
    // whole struct.
    object ob;
    const char *tag;
    // Borrowed from the test, which declares the log before the receives and so keeps it alive as
    // long as anything can write to it.
    std::vector<std::string> *log;
};
void tagged_int(tagged *x, t_atom_long n) { x->log->push_back(std::string(x->tag) + " " + std::to_string(n)); }
// Takes the other kinds of message and logs nothing, so that a receiver still attached while those
// kinds are tested leaves the log as it was.
void tagged_other(tagged *, symbol *, long, atom *) {}
// Built and registered once, on the first call; later calls return the same class. No constructor
// is given, which is why make_tagged fills in the fields after object_alloc.
qorclass *tagged_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("sr_tagged", nullptr, nullptr, sizeof(tagged), nullptr, 0);
        class_addmethod(k, qor::test::as_method(tagged_int), "int", ARG_LONG, 0);
        class_addmethod(k, qor::test::as_method(tagged_other), "anything", ARG_ATOMS, 0);
        class_addmethod(k, qor::test::as_method(tagged_other), "bang", 0);
        class_addmethod(k, qor::test::as_method(tagged_other), "float", ARG_FLOAT, 0);
        class_addmethod(k, qor::test::as_method(tagged_other), "list", ARG_ATOMS, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
tagged *make_tagged(const char *tag, std::vector<std::string> *log) {
    auto *t = static_cast<tagged *>(object_alloc(tagged_class()));
    t->tag = tag;
    t->log = log;
    return t;
}

TEST(SendReceive, TheReceiverAttachedLastHearsFirstAndEveryMessageKindPasses) {
    std::vector<std::string> log;
    owned first = box("receive", {Y("sr_order")});
    owned second = box("receive", {Y("sr_order")});
    tagged *a = make_tagged("first", &log), *b = make_tagged("second", &log);
    outlet_add(outlet_nth(first, 0), &a->ob);
    outlet_add(outlet_nth(second, 0), &b->ob);
    owned s = box("send", {Y("sr_order")});
    send(s, "int", {L(5)});
    // Both receivers write to one log because the order between them is what counts; two separate
    // recorders could not show it.
    EXPECT_EQ(log, (std::vector<std::string>{"second 5", "first 5"}));

    recorded_outlet heard(outlet_nth(first, 0));
    send(s, "bang");
    send(s, "float", {F(2.5)});
    send(s, "list", {L(1), L(2)});
    send(s, "foo", {Y("bar")});
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"bang", "float|2.5", "list|1|2", "foo|bar"}));
    // Taken off the outlets before being freed: the receives live until the end of the test, and
    // their outlets would otherwise still point at freed objects.
    outlet_rm(outlet_nth(first, 0), &a->ob);
    outlet_rm(outlet_nth(second, 0), &b->ob);
    object_free(a);
    object_free(b);
}

TEST(SendReceive, TheLastHolderUnbindsTheNameAndAnotherKindOfObjectKeepsIt) {
    object *s = box("send", {Y("sr_life")});
    object *r = box("r", {Y("sr_life")});
    // Kept to compare addresses: after the send is freed the name must still lead to this very
    // record, held by the receive, and not to one made anew.
    void *record = S("sr_life")->binding;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(object_classname(record), S("through"));
    object_free(s);
    EXPECT_EQ(S("sr_life")->binding, record);
    object_free(r);
    EXPECT_EQ(S("sr_life")->binding, nullptr);

    // A name bound to something else refuses send, receive and value alike.
    object *other = &qor::test::make_probe(1)->ob;
    S("sr_taken")->binding = other;
    for (const char *cls : {"send", "receive", "value"}) {
        object *x = nullptr;
        const std::string posted = posts_of([&] { x = box(cls, {Y("sr_taken")}); });
        EXPECT_EQ(x, nullptr) << cls;
        EXPECT_NE(posted.find("sr_taken: already exists"), std::string::npos) << cls;
    }
    EXPECT_EQ(S("sr_taken")->binding, other);
    // Cleared by hand before the probe is freed, since the test bound it by hand; the name would
    // otherwise go on pointing at freed memory for whoever uses it next.
    S("sr_taken")->binding = nullptr;
    object_free(other);
}

// Services bind names to what is no object (a function, a number): the
// objects that look a name up take it for none, reading nothing there.
void sr_some_service() {}

TEST(SendReceive, ANameBoundToWhatIsNoObjectIsNeitherTakenNorSentTo) {
    // Aligned to 8 so that data + 1 is certain to be off an object's boundary, wherever the array
    // is placed.
    alignas(8) static char data[16] = {};
    struct row {
        const char *what;
        void *binding;
    };
    const row rows[] = {
        {"a function", reinterpret_cast<void *>(&sr_some_service)},
        {"an address inside data, not on an object's boundary", data + 1},
        {"a number", reinterpret_cast<void *>(static_cast<intptr_t>(0x48))},
    };
    symbol *name = S("sr_plain_binding");
    for (const row &r : rows) {
        name->binding = r.binding;
        for (const char *cls : {"send", "receive", "value"}) {
            object *x = nullptr;
            const std::string posted = posts_of([&] { x = box(cls, {Y("sr_plain_binding")}); });
            EXPECT_EQ(x, nullptr) << cls << " with " << r.what;
            EXPECT_NE(posted.find("sr_plain_binding: already exists"), std::string::npos) << cls << " with " << r.what;
            // Reached with an object only if the expectation above has failed; frees it so that
            // the remaining rows still run from a clean start.
            if (x) object_free(x);
        }
        // Besides send, receive and value, these objects look names up too: int, pack and bag
        // through their send message, grab through its argument and if through its "send" clause.
        // Each must leave the name's foreign binding alone, which the check at the end of the loop
        // compares.
        owned holder = box("int", {L(2)}), packed = box("pack"), bagged = box("bag");
        owned grab = box("grab", {L(1), Y("sr_plain_binding")});
        owned test = box("if", {L(1), Y("then"), Y("send"), Y("sr_plain_binding"), L(1)});
        ASSERT_TRUE(holder.x && packed.x && bagged.x && grab.x && test.x) << r.what;
        send(holder, "send", {Y("sr_plain_binding"), L(3)});
        send(packed, "send", {Y("sr_plain_binding")});
        send(bagged, "send", {Y("sr_plain_binding")});
        send(grab, "bang");
        send(test, "bang");
        EXPECT_EQ(name->binding, r.binding) << r.what;
    }
    name->binding = nullptr;
}

TEST(SendReceive, SetRebindsUnbindsAndKeepsTheNameWhenRefused) {
    owned a = box("send", {Y("sr_set_a")});
    owned b = box("send", {Y("sr_set_b")});
    {
    // Lives in an inner scope so that it is freed, and its hold on the names gone, before the
    // bindings are checked at the end.
    owned r = box("receive");
    ASSERT_NE(r.x, nullptr);
    recorded_outlet heard(outlet_nth(r, 0));

    send(r, "set", {Y("sr_set_a")});
    send(a, "int", {L(1)});
    send(r, "set", {Y("sr_set_a")});  // the current name: nothing changes
    send(a, "int", {L(2)});
    send(r, "set", {Y("sr_set_b")});
    send(a, "int", {L(3)});
    send(b, "int", {L(4)});
    // Number 3 is missing because it went to the first name after the receive had moved to the
    // second.
    EXPECT_EQ(heard.take(), (std::vector<std::string>{"int|1", "int|2", "int|4"}));

    object *other = &qor::test::make_probe(2)->ob;
    S("sr_set_taken")->binding = other;
    EXPECT_NE(posts_of([&] { send(r, "set", {Y("sr_set_taken")}); }).find("sr_set_taken: already exists"),
              std::string::npos);
    // The refused set must leave the receive on sr_set_b, so it still hears this 5.
    send(b, "int", {L(5)});
    EXPECT_EQ(heard.take(), std::vector<std::string>{"int|5"});
    S("sr_set_taken")->binding = nullptr;
    object_free(other);

    // A set without a name detaches the receive, and the 6 sent next reaches nobody.
    send(r, "set");
    send(b, "int", {L(6)});
    EXPECT_TRUE(heard.take().empty());
    }
    // Freed by hand so that the bindings can be checked while the test still runs, then cleared so
    // that the destructors don't free them a second time.
    object_free(a.x);
    object_free(b.x);
    a.x = b.x = nullptr;
    EXPECT_EQ(S("sr_set_a")->binding, nullptr);
    EXPECT_EQ(S("sr_set_b")->binding, nullptr);
}

TEST(SendReceive, AMessageTooLongToCountIsRefusedWholesale) {
    owned s = box("send", {Y("sr_long")});
    owned r = box("receive", {Y("sr_long")});
    recorded_outlet heard(outlet_nth(r, 0));
    // More than a short can count (32767). The list is sent with a long count, because the send
    // helper's cast would turn 40000 into -25536 before the object ever saw it. No shortened list
    // may come through either.
    std::vector<atom> many(40000, L(1));
    const std::string posted =
        posts_of([&] { object_method_typed(s, S("list"), static_cast<long>(many.size()), many.data(), nullptr); });
    EXPECT_NE(posted.find("40000 atoms is too long"), std::string::npos) << posted;
    EXPECT_TRUE(heard.take().empty());
}

// Told a bang, sets each of its receives to another name: what a receive
// hears may rebind receives of the name that is passing the message on.
struct rebinder {
    object ob;
    // Borrowed, like the name below: the vector has to outlive every bang this object can get.
    std::vector<object *> *targets;
    const char *to;
};
// Runs inside the delivery of the bang, while the name's record is still going through its
// receives. That nesting is what the tests using it are about.
void rebinder_bang(rebinder *x) {
    for (object *t : *x->targets) send(t, "set", {Y(x->to)});
}
rebinder *make_rebinder(std::vector<object *> *targets, const char *to) {
    static qorclass *c = [] {
        qorclass *k = class_new("sr_rebinder", nullptr, nullptr, sizeof(rebinder), nullptr, 0);
        class_addmethod(k, qor::test::as_method(rebinder_bang), "bang", 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<rebinder *>(object_alloc(c));
    x->targets = targets;
    x->to = to;
    return x;
}

TEST(SendReceive, ReceivesSetElsewhereByWhatOneOfThemHeardMissTheRestOfThatMessage) {
    owned to = box("send", {Y("sr_reset_to")});
    {
    owned r1 = box("receive"), r2 = box("receive"), r3 = box("receive");
    // The order of attaching matters: r3 comes last and so hears first, before r2 and r1 have had
    // their turn.
    for (object *r : {r1.x, r2.x, r3.x}) send(r, "set", {Y("sr_reset")});
    recorded_outlet h1(outlet_nth(r1, 0)), h2(outlet_nth(r2, 0)), h3(outlet_nth(r3, 0));
    // r3, attached last, hears first and moves all three to another name
    // before the other two have heard; the message is sent to the name's
    // record itself (as "; sr_reset bang" does), so the receives held its
    // only references.
    std::vector<object *> all{r1.x, r2.x, r3.x};
    rebinder *mover = make_rebinder(&all, "sr_reset_to");
    outlet_add(outlet_nth(r3, 0), &mover->ob);
    // Fetched before the bang and not held by any reference of its own, so the record has to
    // survive until its message has been passed on, even though r3 empties it halfway through.
    auto *record = static_cast<object *>(S("sr_reset")->binding);
    ASSERT_NE(record, nullptr);
    send(record, "bang");
    EXPECT_EQ(h3.take(), std::vector<std::string>{"bang"});
    EXPECT_TRUE(h2.take().empty());
    EXPECT_TRUE(h1.take().empty());
    // The last reference went with the message.
    EXPECT_EQ(S("sr_reset")->binding, nullptr);
    outlet_rm(outlet_nth(r3, 0), &mover->ob);
    object_free(mover);
    // All three receives did move, including the two that missed the bang, so each hears the 7
    // under the new name.
    send(to, "int", {L(7)});
    for (recorded_outlet *h : {&h1, &h2, &h3}) EXPECT_EQ(h->take(), std::vector<std::string>{"int|7"});
    }
}

// --- Across schedulers -----------------------------------------------------------------------

struct two_schedulers : ::testing::Test {
    void *a = scheduler_new(nullptr, nullptr, nullptr);
    void *b = scheduler_new(nullptr, nullptr, nullptr);
    void SetUp() override {
        scheduler_is_run_by_pluginterface(a);
        scheduler_is_run_by_pluginterface(b);
        // The clocks differ on purpose: a message sent at A's time 50 has to wait until B, which
        // stands at 10, has been run up to 50.
        scheduler_settime(a, 50);
        scheduler_settime(b, 10);
    }
    void TearDown() override {
        object_free(a);
        object_free(b);
    }
    // The call as the scheduler A's thread makes it.
    void from_a(const std::function<void()> &call) {
        // Makes A the current scheduler on a thread of its own and puts the former one back. The
        // join makes the whole call synchronous, so a test can read its recorders straight
        // afterwards without locking.
        std::thread t([&] {
            void *before = scheduler_set(a);
            call();
            scheduler_set(before);
        });
        t.join();
    }
};

TEST_F(two_schedulers, AMessageFromAnotherSchedulerArrivesWithTheReceiversClockAtTheSendersTime) {
    scheduled_patcher in_a(a), in_b(b);
    {
    owned s = in_a.make("send", {Y("sr_cross")});
    owned near = in_a.make("receive", {Y("sr_cross")});
    owned far = in_b.make("receive", {Y("sr_cross")});
    recorded_outlet heard_near(outlet_nth(near, 0)), heard_far(outlet_nth(far, 0));

    from_a([&] { send(s, "int", {L(5)}); });
    EXPECT_EQ(heard_near.take(), std::vector<std::string>{"int|5"});
    EXPECT_TRUE(heard_far.take().empty());
    // One step short of the sender's time: at 49 the message must still be waiting, and at 50 it
    // is delivered.
    scheduler_run(b, 49);
    EXPECT_TRUE(heard_far.take().empty());
    scheduler_run(b, 50);
    EXPECT_EQ(heard_far.take(), std::vector<std::string>{"int|5"});

    // From the main thread every scheduler's receivers hear at once.
    send(s, "int", {L(6)});
    EXPECT_EQ(heard_near.take(), std::vector<std::string>{"int|6"});
    EXPECT_EQ(heard_far.take(), std::vector<std::string>{"int|6"});

    // preset stays in the sender's scheduler.
    from_a([&] { send(s, "preset"); });
    EXPECT_EQ(heard_near.take(), std::vector<std::string>{"preset"});
    // Run far past the sender's time to show that nothing was queued for B, rather than that it is
    // merely late.
    scheduler_run(b, 1000);
    EXPECT_TRUE(heard_far.take().empty());
    }
    EXPECT_EQ(S("sr_cross")->binding, nullptr);
}

// --- value -------------------------------------------------------------------------------------

TEST_F(two_schedulers, AReceiveOfAnotherSchedulerSetToAnotherNameByWhatItHeardMovesAtOnce) {
    scheduled_patcher in_a(a);
    owned s = box("send", {Y("sr_self")});
    owned to = box("send", {Y("sr_self_to")});
    {
    owned r = in_a.make("receive", {Y("sr_self")});
    ASSERT_NE(r.x, nullptr);
    recorded_outlet heard(outlet_nth(r, 0));
    std::vector<object *> self{r.x};
    rebinder *mover = make_rebinder(&self, "sr_self_to");
    outlet_add(outlet_nth(r, 0), &mover->ob);
    // The last receive of its scheduler leaves the name while the name is
    // passing the message on: that must neither wait on itself nor touch the
    // record it leaves once freed.
    std::atomic<bool> finished{false};
    // A send that waits on itself would hang the test for good, so this thread allows it 400 waits
    // of 50 ms, 20 seconds in all, and then ends the process outright: a stuck thread can be
    // neither joined nor unwound.
    std::thread watchdog([&] {
        for (int i = 0; i < 400 && !finished.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!finished.load()) {
            std::fprintf(stderr, "the send never returned\n");
            std::_Exit(1);
        }
    });
    send(s, "bang");
    // Has to come before the join, or the watchdog would run out its time and end the process
    // although the send returned.
    finished = true;
    watchdog.join();
    outlet_rm(outlet_nth(r, 0), &mover->ob);
    object_free(mover);
    EXPECT_EQ(heard.take(), std::vector<std::string>{"bang"});
    send(to, "int", {L(3)});
    send(s, "int", {L(4)});
    // The 4 sent to the old name is absent, so the receive left that name as well as joining the
    // new one.
    EXPECT_EQ(heard.take(), std::vector<std::string>{"int|3"});
    }
}

TEST(Value, StoresEveryKindOfMessageAndBangSendsIt) {
    // The atoms after the name are the first content, here the list 1 2 3. The second holder names
    // no content and finds what this one stored.
    owned v1 = box("v", {Y("val_x"), L(1), L(2), L(3)});
    owned v2 = box("v", {Y("val_x")});
    ASSERT_NE(v1.x, nullptr);
    ASSERT_NE(v2.x, nullptr);
    recorded_outlet out(outlet_nth(v2, 0));
    send(v2, "bang");
    struct row {
        const char *selector;
        std::vector<atom> args;
        std::string sent;
    };
    const std::vector<row> rows = {
        {"symbol", {Y("foo")}, "symbol|foo"}, {"foo", {Y("bar")}, "foo|bar"}, {"int", {L(4)}, "int|4"},
        {"float", {F(0.5)}, "float|0.5"},     {"list", {L(7), F(1.5)}, "list|7|1.5"}, {"word", {}, "word"},
    };
    std::vector<std::string> expected = {"list|1|2|3"};
    // Everything is stored through v1 and read through v2, and the outputs are compared as one
    // sequence, so a store that also sent something would show up as an extra entry.
    for (const row &r : rows) {
        send(v1, r.selector, r.args);  // stored, not sent
        send(v2, "bang");
        expected.push_back(r.sent);
    }
    EXPECT_EQ(out.take(), expected);

    // An empty list clears the content, and the bang after it sends nothing at all, not an empty
    // list.
    send(v1, "list");
    send(v2, "bang");
    EXPECT_TRUE(out.take().empty());
}

TEST(Value, RefusesABadFirstArgumentAndForgetsWithItsLastHolder) {
    for (std::vector<atom> args : {std::vector<atom>{}, std::vector<atom>{L(1)}}) {
        object *x = nullptr;
        EXPECT_NE(posts_of([&] { x = box("value", args); }).find("value: new: missing or bad arguments"),
                  std::string::npos);
        EXPECT_EQ(x, nullptr);
    }
    // The 9 goes with its only holder. The next object of that name begins empty, so its bang is
    // silent.
    object_free(box("value", {Y("val_gone"), L(9)}));
    owned v = box("value", {Y("val_gone")});
    recorded_outlet out(outlet_nth(v, 0));
    send(v, "bang");
    EXPECT_TRUE(out.take().empty());
}

// --- Two threads -------------------------------------------------------------------------------

// One thread stores lists of two and three equal numbers while the other
// reads them back: every read is one whole stored message.
TEST(ValueThreads, AReadWhileAnotherThreadStoresSeesOneWholeMessage) {
    owned writer = box("value", {Y("val_race")});
    owned reader = box("value", {Y("val_race")});
    recorded_outlet out(outlet_nth(reader, 0));
    std::atomic<bool> done{false};
    std::thread t([&] {
        for (t_atom_long i = 1; i <= 20000; ++i) {
            // Odd i gives three atoms and even i two: 1 is stored as 1 1 1, 2 as 2 2. A read that
            // mixed two stores would show unequal numbers or a wrong length.
            std::vector<atom> l(static_cast<size_t>(2 + i % 2), L(i));
            send(writer, "list", l);
        }
        done = true;
    });
    while (!done) send(reader, "bang");
    t.join();
    for (const std::string &e : out.take()) {
        // Drops the five characters of "list|". A bang that comes before the first store sends
        // nothing, so each entry here is a list.
        const std::string body = e.substr(5);
        const std::string first = body.substr(0, body.find('|'));
        const std::string two = first + "|" + first, three = two + "|" + first;
        EXPECT_TRUE(body == two || body == three) << e;
    }
}

// Holders of one name made on the main thread (boxes are made there) and
// freed on another at the same time: a release to zero never frees the record
// that a new holder has just taken, and the last release unbinds the name.
TEST(ValueThreads, HoldersFreedOnAnotherThreadWhileNewOnesAreMade) {
    // Guards only the vector of handed-over holders. The holders are freed outside it, so that
    // releases really overlap with the making of new ones.
    std::mutex lock;
    std::vector<object *> handed;
    std::atomic<bool> done{false};
    std::thread freer([&] {
        for (;;) {
            // Read before the batch is taken: once the maker is done, the
            // batch taken after it holds every holder still to be freed.
            const bool last = done;
            std::vector<object *> batch;
            {
                std::lock_guard<std::mutex> g(lock);
                batch.swap(handed);
            }
            for (object *x : batch) object_free(x);
            if (last) return;
            if (batch.empty()) std::this_thread::yield();
        }
    });
    for (int i = 0; i < 3000; ++i) {
        object *v = box("value", {Y("val_churn"), L(i)});
        ASSERT_NE(v, nullptr);
        // Sent before the holder is handed over: once it is in the vector, the other thread may
        // free it at any moment.
        send(v, "bang");
        std::lock_guard<std::mutex> g(lock);
        handed.push_back(v);
    }
    // Set after the last holder is in the vector, so a freer that reads true is sure to find all
    // the remaining ones in its next batch.
    done = true;
    freer.join();
    EXPECT_EQ(S("val_churn")->binding, nullptr);
}

}  // namespace
