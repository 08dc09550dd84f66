// Presses on boxes and what follows them, on a view of the test's own copy
// on an Xvfb of its own, driven through the box components' mouse handlers
// as the toolkit calls them: whether a click operates the object or edits
// (locked views, auto-lock, "operateselected", Command, Shift, triple and
// double clicks on grouped boxes, context clicks on inlets, leaving during a
// press), moving the selection (Shift's axis lock, one undo step, cord bends
// inside the group, whole pixels, scrolling to boxes left outside, Alt-drag
// copies), sizing it (one undo step, kept aspect ratio, font scaling with
// Shift, the box's own size limits) and the group scaling tool's toggle.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_controller.h"
#include "qor/qor_hittest.h"
#include "ui_box_class.h"

namespace {

using namespace qor::editor;
using qor::test::O;

// The lambda is there to run setenv during static initialization, before main and so before any
// fixture builds a view. The last argument, 1, makes it replace a value already in the
// environment.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// Yields a bare symbol pointer. Atoms are filled with qor::test::S instead, which open() therefore
// spells out in full.
symbol *S(const char *s) { return gensym(s); }

// --- The boxes ---------------------------------------------------------------------------------------

// The presses the boxes' objects took.
int g_object_presses = 0;

// The t_jbox comes first, so a pointer to this struct can be passed around as a t_jbox. Its size
// is what pb_class hands to the class registration.
struct press_box {
    t_jbox box;
};
// Counting is the whole effect: a test tells an operating click from an editing one by whether
// this handler ran. SetUp puts the counter back to 0, so a test or table row sees just its own
// presses.
long pb_mousedown(press_box *, object *, t_pt, long) {
    ++g_object_presses;
    return 0;
}
long pb_mousemove(press_box *, object *, t_pt, long) { return 0; }
// A box no narrower than 30 and no lower than 12.
long pb_oksize(t_jbox *, t_rect *r, symbol *) {
    // Corrects the proposed rectangle in place and leaves x and y alone, so keeping the opposite
    // edge still is up to the caller. A proposal of 10 x 5 comes back as 30 x 12.
    r->width = std::max(r->width, 30.0);
    r->height = std::max(r->height, 12.0);
    return 0;
}
// This is the default for pb_class's `extra` argument. A class that passes its own function
// replaces it and has to call add_mouse itself, as "bp.limited" does.
void add_mouse(qorclass *k) {
    class_addmethod(k, qor::kernel::as_method(pb_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(k, qor::kernel::as_method(pb_mousemove), "mousemove", ARG_DIRECT, 0);
}

// Declared ahead because the two templates need each other: pb_class takes the address of pb_new,
// and pb_new asks pb_class for its class.
template <long Flags>
void *pb_new(symbol *, long argc, atom *argv);
template <long Flags>
qorclass *pb_class(const char *name, void (*extra)(qorclass *) = add_mouse) {
    // The static is one per Flags value, so the first call registers the class and later calls
    // ignore their arguments and return it. Two names with the same flags would therefore share
    // the class registered first.
    static qorclass *c = qor::test::register_ui_box_class(name, qor::kernel::as_method(pb_new<Flags>),
                                                           sizeof(press_box), Flags, extra);
    return c;
}
template <long Flags>
void *pb_new(symbol *, long argc, atom *argv) {
    // The null name is harmless only once register_classes() has run with these flags, since the
    // class is then already in the static.
    qorclass *c = pb_class<Flags>(nullptr);
    auto *x = qor::test::self_box_new(c, Flags, argc, argv);
    if (!x) return nullptr;
    // Gives the box its one outlet, index 0, from which the cord tests draw and connect.
    outlet_new(x, nullptr);
    return x;
}
// "bp.box" grows either way independently, "bp.growy" keeps its aspect, "bp.flat"
// grows only horizontally, "bp.limited" keeps its own size limits.
void register_classes() {
    pb_class<JBOX_DRAWFIRSTIN | JBOX_GROWBOTH>("bp.box");
    pb_class<JBOX_DRAWFIRSTIN | JBOX_GROWY>("bp.growy");
    pb_class<JBOX_DRAWFIRSTIN>("bp.flat");
    // JBOX_HILITE also keeps these flags different from those of "bp.box". With equal flags this
    // call would reach the same pb_class instantiation and get back the "bp.box" class, without
    // the size limits.
    pb_class<JBOX_DRAWFIRSTIN | JBOX_GROWBOTH | JBOX_HILITE>("bp.limited", [](qorclass *k) {
        add_mouse(k);
        class_addmethod(k, qor::kernel::as_method(pb_oksize), "oksize", ARG_DIRECT, 0);
    });
}

// Hears what a canvas tells its listeners about presses on boxes.
struct press_listener final : PatcherComponentListener {
    // Begins and ends are counted apart, so a test can see that a gesture was closed and not just
    // started. The counts add up over all gestures of a test until next() assigns a fresh
    // listener.
    int downs = 0, ups = 0, moveBegins = 0, moveEnds = 0, sizeBegins = 0, sizeEnds = 0;
    void mouseDownOverBox(PatcherComponent *) override { ++downs; }
    void mouseUpOverBox(PatcherComponent *) override { ++ups; }
    void moveBoxBegin(PatcherComponent *, bool) override { ++moveBegins; }
    void moveBoxEnd(PatcherComponent *) override { ++moveEnds; }
    void sizeBoxBegin(PatcherComponent *, bool) override { ++sizeBegins; }
    void sizeBoxEnd(PatcherComponent *) override { ++sizeEnds; }
};

}  // namespace

// No box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// These hold the key alone. ev() adds the left button to them, while a right-button set passes
// through it unchanged.
const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys kAlt(juce::ModifierKeys::altModifier);
const juce::ModifierKeys kCommand(juce::ModifierKeys::commandModifier);
// The context click (Ctrl is Command here).
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);

// A test puts its boxes in the unlocked patcher p_, calls open() to build the view x_ on it, and
// then drives the canvas or the box components. The helpers that select, look up components or
// make events use x_, so they work only after open(). Table tests call next() at the end of a row
// to start again from an empty patcher.
class BoxPress : public ::testing::Test {
protected:
    // Runs once, before the first SetUp. The view class must be registered before open() asks for
    // it by name, and the box classes before box() creates any.
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        register_classes();
    }
    void SetUp() override {
        // A skip still leads to TearDown, with p_ and x_ null, which is why TearDown tests both
        // pointers.
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_object_presses = 0;
        // The current modifiers are global to the process, so a Shift left over from an earlier
        // test would change what the next press means.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        p_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // Unlocked is the starting point for the tests, so that a plain press edits. The click
        // table sets the lock again for each row.
        jpatcher_set_locked(p_, 0);
    }
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        // The desktop's animator is shared and may still be moving components of this view. False
        // stops it where it is, without jumping to the final positions.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        // The order matters: the listener is a member of the fixture and goes first, then the
        // canvas leaves the desktop, then the view is freed, and last the patcher it shows. x_ is
        // null when a test did not reach open().
        if (x_) {
            x_->canvas->removeListener(&heard_);
            x_->canvas->removeFromDesktop();
            object_free(&x_->ob);
        }
        if (p_) object_free(p_);
    }
    // A new patcher, for the next row of a table.
    void next() {
        // TearDown frees but does not clear, so the pointers are nulled here. After the last row
        // the fixture holds a patcher without a view, and the framework's own TearDown would
        // otherwise free the old view a second time.
        TearDown();
        x_ = nullptr;
        p_ = nullptr;
        heard_ = press_listener();
        SetUp();
    }
    // The default size of 40 x 20 is built into the expected rectangles and into the pointer
    // positions written out in the tests. A box at 20, 20 has its middle at 40, 30.
    t_jbox *box(const char *cls, double x, double y, double w = 40, double h = 20) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p_, "@qorclass %s @patching_rect %g %g %g %g", cls, x, y, w, h));
    }
    t_jbox *newobj(const char *text, double x, double y) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p_, "@qorclass newobj @text \"%s\" @patching_rect %g %g 60 22", text, x, y));
    }
    PatcherComponent &open(int w = 400, int h = 300) {
        // The view is created on the patcher passed as the first atom, so boxes made before open()
        // are there when it is built.
        atom args[2] = {O(p_), qor::test::S("")};
        x_ = static_cast<patcherview *>(object_new_typed(S("nobox"), S("patcherview"), 2, args));
        PatcherComponent *c = x_->canvas;
        c->setBounds(0, 0, w, h);
        c->setTopLeftPosition(60, 60);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        // Showing a window takes messages, so the queue is run until the canvas is on screen and
        // then a little longer. The listener is added after that, and so hears nothing of the
        // opening.
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        qor::test::gui_session::dispatch_for(30);
        c->addListener(&heard_);
        return *c;
    }
    // Null when the canvas has no component for the box or one of another type. gesture() asserts
    // on that before using it.
    BoxComponent *component(t_jbox *b) const {
        return dynamic_cast<BoxComponent *>(x_->canvas->boxComponentFromBox(&b->b_ob));
    }
    // Reads the patching rectangle even while the view is in presentation, so click() and
    // drag_box() aim by patching positions.
    static t_rect rect(t_jbox *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return r;
    }
    std::vector<object *> selection() const {
        long ac = 0;
        atom *av = nullptr;
        std::vector<object *> got;
        // A failed read gives an empty vector, the same as an empty selection. The atoms are
        // allocated by the getter and belong to the caller, hence the free below.
        if (object_attr_getvalueof(&x_->ob, S("selectedboxes"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) got.push_back(atom_getobj(av + i));
        if (av) sysmem_freeptr(av);
        return got;
    }
    // Replaces the selection through the view's attribute, without a mouse event. An empty list
    // sends zero atoms, which the group test uses to start with nothing selected.
    void select(std::vector<t_jbox *> boxes) {
        std::vector<atom> a;
        for (t_jbox *b : boxes) a.push_back(O(&b->b_ob));
        object_attr_setvalueof(&x_->ob, S("selectedboxes"), static_cast<long>(a.size()), a.data());
    }
    // A mouse event on the content component at a canvas point; a press at
    // `from` (the point itself when none), dragged since when asked.
    juce::MouseEvent ev(double cx, double cy, juce::ModifierKeys mods = {}, int clicks = 1,
                        juce::Point<double> from = {-1e9, -1e9}, bool dragged = false) const {
        PatcherComponent &c = *x_->canvas;
        juce::Component *content = c.contentComponent.get();
        // Tests speak in canvas coordinates and the conversion goes through the zoom, so the same
        // point means the same place at any zoom. The press point below is converted alike, or the
        // drag distance would be wrong.
        const juce::Point<float> p = c.zoomController->canvasToContent({cx, cy}).toFloat();
        // The default x of -1e9 marks a missing press point. Anything below -1e8 counts as
        // missing, so real coordinates must stay above that.
        const juce::Point<float> down =
            from.x < -1e8 ? p : c.zoomController->canvasToContent(from).toFloat();
        const auto t = juce::Time::getCurrentTime();
        const juce::ModifierKeys held =
            mods.isRightButtonDown() ? mods : mods.withFlags(juce::ModifierKeys::leftButtonModifier);
        // The event is relative to the content component. Callers pass it through
        // getEventRelativeTo() before handing it to a box, whose handlers expect their own
        // coordinates.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, held, 0, 0, 0, 0, 0, content,
                                content, t, down, t, clicks, dragged);
    }
    // A press, drags along the points and a release on the box's component,
    // with the modifiers held throughout.
    void gesture(t_jbox *b, std::vector<juce::Point<double>> path, juce::ModifierKeys mods = {}, int clicks = 1) {
        BoxComponent *bc = component(b);
        ASSERT_NE(bc, nullptr);
        // A handler may delete the component under the gesture. The safe pointer then turns null,
        // which ends the drags and skips the release instead of calling into freed memory.
        juce::Component::SafePointer<BoxComponent> alive(bc);
        // Handlers can read modifiers from the event or from this global, so both are set to the
        // same keys for the whole gesture.
        juce::ModifierKeys::currentModifiers = mods;
        const juce::Point<double> from = path.front();
        bc->mouseDown(ev(from.x, from.y, mods, clicks).getEventRelativeTo(bc));
        for (size_t i = 1; i < path.size() && alive; ++i)
            bc->mouseDrag(ev(path[i].x, path[i].y, mods, clicks, from, true).getEventRelativeTo(bc));
        if (!alive) return;
        const juce::Point<double> to = path.back();
        // The release is marked as dragged only when the path has more than one point. A path of
        // one point is a plain click.
        bc->mouseUp(ev(to.x, to.y, mods, clicks, from, path.size() > 1).getEventRelativeTo(bc));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void click(t_jbox *b, juce::ModifierKeys mods = {}, int clicks = 1) {
        const t_rect r = rect(b);
        gesture(b, {{r.x + r.width / 2, r.y + r.height / 2}}, mods, clicks);
    }
    // A drag of the box by (dx, dy) from its middle, in `steps` equal steps.
    void drag_box(t_jbox *b, double dx, double dy, juce::ModifierKeys mods = {}, int steps = 4) {
        // The box is measured once, before the press, so the path does not shift as the box moves.
        // With (40, 30) in 5 steps the pointer goes first by (8, 6), and the last step has the
        // factor 1 and so covers the full distance.
        const t_rect r = rect(b);
        const juce::Point<double> from(r.x + r.width / 2, r.y + r.height / 2);
        std::vector<juce::Point<double>> path{from};
        for (int i = 1; i <= steps; ++i) path.push_back(from + juce::Point<double>(dx, dy) * (double(i) / steps));
        gesture(b, path, mods);
    }
    // A drag of a resize handle of the box (as the handle hands its events
    // to the canvas) by (dx, dy).
    void size_box(t_jbox *b, SizingMode mode, double dx, double dy, juce::ModifierKeys mods = {},
                  std::vector<juce::ModifierKeys> stepMods = {}) {
        // The pointer starts at the bottom right corner for every mode, even for sizingLeft or
        // sizingTop. Mode and hit are passed in directly, so no hit test runs and what counts is
        // the distance dragged.
        PatcherComponent &c = *x_->canvas;
        BoxComponent *bc = component(b);
        const t_rect r = rect(b);
        const juce::Point<double> from(r.x + r.width, r.y + r.height);
        juce::ModifierKeys::currentModifiers = mods;
        c.boxMouseDown(ev(from.x, from.y, mods), bc, HitGrowBox, mode, false, false);
        // Without step modifiers there is one drag event, straight to the end, under `mods`. With
        // three entries the pointer stops at a third, two thirds and the full distance, and the
        // modifiers can change in between while the button stays down.
        if (stepMods.empty()) stepMods = {mods};
        for (size_t i = 0; i < stepMods.size(); ++i) {
            juce::ModifierKeys::currentModifiers = stepMods[i];
            const double f = double(i + 1) / double(stepMods.size());
            c.boxMouseDrag(ev(from.x + dx * f, from.y + dy * f, stepMods[i], 1, from, true), bc);
        }
        // The release is at the point of the last drag and with its modifiers, so it adds no
        // further change of its own.
        c.boxMouseUp(ev(from.x + dx, from.y + dy, stepMods.back(), 1, from, true), bc);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    object *controller() const { return x_->canvas->controller; }
    std::string undo_name() const { return jpatchercontroller_topundoname(controller()); }
    long box_count() const {
        long n = 0;
        for (object *b = jpatcher_get_firstobject(p_); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)))
            ++n;
        return n;
    }
    // The tolerance covers rounding from converting between canvas units and pixels. `what` names
    // the table row or the stage in a failure.
    static void expect_rect(t_jbox *b, t_rect want, const std::string &what) {
        const t_rect r = rect(b);
        EXPECT_NEAR(r.x, want.x, 1e-6) << what;
        EXPECT_NEAR(r.y, want.y, 1e-6) << what;
        EXPECT_NEAR(r.width, want.width, 1e-6) << what;
        EXPECT_NEAR(r.height, want.height, 1e-6) << what;
    }

    // Set by SetUpTestSuite and not owned here; it is the session shared through
    // shared_gui_session().
    static qor::test::gui_session *session_;
    object *p_ = nullptr;
    patcherview *x_ = nullptr;
    // The canvas holds this member's address from open() to TearDown. next() assigns over it only
    // after the old canvas has let go of it.
    press_listener heard_;
};
qor::test::gui_session *BoxPress::session_ = nullptr;

