// The object box: what its text makes (an object, a subpatcher, or a
// placeholder that keeps the text), the name the console gives it, what it
// saves for its object, the legacy box that takes the object made before it,
// completing its cords, and a loaded patch that computes and prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"

using namespace qor::test;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

symbol *S(const char *s) { return gensym(s); }

// "ob.keeper": an object that keeps state beyond its box. It is made with a
// number, saves itself as the message that makes it again ("save"), adds a
// message to itself through "#B" ("save2") and an entry of its own to the box
// dictionary, and has a saved attribute `level` and unsaved `scratch` and
// `mode` (which a test freezes).
struct keeper {
    object ob;
    t_atom_long made_with;
    t_atom_long level;
    t_atom_long scratch;
    t_atom_long mode;
};

t_atom_long g_restored = -1;  // what "#B restored n" last told the keeper

void keeper_save(keeper *x, t_binbuf *b) {
    atom a[3];
    atom_setsym(a, S("#N"));
    atom_setsym(a + 1, S("ob.keeper"));
    atom_setlong(a + 2, x->made_with);
    binbuf_insert(b, nullptr, 3, a);
}
void keeper_save2(keeper *x, t_binbuf *b) {
    atom a[3];
    atom_setsym(a, S("#B"));
    atom_setsym(a + 1, S("restored"));
    atom_setlong(a + 2, x->made_with * 10);
    binbuf_insert(b, nullptr, 3, a);
}
void keeper_appendtodictionary(keeper *x, t_dictionary *d) {
    dictionary_appendlong(d, S("keeper_state"), x->made_with);
}
void keeper_restored(object *, t_atom_long n) { g_restored = n; }
t_atom_long g_log_heard = -1;  // what "ob.keeper.log restored n" last said
void log_restored(object *, t_atom_long n) { g_log_heard = n; }
void *keeper_new(symbol *, long argc, atom *argv);

qorclass *keeper_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ob.keeper", as_method(keeper_new), nullptr, sizeof(keeper), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(keeper_save), "save", ARG_DIRECT, 0);
        class_addmethod(k, as_method(keeper_save2), "save2", ARG_DIRECT, 0);
        class_addmethod(k, as_method(keeper_appendtodictionary), "appendtodictionary", ARG_DIRECT, 0);
        class_addmethod(k, as_method(keeper_restored), "restored", ARG_LONG, 0);
        class_addattr(k, attr_offset_new("level", S("long"), 0, nullptr, nullptr, offsetof(keeper, level)));
        class_attr_addattr_parse(k, "level", "save", S("long"), 0, "1");
        class_addattr(k, attr_offset_new("scratch", S("long"), 0, nullptr, nullptr, offsetof(keeper, scratch)));
        class_addattr(k, attr_offset_new("mode", S("long"), 0, nullptr, nullptr, offsetof(keeper, mode)));
        class_register(S("box"), k);
        // The receiver of the "save2" message.
        qorclass *log = class_new("ob.keeper.log", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(log, as_method(log_restored), "restored", ARG_LONG, 0);
        class_register(S("nobox"), log);
        S("ob.keeper.log")->binding = object_alloc(log);
        return k;
    }();
    return c;
}

void *keeper_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<keeper *>(object_alloc(keeper_class()));
    x->made_with = argc > 0 ? atom_getlong(argv) : 0;
    return x;
}

