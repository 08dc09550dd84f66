// The format palette's parts that need no window: the colour list of its
// targets, the geometry of its controls, the texts they show and the face
// toggles; the rect bar's rects and the stripes behind the controls; the
// delete mark of a style menu row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/boxes/interface_boxes.h"
#include "editor/colours/delete_mark.h"
#include "editor/colours/format_palette.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace {

using namespace qor::editor::colours;
using qor::editor::rect_set;

// Exercises the palette's functions without a window, mostly by running tables of cases through
// them: control positions, texts, face toggles, rects, stripes and the delete mark. Menus are
// built as plain lists of rows and looked up by id, so their content can be checked without being
// shown. The colour and target tests share one class registered on first use. The last test goes
// further and writes through a patcher's controller, then undoes the changes to show how they were
// grouped into steps.
symbol *S(const char *s) { return gensym(s); }

// --- Geometry --------------------------------------------------------------------------------

TEST(FormatPaletteGeometry, ColourWellsShareTheAreaWithTheWidestGapThatFits) {
    struct row {
        // Ten pixels of avail are kept free and a well takes 20 plus the gap. In the second row a
        // gap of 2 would need 8 * 22 = 176 of 159 pixels; in the last only 19 are left, less than
        // one well.
        long avail;  // fontleft - colorleft
        long colours, mapped;
        long visible, spacing;
        bool fits;
    };
    const row rows[] = {
        {210, 8, 0, 8, 5, true},    // 8 x 25 = 200 of 200
        {169, 8, 0, 7, 1, true},    // no gap of 2 fits: gap 1, 159 / 21 = 7 wells
        {1000, 3, 0, 3, 20, true},  // room to spare: the widest gap
        {210, 7, 3, 7, 5, true},    // the separator takes one slot of eight
        {29, 1, 0, 0, 9, false},    // under 20 pixels: nothing shown, the gap kept
    };
    for (const row &r : rows) {
        // The final 9 is the gap in use before the call. It comes back only in the row where no
        // well fits; elsewhere a new gap replaces it.
        const colour_spacing s = formatpalette_colorspacing(100 + r.avail, 100, r.colours, r.mapped, 9);
        EXPECT_EQ(s.fits, r.fits) << r.avail;
        EXPECT_EQ(s.visible, r.visible) << r.avail << " " << r.colours;
        EXPECT_EQ(s.spacing, r.spacing) << r.avail << " " << r.colours;
    }
}

TEST(FormatPaletteGeometry, FontGroupsStackFromTheRightAndNarrowingHidesTheNameFirst) {
    EXPECT_EQ(formatpalette_fontplaces(400, 0).fontleft, 400 - 29) << "no font attributes: no font controls";
    const long all = kHasFontName | kHasFontSize | kHasFontFace | kHasJustification;
    const font_places p = formatpalette_fontplaces(400, all);
    // Each group starts a fixed width left of the one after it: 306 - 50 = 256 for the face, 256 -
    // 50 = 206 for the size, 206 - 120 = 86 for the name. fontleft is the x of the leftmost group.
    EXPECT_EQ(p.justify, 306);
    EXPECT_EQ(p.face, 256);
    EXPECT_EQ(p.size, 206);
    EXPECT_EQ(p.name, 86);
    EXPECT_EQ(p.fontleft, 86);
    // A group shows while its x is right of the colour area's left edge.
    const long colorleft = formatpalette_colorleft(false, true);
    EXPECT_EQ(colorleft, 150);
    struct row {
        double width;
        bool name, size, face, justify;
    };
    for (const row &r : {row{500, true, true, true, true}, row{400, false, true, true, true},
                         row{320, false, false, true, true}, row{280, false, false, false, true},
                         row{240, false, false, false, false}}) {
        // Positions shift one for one with the width. At 320 they are 80 less than at 400: size
        // 126 falls left of 150 and hides, face 176 stays. At 280 the face is at 136 and goes too,
        // and at 240 even justify, at 146, is gone.
        const font_places q = formatpalette_fontplaces(r.width, all);
        EXPECT_EQ(q.name > colorleft, r.name) << r.width;
        EXPECT_EQ(q.size > colorleft, r.size) << r.width;
        EXPECT_EQ(q.face > colorleft, r.face) << r.width;
        EXPECT_EQ(q.justify > colorleft, r.justify) << r.width;
    }
    EXPECT_EQ(formatpalette_colorleft(true, false), 40);
}

