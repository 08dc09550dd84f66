// The canvas's mouse where no box takes it (presses on the empty canvas and
// on cords, the window rectangle's edges, hand scrolling, double clicks, one
// pointer at a time, the cord deleter of a locked view) and its hover
// feedback (assistance bubbles and clues with their timing, inlet and
// outlet hilites, the cord under the mouse and its segment cursor). Events
// go to the canvas's mouse functions, or through the window's peer; on an
// Xvfb of the test's own, as the editor.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/bubbles.h"
#include "atom_builders.h"
#include "clue_bar_standin.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/hover.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/cords/cord_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "message_recorder.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "test_support.h"

namespace {

using namespace qor::editor;

// The lambda runs while the file's static objects are initialized, so the variable is set before
// main and before any suite's setup. The last argument of setenv lets it replace a value already
// in the environment.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// Interned symbols can be compared by pointer, which the class name check in the double click test
// relies on. AS below wraps the same name in an atom for argument lists.
symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::O;

// An object with a hot and a cold inlet and one outlet, whose assistance
// texts hold more than one ": ".
struct assisted {
    // The object header has to stay the first member, since the kernel handles an instance through
    // a pointer to its header.
    object ob;
};
// Declared ahead because assisted_class registers this constructor while the constructor's body
// asks assisted_class for the class.
void *assisted_new(symbol *, long, atom *);
// Kind 2 is an outlet, whatever its index; other kinds are read as an inlet, 0 or not 0. The
// caller owns the buffer, which must hold the longest text, 17 characters and the terminator. A
// longer text here raises that need.
void assisted_assist(assisted *, void *, long kind, long index, char *s) {
    const char *text = kind == 2 ? "out: sum: of both" : index == 0 ? "left: hot: adds" : "right: cold: kept";
    std::strcpy(s, text);
}
// Both cases are written, so the result never depends on what the caller left in *cold. Only inlet
// 1 answers as cold.
void assisted_inletinfo(assisted *, void *, long index, char *cold) { *cold = index == 1 ? 1 : 0; }
// The body is empty because the tests only hover the inlet. The method gives the inlet that
// floatin(x, 1) makes something to call.
void assisted_ft1(assisted *, double) {}
qorclass *assisted_class() {
    // The static initializer runs once, so repeated calls share one registered class. It must not
    // make an instance itself: assisted_new would call back into this function before the static
    // is ready.
    static qorclass *c = [] {
        qorclass *k = class_new("cm.assisted", qor::kernel::as_method(assisted_new), nullptr, sizeof(assisted), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, qor::kernel::as_method(assisted_assist), "assist", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(assisted_inletinfo), "inletinfo", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(assisted_ft1), "ft1", ARG_FLOAT, 0);
        // Registering in the "box" name space lets the box helper make the object from the text
        // "cm.assisted".
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *assisted_new(symbol *, long, atom *) {
    auto *x = static_cast<assisted *>(object_alloc(assisted_class()));
    // The second inlet comes from floatin and the one outlet from outlet_new; the leftmost inlet
    // belongs to the object itself. This gives the rows inlet 0, inlet 1 and outlet 0 to hover.
    floatin(x, 1);
    outlet_new(x, nullptr);
    return x;
}

// An owner of views that lets only the width of the window rectangle be
// dragged: the patcher is a device.
struct device_owner {
    object ob;
};
void device_cansizeopenrect(device_owner *, long *width, long *height) {
    *width = 1;
    *height = 0;
}
qorclass *device_owner_class() {
    // Built once like the class above, but without a constructor: the test makes its instance with
    // object_alloc and hands it to the view as its owner.
    static qorclass *c = [] {
        qorclass *k = class_new("cm.device", nullptr, nullptr, sizeof(device_owner), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(device_cansizeopenrect), "cansizeopenrect", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// What the views were asked to update ("updatecommand" with a menu's name).
std::vector<std::string> g_updates;
// A call without a menu is recorded as an empty string, so it still counts as an update. The list
// is shared by all views and tests, so a test empties it just before the step it measures.
long note_updatecommand(object *, symbol *menu) {
    g_updates.push_back(menu ? menu->name : "");
    return 0;
}

// Milliseconds, moved by hand, so that the assistance delays don't depend on how fast the test
// runs. A test about re-entry times sets it before each hover.
uint32_t g_now = 0;
uint32_t test_clock() { return g_now; }

}  // namespace

// The copy of the canvas asks the pending layer for a box's background; no
// box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// The helpers note each patcher, view and shown canvas they make, and TearDown disposes of them in
// a fixed order. Tests therefore keep plain pointers and must not free a patcher or view they got
// from here.
class CanvasMouse : public ::testing::Test {
protected:
    // The order matters: patcherview has to be registered before its method can be replaced below.
    // If the registration fails, the assertion returns at once and the lookup is not reached.
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        assisted_class();
        device_owner_class();
        // The replacement is made on the class, so it holds for views of every test in the suite
        // and isn't undone afterwards.
        class_replacemethod(class_findbyname(S("nobox"), S("patcherview"), nullptr),
                            qor::kernel::as_method(note_updatecommand), "updatecommand", ARG_DIRECT, 0);
    }
    void SetUp() override {
        // Skipping returns from SetUp and the test body doesn't run. TearDown still does, and then
        // finds its lists empty.
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        // The clock is a static member, so this reaches the listeners of views that are made later
        // in the test.
        AssistancePatcherComponentListener::clock = test_clock;
        preferences_setlong("assistance", 1);
        // The toolkit keeps the current modifiers globally. Clearing them here and in TearDown
        // keeps a command key set by one test from changing the hover results of the next.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        preferences_setlong("assistance", 1);
        // Running animations are stopped first, without moving their components to the end
        // position, as they may refer to components that are about to go.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        // The list holds bare pointers to the views' canvases, so they leave the desktop while
        // their views still exist.
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        // Views go before the patchers they show, the newest first. Owners in others go last,
        // since a view was given a pointer to its owner.
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
    }
    object *patcher(bool locked = false) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // The lock state is set before any view exists, so a view made on this patcher starts out
        // locked or unlocked.
        jpatcher_set_locked(p, locked ? 1 : 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p, bool shown = true, int w = 400, int h = 300) {
        // The argument vector is a temporary that lives until the call returns, so its data
        // pointer is valid for the whole construction. It must hold two atoms to match the count
        // passed.
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        // The canvas gets its size before it is shown, so points such as (300, 250) fall inside
        // the default 400 by 300 area.
        x->canvas->setBounds(0, 0, w, h);
        if (shown) {
            PatcherComponent *c = x->canvas;
            c->setTopLeftPosition(60, 60);
            c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            c->setVisible(true);
            onscreen.push_back(c);
            // Becoming visible takes messages from the window system, so the loop runs until the
            // canvas shows. The check is a non-fatal one because a fatal assertion can't be used
            // in a function that returns a value.
            EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
            // A further 50 ms lets messages that follow the showing be handled before the test
            // sends its own events.
            qor::test::gui_session::dispatch_for(50);
        }
        return x;
    }
    // Each box is 60 by 22, so a box at (20, 20) covers 20 to 80 across and 20 to 42 down, and
    // (50, 31) is its centre. The text is placed between quotes, so it must not hold a quote
    // itself.
    t_jbox *box(object *p, const char *text, double x, double y) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g 60 22", text, x, y));
    }
    // Returns null when the view has no component for the box or when it is of another type.
    static BoxComponent *component(patcherview *x, t_jbox *b) {
        return dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(&b->b_ob));
    }
    static PatchlineComponent *component(patcherview *x, t_jpatchline *l) {
        return dynamic_cast<PatchlineComponent *>(x->canvas->cordComponentFromCord(&l->ob));
    }
    // The values are a flat list of x and y in turn, so four corners take eight numbers. Corner i
    // has its x at 2i and its y at 2i + 1, which is how the tests index the result.
    static void set_midpoints(t_jpatchline *l, std::vector<double> xy) {
        std::vector<atom> a;
        for (double v : xy) {
            atom at;
            atom_setfloat(&at, v);
            a.push_back(at);
        }
        object_attr_setvalueof(&l->ob, S("midpoints"), static_cast<long>(a.size()), a.data());
    }
    static std::vector<double> midpoints(t_jpatchline *l) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<double> got;
        // The attribute getter allocates the atoms when given a null pointer and a zero count, so
        // they are freed here after copying. A failing getter gives an empty list.
        if (object_attr_getvalueof(&l->ob, S("midpoints"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) got.push_back(atom_getfloat(av + i));
        if (av) sysmem_freeptr(av);
        return got;
    }
    // The attribute is named by the caller, "selectedboxes" or "selectedlines"; the objects are
    // returned in the order the view reports them.
    static std::vector<object *> selection(patcherview *x, const char *which) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<object *> got;
        if (object_attr_getvalueof(&x->ob, S(which), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) got.push_back(atom_getobj(av + i));
        if (av) sysmem_freeptr(av);
        return got;
    }
    static void select(patcherview *x, const char *which, std::vector<object *> objects) {
        std::vector<atom> a;
        for (object *o : objects) a.push_back(O(o));
        object_attr_setvalueof(&x->ob, S(which), static_cast<long>(a.size()), a.data());
    }
    // A canvas point in content pixels.
    static juce::Point<float> at(patcherview *x, double cx, double cy) {
        // Tests think in canvas units while components take pixels; going through the view's own
        // conversion keeps the tests right for its zoom and origin.
        return x->canvas->zoomController->canvasToContent({cx, cy}).toFloat();
    }
    // A mouse event on the content component at a canvas point.
    static juce::MouseEvent ev(patcherview *x, double cx, double cy, juce::ModifierKeys mods = {}, int clicks = 1,
                               juce::Point<float> downAt = {-1, -1}) {
        // The content component is both the event's component and its originator, so a box needs
        // the event converted with getEventRelativeTo.
        juce::Component *content = x->canvas->contentComponent.get();
        const juce::Point<float> p = at(x, cx, cy);
        const auto t = juce::Time::getCurrentTime();
        // A negative x in downAt means that no press point was given, and the event's own point
        // then serves as one. Event and press share one time, and the dragged flag is false even
        // for drag events, so a drag shows only in the distance from the press point.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0, 0, 0, 0, 0, content,
                                content, t, downAt.x < 0 ? p : downAt, t, clicks, false);
    }
    // A click (press and release) at a canvas point.
    // The modifiers with the button held: the left one unless the right is given.
    static juce::ModifierKeys held(juce::ModifierKeys mods) {
        // A right press keeps its flags alone so that it stays a context click. Otherwise the left
        // button is added to the keys: shift becomes shift and left button.
        return mods.isRightButtonDown() ? mods : mods.withFlags(juce::ModifierKeys::leftButtonModifier);
    }
    // A click (press and release) at a canvas point; a release carries the
    // button released, as the toolkit's do.
    // A box component that takes clicks gets those on it, as the toolkit routes them.
    static void click(patcherview *x, double cx, double cy, juce::ModifierKeys mods = {}, int clicks = 1) {
        PatcherComponent &c = *x->canvas;
        juce::Component *content = c.contentComponent.get();
        // The cast gives null for the bare content or a cord, and the click then goes to the
        // canvas below.
        auto *box = dynamic_cast<BoxComponent *>(content->getComponentAt(at(x, cx, cy)));
        if (box) {
            // The event is rebuilt in the box's own coordinates; passing content coordinates would
            // place the click away from where it was made.
            box->mouseDown(ev(x, cx, cy, held(mods), clicks).getEventRelativeTo(box));
            box->mouseUp(ev(x, cx, cy, held(mods), clicks).getEventRelativeTo(box));
            return;
        }
        c.mouseDown(ev(x, cx, cy, held(mods), clicks));
        c.mouseUp(ev(x, cx, cy, held(mods), clicks));
    }
    // A drag along canvas points (the left button unless the right is given).
    static void drag(patcherview *x, std::vector<juce::Point<double>> path, juce::ModifierKeys mods = {}) {
        PatcherComponent &c = *x->canvas;
        // The first point is kept as the press position of every later event, as the canvas can
        // measure a drag from there. The path must not be empty. Unlike click, this looks for no
        // box and always sends to the canvas.
        const juce::Point<float> start = at(x, path.front().x, path.front().y);
        c.mouseDown(ev(x, path.front().x, path.front().y, held(mods)));
        for (size_t i = 1; i < path.size(); ++i) c.mouseDrag(ev(x, path[i].x, path[i].y, held(mods), 1, start));
        c.mouseUp(ev(x, path.back().x, path.back().y, held(mods), 1, start));
    }
    // The canvas point in the middle of an inlet (outlet) of a box.
    static juce::Point<double> io_point(patcherview *x, t_jbox *b, long index, bool outlet) {
        t_rect r{}, io{};
        jbox_get_patching_rect(b, &r);
        // The placement is relative to the box, so the box's own position is added. For a box at x
        // 20 with an outlet at 3 and 8 wide, the middle lies at 20 + 3 + 4 = 27.
        jbox_ioplacement(b, &x->ob, index, &io, nullptr, outlet ? 1 : 0);
        return {r.x + io.x + io.width / 2, r.y + io.y + io.height / 2};
    }
    // Moves the mouse over a box at a canvas point: the box's component has
    // the events (leaving the box hovered before), as the toolkit sends them.
    static void hover_box(patcherview *x, t_jbox *b, juce::Point<double> p) {
        PatcherComponent &c = *x->canvas;
        BoxComponent *bc = component(x, b);
        // Enter and exit are sent only when the box changes, so a further call on the same box is
        // a plain move. The old box must exit before the new one is entered, as the canvas keeps a
        // single hoverBox.
        if (c.hoverBox.get() != bc) {
            if (auto *old = dynamic_cast<BoxComponent *>(c.hoverBox.get()))
                old->mouseExit(ev(x, p.x, p.y).getEventRelativeTo(old));
            bc->mouseEnter(ev(x, p.x, p.y).getEventRelativeTo(bc));
        }
        bc->mouseMove(ev(x, p.x, p.y).getEventRelativeTo(bc));
    }
    // Finds the listener the canvas made for itself, so the tests drive the same one that the
    // hover events reach. Null if the canvas has none of this type.
    static AssistancePatcherComponentListener *assistance(patcherview *x) {
        for (const auto &l : x->canvas->ownListeners)
            if (auto *a = dynamic_cast<AssistancePatcherComponentListener *>(l.get())) return a;
        return nullptr;
    }
    static PatchlinePatcherComponentListener *cord_hover(patcherview *x) {
        for (const auto &l : x->canvas->ownListeners)
            if (auto *a = dynamic_cast<PatchlinePatcherComponentListener *>(l.get())) return a;
        return nullptr;
    }
    static std::vector<PatchlineDeleterComponent *> deleters(patcherview *x) {
        std::vector<PatchlineDeleterComponent *> found;
        // The tools layer is searched afresh at each call, since a deleter button can go between
        // two events; a pointer from an earlier list should not be used after that.
        for (juce::Component *c : x->canvas->getToolsLayer()->getChildren())
            if (auto *d = dynamic_cast<PatchlineDeleterComponent *>(c)) found.push_back(d);
        return found;
    }
    static long box_count(object *p) {
        long n = 0;
        for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) ++n;
        return n;
    }
    static bool hilited(patcherview *x, t_jpatchline *l) {
        // A property that was never set reads as false, so a cord that was never hilited needs no
        // special case. The cord must have a component in this view.
        return static_cast<bool>(x->canvas->cordComponentFromCord(&l->ob)->getProperties()["mouseover"]);
    }

    // Shared by the whole suite and not owned by it; the static member needs the definition below
    // the class.
    static qor::test::gui_session *session_;
    // Objects to be freed by TearDown. The canvases in onscreen are not owned here and are only
    // taken off the desktop.
    std::vector<object *> views, patchers, others;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *CanvasMouse::session_ = nullptr;

object *B(t_jbox *b) { return &b->b_ob; }
const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys kCommand(juce::ModifierKeys::commandModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);

// --- Presses -------------------------------------------------------------------------------------------

TEST_F(CanvasMouse, APressOnTheEmptyCanvasEmptiesBothSelectionsUnlessShiftOrAContextClick) {
    struct row {
        const char *name;
        juce::ModifierKeys mods;
        bool emptied;
    };
    // Both selections are filled before each press, so the shift and context click rows show that
    // the press leaves cords as well as boxes alone.
    const row rows[] = {{"plain", {}, true}, {"shift", kShift, false}, {"context click", kRight, false}};
    for (const row &r : rows) {
        object *p = patcher();
        t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 120);
        t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
        ASSERT_NE(l, nullptr);
        patcherview *x = view(p);
        select(x, "selectedboxes", {B(a)});
        select(x, "selectedlines", {&l->ob});
        // The point is inside the 400 by 300 canvas but clear of both boxes, which end at x 80,
        // and of the cord between them.
        click(x, 300, 250, r.mods);
        EXPECT_EQ(selection(x, "selectedboxes").empty(), r.emptied) << r.name;
        EXPECT_EQ(selection(x, "selectedlines").empty(), r.emptied) << r.name;
        EXPECT_FALSE(x->canvas->mouseIsDown) << r.name;
    }
}

TEST_F(CanvasMouse, ASecondPointersPressIsIgnoredWhileTheFirstIsDown) {
    // The first pass is the control: a pen press alone does empty the selection. Without it, the
    // second pass could succeed merely because pen events never arrived.
    for (const bool firstHeld : {false, true}) {
        object *p = patcher();
        t_jbox *a = box(p, "+ 1", 20, 20);
        patcherview *x = view(p);
        PatcherComponent &c = *x->canvas;
        select(x, "selectedboxes", {B(a)});
        const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
        // Shift keeps this first press from emptying the selection itself, so a selection lost
        // later can only be the pen's doing.
        if (firstHeld) c.mouseDown(ev(x, 300, 200, left.withFlags(kShift.getRawFlags())));
        // A pen on the empty canvas through the window, as the desktop sends it.
        juce::ComponentPeer *peer = c.getPeer();
        ASSERT_NE(peer, nullptr);
        // The canvas is the component on the desktop, so its local coordinates are those its peer
        // expects.
        const juce::Point<float> inPeer = c.getLocalPoint(c.contentComponent.get(), at(x, 250, 250));
        // The three pen events are timed around this one value, at t - 5, t and t + 10, so they
        // arrive in rising order.
        const juce::int64 t = juce::Time::currentTimeMillis();
        // The pen comes over the canvas first (no button), then presses.
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::pen, inPeer, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               t - 5, {}, 0);
        // The pen presses without shift, so it would deselect if it were accepted.
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::pen, inPeer, left,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t,
                               {}, 0);
        EXPECT_EQ(selection(x, "selectedboxes").empty(), !firstHeld)
            << (firstHeld ? "ignored while the first press is down" : "a pen press alone deselects");
        // An accepted pen press would have replaced the pointer type recorded by the canvas, even
        // if the selection had survived.
        if (firstHeld) {
            EXPECT_EQ(c.mouseSourceType, juce::MouseInputSource::InputSourceType::mouse);
            EXPECT_TRUE(c.mouseIsDown);
        }
        // Without a button in the modifiers the peer takes this as the pen's release. It is sent
        // in both passes so that the pen is not left pressed for later tests.
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::pen, inPeer, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               t + 10, {}, 0);
        if (firstHeld) {
            EXPECT_TRUE(c.mouseIsDown) << "the pen's release is not the first press's";
            // The first pointer's own release ends the press, and only then may mouseIsDown be
            // false.
            c.mouseUp(ev(x, 300, 200, kShift));
        }
        EXPECT_FALSE(c.mouseIsDown);
    }
}

