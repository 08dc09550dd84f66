// Attribute edits of boxes, named objects and parameters, restoring
// defaults, and the snapshot, parameter-bank and mapping edits, against the
// recording parameter stand-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "parameter_standins.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "quiet_core_table.h"
#include "style_fixtures.h"

using namespace qor::test;

namespace {

// Runs undoable edits through the controller of an empty patcher, with no view attached, and reads
// the results back from the objects or from the tables that parameters() and the snapshot helpers
// expose.
class ParameterEdits : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        // Tests count on starting with empty tables: the first snapshot is expected to be snap-1
        // and the first bank to be number 0. The call is repeated in TearDown once the patcher is
        // gone.
        install_parameter_standins();
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
    }
    void TearDown() override {
        object_free(patcher);
        install_parameter_standins();
        sched_dequeue();
    }
    // Sends the edit as a message by name, which also exercises the unpacking of its atoms, unlike
    // the direct calls used elsewhere. It returns the method's own result and ignores rv.
    long run(const char *selector, std::vector<atom> a) {
        atom rv;
        return object_method_typed(c, gensym(selector), static_cast<long>(a.size()), a.data(), &rv);
    }
    t_jbox *box(double x, double y, const std::string &text = "pt.pass") { return make_newobj(patcher, text, x, y); }
    // Reads through the symbol returned, so the object must have the attribute.
    std::string sym(object *o, const char *attr) { return object_attr_getsym(o, gensym(attr))->name; }

    object *patcher = nullptr;
    object *c = nullptr;
    // Collects console messages, which the bank test searches for the refusal text. It is declared
    // before scope because scope keeps its address.
    console heard;
    core_table_scope scope{&heard};
};

// --- Attributes ---------------------------------------------------------------------------------

TEST_F(ParameterEdits, SetattrWithoutAnObjectAfterItsValuesFailsAndChangesNothing) {
    t_jbox *b = box(0, 0);
    // Set directly on the object, not through the controller, so it leaves no undo step that could
    // blur the check at the end.
    object_attr_setlong(&b->b_ob, gensym("hidden"), 0);
    // Two values announced, two given, no object left.
    EXPECT_EQ(run("setattr", {S("hidden"), L(-1), L(2), L(1), O(b)}), -1);
    // A negative count of values is refused like the missing object above. In that call the box
    // itself was counted as the second of the two values, which left nothing to apply them to.
    EXPECT_EQ(run("setattr", {S("hidden"), L(-1), L(-1), O(b)}), -1);
    EXPECT_EQ(object_attr_getlong(&b->b_ob, gensym("hidden")), 0);
    // A refused edit must leave no empty step on the undo stack.
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
}

TEST_F(ParameterEdits, TwoChangesInOneTransactionUndoToTheValueBeforeTheFirst) {
    t_jbox *b = box(0, 0);
    object *o = &b->b_ob;
    object_attr_setlong(o, gensym("hidden"), 0);
    // Everything up to the end of the transaction becomes one step, so the single undo below has
    // to restore both attributes.
    jpatchercontroller_begintransaction(c, "two");
    atom one = L(1), zero = L(0);
    // Within the step "hidden" goes 0, 1, 0, 1, with "ignoreclick" changed in between. Undo must
    // reach the 0 from before the first change, and redo must end on the last 1 and not on the 0
    // in the middle.
    jpatchercontroller_setattr(c, 1, &o, gensym("hidden"), -1, 1, &one);
    jpatchercontroller_setattr(c, 1, &o, gensym("ignoreclick"), -1, 1, &one);
    jpatchercontroller_setattr(c, 1, &o, gensym("hidden"), -1, 1, &zero);
    jpatchercontroller_setattr(c, 1, &o, gensym("hidden"), -1, 1, &one);
    jpatchercontroller_endtransaction(c);
    jpatchercontroller_undo(c);
    EXPECT_EQ(object_attr_getlong(o, gensym("hidden")), 0);
    EXPECT_EQ(object_attr_getlong(o, gensym("ignoreclick")), 0);
    jpatchercontroller_redo(c);
    EXPECT_EQ(object_attr_getlong(o, gensym("hidden")), 1) << "the last value comes back";
}

