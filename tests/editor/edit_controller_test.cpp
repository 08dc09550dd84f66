// The edit controller: transactions (nesting, naming, coalescing, ending,
// cancelling), undo and redo with their serial numbers and the patcher's
// dirty state, the merging of recorded steps, and the edits that create,
// connect, remove, hide, move, align and restack boxes and cords.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "corpus_replay.h"
#include "editor/editing/controller.h"
#include "fuzz/edit_undo_roundtrip.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_debugger.h"
#include "quiet_core_table.h"

using namespace qor::test;
using qor::editing::t_jpatchercontroller;
using qor::editing::t_undoable_command;

namespace {

// "pt.bangs": counts the bangs it gets.
struct bangs_object {
    // The object header comes first so that a pointer to the struct can serve as an object
    // pointer; the casts from object_alloc and jbox_getobject depend on that layout.
    object ob;
    long count;
};
// Builds the class on the first call and hands back the same pointer afterwards, because the
// static local is initialised once. The constructor lambda calls bangs_class() again, which is
// fine as long as no instance is made until that first call has returned.
qorclass *bangs_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.bangs", as_method(+[](symbol *, long, atom *) -> void * {
                                    auto *x = static_cast<bangs_object *>(object_alloc(bangs_class()));
                                    x->count = 0;
                                    return x;
                                }),
                                nullptr, sizeof(bangs_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](bangs_object *x) { ++x->count; }), "bang", 0);
        // Registered in the "box" namespace under the name given to class_new, so that a box whose
        // text is "pt.bangs" gets this object.
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// "pt.remover": an int asks the controller to delete the box it is in.
struct remover_object {
    object ob;
    // Keeps what the controller answered to the removal, since the "int" method itself returns
    // nothing to the test.
    long result;
};
qorclass *remover_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.remover", as_method(+[](symbol *, long, atom *) -> void * {
                                    auto *x = static_cast<remover_object *>(object_alloc(remover_class()));
                                    // 99 means that the "int" method has not run. The debugger
                                    // test expects 0, so a message that never arrived cannot pass
                                    // for a removal that was answered.
                                    x->result = 99;
                                    return x;
                                }),
                                nullptr, sizeof(remover_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(+[](remover_object *x, t_atom_long) {
                            object *b = nullptr;
                            // The object finds its own box through the "#B" entry, then goes from
                            // the box to its patcher and on to that patcher's controller. The
                            // removal is therefore asked for while the box is still in the middle
                            // of handling a message.
                            object_obex_lookup(&x->ob, gensym("#B"), &b);
                            object *controller = jpatcher_get_controller(jbox_get_patcher(reinterpret_cast<t_jbox *>(b)));
                            atom a = O(b);
                            x->result = jpatchercontroller_removeobjects(controller, 1, &a);
                        }),
                        "int", ARG_LONG, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

// Gives each test an empty patcher with its controller, plus helpers that read the controller's
// stacks and make boxes behind its back. A test that replaces the patcher must fetch the
// controller again as well, because c belongs to the patcher it came from.
class EditController : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        // Both test classes must be registered before a test makes a box from their names; SetUp
        // does it before there is a patcher at all.
        bangs_class();
        remover_class();
        sched_dequeue();
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
        // A fatal failure here keeps the test body from running, so the tests can use c without
        // checking it. TearDown still runs, which is why it tests its pointers first.
        ASSERT_NE(x(), nullptr);
    }
    void TearDown() override {
        // The view goes before the patcher it shows. The controller is not freed here: it was
        // obtained from the patcher, and the tests treat it as the patcher's own.
        if (view) object_free(view);
        if (patcher) object_free(patcher);
        sched_dequeue();
    }

    // A message of the controller, as the undo manager sends it.
    long run(const char *selector, long ac, atom *av) {
        // The atom answered by the method is dropped; what counts is the long that
        // object_method_typed returns, 0 for done and -1 for refused in the tests below.
        atom rv;
        return object_method_typed(c, gensym(selector), ac, av, &rv);
    }
    // Looks behind the object pointer at the controller's own fields, such as manager,
    // transaction, lastend and coalesce, which the tests read and in places set directly.
    t_jpatchercontroller *x() { return reinterpret_cast<t_jpatchercontroller *>(c); }
    t_undoable_command *top_undo() {
        auto *s = x()->manager->undostack;
        return s->empty() ? nullptr : s->front();
    }
    // Counts finished commands. A transaction that is still open adds nothing here until its
    // outermost end, which several tests use to tell the two states apart.
    size_t undos() { return x()->manager->undostack->size(); }
    size_t redos() { return x()->manager->redostack->size(); }
    t_atom_long serial() { return jpatchercontroller_topserialnumber(c); }

    // The box is made straight in the patcher and not through the controller, so it leaves no undo
    // step. Tests can therefore count steps from zero after setting up their boxes.
    t_jbox *box(double px = 0, double py = 0, const std::string &text = "pt.pass 1") {
        return make_newobj(patcher, text, px, py);
    }
    // One undoable step inside the subpatcher: a box of its own moved by
    // its controller, which it answers.
    object *edit_inside(object *sub) {
        object *subc = jpatcher_get_controller(sub);
        // The inner box is made before the transaction begins, so undoing the step moves the box
        // back but does not take it away.
        t_jbox *inner = make_newobj(sub, "pt.pass 1");
        jpatchercontroller_begintransaction(subc, "inner");
        atom a = O(inner);
        t_rect r{5, 5, 60, 22};
        jpatchercontroller_setboxrect(subc, 1, &a, gensym("patching_rect"), &r);
        jpatchercontroller_endtransaction(subc);
        return subc;
    }
    t_rect rect(t_jbox *b, const char *which = "patching_rect") {
        // Starts from zeros, so a rectangle that could not be read compares as 0 and not as
        // whatever was on the stack.
        t_rect r{};
        jbox_get_rect_for_sym(&b->b_ob, gensym(which), &r);
        return r;
    }
    long boxes() { return jpatcher_get_count(patcher); }
    long cords() {
        long n = 0;
        // Counts by walking the patcher's list of cords from its first one, so a cord that was
        // made but never joined to the patcher is not counted.
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher)); l;
             l = jpatchline_get_nextline(l))
            ++n;
        return n;
    }
    // Records one move of the box inside an open transaction.
    void move(t_jbox *b, double px, double py, long flags = 1) {
        // Begins with the present rectangle and replaces just x and y, so that width and height
        // survive the move.
        t_rect r = rect(b);
        r.x = px;
        r.y = py;
        atom a = O(b);
        jpatchercontroller_setboxrect(c, flags, &a, gensym("patching_rect"), &r);
    }
    // One undo step: a move of the box.
    void step(const char *name, t_jbox *b, double px) {
        // A null name is allowed and makes an unnamed step; the coalescing test relies on that.
        // The box's y becomes 0 whatever it was before.
        jpatchercontroller_begintransaction(c, name);
        move(b, px, 0);
        jpatchercontroller_endtransaction(c);
    }
    // The patcher's boxes in stacking order and its cords, as saved.
    std::string document() { return qor::fuzz::edit_document(patcher); }
    std::vector<t_jbox *> order() {
        // Index 0 is the back of the stacking order and the last element the front, as the
        // "bringtofront" test shows by finding the raised box at back().
        std::vector<t_jbox *> out;
        for (long i = 0; i < boxes(); ++i) out.push_back(reinterpret_cast<t_jbox *>(jpatcher_getnthobject(patcher, i)));
        return out;
    }
    t_dictionary *box_description(const std::string &text, double px, double py) {
        // The caller owns the dictionary and must free it, also after passing it to the
        // controller. The text goes into the JSON unescaped, so it must hold no quotes or
        // backslashes. std::to_string writes 10 as 10.000000, which keeps the coordinates floats.
        return dictionary_fromjson(("{\"box\": {\"qorclass\": \"newobj\", \"text\": \"" + text +
                                    "\", \"patching_rect\": [" + std::to_string(px) + ", " + std::to_string(py) +
                                    ", 60.0, 22.0]}}")
                                       .c_str());
    }

    object *patcher = nullptr;
    object *c = nullptr;
    // Stays null unless a test wants its view freed by TearDown; tests that make views of their
    // own in local variables free them themselves.
    object *view = nullptr;
    // Must be declared before scope, which holds its address. Members are destroyed in reverse
    // order, so the console outlives the table that reports to it, and both last until after
    // TearDown.
    console heard;
    core_table_scope scope{&heard};
};

