// The inspector headless: which attributes a selection lists and how they
// are marked, ordered and grouped; the views, the search and the sections;
// the value texts and tests of one attribute; the recent attributes and
// their file; the look remembered per object; the box, its data view and
// the notifications it follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clipboard_standin.h"
#include "corpus_replay.h"
#include "displaced_class.h"
#include "editor/dataview/dataview.h"
#include "editor/inspector/inspector.h"
#include "fuzz/inspector_recent_checks.h"
#include "patcher_standins.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_dataview.h"
#include "style_fixtures.h"
#include "test_support.h"
#include "comment_standin.h"
#include "listeners.h"
#include "quiet_core_table.h"
#include "qor/qor_defaults.h"
#include "kernel/model/attributes.h"

using namespace qor::editor::inspector;
using namespace qor::test;

// The font panel of this program: the targets it was handed.
namespace qor::editor::inspector {
// One entry for each call of the function below, in call order. The fixture's SetUp empties it, so
// a test counts its own calls alone.
std::vector<std::vector<object *>> g_font_targets;
// The object pointers are copied out during the call, so nothing here depends on how long the
// caller keeps its atoms.
void inspector_hand_font_target(long count, atom *objects, object *) {
    std::vector<object *> v;
    for (long i = 0; i < count; ++i) v.push_back(atom_getobj(objects + i));
    g_font_targets.push_back(v);
}
}  // namespace qor::editor::inspector

namespace {

// --- Objects to inspect --------------------------------------------------------------------

// One attribute of a test class and its attribute-attributes.
struct attr_spec {
    // The tables below fill this struct by position and leave off the tail, so {"one"} is a plain
    // long attribute with no category. A field inserted in the middle would silently shift the
    // values in those tables; new fields belong at the end.
    const char *name;
    const char *type = "long";  // "long", "float64", "symbol", or "rgba" (4 float64)
    const char *category = nullptr;
    long order = 0;
    long basic = 0;
    const char *label = nullptr;
    long jboxattr = 0;
    const char *style = nullptr;
    long unique = 0;
    long flags = 0;  // the attribute's set flags (read-only: ATTR_SET_OPAQUE_USER)
};

// Attribute number i of a class stores its value in longs[i], floats[i] or syms[i], depending on
// its type. The arrays have 24 slots, so a class made by thing_class can have at most 24
// attributes. The object header must stay first because the memory is used as an object.
struct t_thing {
    object ob;
    t_atom_long longs[24];
    double floats[24][4];
    symbol *syms[24];
};

// Sets the symbol slots to a real symbol and the doubles to 0, so reading an attribute before it
// is set gives no null symbol and a colour starts as four zeros. The long slots stay as
// object_alloc left them.
t_thing *thing_alloc(qorclass *c) {
    auto *x = static_cast<t_thing *>(object_alloc(c));
    for (auto &f : x->floats) f[0] = f[1] = f[2] = f[3] = 0;
    for (auto &y : x->syms) y = gensym("");
    return x;
}

// A maker that makes nothing. The tests allocate their objects with thing_alloc, so creating one
// of these classes by name gives null unless another maker was passed to thing_class.
void *thing_new(symbol *, long, atom *) { return nullptr; }

// A nobox class with the attributes, made once per name.
qorclass *thing_class(const char *name, const std::vector<attr_spec> &attrs, const char *name_space = "nobox",
                      method maker = reinterpret_cast<method>(thing_new)) {
    // A name that is already registered wins and attrs is ignored. This is why tests can pass {}
    // to get another object of a known class, why a different attribute table needs a new name,
    // and why a change made to a class is still there in later tests.
    if (qorclass *there = class_findbyname(gensym(name_space), gensym(name), nullptr)) return there;
    qorclass *c = class_new(name, maker, nullptr, sizeof(t_thing), nullptr, ARG_ATOMS, 0);
    long i = 0;
    for (const attr_spec &a : attrs) {
        const std::string type = a.type;
        if (type == "rgba") {
            // A colour takes the whole row of four doubles. The third attribute, with i = 2,
            // starts 64 bytes into floats. The 0 for flags is fixed here, so a flags value in the
            // table has no effect on an rgba attribute.
            class_addattr(c, attr_offset_array_new(a.name, gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                   offsetof(t_thing, floats) + i * sizeof(double[4])));
            class_attr_addattr_parse(c, a.name, "style", gensym("symbol"), 0, "rgba");
        } else if (type == "float64") {
            // A single number uses the first double of its row of four, so numbers and colours
            // share one array and one way to compute the offset.
            class_addattr(c, attr_offset_new(a.name, gensym("float64"), a.flags, nullptr, nullptr,
                                             offsetof(t_thing, floats) + i * sizeof(double[4])));
        } else if (type == "symbol") {
            class_addattr(c, attr_offset_new(a.name, gensym("symbol"), a.flags, nullptr, nullptr,
                                             offsetof(t_thing, syms) + i * sizeof(symbol *)));
        } else {
            class_addattr(c, attr_offset_new(a.name, gensym("long"), a.flags, nullptr, nullptr,
                                             offsetof(t_thing, longs) + i * sizeof(t_atom_long)));
        }
        // The format call hands over a finished symbol where the parse call would read text. A
        // label such as Box Size therefore stays one symbol, and quotation marks inside a label
        // are kept.
        if (a.category) class_attr_addattr_format(c, a.name, "category", gensym("symbol"), 0, "s", gensym(a.category));
        // A field left at zero or null adds no attribute-attribute at all, which differs from
        // adding one with the value 0. An order of 0 can thus not be written through this table.
        if (a.order) class_attr_addattr_format(c, a.name, "order", gensym("long"), 0, "l", a.order);
        if (a.basic) class_attr_addattr_parse(c, a.name, "basic", gensym("long"), 0, "1");
        if (a.jboxattr) class_attr_addattr_parse(c, a.name, "jboxattr", gensym("long"), 0, "1");
        if (a.unique) class_attr_addattr_parse(c, a.name, "unique", gensym("long"), 0, "1");
        if (a.label) class_attr_addattr_format(c, a.name, "label", gensym("symbol"), 0, "s", gensym(a.label));
        if (a.style) class_attr_addattr_format(c, a.name, "style", gensym("symbol"), 0, "s", gensym(a.style));
        // Counts on for each attribute whatever its type, so the slot number equals the position
        // in the table and no two attributes share a slot.
        ++i;
    }
    class_register(gensym(name_space), c);
    return c;
}

// The class of the objects made in object boxes.
qorclass *g_held = nullptr;
// The value of g_held at the moment of the call decides the class of the object made inside the
// box, and null gives no object. Several box classes use this maker, so a test that needs a
// particular one sets g_held first.
void *held_new(symbol *, long, atom *) { return g_held ? thing_alloc(g_held) : nullptr; }

object *make(const char *cls, const std::vector<attr_spec> &attrs) {
    return &thing_alloc(thing_class(cls, attrs))->ob;
}

symbol *S(const char *s) { return gensym(s); }

// --- The inspector ------------------------------------------------------------------------

// The patcher the inspectors are made in, as a controller makes them.
object *tool_patcher() {
    // Made on first use and shared by the inspectors of this program. It is not among the objects
    // a test keeps, so TearDown leaves it alone.
    static object *p = make_patcher();
    return p;
}

// Builds the dictionary an inspector box is made from. With with_inspectees false the key is left
// out altogether, while an empty vector still writes the key with no atoms; the box treats the two
// differently. The text in extra goes into the JSON as it is, so it has to begin with a comma. The
// result is null when the box refuses to be made.
t_jinspector *make_inspector(const std::vector<object *> &objects, bool with_inspectees = true,
                             const std::string &extra = "") {
    t_dictionary *d = dictionary_fromjson(("{\"qorclass\": \"inspector\", \"patching_rect\": [0, 0, 300, 400]" +
                                           extra + "}")
                                              .c_str());
    // The patcher goes in by reference too, because this dictionary is freed below and the patcher
    // serves later inspectors.
    dictionary_appendobject_flags(d, S("#P"), tool_patcher(), DICTIONARY_FLAG_REFERENCE);
    if (with_inspectees) {
        std::vector<atom> av(objects.size());
        for (size_t i = 0; i < objects.size(); ++i) atom_setobj(&av[i], objects[i]);
        // The objects are the caller's: the dictionary only refers to them.
        dictionary_appendatoms_flags(d, S("inspectees"), static_cast<long>(av.size()), av.data(),
                                     DICTIONARY_FLAG_REFERENCE);
    }
    atom a;
    atom_setobj(&a, d);
    auto *x = static_cast<t_jinspector *>(object_new_typed(S("box"), S("inspector"), 1, &a));
    // The dictionary is done with once the box exists. The inspected objects outlive it thanks to
    // the reference flag above.
    object_free(d);
    return x;
}

// Section titles with their rows' names, in display order.
using listing = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Reads the listing back from the data view itself and not from the inspector's tables, so a test
// compares what would be shown, in order. Row ids are the attribute editors.
listing rows_of(t_jinspector *x) {
    listing out;
    for (t_atom_long i = 0; i < jdataview_numsections(x->dv); ++i) {
        t_jdv_section *s = jdataview_getnthsection(x->dv, i);
        std::vector<std::string> names;
        for (t_atom_long r = 0; r < jdataview_section_getnumrows(x->dv, s); ++r)
            names.emplace_back(static_cast<t_attreditor *>(jdataview_id2row(x->dv, s, r))->name->name);
        // Just the first section is left out, and just while it has no rows. Any other section
        // without rows stays in the result, so a test sees a heading that ought to have gone.
        if (i == 0 && names.empty()) continue;  // the untitled first section
        out.push_back({jdataview_section_getname(x->dv, s)->name, names});
    }
    return out;
}

// The same rows without their headings. Tests that care about which attributes are listed, and not
// about their order, sort the result first.
std::vector<std::string> all_rows(t_jinspector *x) {
    std::vector<std::string> v;
    for (auto &[t, names] : rows_of(x)) v.insert(v.end(), names.begin(), names.end());
    return v;
}

std::vector<std::string> basic_names(t_jinspector *x) {
    std::vector<std::string> v;
    // Goes over the inspector's editors and not over the visible rows, so the answer does not
    // depend on the selected view.
    for (t_attreditor *e : inspector_sorted_editors(x))
        if (e->basic) v.emplace_back(e->name->name);
    return v;
}

class Inspector : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_standins();
        ASSERT_TRUE(qor::test::register_own_copy("box", "inspector", jinspector_initclass));
    }
    void SetUp() override {
        // The recent lists belong to the process and not to an inspector, so without this a test
        // would find the attributes changed by the one before it.
        inspector_clear_recent();
        g_font_targets.clear();
    }
    void TearDown() override {
        // Inspectors go before the objects they show. A test that frees an inspector from this
        // list must also take it out, as the calls of inspectors.clear() do, or it would be freed
        // a second time here.
        for (t_jinspector *x : inspectors) object_free(x);
        for (object *o : objects) object_free(o);
    }
    // Hands the object to TearDown and returns it, so it can wrap the call that makes it. An
    // object the test itself frees must not pass through here.
    object *keep(object *o) {
        objects.push_back(o);
        return o;
    }
    t_jinspector *inspect(const std::vector<object *> &v) {
        // A null result is passed on to the caller but not kept, so a refused inspector leaves
        // nothing for TearDown to free.
        t_jinspector *x = make_inspector(v);
        if (x) inspectors.push_back(x);
        return x;
    }
    std::vector<object *> objects;
    std::vector<t_jinspector *> inspectors;
};

// The two tables overlap in size, bgcolor, shared and serial. What differs is the point:
// only_alpha is missing from the second, shared has a category here alone, and serial is marked
// unique in both.
const std::vector<attr_spec> kAlpha = {
    {"size", "long", "Appearance"},
    {"bgcolor", "rgba", "Appearance"},
    {"shared", "long", "Behavior"},
    {"serial", "long", "Behavior", 0, 0, nullptr, 0, nullptr, 1},  // unique per instance
    {"only_alpha", "long", "Behavior"},
};
const std::vector<attr_spec> kBeta = {
    {"size", "long", "Appearance"},
    {"bgcolor", "rgba", "Appearance"},
    {"shared", "long"},
    {"serial", "long", "Behavior", 0, 0, nullptr, 0, nullptr, 1},
};

// --- Listing ----------------------------------------------------------------------------

TEST_F(Inspector, ASelectionListsOnlyWhatAllItsObjectsShare) {
    object *a = keep(make("insp.alpha", kAlpha));
    object *a2 = keep(make("insp.alpha", kAlpha));
    object *b = keep(make("insp.beta", kBeta));
    t_jinspector *mixed = inspect({a, b});
    ASSERT_TRUE(mixed);
    // The views go by number throughout these tests: 0 is the basic view, 1 the common one, 2 the
    // recent one, 3 shows all attributes and 4 a single category, whose name is then the third
    // argument.
    inspector_selectview(mixed, 3, nullptr);
    std::vector<std::string> names = all_rows(mixed);
    std::sort(names.begin(), names.end());
    // Of alpha's five attributes, only_alpha drops out because beta lacks it, and serial because
    // it is unique to an instance, although both classes have it.
    EXPECT_EQ(names, (std::vector<std::string>{"bgcolor", "shared", "size"}))
        << "neither what one class lacks nor what is unique per instance";
    // One object lists its unique attributes too; two of one class do not.
    t_jinspector *one = inspect({a});
    inspector_selectview(one, 3, nullptr);
    names = all_rows(one);
    EXPECT_EQ(std::count(names.begin(), names.end(), "serial"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "only_alpha"), 1);
    t_jinspector *two = inspect({a, a2});
    inspector_selectview(two, 3, nullptr);
    names = all_rows(two);
    EXPECT_EQ(std::count(names.begin(), names.end(), "serial"), 0);
}

TEST_F(Inspector, AttributesWithoutCategoryOfAMixedSelectionAreUncategorized) {
    object *a = keep(make("insp.alpha", kAlpha));
    object *b = keep(make("insp.beta", kBeta));
    t_jinspector *x = inspect({a, b});
    inspector_selectview(x, 3, nullptr);
    // "shared" has a category on alpha only; the first object's decides.
    t_jinspector *y = inspect({b, a});
    inspector_selectview(y, 3, nullptr);
    const listing l = rows_of(y);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].first, "Appearance");
    EXPECT_EQ(l[1].first, "Uncategorized");
    EXPECT_EQ(l[1].second, (std::vector<std::string>{"shared"}));
    // One class alone: its class name stands in.
    t_jinspector *z = inspect({b});
    inspector_selectview(z, 3, nullptr);
    // With a single class there is a better title than Uncategorized, namely the class name, and
    // that section comes last.
    EXPECT_EQ(rows_of(z).back().first, "insp.beta");
}