object *B(t_jbox *b) { return &b->b_ob; }

// --- Moving ------------------------------------------------------------------------------------------

TEST_F(BoxPress, ShiftKeepsAMostlyVerticalDragOnItsAxisUnlessTheWobbleReaches10) {
    struct row {
        double wobble;
        bool sideways;
    };
    // The drag goes 40 down, from y 50 to 90. With a wobble of 9 x stays at 100, with 10 it
    // becomes 110. The four steps bring that wobble to 2.5, 5, 7.5 and 10, so the limit is reached
    // only at the last one and the axis must not be settled for good at the first.
    for (const row r : {row{9, false}, row{-9, false}, row{10, true}}) {
        t_jbox *a = box("bp.box", 100, 50);
        open();
        select({a});
        drag_box(a, r.wobble, 40, kShift);
        expect_rect(a, {r.sideways ? 100 + r.wobble : 100, 90, 40, 20}, "wobble " + std::to_string(r.wobble));
        next();
    }
}

TEST_F(BoxPress, ADragIsOneUndoStepNamedForItsBoxes) {
    t_jbox *a = box("bp.box", 20, 20), *b = box("bp.box", 120, 20);
    PatcherComponent &c = open();
    // Nothing is selected yet: the press has to select the box before the drag can move it. It
    // goes from 20, 20 to 50, 35.
    drag_box(a, 30, 15);
    EXPECT_EQ(undo_name(), "Move box");
    expect_rect(a, {50, 35, 40, 20}, "moved");
    EXPECT_EQ(heard_.moveBegins, 1);
    EXPECT_EQ(heard_.moveEnds, 1);
    EXPECT_FALSE(c.isMovingBoxes);
    EXPECT_FALSE(c.transactionOpen);

    select({a, b});
    // Dragging one selected box moves both by the same (-10, 5): the first from 50, 35 to 40, 40
    // and the second from 120, 20 to 110, 25.
    drag_box(a, -10, 5);
    EXPECT_EQ(undo_name(), "Move boxes");
    expect_rect(a, {40, 40, 40, 20}, "both moved");
    expect_rect(b, {110, 25, 40, 20}, "both moved");
    // During a move the components carry their starting position as a property. One left behind
    // could be taken as the start of a later drag.
    for (juce::Component *bc : {static_cast<juce::Component *>(component(a)), static_cast<juce::Component *>(component(b))})
        EXPECT_FALSE(bc->getProperties().contains(PatcherComponent::PROP_START_X)) << "no start left after the commit";

    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    expect_rect(a, {50, 35, 40, 20}, "one undo takes back the whole drag");
    expect_rect(b, {120, 20, 40, 20}, "one undo takes back the whole drag");
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    expect_rect(a, {20, 20, 40, 20}, "back where it began");
}

