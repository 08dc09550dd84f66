// The small interface boxes ("comment", "tarv.line", "panel", "clickscreen",
// "svgcolor"): a user's box keeps every entry of its dictionary through a
// save, a comment of an old text patcher keeps its place and text, a comment
// shows a text cut to a width, a click area hands its clicks to its listener,
// and the colour pairs of an SVG box follow their table rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "patcher_standins.h"
#include "probe_objects.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

symbol *S(const char *s) { return gensym(s); }

object *new_patcher() { return static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr)); }

// The saved dictionary of the patcher's only box.
t_dictionary *saved_box(object *patcher) {
    t_dictionary *d = dictionary_new();
    object_method(patcher, S("appendtodictionary"), d);
    t_dictionary *p = nullptr;
    dictionary_getdictionary(d, S("patcher"), reinterpret_cast<object **>(&p));
    long ac = 0;
    atom *av = nullptr;
    t_dictionary *box = nullptr;
    if (p && dictionary_getatoms(p, S("boxes"), &ac, &av) == 0 && ac >= 1) {
        t_dictionary *wrap = reinterpret_cast<t_dictionary *>(atom_getobj(av));
        t_dictionary *inner = nullptr;
        if (wrap && dictionary_getdictionary(wrap, S("box"), reinterpret_cast<object **>(&inner)) == 0 && inner)
            box = dictionary_clone(inner);
    }
    object_free(d);
    return box;
}

// An entry as text ("" when missing).
std::string entry_text(t_dictionary *d, const char *key) {
    if (!dictionary_hasentry(d, S(key))) return "<missing>";
    const char *s = nullptr;
    if (dictionary_entryisstring(d, S(key)) && dictionary_getstring(d, S(key), &s) == 0) return s ? s : "";
    long ac = 0;
    atom *av = nullptr;
    if (dictionary_copyatoms(d, S(key), &ac, &av) != 0) return "<unreadable>";
    long size = 0;
    char *text = nullptr;
    atom_gettext(ac, av, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    if (av) sysmem_freeptr(av);
    return out;
}

// Every box of a user's patch keeps each entry it was read with.
TEST(InterfaceBoxes, AUsersBoxKeepsEveryEntryThroughASave) {
    struct row {
        const char *classname;
        std::string json;
        std::vector<const char *> keys;
    };
    const std::vector<row> rows = {
        {"comment",
         R"({"qorclass": "comment", "text": "a note, kept", "patching_rect": [10.0, 20.0, 150.0, 22.0],
             "fontname": "Arial", "fontsize": 14.0, "fontface": 1, "textjustification": 1,
             "textcolor": [0.1, 0.2, 0.3, 1.0], "bgcolor": [0.4, 0.5, 0.6, 1.0], "bubble": 1, "bubbleside": 2,
             "varname": "note"})",
         {"text", "patching_rect", "fontname", "fontsize", "fontface", "textjustification", "textcolor", "bgcolor",
          "bubble", "bubbleside", "varname"}},
        {"tarv.line",
         R"({"qorclass": "tarv.line", "patching_rect": [5.0, 6.0, 200.0, 5.0], "justification": 1,
             "linecolor": [0.2, 0.3, 0.4, 1.0], "linethickness": 2.5, "hidden": 1})",
         {"patching_rect", "justification", "linecolor", "linethickness", "hidden"}},
        {"panel",
         R"({"qorclass": "panel", "patching_rect": [1.0, 2.0, 64.0, 48.0], "rounded": 4,
             "bgcolor": [0.9, 0.8, 0.7, 1.0], "border": 2, "bordercolor": [0.0, 0.0, 0.0, 1.0],
             "mode": 1, "angle": 270.0, "shadow": -1})",
         {"patching_rect", "rounded", "bgcolor", "border", "bordercolor", "mode", "angle", "shadow"}},
        {"svgcolor",
         R"({"qorclass": "svgcolor", "patching_rect": [0.0, 0.0, 24.0, 24.0], "filename": "plus.svg",
             "draggable": 0, "togglemode": 1, "dataname": "thing", "dataindex": 3, "annotation_name": "x"})",
         {"patching_rect", "filename", "draggable", "togglemode", "dataname", "dataindex", "annotation_name"}},
        // A slider of another program's patch: its own entries and the ones
        // this class reads ("size", the colours) come back as they were.
        {"slider",
         R"({"qorclass": "slider", "patching_rect": [30.0, 40.0, 20.0, 140.0], "size": 200, "min": 10,
             "mult": 2, "floatoutput": 1, "orientation": 2, "bgcolor": [0.1, 0.2, 0.3, 1.0],
             "knobcolor": [0.7, 0.6, 0.5, 1.0], "elementcolor": [0.2, 0.2, 0.2, 1.0], "thickness": 40,
             "knobshape": 1, "parameter_enable": 0, "varname": "level"})",
         {"patching_rect", "size", "min", "mult", "floatoutput", "orientation", "bgcolor", "knobcolor",
          "elementcolor", "thickness", "knobshape", "parameter_enable", "varname"}},
    };
    for (const row &r : rows) {
        object *p = new_patcher();
        t_jbox *box = qor::test::make_box_from_json(p, r.classname, r.json);
        ASSERT_NE(box, nullptr) << r.classname;
        EXPECT_EQ(object_classname(box), S(r.classname));
        t_dictionary *given = dictionary_fromjson(r.json.c_str());
        t_dictionary *saved = saved_box(p);
        ASSERT_NE(saved, nullptr) << r.classname;
        EXPECT_EQ(entry_text(saved, "qorclass"), r.classname);
        for (const char *key : r.keys) EXPECT_EQ(entry_text(saved, key), entry_text(given, key)) << r.classname << " " << key;
        // Nothing the user did not have joins it: neither defaults nor the
        // references to the patcher and the box that making it used.
        for (const char *key : {"background", "presentation", "ignoreclick", "#P", "#B"})
            EXPECT_EQ(entry_text(saved, key), entry_text(given, key)) << r.classname << " " << key;
        object_free(saved);
        object_free(given);
        object_free(p);
    }
}

