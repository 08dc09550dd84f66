// Tints over boxes and areas (their hold, fade and scrolling), the zoom
// stepping through the table, the animated zoom-and-pan, revealing an object
// in a closed patcher, and the message labels that travel along cords. Timers
// are stepped by hand (their callbacks called, the labels' clock set by the
// test); on an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/adornments.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/canvas/tint_overlay.h"
#include "editor/canvas/zoom_animation.h"
#include "editor/cords/cord_component.h"
#include "editor/cords/message_animation.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_debugger.h"
#include "qor/qor_logging.h"
#include "test_support.h"

namespace {

using namespace qor::editor;
using qor::test::O;

// The initializer runs for its side effect. It puts the variable into the environment during
// static initialisation, ahead of the tests, and its last argument replaces a value that is
// already there. The zooming expected below depends on running as the editor.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }

// Looks the colour up at the time of the call, so expectations compare with the colour table in
// force and not with fixed values. If the lookup leaves argb alone, the result is fully
// transparent black.
juce::Colour theme(const char *name) {
    uint32_t argb = 0;
    jcolor_getjucecolor(gensym(name), &argb);
    return juce::Colour(argb);
}

// A window holder standing in for the desktop's: it notes "vis" and shows
// the view's canvas on the display.
struct shown_holder {
    object ob;
    object *view;
};
// The views in the order their holders got "vis". The pointers are only compared, not owned, and
// SetUp empties the list so that one test doesn't see another's windows.
std::vector<object *> g_holders_shown;
// The class is found by name on each call, so this works with whichever "jwind" is registered at
// that moment. The view is set even without arguments, because the "vis" handler tests it for
// null.
void *shown_holder_new(symbol *, long argc, atom *argv) {
    auto *h = static_cast<shown_holder *>(object_alloc(class_findbyname(S("nobox"), S("jwind"), nullptr)));
    if (h) h->view = argc > 0 ? atom_getobj(argv) : nullptr;
    return h;
}
// The view is noted before the null check, so a holder without a view still leaves an entry. A
// canvas that is already on the desktop is left as it is and not added a second time.
void shown_holder_vis(shown_holder *h) {
    g_holders_shown.push_back(h->view);
    if (!h->view) return;
    PatcherComponent *c = as_view(h->view)->canvas;
    if (c && !c->isOnDesktop()) {
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
    }
}
void shown_holder_initclass() {
    qorclass *k = class_new("jwind", qor::kernel::as_method(shown_holder_new), nullptr, sizeof(shown_holder), nullptr,
                            ARG_ATOMS, 0);
    class_addmethod(k, qor::kernel::as_method(shown_holder_vis), "vis", ARG_DIRECT, 0);
    class_register(S("nobox"), k);
}

// Counts the "zoomfactor" changes a view announces.
struct zoom_watcher {
    object ob;
    long heard;
};
// The order of the tests matters: data is asked for its name only when the message is
// "attr_modified" and data isn't null. Other messages and other attributes leave the count
// unchanged.
void zoom_watcher_notify(zoom_watcher *w, symbol *, symbol *msg, void *, void *data) {
    if (msg == S("attr_modified") && data && object_method(data, S("getname")) == S("zoomfactor")) ++w->heard;
}
// The class is built and registered on the first call and kept in a function static, so later
// calls return the same class without registering the name again.
qorclass *zoom_watcher_class() {
    static qorclass *k = [] {
        qorclass *c = class_new("tints.zoomwatcher", nullptr, nullptr, sizeof(zoom_watcher), nullptr, 0);
        class_addmethod(c, qor::kernel::as_method(zoom_watcher_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), c);
        return c;
    }();
    return k;
}

// The labels' clock, set by the tests.
uint32_t g_now = 1000;
// Installed as the labels' clock for the whole suite. Time moves only when a test adds to g_now,
// which makes label positions exact. g_now isn't reset between tests, so only differences in time
// may be relied on.
uint32_t test_clock() { return g_now; }

}  // namespace

