// The patcher view's canvas, with the test's own copy of the view and of the
// toolkit on an Xvfb of the test's own: the layers, the content layer's
// painting (read back from snapshots), the bounds and the zoom, scrolling at
// once, animated, by hand and past the edges, coordinates, and objects
// following the mouse. Runs as the editor.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/pending_services.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/patcherview_toolkit.h"
#include "editor/view/patcherview.h"
#include "editor/view/patcherview_mouse_listener.h"
#include "gui_session.h"
#include "patcher/model/patcher_records.h"
#include "platform/desktop.h"
#include "atom_builders.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::editor;

// The lambda runs during static initialization, so the variable is in the environment before main
// and before the fixture starts its session. The last argument of setenv overwrites a value
// inherited from the shell. The constant has no reader here; it gives the lambda a place to run.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::L;
using qor::test::O;


// A window holder of the test's: its "bordercornersize" is what the test sets.
struct test_holder {
    object ob;
    t_atom_long bordercornersize;
};
// Read once, in test_holder_new, so a test has to set it before it creates the view that asks for
// the holder; a later change leaves existing holders as they are. TearDown puts it back to 0 for
// the next test.
long g_border = 0;
// Declared ahead because the two functions need each other: the class names this one as its
// constructor, and the constructor allocates from the class.
void *test_holder_new(symbol *, long, atom *);
// The function-local static builds and registers the class on the first call and hands back the
// same pointer afterwards. SetUpTestSuite makes that first call, so views can later ask for a
// holder by the name "cv.holder".
qorclass *test_holder_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("cv.holder", qor::kernel::as_method(test_holder_new), nullptr, sizeof(test_holder),
                                nullptr, ARG_ATOMS, 0);
        // The attribute is read straight from the struct at this offset, so the field's type and
        // the type named here have to stay in step.
        class_addattr(k, attr_offset_new("bordercornersize", S("long"), 0, nullptr, nullptr,
                                         offsetof(test_holder, bordercornersize)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
void *test_holder_new(symbol *, long, atom *) {
    auto *h = static_cast<test_holder *>(object_alloc(test_holder_class()));
    h->bordercornersize = g_border;
    return h;
}

// The background a box that shows its patcher's view gives it: the colour the
// test set for that patcher, or the patcher's own.
std::map<object *, juce::Colour> g_box_backgrounds;

// What the view's shut-down of the toolkit found standing at each step.
std::vector<std::string> *g_shutdown_notes = nullptr;
// Goes with g_shutdown_notes: the two stubs test the notes pointer and then call this without a
// test of its own, and calling an empty std::function throws. Set both before a shut-down and
// clear both after it.
std::function<std::string()> g_shutdown_state;

}  // namespace

extern "C" {

void jpatcher_bgcolor_override(object *patcher, t_jrgba *color) {
    // Looks up with find instead of operator[], which would add a transparent entry for a patcher
    // the test never named. With no entry nothing is written, so the colour the caller passed in
    // stands.
    auto it = g_box_backgrounds.find(patcher);
    if (it == g_box_backgrounds.end()) return;
    *color = {it->second.getFloatRed(), it->second.getFloatGreen(), it->second.getFloatBlue(),
              it->second.getFloatAlpha()};
}

// The drawing and menu shut-downs that the test's copy of the toolkit set-up
// calls: they note what still stands when they run. The drawing one takes
// the set-up's call by the linker's wrapping (the copy of the drawing layer
// that the canvas's drag-over badges load their pictures with defines it).
void __wrap_jgraphics_shutdown(void) {
    // The null test matters because the shut-down also runs in tests that collect no notes, for
    // instance from the destructor of toolkit_started.
    if (g_shutdown_notes) g_shutdown_notes->push_back("graphics: " + g_shutdown_state());
}
void sysmenu_shutdown(void) {
    if (g_shutdown_notes) g_shutdown_notes->push_back("menus: " + g_shutdown_state());
}

}  // extern "C"

namespace {

// Records the mouse messages it gets: "selector x y modifiers".
struct mouse_target {
    object ob;
    // Points into a vector of the test body, which is gone by the time TearDown frees the target.
    // Nothing may be sent to the target once the body has ended.
    std::vector<std::string> *got;
};
// Writes positions with one decimal, so tests can compare whole strings: 60.04 and 60.0 both read
// "60.0". The view that sent the message is accepted and dropped, since the signature needs it but
// the tests do not.
void target_note(mouse_target *x, const char *what, object *, double cx, double cy, long mods) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %.1f %.1f %ld", what, cx, cy, mods);
    x->got->push_back(line);
}
void target_down(mouse_target *x, object *v, double cx, double cy, long m) { target_note(x, "down", v, cx, cy, m); }
void target_move(mouse_target *x, object *v, double cx, double cy, long m) { target_note(x, "move", v, cx, cy, m); }
qorclass *target_class() {
    static qorclass *c = [] {
        // The class has no constructor. Instances come from object_alloc in Canvas::target, which
        // fills in the vector pointer itself.
        qorclass *k = class_new("cv.mousetarget", nullptr, nullptr, sizeof(mouse_target), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(target_down), "mousedown", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(target_move), "mousemove", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The colour a patcher attribute holds.
void set_colour(object *p, const char *name, juce::Colour c) {
    // The attribute takes four doubles from 0 to 1 in the order red, green, blue, alpha.
    // 0xff336699 becomes 0.2, 0.4, 0.6, 1.0.
    double v[4] = {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
    object_attr_setdouble_array(p, S(name), 4, v);
}

// Near enough: the toolkit's colour arithmetic rounds.
::testing::AssertionResult near_colour(juce::Colour got, juce::Colour want, int slack = 3) {
    auto d = [](int a, int b) { return std::abs(a - b); };
    if (d(got.getRed(), want.getRed()) <= slack && d(got.getGreen(), want.getGreen()) <= slack &&
        d(got.getBlue(), want.getBlue()) <= slack && d(got.getAlpha(), want.getAlpha()) <= slack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.toDisplayString(true) << " is not " << want.toDisplayString(true);
}

// Fixture that frees what its helpers create: views, patchers and mouse targets go into lists that
// TearDown empties. Boxes from box_at are in none of these lists. The toolkit session is shared by
// the whole suite, so process-wide settings a test changes stay changed unless the test puts them
// back.
class Canvas : public ::testing::Test {
protected:
    // The session comes first, then the view's class and the two test classes, because the tests
    // create views and holders by name. ASSERT_TRUE leaves this function on failure, so the lines
    // after it may not have run.
    static void SetUpTestSuite() {
        session_ = new qor::test::gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        test_holder_class();
        target_class();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    // Views are freed first and newest first, so one made later goes before those it may sit in.
    // Patchers follow, since a view still refers to its patcher, and the mouse targets come last
    // because listener lists may name them until their view is gone.
    void TearDown() override {
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
        g_border = 0;
    }
    // The lock is set before a view exists, so a view made afterwards opens in that state. The
    // fixture owns the result; a test must not free it.
    object *patcher(bool locked) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, locked ? 1 : 0);
        patchers.push_back(p);
        return p;
    }
    // An embedded view (no holder) of the patcher, its canvas w by h.
    patcherview *view(object *p, int w = 300, int h = 200, const char *holder = "") {
        // The temporary vector of atoms lives until the end of the whole statement, so its data
        // pointer stays valid during the call.
        auto *v = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2,
                                                         std::vector<atom>{O(p), AS(holder)}.data()));
        if (!v) return nullptr;
        // From here on TearDown frees the view. A test that frees one itself has to take it out of
        // this list first.
        views.push_back(v);
        auto *x = as_view(v);
        // Replaces the bounds the view opened with by a fixed size at the origin, so pixel
        // positions in the tests do not depend on the patcher's window rectangle.
        x->canvas->setBounds(0, 0, w, h);
        return x;
    }
    // Draws the content component and not the canvas around it, so pixel positions count from the
    // content's corner, whatever the scroll position. At scale 1 one image pixel is one component
    // pixel.
    static juce::Image snapshot(patcherview *x) {
        auto *content = x->canvas->contentComponent.get();
        return content->createComponentSnapshot(content->getLocalBounds(), true, 1.0f);
    }
    // Makes the box from a dictionary and then sets its rectangle through the setter. Returns null
    // if the box could not be made. The rectangle is copied first because the setter wants a
    // pointer it may write through.
    t_jbox *box_at(object *p, const t_rect &r) {
        t_dictionary *d = dictionary_fromjson("{\"qorclass\": \"newobj\", \"text\": \"+ 1\"}");
        // Added as a reference, so that freeing the dictionary a few lines on leaves the patcher
        // alone; the patcher belongs to the fixture.
        dictionary_appendobject_flags(d, S("#P"), p, DICTIONARY_FLAG_REFERENCE);
        atom a = O(reinterpret_cast<object *>(d));
        auto *b = static_cast<t_jbox *>(object_new_typed(S("box"), S("newobj"), 1, &a));
        object_free(d);
        if (b) {
            t_rect rr = r;
            jbox_set_patching_rect(b, &rr);
        }
        return b;
    }
    // An object that records the mouse messages it gets; freed with the test.
    mouse_target *target(std::vector<std::string> *got) {
        auto *t = static_cast<mouse_target *>(object_alloc(target_class()));
        t->got = got;
        others.push_back(&t->ob);
        return t;
    }
    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, others;
};
qor::test::gui_session *Canvas::session_ = nullptr;

// The toolkit paints children in list order, first at the back, so the order compared here is the
// stacking on screen. Unlocked, the cord layer is above the foreground layer; locked, the two swap
// and the other four keep their places.
TEST_F(Canvas, SixLayersInOrderAndTheCordLayerFollowsTheLock) {
    patcherview *x = view(patcher(false));
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    auto order = [&] {
        std::vector<juce::Component *> v;
        for (auto *child : c.contentComponent->getChildren()) v.push_back(child);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<juce::Component *>{c.backgroundLayer.get(), c.foregroundLayer.get(),
                                                       c.cordLayer.get(), c.toolsLayer.get(),
                                                       c.hideWhenDraggingLayer.get(), c.patchingToolsLayer.get()}));
    // Layers of the same bounds share one coordinate system with the content component, so a
    // position in one layer means the same place in the others.
    for (auto *layer : order()) EXPECT_EQ(layer->getBounds(), c.contentComponent->getLocalBounds());
    // Writing the field goes past the attribute's setter, so the canvas has to be told to look at
    // it again by the call that follows.
    x->locked = 1;
    c.updateVisibilityOfContent(false, false);
    EXPECT_EQ(order(), (std::vector<juce::Component *>{c.backgroundLayer.get(), c.cordLayer.get(),
                                                       c.foregroundLayer.get(), c.toolsLayer.get(),
                                                       c.hideWhenDraggingLayer.get(), c.patchingToolsLayer.get()}))
        << "locked: the cords go behind the boxes";
    x->presentation = 1;
    c.updateVisibilityOfContent(false, false);
    EXPECT_FALSE(c.patchingToolsLayer->isVisible());
    // The canvas's parts answer the component messages.
    juce::Component *got = nullptr;
    object_method(&x->ob, S("patchercomponent"), &got);
    EXPECT_EQ(got, &c);
    object_method(&x->ob, S("patchercontentcomponent"), &got);
    EXPECT_EQ(got, c.contentComponent.get());
    // The variable still holds the content component from the message before, so an unanswered
    // message would fail the check below instead of passing by chance.
    object_method(&x->ob, S("getcomponent"), &got);
    EXPECT_EQ(got, &c) << "no owner, no frame: the canvas";
}

TEST_F(Canvas, TheBoxSnapMarginPreferenceStoresNoNegativeValues) {
    patcherview *x = view(patcher(false));
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(preferences_setlong("patcher_boxsnapmargin", 5), 0);
    EXPECT_EQ(PatcherComponent::s_boxsnapmargin, 5);
    // A negative margin is stored as 0: -3 gives 0, not 3 and not the earlier 5.
    preferences_setlong("patcher_boxsnapmargin", -3);
    EXPECT_EQ(PatcherComponent::s_boxsnapmargin, 0);
    // Sets a value other than 0 first; otherwise "nothing changed" and "reset to 0" would look
    // alike after the empty list of atoms.
    preferences_setlong("patcher_boxsnapmargin", 4);
    preferences_setatoms("patcher_boxsnapmargin", 0, nullptr);
    EXPECT_EQ(PatcherComponent::s_boxsnapmargin, 4) << "no value changes nothing";
    EXPECT_EQ(preferences_getlong("patcher_boxsnapmargin"), 4);
    // The margin is a static member shared by all canvases, so the value set here is the one later
    // tests in the process find.
    preferences_setlong("patcher_boxsnapmargin", 2);
}

TEST_F(Canvas, AnInnerCanvasReportsTheOuterCanvassEditBox) {
    patcherview *outer = view(patcher(false));
    patcherview *inner = view(patcher(false), 100, 80);
    juce::Component edited;
    outer->canvas->foregroundLayer->addAndMakeVisible(edited);
    outer->canvas->currentEditBox = &edited;
    EXPECT_EQ(inner->canvas->getCurrentEditBox(), nullptr);
    // Becoming a descendant of the outer canvas is the only change between the two checks, so both
    // the edit box and the top view have to be found through the component's parents.
    outer->canvas->foregroundLayer->addAndMakeVisible(inner->canvas);
    EXPECT_EQ(inner->canvas->getCurrentEditBox(), &edited);
    EXPECT_EQ(object_attr_getobj(&inner->ob, S("topview")), &outer->ob);
    // Taken apart by hand before the body ends: the edited component is a local, and each canvas
    // goes with its own view in TearDown.
    outer->canvas->foregroundLayer->removeChildComponent(inner->canvas);
    outer->canvas->foregroundLayer->removeChildComponent(&edited);
}

// The frame builds its toolbars from the first id (the patcher's, which the
// view takes when it is made); a later, different id rebuilds them, while
// they are visible.
std::vector<void *> g_rebuilt;
TEST_F(Canvas, OnlyALaterToolbarIdRebuildsTheToolbars) {
    patcherview *x = view(patcher(false));
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->toolbarid, S("patchereditor"));
    juce::Component frame;
    // A plain component stands in for the frame, and the test needs just its address to compare
    // with what the callback receives. The pointer is cleared at the end because the component is
    // a local and the view outlives it.
    x->patcherframe = &frame;
    // The lambda captures nothing and reports through the global list. The table is shared by the
    // process, so the entry is set back to null below.
    patcherframe_table().toolbar_changed = [](void *f) { g_rebuilt.push_back(f); };
    struct step {
        const char *id;
        bool visible;
        size_t rebuilds;  // so far
    };
    // In turn: the id the view already has, 0 rebuilds; a new id, 1; the same id again, still 1; a
    // new id while the toolbar is hidden, stored but still 1; a new id while visible, 2.
    const step steps[] = {
        {"patchereditor", true, 0}, {"second", true, 1}, {"second", true, 1}, {"third", false, 1}, {"fourth", true, 2},
    };
    for (const step &st : steps) {
        // Has to be set before the id, since the id's setter looks at the visibility at that
        // moment to decide on a rebuild.
        x->toolbarvisible = st.visible ? 1 : 0;
        atom a = AS(st.id);
        object_attr_setvalueof(&x->ob, S("toolbarid"), 1, &a);
        EXPECT_EQ(x->toolbarid, S(st.id));
        EXPECT_EQ(g_rebuilt.size(), st.rebuilds) << st.id;
    }
    EXPECT_EQ(g_rebuilt.front(), &frame);
    patcherframe_table().toolbar_changed = nullptr;
    x->patcherframe = nullptr;
    g_rebuilt.clear();
}

TEST_F(Canvas, AHelpPatcherOpensItsCanvasAtMostAtOneHundred) {
    object *p = patcher(true);
    // The position is limited and the size is not: a rectangle at 300, 250 of 400 by 300 opens at
    // 100, 100 and stays 400 by 300. Both the rectangle and the help-file mark must be set before
    // the view is made, because the bounds are chosen then.
    t_rect r{300, 250, 400, 300};
    jpatcher_set_defrect(p, &r);
    object_attr_setchar(p, S("ishelpfile"), 1);
    // Created here and not with the view helper, which would overwrite the very canvas bounds this
    // test reads.
    auto *v = static_cast<object *>(
        object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
    ASSERT_NE(v, nullptr);
    views.push_back(v);
    EXPECT_EQ(as_view(v)->canvas->getBounds(), juce::Rectangle<int>(100, 100, 400, 300));
}

// --- The content layer -------------------------------------------------------------------------------

TEST_F(Canvas, ALockedViewFillsWithTheLockedColourUnlessTheHolderPaintsARoundedOne) {
    object *p = patcher(true);
    // Both attributes get the same colour, so the check holds whichever of them the view fills
    // with.
    set_colour(p, "locked_bgcolor", juce::Colour(0xff336699));
    set_colour(p, "bgcolor", juce::Colour(0xff336699));
    patcherview *x = view(p);
    juce::Image shot = snapshot(x);
    EXPECT_TRUE(near_colour(shot.getPixelAt(5, 5), juce::Colour(0xff336699)));
    EXPECT_TRUE(near_colour(shot.getPixelAt(250, 150), juce::Colour(0xff336699)));

    // Has to come before the view is made: the holder copies the border size in its constructor,
    // and the view decides from it whether to fill the background.
    g_border = 2;
    patcherview *rounded = view(p, 300, 200, "cv.holder");
    ASSERT_NE(rounded, nullptr);
    ASSERT_NE(rounded->holder, nullptr);
    EXPECT_EQ(rounded->ownsholder, 1);
    shot = snapshot(rounded);
    // The snapshot starts out transparent, so an alpha of 0 shows that the content layer painted
    // nothing at this pixel.
    EXPECT_EQ(shot.getPixelAt(5, 5).getAlpha(), 0) << "the holder paints the background";
}

// Shown inside a box, a view takes the box's background; a view with a
// holder of its own keeps the patcher's.
TEST_F(Canvas, AnEmbeddedLockedViewTakesTheBoxsBackground) {
    object *p = patcher(true);
    set_colour(p, "locked_bgcolor", juce::Colour(0xff336699));
    set_colour(p, "bgcolor", juce::Colour(0xff336699));
    // Keyed by the patcher, which both views below share. The difference between their pictures
    // therefore comes from having a holder or not, and not from the map.
    g_box_backgrounds[p] = juce::Colour(0xff20c040);
    patcherview *embedded = view(p);
    patcherview *windowed = view(p, 300, 200, "cv.holder");
    ASSERT_NE(windowed, nullptr);
    ASSERT_NE(windowed->holder, nullptr);
    // Both pictures are taken while the map still has its entry, because the colour is looked up
    // during painting. The map is cleared before the checks so that no entry outlives the patcher.
    const juce::Image inside = snapshot(embedded), own = snapshot(windowed);
    g_box_backgrounds.clear();
    EXPECT_TRUE(near_colour(inside.getPixelAt(5, 5), juce::Colour(0xff20c040)));
    EXPECT_TRUE(near_colour(inside.getPixelAt(250, 150), juce::Colour(0xff20c040)));
    EXPECT_TRUE(near_colour(own.getPixelAt(5, 5), juce::Colour(0xff336699)));
}

// One row of the truth table. The last field is the expected result: the rectangle shows when the
// first two are equal and the third is false.
struct window_case {
    bool openinpresentation, presentation, snapshot, shows;
};

TEST_F(Canvas, TheWindowRectangleShowsWhenPresentationMatchesAndNeverInSnapshots) {
    const juce::Colour bg(0xffe0e0e0);
    const window_case cases[] = {{false, false, false, true}, {false, true, false, false}, {true, false, false, false},
                                 {true, true, false, true},   {false, false, true, false}};
    for (const window_case &k : cases) {
        object *p = patcher(false);
        set_colour(p, "editing_bgcolor", bg);
        object_attr_setchar(p, S("openinpresentation"), k.openinpresentation ? 1 : 0);
        double open[4] = {0, 0, 100, 80};
        object_attr_setdouble_array(p, S("openrect"), 4, open);
        patcherview *x = view(p);
        x->presentation = k.presentation ? 1 : 0;
        // This turns off the grid lines but not the dots that are drawn in their place, so a pixel
        // probed on a dot would not have the background colour.
        x->grid = 0;
        // The snapshot helper does not set this flag. That is why the first four cases can see the
        // rectangle in a picture taken by the helper, while the last one asks for the canvas's own
        // snapshot mode.
        x->canvas->renderingSnapshot = k.snapshot;
        juce::Image shot = snapshot(x);
        const std::string what = std::to_string(k.openinpresentation) + std::to_string(k.presentation) +
                                 std::to_string(k.snapshot);
        // Outside the rectangle: shaded; its outline one pixel past it.
        const juce::Colour outside = shot.getPixelAt(150, 151);
        // A slack of 0 makes the faintest shading count as shown. How strong the shading is gets
        // checked separately below.
        EXPECT_EQ(!near_colour(outside, bg, 0), k.shows) << what;
        if (k.shows) {
            EXPECT_TRUE(near_colour(outside, bg.contrasting(0.05f))) << what;
            // The rectangle covers columns 0 to 99, so column 100 is the first one past its right
            // edge and belongs to the outline.
            EXPECT_TRUE(near_colour(shot.getPixelAt(100, 41), bg.contrasting(0.7f))) << what;
        }
        EXPECT_TRUE(near_colour(shot.getPixelAt(50, 41), bg)) << what;
    }
}

// A repaint of a small area (a box typed into) draws the part of the window
// outline it meets as a drawing of the whole canvas does, on whole and on
// fractional edges, corners included (the toolkit's smoothing of a
// fractional edge may differ by a unit between the two).
TEST_F(Canvas, APartOfTheWindowOutlineDrawsAsTheWholeDrawingShowsIt) {
    // The second rectangle ends at 0.5 + 100.25 = 100.75 across and 0.25 + 80.6 = 80.85 down, so
    // its edges fall between pixels and are smoothed.
    const double rects[][4] = {{0, 0, 100, 80}, {0.5, 0.25, 100.25, 80.6}};
    for (const auto &open : rects) {
        object *p = patcher(false);
        set_colour(p, "editing_bgcolor", juce::Colour(0xffe0e0e0));
        object_attr_setdouble_array(p, S("openrect"), 4, const_cast<double *>(open));
        patcherview *x = view(p);
        x->grid = 0;
        auto *content = x->canvas->contentComponent.get();
        const juce::Image whole = snapshot(x);
        // The areas cross the right edge, the lower right corner, the upper left corner and the
        // bottom edge; the last lies wholly inside, where no outline may appear. Drawing just the
        // part of the outline that meets the clip tends to go wrong at such ends.
        for (const juce::Rectangle<int> area : {juce::Rectangle<int>(90, 30, 20, 20), juce::Rectangle<int>(95, 72, 17, 15),
                                                juce::Rectangle<int>(0, 0, 12, 12), juce::Rectangle<int>(40, 76, 9, 9),
                                                juce::Rectangle<int>(20, 20, 10, 10)}) {
            const juce::Image part = content->createComponentSnapshot(area, true, 1.0f);
            int differ = 0;
            // Compares pixel by pixel, shifting by the area's corner: pixel 10, 5 of the first
            // part is pixel 100, 35 of the whole picture.
            for (int y = 0; y < area.getHeight(); ++y)
                for (int xx = 0; xx < area.getWidth(); ++xx)
                    if (!near_colour(part.getPixelAt(xx, y), whole.getPixelAt(area.getX() + xx, area.getY() + y))) ++differ;
            EXPECT_EQ(differ, 0) << open[0] << " " << area.toString();
        }
    }
}

TEST_F(Canvas, GridLinesOrDotsInTheirContrasts) {
    const juce::Colour bg(0xfff0f0f0);
    object *p = patcher(false);
    set_colour(p, "editing_bgcolor", bg);
    jpatcher_set_gridsize(p, 15, 15);
    patcherview *x = view(p);
    object_attr_setchar(&x->ob, S("grid"), 1);
    juce::Image shot = snapshot(x);
    // With steps of 15 the lines are at 0, 15, 30, 45. The point 30, 7 is on a vertical line and
    // between two horizontal ones, 7, 30 is the reverse, and 37, 37 misses both kinds. The point
    // 30, 30 used below is a crossing, where a dot goes.
    EXPECT_TRUE(near_colour(shot.getPixelAt(30, 7), bg.contrasting(0.1f))) << "a vertical line";
    EXPECT_TRUE(near_colour(shot.getPixelAt(7, 30), bg.contrasting(0.1f))) << "a horizontal line";
    EXPECT_TRUE(near_colour(shot.getPixelAt(37, 37), bg));
    object_attr_setchar(&x->ob, S("grid"), 0);
    shot = snapshot(x);
    EXPECT_TRUE(near_colour(shot.getPixelAt(30, 30), bg.contrasting(0.2f))) << "a dot";
    EXPECT_TRUE(near_colour(shot.getPixelAt(30, 7), bg)) << "no line";
}

TEST_F(Canvas, SmallGridStepsFillTheClip) {
    const juce::Colour bg(0xfff0f0f0);
    object *p = patcher(false);
    set_colour(p, "editing_bgcolor", bg);
    jpatcher_set_gridsize(p, 2, 2);
    patcherview *x = view(p);
    object_attr_setchar(&x->ob, S("grid"), 1);
    // A step of 2 at half zoom is one pixel, so neighbouring lines touch and the grid colour
    // should cover the area without gaps. The three points are arbitrary ones within it.
    x->canvas->ZoomTo(0.5);
    juce::Image shot = snapshot(x);
    for (auto pt : {juce::Point<int>(3, 3), juce::Point<int>(120, 77), juce::Point<int>(1, 150)})
        EXPECT_TRUE(near_colour(shot.getPixelAt(pt.x, pt.y), bg.contrasting(0.1f))) << pt.toString();
}

// A grid size of 0 or not a number on an axis draws no lines along it, and
// the painting ends.
TEST_F(Canvas, ADegenerateGridAxisDrawsNothingAlongIt) {
    const juce::Colour bg(0xfff0f0f0);
    struct grid_case {
        double gx, gy;
        bool vertical, horizontal;
    };
    // The axes are judged separately. The first field spaces the vertical lines, so a 0 there
    // removes those and leaves the horizontal ones at 15. Zero, a negative size and not-a-number
    // all count as no step.
    const grid_case cases[] = {{0, 15, false, true},
                               {15, 0, true, false},
                               {std::nan(""), 15, false, true},
                               {0, 0, false, false},
                               {-4, std::nan(""), false, false}};
    for (const grid_case &k : cases) {
        object *p = patcher(false);
        set_colour(p, "editing_bgcolor", bg);
        // The patcher's setter keeps such sizes out; the record may hold them.
        qor::patcher::as_patcher(p)->gridsize[0] = k.gx;
        qor::patcher::as_patcher(p)->gridsize[1] = k.gy;
        patcherview *x = view(p);
        object_attr_setchar(&x->ob, S("grid"), 1);
        juce::Image shot = snapshot(x);
        const std::string what = std::to_string(k.gx) + " " + std::to_string(k.gy);
        // The two points lie on the lines a step of 15 would give, at x = 30 and at y = 30. With
        // slack 0, a pixel that differs at all from the background counts as a line.
        EXPECT_EQ(!near_colour(shot.getPixelAt(30, 7), bg, 0), k.vertical) << what;
        EXPECT_EQ(!near_colour(shot.getPixelAt(7, 30), bg, 0), k.horizontal) << what;
        // The second drawing has no pixel check. What it proves is that the painting returns, as a
        // loop that adds a step of 0 would not.
        x->grid = 0;
        snapshot(x);  // the dots end too
    }
}

// A document's grid may step by far less than a pixel on one axis: its lines
// (a row's or a column's dots) lie side by side and are drawn as the area
// they cover, and the painting ends (a step below a float's spacing never
// reached the far edge).
TEST_F(Canvas, AGridAxisOfLessThanAPixelDrawsWhatItCoversAndEnds) {
    const juce::Colour bg(0xfff0f0f0);
    struct dense_case {
        double gx, gy;
        bool lines;
        juce::Point<int> marked, clear;
    };
    // In the first row the vertical lines merge, so 37, 37 is marked although it misses the
    // horizontal lines at 30 and 45; nothing can be clear there, which -1 stands for. In the third
    // row dots merge along each row: 37, 30 is on the row at 30 and marked, while 37, 37 lies
    // between rows and stays clear. The other two swap the axes.
    const dense_case cases[] = {{1e-7, 15, true, {37, 37}, {-1, -1}},
                                {15, 1e-3, true, {7, 52}, {-1, -1}},
                                {1e-7, 15, false, {37, 30}, {37, 37}},
                                {15, 1e-7, false, {30, 37}, {37, 37}}};
    for (const dense_case &k : cases) {
        object *p = patcher(false);
        set_colour(p, "editing_bgcolor", bg);
        // The patcher's setter keeps such sizes out; a document's record may hold them.
        qor::patcher::as_patcher(p)->gridsize[0] = k.gx;
        qor::patcher::as_patcher(p)->gridsize[1] = k.gy;
        patcherview *x = view(p);
        object_attr_setchar(&x->ob, S("grid"), k.lines ? 1 : 0);
        const juce::Image shot = snapshot(x);
        const juce::Colour mark = bg.contrasting(k.lines ? 0.1f : 0.2f);
        const std::string what = std::to_string(k.gx) + " " + std::to_string(k.gy) + (k.lines ? " lines" : " dots");
        EXPECT_TRUE(near_colour(shot.getPixelAt(k.marked.x, k.marked.y), mark)) << what;
        if (k.clear.x >= 0) EXPECT_TRUE(near_colour(shot.getPixelAt(k.clear.x, k.clear.y), bg)) << what;
    }
}

TEST_F(Canvas, MarqueeAndDragOutlineOverTheLayers) {
    const juce::Colour bg(0xff808080);
    object *p = patcher(false);
    set_colour(p, "editing_bgcolor", bg);
    patcherview *x = view(p);
    x->grid = 0;
    // Keeps the window rectangle and its shading out of the picture, so that the background colour
    // can be compared as it was set.
    x->canvas->renderingSnapshot = true;
    PatcherComponent &c = *x->canvas;
    c.marqueeActive = true;
    // Covers columns 40 to 89 and rows 40 to 69. The point 60, 55 is inside, 40, 55 is on the left
    // edge and 100, 55 is to the right of it.
    c.marqueeRect = {40, 40, 50, 30};
    PatcherComponent::s_box_activeselectioncolor = juce::Colour(0x80ff0000);
    juce::Image shot = snapshot(x);
    const juce::Colour inside = bg.overlaidWith(juce::Colour(0x80ff0000));
    EXPECT_TRUE(near_colour(shot.getPixelAt(60, 55), inside));
    // The expected colour follows the drawing order: the white outline first, then the translucent
    // selection colour over it. Drawn the other way round, the edge would be plain white.
    EXPECT_TRUE(near_colour(shot.getPixelAt(40, 55), juce::Colours::white.overlaidWith(juce::Colour(0x80ff0000))));
    EXPECT_TRUE(near_colour(shot.getPixelAt(100, 55), bg)) << "outside the marquee";
    // The marquee is switched off so that the drag outline is measured on the bare background.
    c.marqueeActive = false;

    c.dragActive = true;
    shot = snapshot(x);
    const juce::Colour blue = bg.overlaidWith(juce::Colour(0xff0000cd).withAlpha(0.25f));
    // Columns 2 and 5 are coloured and column 7 is not, which fits a band of columns 0 to 5.
    EXPECT_TRUE(near_colour(shot.getPixelAt(2, 100), blue)) << "the outline lies inside the visible area";
    EXPECT_TRUE(near_colour(shot.getPixelAt(5, 100), blue));
    EXPECT_TRUE(near_colour(shot.getPixelAt(7, 100), bg)) << "6 pixels thick";
    c.dragActive = false;
}

// --- Bounds, zoom and coordinates ----------------------------------------------------------------------

TEST_F(Canvas, AnEmptyUnlockedPatcherWithTheMarginCoversHalfMore) {
    patcherview *x = view(patcher(false), 400, 300);
    object_attr_setchar(&x->ob, S("patchingmargin"), 1);
    x->canvas->doUpdateBounds(true, true);
    auto &c = *x->canvas;
    EXPECT_EQ(c.zoomController->getWorldOffset(), juce::Point<int>(0, 0));
    // The comparison allows more than half extra but not less. Multiplying before dividing keeps
    // the integer arithmetic close: a visible width of 400 asks for at least 600.
    EXPECT_GE(c.contentComponent->getWidth(), c.viewport->getMaximumVisibleWidth() * 3 / 2);
    EXPECT_GE(c.contentComponent->getHeight(), c.viewport->getMaximumVisibleHeight() * 3 / 2);
}

TEST_F(Canvas, ABoxAtNegativeCoordinatesShiftsTheWorldAndKeepsTheView) {
    object *p = patcher(false);
    patcherview *x = view(p, 400, 300);
    auto &c = *x->canvas;
    // The position is compared in canvas coordinates because the content pixels move. Once the
    // offset is 100, 50, the canvas point 0, 0 is at content pixel 100, 50, so the viewport has to
    // scroll there for the user to see the same place.
    const juce::Point<double> before = c.zoomController->contentToCanvas(c.viewport->getViewPosition().toDouble());
    ASSERT_NE(box_at(p, {-100, -50, 60, 22}), nullptr);
    c.doUpdateBounds(true, true);
    // The offset is the box's distance past the origin, which brings its upper left corner from
    // -100, -50 to content pixel 0, 0.
    EXPECT_EQ(c.zoomController->getWorldOffset(), juce::Point<int>(100, 50));
    const juce::Point<double> after = c.zoomController->contentToCanvas(c.viewport->getViewPosition().toDouble());
    EXPECT_NEAR(after.x, before.x, 1.0);
    EXPECT_NEAR(after.y, before.y, 1.0);
}

// Rectangles from a file may hold anything: the canvas stays within what
// pixels can address.
TEST_F(Canvas, HugeAndNotANumberRectanglesAreClampedOrLeftOut) {
    object *p = patcher(false);
    patcherview *x = view(p, 400, 300);
    // As a file holds it.
    t_dictionary *d = dictionary_fromjson(
        "{\"qorclass\": \"newobj\", \"text\": \"+ 1\", \"patching_rect\": [1e300, -1e300, 1e300, 10.]}");
    ASSERT_NE(d, nullptr);
    dictionary_appendobject_flags(d, S("#P"), p, DICTIONARY_FLAG_REFERENCE);
    atom a = O(reinterpret_cast<object *>(d));
    EXPECT_NE(object_new_typed(S("box"), S("newobj"), 1, &a), nullptr);
    object_free(d);
    // These rectangles come in through the setter, whereas the first box carried its own in the
    // dictionary, so both ways in are covered.
    box_at(p, {1e300, 1e300, 10, 10});
    box_at(p, {-1e300, -1e300, 1e300, 1e300});
    box_at(p, {std::nan(""), 5, 10, 10});
    auto &c = *x->canvas;
    c.doUpdateBounds(true, true);
    // With coordinates held to a million either side of the origin the content spans at most two
    // million; the last 1000 is allowance. A width that overflowed an int could come out negative,
    // which the next check would catch.
    EXPECT_LE(c.contentComponent->getWidth(), 2 * 1000 * 1000 + 1000);
    EXPECT_GT(c.contentComponent->getWidth(), 0);
    EXPECT_LE(std::abs(c.zoomController->getWorldOffset().x), 1000 * 1000);
    // The zoom multiplies the span after the clamping, so it could overflow by itself. Two million
    // at 8 is sixteen million, which still fits an int.
    c.ZoomTo(8.0);
    EXPECT_GT(c.contentComponent->getWidth(), 0);
    // The same kinds of value through another door: the view's minimum span also feeds the bounds,
    // so it has to pass the same limits.
    double minspan[4] = {std::nan(""), 1e300, 1e300, std::nan("")};
    object_attr_setdouble_array(&x->ob, S("minimumviewspan"), 4, minspan);
    c.doUpdateBounds(true, true);
    EXPECT_GT(c.contentComponent->getHeight(), 0);
}

TEST_F(Canvas, ZoomingAroundAPointKeepsItOnScreenAndAsksForACommandUpdate) {
    object *p = patcher(false);
    box_at(p, {0, 0, 1000, 800});
    patcherview *x = view(p, 400, 300);
    auto &c = *x->canvas;
    c.scrollViewportTo({100, 100}, false);
    const juce::Point<double> point(180, 150);
    // Follows the canvas point through the current zoom to a content pixel, and from there through
    // the current scroll to a place in the canvas. It is called before and after zooming, so both
    // changes are taken into account.
    auto on_canvas = [&] {
        return c.getLocalPoint(c.contentComponent.get(), c.zoomController->canvasToContent(point).toFloat());
    };
    const juce::Point<float> before = on_canvas();
    const long asked = x->commandupdate_requests;
    c.ZoomTo(2.0, point);
    EXPECT_DOUBLE_EQ(c.zoomController->getZoomFactor(), 2.0);
    const juce::Point<float> after = on_canvas();
    EXPECT_NEAR(after.x, before.x, 1.0f);
    EXPECT_NEAR(after.y, before.y, 1.0f);
    EXPECT_EQ(x->commandupdate_requests, asked + 1);
    // A change of 0.0009 is treated as no change: the old factor stays and no command update is
    // asked for.
    c.ZoomTo(2.0009, point);
    EXPECT_DOUBLE_EQ(c.zoomController->getZoomFactor(), 2.0);
    EXPECT_EQ(x->commandupdate_requests, asked + 1) << "under 0.001: nothing sent";
}

TEST_F(Canvas, CoordinatesRoundTripAndQuantizeToPixels) {
    object *p = patcher(false);
    box_at(p, {0, 0, 1000, 800});
    patcherview *x = view(p, 400, 300);
    auto &c = *x->canvas;
    c.ZoomTo(2.0, {0, 0});
    // The target is in canvas units, not pixels: at zoom 2 the viewport's corner goes to content
    // pixel 100, 80, and the conversion at the end of the test gives back 50, 40.
    c.scrollViewportTo({50, 40}, false);
    juce::Point<double> q(10.3, 20.2);
    // At zoom 2 one pixel is half a unit, so positions snap to halves: 10.3 is 20.6 pixels, rounds
    // to 21 and gives 10.5; 20.2 is 40.4 pixels, rounds to 40 and gives 20.0.
    c.quantizeCanvasPositionForCurrentZoomFactor(q);
    EXPECT_DOUBLE_EQ(q.x, 10.5);
    EXPECT_DOUBLE_EQ(q.y, 20.0);
    const juce::Point<double> got =
        c.componentPositionToCanvas(c.viewport.get(), juce::Point<float>(0, 0));
    EXPECT_NEAR(got.x, 50, 0.5);
    EXPECT_NEAR(got.y, 40, 0.5);
}


// A window of the test's that fills itself white behind the canvas.
struct white_window final : juce::Component {
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

// On screen, from its first scroll on, the viewport keeps its picture between
// frames: a scroll moves it and draws only the strip it uncovers (with
// whatever the frame's other repaints ask for), and what it shows is what
// drawing it all afresh shows. On an opaque background the picture has no
// alpha, and shows what the window showed before it was made, pixel for pixel.
TEST_F(Canvas, AScrollDrawsOnlyTheUncoveredStripAndShowsWhatAFreshDrawingShows) {
    struct background_case {
        juce::Colour colour;
        bool opaque;
    };
    const background_case backgrounds[] = {{juce::Colour(0xffffffff), true}, {juce::Colour(0xffd8e0c0), true},
                                           {juce::Colour(0x80c0d0e0), false}};
    for (const background_case &bg : backgrounds) {
        SCOPED_TRACE(bg.colour.toString().toStdString());
        object *p = patcher(false);
        set_colour(p, "editing_bgcolor", bg.colour);
        std::vector<t_jbox *> boxes;
        // Six columns and twenty rows, 40 apart, reach down to 20 + 19 * 40 + 22 = 802, well
        // beyond the 300 of the window, so there is room to scroll and something to see in each
        // strip.
        for (int i = 0; i < 120; ++i)
            boxes.push_back(box_at(p, {20.0 + (i % 6) * 60, 20.0 + (i / 6) * 40, 50, 22}));
        patcherview *x = view(p, 400, 300);
        ASSERT_NE(x, nullptr);
        white_window window;
        window.setOpaque(true);
        window.setBounds(0, 0, 400, 300);
        window.addAndMakeVisible(x->canvas);
        window.addToDesktop(0);
        window.setVisible(true);
        // The viewport keeps a picture just while it is on screen, so the measurements may not
        // start before the canvas is really showing.
        ASSERT_TRUE(session_->dispatch_until([&] { return x->canvas->isShowing(); }));
        // The whole window painted as its repaint paints it.
        auto frame = [&] {
            juce::Image image(juce::Image::ARGB, 400, 300, true);
            juce::Graphics g(image);
            window.paintEntireComponent(g, true);
            return image;
        };
        // Counts the pixels that differ by more than the slack in some channel. The default of 0
        // asks for identical pictures.
        auto differing = [](const juce::Image &a, const juce::Image &b, int slack = 0) {
            int differ = 0;
            for (int yy = 0; yy < 300; ++yy)
                for (int xx = 0; xx < 400; ++xx)
                    differ += near_colour(a.getPixelAt(xx, yy), b.getPixelAt(xx, yy), slack) ? 0 : 1;
            return differ;
        };
        PatcherViewport &vp = *x->canvas->viewport;
        const juce::Image straight = frame();
        const long whole = static_cast<long>(vp.getWidth()) * vp.getHeight();
        // Nothing has scrolled yet, so this first frame is drawn straight into the window and
        // covers the whole viewport, scroll bars included.
        EXPECT_EQ(vp.getLastDrawnArea(), whole);
        EXPECT_EQ(vp.paintsOpaque(), bg.opaque);
        // The first scroll makes the picture, drawn whole; the next ones move
        // it. Back where it started, the window shows what it showed when
        // drawn straight into it: the same pixels where the picture is
        // opaque, the same but for rounding where the window shows through.
        vp.setViewPosition(vp.getViewPosition() + juce::Point<int>(0, 10));
        frame();
        EXPECT_EQ(vp.getLastDrawnArea(), whole);
        vp.setViewPosition(vp.getViewPosition() - juce::Point<int>(0, 10));
        const juce::Image back = frame();
        EXPECT_LT(vp.getLastDrawnArea(), whole);
        EXPECT_EQ(differing(back, straight, bg.opaque ? 0 : 2), 0) << "back where it started";
        vp.setViewPosition(vp.getViewPosition() + juce::Point<int>(0, 10));
        frame();
        const int holderWidth = vp.getMaximumVisibleWidth(), holderHeight = vp.getMaximumVisibleHeight();
        // What the viewport covers besides the visible content, which is the area of the scroll
        // bars. They may be redrawn during a scroll, so the upper limit below has to allow for
        // them.
        const long bars = whole - static_cast<long>(holderWidth) * holderHeight;

        struct step {
            int dy;
            bool moveABox;  // a box moves in the same frame, before the scroll
            bool strip;     // the frame draws a strip, not the whole area
        };
        // The first three moves are shorter than the visible height and leave part of the old
        // picture usable. The last is cut short at the end of the content but still leaves nothing
        // to keep, so the whole area is drawn.
        const step steps[] = {{30, false, true}, {-12, true, true}, {170, false, true}, {5000, false, false}};
        for (const step &st : steps) {
            if (st.moveABox) {
                // Box 49 is in column 1 of row 8, at 80, 340. It moves along its row to 200, 340,
                // so both its old and its new place need painting in the same frame as the scroll.
                t_rect r{200, 20 + 40.0 * 8, 50, 22};
                jbox_set_patching_rect(boxes[49], &r);
            }
            const juce::Point<int> before = vp.getViewPosition();
            vp.setViewPosition(before + juce::Point<int>(0, st.dy));
            // Measured and not taken from the table, because the viewport stops at the end of the
            // content: the step of 5000 moves by much less.
            const int moved = std::abs(vp.getViewPosition().y - before.y);
            ASSERT_GT(moved, 0) << st.dy;
            const juce::Image scrolled = frame();
            const long drawn = vp.getLastDrawnArea();
            if (st.strip) {
                EXPECT_GE(drawn, static_cast<long>(holderWidth) * moved) << st.dy;
                // At most the strip, the bars, and for a moved box two areas of 60 by 30, its old
                // and its new place with a little room around 50 by 22. A scroll that redrew
                // everything would exceed this.
                EXPECT_LE(drawn, static_cast<long>(holderWidth) * moved + bars + (st.moveABox ? 2 * 60 * 30 : 0))
                    << st.dy;
            } else {
                EXPECT_GE(drawn, static_cast<long>(holderWidth) * holderHeight) << st.dy;
            }
            // Throws the kept picture away, so the next frame has to draw everything afresh and
            // can serve as the reference. The following step expects a strip again, so that frame
            // must also leave a picture that can be moved.
            vp.releaseScrollImage();
            const juce::Image fresh = frame();
            EXPECT_EQ(vp.getLastDrawnArea(), whole);
            EXPECT_EQ(differing(scrolled, fresh), 0) << "after scrolling by " << st.dy;
        }
        // A repaint the viewport was not asked for (the window exposed again)
        // draws the area anew.
        frame();
        window.repaint();
        juce::Image image(juce::Image::ARGB, 400, 300, true);
        juce::Graphics g(image);
        // The clip stands for the exposed part of the window. The drawn area must equal it
        // exactly: less would mean stale pixels from the kept picture, more would be wasted
        // drawing.
        g.reduceClipRegion(0, 0, 100, 100);
        window.paintEntireComponent(g, true);
        EXPECT_EQ(vp.getLastDrawnArea(), 100 * 100) << "asked for through the window, not the viewport";
        // The window is a local of this pass while the canvas lives until TearDown, so the two are
        // parted before the window goes.
        window.removeChildComponent(x->canvas);
    }
}

// --- Scrolling -----------------------------------------------------------------------------------------

TEST_F(Canvas, ShowingAVisibleRectangleStartsNoAnimation) {
    object *p = patcher(false);
    box_at(p, {0, 0, 2000, 1500});
    patcherview *x = view(p, 400, 300);
    auto &c = *x->canvas;
    const juce::Point<int> at = c.viewport->getViewPosition();
    c.scrollViewportToShow({20, 20, 50, 50}, true);
    EXPECT_FALSE(c.viewport->isAnimating());
    EXPECT_EQ(c.viewport->getViewPosition(), at);
    // The rectangle ends at 900 + 50 = 950, and the least move puts that edge at the right of the
    // view. With a view 390 wide the position would become 560.
    c.scrollViewportToShow({900, 20, 50, 50}, false);
    EXPECT_EQ(c.viewport->getViewPosition().x, 950 - c.viewport->getViewWidth()) << "the least move that shows it";
}

TEST_F(Canvas, AnAnimatedScrollStepsEvery33MsAndEndsOnTarget) {
    object *p = patcher(false);
    box_at(p, {0, 0, 2000, 1500});
    patcherview *x = view(p, 400, 300);
    PatcherViewport &vp = *x->canvas->viewport;
    vp.setViewPosition(0, 0);
    // The time is handed in with each step and not read from a clock, so the result does not
    // depend on how fast the test runs. The start value is arbitrary.
    const uint32_t t0 = 100000;
    vp.startAnimation({330, 0}, t0 + 330);
    int steps = 0;
    uint32_t now = t0;
    // The limit of 50 ends the loop if the animation never does. 330 ms in steps of 33 is ten
    // steps, and the checks below allow one either way.
    while (vp.isAnimating() && steps < 50) {
        now += 33;
        vp.animationStep(now);
        ++steps;
        if (vp.isAnimating()) {
            EXPECT_GT(vp.getViewPosition().x, 0);
        }
    }
    EXPECT_GE(steps, 9);
    EXPECT_LE(steps, 11);
    EXPECT_EQ(vp.getViewPosition(), juce::Point<int>(330, 0));

    // A step that rounds to nothing snaps to the target and stops.
    vp.startAnimation({331, 0}, now + 3000);
    // One pixel over 3000 ms is about a hundredth of a pixel in 33 ms, which rounds to no
    // movement. Without the snap the view would stand still while the animation kept running.
    vp.animationStep(now + 33);
    EXPECT_FALSE(vp.isAnimating());
    EXPECT_EQ(vp.getViewPosition(), juce::Point<int>(331, 0));
}

TEST_F(Canvas, DraggingPastTheEdgeScrollsFasterFurtherOut) {
    object *p = patcher(false);
    box_at(p, {0, 0, 3000, 3000});
    patcherview *x = view(p, 400, 300);
    auto &c = *x->canvas;
    c.viewport->setViewPosition(500, 500);
    const int vw = c.viewport->getMaximumVisibleWidth();
    double now = 1.0e6;
    // The edge lies 2 pixels inside the visible width, so vw + 198 is 200 past it and vw - 1 is 1
    // past it. One pixel out scrolls by 6; 150 out, as on the left below, already gives the same
    // 15 as 200.
    c.dragAutoScrollStep({vw + 198, 100}, now);
    EXPECT_EQ(c.viewport->getViewPosition(), juce::Point<int>(515, 500)) << "200 px out: 15 px";
    c.dragAutoScrollStep({vw + 198, 100}, now + 10);
    EXPECT_EQ(c.viewport->getViewPosition().x, 515) << "at most every 15 ms";
    // Counted from the step that scrolled, 20 ms earlier; the refused call in between does not
    // start a new wait.
    c.dragAutoScrollStep({vw - 1, 100}, now + 20);
    EXPECT_EQ(c.viewport->getViewPosition().x, 521) << "1 px out: 6 px";
    c.dragAutoScrollStep({-148, 100}, now + 40);
    EXPECT_EQ(c.viewport->getViewPosition().x, 506) << "left edge: back";
    c.dragAutoScrollStep({100, 100}, now + 60);
    EXPECT_EQ(c.viewport->getViewPosition().x, 506) << "inside: nothing";
    // The repeat timer for drags belongs to the desktop and not to the canvas, so it would outlast
    // this test if it were not stopped here.
    juce::Desktop::getInstance().beginDragAutoRepeat(0);
}

TEST_F(Canvas, HandScrollingWithoutAHorizontalBarMovesOnlyVertically) {
    object *p = patcher(false);
    box_at(p, {0, 0, 3000, 3000});
    patcherview *x = view(p, 400, 300);
    auto &c = *x->canvas;
    object_attr_setlong(&x->ob, S("enablehscroll"), 0);
    // Called by hand to lay the canvas out again, so that the horizontal bar is gone before the
    // checks below look for it.
    c.resized();
    c.viewport->setViewPosition(500, 500);
    ASSERT_FALSE(c.viewport->getHorizontalScrollBar().isVisible());
    ASSERT_TRUE(c.viewport->getVerticalScrollBar().isVisible());
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    // The press was at 100, 100 and the mouse is now at 70, 60, so the drag is 30 to the left and
    // 40 up. The content follows the hand, which moves the view down from 500 to 540; sideways it
    // would have gone to 530, but stays at 500.
    juce::MouseEvent e(source, {70, 60}, {}, 0, 0, 0, 0, 0, c.contentComponent.get(), c.contentComponent.get(), t,
                       {100, 100}, t, 1, true);
    c.dragScrollTotal = {};
    c.handleDragScroll(e);
    EXPECT_EQ(c.viewport->getViewPosition(), juce::Point<int>(500, 540));
}

TEST_F(Canvas, ArrowKeysScrollOnlyWhenThePreferenceAsks) {
    object *p = patcher(false);
    box_at(p, {0, 0, 3000, 3000});
    patcherview *x = view(p, 400, 300);
    auto &vp = *x->canvas->viewport;
    // The preference is shared by the process, so its value is kept and put back at the end.
    const t_atom_long before = preferences_getlong("arrowkeysscrollpatcher");
    preferences_setlong("arrowkeysscrollpatcher", 0);
    // The return value tells the toolkit whether the key was used. False lets it travel on to
    // other handlers, which is what should happen when arrows do not scroll.
    EXPECT_FALSE(vp.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    preferences_setlong("arrowkeysscrollpatcher", 1);
    EXPECT_TRUE(vp.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    preferences_setlong("arrowkeysscrollpatcher", before);
}

// --- Mouse listeners ---------------------------------------------------------------------------------

TEST_F(Canvas, MouseListenersGetCanvasPointsAndTheProgramsModifiers) {
    object *p = patcher(false);
    box_at(p, {0, 0, 3000, 3000});
    patcherview *x = view(p, 400, 300);
    auto &c = *x->canvas;
    c.ZoomTo(2.0, {0, 0});
    c.scrollViewportTo({50, 40}, false);
    std::vector<std::string> first_got, second_got;
    mouse_target *first = target(&first_got), *second = target(&second_got);
    ASSERT_EQ(patcherview_addmouselistener(&x->ob, &first->ob), 0);
    ASSERT_EQ(patcherview_addmouselistener(&x->ob, &second->ob), 0);
    // Adding the second target and taking it out again is what gives its empty list a meaning at
    // the end: it shows that removal works, not just that nobody was told.
    ASSERT_EQ(patcherview_removemouselistener(&x->ob, &second->ob), 0);
    ASSERT_EQ(x->mouselisteners->size(), 1u);

    // A press 20, 10 pixels into the visible area, with shift.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    // The event is addressed to the content component, so the point in the viewport has to be
    // turned into the content's coordinates first. The scroll position enters here.
    const juce::Point<float> at = c.contentComponent->getLocalPoint(c.viewport.get(), juce::Point<float>(20, 10));
    juce::MouseEvent e(source, at, shift, 0, 0, 0, 0, 0, c.contentComponent.get(), c.contentComponent.get(), t, at,
                       t, 1, false);
    x->mouselisteners->front()->mouseDown(e);
    ASSERT_EQ(first_got.size(), 1u);
    const long shift_bits = qor_modifiers_from_juce_modifier_keys(shift.getRawFlags(), 0);
    char want[128];
    // At zoom 2 the 20, 10 pixels are 10, 5 canvas units; added to the scroll position of 50, 40
    // they give 60, 45. The modifier bits come from the program's own conversion, so the test does
    // not fix their values.
    std::snprintf(want, sizeof want, "down %.1f %.1f %ld", 60.0, 45.0, shift_bits);
    EXPECT_EQ(first_got[0], want);
    EXPECT_TRUE(second_got.empty());
}

// Nothing listens without a view or a target; freeing a view takes its
// listeners with it.
TEST_F(Canvas, ListenersNeedAViewAndATargetAndGoWithTheView) {
    std::vector<std::string> got;
    mouse_target *t = target(&got);
    EXPECT_EQ(patcherview_addmouselistener(nullptr, &t->ob), -1);
    EXPECT_EQ(patcherview_removemouselistener(nullptr, &t->ob), -1);
    patcherview *x = view(patcher(false));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(patcherview_addmouselistener(&x->ob, nullptr), -1);
    EXPECT_EQ(x->mouselisteners, nullptr) << "a refused listener makes no list";
    ASSERT_EQ(patcherview_addmouselistener(&x->ob, &t->ob), 0);
    EXPECT_EQ(patcherview_removemouselistener(&x->ob, nullptr), -1);
    std::vector<std::string> other_got;
    ASSERT_EQ(patcherview_addmouselistener(&x->ob, &target(&other_got)->ob), 0);
    ASSERT_EQ(x->mouselisteners->size(), 2u);
    // Both listeners go with the view (a leak or a second delete shows
    // under the address sanitizer).
    const long before = patcherview_instances();
    // The view leaves the fixture's list before it is freed here; otherwise TearDown would free it
    // a second time.
    views.erase(std::find(views.begin(), views.end(), &x->ob));
    object_free(&x->ob);
    EXPECT_EQ(patcherview_instances(), before - 1);
}

// Events the window's peer dispatches reach the listening objects, and a
// removed listener hears no more; freeing the view deletes the rest.
TEST_F(Canvas, ListenersHearDispatchedEventsUntilRemoved) {
    object *p = patcher(false);
    patcherview *x = view(p, 300, 200);
    auto &c = *x->canvas;
    // The canvas gets a native window of its own, because the presses below are handed to a peer
    // and travel the toolkit's normal dispatch from there.
    c.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    c.setVisible(true);
    juce::ComponentPeer *peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    std::vector<std::string> first_got, second_got;
    mouse_target *first = target(&first_got), *second = target(&second_got);
    ASSERT_EQ(patcherview_addmouselistener(&x->ob, &first->ob), 0);
    ASSERT_EQ(patcherview_addmouselistener(&x->ob, &second->ob), 0);
    // A press and, 10 ms later, a release with no button held. Without the release the next call
    // would look like a drag and not like a new press.
    auto press = [&](juce::Point<float> at) {
        const auto t = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                               juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               t + 10);
    };
    // Counts the presses alone, since the same target also records mouse moves, and how many of
    // those arrive is not fixed.
    auto downs = [](const std::vector<std::string> &got) {
        return std::count_if(got.begin(), got.end(), [](const std::string &s) { return s.rfind("down ", 0) == 0; });
    };
    press({50, 40});
    EXPECT_EQ(downs(first_got), 1);
    EXPECT_EQ(downs(second_got), 1);
    ASSERT_EQ(patcherview_removemouselistener(&x->ob, &second->ob), 0);
    press({60, 45});
    EXPECT_EQ(downs(first_got), 2) << "the first keeps listening";
    EXPECT_EQ(downs(second_got), 1);
    const std::string want =
        "down 60.0 45.0 " +
        std::to_string(qor_modifiers_from_juce_modifier_keys(juce::ModifierKeys::leftButtonModifier, 0));
    // Searches the whole record because moves may stand between the presses. At zoom 1 and without
    // scrolling the canvas point equals the window point, 60, 45.
    EXPECT_NE(std::find(first_got.begin(), first_got.end(), want), first_got.end()) << "the canvas point";
    c.removeFromDesktop();
}

// --- The toolkit set-up ------------------------------------------------------------------------------

// Each test that starts the toolkit pieces ends them, whatever fails.
struct toolkit_started {
    toolkit_started() { patcherview_initjuce(); }
    ~toolkit_started() {
        // The look-and-feel serves as the sign that the toolkit pieces still stand, so a test that
        // has already shut them down does not do it twice.
        if (installed_look_and_feel()) patcherview_uninitjuce();
    }
};

TEST_F(Canvas, ASecondStartReplacesTheToolkitPiecesAndKeepsTheLogger) {
    auto *mm = juce::MessageManager::getInstance();
    toolkit_started started;
    juce::EventContextCallback *callback = installed_event_context_callback();
    // These two references turn null when their object is deleted, which lets the test ask about
    // deletion without touching freed memory.
    juce::Component::SafePointer<juce::Component> tips(installed_tooltip_window());
    juce::WeakReference<juce::LookAndFeel> look(installed_look_and_feel());
    juce::Logger *logger = juce::Logger::getCurrentLogger();
    ASSERT_NE(callback, nullptr);
    ASSERT_NE(tips, nullptr);
    ASSERT_NE(look, nullptr);
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(mm->getEventContextCallback(), callback);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), look.get());

    patcherview_initjuce();
    EXPECT_NE(installed_event_context_callback(), callback);
    EXPECT_EQ(mm->getEventContextCallback(), installed_event_context_callback());
    EXPECT_EQ(tips, nullptr) << "the first tooltip window is deleted";
    EXPECT_NE(installed_tooltip_window(), nullptr);
    EXPECT_EQ(look, nullptr) << "the first look-and-feel is deleted";
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), installed_look_and_feel());
    EXPECT_EQ(juce::Logger::getCurrentLogger(), logger) << "one logger";

    patcherview_uninitjuce();
    EXPECT_EQ(mm->getEventContextCallback(), nullptr);
    EXPECT_EQ(installed_event_context_callback(), nullptr);
    EXPECT_EQ(installed_tooltip_window(), nullptr);
    EXPECT_EQ(installed_look_and_feel(), nullptr);
    // Asks without creating, so the check itself cannot bring back a message manager that the
    // shut-down had deleted.
    EXPECT_NE(juce::MessageManager::getInstanceWithoutCreating(), nullptr) << "the session's toolkit stands";
}

