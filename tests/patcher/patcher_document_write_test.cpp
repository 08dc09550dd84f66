// Writing patcher documents: the top level and the patcher's keys, the
// window rectangle, boxes oldest first and cords from the cord list, what a
// box leaves out as a default, "#" values written unreplaced, frozen and
// instance attributes and saved attribute-attributes read back, placeholders,
// and boxes that change the patcher while it saves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dictionary_helpers.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// --- A user-interface box with attributes of its own ---------------------------------------------

struct swatch {
    // The box has to stay the first member: the tests cast a new swatch straight to t_jbox, and
    // the box functions are given the same address.
    t_jbox box;
    double bgcolor[4];
    double level;
    symbol *label;
};

// Declared ahead because make_swatch_class stores its address, while its body looks up the classes
// which that function registers.
void *swatch_new(symbol *, long argc, atom *argv);
void swatch_free(swatch *x) { jbox_free(&x->box); }

// Made by a "jsave" of the class "pt.grower": a new box while the patcher saves.
void grower_jsave(t_jbox *b, t_dictionary *) { make_newobj(b->b_patcher, "pt.pass", 0, 300); }

// "pt.eater" frees the box whose varname is "prey" while the patcher saves.
void eater_jsave(t_jbox *b, t_dictionary *) {
    // The lookup is by varname and may find nothing, in which case the save goes on without
    // freeing a box.
    if (t_jbox *prey = jpatcher_getnamedbox(b->b_patcher, gensym("prey"))) object_free(prey);
}

// Builds and registers one test class. The three classes share the constructor, the attributes and
// the legacy settings, and differ in name and in the optional "jsave" method.
qorclass *make_swatch_class(const char *name, method jsave = nullptr) {
    qorclass *c = class_new(name, as_method(swatch_new), as_method(swatch_free), sizeof(swatch), nullptr, ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0, offsetof(swatch, bgcolor)));
    // "save" marks the attribute for writing with the box, and "default" gives the value at which
    // it is left out again unless the patcher's imprint is on.
    class_attr_addattr_parse(c, "bgcolor", "save", gensym("long"), 0, "1");
    // This has to agree with the colour swatch_new starts with. If the two differed, a swatch
    // nobody touched would write its "bgcolor".
    class_attr_addattr_parse(c, "bgcolor", "default", gensym("atom"), 0, "1. 1. 1. 1.");
    // "label" gets "save" but no "default", unlike "bgcolor" and "level".
    class_addattr(c, attr_offset_new("label", gensym("symbol"), 0, nullptr, nullptr, offsetof(swatch, label)));
    class_attr_addattr_parse(c, "label", "save", gensym("long"), 0, "1");
    class_addattr(c, attr_offset_new("level", gensym("float64"), 0, nullptr, nullptr, offsetof(swatch, level)));
    class_attr_addattr_parse(c, "level", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "level", "default", gensym("atom"), 0, "0.");
    // "level" keeps its units with the document: they are saved, "" by default.
    class_attr_addattr_parse(c, "level", "attr_attr_save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "level", "units", gensym("symbol"), 0, "\"\"");
    // An attribute of an attribute is an object too, so "units" takes a "save" and a "default" of
    // its own. They decide whether the units go under "saved_attribute_attributes".
    object *units = class_attr_attr_get(c, gensym("level"), gensym("units"));
    object_addattr_parse(units, "save", gensym("long"), 0, "1");
    object_addattr_parse(units, "default", gensym("atom"), 0, "\"\"");
    // Older documents had grey swatches: "bgcolor" is written as "oldcolor"
    // when a legacy dictionary lacks it. "label" is an exception.
    class_attr_addattr_parse(c, "bgcolor", "legacydefault", gensym("atom"), 0, "0.5 0.5 0.5 1.");
    class_attr_addattr_parse(c, "label", "legacydefault", gensym("atom"), 0, "old");
    class_attr_addattr_parse(c, "label", "legacyexception", gensym("long"), 0, "1");
    t_dictionary *legacy = dictionary_new();
    // The legacy dictionary maps an attribute's name to the key its legacy default is written
    // under, here from "bgcolor" to "oldcolor".
    dictionary_appendsym(legacy, gensym("bgcolor"), gensym("oldcolor"));
    // The class keeps this pointer, so the dictionary is not freed here.
    class_extra_store(c, gensym("legacydefaults"), reinterpret_cast<object *>(legacy));
    if (jsave) class_addmethod(c, jsave, "jsave", ARG_DIRECT, 0);
    // The "box" namespace used here has to match the one swatch_new searches and the one the tests
    // pass to object_new_typed.
    class_register(gensym("box"), c);
    return c;
}

