// Boxes: rectangles, registration, the dump, colours, ids, names, inlets and
// outlets, freeing, a box dictionary without its patcher, and the box
// attributes that box classes share.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "patcher_standins.h"
#include "qor/qor.h"
#include "quiet_core_table.h"
#include "test_support.h"

using namespace qor::test;
using ::testing::ElementsAre;

namespace {

// A user-interface box class: the box is its own object.
constexpr long kUiFlags = JBOX_COLOR;

// Declared ahead because uibox_class stores this function's address in the class it builds, above
// the definition.
void *uibox_new(symbol *, long argc, atom *argv);
void uibox_free(t_jbox *b) { jbox_free(b); }

// Builds and registers one interface box class under the given name. Registration comes last,
// after jbox_initclass has added the box attributes, and it is what lets uibox_new find the class
// again by name. Every call makes a new class, so a name that may already be taken has to be
// checked by the caller, as SetUpTestSuite does for "message" and "comment".
qorclass *uibox_class(const char *name) {
    qorclass *c = class_new(name, as_method(uibox_new), as_method(uibox_free), sizeof(t_jbox), nullptr, ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kUiFlags);
    class_register(gensym("box"), c);
    return c;
}

// One constructor serves every class that uibox_class makes: the symbol it receives is looked up
// as the class name in the "box" name space, so "pt.ui" and "pt.valued" each get boxes of their
// own class. It finds nothing for a class that has not been registered.
void *uibox_new(symbol *s, long argc, atom *argv) {
    return self_box_new(class_findbyname(gensym("box"), s, nullptr), kUiFlags, argc, argv);
}

// Records the names of the attributes whose changes it hears.
struct attr_listener {
    // The object header has to come first, since the memory from object_alloc is used both as an
    // object and as this struct.
    object ob;
    // A pointer and not a vector, because object_alloc hands out raw memory and runs no C++
    // constructor. The test owns the vector and must set the pointer before attaching the
    // listener: the notify method follows it without a check.
    std::vector<std::string> *heard;
};
// Reached for every notification of the box the listener is attached to. It keeps those that say
// an attribute changed and carry the attribute as data, asks that attribute for its name and
// appends it, so the vector ends up in the order in which the changes were announced.
long attr_listener_notify(attr_listener *x, symbol *, symbol *msg, void *, void *data) {
    if (msg == gensym("attr_modified") && data)
        x->heard->push_back(static_cast<symbol *>(object_method(data, gensym("getname")))->name);
    return 0;
}
// The class is built on the first call and reused afterwards, so repeated use does not register it
// again. It goes into "nobox", apart from the box classes that the tests look up in "box".
qorclass *attr_listener_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt_attr_listener", nullptr, nullptr, sizeof(attr_listener), nullptr, 0);
        class_addmethod(k, as_method(attr_listener_notify), "notify", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Fixture for tests that share the classes "pt.ui" and "pt.valued", registered once for the suite,
// while each test gets an empty patcher of its own. Since the classes outlive a test, a test must
// not change them; BoxClassAttributes makes a fresh class for that purpose.
class Boxes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_patcher_standins();
        uibox_class("pt.ui");
        // The program's own message and comment boxes where it has them: a
        // class of the test under their names would replace them.
        for (const char *name : {"message", "comment"})
            if (!class_findbyname(gensym("box"), gensym(name), nullptr)) uibox_class(name);
        // The method reports no atoms; its mere presence is what counts. It sets "pt.valued" apart
        // from "pt.ui", and the value pop-up test expects the pop-up to be enabled on the one and
        // disabled on the other.
        class_addmethod(uibox_class("pt.valued"), as_method(+[](void *, long *, atom **) -> long { return 0; }),
                        "getvalueof", ARG_DIRECT, 0);
    }
    void SetUp() override {
        install_patcher_standins();  // a console scope puts the application's tables back
        patcher = make_patcher();
    }
    void TearDown() override { object_free(patcher); }
    // Makes the box by the dictionary route, as a box loaded from a saved patcher, inside the
    // fixture's patcher. Tests leave such boxes to TearDown, which frees the patcher, unless the
    // freeing itself is what they look at.
    t_jbox *ui(const std::string &json = "{}", const char *classname = "pt.ui") {
        return make_box_from_json(patcher, classname, json);
    }
    object *patcher = nullptr;
};

// Reads an attribute as n doubles. The vector starts out as zeros and the result of the read is
// not checked, so an attribute that delivers nothing shows up as zeros in the comparison and not
// as an error here.
std::vector<double> doubles(void *x, const char *attr, long n) {
    std::vector<double> v(static_cast<size_t>(n));
    object_attr_getdouble_array(x, gensym(attr), n, v.data());
    return v;
}

// Setting "rect" is one call that changes two attributes, and a listener must hear of each exactly
// once, the presentation rectangle before the patching rectangle. A repeated or swapped
// notification changes the list and fails the test.
TEST_F(Boxes, RectSetsBothRectanglesPresentationFirstNotifyingEachOnce) {
    t_jbox *b = ui(R"({"patching_rect": [1, 2, 30, 40]})");
    ASSERT_NE(b, nullptr);
    auto *listener = static_cast<attr_listener *>(object_alloc(attr_listener_class()));
    std::vector<std::string> heard;
    listener->heard = &heard;
    // Attached after the box is made, so the changes made while it was being loaded are not in the
    // list.
    object_attach_byptr(listener, b);
    ASSERT_EQ(object_attr_setparse(b, gensym("rect"), "5 6 70 80"), 0);
    EXPECT_THAT(doubles(b, "patching_rect", 4), ElementsAre(5., 6., 70., 80.));
    // Read straight from the field, because the box is not in presentation: there the
    // "presentation_rect" attribute answers with the patching rectangle and would hide a
    // presentation rectangle that had not been set.
    EXPECT_THAT(b->b_presentation_rect.width, 70.);
    std::vector<std::string> rects;
    // Setting the rectangle may announce other attributes as well; the filter keeps the test to
    // the two whose order and number it fixes.
    for (const std::string &h : heard)
        if (h == "presentation_rect" || h == "patching_rect") rects.push_back(h);
    EXPECT_THAT(rects, ElementsAre("presentation_rect", "patching_rect"));
    // Detached while both ends still exist. The box lives on until TearDown, and its later
    // notifications would otherwise go to a freed listener and a vector that is gone.
    object_detach_byptr(listener, b);
    object_free(listener);
}

TEST_F(Boxes, PresentationRectReadsThePatchingRectangleOutsidePresentation) {
    // The saved [9, 9, 50, 50] is given without "presentation", so it must not show: reading the
    // attribute gives [1, 2, 30, 40] both before and after presentation is turned on.
    t_jbox *b = ui(R"({"patching_rect": [1, 2, 30, 40], "presentation_rect": [9, 9, 50, 50]})");
    EXPECT_THAT(doubles(b, "presentation_rect", 4), ElementsAre(1., 2., 30., 40.));
    // Turning presentation on later starts it from the patching rectangle.
    object_attr_setlong(b, gensym("presentation"), 1);
    EXPECT_THAT(doubles(b, "presentation_rect", 4), ElementsAre(1., 2., 30., 40.));
}