// The copy of the canvas asks the pending layer for a box's background.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// Keeps track of what a test makes, so that it can be taken down in a fixed order whether or not
// the test passed. Objects made through patcher() and view() are recorded by themselves; others
// must be pushed onto the matching list by the test.
class Tints : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        // Both classes have to be registered before the first view or window holder is made, since
        // those are created by class name.
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "jwind", shown_holder_initclass));
        PatchlineMessageAnimation::s_clock = test_clock;
        // The copy of the drawing layer starts with no named colours: the ones
        // the tints and labels take get distinct ones unless it has them.
        const char *names[] = {"patcher_tinge_hilite", "patcher_tinge_object", "patchline_badge_break",
                               "patchline_badge_post"};
        // The index spreads the red and blue parts: the first name gets (0.1, 0.5, 0.9), the last
        // (0.7, 0.5, 0.3). Equal colours would let a tint or label with the wrong colour name
        // pass. Names that already have a colour keep it.
        for (int i = 0; i < 4; ++i)
            if (!jcolor_lookup(S(names[i]))) {
                const t_jrgba on{0.1 + 0.2 * i, 0.5, 0.9 - 0.2 * i, 1.0};
                jcolor_new(S(names[i]), &on, nullptr, 1, names[i], "Tests", "normal");
            }
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        PatcherComponent::s_boxfadetime = 0;
        g_holders_shown.clear();
    }
    void TearDown() override {
        // False leaves the components where they are instead of moving them to their final
        // positions. It comes first so that no running animation still refers to a component that
        // is about to go.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        // These are raw pointers to canvases that were reached through the views, so they must be
        // used before the views are freed. The views then go, newest first, ahead of the patchers
        // they show.
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
        // The debug queue is one shared instance, and the cord tests change its speed. Putting
        // back 5 after each test keeps a changed speed from reaching the next one.
        object_method(debugqueue_getinstance(), S("setillustrationspeed"), reinterpret_cast<void *>(5));
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    // A view shown 500 by 400 pixels, unlocked.
    patcherview *view(object *p) {
        // The temporary vector lives until the end of the full expression, so its data stays valid
        // during the constructor call but must not be kept after it.
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        // A failed creation returns null before anything is recorded, which is why callers assert
        // on the result before they use the canvas.
        if (!v) return nullptr;
        views.push_back(v);
        PatcherComponent *c = as_view(v)->canvas;
        c->setBounds(40, 40, 500, 400);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        onscreen.push_back(c);
        // Showing a window takes messages from the display, so the message loop is run until the
        // canvas really shows. Sizes and scrolling are then tested on a visible component.
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        return as_view(v);
    }
    // The text is placed between quotes in a format string, so it must not hold a double quote
    // itself. The view need not exist yet: several tests add their boxes first and open the view
    // afterwards.
    t_jbox *box(object *p, const char *text, double x, double y, double w = 60, double h = 22) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g %g %g", text, x, y, w, h));
    }
    // The whole rectangle is read first and only its corner changed, so the box keeps its width
    // and height.
    static void move(t_jbox *b, double x, double y) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        r.x = x;
        r.y = y;
        jbox_set_patching_rect(b, &r);
    }
    static juce::Rectangle<double> rect_of(t_jbox *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return {r.x, r.y, r.width, r.height};
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, others;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *Tints::session_ = nullptr;

// --- Zoom stepping ------------------------------------------------------------------------------------

TEST(ZoomStepping, StepsThroughTheTable) {
    // A value between two entries goes to the next entry in the given direction: 110 in gives 125,
    // 500 out gives 400. At the ends the value stays, as with 800 in and 10 out. A value below the
    // smallest entry is treated as if it stood at the top: 5 gives 800 inwards and 400 outwards.
    const struct {
        long from;
        bool in;
        long to;
    } cases[] = {{100, true, 125}, {110, true, 125}, {400, true, 800}, {10, true, 25},   {800, true, 800},
                 {100, false, 75}, {20, false, 10},  {10, false, 10},  {500, false, 400}, {125, false, 100},
                 {25, false, 10},  {5, true, 800},   {5, false, 400}};
    for (const auto &k : cases)
        EXPECT_EQ(zoom_step_percent(k.from, k.in), k.to) << k.from << (k.in ? " in" : " out");
}

TEST_F(Tints, ZoomAroundAPointStepsOrSetsTheZoomInWholePercents) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    // Zoom 0 means one step in the given direction. Any other zoom is used instead of a step,
    // whatever the direction: 1.234 is rounded to 1.23, 0.01 is raised to 0.1 and 20 is lowered to
    // 8.
    const struct {
        double start;
        bool in;
        double zoom;
        double expected;
    } cases[] = {
        {1.0, true, 0, 1.25},   {1.1, true, 0, 1.25},   {4.0, true, 0, 8.0},      {1.0, false, 0, 0.75},
        {0.2, false, 0, 0.1},   {0.1, false, 0, 0.1},   {5.0, false, 0, 4.0},     {1.0, true, 1.234, 1.23},
        {1.0, false, 0.01, 0.1}, {1.0, true, 20.0, 8.0}, {2.0, false, 1.004, 1.0},
    };
    for (const auto &k : cases) {
        // Setting the start zoom for each case keeps the cases independent of the result of the
        // one before.
        c.zoomController->ZoomTo(k.start);
        patcherview_zoom_aroundpoint(&x->ob, k.in, nullptr, k.zoom);
        EXPECT_DOUBLE_EQ(c.zoomController->getZoomFactor(), k.expected)
            << "from " << k.start << (k.in ? " in" : " out") << ", zoom " << k.zoom;
    }
    // Not a view: nothing.
    patcherview_zoom_aroundpoint(nullptr, true, nullptr, 0);
}

TEST_F(Tints, ZoomAroundAPointKeepsThatPointWhereItWas) {
    object *p = patcher();
    box(p, "+ 1", 900, 700);  // room to scroll
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    c.ZoomTo(1.0, {0, 0});
    t_pt point{200, 150};
    // Evaluated afresh on each call: the point is converted at the current zoom and then taken
    // through the current scroll position into the canvas component. Since the point's place in
    // the content changes with the zoom, only a matching scroll can keep this result the same.
    auto on_canvas = [&] {
        return c.getLocalPoint(c.contentComponent.get(), c.zoomController->canvasToContent({point.x, point.y}).toFloat());
    };
    const juce::Point<float> before = on_canvas();
    patcherview_zoom_aroundpoint(&x->ob, true, &point, 0);
    EXPECT_DOUBLE_EQ(c.zoomController->getZoomFactor(), 1.25);
    // One pixel of play is allowed because the view position is held in whole pixels.
    EXPECT_NEAR(on_canvas().x, before.x, 1.0);
    EXPECT_NEAR(on_canvas().y, before.y, 1.0);
}

// --- Tints ----------------------------------------------------------------------------------------------

TEST_F(Tints, ATintCoversItsRectangleGrownByFourAndWaitsItsHoldTime) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    const struct {
        bool hilite;
        const char *colour;
        int hold;
    } cases[] = {{true, "patcher_tinge_hilite", 2500}, {false, "patcher_tinge_object", 1000}};
    for (const auto &k : cases) {
        // Growing by 4 on each side moves the corner from (30, 40) to (26, 36) and adds 8 to both
        // sizes, so 60 by 22 becomes 68 by 30.
        const t_rect r{30, 40, 60, 22};
        // The last argument says whether the tint is kept. Without it the call returns null
        // although a tint was made, so the tint is fetched from the canvas's own list.
        EXPECT_EQ(c.tinge(&r, k.hilite, false, false, false), nullptr) << "only a kept tint is given back";
        ASSERT_EQ(c.tinges.size(), 1u);
        TingeComponent *t = c.tinges.back().get();
        EXPECT_EQ(t->getTargetBoundsCanvasRelative(), juce::Rectangle<double>(26, 36, 68, 30));
        EXPECT_DOUBLE_EQ(t->getAlpha(), 0.5);
        EXPECT_FALSE(t->isFading());
        EXPECT_EQ(t->getColour(), theme(k.colour)) << k.colour;
        EXPECT_EQ(t->getTimerInterval(), k.hold);
        EXPECT_EQ(t->getParentComponent(), c.getToolsLayer());
        // Both start as true, so a false can only come from the tint. A tint that took clicks
        // would cover the box it marks.
        bool self = true, children = true;
        t->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self);
        EXPECT_FLOAT_EQ(t->cornerSize(), 9.0f);
        c.zoomController->ZoomTo(2.0);
        EXPECT_FLOAT_EQ(t->cornerSize(), 18.0f) << "twice as round at zoom 2";
        c.zoomController->ZoomTo(1.0);
        // The list owns the tints, so clearing it deletes this one together with its running
        // timer. The pointer t is dead from here, and the next case finds exactly one tint again.
        c.tinges.clear();
    }
    // If the two colours were equal, the colour checks in the loop would pass for the wrong kind
    // of tint.
    EXPECT_NE(theme("patcher_tinge_hilite"), theme("patcher_tinge_object"));
}