TEST_F(BoxPress, InPresentationADragMovesThePresentationRectangleOnly) {
    t_jbox *a = box("bp.box", 20, 20);
    object_attr_setchar(B(a), S("presentation"), 1);
    t_rect shown{200, 100, 40, 20};
    jbox_set_rect_for_sym(B(a), S("presentation_rect"), &shown);
    open();
    object_attr_setchar(&x_->ob, S("presentation"), 1);
    ASSERT_TRUE(x_->canvas->getPresentation());
    select({a});
    // The path is written out because drag_box() would start from the patching rectangle. It
    // begins at 220, 110, the middle of the box as presented, and goes (10, 5), so the rectangle
    // ends at 210, 105.
    gesture(a, {{220, 110}, {225, 112}, {230, 115}});
    t_rect r{};
    jbox_get_rect_for_sym(B(a), S("presentation_rect"), &r);
    EXPECT_EQ(r.x, 210);
    EXPECT_EQ(r.y, 105);
    expect_rect(a, {20, 20, 40, 20}, "the patching rectangle stays");
}

TEST_F(BoxPress, BendsOfCordsInsideTheMovedGroupMoveWithItOthersStay) {
    t_jbox *a = box("bp.box", 20, 20), *b = box("bp.box", 20, 200), *outside = box("bp.box", 250, 200);
    t_jpatchline *inside = jpatcher_doconnectobj(p_, a, 0, b, 0), *out = jpatcher_doconnectobj(p_, a, 0, outside, 0);
    ASSERT_TRUE(inside && out);
    // Bends are a flat list of x and y in turn, so four numbers are two bends.
    auto set_bends = [](t_jpatchline *l, std::vector<double> xy) {
        std::vector<atom> at;
        for (double v : xy) at.push_back(qor::test::F(v));
        object_attr_setvalueof(&l->ob, S("midpoints"), static_cast<long>(at.size()), at.data());
    };
    auto bends = [](t_jpatchline *l) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<double> got;
        if (object_attr_getvalueof(&l->ob, S("midpoints"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) got.push_back(atom_getfloat(av + i));
        if (av) sysmem_freeptr(av);
        return got;
    };
    set_bends(inside, {30, 100, 60, 100});
    set_bends(out, {30, 150, 260, 150});
    open();
    // Read back after opening, so the later comparison is with what the cords hold and does not
    // depend on their keeping the given numbers exactly.
    const std::vector<double> insideBefore = bends(inside), outBefore = bends(out);
    ASSERT_EQ(insideBefore.size(), 4u);
    select({a, b});
    drag_box(a, 30, 10);
    std::vector<double> shifted = insideBefore;
    // Even places are x and take 30, odd places are y and take 10. Bends at 30, 100 and 60, 100
    // would become 60, 110 and 90, 110.
    for (size_t i = 0; i < shifted.size(); ++i) shifted[i] += i % 2 ? 10 : 30;
    EXPECT_EQ(bends(inside), shifted);
    EXPECT_EQ(bends(out), outBefore);
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(bends(inside), insideBefore) << "the same undo step";
}

TEST_F(BoxPress, BeginningAMoveWhileOneRunsOnlyEndsIt) {
    t_jbox *a = box("bp.box", 20, 20);
    PatcherComponent &c = open();
    select({a});
    // Drives the canvas directly, without a press, so a second begin can arrive while the first
    // move is still open.
    c.beginMoveSelectedBoxes(false);
    c.moveBoxes(10, 10);
    ASSERT_TRUE(c.isMovingBoxes);
    // This call must close the running move and commit it: the undo name shows that the step was
    // kept, and the cleared state shows that no new move began.
    c.beginMoveSelectedBoxes(false);
    EXPECT_FALSE(c.isMovingBoxes);
    EXPECT_TRUE(c.movingBoxes.empty());
    EXPECT_FALSE(c.transactionOpen);
    EXPECT_EQ(undo_name(), "Move box");
    c.moveBoxes(50, 50);  // no gesture: nothing
    expect_rect(a, {30, 30, 40, 20}, "the first move kept, no second one");
}

TEST_F(BoxPress, PositionsLandOnWholePixelsAtTheZoomAndWholeUnitsWithIntegerCoordinates) {
    struct row {
        double zoom;
        bool integers;
        double dx, want;
    };
    // The expected values follow from rounding in pixels. At zoom 2, 20 + 10.4 is 60.8 pixels,
    // rounded to 61, which is 30.5 units; with 10.2 it is 60.4, so 60 and 30. At 1.5, 21 units are
    // 31.5 pixels, rounded to 32, which is 21 1/3. With integer coordinates the unit wins and 21
    // stays.
    const row rows[] = {{1, false, 10.4, 30}, {2, false, 10.4, 30.5}, {2, false, 10.2, 30}, {1.5, false, 1, 21 + 1 / 3.0},
                        {1.5, true, 1, 21}};
    for (const row &r : rows) {
        t_jbox *a = box("bp.box", 20, 20);
        if (r.integers) object_attr_setlong(p_, S("integercoordinates"), 1);
        PatcherComponent &c = open();
        c.ZoomTo(r.zoom);
        select({a});
        c.beginMoveSelectedBoxes(false);
        c.moveBoxes(r.dx, 0);
        c.endMoveBoxes(false);
        const juce::Point<double> px = c.zoomController->canvasToContent({rect(a).x, rect(a).y});
        // Left out for integer coordinates, where a whole unit can fall between pixels: 21 at zoom
        // 1.5 is 31.5.
        if (!r.integers) {
            EXPECT_NEAR(px.x, std::round(px.x), 1e-6) << r.zoom << " " << r.dx;
        }
        EXPECT_NEAR(rect(a).x, r.want, 1e-6) << r.zoom << " " << r.dx;
        next();
    }
}

TEST_F(BoxPress, EndingAMoveWithItsBoxesOutsideTheVisibleAreaScrollsToThem) {
    t_jbox *a = box("bp.box", 20, 20);
    box("bp.box", 1500, 1500);  // room to scroll
    PatcherComponent &c = open();
    select({a});
    const juce::Point<int> before = c.viewport->getViewPosition();
    c.beginMoveSelectedBoxes(false);
    // Takes the box from 20, 20 to 920, 720, well outside a view of 400 x 300.
    c.moveBoxes(900, 700);
    c.endMoveBoxes(false);
    // The view may reach its place only as messages are handled, so the test waits for the box's
    // new rectangle to come into sight instead of checking at once.
    EXPECT_TRUE(qor::test::gui_session::dispatch_until(
        [&c] { return c.getVisibleCanvasRect().intersects(juce::Rectangle<double>(920, 720, 40, 20)); }))
        << c.getVisibleCanvasRect().toString();
    EXPECT_NE(c.viewport->getViewPosition(), before);
}

TEST_F(BoxPress, AnAltDragCopiesTheSelectionOnceAndMovesTheCopiesInOneStep) {
    t_jbox *a = box("bp.box", 20, 20);
    open();
    select({a});
    const long before = box_count();
    drag_box(a, 40, 30, kAlt, 5);
    ASSERT_EQ(box_count(), before + 1) << "one copy however many steps";
    expect_rect(a, {20, 20, 40, 20}, "the original stays");
    auto *copy = reinterpret_cast<t_jbox *>(jpatcher_get_lastobject(p_));
    ASSERT_NE(copy, a);
    expect_rect(copy, {60, 50, 40, 20}, "the copy moved");
    EXPECT_EQ(selection(), std::vector<object *>{B(copy)});
    // Kept now because the undo below takes this step off the top. Comparing it later with the
    // name of a real duplication spares the test a copy of the wording.
    const std::string name = undo_name();
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(box_count(), before) << "one undo step takes the copy and its move";
    expect_rect(a, {20, 20, 40, 20}, "the original untouched");
    // The step is named as a duplication is.
    atom original = O(B(a));
    ASSERT_EQ(jpatchercontroller_duplicateboxes(controller(), 1, &original), 0);
    EXPECT_EQ(name, undo_name());
    EXPECT_NE(name, "Move box");
}

// Whether a cord runs from one box to the other.
bool joined(object *p, t_jbox *from, t_jbox *to) {
    // Compares the end boxes alone, not which outlet or inlet the cord uses.
    for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); l; l = jpatchline_get_nextline(l))
        if (jpatchline_get_box1(l) == from && jpatchline_get_box2(l) == to) return true;
    return false;
}