// A box made again where it stood (undoing its deletion says where in the
// stacking order) is placed there, and what placed it is not saved with it.
TEST(InterfaceBoxes, WhereABoxWasStackedIsNotSavedWithIt) {
    for (const char *classname : {"comment", "slider", "tarv.line"}) {
        SCOPED_TRACE(classname);
        object *p = new_patcher();
        t_jbox *above = qor::test::make_newobj(p, "pt.pass", 0, 0);
        ASSERT_NE(above, nullptr);
        for (const std::string order : {"\"orderbefore\": \"" + std::string(jbox_get_id(above)->name) + "\"",
                                        std::string("\"orderfront\": 1")}) {
            const std::string json = std::string("{\"qorclass\": \"") + classname +
                                     "\", \"patching_rect\": [10.0, 20.0, 50.0, 30.0], " + order + "}";
            t_jbox *box = qor::test::make_box_from_json(p, classname, json);
            ASSERT_NE(box, nullptr);
            t_dictionary *saved = dictionary_new();
            object_method(box, S("appendtodictionary"), saved);
            EXPECT_EQ(entry_text(saved, "orderbefore"), "<missing>") << order;
            EXPECT_EQ(entry_text(saved, "orderfront"), "<missing>") << order;
            object_free(saved);
            object_free(box);
        }
        object_free(p);
    }
}

// A changed attribute is saved as it is now, not as it was read.
TEST(InterfaceBoxes, AChangedAttributeIsSavedWithItsNewValue) {
    object *p = new_patcher();
    t_jbox *box = qor::test::make_box_from_json(
        p, "panel", R"({"qorclass": "panel", "patching_rect": [0, 0, 10, 10], "rounded": 4, "mystery": "kept"})");
    ASSERT_NE(box, nullptr);
    object_attr_setlong(box, S("rounded"), 0);
    t_dictionary *saved = saved_box(p);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(entry_text(saved, "rounded"), "0");
    EXPECT_EQ(entry_text(saved, "mystery"), "kept");
    object_free(saved);
    object_free(p);
}