TEST_F(Tints, AHeldTintFadesByAStepEachTenthOfASecondThenGoes) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    const t_rect r{30, 40, 60, 22};
    c.tinge(&r, false, false, false, false);
    // The tint deletes itself from within its own timer callback. A SafePointer turns null when
    // that happens, which a plain pointer would not show.
    juce::Component::SafePointer<TingeComponent> t = c.tinges.back().get();
    // The hold ends (after 1000 ms): the first step.
    t->timerCallback();
    EXPECT_NEAR(t->getAlpha(), 0.45, 1e-9);
    EXPECT_TRUE(t->isFading());
    EXPECT_EQ(t->getTimerInterval(), 100);
    // No messages are dispatched here, so the timer doesn't fire by itself and each step is one
    // call. From 0.45 in steps of 0.05 it takes nine more to reach zero, and rounding in the
    // subtraction can leave a remainder that needs a tenth. The limit of 20 ends the loop if the
    // tint never goes.
    int steps = 0;
    while (t && steps < 20) {
        t->timerCallback();
        ++steps;
    }
    EXPECT_EQ(t.getComponent(), nullptr) << "the fade removed it";
    EXPECT_TRUE(c.tinges.empty());
    EXPECT_GE(steps, 9);
    EXPECT_LE(steps, 10);
}

TEST_F(Tints, KeptTintsStayUntilFadedAndFadingAtZeroRemovesAtOnce) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    const t_rect r{30, 40, 60, 22};
    // With the last argument true the tint is returned and has no timer, so it stays until someone
    // fades it. Both cover the same rectangle, which would show it if one took the other's place.
    TingeComponent *first = c.tinge(&r, false, false, false, true);
    TingeComponent *second = c.tinge(&r, true, false, false, true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "kept tints are never merged";
    EXPECT_FALSE(first->isTimerRunning());

    // A fade time of zero deletes the tint during the call, so first must not be used afterwards;
    // only the SafePointer may be asked.
    juce::Component::SafePointer<TingeComponent> gone = first;
    c.fadeTingeAndDelete(first, 0);
    EXPECT_EQ(gone.getComponent(), nullptr);
    ASSERT_EQ(c.tinges.size(), 1u);
    EXPECT_EQ(c.tinges.front().get(), second) << "later tints move up";

    // With a time the fade starts at once, without the hold.
    c.fadeTingeAndDelete(second, 250);
    EXPECT_TRUE(second->isFading());
    EXPECT_EQ(second->getTimerInterval(), 100);
    // The fading tint stays in the list until its last step removes it.
    EXPECT_EQ(c.tinges.size(), 1u);
}

TEST_F(Tints, FadingATintTheCanvasDoesNotHoldOnlyLogs) {
    patcherview *x = view(patcher());
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    const t_rect r{30, 40, 60, 22};
    TingeComponent *kept = c.tinge(&r, false, false, false, true);
    const t_qorlog_level level = logging_get_pref_loglevel();
    // The level is lowered to trace so that the message gets through to the log. It is a
    // preference that outlives the test, so the old value is put back below.
    logging_set_pref_loglevel(QORLOG_LEVEL_TRACE);
    const std::string line = "bug: fadeTingeAndDelete called but TingeComponent not found: tc=";
    // Counted beforehand because earlier tests may have logged the same line; only the difference
    // of two counts, one for each call.
    const int before = qor::test::log_count(line);
    // The address of an int belongs to no tint. The canvas may therefore only compare the pointer
    // with those it holds and must not read through it.
    int stranger = 0;
    c.fadeTingeAndDelete(&stranger, 0);
    c.fadeTingeAndDelete(nullptr, 100);
    // The log has to catch up before its lines are counted, or the two new ones could be missed.
    EXPECT_TRUE(qor::test::log_caught_up());
    EXPECT_EQ(qor::test::log_count(line), before + 2);
    logging_set_pref_loglevel(level);
    ASSERT_EQ(c.tinges.size(), 1u);
    EXPECT_EQ(c.tinges.front().get(), kept);
    EXPECT_FALSE(kept->isFading());
}

TEST_F(Tints, ATintScrollsOnlyWhereBothScrollBarsShow) {
    // The box at (1500, 1200) lies far outside a view of 500 by 400, so it can come into sight
    // only by scrolling. The locked case also turns both scroll bars off.
    const struct {
        bool locked;
        bool scrolls;
    } cases[] = {{false, true}, {true, false}};
    for (const auto &k : cases) {
        object *p = patcher();
        t_jbox *far = box(p, "+ 1", 1500, 1200);
        patcherview *x = view(p);
        ASSERT_NE(x, nullptr);
        PatcherComponent &c = *x->canvas;
        if (k.locked) {
            patcherview_set_locked(&x->ob, 1);
            object_attr_setlong(&x->ob, S("enablehscroll"), 0);
            object_attr_setlong(&x->ob, S("enablevscroll"), 0);
            c.patcherviewnotify_enablescrollbars();
        }
        // Each case starts from the origin, so a view position other than (0, 0) afterwards proves
        // that the tint scrolled.
        c.viewport->setViewPosition(0, 0);
        const juce::Rectangle<double> b = rect_of(far);
        const t_rect r{b.getX(), b.getY(), b.getWidth(), b.getHeight()};
        c.tinge(&r, false, true, false, false);
        // The visible rectangle is grown by one unit to absorb the rounding of the scroll position
        // to whole pixels.
        EXPECT_EQ(c.getVisibleCanvasRect().expanded(1).contains(b), k.scrolls) << (k.locked ? "locked" : "unlocked");
        EXPECT_EQ(c.viewport->getViewPosition() != juce::Point<int>(), k.scrolls);
        EXPECT_EQ(c.tinges.size(), 1u) << "tinted either way";
    }
}

TEST_F(Tints, AStructuredTintCoversABoxOrOneOfItsInletsAndOutlets) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 100, 80, 80, 22);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    // The placement comes back relative to the box, so the box's corner (100, 80) is added, and
    // then the margin of 4 on each side. The last argument selects the row: 0 for inlets, 1 for
    // outlets.
    auto io = [&](long index, long which) {
        t_rect r{};
        EXPECT_EQ(jbox_ioplacement(b, &x->ob, index, &r, nullptr, which), 0);
        return juce::Rectangle<double>(100 + r.x - 4, 80 + r.y - 4, r.width + 8, r.height + 8);
    };
    // The area is compared only where a tint is expected. An inlet index the box doesn't have, and
    // parts that aren't a box, an inlet or an outlet, give null and make no tint.
    const struct {
        HitTestResult part;
        long index;
        bool made;
        juce::Rectangle<double> area;
    } cases[] = {
        {HitBox, 0, true, {96, 76, 88, 30}},   {HitBoxEdit, 0, true, {96, 76, 88, 30}},
        {HitInlet, 1, true, io(1, 0)},         {HitOutlet, 0, true, io(0, 1)},
        {HitInlet, 5, false, {}},              {HitLine, 0, false, {}},
        {HitNothing, 0, false, {}},            {HitGrowBox, 0, false, {}},
    };
    for (const auto &k : cases) {
        TingeComponent *t = c.structuredTinge(k.part, &b->b_ob, k.index, true);
        EXPECT_EQ(t != nullptr, k.made) << k.part << " " << k.index;
        if (t) {
            EXPECT_EQ(t->getTargetBoundsCanvasRelative(), k.area) << k.part << " " << k.index;
            EXPECT_EQ(t->getColour(), theme("patcher_tinge_hilite"));
        }
        // These tints are kept and would not go by themselves, so they are cleared here. The empty
        // list checked at the end then shows that the call without a box made none.
        c.tinges.clear();
    }
    EXPECT_EQ(c.structuredTinge(HitBox, nullptr, 0, true), nullptr);
    EXPECT_TRUE(c.tinges.empty());
}

