// The patcher's own styles: its colours in and out of the patcher
// dictionary, boxes inheriting them, merging the styles of loaded and
// pasted documents (a taken name keeps the patcher's style and gives the
// box local values), the paste marks and removing unused styles, and
// telling boxes that a patcher font changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/qor_patcherstyles.h"
#include "quiet_core_table.h"
#include "style_fixtures.h"
#include "test_support.h"

using namespace qor::test;

namespace {

// A failed size check returns from this helper and not from the calling test, but it does so
// before the loop could index past the shorter list. The tolerance takes up the rounding of values
// that went through text or a dictionary.
void expect_near(const std::vector<double> &got, const std::vector<double> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
}

// A style dictionary as documents carry it: one default group.
std::string style_json(const std::string &name, const std::string &values, const std::string &parent = "") {
    // The pieces are joined without escaping, so names must not contain quotes or backslashes.
    // values is the inside of the group without its braces, for example "bgcolor": [0.5, 0.5, 0.5,
    // 1.0]. An empty parent means the style has none.
    return "{\"name\": \"" + name + "\", \"default\": {" + values + "}, \"parentstyle\": \"" + parent +
           "\", \"multi\": 0}";
}

// A box of the swatch class using a style, as a pasted box dictionary.
std::string swatch_json(const std::string &style, double x) {
    // x serves twice: 100 gives the id "obj-100" and the left edge 100.000000. Boxes in one
    // document therefore need different whole numbers to get different ids. An empty style leaves
    // the key out altogether.
    return "{\"box\": {\"qorclass\": \"st.swatch\", \"id\": \"obj-" + std::to_string(static_cast<int>(x)) +
           "\", \"patching_rect\": [" + std::to_string(x) + ", 10., 40., 40.]" +
           (style.empty() ? "" : ", \"style\": \"" + style + "\"") + "}}";
}

// A box that records the "fontchanged" calls it gets.
struct font_box {
    // Must come first, since a t_jbox pointer is cast to font_box and back.
    t_jbox box;
    // Held by pointer because the box's memory comes from the class system and no C++ constructor
    // runs on it. font_box_new creates the vector and font_box_free deletes it.
    std::vector<symbol *> *changes;
};
void *font_box_new(symbol *, long argc, atom *argv);
void font_box_free(font_box *x) {
    delete x->changes;
    jbox_free(&x->box);
}
// Dereferences the vector without a check, so the box must be completely constructed before the
// message arrives.
void font_box_fontchanged(font_box *x, symbol *attr) { x->changes->push_back(attr); }
qorclass *font_box_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ps.fontbox", as_method(font_box_new), as_method(font_box_free), sizeof(font_box),
                                nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_addmethod(k, as_method(font_box_fontchanged), "fontchanged", ARG_DIRECT, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
// The atoms are passed on untouched to self_box_new. If that fails, null is returned and no vector
// is allocated, so nothing is left to clean up.
void *font_box_new(symbol *, long argc, atom *argv) {
    t_jbox *b = self_box_new(font_box_class(), 0, argc, argv);
    if (b) reinterpret_cast<font_box *>(b)->changes = new std::vector<symbol *>;
    return b;
}

// A box that loads a patcher of its own while it is made, as a subpatcher
// box does: its document brings a style whose name the library holds with
// other values.
struct nesting_box {
    // First for the same reason as in font_box: both views of the box share one address.
    t_jbox box;
    // Owned by the box, and freed in nesting_box_free before the box itself is taken down.
    object *inner;
};
void *nesting_box_new(symbol *, long argc, atom *argv);
void nesting_box_free(nesting_box *x) {
    if (x->inner) object_free(x->inner);
    jbox_free(&x->box);
}
qorclass *nesting_box_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ps.nesting", as_method(nesting_box_new), as_method(nesting_box_free),
                                sizeof(nesting_box), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
// Runs while the outer paste is still making its boxes, so the paste below is nested inside that
// one. It is called without the prepaste and postpaste pair, on a patcher of its own. The black
// "ps-lib" it brings conflicts if the library holds that name with another colour.
void *nesting_box_new(symbol *, long argc, atom *argv) {
    t_jbox *b = self_box_new(nesting_box_class(), 0, argc, argv);
    if (!b) return nullptr;
    auto *x = reinterpret_cast<nesting_box *>(b);
    x->inner = make_patcher();
    const std::string doc = "{\"patcher\": {\"boxes\": [], \"lines\": [], \"styles\": [{\"name\": \"ps-lib\", "
                            "\"default\": {\"bgcolor\": [0.0, 0.0, 0.0, 1.0]}, \"parentstyle\": \"\", \"multi\": 0}]}}";
    t_dictionary *d = dictionary_fromjson(doc.c_str());
    jpatcher_pastefromdictionary(x->inner, d);
    // The fragment stays the property of whoever parsed it; pasting does not take it over.
    object_free(d);
    return b;
}

class PatcherStyles : public ::testing::Test {
protected:
    // The classes are registered once for the suite and must exist before the first patcher makes
    // boxes of them.
    static void SetUpTestSuite() {
        install_style_classes();
        font_box_class();
        nesting_box_class();
    }
    void SetUp() override {
        patcher = make_patcher();
        ASSERT_NE(patcher, nullptr);
    }
    void TearDown() override {
        // The patcher and its boxes go before the global style is reset, so the reset does not act
        // on boxes of a finished test.
        object_free(patcher);
        style_resetdefault();
    }
    // Pastes a document fragment between the paste brackets.
    void paste(const std::string &json) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        ASSERT_NE(d, nullptr) << json;
        // The two calls have to come in pairs. The first opens the paste, and the second closes it
        // and drops the styles it brought that turned out to be unused. The state is checked on
        // both sides of the pair.
        jpatcher_prepastestyles(patcher);
        EXPECT_TRUE(jpatcher_ispastingstyles(patcher));
        jpatcher_pastefromdictionary(patcher, d);
        jpatcher_postpastestyles(patcher);
        EXPECT_FALSE(jpatcher_ispastingstyles(patcher));
        object_free(d);
    }
    // Builds a style from its JSON and stores it in the patcher under its own name. The pointer
    // returned is for looking at: the style now belongs with the patcher, and the tests do not
    // free it.
    object *patcher_style(const std::string &json) {
        t_dictionary *d = dictionary_fromjson(json.c_str());
        object *s = style_fromdictionary(d);
        object_free(d);
        style_store(patcher, style_getname(s), s);
        return s;
    }
    object *patcher = nullptr;
};

// --- The patcher's colours ----------------------------------------------------------------------

TEST_F(PatcherStyles, ThePatchersColoursAreStyleAttributesItsBoxesInherit) {
    for (const char *name : {"bgcolor", "locked_bgcolor", "editing_bgcolor", "patchlinecolor", "textcolor",
                             "bgfillcolor", "fontname", "fontsize", "fontface", "textjustification"})
        EXPECT_TRUE(object_attr_isstyleattr(patcher, gensym(name))) << name;
    EXPECT_FALSE(object_attr_isstyleattr(patcher, gensym("enabletransparentbgwithtitlebar")));
    EXPECT_EQ(object_attr_attr_getsym(patcher, gensym("locked_bgcolor"), gensym("category")), gensym("Color"));
    object *box = &style_box(patcher)->b_ob;
    // Taken before the patcher has values of its own, so it records what the global style
    // supplies.
    const std::vector<double> global = values_of(box, "bgcolor");
    // An untouched patcher passes the global values on.
    EXPECT_TRUE(object_attr_getinherited(patcher, gensym("bgcolor")));
    EXPECT_EQ(values_of(patcher, "bgcolor"), global);
    set_colour(patcher, "bgcolor", colour(0.2, 0.3, 0.4));
    EXPECT_FALSE(object_attr_getinherited(patcher, gensym("bgcolor")));
    EXPECT_EQ(values_of(box, "bgcolor"), rgba(0.2, 0.3, 0.4));
    // The patcher's own style sits between its local values and the global style.
    patcher_style(style_json("ps-own", "\"textcolor_inverse\": [0.5, 0.6, 0.7, 1.0]"));
    object_attr_setsym(patcher, gensym("style"), gensym("ps-own"));
    EXPECT_EQ(values_of(box, "textcolor"), rgba(0.5, 0.6, 0.7));
}

TEST_F(PatcherStyles, LocalColoursGoIntoThePatcherDictionaryUnderTheirKeysAndComeBack) {
    t_dictionary *untouched = dictionary_new();
    jpatcher_stylecolors_appendtodictionary(patcher, untouched);
    // Values that are merely inherited are not written, so an untouched patcher adds no entry at
    // all.
    EXPECT_EQ(dictionary_getentrycount(untouched), 0);
    object_free(untouched);

    set_colour(patcher, "bgcolor", colour(0.1, 0.2, 0.3));
    set_colour(patcher, "locked_bgcolor", colour(0.4, 0.5, 0.6));
    set_colour(patcher, "textcolor", colour(0.7, 0.8, 0.9));
    t_dictionary *d = dictionary_new();
    // Two keys do not match their attributes: "bgcolor" is written as "default_bgcolor", and
    // "locked_bgcolor" is written as "bgcolor". The three colours set above all differ, so a
    // mix-up between them would show. "textcolor" keeps its name.
    jpatcher_stylecolors_appendtodictionary(patcher, d);
    expect_near(entry_of(d, "default_bgcolor"), rgba(0.1, 0.2, 0.3));
    expect_near(entry_of(d, "bgcolor"), rgba(0.4, 0.5, 0.6));
    expect_near(entry_of(d, "textcolor"), rgba(0.7, 0.8, 0.9));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("locked_bgcolor")));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("editing_bgcolor")));

    // Read into a fresh patcher: each key lands on its attribute, locally.
    object *other = make_patcher();
    // The same mapping backwards: the key "bgcolor", holding 0.4 0.5 0.6, must land on
    // "locked_bgcolor" and not on the attribute that shares its name.
    jpatcher_stylecolors_fromdictionary(other, d);
    expect_near(values_of(other, "bgcolor"), rgba(0.1, 0.2, 0.3));
    expect_near(values_of(other, "locked_bgcolor"), rgba(0.4, 0.5, 0.6));
    expect_near(values_of(other, "textcolor"), rgba(0.7, 0.8, 0.9));
    EXPECT_FALSE(object_attr_getinherited(other, gensym("locked_bgcolor")));
    // No key, no local value: reading the dictionary leaves attributes it does not mention
    // inherited.
    EXPECT_TRUE(object_attr_getinherited(other, gensym("editing_bgcolor")));
    object_free(other);
    object_free(d);
}