// --- Texts and toggles -----------------------------------------------------------------------

TEST(FormatPaletteTexts, SizesStylesAndFaces) {
    EXPECT_EQ(formatpalette_sizetext(12), "12  \xE2\x96\xBE");
    EXPECT_EQ(formatpalette_sizetext(10.5), "10.5  \xE2\x96\xBE");
    // Sizes a document may bring that no long holds are written as numbers,
    // not as what a cast to long makes of them.
    struct size_row {
        double size;
        const char *text;
    };
    for (const size_row &r : {size_row{0, "0"}, size_row{-4, "-4"}, size_row{1e300, "1e+300"},
                              size_row{-1e300, "-1e+300"}, size_row{HUGE_VAL, "inf"}, size_row{-HUGE_VAL, "-inf"}})
        EXPECT_EQ(formatpalette_sizetext(r.size), std::string(r.text) + "  \xE2\x96\xBE") << r.size;
    // Searched for and not compared whole, because the printed form of a NaN may carry a sign.
    EXPECT_NE(formatpalette_sizetext(std::nan("")).find("nan"), std::string::npos);
    EXPECT_EQ(formatpalette_styletext(S(""), false, true), "no style");
    EXPECT_EQ(formatpalette_styletext(S("gone"), false, true), "gone (missing)");
    // For a style that exists the last flag decides: false adds a mark behind the name, true
    // leaves the name bare. The missing style above gets its own ending instead.
    EXPECT_EQ(formatpalette_styletext(S("mine"), true, false), "mine\xEF\xBC\x8B");
    EXPECT_EQ(formatpalette_styletext(S("mine"), true, true), "mine");
    struct row {
        long face;
        double x;
        long result;
    };
    // The face is a set of bits and x picks the one to flip: below 20 it is bit 1, from 20 on bit
    // 2. So 3 at 5 gives 2, 3 at 25 gives 1, and 1 at exactly 20 gives 3.
    for (const row &r : {row{2, 5, 3}, row{3, 5, 2}, row{0, 5, 1}, row{0, 25, 2}, row{3, 25, 1}, row{1, 20, 3}})
        EXPECT_EQ(formatpalette_toggleface(r.face, r.x), r.result) << r.face << " at " << r.x;
}

// --- The rect bar and the stripes ------------------------------------------------------------

TEST(RectBar, RectsMoveKeepTheirStateAndNewOnesStartClear) {
    rect_set rects;
    ASSERT_TRUE(rects.add(S("a"), 0, 10, 1));
    ASSERT_TRUE(rects.add(S("b"), 10, 20, 2));
    ASSERT_TRUE(rects.add(S("c"), 20, 30, 1));
    // An existing name with state -1 moves and keeps its state.
    ASSERT_TRUE(rects.add(S("b"), 40, 50, -1));
    EXPECT_EQ(rects.count, 3);
    // b keeps index 1 although it now lies to the right of c: the order is that of adding, not of
    // position.
    EXPECT_EQ(rects.starts[1], 40);
    EXPECT_EQ(rects.states[1], 2);
    // Removal shifts the later rects; a rect added after it with -1 shows no
    // state left behind in its slot.
    ASSERT_TRUE(rects.remove(S("a")));
    EXPECT_EQ(rects.count, 2);
    EXPECT_EQ(rects.names[0], S("b"));
    EXPECT_EQ(rects.names[1], S("c"));
    ASSERT_TRUE(rects.add(S("d"), 60, 70, -1));
    // With two rects left, d takes slot 2, where c stood with state 1 before the removal shifted
    // it down. A 0 here shows that the old state was cleared.
    EXPECT_EQ(rects.states[2], 0);
    EXPECT_FALSE(rects.remove(S("nobody")));
    // The 50th rect is refused.
    rect_set full;
    // Fills the set to its limit of 49, under the names r0 to r48.
    for (int i = 0; i < 49; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "r%d", i);
        ASSERT_TRUE(full.add(S(name), i, i + 1, 1));
    }
    EXPECT_FALSE(full.add(S("one too many"), 0, 1, 1));
    // The name has to be looked up before the limit is tested, or a full set could no longer move
    // its own rects.
    EXPECT_TRUE(full.add(S("r3"), 5, 6, -1)) << "moving one still works";
    EXPECT_EQ(full.count, 49);
}

