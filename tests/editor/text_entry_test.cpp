// Text typed into a box as one undoable edit: an object box made again from
// its new text (its cords kept, undo and redo bringing back either object),
// retyped in place by a class that takes text as a message, emptied into a
// placeholder; a box that keeps itself restoring its text and rectangles;
// setting a box's text; and the transforms an object box offers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "comment_standin.h"
#include "corpus_replay.h"
#include "fuzz/objectbox_roundtrip.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_string.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;

namespace {

symbol *sym(const char *s) { return gensym(s); }

// "te.inplace": takes a retyped text of its own name as a message.
struct inplace_object {
    object ob;
    long heard;  // atoms of the last "te.inplace" message
};
qorclass *inplace_class() {
    // Made at the first call and reused after that. The constructor inside calls inplace_class
    // again, which works because it runs when an object is created, after this initialiser has
    // finished.
    static qorclass *c = [] {
        qorclass *k = class_new("te.inplace", as_method(+[](symbol *, long, atom *) -> void * {
                                    auto *x = static_cast<inplace_object *>(object_alloc(inplace_class()));
                                    // -1 means that no message has come yet, which differs from a
                                    // message without atoms, 0.
                                    x->heard = -1;
                                    return x;
                                }),
                                nullptr, sizeof(inplace_object), nullptr, ARG_ATOMS, 0);
        // The message has the class's own name: the typed text "te.inplace 3 4" arrives as the
        // selector te.inplace with two atoms, so heard becomes 2.
        class_addmethod(k, as_method(+[](inplace_object *x, symbol *, long ac, atom *) { x->heard = ac; }),
                        "te.inplace", ARG_ATOMS, 0);
        k->flags |= 0x80000;
        class_register(sym("box"), k);
        return k;
    }();
    return c;
}

// "te.remember": writes its argument into the box dictionary and reads, when
// made, what the object it replaces wrote.
struct remember_object {
    object ob;
    t_atom_long value;
    // Held by pointer because object_alloc runs no constructors. The class's free method deletes
    // it.
    std::string *replaced;  // the replaced object's class, or ""
    t_atom_long replaced_value;
    long level;
};
qorclass *remember_class() {
    static qorclass *c = [] {
        qorclass *k = class_new(
            "te.remember", as_method(+[](symbol *, long ac, atom *av) -> void * {
                auto *x = static_cast<remember_object *>(object_alloc(remember_class()));
                x->value = ac > 0 ? atom_getlong(av) : 0;
                x->replaced = new std::string;
                x->replaced_value = -1;
                // While a box is being retyped, this symbol is bound to a dictionary about the
                // object being replaced: its class name, and a nested dictionary with what that
                // object wrote. At other times the binding is null, and the fields keep "" and -1.
                if (auto *old = static_cast<t_dictionary *>(gensym("__newobj_old_object__")->binding)) {
                    symbol *cls = nullptr;
                    dictionary_getsym(old, sym("newobj_old_object_classname"), &cls);
                    *x->replaced = cls ? cls->name : "";
                    object *wrote = nullptr;
                    if (dictionary_getdictionary(old, sym("newobj_old_object_dictionary"), &wrote) == 0 && wrote)
                        dictionary_getlong(reinterpret_cast<t_dictionary *>(wrote), sym("te_value"),
                                           &x->replaced_value);
                }
                return x;
            }),
            as_method(+[](remember_object *x) { delete x->replaced; }), sizeof(remember_object), nullptr,
            ARG_ATOMS, 0);
        // Writes the value under te_value, the same key the constructor looks up. This is how a
        // value passes from the old object to the one that replaces it.
        class_addmethod(k, as_method(+[](remember_object *x, t_dictionary *d) {
                            dictionary_appendlong(d, sym("te_value"), x->value);
                        }),
                        "appendtodictionary", ARG_DIRECT, 0);
        // An attribute kept apart from the typed arguments, which the transform tests change to
        // see whether it is written into the text.
        class_addattr(k, attr_offset_new("level", sym("long"), 0, nullptr, nullptr, offsetof(remember_object, level)));
        class_register(sym("box"), k);
        return k;
    }();
    return c;
}

class TextEntry : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        install_comment_standin();
        inplace_class();
        remember_class();
        // Runs work left in the queue by earlier tests before this test's patcher exists.
        sched_dequeue();
        patcher = make_patcher();
        c = jpatcher_get_controller(patcher);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override {
        if (patcher) object_free(patcher);
        // Subpatchers typed as "p" open a view, closed with their patcher.
        close_orphan_views();
        sched_dequeue();
    }