// "ob.ui": an interface class, which an object box never holds. Counts the
// boxes it makes.
int g_ui_made = 0;
void *ui_new(symbol *, long argc, atom *argv);
qorclass *ui_class() {
    static qorclass *c = [] {
        qorclass *k =
            class_new("ob.ui", as_method(ui_new), as_method(jbox_free), sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *ui_new(symbol *, long argc, atom *argv) {
    ++g_ui_made;
    return self_box_new(ui_class(), 0, argc, argv);
}

// "ob.loose": an interface object made without a box, by "ob.loosemaker",
// whose name names no interface class. Counts what it makes.
int g_loose_made = 0;
qorclass *loose_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ob.loose", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_set_ui(k);
        class_register(S("nobox"), k);
        qorclass *maker = class_new("ob.loosemaker", as_method(+[](symbol *, long, atom *) -> void * {
                                        ++g_loose_made;
                                        return object_alloc(loose_class());
                                    }),
                                    nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_register(S("box"), maker);
        return k;
    }();
    return c;
}

// A message of the application's receiver, as a start-up file sends it.
void tell_qor(const char *selector, const char *text) {
    long ac = 0;
    atom *av = nullptr;
    atom_setparse(&ac, &av, text);
    object_method_typed(static_cast<object *>(S("qor")->binding), S(selector), ac, av, nullptr);
    if (av) sysmem_freeptr(av);
}

// The atoms of text after the box's substitutions, as text.
std::string substituted(t_jbox *b, long marker = 0) {
    t_atombuf *text = b->b_binbuf, *result = nullptr;
    object_method(b, S("substitute"), text, &result, reinterpret_cast<void *>(marker));
    if (!result) return "(none)";
    long size = 0;
    char *out = nullptr;
    atom_gettext(static_cast<long>(result->a_argc), result->a_argv, &size, &out, 0);
    std::string s = out ? out : "";
    if (out) sysmem_freeptr(out);
    if (result != text) atombuf_free(result);
    return s;
}

std::string text_of(t_jbox *b) {
    long size = 0;
    char *text = nullptr;
    atom_gettext(static_cast<long>(b->b_binbuf->a_argc), b->b_binbuf->a_argv, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

symbol *name_of(object *patcher) { return object_attr_getsym(patcher, S("name")); }

// The name the console shows for a box, as it asks for it.
std::string postname_of(t_jbox *b) {
    auto *s = static_cast<symbol *>(object_method(b, S("postname")));
    symbol *given = nullptr;
    object_method(b, S("postname"), &given);
    EXPECT_EQ(s, given);
    return s ? s->name : "(none)";
}

t_dictionary *sub(t_dictionary *d, const char *key) {
    object *o = nullptr;
    return dictionary_getdictionary(d, S(key), &o) == 0 ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

std::vector<std::string> keys_of(t_dictionary *d) {
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<std::string> v;
    for (long i = 0; i < n; ++i) v.push_back(keys[i]->name);
    if (keys) dictionary_freekeys(d, n, keys);
    return v;
}

class ObjectBox : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        keeper_class();
        ui_class();
        patcher = make_patcher();
    }
    void TearDown() override {
        for (object *p : patchers) object_free(p);
        object_free(patcher);
        for (t_dictionary *d : docs) object_free(d);
        gensym("#P")->binding = nullptr;
    }
    // The box dictionary the box writes, owned by the test.
    t_dictionary *saved(t_jbox *b) {
        t_dictionary *d = dictionary_new();
        docs.push_back(d);
        object_method(b, S("appendtodictionary"), d);
        return d;
    }
    // A box made from a box dictionary (which the test then owns), the way a
    // patcher document makes it.
    t_jbox *box_from(t_dictionary *d) {
        docs.push_back(d);
        dictionary_appendobject_flags(d, S("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
        atom a;
        atom_setobj(&a, d);
        auto *b = static_cast<t_jbox *>(object_new_typed(S("box"), S("newobj"), 1, &a));
        dictionary_chuckentry(d, S("#P"));
        return b;
    }
    object *load(const std::string &json) {
        object *p = lowload_jpatcher_frombuffer(json.c_str(), static_cast<long>(json.size()));
        if (p) patchers.push_back(p);
        return p;
    }

    console heard;
    core_table_scope scope{&heard};
    object *patcher = nullptr;
    std::vector<object *> patchers;
    std::vector<t_dictionary *> docs;
};

// --- What the text makes -----------------------------------------------------------------------

TEST_F(ObjectBox, TheTextMakesItsObjectOrAPlaceholderThatKeepsIt) {
    struct row {
        const char *box;       // the box dictionary's entries
        const char *holds;     // class of the held object
        bool failed;
        long inlets, outlets;
        const char *postname;
        const char *error;     // part of the one error posted, or "" for none
    };
    const row rows[] = {
        {R"("qorclass": "newobj", "text": "pt.pass 1")", "pt.pass", false, 2, 2, "pt.pass", ""},
        {R"("qorclass": "newobj", "text": "ob.nosuch 1 2")", "jbogus", true, 1, 1, "ob.nosuch",
         "ob.nosuch: No such object"},
        // Text read as an old document reads it, where "," and ";" separate messages.
        {R"("qorclass": "newex", "text": "pt.pass 1; pt.pass 2")", "jbogus", true, 1, 1, "pt.pass",
         "object box has comma or semicolon"},
        {R"("qorclass": "newex", "text": "pt.pass, 2")", "jbogus", true, 1, 1, "pt.pass",
         "object box has comma or semicolon"},
        // Nothing to evaluate: a placeholder, which is no failure.
        {R"("qorclass": "newobj", "text": "")", "jbogus", false, 1, 1, "jbogus", ""},
        {R"("qorclass": "newobj", "text": "pt.pass 1", "noeval": 1)", "jbogus", false, 1, 1, "jbogus", ""},
    };
    for (const row &r : rows) {
        const size_t before = heard.posts().size();
        t_jbox *b = make_box_from_json(patcher, "newobj", std::string("{") + r.box + "}");
        ASSERT_NE(b, nullptr) << r.box;
        EXPECT_EQ(jbox_getclassname(b)->name, std::string(r.holds)) << r.box;
        EXPECT_EQ(jbox_get_bogus(b) != 0, r.failed) << r.box;
        EXPECT_EQ(jbox_numinlets(b), r.inlets) << r.box;
        EXPECT_EQ(jbox_numoutlets(b), r.outlets) << r.box;
        EXPECT_EQ(postname_of(b), r.postname) << r.box;
        std::vector<std::string> errors;
        for (size_t i = before; i < heard.posts().size(); ++i)
            if (heard.posts()[i].kind == POST_ERROR) errors.push_back(heard.posts()[i].text);
        if (*r.error)
            EXPECT_THAT(errors, ElementsAre(HasSubstr(r.error))) << r.box;
        else
            EXPECT_THAT(errors, ElementsAre()) << r.box;
        EXPECT_EQ(jpatcher_get_count(patcher), 1) << r.box << ": nothing but the box is left in the patcher";
        object_free(b);
    }
}

TEST_F(ObjectBox, TheHeldObjectKnowsItsBoxAndPatcherAndTheBoxKeepsItsText) {
    t_jbox *b = newobject_fromboxtext(patcher, "pt.pass 1 two");
    ASSERT_NE(b, nullptr);
    object *o = jbox_getobject(b);
    object *named = nullptr;
    EXPECT_EQ(object_obex_lookup(o, S("#B"), &named), 0);
    EXPECT_EQ(named, &b->b_ob);
    EXPECT_EQ(object_obex_lookup(o, S("#P"), &named), 0);
    EXPECT_EQ(named, patcher);
    EXPECT_EQ(text_of(b), "pt.pass 1 two");
    EXPECT_EQ(std::string(object_classname(b)->name), "newobj");
    // A failed box is saved as it was typed.
    t_jbox *failed = make_newobj(patcher, "ob.nosuch 1 two");
    t_dictionary *d = saved(failed);
    const char *text = nullptr;
    ASSERT_EQ(dictionary_getstring(d, S("text"), &text), 0);
    EXPECT_STREQ(text, "ob.nosuch 1 two");
}

TEST_F(ObjectBox, OldDocumentsNameTheClassNewex) {
    t_jbox *b = make_box_from_json(patcher, "newex", R"({"qorclass": "newex", "text": "pt.pass"})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(object_classname(b)->name), "newobj");
    EXPECT_EQ(std::string(jbox_getclassname(b)->name), "pt.pass");
}

// The object maker reads the count of a box's atoms as a 16-bit number: a
// longer text is refused whole, never wrapped into a short one.
TEST_F(ObjectBox, ATextOfMoreThan32767AtomsIsRefusedNotCut) {
    struct row {
        const char *classname;
        long arguments;
        bool made;
    };
    for (const row &r : {row{"pt.pass", 32766, true}, row{"route", 32767, false}, row{"route", 32768, false}}) {
        std::string text = r.classname;
        for (long i = 0; i < r.arguments; ++i) text += " " + std::to_string(i);
        const size_t before = heard.posts().size();
        t_jbox *b = make_newobj(patcher, text);
        ASSERT_NE(b, nullptr) << r.arguments;
        if (r.made) {
            EXPECT_EQ(jbox_getclassname(b), S(r.classname)) << r.arguments;
            EXPECT_EQ(heard.posts().size(), before) << r.arguments;
        } else {
            EXPECT_EQ(jbox_getclassname(b), S("jbogus")) << r.arguments;
            EXPECT_EQ(jbox_get_bogus(b), 1) << r.arguments;
            EXPECT_EQ(jbox_numoutlets(b), 1) << r.arguments;
            ASSERT_EQ(heard.posts().size(), before + 1) << r.arguments;
            EXPECT_EQ(heard.posts()[before].kind, POST_ERROR);
            EXPECT_EQ(heard.posts()[before].text,
                      "object box text has " + std::to_string(r.arguments + 1) + " atoms, more than 32767");
            EXPECT_EQ(text_of(b), text) << "the text is kept whole";
        }
        object_free(b);
    }
}

// --- Subpatchers ---------------------------------------------------------------------------------

TEST_F(ObjectBox, PMakesANewSubpatcherThatTheBoxTextNames) {
    for (const char *word : {"p", "patcher"}) {
        t_jbox *b = make_newobj(patcher, std::string(word) + " inner");
        ASSERT_NE(b, nullptr);
        object *inner = jbox_getobject(b);
        ASSERT_EQ(object_classname(inner), S("jpatcher")) << word;
        EXPECT_EQ(jpatcher_get_box(inner), &b->b_ob);
        EXPECT_EQ(jpatcher_get_parentpatcher(inner), patcher);
        EXPECT_EQ(name_of(inner), S("inner"));
        EXPECT_EQ(jpatcher_get_count(inner), 0);
        object *view = jpatcher_get_firstview(inner);
        EXPECT_NE(view, nullptr) << "a new subpatcher opens";
        if (view) object_free(view);  // its window's, were there one
        // Written into the box dictionary, and built from it again.
        t_dictionary *d = saved(b);
        ASSERT_NE(sub(d, "patcher"), nullptr);
        t_jbox *again = box_from(dictionary_clone(d));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(object_classname(jbox_getobject(again)), S("jpatcher"));
        EXPECT_EQ(name_of(jbox_getobject(again)), S("inner"));
        EXPECT_EQ(jpatcher_get_firstview(jbox_getobject(again)), nullptr) << "a saved one opens as it was saved";
        object_free(again);
        object_free(b);
    }
}

TEST_F(ObjectBox, ASavedSubpatcherTakesItsParentsArgumentsAndNoFolder) {
    // A patcher's arguments begin with its instance number (its "#0").
    atom args[3];
    atom_setlong(args, 1234);
    atom_setlong(args + 1, 5);
    atom_setsym(args + 2, S("x"));
    object *parent = make_patcher();
    patchers.push_back(parent);
    object_addattr_atoms(parent, "arguments", S("atom"), 0, 3, args);
    t_dictionary *d = dictionary_fromjson(R"({"qorclass": "newobj", "text": "p inner",
        "patcher": {"vol": 7, "boxes": [{"box": {"qorclass": "newobj", "id": "obj-1", "text": "pt.pass #1 #2"}}]}})");
    docs.push_back(d);
    dictionary_appendobject_flags(d, S("#P"), parent, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    auto *b = static_cast<t_jbox *>(object_new_typed(S("box"), S("newobj"), 1, &a));
    dictionary_chuckentry(d, S("#P"));
    ASSERT_NE(b, nullptr);
    object *inner = jbox_getobject(b);
    ASSERT_EQ(object_classname(inner), S("jpatcher"));
    ASSERT_EQ(jpatcher_get_count(inner), 1);
    auto *held = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(inner));
    EXPECT_EQ(text_of(held), "pt.pass 5 x");
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(inner, S("arguments"), &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getlong(av + 1), 5);
    EXPECT_EQ(atom_getsym(av + 2), S("x"));
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_getlong(inner, S("vol")), 0) << "a subpatcher has no folder of its own";
    // What the box lent the build is gone from the document.
    EXPECT_FALSE(dictionary_hasentry(sub(d, "patcher"), S("arguments")));
    EXPECT_FALSE(dictionary_hasentry(sub(d, "patcher"), S("#B")));
}

// An old text patcher makes a subpatcher first, and the object box that
// follows holds it.
TEST_F(ObjectBox, ALegacyObjectBoxHoldsThePatcherMadeBeforeIt) {
    t_binbuf *text = binbuf_new();
    std::string lines = "#N vpatcher 10 59 610 459; #P newex 20 20 50 196617 pt.pass; #P pop;"
                        "#P newobj 30 40 60 196617 p legacy;";
    char *buf = lines.data();
    binbuf_text(text, &buf, static_cast<long>(lines.size()));
    EXPECT_EQ(jpatcher_pastefrombinbuf(patcher, text, 0), 0);
    freeobject(reinterpret_cast<object *>(text));
    ASSERT_EQ(jpatcher_get_count(patcher), 1);
    auto *b = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher));
    object *inner = jbox_getobject(b);
    ASSERT_EQ(object_classname(inner), S("jpatcher"));
    EXPECT_EQ(name_of(inner), S("legacy"));
    EXPECT_EQ(jpatcher_get_count(inner), 1);
    EXPECT_EQ(jbox_get_bogus(b), 0);
}

// A legacy object box line takes what was made just before it, but only an
// object of a box class that no box holds, or the subpatcher just ended:
// the newest object may be anything the kernel made last, and what another
// owner frees is never held (and freed again) by the box.
TEST_F(ObjectBox, ALegacyObjectBoxTakesOnlyAFreeObjectMadeBeforeIt) {
    struct row {
        const char *made_last;
        std::function<void(object *)> make;  // in the patcher the text goes into
        const char *before;                   // lines of the text before the box's
        const char *holds;
    };
    const row rows[] = {
        {"nothing but the patcher", [](object *) {}, "", "jbogus"},
        {"a box", [](object *q) { make_newobj(q, "pt.pass 2"); }, "", "jbogus"},
        {"a cord",
         [](object *q) { connect(q, make_newobj(q, "pt.pass", 0, 0), 0, make_newobj(q, "pt.pass", 0, 50), 0); }, "",
         "jbogus"},
        {"another patcher", [this](object *) { patchers.push_back(make_patcher()); }, "", "jbogus"},
        {"an object since freed", [](object *) { object_free(object_new_typed(S("box"), S("pt.pass"), 0, nullptr)); },
         "", "jbogus"},
        {"an object made by name", [](object *) {}, "#N pt.pass 5;", "pt.pass"},
    };
    for (const row &r : rows) {
        object *q = make_patcher();
        r.make(q);
        const long before = jpatcher_get_count(q);
        t_binbuf *text = binbuf_new();
        std::string lines = std::string(r.before) + "#P newobj 30 40 60 196617 pt.pass 1;";
        char *buf = lines.data();
        binbuf_text(text, &buf, static_cast<long>(lines.size()));
        jpatcher_pastefrombinbuf(q, text, 0);
        freeobject(reinterpret_cast<object *>(text));
        ASSERT_EQ(jpatcher_get_count(q), before + 1) << r.made_last;
        auto *b = reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(q));
        EXPECT_EQ(jbox_getclassname(b), S(r.holds)) << r.made_last;
        EXPECT_EQ(text_of(b), "pt.pass 1") << r.made_last;
        object_free(q);  // each object freed once
        gensym("#P")->binding = nullptr;
    }
}

// --- Saving ----------------------------------------------------------------------------------------

TEST_F(ObjectBox, SavingWritesWhatTheObjectKeepsAndLoadingRestoresIt) {
    t_jbox *b = make_newobj(patcher, "ob.keeper 7");
    ASSERT_NE(b, nullptr);
    auto *k = reinterpret_cast<keeper *>(jbox_getobject(b));
    k->level = 3;
    k->scratch = 9;
    k->mode = 4;
    ASSERT_EQ(object_attr_freeze(k, S("mode"), 1), 0);
    t_dictionary *d = saved(b);
    EXPECT_TRUE(dictionary_hasentry(d, S("save")));
    EXPECT_TRUE(dictionary_hasentry(d, S("save2")));
    t_atom_long state = 0;
    EXPECT_EQ(dictionary_getlong(d, S("keeper_state"), &state), 0);
    EXPECT_EQ(state, 7);
    ASSERT_NE(sub(d, "saved_object_attributes"), nullptr);
    EXPECT_THAT(keys_of(sub(d, "saved_object_attributes")), ElementsAre("level"));
    ASSERT_NE(sub(d, "frozen_object_attributes"), nullptr);
    EXPECT_THAT(keys_of(sub(d, "frozen_object_attributes")), ElementsAre("mode"));

    // Built again from what it saved: made by its "save" message, told its
    // "save2" message, given its saved attributes and its frozen ones.
    g_restored = -1;
    t_jbox *again = box_from(dictionary_clone(d));
    ASSERT_NE(again, nullptr);
    auto *k2 = reinterpret_cast<keeper *>(jbox_getobject(again));
    ASSERT_EQ(object_classname(&k2->ob), S("ob.keeper"));
    EXPECT_EQ(k2->made_with, 7);
    EXPECT_EQ(k2->level, 3);
    EXPECT_EQ(k2->scratch, 0);
    EXPECT_EQ(k2->mode, 4);
    EXPECT_TRUE(object_attr_frozen(k2, S("mode")));
    EXPECT_EQ(g_restored, 70);
}

TEST_F(ObjectBox, APlainObjectSavesNothingBeyondItsBox) {
    t_dictionary *d = saved(make_newobj(patcher, "pt.pass"));
    for (const char *key : {"save", "save2", "saved_object_attributes", "frozen_object_attributes",
                            "saved_attribute_attributes", "saved_newobj_attribute_attributes", "patcher"})
        EXPECT_FALSE(dictionary_hasentry(d, S(key))) << key;
}

// Colours not set on the box come from its style: the object background and
// the accent colour for the border bands; they are not saved. A colour set
// on the box is its own.
TEST_F(ObjectBox, ColoursNotSetOnTheBoxComeFromItsStyle) {
    t_jbox *plain = make_newobj(patcher, "pt.pass");
    struct row {
        const char *attribute, *style;
    };
    for (const row &r : {row{"bgcolor", "bgcolor"}, row{"color", "accentcolor"}}) {
        t_jrgba got{}, want{};
        object_attr_getjrgba(&plain->b_ob, S(r.attribute), &got);
        object_attr_getjrgba(patcher, S(r.style), &want);
        EXPECT_NEAR(got.red, want.red, 1e-6) << r.attribute;
        EXPECT_NEAR(got.green, want.green, 1e-6) << r.attribute;
        EXPECT_NEAR(got.blue, want.blue, 1e-6) << r.attribute;
    }
    t_dictionary *d = saved(plain);
    for (const char *key : {"bgcolor", "color", "textcolor"}) EXPECT_FALSE(dictionary_hasentry(d, S(key))) << key;
    t_jbox *own = make_box_from_json(patcher, "newobj", R"({"qorclass": "newobj", "text": "pt.pass",
        "bgcolor": [1.0, 1.0, 1.0, 1.0]})");
    t_jrgba got{};
    object_attr_getjrgba(&own->b_ob, S("bgcolor"), &got);
    EXPECT_EQ(got.red, 1.0);
    EXPECT_TRUE(dictionary_hasentry(saved(own), S("bgcolor")));
}

