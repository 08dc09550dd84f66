// The cord components of a canvas, with the test's own copy of the view, the
// toolkit and the drawing layer on an Xvfb of the test's own: the hit square
// at each zoom, the end handles of a selected cord (placed, coloured, kept
// while held, telling the canvas when they go), painting through the view's
// drawing context (unselected while boxes move, the glow by the editing
// colour), the probe text and the longest segment; the cord's path following
// its animation and the switch of all cords. Runs as the editor.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/cords/cord_component.h"
#include "editor/cords/cord_geometry.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "mouse_events.h"
#include "qor/qor.h"

// A box showing its patcher's view gives it no background of its own here.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

using namespace qor::editor;

// The variable exists for its initialiser, which sets the environment variable during static
// initialisation, ahead of the test bodies. The last argument of setenv makes it replace a value
// already in the environment.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::L;
using qor::test::O;

// Counts the "startdrag" and "enddrag" a view sends its listeners, in order.
struct drag_listener {
    // The object header comes first, so a drag_listener pointer from object_alloc can also be used
    // as an object pointer, as the test does when it hands over &listener->ob to be freed.
    object ob;
    // Borrowed, not owned. It points to a vector local to the test body, which is gone by the time
    // TearDown frees the listener, so the listener must be detached before the body ends.
    std::vector<std::string> *got;
};
// Other notifications are dropped here, so a test can compare the whole vector with the exact
// sequence it expects. Symbols are compared by pointer, which works because gensym gives one
// symbol per name.
void drag_notify(drag_listener *x, symbol *, symbol *msg, object *, void *) {
    if (msg == S("startdrag") || msg == S("enddrag")) x->got->push_back(msg->name);
}
// The static inside makes the class once, on the first call. Later calls return the same pointer,
// so it serves both to register the class and to look it up.
qorclass *drag_listener_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("cc.draglistener", nullptr, nullptr, sizeof(drag_listener), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(drag_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

juce::MouseEvent event_on(juce::Component *c, juce::Point<float> at) { return qor::test::mouse_event_on(c, at); }

// The sum of the three channels, from 0 for black to 765 for white. Alpha is left out, and the
// value is good only for telling which of two pixels is lighter.
int brightness(juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

// The fixture records the views, patchers and loose objects a test makes and frees them by kind.
// Boxes and cords are not recorded, so a test that makes them has nothing in these lists that
// refers to them.
class Cords : public ::testing::Test {
protected:
    // The session is made once and shared by the whole suite. It comes first here, and the class
    // registrations follow, because view() later makes its objects by the class name
    // "patcherview".
    static void SetUpTestSuite() {
        session_ = new qor::test::gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        drag_listener_class();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    // The order matters: views go first, the newest before the older ones, while the patchers they
    // show still exist. The patchers follow, and the loose objects, such as a listener attached to
    // a view, go last.
    void TearDown() override {
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
    }
    // Unlocked unless asked otherwise, since selecting and dragging cords belong to an unlocked
    // patcher. The patcher is recorded at once, so it is freed even if the test stops at a later
    // assertion.
    object *patcher(bool locked = false) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, locked ? 1 : 0);
        patchers.push_back(p);
        return p;
    }
    // An embedded view of the patcher with its boxes and cords, its canvas w by h.
    patcherview *view(object *p, int w = 400, int h = 300) {
        // The two arguments are the patcher to show and an empty symbol. Object constructors here
        // take their arguments as an atom array, and the temporary vector lives until the end of
        // this full expression, long enough for the call.
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        // A failed construction is passed on as null and not recorded, so TearDown has nothing to
        // free for it. one_cord() hands the null on in its scene.
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        // Without a size set here the canvas would depend on a window for its layout. The bounds
        // are fixed so that snapshots cover the area where the tests place their boxes.
        x->canvas->setBounds(0, 0, w, h);
        return x;
    }
    // Builds the box from a small dictionary, the form in which a box is described in a document,
    // then places it. The caller gets null when the box could not be made.
    t_jbox *box_at(object *p, double x, double y) {
        t_dictionary *d = dictionary_fromjson("{\"qorclass\": \"newobj\", \"text\": \"+ 1\"}");
        // The patcher goes in as a reference, so freeing the dictionary below does not free the
        // patcher along with it.
        dictionary_appendobject_flags(d, S("#P"), p, DICTIONARY_FLAG_REFERENCE);
        atom a = O(reinterpret_cast<object *>(d));
        auto *b = static_cast<t_jbox *>(object_new_typed(S("box"), S("newobj"), 1, &a));
        object_free(d);
        if (b) {
            // Every box from here is 60 by 22, so its lower edge is at y + 22. one_cord() relies
            // on that height when it works out where the second box goes.
            t_rect r{x, y, 60, 22};
            jbox_set_patching_rect(b, &r);
        }
        return b;
    }
    // The argument order is patcher, source box, outlet index, destination box, inlet index. Both
    // indices are 0, so the cord runs from the first outlet to the first inlet.
    t_jpatchline *connect(object *p, t_jbox *from, t_jbox *to) {
        std::vector<atom> a{O(p), O(&from->b_ob), L(0), O(&to->b_ob), L(0)};
        return static_cast<t_jpatchline *>(object_new_typed(S("nobox"), S("jpatchline"), 5, a.data()));
    }
    // Looks the cord up by its object header, the key of the canvas's map. Null means that the map
    // has no entry for the cord or that the entry is a component of another type.
    static PatchlineComponent *component_of(patcherview *x, t_jpatchline *l) {
        auto it = x->canvas->cordComponentMap.find(&l->ob);
        return it == x->canvas->cordComponentMap.end() ? nullptr : dynamic_cast<PatchlineComponent *>(it->second);
    }
    // Returns a flat list of x, y pairs from the outlet end to the inlet end. A straight cord
    // gives 4 numbers, and two corners make it 8. If the attribute cannot be read the list is
    // empty, so callers check the size before indexing.
    static std::vector<double> points(t_jpatchline *l) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<double> v;
        if (object_attr_getvalueof(&l->ob, S("allpoints"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) v.push_back(atom_getfloat(av + i));
        // av started as null, so the getter allocated the array and the caller has to free it,
        // after the values have been copied out.
        if (av) sysmem_freeptr(av);
        return v;
    }
    // Renders the content component at scale 1, so one image pixel is one content pixel. That is
    // why tests turn cord points into pixel positions with canvasToContent() before calling
    // getPixelAt().
    static juce::Image snapshot(patcherview *x) {
        auto *content = x->canvas->contentComponent.get();
        return content->createComponentSnapshot(content->getLocalBounds(), true, 1.0f);
    }
    // One cord from a box to a box at (dx, dy) from it, in an unlocked view.
    struct scene {
        // These pointers are borrowed. The fixture frees the patcher and the view in TearDown, and
        // the component belongs to the canvas, so it must not be used once the canvas has dropped
        // it.
        object *patcher;
        t_jbox *from, *to;
        t_jpatchline *cord;
        patcherview *x;
        PatchlineComponent *c;
    };
    // The first box spans y 20 to 42, and the second is placed from that lower edge, so dx and dy
    // are the way from outlet to inlet. For example, one_cord(30, 100) puts the second box at (80,
    // 142), and dx = 0 gives a vertical cord.
    scene one_cord(double dx, double dy, double zoom = 1.0) {
        scene s{};
        s.patcher = patcher();
        s.from = box_at(s.patcher, 50, 20);
        s.to = box_at(s.patcher, 50 + dx, 42 + dy);
        s.cord = connect(s.patcher, s.from, s.to);
        s.x = view(s.patcher);
        // The zoom is applied after the view exists and before the component is looked up, so a
        // test sees the component as it stands at that zoom.
        if (s.x && zoom != 1.0) s.x->canvas->ZoomTo(zoom);
        // Null when there is no view or no component for the cord. Tests therefore assert on s.c
        // before they touch anything else in the scene.
        s.c = s.x ? component_of(s.x, s.cord) : nullptr;
        return s;
    }
    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, others;
};
qor::test::gui_session *Cords::session_ = nullptr;

// --- Hit testing ------------------------------------------------------------------------------------

TEST_F(Cords, TheHitSquareFollowsTheZoomAndIsAtLeastOnePixel) {
    // The expected sizes fit 3.5 pixels times the zoom, rounded, with 1 as the least: 4.0 gives
    // 14, 1.0 gives 3.5 and so 4, and 0.1 gives 0.35 and so 1.
    const struct {
        double zoom;
        int size;
    } cases[] = {{1.0, 4}, {2.0, 7}, {0.25, 1}, {0.1, 1}, {4.0, 14}};
    for (const auto &k : cases) EXPECT_EQ(cord_hit_size(k.zoom), k.size) << k.zoom;

    // A vertical cord hit at points beside it: the square reaches it only
    // within the tolerance of the zoom.
    for (double zoom : {1.0, 2.0, 0.25}) {
        scene s = one_cord(0, 100, zoom);
        ASSERT_NE(s.c, nullptr);
        const std::vector<double> p = points(s.cord);
        // Four numbers mean two ends and no corners. The sweep below depends on it, as it takes
        // one x for the whole cord.
        ASSERT_EQ(p.size(), 4u);
        ASSERT_EQ(p[0], p[2]) << "a vertical cord";
        ZoomController &zc = *s.x->canvas->zoomController;
        // Points of the cord are in canvas units, while the hit square has its size in content
        // pixels, so the position has to be converted at the current zoom before the two are
        // compared.
        const juce::Point<double> top = zc.canvasToContent({p[0], p[1]});
        const double cx = top.x;  // the cord's x in content pixels
        // The row is halfway down the cord, far from both ends, so only the sideways distance
        // decides the hit. Subtracting getY() makes it relative to the component, which is what
        // hitTest() takes.
        const int y = juce::roundToInt(zc.canvasToContent({p[0], (p[1] + p[3]) / 2}).y) - s.c->getY();
        const int size = cord_hit_size(zoom);
        int hits = 0;
        // Tries 21 columns around the cord, wider than the largest square here, which is 7 at zoom
        // 2. Columns outside the square must miss just as those inside must hit.
        for (int px = static_cast<int>(std::floor(cx)) - 10; px <= static_cast<int>(std::floor(cx)) + 10; ++px) {
            // The integer division sets how an odd square sits around the pixel: size 7 reaches
            // from px - 3 to px + 4, and size 1 covers px to px + 1.
            const double left = px - size / 2, right = left + size;
            // A cord lying exactly on an edge may count either way, so those columns are not
            // judged. With cx = 100 and size 4, columns 98 and 102 are skipped and 99, 100 and 101
            // hit, which is 3, the lower bound checked below.
            if (left == cx || right == cx) continue;  // along an edge of the square
            const bool inside = left < cx && cx < right;
            hits += inside ? 1 : 0;
            EXPECT_EQ(s.c->hitTest(px - s.c->getX(), y), inside) << "zoom " << zoom << " at " << px - cx;
        }
        // As many columns as the square is wide, less one lying on its edge.
        EXPECT_GE(hits, std::max(1, size - 1)) << "zoom " << zoom;
        // More hits than the square is wide would mean that the tolerance had grown beyond the
        // size given for this zoom.
        EXPECT_LE(hits, size) << "zoom " << zoom;
    }
}

TEST_F(Cords, ARectangleHoldingTheWholeCordHitsItAndOneApartDoesNot) {
    scene s = one_cord(0, 100);
    ASSERT_NE(s.c, nullptr);
    const juce::Rectangle<int> b = s.c->getBounds();
    // 7 is no valid segment of this cord, so finding it unchanged shows that intersects() left the
    // output alone.
    int segment = 7;
    EXPECT_TRUE(s.c->intersects(b.expanded(2), &segment));
    EXPECT_EQ(segment, 7) << "a rectangle over the whole cord reports no segment";
    // Moved to the right by its own width and 5 more, the rectangle has a gap to the component's
    // bounds, so the cord cannot reach it.
    EXPECT_FALSE(s.c->intersects(b.translated(b.getWidth() + 5, 0), &segment));
    EXPECT_FALSE(s.c->intersects({b.getX(), b.getY(), 0, 10}, &segment)) << "an empty rectangle";
    const juce::Point<int> mid = b.getCentre();
    // A small square around the middle is crossed by the cord, unlike the large rectangle above,
    // so here a segment is reported. The cord has no corners, so its one segment has index 0.
    EXPECT_TRUE(s.c->intersects({mid.x - 3, mid.y - 3, 6, 6}, &segment));
    EXPECT_EQ(segment, 0);
}

TEST_F(Cords, ACordWithDamagedPointsGetsBoundsWithinTheCanvasReach) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double zoom : {1.0, 2.0}) {
        scene s = one_cord(40, 100, zoom);
        ASSERT_NE(s.c, nullptr);
        // The sets cover points that are not numbers, infinities of both signs, and a case where
        // the x values are huge but the y values are ordinary, so that one axis is damaged alone.
        for (const std::vector<double> &damaged : std::vector<std::vector<double>>{
                 {std::nan(""), std::nan("")}, {inf, -inf}, {1e300, 50, -1e300, 60}}) {
            std::vector<atom> a(damaged.size());
            for (size_t i = 0; i < damaged.size(); ++i) atom_setfloat(&a[i], damaged[i]);
            object_attr_setvalueof(s.cord, S("midpoints"), static_cast<long>(a.size()), a.data());
            // The bounds are recomputed by a direct call, so the check does not depend on when the
            // canvas would get round to it after the attribute changed.
            s.c->updateComponentBounds();
            const juce::Rectangle<int> b = s.c->getBounds();
            // The limit is in canvas units and is scaled to pixels: at zoom 2 it is 2000200. A
            // width or height may be twice that, as a cord can run from one side of the reach to
            // the other.
            const double reach = (1.0e6 + 100) * zoom;
            // The conversion to double comes before abs, because the absolute value of the
            // smallest int does not fit in an int.
            EXPECT_LE(std::abs(static_cast<double>(b.getX())), reach) << zoom;
            EXPECT_LE(std::abs(static_cast<double>(b.getY())), reach) << zoom;
            EXPECT_GE(b.getWidth(), 0);
            EXPECT_LE(b.getWidth(), 2 * reach);
            EXPECT_GE(b.getHeight(), 0);
            EXPECT_LE(b.getHeight(), 2 * reach);
        }
    }
}

// --- Handles ------------------------------------------------------------------------------------------

TEST_F(Cords, ASelectedCordHasAGreenOutletHandleAndARedInletHandle) {
    scene s = one_cord(30, 100);
    ASSERT_NE(s.c, nullptr);
    // Handles do not exist until the cord is selected, so a canvas full of unselected cords
    // carries none.
    EXPECT_TRUE(s.c->getHandles().empty());
    s.x->canvas->selectedCords.addToSelection(s.c);
    ASSERT_EQ(s.c->getHandles().size(), 2u);
    // Index 0 is the outlet's handle and index 1 the inlet's. The pointers are borrowed from the
    // component's list and must not be used after deselectAll() below, which empties it.
    PatchlineHandleComponent *out = s.c->getHandles()[0].get(), *in = s.c->getHandles()[1].get();
    EXPECT_EQ(out->getEndIndex(), 0);
    EXPECT_EQ(in->getEndIndex(), 1);
    EXPECT_EQ(out->getOutlineColour(), juce::Colour(static_cast<juce::uint8>(0), 100, 0));
    EXPECT_EQ(out->getFillColour(), juce::Colour(static_cast<juce::uint8>(144), 238, 144).withAlpha(0.3f));
    EXPECT_EQ(in->getOutlineColour(), juce::Colour(static_cast<juce::uint8>(139), 0, 0));
    EXPECT_EQ(in->getFillColour(), juce::Colour(static_cast<juce::uint8>(255), 0, 0).withAlpha(0.3f));
    for (auto *h : {out, in}) {
        EXPECT_EQ(h->getParentComponent(), s.x->canvas->getHideWhenDraggingLayer());
        EXPECT_TRUE(h->isVisible());
        EXPECT_FALSE(h->getWantsKeyboardFocus());
    }
    // Each sits 6.6 units along the cord from its end, inside 12 units around its centre.
    const std::vector<double> p = points(s.cord);
    const juce::Point<double> a(p[0], p[1]), b(p[2], p[3]);
    // A vector of length 1 from outlet to inlet. This cord is about 104.4 long, so 6.6 units along
    // it is about 1.9 across and 6.3 down.
    const juce::Point<double> along = (b - a) / a.getDistanceFrom(b);
    // The centre can be absent, so it is tested before the checks below dereference it.
    ASSERT_TRUE(out->getCentre() && in->getCentre());
    EXPECT_NEAR(out->getCentre()->x, (a + along * 6.6).x, 0.05);
    EXPECT_NEAR(out->getCentre()->y, (a + along * 6.6).y, 0.05);
    EXPECT_NEAR(in->getCentre()->x, (b - along * 6.6).x, 0.05);
    EXPECT_NEAR(in->getCentre()->y, (b - along * 6.6).y, 0.05);
    EXPECT_EQ(out->getTargetBoundsCanvasRelative(),
              juce::Rectangle<double>(out->getCentre()->x - 6, out->getCentre()->y - 6, 12, 12));
    // With no handle under the mouse, deselecting removes both. The case where one is held has its
    // own test.
    s.x->canvas->selectedCords.deselectAll();
    EXPECT_TRUE(s.c->getHandles().empty());
}

TEST_F(Cords, OnACordShorterThanTwelveTheHandlesStackVerticallyAtItsEnds) {
    scene s = one_cord(5, 4);  // from the outlet down 4 and across 5
    ASSERT_NE(s.c, nullptr);
    const std::vector<double> p = points(s.cord);
    const double length = std::hypot(p[2] - p[0], p[3] - p[1]);
    ASSERT_LT(length, 12.0);
    // The length is about 6.4. Above 6 the offset d below comes from its formula and not from its
    // limit of -3, so the test exercises the formula.
    ASSERT_GT(length, 6.0);
    s.x->canvas->selectedCords.addToSelection(s.c);
    ASSERT_EQ(s.c->getHandles().size(), 2u);
    // With a length of about 6.4 this gives (6.4 - 12) * 0.5, about -2.8. The limit of -3 would
    // take over at a length of 6 or less.
    const double d = std::max(-3.0, (length - 12.0) * 0.5);
    const PatchlineHandleComponent *out = s.c->getHandles()[0].get(), *in = s.c->getHandles()[1].get();
    // A segment is stored as x1, y1, x2, y2, so equal values at 0 and 2 mean that it does not
    // lean, although the cord itself does.
    for (const auto *h : {out, in}) EXPECT_EQ(h->getSegment()[0], h->getSegment()[2]) << "a vertical stretch";
    ASSERT_TRUE(out->getCentre() && in->getCentre());
    EXPECT_NEAR(out->getCentre()->x, p[0], 0.01);
    EXPECT_NEAR(out->getCentre()->y, p[1] + d + 3, 0.01) << "just above the start";
    EXPECT_NEAR(in->getCentre()->x, p[2], 0.01);
    EXPECT_NEAR(in->getCentre()->y, p[3] - d - 3, 0.01) << "just below the end";
}

TEST_F(Cords, DeselectingKeepsTheHandleUnderTheMouseOnly) {
    scene s = one_cord(30, 100);
    ASSERT_NE(s.c, nullptr);
    PatcherComponent &canvas = *s.x->canvas;
    canvas.selectedCords.addToSelection(s.c);
    ASSERT_EQ(s.c->getHandles().size(), 2u);
    PatchlineHandleComponent *held = s.c->getHandles()[1].get();
    // The event is delivered by calling the handler directly, so no real pointer has to move. What
    // counts is that the canvas now remembers this handle in handleUnderMouse.
    held->mouseEnter(event_on(held, {6, 6}));
    EXPECT_EQ(canvas.handleUnderMouse.getComponent(), held);
    // Deselecting spares the handle the canvas has in handleUnderMouse. If it were deleted with
    // the other one, a drag in progress would lose the component that receives its events.
    canvas.selectedCords.deselectAll();
    ASSERT_EQ(s.c->getHandles().size(), 1u);
    EXPECT_EQ(s.c->getHandles()[0].get(), held) << "the dragged handle survives";
    // Leaving clears handleUnderMouse, so the deselection that follows has no handle to spare.
    held->mouseExit(event_on(held, {6, 6}));
    EXPECT_EQ(canvas.handleUnderMouse.getComponent(), nullptr);
    canvas.selectedCords.addToSelection(s.c);
    canvas.selectedCords.deselectAll();
    EXPECT_TRUE(s.c->getHandles().empty()) << "the next deselection takes it";
}

TEST_F(Cords, ACordGoingUnderAHeldHandleReleasesThenLeavesTheCanvas) {
    scene s = one_cord(30, 100);
    ASSERT_NE(s.c, nullptr);
    PatcherComponent &canvas = *s.x->canvas;
    auto *listener = static_cast<drag_listener *>(object_alloc(drag_listener_class()));
    std::vector<std::string> got;
    // object_alloc gives the raw object, so the vector must be set before the listener is
    // attached. The first notification would otherwise write through an unset pointer.
    listener->got = &got;
    others.push_back(&listener->ob);
    object_attach_byptr(listener, &s.x->ob);

    canvas.selectedCords.addToSelection(s.c);
    PatchlineHandleComponent *held = s.c->getHandles()[0].get();
    juce::Component *box = canvas.boxComponentFromBox(&s.from->b_ob);
    ASSERT_NE(box, nullptr);
    // Gives the canvas a near box and part beforehand. Without this, finding them null and 0 at
    // the end would prove nothing.
    canvas.updateMouseNearParameters(1, box, 0);
    // Enter comes before down, as with a real mouse, and it is the enter that lets the handle
    // outlive the deselection below.
    held->mouseEnter(event_on(held, {6, 6}));
    held->mouseDown(event_on(held, {6, 6}));
    EXPECT_TRUE(canvas.mouseIsDown);
    EXPECT_EQ(got, std::vector<std::string>{"startdrag"});

    // The cord goes while the button is held: its component leaves the
    // selection (the held handle stays) and is deleted.
    canvas.selectedCords.deselect(s.c);
    // Only the held handle is left, and the cord component still owns it. The drag goes on because
    // deselecting does not count as a release.
    ASSERT_EQ(s.c->getHandles().size(), 1u);
    EXPECT_TRUE(canvas.mouseIsDown);
    // Erasing the entry destroys the component and its held handle, so s.c and held are dangling
    // from here on. The cord object s.cord is not touched and is still used below as a key.
    std::erase_if(canvas.cordComponents, [&](const auto &c) { return c.get() == s.c; });
    EXPECT_FALSE(canvas.mouseIsDown) << "a release came";
    // The drag is closed exactly once. A listener that had seen "startdrag" alone would go on
    // believing that a drag was under way.
    EXPECT_EQ(got, (std::vector<std::string>{"startdrag", "enddrag"}));
    EXPECT_EQ(canvas.nearComponent, nullptr) << "then the leave, after the release";
    EXPECT_EQ(canvas.nearPart, 0);
    EXPECT_EQ(canvas.handleUnderMouse.getComponent(), nullptr);
    // An entry left in the map would lead a later lookup for this cord to the deleted component.
    EXPECT_EQ(canvas.cordComponentMap.count(&s.cord->ob), 0u);
    // Detached while got is still in scope, since the view outlives the test body and could
    // otherwise notify through a pointer to a vector that is gone.
    object_detach_byptr(listener, &s.x->ob);
}

TEST_F(Cords, AHandleIsNotPaintedWhileTheButtonIsDownOnIt) {
    scene s = one_cord(0, 100);
    ASSERT_NE(s.c, nullptr);
    s.x->canvas->selectedCords.addToSelection(s.c);
    PatchlineHandleComponent *h = s.c->getHandles()[1].get();
    ASSERT_TRUE(h->getCentre());
    const juce::Point<double> at = s.x->canvas->zoomController->canvasToContent(h->getCentre()->toDouble());
    // Two pixels to the right of a vertical cord the handle's own paint shows beside the stroke,
    // so a change at this pixel comes from the handle.
    const int x = static_cast<int>(std::floor(at.x)) + 2, y = static_cast<int>(std::floor(at.y));
    const juce::Colour shown = snapshot(s.x).getPixelAt(x, y);
    // The press goes straight to the handle, and the snapshot is taken before the release, so it
    // shows the canvas in the middle of a press.
    h->mouseDown(event_on(h, {6, 6}));
    const juce::Colour pressed = snapshot(s.x).getPixelAt(x, y);
    h->mouseUp(event_on(h, {6, 6}));
    // The release leaves the cord under the mouse hovered; the mouse moves off.
    s.x->canvas->updateMouseNearParameters(0, nullptr, 0);
    EXPECT_NE(pressed, shown);
    // Exact equality with the first snapshot also shows that the press and release left no hover
    // glow or other trace at this pixel.
    EXPECT_EQ(snapshot(s.x).getPixelAt(x, y), shown) << "painted again once released";
    EXPECT_FALSE(s.x->canvas->mouseIsDown);
}

// --- Painting -------------------------------------------------------------------------------------------

TEST_F(Cords, ACordPaintsInItsColourThroughTheViewsContextAndUnselectedWhileBoxesMove) {
    scene s = one_cord(0, 100);
    ASSERT_NE(s.c, nullptr);
    double red[4] = {1, 0, 0, 1};
    // Pure red is far from the blue of the selection halo, so the two can be told apart by their
    // channels.
    object_attr_setdouble_array(s.cord, S("patchlinecolor"), 4, red);
    const std::vector<double> p = points(s.cord);
    ZoomController &zc = *s.x->canvas->zoomController;
    const juce::Point<double> mid = zc.canvasToContent({p[0], (p[1] + p[3]) / 2});
    const int x = static_cast<int>(std::floor(mid.x)), y = juce::roundToInt(mid.y);

    // Both pixels are read from one image, so the stroke and the spot beside it come from the same
    // painting. The limits of 200 and 60 leave room for blending at the stroke's edge.
    juce::Image shot = snapshot(s.x);
    const juce::Colour on = shot.getPixelAt(x, y);
    EXPECT_GT(on.getRed(), 200);
    EXPECT_LT(on.getGreen(), 60);
    const juce::Colour beside = shot.getPixelAt(x + 2, y);  // in the halo's width, outside the stroke
    // A context left in the view after painting would refer to a drawing target that no longer
    // exists.
    EXPECT_EQ(patcherview_get_jgraphics(&s.x->ob), nullptr) << "the context is lent only while the cord paints";

    s.x->canvas->selectedCords.addToSelection(s.c);
    const juce::Colour halo = snapshot(s.x).getPixelAt(x + 2, y);
    EXPECT_LT(halo.getRed(), beside.getRed() - 40) << "a selected cord has its blue halo";
    EXPECT_GT(halo.getBlue(), halo.getRed() + 20);

    // The flag is set by hand in place of a real drag. The cord stays selected meanwhile, so the
    // change in the picture can come only from the flag.
    s.x->canvas->isMovingBoxes = true;
    EXPECT_EQ(snapshot(s.x).getPixelAt(x + 2, y), beside) << "moving boxes: painted unselected";
    s.x->canvas->isMovingBoxes = false;
}

TEST_F(Cords, TheGlowIsBlackOnALightEditingColourAndWhiteOnADarkOne) {
    // The luminance of light lies between 0.8 and 0.9 and that of dark between 0.1 and 0.2,
    // however the channels are weighted. The grey sits at the limit itself and is there to show
    // that 0.5 still counts as dark.
    const double light[4] = {0.9, 0.9, 0.8, 1}, dark[4] = {0.1, 0.2, 0.1, 1}, mid[4] = {0.5, 0.5, 0.5, 1};
    EXPECT_EQ(cord_glow_colour(light), juce::Colours::black);
    EXPECT_EQ(cord_glow_colour(dark), juce::Colours::white);
    EXPECT_EQ(cord_glow_colour(mid), juce::Colours::white) << "only a luminance above 0.5 is light";

    // The loop goes over pointers, so the comparison with light further down tells by address
    // which background is being tried.
    for (const double *bg : {light, dark}) {
        scene s = one_cord(0, 100);
        ASSERT_NE(s.c, nullptr);
        double colour[4] = {bg[0], bg[1], bg[2], bg[3]};
        // The colour belongs to the patcher, not to the cord or the view, and is changed after the
        // view has been made, so the cord has to use the current value when it paints.
        object_attr_setdouble_array(s.patcher, S("editing_bgcolor"), 4, colour);
        const std::vector<double> p = points(s.cord);
        const juce::Point<double> at = s.x->canvas->zoomController->canvasToContent({p[0], (p[1] + p[3]) / 2});
        const int x = static_cast<int>(std::floor(at.x)) + 2, y = juce::roundToInt(at.y);
        // Measured before the hover starts, on the same pixel, so the comparison holds whatever
        // the background's exact shade is.
        const int plain = brightness(snapshot(s.x).getPixelAt(x, y));
        s.c->setMouseIsOver(true);
        const int glowing = brightness(snapshot(s.x).getPixelAt(x, y));
        if (bg == light)
            EXPECT_LT(glowing, plain) << "a dark glow";
        else
            EXPECT_GT(glowing, plain) << "a light glow";
        // The hover is switched off again so that the component is not left in that state while
        // the next background is tried.
        s.c->setMouseIsOver(false);
    }
}

TEST_F(Cords, TheViewsContextIsSetOnlyForAView) {
    scene s = one_cord(0, 100);
    ASSERT_NE(s.x, nullptr);
    // A null view is refused with -1 on setting and gives a null context on reading, without a
    // crash.
    EXPECT_EQ(patcherview_set_jgraphics(nullptr, nullptr), -1);
    EXPECT_EQ(patcherview_get_jgraphics(nullptr), nullptr);
    // The view's own address serves as a pointer that is sure not to be null. It is stored and
    // compared but must not reach any drawing call.
    auto *g = reinterpret_cast<t_jgraphics *>(&s.x->ob);  // never drawn with
    EXPECT_EQ(patcherview_set_jgraphics(&s.x->ob, g), 0);
    EXPECT_EQ(patcherview_get_jgraphics(&s.x->ob), g);
    // Cleared before the test ends, because a painting of this view would otherwise find a context
    // that is none.
    EXPECT_EQ(patcherview_set_jgraphics(&s.x->ob, nullptr), 0);
    EXPECT_EQ(patcherview_get_jgraphics(&s.x->ob), nullptr);
}

// --- Probe text and geometry ----------------------------------------------------------------------------

TEST_F(Cords, TheProbeTextShowsTheLastMessageWithFloatsToTwoPlaces) {
    scene s = one_cord(0, 100);
    ASSERT_NE(s.c, nullptr);
    EXPECT_EQ(PatchlineComponent::getProbeValues(s.c), "no data") << "nothing since the cord was made";
    // Whole numbers become integer atoms and the rest float atoms: 7 is stored as an integer and
    // 3.14159 as a float. A float with a whole value cannot be made this way.
    auto atoms_of = [](std::initializer_list<double> v) {
        std::vector<atom> a;
        for (double d : v) {
            atom x;
            if (d == std::floor(d))
                atom_setlong(&x, static_cast<t_atom_long>(d));
            else
                atom_setfloat(&x, d);
            a.push_back(x);
        }
        return a;
    };
    // The cases show the rules: the selector is left out for "float", "int" and "list" and written
    // otherwise, a selector with a space is quoted, floats lose trailing zeros, and after ten
    // values the rest become "...".
    const struct {
        const char *selector;
        std::vector<atom> atoms;
        const char *text;
    } cases[] = {
        {"float", atoms_of({3.14159}), "3.14"},
        {"float", atoms_of({0.5}), "0.5"},
        {"int", atoms_of({7}), "7"},
        {"list", atoms_of({1, 2.71828, 3}), "1 2.72 3"},
        {"set", atoms_of({4}), "set 4"},
        {"bang", {}, "bang"},
        {"two words", atoms_of({1}), "\"two words\" 1"},
        {"list", atoms_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "1 2 3 4 5 6 7 8 9 10"},
        {"list", atoms_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), "1 2 3 4 5 6 7 8 9 10 ..."},
    };
    for (const auto &k : cases) {
        // A copy, because the table is const and outlet_cache() is given a pointer to writable
        // atoms. For "bang" the vector is empty and the count is 0.
        std::vector<atom> a = k.atoms;
        // Puts the message straight into the outlet's cache. No message is sent through the cord,
        // so the test needs no running objects.
        outlet_cache(s.cord->outlet, S(k.selector), static_cast<long>(a.size()), a.data());
        EXPECT_EQ(PatchlineComponent::getProbeValues(s.c), k.text) << k.selector;
    }
}

