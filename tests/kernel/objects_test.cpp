// Objects: allocation, validity, the order of freeing, retain counts,
// creation by class name, identity queries and the value protocol.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

namespace {

using qor::test::as_method;
using qor::test::bad_object_post;
using qor::test::make_probe;
using qor::test::posts_of;
using qor::test::probe;
using qor::test::probes_freed;

// The tests compare symbols as bare pointers, as in EXPECT_EQ(object_classname(l), S("obj_link")),
// which works because gensym gives the same pointer for the same name.
symbol *S(const char *s) { return gensym(s); }

// Everything freeing does, in order, as text.
std::vector<std::string> &events() {
    // One log is shared by the tests in this file, and they compare it as a whole. It is therefore
    // cleared before the part under test and again afterwards, since a leftover line would fail
    // the next comparison.
    static std::vector<std::string> e;
    return e;
}

// The header has to stay the first member, because object_alloc's result is cast straight to
// traced and the kernel is handed the same address back as an object.
struct traced {
    object ob;
    long id;
};

// This and traced_base_free differ only in the word they log, so the log shows both that each ran
// and which came first.
void traced_free(traced *x) { events().push_back("free " + std::to_string(x->id)); }
void traced_base_free(traced *x) { events().push_back("base free " + std::to_string(x->id)); }

// Only the message name is logged, not who received it. When an object and its client both hear a
// message the log holds two equal lines, and the tests count them.
long traced_notify(traced *, symbol *, symbol *msg, void *, void *) {
    events().push_back(std::string("notify ") + msg->name);
    return 0;
}

// The class is built on the first call and kept for the whole run, so every traced object shares
// it. The base class is reachable only through the superclass link and is not registered itself.
qorclass *traced_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("obj_traced", nullptr, as_method(traced_free), sizeof(traced), nullptr, 0);
        qorclass *base = class_new("obj_traced_base", nullptr, as_method(traced_base_free), sizeof(traced), nullptr, 0);
        // This link is what makes "base free" follow "free" in the expected logs. The class is
        // created without a superclass, so the link has to be in place before the first object is
        // freed.
        k->superclass = base;
        class_addmethod(k, as_method(traced_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The caller owns the object and lets it go with freeobject(&x->ob). The id only serves to tell
// objects apart in the log: make_traced(4) later logs "free 4" and "base free 4".
traced *make_traced(long id) {
    auto *x = static_cast<traced *>(object_alloc(traced_class()));
    x->id = id;
    return x;
}

// An outlet-like entry of an object's chain: unlinks itself when freed.
struct link_entry {
    // The first two fields stand where the object header has its messlist and magic. With the
    // small header the entry's own data begins at the third word, so these two must stay first and
    // in this order.
    void *messlist;
    t_ptr_int magic;
    object *owner;
    link_entry *next;
    // When false, the entry stays in its owner's chain after being freed, which sets up the case
    // of a chain that does not shrink.
    bool unlinks;
};

// The entry assumes that it is the head of the chain when it goes. With outlet -> o1 -> o2,
// freeing o1 moves the owner's outlet to o2, and freeing o2 moves it to null.
void link_entry_free(link_entry *e) {
    events().push_back("outlet freed");
    if (e->unlinks && e->owner) e->owner->outlet = e->next;
}

qorclass *link_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("obj_link", nullptr, as_method(link_entry_free), sizeof(link_entry), nullptr, 0);
        // This is set before the first entry is allocated. An entry keeps its owner pointer right
        // after the magic, where a full header still goes on with fields such as inlet and outlet.
        k->smallheader = 1;
        return k;
    }();
    return c;
}

// Three classes are refused: a null one, one with instance size 0, and one whose 16 bytes are too
// few. For the last the posted text must name the class, so that the message leads to the culprit.
TEST(ObjectAlloc, HeaderAndRefusals) {
    EXPECT_EQ(object_alloc(nullptr), nullptr);
    qorclass *empty = class_new("oa_empty", nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(object_alloc(empty), nullptr);
    qorclass *tiny = class_new("oa_tiny", nullptr, nullptr, 16, nullptr, 0);  // no room for the full header
    std::string posted = posts_of([&] { EXPECT_EQ(object_alloc(tiny), nullptr); });
    EXPECT_NE(posted.find("oa_tiny"), std::string::npos);

    traced *x = make_traced(1);
    EXPECT_EQ(x->ob.magic, QOR_MAGIC);
    // An object points at entry 1 of its class's method list, not at entry 0. The object_class
    // check below shows that the class can still be found from the object.
    EXPECT_EQ(x->ob.messlist, traced_class()->methodlist + 1);
    EXPECT_EQ(x->ob.inlet, nullptr);
    EXPECT_EQ(x->ob.outlet, nullptr);
    EXPECT_EQ(object_class(x), traced_class());

    // A small header ends after the magic: the third word is the class's own.
    auto *l = static_cast<link_entry *>(object_alloc(link_class()));
    l->owner = &x->ob;
    EXPECT_EQ(l->magic, QOR_MAGIC);
    EXPECT_EQ(object_classname(l), S("obj_link"));
    // This reads the entry as an array of words. Index 2 being the owner shows that exactly two
    // header words come before the class's own data.
    EXPECT_EQ(reinterpret_cast<void **>(l)[2], &x->ob);
    freeobject(reinterpret_cast<object *>(l));
    events().clear();
    freeobject(&x->ob);
    events().clear();
    // These two classes were never registered and never gave out an instance, so nothing refers to
    // them any more when they are freed.
    class_free(empty);
    class_free(tiny);
}

// Both bad pointers lead to live stack memory, so the kernel may read a header there and has to
// refuse it by its content. Each query has its own refusal value: the empty symbol, null, 0 or -1.
TEST(ObjectValidity, FreedAndForeignPointersAreRefused) {
    traced *x = make_traced(2);
    // What a freed object looks like: its header with the magic cleared.
    object freed_image = x->ob;
    // Everything else in the copy is still a correct header, down to the messlist. Only a check of
    // the magic can turn it away, which is the state a freed object is left in.
    freed_image.magic = 0;
    char foreign[64];
    // The array is larger than an object header, so reading the whole header stays inside it while
    // no field holds a plausible value.
    std::memset(foreign, 0x5A, sizeof foreign);
    for (void *bad : {static_cast<void *>(&freed_image), static_cast<void *>(foreign)}) {
        // Each line checks two things at once: the inner expectation the return value, the outer
        // one that exactly one report was posted and nothing else.
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_classname(bad), S("")); }), bad_object_post(bad));
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_class(bad), nullptr); }), bad_object_post(bad));
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_namespace(static_cast<object *>(bad)), S("")); }),
                  bad_object_post(bad));
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(isnewex(static_cast<object *>(bad)), 0); }), bad_object_post(bad));
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_retain(static_cast<object *>(bad)), -1); }), bad_object_post(bad));
        // For this call and the next only the return value is checked, so no claim is made here
        // about what they post.
        EXPECT_EQ(object_notify(bad, S("anything"), nullptr), -1);
        EXPECT_EQ(object_obex_get(bad), nullptr);
        char line[96];
        // The buffer has ample room: 12 characters before the address, at most 16 hex digits for a
        // 64-bit value and 13 after it make 41 of the 96.
        std::snprintf(line, sizeof line, "freeobject: %lx: bad object\n", reinterpret_cast<unsigned long>(bad));
        EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_free(bad), 0); }), line);
        EXPECT_EQ(posts_of([&] { freeobject(static_cast<object *>(bad)); }), line);
    }
    EXPECT_EQ(posts_of([] { freeobject(nullptr); }), "freeobject: 0: bad object\n");
    // The two entry points treat null differently. freeobject posts a report with address 0, while
    // object_free answers -2. A non-null bad object makes object_free post and answer 0.
    EXPECT_EQ(object_free(nullptr), -2);
    // Value initialisation leaves the messlist null as well as the magic. object_free answers -2
    // for such a header, the same as for a null pointer, and not 0 as it does for freed_image,
    // whose messlist is set.
    object headless{};
    EXPECT_EQ(object_free(&headless), -2);
    EXPECT_EQ(object_classname(nullptr), S(""));
    EXPECT_EQ(object_class(nullptr), nullptr);

    // The refused calls worked on a copy of this header. The real object must have come through
    // them untouched and still be freeable.
    EXPECT_EQ(x->ob.magic, QOR_MAGIC);
    freeobject(&x->ob);
    if (!qor::test::under_sanitizer()) {
        // The block is released by now; without the sanitizer watching, its
        // header can still be read to see that the magic went first.
        EXPECT_EQ(reinterpret_cast<volatile object *>(&x->ob)->magic, 0);
    }
    events().clear();
}

