// The format palette in a patcher window's bar on an Xvfb of the test's own:
// which targets it follows and when it rebuilds, the undo steps its controls
// make, the inheritance marks, the style renamer, and pictures of the bar at
// three window widths.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "editor/colours/format_palette_object.h"
#include "qor/qor.h"
#include "qor/qor_colors.h"
#include "qor/qor_controller.h"
#include "qor/qor_dialogs.h"
#include "qor/qor_styles.h"
#include "image_view.h"
#include "probe_objects.h"
#include "bound_services.h"
#include "test_support.h"
#include "editor_display.h"
#include "display_session.h"
#include "typed_keys.h"
#include "window_manager.h"

namespace {

using qor::editor::colours::t_formatpalette;

// gensym interns its string, so equal text gives the same pointer. The comparisons with == below,
// such as the one in well_named, rely on that.
symbol *S(const char *s) { return gensym(s); }

using qor::test::bound;
// The palette's functions are reached by name through bound, with the function type written out by
// hand. A change of a signature in the palette has to be repeated in these wrappers, because the
// name is just a string to the compiler.
t_formatpalette *palette_of(object *view) { return bound<t_formatpalette *(*)(object *)>("formatpalette_ofview")(view); }
void choose_style(t_formatpalette *x, long id) { bound<void (*)(t_formatpalette *, long)>("formatpalette_stylemenu_choose")(x, id); }
void choose_size(t_formatpalette *x, long id) { bound<void (*)(t_formatpalette *, long)>("formatpalette_fontsizemenu_choose")(x, id); }
void open_renamer(t_formatpalette *x, bool rename) { bound<void (*)(t_formatpalette *, bool)>("formatpalette_openrenamer")(x, rename); }
// With library false the name is taken as a style of the patcher, which is how the deletion test
// calls it.
void remove_style(t_formatpalette *x, symbol *name, bool library) {
    bound<void (*)(t_formatpalette *, symbol *, bool)>("formatpalette_removestyle")(x, name, library);
}
// The flag hangs on a symbol's binding and not on a palette, so its value outlives one test's
// window. It is returned by reference so that the tests can write it as well as read it, and
// shown_patcher::palette puts it back to 0.
char &show_patcher_style() { return *static_cast<char *>(S("formatpalette_showpatcherstyle")->binding); }

// Runs the posted work first, then the application's pumps for the given milliseconds. Much of
// what the palette does happens from the main loop, so a test has to call this between a change
// and the check of its effect.
void serve(double ms = 40) {
    qor::test::serve_posts();
    qorapplication_pumps_run(ms);
}
void serve_for(int ms) {
    // The division drops the remainder: 50 ms gives two rounds of 20, and anything below 20 gives
    // none at all.
    for (int i = 0; i < ms / 20; ++i) serve(20);
}

// A patcher of object and comment boxes in a window of its own, with one
// cord between the first two boxes.
struct shown_patcher {
    // Owned by this struct and freed in the destructor. The view and the boxes belong to the
    // patcher, so these pointers are not to be used after it is gone.
    object *patcher = nullptr;
    object *view = nullptr;
    // In the patcher's own order, which the tests take to be that of the JSON: index 2 is the
    // comment, and 0, 1 and 3 are object boxes.
    std::vector<object *> boxes;

    // Loads the patcher, unlocks it, shows it and collects its boxes. If the load fails, patcher
    // and view stay null and boxes stays empty. palette() then returns null, and the ASSERT that
    // follows it in the tests ends the test.
    explicit shown_patcher(int width = 640) {
        // The raw string is closed around the width and opened again, so the default gives a rect
        // of [40, 40, 640, 360].
        const std::string json = R"({"patcher": {"rect": [40, 40, )" + std::to_string(width) + R"(, 360], "boxes": [
            {"box": {"id": "obj-1", "qorclass": "newobj", "text": "+ 1", "patching_rect": [20, 60, 60, 22]}},
            {"box": {"id": "obj-2", "qorclass": "newobj", "text": "+ 2", "patching_rect": [20, 120, 60, 22]}},
            {"box": {"id": "obj-3", "qorclass": "comment", "text": "a comment", "patching_rect": [160, 60, 100, 22]}},
            {"box": {"id": "obj-4", "qorclass": "newobj", "text": "print p", "patching_rect": [160, 120, 60, 22]}}],
            "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-4", 0]}}]}})";
        t_dictionary *d = dictionary_fromjson(json.c_str());
        patcher = jpatcher_load_fromdictionary("palette.qorpat", 0, d, 0, nullptr);
        // Released before the null check, so that a failed load does not leak the dictionary.
        object_free(d);
        if (!patcher) return;
        object_attr_setlong(patcher, S("locked"), 0);
        // The window is brought up before its first view is asked for.
        object_method(patcher, S("vis"));
        view = jpatcher_get_firstview(patcher);
        for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            boxes.push_back(b);
        // Gives the new window time to appear and settle before a test selects boxes or points at
        // the screen.
        serve_for(200);
    }
    // Runs as well when a failed ASSERT leaves the test early. The serving afterwards lets the
    // work that closing the window has posted finish before the next test starts.
    ~shown_patcher() {
        if (patcher) object_free(patcher);
        serve_for(100);
    }
    // Takes indexes into boxes and replaces the whole selection with them, in the order given. An
    // empty list sets zero atoms, which clears the selection and leaves the patcher as the
    // palette's target. The indexes are not range checked.
    void select(std::vector<int> which) {
        std::vector<atom> a(which.size());
        for (size_t i = 0; i < which.size(); ++i) atom_setobj(&a[i], boxes[static_cast<size_t>(which[i])]);
        object_attr_setvalueof(view, S("selectedboxes"), static_cast<long>(a.size()), a.data());
        serve();
    }
    // The palette view the window shows, or null.
    object *shownpalette() const { return bound<object *(*)(object *)>("formatpalette_shownview")(view); }
    // Shows the palette through the view's command, as the Format menu does.
    t_formatpalette *palette() {
        if (!view) return nullptr;
        // A palette that is already up is kept, so a repeated call sends no second command.
        if (!shownpalette()) {
            atom name, rv;
            atom_setsym(&name, S("formatpalette"));
            atom_setlong(&rv, 0);
            object_method_typed(view, S("command"), 1, &name, &rv);
        }
        serve_for(300);
        t_formatpalette *x = palette_of(shownpalette());
        // An earlier test may have left the patcher-level format on. Switching it off and
        // refreshing gives each test the same start, in which an empty selection shows no colour
        // wells.
        if (x && show_patcher_style()) {
            show_patcher_style() = 0;
            bound<void (*)(t_formatpalette *)>("formatpalette_refresh")(x);
        }
        return x;
    }
    object *controller() const { return jpatcher_get_controller(patcher); }
};