// --- Transactions ------------------------------------------------------------------------------------

TEST_F(EditController, EndOrCancelWithoutATransactionAnswersMinusOne) {
    // On a fresh patcher there is neither an open level nor a finished command, so each of these
    // calls meets the case where it has nothing to work on.
    EXPECT_EQ(jpatchercontroller_endtransaction(c), -1);
    EXPECT_EQ(jpatchercontroller_canceltransaction(c, 1), -1);
    EXPECT_EQ(jpatchercontroller_renametransaction_localized(c, gensym("x")), -1);
    EXPECT_EQ(jpatchercontroller_undo(c), -1) << "nothing to undo";
    EXPECT_EQ(jpatchercontroller_redo(c), -1);
}

// Two begins make two levels. The first end goes from two to one and commits nothing; the second
// goes to zero and commits one command that holds both moves. A single undo therefore takes a from
// 10 back to 0 and b from 20 back to 50.
TEST_F(EditController, NestedBeginsMakeOneCommandNamedByTheOuter) {
    t_jbox *a = box(), *b = box(50);
    jpatchercontroller_begintransaction(c, "outer");
    move(a, 10, 10);
    jpatchercontroller_begintransaction(c, "inner");
    move(b, 20, 20);
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_EQ(undos(), 0u) << "the inner end closes only its level";
    EXPECT_EQ(jpatchercontroller_insidetransaction(c), 1);
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    ASSERT_EQ(undos(), 1u);
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "outer");
    jpatchercontroller_undo(c);
    EXPECT_EQ(rect(a).x, 0);
    EXPECT_EQ(rect(b).x, 50);
}

TEST_F(EditController, ATransactionThatRecordsNothingLeavesEverythingAsItWas) {
    step("A", box(), 30);
    // lastend is the time that coalescing measures its gap from. An empty transaction must not
    // move it, or it would stretch the period in which the next step may merge with step A.
    const double lastend = x()->lastend;
    const t_atom_long before = serial();
    // Step A has made the patcher dirty, so the mark is cleared here; otherwise a wrong dirtying
    // by the empty transaction could not be seen.
    object_attr_setlong(patcher, gensym("dirty"), 0);
    jpatchercontroller_begintransaction(c, "empty");
    // The id belongs to no box. setboxrect still answers 0, which makes this a call that succeeds
    // but has nothing to record.
    atom nobody = S("nosuchid");
    t_rect r{1, 2, 3, 4};
    EXPECT_EQ(jpatchercontroller_setboxrect(c, 1, &nobody, gensym("patching_rect"), &r), 0);
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_EQ(undos(), 1u);
    EXPECT_EQ(redos(), 0u);
    EXPECT_EQ(serial(), before);
    EXPECT_EQ(x()->lastend, lastend);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 0);
}

// A key without a translation serves as the name itself. Each transaction needs a real move,
// because an empty one is not committed and the name read afterwards would be that of the step
// before.
TEST_F(EditController, NamesComeFromTranslationsAndMenus) {
    t_jbox *a = box();
    jpatchercontroller_begintransaction_localized(c, gensym("no_such_transaction_key"));
    move(a, 5, 5);
    jpatchercontroller_endtransaction(c);
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "no_such_transaction_key");
    jpatchercontroller_begintransaction_submenu_command(c, gensym("no_such_menu"), gensym("no_such_command"));
    move(a, 6, 6);
    jpatchercontroller_endtransaction(c);
    EXPECT_STREQ(jpatchercontroller_topundoname(c), " ") << "an unknown menu leaves the blank before the label";
    jpatchercontroller_begintransaction(c, "before");
    move(a, 7, 7);
    // Renaming works on the open transaction, so it has to come before the end; without one it
    // answers -1, as checked above.
    jpatchercontroller_renametransaction_localized(c, gensym("renamed_key"));
    jpatchercontroller_endtransaction(c);
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "renamed_key");
}

// Merging needs three things at once: the request, the same name and a short gap. The first row
// has them all and ends with one command; the other rows each lack one and end with two. A null
// name does not count as the same as "colour".
TEST_F(EditController, CoalescingMergesOnlyQuickSameNamedTransactions) {
    struct row {
        const char *first, *second;
        double gap_ms;
        bool coalesce;
        size_t commands;
    };
    const row rows[] = {
        {"colour", "colour", 150, true, 1},  {"colour", "colour", 200, true, 2},
        {"colour", "colour", 250, true, 2},  {"colour", "colour", 150, false, 2},
        {"colour", "size", 150, true, 2},    {"colour", nullptr, 150, true, 2},
    };
    for (const row &r : rows) {
        // Each row starts on a new patcher so that stacks, lastend and the coalesce request of the
        // row before cannot influence it. Both members are replaced, since TearDown frees whatever
        // patcher points to.
        object_free(patcher);
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
        t_jbox *a = box();
        step(r.first, a, 10);
        // Sets the end of the first step back in time rather than sleeping. The clock runs on
        // until the next begin, so the real gap is slightly larger than gap_ms: 150 must still be
        // short enough with that addition, while 200 is already too long.
        x()->lastend = steadyclock_gettime() - r.gap_ms;
        if (r.coalesce) jpatchercontroller_coalesce_next_transaction(c);
        step(r.second, a, 20);
        EXPECT_EQ(undos(), r.commands) << r.gap_ms << " ms, coalesce " << r.coalesce;
        // Holds also for the rows where the request was made but did not lead to a merge; a
        // request left standing would join a later, unrelated pair.
        EXPECT_EQ(x()->coalesce, 0) << "the request is used up by the next begin";
        jpatchercontroller_undo(c);
        // Shows what the top command contains. Merged, it covers 0 to 10 to 20 and undo goes back
        // to 0; separate, it covers just 10 to 20 and undo stops at 10.
        EXPECT_EQ(rect(a).x, r.commands == 1 ? 0 : 10);
    }
}

TEST_F(EditController, CancelRollsBackOnlyWhatTheTransactionDid) {
    t_jbox *a = box(), *b = box(100);
    jpatchercontroller_begintransaction(c, "t");
    move(a, 40, 40);
    move(b, 140, 40);
    // The second argument chooses whether the changes are rolled back. Either way the transaction
    // is dropped without reaching the undo stack, so after a cancel with 0 the box stays at 40 and
    // no step can bring it back.
    EXPECT_EQ(jpatchercontroller_canceltransaction(c, 1), 0);
    EXPECT_EQ(rect(a).x, 0);
    EXPECT_EQ(rect(b).x, 100);
    EXPECT_EQ(undos(), 0u);
    jpatchercontroller_begintransaction(c, "t");
    move(a, 40, 40);
    jpatchercontroller_canceltransaction(c, 0);
    EXPECT_EQ(rect(a).x, 40) << "without rollback the change stays";
    EXPECT_EQ(undos(), 0u);
}

// A transaction that coalescing reopened keeps its earlier, committed edits
// when it is cancelled, and goes back with its serial number.
TEST_F(EditController, CancellingACoalescedReopeningKeepsTheEarlierEdits) {
    t_jbox *a = box();
    step("drag", a, 10);
    // A differently named step between the two drags, made without a request, so that three
    // commands lie on the stack and the newest is the drag from 10 to 20.
    step("other", box(300), 310);
    step("drag", a, 20);
    const t_atom_long committed = serial();
    jpatchercontroller_coalesce_next_transaction(c);
    // The begin follows the last end at once, under the same name and with the request made, so it
    // reopens the newest command and does not start a fourth. That command then holds 10 to 20,
    // already committed, and 20 to 30, which is new.
    jpatchercontroller_begintransaction(c, "drag");
    move(a, 30, 0);
    // Had the whole reopened command been rolled back, a would stand at 10 and two commands would
    // be left. The committed part must return to the stack instead, under the serial number it
    // had.
    EXPECT_EQ(jpatchercontroller_canceltransaction(c, 1), 0);
    EXPECT_EQ(rect(a).x, 20) << "only the new move is rolled back";
    EXPECT_EQ(undos(), 3u);
    EXPECT_EQ(serial(), committed);
    jpatchercontroller_undo(c);
    EXPECT_EQ(rect(a).x, 10) << "the earlier edit is still undoable";
}