TEST_F(ObjectBox, ABoxWritesTheBorderColourAndJustificationOnlyWhenGivenThem) {
    t_jbox *given = make_box_from_json(patcher, "newobj", R"({"qorclass": "newobj", "text": "pt.pass",
        "color": [1.0, 0.0, 0.0, 1.0], "textjustification": 2})");
    t_dictionary *d = saved(given);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, S("color"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getfloat(av + 1), 0.0);
    t_atom_long justification = 0;
    EXPECT_EQ(dictionary_getlong(d, S("textjustification"), &justification), 0);
    EXPECT_EQ(justification, 2);
    t_dictionary *plain = saved(make_newobj(patcher, "pt.pass"));
    EXPECT_FALSE(dictionary_hasentry(plain, S("color")));
    EXPECT_FALSE(dictionary_hasentry(plain, S("textjustification")));
}

// --- Completing a cord ----------------------------------------------------------------------------

// A cord between two boxes is plugged in by "completeconnection", which
// refuses a cord already plugged in, one that lacks an end, and one naming an
// inlet its destination lacks (a placeholder grows the inlet instead).
TEST_F(ObjectBox, CompletingACordPlugsItInOrSaysWhyNot) {
    t_jbox *from = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *to = make_newobj(patcher, "pt.pass", 10, 100);
    t_jbox *failed = make_newobj(patcher, "ob.nosuch", 100, 100);
    // A cord with a source only: the view completes it with a box.
    const auto half_cord = [&] {
        atom a[3];
        atom_setobj(a, patcher);
        atom_setobj(a + 1, from);
        atom_setlong(a + 2, 0);
        return static_cast<t_jpatchline *>(object_new_typed(S("nobox"), S("jpatchline"), 3, a));
    };
    const auto complete = [](t_jpatchline *l, t_jbox *box, long n) {
        return reinterpret_cast<long>(object_method(l, S("completeconnection"), box, reinterpret_cast<void *>(n)));
    };
    struct row {
        const char *what;
        t_jbox *box;  // what completes the half cord (none: the cord as it is)
        long inlet;
        long result;
        bool connected;
        const char *error;  // the error posted, or ""
    };
    const row rows[] = {
        {"no destination", nullptr, 0, -1, false, "jpatchline_completeeconnection: not enough information."},
        {"inlet 1 of two", to, 1, 0, true, ""},
        {"inlet 5 of two", to, 5, -1, false, "patchcord inlet out of range: deleting patchcord"},
        {"inlet 5 of a placeholder", failed, 5, 0, true, ""},
    };
    for (const row &r : rows) {
        t_jpatchline *l = half_cord();
        ASSERT_NE(l, nullptr) << r.what;
        const size_t before = heard.posts().size();
        EXPECT_EQ(complete(l, r.box, r.inlet), r.result) << r.what;
        EXPECT_EQ(l->connected != 0, r.connected) << r.what;
        const auto posts = heard.posts();
        if (*r.error) {
            ASSERT_EQ(posts.size(), before + 1) << r.what;
            EXPECT_EQ(posts[before].text, r.error) << r.what;
            EXPECT_EQ(posts[before].kind, POST_ERROR) << r.what;
            // The inlet is the destination box's concern; the others name nothing.
            EXPECT_EQ(posts[before].source, r.result == -1 && r.box ? &r.box->b_ob : nullptr) << r.what;
        } else {
            EXPECT_EQ(posts.size(), before) << r.what;
        }
        if (r.connected) {
            EXPECT_EQ(l->box2, r.box);
            EXPECT_EQ(l->inletnum, r.inlet);
            // Plugged in once: a second completion is refused.
            EXPECT_EQ(complete(l, nullptr, 0), -1);
            EXPECT_EQ(heard.posts().back().text, "jpatchline_completeconnection: connection already completed.");
        }
        object_free(l);
    }
    EXPECT_EQ(jbox_numinlets(failed), 6) << "the placeholder grew to the inlet the cord named";
}