TEST_F(Boxes, TheBoxDictionaryGivesTheRectangles) {
    struct row {
        const char *json;
        std::vector<double> patching, presentation;
    };
    // In the first row the saved presentation rectangle has width 0 and height 20; one side of
    // zero is enough for it to count as empty, and its position 7, 7 is dropped with it. The
    // second row differs in the width alone, 10, and is kept whole. The last row is not in
    // presentation, so both reads give the patching rectangle.
    const row rows[] = {
        // In presentation with an empty saved rectangle: the copy of the patching rectangle.
        {R"({"patching_rect": [1, 2, 30, 40], "presentation": 1, "presentation_rect": [7, 7, 0, 20]})",
         {1, 2, 30, 40}, {1, 2, 30, 40}},
        {R"({"patching_rect": [1, 2, 30, 40], "presentation": 1, "presentation_rect": [7, 7, 10, 20]})",
         {1, 2, 30, 40}, {7, 7, 10, 20}},
        // "rect" stands in for a missing "patching_rect".
        {R"({"rect": [3, 4, 50, 60]})", {3, 4, 50, 60}, {3, 4, 50, 60}},
    };
    for (const row &r : rows) {
        t_jbox *b = ui(r.json);
        ASSERT_NE(b, nullptr) << r.json;
        EXPECT_EQ(doubles(b, "patching_rect", 4), r.patching) << r.json;
        EXPECT_EQ(doubles(b, "presentation_rect", 4), r.presentation) << r.json;
    }
}

// A coordinate that is no number keeps the box's own, from an attribute, a
// message of the patch, a file and the C interface alike, and the console
// says so where the atoms came from a user; its finite neighbours are taken.
// Such a width reached the painting of the boxes (an inlet box drew its
// number in a font of no size, and the toolkit's clip overflowed).
TEST_F(Boxes, ACoordinateThatIsNoNumberKeepsTheBoxsOwn) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    // "given" holds the atoms sent, two or four of them depending on the attribute, and "patching"
    // the complete patching rectangle expected afterwards.
    struct row {
        const char *attr;
        std::vector<double> given, patching;
    };
    // Every row starts from [1, 2, 30, 40] and each coordinate is judged by itself. In the second
    // row only the 7 is finite, so y becomes 7 and the rest stays: [1, 7, 30, 40]. The position
    // and size rows send two atoms and must leave the other half of the rectangle alone. The
    // presentation row must not touch the patching rectangle at all.
    const std::vector<row> rows = {
        {"patching_rect", {2, -1, nan, 5}, {2, -1, 30, 5}},
        {"patching_rect", {inf, 7, -inf, nan}, {1, 7, 30, 40}},
        {"rect", {nan, nan, 60, inf}, {1, 2, 60, 40}},
        {"patching_position", {nan, 9}, {1, 9, 30, 40}},
        {"patching_size", {nan, 12}, {1, 2, 30, 12}},
        {"presentation_rect", {nan, 0, 10, 10}, {1, 2, 30, 40}},
    };
    for (const row &r : rows) {
        t_jbox *b = ui(R"({"patching_rect": [1, 2, 30, 40]})");
        ASSERT_NE(b, nullptr);
        std::vector<atom> av(r.given.size());
        for (size_t i = 0; i < av.size(); ++i) atom_setfloat(&av[i], r.given[i]);
        console posts;
        {
            // The scope covers just the attribute call, so what the console collects belongs to
            // that call and not to making, reading or deleting the box.
            core_table_scope scope(&posts);
            object_attr_setvalueof(b, gensym(r.attr), static_cast<long>(av.size()), av.data());
        }
        EXPECT_EQ(doubles(b, "patching_rect", 4), r.patching) << r.attr;
        // The presentation rectangle is held to being finite, not to particular numbers, since the
        // rows reach it in different ways.
        for (const double v : doubles(b, "presentation_rect", 4)) EXPECT_TRUE(std::isfinite(v)) << r.attr;
        if (std::string(r.attr) != "patching_size")
            EXPECT_TRUE(posts.heard("a coordinate that is not a finite number is left as it was")) << r.attr;
        jpatcher_deleteobj(patcher, b);
    }
    // The C interface keeps them silently, as a drag may hand it one.
    t_jbox *b = ui(R"({"patching_rect": [1, 2, 30, 40]})");
    jbox_setrect(b, gensym("patching_rect"), nan, 5, inf, 6);
    EXPECT_EQ(doubles(b, "patching_rect", 4), (std::vector<double>{1, 5, 30, 6}));
    // A file's rectangle with a coordinate no number (JSON has none, a
    // dictionary made by a script may) loads the box at the others.
    t_dictionary *d = dictionary_new();
    // Without JSON the class name has to be put into the dictionary by hand, as
    // newobject_fromdictionary gets nothing but the patcher and the dictionary.
    dictionary_appendsym(d, gensym("qorclass"), gensym("pt.ui"));
    atom rect[4];
    atom_setfloat(rect, 3);
    atom_setfloat(rect + 1, nan);
    atom_setfloat(rect + 2, 20);
    atom_setfloat(rect + 3, 20);
    dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
    t_jbox *loaded = newobject_fromdictionary(patcher, d);
    // The test made the dictionary and frees it; the checks below read the box alone.
    object_free(d);
    ASSERT_NE(loaded, nullptr);
    // A box being loaded has no earlier y of its own to keep, so the test asks only that y is
    // finite, while x = 3 and the width of 20 must come through although their neighbour was
    // refused.
    const std::vector<double> at = doubles(loaded, "patching_rect", 4);
    EXPECT_EQ(at[0], 3);
    EXPECT_TRUE(std::isfinite(at[1]));
    EXPECT_EQ(at[2], 20);
}

// A font size that is no number ("nan" or "inf" typed into the inspector,
// or sent) keeps the box's own, and the user hears why.
constexpr long kFontedFlags = JBOX_COLOR | JBOX_FONTATTR;
// Differs from uibox_new in the flags: the box is made with the font attributes as well, matching
// the flags its class is set up with.
void *fonted_new(symbol *s, long argc, atom *argv) {
    return self_box_new(class_findbyname(gensym("box"), s, nullptr), kFontedFlags, argc, argv);
}

TEST_F(Boxes, AFontSizeThatIsNoNumberKeepsTheBoxsOwn) {
    // Registered on first use, so that running the test again in the same process does not put a
    // second class under the name.
    if (!class_findbyname(gensym("box"), gensym("pt.fonted"), nullptr)) {
        qorclass *c = class_new("pt.fonted", as_method(fonted_new), as_method(uibox_free), sizeof(t_jbox), nullptr,
                                ARG_ATOMS, 0);
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, kFontedFlags);
        class_register(gensym("box"), c);
    }
    t_jbox *b = ui(R"({"patching_rect": [1, 2, 30, 40], "fontsize": 14})", "pt.fonted");
    ASSERT_NE(b, nullptr);
    for (const double size : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        console posts;
        {
            // A new console for each size, with the scope closed before the checks, so a message
            // posted for one size cannot satisfy the check for the next.
            core_table_scope scope(&posts);
            object_attr_setfloat(b, gensym("fontsize"), size);
        }
        EXPECT_EQ(object_attr_getfloat(b, gensym("fontsize")), 14) << size;
        EXPECT_TRUE(posts.heard("a size that is not a finite number is left as it was")) << size;
    }
    jbox_setfontsize(b, std::nan(""));
    EXPECT_EQ(b->b_fontsize, 14) << "the C interface keeps it silently";
    object_attr_setfloat(b, gensym("fontsize"), 2);
    EXPECT_EQ(b->b_fontsize, 4) << "a number is taken, within the smallest size";
}

// object_findregisteredbyptr answers 0 when it finds the box. Where "message" and "comment" come
// from uibox_class they are built exactly like "pt.ui", and still they are expected to be
// unregistered: the difference cannot come from how the class was set up.
TEST_F(Boxes, OnlyInterfaceBoxesAreRegisteredInTheBoxNameSpace) {
    struct row {
        const char *classname;
        bool registered;
    };
    for (const row &r : {row{"pt.ui", true}, row{"message", false}, row{"comment", false}, row{"newobj", false}}) {
        // An object box needs a text that makes an object, so "newobj" goes through make_newobj;
        // the others are made from an empty dictionary.
        t_jbox *b = std::string(r.classname) == "newobj" ? make_newobj(patcher, "pt.pass") : ui("{}", r.classname);
        ASSERT_NE(b, nullptr) << r.classname;
        symbol *space = nullptr, *name = nullptr;
        const bool found = object_findregisteredbyptr(&space, &name, b) == 0;
        EXPECT_EQ(found, r.registered) << r.classname;
        if (found) {
            EXPECT_EQ(space, gensym("box")) << r.classname;
        }
    }
}