// Undo and redo while a transaction is open would leave it recording onto
// a state that has gone.
TEST_F(EditController, UndoAndRedoRefuseInsideATransaction) {
    t_jbox *a = box();
    step("A", a, 10);
    step("B", a, 20);
    // Leaves one command on each stack, so the -1 answers below come from the open transaction and
    // not from having nothing to undo or redo.
    jpatchercontroller_undo(c);
    jpatchercontroller_begintransaction(c, "open");
    EXPECT_EQ(jpatchercontroller_undo(c), -1);
    EXPECT_EQ(jpatchercontroller_redo(c), -1);
    EXPECT_EQ(rect(a).x, 10);
    EXPECT_EQ(undos(), 1u);
    EXPECT_EQ(redos(), 1u);
    // The transaction recorded nothing, so ending it commits no step; it just closes the level
    // again.
    jpatchercontroller_endtransaction(c);
}

// --- Serial numbers and the dirty state ---------------------------------------------------------------

TEST_F(EditController, SerialNumbersNameStatesAndDirtyFollowsThem) {
    t_jbox *a = box();
    // Setting "dirty" to 0 declares the present state to be the saved one. From then on the mark
    // depends on whether the patcher stands at that state, however it got there.
    object_attr_setlong(patcher, gensym("dirty"), 0);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 0);
    step("A", a, 10);
    const t_atom_long sa = serial();
    step("B", a, 20);
    const t_atom_long sb = serial();
    EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 1);
    // Two undos and one redo leave the patcher after A: one command on each stack, and the serial
    // number is A's again, not a new one.
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    jpatchercontroller_redo(c);
    EXPECT_EQ(undos(), 1u);
    EXPECT_EQ(redos(), 1u);
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "A");
    EXPECT_STREQ(jpatchercontroller_topredoname(c), "B");
    EXPECT_EQ(serial(), sa);
    // A new step after an undo drops what could be redone, here B, because B was recorded on a
    // state that C has replaced.
    step("C", a, 30);
    EXPECT_EQ(redos(), 0u);
    // The number of the dropped B is not handed out again. If C got it too, the state after C
    // could not be told by its number from the state after B, and the dirty mark is worked out
    // from these numbers.
    EXPECT_EQ(serial(), sb + 1);
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    // With nothing left to undo, the serial number is the manager's baseserial, the number of the
    // state before the first step. That was the state declared clean at the start.
    EXPECT_EQ(serial(), x()->manager->baseserial);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 0) << "back at the state it was clean in";
    jpatchercontroller_redo(c);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 1);
    // Moves the saved state to the one after A, so clean does not have to mean an empty undo
    // stack.
    object_attr_setlong(patcher, gensym("dirty"), 0);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 0) << "saved here";
    // No edit has been made since the save, so the number alone would say clean. An explicit 1 has
    // to win over that.
    object_attr_setlong(patcher, gensym("dirty"), 1);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 1) << "declared dirty";
}

TEST_F(EditController, ASubpatcherMakesItsParentDirty) {
    t_jbox *holder = box(0, 0, "p sub");
    ASSERT_NE(holder, nullptr);
    object *sub = jbox_getobject(holder);
    ASSERT_TRUE(jpatcher_is_patcher(sub));
    object_attr_setlong(patcher, gensym("dirty"), 0);
    object *subc = edit_inside(sub);
    EXPECT_EQ(object_attr_getlong(sub, gensym("dirty")), 1);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 1);
    // The step lies on the subpatcher's own controller and is undone there. The parent has no step
    // of its own, yet it must become clean again together with its subpatcher.
    jpatchercontroller_undo(subc);
    EXPECT_EQ(object_attr_getlong(sub, gensym("dirty")), 0);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 0);
}

// Deleting a subpatcher box and undoing brings the subpatcher back from its
// edited copy: the parent is back at its saved step, yet the file lacks the
// subpatcher's edits, so it must stay dirty (closing would lose them). A
// subpatcher deleted clean comes back clean.
TEST_F(EditController, UndoingTheDeletionOfAnEditedSubpatcherLeavesTheParentDirty) {
    // Both cases run in the same patcher: each pass begins without boxes and removes its own at
    // the end, which the check for exactly one box after the undo relies on.
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "edited inside" : "clean inside");
        t_jbox *holder = box(0, 0, "p sub");
        ASSERT_NE(holder, nullptr);
        object_attr_setlong(patcher, gensym("dirty"), 0);
        if (edited) edit_inside(jbox_getobject(holder));
        ASSERT_EQ(object_attr_getlong(patcher, gensym("dirty")), edited ? 1 : 0);
        atom gone = O(holder);
        ASSERT_EQ(jpatchercontroller_removeobjects(c, 1, &gone), 0);
        // Lets work that the removal put off finish before the undo, so that the undo is tried
        // against a completed deletion.
        sched_dequeue();
        jpatchercontroller_undo(c);
        ASSERT_EQ(boxes(), 1);
        EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), edited ? 1 : 0);
        object_attr_setlong(patcher, gensym("dirty"), 0);
        EXPECT_EQ(object_attr_getlong(patcher, gensym("dirty")), 0) << "saving cleans it";
        // The box is fetched again from the patcher: undo has rebuilt it, so holder from before
        // the deletion must not be used any more.
        auto *left = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher));
        atom all = O(left);
        ASSERT_EQ(jpatchercontroller_removeobjects(c, 1, &all), 0);
        sched_dequeue();
    }
}

// A window over a subpatcher shows the edited mark from the subpatcher's
// "dirty" notices: saving the patcher that owns the file cleans its
// subpatchers too, and each must be told, or its window keeps the mark.
TEST_F(EditController, CleaningThePatcherTellsTheSubpatchersItCleans) {
    object *sub = jbox_getobject(box(0, 0, "p sub"));
    ASSERT_TRUE(jpatcher_is_patcher(sub));
    object *inner = jbox_getobject(make_newobj(sub, "p deeper"));
    ASSERT_TRUE(jpatcher_is_patcher(inner));
    // Edits the middle level alone. The deepest subpatcher was never dirty, but it is expected to
    // be told all the same.
    edit_inside(sub);
    ASSERT_EQ(object_attr_getlong(sub, gensym("dirty")), 1);
    // The views are made after the edit, so the notices it caused are not among those counted
    // below.
    object *views[3] = {make_view(patcher), make_view(sub), make_view(inner)};
    auto dirty_notes = [](object *v) {
        long n = 0;
        // Adds the comparison's result, 1 or 0, for each note, so n ends as the number of "dirty"
        // notices that reached this view.
        for (const view_note &note : notes_of(v)) n += note.channel == "patchernotify" && note.selector == "dirty";
        return n;
    };
    object_attr_setlong(patcher, gensym("dirty"), 0);
    EXPECT_EQ(object_attr_getlong(sub, gensym("dirty")), 0);
    // The patcher that is set directly may hear of it more than once, so a lower bound is enough;
    // its subpatchers must be told exactly once.
    EXPECT_GE(dirty_notes(views[0]), 1);
    EXPECT_EQ(dirty_notes(views[1]), 1) << "the subpatcher's window would keep its edited mark";
    EXPECT_EQ(dirty_notes(views[2]), 1);
    for (object *v : views) object_free(v);
}

// --- Recorded steps: order and merging -------------------------------------------------------------

