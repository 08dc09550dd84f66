// Drawing patch cords with the mouse on a canvas of the test's own (its own
// copy of the view and the toolkit, on an Xvfb of its own): the target
// inlet found near the mouse (never the source box, ahead of the mouse's
// motion, within 1 unit in segmented mode, on the mouse's side of the
// source), re-routing selected cords by an end handle (fanned over the
// target's inlets, put back without an edit, brought back when the target
// refuses), giving up with and without Shift, the Shift release that goes on
// drawing, and the clicks of segmented mode. Runs as the editor; the
// patcher's own edit controller records the edits.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/cords/cord_animation.h"
#include "editor/cords/cord_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "mouse_events.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"

// A box showing its patcher's view gives it no background of its own here.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

using namespace qor::editor;

// A static initialiser runs before main, so the variable is in the environment before
// SetUpTestSuite creates the session. The last argument of setenv replaces a value inherited from
// the shell.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// gensym interns its strings, so equal names give the same pointer and selectors or class names
// can be compared by address.
symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::L;
using qor::test::O;

// A box class whose one inlet takes connections, or refuses them while
// `refusing` is set.
bool refusing = false;
// The object header is the first member, and sizeof(refuser) is the instance size handed to
// class_new. The struct needs no data of its own, because the answer to a connection comes from
// the global flag.
struct refuser {
    object ob;
};
// A nonzero result refuses the connection. The flag is read at the moment of the call, so a test
// can let a cord be drawn to the box and refuse it afterwards at the release.
long refuser_checkin(refuser *, void *, symbol *) { return refusing ? 1 : 0; }
// Declared ahead because the two functions need each other: refuser_class passes refuser_new to
// class_new, and refuser_new allocates from refuser_class.
void *refuser_new(symbol *, long, atom *);
qorclass *refuser_class() {
    // A local static builds and registers the class on the first call; later calls, including
    // those from refuser_new, get the same pointer, so it is registered just once.
    static qorclass *c = [] {
        qorclass *k = class_new("cx.refuse", qor::kernel::as_method(refuser_new), nullptr, sizeof(refuser), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, qor::kernel::as_method(refuser_checkin), "checkin", ARG_DIRECT, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *refuser_new(symbol *, long, atom *) { return object_alloc(refuser_class()); }

// Records what the canvas tells its listeners about connecting.
struct recording_listener final : PatcherComponentListener {
    // Entries stand in the order of the calls, so comparing the whole vector checks the order of
    // the notices as well as any that are missing or doubled.
    std::vector<std::string> got;
    void mouseEnterInletArea(PatcherComponent *) override { got.push_back("enter inlet"); }
    void mouseExitInletArea(PatcherComponent *) override { got.push_back("exit inlet"); }
    void mouseConnectBegin(PatcherComponent *) override { got.push_back("begin"); }
    void mouseConnectEnd(PatcherComponent *) override { got.push_back("end"); }
};

// Sets the modifier keys the toolkit reports as held, for a scope.
struct held_keys {
    // The old modifiers are saved in the initialiser list, before the body overwrites them.
    // juce::ModifierKeys::currentModifiers is one static for the process, so a value left behind
    // would reach later tests.
    explicit held_keys(juce::ModifierKeys m) : saved(juce::ModifierKeys::currentModifiers) {
        juce::ModifierKeys::currentModifiers = m;
    }
    ~held_keys() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

// Looks up a method and casts it to a typed function pointer, for arguments such as the double of
// settime. Nothing checks the type: F must match the method's real signature. The step through
// void (*)() is the plain cast between unlike function types.
template <typename F>
F direct(object *o, const char *selector) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(zgetfn(o, S(selector))));
}

// The session is shared by the suite, while patchers and views belong to a single test and are
// listed for TearDown. A test lays out a patcher, opens a canvas on it, then drives the canvas
// with made-up mouse events.
class Connecting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The session comes before the class registrations and before any patcher or view is
        // created.
        session_ = new qor::test::gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        // Called for its side effect: the class has to be registered before a box with the text
        // cx.refuse is made.
        refuser_class();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void TearDown() override {
        // Reset here too, since a test that stops at a failed ASSERT while the flag is set would
        // make the refuser box refuse in the next test.
        refusing = false;
        // Views go before the patchers they show, the newest first. This also runs after a fatal
        // failure, so tests do not clean up these objects themselves.
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // Unlocked, because cords are drawn and re-routed in a patcher that is being edited.
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    // Opens a view on the patcher and returns its canvas, which belongs to the view and lives
    // until TearDown frees that. The default size takes in the points the tests use, the farthest
    // being around 600, 500.
    PatcherComponent &canvas_of(object *p, int w = 800, int h = 600) {
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        EXPECT_NE(v, nullptr);
        views.push_back(v);
        PatcherComponent &c = *as_view(v)->canvas;
        c.setBounds(0, 0, w, h);
        return c;
    }
    // Makes a box from a small dictionary, as a patcher file would describe it. The text is pasted
    // into the JSON unescaped, so it must hold no quotes or backslashes. Returns null when the box
    // cannot be made.
    static t_jbox *box_at(object *p, const char *text, double x, double y, double w = 60, double h = 22) {
        const std::string json = std::string("{\"qorclass\": \"newobj\", \"text\": \"") + text + "\"}";
        t_dictionary *d = dictionary_fromjson(json.c_str());
        // Put in as a reference, so that freeing the dictionary below does not take the patcher
        // with it.
        dictionary_appendobject_flags(d, S("#P"), p, DICTIONARY_FLAG_REFERENCE);
        atom a = O(reinterpret_cast<object *>(d));
        auto *b = static_cast<t_jbox *>(object_new_typed(S("box"), S("newobj"), 1, &a));
        object_free(d);
        if (b) {
            // The rectangle is set after creation, so the geometry does not depend on the width of
            // the text. The tests count on it: a box at y 50 with the default height of 22 ends at
            // 72.
            t_rect r{x, y, w, h};
            jbox_set_patching_rect(b, &r);
        }
        return b;
    }
    // Makes a finished cord directly, without a mouse gesture. It leaves no undo step, so tests
    // that ask for canundo afterwards see just what the canvas did.
    static t_jpatchline *connect(object *p, t_jbox *from, long outlet, t_jbox *to, long inlet) {
        std::vector<atom> a{O(p), O(&from->b_ob), L(outlet), O(&to->b_ob), L(inlet)};
        return static_cast<t_jpatchline *>(object_new_typed(S("nobox"), S("jpatchline"), 5, a.data()));
    }
    // The centre of inlet (which 0) or outlet (which 1) n of the box.
    static juce::Point<double> io_at(t_jbox *b, long n, long which = 0) {
        // The placement is relative to the box, hence the box's origin is added below. If a box at
        // x 200 had an inlet rectangle at x 10 and 8 wide, the centre would be 200 + 10 + 4 = 214.
        t_rect r{};
        jbox_ioplacement(b, nullptr, n, &r, nullptr, which);
        return {b->b_patching_rect.x + r.x + r.width / 2, b->b_patching_rect.y + r.y + r.height / 2};
    }
    // A mouse event at a canvas point, relative to the canvas's content.
    static juce::MouseEvent at(PatcherComponent &c, juce::Point<double> canvas, juce::ModifierKeys mods = {}) {
        // Tests speak in canvas coordinates; the event is built on the content component, so the
        // point goes through the zoom controller first.
        const juce::Point<float> q = c.zoomController->canvasToContent(canvas).toFloat();
        return qor::test::mouse_event_on(c.contentComponent.get(), q, mods);
    }
    // The mouse moved to a canvas point while cords are pending.
    static void move(PatcherComponent &c, juce::Point<double> canvas) {
        const juce::MouseEvent e = at(c, canvas);
        // Recorded before the move is handled, so that the newest position is already in the
        // history when the direction of the motion is judged.
        c.addMousePositionToHistory(e);
        c.connectingMouseMove(e);
    }
    // The mouse at a canvas point, with no motion recorded before it.
    static void place(PatcherComponent &c, juce::Point<double> canvas) {
        // With the history emptied, the new point is the sole entry and there is no direction, so
        // no inlet is ruled out for lying behind the mouse.
        c.mouseHistory.clear();
        move(c, canvas);
    }
    static juce::Component *component_of(PatcherComponent &c, t_jbox *b) { return c.boxComponentFromBox(&b->b_ob); }
    // Null when the canvas has no component for the cord, or one of another type.
    static PatchlineComponent *component_of(PatcherComponent &c, t_jpatchline *l) {
        return dynamic_cast<PatchlineComponent *>(c.cordComponentFromCord(&l->ob));
    }
    // Part, component and index have to agree; the index alone would also match an inlet of the
    // same number on another box.
    static bool highlights(PatcherComponent &c, t_jbox *b, long inlet) {
        return c.nearPart == HitInlet && c.nearComponent == component_of(c, b) && c.nearIndex == inlet;
    }
    static bool connected(object *p, t_jbox *from, long outlet, t_jbox *to, long inlet) {
        t_jpatchline *l = jpatcher_getpatchline(p, from, outlet, to, inlet);
        // Finding the cord is not enough, since its flag tells whether the connection was really
        // made.
        return l && l->connected;
    }
    // Counts what is in the patcher's list, connected or not. Pending cords and cords still fading
    // out are therefore included, which several tests rely on.
    static long cord_count(object *p) {
        long n = 0;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); l; l = jpatchline_get_nextline(l)) ++n;
        return n;
    }
    // How many cords of the patcher have the box at an end (the box may be gone).
    static long cords_ending_at(object *p, const t_jbox *b) {
        // The box pointer is compared and not followed, so it may point to a freed box. A cord
        // with both ends on the box counts once.
        long n = 0;
        for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); l; l = jpatchline_get_nextline(l))
            n += l->box1 == b || l->box2 == b ? 1 : 0;
        return n;
    }
    // The patcher's animator with its clock held at the time given (ms).
    static object *animator_at(object *p, double ms) {
        object *animator = jpatcheranimator_get(p);
        // Called through direct because the time is a double. Tests set a start time before the
        // fade begins, move the clock on and then tick, so the result does not hang on real time.
        direct<void (*)(object *, double)>(animator, "settime")(animator, ms);
        return animator;
    }
    static void tick(object *animator) { object_method(animator, S("tick")); }
    // Holds the end handle (0 outlet end, 1 inlet end) of a selected cord
    // under the mouse, as a press on it leaves the canvas.
    static PatchlineHandleComponent *hold_handle(PatcherComponent &c, t_jpatchline *l, int end) {
        // The cord must be selected first. A null result means that its component or its two end
        // handles are not there, and callers assert on that before going on.
        PatchlineComponent *pc = component_of(c, l);
        if (!pc || pc->getHandles().size() < 2) return nullptr;
        PatchlineHandleComponent *h = pc->getHandles()[static_cast<size_t>(end)].get();
        h->mouseEnter(at(c, {0, 0}).getEventRelativeTo(h));
        // handleDragConnection is given just a mouse event, so the canvas has to know already
        // which cord is under the mouse.
        c.updateMouseNearParameters(HitLine, pc, 0);
        return h;
    }

    static qor::test::gui_session *session_;
    // Filled by canvas_of and patcher. Boxes and cords are not listed, which lets a test free a
    // box itself.
    std::vector<object *> views, patchers;
};
qor::test::gui_session *Connecting::session_ = nullptr;