TEST_F(Inspector, NoSharedAttributeGivesAnEmptyInspector) {
    object *a = keep(make("insp.lonely1", {{"one"}}));
    object *b = keep(make("insp.lonely2", {{"two"}}));
    t_jinspector *x = inspect({a, b});
    ASSERT_TRUE(x);
    // No row and no category is a valid state, distinct from failure: the inspector exists and
    // accepts a change of view.
    EXPECT_TRUE(x->editors->empty());
    EXPECT_TRUE(x->categories->empty());
    inspector_selectview(x, 3, nullptr);
    EXPECT_EQ(jdataview_getnumrows(x->dv), 0);
    // Nothing was attached: changing an object reaches no inspector.
    object_attr_setlong(a, S("one"), 3);
}

TEST_F(Inspector, BasicMarksFillUpToFiveInSortOrder) {
    struct row {
        const char *cls;
        std::vector<attr_spec> attrs;
        std::vector<std::string> basic;
    };
    // In the second case m is marked and four places are free. Sort order is z (order 2), then the
    // unordered m, v, x, y by name, then w (order -1). So z, v, x and y are added and w is the one
    // left over. In the third case presentation stays out although a fifth place is free.
    const std::vector<row> cases = {
        // Three marked by the class: none forced.
        {"insp.basic3",
         {{"a", "long", nullptr, 0, 1}, {"b", "long", nullptr, 0, 1}, {"c", "long", nullptr, 0, 1}, {"d"}, {"e"}, {"f"}},
         {"a", "b", "c"}},
        // One marked: four more, in sort order (order first, then label).
        {"insp.basic1",
         {{"m", "long", nullptr, 0, 1}, {"z", "long", nullptr, 2}, {"y"}, {"x"}, {"w", "long", nullptr, -1}, {"v"}},
         {"z", "m", "v", "x", "y"}},
        // Two own attributes: the box attributes that matter become basic.
        {"insp.small",
         {{"p"}, {"q"}, {"hidden", "long", nullptr, 0, 0, nullptr, 1}, {"color", "rgba", nullptr, 0, 0, nullptr, 1},
          {"presentation", "long", nullptr, 0, 0, nullptr, 1}},
         {"color", "hidden", "p", "q"}},
        // Three own attributes: no box attribute forced.
        {"insp.three",
         {{"p"}, {"q"}, {"r"}, {"hidden", "long", nullptr, 0, 0, nullptr, 1}},
         {"p", "q", "r"}},
    };
    // Both lists are sorted before the comparison, so this checks which attributes are basic and
    // not the order they come in.
    for (const row &c : cases) {
        t_jinspector *x = inspect({keep(make(c.cls, c.attrs))});
        ASSERT_TRUE(x) << c.cls;
        std::vector<std::string> got = basic_names(x);
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.basic;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.cls;
    }
}

TEST_F(Inspector, OrderSortsPositiveFirstThenUnorderedThenNegativeNearestZeroFirst) {
    object *o = keep(make("insp.order", {{"late5", "long", nullptr, -5},
                                         {"late1", "long", nullptr, -1},
                                         {"plain_b"},
                                         {"plain_a"},
                                         {"first2", "long", nullptr, 2},
                                         {"first1", "long", nullptr, 1},
                                         {"labelled", "long", nullptr, 0, 0, "Aardvark"}}));
    t_jinspector *x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    // Orders 1 and 2 lead, then the three without an order by their label, then -1 before -5. The
    // attribute called labelled sorts as Aardvark, ahead of plain_a, because its label counts and
    // not its name.
    EXPECT_EQ(all_rows(x), (std::vector<std::string>{"first1", "first2", "labelled", "plain_a", "plain_b", "late1",
                                                     "late5"}));
}

TEST_F(Inspector, AnAttributeOfTheBoxAndItsObjectIsListedOnceBoundToTheBox) {
    // Both the box and the object inside it have a patching_rect, while mood exists on the inner
    // object alone. The class goes into the box name space with held_new as its maker, so that
    // make_newobj can build it by name.
    g_held = thing_class("insp.held", {{"patching_rect"}, {"mood"}}, "box", reinterpret_cast<method>(held_new));
    object *p = keep(make_patcher());
    t_jbox *b = make_newobj(p, "insp.held");
    ASSERT_TRUE(b && b->b_firstin);
    t_jinspector *x = inspect({&b->b_ob});
    ASSERT_TRUE(x);
    t_attreditor *rect = inspector_editor(x, S("patching_rect"));
    t_attreditor *mood = inspector_editor(x, S("mood"));
    ASSERT_TRUE(rect && mood);
    // The editor's object tells where an edit will go. The shared name is bound to the box, with
    // fromobjects false; the attribute only the inner object has is bound to that object.
    EXPECT_EQ(first_of(rect), &b->b_ob);
    EXPECT_FALSE(rect->fromobjects);
    EXPECT_EQ(first_of(mood), b->b_firstin);
    EXPECT_TRUE(mood->fromobjects);
    // The inner objects are kept in a list of their own, beside the inspected boxes.
    ASSERT_TRUE(x->objects);
    EXPECT_EQ(objectlist_getfirst(x->objects), b->b_firstin);
}

// --- Value functions -------------------------------------------------------------------

TEST_F(Inspector, EditorTypesFollowStyleTypeAndSize) {
    object *o = keep(make("insp.types", {{"fontsize", "float64", nullptr, 0, 0, nullptr, 0, "enum"},
                                         {"fontname", "symbol", nullptr, 0, 0, nullptr, 0, "enum"},
                                         {"count"},
                                         {"ratio", "float64"},
                                         {"word", "symbol"},
                                         {"bgcolor", "rgba"}}));
    // Adds an attribute to this one object, holding two numbers. With more than one value a long
    // attribute is edited as text, where a single one would be a number.
    object_addattr_parse(o, "pair", S("long"), 0, "1 2");
    // fontsize and fontname both have the enum style, yet fontsize gets an editor type of its own,
    // so the name is decisive there before the style is. The others follow from style, type and
    // number of values.
    const std::map<std::string, std::string> want = {{"fontsize", "fontsize"}, {"fontname", "enum"},
                                                     {"count", "number"},      {"ratio", "flonum"},
                                                     {"word", "text"},         {"bgcolor", "rgba"},
                                                     {"pair", "text"}};
    for (auto &[name, type] : want) {
        symbol *t = object_attr_geteditortype(o, S(name.c_str()));
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(std::string(t->name), type) << name;
    }
    EXPECT_EQ(object_attr_geteditortype(o, S("nosuch")), nullptr);
}

TEST_F(Inspector, FrozenValuesReadWithTwoDecimals) {
    object *o = keep(make("insp.frozen", {{"ratio", "float64"}}));
    object_attr_setfloat(o, S("ratio"), 0.5);
    object_attr_freeze(o, S("ratio"), 1);
    object_attr_setfloat(o, S("ratio"), 0.125);
    long len = 0;
    char *text = nullptr;
    // Both text calls allocate the string and leave it to the caller to free. The frozen 0.5 reads
    // as 0.50 while the live value keeps its full 0.125.
    object_attr_gettext_frozen(o, S("ratio"), 1, &len, &text);
    ASSERT_TRUE(text);
    EXPECT_STREQ(text, "0.50");
    sysmem_freeptr(text);
    object_attr_gettext(o, S("ratio"), &len, &text);
    ASSERT_TRUE(text);
    EXPECT_STREQ(text, "0.125");
    sysmem_freeptr(text);
    // 0 means that the live value differs from the frozen one. Setting it back to 0.5 turns the
    // answer to 1.
    EXPECT_EQ(frozen_comparevalue(o, S("ratio")), 0);
    object_attr_setfloat(o, S("ratio"), 0.5);
    EXPECT_EQ(frozen_comparevalue(o, S("ratio")), 1);
    // Nothing frozen: no text.
    object *plain = keep(make("insp.frozen", {}));
    // At this point text still holds the pointer that was just freed, so the null checked below
    // must have been written by the call. The same goes for len, which was left from the previous
    // text.
    object_attr_gettext_frozen(plain, S("ratio"), 1, &len, &text);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(len, 0);
}

TEST_F(Inspector, RectanglesNeverDeviateFromTheDefault) {
    qorclass *c = thing_class("insp.rect", {{"place", "long", nullptr, 0, 0, nullptr, 0, "rect"}, {"level"}});
    // The prototype dictionary holds the class defaults that values are compared with. Both
    // attributes get 0 there, so the 7 set below departs from the default in both, and the rect
    // style alone accounts for the different answers.
    t_dictionary *proto = dictionary_prototypefromclass(c);
    ASSERT_TRUE(proto);
    dictionary_appendlong(proto, S("place"), 0);
    dictionary_appendlong(proto, S("level"), 0);
    object *o = keep(make("insp.rect", {}));
    // The list refers to the object without owning it: freeing the list at the end leaves o for
    // TearDown.
    t_objectlist *l = objectlist_new(1, &o);
    object_attr_setlong(o, S("place"), 7);
    object_attr_setlong(o, S("level"), 7);
    EXPECT_EQ(objectlist_attr_hasdefault_deviating(l, S("place")), 0);
    EXPECT_EQ(objectlist_attr_hasdefault_deviating(l, S("level")), 1);
    object_attr_setlong(o, S("level"), 0);
    EXPECT_EQ(objectlist_attr_hasdefault_deviating(l, S("level")), 0);
    object_free(l);
}

TEST_F(Inspector, OnlyFourNumbersInZeroToOneCanBeAColour) {
    struct row {
        std::vector<double> v;
        long want;
    };
    // Three numbers are too few, and 2 or -0.1 lies outside the range. The row with five values
    // passes although its last is 9, so the first four are what counts and further ones are
    // ignored.
    for (const row &r : std::vector<row>{{{0.1, 0.2, 0.3}, 0},
                                         {{0.1, 0.2, 0.3, 1}, 1},
                                         {{1, 0.5, 0, 2}, 0},
                                         {{0, 0, 0, 1, 9}, 1},
                                         {{-0.1, 0, 0, 1}, 0}}) {
        std::vector<atom> av(r.v.size());
        for (size_t i = 0; i < r.v.size(); ++i) atom_setfloat(&av[i], r.v[i]);
        EXPECT_EQ(atoms_could_be_rgba(static_cast<long>(av.size()), av.data()), r.want) << r.v.size();
    }
    // A symbol in the first place is enough to refuse four atoms.
    atom s[4];
    atom_setsym(s, S("red"));
    for (int i = 1; i < 4; ++i) atom_setlong(s + i, 1);
    EXPECT_EQ(atoms_could_be_rgba(4, s), 0);
}

// --- Views and sections ----------------------------------------------------------------

TEST_F(Inspector, CategoriesSortPlainNamesFirstAndShowTitlesWithoutMarks) {
    // A leading # moves a category behind the plain names, and among marked ones the usual order
    // holds. The title drops the # as well as the ending of a picture's file name, so neither is
    // seen in the list.
    EXPECT_TRUE(category_before(S("Appearance"), S("#Extras")));
    EXPECT_FALSE(category_before(S("#Extras"), S("Appearance")));
    EXPECT_TRUE(category_before(S("#A"), S("#B")));
    EXPECT_EQ(category_title(S("#Extras")), "Extras");
    EXPECT_EQ(category_title(S("Icons.svg")), "Icons");
    object *o = keep(make("insp.cats", {{"e", "long", "#Extras"}, {"a", "long", "Appearance"}, {"i", "long", "Icons.svg"}}));
    t_jinspector *x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    const listing l = rows_of(x);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].first, "Appearance");
    EXPECT_EQ(l[1].first, "Icons");
    EXPECT_EQ(l[2].first, "Extras");
    // No such picture on the search path: a title without icon.
    t_jdv_section *icons = (*x->categories)[S("Icons.svg")].section;
    // The table is keyed by the category as written, marks included. Looking it up by the shown
    // title Icons would miss it.
    ASSERT_TRUE(icons);
    EXPECT_EQ(jdataview_section_geticon(x->dv, icons), nullptr);
}

TEST_F(Inspector, SearchMatchesNamesLabelsAndInAllCategories) {
    // The four attributes are marked as box attributes because view 1, used further down, lists
    // those alone; without the mark it would be empty whatever the search does.
    object *o = keep(make("insp.search", {{"bgcolor", "rgba", "Appearance", 0, 0, nullptr, 1},
                                          {"tint", "long", "Color", 0, 0, nullptr, 1},
                                          {"size", "long", "Appearance", 0, 0, "Box Size", 1},
                                          {"other", "long", "Appearance", 0, 0, nullptr, 1}}));
    t_jinspector *x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    // Capitals make no difference: bgcolor matches by its name and tint by its category, Color.
    inspector_setfilter(x, S("COLOR"));
    std::vector<std::string> found = all_rows(x);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"bgcolor", "tint"}));
    inspector_setfilter(x, S("Box"));
    EXPECT_EQ(all_rows(x), (std::vector<std::string>{"size"})) << "labels count";
    // The common view does not search category names.
    inspector_setfilter(x, S("COLOR"));
    // The search text survives the change of view. Here tint drops out, since its only match was
    // the category name, which this view does not search.
    inspector_selectview(x, 1, nullptr);
    EXPECT_EQ(all_rows(x), (std::vector<std::string>{"bgcolor"}));
    inspector_setfilter(x, S(""));
    EXPECT_EQ(all_rows(x).size(), 4u);
}

TEST_F(Inspector, ParameterAttributesHideWhileParameterModeIsOff) {
    object *o = keep(make("insp.param", {{"parameter_enable", "long", "Parameter"},
                                         {"parameter_longname", "symbol", "Parameter"},
                                         {"size", "long", "Appearance"}}));
    t_jinspector *x = inspect({o});
    // Tried in the All view and in the category's own view, since each builds its rows in its own
    // way. The switch parameter_enable itself stays listed, or there would be no row to turn the
    // mode on with.
    for (long view : {3L, 4L}) {
        inspector_selectview(x, view, view == 4 ? S("Parameter") : nullptr);
        std::vector<std::string> names = all_rows(x);
        EXPECT_EQ(std::count(names.begin(), names.end(), "parameter_enable"), 1) << view;
        EXPECT_EQ(std::count(names.begin(), names.end(), "parameter_longname"), 0) << view;
    }
    // The view is asked for again after the change, and the rows that were held back appear in it.
    object_attr_setlong(o, S("parameter_enable"), 1);
    inspector_selectview(x, 3, nullptr);
    std::vector<std::string> names = all_rows(x);
    EXPECT_EQ(std::count(names.begin(), names.end(), "parameter_longname"), 1);
}