// The shut-down takes the tooltip window, then the event-context callback,
// then the drawing API and the menus, and the look-and-feel last.
TEST_F(Canvas, TheShutDownTakesThePiecesDownInOrder) {
    auto *mm = juce::MessageManager::getInstance();
    toolkit_started started;
    juce::Component::SafePointer<juce::Component> tips(installed_tooltip_window());
    juce::WeakReference<juce::LookAndFeel> look(installed_look_and_feel());
    ASSERT_NE(tips, nullptr);
    std::vector<std::string> notes;
    // Names the pieces still in place at the moment of the call, such as "callback look", "look"
    // or an empty string. The weak reference is tested first, since the toolkit supplies some
    // default look-and-feel even when the installed one is gone.
    auto state = [&] {
        std::string s = mm->getEventContextCallback() ? "callback" : "";
        if (look && &juce::LookAndFeel::getDefaultLookAndFeel() == look.get()) s += s.empty() ? "look" : " look";
        return s;
    };
    struct deletion final : juce::ComponentListener {
        std::function<void()> noted;
        void componentBeingDeleted(juce::Component &) override { noted(); }
    } watch;
    // Runs from the tooltip window's destructor, so the note shows what stands at the very moment
    // the window is deleted.
    watch.noted = [&] { notes.push_back("tooltip: " + state()); };
    tips->addComponentListener(&watch);
    g_shutdown_notes = &notes;
    g_shutdown_state = state;
    patcherview_uninitjuce();
    // The notes and the state function refer to locals of this test, and the stubs run again in
    // later shut-downs, so both are cleared before the body ends.
    g_shutdown_notes = nullptr;
    g_shutdown_state = nullptr;
    notes.push_back("after: " + state());
    // Read from left to right this is the order: the callback still stands when the tooltip window
    // goes, is gone when the drawing layer and the menus go, and the look-and-feel lasts until
    // after them.
    const std::vector<std::string> want{"tooltip: callback look", "graphics: look", "menus: look", "after: "};
    EXPECT_EQ(notes, want);
    EXPECT_EQ(look, nullptr);
    // Needed just when the shut-down failed to delete the window: the listener is a local and must
    // not stay registered beyond the test.
    if (tips) tips->removeComponentListener(&watch);
}