// A new object already counts as held once. One retain and one release bring it back to that
// state, while two retains need three releases before the free functions run.
TEST(ObjectRetain, EachRetainNeedsItsRelease) {
    events().clear();
    traced *x = make_traced(3);
    EXPECT_EQ(object_retain(&x->ob), 0);
    EXPECT_EQ(object_release(&x->ob), 0);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(x->ob.magic, QOR_MAGIC);
    EXPECT_EQ(object_retain(&x->ob), 0);
    EXPECT_EQ(object_retain(&x->ob), 0);
    object_release(&x->ob);
    object_release(&x->ob);
    EXPECT_TRUE(events().empty());
    // This third release gives up the hold the object was created with, so both free functions run
    // here and x must not be used afterwards.
    object_release(&x->ob);
    EXPECT_EQ(events(), (std::vector<std::string>{"free 3", "base free 3"}));
    events().clear();

    // A small-header class without an extension offset has no count to keep.
    auto *l = static_cast<link_entry *>(object_alloc(link_class()));
    EXPECT_EQ(object_retain(reinterpret_cast<object *>(l)), -1);
    freeobject(reinterpret_cast<object *>(l));
    events().clear();
}

// The whole sequence is compared as one list, so a step that moves, repeats or drops out fails the
// test. Object 4 is the one freed and object 5 its client, attached under the "nobox" name space.
TEST(ObjectFree, NotifiesUnregistersThenFreesInOrder) {
    events().clear();
    traced *x = make_traced(4);
    traced *client = make_traced(5);
    ASSERT_EQ(object_attach_byptr_register(client, x, S("nobox")), 0);
    // This makes the object hear its own notifications. Without it each message would be logged
    // once, for the client alone, rather than twice.
    object_obex_autostimulate_set(x, 1);

    // Two outlet-like entries, freed one by one after the free functions.
    auto *o1 = static_cast<link_entry *>(object_alloc(link_class()));
    // The assignments below rewrite the whole entries, so each reads back its own messlist and
    // magic first. Dropping those two would wipe the header that object_alloc filled in.
    auto *o2 = static_cast<link_entry *>(object_alloc(link_class()));
    *o1 = {o1->messlist, o1->magic, &x->ob, o2, true};
    *o2 = {o2->messlist, o2->magic, &x->ob, nullptr, true};
    x->ob.outlet = o1;

    S("#X")->binding = x;
    // The global "#X" and the current event context both name the object now. Freeing it has to
    // clear both, or later code would follow a pointer to released memory. The context is looked
    // at before eventcontext_end closes it.
    t_eventcontext *ctx = eventcontext_begin(0, 0, 0, x);
    freeobject(&x->ob);
    EXPECT_EQ(events(), (std::vector<std::string>{"notify willfree", "notify willfree",  // itself, then its client
                                                  "notify free", "notify free",          // unregistered
                                                  "free 4", "base free 4", "outlet freed", "outlet freed"}));
    EXPECT_EQ(S("#X")->binding, nullptr);
    EXPECT_EQ(ctx->object, nullptr);
    eventcontext_end();

    // The client was let go: freeing it reaches nobody else.
    events().clear();
    // No notify line appears here although the class has the method: the client was never made to
    // hear itself, and nothing is attached to it.
    freeobject(&client->ob);
    EXPECT_EQ(events(), (std::vector<std::string>{"free 5", "base free 5"}));
    events().clear();
}