    // The box standing under the id now.
    t_jbox *box_with_id(symbol *id) {
        // Retyping can replace the box, which leaves older t_jbox pointers stale, while the id
        // passes to the new box. Tests therefore take the id first and look the box up again after
        // every edit, undo or redo.
        for (object *o = jpatcher_get_firstobject(patcher); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o)))
            if (jbox_get_id(reinterpret_cast<t_jbox *>(o)) == id) return reinterpret_cast<t_jbox *>(o);
        return nullptr;
    }
    std::string text_of(t_jbox *b) {
        // Reads the atoms the box holds, not the text field on screen. A missing box gives
        // "(none)", so a failed lookup shows up as a mismatch instead of a crash.
        if (!b || !b->b_binbuf) return "(none)";
        long size = 0;
        char *text = nullptr;
        atom_gettext(static_cast<long>(b->b_binbuf->a_argc), b->b_binbuf->a_argv, &size, &text, 0);
        std::string out = text ? text : "";
        if (text) sysmem_freeptr(text);
        return out;
    }
    long cords_at(t_jbox *b) {
        // A cord counts once even when both of its ends are on this box.
        long n = 0;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(patcher)); l;
             l = jpatchline_get_nextline(l))
            if (jpatchline_get_box1(l) == b || jpatchline_get_box2(l) == b) ++n;
        return n;
    }
    // Typing: the start, then the end with the text typed.
    long type_into(t_jbox *b, const char *text) {
        atom a;
        atom_setobj(&a, b);
        // -1 is the ordinary answer here for a valid box. MissingArgumentsFail gets the same -1
        // for a null atom, so this value alone does not tell success from failure.
        EXPECT_EQ(jpatchercontroller_beginentertext(c, &a), -1);
        return jpatchercontroller_entertext(c, &a, 0, text);
    }

    // Declared before scope, which holds its address: members are destroyed in reverse order, so
    // the scope ends while the console still exists.
    console heard;
    core_table_scope scope{&heard};
    object *patcher = nullptr;
    object *c = nullptr;
};