// The object a box of the palette holds (the box itself for a user-interface box).
object *object_in(object *box) {
    // A null box comes back as null, so the ASSERT after a call catches a missing part of the bar.
    object *inner = box ? jbox_get_object(box) : nullptr;
    return inner ? inner : box;
}

long well_count(t_formatpalette *x) { return static_cast<long>(x->coloreditors->size()); }

// colornames and coloreditors run in parallel, so the index of a name is also the index of its
// well. Null means that the current targets do not offer that colour, which several tests use to
// try a second name.
object *well_named(t_formatpalette *x, const char *name) {
    for (size_t i = 0; i < x->colornames->size(); ++i)
        if ((*x->colornames)[i] == S(name)) return (*x->coloreditors)[i].box;
    return nullptr;
}

// The steps made since the step that was on top (undone to count them).
long undo_steps(object *controller, t_atom_long since) {
    // Counting is destructive, because each step is undone. With serial 7 on top before and two
    // steps made since, the loop undoes both, meets 7 and returns 2. It also stops on an empty
    // undo stack or after 100 steps. Checks on the changed values have to come before this call.
    long n = 0;
    while (jpatchercontroller_canundo(controller) && jpatchercontroller_topserialnumber(controller) != since &&
           n < 100) {
        jpatchercontroller_undo(controller);
        ++n;
    }
    return n;
}

class FormatPaletteWindow : public ::testing::Test {
protected:
    // An empty display name means that no X server could be had. The test is then skipped and not
    // failed, since nothing in it could be shown.
    void SetUp() override {
        if (qor::test::editor_display().name().empty()) GTEST_SKIP() << "no Xvfb";
    }
};

// --- Targets --------------------------------------------------------------------------------

TEST_F(FormatPaletteWindow, FollowsTheSelectionAndRebuildsOnlyForANewOne) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->closebox, nullptr);
    ASSERT_NE(x->patcherstylebutton, nullptr);

    // select() serves the main loop before it returns, so the palette has followed the selection
    // when the checks run.
    p.select({0, 1});
    ASSERT_NE(x->targets, nullptr);
    EXPECT_EQ(objectlist_count(x->targets), 2);
    EXPECT_EQ(x->patchertarget, 0);
    EXPECT_GT(well_count(x), 0) << "object boxes offer colours";
    EXPECT_NE(x->fontnamelabel, nullptr);
    EXPECT_NE(x->fontsizelabel, nullptr);
    // The rebuild counter is compared with this base and not with a fixed number, because opening
    // the palette and the selections before it have already added to it.
    const long built = x->rebuilds;
    p.select({0, 1});
    EXPECT_EQ(x->rebuilds, built) << "the same boxes again rebuild nothing";
    p.select({0});
    EXPECT_EQ(x->rebuilds, built + 1);

    // Nothing selected, patcher-level format off: only the two buttons.
    p.select({});
    // With no boxes selected the patcher itself is the target even while its format is hidden, so
    // patchertarget is 1 both before and after the button is pressed.
    EXPECT_EQ(x->patchertarget, 1);
    EXPECT_EQ(well_count(x), 0);
    EXPECT_EQ(x->fontnamelabel, nullptr);
    EXPECT_NE(x->closebox, nullptr);
    EXPECT_FALSE(jbox_get_hidden(reinterpret_cast<t_jbox *>(x->patcherstylebutton)));
    // Its hover text comes and goes.
    object_method(x, S("boxmouseenter"), x->patcherstylebutton, x->paletteview);
    serve();
    object_method(x, S("boxmouseleave"), x->patcherstylebutton, x->paletteview);
    // The button turns it on: the patcher's colours and fonts.
    object_notify(x->patcherstylebutton, S("mousedown"), nullptr);
    serve();
    EXPECT_EQ(show_patcher_style(), 1);
    EXPECT_EQ(x->patchertarget, 1);
    // The list holds the patcher object itself here, where a box selection puts the boxes in it.
    EXPECT_EQ(objectlist_getfirst(x->targets), p.patcher);
    EXPECT_GT(well_count(x), 0);
    EXPECT_NE(well_named(x, "locked_bgcolor"), nullptr);
    EXPECT_NE(x->fontnamelabel, nullptr);
    // Boxes selected again hide the button.
    p.select({2});
    EXPECT_TRUE(jbox_get_hidden(reinterpret_cast<t_jbox *>(x->patcherstylebutton)));
}