// The only entry leaves the owner's outlet pointing at itself when it is freed. "outlet freed"
// appearing just once shows that the loop stopped, since a second round would free the same block
// again.
TEST(ObjectFree, AChainThatDoesNotShrinkIsReportedNotRetried) {
    events().clear();
    traced *x = make_traced(6);
    auto *stuck = static_cast<link_entry *>(object_alloc(link_class()));
    *stuck = {stuck->messlist, stuck->magic, &x->ob, nullptr, false};
    x->ob.outlet = stuck;
    std::string posted = posts_of([&] { freeobject(&x->ob); });
    EXPECT_EQ(posted, "bug: freeobject: obj_traced: outlet chain did not shrink\n");
    EXPECT_EQ(events(), (std::vector<std::string>{"free 6", "base free 6", "outlet freed"}));
    events().clear();
}

// An object that keeps its extension in the instance, and one whose free
// function gives it an extension and an outlet while it is being freed.
struct offset_traced {
    object ob;
    long id;
    // The class is told the byte offset of this field, so the extension is kept in the instance
    // instead of being reached through an inlet as for traced.
    t_hashtab *obex;
};

void offset_traced_free(offset_traced *x) { events().push_back("free " + std::to_string(x->id)); }

qorclass *offset_traced_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("obj_offset_traced", nullptr, as_method(offset_traced_free), sizeof(offset_traced),
                                nullptr, 0);
        // The offset is set while no instance exists yet, so every object of this class keeps its
        // extension in the same place.
        class_obexoffset_set(k, offsetof(offset_traced, obex));
        class_addmethod(k, as_method(traced_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// This runs in the middle of freeobject. The object came in with no extension and no outlets and
// leaves this function with both, so the kernel has to look at them after the free function, not
// only before it.
void late_free(traced *x) {
    events().push_back("late free");
    object_obex_store(x, S("late"), nullptr);  // makes the extension through a first inlet
    auto *o = static_cast<link_entry *>(object_alloc(link_class()));
    *o = {o->messlist, o->magic, &x->ob, static_cast<link_entry *>(x->ob.outlet), true};
    x->ob.outlet = o;
}

TEST(ObjectFree, PlainObjectsAndObjectsWithAnExtensionAreBothFreedInFull) {
    // Never attached to anything: the free functions, #X and the event context.
    events().clear();
    traced *plain = make_traced(7);
    S("#X")->binding = plain;
    t_eventcontext *ctx = eventcontext_begin(0, 0, 0, plain);
    freeobject(&plain->ob);
    // The class has a notify method, but with nothing attached and no extension made, neither
    // "willfree" nor "free" is announced.
    EXPECT_EQ(events(), (std::vector<std::string>{"free 7", "base free 7"}));
    EXPECT_EQ(S("#X")->binding, nullptr);
    EXPECT_EQ(ctx->object, nullptr);
    eventcontext_end();

    // An extension kept in the instance: registration, clients and retains
    // are all still honoured.
    events().clear();
    auto *held = static_cast<offset_traced *>(object_alloc(offset_traced_class()));
    held->id = 8;
    ASSERT_EQ(object_register(S("objfree_ns"), S("held"), held), held);
    traced *client = make_traced(9);
    // Attaching by name has to give back the registered object itself. The client alone will hear
    // its messages, because held is not set to hear its own; hence one line for each message in
    // the list below.
    ASSERT_EQ(object_attach(S("objfree_ns"), S("held"), client), held);
    ASSERT_EQ(object_retain(&held->ob), 0);
    // With one retain added the object is held twice. This call takes one hold away and nothing
    // more: no notification goes out, and the name still finds the object.
    freeobject(&held->ob);  // one of two
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(object_findregistered(S("objfree_ns"), S("held")), held);
    freeobject(&held->ob);
    EXPECT_EQ(events(), (std::vector<std::string>{"notify willfree", "notify free", "free 8"}));
    EXPECT_EQ(object_findregistered(S("objfree_ns"), S("held")), nullptr);
    events().clear();
    freeobject(&client->ob);
    EXPECT_EQ(events(), (std::vector<std::string>{"free 9", "base free 9"}));

    // What a free function attaches while the object goes is released too.
    events().clear();
    // Unlike the other classes here this one is made inside the test, so it can be freed at the
    // end, once its single instance is gone.
    qorclass *late = class_new("obj_late", nullptr, as_method(late_free), sizeof(traced), nullptr, 0);
    auto *x = static_cast<traced *>(object_alloc(late));
    freeobject(&x->ob);
    EXPECT_EQ(events(), (std::vector<std::string>{"late free", "outlet freed"}));
    class_free(late);
    events().clear();
}

// Records how many frees are in progress when it goes, then frees what it holds.
struct nesting {
    object ob;
    // The object owns this one and frees it from its own free function; null means there is none.
    object *inner;
};

std::vector<long> &frees_seen() {
    static std::vector<long> seen;
    return seen;
}

// The count is noted before the inner object is freed, so the outer entry comes first in the list.
// Only the outer's inner is ever assigned; the inner object relies on a null field from
// object_alloc to end the chain.
void nesting_free(nesting *x) {
    frees_seen().push_back(within_freeobject());
    if (x->inner) object_free(x->inner);
}

// Both classes share one free function and one instance layout and differ only in the small header
// flag, so a different count could only come from the way the object is freed.
qorclass *nesting_class(bool small) {
    static qorclass *full = class_new("obj_nesting", nullptr, as_method(nesting_free), sizeof(nesting), nullptr, 0);
    static qorclass *compact = [] {
        qorclass *k = class_new("obj_nesting_small", nullptr, as_method(nesting_free), sizeof(nesting), nullptr, 0);
        k->smallheader = 1;
        return k;
    }();
    return small ? compact : full;
}

TEST(ObjectFree, FreesInProgressAreCountedAndNest) {
    // Each way an object is freed: without an extension, with one, with the
    // two-word header. The inner object is freed from the outer's free.
    enum { plain, extended, small } kinds[] = {plain, extended, small};
    EXPECT_EQ(within_freeobject(), 0);
    for (auto kind : kinds) {
        frees_seen().clear();
        auto *outer = static_cast<nesting *>(object_alloc(nesting_class(kind == small)));
        ASSERT_NE(outer, nullptr);
        if (kind == extended) {
            // Storing under a key is what gives the object its extension. The null value does not
            // matter, as nothing reads it back.
            ASSERT_EQ(object_obex_store(outer, S("held"), nullptr), 0);
        }
        outer->inner = static_cast<object *>(object_alloc(nesting_class(false)));
        object_free(outer);
        // The outer free function runs with 1 free in progress. It then frees the inner object,
        // whose free function sees 2. Afterwards the count must be back at 0, or the next kind
        // would start from a wrong value.
        EXPECT_EQ(frees_seen(), (std::vector<long>{1, 2})) << "kind " << kind;
        EXPECT_EQ(within_freeobject(), 0) << "kind " << kind;
    }

    // A release that leaves the object retained frees nothing.
    frees_seen().clear();
    auto *kept = static_cast<nesting *>(object_alloc(nesting_class(false)));
    // The object is now held twice. The first object_free must not enter its free function, so the
    // list stays empty; the second one does, and logs 1.
    ASSERT_EQ(object_retain(&kept->ob), 0);
    object_free(kept);
    EXPECT_TRUE(frees_seen().empty());
    object_free(kept);
    EXPECT_EQ(frees_seen(), (std::vector<long>{1}));
}

// --- Creation by name -----------------------------------------------------------------------

struct made {
    object ob;
    std::string how;
};

// The constructor is handed the class name it was called by and looks its class up from that.
// Atoms are read as integers without a type check, so only integer atoms may be passed: 3 and 4
// give "on_atoms 3 4".
void *new_from_atoms(symbol *s, long argc, atom *argv) {
    auto *x = static_cast<made *>(object_alloc(class_findbyname(S("nobox"), s, nullptr)));
    // object_alloc gives out plain memory and runs no C++ constructor. The string has to be
    // constructed in place before anything is appended to it.
    new (&x->how) std::string(s->name);
    for (long i = 0; i < argc; ++i) x->how += " " + std::to_string(argv[i].value.w_long);
    return x;
}

// A constructor without arguments learns nothing about its class, so the test puts the class here
// before creating the object.
qorclass *g_plain_made = nullptr;
void *new_plain() {
    auto *x = static_cast<made *>(object_alloc(g_plain_made));
    new (&x->how) std::string("plain");
    return x;
}

qorclass *g_direct_made = nullptr;
// The arguments arrive as the caller passed them, without atoms. The second is a number carried in
// a pointer, so 9 comes out as "direct sym 9".
void *new_direct(symbol *a, void *b) {
    auto *x = static_cast<made *>(object_alloc(g_direct_made));
    new (&x->how) std::string(std::string("direct ") + a->name + " " + std::to_string(reinterpret_cast<long>(b)));
    return x;
}

// This is the counterpart of the in-place construction: it ends the string's life so that its own
// memory goes. The block of the object itself is left to freeobject.
void made_free(made *x) { x->how.~basic_string(); }

TEST(ObjectNew, ConstructorsByName) {
    qorclass *atoms = class_new("on_atoms", as_method(new_from_atoms), as_method(made_free), sizeof(made), nullptr,
                                ARG_ATOMS, 0);
    g_plain_made = class_new("on_plain", as_method(new_plain), as_method(made_free), sizeof(made), nullptr, 0);
    g_direct_made =
        class_new("on_direct", as_method(new_direct), as_method(made_free), sizeof(made), nullptr, ARG_DIRECT, 0);
    for (qorclass *c : {atoms, g_plain_made, g_direct_made}) ASSERT_EQ(class_register(S("nobox"), c), 0);

    atom av[2];
    atom_setlong(av, 3);
    atom_setlong(av + 1, 4);
    auto *a = static_cast<made *>(object_new_typed(S("nobox"), S("on_atoms"), 2, av));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->how, "on_atoms 3 4");
    auto *p = static_cast<made *>(object_new_typed(S("nobox"), S("on_plain"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->how, "plain");
    // The call takes eight arguments after the class name, so the six that the constructor does
    // not use are filled with null.
    auto *d = static_cast<made *>(object_new(S("nobox"), S("on_direct"), S("sym"), reinterpret_cast<void *>(9),
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->how, "direct sym 9");

    // A name no class has and a missing name both give null, from the atom form as well as from
    // the direct one, so callers can test the result alone.
    EXPECT_EQ(object_new_typed(S("nobox"), S("on_nothing_like_it"), 0, nullptr), nullptr);
    EXPECT_EQ(object_new_typed(S("nobox"), nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(object_new(S("nobox"), S("on_nothing_like_it"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
              nullptr);
    for (made *m : {a, p, d}) freeobject(&m->ob);
}

// --- Boxes and identity ---------------------------------------------------------------------

symbol *box_firstname(object *) { return gensym("shown_name"); }
std::vector<std::string> g_box_heard;
// The box joins what it hears into one line, the message name first, so the test can compare name,
// count and values together.
void *box_set(object *, symbol *s, long argc, atom *argv) {
    std::string heard = s->name;
    for (long i = 0; i < argc; ++i) heard += " " + std::to_string(argv[i].value.w_long);
    g_box_heard.push_back(heard);
    return nullptr;
}
// It is registered with direct arguments and not as an atom list, which is what makes
// object_sendbox turn the message down.
void *box_direct(object *) { return nullptr; }

// Two objects are created under the same conditions, one of a plain class and one of a
// user-interface class. Only the first gets the box recorded under "#B".
TEST(ObjectBox, FreshBoxesAreRecordedAndNamed) {
    qorclass *boxed = class_new("ob_boxed", nullptr, nullptr, sizeof(traced), nullptr, 0);
    qorclass *ui = class_new("ob_ui", nullptr, nullptr, sizeof(traced), nullptr, 0);
    ui->flags |= CLASS_FLAG_UIOBJECT;
    class_register(S("box"), boxed);
    class_register(S("box"), ui);
    qorclass *boxclass = class_new("ob_thebox", nullptr, nullptr, sizeof(traced), nullptr, 0);
    class_addmethod(boxclass, as_method(box_firstname), "firstname", ARG_DIRECT, 0);
    class_addmethod(boxclass, as_method(box_set), "set", ARG_ATOMS, 0);
    class_addmethod(boxclass, as_method(box_direct), "direct", ARG_DIRECT, 0);
    class_register(S("nobox"), boxclass);
    auto *box = static_cast<object *>(object_alloc(boxclass));

    S("#B")->binding = box;
    // Allocation uses this mark up: it is null after each object_alloc, for both classes, and so
    // has to be set again before y is made. "#B" itself is kept until the test clears it.
    S("##fresh_#B##")->binding = box;
    auto *x = static_cast<object *>(object_alloc(boxed));
    EXPECT_EQ(S("##fresh_#B##")->binding, nullptr);
    S("##fresh_#B##")->binding = box;
    auto *y = static_cast<object *>(object_alloc(ui));
    EXPECT_EQ(S("##fresh_#B##")->binding, nullptr);
    S("#B")->binding = nullptr;

    object *found = nullptr;
    EXPECT_EQ(object_obex_lookup(x, S("#B"), &found), 0);
    EXPECT_EQ(found, box);
    // found still held the box from the lookup before. A failed lookup has to reset it to null, so
    // that no caller goes on with an old answer.
    EXPECT_EQ(object_obex_lookup(y, S("#B"), &found), -1);
    EXPECT_EQ(found, nullptr);

    // With 0 only the name shown by the box is given; with 1 the class follows in brackets. y has
    // no box to ask, so its plain class name is the answer.
    EXPECT_EQ(object_boxclassname(x, 0), S("shown_name"));
    EXPECT_EQ(object_boxclassname(x, 1), S("shown_name [ob_boxed]"));
    EXPECT_EQ(object_boxclassname(y, 1), S("ob_ui"));
    EXPECT_EQ(object_boxclassname(nullptr, 1), S(""));
    EXPECT_EQ(object_classname_compare(x, S("ob_boxed")), 1);
    EXPECT_EQ(object_classname_compare(x, nullptr), 0);
    EXPECT_EQ(object_namespace(x), S("box"));

    // "sendbox" hands a message on to the box.
    atom av[3];
    atom_setsym(av, S("set"));
    atom_setlong(av + 1, 1);
    atom_setlong(av + 2, 2);
    g_box_heard.clear();
    // The first atom is the message and the others are its arguments, so from three atoms the
    // box's method receives "set" with 1 and 2.
    EXPECT_EQ(object_sendbox(x, S("sendbox"), 3, av), 0);
    EXPECT_EQ(g_box_heard, (std::vector<std::string>{"set 1 2"}));
    atom_setsym(av, S("direct"));
    EXPECT_EQ(object_sendbox(x, S("sendbox"), 3, av), -1);
    atom_setsym(av, S("unknown_to_the_box"));
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_sendbox(x, S("sendbox"), 3, av), -1); }),
              "error: doesn't understand \"unknown_to_the_box\"\n");
    EXPECT_EQ(object_sendbox(x, S("sendbox"), 0, av), -1);
    EXPECT_EQ(object_sendbox(y, S("sendbox"), 3, av), -1);  // no box

    // The box goes last because x still refers to it through its extension.
    for (object *o : {x, y, box}) freeobject(o);
}

TEST(ObjectValue, ProtocolAndDefaultValue) {
    probe *p = make_probe(1);
    long argc = 0;
    atom *argv = nullptr;
    // With argc 0 and a null argv the kernel allocates the list itself, and the caller releases it
    // with sysmem_freeptr.
    EXPECT_EQ(object_getvalueof(&p->ob, &argc, &argv), 0);  // no method: the default answer
    ASSERT_EQ(argc, 1);
    EXPECT_EQ(argv[0].type, ATOM_SYM);
    EXPECT_STREQ(argv[0].value.w_sym->name, "object (test_probe)");
    sysmem_freeptr(argv);

    atom mine[2];
    // Here argc first says how much room there is and afterwards how much was used: 2 goes in, 1
    // comes out, and argv still points at mine, so nothing may be freed.
    argc = 2;
    argv = mine;
    EXPECT_EQ(object_getvalueof_default(&p->ob, &argc, &argv), 0);
    EXPECT_EQ(argv, mine);  // the caller's list is used
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(object_getvalueof_default(&p->ob, nullptr, &argv), -2);
    EXPECT_EQ(object_getvalueof(&p->ob, nullptr, &argv), -2);
    EXPECT_EQ(object_setvalueof(&p->ob, 0, mine), -2);
    EXPECT_EQ(object_setvalueof(&p->ob, 1, nullptr), -2);

    atom a;
    EXPECT_EQ(atom_setobj(&a, p), 0);
    EXPECT_EQ(a.type, ATOM_OBJ);
    EXPECT_EQ(a.value.w_obj, &p->ob);
    EXPECT_EQ(atom_setobj(nullptr, p), -2);
    freeobject(&p->ob);
    probes_freed().take();
}

TEST(SymObject, HoldsOneSymbol) {
    t_symobject *s = symobject_new(S("held"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sym, S("held"));
    EXPECT_EQ(s->reserved1, 0);
    EXPECT_EQ(object_classname(s), S("symobject"));
    t_symobject *e = symobject_new(nullptr);
    EXPECT_EQ(e->sym, S(""));

    t_linklist *l = linklist_new();
    linklist_append(l, s);
    linklist_append(l, e);
    void *found = nullptr;
    // The result is the position in the list counted from 0. The object made from a null symbol
    // holds the empty one and was appended second, which gives 1.
    EXPECT_EQ(linklist_findfirst(l, &found, symobject_linklist_match, S("")), 1);
    EXPECT_EQ(found, e);
    // The list owns what was appended to it, so s and e must not be freed on their own.
    freeobject(reinterpret_cast<object *>(l));  // frees both
}

}  // namespace

// --- Dictionary-constructed classes -----------------------------------------------------------

namespace {

struct dict_made {
    object ob;
    // There is room for two values; size_count says how many of them the attribute has set.
    t_atom_long size[2];
    t_atom_long size_count;
    symbol *name;
    // This is kept only to compare addresses. The object neither owns the dictionary nor frees it.
    t_dictionary *given;
    void *bound_D;  // what "#D" named while the constructor ran
};

std::vector<long> &stdargs_counts() {
    static std::vector<long> v;
    return v;
}

void dict_made_stdargs(t_dictionary *, symbol *, long ac, atom *) { stdargs_counts().push_back(ac); }

// The constructors need the class and the class needs the constructors, so this declaration has to
// come first.
qorclass *dict_class(const char *name, long extra_flags);

void *dict_made_new_in(qorclass *c, t_dictionary *d) {
    auto *x = static_cast<dict_made *>(object_alloc(c));
    x->given = d;
    // The name is looked up while the constructor is still running, because the binding is put
    // back once the object has been made.
    x->bound_D = gensym("#D")->binding;
    attr_dictionary_process(x, d);
    return x;
}

// A constructor gets just the dictionary and no class name, so each class has a constructor of its
// own with the name written in.
void *dict_plain_new(t_dictionary *d) { return dict_made_new_in(dict_class("at_dictmade", 0), d); }
void *dict_ui_new(t_dictionary *d) { return dict_made_new_in(dict_class("at_dictui", CLASS_FLAG_UIOBJECT), d); }

// The class is made on the first call for a name and found again afterwards. extra_flags counts
// only that first time, and any non-zero value also selects dict_ui_new, so a name must always
// come with the same flags.
qorclass *dict_class(const char *name, long extra_flags) {
    qorclass *found = class_findbyname(S("nobox"), S(name), nullptr);
    if (found) return found;
    qorclass *c = class_new(name, as_method(extra_flags ? dict_ui_new : dict_plain_new), nullptr, sizeof(dict_made),
                            nullptr, ARG_OBJ, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY | extra_flags;
    class_addmethod(c, as_method(dict_made_stdargs), "stdargs", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_array_new("size", S("long"), 2, 0, nullptr, nullptr, offsetof(dict_made, size_count),
                                           offsetof(dict_made, size)));
    class_addattr(c, attr_offset_new("name", S("symbol"), 0, nullptr, nullptr, offsetof(dict_made, name)));
    class_register(S("nobox"), c);
    return c;
}

// The application's prototypes: a dictionary with "name" proto, or none.
class prototypes final : public qor::test::quiet_qorcore_interface {
public:
    bool have = true;
    std::vector<t_dictionary *> defaults_filled;
    t_dictionary *class_cloneprototype(qorclass *) override {
        // Returning null stands for a class without a prototype. Otherwise each call makes a fresh
        // dictionary, which passes to the caller.
        if (!have) return nullptr;
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, S("name"), S("proto"));
        return d;
    }
    long dictionary_copyunique_defaults(t_dictionary *d, qorclass *) override {
        // The dictionary is only noted and nothing is added to it, so any entry found later came
        // from the test or from the arguments.
        defaults_filled.push_back(d);
        return 0;
    }
};

struct patcher_rec {
    object ob;
    object *overridden;
    qorclass *asked_for;
};

void *patcher_overridden(patcher_rec *p, qorclass *c) {
    // The class is noted so the test can see that the patcher was asked about the right one. A
    // null overridden means that there is no override.
    p->asked_for = c;
    return p->overridden;
}

// An overridden prototype: its clone is a dictionary with "name" override.
void *override_clone(object *) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("name"), S("override"));
    return d;
}

std::vector<atom> words(std::initializer_list<const char *> list) {
    std::vector<atom> av;
    for (const char *w : list) {
        atom a;
        char *end = nullptr;
        long v = std::strtol(w, &end, 10);
        // A word becomes an integer only if all of it was read as a number: "5" does, "@size"
        // becomes a symbol. The first test is for an empty word, where strtol stops at the
        // terminator and would seem to have read everything.
        if (*w && !*end) atom_setlong(&a, v);
        else atom_setsym(&a, S(w));
        av.push_back(a);
    }
    return av;
}

TEST(DictionaryCreation, ArgumentsFillTheCreationDictionary) {
    dict_class("at_dictmade", 0);
    prototypes app;
    // The scope holds the address of app, so app has to be declared first in order to outlive it.
    qor::test::core_table_scope scope(&app);
    struct row {
        std::vector<atom> args;
        long flags;
        long stdargs;  // -1: not called
        std::vector<t_atom_long> size;
        const char *name;
    } rows[] = {
        {words({"5", "6", "@size", "3", "4", "@name", "foo"}), 0, 2, {3, 4}, "foo"},
        {words({"5", "@size", "9"}), 1, 3, {9}, "proto"},
        {words({"@name", "bar", "@empty"}), 0, 0, {}, "bar"},
        {{}, 0, -1, {}, "proto"},
    };
    // In the first row 5 and 6 stand before the first "@", so stdargs gets 2 atoms. With flags 1
    // the second row hands over all 3, "@size" and 9 included, and size is still set. A leading
    // "@name" gives a call with 0 atoms, and no arguments at all give no call.
    for (row &r : rows) {
        stdargs_counts().clear();
        auto *x = static_cast<dict_made *>(object_new_typed_flags(S("nobox"), S("at_dictmade"),
                                                                  static_cast<long>(r.args.size()), r.args.data(),
                                                                  r.flags));
        ASSERT_NE(x, nullptr);
        EXPECT_NE(x->given, nullptr);
        EXPECT_EQ(stdargs_counts(), r.stdargs < 0 ? std::vector<long>{} : std::vector<long>{r.stdargs});
        EXPECT_EQ(std::vector<t_atom_long>(x->size, x->size + x->size_count), r.size);
        // "proto" comes from the prototype and shows up only where the arguments bring no "@name"
        // of their own.
        EXPECT_EQ(x->name, S(r.name));
        EXPECT_EQ(x->bound_D, nullptr);  // not a user-interface class
        freeobject(&x->ob);
    }
    // Without a prototype nothing can be made.
    app.have = false;
    // With no prototype there is no dictionary to build on, so creation gives null even though the
    // arguments are good.
    std::vector<atom> none = words({"@name", "x"});
    EXPECT_EQ(object_new_typed(S("nobox"), S("at_dictmade"), 2, none.data()), nullptr);
}

TEST(DictionaryCreation, AGivenDictionaryStaysTheCallers) {
    dict_class("at_dictui", CLASS_FLAG_UIOBJECT);
    prototypes app;
    qor::test::core_table_scope scope(&app);
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("name"), S("given"));
    std::vector<atom> args = words({"@size", "1", "2"});
    // The dictionary goes in front of the words, which makes four atoms: the dictionary, "@size",
    // 1 and 2. An empty atom is inserted first and then filled in place.
    args.insert(args.begin(), atom{});
    atom_setobj(&args[0], d);
    void *before = gensym("#D")->binding;
    auto *x = static_cast<dict_made *>(
        object_new_typed(S("nobox"), S("at_dictui"), static_cast<long>(args.size()), args.data()));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->given, d);
    EXPECT_EQ(x->bound_D, d);  // a user-interface class finds it under "#D" while it is made
    EXPECT_EQ(gensym("#D")->binding, before);
    // The defaults are filled into the caller's own dictionary, once, and not into a copy.
    EXPECT_EQ(app.defaults_filled, std::vector<t_dictionary *>{d});
    EXPECT_EQ(x->name, S("given"));
    EXPECT_EQ(x->size_count, 2);
    EXPECT_TRUE(dictionary_hasentry(d, S("size")));  // the arguments were added to it
    // Only the first atom decides the answer, and a count of 0 means that there is none to look
    // at.
    EXPECT_EQ(object_dictionaryarg(3, args.data()), d);
    EXPECT_EQ(object_dictionaryarg(0, args.data()), nullptr);
    // Something that is no object in the first atom is reported, not taken.
    char foreign[32] = {};
    atom bad;
    atom_setobj(&bad, foreign);
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_dictionaryarg(1, &bad), nullptr); }), bad_object_post(foreign));
    // Freeing the object leaves the dictionary alone. It was given by the caller, who frees it
    // here.
    freeobject(&x->ob);
    object_free(d);
}