// The symbol is the name of the class being made, so looking it up lets one constructor allocate
// swatches, growers and eaters alike.
void *swatch_new(symbol *s, long argc, atom *argv) {
    auto *x = static_cast<swatch *>(object_alloc(class_findbyname(gensym("box"), s, nullptr)));
    // When the box part cannot be set up, the half-made object is freed and null is returned, so
    // the caller never sees a box without its base.
    if (jbox_new(&x->box, 0, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // The starting values are set before the dictionary is applied. In the other order they would
    // overwrite what the document says.
    for (double &v : x->bgcolor) v = 1;
    x->level = 0;
    x->label = gensym("");
    // Attributes are read from the dictionary before jbox_ready, so the box already has its saved
    // values when it is declared ready.
    if (t_dictionary *d = object_dictionaryarg(argc, argv)) attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void install_classes() {
    // A local static is initialised once per process, so the classes are registered by the first
    // test that runs and reused by the others, although SetUp calls this every time.
    static bool done = [] {
        make_swatch_class("pt.swatch");
        make_swatch_class("pt.grower", as_method(grower_jsave));
        make_swatch_class("pt.eater", as_method(eater_jsave));
        return true;
    }();
    (void)done;
}

// --- Reading what was written --------------------------------------------------------------------

// The written document, owned.
t_dictionary *document_of(object *p) {
    // The caller takes ownership. A failed write is reported without ending the function, so a
    // dictionary comes back in either case.
    t_dictionary *doc = dictionary_new();
    EXPECT_EQ(jpatcher_appendtodictionary(p, doc), 0);
    return doc;
}

// A null dictionary gives null, which lets calls be nested, as in sub(sub(d, "a"), "b"), without a
// check between them.
t_dictionary *sub(t_dictionary *d, const char *key) {
    object *o = nullptr;
    if (!d || dictionary_getdictionary(d, gensym(key), &o) != 0) return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

std::string json(t_dictionary *d) {
    char *text = dictionary_object_stringify(d, DICTIONARY_STRINGIFY_ONELINE);
    std::string out = text ? text : "";
    // The text was allocated by the stringify call and is released here, after its characters have
    // been copied.
    if (text) sysmem_freeptr(text);
    return out;
}

// The dictionaries under "boxes" or "lines", unwrapped ("box", "patchline").
std::vector<t_dictionary *> entries(t_dictionary *patcherdict, const char *key, const char *wrapper) {
    // A missing key and an empty array both come back as an empty vector. A test that needs to
    // tell them apart asks dictionary_hasentry as well.
    std::vector<t_dictionary *> out;
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(patcherdict, gensym(key), &ac, &av) != 0) return out;
    // An entry without the expected wrapper becomes a null pointer in the result, so positions
    // still match those in the array.
    for (long i = 0; i < ac; ++i) out.push_back(sub(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), wrapper));
    return out;
}

std::string sym_of(t_dictionary *d, const char *key) {
    symbol *s = nullptr;
    if (dictionary_getsym(d, gensym(key), &s) == 0 && s) return s->name;
    const char *text = nullptr;
    if (dictionary_getstring(d, gensym(key), &text) == 0 && text) return text;
    return "<none>";
}

// Turns the atoms into text so that one comparison covers their number, values and types: floats
// print with a point, as in "10. 20.", and integers without, as in "1".
std::string atoms_text(t_dictionary *d, const char *key) {
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0) return "<none>";
    long size = 0;
    char *text = nullptr;
    atom_gettext(ac, av, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

// A box's own dictionary, written by itself.
t_dictionary *box_dictionary(t_jbox *b) {
    // The box is asked by message, so its keys are at the top level of the result, with no "box"
    // wrapper.
    t_dictionary *d = dictionary_new();
    object_method(b, gensym("appendtodictionary"), d);
    return d;
}

class DocumentWriting : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        install_classes();
        patcher = make_patcher();
    }
    void TearDown() override { object_free(patcher); }
    // A box of a test class from a box dictionary's JSON.
    t_jbox *box_of(const char *classname, const std::string &more = "") {
        // The extra text is pasted in after the last entry, so it has to begin with a comma, as in
        // ", \"presentation\": 1".
        return make_box_from_json(patcher, classname,
                                  std::string("{\"qorclass\": \"") + classname +
                                      "\", \"patching_rect\": [10., 10., 40., 40.]" + more + "}");
    }
    // With the imprint on, a box also writes attributes that are at their defaults.
    void set_imprint(long on) { object_attr_setlong(patcher, gensym("imprint"), on); }
    // A loaded patcher's arguments: its instance number, then what it was given.
    void give_arguments(const std::string &given) {
        // Giving "5" sets the arguments to "1001 5". The instance number takes the first place, so
        // "#1" stands for 5.
        object_addattr_parse(patcher, "arguments", gensym("atom"), 0, ("1001 " + given).c_str());
    }
    object *patcher = nullptr;
};

// --- The document and the patcher's keys ---------------------------------------------------------

TEST_F(DocumentWriting, AnEmptyPatcherWritesItsKeysInOrderAndEmptyBoxesAndLines) {
    dict_holder doc(document_of(patcher));
    EXPECT_THAT(ordered_keys(doc), ElementsAre("patcher"));
    t_dictionary *d = sub(doc, "patcher");
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> keys = ordered_keys(d);
    // Checked with an ASSERT because the next statement steps three keys forward from the
    // beginning, which is undefined on a shorter list.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(keys.begin(), keys.begin() + 3),
                ElementsAre("fileversion", "appversion", "classnamespace"));
    const std::string text = json(d);
    EXPECT_THAT(text, HasSubstr("\"fileversion\": 1,"));
    EXPECT_THAT(text, HasSubstr("\"appversion\": { \"major\": 9, \"minor\": 1, \"revision\": 2, "
                                "\"architecture\": \"x64\", \"modernui\": 1 }"));
    EXPECT_THAT(text, HasSubstr("\"classnamespace\": \"box\""));
    EXPECT_THAT(text, HasSubstr("\"boxes\": []"));
    EXPECT_THAT(text, HasSubstr("\"lines\": []"));
    // "boxes" comes before "lines", both after the settings.
    auto at = [&](const char *k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    // A key that is missing gets the position keys.size(). If "rect" were absent it would not be
    // below "boxes", so the check covers presence as well as order.
    EXPECT_LT(at("rect"), at("boxes"));
    EXPECT_EQ(at("boxes") + 1, at("lines"));
    // Its fonts are inherited, not its own: none is written.
    EXPECT_EQ(at("default_fontname"), static_cast<long>(keys.size()));
    // A position equal to the number of keys means that the key was not found.
    EXPECT_EQ(at("default_fontsize"), static_cast<long>(keys.size()));
}

TEST_F(DocumentWriting, APatchersOwnFontIsWrittenBeforeTheBoxes) {
    // Name and size are set in the opposite order to the one expected in the document, so the
    // written order cannot come from the order of setting. The keys differ too: "fontname" is
    // written as "default_fontname".
    object_attr_setsym(patcher, gensym("fontname"), gensym("Courier"));
    object_attr_setfloat(patcher, gensym("fontsize"), 17.0);
    dict_holder doc(document_of(patcher));
    const std::vector<std::string> keys = ordered_keys(sub(doc, "patcher"));
    auto at = [&](const char *k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    EXPECT_LT(at("default_fontsize"), at("default_fontname"));
    EXPECT_LT(at("default_fontname"), at("boxes"));
    EXPECT_THAT(json(sub(doc, "patcher")), HasSubstr("\"default_fontname\": \"Courier\""));
}

TEST_F(DocumentWriting, ThePatchersAppendtodictionaryMessageWritesTheDocument) {
    make_newobj(patcher, "pt.pass");
    dict_holder direct(document_of(patcher)), by_message;
    object_method(patcher, gensym("appendtodictionary"), by_message.d);
    EXPECT_EQ(json(by_message), json(direct));
    // Guards the comparison above: two documents that both lacked the box would also be equal.
    EXPECT_EQ(entries(sub(by_message, "patcher"), "boxes", "box").size(), 1u);
}

TEST_F(DocumentWriting, NoDocumentOrNoPatcherIsRefused) {
    EXPECT_EQ(jpatcher_appendtodictionary(patcher, nullptr), -1);
    dict_holder doc;
    EXPECT_EQ(jpatcher_appendtodictionary(nullptr, doc), -1);
    // The refused call leaves the dictionary empty, without even a "patcher" entry.
    EXPECT_EQ(dictionary_getentrycount(doc), 0);
}

TEST_F(DocumentWriting, TheInitialWindowDecidesBetweenRectAndOpenrect) {
    // Each row gives an "openrect" and the keys expected for it. With all zeros only "rect" is
    // written. With both an origin and a size, as in 10, 20, 300, 200, "openrect" and
    // "openrectmode" replace it. When just one half is zero, all three keys are written.
    struct row {
        double openrect[4];
        bool rect, openrect_and_mode;
    } rows[] = {
        {{0, 0, 0, 0}, true, false},
        {{10, 20, 300, 200}, false, true},
        {{0, 0, 300, 200}, true, true},   // zero origin: both
        {{10, 20, 0, 0}, true, true},     // zero size: both
    };
    for (const row &r : rows) {
        object_attr_setdouble_array(patcher, gensym("openrect"), 4, r.openrect);
        dict_holder doc(document_of(patcher));
        t_dictionary *d = sub(doc, "patcher");
        const std::string label = atoms_text(d, "openrect");
        EXPECT_EQ(dictionary_hasentry(d, gensym("rect")) != 0, r.rect) << label;
        EXPECT_EQ(dictionary_hasentry(d, gensym("openrect")) != 0, r.openrect_and_mode) << label;
        EXPECT_EQ(dictionary_hasentry(d, gensym("openrectmode")) != 0, r.openrect_and_mode) << label;
        if (r.openrect_and_mode) {
            // Starts at values that no row contains, so an element that was never read cannot pass
            // for a written zero.
            double written[4] = {-1, -1, -1, -1};
            long ac = 0;
            atom *av = nullptr;
            ASSERT_EQ(dictionary_getatoms(d, gensym("openrect"), &ac, &av), 0);
            ASSERT_EQ(ac, 4);
            for (int i = 0; i < 4; ++i) written[i] = atom_getfloat(av + i);
            EXPECT_THAT(written, testing::ElementsAreArray(r.openrect)) << label;
        }
    }
}

TEST_F(DocumentWriting, TheRectIsTheWindowsSaveRectangle) {
    object holder{};
    patcher_standins().holder = &holder;
    patcher_standins().saverect = t_rect{15, 25, 400, 300};
    object *view = make_view(patcher);
    dict_holder doc(document_of(patcher));
    EXPECT_EQ(atoms_text(sub(doc, "patcher"), "rect"), "15. 25. 400. 300.");
    object_free(view);
    patcher_standins().holder = nullptr;
}

TEST_F(DocumentWriting, GridFlagsAreWrittenAsTwoAndOnlyWhenSet) {
    for (const char *key : {"gridonopen", "gridsnaponopen"}) {
        // The attribute is set to 0 or 1 but the document holds 2 for on. With 0 the lookup fails
        // and the key is absent; with 1 it succeeds and gives 2.
        for (long on : {0L, 1L}) {
            object_attr_setlong(patcher, gensym(key), on);
            dict_holder doc(document_of(patcher));
            t_atom_long v = -1;
            const bool has = dictionary_getlong(sub(doc, "patcher"), gensym(key), &v) == 0;
            EXPECT_EQ(has, on == 1) << key;
            if (has) {
                EXPECT_EQ(v, 2) << key;
            }
        }
        // Turned off again so that the second key is tested with the first one at its default.
        object_attr_setlong(patcher, gensym(key), 0);
    }
}

TEST_F(DocumentWriting, SettingsAtTheirDefaultsStayOutAndChangedOnesGoIn) {
    dict_holder before(document_of(patcher));
    for (const char *key : {"bglocked", "openinpresentation", "gridsize", "objectsnaponopen", "toolbarvisible",
                            "enablehscroll", "boxanimatetime", "description", "title", "globalpatchername",
                            "integercoordinates", "helpsidebarclosed"})
        EXPECT_FALSE(dictionary_hasentry(sub(before, "patcher"), gensym(key))) << key;
    object_attr_setlong(patcher, gensym("bglocked"), 1);
    const double grid[2] = {10, 20};
    object_attr_setdouble_array(patcher, gensym("gridsize"), 2, grid);
    // Here zero is the changed value. The first document lacks this key although nothing was set,
    // so its default is not zero, and a written 0 has to survive.
    object_attr_setlong(patcher, gensym("objectsnaponopen"), 0);
    object_attr_setsym(patcher, gensym("title"), gensym("mixer"));
    object_attr_setlong(patcher, gensym("integercoordinates"), 1);
    dict_holder after(document_of(patcher));
    t_dictionary *d = sub(after, "patcher");
    EXPECT_EQ(atoms_text(d, "bglocked"), "1");
    EXPECT_EQ(atoms_text(d, "gridsize"), "10. 20.");
    EXPECT_EQ(atoms_text(d, "objectsnaponopen"), "0");
    EXPECT_EQ(sym_of(d, "title"), "mixer");
    EXPECT_EQ(atoms_text(d, "integercoordinates"), "1");
}

// --- Boxes and cords -----------------------------------------------------------------------------

TEST_F(DocumentWriting, BoxesAreWrittenFromTheEndOfTheBoxListAndCordsInCordListOrder) {
    // The boxes are made in the order a, b, c and the cords in the order ab, bc. The document
    // keeps the order for boxes but lists bc before ab.
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 60);
    t_jbox *c = make_newobj(patcher, "pt.pass", 10, 110);
    t_jpatchline *ab = connect(patcher, a, 0, b, 0);
    t_jpatchline *bc = connect(patcher, b, 0, c, 1);
    ASSERT_TRUE(ab && bc);
    auto ids = [&](t_dictionary *d) {
        std::vector<std::string> v;
        for (t_dictionary *box : entries(d, "boxes", "box")) v.push_back(sym_of(box, "id"));
        return v;
    };
    {
        dict_holder doc(document_of(patcher));
        t_dictionary *d = sub(doc, "patcher");
        EXPECT_THAT(ids(d), ElementsAre(a->b_id->name, b->b_id->name, c->b_id->name));
        std::vector<std::string> cords;
        for (t_dictionary *l : entries(d, "lines", "patchline"))
            cords.push_back(atoms_text(l, "source") + " > " + atoms_text(l, "destination"));
        // Newest first, as the cord list holds them.
        EXPECT_THAT(cords, ElementsAre(std::string(b->b_id->name) + " 0 > " + c->b_id->name + " 1",
                                       std::string(a->b_id->name) + " 0 > " + b->b_id->name + " 0"));
    }
    // Reordered boxes are written from the list's end, whatever the order.
    jbox_bringtofront(a);
    std::vector<std::string> list;
    // Each box is put at the front of the vector while walking from the first object, so the
    // vector ends up running from the end of the box list to its start, which is the order
    // expected in the document.
    for (object *o = jpatcher_get_firstobject(patcher); o; o = object_attr_getobj(o, gensym("nextobject")))
        list.insert(list.begin(), reinterpret_cast<t_jbox *>(o)->b_id->name);
    dict_holder doc(document_of(patcher));
    EXPECT_EQ(ids(sub(doc, "patcher")), list);
}

TEST_F(DocumentWriting, CordsLeaveOutTheDefaultColourAndHiddenZero) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 60);
    t_jpatchline *l = connect(patcher, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    double def[4] = {0, 0, 0, 0};
    // The default colour is read from the patcher instead of being spelled out, so the rows hold
    // whatever that default is.
    object_attr_getdouble_array(patcher, gensym("default_plcolor"), 4, def);
    const double red[4] = {1, 0, 0, 1};
    struct row {
        // The last row shows where the two keys differ: with the imprint on, the default colour is
        // written, but "hidden" at 0 still stays out.
        const double *color;
        long hidden, imprint;
        bool writes_color, writes_hidden;
    } rows[] = {
        {def, 0, 0, false, false},
        {red, 0, 0, true, false},
        {def, 1, 0, false, true},
        {def, 0, 1, true, false},
    };
    for (const row &r : rows) {
        // The attribute is called "patchlinecolor" on the cord and is written under the key
        // "color".
        object_attr_setdouble_array(l, gensym("patchlinecolor"), 4, r.color);
        object_attr_setlong(l, gensym("hidden"), r.hidden);
        set_imprint(r.imprint);
        dict_holder doc(document_of(patcher));
        t_dictionary *cord = entries(sub(doc, "patcher"), "lines", "patchline").at(0);
        const std::string text = json(cord);
        EXPECT_EQ(dictionary_hasentry(cord, gensym("color")) != 0, r.writes_color) << text;
        EXPECT_EQ(dictionary_hasentry(cord, gensym("hidden")) != 0, r.writes_hidden) << text;
    }
}