// Old text patchers: "#P comment x y width font text", "#P user com ..."
// and "#P slider x y ...".
TEST(InterfaceBoxes, ACommentOfAnOldTextPatcherKeepsItsPlaceAndText) {
    struct row {
        const char *selector;
        std::vector<std::string> words;
        std::vector<double> place;
        const char *classname;
        const char *text;
    };
    const std::vector<row> rows = {
        {"comment", {"40", "60", "120", "9109513", "hello", "old", "world"}, {40, 60, 120}, "comment", "hello old world"},
        {"user", {"com", "15", "25", "80", "196617", "two", "bytes"}, {15, 25, 80}, "comment", "two bytes"},
        // "#P slider x y width size ...": a slider at its place.
        {"slider", {"70", "90", "15", "128", "0", "1"}, {70, 90, 20}, "slider", nullptr},
    };
    for (const row &r : rows) {
        object *p = new_patcher();
        std::vector<atom> args(r.words.size());
        for (size_t i = 0; i < r.words.size(); ++i) {
            const std::string &w = r.words[i];
            if (std::isdigit(static_cast<unsigned char>(w[0])))
                atom_setlong(&args[i], std::stol(w));
            else
                atom_setsym(&args[i], S(w.c_str()));
        }
        object_method_typed(p, S(r.selector), static_cast<long>(args.size()), args.data(), nullptr);
        t_dictionary *saved = saved_box(p);
        ASSERT_NE(saved, nullptr) << r.selector;
        EXPECT_EQ(entry_text(saved, "qorclass"), r.classname) << r.selector;
        if (r.text) EXPECT_EQ(entry_text(saved, "text"), r.text) << r.selector;
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(dictionary_getatoms(saved, S("patching_rect"), &ac, &av), 0);
        ASSERT_EQ(ac, 4);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(atom_getfloat(av + i), r.place[static_cast<size_t>(i)]) << r.selector;
        object_free(saved);
        object_free(p);
    }
}

std::string shown_text(t_jbox *box) {
    object *tf = jbox_get_textfield(box);
    char *text = nullptr;
    long size = 0;
    if (tf) object_method(tf, S("gettextptr"), &text, &size);
    return text ? text : "";
}

// A comment is typed into in an unlocked patcher as an object box is (the
// key "c" made one that could never be edited: its text stayed empty and
// invisible), and a click on one in a locked patcher does not edit it.
TEST(InterfaceBoxes, ACommentIsEditedWhenUnlockedAndNotOnAClick) {
    object *p = new_patcher();
    t_jbox *box = qor::test::make_box_from_json(
        p, "comment", R"({"qorclass": "comment", "text": "a note", "patching_rect": [10.0, 20.0, 150.0, 22.0]})");
    ASSERT_NE(box, nullptr);
    object *tf = jbox_get_textfield(box);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(object_attr_getlong(tf, S("editwhenunlocked")), 1);
    EXPECT_EQ(textfield_get_editonclick(tf), 0);
    t_dictionary *saved = saved_box(p);
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(dictionary_hasentry(saved, S("editwhenunlocked")));
    EXPECT_FALSE(dictionary_hasentry(saved, S("editonclick")));
    object_free(saved);
    object_free(p);
}

// A comment made with "fixwidth" set (the About window makes one so) is laid
// out without a complaint when first shown and keeps its width: a comment has
// no width to fit.
TEST(InterfaceBoxes, ACommentMadeWithFixwidthIsLaidOutWithoutAComplaint) {
    object *p = new_patcher();
    object *box = newobject_sprintf(p, "@qorclass comment @patching_rect 10 20 150 22 @fixwidth 1 @text \"a note\"");
    ASSERT_NE(box, nullptr);
    const std::string posted = qor::test::posts_of([&] { jpatcher_update_boxes_before_vis(p); });
    EXPECT_EQ(posted.find("bfixwidth"), std::string::npos) << posted;
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(box), &r);
    EXPECT_EQ(r.width, 150.0);
    object_free(p);
}