TEST_F(Tints, TheViewsTingeMessagesReachTheCanvas) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 100, 80);
    t_jbox *b = box(p, "+ 2", 100, 180);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    // The message takes a count and a pointer to this many atoms, so the vector must stay alive
    // and unchanged during the calls that use it.
    std::vector<atom> both{O(&a->b_ob), O(&b->b_ob)};
    // Kept: the span of both boxes, given back.
    auto *kept = static_cast<TingeComponent *>(
        object_method(&x->ob, S("tinge"), reinterpret_cast<void *>(2), both.data(), nullptr, reinterpret_cast<void *>(0),
                      reinterpret_cast<void *>(0), reinterpret_cast<void *>(1)));
    ASSERT_NE(kept, nullptr);
    // The boxes reach from y 80 to y 202, so their union is (100, 80, 60, 122). Grown by 4 on each
    // side it becomes (96, 76, 68, 130).
    EXPECT_EQ(kept->getTargetBoundsCanvasRelative(), juce::Rectangle<double>(96, 76, 68, 130));
    EXPECT_EQ(kept->getColour(), theme("patcher_tinge_object"));
    // Not kept: nothing given back; the same flash again takes the place of the first.
    EXPECT_EQ(object_method(&x->ob, S("tinge"), reinterpret_cast<void *>(1), both.data()), nullptr);
    EXPECT_EQ(object_method(&x->ob, S("tinge"), reinterpret_cast<void *>(1), both.data()), nullptr);
    // One is the kept tint and one the flash. The flash of the first box alone doesn't replace the
    // kept tint, although the two overlap.
    EXPECT_EQ(c.tinges.size(), 2u);
    object_method(&x->ob, S("fadetinge"), kept);
    // The tint is already deleted, so the old pointer serves only as a key for the lookup and must
    // not be read through.
    EXPECT_EQ(c.findTinge(kept), nullptr) << "no time: at once";
    EXPECT_EQ(c.tinges.size(), 1u);

    // "tingeobject" with a name and 1 keeps the tint; with the name and 0 fades it.
    object_attr_setsym(&a->b_ob, S("varname"), S("tinted"));
    // The box is found by the scripting name it was just given. The number after the name says
    // whether its tint is kept or let go.
    std::vector<atom> keep{AS("tinted"), qor::test::L(1)};
    object_method_typed(&x->ob, S("tingeobject"), 2, keep.data(), nullptr);
    ASSERT_EQ(c.tinges.size(), 2u);
    TingeComponent *named = c.tinges.back().get();
    EXPECT_FALSE(named->isTimerRunning());
    std::vector<atom> fade{AS("tinted"), qor::test::L(0)};
    object_method_typed(&x->ob, S("tingeobject"), 2, fade.data(), nullptr);
    // The fade takes several timer steps, so the tint still exists here and can be looked at. It
    // is found again by name alone, without a pointer from the caller.
    EXPECT_TRUE(named->isFading());

    // The palette target.
    object_method(&x->ob, S("showtarget"), reinterpret_cast<void *>(1), reinterpret_cast<void *>(30),
                  reinterpret_cast<void *>(40));
    ASSERT_NE(c.paletteTarget, nullptr);
    // The message gives only a corner; the target itself is 20 by 20 and isn't grown by the margin
    // that tints get.
    EXPECT_EQ(c.paletteTarget->getTargetBoundsCanvasRelative(), juce::Rectangle<double>(30, 40, 20, 20));
    auto *target = dynamic_cast<PaletteTargetComponent *>(c.paletteTarget.get());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getParentComponent(), c.getToolsLayer());
    EXPECT_DOUBLE_EQ(target->getAlpha(), 0.2);
    // One tick raises the opacity from 0.2 to 0.3.
    target->timerCallback();
    EXPECT_NEAR(target->getAlpha(), 0.3, 1e-9) << "it pulses";
    object_method(&x->ob, S("showtarget"), reinterpret_cast<void *>(0));
    EXPECT_EQ(c.paletteTarget, nullptr);
}

// --- Key commands ------------------------------------------------------------------------------------------

// A key command reaches the view as the canvas sends it: directly, with its
// arguments and the canvas point under the mouse.
void key_command(patcherview *x, const char *selector, long arg, double px, double py) {
    // The handler takes the point as two doubles, which the generic call with its pointer-sized
    // arguments can't carry. The method is therefore looked up and cast, and the cast must match
    // the handler's real signature exactly. A failed assertion leaves only this helper, not the
    // calling test.
    method m = object_method_direct_getmethod(&x->ob, S(selector));
    ASSERT_NE(m, nullptr) << selector;
    atom a = qor::test::L(arg);
    qor::kernel::fn_cast<void (*)(object *, long, atom *, double, double)>(m)(&x->ob, 1, &a, px, py);
}

TEST_F(Tints, TheZoomKeyStepsThroughTheTableAroundThePointUnderTheMouse) {
    object *p = patcher();
    box(p, "+ 1", 900, 700);  // room to scroll
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    // At 10 % the whole patcher fits: the view is pulled back to its start
    // and the point moves.
    const struct {
        // Argument 1 steps in and -1 steps out through the same table as above. The arguments 0
        // and 2 leave the zoom and the view alone.
        double start;
        long arg;
        double expected;
        bool keepsPoint;
    } cases[] = {{1.0, 1, 1.25, true}, {1.0, -1, 0.75, true}, {4.0, 1, 8.0, true},
                 {0.25, -1, 0.1, false}, {1.0, 0, 1.0, true},  {1.0, 2, 1.0, true}};
    for (const auto &k : cases) {
        // Each case begins at its own zoom with the view back at the start, so the scroll left by
        // the previous case doesn't affect it.
        c.ZoomTo(k.start, {0, 0});
        const t_pt point{150, 120};
        auto on_canvas = [&] {
            return c.getLocalPoint(c.contentComponent.get(),
                                   c.zoomController->canvasToContent({point.x, point.y}).toFloat());
        };
        const juce::Point<float> before = on_canvas();
        key_command(x, "zoomkey", k.arg, point.x, point.y);
        EXPECT_DOUBLE_EQ(c.zoomController->getZoomFactor(), k.expected) << k.start << " by " << k.arg;
        if (!k.keepsPoint) continue;
        EXPECT_NEAR(on_canvas().x, before.x, 1.0) << k.start << " by " << k.arg;
        EXPECT_NEAR(on_canvas().y, before.y, 1.0) << k.start << " by " << k.arg;
    }
}