TEST_F(DocumentWriting, OnlyMarkedBoxesAndNamedCordsWhenAskedFor) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 60);
    t_jbox *c = make_newobj(patcher, "pt.pass", 10, 110);
    t_jpatchline *ab = connect(patcher, a, 0, b, 0);
    t_jpatchline *bc = connect(patcher, b, 0, c, 0);
    ASSERT_TRUE(ab && bc);
    // Marks belong to a level that is pushed first and popped after the write. A negative result
    // would mean that no level was opened and the marks below had nowhere to go.
    ASSERT_GE(jpatcher_box_pushtemp(patcher), 0);
    atom marked[2];
    atom_setobj(marked, a);
    atom_setobj(marked + 1, c);
    jpatcher_box_marktemp(patcher, 2, marked);
    dict_holder d;
    // The last argument of 1 limits the write to marked boxes, so b, which lies between the two
    // marked ones, is skipped.
    EXPECT_EQ(jpatcher_doappendboxestodictionary(patcher, d, 1), 0);
    std::vector<std::string> ids;
    for (t_dictionary *box : entries(d, "boxes", "box")) ids.push_back(sym_of(box, "id"));
    EXPECT_THAT(ids, ElementsAre(a->b_id->name, c->b_id->name));
    jpatcher_box_poptemp(patcher);
    // A cord itself, a cord's moniker and a box (not a cord: ignored); written
    // in cord-list order, newest first.
    t_dictionary *moniker = jpatcher_monikerforobject(patcher, &bc->ob);
    ASSERT_NE(moniker, nullptr);
    atom named[3];
    atom_setobj(named, ab);
    atom_setobj(named + 1, moniker);
    atom_setobj(named + 2, c);
    // The cords go into the dictionary that already holds the boxes. They are named as ab, bc but
    // come out as bc, ab, so the order of the arguments has no effect.
    EXPECT_EQ(jpatcher_appendlinestodictionary(patcher, d, 3, named), 0);
    std::vector<std::string> ends;
    for (t_dictionary *l : entries(d, "lines", "patchline")) ends.push_back(atoms_text(l, "destination"));
    EXPECT_THAT(ends, ElementsAre(std::string(c->b_id->name) + " 0", std::string(b->b_id->name) + " 0"));
    object_free(moniker);
    dict_holder none;
    // named + 2 is the box alone. Naming something that is not a cord is no error: the call
    // returns 0 and writes no cord.
    EXPECT_EQ(jpatcher_appendlinestodictionary(patcher, none, 1, named + 2), 0);
    EXPECT_TRUE(entries(none, "lines", "patchline").empty());
}