// Paints the stripes into an image in memory and counts the red pixels. The highlight is set to
// pure red, so red in the picture can be told from the rest of the stripes.
TEST_F(FormatPaletteWindow, TheStripesDrawAHighlightOnlyWithAnArea) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0});
    object *stripes = object_in(x->stripes);
    ASSERT_NE(stripes, nullptr);
    atom red[4];
    atom_setfloat(red, 1);
    atom_setfloat(red + 1, 0);
    atom_setfloat(red + 2, 0);
    atom_setfloat(red + 3, 1);
    object_attr_setvalueof(stripes, S("hilitecolor"), 4, red);
    t_rect r{};
    // The rect of the box sets the size of the image, so the stripes are painted at the size they
    // have in the bar.
    jbox_get_rect_for_view(reinterpret_cast<t_jbox *>(x->stripes), nullptr, &r);
    // The largest highlight starts at 20, 2 and measures 30 by 10, so it reaches x 50 and y 12.
    // The image has to be larger than that for the last row to prove anything.
    ASSERT_GT(r.width, 60);
    ASSERT_GT(r.height, 12);
    struct row {
        double w, h;
        bool drawn;
    };
    // No width, no height and neither must each leave the image without red. The last row has both
    // and shows that the count can find a highlight at all.
    for (const row &c : {row{0, 10, false}, row{30, 0, false}, row{0, 0, false}, row{30, 10, true}}) {
        // A fresh surface for each row, so that red from one row cannot be counted in the next.
        t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, static_cast<long>(r.width),
                                                             static_cast<long>(r.height));
        t_jgraphics *g = jgraphics_create(surface);
        qor::test::image_view *v = qor::test::image_view_new(g);
        atom rect[4];
        for (int i = 0; i < 4; ++i) atom_setfloat(rect + i, std::vector<double>{20, 2, c.w, c.h}[static_cast<size_t>(i)]);
        object_attr_setvalueof(stripes, S("hiliterect"), 4, rect);
        object_method(stripes, S("paint"), &v->ob);
        // The drawing context is closed before the pixels are read. The surface outlives it and is
        // destroyed at the end of the row.
        jgraphics_destroy(g);
        long reds = 0;
        for (long py = 0; py < static_cast<long>(r.height); ++py)
            for (long px = 0; px < static_cast<long>(r.width); ++px) {
                t_jrgba got{};
                jgraphics_image_surface_get_pixel(surface, px, py, &got);
                // Limits in place of exact values, so that rounding or a softened edge does not
                // upset the count.
                if (got.red > 0.8 && got.green < 0.2 && got.blue < 0.2) ++reds;
            }
        EXPECT_EQ(reds > 0, c.drawn) << c.w << " x " << c.h << ": " << reds << " red pixels";
        object_free(&v->ob);
        jgraphics_surface_destroy(surface);
    }
}

// A rect's state picks one of the bar's eight colours; a state beyond them
// (given with "addrect" or by the state supplier) takes the last one.
TEST_F(FormatPaletteWindow, TheInheritanceBarPaintsAStateBeyondItsColoursInTheLastOne) {
    // The bar is painted off screen with two rects of known states, and one pixel from the middle
    // of each is read back.
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0});
    object *bar = object_in(x->inheritbar);
    ASSERT_NE(bar, nullptr);
    auto colour = [bar](const char *name, double r, double g, double b) {
        atom a[4];
        atom_setfloat(a, r);
        atom_setfloat(a + 1, g);
        atom_setfloat(a + 2, b);
        atom_setfloat(a + 3, 1);
        object_attr_setvalueof(bar, S(name), 4, a);
    };
    // The two colours under test are made pure green and pure blue, so a single channel tells
    // which one was painted.
    colour("color3", 0, 1, 0);
    colour("playcolor", 0, 0, 1);
    // Takes out the marks the palette made for the selected box, which could otherwise lie over
    // the test's own rects.
    object_method(bar, S("clear"));
    // The message takes four atoms in this order: name, start, end, state. The start and end are
    // positions along the bar.
    auto add = [bar](const char *name, double start, double end, long state) {
        atom a[4];
        atom_setsym(a, S(name));
        atom_setfloat(a + 1, start);
        atom_setfloat(a + 2, end);
        atom_setlong(a + 3, state);
        object_method_typed(bar, S("addrect"), 4, a, nullptr);
    };
    add("three", 10, 40, 3);
    // State 12 is past the eight colours, so it must be held to the last one and not index beyond
    // them.
    add("beyond", 50, 80, 12);
    // Wide enough for both rects, which end at 40 and 80. The pixels read at x 25 and 65 are their
    // midpoints, away from any edge.
    const long w = 100, h = 5;
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
    t_jgraphics *g = jgraphics_create(surface);
    qor::test::image_view *v = qor::test::image_view_new(g);
    object_method(bar, S("paint"), &v->ob);
    jgraphics_destroy(g);
    auto pixel = [surface](long px, long py) {
        t_jrgba got{};
        jgraphics_image_surface_get_pixel(surface, px, py, &got);
        return got;
    };
    EXPECT_GT(pixel(25, 2).green, 0.8) << "state 3: color3";
    EXPECT_GT(pixel(65, 2).blue, 0.8) << "state 12: the last colour";
    // Blue alone would also be high in a mixed colour, so the low green shows that color3 was not
    // used here.
    EXPECT_LT(pixel(65, 2).green, 0.2);
    object_free(&v->ob);
    jgraphics_surface_destroy(surface);
    object_method(bar, S("clear"));
}