// A Shift-drag of a box in a chain takes it out at the first drag: its
// source feeds its destination, and the extraction and the move are undone
// together.
TEST_F(BoxPress, AShiftDragTakesABoxOutOfItsChain) {
    t_jbox *a = newobj("+ 1", 20, 20), *b = newobj("+ 2", 20, 80), *c = newobj("+ 3", 20, 140);
    ASSERT_NE(jpatcher_doconnectobj(p_, a, 0, b, 0), nullptr);
    ASSERT_NE(jpatcher_doconnectobj(p_, b, 0, c, 0), nullptr);
    open();
    select({b});
    // The drag is purely horizontal, so Shift's axis lock does not hold back x, which goes from 20
    // to 140.
    drag_box(b, 120, 0, kShift);
    EXPECT_TRUE(joined(p_, a, c)) << "the source feeds the destination";
    EXPECT_FALSE(joined(p_, a, b));
    EXPECT_FALSE(joined(p_, b, c));
    EXPECT_NEAR(rect(b).x, 140, 1e-6) << "and the box moved";
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_TRUE(joined(p_, a, b));
    EXPECT_TRUE(joined(p_, b, c));
    EXPECT_FALSE(joined(p_, a, c));
    EXPECT_NEAR(rect(b).x, 20, 1e-6);
}