TEST_F(Inspector, ViewsFilterByBasicBoxAttributesRecentAndCategory) {
    object *o = keep(make("insp.views", {{"size", "long", "Appearance", 0, 1},
                                         {"patching_rect", "long", "Layout", 0, 0, nullptr, 1},
                                         {"varname", "symbol", "Behavior", 0, 0, nullptr, 1},
                                         {"presentation", "long", "Layout", 0, 0, nullptr, 1},
                                         {"level", "long", "Behavior"},
                                         {"depth", "long", "Behavior"},
                                         {"width", "long", "Behavior"}}));
    t_jinspector *x = inspect({o});
    // Three attributes carry the box mark. varname is one of them but is left out of this view, so
    // two rows remain, and both come from the Layout category.
    inspector_selectview(x, 1, nullptr);
    EXPECT_EQ(x->viewname, S("Layout"));
    EXPECT_EQ(all_rows(x), (std::vector<std::string>{"patching_rect", "presentation"})) << "varname is left out";
    inspector_selectcategory(x, S("Behavior"));
    EXPECT_EQ(x->viewindex, 4);
    EXPECT_EQ(all_rows(x), (std::vector<std::string>{"depth", "level", "varname", "width"}));
    // The class name is accepted in place of a category and stands for the whole list of seven.
    inspector_selectcategory(x, S("insp.views"));
    EXPECT_EQ(all_rows(x).size(), 7u) << "the class name shows every attribute";
    // The last argument tells the two kinds of list apart: 1 enters the attribute among those
    // common to boxes, 0 under the object's class.
    inspector_add_recent(o, S("level"), 0);
    inspector_add_recent(o, S("presentation"), 1);
    // patching_rect is entered as recent as well, but the recent view is expected to leave it out,
    // which is why two of the three names come back.
    inspector_add_recent(o, S("patching_rect"), 1);
    inspector_selectview(x, 2, nullptr);
    std::vector<std::string> recent = all_rows(x);
    std::sort(recent.begin(), recent.end());
    EXPECT_EQ(recent, (std::vector<std::string>{"level", "presentation"}));
    // The view is remembered for the class and for the object.
    EXPECT_EQ(inspector_remembered_tab(S("insp.views")), view_recent());
    // The object carries its own note of the last tab in its obex, so an inspector opened later on
    // the same object starts there without being told.
    object *tab = nullptr;
    ASSERT_EQ(object_obex_lookup(o, S("inspector_tab"), &tab), 0);
    // No view is selected on this one; the index 2 can only come from what was remembered.
    t_jinspector *again = inspect({o});
    EXPECT_EQ(again->viewindex, 2);
}

TEST_F(Inspector, TheAllTabOpensOneMenuPerSecondAndAChoiceOpensOnlyThatSection) {
    object *o = keep(make("insp.popup", {{"a", "long", "Alpha"}, {"b", "long", "Beta"}, {"c", "long", "Gamma"}}));
    t_jinspector *x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    // The popup is passed as a plain function, so its lambda cannot capture anything and reaches
    // these two as statics. They keep their values between runs of the test, hence the explicit
    // reset below.
    static int opened;
    static long choose;
    opened = 0;
    choose = 0;
    auto popup = [](t_jinspector *, double) -> long {
        ++opened;
        return choose;
    };
    // The fourth argument is the time of the click in milliseconds, handed in so the test needs no
    // waiting.
    inspector_tabclick_at(x, S("Basic"), 0, 10000, popup);
    EXPECT_EQ(opened, 0) << "only the All tab";
    // The click at 10000 opens the menu. At 11000 just 1000 ms have passed and the click is
    // swallowed; at 11002 it is 1002 ms and the menu opens again.
    inspector_tabclick_at(x, view_all_tab(), 40, 10000, popup);
    inspector_tabclick_at(x, view_all_tab(), 40, 11000, popup);
    EXPECT_EQ(opened, 1) << "within 1001 ms of the last close";
    inspector_tabclick_at(x, view_all_tab(), 40, 11002, popup);
    EXPECT_EQ(opened, 2);
    // Items are numbered in category order; the choice opens its section alone.
    EXPECT_EQ((*x->categories)[S("Beta")].item, 2);
    // So far the popup returned 0, which chooses nothing. Items count from 1, Alpha then Beta then
    // Gamma, so 2 means Beta, and the other two sections have to close.
    choose = 2;
    inspector_tabclick_at(x, view_all_tab(), 40, 13000, popup);
    EXPECT_EQ(opened, 3);
    for (auto &[name, c] : *x->categories)
        EXPECT_EQ(jdataview_section_isopen(x->dv, c.section), name == S("Beta")) << name->name;
}

// --- Recent attributes and state -------------------------------------------------------

TEST_F(Inspector, RecentListsKeepTheNewestFirstWithinTheirCapacity) {
    // The box mark on each attribute sends the changes to the list common to boxes, which holds
    // four names.
    object *o = keep(make("insp.recent", {{"a", "long", nullptr, 0, 0, nullptr, 1},
                                          {"b", "long", nullptr, 0, 0, nullptr, 1},
                                          {"c", "long", nullptr, 0, 0, nullptr, 1},
                                          {"d", "long", nullptr, 0, 0, nullptr, 1},
                                          {"e", "long", nullptr, 0, 0, nullptr, 1}}));
    t_jinspector *x = inspect({o});
    // The inspector records a change as recent while it has a controller. The object itself serves
    // as one here, because the pointer only has to be set.
    x->controller = o;  // any controller: changes are then remembered
    for (const char *n : {"a", "b", "c", "d", "e"}) object_attr_setlong(o, S(n), 1);
    auto names = [](std::vector<symbol *> v) {
        std::vector<std::string> s;
        for (symbol *y : v) s.emplace_back(y->name);
        return s;
    };
    // Five changes went in, a first and e last. The list holds four, so a, the oldest, has dropped
    // out.
    EXPECT_EQ(names(inspector_recent_box()), (std::vector<std::string>{"e", "d", "c", "b"}));
    // A name that is already in the list moves to the front and is not entered twice, so the
    // others keep their order and none is lost.
    object_attr_setlong(o, S("c"), 2);
    EXPECT_EQ(names(inspector_recent_box()), (std::vector<std::string>{"c", "e", "d", "b"}));
    x->controller = nullptr;
    object_attr_setlong(o, S("a"), 2);
    EXPECT_EQ(names(inspector_recent_box()).front(), "c") << "without a controller nothing is remembered";
}