TEST_F(PatcherStyles, ADamagedColourEntryIsRefusedAndTheRestIsRead) {
    // From a file: a name, a short list and a dictionary are no colours.
    t_dictionary *d = dictionary_fromjson(
        "{\"default_bgcolor\": \"grey\", \"textcolor\": [0.5], \"color\": {\"a\": 1},"
        " \"bgcolor\": [0.25, 0.5, 0.75, 1.0]}");
    ASSERT_NE(d, nullptr);
    // Compared exactly afterwards: a refused entry must leave the value untouched, not merely
    // close to it.
    const std::vector<double> before = values_of(patcher, "bgcolor");
    jpatcher_stylecolors_fromdictionary(patcher, d);
    EXPECT_EQ(values_of(patcher, "bgcolor"), before);
    EXPECT_TRUE(object_attr_getinherited(patcher, gensym("textcolor")));
    EXPECT_TRUE(object_attr_getinherited(patcher, gensym("color")));
    // The one good entry stands last, behind the three bad ones, so reading has to go on after a
    // refusal. Its key is "bgcolor", hence the locked colour.
    expect_near(values_of(patcher, "locked_bgcolor"), rgba(0.25, 0.5, 0.75));
    object_free(d);
}

TEST_F(PatcherStyles, ADocumentKeepsThePatchersColoursAndStyles) {
    set_colour(patcher, "bgcolor", colour(0.1, 0.2, 0.3));
    set_colour(patcher, "editing_bgcolor", colour(0.9, 0.9, 0.8));
    patcher_style(style_json("ps-doc", "\"bgcolor\": [0.6, 0.1, 0.1, 1.0]"));
    t_jbox *b = style_box(patcher);
    object_attr_setsym(b, gensym("style"), gensym("ps-doc"));
    t_dictionary *doc = dictionary_new();
    jpatcher_appendtodictionary(patcher, doc);
    object *written = nullptr;
    // The dictionary found here is part of doc. It is used through pd until the second patcher is
    // loaded, and is released with doc at the end, not separately.
    ASSERT_EQ(dictionary_getdictionary(doc, gensym("patcher"), &written), 0);
    auto *pd = reinterpret_cast<t_dictionary *>(written);
    expect_near(entry_of(pd, "default_bgcolor"), rgba(0.1, 0.2, 0.3));
    expect_near(entry_of(pd, "editing_bgcolor"), rgba(0.9, 0.9, 0.8));
    // Inherited fonts are not the patcher's own: nothing is written for them.
    EXPECT_FALSE(dictionary_hasentry(pd, gensym("default_fontsize")));
    ASSERT_TRUE(dictionary_hasentry(pd, gensym("styles")));

    object *loaded = make_patcher();
    ASSERT_EQ(jpatcher_fromdictionary(loaded, pd), 0);
    expect_near(values_of(loaded, "bgcolor"), rgba(0.1, 0.2, 0.3));
    expect_near(values_of(loaded, "editing_bgcolor"), rgba(0.9, 0.9, 0.8));
    EXPECT_EQ(names_of(loaded), std::vector<std::string>{"ps-doc"});
    object *box = jpatcher_get_firstobject(loaded);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_attr_getsym(box, gensym("style")), gensym("ps-doc"));
    // The style's red, not the 0.1 0.2 0.3 the patcher has locally: a box's own style comes before
    // what its patcher passes down.
    expect_near(values_of(box, "bgcolor"), rgba(0.6, 0.1, 0.1));
    object_free(loaded);
    object_free(doc);
}