TEST_F(EditController, UndoRunsTheStepsBackwardsAndRedoForwards) {
    view = make_view(patcher);
    // Undo and redo select the boxes they touch in the controller's view. That makes the order of
    // replay visible, since the selection list grows in the order in which the steps run.
    jpatchercontroller_setpatcherview(c, view);
    t_jbox *a = box(), *b = box(100), *d = box(200);
    jpatchercontroller_begintransaction(c, "ABC");
    move(a, 1, 1);
    move(b, 101, 1);
    move(d, 201, 1);
    jpatchercontroller_endtransaction(c);
    // Returns a copy, so each comparison sees the selection as it was right after its own undo or
    // redo.
    auto selected = [&] { return *standin_view(view)->selected; };
    jpatchercontroller_undo(c);
    EXPECT_EQ(selected(), (std::vector<object *>{&d->b_ob, &b->b_ob, &a->b_ob}));
    jpatchercontroller_redo(c);
    EXPECT_EQ(selected(), (std::vector<object *>{&a->b_ob, &b->b_ob, &d->b_ob}));
    // Detaches the view before TearDown frees it, so the controller is not left pointing at a
    // freed view.
    jpatchercontroller_setpatcherview(c, nullptr);
}

// Steps that set the same thing on the same box collapse into one. The do list keeps the last
// value at the place of the first; the undo list keeps the oldest value. Four moves thus become
// two entries on each side: a goes from 0 to 30 and b from 100 to 110.
TEST_F(EditController, RepeatedRectanglesAndAttributesMergeWhereFirstRecorded) {
    t_jbox *a = box(), *b = box(100);
    t_jrgba made{};
    jbox_get_color(a, &made);
    jpatchercontroller_begintransaction(c, "drag");
    move(a, 10, 0);
    move(b, 110, 0);
    move(a, 20, 0);
    move(a, 30, 0);
    object *both[] = {&a->b_ob};
    atom red[4] = {F(1), F(0), F(0), F(1)}, blue[4] = {F(0), F(0), F(1), F(1)};
    jpatchercontroller_setattr(c, 1, both, gensym("color"), -1, 4, red);
    jpatchercontroller_setattr(c, 1, both, gensym("color"), -1, 4, blue);
    // Read while the transaction is open, because the field holds the command being recorded.
    t_undoable_command *cmd = x()->transaction;
    ASSERT_NE(cmd, nullptr);
    auto rects = [](qor::editing::invocation_list *l) {
        // Picks the x coordinate out of each recorded setboxrect, in list order. Argument 3 holds
        // x here; if the layout of the recorded message changes, this index must change with it.
        std::vector<double> xs;
        for (auto *inv : *l)
            if (inv->selector == gensym("setboxrect")) xs.push_back(atom_getfloat(inv->argv + 3));
        return xs;
    };
    EXPECT_EQ(rects(cmd->doinvocations), (std::vector<double>{30, 110})) << "the last rectangle, where a came first";
    EXPECT_EQ(rects(cmd->undoinvocations), (std::vector<double>{100, 0})) << "undo list: newest first, oldest value";
    long setattrs = 0;
    // Red and blue were both set, but a single setattr may remain, holding blue. That is why the
    // red component is 0 after the redo below.
    for (auto *inv : *cmd->doinvocations) setattrs += inv->selector == gensym("setattr");
    EXPECT_EQ(setattrs, 1);
    jpatchercontroller_endtransaction(c);
    t_jrgba before{};
    jpatchercontroller_undo(c);
    jbox_get_color(a, &before);
    EXPECT_EQ(rect(a).x, 0);
    jpatchercontroller_redo(c);
    t_jrgba after{};
    jbox_get_color(a, &after);
    EXPECT_EQ(rect(a).x, 30);
    EXPECT_EQ(after.red, 0.0) << "the last colour";
    EXPECT_EQ(before.red, made.red) << "as made";
    EXPECT_EQ(before.blue, made.blue) << "as made";
}

// A font change refits the box to its text: undo gives back the box's
// rectangles with its font, and redo the refitted ones.
TEST_F(EditController, AFontChangeUndoesWithTheBoxsSize) {
    t_jbox *a = box(0, 0, "pt.pass 1 2 3 4 5 6 7 8");
    // Far too narrow for the long text, so that refitting has to change the rectangle. It is set
    // directly and so leaves no undo step of its own.
    t_rect narrow{0, 0, 32, 22};
    jbox_set_rect_for_sym(&a->b_ob, gensym("patching_rect"), &narrow);
    const std::string before = document();
    object *targets[] = {&a->b_ob};
    atom big = F(30);
    ASSERT_EQ(jpatchercontroller_setattr(c, 1, targets, gensym("fontsize"), -1, 1, &big), 0);
    const t_rect grown = rect(a);
    // If the font change left the rectangle alone, the comparison below would pass without having
    // tested the size at all.
    ASSERT_TRUE(grown.width != 32 || grown.height != 22) << "the new font refits the box";
    // setattr was called without an open transaction and still makes one complete step; font and
    // rectangles are in it together.
    EXPECT_EQ(undos(), 1u);
    EXPECT_EQ(qor::fuzz::undo_redo_difference(patcher, before, document()), "");
}

// The Inspector's "Include in Background" puts boxes into the background
// layer at the back of the stacking order, or takes them out to the front
// of it: undo gives the boxes back their places in the order too.
TEST_F(EditController, TheBackgroundAttributeUndoesWithTheStackingOrder) {
    for (const long on : {1L, 0L}) {
        SCOPED_TRACE(on ? "into the background" : "out of it");
        t_jbox *a = box(0, 0), *b = box(0, 40), *d = box(0, 80), *e = box(0, 120);
        // For the way out, the boxes must first be in the background. This is set on the boxes
        // themselves, so the controller records nothing.
        if (!on)
            for (t_jbox *k : {a, b, d, e}) object_attr_setlong(k, gensym("background"), 1);
        const std::string before = document();
        // Two boxes that are not neighbours in the order. Undo has to put each back in its own
        // place; returning them as one block would not give the old document.
        object *targets[] = {&b->b_ob, &e->b_ob};
        atom value = L(on);
        ASSERT_EQ(jpatchercontroller_setattr(c, 2, targets, gensym("background"), -1, 1, &value), 0);
        const std::string after = document();
        ASSERT_NE(after, before);
        EXPECT_EQ(qor::fuzz::undo_redo_difference(patcher, before, after), "");
        object_free(patcher);
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
    }
}

// --- Creating and removing boxes and cords -----------------------------------------------------------

