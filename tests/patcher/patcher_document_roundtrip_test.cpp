// A patcher's document written, built into a new patcher and written again;
// boxes of classes registered nowhere kept as placeholders through the trip,
// and the entries of subsystems not built yet kept too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "box_harness.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;

namespace {

// Returns an empty string when writing or fetching the output fails. The characters are copied
// into the std::string before the writer is freed, so the result does not depend on the writer's
// lifetime.
std::string json_of(t_dictionary *d) {
    t_jsonwriter *w = jsonwriter_new();
    t_handle text = nullptr;
    std::string out;
    if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text) out = *text;
    object_free(reinterpret_cast<object *>(w));
    return out;
}

// Returns null when the key is missing or holds no dictionary. The result is the dictionary stored
// inside the document, not a copy: reverse_lines edits through it, and no caller frees it.
t_dictionary *sub(t_dictionary *d, const char *key) {
    object *o = nullptr;
    return dictionary_getdictionary(d, gensym(key), &o) == 0 ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

// The "patcher" dictionary's "lines" in reverse order, in place.
void reverse_lines(t_dictionary *document) {
    t_dictionary *p = sub(document, "patcher");
    long ac = 0;
    atom *av = nullptr;
    // ASSERT_EQ leaves the function with a bare return, so this helper has to be void. A failure
    // here ends the helper while the calling test runs on.
    ASSERT_EQ(dictionary_getatoms(p, gensym("lines"), &ac, &av), 0);
    // The atoms are the dictionary's own storage, so swapping them here changes what the next
    // json_of of the document prints.
    std::reverse(av, av + ac);
}

// Patchers and documents made through keep, written and doc are collected here and freed together,
// so a test that stops early at an ASSERT leaves nothing for itself to release.
class Roundtrip : public ::testing::Test {
protected:
    void SetUp() override { install_patcher_standins(); }
    void TearDown() override {
        // This runs before the fixture's members are destroyed, so the patchers are freed while
        // the core table scope is still in place, and before the documents they were built from.
        for (object *p : made) object_free(p);
        for (t_dictionary *d : docs) object_free(reinterpret_cast<object *>(d));
        // The binding of "#P" belongs to the symbol, which outlives the test, so it is cleared
        // here and the next test does not find a freed patcher in it.
        gensym("#P")->binding = nullptr;
    }
    object *keep(object *p) {
        made.push_back(p);
        return p;
    }
    // The dictionary is recorded before the write, so it is freed even when the write fails. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    t_dictionary *written(object *p) {
        t_dictionary *d = dictionary_new();
        docs.push_back(d);
        EXPECT_EQ(jpatcher_appendtodictionary(p, d), 0);
        return d;
    }
    // The new patcher receives the inner "patcher" dictionary as an object atom, not the document
    // that wraps it.
    object *built_from(t_dictionary *document) {
        atom a;
        atom_setobj(&a, sub(document, "patcher"));
        return keep(make_patcher({a}));
    }
    t_dictionary *doc(const std::string &json) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        EXPECT_NE(d, nullptr) << json;
        docs.push_back(d);
        return d;
    }

    console heard;
    // Declared after the console it points to: members are destroyed in reverse order, so the
    // scope ends while the console still exists.
    core_table_scope scope{&heard};
    std::vector<object *> made;
    std::vector<t_dictionary *> docs;
};