TEST_F(Boxes, BoxdumpPostsNameClassAndBackground) {
    t_jbox *b = make_newobj(patcher, "pt.pass");
    t_jbox *u = ui(R"({"varname": "knob", "background": 1})");
    // Opened after both boxes exist, because the full list of lines is compared and anything
    // posted while making them would be in it. For the object box the dump names the class of the
    // held object, "pt.pass", and not "newobj"; a box without a scripting name gives empty
    // brackets.
    console posts;
    core_table_scope scope(&posts);
    object_method(b, gensym("boxdump"));
    object_method(u, gensym("boxdump"));
    EXPECT_THAT(posts.lines(), ElementsAre("jbox: varname=[] qorclass=[pt.pass] background=[0]",
                                           "jbox: varname=[knob] qorclass=[pt.ui] background=[1]"));
}

TEST_F(Boxes, ColorTakesAPaletteEntryOrComponents) {
    t_jbox *b = ui();
    struct row {
        const char *atoms;
        t_qor_err result;
        std::vector<double> rgba;
    };
    // A single number picks a palette entry: 5 gives 255, 227, 23 divided by 255, with alpha 1.
    // The numbers -1 and 16, just outside the entries tried at 0 and 15, give the white of entry 0
    // and no error. Three numbers are components with alpha 1, and four include the alpha. Two are
    // refused with -1. The rows run in order on one box, and the last relies on the colour that
    // the row before it left.
    const row rows[] = {
        {"0", 0, {1, 1, 1, 1}},
        {"5", 0, {255 / 255., 227 / 255., 23 / 255., 1}},
        {"15", 0, {255 / 255., 138 / 255., 215 / 255., 1}},
        {"16", 0, {1, 1, 1, 1}},
        {"-1", 0, {1, 1, 1, 1}},
        {"0.5 0.25 0.125", 0, {0.5, 0.25, 0.125, 1}},
        {"0.5 0.25 0.125 0.5", 0, {0.5, 0.25, 0.125, 0.5}},
        {"0.1 0.2", -1, {0.5, 0.25, 0.125, 0.5}},  // unchanged
    };
    for (const row &r : rows) {
        EXPECT_EQ(object_attr_setparse(b, gensym("color"), r.atoms), r.result) << r.atoms;
        EXPECT_EQ(doubles(b, "color", 4), r.rgba) << r.atoms;
    }
}

// Fresh ids come from a counter of the patcher that a saved id does not move. The first box takes
// obj-1, the second brings obj-9, and the third, asking for the same obj-9, gets obj-2 and not
// obj-10. Changing the prefix does not restart the count, so the last box is obj-lfo-3.
TEST_F(Boxes, IdsAreFreshAndATakenSavedIdIsReplaced) {
    t_jbox *a = ui();
    t_jbox *b = ui(R"({"id": "obj-9"})");
    t_jbox *c = ui(R"({"id": "obj-9"})");
    EXPECT_STREQ(a->b_id->name, "obj-1");
    EXPECT_STREQ(b->b_id->name, "obj-9");
    EXPECT_STREQ(c->b_id->name, "obj-2");
    // The lookup must still give the box that had the id first, not the later one that asked for
    // it and was renumbered.
    EXPECT_EQ(jpatcher_getboxfromid(patcher, gensym("obj-9")), b);
    object_free(b);
    EXPECT_EQ(jpatcher_getboxfromid(patcher, gensym("obj-9")), nullptr);  // dropped from the id cache
    object_attr_setsym(patcher, gensym("boxidprefix"), gensym("lfo"));
    t_jbox *d = ui();
    EXPECT_STREQ(d->b_id->name, "obj-lfo-3");
}

// A box whose object has no value offers no value pop-up. Boxes share the
// record of that until one of them changes its own.
TEST_F(Boxes, ValuePopupsAreDisabledWithoutAValueAndEachBoxChangesItsOwn) {
    symbol *popup = gensym("valuepopup"), *label = gensym("valuepopuplabel");
    t_jbox *a = ui(), *b = ui(), *valued = ui("{}", "pt.valued");
    for (t_jbox *x : {a, b}) {
        EXPECT_EQ(object_attr_getdisabled(x, popup), 1);
        EXPECT_EQ(object_attr_getdisabled(x, label), 1);
    }
    EXPECT_EQ(object_attr_getdisabled(valued, popup), 0);

    // Enabling one flag gives this box its own record. It has to start as a copy of the shared
    // one, or "valuepopuplabel" would lose its disabled state here.
    EXPECT_EQ(object_attr_setdisabled(a, popup, 0), 0);
    EXPECT_EQ(object_attr_getdisabled(a, popup), 0);
    EXPECT_EQ(object_attr_getdisabled(a, label), 1) << "the other flag comes along";
    EXPECT_EQ(object_attr_getdisabled(b, popup), 1) << "the other box keeps its own";

    // Freeing the box that had its own record must leave the shared one intact: the second box
    // still reads from it, and so does the box made next.
    object_free(a);
    EXPECT_EQ(object_attr_getdisabled(b, label), 1);
    t_jbox *c = ui();
    EXPECT_EQ(object_attr_getdisabled(c, popup), 1);
    // The same from the other side: a box that has been using the shared record until now changes
    // a flag, and the box made later must not notice.
    object_attr_setdisabled(b, label, 0);
    EXPECT_EQ(object_attr_getdisabled(c, label), 1);
}

// The patcher finds boxes by scripting name, so a rename has to drop the old name and enter the
// new one, and freeing the box has to remove the name; otherwise the lookup would hand out a box
// that is gone.
TEST_F(Boxes, ScriptingNamesAreKeptUntilTheBoxGoes) {
    t_jbox *b = ui(R"({"varname": "osc"})");
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("osc")), b);
    object_attr_setsym(b, gensym("varname"), gensym("lfo"));
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("osc")), nullptr);
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("lfo")), b);
    object_free(b);
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("lfo")), nullptr);
}

TEST_F(Boxes, TheObjectBoxStandsForItsObjectsInletsAndOutlets) {
    t_jbox *b = make_newobj(patcher, "pt.pass 1 2", 0, 0);
    ASSERT_NE(b, nullptr);
    // b_firstin is the object held by the box. The checks below reach through it, so the test
    // stops here if the text made none.
    ASSERT_NE(b->b_firstin, nullptr);
    EXPECT_EQ(jbox_getobject(b), b->b_firstin);
    EXPECT_EQ(jbox_getclassname(b), gensym("pt.pass"));
    EXPECT_EQ(jbox_numinlets(b), 2);
    EXPECT_EQ(jbox_numoutlets(b), 2);
    EXPECT_EQ(object_attr_getlong(b, gensym("numinlets")), 2);
    // Inlet 0 is the held object itself, while inlet 1 is something separate that stands for it.
    // Numbers count from 0, so with two inlets the number 2 is past the end and gives null; the
    // outlets follow the same rule.
    EXPECT_EQ(jbox_getinlet(b, 0), b->b_firstin);
    EXPECT_NE(jbox_getinlet(b, 1), nullptr);
    EXPECT_EQ(jbox_getinlet(b, 2), nullptr);
    EXPECT_EQ(jbox_getoutlet(b, 0), outlet_nth(b->b_firstin, 0));
    EXPECT_EQ(jbox_getoutlet(b, 2), nullptr);
    // The text is kept as atoms and shown in the text field.
    EXPECT_EQ(object_attr_getsym(b, gensym("qorclass")), gensym("pt.pass"));
    { long ac = 0; atom *av = nullptr; object_attr_getvalueof(b, gensym("boxatoms"), &ac, &av); EXPECT_EQ(ac, 3); if (av) sysmem_freeptr(av); }
    ASSERT_NE(b->b_textfield, nullptr);
    EXPECT_STREQ(static_cast<const char *>(object_method(b->b_textfield, gensym("getptr"))), "pt.pass 1 2");
    // "message" forwards to the held object.
    object_method_parse(b, gensym("message"), "5", nullptr);
    object_method_parse(b, gensym("message"), "in1 6", nullptr);
    EXPECT_THAT(got_by(b), ElementsAre("int 5", "in1 6"));
    // A text that makes no object leaves a placeholder in the box.
    t_jbox *none = make_newobj(patcher, "pt.nosuchclass");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(jbox_get_bogus(none), 1);
    EXPECT_EQ(jbox_getclassname(none), gensym("jbogus"));
}