// The cord runs from box a's outlet through four corners: segments 1 and
// 3 horizontal, 2 vertical.
TEST_F(CanvasMouse, APressOnACordSelectsItAndDragsItsSegmentOrRemovesACorner) {
    struct row {
        const char *name;
        juce::ModifierKeys mods;
        double px, py;          // the press, on segment 2 or 3
        bool cordSelected;      // the cord is selected afterwards
        bool boxKept;           // the selected box stays selected
        bool segmentMoves;      // a drag of 30 units right moves segment 2
        size_t cornersAfter;    // the corner values (x and y) after the click
        bool preselected = false;
    };
    // The presses sit on the inner segments: (120, 120) is on the vertical one, which runs from y
    // 80 to 180 at x 120, and (160, 180) is on the horizontal one from x 120 to 210. The other box
    // is selected beforehand, so boxKept tells replacing a selection from adding to it.
    const row rows[] = {
        {"plain press drags the segment", {}, 120, 120, true, false, true, 8},
        {"context click selects without a segment drag", kRight, 120, 120, true, false, false, 8},
        {"shift adds the cord to the selection", kShift, 120, 120, true, true, false, 8},
        {"command on segment 3 removes corner 2", kCommand, 160, 180, false, true, false, 6},
        {"shift on a selected cord takes it out at the release", kShift, 120, 120, false, true, false, 8, true},
    };
    for (const row &r : rows) {
        object *p = patcher();
        t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 190, 250), *other = box(p, "+ 3", 300, 20);
        t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
        ASSERT_NE(l, nullptr);
        set_midpoints(l, {40, 80, 120, 80, 120, 180, 210, 180});
        ASSERT_EQ(jpatchline_get_nummidpoints(l), 4);
        // The end corners line up with the outlet and the inlet.
        const std::vector<double> before = midpoints(l);
        // Later checks compare with these values and not with the numbers given above, since the
        // end corners may have been shifted into line with the outlet and inlet. The size is
        // asserted because the corners are read by index.
        ASSERT_EQ(before.size(), 8u);
        patcherview *x = view(p);
        select(x, "selectedboxes", {B(other)});
        if (r.preselected) select(x, "selectedlines", {&l->ob});
        object *controller = jpatcher_get_controller(p);
        // The name is copied into a string, so it stays comparable after the drag has changed the
        // undo history.
        const std::string undoBefore = jpatchercontroller_topundoname(controller);

        // Two drag events carry the pointer 30 units right in all. The rows that must not drag a
        // segment get the same movement, which shows that they ignore it.
        drag(x, {{r.px, r.py}, {r.px + 10, r.py}, {r.px + 30, r.py}}, r.mods);
        const std::vector<double> after = midpoints(l);
        EXPECT_EQ(after.size(), r.cornersAfter) << r.name;
        const std::vector<object *> cords = selection(x, "selectedlines");
        EXPECT_EQ(std::find(cords.begin(), cords.end(), &l->ob) != cords.end(), r.cordSelected) << r.name;
        EXPECT_EQ(!selection(x, "selectedboxes").empty(), r.boxKept) << r.name;
        if (r.segmentMoves) {
            // Moving the vertical segment shifts the x of both its corners, values 2 and 4: 120 +
            // 30 = 150. The size is asserted first so that these indexes are valid.
            ASSERT_EQ(after.size(), 8u);
            EXPECT_DOUBLE_EQ(after[2], 150) << "corner 1 follows the segment";
            EXPECT_DOUBLE_EQ(after[4], 150) << "corner 2 follows the segment";
            EXPECT_DOUBLE_EQ(after[0], before[0]) << "corner 0 stays";
            EXPECT_STREQ(jpatchercontroller_topundoname(controller), "Move Segment") << "one undo step";
            // A single undo must restore all corners; if each drag event had made its own step,
            // the corners would come back only partway.
            ASSERT_EQ(jpatchercontroller_undo(controller), 0);
            EXPECT_EQ(midpoints(l), before);
        } else if (r.cornersAfter == 6) {
            // Corner 2 is held in values 4 and 5, so these are the two that are missing while the
            // others keep their order.
            EXPECT_EQ(after, (std::vector<double>{before[0], before[1], before[2], before[3], before[6], before[7]}))
                << r.name;
        } else {
            EXPECT_EQ(after, before) << r.name;
            // An unchanged name on top of the undo history shows that the press left no empty step
            // there.
            EXPECT_EQ(jpatchercontroller_topundoname(controller), undoBefore) << r.name;
        }
        // The canvas must let go of the cord at the release, or a later drag could still move it.
        EXPECT_EQ(x->canvas->segmentDragCord.getComponent(), nullptr) << r.name;
    }
}