// --- The target near the mouse ------------------------------------------------------------------------

TEST_F(Connecting, OverTheSourceBoxNoInletIsHighlighted) {
    object *p = patcher();
    t_jbox *source = box_at(p, "+ 1", 200, 50);
    t_jbox *target = box_at(p, "+ 1", 200, 200);
    PatcherComponent &c = canvas_of(p);
    recording_listener heard;
    // The listener lives on the stack while the canvas lasts until TearDown, so it has to be
    // removed before the test returns.
    c.addListener(&heard);
    // The last argument tells the end being held: true draws from an outlet, leaving the inlet end
    // free; false draws back from an inlet.
    object *cord = c.startConnecting(source, 0, true);
    ASSERT_NE(cord, nullptr);
    EXPECT_EQ(c.pendingCords, std::vector<object *>{cord});
    EXPECT_EQ(reinterpret_cast<t_jpatchline *>(cord)->box2, nullptr) << "its inlet end is free";

    place(c, io_at(target, 0));
    EXPECT_TRUE(highlights(c, target, 0));
    // The free end follows the mouse.
    double x = 0, y = 0;
    jpatchline_getendpoint(reinterpret_cast<t_jpatchline *>(cord), &x, &y);
    EXPECT_NEAR(x, io_at(target, 0).x, 1e-6);
    EXPECT_NEAR(y, io_at(target, 0).y, 1e-6);

    // The source covers x 200 to 260 and y 50 to 72, so this point lies inside it. The canvas
    // reports the box itself, without an inlet.
    place(c, {230, 60});  // over the source
    EXPECT_EQ(c.nearPart, HitBox);
    EXPECT_EQ(c.nearComponent, component_of(c, source));
    place(c, {600, 500});  // nothing near
    EXPECT_EQ(c.nearComponent, nullptr);
    EXPECT_EQ(c.nearIndex, -1);

    // True removes the cord without a fade, which is why the count is 0 with no tick of the
    // animator.
    c.abandonPendingLine(true);
    EXPECT_TRUE(c.pendingCords.empty());
    EXPECT_EQ(cord_count(p), 0) << "given up at once, the cord is gone";
    // Going from the source to empty canvas adds no second exit: the inlet was already left when
    // the mouse came over the source.
    EXPECT_EQ(heard.got, (std::vector<std::string>{"begin", "enter inlet", "exit inlet", "end"}));
    c.removeListener(&heard);
}