// Writing chosen boxes: only the boxes named (by object or by id), in a mark
// level of its own, so that a caller's open level keeps its marks.
TEST_F(DocumentWriting, ChosenBoxesAreWrittenAloneAndTheCallersMarksStay) {
    t_jbox *a = make_newobj(patcher, "pt.pass", 10, 10);
    t_jbox *b = make_newobj(patcher, "pt.pass", 10, 60);
    t_jbox *c = make_newobj(patcher, "pt.pass", 10, 110);
    // This level plays the part of a caller's. Only b is marked in it, and b is not among the
    // chosen boxes, so marks that leaked either way would show.
    ASSERT_GE(jpatcher_box_pushtemp(patcher), 0);
    atom outer;
    atom_setobj(&outer, b);
    jpatcher_box_marktemp(patcher, 1, &outer);
    atom chosen[2];
    // One box is named by object and the other by its id symbol, so both forms are covered in one
    // call.
    atom_setobj(chosen, a);
    atom_setsym(chosen + 1, c->b_id);
    dict_holder d;
    EXPECT_EQ(jpatcher_appendboxestodictionary(patcher, d, 2, chosen), 0);
    std::vector<std::string> ids;
    for (t_dictionary *box : entries(d, "boxes", "box")) ids.push_back(sym_of(box, "id"));
    EXPECT_THAT(ids, ElementsAre(a->b_id->name, c->b_id->name));
    EXPECT_EQ(jpatcher_box_checktemp(patcher, b), 1);
    // The chosen boxes are unmarked here because their marks were on a level of their own that is
    // gone by now.
    EXPECT_EQ(jpatcher_box_checktemp(patcher, a), 0);
    EXPECT_EQ(jpatcher_box_checktemp(patcher, c), 0);
    jpatcher_box_poptemp(patcher);

    dict_holder none;
    EXPECT_EQ(jpatcher_appendboxestodictionary(patcher, none, 0, nullptr), 0);
    // Choosing nothing still writes an empty "boxes" array, and entries alone could not tell that
    // from a missing key.
    EXPECT_TRUE(dictionary_hasentry(none, gensym("boxes")));
    EXPECT_TRUE(entries(none, "boxes", "box").empty());
    EXPECT_EQ(jpatcher_appendboxestodictionary(nullptr, d, 2, chosen), -1);
    EXPECT_EQ(jpatcher_appendboxestodictionary(patcher, nullptr, 2, chosen), -1);
}