TEST(InterfaceBoxes, ACommentCutsItsTextToAWidthBeforeTheSuffix) {
    object *p = new_patcher();
    t_jbox *box = qor::test::make_box_from_json(
        p, "comment", R"({"qorclass": "comment", "text": "x", "patching_rect": [0, 0, 300, 20], "fontsize": 12})");
    ASSERT_NE(box, nullptr);
    auto set = [box](const char *text, long width, const char *suffix) {
        atom a[3];
        atom_setsym(a, S(text));
        atom_setlong(a + 1, width);
        atom_setsym(a + 2, S(suffix));
        object_method_typed(box, S("setwithtruncation"), suffix ? 3 : 2, a, nullptr);
        return shown_text(box);
    };
    EXPECT_EQ(set("Class", 200, "  v"), "Class  v");
    const std::string cut = set("a rather long criterion name that cannot fit", 40, "  v");
    SCOPED_TRACE(cut);
    EXPECT_LT(cut.size(), std::string("a rather long criterion name that cannot fit  v").size());
    EXPECT_EQ(cut.substr(cut.size() - 3), "  v");
    EXPECT_EQ(std::string("a rather long criterion name that cannot fit").rfind(cut.substr(0, cut.size() - 3), 0), 0u);
    // Whole characters only.
    const std::string accents = set("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 15, nullptr);
    EXPECT_EQ(accents.size() % 2, 0u);
    atom word;
    atom_setsym(&word, S("plain"));
    object_method_typed(box, S("set"), 1, &word, nullptr);
    EXPECT_EQ(shown_text(box), "plain");
    object_free(p);
}

// A listener that records what its click areas send.
struct t_listener {
    object ob;
};
std::vector<std::string> g_heard;
qorclass *listener_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("clicklistener_test", nullptr, nullptr, sizeof(t_listener), nullptr, 0);
        for (const char *name : {"clickscreen_mousedown", "clickscreen_mouseup", "clickscreen_mouseenter"}) {
            void (*heard)(t_listener *, object *, object *, t_pt, long) = [](t_listener *, object *area, object *,
                                                                             t_pt pt, long mods) {
                g_heard.push_back(std::to_string(area != nullptr) + " " + std::to_string(static_cast<int>(pt.x)) +
                                  " " + std::to_string(mods));
            };
            class_addmethod(k, reinterpret_cast<method>(heard), name, ARG_DIRECT, 0);
        }
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

TEST(InterfaceBoxes, AClickScreenHandsItsClicksToItsListener) {
    object *p = new_patcher();
    t_jbox *area = qor::test::make_box_from_json(
        p, "clickscreen", R"({"qorclass": "clickscreen", "patching_rect": [0, 0, 50, 20]})");
    ASSERT_NE(area, nullptr);
    using mouse = long (*)(object *, object *, t_pt, long);
    auto press = [area](const char *message, double x) {
        method m = zgetfn(&area->b_ob, S(message));
        ASSERT_NE(m, nullptr) << message;
        reinterpret_cast<mouse>(m)(&area->b_ob, nullptr, t_pt{x, 1}, 0x02);
    };
    g_heard.clear();
    press("mousedown", 3);  // no listener: nothing
    EXPECT_TRUE(g_heard.empty());
    auto *listener = static_cast<object *>(object_alloc(listener_class()));
    object_attr_setobj(area, S("listener"), listener);
    press("mousedown", 3);
    press("mouseup", 4);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"1 3 2", "1 4 2"}));
    object_free(p);
    object_free(listener);
}