// --- Merging and pasting ---------------------------------------------------------------------------

TEST_F(PatcherStyles, MergingStoresNewStylesAndReportsOnlyADifferentOneOfATakenName) {
    struct merge_case {
        const char *label;
        std::string style;
        long conflict;
    };
    patcher_style(style_json("ps-m", "\"bgcolor\": [0.5, 0.5, 0.5, 1.0]"));
    // Each case is merged into the same patcher in turn. The first three use the taken name, so
    // the patcher's style must come through all of them unchanged, and the last adds a second
    // name. "Another attribute" conflicts although its numbers are the same, because it sets
    // "color" and lacks "bgcolor".
    const std::vector<merge_case> cases = {
        {"the same values", style_json("ps-m", "\"bgcolor\": [0.5, 0.5, 0.5, 1.0]"), 0},
        {"other values", style_json("ps-m", "\"bgcolor\": [0.9, 0.5, 0.5, 1.0]"), 1},
        {"another attribute", style_json("ps-m", "\"color\": [0.5, 0.5, 0.5, 1.0]"), 1},
        {"a new name", style_json("ps-new", "\"bgcolor\": [0.9, 0.5, 0.5, 1.0]"), 0},
    };
    for (const merge_case &c : cases) {
        t_dictionary *d = dictionary_fromjson(c.style.c_str());
        long conflict = 0;
        style_mergetopatcher(patcher, d, &conflict);
        EXPECT_EQ(conflict, c.conflict) << c.label;
        object_free(d);
    }
    EXPECT_EQ(names_of(patcher), (std::vector<std::string>{"ps-m", "ps-new"}));
    // The present style was kept.
    long ac = 4;
    atom av[4];
    atom *p = av;
    ASSERT_EQ(style_getvalueof(style_lookup(patcher, gensym("ps-m")), gensym("bgcolor"), gensym("bgcolor"),
                               gensym("default"), &ac, &p, nullptr),
              0);
    // Still the first version's 0.5; the merge of "other values" would have made it 0.9.
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 0.5);
    // Without a patcher the style goes to the library.
    t_dictionary *d = dictionary_fromjson(style_json("ps-lib", "\"bgcolor\": [0.1, 0.1, 0.1, 1.0]").c_str());
    long conflict = 0;
    style_mergetopatcher(nullptr, d, &conflict);
    object_free(d);
    object *lib = style_lookup(nullptr, gensym("ps-lib"));
    ASSERT_NE(lib, nullptr);
    // Looking in a patcher does not fall through to the library, so the same name has to be asked
    // for with a null patcher.
    EXPECT_EQ(style_lookup(patcher, gensym("ps-lib")), nullptr);
    // The library is shared between tests, so the style is taken out again. Removing does not free
    // it, which is why the pointer was looked up first and is freed afterwards.
    style_remove(nullptr, gensym("ps-lib"), 0);
    style_free(lib);
}