// The edge is found by the width alone: the rectangle starts at x 30, yet its edge is caught at
// canvas x 200. The drag ends 1000 units further left, where the width would be negative, so 5 is
// the lower limit. A press 3 units beyond catches nothing and leaves 200.
TEST_F(CanvasMouse, TheWindowRectanglesEdgeIsDraggedFromWithinTwoUnitsAndStopsAtWidthFive) {
    struct row {
        const char *name;
        bool device;
        double beyond;  // where the press lies right of the edge
        double widthAfter;
    };
    const row rows[] = {
        {"on the edge", false, 0, 5},
        {"two units beyond", false, 2, 5},
        {"three units beyond", false, 3, 200},
        {"a device's edge", true, 1, 5},
    };
    for (const row &r : rows) {
        object *p = patcher();
        patcherview *x = view(p);
        double rect[4] = {30, 40, 200, 150};
        std::vector<atom> a;
        for (double v : rect) a.push_back(qor::test::F(v));
        object_attr_setvalueof(p, S("openrect"), 4, a.data());
        if (r.device) {
            // The owner makes the view treat the patcher as a device, whose size is in
            // "devicewidth" and "deviceheight". The width is again 200, so the same drag fits both
            // kinds of row.
            auto *owner = static_cast<device_owner *>(object_alloc(device_owner_class()));
            others.push_back(&owner->ob);
            object_attr_setobj(&x->ob, S("owner"), &owner->ob);
            object_attr_setfloat(p, S("devicewidth"), 200);
            object_attr_setfloat(p, S("deviceheight"), 150);
        }
        // The press is at y 70, within the height of 150. The stop at 150 makes the drag pass
        // through an ordinary width before it reaches the limit.
        drag(x, {{200 + r.beyond, 70}, {150, 70}, {-800, 70}});
        // Each kind is read from where its width is stored. The plain rectangle's left side and
        // height are checked on the way, as an edge drag must leave both alone.
        const double w = r.device ? object_attr_getfloat(p, S("devicewidth"))
                                  : [&] {
                                        double now[4] = {0, 0, 0, 0};
                                        object_attr_getdouble_array(p, S("openrect"), 4, now);
                                        EXPECT_EQ(now[0], 30) << r.name;
                                        EXPECT_EQ(now[3], 150) << r.name << ": the height is not dragged";
                                        return now[2];
                                    }();
        EXPECT_DOUBLE_EQ(w, r.widthAfter) << r.name;
        // Both flags have to be down after the release also in the row that caught no edge; an
        // open transaction would swallow later changes into the same undo step.
        EXPECT_FALSE(x->canvas->sizingOpenRectWidth) << r.name;
        EXPECT_FALSE(x->canvas->transactionOpen) << r.name;
        // Only rows whose width changed have an undo step to name.
        if (r.widthAfter == 5) {
            EXPECT_STREQ(jpatchercontroller_topundoname(jpatcher_get_controller(p)),
                         r.device ? "Change Device Width" : "Change Initial Window Position")
                << r.name;
        }
    }
}