TEST_F(ParameterEdits, UndoingARenameOfAParameterRestoresItsLongName) {
    object *p = make_param("cutoff");
    for (const char *name : {"filter cutoff", "brightness"}) {
        atom a = S(name);
        // The parameter is found by its long name, which is the very thing being changed, so the
        // current name is read again each time: first "cutoff", then "filter cutoff". Undo faces
        // the same problem and has to find the parameter under its newer name.
        ASSERT_EQ(jpatchercontroller_setparameterattr(c, object_attr_getsym(p, gensym("parameter_longname")),
                                                      gensym("parameter_longname"), 1, &a),
                  0);
    }
    EXPECT_EQ(sym(p, "parameter_longname"), "brightness");
    jpatchercontroller_undo(c);
    // Two renames are two steps: the first undo goes back to the name in the middle, the second to
    // the original.
    EXPECT_EQ(sym(p, "parameter_longname"), "filter cutoff");
    jpatchercontroller_undo(c);
    EXPECT_EQ(sym(p, "parameter_longname"), "cutoff");
    jpatchercontroller_redo(c);
    jpatchercontroller_redo(c);
    EXPECT_EQ(sym(p, "parameter_longname"), "brightness");
    atom a = S("x");
    // A name that no parameter has is an error, not an edit that does nothing.
    EXPECT_EQ(jpatchercontroller_setparameterattr(c, gensym("nobody"), gensym("parameter_shortname"), 1, &a), -1);
}

TEST_F(ParameterEdits, SetglobalattrChangesTheNamedObjectAndLeavesNothingToUndo) {
    object *p = make_param("g");
    // The object is reached through the symbol's binding. This is global, so the test clears it
    // when done.
    gensym("na.global")->binding = p;
    atom a = S("renamed");
    EXPECT_EQ(jpatchercontroller_setglobalattr(c, gensym("na.global"), gensym("parameter_shortname"), 1, &a), 0);
    EXPECT_EQ(sym(p, "parameter_shortname"), "renamed");
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
    gensym("na.global")->binding = nullptr;
    struct row {
        const char *name;
        const char *attr;
        long count;
    };
    // The last: a name bound to a function, not an object.
    const row refused[] = {{"na.unbound", "parameter_shortname", 1}, {"", "parameter_shortname", 1},
                           {"na.global", "", 1}, {"na.global", "parameter_shortname", -1},
                           {"jpatchercontroller_setattr", "parameter_shortname", 1}};
    // Bound again so that the rows naming na.global are refused for their attribute or their count
    // and not because the name leads nowhere.
    gensym("na.global")->binding = p;
    for (const row &r : refused)
        EXPECT_EQ(jpatchercontroller_setglobalattr(c, gensym(r.name), gensym(r.attr), r.count, &a), -1) << r.name;
    gensym("na.global")->binding = nullptr;
}

TEST_F(ParameterEdits, RestoringDefaultsOnAStyledBoxClearsItsStyleFirst) {
    // The style classes have to exist before style_box() makes its box.
    install_style_classes();
    t_jbox *b = style_box(patcher);
    ASSERT_NE(b, nullptr);
    object *o = &b->b_ob;
    // Set outside the controller, so the undo below takes back the restoring of defaults and not
    // this assignment.
    object_attr_setsym(o, gensym("style"), gensym("na.style"));
    ASSERT_EQ(sym(o, "style"), "na.style");
    atom a = O(b);
    // The fifth argument says whether the style is kept: 0 here clears it, and the later call with
    // 1 leaves it.
    EXPECT_EQ(jpatchercontroller_setdefaults_imp(c, nullptr, 1, &a, 0, 0, 0), 0);
    EXPECT_EQ(sym(o, "style"), "");
    jpatchercontroller_undo(c);
    // The undo must bring back the style along with the attributes that were reset.
    EXPECT_EQ(sym(o, "style"), "na.style");
    // Keeping the style leaves it.
    jpatchercontroller_setdefaults_imp(c, nullptr, 1, &a, 1, 0, 0);
    EXPECT_EQ(sym(o, "style"), "na.style");
}

// --- Prototypes ---------------------------------------------------------------------------------