// --- Sizing ------------------------------------------------------------------------------------------

TEST_F(BoxPress, ASizeIsOneUndoStepNamedForItsBoxes) {
    t_jbox *a = box("bp.box", 20, 20), *b = box("bp.box", 120, 20);
    PatcherComponent &c = open();
    select({a});
    size_box(a, sizingBottomRight, 20, 10);
    EXPECT_EQ(undo_name(), "Resize Box");
    expect_rect(a, {20, 20, 60, 30}, "sized");
    EXPECT_EQ(heard_.sizeBegins, 1);
    EXPECT_EQ(heard_.sizeEnds, 1);
    EXPECT_FALSE(c.isSizingBoxes);
    EXPECT_EQ(c.sizingMode, sizingNone);
    select({a, b});
    // Both boxes widen by the 10 dragged on the first: 60 to 70 and 40 to 50. The single undo must
    // bring back 60 and 40, which leaves the earlier resize in place.
    size_box(a, sizingRight, 10, 0);
    EXPECT_EQ(undo_name(), "Resize Boxes");
    expect_rect(b, {120, 20, 50, 20}, "both sized");
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    expect_rect(a, {20, 20, 60, 30}, "one step");
    expect_rect(b, {120, 20, 40, 20}, "one step");
}

TEST_F(BoxPress, TheGrowFlagsDecideWhatASizeChanges) {
    struct row {
        const char *cls;
        SizingMode mode;
        double dx, dy;
        bool shift;
        t_rect want;
    };
    // Every row starts at 100, 100 with 40 x 20, a ratio of 2 to 1. Dragging the right edge by 20
    // gives a width of 60 and so a height of 30, spread evenly about the middle at y 110, hence y
    // 95. A corner drag of (2, 20) is led by the height: 40, and so a width of 80. In the last row
    // the bottom right corner stays at 140, 120, so 60 x 30 starts at 80, 90 and the 5 downward is
    // ignored.
    const row rows[] = {
        // Grows vertically with its width: the aspect stays, centred.
        {"bp.growy", sizingRight, 20, 0, false, {100, 95, 60, 30}},
        {"bp.growy", sizingBottom, 0, 10, false, {90, 100, 60, 30}},
        // The corner follows the side the pointer crossed the diagonal on.
        {"bp.growy", sizingBottomRight, 20, 2, false, {100, 100, 60, 30}},
        {"bp.growy", sizingBottomRight, 2, 20, false, {100, 100, 80, 40}},
        // Neither flag: only the width.
        {"bp.flat", sizingBottomRight, 20, 30, false, {100, 100, 60, 20}},
        // Both ways, Shift keeps the aspect.
        {"bp.box", sizingBottomRight, 20, 30, false, {100, 100, 60, 50}},
        {"bp.box", sizingTopLeft, -20, 5, true, {80, 90, 60, 30}},
    };
    for (const row &r : rows) {
        t_jbox *a = box(r.cls, 100, 100, 40, 20);
        open();
        select({a});
        size_box(a, r.mode, r.dx, r.dy, r.shift ? kShift : juce::ModifierKeys());
        expect_rect(a, r.want, std::string(r.cls) + " mode " + std::to_string(r.mode));
        next();
    }
}