TEST_F(CanvasMouse, ALockedCommandShiftDragScrollsTheViewAndALockedCommandClickUpdatesTheEditMenu) {
    object *p = patcher(true);
    box(p, "+ 1", 20, 20);
    // This far box makes the contents larger than the 400 by 300 view, which gives the drag
    // somewhere to scroll.
    box(p, "+ 2", 1500, 1200);
    patcherview *x = view(p);
    ASSERT_TRUE(x->canvas->getLocked());
    PatcherComponent &c = *x->canvas;
    // The bounds are brought up to date before the position is read, so that the hand drag alone
    // stands between the two readings.
    c.doUpdateBounds(true, false);
    const juce::Point<int> before = c.viewport->getViewPosition();
    // Updates recorded while the view was made, or by earlier tests, must not count.
    g_updates.clear();
    drag(x, {{300, 200}, {250, 160}, {200, 120}}, kCommand.withFlags(juce::ModifierKeys::shiftModifier));
    EXPECT_NE(c.viewport->getViewPosition(), before) << "the view scrolled by hand";
    EXPECT_TRUE(g_updates.empty()) << "no menu update after scrolling";
    EXPECT_FALSE(c.dragScrolling);
    EXPECT_FALSE(c.mouseIsDown);
    // The same command press without shift or movement is a click and asks for exactly one update,
    // of the edit menu.
    click(x, 300, 200, kCommand);
    EXPECT_EQ(g_updates, std::vector<std::string>{"edit"});
}