std::string read_file(const std::string &path) {
    // A file that cannot be opened gives an empty string, so a failed write shows up later as a
    // dictionary that does not compare equal.
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Keys in order, each with its atoms' texts.
std::string summary(t_dictionary *d) {
    // The keys are taken in the order they are stored, so two dictionaries with the same entries
    // in another order give different texts. The values are read as symbols, which suits these
    // lists of names.
    std::string out;
    long n = 0;
    symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    for (long i = 0; i < n; ++i) {
        out += std::string(keys[i]->name) + ":";
        long ac = 0;
        atom *av = nullptr;
        dictionary_getatoms(d, keys[i], &ac, &av);
        for (long k = 0; k < ac; ++k) out += std::string(atom_getsym(av + k)->name) + ",";
        out += ";";
    }
    // The key array was allocated by the call that fetched it and is handed back through the
    // matching function, not with sysmem_freeptr.
    if (keys) dictionary_freekeys(d, n, keys);
    return out;
}

TEST_F(Inspector, TheRecentFileReadsBackAndWritesBackUnchanged) {
    const std::string root = qor::test::scratch_folder("Inspector-recent-file");
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    // The recent functions take a folder as a path number and not as text, so the scratch folder
    // has to be converted first.
    ASSERT_EQ(path_frompathname(root.c_str(), &path, name), 0);
    const std::string file = root + "/inspector_recent.qorpref";
    const char *text = R"({"jboxattr": ["varname", "hidden"], "slider": ["size", "min", "max"]})";
    // The stream is a temporary and closes at the end of this statement, so the text is complete
    // on disk before the next line reads it.
    std::ofstream(file, std::ios::trunc) << text;
    inspector_load_recent(path);
    std::vector<symbol *> box = inspector_recent_box();
    ASSERT_EQ(box.size(), 2u);
    EXPECT_EQ(box[0], S("varname"));
    ASSERT_EQ(inspector_recent_class(S("slider")).size(), 3u);
    EXPECT_EQ(inspector_recent_class(S("slider"))[0], S("size"));
    // With the old file gone, the text compared below can only have been written by the save.
    std::remove(file.c_str());
    ASSERT_EQ(inspector_save_recent(path), 0);
    t_dictionary *a = dictionary_fromjson(text);
    t_dictionary *b = dictionary_fromjson(read_file(file).c_str());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(summary(b), summary(a));
    object_free(a);
    object_free(b);
    // A missing file changes nothing.
    std::remove(file.c_str());
    // The two names from the first reading are still there afterwards: a missing file does not
    // empty the lists.
    inspector_load_recent(path);
    EXPECT_EQ(inspector_recent_box().size(), 2u);
}

TEST_F(Inspector, RecentEntriesThatAreNotNamesAreDroppedAndListsCappedOnReading) {
    // From the first list the 3 is dropped and the rest is cut to four: a, b, c, d. The second has
    // 13 entries; without the dictionary and the number 2.5 eleven names remain, and the limit of
    // ten cuts off the last, 9. The digits there are strings, so they count as names.
    t_dictionary *d = dictionary_fromjson(
        R"({"jboxattr": ["a", 3, "b", "c", "d", "e", "f"], "cls": ["x", {"y": 1}, 2.5, "z", "1", "2", "3", "4", "5", "6", "7", "8", "9"], "bad": 7})");
    ASSERT_TRUE(d);
    inspector_recent_fromdictionary(d);
    object_free(d);
    std::vector<symbol *> box = inspector_recent_box();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(box.front(), S("a"));
    const std::vector<symbol *> cls = inspector_recent_class(S("cls"));
    EXPECT_EQ(cls.size(), 10u);
    EXPECT_EQ(cls.front(), S("x"));
    for (symbol *s : cls) EXPECT_NE(s, nullptr);
    EXPECT_TRUE(inspector_recent_class(S("bad")).empty() || inspector_recent_class(S("bad")).size() <= 10u);
}

TEST_F(Inspector, AClosedSectionStaysClosedAcrossViewsAndReopening) {
    object *o = keep(make("insp.state", {{"a", "long", "Alpha", 0, 1}, {"b", "long", "Beta", 0, 1}, {"c", "long", "Gamma"}}));
    // Made without the fixture's inspect(), because the test frees this inspector itself and
    // TearDown must not do it again.
    t_jinspector *x = make_inspector({o});
    ASSERT_TRUE(x);
    inspector_selectview(x, 3, nullptr);
    t_jdv_section *alpha = (*x->categories)[S("Alpha")].section;
    // Alpha is closed in the All view and Beta further down in the basic one. Keeping one state
    // for both views would show Beta closed in the All view as well.
    jdataview_section_setopen(x->dv, alpha, 0);
    inspector_selectview(x, 0, nullptr);
    // The section is looked up again after the change of view, and not kept from before, so the
    // test does not rely on a section outliving the view it was made for.
    t_jdv_section *beta = (*x->categories)[S("Beta")].section;
    jdataview_section_setopen(x->dv, beta, 0);
    inspector_selectview(x, 3, nullptr);
    EXPECT_FALSE(jdataview_section_isopen(x->dv, (*x->categories)[S("Alpha")].section));
    EXPECT_TRUE(jdataview_section_isopen(x->dv, (*x->categories)[S("Beta")].section)) << "closed in Basic only";
    EXPECT_TRUE(jdataview_section_isopen(x->dv, (*x->categories)[S("Gamma")].section));
    // Search text and column widths come back when the object is inspected again.
    inspector_setfilter(x, S("a"));
    jcolumn_setwidth(jdataview_getnamedcolumn(x->dv, S("value")), 240);
    // What the second inspector restores has to be stored by now, since the first is gone. The
    // object carries it in its obex under inspectorstate.
    object_free(x);
    object *state = nullptr;
    ASSERT_EQ(object_obex_lookup(o, S("inspectorstate"), &state), 0);
    t_jinspector *y = inspect({o});
    EXPECT_EQ(y->filtertext, S("a"));
    EXPECT_EQ(jcolumn_getwidth(jdataview_getnamedcolumn(y->dv, S("value"))), 240);
    // The view is part of the state too: 3 was the last one selected before the first inspector
    // closed.
    EXPECT_EQ(y->viewindex, 3);
    EXPECT_FALSE(jdataview_section_isopen(y->dv, (*y->categories)[S("Alpha")].section));
}

// --- The box ---------------------------------------------------------------------------

TEST_F(Inspector, TheBoxNeedsItsInspecteesAndBuildsItsColumns) {
    // Without the inspectees key the box refuses to be made. An empty list, one line below, is
    // accepted and gives an inspector with its columns and no rows.
    EXPECT_EQ(make_inspector({}, false), nullptr);
    t_jinspector *x = inspect({});
    ASSERT_TRUE(x);
    ASSERT_TRUE(x->dv);
    EXPECT_EQ(jdataview_getnumrows(x->dv), 0);
    EXPECT_TRUE(x->categories->empty());
    struct column {
        const char *name;
        long width, min, max, visible;
    };
    // The width is the starting one, between the limits a user can drag to. The attribute-name
    // column exists from the start but is hidden, so showing it later is a matter of its visible
    // flag.
    for (const column &c : {column{"attrname", 120, 60, 450, 0}, column{"name", 160, 100, 300, 1},
                            column{"value", 180, 100, 550, 1}}) {
        t_jcolumn *col = jdataview_getnamedcolumn(x->dv, S(c.name));
        ASSERT_TRUE(col) << c.name;
        EXPECT_EQ(jcolumn_getwidth(col), c.width) << c.name;
        EXPECT_EQ(jcolumn_getminwidth(col), c.min) << c.name;
        EXPECT_EQ(jcolumn_getmaxwidth(col), c.max) << c.name;
        EXPECT_EQ(jcolumn_getvisible(col), c.visible) << c.name;
    }
    EXPECT_EQ(jdataview_getheight(x->dv), 24);
    // The inset is set on the inspector and read back from its data view: the box passes it on.
    object_attr_setlong(x, S("top_inset"), 5);
    long top = 0, bottom = 0;
    jdataview_getrowinset(x->dv, &top, &bottom);
    EXPECT_EQ(top, 5);
    // Making the inspector has also defined these preferences, and the values read here are the
    // ones they start with.
    EXPECT_EQ(preferences_getlong("inspector_tab"), -1);
    EXPECT_EQ(preferences_getlong("inspector_showattrs"), 0);
    EXPECT_EQ(preferences_getlong("inspector_showcolumnheader"), 0);
    // The header height follows the preference above: with column headers off the data view gets a
    // height of 0 for them.
    EXPECT_EQ(jdataview_getcolumnheaderheight(x->dv), 0);
}

TEST_F(Inspector, CellsShowNameLabelAndValueText) {
    // A label stored as typed, in double quotes (as the preferences store
    // theirs), shows without them.
    object *o = keep(make("insp.cells", {{"size", "long", nullptr, 0, 1, "Box Size"},
                                         {"level", "long", nullptr, 0, 1, "\"Output Level\""}}));
    object_attr_setlong(o, S("size"), 42);
    t_jinspector *x = inspect({o});
    t_attreditor *e = inspector_editor(x, S("size"));
    ASSERT_TRUE(e);
    char text[64];
    // The same row asked through its three columns: the attribute's own name, its label and its
    // value as text.
    for (auto [col, want] : std::vector<std::pair<const char *, const char *>>{
             {"attrname", "size"}, {"name", "Box Size"}, {"value", "42"}}) {
        jdataview_getcelltext(x->dv, S(col), e, text, sizeof text);
        EXPECT_STREQ(text, want) << col;
    }
    t_attreditor *quoted = inspector_editor(x, S("level"));
    ASSERT_TRUE(quoted);
    jdataview_getcelltext(x->dv, S("name"), quoted, text, sizeof text);
    EXPECT_STREQ(text, "Output Level");
}

TEST_F(Inspector, FontChangesOfTheObjectMoveTheFontPanelsTargetNotTheInspector) {
    object *o = keep(make("insp.font", {{"fontsize", "float64"}, {"fontname", "symbol"}}));
    t_jinspector *x = inspect({o});
    const double own = jdataview_getfontsize(x->dv);
    // The inspector listens to its object, so this single change is expected to cause exactly one
    // call with that object as the target, and to leave the inspector's own font size as it was.
    object_attr_setfloat(o, S("fontsize"), 31.);
    ASSERT_EQ(g_font_targets.size(), 1u);
    EXPECT_EQ(g_font_targets[0], std::vector<object *>{o});
    EXPECT_EQ(jdataview_getfontsize(x->dv), own);
    // The other direction: a font size set on the inspector itself does reach its data view.
    object_attr_setfloat(x, S("fontsize"), 17.);
    EXPECT_EQ(jdataview_getfontsize(x->dv), 17.);
}

TEST_F(Inspector, FreeingAnInspectedObjectEmptiesTheInspectorWhichStaysUsable) {
    // Not passed to keep(), since this test frees it below and TearDown would do it a second time.
    object *a = make("insp.alpha", kAlpha);
    object *b = keep(make("insp.alpha", kAlpha));
    t_jinspector *x = inspect({a, b});
    inspector_selectview(x, 3, nullptr);
    ASSERT_GT(jdataview_getnumrows(x->dv), 0);
    object_free(a);
    // All rows go, even though b still has the same attributes, but b stays among the inspected
    // objects. The calls that follow check no result; they have to get through without touching
    // the freed object.
    EXPECT_EQ(jdataview_getnumrows(x->dv), 0);
    EXPECT_EQ(objectlist_count(x->inspectees), 1);
    inspector_selectview(x, 3, nullptr);
    inspector_setfilter(x, S("size"));
    object_attr_setlong(b, S("size"), 4);
    SUCCEED();
}

TEST_F(Inspector, AttributesThatAppearOrHideFollowWhileOpen) {
    object *o = keep(make("insp.follow", {{"size", "long", "Appearance"}, {"depth", "long", "Appearance"}}));
    t_jinspector *x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    // No view is selected in between here, so the row has to go in answer to the object's own
    // notification.
    object_attr_setinvisible(o, S("depth"), 1);
    EXPECT_EQ(inspector_editor(x, S("depth")), nullptr);
    EXPECT_EQ(all_rows(x), (std::vector<std::string>{"size"}));
    object_attr_setinvisible(o, S("depth"), 0);
    // Made visible again, the attribute gets an editor and a row once more, and the count of 1
    // makes sure it was not added twice.
    ASSERT_TRUE(inspector_editor(x, S("depth")));
    std::vector<std::string> names = all_rows(x);
    EXPECT_EQ(std::count(names.begin(), names.end(), "depth"), 1);
    object_attr_setdisabled(o, S("size"), 1);
    SUCCEED();
}

// A label, category or order changed while the inspector is open shows in the
// next view and in the label cell; an inspector opened later reads it too.
TEST_F(Inspector, AttributeAttributeChangesShowWhileOpenAndInTheNextOpening) {
    // The class is changed below: a class of its own each time the test runs.
    static int runs = 0;
    // thing_class hands back a class that exists under a name, changes included. When the test is
    // repeated in one process, the number keeps it from finding its own earlier edits.
    const std::string cls = "insp.reread" + std::to_string(runs++);
    object *o = keep(make(cls.c_str(), {{"alpha", "long", "One", 0, 0, "Alpha"}, {"beta", "long", "One", 0, 0, "Beta"}}));
    t_jinspector *x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    ASSERT_EQ(rows_of(x), (listing{{"One", {"alpha", "beta"}}}));
    t_attreditor *beta = inspector_editor(x, S("beta"));
    ASSERT_TRUE(beta);
    EXPECT_STREQ(attreditor_label(beta)->name, "Beta");

    atom a;
    atom_setsym(&a, S("Aardvark"));
    ASSERT_EQ(object_attr_attr_setvalueof(o, S("beta"), S("label"), 1, &a), 0);
    EXPECT_STREQ(attreditor_label(beta)->name, "Aardvark");
    inspector_selectview(x, 3, nullptr);
    // The new label is read at once, as the line above shows, while the order of the rows is
    // settled when a view is selected. Aardvark then sorts before Alpha.
    EXPECT_EQ(rows_of(x), (listing{{"One", {"beta", "alpha"}}})) << "sorted by the new label";

    atom_setsym(&a, S("Two"));
    ASSERT_EQ(object_attr_attr_setvalueof(o, S("alpha"), S("category"), 1, &a), 0);
    // Order 1 puts beta ahead of attributes without an order, whatever their labels, which decides
    // its place in the listing at the end.
    ASSERT_EQ(class_attr_addattr_format(object_class(o), "beta", "order", S("long"), 0, "l", 1L), 0);
    // (The categories table is the listing's: a new category shows in the
    // next opening, the editor's own category at once.)
    EXPECT_STREQ(attreditor_category(inspector_editor(x, S("alpha")))->name, "Two");
    EXPECT_EQ(attreditor_order(beta), 1);

    // An attribute added to the object, and the changes above, in the next opening.
    object_addattr(o, attribute_new("gamma", S("long"), 0, nullptr, nullptr));
    // gamma exists on this one object and not on its class. Its category is given before the next
    // opening, which then has to list it under One.
    object_attr_addattr_format(o, S("gamma"), S("category"), S("symbol"), 0, "s", S("One"));
    object_free(x);
    // The inspector was freed by hand, so the list is emptied before TearDown gets to see the old
    // pointer.
    inspectors.clear();
    x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    EXPECT_EQ(rows_of(x), (listing{{"One", {"beta", "gamma"}}, {"Two", {"alpha"}}}));
}

// An attribute that the object takes a copy of its own of later, or that its
// class stops sharing, is read from the object's new attribute, and changes
// of that one follow.
TEST_F(Inspector, AnAttributeTheObjectCopiesLaterIsReadFromTheCopy) {
    object *o = keep(make("insp.local", {{"alpha", "long", "One", 0, 0, "Alpha"}, {"beta", "long", "One"}}));
    // A second object of the same class, found by its name. It serves to show that the change
    // below stays with the first object.
    object *other = keep(make("insp.local", {}));
    t_jinspector *x = inspect({o});
    t_jinspector *y = inspect({other});
    t_attreditor *alpha = inspector_editor(x, S("alpha"));
    ASSERT_TRUE(alpha);
    EXPECT_STREQ(attreditor_label(alpha)->name, "Alpha");

    // The object's own copy of the attribute, with a label of its own.
    object *before = object_attr_get(o, S("alpha"));
    ASSERT_EQ(object_attr_addattr_format(o, S("alpha"), S("label"), S("symbol"), 0, "s", S("Mine")), 0);
    ASSERT_NE(object_attr_get(o, S("alpha")), before);
    // The editor was made before the copy existed, so it has to follow the object to the new
    // attribute. An editor holding on to the old one would still answer Alpha.
    EXPECT_STREQ(attreditor_label(alpha)->name, "Mine");
    EXPECT_STREQ(attreditor_label(inspector_editor(y, S("alpha")))->name, "Alpha") << "the class keeps its label";
    // Later changes of the copy reach the editor too.
    atom a;
    atom_setsym(&a, S("Mine again"));
    ASSERT_EQ(object_attr_attr_setvalueof(o, S("alpha"), S("label"), 1, &a), 0);
    EXPECT_STREQ(attreditor_label(alpha)->name, "Mine again");
    atom_setsym(&a, S("Elsewhere"));
    ASSERT_EQ(object_attr_attr_setvalueof(o, S("alpha"), S("category"), 1, &a), 0);
    EXPECT_STREQ(attreditor_category(alpha)->name, "Elsewhere");
    // A label given after a copy was made, where there was none: the editor
    // first named the row by the attribute.
    t_attreditor *beta = inspector_editor(x, S("beta"));
    ASSERT_TRUE(beta);
    // An attribute without a label shows its own name. The editor must not hold on to that
    // substitute once a real label arrives.
    EXPECT_STREQ(attreditor_label(beta)->name, "beta");
    ASSERT_EQ(object_attr_addattr_format(o, S("beta"), S("label"), S("symbol"), 0, "s", S("Second")), 0);
    EXPECT_STREQ(attreditor_label(beta)->name, "Second");
}

// Box classes share their box attributes; a label given to one class's gives
// that class a copy of its own, which the editor reads then.
TEST_F(Inspector, AClassAttributeThatStopsBeingSharedIsReadFromTheClassCopy) {
    g_held = thing_class("insp.held", {{"patching_rect"}, {"mood"}}, "box", reinterpret_cast<method>(held_new));
    object *p = keep(make_patcher());
    t_jbox *b = make_newobj(p, "insp.held");
    ASSERT_TRUE(b);
    t_jinspector *x = inspect({&b->b_ob});
    ASSERT_TRUE(x);
    qorclass *c = object_class(&b->b_ob);
    t_attreditor *e = nullptr;
    // Looks for a row that belongs to the box itself and whose attribute the class still has in
    // common with others. Any such row will do, so the test names none.
    for (auto &[name, ed] : *x->editors)
        if (!ed->fromobjects && qor::kernel::class_attr_shared(c, name)) {
            e = ed;
            break;
        }
    ASSERT_TRUE(e) << "a box attribute the class shares";
    object *shared = object_attr_get(&b->b_ob, e->name);
    symbol *given = attreditor_label(e);
    ASSERT_EQ(class_attr_addattr_format(c, e->name->name, "label", S("symbol"), 0, "s", S("The class's own")), 0);
    object *own = object_attr_get(&b->b_ob, e->name);
    ASSERT_NE(own, shared) << "the class took a copy";
    EXPECT_STREQ(attreditor_label(e)->name, "The class's own");
    // An attribute is an object too, and its label is one of its attributes. Where it has none,
    // the editor's fallback is the attribute's name, so the comparison does the same.
    symbol *kept = object_attr_get(shared, S("label")) ? object_attr_getsym(shared, S("label")) : e->name;
    EXPECT_EQ(kept, given) << "the other classes keep theirs";
    // The class's copy as it was, for the tests after this one.
    if (object_attr_get(shared, S("label")))
        class_attr_addattr_format(c, e->name->name, "label", S("symbol"), 0, "s", given);
    else
        object_deleteattr(own, S("label"));
    // Whichever way the label was put back, by writing the old one or by deleting the new one, the
    // editor has to give its first answer again. The class keeps its own copy of the attribute
    // from here on.
    EXPECT_EQ(attreditor_label(e), given);
}

// The name of a class made anew each time a test that changes it runs.
std::string class_of_its_own(const std::string &stem) {
    // Counts for each stem separately: the first call for insp.kept gives insp.kept0 and the next
    // insp.kept1, so a repeated test gets a class that nothing has changed yet.
    static std::unordered_map<std::string, int> runs;
    return stem + std::to_string(runs[stem]++);
}

// A class's attribute-attributes are kept between openings: what changes
// while no inspector is open shows in the next one, and a class attribute
// that goes takes what was kept for it along.
TEST_F(Inspector, ClassAttributeAttributesChangedWhileNoInspectorIsOpenShowInTheNextOpening) {
    const std::string cls = class_of_its_own("insp.kept");
    object *o = keep(make(cls.c_str(), {{"alpha", "long", "One", 0, 0, "Alpha"},
                                        {"beta", "long", "One", 0, 0, "Beta"},
                                        {"gamma", "long", "One"}}));
    qorclass *c = object_class(o);
    t_jinspector *x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    ASSERT_EQ(rows_of(x), (listing{{"One", {"alpha", "beta", "gamma"}}}));
    // Asks for the order once while it is still unset. An answer kept from here would come back as
    // 0 in the next opening, where alpha has order 1.
    ASSERT_EQ(attreditor_order(inspector_editor(x, S("alpha"))), 0);
    object_free(x);
    inspectors.clear();

    atom a;
    atom_setsym(&a, S("Zebra"));
    ASSERT_EQ(object_attr_attr_setvalueof(o, S("alpha"), S("label"), 1, &a), 0);
    ASSERT_EQ(class_attr_addattr_format(c, "alpha", "order", S("long"), 0, "l", 1L), 0);
    ASSERT_EQ(class_attr_addattr_format(c, "gamma", "category", S("symbol"), 0, "s", S("Two")), 0);
    x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    // alpha is now labelled Zebra and would sort behind Beta by its label, but its order of 1
    // comes first.
    EXPECT_EQ(rows_of(x), (listing{{"One", {"alpha", "beta"}}, {"Two", {"gamma"}}}));
    EXPECT_STREQ(attreditor_label(inspector_editor(x, S("alpha")))->name, "Zebra");
    object_free(x);
    inspectors.clear();

    // The class's attribute replaced by a new one of that name, without a
    // label or a category.
    class_addattr(c, attr_offset_new("beta", S("long"), 0, nullptr, nullptr, offsetof(t_thing, longs)));
    // The new attribute shares its storage with alpha, which is harmless here because the test
    // reads labels and categories and no values.
    x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    EXPECT_EQ(attreditor_label(inspector_editor(x, S("beta"))), S("beta"));
    // With its category gone, beta falls under the class name, in a section behind the named ones.
    EXPECT_EQ(rows_of(x), (listing{{"One", {"alpha"}}, {"Two", {"gamma"}}, {cls, {"beta"}}}));
}

// The same view asked again shows what changed since it was shown: a label
// that sorts the row elsewhere, an attribute made recent, one that went.
TEST_F(Inspector, AViewAskedAgainShowsWhatChangedSinceItWasShown) {
    const std::string cls = class_of_its_own("insp.again");
    object *o = keep(make(cls.c_str(), {{"alpha", "long", "One", 0, 0, "Alpha"},
                                        {"beta", "long", "One", 0, 0, "Beta"},
                                        {"gamma", "long", "Two"}}));
    t_jinspector *x = inspect({o});
    inspector_selectview(x, 3, nullptr);
    // Asking for the view twice in a row must leave the listing as it is, without doubled rows or
    // sections.
    inspector_selectview(x, 3, nullptr);
    ASSERT_EQ(rows_of(x), (listing{{"One", {"alpha", "beta"}}, {"Two", {"gamma"}}}));
    atom a;
    atom_setsym(&a, S("Zebra"));
    ASSERT_EQ(object_attr_attr_setvalueof(o, S("alpha"), S("label"), 1, &a), 0);
    inspector_selectview(x, 3, nullptr);
    // Beta now sorts before Zebra. If a repeated request for the current view were skipped, the
    // old order would still be there.
    EXPECT_EQ(rows_of(x), (listing{{"One", {"beta", "alpha"}}, {"Two", {"gamma"}}}));

    inspector_selectview(x, 2, nullptr);
    // The recent lists were cleared by SetUp, so this view starts without a row, and the attribute
    // entered next is the one that appears.
    EXPECT_TRUE(rows_of(x).empty());
    inspector_add_recent(o, S("gamma"), 0);
    inspector_selectview(x, 2, nullptr);
    EXPECT_EQ(rows_of(x), (listing{{"Two", {"gamma"}}}));

    inspector_selectview(x, 3, nullptr);
    // Tells the inspector that the attribute is gone without deleting it from the object. The row
    // has to stay away on the word of this call alone.
    inspector_attr_deleted(x, S("beta"));
    inspector_selectview(x, 3, nullptr);
    EXPECT_EQ(rows_of(x), (listing{{"One", {"alpha"}}, {"Two", {"gamma"}}}));
}

// --- Cells ----------------------------------------------------------------------------------

// An editor for the attribute of the objects, as the listing makes them.
t_attreditor *editor_for(t_jinspector *x, const std::vector<object *> &objects, const char *name) {
    t_objectlist *l = objectlist_new(static_cast<long>(objects.size()), const_cast<object **>(objects.data()));
    t_attreditor *e = attreditor_make(x, l, S(name), 1, 0);
    // The list is freed as soon as the editor exists, so the editor has to work without it. The
    // const_cast is there because objectlist_new takes a pointer to non-const.
    object_free(&l->ob);
    return e;
}

std::string cell_text(t_jinspector *x, const char *col, t_attreditor *e) {
    char text[512];
    jdataview_getcelltext(x->dv, S(col), e, text, sizeof text);
    return text;
}

// The style alone separates most of these rows, while the last three are read-only through their
// flag. Together they use 19 of the 24 slots of t_thing.
const std::vector<attr_spec> kKinds = {
    {"a_enum", "symbol", nullptr, 0, 0, nullptr, 0, "enum"},
    {"a_enumindex", "long", nullptr, 0, 0, nullptr, 0, "enumindex"},
    {"a_font", "symbol", nullptr, 0, 0, nullptr, 0, "font"},
    {"fontsize", "float64", nullptr, 0, 0, nullptr, 0, "enum"},
    {"a_onesym", "symbol", nullptr, 0, 0, nullptr, 0, "text_onesymbol"},
    {"a_fileclear", "symbol", nullptr, 0, 0, nullptr, 0, "fileclear"},
    {"a_file", "symbol", nullptr, 0, 0, nullptr, 0, "file"},
    {"a_folder", "symbol", nullptr, 0, 0, nullptr, 0, "filefolder"},
    {"a_large", "symbol", nullptr, 0, 0, nullptr, 0, "text_large"},
    {"a_style", "symbol", nullptr, 0, 0, nullptr, 0, "style"},
    {"a_param", "symbol", nullptr, 0, 0, nullptr, 0, "paramconnect"},
    {"a_onoff", "long", nullptr, 0, 0, nullptr, 0, "onoff"},
    {"a_colour", "rgba"},
    {"a_count", "long"},
    {"a_ratio", "float64"},
    {"a_name", "symbol"},
    {"ro_onoff", "long", nullptr, 0, 0, nullptr, 0, "onoff", 0, ATTR_SET_OPAQUE_USER},
    {"ro_instance", "long", nullptr, 0, 0, nullptr, 0, nullptr, 0, ATTR_SET_OPAQUE_USER},
    {"ro_plain", "long", nullptr, 0, 0, nullptr, 0, nullptr, 0, ATTR_SET_OPAQUE_USER},
};

TEST_F(Inspector, TheValueCellChoosesItsEditorByEditorType) {
    qorclass *c = thing_class("insp.kinds", kKinds);
    // Marks one of the two plain read-only attributes as belonging to the instance. This mark
    // alone makes the difference in the table below, where ro_instance keeps kind 2 and ro_plain
    // drops to 0.
    class_attr_addattr_parse(c, "ro_instance", "instanceattr", S("long"), 0, "1");
    object *o = keep(&thing_alloc(c)->ob);
    t_jinspector *x = inspect({o});
    ASSERT_TRUE(x);
    struct row {
        const char *name;
        long kind, options;
    };
    // What is expected from the cell for each attribute: the kind of component, then its options
    // as a sum of bits. The bit 0x1000 appears on the three read-only attributes, whatever their
    // kind is.
    const row rows[] = {
        {"a_enum", 5, 8},          {"a_enumindex", 5, 9},        {"a_font", 5, 10},
        {"fontsize", 2, 2048},     {"a_onesym", 2, 1},           {"a_fileclear", 2, 65545},
        {"a_file", 2, 25},         {"a_folder", 2, 25},          {"a_large", 2, 72},
        {"a_style", 5, 72},        {"a_param", 5, 776},          {"a_onoff", 1, 0},
        {"a_colour", 4, 0},        {"a_count", 2, 512},          {"a_ratio", 2, 256},
        {"a_name", 2, 0},          {"ro_onoff", 1, 0x1000},      {"ro_instance", 2, 0x1000},
        {"ro_plain", 0, 0x1000},
    };
    t_attreditor *fileclear = nullptr;
    for (const row &r : rows) {
        t_attreditor *e = editor_for(x, {o}, r.name);
        // The option value 65545 occurs once in the table, so it picks out the editor whose file
        // kind is checked after the loop.
        if (r.options == 65545) fileclear = e;
        long options = -1;
        symbol *label = nullptr;
        EXPECT_EQ(jdataview_getcellcomponent(x->dv, S("value"), e, &options, &label), r.kind) << r.name;
        EXPECT_EQ(options, r.options) << r.name;
        EXPECT_EQ(label, S(r.name));
    }
    EXPECT_EQ(fileclear->filetype, S("fileclear")) << "the file kind is kept for the chooser";
    // An ordinary attribute turned off at run time keeps its kind and its other options; 512
    // simply gains the 0x1000 that read-only ones have.
    object_attr_setdisabled(o, S("a_count"), 1);
    long options = 0;
    EXPECT_EQ(jdataview_getcellcomponent(x->dv, S("value"), editor_for(x, {o}, "a_count"), &options, nullptr), 2);
    EXPECT_EQ(options, 512 | 0x1000) << "a disabled attribute adds the disabled bit";
    long kind = -1;
    symbol *label = nullptr;
    // Sent straight to the inspector as the message for the name column. That column answers with
    // kind 0 for an attribute whose value cell is kind 2.
    object_method(x, S("name_rowcomponent"), S("name"), editor_for(x, {o}, "a_count"), &kind, &options, &label);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(label, S("a_count"));
}

TEST_F(Inspector, NameCellsShowFrozenValuesHiddenNamesAndTheirColours) {
    object *o = keep(make("insp.names", {{"size", "float64", nullptr, 0, 0, "Size"}, {"_mode"}, {"plain"}}));
    object_attr_setfloat(o, S("size"), 0.5);
    ASSERT_EQ(object_attr_freeze(o, S("size"), 1), 0);
    object_attr_setfloat(o, S("size"), 0.75);
    t_jinspector *x = inspect({o});
    t_attreditor *size = editor_for(x, {o}, "size");
    EXPECT_EQ(cell_text(x, "name", size), "Size {0.50}") << "the frozen value, with two decimals";
    EXPECT_EQ(cell_text(x, "value", size), "0.75");
    long length = -1;
    jdataview_getcelltextlength(x->dv, S("name"), size, &length);
    // The length covers the whole text shown and not just the label: four letters, a space and the
    // six characters of {0.50} make 11.
    EXPECT_EQ(length, 11);
    t_jrgba colour{}, iceice{}, plain{};
    const t_jrgba blue{0.6, 0.8, 1, 1}, grey{0.1, 0.1, 0.1, 1};
    // The colours are defined only where they are not yet known, so an existing definition is
    // kept. The checks below compare with whatever colour is looked up and not with these numbers.
    if (!jcolor_lookup(S("iceice"))) jcolor_new(S("iceice"), &blue, nullptr, 0, "Frozen", "Inspector", nullptr);
    if (!jcolor_lookup(S("qorwindow_posttext")))
        jcolor_new(S("qorwindow_posttext"), &grey, nullptr, 0, "Text", "Qor Window", nullptr);
    jcolor_getcolor(S("iceice"), &iceice, nullptr);
    jcolor_getcolor(S("qorwindow_posttext"), &plain, nullptr);
    jdataview_getcelltextcolor(x->dv, S("name"), size, &colour);
    EXPECT_TRUE(jrgba_compare(&colour, &iceice)) << "a frozen label is drawn in the frozen colour";
    jdataview_getcelltextcolor(x->dv, S("name"), editor_for(x, {o}, "plain"), &colour);
    EXPECT_TRUE(jrgba_compare(&colour, &plain));
    // The leading underscore is what hides the name in this column. An attribute without one shows
    // its name, and a column the inspector does not know gives an empty text.
    EXPECT_EQ(cell_text(x, "attrname", editor_for(x, {o}, "_mode")), "(hidden)");
    EXPECT_EQ(cell_text(x, "attrname", editor_for(x, {o}, "plain")), "plain");
    EXPECT_EQ(cell_text(x, "unknown", editor_for(x, {o}, "plain")), "");
    // Unfrozen, the label is plain again.
    inspector_freeze(x, size, 0);
    EXPECT_EQ(cell_text(x, "name", size), "Size");
    // Freezing again takes the value of this moment, 0.75, and not the 0.5 that was frozen the
    // first time.
    inspector_freeze(x, size, 1);
    EXPECT_EQ(cell_text(x, "name", size), "Size {0.75}") << "the toggle freezes the current value";
}

TEST_F(Inspector, AValueThatLeavesTheClassDefaultIsMarked) {
    qorclass *c = thing_class("insp.marked", {{"depth"}});
    class_attr_addattr_parse(c, "depth", "default", S("long"), 0, "3");
    // The prototype is built after the default has been given, because the mark compares a value
    // with the default found there.
    class_buildprototype(c);
    object *o = keep(&thing_alloc(c)->ob);
    object_attr_setlong(o, S("depth"), 3);
    t_jinspector *x = inspect({o});
    t_attreditor *e = editor_for(x, {o}, "depth");
    EXPECT_EQ(cell_text(x, "name", e), "depth");
    object_attr_setlong(o, S("depth"), 4);
    // The bytes are a bullet in UTF-8. They are written as escapes, and the space after them also
    // ends the last one, so the letters of the name cannot be read as further hex digits.
    EXPECT_EQ(cell_text(x, "name", e), "\xE2\x80\xA2 depth");
    // Set to default writes the class's value back and clears the mark.
    inspector_setdefault(x, e);
    EXPECT_EQ(object_attr_getlong(o, S("depth")), 3);
    EXPECT_EQ(cell_text(x, "name", e), "depth");
}

TEST_F(Inspector, ReadOnlyAttributesAreNotedWhenThePreferenceShowsThem) {
    object *o = keep(make("insp.ro", {{"fixed", "long", nullptr, 0, 0, "Fixed", 0, nullptr, 0, ATTR_SET_OPAQUE_USER}}));
    t_jinspector *x = inspect({o});
    t_attreditor *e = editor_for(x, {o}, "fixed");
    preferences_define("inspectreadonly", "long", "Inspector Displays Read-Only Attributes", nullptr, "Inspector", 0,
                       nullptr, nullptr, 1);
    // The cell reads the preference each time it is asked for its text, so the note comes and goes
    // without a new inspector.
    preferences_setlong("inspectreadonly", 1);
    EXPECT_EQ(cell_text(x, "name", e), "Fixed (read-only)");
    preferences_setlong("inspectreadonly", 0);
    EXPECT_EQ(cell_text(x, "name", e), "Fixed");
}

TEST_F(Inspector, UnsavedAttributesAreSetApartWhenSaveableOnesAreShown) {
    qorclass *c = thing_class("insp.saved", {{"kept"}, {"passing"}});
    // One attribute gets the mark that saves it with its object and the other does not. The name
    // cell tells them apart through its text style, 0 for the saved one and 2 for the other, while
    // the inspector shows saveable attributes.
    class_attr_addattr_parse(c, "kept", "save", S("long"), 0, "1");
    object *o = keep(&thing_alloc(c)->ob);
    t_jinspector *x = inspect({o});
    auto style_of = [&](const char *name) {
        long style = 0, second = 0;
        jdataview_getcelltextstyle(x->dv, S("name"), editor_for(x, {o}, name), &style, &second);
        return style;
    };
    EXPECT_EQ(style_of("passing"), 0) << "only while saveable attributes are shown";
    object_attr_setlong(x, S("showsaveable"), 1);
    EXPECT_EQ(style_of("passing"), 2);
    EXPECT_EQ(style_of("kept"), 0);
    object_attr_freeze(o, S("passing"), 1);
    EXPECT_EQ(style_of("passing"), 0) << "a frozen value is saved with its object";
}

TEST_F(Inspector, ValueAndMenuArraysAreFilledNoFurtherThanTheirRoom) {
    std::string items;
    // 600 items are more than the 512 the caller offers below, so the call has to stop at the room
    // it is given.
    for (int i = 0; i < 600; ++i) items += "item" + std::to_string(i) + " ";
    qorclass *c = thing_class("insp.menu", {{"mode", "symbol", nullptr, 0, 0, nullptr, 0, "enum"},
                                            {"index", "long", nullptr, 0, 0, nullptr, 0, "enumindex"}});
    class_attr_addattr_parse(c, "mode", "enumvals", S("atom"), 0, items.c_str());
    class_attr_addattr_parse(c, "index", "enumvals", S("atom"), 0, "low mid high");
    object *o = keep(&thing_alloc(c)->ob);
    t_jinspector *x = inspect({o});
    t_attreditor *mode = editor_for(x, {o}, "mode");
    // The menu cell's room: 512 items, guarded on both sides.
    std::vector<atom> room(514);
    // 77 is a filler that the menu does not contain. The call gets the array from index 1 on, so
    // items land in 1 to 512, with item511 last, and the elements 0 and 513 show whether it wrote
    // outside.
    for (atom &a : room) atom_setlong(&a, 77);
    long count = 512, ticked = 5;
    char *enabled = nullptr;
    object_attr_setsym(o, S("mode"), S("item3"));
    // count works both ways: it brings in the room and takes back the number of items written. The
    // ticked item is counted from 0, so item3 gives 3.
    jdataview_getcellmenu(x->dv, S("value"), mode, &count, room.data() + 1, &enabled, &ticked);
    EXPECT_EQ(count, 512);
    EXPECT_EQ(atom_getsym(&room[512])->name, std::string("item511"));
    EXPECT_EQ(atom_getlong(&room[0]), 77);
    EXPECT_EQ(atom_getlong(&room[513]), 77) << "nothing written past the room";
    EXPECT_EQ(ticked, 3);
    // The call may allocate this array and leaves it to the caller, who frees it here.
    if (enabled) sysmem_freeptr(enabled);
    object_attr_setsym(o, S("mode"), S("elsewhere"));
    count = 512;
    jdataview_getcellmenu(x->dv, S("value"), mode, &count, room.data() + 1, &enabled, &ticked);
    EXPECT_EQ(ticked, -1) << "a value not among the items ticks nothing";
    object_attr_setlong(o, S("index"), 2);
    count = 512;
    // Null is accepted for the array of enabled items by a caller that does not want it. The
    // attribute's value, 2, is itself the position ticked, where the menu above had to search for
    // a matching text.
    jdataview_getcellmenu(x->dv, S("value"), editor_for(x, {o}, "index"), &count, room.data(), nullptr, &ticked);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ticked, 2) << "an index menu ticks the value itself";
    // The value of a 24-element colour-less list into a 16-atom cell.
    t_dictionary *d = dictionary_new();
    std::vector<atom> many(24);
    for (long i = 0; i < 24; ++i) atom_setlong(&many[i], i);
    object *list = keep(make("insp.list", {{"values", "symbol"}}));
    object_attr_setsym(list, S("values"), S("x"));
    object_free(d);
    // As with the menu, count brings in the room and takes back what was copied.
    count = 1;
    jdataview_getcellvalue(x->dv, S("value"), editor_for(x, {list}, "values"), &count, room.data());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(atom_getsym(&room[0]), S("x"));
    count = 0;
    jdataview_getcellvalue(x->dv, S("value"), editor_for(x, {list}, "values"), &count, room.data());
    EXPECT_EQ(count, 0) << "no room, nothing copied";
}