std::string g_prototype_text;
// Read by the two lookup functions below, which are plain functions and cannot carry data of their
// own. The two texts are independent, so a test can offer a prototype in one form and not in the
// other.
std::string g_prototype_json;

// Answers a request for a prototype's atoms: 0 when no text is set, otherwise 1 and a new binbuf
// handed to the caller. The name asked for is ignored, so any prototype name gets the same text.
long prototype_atoms(symbol *, symbol *, t_binbuf **out) {
    if (g_prototype_text.empty()) return 0;
    *out = binbuf_new();
    // Copied because binbuf_text wants the address of a writable char pointer, which the global
    // string should not supply.
    std::string text = g_prototype_text;
    char *buf = text.data();
    binbuf_text(*out, &buf, static_cast<long>(text.size()));
    return 1;
}

long prototype_dictionary(symbol *, symbol *, t_dictionary **out) {
    if (g_prototype_json.empty()) return 0;
    *out = dictionary_fromjson(g_prototype_json.c_str());
    // JSON that does not parse gives a null dictionary, which is reported as not found.
    return *out ? 1 : 0;
}

// Offers a prototype for as long as it lives, by binding the two lookup names to the functions
// above. The destructor sets the names to nullptr and does not put back an earlier binding, so
// when one of two overlapping scopes ends, the lookups end for both.
struct prototype_scope {
    prototype_scope(const std::string &text, const std::string &json) {
        g_prototype_text = text;
        g_prototype_json = json;
        gensym("prototype_getbinbuf")->binding = reinterpret_cast<void *>(&prototype_atoms);
        gensym("prototype_getdictionary")->binding = reinterpret_cast<void *>(&prototype_dictionary);
    }
    ~prototype_scope() {
        gensym("prototype_getbinbuf")->binding = nullptr;
        gensym("prototype_getdictionary")->binding = nullptr;
    }
};

TEST_F(ParameterEdits, APrototypeGivenOnlyAsAtomsReplacesTheBoxWithTheirFirstBox) {
    t_jbox *b = box(40, 40);
    {
        // Neither form is offered, so applying must fail and record nothing. The block ends this
        // scope, and with it the bindings, before the next one is set up.
        prototype_scope none("", "");
        EXPECT_EQ(jpatchercontroller_applyboxprototype(c, b, gensym("nothing"), 0), -1);
        EXPECT_EQ(jpatchercontroller_canundo(c), 0);
    }
    if (!zgetfn(c, gensym("replace"))) GTEST_SKIP() << "the controller has no \"replace\" edit yet";
    // Two boxes in atom form and no dictionary: the first must be used and the second ignored, so
    // the result is "pt.pass 7".
    prototype_scope scope("#P newex 10 20 60 0 pt.pass 7; #P newex 10 60 60 0 pt.pass 8;", "");
    EXPECT_EQ(jpatchercontroller_applyboxprototype(c, b, gensym("seven"), 0), 0);
    // Still one box, so the prototype took the old box's place and was not added beside it.
    ASSERT_EQ(jpatcher_get_count(patcher), 1);
    // Fetched again from the patcher, because b was replaced and must not be used any more.
    auto *now = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher));
    ASSERT_NE(now->b_binbuf, nullptr);
    long size = 0;
    char *text = nullptr;
    // Turns the box's atoms back into text in memory allocated for the caller, which is why text
    // starts as null and is released with sysmem_freeptr below.
    atom_gettext(static_cast<long>(now->b_binbuf->a_argc), now->b_binbuf->a_argv, &size, &text, 0);
    EXPECT_STREQ(text, "pt.pass 7");
    if (text) sysmem_freeptr(text);
}

TEST_F(ParameterEdits, ChangesFromAPrototypeSetItsAttributesButNotItsPlace) {
    t_jbox *b = box(40, 40);
    // The prototype carries both an attribute to take over, "hidden", and a rectangle at 300, 300
    // to ignore: the box must become hidden and yet stay at x 40.
    prototype_scope scope("", R"({"boxes": [{"box": {"qorclass": "newobj", "text": "pt.pass",
        "hidden": 1, "patching_rect": [300, 300, 90, 22]}}]})");
    ASSERT_EQ(jpatchercontroller_applychangesfromboxprototype(c, b, gensym("hiding")), 0);
    EXPECT_EQ(object_attr_getlong(&b->b_ob, gensym("hidden")), 1);
    EXPECT_EQ(b->b_patching_rect.x, 40);
    jpatchercontroller_undo(c);
    EXPECT_EQ(object_attr_getlong(&b->b_ob, gensym("hidden")), 0);
    // Overwrites the prototype set above while that scope is still alive. A prototype with an
    // empty box list has nothing to take changes from and is refused.
    prototype_scope broken("", R"({"boxes": []})");
    EXPECT_EQ(jpatchercontroller_applychangesfromboxprototype(c, b, gensym("hiding")), -1);
}