TEST_F(BoxPress, ShiftScalesTheFontOfABoxThatGrowsNeitherWayAndLettingGoRestoresIt) {
    t_jbox *a = newobj("+ 1", 100, 100);
    open();
    // The two asserts hold the precondition: font scaling is expected of boxes that have neither
    // grow flag.
    ASSERT_FALSE(jbox_get_growy(a));
    ASSERT_FALSE(jbox_get_growboth(a));
    const double font = jbox_get_fontsize(a);
    const t_rect start = rect(a);
    select({a});
    // Dragging down by the box's own height asks for twice the height, so the font should double
    // too. The tolerances allow for a result that is only near double.
    size_box(a, sizingBottomRight, 0, start.height, kShift);
    EXPECT_NEAR(jbox_get_fontsize(a), font * 2, 0.5) << "the font follows the height";
    EXPECT_NEAR(rect(a).height, start.height * 2, 1.0);
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_NEAR(jbox_get_fontsize(a), font, 1e-6) << "undo brings the font back";

    // Shift is held at one third and two thirds of the way and released for the last step, still
    // within the same drag. The font scaled so far has to go back to its recorded size, not stay
    // where Shift left it.
    size_box(a, sizingBottomRight, 30, start.height, {}, {kShift, kShift, juce::ModifierKeys()});
    EXPECT_NEAR(jbox_get_fontsize(a), font, 1e-6) << "Shift let go: the recorded size again";
    EXPECT_NEAR(rect(a).height, start.height, 1e-6) << "and only the width changes";
}

TEST_F(BoxPress, WhenTheBoxLimitsItsSizeTheDraggedEdgeFollowsAndTheOtherStays) {
    struct row {
        SizingMode mode;
        double dx, dy;
        t_rect want;
    };
    // Dragging the left edge by 30 asks for a width of 10, which the box raises to 30. With the
    // right edge fixed at 140, x becomes 110 and not 130. Dragging the top by 15 asks for a height
    // of 5, raised to 12, so y is 120 - 12 = 108.
    const row rows[] = {
        {sizingLeft, 30, 0, {110, 100, 30, 20}},   // right edge stays at 140
        {sizingRight, -30, 0, {100, 100, 30, 20}},  // left edge stays at 100
        {sizingTop, 0, 15, {100, 108, 40, 12}},    // bottom stays at 120
        {sizingBottom, 0, -15, {100, 100, 40, 12}},
    };
    for (const row &r : rows) {
        t_jbox *a = box("bp.limited", 100, 100, 40, 20);
        open();
        // A box keeps no limits while its text waits to be laid out for a
        // window; this view is not in one.
        a->b_state &= ~JBOX_STATE_DEFERTEXT;
        select({a});
        size_box(a, r.mode, r.dx, r.dy);
        expect_rect(a, r.want, "mode " + std::to_string(r.mode));
        next();
    }
}