TEST_F(PatcherStyles, APastedBoxOfATakenStyleNameKeepsThePatchersStyleAndShowsItsOwnLook) {
    patcher_style(style_json("A", "\"bgcolor\": [0.9, 0.1, 0.1, 1.0], \"accentcolor\": [0.3, 0.3, 0.3, 1.0]"));
    t_jbox *present = style_box(patcher);
    object_attr_setsym(present, gensym("style"), gensym("A"));
    // The pasted "A": another background, an accent colour within the tolerance.
    paste("{\"patcher\": {\"boxes\": [" + swatch_json("A", 100) + "], \"lines\": [], \"styles\": [" +
          style_json("A", "\"bgcolor\": [0.1, 0.1, 0.9, 1.0], \"accentcolor\": [0.3005, 0.3, 0.3, 1.0]") + "]}}");
    EXPECT_EQ(names_of(patcher), std::vector<std::string>{"A"});
    // The pasted box comes up as the patcher's first object, ahead of the older one; the check
    // below makes sure the right box is being examined.
    object *pasted = jpatcher_get_firstobject(patcher);
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted, &present->b_ob);
    EXPECT_EQ(object_attr_getsym(pasted, gensym("style")), gensym("A"));
    EXPECT_FALSE(object_attr_getinherited(pasted, gensym("bgcolor")));
    expect_near(values_of(pasted, "bgcolor"), rgba(0.1, 0.1, 0.9));
    EXPECT_TRUE(object_attr_getinherited(pasted, gensym("accentcolor")));
    // The box that was there still shows the patcher's "A".
    EXPECT_TRUE(object_attr_getinherited(&present->b_ob, gensym("bgcolor")));
    expect_near(values_of(present, "bgcolor"), rgba(0.9, 0.1, 0.1));
    // The temporary style used for the comparison left no trace.
    long n = 0;
    symbol **keys = nullptr;
    // Counts the keys of the table itself, so an entry left under another name would be noticed.
    // The array of keys is the caller's to free.
    hashtab_getkeys(style_gethashtab(patcher, 0), &n, &keys);
    EXPECT_EQ(n, 1);
    if (keys) sysmem_freeptr(keys);
}