// An object that reloads a patcher file it holds: "pupdate" records what it
// was given and answers 7.
struct reloading_object {
    object ob;
};
// The reload method receives nothing that leads back to the test, so the two meet in this one
// list. It lasts as long as the process, which is why the test clears it before counting.
std::vector<void *> &reloads() {
    static std::vector<void *> v;
    return v;
}
// The 7 is a mark carried in a pointer and is not an address: the test compares it and does not
// follow it.
void *reloading_pupdate(reloading_object *, void *holder) {
    reloads().push_back(holder);
    return reinterpret_cast<void *>(7);
}
// The class needs its constructor and the constructor needs the class, so one of them has to be
// declared first.
void *reloading_new(symbol *, long, atom *);
qorclass *reloading_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pt.reloads", as_method(reloading_new), nullptr, sizeof(reloading_object), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, as_method(reloading_pupdate), "pupdate", ARG_DIRECT, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}
void *reloading_new(symbol *, long, atom *) { return object_alloc(reloading_class()); }

TEST_F(Boxes, BpupdateReachesTheHeldObjectsReloadAndAnswersItsResult) {
    // Registers the class; the object text "pt.reloads" is looked up by name on the next line.
    reloading_class();
    t_jbox *b = make_newobj(patcher, "pt.reloads");
    ASSERT_NE(b, nullptr);
    reloads().clear();
    // Only its address matters, as something recognisable to pass through the box to the object;
    // its value is not read.
    int marker = 0;
    EXPECT_EQ(object_method(b, gensym("bpupdate"), &marker), reinterpret_cast<void *>(7));
    EXPECT_THAT(reloads(), ElementsAre(&marker));
    // A box whose object cannot reload answers 0.
    t_jbox *plain = make_newobj(patcher, "pt.pass");
    EXPECT_EQ(object_method(plain, gensym("bpupdate"), &marker), nullptr);
    // An interface box is its own object and has no "pupdate" either. The count below shows that
    // neither call reached the reloading class.
    EXPECT_EQ(object_method(ui(), gensym("bpupdate"), &marker), nullptr);
    EXPECT_EQ(reloads().size(), 1u);
}

// Objects with one inlet and with three (the object and two proxies).
struct plain_object {
    object ob;
};
void *one_new(symbol *, long, atom *);
void *three_new(symbol *, long, atom *);
void plain_int(plain_object *, t_atom_long) {}

// Registers both classes anew on every call, so it belongs in a single test. They differ in the
// constructor, which decides how many inlets an object has, and both answer the messages of three
// inlets.
void make_inlet_classes() {
    for (const char *name : {"pt.one", "pt.three"}) {
        const bool three = std::string(name) == "pt.three";
        qorclass *c = class_new(name, as_method(three ? three_new : one_new), nullptr, sizeof(plain_object), nullptr,
                                ARG_ATOMS, 0);
        for (const char *m : {"int", "in1", "in2"}) class_addmethod(c, as_method(plain_int), m, ARG_LONG, 0);
        class_register(gensym("box"), c);
    }
}
void *one_new(symbol *, long, atom *) { return object_alloc(class_findbyname(gensym("box"), gensym("pt.one"), nullptr)); }
// The object itself is the leftmost inlet, and intin adds the other two from right to left, number
// 2 before number 1.
void *three_new(symbol *, long, atom *) {
    auto *x = static_cast<plain_object *>(object_alloc(class_findbyname(gensym("box"), gensym("pt.three"), nullptr)));
    intin(x, 2);
    intin(x, 1);
    return x;
}

TEST_F(Boxes, InletsArePlacedAlongTheTopEdge) {
    make_inlet_classes();
    struct row {
        const char *text;
        double width;
        long n;
        double x, w;
    };
    // With width 100 the first inlet starts 6 from the left edge and the last ends 6 from the
    // right, 87 + 7 = 94. The starts are spread evenly between them: (87 - 6) / 2 = 40.5, which
    // puts the middle one at 46.5. In a box 15 wide the inlet shrinks from 7 to 6.
    const row rows[] = {{"pt.one", 20, 0, 6, 7},       {"pt.one", 15, 0, 6, 6},       {"pt.three", 100, 0, 6, 7},
                        {"pt.three", 100, 1, 46.5, 7}, {"pt.three", 100, 2, 87, 7}};
    for (const row &r : rows) {
        t_jbox *b = make_newobj(patcher, r.text);
        // The width is set by hand so that the expected places do not depend on how wide the text
        // is. The box starts at 0, 0, which makes the results offsets from its corner.
        jbox_setrect(b, gensym("patching_rect"), 0, 0, r.width, 22);
        t_rect place{};
        ASSERT_EQ(jbox_ioplacement(b, nullptr, r.n, &place, nullptr, 0), 0) << r.text;
        EXPECT_DOUBLE_EQ(place.x, r.x) << r.width << " " << r.n;
        EXPECT_DOUBLE_EQ(place.width, r.w) << r.width << " " << r.n;
        EXPECT_EQ(place.y, -4);
    }
    t_jbox *b = make_newobj(patcher, "pt.pass");
    jbox_setrect(b, gensym("patching_rect"), 0, 0, 60, 22);
    t_rect out{};
    // The last argument chooses the side, 0 for inlets and 1 for outlets. In a box 22 high the
    // outlet starts at 22 - 4 = 18 and is 8 high, so it lies half inside and half outside the
    // bottom edge, just as an inlet starts 4 above the top.
    ASSERT_EQ(jbox_ioplacement(b, nullptr, 0, &out, nullptr, 1), 0);
    EXPECT_EQ(out.y, 18);
    EXPECT_EQ(out.height, 8);
    // An outlet number past the last is refused with -1.
    EXPECT_EQ(jbox_ioplacement(b, nullptr, 2, &out, nullptr, 1), -1);
}

TEST_F(Boxes, FreeingAnnouncesFreeWhileTheBoxIsStillInItsPatcher) {
    object *view = make_view(patcher);
    t_jbox *b = ui();
    // Making the box may have sent the view notes of its own; after clearing, what is left comes
    // from freeing it.
    notes_of(view).clear();
    object_free(b);
    ASSERT_FALSE(notes_of(view).empty());
    for (const view_note &n : notes_of(view)) {
        EXPECT_EQ(n.selector, "free");
        // The box has been freed by now. Its address is merely compared here, and nothing is read
        // through it.
        EXPECT_EQ(n.changed, &b->b_ob);
        // The number of boxes was taken when the note arrived, so 1 shows that the view heard of
        // the box before the patcher let go of it. The count after the loop shows that it did go.
        EXPECT_EQ(n.boxes, 1);  // still in its patcher
    }
    EXPECT_EQ(jpatcher_get_count(patcher), 0);
    object_free(view);
}