TEST_F(EditController, NewObjectsUndoAndRedoWithTheStateAtUndo) {
    atom two[2] = {O(box_description("pt.pass 1", 10, 10)), O(box_description("pt.pass 2", 10, 60))};
    EXPECT_EQ(jpatchercontroller_newobjects(c, 0, 2, two), 0);
    // The controller does not take over the descriptions it is given; the caller frees them once
    // the boxes are made.
    for (atom &a : two) object_free(atom_getobj(&a));
    ASSERT_EQ(boxes(), 2);
    t_jbox *first = order()[0];
    // The id is kept and not the pointer, since undo removes the box and redo makes it anew. Redo
    // must bring back the same id for the lookup below to succeed.
    const symbol *id = jbox_get_id(first);
    // Moved without recording: redo brings it back where undo found it.
    t_rect r = rect(first);
    // The description says 10 and the box now stands at 77. Redo must give 77, so undo has to save
    // the box as it finds it and not fall back on the original description.
    r.x = 77;
    jbox_set_rect_for_sym(&first->b_ob, gensym("patching_rect"), &r);
    jpatchercontroller_undo(c);
    sched_dequeue();
    EXPECT_EQ(boxes(), 0);
    jpatchercontroller_redo(c);
    ASSERT_EQ(boxes(), 2);
    t_jbox *again = jpatcher_getboxfromid(patcher, const_cast<symbol *>(id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(rect(again).x, 77);
}

TEST_F(EditController, DeletingConnectedBoxesUndoesWithOrderAndCords) {
    t_jbox *a = box(0, 0), *b = box(0, 50), *d = box(0, 100), *e = box(0, 150);
    connect(patcher, a, 0, b, 0);
    connect(patcher, b, 0, d, 1);
    connect(patcher, e, 0, a, 1);
    const std::string before = document();
    // Named in the opposite of their stacking order, so that undo cannot get the old order right
    // by following the list. Each of the three cords touches a or b, hence none is left after the
    // removal.
    atom gone[2] = {O(b), O(a)};
    EXPECT_EQ(jpatchercontroller_removeobjects(c, 2, gone), 0);
    EXPECT_EQ(boxes(), 2);
    EXPECT_EQ(cords(), 0);
    const std::string after = document();
    sched_dequeue();
    jpatchercontroller_undo(c);
    EXPECT_EQ(boxes(), 4);
    EXPECT_EQ(cords(), 3);
    EXPECT_EQ(document(), before);
    jpatchercontroller_redo(c);
    EXPECT_EQ(document(), after);
    // A second round trip: the boxes and cords that the first undo rebuilt must themselves be
    // removable and restorable.
    sched_dequeue();
    jpatchercontroller_undo(c);
    EXPECT_EQ(document(), before);
}

// Boxes and cords are made from lists that may hold other atoms between
// the descriptions (numbers, symbols, no object, an atom array, dictionaries
// that describe nothing): those are passed over, the rest made, and a
// chain deleted and undone comes back whole.
TEST_F(EditController, DescriptionsAmongOtherAtomsMakeWhatTheyDescribe) {
    // Holds the objects put into the lists until the end of the test, because the atoms merely
    // point at them.
    std::vector<object *> owned;
    auto keep = [&](object *o) {
        owned.push_back(o);
        return O(o);
    };
    auto others = [&] {
        // Seven atoms that describe no box or cord. The order of filling matters: the atom array
        // in slot 3 is made from slots 0 and 1, which must be set by then.
        atom a[7];
        atom_setlong(a, 5);
        atom_setsym(a + 1, gensym("box"));
        atom_setobj(a + 2, nullptr);
        a[3] = keep(reinterpret_cast<object *>(atomarray_new(2, a)));
        a[4] = keep(reinterpret_cast<object *>(dictionary_new()));
        a[5] = keep(reinterpret_cast<object *>(dictionary_fromjson("{\"box\": [1, 2]}")));
        a[6] = keep(reinterpret_cast<object *>(dictionary_fromjson("{\"box\": \"text\", \"patchline\": 3}")));
        return std::vector<atom>(a, a + 7);
    };
    std::vector<atom> list;
    for (int i = 0; i < 8; ++i) {
        const std::vector<atom> odd = others();
        // Puts 1 + i % 7 odd atoms before each description: just the number for i = 0, all seven
        // for i = 6, and one again for i = 7. Every kind thus comes up at least once ahead of a
        // valid entry.
        list.insert(list.end(), odd.begin(), odd.begin() + 1 + i % 7);
        list.push_back(keep(reinterpret_cast<object *>(box_description("pt.pass 1", 10, 40.0 * i))));
    }
    EXPECT_EQ(jpatchercontroller_newobjects(c, 0, static_cast<long>(list.size()), list.data()), 0);
    ASSERT_EQ(boxes(), 8);
    const std::vector<t_jbox *> made = order();
    std::vector<atom> chain;
    // Eight boxes in a row need seven cords, each from outlet 0 of one box to inlet 0 of the next.
    for (size_t i = 0; i + 1 < made.size(); ++i) chain.push_back(O(connect(patcher, made[i], 0, made[i + 1], 0)));
    atom *described = nullptr;
    // Answers an array that the caller must free. The dictionaries in it are separate objects:
    // they are put into owned first, so freeing the array below does not lose them.
    ASSERT_EQ(jpatcher_linestodictionaries(patcher, static_cast<long>(chain.size()), chain.data(), &described), 0);
    std::vector<atom> lines;
    for (size_t i = 0; i < chain.size(); ++i) {
        const std::vector<atom> odd = others();
        lines.insert(lines.end(), odd.begin(), odd.begin() + 1 + i % 7);
        lines.push_back(keep(atom_getobj(described + i)));
    }
    sysmem_freeptr(described);
    // The real cords are removed here, so the seven counted after "newlines" must come from the
    // descriptions.
    for (atom &l : chain) object_free(atom_getobj(&l));
    ASSERT_EQ(cords(), 0);
    run("newlines", static_cast<long>(lines.size()), lines.data());
    EXPECT_EQ(cords(), 7);
    const std::string before = document();
    std::vector<atom> all;
    for (t_jbox *b : order()) all.push_back(O(b));
    EXPECT_EQ(jpatchercontroller_removeobjects(c, static_cast<long>(all.size()), all.data()), 0);
    sched_dequeue();
    ASSERT_EQ(boxes(), 0);
    jpatchercontroller_undo(c);
    EXPECT_EQ(document(), before);
    for (object *o : owned) object_free(o);
}

TEST_F(EditController, ABoxInUseByTheDebuggerIsNotDeleted) {
    t_jbox *from = box(), *busy = box(0, 50, "pt.remover");
    ASSERT_NE(busy, nullptr);
    connect(patcher, from, 0, busy, 0);
    // Messages have to run under tracing for the debugger to count the object as in use. The flag
    // is not tied to any object, so it is switched off again right after the message.
    msg_debug_settraceflag(1);
    atom n = L(3);
    // The 3 travels from the first box over the cord into the "int" method of pt.remover, which
    // then asks for its own box to be deleted during that very call.
    object_method_typed(jbox_getobject(from), gensym("emit"), 1, &n, nullptr);
    msg_debug_settraceflag(0);
    // 0 and not 99: the method ran, and the controller answered without an error although it kept
    // the box and recorded no step. The message on the console is the sign of the refusal.
    EXPECT_EQ(reinterpret_cast<remover_object *>(jbox_getobject(busy))->result, 0);
    EXPECT_EQ(boxes(), 2);
    EXPECT_EQ(undos(), 0u);
    EXPECT_TRUE(heard.heard("object in use by debugger"));
}

TEST_F(EditController, ConnectionsAndCordRemoval) {
    t_jbox *a = box(), *b = box(0, 60);
    // A cord whose destination is still free, finished onto an inlet b lacks.
    atom ends[3] = {O(patcher), O(a), L(0)};
    // The three arguments give the patcher, the source box and outlet 0, and no destination, like
    // a cord still being drawn.
    auto *loose = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, ends));
    ASSERT_NE(loose, nullptr);
    EXPECT_NE(jpatchercontroller_completeconnection(c, &loose->ob, &b->b_ob, 5), 0);
    EXPECT_EQ(undos(), 0u);
    // After a refused connection the cord is still the caller's to free.
    object_free(loose);

    EXPECT_EQ(jpatchercontroller_connectobjects(c, &a->b_ob, 0, &b->b_ob, 1, nullptr), 0);
    EXPECT_EQ(undos(), 1u);
    EXPECT_EQ(cords(), 1);
    // Connecting the same outlet and inlet twice answers 0, as for a new cord, but must not add an
    // undo step that would do nothing.
    EXPECT_EQ(jpatchercontroller_connectobjects(c, &a->b_ob, 0, &b->b_ob, 1, nullptr), 0);
    EXPECT_EQ(undos(), 1u) << "an existing cord records nothing";
    jpatchercontroller_undo(c);
    EXPECT_EQ(cords(), 0);
    jpatchercontroller_redo(c);
    ASSERT_EQ(cords(), 1);

    // Fetched from the patcher at this point, because undo and redo have taken the cord away and
    // made it again.
    atom cord = O(jpatcher_get_firstline(patcher));
    EXPECT_EQ(jpatchercontroller_removelines(c, 1, &cord), 0);
    EXPECT_EQ(cords(), 0);
    jpatchercontroller_undo(c);
    EXPECT_EQ(cords(), 1);
    // Checks both ends of the restored cord, outlet 0 of a and inlet 1 of b; the count alone would
    // not notice a wrong inlet.
    EXPECT_NE(jpatcher_getpatchline(patcher, a, 0, b, 1), nullptr);
}