TEST_F(Tints, TheHiliteKeyFlashesWhatIsUnderTheMouseOrASquareAroundIt) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 100, 80);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    // The box covers x from 100 to 160 and y from 80 to 102, so (130, 90) falls inside it.
    key_command(x, "hilitekey", 0, 130, 90);
    ASSERT_EQ(c.tinges.size(), 1u);
    EXPECT_EQ(c.tinges.back()->getTargetBoundsCanvasRelative(), rect_of(b).expanded(4)) << "the box";
    EXPECT_EQ(c.tinges.back()->getColour(), theme("patcher_tinge_hilite"));
    EXPECT_TRUE(c.tinges.back()->isTimerRunning()) << "it fades by itself";
    // The point (400, 300) is over empty canvas, so a square centred on it is tinted. Argument 0
    // gives (350, 250, 100, 100), which grows to (346, 246, 108, 108); argument 1 doubles the side
    // before growing.
    const struct {
        long arg;
        double side;
    } squares[] = {{0, 100}, {1, 200}};
    for (const auto &k : squares) {
        key_command(x, "hilitekey", k.arg, 400, 300);
        EXPECT_EQ(c.tinges.back()->getTargetBoundsCanvasRelative(),
                  juce::Rectangle<double>(400 - k.side / 2, 300 - k.side / 2, k.side, k.side).expanded(4))
            << k.arg;
    }
    // The box's tint and the two squares all remain: a flash over a different area doesn't replace
    // an earlier one, even when the squares share a centre.
    EXPECT_EQ(c.tinges.size(), 3u);
}

// --- Revealing an object ---------------------------------------------------------------------------------

// Showing an object (what the console's reveal does) opens the closed
// patcher's window, scrolls the box into view and tints it.
TEST_F(Tints, RevealingAnObjectInAClosedPatcherOpensScrollsAndTintsIt) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 1500, 1100);
    // The test means something only if the patcher has no view yet, since showing the object has
    // to open one.
    ASSERT_EQ(jpatcher_get_firstview(p), nullptr);
    object *o = jbox_get_object(&b->b_ob);

    object_show(1, &o, nullptr);
    object *v = jpatcher_get_firstview(p);
    ASSERT_NE(v, nullptr);
    // Comparing with a list of one view also shows that "vis" was sent once and not repeated.
    EXPECT_EQ(g_holders_shown, std::vector<object *>{v}) << "its window opened";
    PatcherComponent &c = *as_view(v)->canvas;
    // This view was made by the reveal and not by view(), so its canvas is added by hand for
    // TearDown to take off the desktop.
    if (c.isOnDesktop()) onscreen.push_back(&c);
    ASSERT_EQ(c.tinges.size(), 1u);
    // Held as a SafePointer because the second reveal deletes this tint.
    juce::Component::SafePointer<TingeComponent> first = c.tinges.front().get();
    const juce::Rectangle<double> r = rect_of(b);
    EXPECT_EQ(first->getTargetBoundsCanvasRelative(), r.expanded(4));
    EXPECT_EQ(first->getColour(), theme("patcher_tinge_object"));
    EXPECT_EQ(first->getTimerInterval(), 1000);
    // The scroll is animated: it ends with the box in view.
    EXPECT_TRUE(qor::test::gui_session::dispatch_until([&] { return !c.viewport->isAnimating(); }));
    EXPECT_TRUE(c.getVisibleCanvasRect().expanded(1).contains(r));

    // Revealed again while the first tint still shows: the new one replaces it.
    object_show(1, &o, nullptr);
    // The second reveal uses the open view and doesn't make another.
    EXPECT_EQ(jpatcher_get_firstview(p), v);
    ASSERT_EQ(c.tinges.size(), 1u);
    EXPECT_EQ(first.getComponent(), nullptr);
}

// --- Zoom-and-pan animation ----------------------------------------------------------------------------

TEST_F(Tints, AZoomAndPanRunsItsTicksEasedAndEndsOnTheTarget) {
    object *p = patcher();
    box(p, "+ 1", 2500, 2000);  // content to pan over
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    // The class has no constructor function, so the object is allocated directly and its counter
    // has to be set here.
    auto *watcher = static_cast<zoom_watcher *>(object_alloc(zoom_watcher_class()));
    watcher->heard = 0;
    others.push_back(&watcher->ob);
    // Attached before the animation starts, because the first tick runs inside the starting call
    // and its notification would otherwise be missed.
    ASSERT_EQ(object_attach_byptr_register(watcher, &x->ob, S("nobox")), 0);
    c.viewport->setViewPosition(0, 0);

    // Canvas point (800, 600) is to end up in the middle of the view, the fractions 0.5 and 0.5,
    // at zoom 2 after 500 ms. At 50 ms a tick that makes 10 ticks.
    c.animateZoomAndPan({800, 600}, 0.5, 0.5, 2.0, 500);
    PatcherZoomAndPanAnimator &a = *c.zoomAndPanAnimator;
    EXPECT_EQ(a.getTicks(), 10);
    EXPECT_EQ(a.getTick(), 1) << "the first tick runs at once";
    EXPECT_EQ(a.getTimerInterval(), 50);
    const juce::Point<int> target = a.getTargetPosition();
    // The target is the scroll position that puts the point at the given fraction of the visible
    // area. With a visible width of 480, for example, half of it covers 120 canvas units at zoom
    // 2, so x is 2 * (800 - 120) = 1360. Fractions of a pixel are cut off.
    const double visibleW = c.viewport->getMaximumVisibleWidth(), visibleH = c.viewport->getMaximumVisibleHeight();
    EXPECT_EQ(target, juce::Point<int>(static_cast<int>(2.0 * (800 - visibleW * 0.5 / 2.0)),
                                       static_cast<int>(2.0 * (600 - visibleH * 0.5 / 2.0))));
    // The first entry is the zoom left by the tick that has already run, so entry i belongs to
    // tick i + 1.
    std::vector<double> zooms{c.zoomController->getZoomFactor()};
    // The steps are called without running the message loop. The size limit ends the loop if the
    // animator fails to stop its timer.
    while (a.isTimerRunning() && zooms.size() < 20) {
        a.step();
        zooms.push_back(c.zoomController->getZoomFactor());
    }
    ASSERT_EQ(zooms.size(), 10u) << "ten ticks";
    for (size_t i = 0; i < zooms.size(); ++i) {
        // The zoom goes from 1 to 2, so the eased value is simply added to 1. Tick 1 gives 1 + 2.8
        // * 0.01 = 1.028, and tick 5 gives 1.5.
        const double t = (i + 1) / 10.0;
        EXPECT_NEAR(zooms[i], 1.0 + (3 - 2 * t) * t * t, 1e-9) << "tick " << i + 1;
    }
    // Compared without tolerance: the end must be the requested zoom itself, not one with a
    // rounding error from the easing.
    EXPECT_EQ(c.zoomController->getZoomFactor(), 2.0) << "exactly";
    EXPECT_EQ(c.viewport->getViewPosition(), target);
    EXPECT_EQ(watcher->heard, 10) << "zoomfactor on every tick";
    // Detached while both objects are still alive; TearDown frees the view before the watcher.
    object_detach_byptr(watcher, &x->ob);
}