TEST_F(Connecting, DrawnBackFromAnInletTheCordFindsAnOutletAboveAndConnects) {
    object *p = patcher();
    t_jbox *above = box_at(p, "+ 1", 100, 50);
    box_at(p, "+ 1", 300, 230);  // below the destination's top
    t_jbox *dest = box_at(p, "+ 1", 100, 200);
    PatcherComponent &c = canvas_of(p);
    object *cord = c.startConnecting(dest, 1, false);
    ASSERT_NE(cord, nullptr);
    EXPECT_FALSE(c.connectingFromOutlet);
    EXPECT_EQ(reinterpret_cast<t_jpatchline *>(cord)->box1, nullptr) << "its outlet end is free";
    // The mouse is 10 units above the destination's top at 200. The box at 300, 230 is the closest
    // one, but it starts below that top and so cannot feed a cord drawn upwards.
    place(c, {280, 190});
    EXPECT_EQ(c.nearComponent, nullptr) << "above the destination's top, a box below it is no candidate";
    place(c, io_at(above, 0, 1));
    EXPECT_EQ(c.nearPart, HitOutlet);
    EXPECT_EQ(c.nearComponent, component_of(c, above));
    EXPECT_EQ(c.nearIndex, 0);
    double x = 0, y = 0;
    jpatchline_getstartpoint(reinterpret_cast<t_jpatchline *>(cord), &x, &y);
    EXPECT_NEAR(x, io_at(above, 0, 1).x, 1e-6) << "the free end is the cord's start";
    // The cord keeps its identity when it is finished: the pointer from startConnecting is still
    // the one that is selected below.
    c.finishPendingLine(at(c, io_at(above, 0, 1)));
    EXPECT_TRUE(connected(p, above, 0, dest, 1));
    EXPECT_TRUE(c.selectedCords.isSelected(component_of(c, reinterpret_cast<t_jpatchline *>(cord))));
    // The patcher knows the cord by its new end: freeing that box frees it.
    object_free(above);
    EXPECT_EQ(cord_count(p), 0);
}

TEST_F(Connecting, OnlyInletsAheadOfAQuickMoveAreCandidates) {
    object *p = patcher();
    t_jbox *source = box_at(p, "+ 1", 200, 50);
    t_jbox *right = box_at(p, "+ 1", 290, 190);  // the nearest to the mouse
    t_jbox *left = box_at(p, "+ 1", 100, 190);
    PatcherComponent &c = canvas_of(p);
    // Both boxes span y 190 to 212. The right one starts 60 units from the mouse and the left one
    // ends 70 units away, so the right one wins unless the motion rules it out.
    const juce::Point<double> mouse(230, 200);
    // The mouse point is added last, so the motion runs from the path to 230, 200. From 233 that
    // is 3 units left, too little to count; from 234 it is 4 and the right box drops out. Moving
    // up from y 240, both tops at 190 are still ahead.
    const struct {
        const char *name;
        std::vector<juce::Point<double>> path;  // earlier positions, oldest first
        t_jbox *expected;
    } cases[] = {
        {"no motion", {}, right},
        {"moving right", {{200, 200}, {215, 200}}, right},
        {"moving left: the nearer box lies behind", {{260, 200}, {245, 200}}, left},
        {"moving left less than 4 units", {{233, 200}}, right},
        {"moving left 4 units", {{234, 200}}, left},
        {"moving up, from under the boxes", {{230, 240}}, right},
    };
    ASSERT_NE(c.startConnecting(source, 0, true), nullptr);
    for (const auto &k : cases) {
        // One pending cord serves the whole table, so the history is emptied to keep the motion of
        // one case out of the next.
        c.mouseHistory.clear();
        // Earlier points are recorded without being handled as moves; the target is looked for
        // once, at the final point.
        for (const auto &q : k.path) c.addMousePositionToHistory(at(c, q));
        move(c, mouse);
        ASSERT_EQ(c.nearPart, HitInlet) << k.name;
        EXPECT_EQ(c.nearComponent, component_of(c, k.expected)) << k.name;
    }
    c.abandonPendingLine(true);
}