// The view announces the drag's start and end. The palette must hold back while it runs and catch
// up once at the end, however many selections came between.
TEST_F(FormatPaletteWindow, ADragOfBoxesDefersTheRebuildToItsEnd) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0});
    const long built = x->rebuilds;
    object_notify(p.view, S("startdrag"), nullptr);
    // Two different selections, each of which would rebuild outside a drag, as the first test
    // shows.
    p.select({0, 1});
    p.select({1});
    EXPECT_EQ(x->rebuilds, built) << "no rebuild while the view drags";
    object_notify(p.view, S("enddrag"), nullptr);
    EXPECT_EQ(x->rebuilds, built + 1);
    // The single rebuild uses the selection as it stands at the end, box 1, and not the first one
    // seen during the drag.
    EXPECT_EQ(objectlist_getfirst(x->targets), p.boxes[1]);
}

TEST_F(FormatPaletteWindow, AFreedSelectedCordIsNotReadAgain) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    // The patcher has a single cord, from obj-1 to obj-4, so the first line is that one.
    object *cord = jpatcher_get_firstline(p.patcher);
    ASSERT_NE(cord, nullptr);
    atom a;
    atom_setobj(&a, cord);
    // Cords are selected through an attribute of their own, so select() cannot be used here.
    // serve() then lets the palette follow.
    object_attr_setvalueof(p.view, S("selectedlines"), 1, &a);
    serve();
    ASSERT_NE(x->targets, nullptr);
    EXPECT_EQ(objectlist_getfirst(x->targets), cord);
    EXPECT_NE(well_named(x, "patchlinecolor"), nullptr) << "a cord offers its colour";
    // The cord goes while still selected: the palette refreshes without
    // reading the (stale) selected cords and formats the patcher.
    object_free(cord);
    serve();
    EXPECT_EQ(x->patchertarget, 1);
    // The mark that a target was freed has been cleared again, so the refresh has taken place and
    // is not still waiting.
    EXPECT_EQ(x->targetfreed, 0);
}

// --- The write road -------------------------------------------------------------------------

TEST_F(FormatPaletteWindow, EachControlMakesOneUndoableStep) {
    // Walks through the kinds of control in turn and looks at the undo stack after each. The order
    // matters, because counting the drag's steps undoes the drag.
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0, 1});
    object *controller = p.controller();
    ASSERT_NE(controller, nullptr);
    // The background may be offered under either name, so the second is tried when the first is
    // not there.
    object *well = well_named(x, "bgcolor");
    if (!well) well = well_named(x, "bgfillcolor");
    ASSERT_NE(well, nullptr);

    // One choice: one "attrchange".
    t_jrgba red{1, 0, 0, 1};
    // A colour choice takes two steps: the well's attribute gets the colour, then the notification
    // tells the palette to write it to the targets.
    object_attr_setjrgba(well, S("color"), &red);
    object_notify(well, S("colorchange"), nullptr);
    ASSERT_TRUE(jpatchercontroller_canundo(controller));
    EXPECT_STREQ(jpatchercontroller_topundoname(controller), "Change Attribute");
    // Read after the single choice, so that choice stays outside the count of the drag's steps.
    const t_atom_long before_drag = jpatchercontroller_topserialnumber(controller);

    // A drag: begin, many steps, end: one step.
    object_notify(well, S("colorwell_begintransaction"), nullptr);
    for (double g = 0.1; g < 0.9; g += 0.1) {
        t_jrgba c{0, g, 0, 1};
        object_attr_setjrgba(well, S("color"), &c);
        object_notify(well, S("colorchange"), nullptr);
    }
    object_notify(well, S("colorwell_endtransaction"), nullptr);
    // The transaction has to be closed before the steps are counted, since an open one is not yet
    // a finished step on the stack.
    EXPECT_EQ(jpatchercontroller_insidetransaction(controller), 0);
    EXPECT_EQ(undo_steps(controller, before_drag), 1) << "the whole drag is one step";

    // A justification icon and a style choice.
    p.select({2});
    ASSERT_NE(x->justifybuttons[2], nullptr) << "a comment justifies its text";
    // The index of the button is also the value it writes: the third one gives the comment a
    // textjustification of 2.
    object_notify(x->justifybuttons[2], S("mousedown"), nullptr);
    EXPECT_EQ(object_attr_getlong(p.boxes[2], S("textjustification")), 2);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller), "Change Attribute");
    choose_style(x, 5);  // Clear Style
    ASSERT_TRUE(jpatchercontroller_canundo(controller));
    EXPECT_STREQ(jpatchercontroller_topundoname(controller), "Change Style");
}

TEST_F(FormatPaletteWindow, TheFaceTogglesAndTheSizeMenuWriteTheTargets) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0});
    object *box = p.boxes[0];
    object_attr_setlong(box, S("fontface"), 2);
    serve();
    ASSERT_NE(x->facebutton, nullptr);
    // With the pointer: the B, then the I of the face area.
    t_rect face{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(x->facebutton), &face);
    // The offset is counted from the left edge of the face area: 5 falls on the B and 30 on the I.
    // The point is turned from the palette's canvas into screen pixels because xdotool moves the
    // real pointer.
    auto click_face = [&](double dx) {
        long sx = 0, sy = 0;
        patcherview_canvas_to_screen(x->paletteview, face.x + dx, face.y + face.height / 2, &sx, &sy);
        std::system(("xdotool mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " click 1 >/dev/null 2>&1")
                        .c_str());
        // The click comes from another process by way of the X server, so the main loop has to run
        // before it reaches the button.
        serve_for(300);
    };
    click_face(5);
    EXPECT_EQ(object_attr_getlong(box, S("fontface")), 3) << "bold on italic";
    click_face(30);
    EXPECT_EQ(object_attr_getlong(box, S("fontface")), 1) << "italic off from bold italic";
    choose_size(x, 1);
    const double first = object_attr_getfloat(box, S("fontsize"));
    EXPECT_GT(first, 0);
    serve();  // the controls show their targets' changes from the main loop
    t_jrgba shown{};
    object_attr_getjrgba(x->boldlabel, S("textcolor"), &shown);
    t_jrgba on{}, off{};
    // Asks for the toolbar's current colours rather than writing them down here, so the check
    // holds under any colour settings.
    jcolor_getcolor(S("toolbar_enabled_on"), &on, &off);
    EXPECT_NEAR(shown.blue, on.blue, 1e-6) << "B lit while bold";
}