TEST_F(PatcherStyles, ABoxLoadingAPatcherOfItsOwnLeavesThePastesConflictsInPlace) {
    t_dictionary *lib = dictionary_fromjson(style_json("ps-lib", "\"bgcolor\": [1.0, 1.0, 1.0, 1.0]").c_str());
    // The conflict argument may be null when the caller does not want to know.
    style_mergetopatcher(nullptr, lib, nullptr);
    object_free(lib);
    patcher_style(style_json("A", "\"bgcolor\": [0.9, 0.1, 0.1, 1.0]"));
    // The order of the boxes matters: the nesting box comes first, so its inner load, with a
    // conflict over "ps-lib", happens before the swatch is made. If that load wiped the record of
    // the conflict over "A", the swatch would show the patcher's 0.9 0.1 0.1.
    paste("{\"patcher\": {\"boxes\": [{\"box\": {\"qorclass\": \"ps.nesting\", \"patching_rect\": [0., 0., 20., 20.]}}, " +
          swatch_json("A", 100) + "], \"lines\": [], \"styles\": [" +
          style_json("A", "\"bgcolor\": [0.1, 0.1, 0.9, 1.0]") + "]}}");
    // The box made after the nested load still shows the look it was saved with.
    object *pasted = jpatcher_get_firstobject(patcher);
    ASSERT_NE(pasted, nullptr);
    // Two boxes were pasted, so the class is checked before the colours are read.
    EXPECT_EQ(object_classname(pasted), gensym("st.swatch"));
    EXPECT_FALSE(object_attr_getinherited(pasted, gensym("bgcolor")));
    expect_near(values_of(pasted, "bgcolor"), rgba(0.1, 0.1, 0.9));
    object *st = style_lookup(nullptr, gensym("ps-lib"));
    style_remove(nullptr, gensym("ps-lib"), 0);
    style_free(st);
}