TEST_F(CanvasMouse, ADoubleClickOnTheEmptyCanvasMakesANewObjectBoxAtTheClick) {
    struct row {
        const char *name;
        double x, y;
        bool gridsnap;
        bool firstOnABox;
        bool made;
        double wantX, wantY;  // -1: the visible canvas's centre
    };
    // On the grid of 15 each coordinate goes to the nearest line: 152 / 15 is about 10.1 and gives
    // 150, while 83 / 15 is about 5.5 and rounds up to 6, giving 90. Negative wanted values stand
    // for the centre of the visible canvas, which is used for a click at exactly (0, 0).
    const row rows[] = {
        {"plain", 150.3, 80.6, false, false, true, 150.3, 80.6},
        {"on the grid", 152, 83, true, false, true, 150, 90},
        {"exactly the origin", 0, 0, false, false, true, -1, -1},
        {"first click on a box", 140, 100, false, true, false, 0, 0},
    };
    for (const row &r : rows) {
        object *p = patcher();
        t_jbox *there = box(p, "+ 1", 20, 20);
        if (r.gridsnap) {
            std::vector<atom> grid = {qor::test::F(15), qor::test::F(15)};
            object_attr_setvalueof(p, S("gridsize"), 2, grid.data());
        }
        patcherview *x = view(p);
        // The grid's size belongs to the patcher but snapping to the view, so this can be set only
        // once the view exists.
        if (r.gridsnap) object_attr_setlong(&x->ob, S("gridsnap"), 1);
        // Counted before the clicks, so that the check also notices a box made by the first,
        // single click.
        const long boxes = box_count(p);
        // A double click reaches the canvas as a single click followed by a press counted as the
        // second. The last row puts the first of them on the box at (20, 20), and the second on
        // empty canvas must then make nothing.
        if (r.firstOnABox)
            click(x, 40, 30);  // on the box
        else
            click(x, r.x, r.y);
        click(x, r.x, r.y, {}, 2);
        EXPECT_EQ(box_count(p), boxes + (r.made ? 1 : 0)) << r.name;
        if (!r.made) continue;
        // The new box is the last in the patcher's list. Comparing it with the box made at the
        // start guards against reading the old box's position when nothing was added.
        auto *made = reinterpret_cast<t_jbox *>(jpatcher_get_lastobject(p));
        ASSERT_NE(made, there) << r.name;
        EXPECT_EQ(object_classname(B(made)), S("newobj")) << r.name;
        t_rect rect{};
        jbox_get_patching_rect(made, &rect);
        if (r.wantX < 0) {
            const juce::Point<double> centre = x->canvas->getVisibleCanvasRect().getCentre();
            EXPECT_NEAR(rect.x, centre.x, 0.01) << r.name;
            EXPECT_NEAR(rect.y, centre.y, 0.01) << r.name;
        } else {
            EXPECT_NEAR(rect.x, r.wantX, 0.01) << r.name;
            EXPECT_NEAR(rect.y, r.wantY, 0.01) << r.name;
        }
        // The new box is opened for typing, which starts with nothing selected.
        EXPECT_TRUE(selection(x, "selectedboxes").empty()) << r.name;
    }
}