TEST_F(Roundtrip, AWrittenPatcherBuildsIntoOneThatWritesTheSameDocument) {
    object *p = keep(make_patcher());
    t_jbox *a = make_newobj(p, "pt.pass", 20, 20);
    t_jbox *b = make_newobj(p, "+ 5", 20, 80);
    t_jbox *c = make_newobj(p, "pt.pass", 120, 80);
    t_jbox *d = make_newobj(p, "nowhere.object 1 2", 220, 140);  // a placeholder
    ASSERT_TRUE(a && b && c && d);
    connect(p, a, 0, b, 0);
    connect(p, a, 1, c, 1);
    connect(p, b, 0, c, 0);
    connect(p, c, 0, d, 0);
    object_attr_setsym(p, gensym("title"), gensym("trip"));

    t_dictionary *first = written(p);
    object *again = built_from(first);
    // The placeholder for "nowhere.object" counts as a box like the other three.
    EXPECT_EQ(jpatcher_get_count(again), 4);
    t_dictionary *second = written(again);
    // The cords were made as a-b, a-c, b-c, c-d, so the first document lists c-d, b-c, a-c, a-b.
    // Loading makes them in that order, which leaves a-b newest, and the second document lists
    // them the other way round until it is reversed here.
    reverse_lines(second);  // cords are linked newest first
    EXPECT_EQ(json_of(second), json_of(first));
}

// The excerpts a document brings are written back unchanged, in their order;
// a patcher without any writes no "excerpts".
TEST_F(Roundtrip, ExcerptsComeBackThroughALoadAndASave) {
    EXPECT_FALSE(dictionary_hasentry(sub(written(keep(make_patcher())), "patcher"), gensym("excerpts")));

    t_dictionary *document = doc(R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [10, 10, 60, 22]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [10, 50, 60, 22]}}],
        "lines": [], "excerpts": [
        {"name": "intro", "rect": [0, 0, 200, 100], "boxes": ["obj-1", "obj-2"]},
        {"name": "outro", "locked": 1}]}})");
    object *p = built_from(document);
    t_dictionary *saved = sub(written(p), "patcher");
    long ac = 0, expected_count = 0;
    atom *av = nullptr, *expected = nullptr;
    ASSERT_EQ(dictionary_getatoms(saved, gensym("excerpts"), &ac, &av), 0);
    ASSERT_EQ(dictionary_getatoms(sub(document, "patcher"), gensym("excerpts"), &expected_count, &expected), 0);
    ASSERT_EQ(ac, 2);
    ASSERT_EQ(expected_count, 2);
    for (long i = 0; i < 2; ++i) {
        auto *excerpt = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        // Source and saved excerpts are compared as JSON text, which checks their contents and key
        // order without requiring the same dictionary objects. The second entry has no "rect" or
        // "boxes", so this also shows that nothing is filled in.
        EXPECT_EQ(json_of(excerpt), json_of(reinterpret_cast<t_dictionary *>(atom_getobj(expected + i)))) << i;
    }
    object *again = built_from(written(p));
    // The index counts from zero: with two excerpts, 1 is the last one and 2 is past the end and
    // gives null.
    ASSERT_NE(jpatcher_getexcerpt(again, 1), nullptr);
    EXPECT_EQ(jpatcher_getexcerpt(again, 2), nullptr);
}

// Entries come back unchanged (the box groups as the groups read from
// them, the dependencies and toolbar changes as the lists read from them);
// a patcher that had none writes none.
TEST_F(Roundtrip, BoxGroupsDependenciesAndToolbarChangesComeBackUnchanged) {
    const char *keys[] = {"boxgroups", "dependencies", "toolbaradditions", "toolbarexclusions"};
    t_dictionary *plain = sub(written(keep(make_patcher())), "patcher");
    for (const char *key : keys) EXPECT_FALSE(dictionary_hasentry(plain, gensym(key))) << key;

    t_dictionary *document = doc(R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [10, 10, 60, 22]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [10, 50, 60, 22]}}],
        "lines": [],
        "boxgroups": [{"boxes": ["obj-1", "obj-2"]}],
        "dependencies": [{"name": "lib.js", "type": "TEXT"}],
        "toolbaradditions": ["grid"], "toolbarexclusions": ["lock", "presentation"]}})");
    object *p = built_from(document);
    t_dictionary *saved = sub(written(p), "patcher");
    for (const char *key : keys) {
        SCOPED_TRACE(key);
        t_dictionary *one = dictionary_new(), *other = dictionary_new();
        // The list of names ends with a null pointer, which is how dictionary_copyentries knows
        // where to stop.
        symbol *names[] = {gensym(key), nullptr};
        dictionary_copyentries(saved, one, names);
        dictionary_copyentries(sub(document, "patcher"), other, names);
        // Needed beside the JSON comparison: if both dictionaries lacked the key, the two empty
        // copies would compare equal.
        EXPECT_TRUE(dictionary_hasentry(one, gensym(key)));
        EXPECT_EQ(json_of(one), json_of(other));
        object_free(one);
        object_free(other);
    }
    // Saved twice, built again: still there.
    t_dictionary *again = sub(written(built_from(written(p))), "patcher");
    for (const char *key : keys) EXPECT_TRUE(dictionary_hasentry(again, gensym(key))) << key;
}