TEST_F(PatcherStyles, APasteDropsTheStylesItBroughtThatNoBoxUsesAndKeepsTheOlderOnes) {
    // No box uses this style, yet it survives the paste because it was there before; the clean-up
    // after a paste is confined to what the paste brought.
    patcher_style(style_json("ps-old", "\"bgcolor\": [0.2, 0.2, 0.2, 1.0]"));
    paste("{\"patcher\": {\"boxes\": [" + swatch_json("ps-child", 10) + "], \"lines\": [], \"styles\": [" +
          style_json("ps-unused", "\"bgcolor\": [0.3, 0.3, 0.3, 1.0]") + ", " +
          style_json("ps-parent", "\"accentcolor\": [0.4, 0.4, 0.4, 1.0]") + ", " +
          style_json("ps-child", "\"bgcolor\": [0.5, 0.5, 0.5, 1.0]", "ps-parent") + "]}}");
    // A parent of a used style is used.
    EXPECT_EQ(names_of(patcher), (std::vector<std::string>{"ps-child", "ps-old", "ps-parent"}));
    object *box = jpatcher_get_firstobject(patcher);
    expect_near(values_of(box, "bgcolor"), rgba(0.5, 0.5, 0.5));
    // The parent the document brought along supplies what the child lacks.
    expect_near(values_of(box, "accentcolor"), rgba(0.4, 0.4, 0.4));
    // Outside a paste every unused style goes.
    jpatcher_set_dirty(patcher, 0);
    // Now "ps-old" goes too. "ps-parent" stays, although no box names it, because "ps-child"
    // depends on it.
    style_removeunused(patcher, 0);
    EXPECT_EQ(names_of(patcher), (std::vector<std::string>{"ps-child", "ps-parent"}));
    EXPECT_TRUE(object_attr_getlong(patcher, gensym("dirty")));
    // Without any table there is nothing to do.
    object *bare = make_patcher();
    style_removeunused(bare, 0);
    EXPECT_TRUE(names_of(bare).empty());
    object_free(bare);
}