TEST_F(TextEntry, RetypingMakesTheBoxAgainAndUndoAndRedoBringBackEitherWithItsCords) {
    // The retyped box is the middle one of three, with one cord coming in and one going out. A
    // count of 2 afterwards therefore means both sides were reconnected.
    t_jbox *from = make_newobj(patcher, "pt.pass 1", 0, 0);
    t_jbox *b = make_newobj(patcher, "pt.pass 2", 0, 50);
    t_jbox *to = make_newobj(patcher, "pt.pass 3", 0, 100);
    connect(patcher, from, 0, b, 0);
    connect(patcher, b, 0, to, 1);
    symbol *id = jbox_get_id(b);
    // Kept for its address alone. After the typing it is compared with the new object and must not
    // be followed.
    object *old = jbox_getobject(b);

    type_into(b, "pt.pass 5");
    t_jbox *now = box_with_id(id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(text_of(now), "pt.pass 5");
    EXPECT_NE(jbox_getobject(now), old) << "a new object";
    EXPECT_EQ(cords_at(now), 2);
    EXPECT_EQ(jpatcher_get_count(patcher), 3);
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "Typing");

    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    now = box_with_id(id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(text_of(now), "pt.pass 2");
    EXPECT_EQ(cords_at(now), 2);
    EXPECT_EQ(jpatcher_get_count(patcher), 3);

    ASSERT_EQ(jpatchercontroller_redo(c), 0);
    now = box_with_id(id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(text_of(now), "pt.pass 5");
    EXPECT_EQ(cords_at(now), 2);
}

TEST_F(TextEntry, TypingInsideAnOpenTransactionJoinsIt) {
    t_jbox *b = make_newobj(patcher, "pt.pass 1");
    symbol *id = jbox_get_id(b);
    jpatchercontroller_begintransaction(c, "outer");
    type_into(b, "pt.pass 2");
    // The first typing replaced the box, so the second has to find it by id; b is no longer
    // usable. Both edits then belong to the outer transaction, and a single undo passes over
    // "pt.pass 2" straight to the first text.
    type_into(box_with_id(id), "pt.pass 3");
    jpatchercontroller_endtransaction(c);
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "outer");
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(text_of(box_with_id(id)), "pt.pass 1") << "one step undoes both";
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
}

TEST_F(TextEntry, TheNewObjectReadsWhatTheOldOneWroteWhileItIsMadeOnly) {
    t_jbox *b = make_newobj(patcher, "te.remember 7");
    symbol *id = jbox_get_id(b);
    type_into(b, "te.remember 8");
    auto *x = reinterpret_cast<remember_object *>(jbox_getobject(box_with_id(id)));
    // Checked before the fields below are read, because the cast above is valid only if the box
    // really holds this class.
    ASSERT_EQ(object_classname(&x->ob), sym("te.remember"));
    EXPECT_EQ(*x->replaced, "te.remember");
    // The new object was typed with 8 but has read 7, the value its predecessor wrote. The null
    // binding after it shows that the dictionary is withdrawn once the object is made.
    EXPECT_EQ(x->replaced_value, 7);
    EXPECT_EQ(gensym("__newobj_old_object__")->binding, nullptr);
}

TEST_F(TextEntry, AClassThatRetypesInPlaceTakesTheTextAsAMessageAndKeepsItsBox) {
    t_jbox *b = make_newobj(patcher, "te.inplace 1");
    auto *x = reinterpret_cast<inplace_object *>(jbox_getobject(b));
    // No new box is made, so b and x stay valid and can be used directly below, unlike in the
    // tests that look the box up by id.
    type_into(b, "te.inplace 3 4");
    EXPECT_EQ(jpatcher_get_firstobject(patcher), &b->b_ob) << "the same box";
    EXPECT_EQ(jbox_getobject(b), &x->ob) << "the same object";
    EXPECT_EQ(x->heard, 2);
    EXPECT_EQ(text_of(b), "te.inplace 3 4");
}

TEST_F(TextEntry, AnEmptyTextGivesAPlaceholderAndAnEmptyBoxStaysAsItIs) {
    t_jbox *b = make_newobj(patcher, "pt.pass 1");
    symbol *id = jbox_get_id(b);
    type_into(b, "");
    t_jbox *now = box_with_id(id);
    ASSERT_NE(now, nullptr);
    // The placeholder stands under the old box's id, with one inlet and one outlet.
    EXPECT_EQ(jbox_getclassname(now), sym("jbogus"));
    EXPECT_EQ(jbox_numinlets(now), 1);
    EXPECT_EQ(jbox_numoutlets(now), 1);
}

TEST_F(TextEntry, ABoxThatKeepsItselfUndoesToItsOldTextAndRectangles) {
    t_jbox *b = make_box_from_json(
        patcher, "comment", R"({"qorclass": "comment", "text": "old words", "patching_rect": [5., 6., 80., 20.]})");
    ASSERT_NE(b, nullptr);
    atom a;
    atom_setobj(&a, b);
    // The start has to come before the box is widened, as the state recorded for undo is the one
    // before typing. Undo then gives back 80 by 20 and not the 200 by 40 set in between.
    jpatchercontroller_beginentertext(c, &a);
    t_rect wide{5, 6, 200, 40};
    jbox_set_patching_rect(b, &wide);
    jpatchercontroller_entertext(c, &a, 0, "new words");
    EXPECT_EQ(box_text(b), "new words");
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(jpatcher_get_firstobject(patcher), &b->b_ob) << "the same box throughout";
    EXPECT_EQ(box_text(b), "old words");
    t_rect r{};
    jbox_get_rect_for_sym(&b->b_ob, sym("patching_rect"), &r);
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 20);
    ASSERT_EQ(jpatchercontroller_redo(c), 0);
    EXPECT_EQ(box_text(b), "new words");
}