TEST_F(Cords, TheLongestSegmentIsTheFirstOfTheLongest) {
    scene s = one_cord(0, 10);
    ASSERT_NE(s.c, nullptr);
    double x1, y1, x2, y2;
    // The four outputs are the segment's ends as x1, y1, x2, y2 in canvas units. With a single
    // segment they have to equal the cord's own points.
    s.c->getLongestSegmentCanvasRelative(x1, y1, x2, y2);
    std::vector<double> p = points(s.cord);
    EXPECT_EQ((std::vector<double>{x1, y1, x2, y2}), p) << "one segment";
    // With corners: the longest run, the first of equal ones.
    const double sx = p[0], sy = p[1];
    // Two corners make three runs. From an outlet at (0, 0) to an inlet at (0, 10) they go by (50,
    // 40) and (50, 5), with lengths of about 64, 35 and 50, so the first run is the longest.
    std::vector<atom> mid(4);
    atom_setfloat(&mid[0], sx + 50), atom_setfloat(&mid[1], sy + 40);
    atom_setfloat(&mid[2], sx + 50), atom_setfloat(&mid[3], sy + 5);
    object_attr_setvalueof(s.cord, S("midpoints"), 4, mid.data());
    p = points(s.cord);
    ASSERT_EQ(p.size(), 8u);
    size_t best = 0;
    // The strict comparison keeps the earlier run when two are equal, the same rule the component
    // is expected to follow.
    for (size_t k = 1; k < 3; ++k)
        if (std::hypot(p[2 * k + 2] - p[2 * k], p[2 * k + 3] - p[2 * k + 1]) >
            std::hypot(p[2 * best + 2] - p[2 * best], p[2 * best + 3] - p[2 * best + 1]))
            best = k;
    // Makes sure that the expected run is not the last one, so an answer that simply gave the
    // final segment would fail.
    ASSERT_NE(best, 2u) << "the corners make an earlier run the longest";
    s.c->getLongestSegmentCanvasRelative(x1, y1, x2, y2);
    EXPECT_EQ((std::vector<double>{x1, y1, x2, y2}),
              (std::vector<double>{p[2 * best], p[2 * best + 1], p[2 * best + 2], p[2 * best + 3]}));
}