TEST_F(ObjectBox, ACordWithBothEndsIsCompletedWhenMadeAndCarriesMessages) {
    t_jbox *from = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *to = make_newobj(patcher, "pt.pass", 10, 100);
    t_jpatchline *l = connect(patcher, from, 0, to, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->connected, 1);
    object_method_parse(jbox_getobject(from), S("emit"), "4", nullptr);
    EXPECT_THAT(got_by(to), ElementsAre("in1 4"));
    // Onto an inlet the destination lacks, no cord is made.
    const size_t before = heard.posts().size();
    EXPECT_EQ(connect(patcher, from, 0, to, 2), nullptr);
    ASSERT_EQ(heard.posts().size(), before + 1);
    EXPECT_EQ(heard.posts()[before].text, "patchcord inlet out of range: deleting patchcord");
}

// --- A loaded patch runs ----------------------------------------------------------------------------

// The name and text of a console row as the console shows it.
std::string row_of(const console::post &p) {
    symbol *name = p.source ? static_cast<symbol *>(object_method(p.source, S("postname"))) : nullptr;
    return (name && *name->name ? std::string(name->name) + ": " : std::string()) + p.text;
}

TEST_F(ObjectBox, ALoadedChainComputesAndPrintsWhenLoaded) {
    const std::string json = R"({"patcher": {"fileversion": 1, "boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "loadbang", "patching_rect": [10, 10, 60, 22]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "int 5", "patching_rect": [10, 50, 60, 22]}},
        {"box": {"id": "obj-3", "qorclass": "newobj", "text": "+ 3", "patching_rect": [10, 90, 60, 22]}},
        {"box": {"id": "obj-4", "qorclass": "newobj", "text": "print out", "patching_rect": [10, 130, 60, 22]}}],
      "lines": [
        {"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
        {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}},
        {"patchline": {"source": ["obj-3", 0], "destination": ["obj-4", 0]}}]}})";
    object *p = load(json);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jpatcher_get_count(p), 4);
    std::vector<std::string> rows;
    for (const console::post &post : heard.posts()) rows.push_back(row_of(post));
    EXPECT_THAT(rows, ElementsAre("out: 8"));
}

}  // namespace

