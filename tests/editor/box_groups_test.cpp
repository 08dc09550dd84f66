// Box groups: saving under "boxgroups" and restoring (also from bare id
// arrays), the groups a copy takes along, and the controller's group edits
// with their undo and redo: making, appending, deleting a box of a group,
// and typing into a grouped box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_controller.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// Each test gets a fresh patcher and its controller. Boxes belong to the patcher, so the tests
// hold bare t_jbox pointers. Such a pointer is no use once its box is removed or rebuilt, so tests
// that do either take the id beforehand and look the box up again with by_id().
class BoxGroups : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        jboxgroup_initclass();
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
    }
    void TearDown() override {
        // Reloaded patchers go first, then the test's own, and the dictionaries last, so a
        // document outlives the patcher that was built from it.
        for (object *p : extra) object_free(p);
        if (patcher) object_free(patcher);
        for (t_dictionary *d : docs) object_free(d);
        sched_dequeue();
    }

    t_jbox *box(double x, double y, const std::string &text = "pt.pass") { return make_newobj(patcher, text, x, y); }
    std::vector<atom> atoms_of(std::initializer_list<t_jbox *> boxes) {
        std::vector<atom> out;
        for (t_jbox *b : boxes) out.push_back(O(b));
        return out;
    }
    // Passes on the controller's result: 0 when the group was made, -1 when it was refused, as
    // with a single box.
    long group(std::initializer_list<t_jbox *> boxes) {
        std::vector<atom> a = atoms_of(boxes);
        return jpatchercontroller_jboxgroup_create(c, static_cast<long>(a.size()), a.data());
    }
    // The ids of the box's group, sorted; empty when ungrouped.
    std::vector<std::string> members(t_jbox *b) {
        long n = 0;
        atom *av = nullptr;
        std::vector<std::string> out;
        // A nonzero result means the box is in no group, and the list stays empty. The atom array
        // is the caller's to free. That happens outside this branch, so it is released whatever
        // the result was.
        if (jboxgroup_boxes_forbox(&b->b_ob, &n, &av) == 0)
            for (long i = 0; i < n; ++i) out.push_back(jbox_get_id(reinterpret_cast<t_jbox *>(atom_getobj(av + i)))->name);
        if (av) sysmem_freeptr(av);
        // Sorting makes the comparison independent of the order inside the group. Ids sort as
        // text, so "obj-10" comes before "obj-9". Tests that list ids in order of making count on
        // staying clear of that.
        std::sort(out.begin(), out.end());
        return out;
    }
    t_jbox *by_id(object *p, const char *id) { return jpatcher_getboxfromid(p, gensym(id)); }
    std::string id(t_jbox *b) { return jbox_get_id(b)->name; }
    t_dictionary *keep(t_dictionary *d) {
        docs.push_back(d);
        return d;
    }
    // The ids of each group written under "boxgroups", in order.
    std::vector<std::vector<std::string>> written(t_dictionary *d) {
        std::vector<std::vector<std::string>> out;
        long n = 0;
        atom *av = nullptr;
        if (dictionary_getatoms(d, gensym("boxgroups"), &n, &av) != 0) return out;
        for (long i = 0; i < n; ++i) {
            long k = 0;
            atom *ids = nullptr;
            auto *e = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
            // The inner list is added before "boxes" is read, so an entry without that key still
            // shows up as an empty group instead of vanishing from the count.
            out.emplace_back();
            if (dictionary_getatoms(e, gensym("boxes"), &k, &ids) == 0)
                for (long j = 0; j < k; ++j) out.back().push_back(atom_getsym(ids + j)->name);
        }
        return out;
    }
    t_dictionary *saved(object *p) {
        // A new dictionary for each call, so a second save in the same test cannot pick up groups
        // written by the first.
        t_dictionary *d = keep(dictionary_new());
        jboxgroup_appendtodictionary(p, d);
        return d;
    }

    object *patcher = nullptr;
    object *c = nullptr;
    std::vector<object *> extra;
    std::vector<t_dictionary *> docs;
    console heard;
    // Declared after heard because it takes its address: members are built in order of declaration
    // and destroyed in reverse, so the scope ends while the console still exists.
    core_table_scope scope{&heard};
};

// --- Saving and restoring ----------------------------------------------------------------------------