TEST_F(Roundtrip, AnUnknownClassIsKeptAsAPlaceholderAndSavedAsItCame) {
    object *p = built_from(doc(R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "qorclass": "nowhere.knob",
        "patching_position": [40, 60], "knobshape": 3, "arguments": [1, 2]}}], "lines": []}})"));
    ASSERT_EQ(jpatcher_get_count(p), 1);
    auto *box = reinterpret_cast<t_jbox *>(jpatcher_getnthobject(p, 0));
    // The position comes from "patching_position". The document gives no size, so the width of 100
    // and height of 20 below are what the placeholder falls back on.
    EXPECT_EQ(box->b_patching_rect.x, 40);
    EXPECT_EQ(box->b_patching_rect.y, 60);
    EXPECT_EQ(box->b_patching_rect.width, 100);
    EXPECT_EQ(box->b_patching_rect.height, 20);
    EXPECT_TRUE(heard.heard("nowhere.knob: no such object"));

    t_dictionary *saved = dictionary_new();
    docs.push_back(saved);
    // The box writes itself straight into this dictionary, so its keys are at the top level,
    // without the "patcher" and "box" wrappers.
    call(&box->b_ob, "appendtodictionary", saved);
    symbol *cls = nullptr;
    EXPECT_EQ(dictionary_getsym(saved, gensym("qorclass"), &cls), 0);
    // Symbols can be compared by pointer because gensym returns the same symbol for the same name.
    EXPECT_EQ(cls, gensym("nowhere.knob"));
    t_atom_long size = 0;
    EXPECT_EQ(dictionary_getlong(saved, gensym("knobshape"), &size), 0);
    EXPECT_EQ(size, 3);
    // Unlike "knobshape", the "arguments" entry of the loaded box is not written back.
    EXPECT_FALSE(dictionary_hasentry(saved, gensym("arguments")));
}

TEST_F(Roundtrip, ACordFromAHighOutletGrowsAPlaceholderObjectBox) {
    object *p = built_from(doc(R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "nowhere.object 1 2", "patching_rect": [0, 0, 80, 22]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "pt.pass", "patching_rect": [0, 60, 80, 22]}}],
        "lines": [{"patchline": {"source": ["obj-1", 3], "destination": ["obj-2", 0]}}]}})"));
    auto *holder = jpatcher_getboxfromid(p, gensym("obj-1"));
    ASSERT_NE(holder, nullptr);
    // Outlets count from zero, so a cord from outlet 3 needs 3 + 1 = 4 of them.
    EXPECT_EQ(object_attr_getlong(holder, gensym("numoutlets")), 4);
    ASSERT_NE(jpatcher_get_firstline(p), nullptr) << "the cord is made";
    // A placeholder takes any message without a word.
    const size_t errors = error_texts(heard).size();
    object *held = jbox_getobject(holder);
    ASSERT_NE(held, nullptr);
    atom x;
    atom_setlong(&x, 1);
    object_method_typed(held, gensym("whatever"), 1, &x, nullptr);
    object_method_typed(held, gensym("int"), 1, &x, nullptr);
    EXPECT_EQ(error_texts(heard).size(), errors);
}

}  // namespace