// Adding and removing are undoable edits (dependencies_test); changing an
// entry or restoring the list is refused.
TEST_F(ParameterEdits, ChangingOrRestoringDependenciesFails) {
    // Both go by message name with a single atom, and neither may leave an undo step.
    for (const char *m : {"setdependency", "restoredependencies"}) EXPECT_EQ(run(m, {S("lib.js")}), -1) << m;
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
}

// --- Banks --------------------------------------------------------------------------------------

std::vector<atom> bank_atoms(long n) {
    std::vector<atom> out;
    // Position 8 is the marker "@buttons" and the others are named after their index. So 17 atoms
    // are eight parameters p0 to p7, the marker, and eight buttons p9 to p16, while a short list
    // such as 3 has no marker at all.
    for (long i = 0; i < n; ++i) out.push_back(S(i == 8 ? "@buttons" : "p" + std::to_string(i)));
    return out;
}

TEST_F(ParameterEdits, ANewBankTakesAtMostSeventeenAtoms) {
    // Bank edits need a hub in the patcher; the test without one shows them failing.
    give_hub(patcher);
    t_jbox *device = box(0, 0);
    std::vector<atom> ok = bank_atoms(17), over = bank_atoms(18);
    // Position -1 appends the bank. 17 atoms is the largest list that fits: 8 + 1 + 8.
    EXPECT_EQ(jpatchercontroller_parameterbanks_newbank(c, &device->b_ob, -1, gensym("Main"), 17, ok.data()), 0);
    ASSERT_EQ(parameters().banks.size(), 1u);
    // The last atom arrived, so a full list is not cut short.
    EXPECT_EQ(parameters().banks[0].atoms[16], "p16");
    // One atom too many refuses the whole bank instead of trimming it, reports the count on the
    // console and leaves the table at one entry.
    EXPECT_EQ(jpatchercontroller_parameterbanks_newbank(c, &device->b_ob, -1, gensym("More"), 18, over.data()), -1);
    EXPECT_TRUE(heard.heard("new bank: bad number of parameter arguments (18 provided, should be between 0 and 8"));
    EXPECT_EQ(parameters().banks.size(), 1u);
    // The refused call left no step of its own, so this undo reaches the first bank.
    jpatchercontroller_undo(c);
    EXPECT_TRUE(parameters().banks.empty()) << "undo deletes the appended bank";
    jpatchercontroller_redo(c);
    EXPECT_EQ(parameters().banks.size(), 1u);
}

TEST_F(ParameterEdits, UndoingABanksDeletionRecreatesItsNameParametersAndButtons) {
    give_hub(patcher);
    t_jbox *device = box(0, 0);
    // Twelve atoms cover all parts: p0 to p7, the marker, and the buttons p9 to p11. The second
    // bank takes just the first three of the same list.
    std::vector<atom> a = bank_atoms(12);
    jpatchercontroller_parameterbanks_newbank(c, &device->b_ob, -1, gensym("First"), 12, a.data());
    jpatchercontroller_parameterbanks_newbank(c, &device->b_ob, -1, gensym("Second"), 3, a.data());
    // A copy, not a reference, because deleting the bank changes the table it is read from.
    const parameter_bank kept = parameters().banks[0];
    ASSERT_EQ(jpatchercontroller_parameterbanks_deletebank(c, &device->b_ob, 0), 0);
    ASSERT_EQ(parameters().banks.size(), 1u);
    // The bank has to return to index 0, ahead of "Second"; appending it at the end would fail the
    // checks below.
    jpatchercontroller_undo(c);
    ASSERT_EQ(parameters().banks.size(), 2u);
    EXPECT_EQ(parameters().banks[0].name, kept.name);
    EXPECT_EQ(parameters().banks[0].atoms, kept.atoms);
    EXPECT_EQ(parameters().banks[1].name, "Second");
}