TEST_F(Boxes, ABoxDictionaryWithoutItsPatcherIsRefused) {
    console posts;
    core_table_scope scope(&posts);
    // Both ways of making a box are tried, an interface box and an object box, and each must post
    // its message once. The patcher of the fixture has to stay empty too, so neither falls back on
    // another patcher.
    EXPECT_EQ(make_box_from_json(nullptr, "pt.ui", R"({"patching_rect": [0, 0, 20, 20]})"), nullptr);
    EXPECT_EQ(make_box_from_json(nullptr, "newobj", R"({"text": "pt.pass"})"), nullptr);
    EXPECT_EQ(posts.count("no patcher in box dictionary constructor"), 2);
    EXPECT_EQ(jpatcher_get_count(patcher), 0);
}

// Every box class refers to one set of box attributes; a class that changes
// one of them gets a copy of its own, and no other class sees the change.
class BoxClassAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        install_patcher_standins();
        patcher = make_patcher();
    }
    // The patcher and its boxes go before the dictionaries that the tests saved from them. The
    // classes stay registered, which is harmless because their names are not used again.
    void TearDown() override {
        object_free(patcher);
        for (t_dictionary *d : docs) object_free(d);
    }
    // A box class of a fresh name, set up with the flags; registered unless asked not to.
    static qorclass *fresh_class(long flags = kUiFlags, bool registered = true) {
        // The counter lasts for the whole process, so each call gives a new name ("pt.shared1",
        // "pt.shared2") and a class changed by one test is not met by another. An unregistered
        // class cannot be found by name, so it makes no boxes; it serves the test that frees its
        // class.
        static int n = 0;
        const std::string name = "pt.shared" + std::to_string(++n);
        qorclass *c = class_new(name.c_str(), as_method(any_box_new), as_method(uibox_free), sizeof(t_jbox), nullptr,
                                ARG_ATOMS, 0);
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, flags);
        if (registered) class_register(gensym("box"), c);
        return c;
    }
    // Shared by all the classes of this fixture, and it looks up the class by the symbol it
    // receives, as uibox_new does.
    static void *any_box_new(symbol *s, long argc, atom *argv) {
        return self_box_new(class_findbyname(gensym("box"), s, nullptr), kUiFlags, argc, argv);
    }
    t_jbox *box(qorclass *c, const std::string &json = "{}") { return make_box_from_json(patcher, c->name->name, json); }
    // What a saved box holds, and what an attribute's own attributes say, as texts in name order.
    static std::vector<std::string> entries_of(object *x) {
        // Gives one "name=value" text for each attribute of x, sorted so that two objects can be
        // compared whatever order their attributes are listed in. The list of names belongs to the
        // caller and is freed here; the symbols in it are not.
        std::vector<std::string> out;
        long n = 0;
        symbol **names = nullptr;
        object_attr_getnames(x, &n, &names);
        for (long k = 0; k < n; ++k) out.push_back(std::string(names[k]->name) + "=" + value_text(x, names[k]));
        if (names) sysmem_freeptr(names);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The value of an attribute as text, which for a missing attribute or value is empty; the
    // tables below use "" in that sense. The atoms and the text both belong to the caller, so the
    // text is copied into the string before either is freed. A symbol with a space in it comes out
    // in quotation marks.
    static std::string value_text(object *x, symbol *name) {
        long ac = 0, size = 0;
        atom *av = nullptr;
        char *text = nullptr;
        object_attr_getvalueof(x, name, &ac, &av);
        atom_gettext(ac, av, &size, &text, 0);
        std::string t = text ? text : "";
        if (text) sysmem_freeptr(text);
        if (av) sysmem_freeptr(av);
        return t;
    }
    static std::vector<std::string> saved_keys(t_dictionary *d) {
        std::vector<std::string> out;
        long n = 0;
        symbol **keys = nullptr;
        dictionary_getkeys(d, &n, &keys);
        for (long k = 0; k < n; ++k) out.push_back(keys[k]->name);
        if (keys) sysmem_freeptr(keys);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The dictionary is handed to the fixture at once, so a test that stops at a failed ASSERT
    // does not leak it; callers must not free it themselves.
    t_dictionary *saved(t_jbox *b) {
        t_dictionary *d = dictionary_new();
        docs.push_back(d);
        object_method(b, gensym("appendtodictionary"), d);
        return d;
    }
    object *patcher = nullptr;
    std::vector<t_dictionary *> docs;
};

// Sharing is shown by comparing addresses: two classes set up separately must hand out the very
// same attribute object, not merely an equal one.
TEST_F(BoxClassAttributes, BoxClassesReferToOneAttributeEach) {
    t_jbox *a = box(fresh_class()), *b = box(fresh_class());
    ASSERT_TRUE(a && b);
    for (const char *name : {"patching_rect", "hidden", "varname", "hint", "color", "ignoreclick", "numinlets"}) {
        object *attr = object_attr_get(a, gensym(name));
        ASSERT_NE(attr, nullptr) << name;
        EXPECT_EQ(attr, object_attr_get(b, gensym(name))) << name;
    }
    // A class whose boxes ignore clicks while locked has its own form of "ignoreclick".
    t_jbox *locked = box(fresh_class(kUiFlags | JBOX_IGNORELOCKCLICK));
    EXPECT_NE(object_attr_get(locked, gensym("ignoreclick")), object_attr_get(a, gensym("ignoreclick")));
    EXPECT_EQ(value_text(object_attr_get(locked, gensym("ignoreclick")), gensym("default")), "1");
    EXPECT_EQ(value_text(object_attr_get(a, gensym("ignoreclick")), gensym("default")), "0");
    // The separate form also takes the setting away from the user, which boxes of other classes
    // still have. Were the attribute shared here, the lock would spread to every box class.
    EXPECT_FALSE(object_attr_usercanset(locked, gensym("ignoreclick")));
    EXPECT_TRUE(object_attr_usercanset(a, gensym("ignoreclick")));
}

// "editactive" keeps its value in the attribute: each class has its own.
TEST_F(BoxClassAttributes, AValueKeptInTheAttributeStaysWithItsClass) {
    // The attribute lives in the class and not in the box, so with a shared attribute setting it
    // through the first box would change it for the second.
    t_jbox *a = box(fresh_class(JBOX_FONTATTR)), *b = box(fresh_class(JBOX_FONTATTR));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(object_attr_setlong(a, gensym("editactive"), 1), 0);
    EXPECT_EQ(object_attr_getlong(a, gensym("editactive")), 1);
    EXPECT_EQ(object_attr_getlong(b, gensym("editactive")), 0);
}

// Each row changes one attribute of one class in a different way, since each way has to take the
// class's own copy first. A new way of changing an attribute needs a row here.
TEST_F(BoxClassAttributes, AChangeMadeForOneClassReachesNoOther) {
    symbol *sym = gensym("symbol");
    struct row {
        const char *what;
        const char *attrname;
        std::function<void(qorclass *, t_jbox *)> change;
        // What differs between a box of the changed class and one of another.
        std::function<bool(t_jbox *)> changed;
    };
    // Gives back a function that reads one attribute-attribute of a box's attribute as text. It
    // captures the two names by value because it is called after this lambda has returned.
    const auto attrattr = [](const char *attrname, const char *name) {
        return [=](t_jbox *b) { return value_text(object_attr_get(b, gensym(attrname)), gensym(name)); };
    };
    const row rows[] = {
        {"an attribute-attribute added", "hint",
         [&](qorclass *c, t_jbox *) { class_attr_addattr_parse(c, "hint", "label", sym, 0, "Tip"); },
         [&](t_jbox *b) { return attrattr("hint", "label")(b) == "Tip"; }},
        {"an attribute-attribute set", "hidden",
         [&](qorclass *c, t_jbox *) {
             // One step of the row: the attribute is still there, but boxes of this class no
             // longer save it.
             atom zero;
             atom_setlong(&zero, 0);
             class_attr_attr_setvalueof(c, gensym("hidden"), gensym("save"), 1, &zero);
         },
         [&](t_jbox *b) { return attrattr("hidden", "save")(b) == "0"; }},
        {"the class's attribute changed by hand", "varname",
         [&](qorclass *c, t_jbox *) { object_attr_setlong(class_attr_get(c, gensym("varname")), gensym("unique"), 0); },
         [&](t_jbox *b) { return attrattr("varname", "unique")(b) == "0"; }},
        {"an attribute-attribute set through a box", "patching_size",
         [&](qorclass *, t_jbox *b) {
             atom mins[2];
             atom_setfloat(mins, 40.);
             atom_setfloat(mins + 1, 40.);
             // The change is made through a box, not through the class, and still it applies to
             // the class: the loop also checks a new box of it.
             object_attr_attr_setvalueof(b, gensym("patching_size"), gensym("min"), 2, mins);
         },
         [&](t_jbox *b) { return attrattr("patching_size", "min")(b) == "40. 40."; }},
        {"a filter", "hidden",
         [&](qorclass *c, t_jbox *) { attr_addfilterset_clip(class_attr_get(c, gensym("hidden")), 0, 0, 1, 1); },
         [&](t_jbox *b) {
             // The filter clips to the range 0 to 0, so setting 1 reads back as 0. The probe also
             // runs on boxes of classes without the filter, where the 1 is really taken, so it
             // puts the flag back before answering.
             object_attr_setlong(b, gensym("hidden"), 1);
             const bool clipped = object_attr_getlong(b, gensym("hidden")) == 0;
             object_attr_setlong(b, gensym("hidden"), 0);
             return clipped;
         }},
        {"the flags", "hint",
         [&](qorclass *c, t_jbox *) {
             object *attr = class_attr_get(c, gensym("hint"));
             // The flag is added to those already set; passing it alone would clear the others.
             object_method(attr, gensym("setflags"),
                           reinterpret_cast<void *>(reinterpret_cast<t_atom_long>(object_method(attr, gensym("getflags"))) |
                                                    ATTR_SET_OPAQUE_USER));
         },
         [&](t_jbox *b) { return !object_attr_usercanset(b, gensym("hint")); }},
        {"a style declared", "color",
         [&](qorclass *c, t_jbox *) { class_attr_addattr_parse(c, "color", "style", sym, 0, "rgb"); },
         [&](t_jbox *b) { return attrattr("color", "style")(b) == "rgb"; }},
    };
    for (const row &r : rows) {
        // New classes for every row, so that the changes do not pile up on one class.
        qorclass *mine = fresh_class(), *other = fresh_class();
        t_jbox *before = box(other);
        ASSERT_NE(before, nullptr) << r.what;
        // Everything the attribute says of itself is recorded before the change. Comparing it
        // afterwards also catches a side effect that the row's own probe does not look for.
        const std::vector<std::string> was = entries_of(object_attr_get(before, gensym(r.attrname)));
        t_jbox *b = box(mine);
        ASSERT_NE(b, nullptr) << r.what;
        // After the change, four boxes are asked: the one that was there and a new one of the
        // changed class must show it, while a box made earlier and one of a class set up later
        // must not. The last would fail if the shared definition itself had been altered.
        r.change(mine, b);
        EXPECT_TRUE(r.changed(b)) << r.what;
        EXPECT_TRUE(r.changed(box(mine))) << r.what << ": a new box of the class";
        EXPECT_FALSE(r.changed(before)) << r.what;
        EXPECT_EQ(entries_of(object_attr_get(before, gensym(r.attrname))), was) << r.what;
        EXPECT_FALSE(r.changed(box(fresh_class()))) << r.what << ": a class set up after";
    }
}

// The copy a class takes holds what the shared attribute held: its
// attribute-attributes, its flags, and so what a saved box writes.
TEST_F(BoxClassAttributes, AClassesOwnCopyKeepsWhatTheSharedOneHad) {
    // The font and justification flags add their attributes to the comparison, so that as many box
    // attributes as possible are copied.
    const long flags = kUiFlags | JBOX_FONTATTR | JBOX_TEXTJUSTIFICATIONATTR;
    qorclass *mine = fresh_class(flags), *other = fresh_class(flags);
    long n = 0;
    symbol **names = nullptr;
    ASSERT_EQ(class_attr_getnames(mine, &n, &names), 0);
    std::vector<symbol *> all(names, names + n);
    sysmem_freeptr(names);
    ASSERT_GT(all.size(), 40u);
    // Asking the class for an attribute gives it a copy of its own, since the caller may change
    // what it gets. After this loop the first class holds copies only, and the second still refers
    // to the shared ones.
    for (symbol *name : all) ASSERT_NE(class_attr_get(mine, name), nullptr) << name->name;  // each one copied
    const std::string json =
        R"({"patching_rect": [1, 2, 30, 40], "hidden": 1, "hint": "h", "background": 1,)"
        R"( "presentation": 1, "presentation_rect": [5, 6, 70, 80], "color": [0.5, 0.5, 0.5, 1], "fontsize": 14})";
    t_jbox *a = box(mine, json), *b = box(other, json);
    ASSERT_TRUE(a && b);
    for (symbol *name : all) {
        object *own = object_attr_get(a, name), *shared = object_attr_get(b, name);
        ASSERT_TRUE(own && shared) << name->name;
        // The attributes of the copy and of the shared one are compared as texts, and the flags
        // separately, because they are not among those texts.
        EXPECT_EQ(entries_of(own), entries_of(shared)) << name->name;
        EXPECT_EQ(object_method(own, gensym("getflags")), object_method(shared, gensym("getflags"))) << name->name;
        // The values a box saves (its id and scripting name are its own).
        if (value_text(shared, gensym("save")) == "1" && name != gensym("id")) {
            EXPECT_EQ(value_text(&a->b_ob, name), value_text(&b->b_ob, name)) << name->name;
        }
    }
    t_dictionary *da = saved(a), *db = saved(b);
    std::vector<std::string> ka = saved_keys(da), kb = saved_keys(db);
    // The saved keys must agree as well: a copy that lost its "save" mark would drop out of the
    // saved box without any error.
    EXPECT_EQ(ka, kb);
    for (const char *key : {"hidden", "background", "presentation", "presentation_rect", "color"})
        EXPECT_NE(std::find(ka.begin(), ka.end(), key), ka.end()) << key;
}

TEST_F(BoxClassAttributes, StickyAttributeAttributesGoOntoTheClassAlone) {
    // Not made by fresh_class, because the sticky group has to be set between class_new and
    // jbox_initclass.
    qorclass *c = class_new("pt.sticky", as_method(any_box_new), as_method(uibox_free), sizeof(t_jbox), nullptr,
                            ARG_ATOMS, 0);
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    // From here until it is cleared, each attribute added to the class gets this "group". It must
    // therefore come before jbox_initclass, which adds the box attributes, and be cleared right
    // after it.
    class_sticky(c, gensym("sticky_attr"), gensym("group"), attribute_new_parse("group", gensym("symbol"), 0, "Mine"));
    jbox_initclass(c, kUiFlags);
    class_sticky_clear(c, gensym("sticky_attr"), gensym("group"));
    class_register(gensym("box"), c);
    t_jbox *mine = box(c), *other = box(fresh_class());
    ASSERT_TRUE(mine && other);
    for (const char *name : {"hint", "hidden", "patching_rect"}) {
        EXPECT_EQ(value_text(object_attr_get(mine, gensym(name)), gensym("group")), "Mine") << name;
        // The shared attributes must not have the group, or every other box class would show it.
        // The comparison below expects exactly one entry more on the class's own copy, so nothing
        // of the definition was lost in making it.
        EXPECT_EQ(object_attr_get(object_attr_get(other, gensym(name)), gensym("group")), nullptr) << name;
        // The definition's own attribute-attributes come too.
        EXPECT_EQ(entries_of(object_attr_get(other, gensym(name))).size() + 1,
                  entries_of(object_attr_get(mine, gensym(name))).size())
            << name;
    }
}

// Freeing a class frees what it owns and leaves what it shares.
TEST_F(BoxClassAttributes, FreeingAClassLeavesTheSharedAttributes) {
    // Left unregistered so that it can be freed by hand without leaving a name that leads to a
    // freed class.
    qorclass *gone = fresh_class(kUiFlags, false);
    ASSERT_NE(class_attr_get(gone, gensym("hint")), nullptr);  // this one its own
    class_free(gone);
    // The class made after the freeing uses both kinds: "hint", of which the freed class had its
    // own copy, and "hidden", which it merely shared. Had class_free taken a shared attribute
    // along, these reads would touch freed memory.
    t_jbox *b = box(fresh_class());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(object_attr_setsym(b, gensym("hint"), gensym("here")), 0);
    EXPECT_EQ(value_text(&b->b_ob, gensym("hint")), "here");
    EXPECT_EQ(value_text(object_attr_get(b, gensym("hidden")), gensym("save")), "1");
}


// The inspector's presentation of each box attribute: label, style,
// category and order (empty: none), as every box class gets them.
TEST_F(BoxClassAttributes, EachBoxAttributeHasItsLabelStyleCategoryAndOrder) {
    // Without the two extra flags the class would have no font or text justification attributes,
    // and their rows would stop at the null check.
    const long flags = kUiFlags | JBOX_FONTATTR | JBOX_TEXTJUSTIFICATIONATTR;
    t_jbox *b = box(fresh_class(flags));
    ASSERT_NE(b, nullptr);
    struct row {
        const char *name, *label, *style, *category, *order;
    };
    const row rows[] = {
        {"rect", "", "", "", ""},
        {"presentation_rect", "Presentation Rectangle", "rect", "Appearance", ""},
        {"patching_rect", "Patching Rectangle", "rect", "Appearance", ""},
        {"patching_size", "", "", "", ""},
        {"qorclass", "", "", "", ""},
        {"hidden", "Hide on Lock", "onoff", "Appearance", ""},
        {"fontname", "Font Name", "font", "Font", ""},
        {"fontface", "Font Style", "enumindex", "Font", ""},
        {"fontsize", "Font Size", "enum", "Font", ""},
        {"textcolor", "Text Color", "rgba", "Color", ""},
        {"textjustification", "Text Justification", "enumindex", "Font", ""},
        {"hint", "Hint", "text_large_onesymbol", "Description", "1"},
        {"valuepopup", "Value Popup", "onoff", "Description", "4"},
        {"valuepopuplabel", "Popup Label", "enumindex", "Description", "5"},
        {"color", "Color", "rgba", "Color", ""},
        {"varname", "Scripting Name", "filtertext", "Name", ""},
        {"id", "Object ID", "text", "", ""},
        {"background", "Include in Background", "onoff", "Appearance", ""},
        {"ignoreclick", "Ignore Click", "onoff", "Behavior", ""},
        {"presentation", "Include in Presentation", "onoff", "Appearance", ""},
        {"annotation", "Annotation", "text_large_onesymbol", "Description", "3"},
        {"jspainterfile", "JS Painter File", "filename", "Appearance", ""},
    };
    // Reads the symbol itself, so that a label such as "Hide on Lock" is compared without the
    // quotation marks that value_text puts around it. It first asks whether the attribute has the
    // key at all and gives an empty text if not.
    const auto text_of = [](object *attr, const char *key) {
        symbol *s = object_attr_get(attr, gensym(key)) ? object_attr_getsym(attr, gensym(key)) : nullptr;
        return std::string(s ? s->name : "");
    };
    for (const row &r : rows) {
        object *attr = object_attr_get(b, gensym(r.name));
        ASSERT_NE(attr, nullptr) << r.name;
        EXPECT_EQ(text_of(attr, "label"), r.label) << r.name;
        EXPECT_EQ(text_of(attr, "style"), r.style) << r.name;
        EXPECT_EQ(text_of(attr, "category"), r.category) << r.name;
        EXPECT_EQ(value_text(attr, gensym("order")), r.order) << r.name;
        EXPECT_EQ(value_text(attr, gensym("jboxattr")), "1") << r.name;
    }
}

// The menus, aliases, limits and marks besides, and what a class whose boxes
// ignore clicks while locked has instead.
TEST_F(BoxClassAttributes, MenusAliasesLimitsAndMarksOfTheBoxAttributes) {
    const long flags = kUiFlags | JBOX_FONTATTR | JBOX_TEXTJUSTIFICATIONATTR;
    // Both have the same flags apart from the one under test, so what differs between them in the
    // rows is due to it.
    t_jbox *plain = box(fresh_class(flags)), *locked = box(fresh_class(flags | JBOX_IGNORELOCKCLICK));
    ASSERT_TRUE(plain && locked);
    struct row {
        t_jbox *b;
        const char *name, *attrattr, *text;
    };
    // Texts are as value_text gives them: names with a space are quoted, whole floats end in a
    // point, and "" means that the attribute has no such entry. The rows for "locked" show that
    // its own forms of "ignoreclick" and "annotation" keep their labels.
    const row rows[] = {
        {plain, "fontface", "enumvals", "regular bold italic \"bold italic\""},
        {plain, "fontsize", "enumvals", "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72"},
        {plain, "textjustification", "enumvals", "left center right"},
        {plain, "valuepopuplabel", "enumvals",
         "None Hint \"Scripting Name\" \"Parameter Long Name\" \"Parameter Short Name\""},
        {plain, "presentation_position", "alias", "presentation_rect"},
        {plain, "patching_position", "alias", "patching_rect"},
        {plain, "presentation_size", "alias", "presentation_rect"},
        {plain, "patching_size", "alias", "patching_rect"},
        {plain, "patching_size", "min", "10. 10."},
        {plain, "varname", "filterval", ".:"},
        {plain, "varname", "unique", "1"},
        {plain, "hidden", "save", "1"},
        {plain, "fontname", "paint", "1"},
        {plain, "textcolor", "default", "0. 0. 0. 1."},
        {plain, "id", "invisible", "1"},
        {plain, "numinlets", "save", "1"},
        {plain, "ignoreclick", "default", "0"},
        {plain, "ignoreclick", "invisible", ""},
        {plain, "annotation", "disabled", ""},
        {locked, "ignoreclick", "default", "1"},
        {locked, "ignoreclick", "invisible", "1"},
        {locked, "ignoreclick", "label", "\"Ignore Click\""},
        {locked, "annotation", "disabled", "1"},
        {locked, "annotation", "label", "Annotation"},
    };
    for (const row &r : rows)
        EXPECT_EQ(value_text(object_attr_get(r.b, gensym(r.name)), gensym(r.attrattr)), r.text)
            << r.name << " " << r.attrattr;
    // The same through the box: the mark on the attribute has to be what decides whether the box
    // reports it as disabled.
    EXPECT_TRUE(object_attr_getdisabled(locked, gensym("annotation")));
    EXPECT_FALSE(object_attr_getdisabled(plain, gensym("annotation")));
    // The other locked class shares the same disabled "annotation".
    t_jbox *another = box(fresh_class(flags | JBOX_IGNORELOCKCLICK));
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(object_attr_get(another, gensym("annotation")), object_attr_get(locked, gensym("annotation")));
    EXPECT_NE(object_attr_get(plain, gensym("annotation")), object_attr_get(locked, gensym("annotation")));
}

// The on-off flags a description gives reach the box whether or not they
// are what a new box holds; a class with its own copy of one hears it set
// even when the description gives the default.
TEST_F(BoxClassAttributes, OnOffFlagsOfTheDescriptionReachTheBoxAndAClassesOwnSetter) {
    const char *const flags[] = {"hidden", "background", "ignoreclick", "presentation"};
    qorclass *shared = fresh_class();
    // Each flag is given as 1 and as 0, so that a loader which skips values equal to the default
    // is still held to the right result.
    for (const char *flag : flags) {
        for (int v : {1, 0}) {
            t_jbox *b = box(shared, std::string(R"({"patching_rect": [1, 2, 30, 40], ")") + flag +
                                        "\": " + std::to_string(v) + "}");
            ASSERT_NE(b, nullptr) << flag;
            EXPECT_EQ(object_attr_getlong(b, gensym(flag)), v) << flag << " " << v;
        }
    }
    // Static because the filter must be a plain function pointer: a lambda with a capture would
    // not convert to one, so it has no other way to reach a counter.
    static int heard = 0;
    t_qor_err (*count)(object *, object *, long, atom *) = [](object *, object *, long, atom *) -> t_qor_err {
        ++heard;
        return 0;
    };
    // Asking the class for each attribute gives it its own copy, and the filter goes on that copy.
    // The shared attributes, and so the classes of other tests, do not count anything.
    qorclass *own = fresh_class();
    for (const char *flag : flags)
        ASSERT_EQ(attr_addfilterset_proc(class_attr_get(own, gensym(flag)), as_method(count)), 0);
    for (const char *flag : flags) {
        // Set to zero for each box, so that a setter call counts for the flag the description
        // names. The check below asks for at least one call, leaving it open whether the flag is
        // set more than once on the way.
        heard = 0;
        t_jbox *b = box(own, std::string(R"({"patching_rect": [1, 2, 30, 40], ")") + flag + "\": 0}");
        ASSERT_NE(b, nullptr) << flag;
        EXPECT_GE(heard, 1) << flag;
        EXPECT_EQ(object_attr_getlong(b, gensym(flag)), 0) << flag;
    }
}

// What a saved box writes: its saved attributes, never how the inspector
// shows them.
TEST_F(BoxClassAttributes, ASavedBoxWritesItsValuesAndNothingOfTheirPresentation) {
    // The class name is part of the expected text, so it has to be fixed and cannot come from
    // fresh_class. Being static, it is registered once even if the test is repeated.
    static qorclass *const c = [] {
        qorclass *k = class_new("pt.savedbox", as_method(any_box_new), as_method(uibox_free), sizeof(t_jbox), nullptr,
                                ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, kUiFlags | JBOX_FONTATTR | JBOX_TEXTJUSTIFICATIONATTR);
        class_register(gensym("box"), k);
        return k;
    }();
    // The first box gives just its id and place, showing what is written by default; the second
    // gives nearly every box attribute a value other than the default.
    const char *jsons[] = {
        R"({"id": "obj-7", "patching_rect": [1, 2, 30, 40]})",
        R"({"id": "obj-8", "patching_rect": [10, 20, 30, 40], "hidden": 1, "hint": "my hint words",)"
        R"( "background": 1, "ignoreclick": 1, "presentation": 1, "presentation_rect": [5, 6, 70, 80],)"
        R"( "color": [0.5, 0.25, 0.125, 1], "fontname": "Arial", "fontface": 2, "fontsize": 14,)"
        R"( "textjustification": 1, "varname": "named", "valuepopup": 1, "valuepopuplabel": 2,)"
        R"( "annotation": "some notes"})",
    };
    std::string written;
    for (const char *json : jsons) {
        t_jbox *b = box(c, json);
        ASSERT_NE(b, nullptr) << json;
        t_dictionary *d = saved(b);
        t_jsonwriter *w = jsonwriter_new();
        t_handle text = nullptr;
        // Both boxes are appended to one text, so in the expected text the second opening brace
        // follows the first closing one directly.
        if (jsonwriter_writedictionary(w, d) == 0 && jsonwriter_getoutput(w, &text) == 0 && text) written += *text;
        object_free(reinterpret_cast<object *>(w));
    }
    // The whole text is compared, which fixes the order of the keys and the form of the numbers
    // too. The first box shows that the colour, the font attributes and the justification are
    // written even at their defaults, while "hidden", "background", "ignoreclick" and
    // "presentation" are left out when off. The second was also given "valuepopup" and
    // "valuepopuplabel", and neither is written.
    EXPECT_EQ(written, R"saved({
    "qorclass": "pt.savedbox",
    "patching_rect": [ 1.0, 2.0, 30.0, 40.0 ],
    "color": [ 1.0, 1.0, 1.0, 1.0 ],
    "fontface": 0,
    "fontname": "Arial",
    "fontsize": 12.0,
    "id": "obj-7",
    "numinlets": 0,
    "numoutlets": 0,
    "textjustification": 0
}{
    "qorclass": "pt.savedbox",
    "hint": "my hint words",
    "annotation": "some notes",
    "varname": "named",
    "patching_rect": [ 10.0, 20.0, 30.0, 40.0 ],
    "presentation_rect": [ 5.0, 6.0, 70.0, 80.0 ],
    "background": 1,
    "color": [ 0.5, 0.25, 0.125, 1.0 ],
    "fontface": 2,
    "fontname": "Arial",
    "fontsize": 14.0,
    "hidden": 1,
    "id": "obj-8",
    "ignoreclick": 1,
    "numinlets": 0,
    "numoutlets": 0,
    "presentation": 1,
    "textjustification": 1
})saved");
}