// --- Edits ----------------------------------------------------------------------------------

class InspectorEdits : public Inspector {
protected:
    void SetUp() override {
        // The base version runs first because it clears the recent lists and the recorded font
        // targets, which this override would otherwise skip.
        Inspector::SetUp();
        patcher = keep(make_patcher());
        // The patcher's controller records the undo steps; the tests below undo and redo through
        // it.
        c = jpatcher_get_controller(patcher);
        box = make_newobj(patcher, "insp.held");
        ASSERT_TRUE(box);
        // 12 is the starting value that the undo and revert tests return to.
        object_attr_setfloat(&box->b_ob, S("fontsize"), 12);
    }
    // The default adds boxtarget to the box's dictionary. Passing false leaves the key out, and
    // the result goes on the fixture's list just as with inspect().
    t_jinspector *inspect_box(bool boxtarget = true) {
        t_jinspector *x = make_inspector({&box->b_ob}, true, boxtarget ? ", \"boxtarget\": 1" : "");
        if (x) inspectors.push_back(x);
        return x;
    }
    double fontsize() { return object_attr_getfloat(&box->b_ob, S("fontsize")); }
    void set(t_jinspector *x, t_attreditor *e, double v) {
        atom a;
        atom_setfloat(&a, v);
        // Sends the message the data view uses for an edited value. The number of atoms travels as
        // a pointer because message arguments are passed at pointer size.
        object_method(x, S("value_setvalue"), S("value"), e, reinterpret_cast<void *>(1), &a);
    }
    object *patcher = nullptr;
    object *c = nullptr;
    t_jbox *box = nullptr;
};