TEST_F(ParameterEdits, BankEditsWithoutAHubFail) {
    // No give_hub() here, and that is the point: creating and deleting must both return -1 and
    // record nothing.
    t_jbox *device = box(0, 0);
    std::vector<atom> a = bank_atoms(2);
    EXPECT_EQ(jpatchercontroller_parameterbanks_newbank(c, &device->b_ob, -1, gensym("x"), 2, a.data()), -1);
    EXPECT_EQ(jpatchercontroller_parameterbanks_deletebank(c, &device->b_ob, 0), -1);
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
}

// --- Snapshots ----------------------------------------------------------------------------------

TEST_F(ParameterEdits, UndoingAnAddedSnapshotDeletesItByItsIdAndRedoPutsItBackInPlace) {
    t_jbox *owner = box(0, 0, "pt.snapowner");
    // Snapshot edits take the object inside the box, not the box.
    object *o = jbox_getobject(owner);
    for (const char *n : {"a", "b"}) {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, gensym("name"), gensym(n));
        // An index past the end appends, so 99 puts "a" and then "b" last and they become snap-1
        // and snap-2. The caller still owns the dictionary and frees it after the call.
        jpatchercontroller_addsnapshot(c, o, d, 99);
        object_free(d);
    }
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("name"), gensym("middle"));
    // Index 1 puts the third snapshot between the others. Ids follow the order of creation and not
    // of place, hence snap-1, snap-3, snap-2.
    jpatchercontroller_addsnapshot(c, o, d, 1);
    object_free(d);
    EXPECT_EQ(snapshot_ids(), (std::vector<std::string>{"snap-1", "snap-3", "snap-2"}));
    EXPECT_EQ(jpatchercontroller_topundocategory(c), gensym("snapshotlist"));
    // Undo must take out snap-3 by its id; removing the last entry instead would drop snap-2.
    jpatchercontroller_undo(c);
    EXPECT_EQ(snapshot_ids(), (std::vector<std::string>{"snap-1", "snap-2"}));
    jpatchercontroller_redo(c);
    // The redo brings back the same id at the same place, so later steps that name the snapshot by
    // id still find it.
    EXPECT_EQ(snapshot_ids(), (std::vector<std::string>{"snap-1", "snap-3", "snap-2"}));
    EXPECT_EQ(snapshot_name(gensym("snap-3")), "middle");
}

TEST_F(ParameterEdits, RenamingASnapshotTwiceAndUndoingTwiceRestoresTheFirstName) {
    t_jbox *owner = box(0, 0, "pt.snapowner");
    object *o = jbox_getobject(owner);
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("name"), gensym("first"));
    jpatchercontroller_addsnapshot(c, o, d, 0);
    object_free(d);
    symbol *id = gensym("snap-1");
    // The edit gets the old name as well as the new one. The two renames are separate steps, so it
    // takes two undos to get back to "first".
    jpatchercontroller_namesnapshot(c, o, id, gensym("first"), gensym("second"));
    jpatchercontroller_namesnapshot(c, o, id, gensym("second"), gensym("third"));
    EXPECT_EQ(snapshot_name(id), "third");
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    EXPECT_EQ(snapshot_name(id), "first");
    // Moving and deleting come back the same way.
    jpatchercontroller_redo(c);
    // After both redos the name is "third" again, and this is the state that the deletion below
    // must restore when undone, with the id unchanged.
    jpatchercontroller_redo(c);
    ASSERT_EQ(jpatchercontroller_deletesnapshot(c, o, id, 0), 0);
    EXPECT_TRUE(snapshot_ids().empty());
    jpatchercontroller_undo(c);
    EXPECT_EQ(snapshot_ids(), std::vector<std::string>{"snap-1"});
    EXPECT_EQ(snapshot_name(id), "third");
}

