// Walking patchers and asking boxes through the patcher layer's messages,
// against headless stand-ins of its classes.
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "probe_objects.h"
#include "quiet_core_table.h"
#include "recording_tables.h"
#include "stand_in_patchers.h"
#include "qor/qor.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using qor::test::console;
using qor::test::core_table_scope;
using qor::test::make_box;
using qor::test::make_patcher;
using qor::test::make_voices;
using qor::test::stand_in_box;
using qor::test::stand_in_patcher;

namespace {

object *O(void *x) { return static_cast<object *>(x); }

// --- Walking every patcher ---------------------------------------------------------------------

struct walk {
    // In visiting order and with repeats kept, so a patcher walked twice shows up twice.
    std::vector<object *> seen;
    // Null matches no visited patcher, so a default record lets the walk run to its end.
    object *stop_at = nullptr;
    object *remove_on_first = nullptr;  // taken off the top-level list by the first call
};

long record_visit(object *patcher, void *arg) {
    auto *w = static_cast<walk *>(arg);
    // The removal happens in the middle of a walk, and only once: the push below makes the list
    // non-empty for later calls.
    if (w->seen.empty() && w->remove_on_first) patcherutils_removetoplevelpatcher(w->remove_on_first);
    w->seen.push_back(patcher);
    return patcher == w->stop_at ? 1 : 0;
}

class Patchers : public ::testing::Test {
protected:
    void SetUp() override { patcherutils_init(); }
    // Each patcher leaves the top-level list before it is freed, so the list never holds a dead
    // one. This also runs for patchers that were never listed or that a test already took off, so
    // removal has to accept those.
    void TearDown() override {
        for (stand_in_patcher *p : made_) {
            patcherutils_removetoplevelpatcher(O(p));
            object_free(p);
        }
    }
    // The fixture owns the result, so a test must not free it. The flag only decides whether the
    // patcher is listed; putting it inside another one is left to the test, through the other's
    // inside list.
    stand_in_patcher *patcher(bool toplevel, object *box = nullptr, object *parent = nullptr) {
        stand_in_patcher *p = make_patcher(box, parent);
        made_.push_back(p);
        if (toplevel) patcherutils_addtoplevelpatcher(O(p));
        return p;
    }
    std::vector<stand_in_patcher *> made_;
};

// The list holds five entries: a, b, c, boxed and one with parent a. The walk goes down into a
// patcher before taking the next entry, which gives a, c, b, boxed. The later entries of c and
// boxed add nothing, and the fifth is missing because a's inside list does not hold it.
TEST_F(Patchers, EachPatcherIsVisitedOnce) {
    stand_in_box *holder = make_box();
    stand_in_patcher *a = patcher(true), *b = patcher(true);
    stand_in_patcher *c = patcher(false);
    // Only a's list changes: c gets no box and no parent, so nothing in c itself marks it as
    // nested when its own entry comes up.
    a->inside->push_back(c);
    patcherutils_addtoplevelpatcher(O(c));  // reachable twice: on its own and inside a
    stand_in_patcher *boxed = patcher(true, O(holder));  // listed, but walked from b
    b->inside->push_back(boxed);
    patcher(true, nullptr, O(a));  // listed with a parent: walked from there (here: nowhere)

    walk w;
    // The visitor answers 0 throughout, and the walk as a whole then gives 0.
    EXPECT_EQ(patcher_eachdo(record_visit, &w), 0);
    EXPECT_THAT(w.seen, ElementsAre(O(a), O(c), O(b), O(boxed)));
    object_free(holder);
}

// Answering 1 at a skips in_a, which is below it, yet b and in_b are still visited. A caller that
// wants to end the whole walk can't rely on one nonzero answer.
TEST_F(Patchers, AStopEndsTheWalkOfOneTopLevelPatcherOnly) {
    stand_in_patcher *a = patcher(true), *b = patcher(true);
    stand_in_patcher *in_a = patcher(false), *in_b = patcher(false);
    a->inside->push_back(in_a);
    b->inside->push_back(in_b);
    walk w;
    w.stop_at = O(a);
    patcher_eachdo(record_visit, &w);
    EXPECT_THAT(w.seen, ElementsAre(O(a), O(b), O(in_b)));
}

// Two moments of removal are covered: c goes before the walk starts, b while a is being visited. A
// walk over a copy of the list must therefore check that an entry is still listed before going
// into it.
TEST_F(Patchers, APatcherTakenOffTheListMeanwhileIsNotWalked) {
    stand_in_patcher *a = patcher(true), *b = patcher(true), *c = patcher(true);
    patcherutils_removetoplevelpatcher(O(c));
    walk w;
    w.remove_on_first = O(b);
    patcher_eachdo(record_visit, &w);
    EXPECT_THAT(w.seen, ElementsAre(O(a)));
    // With a gone as well the list is empty, and the visitor is not called at all.
    walk none;
    patcherutils_removetoplevelpatcher(O(a));
    patcher_eachdo(record_visit, &none);
    EXPECT_THAT(none.seen, IsEmpty());
}

// The index works as a cursor: start it at 0 and call until null comes back. An object with the
// method moves it on by one at each call, including the call that answers null.
TEST_F(Patchers, SubpatchersAreAskedByIndex) {
    long index = 0;
    object *plain = O(object_alloc(qor::test::probe_class()));
    EXPECT_EQ(object_subpatcher(plain, &index, nullptr), nullptr);
    EXPECT_EQ(index, 0);  // no method: the index stays

    stand_in_patcher *p = patcher(false);
    // A patcher answers with itself at index 0 and with null at index 1, which leaves the index at
    // 2.
    EXPECT_EQ(object_subpatcher(O(p), &index, nullptr), O(p));
    EXPECT_EQ(object_subpatcher(O(p), &index, nullptr), nullptr);
    EXPECT_EQ(index, 2);

    stand_in_patcher *v0 = patcher(false), *v1 = patcher(false);
    // Two voices take indexes 0 and 1, and the null at index 2 moves the cursor to 3.
    auto *voices = make_voices({O(v0), O(v1)});
    index = 0;
    EXPECT_EQ(object_subpatcher(O(voices), &index, nullptr), O(v0));
    EXPECT_EQ(object_subpatcher(O(voices), &index, nullptr), O(v1));
    EXPECT_EQ(object_subpatcher(O(voices), &index, nullptr), nullptr);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(object_subpatcher(nullptr, &index, nullptr), nullptr);
    object_free(voices);
    object_free(plain);
}

// --- Boxes -------------------------------------------------------------------------------------

TEST(Boxes, ABpatcherIsKnownByItsClassName) {
    stand_in_box *b = make_box("bpatcher"), *n = make_box();
    EXPECT_EQ(isbpatcher(O(b)), 1);
    EXPECT_EQ(isbpatcher(O(n)), 0);
    EXPECT_EQ(isbpatcher(nullptr), 0);
    // The scope sends posts to this console, so the complaint about the bad object below can be
    // read back.
    console posts;
    core_table_scope scope(&posts);
    // A header filled in by hand that the class lookup rejects: the answer is still 0, but unlike
    // the null case it comes with a post.
    object fake{nullptr, 12345, nullptr, nullptr};
    EXPECT_EQ(isbpatcher(&fake), 0);
    EXPECT_TRUE(posts.heard("object_class_internal: bad object"));
    object_free(b);
    object_free(n);
}

TEST(Boxes, AnObjectBoxSaysWhetherItsObjectUnderstands) {
    struct row {
        const char *name;
        void (*answer)(atom *);
        bool fails;
        // Understood is -1 and anything else 0. The box's own number is not passed on, so 1 and
        // -2.5 both give -1.
        long result;
        const char *warning;
    };
    // The answer is cut to a whole number before it is tested: 0.7 becomes 0 and counts as no,
    // -2.5 becomes -2 and counts as yes. Text is read as a number, so "12" is a yes, while "yes"
    // can't be read and gives 0 with a warning. In the last row the answer is 1, but the call
    // fails, so the answer is ignored.
    const row rows[] = {
        {"one", [](atom *a) { atom_setlong(a, 1); }, false, -1, nullptr},
        {"zero", [](atom *a) { atom_setlong(a, 0); }, false, 0, nullptr},
        {"fraction", [](atom *a) { atom_setfloat(a, 0.7); }, false, 0, nullptr},
        {"float", [](atom *a) { atom_setfloat(a, -2.5); }, false, -1, nullptr},
        {"number text", [](atom *a) { atom_setsym(a, gensym("12")); }, false, -1, nullptr},
        {"zero text", [](atom *a) { atom_setsym(a, gensym("0")); }, false, 0, nullptr},
        {"word", [](atom *a) { atom_setsym(a, gensym("yes")); }, false, 0, "yes: bad number"},
        {"failed", [](atom *a) { atom_setlong(a, 1); }, true, 0, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // A new console for each row, so that the count of posts starts at zero.
        console posts;
        core_table_scope scope(&posts);
        stand_in_box *box = make_box();
        r.answer(&box->answer);
        box->fails = r.fails;
        EXPECT_EQ(newex_knows(O(box), gensym("bang")), r.result);
        if (r.warning) {
            ASSERT_EQ(posts.posts().size(), 1u);
            EXPECT_EQ(posts.posts()[0].text, r.warning);
            EXPECT_EQ(posts.posts()[0].kind, POST_WARNING);
        } else {
            EXPECT_THAT(posts.lines(), IsEmpty());
        }
        object_free(box);
    }
    stand_in_box *other = make_box("bpatcher");
    // The answer alone would mean yes, so the 0 below can only come from the kind of box.
    atom_setlong(&other->answer, 1);
    EXPECT_EQ(newex_knows(O(other), gensym("bang")), 0);  // not an object box
    EXPECT_EQ(newex_knows(nullptr, gensym("bang")), 0);
    object_free(other);
}

TEST_F(Patchers, ArgumentsComeFromTheObjectsPatcher) {
    stand_in_patcher *p = patcher(false);
    atom args[3];  // "#0" stands for the patcher itself, the arguments follow
    atom_setsym(args, gensym("0001"));
    atom_setlong(args + 1, 5);
    atom_setsym(args + 2, gensym("foo"));
    ASSERT_EQ(object_attr_setvalueof(p, gensym("arguments"), 3, args), 0);
    object *x = O(object_alloc(qor::test::probe_class()));

    // Since args[0] belongs to "#0", "#1" picks args[1], the number 5, and "#2" picks args[2],
    // foo. A replaced atom takes the argument's type too: the first one turns from a symbol into a
    // long. The plain x stays.
    atom av[3];
    atom_setsym(av, gensym("#1"));
    atom_setsym(av + 1, gensym("#2"));
    atom_setsym(av + 2, gensym("x"));
    EXPECT_EQ(object_replaceargs(x, 3, av, '#', 0), -1);  // no patcher yet
    EXPECT_EQ(atom_getsym(av), gensym("#1"));

    // This entry is how the object finds its patcher; the same call that gave -1 above now gives
    // 0.
    object_obex_store(x, gensym("#P"), O(p));
    EXPECT_EQ(object_replaceargs(x, 3, av, '#', 0), 0);
    EXPECT_EQ(atom_gettype(av), ATOM_LONG);
    EXPECT_EQ(atom_getlong(av), 5);
    EXPECT_EQ(atom_getsym(av + 1), gensym("foo"));
    EXPECT_EQ(atom_getsym(av + 2), gensym("x"));
    object_obex_store(x, gensym("#P"), nullptr);
    object_free(x);
}

// --- Loading and user-interface commands ------------------------------------------------------

class Loading : public Patchers {
protected:
    // The "#D" symbol is shared by everything in the program, so its binding is kept here and
    // restored after the test.
    void SetUp() override {
        Patchers::SetUp();
        saved_ = gensym("#D")->binding;
    }
    // The binding goes back before the dictionary is freed, so the symbol never points at a dead
    // one. The patchers go last because the dictionary refers to one of them.
    void TearDown() override {
        gensym("#D")->binding = saved_;
        if (box_) object_free(box_);
        Patchers::TearDown();
    }
    // Binds "#D" to a box dictionary of a box made in patcher p (none when null).
    void building_in(stand_in_patcher *p) {
        // Call this at most once in a test: a second call would overwrite the pointer, and
        // teardown frees only the last dictionary.
        box_ = dictionary_new();
        if (p) dictionary_appendobject_flags(box_, gensym("#P"), O(p), 1);  // a reference: the patcher stays
        gensym("#D")->binding = box_;
    }
    void *saved_ = nullptr;
    t_dictionary *box_ = nullptr;
};

TEST_F(Loading, NoBoxBeingBuiltIsNoLoad) {
    gensym("#D")->binding = nullptr;
    EXPECT_EQ(is_loading_patcher_or_in_ui_command(), 0);
    // A box dictionary is bound now, but it names no patcher, which still counts as no load.
    building_in(nullptr);
    EXPECT_EQ(is_loading_patcher_or_in_ui_command(), 0);
}

TEST_F(Loading, APatcherWithoutAViewIsStillLoadingOnAnyThread) {
    stand_in_patcher *top = patcher(true), *inner = patcher(false);
    building_in(inner);
    EXPECT_EQ(is_loading_patcher_or_in_ui_command(), 1);  // no top patcher known yet
    object_attr_setobj(inner, gensym("toppatcher"), O(top));
    EXPECT_EQ(is_loading_patcher_or_in_ui_command(), 1);  // its top patcher has no view
    long other = -1;
    std::thread([&] { other = is_loading_patcher_or_in_ui_command(); }).join();
    EXPECT_EQ(other, 1);
}

TEST_F(Loading, WithAViewOnlyALoadOrAMenuCommandCounts) {
    stand_in_patcher *top = patcher(true), *view = patcher(false);
    // The patcher is its own top patcher here. For the view it is enough that the attribute holds
    // some object, so a spare patcher serves.
    object_attr_setobj(top, gensym("toppatcher"), O(top));
    object_attr_setobj(top, gensym("firstview"), O(view));
    building_in(top);
    EXPECT_EQ(is_loading_patcher_or_in_ui_command(), 0);
    struct row {
        t_atom_long kind, variant;
        long result;
    };
    for (const row &r : {row{EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_COMMAND, 1},
                         row{EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_MOUSE, 0},
                         row{EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_TZDV, 1},
                         row{EVENTCONTEXT_CLASS_QUEUE, 0, 0}}) {
        eventcontext_begin(r.kind, r.variant, 0, nullptr);
        // The answer has to come from the outer context, although the scheduler's is the innermost
        // one.
        eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, 0, 0, nullptr);  // inner contexts don't hide it
        EXPECT_EQ(is_loading_patcher_or_in_ui_command(), r.result) << r.kind << "/" << r.variant;
        // One end for each begin, inner context first; a context left open would carry over into
        // the next row.
        eventcontext_end();
        eventcontext_end();
    }
}

// --- The top patcher of an object outside any patcher ------------------------------------------

class TopPatcher : public Patchers {
protected:
    // The call record outlives a single test, so it is emptied before the recording table is put
    // in place.
    void SetUp() override {
        Patchers::SetUp();
        qor::test::recorded_calls().clear();
        set_jpatcher_interface(&patchers_);
    }
    // The table is switched back first because the recording one is a member and dies with the
    // fixture. The objects are freed before the patchers that their "#P" entries name.
    void TearDown() override {
        register_qorcore_interface();  // the application's tables again
        for (object *x : objects_) object_free(x);
        Patchers::TearDown();
    }
    // A null patcher gives an object without a "#P" entry. The fixture frees the object either
    // way.
    object *object_in(stand_in_patcher *p) {
        object *x = O(object_alloc(qor::test::probe_class()));
        objects_.push_back(x);
        if (p) object_obex_store(x, gensym("#P"), O(p));
        return x;
    }
    // The patchers whose top patcher was asked for, in order.
    static std::vector<std::string> asked() {
        // Other recorded operations are skipped. The arguments are recorded as text, which is why
        // the tests compare with repr of a patcher.
        std::vector<std::string> out;
        for (const auto &c : qor::test::recorded_calls())
            if (c.op == "jpatcher_get_toppatcher") out.push_back(c.args);
        return out;
    }
    qor::test::recording_interface_jpatcher patchers_;
    std::vector<object *> objects_;
};

// The receiver on the right outlet has no patcher, so asking for p shows that the search began at
// the leftmost outlet, not at the one made first.
TEST_F(TopPatcher, AnObjectWithoutAPatcherFollowsItsFirstConnection) {
    stand_in_patcher *p = patcher(true);
    object *receiver = object_in(p), *x = object_in(nullptr);
    void *right = outlet_new(x, nullptr);
    void *first = outlet_new(x, nullptr);  // made last: the leftmost
    object *other = object_in(nullptr);
    outlet_add(right, other);
    outlet_add(first, receiver);
    EXPECT_NE(object_top_patcher_with_fallback(x), nullptr);
    EXPECT_THAT(asked(), ElementsAre(qor::test::repr(O(p))));
    outlet_rm(first, receiver);
    outlet_rm(right, other);
}

// The connection ends at an inlet, and the patcher entry was stored on its owner, so the search
// has to step from the inlet to the owner.
TEST_F(TopPatcher, AnInletStandsForItsOwner) {
    stand_in_patcher *p = patcher(true);
    object *owner = object_in(p), *x = object_in(nullptr);
    void *in = inlet_new(owner, nullptr);
    void *o = outlet_new(x, nullptr);
    ASSERT_EQ(outlet_add(o, O(in)), 0);
    EXPECT_NE(object_top_patcher_with_fallback(x), nullptr);
    EXPECT_THAT(asked(), ElementsAre(qor::test::repr(O(p))));
    outlet_rm(o, O(in));
}

// The search can run dry at each step: no outlet, an outlet without a connection, a receiver
// without a patcher. The empty record shows that the interface was not asked in these cases.
TEST_F(TopPatcher, NoPatcherAnywhereGivesNone) {
    object *alone = object_in(nullptr);
    EXPECT_EQ(object_top_patcher_with_fallback(alone), nullptr);  // no outlet
    outlet_new(alone, nullptr);
    EXPECT_EQ(object_top_patcher_with_fallback(alone), nullptr);  // no connection
    object *other = object_in(nullptr), *x = object_in(nullptr);
    void *o = outlet_new(x, nullptr);
    outlet_add(o, other);
    EXPECT_EQ(object_top_patcher_with_fallback(x), nullptr);  // the receiver has no patcher
    EXPECT_THAT(asked(), IsEmpty());
    outlet_rm(o, other);
    EXPECT_EQ(object_top_patcher_with_fallback(nullptr), nullptr);
}

// Both routes would lead to a patcher; only own is asked for, so the connection is not followed
// when the object has a patcher itself.
TEST_F(TopPatcher, AnObjectsOwnPatcherComesFirst) {
    stand_in_patcher *own = patcher(true), *elsewhere = patcher(true);
    object *receiver = object_in(elsewhere), *x = object_in(own);
    void *o = outlet_new(x, nullptr);
    outlet_add(o, receiver);
    object_top_patcher_with_fallback(x);
    EXPECT_THAT(asked(), ElementsAre(qor::test::repr(O(own))));
    outlet_rm(o, receiver);
}

// --- Obsolete attributes and messages ---------------------------------------------------------

TEST(Obsolete, AccessorsGiveNothingAndTakeNothing) {
    atom mine[2];
    atom *av = mine;
    long ac = 2;
    EXPECT_EQ(object_attr_obsolete_getter(nullptr, nullptr, &ac, &av), 0);
    // The count drops from 2 to 0 while the array pointer stays, so the getter hands out no values
    // and no new memory to free.
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, mine);  // the caller's array stays the caller's
    EXPECT_EQ(object_attr_obsolete_setter(nullptr, nullptr, 2, mine), 0);
    object_method_obsolete(nullptr, gensym("old"), 0, nullptr);
}

}  // namespace
