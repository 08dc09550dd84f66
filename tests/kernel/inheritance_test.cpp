// Class inheritance, calls one class up, construction through superclasses,
// methods of one object, generic cloning, transforms and the class flags.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "probe_objects.h"
#include "qor/qor.h"

namespace {

using qor::test::as_method;
using qor::test::bad_object_post;
using qor::test::posts_of;
using testing::HasSubstr;

// Symbols are compared by address throughout, which works because gensym gives the same symbol for
// the same text.
symbol *S(const char *s) { return gensym(s); }

// --- A three-level chain: leaf derives from mid, mid from base ---------------------

struct base_ob {
    // The object header has to come first. Each struct of the chain embeds the one above it as its
    // first member, so one address serves as leaf_ob, mid_ob, base_ob and object, and the casts in
    // the constructors and tests rely on that.
    object ob;
    long a;
};
struct mid_ob {
    base_ob base;
    long m;
};
struct leaf_ob {
    mid_ob mid;
    long l;
};

// Filled once by make_chain and kept for the whole run. The constructors read them, so no object
// of the chain may be made before make_chain has run.
qorclass *g_base, *g_mid, *g_leaf;
std::atomic<int> g_base_frees{0};

// Names g_base as the class to allocate, yet when it is reached through class_super_construct the
// instance belongs to the class that began the chain, such as ih_leaf. Called directly it gives a
// plain ih_base object. The argument is a long carried in a pointer.
void *base_new(void *arg) {
    auto *x = static_cast<base_ob *>(object_alloc(g_base));
    if (x) x->a = reinterpret_cast<long>(arg);
    return x;
}
void base_free(base_ob *) { ++g_base_frees; }

// Passes its own class, g_mid, so that the constructor one class up runs, and fills its own field
// only after that part exists. For new_leaf(7) the calls go leaf_new, mid_new, base_new; on the
// way back a becomes 7, then m becomes 2, then l becomes 3. A null from above is passed on
// untouched.
void *mid_new(void *arg) {
    auto *x = static_cast<mid_ob *>(class_super_construct(g_mid, arg, 0, 0, 0, 0, 0, 0, 0));
    if (x) x->m = 2;
    return x;
}

void *leaf_new(void *arg) {
    auto *x = static_cast<leaf_ob *>(class_super_construct(g_leaf, arg, 0, 0, 0, 0, 0, 0, 0));
    if (x) x->l = 3;
    return x;
}

// A call appends its class's letter, then calls one class up. A base call
// given a text that begins with "wait" holds until released, to keep its chain open.
std::atomic<bool> g_hold{false};
// The two flags form a handshake: the held thread sets g_holding once it stands in base_describe,
// and the test clears g_hold to let it go on.
std::atomic<bool> g_holding{false};

void *base_describe(object *, std::string *out) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // By the time a leaf's call arrives here the text reads "waitCB", which still begins with
    // "wait".
    if (out->rfind("wait", 0) == 0) {
        g_holding = true;
        while (g_hold) std::this_thread::yield();
    }
    *out += "A";
    // A recognisable result, so that a test can see it handed back through mid_describe and
    // leaf_describe to the first caller.
    return reinterpret_cast<void *>(1);
}
void *mid_describe(object *x, std::string *out) {
    *out += "B";
    // The call is given only the object, whose class is ih_leaf at every level. The class whose
    // method is running must therefore be tracked elsewhere, in the object's class stack; going by
    // the object's class alone would find mid_describe again and never end.
    return object_super_method(x, S("describe"), out, 0, 0, 0, 0, 0, 0, 0);
}
void *leaf_describe(object *x, std::string *out) {
    *out += "C";
    return object_super_method(x, S("describe"), out, 0, 0, 0, 0, 0, 0, 0);
}
void *base_only(object *, std::string *out) {
    *out += "only";
    return nullptr;
}