// A box that makes another box while it saves: every box that was there when
// the save began is written once, and the write succeeds.
TEST_F(DocumentWriting, ABoxThatAddsBoxesWhileSavingLosesNoBox) {
    // Growers and plain boxes alternate, so new boxes are added to the patcher at several points
    // while the list is being written.
    std::vector<t_jbox *> before;
    for (int i = 0; i < 3; ++i) {
        before.push_back(box_of("pt.grower"));
        before.push_back(make_newobj(patcher, "pt.pass", 100, 40.0 * i));
    }
    dict_holder doc;
    EXPECT_EQ(jpatcher_appendtodictionary(patcher, doc), 0);
    std::vector<std::string> ids;
    for (t_dictionary *box : entries(sub(doc, "patcher"), "boxes", "box")) ids.push_back(sym_of(box, "id"));
    std::vector<std::string> expected;
    for (t_jbox *b : before) expected.push_back(b->b_id->name);
    // Comparing the whole list checks three things at once: no box is lost, none is written twice,
    // and the boxes made during the save are not included.
    EXPECT_EQ(ids, expected);
    // Six boxes were there before the save and each of the three growers adds one, so 6 + 3 = 9.
    EXPECT_EQ(jpatcher_get_count(patcher), 9);
}

TEST_F(DocumentWriting, ABoxFreedByAnotherWhileSavingIsPassedOver) {
    // The eater is made first and so is saved first. The prey is gone by the time its turn would
    // come, while the last box shows that the write goes on past the gap.
    t_jbox *eater = box_of("pt.eater");
    t_jbox *prey = box_of("pt.swatch", ", \"varname\": \"prey\"");
    t_jbox *last = make_newobj(patcher, "pt.pass");
    // The prey pointer is used for the last time here, because saving frees that box.
    ASSERT_TRUE(eater && prey && last);
    dict_holder doc;
    EXPECT_EQ(jpatcher_appendtodictionary(patcher, doc), 0);
    std::vector<std::string> ids;
    for (t_dictionary *box : entries(sub(doc, "patcher"), "boxes", "box")) ids.push_back(sym_of(box, "id"));
    EXPECT_THAT(ids, ElementsAre(eater->b_id->name, last->b_id->name));
}

// --- What a box writes ----------------------------------------------------------------------------

TEST_F(DocumentWriting, ObjectBoxesWriteTheirClassTextAndLineCountOnlyWhenWrapped) {
    t_jbox *one = make_newobj(patcher, "pt.pass", 10, 10);
    // The rectangle is just 60 wide, which is too narrow for the text on one line and forces it to
    // wrap.
    t_jbox *wrapped = make_box_from_json(
        patcher, "newobj",
        "{\"qorclass\": \"newobj\", \"text\": \"pt.pass with a long tail of words\", \"patching_rect\": [0., 0., 60., 22.]}");
    ASSERT_TRUE(one && wrapped);
    dict_holder d1(box_dictionary(one)), d2(box_dictionary(wrapped));
    EXPECT_EQ(sym_of(d1, "qorclass"), "newobj");
    EXPECT_EQ(sym_of(d1, "text"), "pt.pass");
    EXPECT_FALSE(dictionary_hasentry(d1, gensym("linecount")));
    t_atom_long lines = 0;
    EXPECT_EQ(dictionary_getlong(d2, gensym("linecount"), &lines), 0);
    // Just a lower bound is asked for, since the exact number of lines depends on how wide the
    // text is measured.
    EXPECT_GE(lines, 2);
    EXPECT_THAT(ordered_keys(d1), testing::IsSupersetOf({"qorclass", "text", "patching_rect", "id"}));
    EXPECT_EQ(ordered_keys(d1).front(), "qorclass");
}