// --- Style inheritance ----------------------------------------------------------------------

TEST_F(FormatPaletteWindow, ClickingAMarkGivesTheValueBackToTheStyle) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0});
    object *box = p.boxes[0];
    // A style, then a value of the box's own.
    object *boxes[1] = {box};
    // The style is first made from the box and then given to it by name. Defining comes first so
    // that the name already stands for a style when the box takes it.
    style_define(1, boxes, S("palettetest"));
    object_attr_setsym(box, S("style"), S("palettetest"));
    serve();
    // Selecting the same box again would rebuild nothing. Clearing the selection in between makes
    // it a new one, so the palette is rebuilt with the style in place.
    p.select({});
    p.select({0});
    ASSERT_EQ(x->stylemode, 1);
    ASSERT_NE(x->stylelabel, nullptr);
    object *well = well_named(x, "bgfillcolor");
    if (!well) well = well_named(x, "bgcolor");
    ASSERT_NE(well, nullptr);
    // The name by which the style and the inheritance bar know this colour. It can differ from the
    // box's own attribute name, which is looked up again further down.
    symbol *name = object_attr_getsym(well, S("stylemapname"));
    t_jrgba green{0, 1, 0, 1};
    object_attr_setjrgba(well, S("color"), &green);
    object_notify(well, S("colorchange"), nullptr);
    // Starts at a value the check does not accept, so a bar that knows no such name fails the test
    // instead of passing by chance.
    t_atom_long state = -1;
    object_method(x->inheritbar, S("getvalue"), name, &state);
    EXPECT_EQ(state, 1) << "the value overrides its style";
    object *controller = p.controller();
    // Taken after the override was made, so the count at the end covers nothing but giving the
    // value back.
    const t_atom_long before = jpatchercontroller_topserialnumber(controller);
    // The mark clicked: the bar flips it and tells the palette.
    atom a[2];
    atom_setsym(a, name);
    atom_setlong(a + 1, 0);
    // These two calls stand in for the mouse: the state of the mark goes from 1 to 0, then the bar
    // reports which name was changed.
    object_method_typed(x->inheritbar, S("set"), 2, a, nullptr);
    object_notify(x->inheritbar, S("rectbar_modified"), name);
    // Null means that there is no separate attribute name, and the style's name is then used as it
    // is.
    symbol *own = object_attr_attrname_forstylemap(box, name);
    // Checked before the steps are counted, because undo_steps takes the change back.
    EXPECT_TRUE(object_attr_getinherited(box, own ? own : name));
    EXPECT_EQ(undo_steps(controller, before), 1) << "one step";
}

// The delete mark of the patcher style the target uses: the target lets the
// style go (one "stylechange" step), then the style leaves the patcher.
TEST_F(FormatPaletteWindow, DeletingTheTargetsOwnStyleClearsItFirst) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0});
    object *box = p.boxes[0];
    object *boxes[1] = {box};
    style_define(1, boxes, S("goingstyle"));
    object_attr_setsym(box, S("style"), S("goingstyle"));
    // Makes sure the style exists beforehand, since the lookup after the removal would otherwise
    // prove nothing.
    ASSERT_NE(style_lookup(box, S("goingstyle")), nullptr);
    remove_style(x, S("goingstyle"), false);
    // A box without a style may report null or an empty name, and both count as cleared.
    symbol *now = object_attr_getsym(box, S("style"));
    EXPECT_TRUE(!now || !*now->name);
    EXPECT_EQ(style_lookup(box, S("goingstyle")), nullptr);
    // The top of the undo stack is the box letting go of its style, so removing the style
    // afterwards has put no other step above it.
    EXPECT_STREQ(jpatchercontroller_topundoname(p.controller()), "Change Style");
}

// --- The renamer ----------------------------------------------------------------------------

TEST_F(FormatPaletteWindow, TheRenamerRenamesOnlyAChangedName) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0});
    object *box = p.boxes[0];
    // Define New Style, then Enter: the generated name stays.
    choose_style(x, 1);
    symbol *generated = object_attr_getsym(box, S("style"));
    ASSERT_TRUE(generated && *generated->name);
    ASSERT_NE(x->openrenamer, nullptr);
    using qor::editor::colours::t_renamer;
    // The palette keeps its renamer as a plain object pointer. The cast reaches the fields of the
    // struct, so the pointer must not be null when this is called.
    auto entry_of = [](object *renamer) { return reinterpret_cast<t_renamer *>(renamer)->nameentry; };
    object *entry = entry_of(x->openrenamer);
    ASSERT_NE(entry, nullptr);
    object_notify(entry, S("searchentry_enter"), nullptr);
    serve_for(100);
    // The palette's pointer is cleared once the popup has closed, which is how the tests tell an
    // open renamer from a finished one.
    EXPECT_EQ(x->openrenamer, nullptr);
    EXPECT_EQ(object_attr_getsym(box, S("style")), generated);

    // Typing a name and clicking elsewhere (the popup hides) renames.
    open_renamer(x, true);
    ASSERT_NE(x->openrenamer, nullptr);
    entry = entry_of(x->openrenamer);
    // Hands over the text as if typed. The rename itself comes when the popup is hidden or Enter
    // is pressed.
    object_notify(entry, S("searchtext"), S("renamedstyle"));
    object *view = reinterpret_cast<t_renamer *>(x->openrenamer)->renamerview;
    ASSERT_NE(view, nullptr);
    patcherview_set_visible(view, 0);
    serve_for(100);
    EXPECT_EQ(object_attr_getsym(box, S("style")), S("renamedstyle"));

    // The same name again: nothing renamed.
    open_renamer(x, true);
    entry = entry_of(x->openrenamer);
    object_notify(entry, S("searchtext"), S("renamedstyle"));
    object_notify(entry, S("searchentry_enter"), nullptr);
    serve_for(100);
    EXPECT_EQ(object_attr_getsym(box, S("style")), S("renamedstyle"));
}