TEST_F(InspectorEdits, AWholeDragIsOneUndoStepBackToTheValueBeforeIt) {
    g_held = thing_class("insp.held", {{"patching_rect"}, {"mood"}}, "box", reinterpret_cast<method>(held_new));
    t_jinspector *x = inspect_box();
    ASSERT_TRUE(x);
    t_attreditor *e = editor_for(x, {&box->b_ob}, "fontsize");
    // Begin and end enclose the drag as the data view does it, and the three values in between
    // belong to one change.
    jdataview_begincellchange(x->dv, S("value"), e);
    EXPECT_TRUE(x->changing);
    for (double v : {13.0, 14.0, 15.0}) set(x, e, v);
    jdataview_endcellchange(x->dv, S("value"), e);
    EXPECT_FALSE(x->changing);
    EXPECT_EQ(fontsize(), 15);
    // A step recorded for each value would bring back 14 here. Getting 12 shows that the step
    // reaches back to the value at the beginning, and the redo lands on the last one, 15.
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(fontsize(), 12) << "one undo step for the whole drag";
    jpatchercontroller_redo(c);
    EXPECT_EQ(fontsize(), 15);
}

TEST_F(InspectorEdits, RevertIsOfferedOnlyAfterAChangeAndSetsTheValueBack) {
    g_held = thing_class("insp.held", {{"patching_rect"}, {"mood"}}, "box", reinterpret_cast<method>(held_new));
    t_jinspector *x = inspect_box();
    t_attreditor *e = editor_for(x, {&box->b_ob}, "fontsize");
    EXPECT_EQ(attreditor_changed(e), 0) << "nothing to revert before an edit";
    jdataview_begincellchange(x->dv, S("value"), e);
    set(x, e, 20);
    jdataview_endcellchange(x->dv, S("value"), e);
    EXPECT_EQ(attreditor_changed(e), 1);
    // Goes back to the 12 from before the edit and clears the changed mark, so there is nothing
    // left to revert. The undo that follows takes back the revert itself and brings 20 again.
    inspector_revert(x, e);
    EXPECT_EQ(fontsize(), 12);
    EXPECT_EQ(attreditor_changed(e), 0);
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(fontsize(), 20) << "the revert is an undoable step of its own";
}

TEST_F(InspectorEdits, ObjectsWithoutAControllerChangeDirectly) {
    object *o = keep(make("insp.direct", {{"depth"}}));
    t_jinspector *x = inspect({o});
    t_attreditor *e = editor_for(x, {o}, "depth");
    atom a;
    atom_setlong(&a, 9);
    // This object is in no patcher, so no controller is there to record a step. The value has to
    // arrive all the same, and the change has to end as usual.
    jdataview_begincellchange(x->dv, S("value"), e);
    object_method(x, S("value_setvalue"), S("value"), e, reinterpret_cast<void *>(1), &a);
    jdataview_endcellchange(x->dv, S("value"), e);
    EXPECT_EQ(object_attr_getlong(o, S("depth")), 9);
    EXPECT_FALSE(x->changing);
}