TEST(RectBar, HitsAreStrictlyInsideAndAnExpandedRectKeepsThePointer) {
    rect_set rects;
    rects.add(S("a"), 10, 20, 1);
    rects.add(S("b"), 30, 40, 0);
    struct row {
        double x, y;
        bool expand;
        long mouseover, hit;
    };
    const row rows[] = {
        {15, 2, true, -1, 0},  {10, 2, true, -1, -1}, {20, 2, true, -1, -1}, {35, 2, false, -1, 1},
        {15, 9, true, -1, -1},  // below the strip: not entered
        {15, 9, true, 0, 0},    // but the rect already under the pointer keeps it
        {15, 9, false, -1, 0},
    };
    // The 5 is the height of the strip through which an expanding rect is entered: y = 2 is within
    // it, y = 9 is below. A rect that does not expand, or is already under the pointer, accepts 9
    // as well. In mouseover and in the result, -1 means no rect.
    for (const row &r : rows)
        EXPECT_EQ(rects.hit(r.x, r.y, r.expand, 5, r.mouseover), r.hit) << r.x << "," << r.y;
    EXPECT_EQ(rect_set::toggled(2), 0);
    // Toggling twice does not bring the 2 back: it goes to 0 and from there to 1.
    EXPECT_EQ(rect_set::toggled(rect_set::toggled(2)), 1);
}

TEST(Stripes, StartEveryThreeThicknesses) {
    // The step is 3 * 7 = 21; the next start would be 105, beyond the width.
    EXPECT_EQ(qor::editor::stripey_line_starts(100, 7), (std::vector<double>{0, 21, 42, 63, 84}));
    // Thicknesses a user may type: none, none that is a number, and so thin
    // or the box so wide that the stripes would run to billions (the paint
    // ran out of memory).
    struct row {
        double width, thickness;
        size_t lines;
    };
    // A step is at least 1, so a thickness of 0.2, with a step of 0.6, gives 100 lines on 100
    // pixels. The width counts up to a million: 1000000 / 15 rounds up to 66667. An infinite
    // thickness leaves only the line at 0, and a width that is no number leaves none.
    const row rows[] = {{100, 0, 0},     {100, -3, 0},         {100, NAN, 0},      {100, 1e-9, 100},
                        {100, 0.2, 100}, {1e300, 5, 66667},    {100, INFINITY, 1}, {NAN, 5, 0}};
    for (const row &r : rows)
        EXPECT_EQ(qor::editor::stripey_line_starts(r.width, r.thickness).size(), r.lines)
            << r.width << " " << r.thickness;
}

TEST(DeletableItem, TheMarkOfA200By22Row) {
    const delete_mark m = delete_mark_of(200, 22);
    // c is a third of the row's height in whole pixels, 22 / 3 = 7, and the side of the mark. Its
    // right edge keeps the same distance from the row's end: 200 - 7 = 193, and 193 - 7 = 186.
    EXPECT_EQ(m.c, 7);
    EXPECT_EQ(m.x0, 186);
    EXPECT_EQ(m.x1, 193);
    EXPECT_EQ(m.y0, 7);
    EXPECT_EQ(m.y1, 14);
    // The area that takes a click is 3 pixels larger than the mark on each side, with the far
    // edges left out: x from 183 up to but not including 196, y from 4 up to but not including 17.
    EXPECT_TRUE(m.hit(183, 4));
    EXPECT_TRUE(m.hit(195, 16));
    EXPECT_FALSE(m.hit(182, 10));
    EXPECT_FALSE(m.hit(196, 10));
    EXPECT_FALSE(m.hit(190, 3));
    EXPECT_FALSE(m.hit(190, 17));
}

// --- The colour list -------------------------------------------------------------------------

struct t_painted {
    // The header has to come first, since a pointer to the record is used as an object pointer.
    object ob;
    // One block of four doubles per colour; the attribute offsets are computed from this layout.
    double colours[150][4];
    double width;
};