TEST_F(Connecting, InSegmentedModeOnlyBoxesWithinOneUnitAreCandidates) {
    object *p = patcher();
    t_jbox *source = box_at(p, "+ 1", 200, 50);
    t_jbox *target = box_at(p, "+ 1", 200, 200);
    PatcherComponent &c = canvas_of(p);
    // Set before the cord is started, since the new cord gets its straightening threshold from the
    // mode: 5 in segmented mode, 0 otherwise.
    c.segmentedConnecting = true;
    ASSERT_NE(c.startConnecting(source, 0, true), nullptr);
    EXPECT_EQ(reinterpret_cast<t_jpatchline *>(c.pendingCords.front())->straightthresh, 5.0);
    // The target's top is at 200 and x 205 lies within its width, so the distance is purely
    // vertical: 2.5 units here, 0.5 at the next point.
    place(c, {205, 197.5});  // 2.5 units above the box
    EXPECT_EQ(c.nearComponent, nullptr);
    place(c, {205, 199.5});  // within 1 unit
    EXPECT_TRUE(highlights(c, target, 0));
    c.abandonPendingLine(true);

    c.segmentedConnecting = false;
    ASSERT_NE(c.startConnecting(source, 0, true), nullptr);
    EXPECT_EQ(reinterpret_cast<t_jpatchline *>(c.pendingCords.front())->straightthresh, 0.0);
    place(c, {205, 197.5});
    EXPECT_TRUE(highlights(c, target, 0)) << "out of segmented mode the box is near enough";
    c.abandonPendingLine(true);
}

TEST_F(Connecting, AboveTheSourcesBottomBoxesBelowItAreDroppedUnlessUnderTheMouse) {
    object *p = patcher();
    t_jbox *source = box_at(p, "+ 1", 200, 50);  // bottom edge at 72
    t_jbox *below = box_at(p, "+ 1", 300, 100);
    PatcherComponent &c = canvas_of(p);
    ASSERT_NE(c.startConnecting(source, 0, true), nullptr);
    // The mouse at 60 is above the source's bottom at 72 and the box starts at 100, below it, so
    // the box is dropped. At y 90 the mouse has passed 72 and the same box is found.
    place(c, {320, 60});
    EXPECT_EQ(c.nearComponent, nullptr) << "the mouse above the source's bottom, the box below it";
    place(c, {320, 90});
    EXPECT_TRUE(highlights(c, below, 0)) << "the mouse below the bottom";

    // A tall box beside the source: its top above the bottom edge, the mouse
    // below it and inside the box.
    t_jbox *tall = box_at(p, "+ 1", 500, 40, 60, 150);
    place(c, {530, 100});
    EXPECT_EQ(c.nearPart, HitInlet);
    EXPECT_EQ(c.nearComponent, component_of(c, tall)) << "the box under the mouse stays a candidate";
    // Here the mouse is outside the box, 20 units to its left, and above 72; the box's top at 40
    // is what keeps it a candidate.
    place(c, {480, 60});
    EXPECT_EQ(c.nearComponent, component_of(c, tall)) << "above the bottom, a box that starts above it is a candidate";
    c.abandonPendingLine(true);
}

// --- Re-routing by an end handle ---------------------------------------------------------------------