// A number typed as "nan", "inf" or beyond the largest double reaches the
// inspector as a number that is none: a number attribute keeps its value
// and the console says why; a finite number is taken. So does a rectangle
// held as atoms, as the preferences keep a window's place.
TEST_F(InspectorEdits, ANumberThatIsNotFiniteIsRefusedAndSaid) {
    object *o = keep(make("insp.finite", {{"depth"}, {"width", "float64"}, {"tint", "rgba"}}));
    t_jinspector *x = inspect({o});
    // Types a text into the value cell and returns what the console said meanwhile. An empty
    // result means that the value was taken without complaint.
    auto type_on = [&](t_jinspector *in, object *target, const char *attr, const char *text) {
        t_attreditor *e = editor_for(in, {target}, attr);
        long ac = 0;
        atom *av = nullptr;
        // The text is turned into atoms by the ordinary parser, so nan and inf arrive in the form
        // that typing them would give.
        atom_setparse(&ac, &av, text);
        const std::string posted = posts_of([&] {
            jdataview_begincellchange(in->dv, S("value"), e);
            // The atom count comes from the parser here, so the same helper serves a single
            // number, a colour and a rectangle.
            object_method(in, S("value_setvalue"), S("value"), e, reinterpret_cast<void *>(ac), av);
            jdataview_endcellchange(in->dv, S("value"), e);
        });
        if (av) sysmem_freeptr(av);
        return posted;
    };
    auto type = [&](const char *attr, const char *text) { return type_on(x, o, attr, text); };
    object_attr_setlong(o, S("depth"), 3);
    object_attr_setfloat(o, S("width"), 1.5);
    // The last two are beyond the range of a double, whose largest value is about 1.8e308, so they
    // become infinite while being read. Each text is tried on a whole number and on a
    // floating-point one.
    for (const char *text : {"nan", "inf", "-inf", "1e309", "-1e309"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(type("depth", text).find("is not a finite number"), std::string::npos);
        EXPECT_EQ(object_attr_getlong(o, S("depth")), 3);
        EXPECT_NE(type("width", text).find("is not a finite number"), std::string::npos);
        EXPECT_EQ(object_attr_getfloat(o, S("width")), 1.5);
    }
    const std::string tint = type("tint", "0.5 nan 0.5 1");
    EXPECT_NE(tint.find("is not a finite number"), std::string::npos) << tint;
    // Filled with -1 first, so the 0 found afterwards must come from the attribute, which
    // thing_alloc started at zero. One bad component makes the inspector refuse the colour as a
    // whole.
    double rgba[4] = {-1, -1, -1, -1};
    object_attr_getdouble_array(o, S("tint"), 4, rgba);
    EXPECT_EQ(rgba[1], 0) << "the colour is left as it was";
    // Negative zero is finite and is taken without a message. It compares equal to 0, which the
    // next check relies on.
    EXPECT_EQ(type("width", "-0"), "");
    EXPECT_EQ(object_attr_getfloat(o, S("width")), 0);
    EXPECT_EQ(type("depth", "7"), "");
    EXPECT_EQ(object_attr_getlong(o, S("depth")), 7);

    // Static because the getter and setter below are plain functions without captures; they reach
    // the rectangle this way, and the preference defined with them stays after the test.
    static double place[4] = {200, 200, 140, 300};
    // The plus sign turns the lambda into a function pointer, which can then be cast to a method.
    auto get = +[](object *, object *, long *ac, atom **av) -> t_qor_err {
        // Follows the usual rule for getters: memory the caller brings is used, and four atoms are
        // allocated only where there is none. Missing output pointers or a failed allocation give
        // -1.
        if (!ac || !av || (!*av && !(*av = reinterpret_cast<atom *>(sysmem_newptr(4 * sizeof(atom)))))) return -1;
        *ac = 4;
        for (int i = 0; i < 4; ++i) atom_setfloat(*av + i, place[i]);
        return 0;
    };
    auto set = +[](object *, object *, long ac, atom *av) -> t_qor_err {
        // Stops at the shorter of four and the atoms given, so a short list changes just the
        // leading numbers.
        for (int i = 0; i < 4 && i < ac; ++i) place[i] = atom_getfloat(av + i);
        return 0;
    };
    preferences_define("insp_finite_place", "atom", "Finite Place", "rect", "Inspector", 0,
                       reinterpret_cast<method>(get), reinterpret_cast<method>(set), 0);
    // The preferences are attributes of the receiver "qor".
    auto *prefs = static_cast<object *>(S("qor")->binding);
    ASSERT_NE(prefs, nullptr);
    t_jinspector *p = inspect({prefs});
    // The bad number sits in a different place each time. In the second text the first number, 10,
    // would be fine by itself, yet place[0] stays at 200, so nothing is written before all have
    // been checked.
    for (const char *text : {"nan 10 20 30", "10 -inf 20 30", "1e309 0 0 0"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(type_on(p, prefs, "insp_finite_place", text).find("is not a finite number"), std::string::npos);
        EXPECT_EQ(place[0], 200);
        EXPECT_EQ(place[1], 200);
    }
    EXPECT_EQ(type_on(p, prefs, "insp_finite_place", "5 6 70 80"), "");
    EXPECT_EQ(place[0], 5);
    EXPECT_EQ(place[3], 80);
}

TEST_F(InspectorEdits, AnObjectFreedDuringAChangeEndsItQuietly) {
    // Left out of keep() because the test frees it in the middle of the change.
    object *o = make("insp.direct", {{"depth"}});
    t_jinspector *x = inspect({o});
    jdataview_begincellchange(x->dv, S("value"), inspector_editor(x, S("depth")));
    object_free(o);  // its editor goes with it
    EXPECT_EQ(inspector_editor(x, S("depth")), nullptr);
    // The row is gone together with its object, so the end of the change comes with no editor. It
    // has to be accepted, and the inspector must not stay in a change for good.
    jdataview_endcellchange(x->dv, S("value"), nullptr);
    EXPECT_FALSE(x->changing);
}

TEST_F(InspectorEdits, SetToFrozenAppliesTheFrozenValue) {
    object *o = keep(make("insp.settofrozen", {{"depth"}}));
    object_attr_setlong(o, S("depth"), 2);
    object_attr_freeze(o, S("depth"), 1);
    object_attr_setlong(o, S("depth"), 8);
    t_jinspector *x = inspect({o});
    // The frozen value is 2 and the live one 8. The frozen value is written back to the object
    // through the inspector, with no begin or end around the call here.
    inspector_setfrozen(x, editor_for(x, {o}, "depth"));
    EXPECT_EQ(object_attr_getlong(o, S("depth")), 2);
}

// A view of the data view that only tells its selected row, as the copy and
// paste commands ask.
struct selecting_view : qor::editor::dataview::view_of_dataview {
    // The row to report as selected, which is one of the inspector's editors. Null stands for no
    // selection and gives an empty vector.
    void *selected = nullptr;
    void handle(t_jdataview *, symbol *, void *) override {}
    object *patcherview() const override { return nullptr; }
    std::vector<void *> selected_rows() const override {
        return selected ? std::vector<void *>{selected} : std::vector<void *>{};
    }
};

TEST_F(InspectorEdits, CopyAndPasteCarryAnAttributeThroughTheClipboardAsOneStep) {
    g_held = thing_class("insp.held", {{"patching_rect"}, {"mood"}}, "box", reinterpret_cast<method>(held_new));
    clipboard_standin_scope clipboard;
    t_jbox *other = make_newobj(patcher, "insp.held", 50, 50);
    ASSERT_TRUE(other);
    object_attr_setfloat(&other->b_ob, S("fontsize"), 30);
    t_jinspector *from = make_inspector({&other->b_ob}, true, ", \"boxtarget\": 1");
    inspectors.push_back(from);
    t_jinspector *to = inspect_box();
    selecting_view fromView, toView;
    // Copy and paste ask the attached view which row is selected, so each inspector needs a view
    // of its own before they can work.
    qor::editor::dataview::jdataview_attachview(from->dv, &fromView);
    qor::editor::dataview::jdataview_attachview(to->dv, &toView);
    // Tried before a row is chosen, so the refusal is checked while the clipboard still holds
    // nothing from this test.
    EXPECT_EQ(inspector_copyattr(from), -1) << "nothing selected, nothing copied";
    fromView.selected = inspector_editor(from, S("fontsize"));
    ASSERT_TRUE(fromView.selected);
    EXPECT_EQ(inspector_copyattr(from), 0);
    object *clip = static_cast<object *>(object_new_typed(S("nobox"), S("clipboard"), 0, nullptr));
    EXPECT_TRUE(object_method(clip, S("hasdatatype"), reinterpret_cast<void *>(0x10)))
        << "the clipboard holds an attribute dictionary";
    object_free(clip);
    toView.selected = inspector_editor(to, S("fontsize"));
    ASSERT_TRUE(toView.selected);
    EXPECT_EQ(inspector_pasteattr(to), 0);
    EXPECT_EQ(fontsize(), 30);
    EXPECT_FALSE(to->changing);
    // One undo takes the pasted 30 back to 12, so the paste went in as a single step on the
    // target's patcher.
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(fontsize(), 12);
    // The views are local and disappear at the end of this test, while the inspectors live on
    // until TearDown. Left attached, they would be called after they are gone.
    qor::editor::dataview::jdataview_detachview(from->dv, &fromView);
    qor::editor::dataview::jdataview_detachview(to->dv, &toView);
}

TEST_F(InspectorEdits, SetToDefaultMakesAStyleAttributeInheritAgain) {
    install_style_classes();
    t_jbox *b = style_box(patcher);
    ASSERT_TRUE(b);
    object *s = style_with("insp-warm", "bgcolor", colour(0.9, 0.5, 0.1));
    style_store(patcher, style_getname(s), s);
    object_attr_setsym(&b->b_ob, S("style"), S("insp-warm"));
    // A colour set on the box itself takes precedence over the one from its style, so the
    // attribute no longer inherits, which is the state to be undone below.
    set_colour(&b->b_ob, "bgcolor", colour(0.1, 0.1, 0.1));
    ASSERT_FALSE(object_attr_getinherited(&b->b_ob, S("bgcolor")));
    t_jinspector *x = make_inspector({&b->b_ob}, true, ", \"boxtarget\": 1");
    inspectors.push_back(x);
    t_attreditor *e = editor_for(x, {&b->b_ob}, "bgcolor");
    // rfind with position 0 can match at the very start alone, so this asks whether the text
    // begins with the bullet.
    EXPECT_NE(cell_text(x, "name", e).rfind("\xE2\x80\xA2 ", 0), std::string::npos) << "a value of its own is marked";
    // For an attribute a style supplies, the default is to inherit and not a fixed value: the box
    // shows the style's colour again and loses its mark. An undo brings back the box's own colour.
    inspector_setdefault(x, e);
    EXPECT_TRUE(object_attr_getinherited(&b->b_ob, S("bgcolor")));
    EXPECT_EQ(values_of(&b->b_ob, "bgcolor"), rgba(0.9, 0.5, 0.1));
    EXPECT_EQ(cell_text(x, "name", e).rfind("\xE2\x80\xA2 ", 0), std::string::npos);
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(values_of(&b->b_ob, "bgcolor"), rgba(0.1, 0.1, 0.1));
}

// --- The attribute clipboard ---------------------------------------------------------------

TEST_F(Inspector, PastedValuesApplyOnlyWhereTheyFit) {
    object *o = keep(make("insp.paste", {{"bgcolor", "rgba"}, {"textcolor", "rgba"}, {"active", "long", nullptr, 0, 0,
                                          nullptr, 0, "onoff"}, {"depth"}, {"ratio", "float64"}, {"title", "symbol"}}));
    struct row {
        const char *json, *target;
        long result;
        const char *after;  // the target's value afterwards ("" unchanged)
    };
    // A colour fits another colour whatever its name is. A switch passes over the rectangle and
    // takes the 1, but refuses 2. A whole number takes 2.5 as 2, and a number refuses a symbol.
    // The outcome depends on the kind of value, not on equal names.
    const row rows[] = {
        {R"({"bgcolor": [0.5, 0.25, 0.0, 1.0]})", "textcolor", 0, "0.5 0.25 0. 1."},
        {R"({"patching_rect": [10, 20, 100, 22]})", "active", -1, ""},
        {R"({"patching_rect": [10, 20, 100, 22], "flag": 1})", "active", 0, "1"},
        {R"({"flag": 2})", "active", -1, ""},
        {R"({"depth": 5})", "depth", 0, "5"},
        {R"({"size": 2.5})", "depth", 0, "2"},
        {R"({"name": "x"})", "ratio", -1, ""},
        {R"({"name": "x"})", "title", 0, "x"},
    };
    for (const row &r : rows) {
        // The rows share one object, so the values that earlier rows wrote are put back first.
        // Otherwise a row that changes nothing could seem to have worked.
        object_attr_setlong(o, S("depth"), 0);
        object_attr_setlong(o, S("active"), 0);
        object_attr_setsym(o, S("title"), S("-"));
        long ac = 0;
        atom *av = nullptr;
        object_attr_getvalueof(o, S(r.target), &ac, &av);
        long len = 0;
        char *before = nullptr;
        // The value is noted as text before the attempt, so a refused paste can be compared with
        // what was there.
        atom_gettext(ac, av, &len, &before, 0);
        sysmem_freeptr(av);
        t_dictionary *d = dictionary_fromjson(r.json);
        EXPECT_EQ(dictionary_applyattributes(d, o, S(r.target)), r.result) << r.json << " onto " << r.target;
        object_free(d);
        // Both are reset because the atoms were freed above. A pointer left in av would be taken
        // as the caller's own memory and written to.
        ac = 0;
        av = nullptr;
        object_attr_getvalueof(o, S(r.target), &ac, &av);
        char *after = nullptr;
        atom_gettext(ac, av, &len, &after, 0);
        sysmem_freeptr(av);
        EXPECT_EQ(std::string(after), std::string(*r.after ? r.after : before)) << r.json << " onto " << r.target;
        sysmem_freeptr(before);
        sysmem_freeptr(after);
    }
}

TEST_F(InspectorEdits, ACopiedAttributePastesOntoBoxesAsOneUndoStep) {
    g_held = thing_class("insp.held", {{"patching_rect"}, {"mood"}}, "box", reinterpret_cast<method>(held_new));
    t_jbox *other = make_newobj(patcher, "insp.held", 50, 50);
    ASSERT_TRUE(other);
    object_attr_setfloat(&other->b_ob, S("fontsize"), 30);
    t_jinspector *x = inspect_box();
    // The copy wraps its values in a dictionary called attributes, and that inner one is what gets
    // applied. It belongs to the copy, so freeing copied at the end takes care of both.
    t_dictionary *copied = attreditor_copydictionary(editor_for(x, {&other->b_ob}, "fontsize"));
    ASSERT_TRUE(copied);
    object *attrs = nullptr;
    ASSERT_EQ(dictionary_getdictionary(copied, S("attributes"), &attrs), 0);
    // The address of the box pointer is read as an array of one object, which relies on the object
    // header being the first thing in a t_jbox.
    t_objectlist *l = objectlist_new(1, reinterpret_cast<object **>(&box));
    EXPECT_EQ(objectlist_apply(l, S("fontsize"), reinterpret_cast<t_dictionary *>(attrs)), 0);
    EXPECT_EQ(fontsize(), 30);
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(fontsize(), 12);
    jpatchercontroller_redo(c);
    EXPECT_EQ(fontsize(), 30);
    object_free(&l->ob);
    object_free(copied);
}

// --- Renaming, clues, selection, named defaults, rows dragged out -------------------------

// An instance attribute added to the inspected object, with its row.
t_attreditor *add_instance_attr(t_jinspector *x, const char *name, const char *value) {
    atom a;
    atom_setsym(&a, S(value));
    objectlist_addattr(x->inspectees, S(name), S("atom"), 0, 1, &a);
    // Adding the attribute may already have made the row through the inspector's own listening. It
    // is added by hand only where that did not happen, so there is one editor and not two.
    if (!inspector_editor(x, S(name))) inspector_attr_added(x, S(name));
    return inspector_editor(x, S(name));
}

TEST_F(Inspector, RenamingAnAttributeFromItsLabelKeepsItsValueAndItsRow) {
    object *o = keep(make("insp.rename", {{"size"}}));
    t_jinspector *x = inspect({o});
    ASSERT_TRUE(x);
    // The attribute is added to the instance, because one that comes from the class cannot be
    // renamed, as the last of the refusals below shows.
    t_attreditor *e = add_instance_attr(x, "mood", "happy");
    ASSERT_TRUE(e);
    std::vector<heard> log;
    listener *ear = make_listener(1, &log);
    object_attach_byptr(O(ear), o);
    atom to;
    atom_setsym(&to, S("feeling"));
    // Typing into the name cell is what renames. Underneath, a new attribute takes over the value
    // and the old one is removed, while the editor has to stay the same so that its row keeps its
    // place.
    jdataview_setcellvalue(x->dv, S("name"), e, 1, &to);
    EXPECT_EQ(object_attr_get(o, S("mood")), nullptr) << "the old attribute goes";
    EXPECT_EQ(object_attr_getsym(o, S("feeling")), S("happy")) << "the new one holds its value";
    EXPECT_NE(object_attr_instanceattr(o, S("feeling")), 0);
    EXPECT_EQ(inspector_editor(x, S("feeling")), e) << "the same editor carries on";
    EXPECT_EQ(inspector_editor(x, S("mood")), nullptr);
    EXPECT_EQ(cell_text(x, "attrname", e), "feeling");
    EXPECT_EQ(cell_text(x, "value", e), "happy");
    const auto heard_messages = messages(log);
    EXPECT_NE(std::find(heard_messages.begin(), heard_messages.end(), "attr_renamed"), heard_messages.end());
    // Refused: no name, the same name, a number, a name the object already
    // has (its value would be lost), and a class attribute.
    t_attreditor *size = inspector_editor(x, S("size"));
    ASSERT_TRUE(size);
    object_attr_setlong(o, S("size"), 4);
    struct refusal {
        t_attreditor *row;
        atom name;
    };
    // Five attempts, each pairing a row with the name typed into it. They are collected first and
    // applied in one go, because the checks after them are the same: values, names and attributes
    // are as before.
    std::vector<refusal> refusals(5);
    refusals[0].row = e;
    atom_setsym(&refusals[0].name, S(""));
    refusals[1].row = e;
    atom_setsym(&refusals[1].name, S("feeling"));
    refusals[2].row = e;
    atom_setlong(&refusals[2].name, 3);
    refusals[3].row = e;
    atom_setsym(&refusals[3].name, S("size"));
    refusals[4].row = size;
    atom_setsym(&refusals[4].name, S("bulk"));
    for (refusal &r : refusals) jdataview_setcellvalue(x->dv, S("name"), r.row, 1, &r.name);
    EXPECT_EQ(object_attr_getsym(o, S("feeling")), S("happy"));
    EXPECT_EQ(object_attr_getlong(o, S("size")), 4);
    EXPECT_EQ(object_attr_get(o, S("bulk")), nullptr);
    EXPECT_EQ(e->name, S("feeling"));
    EXPECT_EQ(size->name, S("size"));
    // Detached before it is freed, and the object it listened to is still alive at this point.
    object_detach_byptr(O(ear), o);
    object_free(O(ear));
}

// Reference pages that describe one attribute of one class.
class described_pages : public qor::test::quiet_qorcore_interface {
public:
    // Built as nested dictionaries: attributes, then the attribute's name, then its description.
    // Each inner one is handed to its parent, so the destructor frees just the outermost.
    t_dictionary *info = dictionary_new();
    described_pages() {
        t_dictionary *attributes = dictionary_new();
        t_dictionary *size = dictionary_new();
        dictionary_appendstring(size, S("description"), "How big it is");
        dictionary_appenddictionary(attributes, S("size"), reinterpret_cast<object *>(size));
        dictionary_appenddictionary(info, S("attributes"), reinterpret_cast<object *>(attributes));
    }
    ~described_pages() override { object_free(info); }
    // Returns the stored dictionary without giving it away, and null for any class but the one
    // described.
    t_dictionary *object_refpage_get_class_info_fromclassname(symbol *name) override {
        return name == S("insp.clue") ? info : nullptr;
    }
};

TEST_F(Inspector, CluesComeFromTheReferencePageOrAskTheClueWindowToLookUp) {
    object *o = keep(make("insp.clue", {{"size", "long", nullptr, 0, 0, "Box Size"}, {"depth"}}));
    t_jinspector *x = inspect({o});
    ASSERT_TRUE(x);
    t_attreditor *size = inspector_editor(x, S("size")), *depth = inspector_editor(x, S("depth"));
    ASSERT_TRUE(size && depth);
    described_pages pages;
    struct answer {
        std::string title, text;
        int lookup, second;
    };
    auto ask = [&](t_attreditor *e, const char *col) {
        // The flags start at 7, a value the function does not set, so a flag it leaves alone can
        // be told from one it sets to 0 or 1. A pointer that stays null is shown as a dash for the
        // same reason.
        const char *title = nullptr, *text = nullptr;
        char lookup = 7, second = 7;
        attreditor_cellclue(x, e, S(col), &title, &text, &lookup, &second);
        return answer{title ? title : "-", text ? text : "-", lookup, second};
    };
    {
        // The reference pages answer while this scope lasts and no longer.
        qor::test::core_table_scope scope(&pages);
        const answer described = ask(size, "value");
        EXPECT_EQ(described.title, "Box Size");
        EXPECT_EQ(described.text, "How big it is");
        EXPECT_EQ(described.lookup, 0);
        EXPECT_EQ(described.second, 0);
        const answer undescribed = ask(depth, "name");
        EXPECT_EQ(undescribed.title, "depth");
        EXPECT_EQ(undescribed.text, "No reference description available");
        EXPECT_EQ(undescribed.lookup, 0);
        const answer tool = ask(depth, "tool");
        EXPECT_EQ(tool.title, "-") << "the tool column only clears the second flag";
        EXPECT_EQ(tool.lookup, 7);
        EXPECT_EQ(tool.second, 0);
        // The data view asks the column's clue message.
        char *text = nullptr;
        jdataview_getcellclue(x->dv, S("value"), size, &text);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "How big it is");
        // With look-up on, an undescribed attribute is left to the clue window.
        object_attr_setlong(x, S("cluelookupattr"), 1);
        object_attr_setsym(x, S("clueclass"), S("qor"));
        const answer lookup = ask(depth, "value");
        EXPECT_EQ(lookup.title, "qor");
        EXPECT_EQ(lookup.text, "depth");
        EXPECT_EQ(lookup.lookup, 1);
        EXPECT_EQ(ask(size, "value").text, "How big it is") << "a description is still shown";
    }
    for (auto [col, want] : std::vector<std::pair<const char *, const char *>>{
             {"attrname", "attrnameheader"}, {"name", "nameheader"}, {"value", "valueheader"}}) {
        const char *title = nullptr, *name = nullptr;
        char flag = 0;
        // The header's clue is a key for a look-up and not a finished text: the title inspector, a
        // name made for the column, and the flag set to 1.
        inspector_columnheaderclue(jdataview_id2column(x->dv, jdataview_colname2id(x->dv, S(col))), &title, &name, &flag);
        ASSERT_NE(name, nullptr) << col;
        EXPECT_STREQ(title, "inspector");
        EXPECT_STREQ(name, want);
        EXPECT_EQ(flag, 1);
    }
}

// Reference answers by name space: each stand-in answers one class of one
// space, or one attribute's fallback entry.
t_dictionary *described(const char *attribute, const char *text) {
    // Builds the shape the inspector expects of a class page, with the description two levels
    // down. The caller owns the result, and freeing it frees the inner dictionaries too.
    t_dictionary *entry = dictionary_new();
    dictionary_appendstring(entry, S("description"), text);
    t_dictionary *attributes = dictionary_new();
    dictionary_appenddictionary(attributes, S(attribute), reinterpret_cast<object *>(entry));
    t_dictionary *info = dictionary_new();
    dictionary_appenddictionary(info, S("attributes"), reinterpret_cast<object *>(attributes));
    return info;
}
// The two look-ups below are bound to symbols as bare functions and have no argument for a
// context, so the dictionaries they return are kept here. The test fills them before binding and
// clears them at the end.
t_dictionary *g_spaced_info = nullptr, *g_fallback_entry = nullptr;
t_dictionary *spaced_lookup(symbol *space, symbol *cls) {
    // Both the name space and the class have to match, so a wrong space gives null and the search
    // goes on to the plain page.
    return space == S("dsp.tresk") && cls == S("insp.spaced") ? g_spaced_info : nullptr;
}
t_dictionary *fallback_lookup(object *, symbol *kind, symbol *name) {
    return kind == S("attributes") && name == S("depth") ? g_fallback_entry : nullptr;
}
class plain_pages : public qor::test::quiet_qorcore_interface {
public:
    t_dictionary *info = described("size", "Plain size");
    ~plain_pages() override { object_free(info); }
    t_dictionary *object_refpage_get_class_info_fromclassname(symbol *name) override {
        return name == S("insp.spaced") ? info : nullptr;
    }
};

TEST_F(Inspector, AClassIsLookedUpInItsPatchersNameSpaceThenPlainlyThenInTheFallback) {
    // The class has no page entry for depth in any of the tables, only in the fallback, while size
    // is described both in the space and plainly with different texts. The text that comes back
    // therefore tells which source answered.
    g_held = thing_class("insp.spaced", {{"size"}, {"depth"}}, "box", reinterpret_cast<method>(held_new));
    object *p = keep(make_patcher());
    t_jbox *b = make_newobj(p, "insp.spaced");
    ASSERT_TRUE(b && b->b_firstin);
    t_jinspector *x = inspect({&b->b_ob});
    ASSERT_TRUE(x);
    t_attreditor *size = inspector_editor(x, S("size")), *depth = inspector_editor(x, S("depth"));
    ASSERT_TRUE(size && depth);
    g_spaced_info = described("size", "Size in the space");
    g_fallback_entry = dictionary_new();
    dictionary_appendstring(g_fallback_entry, S("description"), "Depth from the fallback");
    plain_pages pages;
    qor::test::core_table_scope scope(&pages);
    // The last two arguments are null here: a caller that does not need the flags may leave them
    // out.
    auto text = [&](t_attreditor *e) {
        const char *title = nullptr, *t = nullptr;
        attreditor_cellclue(x, e, S("value"), &title, &t, nullptr, nullptr);
        return std::string(t ? t : "-");
    };
    struct step {
        const char *space;
        bool bound;
        const char *size, *depth;
    };
    const step steps[] = {
        // Nothing bound: the plain table alone.
        {"dsp.tresk", false, "Plain size", "No reference description available"},
        // The space's page wins; an attribute it does not describe takes the fallback entry.
        {"dsp.tresk", true, "Size in the space", "Depth from the fallback"},
        // A space that knows nothing of the class: the plain page.
        {"box", true, "Plain size", "Depth from the fallback"},
    };
    for (const step &st : steps) {
        SCOPED_TRACE(std::string(st.space) + (st.bound ? " bound" : " unbound"));
        object_attr_setsym(p, S("classnamespace"), S(st.space));
        ASSERT_EQ(object_attr_getsym(p, S("classnamespace")), S(st.space));
        // The inspector finds these two functions through the binding of a symbol, so setting the
        // pointer installs them and null takes them away, as if the program did not offer them.
        S("object_refpage_get_class_info_fromclassname_ex")->binding =
            st.bound ? reinterpret_cast<void *>(&spaced_lookup) : nullptr;
        S("object_refpage_get_fallback_dictionary_item")->binding =
            st.bound ? reinterpret_cast<void *>(&fallback_lookup) : nullptr;
        EXPECT_EQ(text(size), st.size);
        EXPECT_EQ(text(depth), st.depth);
    }
    // Symbols last as long as the program. The bindings are removed before the dictionaries behind
    // them are freed, so a later test cannot reach freed memory through them.
    S("object_refpage_get_class_info_fromclassname_ex")->binding = nullptr;
    S("object_refpage_get_fallback_dictionary_item")->binding = nullptr;
    object_free(g_spaced_info);
    object_free(g_fallback_entry);
    g_spaced_info = g_fallback_entry = nullptr;
}

TEST_F(Inspector, SelectingARowIsToldToTheInspectorsListeners) {
    object *o = keep(make("insp.selecting", {{"size"}}));
    t_jinspector *x = inspect({o});
    ASSERT_TRUE(x);
    t_attreditor *e = inspector_editor(x, S("size"));
    std::vector<heard> log;
    // The log belongs to the test and the listener writes into it through a pointer, so the
    // listener is detached and freed before the log goes out of scope.
    listener *ear = make_listener(2, &log);
    object_attach_byptr(O(ear), x);
    jdataview_selected(x->dv, S("value"), e);
    jdataview_unselected(x->dv);
    ASSERT_EQ(messages(log), (std::vector<std::string>{"selectedrow", "unselected"}));
    // The first message carries the editor of the selected row, which is how a listener learns
    // what was selected.
    EXPECT_EQ(log[0].data, e);
    object_detach_byptr(O(ear), x);
    object_free(O(ear));
}

// A class whose "depth" has a named default of 7 in the defaults registry.
qorclass *named_default_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("insp.named", nullptr, nullptr, sizeof(t_thing), nullptr, 0);
        class_addattr(k, attr_offset_new("depth", S("long"), 0, nullptr, nullptr, offsetof(t_thing, longs)));
        // The default is stored as an atom and not as a fixed value of the class; it counts once
        // the attribute is entered in the registry below.
        class_attr_addattr_parse(k, "depth", "defaultname", S("atom"), 0, "7");
        class_register(S("nobox"), k);
        // Comes last because it looks up the attribute on the finished class and hands both to the
        // registry.
        defaults_register(k, class_attr_get(k, S("depth")));
        return k;
    }();
    return c;
}