// --- The path during animations -------------------------------------------------------------------------

// What the animators tell the path builder, set by the test.
struct motion_stub {
    // Says whether a switch of all cords is running, and becomes the result of the all_cords hook.
    // all_progress below is passed out through that hook's pointer.
    bool all = false;
    double all_progress = 0;
    // Says whether this one cord is being animated, and becomes the result of the cord hook. anim
    // is what the hook hands out.
    bool has = false;
    qor::cords::cord_animation anim{};
};
// Global because the hooks below capture nothing, so they need something with static storage to
// read from.
motion_stub g_motion;

TEST_F(Cords, ACordsPathFollowsItsAnimationAndTheSwitchOfAllCords) {
    qor::cords::cord_motion &motion = qor::cords::cord_motion_source();
    // The hooks are reached by reference and shared with the rest of the process, so the old ones
    // are copied here and put back at the end.
    const qor::cords::cord_motion kept = motion;
    // With curves off, a cord at rest is a plain line. A cubic in the results therefore comes from
    // one of the animations.
    motion.curved = [] { return false; };
    motion.all_cords = [](double *p) {
        *p = g_motion.all_progress;
        return g_motion.all;
    };
    motion.cord = [](t_jpatchline *, qor::cords::cord_animation *out) {
        *out = g_motion.anim;
        return g_motion.has;
    };
    // No view is made. The test asks the path builder directly, so neither timers nor painting
    // take part and each moment is set by hand.
    object *p = patcher();
    t_jpatchline *l = connect(p, box_at(p, 50, 20), box_at(p, 150, 200));
    ASSERT_NE(l, nullptr);
    const std::vector<double> ends = points(l);
    ASSERT_EQ(ends.size(), 4u);
    const double sx = ends[0], sy = ends[1], ex = ends[2], ey = ends[3];
    const double ox = ex + 100, oy = ey - 50;  // where the moving end was
    struct frame {
        const char *name;
        bool all;
        double all_progress;
        bool has;
        qor::cords::cord_animation anim;
        double x0, y0, x1, y1;  // where the path starts and ends
        int kind;               // of the last element: line, cubic without wiggle, cubic with wiggle
                                // (a moving end does not wiggle)
    };
    enum { line, settled, wiggling };
    // Progress up to split moves the end and the rest is the wiggle. With split 0.25, a progress
    // of 0.125 is half way and 0.5 is well into the wiggle. With split 1 the move takes the whole
    // time, so 0.5 is half way.
    auto ends_at = [](double progress, double split, bool start, bool end, bool fade) {
        qor::cords::cord_animation a{};
        a.progress = progress;
        a.split = split;
        a.startanimates = start;
        a.endanimates = end;
        a.fadeout = fade;
        return a;
    };
    const double mx = (ex + ox) / 2, my = (ey + oy) / 2;
    const frame frames[] = {
        {"at rest, curves off", false, 0, false, {}, sx, sy, ex, ey, line},
        {"all cords switched, done", true, 1, false, {}, sx, sy, ex, ey, settled},
        {"all cords switched, early", true, 0.1, false, {}, sx, sy, ex, ey, wiggling},
        {"the end leaving its old place", false, 0, true, ends_at(0, 0.25, false, true, false), sx, sy, ox, oy,
         settled},
        {"the end half way", false, 0, true, ends_at(0.125, 0.25, false, true, false), sx, sy, mx, my, settled},
        {"the end arrived, the wiggle starting", false, 0, true, ends_at(0.25, 0.25, false, true, false), sx, sy, ex,
         ey, settled},
        {"the wiggle", false, 0, true, ends_at(0.5, 0.25, false, true, false), sx, sy, ex, ey, wiggling},
        {"fading back half way", false, 0, true, ends_at(0.5, 1, false, true, true), sx, sy, mx, my, settled},
        {"the start leaving its old place", false, 0, true, ends_at(0, 0.25, true, false, false), ox, oy, ex, ey,
         settled},
    };
    for (const frame &f : frames) {
        SCOPED_TRACE(f.name);
        g_motion.all = f.all;
        g_motion.all_progress = f.all_progress;
        g_motion.has = f.has;
        g_motion.anim = f.anim;
        // The frames leave the old position at zero, so it is filled in here, after the copy that
        // would have overwritten it.
        g_motion.anim.oldx = ox;
        g_motion.anim.oldy = oy;
        // The path is kept until the cord changes, so the cord is told that it did. Without this,
        // later frames would get the path of an earlier one.
        jpatchline_notifychanged(l);
        t_jpath *path = qor::cords::jpatchline_getpath(l);
        ASSERT_NE(path, nullptr);
        t_jgraphics_pathelem *e = nullptr;
        const long n = jgraphics_path_getpathelems(path, &e);
        // Two elements are the starting point and one line or curve. The table's end point is then
        // that of the last element.
        ASSERT_EQ(n, 2);
        // Both elements are copied before the array, which the caller has to free, is released on
        // the next line.
        const t_jgraphics_pathelem first = e[0], last = e[1];
        sysmem_freeptr(e);
        EXPECT_NEAR(first.x1, f.x0, 1e-3);
        EXPECT_NEAR(first.y1, f.y0, 1e-3);
        if (f.kind == line) {
            EXPECT_EQ(last.type, JGRAPHICS_PATHELEM_LINETO);
            // A line holds its end in x1, y1. A cubic holds its first control point there and its
            // end in x3, y3, so the two kinds are read differently.
            EXPECT_NEAR(last.x1, f.x1, 1e-3);
            EXPECT_NEAR(last.y1, f.y1, 1e-3);
            continue;
        }
        ASSERT_EQ(last.type, JGRAPHICS_PATHELEM_CUBIC);
        EXPECT_NEAR(last.x3, f.x1, 1e-3);
        EXPECT_NEAR(last.y3, f.y1, 1e-3);
        // When the first control point is straight below the start the curve does not swing. In a
        // wiggle it moves sideways, and more than 0.5 rules out rounding.
        if (f.kind == settled)
            EXPECT_NEAR(last.x1, f.x0, 1e-3) << "leaves straight down";
        else
            EXPECT_GT(std::fabs(last.x1 - f.x0), 0.5) << "swings sideways";
    }
    // Puts the values back to rest and then restores the former hooks, so later tests do not find
    // the lambdas of this one installed.
    g_motion = {};
    motion = kept;
}

}  // namespace