// A tip appears once the mouse has rested over its component 700 ms. The
// toolkit's own lag (its window looks every 123 ms) is taken from a tooltip
// window without a delay, measured the same way, and allowed on top.
struct tip_area final : juce::Component, juce::TooltipClient {
    juce::String getTooltip() override { return "a tip"; }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};
TEST_F(Canvas, TheTooltipWaitsSevenHundredMilliseconds) {
    toolkit_started started;
    ASSERT_NE(installed_tooltip_window(), nullptr);
    tip_area area;
    area.setBounds(220, 230, 200, 100);
    area.setWantsKeyboardFocus(true);
    area.addToDesktop(0);
    area.setVisible(true);
    juce::ComponentPeer *peer = area.getPeer();
    ASSERT_NE(peer, nullptr);
    // Tips show only while the program is in front.
    area.toFront(true);
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([] { return juce::Process::isForegroundProcess(); }));
    // The pointer itself moves too: the toolkit asks where it is.
    auto move_to = [&](juce::Point<float> at) {
        juce::Desktop::setMousePosition(area.localPointToGlobal(at.roundToInt()));
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    };
    // From outside the window to a rest inside: the milliseconds until the tip shows.
    auto wait_for_tip = [&](juce::TooltipWindow &tips, juce::Point<float> at) -> long {
        // Leaves the window and waits, so that a tip from the previous measurement has gone and
        // the next move counts as a fresh arrival.
        move_to({-50, -50});
        qor::test::gui_session::dispatch_for(600);
        if (tips.isVisible()) return -1;
        const auto start = std::chrono::steady_clock::now();
        move_to(at);
        if (!qor::test::gui_session::dispatch_until([&] { return tips.isVisible(); }, 3000)) return -1;
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    // The fonts a tip is drawn with are loaded beforehand: the first load
    // takes longer than the delay.
    {
        juce::Image image(juce::Image::ARGB, 200, 40, true);
        juce::Graphics g(image);
        auto &look = installed_tooltip_window()->getLookAndFeel();
        look.getTooltipBounds("a tip", {0, 0}, {0, 0, 1000, 1000});
        look.drawTooltip(g, "a tip", 200, 40);
    }
    const long waited = wait_for_tip(*installed_tooltip_window(), {120, 40});
    long lag = 0;
    {
        // A second tooltip window with a delay of 0: the time it takes is the toolkit's own lag.
        // It is measured at another point of the same component and after the real measurement, so
        // it cannot disturb that one.
        juce::TooltipWindow prompt(nullptr, 0);
        lag = wait_for_tip(prompt, {60, 30});
    }
    ASSERT_GE(waited, 0) << "no tip";
    ASSERT_GE(lag, 0) << "no tip without a delay";
    // The toolkit starts counting at the first look after the move, so the
    // tip never shows sooner than the delay (its approximate clock may be a
    // few milliseconds behind); a slow look only makes it later.
    EXPECT_GE(waited, 700 - 50) << waited << " ms, the toolkit's lag " << lag << " ms";
    // With a lag of 130 ms the accepted range is 650 to 1080 ms. The fixed 250 allows for a busy
    // machine, and the measured lag moves the limit along with it.
    EXPECT_LE(waited, 700 + 250 + lag) << waited << " ms, the toolkit's lag " << lag << " ms";
}