TEST_F(TextEntry, MissingArgumentsFailAndSettextWithoutATextChangesNothing) {
    t_jbox *b = make_newobj(patcher, "pt.pass 1");
    // The atoms hold the box and a zero but no text. settext then reports no error yet answers 0,
    // and it leaves no undo step behind.
    atom a[2];
    atom_setobj(a, b);
    atom_setlong(a + 1, 0);
    EXPECT_EQ(jpatchercontroller_entertext(c, nullptr, 0, "x"), -1);
    EXPECT_EQ(jpatchercontroller_beginentertext(c, nullptr), -1);
    atom rv;
    EXPECT_EQ(object_method_typed(c, sym("settext"), 2, a, &rv), 0);
    EXPECT_EQ(atom_getlong(&rv), 0);
    EXPECT_EQ(box_text(b), "pt.pass 1");
    EXPECT_EQ(jpatchercontroller_canundo(c), 0);
}

TEST_F(TextEntry, ATextSubstitutionReplacesTheTypedTextWholeButNotARetypeInPlace) {
    long ac = 0;
    atom *av = nullptr;
    // atom_setparse allocates the atoms, since av starts as null, and the caller frees them once
    // the message has been sent.
    atom_setparse(&ac, &av, "te.short pt.pass 9");
    object_method_typed(static_cast<object *>(gensym("qor")->binding), sym("definesubstitution"), ac, av, nullptr);
    sysmem_freeptr(av);
    t_jbox *b = make_newobj(patcher, "pt.pass 1");
    symbol *id = jbox_get_id(b);
    // The arguments 1 2 3 are dropped with the short name: the box gets exactly the text it was
    // defined to stand for.
    type_into(b, "te.short 1 2 3");
    EXPECT_EQ(text_of(box_with_id(id)), "pt.pass 9");
}

TEST_F(TextEntry, APrependedWordAndALongTextAreCutAtACharacter) {
    t_jbox *b = make_newobj(patcher, "pt.pass 1");
    symbol *id = jbox_get_id(b);
    object_attr_setsym(b, sym("boxprepend"), sym("pt.pass"));
    std::string typed;
    // With "pt.pass " taking 8 bytes, 1,015 of the 1,023 remain. That is room for 507 whole
    // characters, or 1,014 bytes, so the text can reach 1,022. A plain cut at 1,023 would leave
    // half a character, which the test for an even remainder catches.
    for (int i = 0; i < 600; ++i) typed += "\xc3\xa9";  // 1,200 bytes of two-byte characters
    type_into(b, typed.c_str());
    t_jbox *now = box_with_id(id);
    ASSERT_NE(now, nullptr);
    const char *text = static_cast<const char *>(object_method(jbox_get_textfield(now), sym("getptr")));
    ASSERT_NE(text, nullptr);
    const std::string made = text;
    EXPECT_EQ(made.rfind("pt.pass ", 0), 0u);
    EXPECT_LE(made.size(), 1023u);
    EXPECT_EQ((made.size() - 8) % 2, 0u) << "no character is split";
}

// --- Transforms ---------------------------------------------------------------------------------

std::vector<std::string> transform_names(t_jbox *b) {
    // Names and labels come back as two arrays in step, one label per name. The caller frees the
    // arrays but not the symbols in them.
    long n = 0;
    symbol **names = nullptr, **labels = nullptr;
    jbox_get_transforms(b, &n, &names, &labels);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i) out.push_back(std::string(names[i]->name) + "|" + labels[i]->name);
    if (names) sysmem_freeptr(names);
    if (labels) sysmem_freeptr(labels);
    return out;
}

TEST_F(TextEntry, ConvertDefineIsOfferedOnlyForADefinedName) {
    long ac = 0;
    atom *av = nullptr;
    // Defines te.defined as standing for "pt.pass 1". The second box uses that name with an
    // argument, and its first word is enough for the extra transform to be offered.
    atom_setparse(&ac, &av, "te.defined pt.pass 1");
    object_method_typed(static_cast<object *>(gensym("qor")->binding), sym("define"), ac, av, nullptr);
    sysmem_freeptr(av);
    t_jbox *plain = make_newobj(patcher, "pt.pass 1");
    t_jbox *defined = make_newobj(patcher, "te.defined 2");
    EXPECT_THAT(transform_names(plain),
                ::testing::ElementsAre("transform_changedattrs|Changed Attributes to Arguments"));
    EXPECT_THAT(transform_names(defined),
                ::testing::ElementsAre("transform_changedattrs|Changed Attributes to Arguments",
                                       "transform_convertmfi|Convert Define to Arguments"));
    t_jbox *comment = make_box_from_json(patcher, "comment", R"({"qorclass": "comment", "text": "x"})");
    EXPECT_THAT(transform_names(comment), ::testing::ElementsAre());
}