// The renamer's popup comes up with its name selected and the keys: what the
// user types at once, on a real keyboard and under a window manager, is the
// new name, and Return renames.
TEST_F(FormatPaletteWindow, TheRenamerTakesTheKeysTypedAtOnce) {
    // The keys in this test come from xdotool, so without it the test is skipped.
    if (qor::test::command_output("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
    // Declared first, so the window manager outlives the patcher's window.
    qor::test::window_manager wm;
    // The application's loop keeps running while the test waits, because the callback serves it
    // between looks at the window manager.
    wm.wait_running(qor::test::editor_display().name(), [](int ms) { serve_for(ms); });
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0});
    object *box = p.boxes[0];
    object *boxes[1] = {box};
    style_define(1, boxes, S("keyedbefore"));
    object_attr_setsym(box, S("style"), S("keyedbefore"));
    // Keys go to the active window, so the patcher's window is made active before the popup opens
    // over it.
    qor::test::xdotool("windowactivate --sync " + qor::test::window_id(p.view));
    serve_for(200);
    open_renamer(x, true);
    ASSERT_NE(x->openrenamer, nullptr);
    // The popup grows in for 350 ms.
    serve_for(600);
    // There is no click and no clearing of the entry first. If the old name were not selected, the
    // typed letters would be added to it and the final check would fail.
    qor::test::xdotool("type --delay 30 keyedafter");
    qor::test::xdotool("key Return");
    serve_for(300);
    EXPECT_EQ(x->openrenamer, nullptr);
    EXPECT_EQ(object_attr_getsym(box, S("style")), S("keyedafter"));
}

// Each rename's patcher and view go once the popup has closed (the
// sanitizer's leak check counts them).
TEST_F(FormatPaletteWindow, AHundredRenamesLeaveNothingBehind) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    p.select({0});
    object *box = p.boxes[0];
    // style_define takes an array, so the single box is wrapped in one.
    object *boxes[1] = {box};
    style_define(1, boxes, S("rename0"));
    object_attr_setsym(box, S("style"), S("rename0"));
    for (int i = 1; i <= 100; ++i) {
        open_renamer(x, true);
        ASSERT_NE(x->openrenamer, nullptr);
        object *entry = reinterpret_cast<qor::editor::colours::t_renamer *>(x->openrenamer)->nameentry;
        object_notify(entry, S("searchtext"), S(("rename" + std::to_string(i)).c_str()));
        object_notify(entry, S("searchentry_enter"), nullptr);
        // A short round is enough for the popup to close, and the next pass opens a new renamer at
        // once. The longer serving after the loop lets the last ones go.
        serve(5);
    }
    serve_for(100);
    // Each pass renames what the one before it left, so rename100 at the end means that none of
    // the hundred was lost.
    EXPECT_EQ(object_attr_getsym(box, S("style")), S("rename100"));
}

// --- On screen ------------------------------------------------------------------------------