// The receiver's limit of deferred paint rectangles: beyond it, what a window
// waits to repaint is joined into one rectangle.
struct counted final : juce::Component {
    int paints = 0;
    void paint(juce::Graphics &g) override {
        ++paints;
        g.fillAll(juce::Colours::white);
    }
};
TEST_F(Canvas, BeyondTheLimitDeferredPaintRectanglesAreJoined) {
    struct limit_case {
        long n;
        int kept;
    };
    // The setting arrives as a long and the toolkit keeps an int, so it is clamped at both ends: 7
    // stays 7, -3 becomes 0 and LONG_MAX becomes INT_MAX, where a plain cast would give some other
    // number.
    for (const limit_case c : {limit_case{7, 7}, limit_case{-3, 0}, limit_case{LONG_MAX, INT_MAX}}) {
        qor_set_maxdeferredpaintrects(c.n);
        EXPECT_EQ(juce::Desktop::getMaxNumDeferredPaintRects(), c.kept) << c.n;
    }
    struct join_case {
        long n;
        bool between_painted;
    };
    // The outer squares cover 0 to 40 and 260 to 300. With a limit of 1 they are joined into 0 to
    // 300, which takes in the middle one at 130 to 170; with 0 they stay separate and the middle
    // one is left alone.
    for (const join_case c : {join_case{0, false}, join_case{1, true}}) {
        juce::Component window;
        counted left, between, right;
        window.setBounds(100, 100, 300, 40);
        left.setBounds(0, 0, 40, 40);
        between.setBounds(130, 0, 40, 40);
        right.setBounds(260, 0, 40, 40);
        for (juce::Component *child : {&left, &between, &right}) window.addAndMakeVisible(child);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        // The first painting must be over, and late repaints drained by the wait that follows,
        // before the counters are cleared. Otherwise the middle square could be counted for a
        // paint that has nothing to do with the limit.
        ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return right.paints > 0 && between.paints > 0; }));
        qor::test::gui_session::dispatch_for(100);
        left.paints = between.paints = right.paints = 0;
        qor_set_maxdeferredpaintrects(c.n);
        left.repaint();
        right.repaint();
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([&] { return left.paints > 0 && right.paints > 0; }));
        EXPECT_EQ(between.paints > 0, c.between_painted) << c.n;
        window.removeFromDesktop();
    }
    // The limit applies to the whole process, so the joining is switched off again for the tests
    // that follow.
    qor_set_maxdeferredpaintrects(0);
}

// Without the font fallback, characters a typeface lacks take no room.
TEST_F(Canvas, TheFontFallbackSwitchDecidesWhetherMissingCharactersShow) {
    // A custom typeface with no glyphs added lacks "W" like every other character, so a width
    // above 0 can only come from the fallback.
    juce::Typeface::Ptr empty = new juce::CustomTypeface();
    qor_set_enablefontfallback(1);
    EXPECT_TRUE(juce::Typeface::isFallbackEnabled());
    EXPECT_GT(empty->getStringWidth("W"), 0.0f) << "drawn by the fallback typeface";
    qor_set_enablefontfallback(0);
    EXPECT_FALSE(juce::Typeface::isFallbackEnabled());
    EXPECT_EQ(empty->getStringWidth("W"), 0.0f);
    // The switch is process-wide, so the fallback is left on for whatever draws text next.
    qor_set_enablefontfallback(1);
}

}  // namespace