// --- Saved messages, interface classes, substitutions ------------------------------------------

TEST_F(ObjectBox, SavedTextMessagesOnlyThePatcherAndTheBoxsOwnObject) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("qorclass"), S("newobj"));
    dictionary_appendstring(d, S("text"), "ob.keeper 2");
    atom save2[7];
    atom_setsym(save2, S("ob.keeper.log"));
    atom_setsym(save2 + 1, S("restored"));
    atom_setlong(save2 + 2, 5);
    save2[3].type = ATOM_SEMI;
    save2[3].value.w_long = 0;
    atom_setsym(save2 + 4, S("#B"));
    atom_setsym(save2 + 5, S("restored"));
    atom_setlong(save2 + 6, 6);
    dictionary_appendatoms(d, S("save2"), 7, save2);
    g_restored = g_log_heard = -1;
    const size_t before = heard.posts().size();
    t_jbox *b = box_from(d);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_restored, 6) << "the box's own object hears its line";
    EXPECT_EQ(g_log_heard, -1) << "a named receiver is never reached from a document";
    std::vector<std::string> errors;
    for (size_t i = before; i < heard.posts().size(); ++i)
        if (heard.posts()[i].kind == POST_ERROR) errors.push_back(heard.posts()[i].text);
    EXPECT_THAT(errors, ElementsAre(AllOf(HasSubstr("ob.keeper"), HasSubstr("ob.keeper.log restored 5"))));
    object_free(b);
}