// A plain TEST, since the function is static and needs neither a view nor a display. With a start
// width or height of 0 there is no usable ratio, so the edges must come back untouched.
TEST(BoxAspect, AStartWithoutExtentKeepsTheEdgesAsDragged) {
    for (const t_rect start : {t_rect{10, 10, 0, 20}, t_rect{10, 10, 20, 0}}) {
        // Walks the enumeration by number from sizingTopLeft to sizingNone, so it relies on the
        // modes having consecutive values between these two.
        for (int mode = sizingTopLeft; mode <= sizingNone; ++mode) {
            double left = 5, top = 6, right = 40, bottom = 50;
            PatcherComponent::constrainAspectRatio(static_cast<SizingMode>(mode), left, top, right, bottom, start);
            EXPECT_EQ(left, 5) << mode;
            EXPECT_EQ(top, 6) << mode;
            EXPECT_EQ(right, 40) << mode;
            EXPECT_EQ(bottom, 50) << mode;
        }
    }
}

TEST_F(BoxPress, TheScalingToolToggles) {
    t_jbox *a = box("bp.box", 20, 20);
    PatcherComponent &c = open();
    c.handle_scale_menu(0);
    EXPECT_FALSE(c.boxScalingComponent) << "nothing selected: no tool";
    select({a});
    c.handle_scale_menu(0);
    EXPECT_TRUE(c.isScaleActive());
    // Asking for a different mode while a tool is up switches to it. Only a repeat of the current
    // mode, as in the last call, removes the tool.
    c.handle_scale_menu(1);
    EXPECT_TRUE(c.isScaleSpaceActive()) << "another mode replaces it";
    EXPECT_FALSE(c.isScaleActive());
    c.handle_scale_menu(1);
    EXPECT_FALSE(c.boxScalingComponent) << "the same mode twice takes it away";
}

// --- Clicks ------------------------------------------------------------------------------------------

TEST_F(BoxPress, WhetherAClickOperatesTheObjectOrSelects) {
    struct row {
        const char *name;
        // `operateselectedOff` is inverted so that false means the view's own default is left
        // alone.
        bool locked, autolock, operateselectedOff, selected, ignoreclick;
        juce::ModifierKeys mods;
        bool operates;
    };
    const row rows[] = {
        {"locked", true, false, false, false, false, {}, true},
        {"unlocked", false, false, false, false, false, {}, false},
        {"auto-lock, unselected", false, true, false, false, false, {}, true},
        {"auto-lock, selected", false, true, false, true, false, {}, true},
        {"auto-lock, selected, operateselected 0", false, true, true, true, false, {}, false},
        {"auto-lock with Shift", false, true, false, false, false, kShift, false},
        {"Command", false, false, false, false, false, kCommand, true},
        {"Command, ignoreclick", false, false, false, false, true, kCommand, false},
    };
    for (const row &r : rows) {
        // The lock belongs to the patcher and is set before the view opens; auto-lock and
        // "operateselected" are attributes of the view and can be set only after it exists.
        jpatcher_set_locked(p_, r.locked ? 1 : 0);
        t_jbox *a = box("bp.box", 100, 100);
        if (r.ignoreclick) object_attr_setchar(B(a), S("ignoreclick"), 1);
        open();
        object_attr_setlong(&x_->ob, S("autolockunselected"), r.autolock ? 1 : 0);
        if (r.operateselectedOff) object_attr_setlong(&x_->ob, S("operateselected"), 0);
        if (r.selected) select({a});
        click(a, r.mods);
        EXPECT_EQ(g_object_presses, r.operates ? 1 : 0) << r.name;
        // The selection is checked just where the editor is expected to take the click. The row
        // with "ignoreclick" is left out, as there the click on the box need not select it.
        if (!r.locked && !r.operates && !r.ignoreclick) {
            EXPECT_EQ(selection(), std::vector<object *>{B(a)}) << r.name << ": the editor selects";
        }
        EXPECT_FALSE(x_->canvas->mouseIsDown) << r.name;
        // A click that operates an object in an unlocked view must not leave the view in that
        // state after the release.
        EXPECT_EQ(object_attr_getlong(&x_->ob, S("unlockedinteraction")), 0) << r.name;
        next();
    }
}

TEST_F(BoxPress, ShiftClicksAddAtThePressAndTakeAwayAtTheRelease) {
    t_jbox *a = box("bp.box", 20, 20), *b = box("bp.box", 120, 20);
    PatcherComponent &c = open();
    // Press and release are sent separately, because click() would hide the selection between
    // them. The point 140, 30 is the middle of the second box.
    BoxComponent *bc = component(b);
    select({a});
    // An unselected box joins at the press; the release keeps it.
    juce::ModifierKeys::currentModifiers = kShift;
    bc->mouseDown(ev(140, 30, kShift).getEventRelativeTo(bc));
    EXPECT_EQ(selection(), (std::vector<object *>{B(a), B(b)}));
    bc->mouseUp(ev(140, 30, kShift).getEventRelativeTo(bc));
    EXPECT_EQ(selection(), (std::vector<object *>{B(a), B(b)}));
    // A selected one stays through the press and goes at the release.
    bc->mouseDown(ev(140, 30, kShift).getEventRelativeTo(bc));
    EXPECT_EQ(selection(), (std::vector<object *>{B(a), B(b)}));
    // The release has no drag before it, which is what lets it take the box away.
    bc->mouseUp(ev(140, 30, kShift).getEventRelativeTo(bc));
    EXPECT_EQ(selection(), std::vector<object *>{B(a)});
    EXPECT_FALSE(c.mouseIsDown);
}

TEST_F(BoxPress, ATripleClickKeepsOnlyThatBox) {
    t_jbox *a = box("bp.box", 20, 20), *b = box("bp.box", 120, 20);
    open();
    select({a, b});
    // The click count is simply put on one press and release; the earlier clicks of a real double
    // or triple click are not sent.
    click(b, {}, 2);
    EXPECT_EQ(selection(), (std::vector<object *>{B(a), B(b)})) << "a double click keeps the selection";
    click(b, {}, 3);
    EXPECT_EQ(selection(), std::vector<object *>{B(b)});
}