TEST_F(BoxGroups, SavingWritesOnlyGroupsThatHaveBoxes) {
    t_jbox *a = box(0, 0), *b = box(0, 40), *d = box(0, 80), *e = box(0, 120);
    EXPECT_FALSE(dictionary_hasentry(saved(patcher), gensym("boxgroups"))) << "no groups, no key";
    ASSERT_EQ(group({a, b}), 0);
    ASSERT_EQ(group({d, e}), 0);
    using groups = std::vector<std::vector<std::string>>;
    // written() does not sort, so this also pins the order: groups as they were made, and boxes as
    // they were given.
    EXPECT_EQ(written(saved(patcher)), (groups{{id(a), id(b)}, {id(d), id(e)}}));
    // Boxes freed behind the controller's back leave their group empty:
    // it is not written.
    object_free(d);
    object_free(e);
    EXPECT_EQ(written(saved(patcher)), (groups{{id(a), id(b)}}));
}

TEST_F(BoxGroups, RestoringReadsDictionariesAndBareArraysAndSkipsUnknownIds) {
    struct row {
        const char *groups;
        long count;             // groups made
        const char *grouped;    // a box that ends up grouped, or ""
    };
    // In the last row obj-9 matches no box, yet the second group is made with obj-3 alone, giving
    // a count of 2. The two-box minimum that the controller applies does not hold when restoring.
    // A group is dropped when none of its ids is known, as in the third row.
    const row rows[] = {
        {R"([["obj-1", "obj-2"]])", 1, "obj-1"},
        {R"([{"boxes": ["obj-2", "obj-3"]}])", 1, "obj-3"},
        {R"([{"boxes": ["obj-8", "obj-9"]}])", 0, ""},
        {R"([{"boxes": []}, {"other": 1}, 7])", 0, ""},
        {R"([["obj-1", "obj-2"], {"boxes": ["obj-3", "obj-9"]}])", 2, "obj-3"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.groups);
        // The three boxes are the same for every row. Only the value of "boxgroups" is spliced in,
        // so a difference in the result comes from that value.
        t_dictionary *d = keep(dictionary_fromjson((std::string(R"({"boxes": [
            {"box": {"id": "obj-1", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [0, 0, 60, 22]}},
            {"box": {"id": "obj-2", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [0, 40, 60, 22]}},
            {"box": {"id": "obj-3", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [0, 80, 60, 22]}}],
            "lines": [], "boxgroups": )") + r.groups + "}")
                                                       .c_str()));
        ASSERT_NE(d, nullptr);
        atom a = O(d);
        object *p = make_patcher({a});
        extra.push_back(p);
        EXPECT_EQ(jboxgroup_groupcount(p), r.count);
        if (*r.grouped) {
            EXPECT_TRUE(jboxgroup_boxisgrouped(&by_id(p, r.grouped)->b_ob));
        }
    }
}

TEST_F(BoxGroups, ADocumentSavedWithGroupsReloadsWithThem) {
    t_jbox *a = box(0, 0), *b = box(0, 40), *d = box(0, 80);
    ASSERT_EQ(group({a, b, d}), 0);
    t_dictionary *doc = keep(dictionary_new());
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, doc), 0);
    object *inner = nullptr;
    // The saved document wraps the patcher in a "patcher" entry. The new patcher is made from that
    // inner dictionary, while only the outer one is kept for freeing.
    ASSERT_EQ(dictionary_getdictionary(doc, gensym("patcher"), &inner), 0);
    atom arg = O(inner);
    object *again = make_patcher({arg});
    extra.push_back(again);
    ASSERT_EQ(jboxgroup_groupcount(again), 1);
    // Ids can be compared across the two patchers because loading keeps the ids that were saved.
    EXPECT_EQ(members(by_id(again, id(a).c_str())), members(a));
}

TEST_F(BoxGroups, ACopyTakesOnlyGroupsLyingWhollyInsideIt) {
    t_jbox *a = box(0, 0), *b = box(0, 40), *d = box(0, 80), *e = box(0, 120);
    ASSERT_EQ(group({a, b, d, e}), 0);
    struct row {
        std::vector<t_jbox *> copied;
        bool group;
    };
    const row rows[] = {{{a, b, d}, false}, {{a, b, d, e}, true}, {{e}, false}};
    for (const row &r : rows) {
        t_dictionary *out = keep(dictionary_new());
        std::vector<atom> av;
        for (t_jbox *x : r.copied) av.push_back(O(x));
        // The call returns 0 in all three rows, also when no group qualifies. A group that is only
        // partly copied is left out silently and is not an error.
        EXPECT_EQ(jboxgroup_appendtodictionary_forboxes(patcher, out, static_cast<long>(av.size()), av.data()), 0);
        EXPECT_EQ(dictionary_hasentry(out, gensym("boxgroups")) != 0, r.group) << r.copied.size() << " boxes";
    }
}