// A cord drawn from a's outlet and finished onto b is found under b too:
// removing either box takes the cord with it, and undo brings both back.
TEST_F(EditController, ACordFinishedOntoABoxGoesWithEitherOfItsBoxes) {
    for (const bool remove_destination : {true, false}) {
        SCOPED_TRACE(remove_destination);
        t_jbox *a = box(), *b = box(0, 60);
        atom ends[3] = {O(patcher), O(a), L(0)};
        auto *loose = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 3, ends));
        ASSERT_NE(loose, nullptr);
        // On success the cord belongs to the patcher, which is why it is not freed here, unlike
        // after the refused connection in the test above.
        ASSERT_EQ(jpatchercontroller_completeconnection(c, &loose->ob, &b->b_ob, 0), 0);
        ASSERT_EQ(cords(), 1);
        atom gone = O(remove_destination ? b : a);
        EXPECT_EQ(jpatchercontroller_removeobjects(c, 1, &gone), 0);
        EXPECT_EQ(cords(), 0);
        jpatchercontroller_undo(c);
        EXPECT_EQ(cords(), 1);
        jpatchercontroller_redo(c);
        EXPECT_EQ(cords(), 0);
        // The last redo has removed one of the two boxes. The other is deleted directly, so that
        // the second pass starts without boxes and cords.
        jpatcher_deleteobj(patcher, remove_destination ? a : b);
        sched_dequeue();
    }
}

// "fixwidth" fits widths to the texts as one undo step; undo gives the old
// rectangles back.
TEST_F(EditController, FixingWidthsIsOneUndoStep) {
    t_jbox *a = box(0, 0, "pt.pass 1 with a long text to fit");
    t_rect r = rect(a);
    r.width = 20;
    // The width of 20 is set without recording, so the rectangle that undo returns to is the one
    // the controller found and not one from an earlier step.
    jbox_set_rect_for_sym(&a->b_ob, gensym("patching_rect"), &r);
    const size_t steps = undos();
    atom args[2] = {S("patching_rect"), O(a)};
    EXPECT_EQ(run("fixwidth", 2, args), 0);
    const double fitted = rect(a).width;
    EXPECT_GT(fitted, 100) << "the whole text fits";
    EXPECT_EQ(undos(), steps + 1);
    jpatchercontroller_undo(c);
    EXPECT_DOUBLE_EQ(rect(a).width, 20);
    jpatchercontroller_redo(c);
    EXPECT_DOUBLE_EQ(rect(a).width, fitted);
    // With the rectangle's name alone there are no boxes to fit. That counts as success and must
    // not leave an empty step on the stack.
    EXPECT_EQ(run("fixwidth", 1, args), 0) << "no boxes: nothing to do";
    EXPECT_EQ(undos(), steps + 1);
}

// Fitted by the rectangle's name, a box in the presentation is fitted there
// too: undo narrows both again.
TEST_F(EditController, FittingWidthsByNameUndoesThePresentationToo) {
    t_jbox *a = box(0, 0, "pt.pass 1 with a long text to fit");
    atom one = O(a);
    ASSERT_EQ(run("addtopresentation", 1, &one), 0);
    // Narrows both rectangles directly, after the box has joined the presentation, so that each of
    // them shows whether it was fitted and whether it was undone.
    for (const char *which : {"patching_rect", "presentation_rect"}) {
        t_rect r = rect(a, which);
        r.width = 20;
        jbox_set_rect_for_sym(&a->b_ob, gensym(which), &r);
    }
    const std::string before = document();
    // Names just the patching rectangle; the presentation rectangle has to follow without being
    // asked for.
    atom args[2] = {S("patching_rect"), O(a)};
    ASSERT_EQ(run("fixwidth", 2, args), 0);
    ASSERT_GT(rect(a, "presentation_rect").width, 100) << "fitted in the presentation as well";
    EXPECT_EQ(qor::fuzz::undo_redo_difference(patcher, before, document()), "");
}

// Fitted in a view that shows no area yet (its window not made), a box
// fits its text as without a view, never to a width of nothing or less.
TEST_F(EditController, FittingAWidthInAViewWithoutAnAreaFitsAsWithoutOne) {
    view = make_view(patcher);
    // Both boxes have the same text and the same x, so their fitted sizes can be compared.
    // Standing at 300 matters: a limit taken from a right edge at 0 would leave 0 - 300, a
    // negative width.
    t_jbox *a = box(300, 0, "pt.pass 1 with a long text to fit");
    t_jbox *b = box(300, 100, "pt.pass 1 with a long text to fit");
    for (t_jbox *x : {a, b}) {
        t_rect r = rect(x);
        r.width = 20;
        jbox_set_rect_for_sym(&x->b_ob, gensym("patching_rect"), &r);
    }
    atom plain[2] = {S("patching_rect"), O(a)};
    ASSERT_EQ(run("fixwidth", 2, plain), 0);
    // The first argument may be a view in place of a rectangle's name, and the boxes are then
    // fitted for that view.
    atom in_view[2] = {O(view), O(b)};
    ASSERT_EQ(run("fixwidth", 2, in_view), 0);
    // Checked on the box fitted without a view, so that the two equal widths below cannot both be
    // nothing.
    EXPECT_GT(rect(a).width, 100);
    EXPECT_EQ(rect(b).width, rect(a).width);
    EXPECT_EQ(rect(b).height, rect(a).height);
}

TEST_F(EditController, HidingAndThePresentationUndo) {
    t_jbox *a = box(), *b = box(100);
    atom both[2] = {O(a), O(b)};
    EXPECT_EQ(run("hide", 2, both), 0);
    EXPECT_EQ(jbox_get_hidden(a), 1);
    EXPECT_EQ(jbox_get_hidden(b), 1);
    EXPECT_EQ(undos(), 1u);
    jpatchercontroller_undo(c);
    EXPECT_EQ(jbox_get_hidden(a), 0);

    run("addtopresentation", 2, both);
    // A place of its own in the presentation, set without recording. Undoing the removal must
    // bring back this rectangle and not merely the flag.
    t_rect pr{300, 310, 40, 20};
    jbox_set_rect_for_sym(&a->b_ob, gensym("presentation_rect"), &pr);
    object_attr_setlong(patcher, gensym("dirty"), 0);
    // Counted afresh, since the steps before this point are not what is being tested; the removal
    // of both boxes has to add exactly one.
    const size_t before = undos();
    run("removefrompresentation", 2, both);
    EXPECT_EQ(undos(), before + 1);
    EXPECT_EQ(jbox_get_presentation(a), 0);
    jpatchercontroller_undo(c);
    EXPECT_EQ(jbox_get_presentation(a), 1);
    EXPECT_EQ(rect(a, "presentation_rect").x, 300);
    EXPECT_EQ(rect(a, "presentation_rect").y, 310);
}

// --- Geometry ---------------------------------------------------------------------------------------

TEST_F(EditController, AlignDistributeAndGrid) {
    struct row {
        double ax, ay, bx, by;
        double want_ax, want_ay, want_bx, want_by;
    };
    // The axis follows from how the boxes lie. In the first row they are 190 apart in x and 5 in
    // y, so they form a row and b's y goes from 45 to 40. In the second they are 2 and 260 apart,
    // a column, and b's x goes from 12 to 10.
    for (const row &r : {row{10, 40, 200, 45, 10, 40, 200, 40}, row{10, 40, 12, 300, 10, 40, 10, 300}}) {
        t_jbox *a = box(r.ax, r.ay), *b = box(r.bx, r.by);
        atom two[3] = {S("patching_rect"), O(a), O(b)};
        EXPECT_EQ(run("alignboxes", 3, two), 0);
        EXPECT_EQ(rect(a).x, r.want_ax);
        EXPECT_EQ(rect(a).y, r.want_ay);
        EXPECT_EQ(rect(b).x, r.want_bx);
        EXPECT_EQ(rect(b).y, r.want_by);
    }
    // Wider than their span: abutting after the first.
    t_jbox *p = box(0, 400), *q = box(30, 400), *s = box(50, 400);
    // The boxes are 60 wide and together need 180, more than the 110 from the left of p to the
    // right of s. They are therefore set side by side from p on: 0, 60, 120. They are listed as s,
    // p, q, so it is the position and not the order of arguments that decides.
    atom three[5] = {S("patching_rect"), S("distribute_horizontally"), O(s), O(p), O(q)};
    EXPECT_EQ(run("distribute", 5, three), 0);
    EXPECT_EQ(rect(p).x, 0);
    EXPECT_EQ(rect(q).x, 60);
    EXPECT_EQ(rect(s).x, 120);

    // Snaps to the nearest multiple of 15, with halves going up: 22.5 is 1.5 steps and becomes 30,
    // 22.4 is just under and becomes 15, and a y of 7 is under half a step and becomes 0.
    t_jbox *g1 = box(22.5, 7), *g2 = box(22.4, 7);
    atom grid[6] = {S("patching_rect"), F(15), F(15), L(0), O(g1), O(g2)};
    EXPECT_EQ(run("applygrid", 6, grid), 0);
    EXPECT_EQ(rect(g1).x, 30);
    EXPECT_EQ(rect(g2).x, 15);
    EXPECT_EQ(rect(g1).y, 0);
}