TEST(ZoomAndPanEasing, IsSmoothstepClampedToTheRun) {
    // Between 0 and 1 the curve is (3 - 2t) * t * t, so 0.25 gives 2.5 * 0.0625 = 0.15625. Times
    // before the start count as 0 and times after the end as 1.
    const struct {
        double t, s;
    } cases[] = {{-1, 0}, {0, 0}, {0.5, 0.5}, {0.25, 0.15625}, {1, 1}, {2, 1}};
    for (const auto &k : cases) EXPECT_DOUBLE_EQ(PatcherZoomAndPanAnimator::ease(k.t), k.s) << k.t;
}

// --- Offsets ---------------------------------------------------------------------------------------------

// The view's "updateoffset" as a box that shows a view calls it: directly,
// with two doubles.
void update_offset(patcherview *x, double dx, double dy) {
    // Looked up and cast for the same reason as the key commands: the two doubles can't go through
    // the generic call.
    method m = object_method_direct_getmethod(&x->ob, S("updateoffset"));
    ASSERT_NE(m, nullptr);
    qor::kernel::fn_cast<void (*)(object *, double, double)>(m)(&x->ob, dx, dy);
}

// Starting with a null pointer and a zero count makes the attribute call supply the atoms itself.
// The caller then owns that memory and has to free it, after the values have been copied out.
std::vector<double> view_span(patcherview *x) {
    long ac = 0;
    atom *av = nullptr;
    std::vector<double> v;
    object_attr_getvalueof(&x->ob, S("minimumviewspan"), &ac, &av);
    for (long i = 0; i < ac; ++i) v.push_back(atom_getfloat(av + i));
    if (av) sysmem_freeptr(av);
    return v;
}

TEST_F(Tints, AnOffsetPutsTheCanvasPointMinusXMinusYAtTheTopLeftAtAnyZoom) {
    object *p = patcher();
    box(p, "+ 1", 20, 20);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    // A positive offset moves the content right and down, so the corner shows a negative canvas
    // point. At zoom 1 an offset of (30, 20) gives the span (-30, -20, 500, 400); at zoom 2 an
    // offset of (10, 0) gives (-10, 0, 250, 200), since the size is the canvas's size divided by
    // the zoom.
    const struct {
        double zoom, dx, dy;
    } cases[] = {{1.0, 30, 20}, {2.0, 10, 0}, {1.0, -40, -25}, {0.5, 60, 45}};
    for (const auto &k : cases) {
        c.zoomController->ZoomTo(k.zoom);
        update_offset(x, k.dx, k.dy);
        const std::vector<double> span = view_span(x);
        ASSERT_EQ(span.size(), 4u);
        // The exact comparison also holds for an offset of 0, because the negative zero it gives
        // is equal to zero.
        EXPECT_EQ(span, (std::vector<double>{-k.dx, -k.dy, c.getWidth() / k.zoom, c.getHeight() / k.zoom}))
            << "zoom " << k.zoom << " offset " << k.dx << " " << k.dy;
        const juce::Point<double> corner = c.zoomController->contentToCanvas(c.viewport->getViewPosition().toDouble());
        // The play is one screen pixel, which is 1 / zoom in canvas units: half a unit at zoom 2
        // and two units at zoom 0.5.
        EXPECT_NEAR(corner.x, -k.dx, 1.0 / k.zoom) << "zoom " << k.zoom;
        EXPECT_NEAR(corner.y, -k.dy, 1.0 / k.zoom) << "zoom " << k.zoom;
        // Left of and above the boxes stays shown: the view is not pulled
        // back inside its content by the next update.
        c.doUpdateBounds(true, true);
        // Compared exactly with the corner read just before, so an update that shifts the view by
        // even one pixel fails.
        EXPECT_EQ(c.zoomController->contentToCanvas(c.viewport->getViewPosition().toDouble()), corner);
    }
    // Not a number changes nothing.
    const juce::Point<int> before = c.viewport->getViewPosition();
    update_offset(x, std::nan(""), 5);
    EXPECT_EQ(c.viewport->getViewPosition(), before);
}

// --- Mapped boxes ---------------------------------------------------------------------------------------

// The parameter services as the canvas reaches them: one parameter name per
// object, and the (kind, name) pairs that are mapped.
struct mapping_services {
    std::vector<std::pair<object *, symbol *>> names;
    std::vector<std::pair<symbol *, symbol *>> mapped;
    std::vector<object *> patchers_asked;
};
mapping_services g_mapping;
// Null stands for an object without a parameter. That is the case for the third box, which has no
// entry.
symbol *standin_paramname(object *, object *box) {
    for (const auto &n : g_mapping.names)
        if (n.first == box) return n.second;
    return nullptr;
}
// Notes the patcher before looking, so that a call is recorded even when the answer is no. Symbols
// are compared by pointer, since equal names give the same symbol.
long standin_ismapped(object *patcher, symbol *kind, symbol *name) {
    g_mapping.patchers_asked.push_back(patcher);
    for (const auto &m : g_mapping.mapped)
        if (m.first == kind && m.second == name) return 1;
    return 0;
}