TEST_F(ObjectBox, TypingAnInterfaceClassNameGivesThatBoxInPlace) {
    g_ui_made = 0;
    t_jbox *b = make_box_from_json(patcher, "newobj",
                                   R"({"qorclass": "newobj", "text": "ob.ui", "id": "obj-7", "varname": "knob",)"
                                   R"( "patching_rect": [30., 40., 60., 22.]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), S("ob.ui"));
    EXPECT_EQ(g_ui_made, 1);
    t_rect r{};
    jbox_get_rect_for_sym(&b->b_ob, S("patching_rect"), &r);
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(jbox_get_id(b), S("obj-7"));
    EXPECT_EQ(jbox_get_varname(b), S("knob"));
    EXPECT_EQ(jpatcher_get_count(patcher), 1) << "the object box it replaced is gone";
    object_free(b);
}

TEST_F(ObjectBox, ALegacyNameAndALoadedInterfaceNameGiveTheInterfaceBox) {
    tell_qor("define", "ob.oldui ob.ui");
    g_ui_made = 0;
    t_jbox *b = make_newobj(patcher, "ob.oldui");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), S("ob.ui"));
    EXPECT_EQ(g_ui_made, 1);
    EXPECT_EQ(jpatcher_get_count(patcher), 1);
    object_free(b);

    g_ui_made = 0;
    object *p = load(R"({"patcher": {"fileversion": 1, "boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "ob.ui", "patching_rect": [10, 10, 60, 22]}}]}})");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(jpatcher_get_count(p), 1);
    EXPECT_EQ(object_classname(jpatcher_get_firstobject(p)), S("ob.ui"));
    EXPECT_EQ(g_ui_made, 1);
}