// The autosave switch is the snapshot list's "autosave" attribute, the one
// its clients carry; an undoable change of it is a snapshot edit.
TEST_F(ParameterEdits, TheAutosaveSwitchOfASnapshotOwnerUndoesAsASnapshotEdit) {
    t_jbox *owner = box(0, 0, "pt.snapowner");
    object *o = jbox_getobject(owner);
    // Switched on directly, so that the call below is the one step on the undo stack and has a
    // value of 1 to return to.
    object_attr_setlong(o, gensym("autosave"), 1);
    ASSERT_EQ(jpatchercontroller_autosavesnapshot(c, o, 0), 0);
    EXPECT_EQ(object_attr_getlong(o, gensym("autosave")), 0);
    EXPECT_EQ(jpatchercontroller_topundocategory(c), gensym("snapshotlist"));
    jpatchercontroller_undo(c);
    EXPECT_EQ(object_attr_getlong(o, gensym("autosave")), 1);
    jpatchercontroller_redo(c);
    EXPECT_EQ(object_attr_getlong(o, gensym("autosave")), 0);
}

TEST_F(ParameterEdits, SnapshotEditsOfAnObjectWithoutAListDoNothing) {
    t_jbox *plain = box(0, 0);
    t_dictionary *d = dictionary_new();
    // Unlike the bank edits without a hub, this returns 0: an object with no snapshot list is not
    // an error, but nothing is stored and nothing can be undone.
    EXPECT_EQ(jpatchercontroller_addsnapshot(c, jbox_getobject(plain), d, 0), 0);
    object_free(d);
    EXPECT_TRUE(snapshot_ids().empty());
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
}

// --- Mappings -----------------------------------------------------------------------------------

TEST_F(ParameterEdits, AMappingUpdateUndoesAndRedoes) {
    // Both share the name "m1", so the update changes the existing entry. The values of "low", 0
    // and 5, tell the two states apart.
    t_dictionary *before = dictionary_fromjson(R"({"name": "m1", "low": 0, "high": 1})");
    t_dictionary *after = dictionary_fromjson(R"({"name": "m1", "low": 5, "high": 9})");
    ASSERT_EQ(jpatchercontroller_mapping_create(c, before, 1), 0);
    ASSERT_EQ(jpatchercontroller_mapping_update(c, before, after), 0);
    // Gives -1 when the table does not hold exactly one mapping or the entry has no "low", so the
    // 0 expected after the undo can only come from a stored mapping.
    auto low = [] {
        t_atom_long v = -1;
        if (parameters().mappings.size() == 1) dictionary_getlong(parameters().mappings[0], gensym("low"), &v);
        return v;
    };
    EXPECT_EQ(low(), 5);
    EXPECT_EQ(jpatchercontroller_topundocategory(c), gensym("parameter_map"));
    jpatchercontroller_undo(c);
    EXPECT_EQ(low(), 0);
    jpatchercontroller_redo(c);
    EXPECT_EQ(low(), 5);
    // Two steps to take back, the update and then the creation, which leaves the table empty.
    jpatchercontroller_undo(c);
    jpatchercontroller_undo(c);
    EXPECT_TRUE(parameters().mappings.empty()) << "undoing the creation deletes it";
    // An update needs the new mapping; null is refused. The test still owns both dictionaries and
    // frees them itself.
    EXPECT_EQ(jpatchercontroller_mapping_update(c, before, nullptr), -1);
    object_free(before);
    object_free(after);
}

TEST_F(ParameterEdits, AMappingStateReplacesTheTableAndUndoBringsTheOldOne) {
    t_dictionary *m = dictionary_fromjson(R"({"name": "old"})");
    jpatchercontroller_mapping_create(c, m, 1);
    object_free(m);
    t_dictionary *state = dictionary_fromjson(R"({"mappings": [{"name": "n1"}, {"name": "n2"}]})");
    jpatchercontroller_mapping_state(c, state);
    // Freed before the undo, so the step has to work without the caller's dictionary.
    object_free(state);
    EXPECT_EQ(parameters().mappings.size(), 2u);
    // The state replaced the whole table, going from one entry to two. Undo must therefore remove
    // both new entries and bring "old" back, not just drop the last one.
    jpatchercontroller_undo(c);
    ASSERT_EQ(parameters().mappings.size(), 1u);
    EXPECT_EQ(param_detail::mapping_name(parameters().mappings[0]), "old");
}

}  // namespace