// A class with 150 colour attributes and one that is no colour.
qorclass *painted_class() {
    // Both tests that use the class call this function, so it is built and registered once and
    // then reused.
    static qorclass *c = [] {
        qorclass *k = class_new("fpal.painted", nullptr, nullptr, sizeof(t_painted), nullptr, 0);
        for (int i = 0; i < 150; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "colour%03d", i);
            // Colour i starts i * 4 doubles into the block: colour002 lies 2 * 4 * 8 = 64 bytes
            // after colour000.
            class_addattr(k, attr_offset_array_new(name, S("float64"), 4, 0, nullptr, nullptr, 0,
                                                   static_cast<long>(offsetof(t_painted, colours) + i * 4 * sizeof(double))));
            // Marks the attribute as a colour. The width attribute below gets no such style and
            // has to stay out of the list.
            class_attr_addattr_parse(k, name, "style", S("symbol"), 0, "rgba");
        }
        class_addattr(k, attr_offset_new("width", S("float64"), 0, nullptr, nullptr, offsetof(t_painted, width)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

TEST(FormatPaletteColours, OnlyColourAttributesAndAtMostAHundredOfAKind) {
    auto *o = static_cast<object *>(object_alloc(painted_class()));
    t_objectlist *targets = objectlist_new(1, &o);
    const palette_colours list = formatpalette_getcolors(targets);
    // An ASSERT and not an EXPECT, because front() and back() below need a list that is not empty.
    ASSERT_EQ(list.names.size(), 100u) << "the first hundred, no more";
    EXPECT_EQ(list.names.front(), S("colour000"));
    EXPECT_EQ(list.names.back(), S("colour099"));
    EXPECT_EQ(list.mappedcount, 0) << "one kind alone: no separator";
    EXPECT_FALSE(list.stylemode);
    // Freeing the list does not free its object, which gets a call of its own; the list goes first
    // because it refers to the object.
    object_free(targets);
    object_free(o);
    EXPECT_TRUE(formatpalette_getcolors(nullptr).names.empty());
}

// --- Menus -----------------------------------------------------------------------------------

const palette_menu_row *row_of(const palette_menu &m, long id) {
    // Separators are passed over, so an id on one of them cannot be taken for an item. The result
    // points into m and must not outlive it; null means that there is no such row.
    for (const palette_menu_row &r : m)
        if (r.kind != palette_menu_row::separator && r.id == id) return &r;
    return nullptr;
}

TEST(FormatPaletteMenus, TheStyleMenuFollowsTheTargetsStyle) {
    struct expect {
        long id;
        const char *text;
        bool disabled;
    };
    struct row {
        const char *what;
        style_menu_facts facts;
        std::vector<expect> items;
    };
    style_menu_facts none;
    none.name = S("");
    none.define = true;
    style_menu_facts factory_changed;
    factory_changed.name = S("slate");
    factory_changed.factory = true;
    factory_changed.found = true;
    // A changed colour shows as allinherited being false, and that enables Revert. Redefine,
    // Rename and Copy stay disabled for this factory style all the same.
    factory_changed.allinherited = false;
    factory_changed.define = true;
    style_menu_facts mine;
    mine.name = S("mine");
    mine.found = true;
    // Nothing differs from the style, so Revert and Redefine have nothing to act on and are
    // disabled. Rename and Copy depend on the style being the patcher's own and are enabled.
    mine.allinherited = true;
    mine.define = true;
    const row rows[] = {
        {"no style",
         none,
         {{1, "Define New Style", false},
          {2, "Redefine", true},
          {3, "Revert", true},
          {4, "Rename", true},
          {5, "Clear Style", true},
          {6, "Copy to Library", true}}},
        {"a factory style with a colour changed",
         factory_changed,
         {{2, "Redefine", true}, {3, "Revert to slate", false}, {4, "Rename", true}, {6, "Copy to Library", true}}},
        {"a patcher style of its own, unchanged",
         mine,
         {{2, "Redefine", true}, {3, "Revert", true}, {4, "Rename", false}, {6, "Copy mine to Library", false}}},
    };
    for (const row &r : rows) {
        const palette_menu m = formatpalette_stylemenu_rows(r.facts, false);
        for (const expect &e : r.items) {
            const palette_menu_row *item = row_of(m, e.id);
            ASSERT_NE(item, nullptr) << r.what << " " << e.id;
            EXPECT_EQ(item->text, e.text) << r.what;
            EXPECT_EQ(item->disabled, e.disabled) << r.what << ": " << e.text;
        }
    }
    // Only define differs from the style above, so the disabled first item comes from that flag
    // alone.
    style_menu_facts refused = mine;
    refused.define = false;
    // The menu is a temporary that lives to the end of this statement, which is long enough for
    // the pointer from row_of.
    EXPECT_TRUE(row_of(formatpalette_stylemenu_rows(refused, false), 1)->disabled);
}

TEST(FormatPaletteMenus, LibraryPatcherFactoryAndGreenroomSections) {
    style_menu_facts f;
    f.name = S("b");
    f.found = true;
    f.define = true;
    // Ids tell section and position: patcher styles count from 9, factory styles from 1000,
    // greenroom styles from 2000 and library styles from 3000. So 10 is the second patcher style,
    // b, and 1001 the second factory style, f2.
    f.local = {{S("a"), "a"}, {S("b"), "b (based on a)"}};
    f.factories = {S("f1"), S("f2")};
    f.greenroom = {S("g1")};
    const palette_menu plain = formatpalette_stylemenu_rows(f, false);
    EXPECT_NE(row_of(plain, 7), nullptr) << "no library styles: a disabled Library item";
    EXPECT_TRUE(row_of(plain, 7)->disabled);
    EXPECT_NE(row_of(plain, 8), nullptr) << "Remove Unused Styles with patcher styles";
    ASSERT_NE(row_of(plain, 10), nullptr);
    EXPECT_EQ(row_of(plain, 10)->kind, palette_menu_row::deletable);
    // b is checked because it is also the name in the facts, the style the targets have now.
    EXPECT_TRUE(row_of(plain, 10)->checked);
    // The data carries the plain style name, while the label may say more, as in "b (based on a)".
    EXPECT_EQ(row_of(plain, 10)->data, S("b"));
    EXPECT_EQ(row_of(plain, 1001)->text, "f2");
    EXPECT_EQ(row_of(plain, 2000), nullptr) << "greenroom styles only with the option key";
    const palette_menu option = formatpalette_stylemenu_rows(f, true);
    ASSERT_NE(row_of(option, 2000), nullptr);
    EXPECT_EQ(row_of(option, 9000)->text, "Factory Greenroom Styles");
    // One library style is enough to replace the disabled placeholder with id 7 by real rows.
    f.library = {{S("lib"), "lib"}};
    const palette_menu library = formatpalette_stylemenu_rows(f, false);
    EXPECT_EQ(row_of(library, 7), nullptr);
    ASSERT_NE(row_of(library, 3000), nullptr);
    EXPECT_EQ(row_of(library, 3000)->kind, palette_menu_row::deletable);
}

struct t_fonted {
    object ob;
    symbol *fontname;
};

TEST(FormatPaletteMenus, FontNamesRecentFavouritesAndAddingTheCurrentOne) {
    static qorclass *c = [] {
        qorclass *k = class_new("fpal.fonted", nullptr, nullptr, sizeof(t_fonted), nullptr, 0);
        class_addattr(k, attr_offset_new("fontname", S("symbol"), 0, nullptr, nullptr, offsetof(t_fonted, fontname)));
        class_register(S("nobox"), k);
        return k;
    }();
    auto *o = static_cast<t_fonted *>(object_alloc(c));
    o->fontname = S("Beta");
    object *one = &o->ob;
    t_objectlist *targets = objectlist_new(1, &one);
    // The recent fonts go in as Gamma, Beta, and Beta comes out at 2, the first recent id.
    // Favourites count from 1000, and 2000 is the row that offers to add the target's current
    // font.
    palette_menu m = formatpalette_fontnamemenu(targets, {S("Gamma"), S("Beta")}, {});
    ASSERT_NE(row_of(m, 2), nullptr);
    EXPECT_EQ(row_of(m, 2)->text, "Beta") << "recent fonts sorted";
    EXPECT_TRUE(row_of(m, 2)->checked);
    EXPECT_EQ(row_of(m, 2000)->text, "Add Beta to Favorites");
    m = formatpalette_fontnamemenu(targets, {}, {S("Beta")});
    EXPECT_EQ(row_of(m, 1000)->text, "Beta");
    EXPECT_EQ(row_of(m, 2000), nullptr) << "a favourite is not offered again";
    object_free(targets);
    object_free(one);
}

TEST(FormatPaletteMenus, ANewStyleNeedsOneTargetOrAStyleRecord) {
    auto *a = static_cast<object *>(object_alloc(painted_class()));
    auto *b = static_cast<object *>(object_alloc(painted_class()));
    object *both[2] = {a, b};
    t_objectlist *one = objectlist_new(1, both);
    t_objectlist *two = objectlist_new(2, both);
    EXPECT_TRUE(formatpalette_definestyle_enable(one));
    EXPECT_FALSE(formatpalette_definestyle_enable(two)) << "neither has a style record";
    EXPECT_FALSE(formatpalette_definestyle_enable(nullptr));
    // What counts here is the kinds of the targets, not their number.
    EXPECT_FALSE(formatpalette_ismultiselection(two)) << "two of one class";
    object_free(one);
    object_free(two);
    object_free(a);
    object_free(b);
}

// --- The write road --------------------------------------------------------------------------

TEST(FormatPaletteWriting, EachChangeIsOneStepAndAWellDragKeepsOneOpen) {
    qor::test::install_patcher_standins();
    object *patcher = qor::test::make_patcher();
    ASSERT_NE(patcher, nullptr);
    t_jbox *a = qor::test::make_newobj(patcher, "pt.pass 1", 0, 0);
    t_jbox *b = qor::test::make_newobj(patcher, "pt.pass 2", 0, 40);
    ASSERT_TRUE(a && b);
    object *boxes[2] = {&a->b_ob, &b->b_ob};
    t_objectlist *targets = objectlist_new(2, boxes);
    object *controller = formatpalette_controller(targets, nullptr, false);
    // The controller found from the targets must be the patcher's own, or the undo calls below
    // would look at another history.
    ASSERT_EQ(controller, jpatcher_get_controller(patcher));
    // Kept so that the last undo can be compared with the real starting size and not with an
    // assumed default.
    const double before = object_attr_getfloat(a, S("fontsize"));

    atom size;
    atom_setfloat(&size, 20);
    // The fourth argument is what differs in the drag below. With false the call opens and closes
    // a transaction of its own, so both boxes change in one step.
    formatpalette_setvalue(targets, nullptr, false, false, S("fontsize"), false, 1, &size);
    EXPECT_EQ(object_attr_getfloat(a, S("fontsize")), 20);
    EXPECT_EQ(object_attr_getfloat(b, S("fontsize")), 20);
    // A transaction left open here would draw the drag's changes into the same step.
    EXPECT_EQ(jpatchercontroller_insidetransaction(controller), 0);
    ASSERT_TRUE(jpatchercontroller_canundo(controller));
    EXPECT_STREQ(jpatchercontroller_topundoname(controller), "Change Attribute");

    // A drag: the well's transaction stays open over every step.
    ASSERT_EQ(jpatchercontroller_begintransaction_localized(controller, S("attrchange")), 0);
    // With true each call writes into the transaction that the caller opened and leaves it open
    // for the next value.
    for (double v : {21.0, 22.0, 23.0}) {
        atom_setfloat(&size, v);
        formatpalette_setvalue(targets, nullptr, false, true, S("fontsize"), false, 1, &size);
    }
    EXPECT_NE(jpatchercontroller_insidetransaction(controller), 0);
    // Whoever opened the transaction closes it; only then do the three writes stand as one
    // finished step.
    jpatchercontroller_endtransaction(controller);
    EXPECT_EQ(object_attr_getfloat(b, S("fontsize")), 23);
    // One undo goes from 23 straight to 20, past 22 and 21. The second takes back the single write
    // of 20 and arrives at the size from before.
    ASSERT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_EQ(object_attr_getfloat(b, S("fontsize")), 20) << "the whole drag is one step";
    ASSERT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_EQ(object_attr_getfloat(b, S("fontsize")), before);
    object_free(targets);
    object_free(patcher);
}

}  // namespace