// Safe to call at the start of each test, since a set g_base means the chain is complete. The
// order matters: a class gets its methods before it becomes a superclass, because class_subclass
// copies what is there at that moment, and "describe" is added to a subclass after that copy so
// that it replaces the inherited one.
void make_chain() {
    if (g_base) return;
    g_base = class_new("ih_base", as_method(base_new), as_method(base_free), sizeof(base_ob), nullptr, ARG_DIRECT, 0);
    class_addmethod(g_base, as_method(base_describe), "describe", ARG_DIRECT, 0);
    class_addmethod(g_base, as_method(base_only), "only", ARG_DIRECT, 0);
    class_register(S("nobox"), g_base);
    // No free function is given here or for ih_leaf; class_subclass supplies base_free from the
    // superclass.
    g_mid = class_new("ih_mid", as_method(mid_new), nullptr, sizeof(mid_ob), nullptr, ARG_DIRECT, 0);
    class_subclass(g_base, g_mid);
    class_addmethod(g_mid, as_method(mid_describe), "describe", ARG_DIRECT, 0);
    class_register(S("nobox"), g_mid);
    g_leaf = class_new("ih_leaf", as_method(leaf_new), nullptr, sizeof(leaf_ob), nullptr, ARG_DIRECT, 0);
    class_subclass(g_mid, g_leaf);
    class_addmethod(g_leaf, as_method(leaf_describe), "describe", ARG_DIRECT, 0);
    class_register(S("nobox"), g_leaf);
}

// The class takes its arguments as ARG_DIRECT, so the number travels inside a pointer and base_new
// turns it back into a long. The trailing zeros fill the argument places that are not used.
leaf_ob *new_leaf(long a) {
    return static_cast<leaf_ob *>(object_new(S("nobox"), S("ih_leaf"), reinterpret_cast<void *>(a), 0, 0, 0, 0, 0, 0,
                                             0));
}