TEST_F(Connecting, ReroutedCordsFanOverTheTargetsInletsAndUndoAsOneStep) {
    // The middle cord is held over inlet 3 and the others keep their distance from it, so the
    // three need inlets 2, 3 and 4. Five inlets have room for that; with four, numbered 0 to 3,
    // the whole target is refused.
    for (const char *text : {"pack 0 0 0 0 0", "pack 0 0 0 0"}) {
        SCOPED_TRACE(text);
        object *p = patcher();
        t_jbox *source = box_at(p, "unpack 0 0 0", 100, 50, 120);
        t_jbox *old = box_at(p, "pack 0 0 0", 100, 200, 120);
        t_jbox *target = box_at(p, text, 300, 200, 150);
        const bool five = jbox_numinlets(target) == 5;
        ASSERT_EQ(jbox_numoutlets(source), 3);
        std::vector<t_jpatchline *> cords;
        for (long k = 0; k < 3; ++k) cords.push_back(connect(p, source, k, old, k));
        PatcherComponent &c = canvas_of(p);
        object *controller = jpatcher_get_controller(p);
        for (t_jpatchline *l : cords) c.selectedCords.addToSelection(component_of(c, l));
        // The middle cord is held, so the group has a neighbour on either side and the fan can be
        // seen in both directions.
        PatchlineHandleComponent *handle = hold_handle(c, cords[1], 1);
        ASSERT_NE(handle, nullptr);

        c.handleDragConnection(at(c, io_at(old, 1)));
        EXPECT_TRUE(c.reroutingCords);
        EXPECT_TRUE(c.reroutingMovesCords);
        EXPECT_EQ(c.reroutedEndBox, old);
        EXPECT_EQ(c.reroutedEndIndex, 1);
        ASSERT_EQ(c.pendingCords.size(), 3u);
        // The pending cords come in outlet order. The mark holds the former inlet, from which the
        // offset to the held cord follows: 0, 1 and 2 against a held 1 give -1, 0 and +1.
        for (long k = 0; k < 3; ++k) {
            auto *l = reinterpret_cast<t_jpatchline *>(c.pendingCords[static_cast<size_t>(k)]);
            EXPECT_EQ(l->box1, source);
            EXPECT_EQ(l->outletnum, k);
            EXPECT_EQ(l->tempmark, k) << "the inlet it was taken from";
        }
        EXPECT_EQ(cord_count(p), 3) << "the old cords went, the pending ones came";
        // The handle under the mouse outlives the cord it was taken from and is tied to the
        // replacement; otherwise the rest of the drag would go to a component of a cord that has
        // gone.
        EXPECT_EQ(handle->getCordComponent(), component_of(c, reinterpret_cast<t_jpatchline *>(c.pendingCords[1])))
            << "the drag goes on with the new cord from the same outlet";

        place(c, io_at(target, 3));
        if (!five) {
            EXPECT_EQ(c.nearComponent, nullptr) << "the third cord would need inlet 4";
            EXPECT_EQ(c.nearIndex, -1);
            c.abandonPendingLine(true);
            continue;
        }
        ASSERT_TRUE(highlights(c, target, 3));
        // The free ends fan out by the target's inlet spacing around the mouse.
        place(c, io_at(target, 3));
        // Measured on the target, whose width and inlet count differ from those of the old box.
        const double spacing = io_at(target, 1).x - io_at(target, 0).x;
        for (long k = 0; k < 3; ++k) {
            double x = 0, y = 0;
            jpatchline_getendpoint(reinterpret_cast<t_jpatchline *>(c.pendingCords[static_cast<size_t>(k)]), &x, &y);
            // Cord 1 sits at the mouse, cord 0 one spacing to its left and cord 2 one spacing to
            // its right.
            EXPECT_NEAR(x, io_at(target, 3).x + static_cast<double>(k - 1) * spacing, 1e-6) << k;
        }
        // The other handles hide while the cords are re-routed.
        for (juce::Component *h : c.getHideWhenDraggingLayer()->getChildren())
            EXPECT_FALSE(h->isVisible());
        c.finishPendingLine(at(c, io_at(target, 3)));
        EXPECT_TRUE(c.pendingCords.empty());
        EXPECT_FALSE(c.transactionOpen);
        // The transaction covers taking out the old cords and making the new ones. It must be
        // closed on release, or later edits would fall into the same undo step.
        EXPECT_EQ(jpatchercontroller_insidetransaction(controller), 0);
        for (long k = 0; k < 3; ++k) {
            EXPECT_TRUE(connected(p, source, k, target, k + 2)) << k;
            EXPECT_FALSE(connected(p, source, k, old, k)) << k;
        }
        EXPECT_EQ(c.selectedCords.getNumSelected(), 3);

        ASSERT_EQ(jpatchercontroller_canundo(controller), 1);
        // A single undo has to remove three new cords and restore three old ones; the check after
        // the loop shows that no further step remains.
        jpatchercontroller_undo(controller);
        for (long k = 0; k < 3; ++k) {
            EXPECT_TRUE(connected(p, source, k, old, k)) << "undone: " << k;
            EXPECT_FALSE(connected(p, source, k, target, k + 2)) << "undone: " << k;
        }
        EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "one step";
    }
}