TEST_F(DocumentWriting, BoxAttributesAtTheirDefaultsAreLeftOutUnlessTheImprintIsOn) {
    t_jbox *b = box_of("pt.swatch");
    ASSERT_NE(b, nullptr);
    // Each row sets one attribute and the imprint, and says whether the key should appear.
    // "hidden" at 0 is left out with the imprint off and written with it on, and a colour
    // differing from its default in one component, 0.5 1. 1. 1., is written in full.
    struct row {
        const char *attr, *value;
        long imprint;
        bool written;
    } rows[] = {
        {"hidden", "0", 0, false},          {"hidden", "1", 0, true},
        {"hidden", "0", 1, true},           {"bgcolor", "1. 1. 1. 1.", 0, false},
        {"bgcolor", "0.5 1. 1. 1.", 0, true}, {"bgcolor", "1. 1. 1. 1.", 1, true},
        {"presentation", "0", 0, false},    {"background", "0", 0, false},
    };
    for (const row &r : rows) {
        object_attr_setparse(b, gensym(r.attr), r.value);
        set_imprint(r.imprint);
        dict_holder d(box_dictionary(b));
        EXPECT_EQ(dictionary_hasentry(d, gensym(r.attr)) != 0, r.written) << r.attr << " " << r.value << " " << json(d);
        if (r.written) {
            EXPECT_EQ(atoms_text(d, r.attr), r.value);
        }
        // One box serves all rows, so the attribute is put back to its default after each. The
        // name is compared through std::string because comparing two character pointers would
        // compare addresses, not letters.
        object_attr_setparse(b, gensym(r.attr), r.attr == std::string("bgcolor") ? "1. 1. 1. 1." : "0");
    }
}

TEST_F(DocumentWriting, PresentationRectOnlyInPresentation) {
    // This box is given a presentation rectangle but is not in presentation. The rectangle is
    // accepted on reading and still does not reach the document.
    t_jbox *off = box_of("pt.swatch", ", \"presentation_rect\": [5., 6., 70., 80.]");
    t_jbox *on = box_of("pt.swatch", ", \"presentation\": 1, \"presentation_rect\": [5., 6., 70., 80.]");
    ASSERT_TRUE(off && on);
    dict_holder doff(box_dictionary(off)), don(box_dictionary(on));
    EXPECT_FALSE(dictionary_hasentry(doff, gensym("presentation_rect")));
    EXPECT_EQ(atoms_text(don, "presentation_rect"), "5. 6. 70. 80.");
    EXPECT_EQ(atoms_text(don, "presentation"), "1");
}