// --- The cord deleter of a locked view -----------------------------------------------------------------

TEST_F(CanvasMouse, MovesOverACordInALockedViewWithLockedEditShowOneDeleterCentredOnTheMouse) {
    object *p = patcher(true);
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 200);
    // Two cords leave the same outlet for different inlets, so the test can tell deleting the
    // hovered cord from deleting everything on the outlet.
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0), *other = jpatcher_doconnectobj(p, a, 0, b, 1);
    ASSERT_TRUE(l && other);
    object_attr_setchar(p, S("lockededit"), 1);
    patcherview *x = view(p);
    PatcherComponent &c = *x->canvas;
    ASSERT_TRUE(c.getLocked());
    // The cord from outlet 0 to inlet 0 runs straight down at the outlet's x.
    const juce::Point<double> top = io_point(x, a, 0, true);
    // The last of the four moves is at y 120, and the button is expected there, so it has to
    // follow the mouse instead of staying where it first appeared.
    for (double y : {90.0, 100.0, 110.0, 120.0}) c.mouseMove(ev(x, top.x, y));
    std::vector<PatchlineDeleterComponent *> shown = deleters(x);
    ASSERT_EQ(shown.size(), 1u) << "one button however often the mouse moves";
    EXPECT_EQ(shown[0]->getCord(), component(x, l));
    const juce::Point<float> mouse = at(x, top.x, 120);
    // A component has whole pixel bounds while the mouse point is fractional, hence the tolerance
    // of one pixel.
    EXPECT_NEAR(shown[0]->getBounds().toFloat().getCentreX(), mouse.x, 1.0f);
    EXPECT_NEAR(shown[0]->getBounds().toFloat().getCentreY(), mouse.y, 1.0f);

    // Releasing on it deletes exactly its cord.
    juce::Component *button = shown[0];
    // The event is made relative to the button before the press. After the release the button is
    // no longer in the tools layer, so its pointer isn't used again.
    const juce::MouseEvent onIt = ev(x, top.x, 120).getEventRelativeTo(button);
    button->mouseDown(onIt);
    button->mouseUp(onIt);
    EXPECT_TRUE(deleters(x).empty());
    EXPECT_EQ(c.cordComponentFromCord(&l->ob), nullptr);
    EXPECT_NE(c.cordComponentFromCord(&other->ob), nullptr);

    // Without "lockededit" no button shows.
    object_attr_setchar(p, S("lockededit"), 0);
    // The remaining cord runs aslant from outlet 0 to inlet 1, and halfway between its ends is a
    // point on it.
    const juce::Point<double> end = io_point(x, b, 1, false), middle = (top + end) / 2.0;
    c.mouseMove(ev(x, middle.x, middle.y));
    // This shows that the mouse did hit the cord, so the missing button is due to the attribute
    // and not to a move that missed.
    EXPECT_EQ(c.nearPart, HitLineLocked) << "over the other cord";
    EXPECT_TRUE(deleters(x).empty());
}

// --- Hover ---------------------------------------------------------------------------------------------

TEST_F(CanvasMouse, AssistanceWaitsLessOnReEnteringTheSameBoxSoonAfter) {
    object *p = patcher();
    t_jbox *a = box(p, "cm.assisted", 20, 20), *other = box(p, "cm.assisted", 200, 20);
    patcherview *x = view(p);
    AssistancePatcherComponentListener *l = assistance(x);
    ASSERT_NE(l, nullptr);
    struct step {
        uint32_t time;
        t_jbox *b;
        long index;
        bool outlet;
        int delay;
    };
    // The time counts from the previous entry to the same box, not from the start: the inlet at
    // 3500 is 1500 ms after the entry at 2000 and gets the short delay, while an outlet after the
    // same 1500 ms does not. The last step moves to a different inlet and is still quick, so the
    // box decides and not the inlet.
    const step steps[] = {
        {0, a, 0, true, 750},           // the first entry
        {900, a, 0, true, 200},         // an outlet of the same box within 1 s
        {2000, a, 0, true, 750},        // 1.1 s after the previous entry
        {3500, a, 0, false, 200},       // an inlet within 2 s
        {5000, a, 0, true, 750},        // an outlet 1.5 s after
        {5100, other, 0, false, 750},   // another box
        {7200, other, 1, false, 750},   // 2.1 s after
        {7300, other, 0, false, 200},
    };
    for (const step &s : steps) {
        g_now = s.time;
        // The mouse has to leave the inlet or outlet first, because only a new entry starts the
        // timer. For steps on the other box this also passes over the first box's body, which does
        // not count as an entry: the step at 7300 still gets 200.
        hover_box(x, a, {50, 31});  // over the body: leaves any inlet or outlet
        hover_box(x, s.b, io_point(x, s.b, s.index, s.outlet));
        EXPECT_EQ(x->canvas->nearPart, s.outlet ? HitOutlet : HitInlet) << s.time;
        EXPECT_TRUE(l->isTimerRunning()) << s.time;
        EXPECT_EQ(l->getLastDelay(), s.delay) << "at " << s.time;
    }
    // The timer shows the bubble with the whole text; leaving deletes it.
    l->timerCallback();
    // Calling the timer's function directly avoids waiting for the real delay. The last step left
    // the mouse on the second box's inlet 0, whose text is therefore expected.
    ASSERT_NE(l->getAssistance(), nullptr);
    ASSERT_NE(l->getAssistance()->getBubble(), nullptr);
    // The class name is put in front, and the object's text keeps its own ": " separators; cutting
    // it at the first or last one would lose a part.
    EXPECT_EQ(l->getAssistance()->getBubble()->getText(), "cm.assisted: left: hot: adds");
    EXPECT_TRUE(l->getAssistance()->getBubble()->isVisible());
    EXPECT_FALSE(l->isTimerRunning()) << "fires once";
    hover_box(x, other, {230, 31});
    EXPECT_EQ(l->getAssistance(), nullptr);
}