TEST_F(Connecting, AnEndMovedKeepsTheCordsCornersAndWithAltACopyIsMade) {
    const struct {
        const char *name;
        juce::ModifierKeys mods;
        bool copies;
    } cases[] = {{"moving", {}, false}, {"duplicating", juce::ModifierKeys(juce::ModifierKeys::altModifier), true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        object *p = patcher();
        t_jbox *source = box_at(p, "+ 1", 100, 50);
        t_jbox *dest = box_at(p, "+ 1", 100, 200);
        t_jbox *target = box_at(p, "+ 1", 300, 200);
        t_jpatchline *cord = connect(p, source, 0, dest, 0);
        // Midpoints are a flat list of x, y pairs, so one corner takes two atoms.
        atom corner[2];
        atom_setfloat(corner, 150);
        atom_setfloat(corner + 1, 120);
        object_attr_setvalueof(cord, S("midpoints"), 2, corner);
        PatcherComponent &c = canvas_of(p);
        object *controller = jpatcher_get_controller(p);
        c.selectedCords.addToSelection(component_of(c, cord));
        ASSERT_NE(hold_handle(c, cord, 1), nullptr);
        // The modifiers are on this event alone; the release below carries none. Whether the cord
        // is moved or copied is therefore settled when the re-routing begins.
        c.handleDragConnection(at(c, io_at(dest, 0), k.mods));
        EXPECT_EQ(c.reroutingMovesCords, !k.copies);
        place(c, io_at(target, 0));
        ASSERT_TRUE(highlights(c, target, 0));
        c.finishPendingLine(at(c, io_at(target, 0)));
        t_jpatchline *fresh = jpatcher_getpatchline(p, source, 0, target, 0);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(fresh->connected);
        // The old connection survives exactly when a copy was asked for.
        EXPECT_EQ(connected(p, source, 0, dest, 0), k.copies);
        long ac = 0;
        // Starting from null, the call allocates the array and the caller frees it. For a cord
        // without corners the pointer may stay null, hence the test before the free.
        atom *av = nullptr;
        ASSERT_EQ(object_attr_getvalueof(&fresh->ob, S("midpoints"), &ac, &av), 0);
        if (k.copies) {
            EXPECT_EQ(ac, 0) << "a copy starts without corners";
        } else {
            ASSERT_EQ(ac, 2) << "the moved cord keeps its corner";
            EXPECT_EQ(atom_getfloat(av), 150.0);
            EXPECT_EQ(atom_getfloat(av + 1), 120.0);
        }
        if (av) sysmem_freeptr(av);
        EXPECT_TRUE(c.selectedCords.isSelected(component_of(c, fresh)));
        jpatchercontroller_undo(controller);
        EXPECT_TRUE(connected(p, source, 0, dest, 0)) << "undone";
        EXPECT_EQ(jpatcher_getpatchline(p, source, 0, target, 0), nullptr) << "undone";
    }
}

TEST_F(Connecting, PressDragAndReleaseOnAnEndHandleMoveTheCord) {
    object *p = patcher();
    t_jbox *source = box_at(p, "+ 1", 100, 50);
    t_jbox *dest = box_at(p, "+ 1", 100, 200);
    t_jbox *target = box_at(p, "+ 1", 300, 200);
    t_jpatchline *cord = connect(p, source, 0, dest, 0);
    PatcherComponent &c = canvas_of(p);
    c.selectedCords.addToSelection(component_of(c, cord));
    PatchlineHandleComponent *handle = hold_handle(c, cord, 1);
    ASSERT_NE(handle, nullptr);
    // The handle receives events in its own coordinates. The conversion is made anew for each
    // event, since the handle moves along with the cord's end.
    auto on_handle = [&](juce::Point<double> q) { return at(c, q).getEventRelativeTo(handle); };
    handle->mouseDown(on_handle(io_at(dest, 0)));
    EXPECT_TRUE(c.mouseIsDown);
    // Drops the position recorded by the press, so the jump to the target is not judged as a
    // motion.
    c.mouseHistory.clear();
    // One drag event does both jobs: it turns the cord into a pending one and finds the target
    // under the mouse.
    handle->mouseDrag(on_handle(io_at(target, 0)));
    EXPECT_TRUE(c.reroutingCords);
    ASSERT_EQ(c.pendingCords.size(), 1u);
    EXPECT_TRUE(highlights(c, target, 0));
    handle->mouseUp(on_handle(io_at(target, 0)));
    EXPECT_FALSE(c.mouseIsDown);
    EXPECT_TRUE(c.pendingCords.empty());
    EXPECT_TRUE(connected(p, source, 0, target, 0));
    EXPECT_FALSE(connected(p, source, 0, dest, 0));
    EXPECT_EQ(cord_count(p), 1);
}

TEST_F(Connecting, AMovedEndDroppedBackOnItsInletChangesNothing) {
    object *p = patcher();
    t_jbox *source = box_at(p, "+ 1", 100, 50);
    t_jbox *dest = box_at(p, "+ 1", 100, 200);
    t_jpatchline *cord = connect(p, source, 0, dest, 1);
    PatcherComponent &c = canvas_of(p);
    object *controller = jpatcher_get_controller(p);
    // The baseline: connect left nothing to undo, so the same check at the end speaks for the
    // re-routing alone.
    ASSERT_EQ(jpatchercontroller_canundo(controller), 0);
    c.selectedCords.addToSelection(component_of(c, cord));
    ASSERT_NE(hold_handle(c, cord, 1), nullptr);
    c.handleDragConnection(at(c, io_at(dest, 1)));
    ASSERT_EQ(c.pendingCords.size(), 1u);
    // The end is first carried away, so the drop is a real return to the inlet and not a drag that
    // went nowhere.
    place(c, {300, 300});
    place(c, io_at(dest, 1));
    ASSERT_TRUE(highlights(c, dest, 1));
    c.finishPendingLine(at(c, io_at(dest, 1)));
    EXPECT_TRUE(connected(p, source, 0, dest, 1));
    EXPECT_EQ(cord_count(p), 1);
    EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "no undo step";
    EXPECT_EQ(jpatchercontroller_insidetransaction(controller), 0);
    EXPECT_FALSE(c.transactionOpen);
    EXPECT_FALSE(c.reroutingCords);
}

TEST_F(Connecting, ARefusedRerouteLeavesTheOldCordsInPlace) {
    const struct {
        const char *name;
        juce::ModifierKeys mods;
    } cases[] = {{"moving", {}}, {"duplicating", juce::ModifierKeys(juce::ModifierKeys::altModifier)}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The previous round ends with the flag set; without the reset the target would refuse the
        // cord while it is still being drawn.
        refusing = false;
        object *p = patcher();
        t_jbox *source = box_at(p, "+ 1", 100, 50);
        t_jbox *dest = box_at(p, "+ 1", 100, 200);
        t_jbox *target = box_at(p, "cx.refuse", 300, 200);
        ASSERT_EQ(jbox_numinlets(target), 1);
        t_jpatchline *cord = connect(p, source, 0, dest, 0);
        ASSERT_NE(cord, nullptr);
        PatcherComponent &c = canvas_of(p);
        object *controller = jpatcher_get_controller(p);
        c.selectedCords.addToSelection(component_of(c, cord));
        ASSERT_NE(hold_handle(c, cord, 1), nullptr);
        c.handleDragConnection(at(c, io_at(dest, 0), k.mods));
        place(c, io_at(target, 0));
        ASSERT_TRUE(highlights(c, target, 0)) << "the target takes the cord while it is drawn";

        refusing = true;  // and refuses it at the release
        // The clock is held before the release, so the refused cord starts to fade at 1000. At
        // 10000 the fade is long over and one tick removes the cord, leaving just the old one to
        // count.
        object *animator = animator_at(p, 1000);
        c.finishPendingLine(at(c, io_at(target, 0)));
        animator_at(p, 10000);
        tick(animator);  // the refused cord's fade ends
        EXPECT_TRUE(c.pendingCords.empty());
        EXPECT_TRUE(connected(p, source, 0, dest, 0)) << "the old cord is back";
        EXPECT_EQ(jpatcher_getpatchline(p, source, 0, target, 0), nullptr);
        EXPECT_EQ(cord_count(p), 1);
        EXPECT_EQ(jpatchercontroller_insidetransaction(controller), 0);
        // Moving had already taken the old cord out inside a transaction. Bringing it back must
        // also discard that transaction, or the user could undo an edit that never took effect.
        EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "no step left behind";
        EXPECT_FALSE(c.transactionOpen);
    }
}

// --- Giving up, going on, segmented clicks ------------------------------------------------------------

TEST_F(Connecting, GivingUpFadesTheCordOutLongerWithShift) {
    const struct {
        bool shift;
        bool aliveAt500;
    } cases[] = {{false, false}, {true, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.shift ? "Shift" : "no Shift");
        object *p = patcher();
        t_jbox *source = box_at(p, "+ 1", 100, 50);
        PatcherComponent &c = canvas_of(p);
        // Held at 1000 before the cord is given up. The ticks at 1500 and 3100 then fall 500 and
        // 2100 ms into the fade: the short one is over by the first, the long one by the second.
        object *animator = animator_at(p, 1000);
        ASSERT_NE(c.startConnecting(source, 0, true), nullptr);
        place(c, {300, 300});
        {
            // abandonPendingLine gets no mouse event, so Shift has to be held in the toolkit's
            // global state. The keys need to be down just for this call, where the length of the
            // fade is chosen.
            held_keys keys(k.shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());
            c.abandonPendingLine(false);
        }
        EXPECT_TRUE(c.pendingCords.empty());
        EXPECT_EQ(cord_count(p), 1) << "fading";
        animator_at(p, 1500);
        tick(animator);
        EXPECT_EQ(cord_count(p), k.aliveAt500 ? 1 : 0) << "after 500 ms";
        animator_at(p, 3100);
        tick(animator);
        EXPECT_EQ(cord_count(p), 0) << "after 2100 ms";
    }
}

TEST_F(Connecting, AShiftReleaseConnectsAndStartsTheNextCordFromTheSameOutlet) {
    object *p = patcher();
    t_jbox *source = box_at(p, "+ 1", 100, 50);
    t_jbox *target = box_at(p, "+ 1", 100, 200);
    PatcherComponent &c = canvas_of(p);
    // The press on the outlet starts the cord, as a press on a box does.
    c.beginMouseDown(at(c, io_at(source, 0, 1)), &c);
    object *first = c.startConnecting(source, 0, true);
    ASSERT_NE(first, nullptr);
    atom red[4];
    // Components run red, green, blue, alpha, so this is opaque red. It is set on the pending cord
    // to show that the next cord takes its colour from the one before.
    for (int i = 0; i < 4; ++i) atom_setfloat(red + i, i == 0 || i == 3 ? 1.0 : 0.0);
    object_attr_setvalueof(first, S("patchlinecolor"), 4, red);
    place(c, io_at(target, 1));
    ASSERT_TRUE(highlights(c, target, 1));

    c.mouseUp(at(c, io_at(target, 1), juce::ModifierKeys(juce::ModifierKeys::shiftModifier)));
    EXPECT_FALSE(c.mouseIsDown);
    ASSERT_TRUE(connected(p, source, 0, target, 1));
    EXPECT_EQ(c.selectedCords.getNumSelected(), 0) << "going on, the connected cord is not selected";
    ASSERT_EQ(c.pendingCords.size(), 1u);
    auto *next = reinterpret_cast<t_jpatchline *>(c.pendingCords.front());
    // The finished cord stays with its two boxes, and drawing goes on with a new object.
    EXPECT_NE(&next->ob, first);
    EXPECT_EQ(next->box1, source);
    EXPECT_EQ(next->outletnum, 0);
    EXPECT_TRUE(c.restartedConnecting);
    t_jrgba colour{};
    jpatchline_getcolor(next, &colour);
    EXPECT_EQ(colour.red, 1.0);
    EXPECT_EQ(colour.green, 0.0);

    // After the restart a plain release keeps the cord; a press away from
    // any inlet gives it up.
    c.beginMouseDown(at(c, {500, 400}), &c);
    c.mouseUp(at(c, {500, 400}));
    EXPECT_EQ(c.pendingCords.size(), 1u);
    place(c, {500, 400});
    c.mouseDown(at(c, {500, 400}));
    EXPECT_TRUE(c.pendingCords.empty());
    c.mouseUp(at(c, {500, 400}));
    EXPECT_TRUE(connected(p, source, 0, target, 1));
    // The patcher knows the cord by its new end: freeing that box frees it.
    object_free(target);
    // Counted by box and not with cord_count, because the cord given up above may still be fading
    // in the patcher. Its inlet end is free, so it does not match the target.
    EXPECT_EQ(cords_ending_at(p, target), 0);
}

TEST_F(Connecting, InSegmentedModeClicksAddCornersAndOnlyACommandReleaseGivesUp) {
    object *p = patcher();
    t_jbox *source = box_at(p, "+ 1", 100, 50);
    PatcherComponent &c = canvas_of(p);
    c.segmentedConnecting = true;
    object *cord = c.startConnecting(source, 0, true);
    ASSERT_NE(cord, nullptr);
    // Read anew from the cord at each call, since the clicks change the number.
    auto corners = [&] { return object_attr_getlong(cord, S("nummidpoints")); };
    EXPECT_EQ(corners(), 1) << "the free end";

    // Each click fixes the free end as a corner and a new free end follows the mouse, so the count
    // goes from 1 to 2 to 3.
    for (const juce::Point<double> q : {juce::Point<double>(150, 150), juce::Point<double>(250, 150)}) {
        place(c, q);
        c.mouseDown(at(c, q));
        c.mouseUp(at(c, q));
        EXPECT_FALSE(c.mouseIsDown);
        EXPECT_EQ(c.pendingCords, std::vector<object *>{cord}) << "a release keeps the cord";
    }
    EXPECT_EQ(corners(), 3);
    // Alt takes the last corner back.
    const juce::ModifierKeys alt(juce::ModifierKeys::altModifier);
    place(c, {260, 160});
    c.mouseDown(at(c, {260, 160}, alt));
    c.mouseUp(at(c, {260, 160}, alt));
    EXPECT_EQ(corners(), 2);
    long ac = 0;
    atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(cord, S("midpoints"), &ac, &av), 0);
    // Two points of two numbers each: the first corner and the free end.
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getfloat(av), 150.0) << "the first corner stays";
    sysmem_freeptr(av);

    object *animator = animator_at(p, 1000);
    // On Linux JUCE uses the same flag for Command and Ctrl, so there this is a Ctrl click.
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    place(c, {300, 300});
    c.mouseDown(at(c, {300, 300}, command));
    // The press alone changes nothing; the cord is given up when the button comes up.
    EXPECT_EQ(c.pendingCords.size(), 1u);
    c.mouseUp(at(c, {300, 300}, command));
    EXPECT_TRUE(c.pendingCords.empty()) << "a Command release gives it up";
    EXPECT_TRUE(c.cordFinishedThisClick);
    // The clock stands 1000 ms after the release, past the end of the short fade used without
    // Shift.
    animator_at(p, 2000);
    tick(animator);
    EXPECT_EQ(cord_count(p), 0);
}