TEST_F(Tints, ABoxIsMappedWhenItsParameterHasAMappingOfTheKind) {
    object *p = patcher();
    t_jbox *gain = box(p, "+ 1", 20, 20), *pan = box(p, "+ 2", 20, 80), *plain = box(p, "+ 3", 20, 140);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    PatcherComponent &c = *x->canvas;
    // Gives null both when the canvas has no component for the box and when the component is of
    // another type.
    auto component = [&](t_jbox *b) {
        auto it = c.boxComponentMap.find(&b->b_ob);
        return it == c.boxComponentMap.end() ? nullptr : dynamic_cast<BoxComponent *>(it->second);
    };
    ASSERT_NE(component(gain), nullptr);
    EXPECT_FALSE(c.isBoxMapped(component(gain), S("midi"))) << "no parameter services";

    g_mapping = {};
    g_mapping.names = {{&gain->b_ob, S("gain")}, {&pan->b_ob, S("")}};
    g_mapping.mapped = {{S("midi"), S("gain")}, {S("key"), S("")}};
    S("parameter_api_getparamname")->binding = reinterpret_cast<void *>(&standin_paramname);
    S("parameter_map_ismapped")->binding = reinterpret_cast<void *>(&standin_ismapped);
    const struct {
        t_jbox *box;
        const char *kind;
        bool mapped;
    } cases[] = {{gain, "midi", true}, {gain, "key", false}, {pan, "key", false}, {plain, "midi", false}};
    for (const auto &k : cases)
        EXPECT_EQ(c.isBoxMapped(component(k.box), S(k.kind)), k.mapped) << k.kind;
    EXPECT_FALSE(c.isBoxMapped(nullptr, S("midi")));
    ASSERT_FALSE(g_mapping.patchers_asked.empty());
    EXPECT_EQ(g_mapping.patchers_asked.back(), p) << "asked in the canvas's patcher";
    // An object bound to the name (as a patch's receive would be) is never
    // called as the service.
    S("parameter_map_ismapped")->binding = p;
    EXPECT_FALSE(c.isBoxMapped(component(gain), S("midi")));
    S("parameter_api_getparamname")->binding = nullptr;
    S("parameter_map_ismapped")->binding = nullptr;
}

// --- Messages travelling along cords -------------------------------------------------------------------

class CordLabels : public Tints {
protected:
    // Two boxes joined by a vertical cord of the given length.
    struct scene {
        // Only pointers to things owned elsewhere: the fixture frees the patcher and the view. If
        // c is null, some part couldn't be made, so a test must check it first.
        object *p = nullptr;
        t_jbox *from = nullptr, *to = nullptr;
        t_jpatchline *cord = nullptr;
        patcherview *x = nullptr;
        PatchlineComponent *c = nullptr;
    };
    // The view is opened before the cord is stretched, so the canvas already has a component for
    // the cord and the change of length passes through it.
    scene cord_of_length(double length) {
        scene s;
        s.p = patcher();
        s.from = box(s.p, "+ 1", 100, 40);
        s.to = box(s.p, "+ 2", 100, 200);
        s.cord = jpatcher_doconnectobj(s.p, s.from, 0, s.to, 0);
        s.x = view(s.p);
        if (!s.cord || !s.x) return s;
        stretch(s, length);
        s.c = dynamic_cast<PatchlineComponent *>(s.x->canvas->cordComponentFromCord(&s.cord->ob));
        return s;
    }
    // Moves the lower box so that the cord's end lies `length` below its start.
    static void stretch(const scene &s, double length) {
        // The end of the cord moves with the lower box, so the box is shifted by the distance the
        // end still lacks. If the start is at y 60, the end at y 200 and the length is to be 200,
        // the box goes down by 60. The shift in x makes the cord vertical.
        double sx = 0, sy = 0, ex = 0, ey = 0;
        jpatchline_get_startpoint(s.cord, &sx, &sy);
        jpatchline_get_endpoint(s.cord, &ex, &ey);
        const juce::Rectangle<double> r = rect_of(s.to);
        move(s.to, r.getX() + (sx - ex), r.getY() + (sy + length - ey));
    }
    // Measures the straight distance between the two ends, which is the cord's length only as long
    // as it has no midpoints.
    static double cord_length(const scene &s) {
        double sx = 0, sy = 0, ex = 0, ey = 0;
        jpatchline_get_startpoint(s.cord, &sx, &sy);
        jpatchline_get_endpoint(s.cord, &ex, &ey);
        return std::hypot(ex - sx, ey - sy);
    }
    static void set_speed(long speed) {
        object_method(debugqueue_getinstance(), S("setillustrationspeed"), reinterpret_cast<void *>(speed));
    }
    // As used below, 1 starts a breakpoint label, 0 continues it, 2 is a debugger step and 3 shows
    // a pending label.
    static void pulsate(const scene &s, long state) {
        object_method(&s.cord->ob, S("pulsate"), reinterpret_cast<void *>(state));
    }
};

TEST_F(CordLabels, ABreakpointLabelWithoutBadgeStopsHalfwayAndHoldsThere) {
    scene s = cord_of_length(200);
    ASSERT_NE(s.c, nullptr);
    ASSERT_NEAR(cord_length(s), 200, 1e-9);
    pulsate(s, 1);
    PatchlineMessageAnimation *a = s.c->getMessageAnimation();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getParentComponent(), s.x->canvas->getPatchingToolsLayer());
    EXPECT_FLOAT_EQ(a->getStartPosition(), 0);
    EXPECT_FLOAT_EQ(a->getEndPosition(), 100);
    EXPECT_EQ(a->getColour(), theme("patchline_badge_break").withAlpha(0.7f));
    EXPECT_EQ(a->getText(), "no data");
    // Half the run (250 ms) is half the way; the end of the run holds at the badge.
    g_now += 125;
    a->timerCallback();
    EXPECT_FLOAT_EQ(a->getCurrentPosition(), 50);
    g_now += 125;
    a->timerCallback();
    EXPECT_TRUE(a->isHolding());
    EXPECT_FLOAT_EQ(a->getCurrentPosition(), 100);
    EXPECT_EQ(a->getTimerInterval(), 500);
    // The held label follows the cord's new middle when a box moves.
    const juce::Rectangle<double> before = a->getTargetBoundsCanvasRelative();
    // Waiting for the cord's change runs the message loop. With the timer still going, the hold
    // could end during the wait and the label would start again.
    a->stopTimer();  // stepped by hand from here
    stretch(s, 300);
    // The end moves from 100 to 150, half of the new length. The wait is needed because the label
    // learns of the change through messages.
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return a->getEndPosition() == 150; }, 1000));
    EXPECT_FLOAT_EQ(a->getCurrentPosition(), 150);
    // The middle of the cord has moved down by 50, and the label with it.
    EXPECT_NEAR(a->getTargetBoundsCanvasRelative().getY(), before.getY() + 50, 1e-3);
    // After the hold the run starts again from the top.
    a->timerCallback();
    EXPECT_FALSE(a->isHolding());
    EXPECT_FLOAT_EQ(a->getCurrentPosition(), 0);
}