TEST_F(BoxPress, AGroupIsSelectedWholeAndADoubleClickPicksOneOfItsBoxes) {
    t_jbox *a = box("bp.box", 20, 20), *b = box("bp.box", 120, 20);
    // A box outside the group, which the press on the group must leave unselected.
    box("bp.box", 20, 120);
    PatcherComponent &c = open();
    std::vector<atom> both{O(B(a)), O(B(b))};
    ASSERT_NE(jboxgroup_newforpatcherview(&x_->ob, p_, 2, both.data()), nullptr);
    select({});
    click(a);
    std::vector<object *> got = selection();
    // Both lists are sorted because the order in which a group's boxes get selected is not part of
    // what is tested.
    std::sort(got.begin(), got.end());
    std::vector<object *> want{B(a), B(b)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "the press selects the whole group";
    BoxComponent *ac = component(a);
    // Goes to the canvas directly, following the click that selected the group. The canvas then
    // remembers this box as the one picked inside the group, and that is what makes the next click
    // on the other box select it alone.
    EXPECT_FALSE(c.boxMouseDoubleClick(ev(40, 30, {}, 2).getEventRelativeTo(ac), ac));
    EXPECT_EQ(selection(), std::vector<object *>{B(a)});
    EXPECT_EQ(c.getGroupIndividualSelection(), ac);
    click(b);
    EXPECT_EQ(selection(), std::vector<object *>{B(b)}) << "inside the group, boxes are picked one by one";
}

TEST_F(BoxPress, AContextClickOnAnInletIsTheInletMenusOnlyWhenThePatcherWantsQuickReference) {
    for (const bool quickref : {true, false}) {
        t_jbox *a = box("bp.box", 100, 100);
        ASSERT_EQ(object_classname(B(a)), S("bp.box"));
        // Another class namespace is how the test makes the patcher not want quick reference; the
        // assert below confirms it for both rows.
        if (!quickref) object_attr_setsym(p_, S("classnamespace"), S("dsp.other"));
        ASSERT_EQ(jpatcher_wantsquickref(p_) != 0, quickref);
        PatcherComponent &c = open();
        t_rect io{};
        // The last argument chooses inlets with 0 and outlets with 1. The rectangle is relative to
        // the box, so the box's position is added to reach the middle of the inlet.
        jbox_ioplacement(a, &x_->ob, 0, &io, nullptr, 0);
        const t_rect r = rect(a);
        gesture(a, {{r.x + io.x + io.width / 2, r.y + io.y + io.height / 2}}, kRight);
        EXPECT_EQ(g_object_presses, 0) << "the editor's click";
        // When the inlet menu takes the click, the listeners hear of no press on the box.
        // Otherwise the same click is an ordinary press and is heard once.
        EXPECT_EQ(heard_.downs, quickref ? 0 : 1) << "quick reference " << quickref;
        EXPECT_TRUE(c.pendingCords.empty()) << "a context click starts no cord";
        EXPECT_FALSE(c.mouseIsDown);
        next();
    }
}

TEST_F(BoxPress, APressOnAnOutletDrawsACordThatAReleaseOnAnInletConnects) {
    t_jbox *a = box("bp.box", 20, 20), *b = box("bp.box", 20, 150);
    PatcherComponent &c = open();
    t_rect out{}, in{};
    jbox_ioplacement(a, &x_->ob, 0, &out, nullptr, 1);
    jbox_ioplacement(b, &x_->ob, 0, &in, nullptr, 0);
    const juce::Point<double> from(20 + out.x + out.width / 2, 20 + out.y + out.height / 2);
    const juce::Point<double> to(20 + in.x + in.width / 2, 150 + in.y + in.height / 2);
    BoxComponent *ac = component(a);
    ac->mouseDown(ev(from.x, from.y).getEventRelativeTo(ac));
    ASSERT_EQ(c.pendingCords.size(), 1u);
    // The drags and the release go to the first box's component even over the second box, as the
    // toolkit keeps sending events to the component that was pressed.
    ac->mouseDrag(ev((from.x + to.x) / 2, (from.y + to.y) / 2, {}, 1, from, true).getEventRelativeTo(ac));
    ac->mouseDrag(ev(to.x, to.y, {}, 1, from, true).getEventRelativeTo(ac));
    ac->mouseUp(ev(to.x, to.y, {}, 1, from, true).getEventRelativeTo(ac));
    EXPECT_TRUE(c.pendingCords.empty());
    EXPECT_NE(jpatcher_getpatchline(p_, a, 0, b, 0), nullptr);
    EXPECT_EQ(heard_.downs, 0) << "an outlet press is the cord's";
}

TEST_F(BoxPress, LeavingTheBoxFromThePressingSourceEndsThePress) {
    t_jbox *a = box("bp.box", 20, 20);
    PatcherComponent &c = open();
    select({a});
    BoxComponent *ac = component(a);
    ac->mouseDown(ev(40, 30).getEventRelativeTo(ac));
    ac->mouseDrag(ev(60, 40, {}, 1, {40, 30}, true).getEventRelativeTo(ac));
    ASSERT_TRUE(c.isMovingBoxes);
    ASSERT_TRUE(c.mouseIsDown);
    // No release is sent: leaving has to end the press by itself. The drag before it had opened a
    // move, so the exit must also commit that as an undo step and tell the listeners of one
    // mouse-up.
    c.boxMouseExit(ev(300, 250, {}, 1, {40, 30}, true).getEventRelativeTo(ac), ac);
    EXPECT_FALSE(c.mouseIsDown);
    EXPECT_FALSE(c.isMovingBoxes);
    EXPECT_FALSE(c.transactionOpen);
    EXPECT_EQ(heard_.ups, 1);
    EXPECT_EQ(undo_name(), "Move box");
}

}  // namespace