TEST(SuperConstruct, EachConstructorFillsItsPartOfOneLeafInstance) {
    make_chain();
    leaf_ob *x = new_leaf(7);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x), g_leaf);
    EXPECT_EQ(x->mid.base.a, 7);
    EXPECT_EQ(x->mid.m, 2);
    EXPECT_EQ(x->l, 3);
    // The chain is closed: a base allocated now is a base.
    auto *b = static_cast<base_ob *>(base_new(nullptr));
    EXPECT_EQ(object_class(b), g_base);
    auto *m = static_cast<mid_ob *>(object_new(S("nobox"), S("ih_mid"), reinterpret_cast<void *>(4), 0, 0, 0, 0, 0, 0,
                                               0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(object_class(m), g_mid);
    EXPECT_EQ(m->base.a, 4);

    // The free function the subclasses took from the base runs once per object.
    g_base_frees = 0;
    freeobject(&x->mid.base.ob);
    freeobject(&b->ob);
    freeobject(&m->base.ob);
    // One object of each class was freed. If base_free ran once per level instead, the leaf would
    // add 3, the mid 2 and the base 1, giving 6.
    EXPECT_EQ(g_base_frees.load(), 3);
    // ih_base has no superclass, so there is no constructor to run and the result is null.
    EXPECT_EQ(class_super_construct(g_base, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
}

TEST(SuperMethod, NestedCallsReachTheGrandparentAndLeaveTheStackEmpty) {
    make_chain();
    leaf_ob *x = new_leaf(1);
    object *o = &x->mid.base.ob;
    std::string out;
    EXPECT_EQ(object_method(o, S("describe"), &out), reinterpret_cast<void *>(1));
    EXPECT_EQ(out, "CBA");
    // The stack reads as 0 once the outermost call has returned, so each level has taken back what
    // it put there. The attribute itself stays on the object and is marked invisible, as the next
    // check shows.
    EXPECT_EQ(object_attr_getlong(o, S("class_stack")), 0);
    EXPECT_EQ(object_attr_getlong(object_attr_get(o, S("class_stack")), S("invisible")), 1);

    // From outside, one class above the object's own.
    out.clear();
    // With no call in progress the starting point is the object's own class, ih_leaf, so one class
    // up is ih_mid and the letter C is missing.
    object_super_method(o, S("describe"), &out, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(out, "BA");
    EXPECT_EQ(object_super_getmethod(o, S("describe")), as_method(mid_describe));

    // This class's own method, then the stack names the base.
    out.clear();
    // Starts in the class that the stack names, or in the object's own class when the stack is
    // empty. Here it is empty, so the whole chain from ih_leaf runs.
    object_this_method(o, S("describe"), &out, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(out, "CBA");
    // With ih_base named by the stack, the same call below starts at the base and gives only "A",
    // and a further step up finds no class and is reported.
    EXPECT_EQ(object_class_stack_set(o, g_base), 0);
    out.clear();
    object_this_method(o, S("describe"), &out, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(out, "A");
    std::string posted = posts_of([&] { EXPECT_EQ(object_super_method(o, S("describe"), &out, 0, 0, 0, 0, 0, 0, 0),
                                                  nullptr); });
    EXPECT_THAT(posted, HasSubstr("object_super_method: no super class or method for describe"));
    EXPECT_EQ(object_class_stack_set(o, nullptr), 0);
    freeobject(o);
}

// Two causes lead to the same report: an ih_base object has no class above it, while a leaf has
// one that knows no method "nothing".
TEST(SuperMethod, MissingSuperclassOrMethodIsReported) {
    make_chain();
    auto *b = static_cast<base_ob *>(base_new(nullptr));
    std::string out;
    struct row {
        object *x;
        const char *selector;
        const char *posted;
    };
    leaf_ob *leaf = new_leaf(0);
    for (const row &r : {row{&b->ob, "describe", "object_super_method: no super class or method for describe"},
                         row{&leaf->mid.base.ob, "nothing", "object_super_method: no super class or method for nothing"}}) {
        std::string posted = posts_of([&] {
            EXPECT_EQ(object_super_method(r.x, S(r.selector), &out, 0, 0, 0, 0, 0, 0, 0), nullptr);
            // The lookup reports a miss with method_false, not with null, so a caller that tests
            // the result for null would not notice it.
            EXPECT_EQ(object_super_getmethod(r.x, S(r.selector)), as_method(method_false));
        });
        EXPECT_THAT(posted, HasSubstr(r.posted));
    }
    std::string posted = posts_of(
        [&] { EXPECT_EQ(object_this_method(&b->ob, S("nothing"), &out, 0, 0, 0, 0, 0, 0, 0), nullptr); });
    EXPECT_THAT(posted, HasSubstr("object_this_method: no method for nothing"));
    // None of the refused calls may have run a method, since each "describe" would have left a
    // letter here.
    EXPECT_TRUE(out.empty());
    freeobject(&b->ob);
    freeobject(&leaf->mid.base.ob);
}

TEST(SuperMethod, ThreadsKeepTheirOwnClassStackOnOneObject) {
    make_chain();
    leaf_ob *x = new_leaf(0);
    object *o = &x->mid.base.ob;
    // Both flags are set before the thread starts. Were g_hold still false, the thread could run
    // through base_describe without waiting, and a stale g_holding would let the test go on too
    // early.
    g_hold = true;
    g_holding = false;
    std::string held = "wait";
    std::thread t([&] { object_method(o, S("describe"), &held); });
    while (!g_holding) std::this_thread::yield();
    // The other thread stands in the base's method; this one starts afresh.
    std::string out;
    // The held thread's stack names ih_base at this moment. If the two threads shared one stack,
    // this call would look above the base and fail; "BA" shows that it started from ih_leaf.
    object_super_method(o, S("describe"), &out, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(out, "BA");
    // Release has to come before join, or both threads would wait for each other. The string held
    // belongs to the other thread until join returns.
    g_hold = false;
    t.join();
    EXPECT_EQ(held, "waitCBA");
    freeobject(o);
}

// --- Subclass set-up ----------------------------------------------------------------

struct plain {
    object ob;
    long value;
    t_hashtab *ext;
};

void *answer(object *) { return reinterpret_cast<void *>(11); }
void *other_answer(object *) { return reinterpret_cast<void *>(22); }
// This pair serves only as addresses to compare: the test makes no object of ih_sup or ih_sub, so
// a constructor that returns null does no harm.
void *sup_new() { return nullptr; }
void sup_free(object *) {}

// The superclass gets everything it should hand down before class_subclass is called, and the
// checks then separate what is copied, what is shared by value and what is left out.
TEST(Subclass, TakesSetUpMethodsAndInheritableAttributes) {
    qorclass *sup = class_new("ih_sup", as_method(sup_new), as_method(sup_free), sizeof(plain), nullptr, ARG_DIRECT, 0);
    class_addmethod(sup, as_method(answer), "first", ARG_DIRECT, 0);
    class_addmethod(sup, as_method(answer), "second", ARG_LONG, ARG_SYM, 0);
    // Both attributes read the same field and differ only in "dontinherit". It is 1 on "mine" and
    // 0 on "kept", so the checks show that its value decides, not its mere presence.
    class_addattr(sup, attr_offset_new("kept", S("long"), 0, nullptr, nullptr, offsetof(plain, value)));
    class_addattr(sup, attr_offset_new("mine", S("long"), 0, nullptr, nullptr, offsetof(plain, value)));
    class_attr_addattr_parse(sup, "mine", "dontinherit", S("long"), 0, "1");
    class_attr_addattr_parse(sup, "kept", "dontinherit", S("long"), 0, "0");
    // Set on the method's own object, to see whether attributes of a method travel along with it
    // into the subclass and survive a later replacement.
    object_addattr(class_getmethod_object(sup, S("first")), attribute_new_long("undocumented", S("long"), 0, 1));
    // The stored value is a function address cast to an object pointer, not an object, and
    // OWNFLAG_DATA marks it as plain data.
    class_extra_storeflags(sup, S("originalfreefun"), reinterpret_cast<object *>(as_method(sup_free)), OWNFLAG_DATA);
    sup->flags |= CLASS_FLAG_UIOBJECT;
    sup->noinlet = 1;
    class_obexoffset_set(sup, offsetof(plain, ext));

    // Constructor and free function are left null, so the ones found below can only have come from
    // the superclass.
    qorclass *sub = class_new("ih_sub", nullptr, nullptr, sizeof(plain), nullptr, ARG_DIRECT, 0);
    ASSERT_EQ(class_subclass(sup, sub), 0);
    EXPECT_EQ(sub->superclass, sup);
    EXPECT_EQ(sub->newentry->fun, as_method(sup_new));
    EXPECT_EQ(sub->freefun, as_method(sup_free));
    EXPECT_EQ(sub->flags, sup->flags);
    EXPECT_EQ(sub->noinlet, 1);
    EXPECT_EQ(class_obexoffset_get(sub), static_cast<long>(offsetof(plain, ext)));
    EXPECT_EQ(class_extra_lookup(sub, S("originalfreefun")), reinterpret_cast<void *>(as_method(sup_free)));

    // The methods in the superclass's order, each marked as derived.
    ASSERT_EQ(sub->entrycount, 5);
    // Entry 1 is classname, and the two added methods follow it in the order in which they were
    // added, "first" at 2 and "second" at 3.
    EXPECT_EQ(sub->methodlist[1].selector, S("classname"));
    EXPECT_EQ(sub->methodlist[2].selector, S("first"));
    EXPECT_EQ(sub->methodlist[3].selector, S("second"));
    EXPECT_EQ(sub->methodlist[3].argtypes[0], ARG_LONG);
    EXPECT_EQ(sub->methodlist[3].argtypes[1], ARG_SYM);
    object *first = class_getmethod_object(sub, S("first"));
    ASSERT_NE(first, nullptr);
    // The subclass holds a method object of its own, so marks such as "derived" do not show up on
    // the superclass's method.
    EXPECT_NE(first, class_getmethod_object(sup, S("first")));
    EXPECT_EQ(object_attr_getsym(first, S("derived")), S("ih_sup"));
    EXPECT_EQ(object_attr_getlong(first, S("undocumented")), 1);
    EXPECT_NE(class_attr_get(sub, S("kept")), nullptr);
    EXPECT_NE(class_attr_get(sub, S("kept")), class_attr_get(sup, S("kept")));
    EXPECT_EQ(class_attr_get(sub, S("mine")), nullptr);

    // Replacing an inherited method keeps its place and marks it.
    class_addmethod(sub, as_method(other_answer), "first", ARG_DIRECT, 0);
    // The new function went into slot 2, where the inherited one stood. Had it been appended, the
    // count would have risen.
    EXPECT_EQ(sub->entrycount, 5);
    EXPECT_EQ(sub->methodlist[2].fun, as_method(other_answer));
    object *replaced = class_getmethod_object(sub, S("first"));
    EXPECT_EQ(object_attr_getlong(replaced, S("overridden")), 1);
    // The attribute that came down from ih_sup's method is still there although the function was
    // replaced.
    EXPECT_EQ(object_attr_getlong(replaced, S("undocumented")), 1);
    // A method of a class without superclass replaced: not marked.
    class_addmethod(sup, as_method(other_answer), "second", ARG_DIRECT, 0);
    // The attribute is absent altogether, which is a different outcome from being present with the
    // value 0.
    EXPECT_EQ(object_attr_get(class_getmethod_object(sup, S("second")), S("overridden")), nullptr);
    EXPECT_EQ(class_subclass(nullptr, sub), -2);
    // The subclass goes first because its superclass field points at ih_sup.
    class_free(sub);
    class_free(sup);
}

// The sticky attribute is a pattern for methods added between class_sticky and class_sticky_clear.
// "during" falls inside that span and gets it; "after" falls outside and has no such attribute at
// all.
TEST(ClassAddmethod, StickyMethodAttributesGoOntoEveryMethodWhileSet) {
    qorclass *c = class_new("ih_sticky", nullptr, nullptr, sizeof(plain), nullptr, 0);
    ASSERT_EQ(class_sticky(c, S("sticky_method"), S("undocumented"),
                           attribute_new_long("undocumented", S("long"), 0, 1)),
              0);
    class_addmethod(c, as_method(answer), "during", ARG_DIRECT, 0);
    class_sticky_clear(c, S("sticky_method"), S("all"));
    class_addmethod(c, as_method(answer), "after", ARG_DIRECT, 0);
    EXPECT_EQ(object_attr_getlong(class_getmethod_object(c, S("during")), S("undocumented")), 1);
    EXPECT_EQ(object_attr_get(class_getmethod_object(c, S("after")), S("undocumented")), nullptr);
    class_free(c);
}

// --- Methods of one object --------------------------------------------------------

std::string g_poked;

// Casting the object back to plain is valid because the header is its first member. The log names
// the function, the receiver's value and the argument, so value 1 and message 5 give "own 1:5;".
void *poke_own(object *x, t_atom_long n) {
    g_poked += "own " + std::to_string(reinterpret_cast<plain *>(x)->value) + ":" + std::to_string(n) + ";";
    return nullptr;
}
void *poke_other(object *, t_atom_long n) {
    g_poked += "other:" + std::to_string(n) + ";";
    return nullptr;
}

// The class is registered under its name, so it is made once, on the first call, and kept.
qorclass *own_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ih_own", nullptr, nullptr, sizeof(plain), nullptr, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

TEST(ObjectAddmethod, OneObjectAnswersItsOwnMethodsAndTheClassIsMarked) {
    auto *x = static_cast<plain *>(object_alloc(own_class()));
    auto *y = static_cast<plain *>(object_alloc(own_class()));
    x->value = 1;
    atom five;
    atom_setlong(&five, 5);
    ASSERT_EQ(object_addmethod(&x->ob, as_method(poke_own), "poke", ARG_LONG, 0), 0);
    // The mark sits on the class although only x has a method of its own. The message to y below
    // shows that the mark alone does not make other objects answer.
    EXPECT_TRUE(own_class()->flags & CLASS_FLAG_OBJECT_METHOD);
    g_poked.clear();
    typedmess(&x->ob, S("poke"), 1, &five);
    EXPECT_EQ(g_poked, "own 1:5;");
    std::string posted = posts_of([&] { typedmess(&y->ob, S("poke"), 1, &five); });
    EXPECT_THAT(posted, HasSubstr("doesn't understand \"poke\""));

    // Sticky method attributes of the object go onto its methods.
    object_sticky(&x->ob, S("sticky_method"), S("label"), attribute_new_sym("label", S("symbol"), 0, S("hi")));
    // A second method under the same name replaces the first: the log afterwards holds one entry,
    // from poke_other.
    object_addmethod(&x->ob, as_method(poke_other), "poke", ARG_LONG, 0);
    object *mo = object_getmethod_object(&x->ob, S("poke"));
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(object_attr_getsym(mo, S("label")), S("hi"));
    g_poked.clear();
    typedmess(&x->ob, S("poke"), 1, &five);
    EXPECT_EQ(g_poked, "other:5;");

    // Chucking leaves the method object to the caller; deleting frees it.
    EXPECT_EQ(object_chuckmethod(&x->ob, S("poke")), 0);
    EXPECT_EQ(object_getmethod_object(&x->ob, S("poke")), nullptr);
    // The object no longer lists the method after chucking, so this pointer, fetched beforehand,
    // is what is left to free it by.
    freeobject(mo);
    object_addmethod(&x->ob, as_method(poke_own), "poke", ARG_LONG, 0);
    EXPECT_EQ(object_deletemethod(&x->ob, S("poke")), 0);
    EXPECT_EQ(object_getmethod_object(&x->ob, S("poke")), nullptr);

    object bad{};
    struct row {
        object *x;
        symbol *selector;
        long result;
    };
    // A null object or selector gives -2. The object y never had a method of its own and gives -1,
    // while x has had some, so a selector it does not know still gives 0.
    for (const row &r : {row{nullptr, S("poke"), -2}, row{&x->ob, nullptr, -2}, row{&y->ob, S("poke"), -1},
                         row{&x->ob, S("absent"), 0}}) {
        EXPECT_EQ(object_deletemethod(r.x, r.selector), r.result);
        EXPECT_EQ(object_chuckmethod(r.x, r.selector), r.result);
    }
    std::string bad_posts = posts_of([&] { EXPECT_EQ(object_deletemethod(&bad, S("poke")), -1); });
    EXPECT_EQ(bad_posts, bad_object_post(&bad));
    EXPECT_EQ(object_addmethod(nullptr, as_method(poke_own), "poke", 0), -2);
    freeobject(&x->ob);
    freeobject(&y->ob);
}

// --- Cloning ------------------------------------------------------------------------

qorclass *clone_class(bool small) {
    qorclass *c = class_new(small ? "ih_clone_small" : "ih_clone", nullptr, nullptr, sizeof(plain), nullptr, 0);
    if (small) {
        // With a small header the extension pointer lives in a field of the object itself, so the
        // class must be told where that field is. The other class sets no offset, and the test
        // runs both.
        c->smallheader = 1;
        class_obexoffset_set(c, offsetof(plain, ext));
    }
    // Answering "object_clone" is what makes a class clonable: ih_noclone below lacks the method
    // and class_clonable gives 0 for it.
    class_addmethod(c, as_method(object_clone_generic), "object_clone", ARG_DIRECT, 0);
    class_register(S("nobox"), c);
    return c;
}

TEST(CloneGeneric, CopyHasItsOwnExtensionAndAttributes) {
    static qorclass *full = clone_class(false), *small = clone_class(true);
    for (qorclass *c : {full, small}) {
        SCOPED_TRACE(c->name->name);
        auto *x = static_cast<plain *>(object_alloc(c));
        x->value = 42;
        object_addattr_parse(&x->ob, "alpha", S("long"), 0, "1");
        object_addattr_parse(&x->ob, "beta", S("symbol"), 0, "b");
        auto *copy = static_cast<plain *>(object_clone(&x->ob));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(object_class(copy), c);
        EXPECT_EQ(copy->value, 42);
        // Copying the bytes of the object would also copy the pointer to its extension. Both
        // objects would then share their attributes, and freeing both would release the same table
        // twice.
        EXPECT_NE(object_obex_get(copy), object_obex_get(x));
        EXPECT_NE(object_attr_get(copy, S("alpha")), object_attr_get(x, S("alpha")));
        EXPECT_EQ(object_attr_getsym(copy, S("beta")), S("b"));
        // Writing 5 to the copy must leave the original at 1, which shows that the values are
        // separate and not just the attribute objects.
        object_attr_setlong(copy, S("alpha"), 5);
        EXPECT_EQ(object_attr_getlong(copy, S("alpha")), 5);
        EXPECT_EQ(object_attr_getlong(x, S("alpha")), 1);
        freeobject(&copy->ob);
        freeobject(&x->ob);
    }
    EXPECT_EQ(object_clone_generic(nullptr), nullptr);
    object bad{};
    EXPECT_EQ(posts_of([&] { EXPECT_EQ(object_clone_generic(&bad), nullptr); }), bad_object_post(&bad));
}

TEST(CloneGeneric, ClonableClassesAndMethodObjectsWithTheirAttributes) {
    struct row {
        qorclass *c;
        long clonable;
    };
    object *mo = method_object_new(as_method(answer), "cloned", ARG_LONG, 0);
    qorclass *plain_class = class_new("ih_noclone", nullptr, nullptr, sizeof(plain), nullptr, 0);
    for (const row &r : {row{plain_class, 0}, row{object_class(mo), 1}, row{nullptr, 0}})
        EXPECT_EQ(class_clonable(r.c), r.clonable);
    EXPECT_EQ(object_clonable(nullptr), 0);

    // Added after the method object was made, so the copy can carry it only if cloning takes over
    // attributes as well as the name, the function and the argument types.
    object_addattr(mo, attribute_new_long("overridden", S("long"), 0, 1));
    EXPECT_EQ(object_clonable(mo), 1);
    auto *copy = static_cast<object *>(object_clone(mo));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(method_object_getname(copy), S("cloned"));
    EXPECT_EQ(method_object_getmethod(copy), as_method(answer));
    EXPECT_EQ(method_object_getmesslist(copy)->argtypes[0], ARG_LONG);
    EXPECT_EQ(object_attr_getlong(copy, S("overridden")), 1);
    freeobject(copy);
    freeobject(mo);
    class_free(plain_class);
}

// --- Transforms and flags ---------------------------------------------------------------

TEST(Transforms, TextsBecomeOneSymbolAndTheDefaultFunctionWritesADictionary) {
    qorclass *c = class_new("ih_transform", nullptr, nullptr, sizeof(plain), nullptr, 0);
    // The null function asks for the default one. The label has a space in it and must still
    // arrive as one symbol, not as two atoms.
    EXPECT_EQ(class_addtransform(c, nullptr, "tf_one", "tf_enabler", "My Label", "@size 3"), 0);
    // Here the label is quoted; the quotes are dropped and the symbol is x y. Null texts leave
    // their attributes absent instead of empty.
    EXPECT_EQ(class_addtransform(c, as_method(answer), "tf_two", nullptr, "\"x y\"", nullptr), 0);
    class_register(S("nobox"), c);
    object *one = class_getmethod_object(c, S("tf_one"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(method_object_getmethod(one), as_method(object_transform_parse));
    EXPECT_EQ(method_object_getmesslist(one)->argtypes[0], ARG_DIRECT);
    EXPECT_EQ(object_attr_getsym(one, S("transform")), S("@size 3"));
    EXPECT_EQ(object_attr_getsym(one, S("transformlabel")), S("My Label"));
    EXPECT_EQ(object_attr_getsym(one, S("transformenabler")), S("tf_enabler"));
    object *two = class_getmethod_object(c, S("tf_two"));
    EXPECT_EQ(object_attr_getsym(two, S("transformlabel")), S("x y"));
    EXPECT_EQ(object_attr_get(two, S("transform")), nullptr);
    EXPECT_EQ(object_attr_get(two, S("transformenabler")), nullptr);

    auto *x = static_cast<object *>(object_alloc(c));
    t_dictionary *d = nullptr;
    // The selector is passed again as the first argument, since the function needs it to find
    // which method's text to read. For tf_one that text is "@size 3", which becomes a dictionary
    // with size set to 3.
    object_method(x, S("tf_one"), S("tf_one"), &d);
    ASSERT_NE(d, nullptr);
    t_atom_long size = 0;
    EXPECT_EQ(dictionary_getlong(d, S("size"), &size), 0);
    EXPECT_EQ(size, 3);
    // The dictionary belongs to the caller.
    freeobject(reinterpret_cast<object *>(d));
    d = reinterpret_cast<t_dictionary *>(x);  // cleared when nothing is found
    object_transform_parse(x, S("tf_two"), &d);
    EXPECT_EQ(d, nullptr);
    freeobject(x);
}

TEST(ClassFlags, SettersAndQueries) {
    qorclass *c = class_new("ih_flags", nullptr, nullptr, sizeof(plain), nullptr, 0);
    EXPECT_EQ(class_is_ui(c), 0);
    EXPECT_EQ(class_is_multitouch(c), 0);
    class_set_ui(c);
    class_set_multitouch(c);
    class_setnoinlet(c);
    EXPECT_EQ(class_is_ui(c), 1);
    EXPECT_EQ(class_is_multitouch(c), 1);
    // Compared as a whole, so the setters may add nothing beyond their own bits; noinlet is a
    // field of its own and leaves the flags alone.
    EXPECT_EQ(c->flags, CLASS_FLAG_UIOBJECT | CLASS_FLAG_MULTITOUCH);
    EXPECT_EQ(c->noinlet, 1);
    EXPECT_EQ(class_is_box(c), 0);
    c->flags |= CLASS_FLAG_BOX;
    EXPECT_EQ(class_is_box(c), 1);
    // Each query answers 0 for a null class, and the three setters below have to accept null
    // without touching memory.
    for (long (*query)(qorclass *) : {class_is_box, class_is_ui, class_is_multitouch}) EXPECT_EQ(query(nullptr), 0);
    class_set_ui(nullptr);
    class_set_multitouch(nullptr);
    class_setnoinlet(nullptr);
    class_free(c);
}

}  // namespace