// --- Edits ----------------------------------------------------------------------------------------

TEST_F(BoxGroups, MakingAGroupIsUndoableAndNeedsTwoBoxes) {
    t_jbox *a = box(0, 0), *b = box(0, 40);
    EXPECT_EQ(group({a}), -1);
    EXPECT_EQ(jpatchercontroller_canundo(c), 0) << "a refused group leaves no step";
    ASSERT_EQ(group({a, b}), 0);
    EXPECT_EQ(members(b), (std::vector<std::string>{id(a), id(b)}));
    jpatchercontroller_undo(c);
    EXPECT_FALSE(jboxgroup_boxisgrouped(&a->b_ob));
    EXPECT_EQ(jboxgroup_groupcount(patcher), 0);
    jpatchercontroller_redo(c);
    EXPECT_TRUE(jboxgroup_boxisgrouped(&a->b_ob));
}

TEST_F(BoxGroups, RemovingOneBoxOfATwoBoxGroupDeletesTheGroupAndUndoBringsBothBack) {
    t_jbox *a = box(0, 0), *b = box(0, 40);
    const std::string ida = id(a), idb = id(b);
    ASSERT_EQ(group({a, b}), 0);
    // Taking b out leaves a alone, and one box is not a group, so the group goes too. Undo
    // therefore has to bring back the box and the group in one step. Both ids were read earlier
    // because b must not be used after this.
    atom gone = O(b);
    ASSERT_EQ(jpatchercontroller_removeobjects(c, 1, &gone), 0);
    EXPECT_EQ(jboxgroup_groupcount(patcher), 0);
    EXPECT_FALSE(jboxgroup_boxisgrouped(&a->b_ob));
    jpatchercontroller_undo(c);
    ASSERT_NE(by_id(patcher, idb.c_str()), nullptr);
    EXPECT_EQ(members(by_id(patcher, ida.c_str())), (std::vector<std::string>{ida, idb}));
    jpatchercontroller_redo(c);
    EXPECT_EQ(by_id(patcher, idb.c_str()), nullptr);
    EXPECT_EQ(jboxgroup_groupcount(patcher), 0);
}

TEST_F(BoxGroups, RemovingOneBoxOfALargerGroupShrinksItAndUndoPutsItBack) {
    t_jbox *a = box(0, 0), *b = box(0, 40), *d = box(0, 80);
    const std::string idd = id(d);
    ASSERT_EQ(group({a, b, d}), 0);
    atom gone = O(d);
    jpatchercontroller_removeobjects(c, 1, &gone);
    // Three boxes less one leaves two, enough for the group to live on. The pointer a stays good
    // throughout, since a itself is not removed. The id of d was saved before d went.
    EXPECT_EQ(members(a), (std::vector<std::string>{id(a), id(b)}));
    jpatchercontroller_undo(c);
    EXPECT_EQ(members(a), (std::vector<std::string>{id(a), id(b), idd}));
    EXPECT_EQ(jboxgroup_groupcount(patcher), 1);
}

TEST_F(BoxGroups, AppendingWhenTheBoxesTouchTwoGroupsFailsAndChangesNothing) {
    t_jbox *a = box(0, 0), *b = box(0, 40), *d = box(0, 80), *e = box(0, 120), *f = box(0, 160);
    group({a, b});
    group({d, e});
    // One undo step for each of the two groups made above. The refused append must not add a
    // third.
    const size_t steps = 2;
    // b lies in the first group, d in the second and f in none. The call fails as a whole, so f is
    // not added to either group.
    std::vector<atom> av = atoms_of({b, d, f});
    EXPECT_EQ(jpatchercontroller_jboxgroup_append(c, 3, av.data()), -1);
    EXPECT_FALSE(jboxgroup_boxisgrouped(&f->b_ob));
    EXPECT_EQ(members(a).size(), 2u);
    EXPECT_EQ(members(d).size(), 2u);
    // Nothing new to undo: two undos take both groups apart, a third has nothing.
    for (size_t i = 0; i < steps; ++i) EXPECT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
}

TEST_F(BoxGroups, UndoingAnAppendRemovesOnlyTheBoxesItAdded) {
    t_jbox *a = box(0, 0), *b = box(0, 40), *d = box(0, 80), *e = box(0, 120);
    group({a, b, d});
    // a and d are already members, so e is the one box added: three become four. Undo must take
    // out e alone, although a and d were named in the call as well.
    std::vector<atom> av = atoms_of({a, d, e});
    ASSERT_EQ(jpatchercontroller_jboxgroup_append(c, 3, av.data()), 0);
    EXPECT_EQ(members(a).size(), 4u);
    jpatchercontroller_undo(c);
    EXPECT_EQ(members(a), (std::vector<std::string>{id(a), id(b), id(d)}));
    EXPECT_FALSE(jboxgroup_boxisgrouped(&e->b_ob));
    jpatchercontroller_redo(c);
    EXPECT_EQ(members(a).size(), 4u);
}