// Registering box classes readies their shared colour for dynamic colours
// once: each class is marked, and none takes a copy of its own.
struct dynamic_colour_app : quiet_qorcore_interface {
    // One "class.attribute" text for each call, in the order of the calls.
    std::vector<std::string> marked;
    // Overrides the application's part in readying a colour: it records who asked and reports
    // success without doing any of the work.
    long class_attr_dynamiccolor_init(qorclass *c, symbol *name, long) override {
        marked.push_back(std::string(c->name->name) + "." + (name ? name->name : ""));
        return 0;
    }
};

TEST_F(BoxClassAttributes, RegisteredClassesShareTheirColourReadiedForDynamicColours) {
    qorclass *a = nullptr, *b = nullptr;
    // Declared outside the block, because the list it collects is read after the scope has ended.
    dynamic_colour_app app;
    {
        core_table_scope scope(&app);
        // The classes have to be made inside the scope: the call being recorded comes while a
        // class is set up and registered, not when its boxes are made.
        a = fresh_class();
        b = fresh_class();
    }
    // The scope's end puts the application's tables back, so the patcher's are installed again
    // before boxes are made.
    install_patcher_standins();
    // Exactly one entry for each class, in the order of registration, and none for any other
    // attribute.
    EXPECT_THAT(app.marked, ElementsAre(std::string(a->name->name) + ".color", std::string(b->name->name) + ".color"));
    t_jbox *x = box(a), *y = box(b);
    ASSERT_TRUE(x && y);
    object *colour = object_attr_get(x, gensym("color"));
    // Being marked must not count as a change to the class, or each would have taken its own copy.
    // The one shared colour carries the entry for dynamic colours, so both classes have it.
    EXPECT_EQ(colour, object_attr_get(y, gensym("color")));
    EXPECT_NE(object_attr_get(colour, gensym("dynamiccolor_default")), nullptr);
}

}  // namespace