TEST_F(CanvasMouse, WithoutBubblesTheAssistanceGoesToTheClueBarAtOnce) {
    // The clue bar stands for the whole test, since heard is a reference got from it and is read
    // until the last line.
    qor::test::active_clue_bar clues;
    std::vector<std::string> &heard = clues.heard();
    // SetUp has switched the bubbles on, so they are switched off here before the view is made.
    // TearDown restores the preference.
    preferences_setlong("assistance", 0);

    object *p = patcher();
    t_jbox *a = box(p, "cm.assisted", 20, 20);
    patcherview *x = view(p);
    AssistancePatcherComponentListener *l = assistance(x);
    struct row {
        long index;
        bool outlet;
        const char *clue;
    };
    // The clue sets the class name off with a bar, and the rest of the text keeps its inner ": "
    // as it does in a bubble.
    const row rows[] = {
        {0, true, "writeinfo 7 cm.assisted | out: sum: of both"},
        {0, false, "writeinfo 6 cm.assisted | left: hot: adds"},
        {1, false, "writeinfo 5 cm.assisted | right: cold: kept"},
    };
    for (const row &r : rows) {
        hover_box(x, a, {50, 31});
        // Emptied after the mouse has left the previous inlet or outlet, so that the messages of
        // leaving it don't mix with the new clue.
        heard.clear();
        hover_box(x, a, io_point(x, a, r.index, r.outlet));
        // The delay is 0, but the clue still comes from the timer's function, which the test calls
        // itself to avoid running the message loop.
        EXPECT_EQ(l->getLastDelay(), 0);
        l->timerCallback();
        EXPECT_NE(std::find(heard.begin(), heard.end(), r.clue), heard.end()) << r.clue << " heard: " << ::testing::PrintToString(heard);
        ASSERT_NE(l->getAssistance(), nullptr);
        ASSERT_NE(l->getAssistance()->getBubble(), nullptr);
        EXPECT_FALSE(l->getAssistance()->getBubble()->isVisible()) << "no bubble shows";
    }
    hover_box(x, a, {50, 31});
    EXPECT_NE(std::find(heard.begin(), heard.end(), "clearinfo 0 1"), heard.end()) << "leaving clears the clue";
}

TEST_F(CanvasMouse, AnOutletUnderTheMouseIsHilitedWithItsCordsUnlessCommandIsHeld) {
    object *p = patcher();
    t_jbox *a = box(p, "trigger f f", 20, 20), *b = box(p, "+ 2", 20, 150), *c2 = box(p, "+ 3", 150, 150);
    // The first two cords share outlet 0 and the third leaves outlet 1, so the hilite can be
    // checked to follow the outlet and not the whole box.
    t_jpatchline *l1 = jpatcher_doconnectobj(p, a, 0, b, 0), *l2 = jpatcher_doconnectobj(p, a, 0, c2, 1),
                 *l3 = jpatcher_doconnectobj(p, a, 1, c2, 0);
    ASSERT_TRUE(l1 && l2 && l3);
    patcherview *x = view(p);
    BoxComponent *ac = component(x, a);
    AssistancePatcherComponentListener *l = assistance(x);

    // Command held while entering: nothing, also after letting go of it.
    juce::ModifierKeys::currentModifiers = kCommand;
    // The events from hover_box carry no modifiers, so the command key is taken from the toolkit's
    // global state set just above.
    hover_box(x, a, io_point(x, a, 0, true));
    EXPECT_EQ(ac->getHilitedOutlet(), -1);
    EXPECT_FALSE(hilited(x, l1));
    EXPECT_FALSE(l->isTimerRunning());
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    // Half a unit keeps the mouse on the same outlet, so this is a move within it and not an
    // entry, although command is no longer held.
    hover_box(x, a, io_point(x, a, 0, true) + juce::Point<double>(0.5, 0));
    EXPECT_EQ(ac->getHilitedOutlet(), -1) << "only a new entry hilites";

    // Going over the body ends the stay on the outlet, and the next call is then a new entry that
    // does hilite.
    hover_box(x, a, {40, 31});
    hover_box(x, a, io_point(x, a, 0, true));
    EXPECT_EQ(ac->getHilitedOutlet(), 0);
    EXPECT_TRUE(hilited(x, l1));
    EXPECT_TRUE(hilited(x, l2));
    EXPECT_FALSE(hilited(x, l3)) << "a cord of the other outlet";
    EXPECT_TRUE(l->isTimerRunning());

    // Leaving the outlet for the body of the same box is enough to end the hilite of both cords;
    // the box itself need not be left.
    hover_box(x, a, {40, 31});
    EXPECT_EQ(ac->getHilitedOutlet(), -1);
    EXPECT_FALSE(hilited(x, l1));
    EXPECT_FALSE(hilited(x, l2));
}

// The window's events over a box reach its component, which hovers and
// presses it through the canvas.
TEST_F(CanvasMouse, TheWindowsEventsOverABoxHoverItsOutletAndPressSelectIt) {
    object *p = patcher();
    t_jbox *a = box(p, "cm.assisted", 40, 40);
    t_jbox *b = box(p, "+ 2", 40, 160);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    patcherview *x = view(p);
    PatcherComponent &c = *x->canvas;
    juce::ComponentPeer *peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    juce::int64 t = juce::Time::currentTimeMillis();
    // Goes through the window's peer, so the toolkit itself decides which component gets the event
    // and makes the enter and exit events that hover_box otherwise imitates. Each call moves the
    // time on by 20 ms to keep the events in order.
    auto send = [&](juce::Point<double> canvasPoint, juce::ModifierKeys mods) {
        const juce::Point<float> inPeer = c.getLocalPoint(c.contentComponent.get(), at(x, canvasPoint.x, canvasPoint.y));
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               t += 20);
    };
    const juce::Point<double> outlet = io_point(x, a, 0, true);
    // The mouse starts on empty canvas and crosses the body before the outlet, so the box is
    // entered first and the outlet after it.
    send({300, 250}, {});
    send({70, 50}, {});
    send(outlet, {});
    EXPECT_EQ(c.nearPart, HitOutlet);
    EXPECT_EQ(component(x, a)->getHilitedOutlet(), 0);
    EXPECT_TRUE(hilited(x, l));
    EXPECT_TRUE(assistance(x)->isTimerRunning());

    // A button in the modifiers makes this a press, and the next call without one is its release.
    // The point is on the body, so the move there also leaves the outlet, whose hilite must be
    // gone below.
    send({70, 50}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    send({70, 50}, {});
    EXPECT_EQ(selection(x, "selectedboxes"), std::vector<object *>{B(a)});
    EXPECT_EQ(component(x, a)->getHilitedOutlet(), -1);
    EXPECT_FALSE(hilited(x, l));

    send({300, 250}, {});
    // Leaving the box must clear both what is near and the hovered box, or the next box entered
    // would be handled as if the old one were still under the mouse.
    EXPECT_EQ(c.nearPart, HitNothing);
    EXPECT_EQ(c.hoverBox.get(), nullptr);
}