TEST_F(Connecting, LockingTheViewGivesUpAtOnceAndPutsMovedCordsBack) {
    {
        object *p = patcher();
        t_jbox *source = box_at(p, "+ 1", 100, 50);
        PatcherComponent &c = canvas_of(p);
        recording_listener heard;
        c.addListener(&heard);
        c.patcherviewnotify_internal(false, false);
        EXPECT_TRUE(heard.got.empty()) << "nothing to give up, nothing told";
        ASSERT_NE(c.startConnecting(source, 0, true), nullptr);
        // No clock is moved and no tick is sent after this, so the count of 0 shows that the cord
        // went at once and did not fade.
        c.patcherviewnotify_internal(false, false);
        EXPECT_TRUE(c.pendingCords.empty());
        EXPECT_EQ(cord_count(p), 0) << "no half-made cord is left in the patcher";
        EXPECT_EQ(heard.got.back(), "end");
        c.removeListener(&heard);
    }
    {
        object *p = patcher();
        t_jbox *source = box_at(p, "+ 1", 100, 50);
        t_jbox *dest = box_at(p, "+ 1", 100, 200);
        t_jpatchline *cord = connect(p, source, 0, dest, 0);
        PatcherComponent &c = canvas_of(p);
        object *controller = jpatcher_get_controller(p);
        c.selectedCords.addToSelection(component_of(c, cord));
        ASSERT_NE(hold_handle(c, cord, 1), nullptr);
        c.handleDragConnection(at(c, io_at(dest, 0)));
        place(c, {300, 300});
        // Makes sure that the cord really was out; otherwise finding it connected afterwards would
        // prove nothing.
        ASSERT_FALSE(connected(p, source, 0, dest, 0)) << "taken out while it moves";
        c.patcherviewnotify_internal(false, false);
        EXPECT_TRUE(c.pendingCords.empty());
        EXPECT_TRUE(connected(p, source, 0, dest, 0)) << "the moved cord is back";
        EXPECT_EQ(cord_count(p), 1);
        EXPECT_EQ(jpatchercontroller_canundo(controller), 0);
        EXPECT_FALSE(c.reroutingCords);
    }
}