// The frozen text is the box's text as typed, read as the box reads it: its
// commas and semicolons stay inside their words, as in the replaced text.
TEST_F(DocumentWriting, BoxTextWithArgumentsIsWrittenFrozenWhenTheSettingIsOn) {
    give_arguments("5");
    const struct {
        const char *typed, *frozen, *replaced;
    } cases[] = {
        {"pt.pass #1", "pt.pass #1", "pt.pass 5"},
        {"pt.pass #1 a;b x,y ;", "pt.pass #1 a;b x,y ;", "pt.pass 5 a;b x,y ;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new box is made for each text, after the arguments were given, because "#1" is
        // replaced when the box is made.
        t_jbox *b = make_newobj(patcher, c.typed);
        ASSERT_NE(b, nullptr);
        // The same box is written under both settings, so the typed text is still available after
        // its replacement: "pt.pass #1" when the setting is on, "pt.pass 5" when it is off.
        for (long frozen : {1L, 0L}) {
            object_attr_setlong(patcher, gensym("save_frozen_text"), frozen);
            dict_holder d(box_dictionary(b));
            EXPECT_EQ(sym_of(d, "text"), frozen ? c.frozen : c.replaced);
        }
    }
}

TEST_F(DocumentWriting, AttributeValuesWithArgumentsAreWrittenUnreplacedAndNotListedAsFrozen) {
    give_arguments("0.25 0.5 0.75");
    // Three components are arguments and the fourth is a plain number, so the replacement has to
    // work element by element: the box ends up with 0.25 0.5 0.75 1.
    t_jbox *b = box_of("pt.swatch", ", \"bgcolor\": [\"#1\", \"#2\", \"#3\", 1.]");
    ASSERT_NE(b, nullptr);
    double color[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(b, gensym("bgcolor"), 4, color);
    EXPECT_EQ(color[0], 0.25);
    EXPECT_EQ(color[2], 0.75);
    dict_holder d(box_dictionary(b));
    // The live colour holds numbers, yet the document gets "#1 #2 #3 1." back, so the patcher can
    // be loaded later with other arguments.
    EXPECT_EQ(atoms_text(d, "bgcolor"), "#1 #2 #3 1.");
    // The list names attributes frozen by the user. Values that contain arguments are kept by
    // other means and do not belong in it.
    EXPECT_FALSE(dictionary_hasentry(d, gensym("frozen_box_attributes")));
}

TEST_F(DocumentWriting, AUserFrozenAttributeIsWrittenFrozenListedAndFrozenAgainOnReading) {
    t_jbox *b = box_of("pt.swatch", ", \"label\": \"first\"");
    ASSERT_NE(b, nullptr);
    // Freezing captures the value of that moment, "first". The change to "second" that follows
    // affects the live value, while the document still gets the frozen one.
    ASSERT_EQ(object_attr_freeze(b, gensym("label"), 1), 0);
    object_attr_setsym(b, gensym("label"), gensym("second"));
    dict_holder d(box_dictionary(b));
    EXPECT_EQ(sym_of(d, "label"), "first");
    EXPECT_EQ(atoms_text(d, "frozen_box_attributes"), "label");
    // Reading it back: the box is made from the written dictionary.
    dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    auto *again = static_cast<t_jbox *>(object_new_typed(gensym("box"), gensym("pt.swatch"), 1, &a));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(object_attr_frozen(again, gensym("label")), 1);
    EXPECT_EQ(object_attr_getsym(again, gensym("label")), gensym("first"));
    // Writing the second box shows that the frozen mark itself was restored, not just the value.
    dict_holder resaved(box_dictionary(again));
    EXPECT_EQ(atoms_text(resaved, "frozen_box_attributes"), "label");
}

TEST_F(DocumentWriting, InstanceAttributesGoIntoTheirOwnDictionaryAndComeBack) {
    t_jbox *b = box_of("pt.swatch");
    ASSERT_NE(b, nullptr);
    object_addattr_parse(b, "tag", gensym("atom"), 0, "red 3");
    // This mark is what sends "tag" to "instance_attributes". "scratch" is added in the same way
    // but without the mark, so it is not saved.
    object_attr_addattr_parse(b, gensym("tag"), gensym("instanceattr"), gensym("long"), 0, "1");
    object_addattr_parse(b, "scratch", gensym("atom"), 0, "kept out");  // not an instance attribute to save
    dict_holder d(box_dictionary(b));
    t_dictionary *inst = sub(d, "instance_attributes");
    ASSERT_NE(inst, nullptr) << json(d);
    EXPECT_THAT(ordered_keys(inst), ElementsAre("tag"));
    EXPECT_EQ(atoms_text(inst, "tag"), "red 3");
    EXPECT_FALSE(dictionary_hasentry(d, gensym("scratch")));
    // A box finds its patcher through the "#P" entry of its dictionary. It is added as a reference
    // because the fixture owns the patcher and frees it itself.
    dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    auto *again = static_cast<t_jbox *>(object_new_typed(gensym("box"), gensym("pt.swatch"), 1, &a));
    ASSERT_NE(again, nullptr);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(again, gensym("tag"), &ac, &av), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(atom_getsym(av), gensym("red"));
    // The pointer was null going in, so the call allocated the atoms and the test has to free
    // them.
    if (av) sysmem_freeptr(av);
    // The mark has to come back with the value, or the attribute would be dropped the next time
    // the box is saved.
    EXPECT_EQ(object_attr_instanceattr(again, gensym("tag")), 1);
}

TEST_F(DocumentWriting, ChangedAttributeAttributesAreSavedAndAppliedToThatBoxAlone) {
    t_jbox *b = box_of("pt.swatch");
    t_jbox *other = box_of("pt.swatch");
    ASSERT_TRUE(b && other);
    dict_holder plain(box_dictionary(b));
    EXPECT_FALSE(dictionary_hasentry(plain, gensym("saved_attribute_attributes")));
    // Gives this box its own copy of "level" first. Without it the new units would be set on the
    // attribute that the class shares, and the other swatch would get them too.
    ASSERT_EQ(object_attr_enforcelocal(b, gensym("level")), 0);
    object_attr_addattr_parse(b, gensym("level"), gensym("units"), gensym("symbol"), 0, "dB");
    // The box's own "units" needs its own "save" and "default". With the default empty, "dB"
    // counts as a change and is written.
    object_addattr_parse(object_attr_attr_get(b, gensym("level"), gensym("units")), "save", gensym("long"), 0, "1");
    object_addattr_parse(object_attr_attr_get(b, gensym("level"), gensym("units")), "default", gensym("atom"), 0, "\"\"");
    dict_holder d(box_dictionary(b));
    t_dictionary *saved = sub(d, "saved_attribute_attributes");
    ASSERT_NE(saved, nullptr) << json(d);
    EXPECT_EQ(sym_of(sub(saved, "level"), "units"), "dB");
    EXPECT_EQ(ordered_keys(d).back(), "saved_attribute_attributes");
    dictionary_appendobject_flags(d, gensym("#P"), patcher, DICTIONARY_FLAG_REFERENCE);
    atom a;
    atom_setobj(&a, d);
    auto *again = static_cast<t_jbox *>(object_new_typed(gensym("box"), gensym("pt.swatch"), 1, &a));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(object_attr_attr_getsym(again, gensym("level"), gensym("units")), gensym("dB"));
    // The box that was never changed still has the empty units of the class, so neither the change
    // nor the reading back touched the shared attribute.
    EXPECT_EQ(object_attr_attr_getsym(other, gensym("level"), gensym("units")), gensym(""));
    object *cached = nullptr;
    // A result other than zero means nothing was found: the saved dictionary is not left attached
    // to the new box once it has been applied.
    EXPECT_NE(object_obex_lookup(again, gensym("saved_attribute_attributes"), &cached), 0);
}

// Boxes of one class written together, each with attribute-attributes of its
// own, write what each writes alone: one box's marks or defaults are never
// taken for another's.
TEST_F(DocumentWriting, BoxesWrittenTogetherWriteWhatEachWritesAlone) {
    // Each case gives extra JSON for a swatch and a function that changes the box after it is
    // made. The lambdas capture nothing, which is what lets them convert to plain function
    // pointers.
    const struct {
        const char *name, *json;
        void (*own)(t_jbox *);
    } cases[] = {
        {"plain", ", \"label\": \"first\"", [](t_jbox *) {}},
        {"frozen label", ", \"label\": \"first\"",
         [](t_jbox *b) {
             object_attr_freeze(b, gensym("label"), 1);
             object_attr_setsym(b, gensym("label"), gensym("second"));
         }},
        {"label not saved", ", \"label\": \"first\"",
         [](t_jbox *b) {
             // The attribute is made local first so that the "save" of 0 lands on this box and not
             // on the class, where it would silence the label of every swatch.
             object_attr_enforcelocal(b, gensym("label"));
             atom zero;
             atom_setlong(&zero, 0);
             object_attr_attr_setvalueof(b, gensym("label"), gensym("save"), 1, &zero);
         }},
        {"own default colour", ", \"bgcolor\": [0.2, 0.3, 0.4, 1.0]",
         [](t_jbox *b) {
             // The box's own default equals its colour, so the colour is left out here. The "plain
             // again" case has the same colour with the default of the class, 1. 1. 1. 1., and
             // writes it.
             object_attr_enforcelocal(b, gensym("bgcolor"));
             object_attr_addattr_parse(b, gensym("bgcolor"), gensym("default"), gensym("atom"), 0, "0.2 0.3 0.4 1.");
         }},
        {"units of its own", "",
         [](t_jbox *b) {
             object_attr_enforcelocal(b, gensym("level"));
             object_attr_addattr_parse(b, gensym("level"), gensym("units"), gensym("symbol"), 0, "dB");
             object *units = object_attr_attr_get(b, gensym("level"), gensym("units"));
             object_addattr_parse(units, "save", gensym("long"), 0, "1");
             object_addattr_parse(units, "default", gensym("atom"), 0, "\"\"");
         }},
        {"plain again", ", \"bgcolor\": [0.2, 0.3, 0.4, 1.0]", [](t_jbox *) {}},
    };
    std::vector<atom> chosen;
    std::vector<std::string> alone;
    for (const auto &c : cases) {
        t_jbox *b = box_of("pt.swatch", c.json);
        ASSERT_NE(b, nullptr) << c.name;
        c.own(b);
        // Each box is written by itself right after it has been changed. That text is the
        // reference for the joint write further down.
        dict_holder d(box_dictionary(b));
        alone.push_back(json(d));
        atom a;
        atom_setobj(&a, b);
        chosen.push_back(a);
    }
    // What the cases are there for: the marks differ from box to box.
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_NE(alone[0], alone[2]);
    EXPECT_NE(alone[3], alone[5]);
    dict_holder d;
    // The boxes go through one call, one after the other, which is where something remembered from
    // one box could be wrongly used for the next.
    ASSERT_EQ(jpatcher_appendboxestodictionary(patcher, d, static_cast<long>(chosen.size()), chosen.data()), 0);
    const std::vector<t_dictionary *> written = entries(d, "boxes", "box");
    // An ASSERT, because the loop below indexes both alone and cases by the number of written
    // boxes. Boxes are written oldest first, so the positions agree.
    ASSERT_EQ(written.size(), std::size(cases));
    for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(json(written[i]), alone[i]) << cases[i].name;
}

TEST_F(DocumentWriting, APlaceholderWritesTheClassItStandsForAndItsKeptEntries) {
    t_jbox *b = box_of("pt.swatch");
    ASSERT_NE(b, nullptr);
    object_addattr_parse(b, "realclass", gensym("symbol"), 0, "far.away");
    // "speed" carries both the "save" and the "bogus" mark and is written. "notkept" has neither
    // and stays out.
    object_addattr_parse(b, "speed", gensym("atom"), 0, "3 fast");
    object_attr_addattr_parse(b, gensym("speed"), gensym("save"), gensym("long"), 0, "1");
    object_attr_addattr_parse(b, gensym("speed"), gensym("bogus"), gensym("long"), 0, "1");
    object_addattr_parse(b, "notkept", gensym("atom"), 0, "1");
    // Setting this flag makes the box write as a placeholder: "qorclass" then comes from
    // "realclass", which is not written as an entry itself. It is cleared again before the fixture
    // frees the patcher.
    b->b_bogus = 1;
    dict_holder d(box_dictionary(b));
    EXPECT_EQ(sym_of(d, "qorclass"), "far.away");
    EXPECT_EQ(atoms_text(d, "speed"), "3 fast");
    EXPECT_FALSE(dictionary_hasentry(d, gensym("notkept")));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("realclass")));
    b->b_bogus = 0;
}