TEST_F(ObjectBox, TheTextMarginsAre4AndTallObjectBoxesHave6AboveAndBelow) {
    for (const long tall : {0L, 1L}) {
        object_attr_setlong(patcher, S("tallnewobj"), tall);
        t_jbox *b = make_newobj(patcher, "pt.pass 1");
        ASSERT_NE(b, nullptr);
        double m[4] = {0, 0, 0, 0};
        ASSERT_EQ(textfield_get_textmargins(jbox_get_textfield(b), m, m + 1, m + 2, m + 3), 0);
        const double v = tall ? 6 : 4;
        EXPECT_EQ(m[0], 4) << tall;
        EXPECT_EQ(m[1], v) << tall;
        EXPECT_EQ(m[2], 4) << tall;
        EXPECT_EQ(m[3], v) << tall;
        object_free(b);
    }
    object_attr_setlong(patcher, S("tallnewobj"), 0);
}

TEST_F(ObjectBox, AnInterfaceObjectFromANameThatNamesNoneIsTriedOnceMoreThenAPlaceholder) {
    loose_class();
    g_loose_made = 0;
    t_jbox *b = make_newobj(patcher, "ob.loosemaker 1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_loose_made, 2);
    EXPECT_EQ(jbox_getclassname(b), S("jbogus"));
    EXPECT_NE(jbox_get_bogus(b), 0);
    EXPECT_EQ(jbox_numinlets(b), 1);
    EXPECT_EQ(jbox_numoutlets(b), 1);
    object_free(b);
}

TEST_F(ObjectBox, AnObjectSubstitutionRewritesTheTextWithDefaultsAndAttributes) {
    tell_qor("define", "ob.syn1 pt.pass 0 @arg1 10 @arg2 20 @color 1 @size 7");
    tell_qor("define", "ob.syn2 pt.pass @size 3");
    struct row {
        const char *typed, *expected;
    } rows[] = {
        {"ob.syn1 5", "pt.pass 0 5 20 @color 1 @size 7"},
        {"ob.syn1 5 6 7", "pt.pass 0 5 6 7 @color 1 @size 7"},
        {"ob.syn1", "pt.pass 0 10 20 @color 1 @size 7"},
        // A typed attribute wins; the substitution's others are added, the
        // typed ones it lacks follow.
        {"ob.syn1 5 @size 9 @other 2", "pt.pass 0 5 20 @color 1 @size 9 @other 2"},
        // Without "arg1" every typed argument is kept, after the class's own.
        {"ob.syn2 4 5", "pt.pass 4 5 @size 3"},
        // Case matters; other names pass unchanged.
        {"OB.SYN1 5", "OB.SYN1 5"},
        {"pt.pass 5", "pt.pass 5"},
    };
    for (const row &r : rows) {
        t_jbox *b = make_newobj(patcher, r.typed);
        ASSERT_NE(b, nullptr) << r.typed;
        EXPECT_EQ(substituted(b), r.expected) << r.typed;
        object_free(b);
    }
    // The box made from a substituted name holds the replacement class.
    t_jbox *b = make_newobj(patcher, "ob.syn2 4");
    EXPECT_EQ(jbox_getclassname(b), S("pt.pass"));
    object_free(b);
}

TEST_F(ObjectBox, TheMfiMarkerIsAddedOnlyWhenAskedAndTheClassDeclaresIt) {
    static qorclass *marked = [] {
        qorclass *k = class_new("ob.marked", as_method(+[](symbol *, long, atom *) -> void * {
                                    return object_alloc(class_findbyname(S("box"), S("ob.marked"), nullptr));
                                }),
                                nullptr, sizeof(object), nullptr, ARG_ATOMS, 0);
        class_addattr(k, attribute_new_long("mfi", S("long"), 0, 1));
        class_register(S("box"), k);
        return k;
    }();
    (void)marked;
    tell_qor("define", "ob.oldname ob.marked");
    tell_qor("define", "ob.oldplain pt.pass");
    t_jbox *b = make_newobj(patcher, "ob.oldname 1");
    EXPECT_EQ(substituted(b, 1), "ob.marked 1 @mfi ob.oldname");
    EXPECT_EQ(substituted(b, 0), "ob.marked 1");
    object_free(b);
    b = make_newobj(patcher, "ob.oldplain 1");
    EXPECT_EQ(substituted(b, 1), "pt.pass 1");
    object_free(b);
}

TEST_F(ObjectBox, ASubstitutionOfMoreThan1500AtomsIsRefusedAndTheTypedTextUsed) {
    std::string text = "ob.huge pt.pass";
    for (int i = 0; i < 1600; ++i) text += " " + std::to_string(i);
    tell_qor("define", text.c_str());
    const size_t before = heard.posts().size();
    t_jbox *b = make_newobj(patcher, "ob.huge 1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(substituted(b), "ob.huge 1");
    bool said = false;
    for (size_t i = before; i < heard.posts().size(); ++i)
        said |= heard.posts()[i].kind == POST_ERROR && heard.posts()[i].text.find("1500") != std::string::npos;
    EXPECT_TRUE(said);
    object_free(b);
}