TEST_F(Inspector, SetToNamedDefaultAppliesTheRegistrysValue) {
    object *plain = keep(&thing_alloc(named_default_class())->ob);
    object_attr_setlong(plain, S("depth"), 3);
    t_jinspector *x = inspect({plain});
    ASSERT_TRUE(x);
    t_attreditor *e = inspector_editor(x, S("depth"));
    ASSERT_TRUE(e);
    // The same test that compares with a class default also takes the named one into account: 3
    // departs from 7, and after the inspector has written 7 it no longer does.
    EXPECT_NE(objectlist_attr_hasdefault_deviating(e->list, S("depth")), 0) << "3 is not the named default";
    inspector_setnameddefault(x, e);
    EXPECT_EQ(object_attr_getlong(plain, S("depth")), 7);
    EXPECT_FALSE(x->changing);
    EXPECT_EQ(objectlist_attr_hasdefault_deviating(e->list, S("depth")), 0);
}

// The boxes of a patcher.
std::vector<object *> boxes_of(object *patcher) {
    std::vector<object *> v;
    // Follows the patcher's chain of boxes from the first one. The cast is possible because a box
    // begins with its object header.
    for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
        v.push_back(b);
    return v;
}

// The one box of now that was not among before.
object *new_box(const std::vector<object *> &before, const std::vector<object *> &now) {
    // Stays null when nothing is new. With several new boxes the last one would win, so the first
    // drop below also checks that the number of boxes has grown by exactly one.
    object *found = nullptr;
    for (object *b : now)
        if (std::find(before.begin(), before.end(), b) == before.end()) found = b;
    return found;
}

// The message boxes a drop makes: a text field and one outlet.
void *drop_message_new(symbol *, long argc, atom *argv);
qorclass *drop_message_class() {
    static qorclass *c = [] {
        // Another part of the program may have registered a message class already; then that one
        // is used and not replaced.
        if (qorclass *there = class_findbyname(S("box"), S("message"), nullptr)) return there;
        qorclass *k = class_new("message", reinterpret_cast<method>(drop_message_new), reinterpret_cast<method>(jbox_free),
                                sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, JBOX_TEXTFIELD);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *drop_message_new(symbol *, long argc, atom *argv) {
    t_jbox *b = self_box_new(drop_message_class(), JBOX_TEXTFIELD, argc, argv);
    // The outlet is what a patch cord starts from. Without it the drop onto a box below could not
    // connect the new message box.
    if (b) outlet_new(b, nullptr);
    return b;
}

// A box that takes drops as a box.
struct drop_target {
    // The box has to come first, since the pointer from self_box_new is cast to this struct. The
    // role behind it is what the droprole attribute reads.
    t_jbox b;
    symbol *role;
};
void *drop_target_new(symbol *, long argc, atom *argv);
qorclass *drop_target_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("insp.droptarget", reinterpret_cast<method>(drop_target_new),
                                reinterpret_cast<method>(jbox_free), sizeof(drop_target), nullptr, ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_addattr(k, attr_offset_new("droprole", S("symbol"), 0, nullptr, nullptr, offsetof(drop_target, role)));
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *drop_target_new(symbol *, long argc, atom *argv) {
    auto *b = reinterpret_cast<drop_target *>(self_box_new(drop_target_class(), 0, argc, argv));
    if (b) {
        b->role = S("box");
        // The cord made by a drop ends here, so the target needs an inlet.
        inlet_new(&b->b, nullptr);
    }
    return b;
}

void give_droprole(object *target, const char *role) {
    atom a;
    atom_setsym(&a, S(role));
    // Uses the object's own droprole where it has one that accepts the value. Otherwise an
    // attribute of that name is added to the object, already holding the role, and then set.
    if (!object_attr_get(target, S("droprole")) || object_attr_setvalueof(target, S("droprole"), 1, &a) != 0) {
        object *attr = attribute_new_atoms("droprole", S("atom"), 0, 1, &a);
        object_addattr(target, attr);
        object_attr_setvalueof(target, S("droprole"), 1, &a);
    }
}

TEST_F(InspectorEdits, ARowDraggedOutMakesAMessageBoxForTheAttribute) {
    g_held = thing_class("insp.held", {{"patching_rect"}, {"mood"}}, "box", reinterpret_cast<method>(held_new));
    t_jinspector *x = inspect_box();
    ASSERT_TRUE(x);
    t_attreditor *e = editor_for(x, {&box->b_ob}, "mood");
    ASSERT_TRUE(e);
    drop_message_class();
    // Onto the patcher: a message box "mood $1", one undo step.
    give_droprole(patcher, "patcher");
    ASSERT_EQ(object_attr_getsym(patcher, S("droprole")), S("patcher"));
    const std::vector<object *> before = boxes_of(patcher);
    // The row itself gets the message, with the place it was dropped on as argument. The boxes are
    // listed before and after, because the new box is not returned.
    object_method(e, S("dropaction"), patcher, nullptr);
    object *made = new_box(before, boxes_of(patcher));
    ASSERT_EQ(boxes_of(patcher).size(), before.size() + 1);
    ASSERT_TRUE(made);
    // The text is the attribute's name followed by $1, so a value sent to the box becomes a
    // message that sets the attribute.
    EXPECT_EQ(box_text(reinterpret_cast<t_jbox *>(made)), "mood $1");
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    EXPECT_EQ(boxes_of(patcher).size(), before.size()) << "the drop is one undoable step";
    // Onto a box: the message box is connected to it.
    drop_target_class();
    t_jbox *target = make_box_from_json(patcher, "insp.droptarget",
                                        "{\"qorclass\": \"insp.droptarget\", \"patching_rect\": [100, 100, 20, 20]}");
    ASSERT_TRUE(target);
    // This box has the role from its maker, so give_droprole is not needed for it.
    ASSERT_EQ(object_attr_getsym(&target->b_ob, S("droprole")), S("box"));
    const std::vector<object *> with_target = boxes_of(patcher);
    object_method(e, S("dropaction"), &target->b_ob, nullptr);
    object *connected = new_box(with_target, boxes_of(patcher));
    ASSERT_TRUE(connected);
    // Counts cords that run from the new message box to the target. The direction matters: one
    // drawn the other way would not be counted.
    long cords = 0;
    for (object *l = jpatcher_get_firstline(patcher); l;
         l = reinterpret_cast<object *>(jpatchline_get_nextline(reinterpret_cast<t_jpatchline *>(l))))
        if (&jpatchline_get_box1(reinterpret_cast<t_jpatchline *>(l))->b_ob == connected &&
            jpatchline_get_box2(reinterpret_cast<t_jpatchline *>(l)) == target)
            ++cords;
    EXPECT_EQ(cords, 1);
    const size_t after = boxes_of(patcher).size();
    // A row whose object refuses dragging makes nothing.
    object *o = keep(make("insp.nodrag", {{"depth"}}));
    // The refusal is given to the attribute of this one object and not to its class.
    ASSERT_EQ(object_attr_addattr_parse(o, S("depth"), S("dragdisabled"), S("long"), 0, "1"), 0);
    t_attreditor *refusing = editor_for(x, {o}, "depth");
    object_method(refusing, S("dropaction"), patcher, nullptr);
    EXPECT_EQ(boxes_of(patcher).size(), after);
    // The data view asks the row itself whether it may be dragged.
    EXPECT_EQ(jdataview_getrowobject(x->dv, refusing), &refusing->ob);
    // The answer comes back as a pointer that is used as a yes or no: null for the row that
    // refuses, anything else for one that may be dragged.
    EXPECT_EQ(object_method(refusing, S("candrag")), nullptr);
    EXPECT_NE(object_method(e, S("candrag")), nullptr);
    // editor_for leaves its editor with the caller, who can let go of it like this once it is no
    // longer needed.
    attreditor_release(refusing);
}

TEST_F(Inspector, TheRecentFileAndStateCorpusHolds) {
    t_jinspector *x = inspect({keep(make("insp.fuzz", {{"size", "long", "Appearance"}}))});
    // The replay takes a function without captures, so the inspector is passed to it through a
    // static. It is assigned on a line of its own because an initialiser would run the first time
    // alone and keep a freed inspector on a repeat.
    static t_jinspector *target;
    target = x;
    // The stored inputs are run one after the other against the same inspector, so what one input
    // leaves behind is there when the next begins.
    qor::test::replay_corpus("inspectorrecent", [](const std::uint8_t *data, std::size_t size) {
        return qor::fuzz::inspector_recent_roundtrip(data, size, target);
    });
}

}  // namespace