// The view losing the window's focus gives up a cord being drawn at once and
// puts a cord being moved back; activating again changes nothing more.
TEST_F(Connecting, DeactivatingTheViewGivesUpTheCordBeingDrawn) {
    object *p = patcher();
    t_jbox *source = box_at(p, "+ 1", 100, 50);
    t_jbox *dest = box_at(p, "+ 1", 100, 200);
    PatcherComponent &c = canvas_of(p);
    // canvas_of has just appended its view, so the last entry is the one behind c.
    object *view = views.back();
    // object_method passes pointer-sized arguments, so the flag travels as a pointer: 1 activates
    // and null deactivates.
    object_method(view, S("activate"), reinterpret_cast<void *>(1));
    ASSERT_NE(c.startConnecting(source, 0, true), nullptr);
    object_method(view, S("activate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(c.pendingCords.size(), 1u) << "staying active keeps the cord";
    object_method(view, S("activate"), nullptr);
    EXPECT_TRUE(c.pendingCords.empty());
    EXPECT_EQ(cord_count(p), 0) << "no half-made cord is left in the patcher";

    // Made with the canvas already open, so the canvas has to add a component for it before it can
    // be selected.
    t_jpatchline *cord = connect(p, source, 0, dest, 0);
    // The view was deactivated above. It is made active again so that the next deactivation is a
    // real change of state.
    object_method(view, S("activate"), reinterpret_cast<void *>(1));
    c.selectedCords.addToSelection(component_of(c, cord));
    ASSERT_NE(hold_handle(c, cord, 1), nullptr);
    c.handleDragConnection(at(c, io_at(dest, 0)));
    place(c, {300, 300});
    ASSERT_FALSE(connected(p, source, 0, dest, 0)) << "taken out while it moves";
    object_method(view, S("activate"), nullptr);
    EXPECT_TRUE(c.pendingCords.empty());
    EXPECT_FALSE(c.reroutingCords);
    EXPECT_TRUE(connected(p, source, 0, dest, 0)) << "the moved cord is back";
    EXPECT_EQ(cord_count(p), 1);
}

}  // namespace