// The palette at three widths: every group; the font name gone; only the
// colours. The screen at each width is kept in artefacts/format_palette for
// people to look at.
TEST_F(FormatPaletteWindow, AtThreeWindowWidths) {
    shown_patcher p(900);
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    // A comment and an object box together, so that the bar has the justification buttons as well
    // as the fonts and colours.
    p.select({2, 0});
    object *wind = static_cast<object *>(object_method(p.view, S("getwind")));
    ASSERT_NE(wind, nullptr);
    t_rect r{};
    object_method(wind, S("getrect"), &r);
    struct width_case {
        double width;
        bool fontname, fontsize, justify;
    };
    // As the window narrows, the groups give way in order: at 420 the font name is gone, and at
    // 270 the size and justification are gone too.
    const width_case cases[] = {{900, true, true, true}, {420, false, true, true}, {270, false, false, false}};
    auto shown = [](object *b) { return b && !jbox_get_hidden(reinterpret_cast<t_jbox *>(b)); };
    for (const width_case &c : cases) {
        // The rest of the rect stays as the window reported it, so just the width changes from
        // case to case.
        r.width = c.width;
        object_method(wind, S("setrect"), &r);
        serve_for(500);
        EXPECT_EQ(shown(x->fontnamelabel), c.fontname) << c.width;
        EXPECT_EQ(shown(x->fontsizelabel), c.fontsize) << c.width;
        EXPECT_EQ(shown(x->justifybuttons[0]), c.justify) << c.width;
        t_rect shownrect{};
        patcherview_get_rect(x->paletteview, &shownrect);
        // Even at 270 at least one colour must be left. The message gives the space the colours
        // had, to help when it fails.
        EXPECT_GT(x->visiblecount, 0) << c.width << ": palette " << shownrect.width << ", colours from "
                                      << x->colorleft << " to " << x->fontleft;
        const std::string file = qor::test::artefact_folder("format_palette") + "/palette_" +
                                 std::to_string(static_cast<int>(c.width)) + ".png";
        // A picture from an earlier run is removed first, so the check that the file exists speaks
        // for this run.
        std::filesystem::remove(file);
        std::system(("import -window root " + file + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
}

// The greenroom styles show in the style menu only when it is opened with the
// option (Alt) key held: a greenroom style file is read as the start-up reads
// the "greenroom" folder of the factory styles, into the hidden factory
// table; then the style label is clicked with the real pointer, with and
// without Alt, and the menu's last choosable row (Up, Return) taken.
TEST_F(FormatPaletteWindow, GreenroomStylesShowOnlyInAMenuOpenedWithTheOptionKey) {
    t_path folder = 0;
    char leaf[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(QOR_TEST_SOURCE_DIR "/data/styles/greenroom", &folder, leaf), 0);
    t_dictionary *d = nullptr;
    ASSERT_EQ(dictionary_read("greenroom_look.qorstyle", folder, &d), 0);
    object *greenroom = style_fromdictionary(d);
    object_free(d);
    ASSERT_NE(greenroom, nullptr);
    symbol *name = style_getname(greenroom);
    ASSERT_EQ(name, S("greenroom_look"));
    // Argument 1 gives the hidden table and 0, used below, the ordinary factory table.
    t_hashtab *hidden = style_getfactorytab(1);
    ASSERT_NE(hidden, nullptr);
    // The table now points at a style the test made, so the end of the test must take the key out
    // and free the style.
    hashtab_store(hidden, name, greenroom);
    // A factory style of the test's own when there is none, so that the
    // plain menu's last row is a style too.
    long factories = 0;
    symbol **names = nullptr;
    style_getfactorynames(&factories, &names);
    // The count is all that is needed. The array of names belongs to the caller and is released
    // here.
    if (names) sysmem_freeptr(names);
    t_hashtab *table = style_getfactorytab(0);
    // Remembered so that the clean-up takes out a factory style only if this test put it in.
    const bool own_factory = factories == 0 && table;
    if (own_factory) hashtab_store(table, S("factory_look"), style_new(S("factory_look")));

    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    object *box = p.boxes[0];
    p.select({0});
    serve_for(200);
    ASSERT_NE(x->stylebutton, nullptr);
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(x->stylebutton), &r);
    long sx = 0, sy = 0;
    patcherview_canvas_to_screen(x->paletteview, r.x + 10, r.y + r.height / 2, &sx, &sy);
    const std::string at = std::to_string(sx) + " " + std::to_string(sy);
    const std::string pictures = qor::test::artefact_folder("format_palette");
    auto choose_last = [&](bool option) {
        // Set by the second thread and read by the main one, hence atomic. The main thread has to
        // keep serving the application while the other plays the user, or the clicks and keys
        // would not be handled.
        std::atomic<bool> done{false};
        std::thread person([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::system(("xdotool mousemove " + at + " >/dev/null 2>&1").c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Alt is held just around the click, because what counts is its state when the menu
            // opens.
            std::system((option ? "xdotool keydown alt click 1 keyup alt >/dev/null 2>&1"
                                : "xdotool click 1 >/dev/null 2>&1"));
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            // Taken 900 ms after the click, while the menu is open. The keys that choose a row and
            // close the menu follow it.
            std::system(("import -window root " + pictures + (option ? "/style_menu_option.png" : "/style_menu_plain.png") +
                         " >/dev/null 2>&1").c_str());
            // Up in a menu with no row chosen yet goes to the last one, so the style it gives
            // tells which section ends the menu.
            std::system("xdotool key Up >/dev/null 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::system("xdotool key Return >/dev/null 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            done = true;
        });
        while (!done) serve(20);
        // The thread's lambda refers to locals of this one, so it has to be finished before they
        // go out of scope.
        person.join();
        serve_for(200);
        return object_attr_getsym(box, S("style"));
    };
    symbol *plain = choose_last(false);
    EXPECT_NE(plain, name) << "no greenroom style without the option key";
    EXPECT_NE(plain, S("")) << "the plain menu's last row is a factory style";
    // Clears the first choice, so the second result cannot be a leftover from the plain menu.
    object_attr_setsym(box, S("style"), S(""));
    serve_for(100);
    EXPECT_EQ(choose_last(true), name) << "with the option key, the greenroom section ends the menu";

    object_attr_setsym(box, S("style"), S(""));
    // The key leaves the table before the style is freed, so the table does not hold a pointer to
    // freed memory.
    hashtab_chuckkey(hidden, name);
    style_free(greenroom);
    if (own_factory) {
        object *own = nullptr;
        hashtab_lookup(table, S("factory_look"), &own);
        hashtab_chuckkey(table, S("factory_look"));
        if (own) style_free(own);
    }
}

// "Add to Library" of a style the library holds, with "Foo" and "Foo-1"
// there: the user's answer to the replace question decides (Replace 1,
// Cancel 2, New Style 3); a new style is stored as "Foo-2" and written as
// its own file.
struct replace_answer {
    short answer = 0;
    std::vector<std::string> asked;
};
// Called in place of showing the alert. arg is the pointer given when it was set, here the test's
// replace_answer.
short answer_replace(const t_alert_request *r, void *arg) {
    auto *a = static_cast<replace_answer *>(arg);
    // The buttons are joined in the order shown, which is not the order of the answers: New Style
    // is the second button but answers 3, and Cancel is the third but answers 2.
    a->asked.push_back(std::string(r->message) + "|" + r->buttons[0] + "|" + r->buttons[1] + "|" + r->buttons[2]);
    return a->answer;
}

bool library_file(symbol *name) {
    char folder[4096];
    const t_path path = style_getlibrarypath();
    // No library folder, or one whose path cannot be worked out, counts as the file not being
    // there.
    if (!path || path_toabsolutesystempath(path, "", folder) != 0) return false;
    return std::filesystem::exists(std::filesystem::path(folder) / (std::string(name->name) + ".qorstyle"));
}

TEST_F(FormatPaletteWindow, AddingAStyleTheLibraryHoldsAsksAndNewStyleStoresTheNextNumber) {
    shown_patcher p;
    t_formatpalette *x = p.palette();
    ASSERT_NE(x, nullptr);
    object *box = p.boxes[0];
    symbol *foo = S("Foo"), *foo1 = S("Foo-1"), *foo2 = S("Foo-2");
    style_define(1, &box, foo);
    object_attr_setsym(box, S("style"), foo);
    p.select({0});
    struct row {
        short answer;
        bool replaced, numbered;
    };
    // Cancel changes nothing, Replace puts a new object under Foo, and New Style leaves Foo alone
    // and adds Foo-2.
    for (const row &r : {row{2, false, false}, row{1, true, false}, row{3, false, true}}) {
        // The pointer is kept because the name cannot tell a replaced style from the old one. If
        // the lookup of Foo gives another object, it was replaced.
        object *held = style_new(foo);
        style_store(nullptr, foo, held);
        // With Foo-1 taken, the next free number is 2. A choice that merely added 1 to the plain
        // name would clash here.
        style_store(nullptr, foo1, style_new(foo1));
        replace_answer a;
        a.answer = r.answer;
        wind_advise_setanswerer(answer_replace, &a);
        choose_style(x, 6);
        // Unset straight after the choice and before any ASSERT can leave the loop, since the
        // answerer holds a pointer to a local of this row.
        wind_advise_setanswerer(nullptr, nullptr);
        ASSERT_EQ(a.asked.size(), 1u) << r.answer;
        EXPECT_EQ(a.asked[0], "Replace existing style 'Foo'?|Replace|New Style|Cancel");
        EXPECT_EQ(style_lookup(nullptr, foo) != held, r.replaced) << r.answer;
        EXPECT_EQ(style_lookup(nullptr, foo2) != nullptr, r.numbered) << r.answer;
        EXPECT_EQ(library_file(foo2), r.numbered) << r.answer;
        // Just one new style is made, and it takes the first free number.
        EXPECT_EQ(style_lookup(nullptr, S("Foo-3")), nullptr);
        // A replaced style leaves the library's table unfreed: the test lets it go.
        if (style_lookup(nullptr, foo) != held) style_free(held);
        for (symbol *name : {foo, foo1, foo2}) {
            // Looked up before the removal, because afterwards the name no longer leads to the
            // object that has to be freed.
            object *st = style_lookup(nullptr, name);
            // The last argument follows whether a file was written, which in these rows is the
            // case for Foo-2 after New Style.
            style_remove(nullptr, name, library_file(name) ? 1 : 0);
            if (st) style_free(st);
        }
    }
}

// The style menu of a box with a local, a library and a factory style, as
// the user sees it: a picture taken while it is open (kept in
// artefacts/format_palette), then Escape closes it without a choice.
TEST_F(FormatPaletteWindow, TheStyleMenuWithThreeSectionsAsShown) {
    shown_patcher p;
    object *box = p.boxes[0];
    style_define(1, &box, S("local_look"));
    object_attr_setsym(box, S("style"), S("local_look"));
    // A null patcher stands for the library, in storing as well as in the lookups and the removal
    // below.
    style_store(nullptr, S("library_look"), style_new(S("library_look")));
    long factories = 0;
    symbol **names = nullptr;
    style_getfactorynames(&factories, &names);
    if (names) sysmem_freeptr(names);
    t_hashtab *table = style_getfactorytab(0);
    const bool own_factory = factories == 0 && table;
    if (own_factory) hashtab_store(table, S("factory_look"), style_new(S("factory_look")));
    long checked = -1, section = -1;
    // Rows are counted from 0, so the local style comes fourth, at 3, after No Style, the
    // separator and the heading.
    t_jpopupmenu *menu = style_getmenu(box, S("local_look"), 0, &checked, &section);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(checked, 3) << "No Style, separator, \"Local Styles:\", local_look";
    EXPECT_EQ(section, 1);
    const std::string file = qor::test::artefact_folder("format_palette") + "/style_menu.png";
    std::filesystem::remove(file);
    // The popup call below holds the main thread until the menu closes, so the picture and the
    // keys have to come from a second thread.
    std::thread person([&file] {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        std::system(("import -window root " + file + " >/dev/null 2>&1").c_str());
        std::system("xdotool key Escape >/dev/null 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        std::system("xdotool mousemove 5 5 click 1 >/dev/null 2>&1");
    });
    long x = 0, y = 0;
    // A point below the first box, turned into screen pixels because the popup is placed on the
    // screen and not in the patcher.
    patcherview_canvas_to_screen(p.view, 20, 90, &x, &y);
    const int chosen = jpopupmenu_popup(menu, t_pt{static_cast<double>(x), static_cast<double>(y)}, 0);
    person.join();
    EXPECT_EQ(chosen, 0) << "closed without a choice";
    EXPECT_TRUE(std::filesystem::exists(file));
    jpopupmenu_destroy(menu);
    object *lib = style_lookup(nullptr, S("library_look"));
    style_remove(nullptr, S("library_look"), 0);
    if (lib) style_free(lib);
    if (own_factory) {
        // Fetched from the table before the key is taken out, since the test kept no pointer of
        // its own when it stored the style.
        object *own = nullptr;
        hashtab_lookup(table, S("factory_look"), &own);
        hashtab_chuckkey(table, S("factory_look"));
        if (own) style_free(own);
    }
}

}  // namespace