// A cord with a badge: the breakpoint label stops at the badge, the middle
// of the cord's longest segment, not at half the cord's length.
TEST_F(CordLabels, ABreakpointLabelStopsAtTheBadge) {
    scene s = cord_of_length(200);
    ASSERT_NE(s.c, nullptr);
    double sx = 0, sy = 0;
    jpatchline_get_startpoint(s.cord, &sx, &sy);
    // Down 20, right 300, then down the rest: the middle segment is the longest.
    const juce::Rectangle<double> r = rect_of(s.to);
    // The lower box goes 300 to the right, so the path is 20 down, 300 across and 180 down, 500 in
    // all. Half the length would be 250, but the middle of the long segment lies at 20 + 150 =
    // 170, so the two rules give clearly different results.
    move(s.to, r.getX() + 300, r.getY());
    atom mid[4];
    atom_setfloat(mid, sx);
    atom_setfloat(mid + 1, sy + 20);
    atom_setfloat(mid + 2, sx + 300);
    atom_setfloat(mid + 3, sy + 20);
    object_attr_setvalueof(&s.cord->ob, S("midpoints"), 4, mid);
    ASSERT_EQ(jpatchline_get_nummidpoints(s.cord), 2);
    // Disabling the cord is what gives it a badge here; the cord component is then told of the
    // change so that it works out its path and badge again.
    object_attr_setlong(&s.cord->ob, S("disabled"), 1);
    jpatcher_linenotify(s.p, s.cord, S("linechanged"));
    ASSERT_NE(s.c->getBadge(), nullptr);
    const float atBadge = s.c->getBadgePositionAlongPath();
    EXPECT_NEAR(atBadge, 20 + 150, 1.5);
    pulsate(s, 1);
    PatchlineMessageAnimation *a = s.c->getMessageAnimation();
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->getEndPosition(), atBadge);
}

TEST_F(CordLabels, ACompleteLineTakesFortyMillisecondsPerUnitOverTheSpeedWithinBounds) {
    // The time is 40 * length / speed before the limits: 200 at speed 5 gives 1600 and stays. At
    // speed 5 a length of 100 would give 800 and is raised to 1000, while 400 would give 3200 and
    // is cut to 2000. The limits vary with the speed: at speed 10 a length of 100 gives 400 and is
    // raised only to 500.
    const struct {
        double length;
        long speed;
        uint32_t ms;
    } cases[] = {{100, 5, 1000}, {400, 5, 2000}, {200, 5, 1600}, {100, 10, 500}, {400, 10, 1600}, {10, 1, 500},
                 {1000, 1, 4000}};
    for (const auto &k : cases) {
        scene s = cord_of_length(k.length);
        ASSERT_NE(s.c, nullptr);
        ASSERT_NEAR(cord_length(s), k.length, 1e-9);
        // The speed is set before the start, because the travel time is checked directly after it
        // without any timer step.
        set_speed(k.speed);
        s.c->startAnimating();
        PatchlineMessageAnimation *a = s.c->getMessageAnimation();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getTravelTime(), k.ms) << k.length << " at " << k.speed;
        EXPECT_DOUBLE_EQ(object_attr_getfloat(&s.cord->ob, S("pulsationtime")), k.ms);
        EXPECT_EQ(a->getColour(), theme("patchline_badge_post").withAlpha(0.7f));
        EXPECT_TRUE(a->getRepeat());
    }
}

TEST_F(CordLabels, ACordOfNoLengthKeepsTheTimeAndLeavesPulsationTime) {
    scene s = cord_of_length(0);
    ASSERT_NE(s.c, nullptr);
    ASSERT_NEAR(cord_length(s), 0, 1e-9);
    // An arbitrary value that starting the label must leave alone; if the time were written back,
    // this would change.
    object_attr_setfloat(&s.cord->ob, S("pulsationtime"), 123.0);
    s.c->startAnimating();
    PatchlineMessageAnimation *a = s.c->getMessageAnimation();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getTravelTime(), 300u) << "as made";
    EXPECT_DOUBLE_EQ(object_attr_getfloat(&s.cord->ob, S("pulsationtime")), 123.0);
}

TEST_F(CordLabels, ContinueRunsOnFromTheBadgeOnceAndNotPastTheEnd) {
    scene s = cord_of_length(200);
    ASSERT_NE(s.c, nullptr);
    // Breakpoint, then continue: on to the end, once, then the label goes.
    pulsate(s, 1);
    juce::Component::SafePointer<PatchlineMessageAnimation> a = s.c->getMessageAnimation();
    // The breakpoint run was to end at 100, so the second run covers the rest of the cord. The
    // label is reused, which is why the SafePointer is still set.
    pulsate(s, 0);
    ASSERT_NE(a.getComponent(), nullptr);
    EXPECT_FLOAT_EQ(a->getStartPosition(), 100);
    EXPECT_FLOAT_EQ(a->getEndPosition(), 200);
    EXPECT_FALSE(a->getRepeat());
    // The label deletes itself in the callback at the end of a run that doesn't repeat, so nothing
    // but the SafePointer may be used after it.
    g_now += 250;
    a->timerCallback();
    EXPECT_EQ(a.getComponent(), nullptr) << "the run is over";
    EXPECT_EQ(s.c->getMessageAnimation(), nullptr);

    // A complete line that has reached the end: continue does nothing.
    s.c->startAnimating();
    a = s.c->getMessageAnimation();
    // Longer than the longest travel time in the table above, 4000 ms, so a single callback takes
    // the label to the end, where it holds because this run repeats.
    g_now += 5000;
    a->timerCallback();
    ASSERT_TRUE(a->isHolding());
    const float start = a->getStartPosition();
    pulsate(s, 0);
    EXPECT_EQ(s.c->getMessageAnimation(), a.getComponent());
    EXPECT_FLOAT_EQ(a->getStartPosition(), start);
    EXPECT_TRUE(a->getRepeat());
    EXPECT_TRUE(a->isHolding());
}

TEST_F(CordLabels, APendingLabelRunsInTheMiddleTenthAndADebuggerStepRunsOnce) {
    scene s = cord_of_length(200);
    ASSERT_NE(s.c, nullptr);
    pulsate(s, 3);
    PatchlineMessageAnimation *a = s.c->getMessageAnimation();
    ASSERT_NE(a, nullptr);
    // On a cord of 200 the middle tenth runs from 0.45 * 200 = 90 to 0.55 * 200 = 110.
    EXPECT_FLOAT_EQ(a->getStartPosition(), 90);
    EXPECT_FLOAT_EQ(a->getEndPosition(), 110);
    EXPECT_TRUE(a->getRepeat());
    // A debugger step of a complete line: from where the label is, once.
    pulsate(s, 2);
    EXPECT_EQ(s.c->getMessageAnimation(), a);
    // The clock hasn't moved since the label was made, so it still stands at 90 and the step
    // starts there.
    EXPECT_FLOAT_EQ(a->getStartPosition(), 90);
    EXPECT_FLOAT_EQ(a->getEndPosition(), 200);
    EXPECT_FALSE(a->getRepeat());
    // The label is drawn around the point it has reached, half its height above the cord.
    double sx = 0, sy = 0;
    jpatchline_get_startpoint(s.cord, &sx, &sy);
    const juce::Rectangle<double> r = a->getTargetBoundsCanvasRelative();
    EXPECT_NEAR(r.getCentreX(), sx, 1e-3);
    EXPECT_NEAR(r.getY(), sy + 90 - 10, 1e-3);
}

}  // namespace