// --- Legacy defaults ---------------------------------------------------------------------------

struct bound_document {
    // Binds a document to "#PD" for the length of a scope. The symbol is declared before the saved
    // binding because members are initialised in that order and the second reads the first.
    symbol *pd = gensym("#PD");
    void *was = pd->binding;
    explicit bound_document(t_dictionary *d) { pd->binding = d; }
    // The earlier binding is restored when the scope is left by any route, so a failed check
    // cannot leave the symbol pointing at a freed document.
    ~bound_document() { pd->binding = was; }
};

TEST_F(DocumentWriting, LegacyDocumentsGetTheLegacyDefaultsTheyLack) {
    t_jbox *b = box_of("pt.swatch");
    ASSERT_NE(b, nullptr);
    // The two documents differ in "major" and "modernui", and the outcome depends on which of them
    // is bound to "#PD".
    dict_holder legacy(dictionary_fromjson("{\"appversion\": {\"major\": 7, \"modernui\": 0}}"));
    dict_holder modern(dictionary_fromjson("{\"appversion\": {\"major\": 9, \"modernui\": 1}}"));
    // In the first row "bgcolor" has a legacy default, so "oldcolor" is added as grey. "label"
    // alone does not trigger that unless the flag is 1. A blue "oldcolor" that is already there is
    // kept, and the modern document gets nothing even with the flag set.
    struct row {
        t_dictionary *document;
        const char *box;
        long flags;
        const char *expected;  // "oldcolor" afterwards
    } rows[] = {
        {legacy, "{\"bgcolor\": [1., 0., 0., 1.]}", 0, "0.5 0.5 0.5 1."},  // names an attribute with a legacy default
        {legacy, "{\"label\": \"x\"}", 0, "<none>"},                // an exception does not count
        {legacy, "{\"label\": \"x\"}", 1, "0.5 0.5 0.5 1."},       // the flag asks for them anyway
        {legacy, "{\"oldcolor\": [0., 0., 1., 1.]}", 1, "0. 0. 1. 1."},  // present already: kept
        {modern, "{}", 1, "<none>"},
    };
    for (const row &r : rows) {
        bound_document loading(r.document);
        // A new dictionary is parsed for each row because the call adds to the one it is given,
        // and one row's "oldcolor" would otherwise count as present in the next.
        dict_holder d(dictionary_fromjson(r.box));
        // The result is 0 in all rows, so having nothing to add is not reported as an error.
        EXPECT_EQ(jbox_processlegacydefaults(b, d, r.flags), 0);
        EXPECT_EQ(atoms_text(d, "oldcolor"), r.expected) << r.box << " flags " << r.flags;
    }
}

}  // namespace