TEST_F(CanvasMouse, NoAssistanceInPresentation) {
    object *p = patcher();
    t_jbox *a = box(p, "cm.assisted", 20, 20);
    patcherview *x = view(p);
    AssistancePatcherComponentListener *l = assistance(x);
    // Assistance is made once while the view is not in presentation, so that there is an old one
    // for the later timer call to remove.
    hover_box(x, a, io_point(x, a, 0, true));
    l->timerCallback();
    ASSERT_NE(l->getAssistance(), nullptr);
    object_attr_setchar(&x->ob, S("presentation"), 1);
    // The mouse is still over the outlet when the timer fires.
    x->canvas->updateMouseNearParameters(HitOutlet, component(x, a), 0);
    // What is near was set to the outlet again just above, so the missing assistance comes from
    // the presentation mode and not from the mouse having left the outlet.
    l->timerCallback();
    EXPECT_EQ(l->getAssistance(), nullptr) << "the timer fired, but no assistance is made and the old one goes";
}

// A segment's cursor points across its direction: a horizontal one can go up and down, a vertical
// one left and right, a slanted one both ways. The first and last segments are tied to the outlet
// and the inlet and keep the normal cursor.
TEST_F(CanvasMouse, ACordsMiddleSegmentSetsTheResizeCursorByItsDirection) {
    struct row {
        const char *name;
        // Counted from 0 at the outlet. Four corners and two ends make six points and so five
        // segments, 0 to 4.
        int segment;
        juce::MouseCursor::StandardCursorType cursor;
    };
    // Corners (outlet x, 80), (120, 80), (120, 180), (inlet x, 240): the
    // middle segments run across, down and aslant.
    const row rows[] = {
        {"first segment", 0, juce::MouseCursor::NormalCursor},
        {"horizontal", 1, juce::MouseCursor::UpDownResizeCursor},
        {"vertical", 2, juce::MouseCursor::LeftRightResizeCursor},
        {"diagonal", 3, juce::MouseCursor::UpDownLeftRightResizeCursor},
        {"last segment", 4, juce::MouseCursor::NormalCursor},
    };
    for (const row &r : rows) {
        object *p = patcher();
        t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 190, 280);
        t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
        ASSERT_NE(l, nullptr);
        set_midpoints(l, {40, 80, 120, 80, 120, 180, 60, 240});
        patcherview *x = view(p);
        PatcherComponent &c = *x->canvas;
        std::vector<juce::Point<double>> points{io_point(x, a, 0, true)};
        // The corners are read back from the cord, since the end ones may have been lined up with
        // the outlet and inlet; points worked out from the given numbers could miss the cord.
        const std::vector<double> m = midpoints(l);
        for (size_t i = 0; i + 1 < m.size(); i += 2) points.emplace_back(m[i], m[i + 1]);
        points.push_back(io_point(x, b, 0, false));
        // The rows index up to points[5], so the count is asserted before it is used.
        ASSERT_EQ(points.size(), 6u);
        // The middle of the segment lies well away from its corners, so the hit belongs to this
        // segment alone: for the vertical one it is (120, 130).
        const juce::Point<double> on = (points[r.segment] + points[r.segment + 1]) / 2.0;
        c.mouseMove(ev(x, on.x, on.y));
        EXPECT_EQ(c.nearPart, HitLine) << r.name;
        EXPECT_EQ(c.nearIndex, r.segment) << r.name;
        EXPECT_EQ(c.nearComponent, component(x, l)) << r.name;
        EXPECT_TRUE(component(x, l)->getMouseIsOver()) << r.name;
        EXPECT_TRUE(c.contentComponent->getMouseCursor() == juce::MouseCursor(r.cursor)) << r.name;
        // Off the cord the hover ends and the cursor is the normal one.
        c.mouseMove(ev(x, 300, 30));
        // The point (300, 30) is far from the cord and both boxes, so the cord must drop its hover
        // there without another cord taking over.
        EXPECT_FALSE(component(x, l)->getMouseIsOver()) << r.name;
        EXPECT_TRUE(c.contentComponent->getMouseCursor() == juce::MouseCursor(juce::MouseCursor::NormalCursor))
            << r.name;
    }
}

TEST_F(CanvasMouse, AHoveredCordThatIsFreedEndsItsHoverFirst) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 200);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    set_midpoints(l, {40, 80, 120, 80, 120, 150, 40, 150});
    patcherview *x = view(p);
    PatcherComponent &c = *x->canvas;
    // On the vertical segment, which runs from y 80 to 150 at x 120, so the hover also sets a
    // resize cursor.
    c.mouseMove(ev(x, 120, 110));
    // The hover and its cursor are asserted first; without them the checks after the free would
    // hold for a cord that was never hovered.
    ASSERT_EQ(cord_hover(x)->getHoverCord(), component(x, l));
    ASSERT_FALSE(c.contentComponent->getMouseCursor() == juce::MouseCursor(juce::MouseCursor::NormalCursor));
    // The cord is freed directly while hovered, without a move of the mouse. From here on l must
    // not be used.
    object_free(&l->ob);
    // The listener and the canvas both keep a pointer to the cord's component, and both have to
    // let go of it when the cord is freed, or the next mouse move would reach a deleted component.
    EXPECT_EQ(cord_hover(x)->getHoverCord(), nullptr);
    EXPECT_EQ(c.nearComponent, nullptr);
    EXPECT_EQ(c.nearPart, HitNothing);
    EXPECT_TRUE(c.contentComponent->getMouseCursor() == juce::MouseCursor(juce::MouseCursor::NormalCursor));
    // One unit below the earlier point, where the cord would still be hit if it existed.
    c.mouseMove(ev(x, 120, 111));  // nothing left to hover
    EXPECT_EQ(c.nearPart, HitNothing);
}

}  // namespace