TEST_F(PatcherStyles, CopiedBoxesTakeTheStylesTheyUseAlong) {
    patcher_style(style_json("ps-base", "\"color\": [0.4, 0.4, 0.4, 1.0]"));
    patcher_style(style_json("ps-top", "\"bgcolor\": [0.5, 0.5, 0.5, 1.0]", "ps-base"));
    patcher_style(style_json("ps-other", "\"bgcolor\": [0.6, 0.6, 0.6, 1.0]"));
    t_jbox *b = style_box(patcher);
    object_attr_setsym(b, gensym("style"), gensym("ps-top"));
    atom box;
    atom_setobj(&box, b);
    t_dictionary *d = dictionary_new();
    // Given the one box, the call follows its style "ps-top" up to the parent "ps-base" and writes
    // both, the used style first. "ps-other" belongs to no box passed in and is left out.
    jpatcher_relevant_boxstyles_appendtodictionary(patcher, 1, &box, d);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("styles"), &ac, &av), 0);
    std::vector<std::string> names;
    for (long i = 0; i < ac; ++i) {
        symbol *name = nullptr;
        // Each atom is read as an argument list of length one. An entry that is not a dictionary,
        // or has no name, is skipped, and the comparison below then fails for want of it.
        if (t_dictionary *entry = object_dictionaryarg(1, av + i); entry && dictionary_getsym(entry, gensym("name"), &name) == 0)
            names.push_back(name->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ps-top", "ps-base"}));
    object_free(d);
}

TEST_F(PatcherStyles, RenamesAreKeptPerPatcherUntilCleared) {
    style_addrename(patcher, gensym("old"), gensym("new"));
    EXPECT_EQ(style_getrename(patcher, gensym("old")), gensym("new"));
    // Asking without a patcher does not find a rename recorded for one.
    EXPECT_EQ(style_getrename(nullptr, gensym("old")), nullptr);
    style_clearrename(patcher);
    EXPECT_EQ(style_getrename(patcher, gensym("old")), nullptr);
}

// --- Telling boxes -------------------------------------------------------------------------------------

TEST_F(PatcherStyles, AChangedPatcherFontReachesTheBoxesThatAskForItAndRedrawsEveryBox) {
    auto *fonts = reinterpret_cast<font_box *>(make_box_from_json(
        patcher, "ps.fontbox", "{\"qorclass\": \"ps.fontbox\", \"patching_rect\": [0., 0., 20., 20.]}"));
    ASSERT_NE(fonts, nullptr);
    t_jbox *plain = style_box(patcher);
    object_attr_setfloat(patcher, gensym("fontsize"), 18.0);
    EXPECT_FALSE(object_attr_getinherited(patcher, gensym("fontsize")));
    // Reset after the font size was set, so the redraws found below come from the notification and
    // not from the setter or from making the boxes.
    fonts->box.b_redrawkind = plain->b_redrawkind = 0;
    object *attr = object_attr_get(patcher, gensym("fontsize"));
    // Sends by hand what the patcher would hear when one of its attributes changes, with the
    // patcher as sender and the attribute object as data. The box is told the attribute's name,
    // taken from that object.
    object_method(patcher, gensym("notify"), gensym("nobox"), gensym("patcherattrchange"), patcher, attr);
    // Exactly one entry: setting the size above did not tell the box by itself.
    EXPECT_EQ(*fonts->changes, std::vector<symbol *>{gensym("fontsize")});
    // Both boxes were asked for a whole redraw.
    EXPECT_EQ(fonts->box.b_redrawkind, 2);
    EXPECT_EQ(plain->b_redrawkind, 2);
    // A colour is no font: no "fontchanged".
    set_colour(patcher, "bgcolor", colour(0.1, 0.1, 0.1));
    // Called directly with the attribute's name. The count stays at 1, so neither this nor setting
    // the colour sent a font message.
    jpatcher_style_attrchanged(patcher, gensym("bgcolor"));
    EXPECT_EQ(fonts->changes->size(), 1u);
}

}  // namespace