TEST_F(EditController, RefusedGeometryMessages) {
    t_jbox *a = box(), *b = box(50);
    const std::vector<t_jbox *> stacked = order();
    atom odd[3] = {S(jbox_get_id(a)->name), S(""), S(jbox_get_id(b)->name)};
    // The list is refused as a whole: the valid ids beside the odd one must not lead to a partly
    // changed order.
    EXPECT_EQ(run("setzorder", 3, odd), -1);
    EXPECT_EQ(order(), stacked);
    atom any[1] = {L(1)};
    EXPECT_EQ(run("sizeboxes", 1, any), -1);
    // The offsets must be floats. With whole numbers the message is refused and the box stays at
    // 0; the same message with floats below moves it to 5.
    atom ints[4] = {S("patching_rect"), L(5), L(5), O(a)};
    EXPECT_EQ(run("moveboxes", 4, ints), -1);
    EXPECT_EQ(rect(a).x, 0);
    atom floats[4] = {S("patching_rect"), F(5), F(6), O(a)};
    EXPECT_EQ(run("moveboxes", 4, floats), 0);
    EXPECT_EQ(rect(a).x, 5);
    EXPECT_EQ(undos(), 0u) << "moving records nothing: callers record the final places";
}

TEST_F(EditController, StackingOrderUndoes) {
    t_jbox *a = box(), *b = box(), *d = box();
    const std::vector<t_jbox *> stacked = order();
    // Takes the rearmost box, so that bringing it to the front is a visible change.
    atom bottom = O(stacked[0]);
    EXPECT_EQ(run("bringtofront", 1, &bottom), 0);
    EXPECT_EQ(order().back(), stacked[0]);
    jpatchercontroller_undo(c);
    EXPECT_EQ(order(), stacked);
    jpatchercontroller_redo(c);
    EXPECT_EQ(order().back(), stacked[0]);
    (void)a, (void)b, (void)d;
}

TEST_F(EditController, CordBendsUndoToTheOldMidpoints) {
    t_jbox *a = box(0, 0), *b = box(100, 200);
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    // Gives the cord bends to begin with; without midpoints there would be nothing to move, which
    // the assertion below makes sure of.
    jpatchline_lineup(l);
    auto midpoints = [&] {
        long ac = 0;
        atom *av = nullptr;
        // The attribute's values come in an array that the caller has to free, so they are copied
        // out first.
        object_attr_getvalueof(l, gensym("midpoints"), &ac, &av);
        std::vector<double> out;
        for (long i = 0; i < ac; ++i) out.push_back(atom_getfloat(av + i));
        if (av) sysmem_freeptr(av);
        return out;
    };
    const std::vector<double> before = midpoints();
    ASSERT_FALSE(before.empty());
    atom cord = O(l);
    EXPECT_EQ(jpatchercontroller_movelines(c, 1, 1, &cord, 5, 5), -1) << "outside a transaction";
    EXPECT_EQ(undos(), 0u);
    jpatchercontroller_begintransaction(c, "drag");
    EXPECT_EQ(jpatchercontroller_movelines(c, 1, 1, &cord, 5, 5), 0);
    // A second move within the same transaction. Undo must go back past both moves to the
    // midpoints from before the first one.
    EXPECT_EQ(jpatchercontroller_movelines(c, 0, 1, &cord, 5, 5), 0);
    jpatchercontroller_endtransaction(c);
    const std::vector<double> after = midpoints();
    EXPECT_NE(after, before);
    jpatchercontroller_undo(c);
    EXPECT_EQ(midpoints(), before);
    jpatchercontroller_redo(c);
    EXPECT_EQ(midpoints(), after);
}

// Covers gestures that change the box themselves and report to the controller at the end. The
// controller gets the old rectangle and font size from the caller, takes the present ones from the
// box, and records the step between them.
TEST_F(EditController, AFinishedInteractiveMoveOrSizeUndoesToWhereItBegan) {
    t_jbox *a = box(10, 20);
    const t_rect start = rect(a);
    const double font = jbox_get_fontsize(a);
    t_rect old = start;
    EXPECT_EQ(jpatchercontroller_finishmoveorsizebox(c, a, gensym("patching_rect"), &old, 0), -1)
        << "outside a transaction";
    struct row {
        const char *name;
        double oldFont;  // recorded at the start; 0: none
        bool fontChanged;
    };
    // The rows stand for a plain move without a recorded font size, a scaling that changed the
    // font, and a font size that was recorded but stayed the same.
    for (const row r : {row{"moved", 0, false}, row{"font scaled", font, true}, row{"font recorded, unchanged", font, false}}) {
        jpatchercontroller_begintransaction(c, "gesture");
        // The gesture changes the box step by step on its own.
        t_rect now{start.x + 30, start.y + 5, start.width + 10, start.height};
        // Moves x from 10 to 40 and widens the box by 10, without telling the controller; up to
        // the finishing call nothing has been recorded.
        jbox_set_rect_for_sym(&a->b_ob, gensym("patching_rect"), &now);
        if (r.fontChanged) jbox_set_fontsize(a, font + 4);
        EXPECT_EQ(jpatchercontroller_finishmoveorsizebox(c, a, gensym("patching_rect"), &old, r.oldFont), 0) << r.name;
        jpatchercontroller_endtransaction(c);
        const t_rect after = rect(a);
        const double fontAfter = jbox_get_fontsize(a);
        ASSERT_EQ(jpatchercontroller_undo(c), 0) << r.name;
        EXPECT_EQ(rect(a).x, start.x) << r.name;
        EXPECT_EQ(rect(a).width, start.width) << r.name;
        EXPECT_EQ(jbox_get_fontsize(a), font) << r.name;
        ASSERT_EQ(jpatchercontroller_redo(c), 0) << r.name;
        EXPECT_EQ(rect(a).x, after.x) << r.name;
        EXPECT_EQ(rect(a).width, after.width) << r.name;
        EXPECT_EQ(jbox_get_fontsize(a), fontAfter) << r.name;
        // Puts the box back to its start, since the next row measures from the same rectangle and
        // font size.
        ASSERT_EQ(jpatchercontroller_undo(c), 0) << r.name;
    }
}

// --- Callers -----------------------------------------------------------------------------------------

TEST_F(EditController, AnObjectListColourChangeIsOneStep) {
    t_jbox *a = box(), *b = box(100);
    t_jrgba made{};
    jbox_get_color(b, &made);
    object *members[2] = {&a->b_ob, &b->b_ob};
    t_objectlist *list = objectlist_new(2, members);
    atom green[4] = {F(0), F(1), F(0), F(1)};
    objectlist_setattr(list, gensym("color"), c, 4, green);
    // The list is freed before the undo, so the recorded step must not depend on it.
    object_free(&list->ob);
    EXPECT_EQ(undos(), 1u);
    // Looks at the second member, which shows that the change and its undo go beyond the first box
    // in the list.
    t_jrgba got{};
    jbox_get_color(b, &got);
    EXPECT_EQ(got.red, 0.0);
    jpatchercontroller_undo(c);
    jbox_get_color(b, &got);
    EXPECT_EQ(got.red, made.red) << "as made again";
    EXPECT_EQ(got.green, made.green) << "as made again";
}