TEST(DictionaryCreation, APatcherMayOverrideThePrototype) {
    static qorclass *pc = [] {
        qorclass *k = class_new("at_patcherlike", nullptr, nullptr, sizeof(patcher_rec), nullptr, 0);
        class_addmethod(k, as_method(patcher_overridden), "getoverriddenprototype", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    qorclass *c = dict_class("at_dictmade", 0);
    prototypes app;
    qor::test::core_table_scope scope(&app);
    static qorclass *oc = [] {
        qorclass *k = class_new("at_override", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(k, as_method(override_clone), "object_clone", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *p = static_cast<patcher_rec *>(object_alloc(pc));
    p->overridden = static_cast<object *>(object_alloc(oc));

    char made = 0;
    // made comes back as 1 when the dictionary was created by this call, and then the caller has
    // to free it. app would offer "proto", so finding "override" shows that the patcher was asked
    // first.
    t_dictionary *d = object_dictionary_fromnewargs(&p->ob, c, 0, nullptr, 0, &made);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(p->asked_for, c);
    symbol *name = nullptr;
    dictionary_getsym(d, S("name"), &name);
    EXPECT_STREQ(name ? name->name : "(none)", "override");
    object_free(d);

    // Without an override: the class's prototype, naming the patcher.
    freeobject(p->overridden);
    // patcher_overridden returns this field as it is, so it has to be cleared once the override is
    // freed and before the patcher is asked again.
    p->overridden = nullptr;
    d = object_dictionary_fromnewargs(&p->ob, c, 0, nullptr, 0, &made);
    ASSERT_NE(d, nullptr);
    object *named = nullptr;
    // The dictionary refers to the patcher under "#P" without owning it. Freeing the dictionary
    // must leave the patcher's magic standing, which is checked below.
    EXPECT_EQ(dictionary_getobject(d, S("#P"), &named), 0);
    EXPECT_EQ(named, &p->ob);
    object_free(d);  // the patcher outlives it
    EXPECT_EQ(p->ob.magic, static_cast<t_ptr_int>(QOR_MAGIC));
    freeobject(&p->ob);
}

}  // namespace