// The colour pairs of an SVG box: eight at most a table, a known source
// replaced in place (also in a full table), the state colours as attributes.
TEST(InterfaceBoxes, SvgColourPairsFollowTheirTableRules) {
    object *p = new_patcher();
    t_jbox *svg = qor::test::make_box_from_json(
        p, "svgcolor", R"({"qorclass": "svgcolor", "patching_rect": [0, 0, 14, 14], "filename": "minus.svg"})");
    ASSERT_NE(svg, nullptr);
    auto pair = [svg](const char *table, double from, double to) {
        atom a[8];
        for (int i = 0; i < 4; ++i) atom_setfloat(a + i, i == 3 ? 1 : from);
        for (int i = 4; i < 8; ++i) atom_setfloat(a + i, i == 7 ? 1 : to);
        object_method_typed(svg, S(table), 8, a, nullptr);
    };
    auto off = [svg]() {
        double c[4] = {-1, -1, -1, -1};
        object_attr_getdouble_array(svg, S("off_remap"), 4, c);
        return std::vector<double>(c, c + 4);
    };
    EXPECT_EQ(off(), (std::vector<double>{0, 0, 0, 0}));
    for (int i = 0; i < 9; ++i) pair("remap_off", i / 10.0, 0.5);
    pair("remap_off", 0.0, 0.9);  // the first source again: replaced in the full table
    EXPECT_EQ(off(), (std::vector<double>{0.9, 0.9, 0.9, 1}));
    double grey[4] = {0.3, 0.3, 0.3, 1};
    object_attr_setdouble_array(svg, S("off_remap"), 4, grey);
    EXPECT_EQ(off(), (std::vector<double>{0.3, 0.3, 0.3, 1}));
    // Fewer than eight atoms change nothing.
    atom few[4];
    for (atom &a : few) atom_setfloat(&a, 1);
    object_method_typed(svg, S("remap_off"), 4, few, nullptr);
    EXPECT_EQ(off(), (std::vector<double>{0.3, 0.3, 0.3, 1}));
    atom all;
    atom_setsym(&all, S(""));
    object_method_typed(svg, S("clear"), 1, &all, nullptr);
    EXPECT_EQ(off(), (std::vector<double>{0, 0, 0, 0}));
    object_free(p);
}

// The pair count of an SVG box's table, by its "getremap".
long pair_count(t_jbox *svg, long table) {
    method m = zgetfn(&svg->b_ob, S("getremap"));
    if (!m) return -1;
    long count = -1;
    t_jrgba from[8], to[8];
    reinterpret_cast<void (*)(object *, long, long *, t_jrgba *, t_jrgba *)>(m)(&svg->b_ob, table, &count, from, to);
    return count;
}

TEST(InterfaceBoxes, SvgTablesHoldEightPairsAndTooFewAtomsAreAnError) {
    object *p = new_patcher();
    t_jbox *svg = qor::test::make_box_from_json(
        p, "svgcolor", R"({"qorclass": "svgcolor", "patching_rect": [0, 0, 14, 14], "filename": "minus.svg"})");
    ASSERT_NE(svg, nullptr);
    auto pair = [svg](const char *table, double from) {
        atom a[8];
        for (int i = 0; i < 8; ++i) atom_setfloat(a + i, i % 4 == 3 ? 1 : (i < 4 ? from : 0.5));
        object_method_typed(svg, S(table), 8, a, nullptr);
    };
    const struct {
        const char *table;
        long index;
    } tables[] = {{"remap_global", 0}, {"remap_mouseover", 1}, {"remap_mousedown", 2}, {"remap_on", 3},
                  {"remap_off", 4}};
    for (const auto &t : tables) {
        SCOPED_TRACE(t.table);
        for (int i = 0; i < 9; ++i) pair(t.table, i / 10.0);
        EXPECT_EQ(pair_count(svg, t.index), 8);  // the ninth different source is dropped
        pair(t.table, 0.0);                       // a known source in a full table: replaced
        EXPECT_EQ(pair_count(svg, t.index), 8);
    }
    const std::string posted = qor::test::posts_of([svg] {
        atom three[3];
        for (atom &a : three) atom_setfloat(&a, 0);
        object_method_typed(svg, S("remap_on"), 3, three, nullptr);
    });
    EXPECT_NE(posted.find("remap_on requires 8 arguments"), std::string::npos) << posted;
    atom one;
    atom_setsym(&one, S("remap_on"));
    object_method_typed(svg, S("clear"), 1, &one, nullptr);
    EXPECT_EQ(pair_count(svg, 3), 0);
    EXPECT_EQ(pair_count(svg, 4), 8);
    atom_setsym(&one, S("nosuchtable"));
    object_method_typed(svg, S("clear"), 1, &one, nullptr);
    EXPECT_EQ(pair_count(svg, 4), 8);
    object_free(p);
}