TEST_F(EditController, ADropMadeBoxIsOneStepNamedByInsertObject) {
    using begin_fn = void (*)(object *, symbol *);
    using create_fn = object *(*)(object *, t_dictionary *, long);
    using end_fn = long (*)(object *);
    // The functions are reached through the bindings of their symbols, as a caller without a link
    // to the controller would do. The casts are unchecked, so these types must match the real
    // signatures.
    auto begin = reinterpret_cast<begin_fn>(gensym("jpatchercontroller_begintransaction_localized")->binding);
    auto create = reinterpret_cast<create_fn>(gensym("jpatchercontroller_createobject")->binding);
    auto end = reinterpret_cast<end_fn>(gensym("jpatchercontroller_endtransaction")->binding);
    ASSERT_TRUE(begin && create && end);
    t_dictionary *d = dictionary_fromjson("{\"qorclass\": \"newobj\", \"text\": \"pt.pass 3\"}");
    begin(c, gensym("insertobject"));
    object *made = create(c, d, 0x01);
    EXPECT_EQ(end(c), 0);
    object_free(d);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(undos(), 1u);
    // Copied into a string, because the next transaction becomes the top one and the two names are
    // compared afterwards.
    const std::string name = jpatchercontroller_topundoname(c);
    // The same key names a transaction of its own the same way.
    jpatchercontroller_begintransaction_localized(c, gensym("insertobject"));
    move(reinterpret_cast<t_jbox *>(made), 9, 9);
    jpatchercontroller_endtransaction(c);
    EXPECT_EQ(jpatchercontroller_topundoname(c), name);
    // The first undo takes back the move and the second the creation, which leaves the patcher
    // without boxes.
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    EXPECT_EQ(boxes(), 0);
}

TEST_F(EditController, NewObjectsGetTheirLoadMessageWhenTheOuterTransactionEnds) {
    preferences_setchar("loadbangonpaste", 1);
    t_jbox *counter = box(0, 100, "pt.bangs");
    auto *bangs = reinterpret_cast<bangs_object *>(jbox_getobject(counter));
    // The outer transaction leaves time to draw the cord. Were the load message sent as soon as
    // the object is made, there would be no cord yet and the bang would not reach the counter.
    jpatchercontroller_begintransaction(c, "outer");
    atom one = O(box_description("loadbang", 0, 0));
    jpatchercontroller_newobjects(c, 0, 1, &one);
    object_free(atom_getobj(&one));
    t_jbox *lb = nullptr;
    for (t_jbox *b : order())
        if (b != counter) lb = b;
    ASSERT_NE(lb, nullptr);
    jpatchercontroller_connectobjects(c, &lb->b_ob, 0, &counter->b_ob, 0, nullptr);
    EXPECT_EQ(bangs->count, 0) << "not while the transaction is open";
    jpatchercontroller_endtransaction(c);
    EXPECT_EQ(bangs->count, 1);

    // One freed before the end never fires.
    const std::vector<t_jbox *> present = order();
    jpatchercontroller_begintransaction(c, "outer");
    one = O(box_description("loadbang", 0, 0));
    jpatchercontroller_newobjects(c, 0, 1, &one);
    object_free(atom_getobj(&one));
    t_jbox *gone = nullptr;
    for (t_jbox *b : order())
        if (std::find(present.begin(), present.end(), b) == present.end()) gone = b;
    ASSERT_NE(gone, nullptr);
    jpatchercontroller_connectobjects(c, &gone->b_ob, 0, &counter->b_ob, 0, nullptr);
    atom a = O(gone);
    // The box is connected first and then removed within the same transaction, so a load message
    // still kept for it would be aimed at a freed object. The count must stay at 1.
    jpatchercontroller_removeobjects(c, 1, &a);
    sched_dequeue();
    jpatchercontroller_endtransaction(c);
    EXPECT_EQ(bangs->count, 1);
    // Preferences are not part of the patcher that TearDown frees, so the setting is put back for
    // the tests that follow.
    preferences_setchar("loadbangonpaste", 0);
}

TEST_F(EditController, RevertOfAVanishedFileFails) {
    // Gives the patcher the name of a file that is not there. Reverting must then stop with a
    // message and record no step.
    object_method(patcher, gensym("filename"), const_cast<char *>("gone.qorpat"), reinterpret_cast<void *>(intptr_t{0}));
    EXPECT_EQ(jpatchercontroller_reverttosaved(c), -1);
    EXPECT_TRUE(heard.heard("is no longer present"));
    EXPECT_EQ(undos(), 0u);
}

// (Unlocking it is refused in the runtime target the tests run as.)
TEST_F(EditController, ANewDefaultPatcherIsUntitledAndShown) {
    const size_t views = patcher_standins().views.size();
    object *made = jpatcher_newdefault();
    ASSERT_NE(made, nullptr);
    // rfind with start position 0 answers 0 just when the name begins with "Untitled", so a number
    // or other ending after it is accepted.
    EXPECT_EQ(std::string(object_attr_getsym(made, gensym("name"))->name).rfind("Untitled", 0), 0u);
    EXPECT_EQ(patcher_standins().views.size(), views + 1) << "it opens its window";
    EXPECT_NE(jpatcher_get_controller(made), nullptr);
    object_free(made);
    close_orphan_views();
}

// The fuzz corpus of edits, replayed through the fuzz target's checks.
TEST(EditUndoCorpus, UndoAndRedoGiveBackTheDocuments) {
    install_patcher_standins();
    replay_corpus("editundo", qor::fuzz::edit_undo_roundtrip);
}

}  // namespace
// Rolling back replays the transaction's undo steps; a replayed step records
// nothing into the transaction being rolled back (it did, and the rollback
// re-ran its own re-creation: the box came back under a fresh id and stayed).
TEST_F(EditController, RollingBackAMadeAndRemovedBoxLeavesThePatcherAsBefore) {
    // Makes a box through the controller, unlike the fixture's box(), so that its creation is
    // recorded: as a step of its own outside a transaction, as part of the command inside one.
    auto make = [&](double px) {
        t_dictionary *d = dictionary_new();
        t_dictionary *bx = dictionary_new();
        dictionary_appendsym(bx, gensym("qorclass"), gensym("newobj"));
        dictionary_appendstring(bx, gensym("text"), "pt.pass 1");
        atom r[4] = {F(px), F(0), F(60), F(22)};
        dictionary_appendatoms(bx, gensym("patching_rect"), 4, r);
        dictionary_appenddictionary(d, gensym("box"), reinterpret_cast<object *>(bx));
        atom a = O(reinterpret_cast<object *>(d));
        jpatchercontroller_newobjects(c, 0, 1, &a);
        // Frees the outer dictionary alone; bx was handed to it as its "box" entry.
        object_free(d);
    };
    make(0);
    t_jbox *kept = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher));
    // The first box has already left a step, so the stack is compared with this count and not with
    // zero.
    const size_t steps = undos();
    jpatchercontroller_begintransaction(c, nullptr);
    make(40);
    // The box just made is expected to come first in the patcher; the assertion after it makes
    // sure that the removal does not hit the kept box.
    atom made = O(jpatcher_get_firstobject(patcher));
    ASSERT_NE(atom_getobj(&made), &kept->b_ob);
    jpatchercontroller_removeobjects(c, 1, &made);
    atom old = O(kept);
    t_rect moved{30, 30, 60, 22};
    jpatchercontroller_setboxrect(c, 1, &old, gensym("patching_rect"), &moved);
    // The undo steps run newest first: the kept box goes back to 0, the removed box is made again,
    // and then its creation is undone. One box must remain.
    EXPECT_EQ(jpatchercontroller_canceltransaction(c, 1), 0);
    EXPECT_EQ(boxes(), 1);
    // The same pointer as before, so the kept box was moved back and not deleted and rebuilt.
    EXPECT_EQ(reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher)), kept);
    EXPECT_DOUBLE_EQ(rect(kept).x, 0);
    EXPECT_EQ(undos(), steps);
}