TEST_F(BoxGroups, TakingTheLastButOneBoxOutUndoesByMakingTheGroupAgain) {
    t_jbox *a = box(0, 0), *b = box(0, 40);
    group({a, b});
    atom one = O(a);
    // Removing a from a group of two leaves one box, and the group is deleted. Undo has no group
    // left to append to and must make it anew with both boxes.
    ASSERT_EQ(jpatchercontroller_jboxgroup_remove(c, 1, &one), 0);
    EXPECT_EQ(jboxgroup_groupcount(patcher), 0);
    jpatchercontroller_undo(c);
    EXPECT_EQ(members(b), (std::vector<std::string>{id(a), id(b)}));
}

// Taking some boxes of a group apart leaves the others grouped; undo gives
// the group back all its boxes, whether it lived on or went.
TEST_F(BoxGroups, UndoingTakingBoxesApartGivesTheGroupBackAsItWas) {
    struct row {
        const char *what;
        std::vector<size_t> taken;  // of the group's four boxes
        size_t left;                // boxes grouped after
    };
    // The group has four boxes. Taking two leaves two, still a group. Taking three would leave
    // one, and a single box cannot stay grouped, so the last row expects 0 and not 1.
    const row rows[] = {
        {"the whole group", {0, 1, 2, 3}, 0},
        {"one box", {1}, 3},
        {"two boxes", {0, 3}, 2},
        {"all but one", {0, 1, 2}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<t_jbox *> b = {box(0, 0), box(0, 40), box(0, 80), box(0, 120)};
        ASSERT_EQ(group({b[0], b[1], b[2], b[3]}), 0);
        // The membership before anything is taken. After undo every box must report this same
        // list, whichever of them were taken apart.
        const std::vector<std::string> all = members(b[0]);
        std::vector<atom> taken;
        for (size_t i : r.taken) taken.push_back(O(b[i]));
        ASSERT_EQ(jpatchercontroller_jboxgroup_delete(c, static_cast<long>(taken.size()), taken.data()), 0);
        size_t grouped = 0;
        for (t_jbox *x : b) grouped += jboxgroup_boxisgrouped(&x->b_ob) ? 1 : 0;
        EXPECT_EQ(grouped, r.left);
        jpatchercontroller_undo(c);
        for (t_jbox *x : b) EXPECT_EQ(members(x), all) << id(x);
        EXPECT_EQ(jboxgroup_groupcount(patcher), 1);
        jpatchercontroller_redo(c);
        grouped = 0;
        for (t_jbox *x : b) grouped += jboxgroup_boxisgrouped(&x->b_ob) ? 1 : 0;
        EXPECT_EQ(grouped, r.left) << "redo";
        std::vector<atom> every = atoms_of({b[0], b[1], b[2], b[3]});
        // The row's boxes are removed so that the next row's count of one group sees its own group
        // and no leftovers. Their pointers are still good here because ungrouping does not free
        // boxes.
        jpatchercontroller_removeobjects(c, 4, every.data());
    }
}

TEST_F(BoxGroups, AGroupedBoxStaysGroupedAfterItsTextIsEnteredUndoneAndRedone) {
    t_jbox *a = box(0, 0), *b = box(0, 40);
    const std::string ida = id(a), idb = id(b);
    group({a, b});
    atom target = O(a);
    // The test expects -1 from this call and enters the text regardless.
    ASSERT_EQ(jpatchercontroller_beginentertext(c, &target), -1);
    // A different object: the box is rebuilt under the same id.
    jpatchercontroller_entertext(c, &target, 0, "pt.pass 5");
    // Asks through b, found by id, because entering the text rebuilds a and the old pointer to it
    // no longer serves. If the rebuilt box had not been put back in the group, ida would be absent
    // from the list.
    auto grouped = [&] { return members(by_id(patcher, idb.c_str())); };
    const std::vector<std::string> both{ida, idb};
    EXPECT_EQ(grouped(), both) << "after typing";
    jpatchercontroller_undo(c);
    EXPECT_EQ(grouped(), both) << "after undo";
    jpatchercontroller_redo(c);
    EXPECT_EQ(grouped(), both) << "after redo";
    EXPECT_EQ(jboxgroup_groupcount(patcher), 1);
}

}  // namespace