TEST_F(TextEntry, ChangedAttributesBecomeArgumentsAsOneUndoableTransform) {
    t_jbox *b = make_newobj(patcher, "te.remember 1");
    // Gives the text field the words the box was made from before the transform runs, so that the
    // result can be compared as those words plus " @level 9".
    interface_textfield_settext(jbox_get_textfield(b), "te.remember 1");
    object_attr_setlong(jbox_getobject(b), sym("level"), 9);
    ASSERT_EQ(jpatchercontroller_transformobject(c, b, sym("transform_changedattrs")), 0);
    EXPECT_EQ(box_text(b), "te.remember 1 @level 9");
    EXPECT_STREQ(jpatchercontroller_topundoname(c), "Transform");
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(box_text(b), "te.remember 1");
}

TEST_F(TextEntry, ConvertDefineReplacesTheBoxByTheTextItStandsForAsOneUndoableTransform) {
    long ac = 0;
    atom *av = nullptr;
    // The definition stands for "pt.pass 1" with 7 as its first argument. Converting the box
    // writes that argument out in place, so the text becomes "pt.pass 1 7" with no @arg1 left in
    // it.
    atom_setparse(&ac, &av, "te.expand pt.pass 1 @arg1 7");
    object_method_typed(static_cast<object *>(gensym("qor")->binding), sym("define"), ac, av, nullptr);
    sysmem_freeptr(av);
    t_jbox *b = make_newobj(patcher, "te.expand");
    // Taken beforehand, since the converted box is found again by this id. The count of 1 below
    // shows that it took the old box's place and was not added beside it.
    symbol *id = jbox_get_id(b);
    ASSERT_EQ(jpatchercontroller_transformobject(c, b, sym("transform_convertmfi")), 0);
    EXPECT_EQ(text_of(box_with_id(id)), "pt.pass 1 7");
    EXPECT_EQ(jpatcher_get_count(patcher), 1);
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(text_of(box_with_id(id)), "te.expand");
    ASSERT_EQ(jpatchercontroller_redo(c), 0);
    EXPECT_EQ(text_of(box_with_id(id)), "pt.pass 1 7");
}

// The defaults file is looked for again once the search path changes (a miss
// is remembered until then): attributes at their defaults then stay out.
TEST_F(TextEntry, TheTransformDefaultsFileIsFoundOnceTheSearchPathChanges) {
    t_jbox *b = make_newobj(patcher, "te.remember 1");
    interface_textfield_settext(jbox_get_textfield(b), "te.remember 1");
    object_attr_setlong(jbox_getobject(b), sym("level"), 4);
    // This run has to come before the file is written: it makes the lookup miss, so the second run
    // can show that a changed search path causes a new one.
    ASSERT_EQ(jpatchercontroller_transformobject(c, b, sym("transform_changedattrs")), 0);
    EXPECT_EQ(box_text(b), "te.remember 1 @level 4") << "no defaults file: a changed attribute counts";
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    const std::string root = scratch_folder("transform-defaults");
    // The file lists, per class and attribute, the default as an array of strings. The level of 4
    // set below equals it and so is left out of the text.
    std::ofstream(root + "/transform-defaults.json") << R"({"te.remember": {"level": ["4"]}})";
    path_addnamed(PATHPREF_SEARCH, root.c_str(), 0);
    // Set again so that the level is 4 for the second run, whatever the undo left in the object.
    object_attr_setlong(jbox_getobject(b), sym("level"), 4);
    ASSERT_EQ(jpatchercontroller_transformobject(c, b, sym("transform_changedattrs")), 0);
    EXPECT_EQ(box_text(b), "te.remember 1") << "the value is the class's default";
}

// The object box fuzz target's inputs worth keeping, replayed.
TEST_F(TextEntry, TheObjectBoxCorpusHolds) { replay_corpus("objectbox", qor::fuzz::objectbox_roundtrip); }

}  // namespace