// "dictionary" with a name nobody registered posts and leaves the drag
// role as it was (the buttons' clicks and drags: svg_button_test).
TEST(InterfaceBoxes, SvgDictionaryOfAnUnknownName) {
    object *p = new_patcher();
    t_jbox *svg = qor::test::make_box_from_json(
        p, "svgcolor",
        R"({"qorclass": "svgcolor", "patching_rect": [0, 0, 14, 14], "filename": "minus.svg", "togglemode": 1})");
    ASSERT_NE(svg, nullptr);
    // A dictionary that nobody registered under the name.
    const std::string posted = qor::test::posts_of([svg] {
        atom a;
        atom_setsym(&a, S("svgtest_nowhere"));
        object_method_typed(svg, S("dictionary"), 1, &a, nullptr);
    });
    EXPECT_NE(posted.find("no dictionary named svgtest_nowhere"), std::string::npos) << posted;
    EXPECT_EQ(object_attr_getsym(svg, S("dragrole")), S("object"));
    object_free(p);
}

// A user's slider between two object boxes keeps both cords through a save,
// and one saved with two outlets keeps the cord from its second; loading it
// posts no "no such object".
TEST(InterfaceBoxes, AUsersSliderKeepsItsCordsThroughASave) {
    const char *json = R"({"patcher": {"rect": [0, 0, 300, 300], "boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "+ 1", "patching_rect": [10, 10, 40, 22]}},
        {"box": {"id": "obj-2", "qorclass": "slider", "patching_rect": [10, 50, 20, 140], "numinlets": 1,
                 "numoutlets": 1, "outlettype": [""], "size": 100}},
        {"box": {"id": "obj-3", "qorclass": "slider", "patching_rect": [60, 50, 20, 140], "numinlets": 1,
                 "numoutlets": 2, "outlettype": ["", ""]}},
        {"box": {"id": "obj-4", "qorclass": "newobj", "text": "print lev", "patching_rect": [10, 210, 60, 22]}}],
        "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                  {"patchline": {"source": ["obj-2", 0], "destination": ["obj-4", 0]}},
                  {"patchline": {"source": ["obj-3", 1], "destination": ["obj-4", 0]}}]}})";
    object *patcher = nullptr;
    const std::string posted = qor::test::posts_of([&] {
        t_dictionary *d = dictionary_fromjson(json);
        patcher = jpatcher_load_fromdictionary("sliders.qorpat", 0, d, 0, nullptr);
        object_free(d);
    });
    ASSERT_NE(patcher, nullptr);
    EXPECT_EQ(posted.find("no such object"), std::string::npos) << posted;
    t_dictionary *saved = dictionary_new();
    object_method(patcher, S("appendtodictionary"), saved);
    t_dictionary *p = nullptr;
    ASSERT_EQ(dictionary_getdictionary(saved, S("patcher"), reinterpret_cast<object **>(&p)), 0);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(p, S("lines"), &ac, &av), 0);
    EXPECT_EQ(ac, 3) << "every cord is saved";
    ASSERT_EQ(dictionary_getatoms(p, S("boxes"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    for (long i = 1; i <= 2; ++i) {
        t_dictionary *wrap = reinterpret_cast<t_dictionary *>(atom_getobj(av + i));
        t_dictionary *box = nullptr;
        ASSERT_EQ(dictionary_getdictionary(wrap, S("box"), reinterpret_cast<object **>(&box)), 0);
        EXPECT_EQ(entry_text(box, "qorclass"), "slider");
        EXPECT_EQ(entry_text(box, "numoutlets"), i == 1 ? "1" : "2");
    }
    object_free(saved);
    object_free(patcher);
}

// "int" and "float" set the value within 0 .. size - 1 and send it, "set"
// only sets it, "bang" sends it again; "getvalueof" answers it.
TEST(InterfaceBoxes, ASliderKeepsItsValueInItsRangeAndSendsWhenTold) {
    object *p = new_patcher();
    t_jbox *box = qor::test::make_box_from_json(
        p, "slider", R"({"qorclass": "slider", "patching_rect": [0, 0, 100, 12], "size": 101})");
    ASSERT_NE(box, nullptr);
    {
    qor::test::recorded_outlet out(outlet_nth(&box->b_ob, 0));
    auto value = [box] {
        long ac = 0;
        atom *av = nullptr;
        EXPECT_EQ(object_getvalueof(&box->b_ob, &ac, &av), 0);
        const t_atom_long v = ac > 0 && av ? atom_getlong(av) : -1;
        if (av) sysmem_freeptr(av);
        return v;
    };
    struct row {
        const char *message;
        double argument;
        t_atom_long value;
        std::vector<std::string> sent;
    };
    const row rows[] = {
        {"int", 40, 40, {"int|40"}},
        {"int", 500, 100, {"int|100"}},
        {"int", -3, 0, {"int|0"}},
        {"float", 2.6, 3, {"int|3"}},
        {"set", 77, 77, {}},
        {"bang", 0, 77, {"int|77"}},
    };
    for (const row &r : rows) {
        atom a;
        if (std::string(r.message) == "float")
            atom_setfloat(&a, r.argument);
        else
            atom_setlong(&a, static_cast<t_atom_long>(r.argument));
        object_method_typed(box, S(r.message), std::string(r.message) == "bang" ? 0 : 1, &a, nullptr);
        EXPECT_EQ(value(), r.value) << r.message << " " << r.argument;
        EXPECT_EQ(out.take(), r.sent) << r.message << " " << r.argument;
    }
    // A smaller range takes the value in with it.
    object_attr_setlong(box, S("size"), 10);
    EXPECT_EQ(value(), 9);
    // A range beyond the 64-bit integers (a damaged file's "size") sends
    // and answers the largest integer, never a wrapped negative one.
    object_attr_setfloat(box, S("size"), 1e300);
    atom big;
    atom_setfloat(&big, 1e299);
    object_method_typed(box, S("float"), 1, &big, nullptr);
    EXPECT_EQ(value(), std::numeric_limits<t_atom_long>::max());
    EXPECT_EQ(out.take(), (std::vector<std::string>{"int|" + std::to_string(std::numeric_limits<t_atom_long>::max())}));
    // With "floatoutput" the range is 0 .. size and any number in it (the
    // browser's size slider: "set" with a double, its value read back).
    object_attr_setlong(box, S("floatoutput"), 1);
    object_attr_setfloat(box, S("size"), 1.0);
    atom f;
    atom_setfloat(&f, 0.37);
    object_method_typed(box, S("set"), 1, &f, nullptr);
    EXPECT_TRUE(out.take().empty());
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_getvalueof(&box->b_ob, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_gettype(av), ATOM_FLOAT);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 0.37);
    sysmem_freeptr(av);
    atom_setlong(&f, 3);
    object_method_typed(box, S("int"), 1, &f, nullptr);
    EXPECT_EQ(out.take(), (std::vector<std::string>{"float|1"}));
    }
    object_free(p);
}

// A click on a segment chooses it (listeners hear "activetab") and then
// calls the drag callback with the client, the tab, the segment's name and
// its left edge; a click past the segments does neither.
std::vector<std::string> g_tab_calls;
void tab_called(void *client, object *tab, symbol *name, double offset) {
    g_tab_calls.push_back(std::to_string(reinterpret_cast<std::intptr_t>(client)) + " " +
                          std::to_string(tab != nullptr) + " " + name->name + " " +
                          std::to_string(static_cast<int>(offset)));
}

TEST(InterfaceBoxes, ATabClickChoosesTheSegmentAndCallsTheDragCallback) {
    object *p = new_patcher();
    t_jbox *tab = qor::test::make_box_from_json(
        p, "tab", R"({"qorclass": "tab", "patching_rect": [0, 0, 208, 24], "tabs": ["Basic", "Layout", "Recent", "All"]})");
    ASSERT_NE(tab, nullptr);
    std::vector<std::string> notes;
    auto *listener = static_cast<qor::test::note_listener *>(object_alloc(qor::test::note_listener_class()));
    listener->notes = &notes;
    object_attach_byptr(listener, tab);
    object_method(tab, S("setdragcallback"), reinterpret_cast<void *>(&tab_called), reinterpret_cast<void *>(7));
    using mouse = long (*)(object *, object *, t_pt, long);
    auto press = [tab](double x) { reinterpret_cast<mouse>(zgetfn(&tab->b_ob, S("mousedown")))(&tab->b_ob, nullptr, t_pt{x, 10}, 0); };
    g_tab_calls.clear();
    press(4 + 50 * 3 + 10);  // segments of 50 after a 4-pixel margin
    EXPECT_EQ(object_attr_getlong(tab, S("activetab")), 3);
    EXPECT_EQ(object_attr_getsym(tab, S("activetabname")), S("All"));
    EXPECT_EQ(g_tab_calls, (std::vector<std::string>{"7 1 All 154"}));
    EXPECT_NE(std::find(notes.begin(), notes.end(), "attr_modified activetab"), notes.end());
    press(4 + 60);
    EXPECT_EQ(g_tab_calls.back(), "7 1 Layout 54");
    g_tab_calls.clear();
    notes.clear();
    press(1);
    EXPECT_TRUE(g_tab_calls.empty()) << "the margin is no segment";
    EXPECT_EQ(object_attr_getlong(tab, S("activetab")), 1);
    // Taken away: clicks only choose.
    object_method(tab, S("setdragcallback"), nullptr, nullptr);
    press(4 + 10);
    EXPECT_TRUE(g_tab_calls.empty());
    EXPECT_EQ(object_attr_getlong(tab, S("activetab")), 0);
    object_detach_byptr(listener, tab);
    object_free(listener);
    object_free(p);
}

// A "stripey" box as large as the canvas has some 66,000 stripes of a
// million units each: stroking them all took half a minute a paint. Only
// those that cross what the clip lets through are stroked; the stripes stay
// where they were, at the corner and far inside alike.
TEST(InterfaceBoxes, AStripeyBoxAsLargeAsTheCanvasStrokesOnlyTheStripesThatShow) {
    object *p = new_patcher();
    t_jbox *box = qor::test::make_box_from_json(p, "stripey", R"({"qorclass": "stripey",
        "patching_rect": [0, 0, 1000000, 1000000], "thickness": 5, "bgcolor": [1, 1, 1, 1], "color": [1, 0, 0, 1]})");
    ASSERT_NE(box, nullptr);
    object *view = qor::test::make_view(p);
    // The colour of a pixel, painted with the context moved by (dx, dy).
    auto red_at = [&](double dx, double dy, long px, long py) {
        t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 40, 40);
        t_jgraphics *g = jgraphics_create(surface);
        jgraphics_translate(g, dx, dy);
        patcherview_set_jgraphics(view, g);
        object_method(box, S("paint"), view);
        patcherview_set_jgraphics(view, nullptr);
        jgraphics_destroy(g);
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface, px, py, &c);
        jgraphics_surface_destroy(surface);
        return c.red > 0.9 && c.green < 0.1;
    };
    const auto start = std::chrono::steady_clock::now();
    // Stripes start every 15 units along the top, running down to the left.
    EXPECT_TRUE(red_at(0, 0, 10, 5));
    EXPECT_FALSE(red_at(0, 0, 5, 2));
    // Near (400000, 400000): x + y = 800010 lies on a stripe, 800017 between two.
    EXPECT_TRUE(red_at(-400000, -400000, 5, 5));
    EXPECT_FALSE(red_at(-400000, -400000, 9, 8));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    object_free(view);
    object_free(p);
}

}  // namespace
