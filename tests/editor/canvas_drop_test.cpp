// Editing aids of the canvas while boxes are dragged, and the canvas as a
// drop target and tooltip client: a single free box dragged with Shift onto
// a cord is inserted into it (its bends and colour shared out), a box in a
// chain of cords is extracted from it, boxes that accept a moved box carry a
// badge; dragged items snap to boxes (with guides) or to the grid as the
// modifiers say and land in canvas units; tooltips come from hints in locked
// views. On an Xvfb of the test's own, as the editor.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/cords/cord_component.h"
#include "editor/patcherview_toolkit.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "qor/qor_drag.h"
#include "qor/qor_styles.h"
#include "test_support.h"

namespace {

using namespace qor::editor;

// The initialiser of this constant runs during static initialisation, so the variable is in the
// environment before main starts any test. The last argument of setenv makes it replace a value
// inherited from the shell.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::O;

// An object that accepts any box dragged over it (or that it is dragged over).
struct accepter {
    // The object header has to be the first member: the memory from object_alloc is cast to this
    // struct, and the same pointer is handed around as a plain object.
    object ob;
};
// Declared ahead because the two functions need each other: accepter_class registers accepter_new
// as the constructor, and accepter_new asks accepter_class for the class to allocate from.
void *accepter_new(symbol *, long, atom *);
// The result is only a non-null mark for yes. It is no real address and must not be dereferenced.
void *accepter_test(accepter *, object *) { return reinterpret_cast<void *>(1); }
qorclass *accepter_class() {
    // The function-local static builds and registers the class on the first call; later calls,
    // among them the one in accepter_new for each new box, return the same pointer without
    // registering again.
    static qorclass *c = [] {
        qorclass *k = class_new("cd.accepter", qor::kernel::as_method(accepter_new), nullptr, sizeof(accepter), nullptr,
                                ARG_ATOMS, 0);
        class_addmethod(k, qor::kernel::as_method(accepter_test), "testdragoverfeedback", ARG_DIRECT, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *accepter_new(symbol *, long, atom *) {
    auto *x = static_cast<accepter *>(object_alloc(accepter_class()));
    outlet_new(x, nullptr);
    return x;
}

// What the patcher, as the drag receiver, was told on a drop.
struct drop_record {
    int drops = 0;
    long x = 0, y = 0;
};
// The drag methods below are plain functions with no access to the fixture, so they report through
// this global. The count adds up over the drops of one test and starts from zero in the next,
// because SetUp clears it.
drop_record g_drop;
// Adds one action to the drag with the patcher as its receiver and answers 1. The drop tests need
// this, since they first assert that the canvas is interested in the drag and then drop.
long patcher_acceptsdrag(object *patcher, t_jdrag *drag, object *) {
    jdrag_add(drag, patcher, S("cd_dropped"), "Drop", nullptr);
    return 1;
}
// The position arrives as whole numbers, so any rounding or truncation of the canvas point has
// already taken place in the caller. The tests compare these stored integers to learn which of the
// two was applied.
void patcher_dragdrop(object *, t_jdrag *, object *, void *, long x, long y) {
    ++g_drop.drops;
    g_drop.x = x;
    g_drop.y = y;
}

}  // namespace

// The copy of the canvas asks the pending layer for a box's background; no
// box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys kAlt(juce::ModifierKeys::altModifier);
const juce::ModifierKeys kCommand(juce::ModifierKeys::commandModifier);

// Common ground of the tests: helpers build a patcher, its boxes and a view, and the vectors
// remember what has to be taken down again. Tests mostly call the canvas's methods and set its
// drag fields directly instead of sending mouse events, so they must bring the canvas into the
// state that a real gesture would have produced.
class CanvasDrop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        // The copy of the view class is registered before any test creates a view, because view()
        // looks the class up by name.
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        accepter_class();
        qorclass *jp = class_findbyname(S("nobox"), S("jpatcher"), nullptr);
        ASSERT_NE(jp, nullptr);
        // The two methods are added to the class and not to one patcher, so every patcher made by
        // the fixture answers drags. They are not taken away when the suite ends.
        class_addmethod(jp, qor::kernel::as_method(patcher_acceptsdrag), "acceptsdrag", ARG_DIRECT, 0);
        class_addmethod(jp, qor::kernel::as_method(patcher_dragdrop), "dragdrop", ARG_DIRECT, 0);
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        // The current modifiers are static state of the toolkit. A Shift or Alt left over from an
        // earlier test would change both the cord hit test and the snapping, so they are cleared
        // before and after each test.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        g_drop = {};
    }
    // The order matters. Running animations are stopped first, without jumping to their end
    // positions, so none goes on moving a component during the teardown. The canvases then leave
    // the desktop while their views still exist, the views go in reverse order of creation, and
    // the patchers they show go last.
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // The patcher is unlocked explicitly because the tests edit it. Tests that need a locked
        // state set it later, on the view.
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p, int w = 500, int h = 400) {
        // The temporary vector of arguments lives until the end of the full expression, so its
        // data stays valid for the whole call. The arguments are the patcher to show and an empty
        // symbol.
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        PatcherComponent *c = x->canvas;
        c->setBounds(0, 0, w, h);
        // With its corner at 60, 60 on the screen, the canvas's local coordinates differ from
        // screen coordinates. Tests that place the mouse or a window must convert between the two.
        c->setTopLeftPosition(60, 60);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        onscreen.push_back(c);
        // An EXPECT is used because an ASSERT cannot stand in a function that returns a value.
        // After a timeout the test therefore carries on with a canvas that may not be showing.
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        qor::test::gui_session::dispatch_for(50);
        return x;
    }
    // The text is pasted between quotation marks into the attribute string, so it must not contain
    // any itself. The height is fixed at 22, and the width is 60 unless given.
    static t_jbox *box(object *p, const char *text, double x, double y, double w = 60) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g %g 22", text, x, y, w));
    }
    // Gives null when the view has no component for the box or when the component is of another
    // type.
    static BoxComponent *component(patcherview *x, t_jbox *b) {
        return dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(&b->b_ob));
    }
    static PatchlineComponent *component(patcherview *x, t_jpatchline *l) {
        return dynamic_cast<PatchlineComponent *>(x->canvas->cordComponentFromCord(&l->ob));
    }
    // Writes the whole selection as one attribute, so a later call replaces the earlier selection
    // instead of adding to it. The cord test relies on that when it goes from two selected boxes
    // back to one.
    static void select(patcherview *x, std::vector<t_jbox *> boxes) {
        std::vector<atom> a;
        for (t_jbox *b : boxes) a.push_back(O(b));
        object_attr_setvalueof(&x->ob, S("selectedboxes"), static_cast<long>(a.size()), a.data());
    }
    static void set_floats(object *o, const char *attr, std::vector<double> values) {
        std::vector<atom> a;
        for (double v : values) {
            atom at;
            atom_setfloat(&at, v);
            a.push_back(at);
        }
        object_attr_setvalueof(o, S(attr), static_cast<long>(a.size()), a.data());
    }
    static std::vector<double> floats(object *o, const char *attr) {
        // The count and pointer start as zero and null so that the attribute call supplies the
        // memory. The values are copied out and the memory is freed here; a failed read gives an
        // empty vector.
        long ac = 0;
        atom *av = nullptr;
        std::vector<double> got;
        if (object_attr_getvalueof(o, S(attr), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) got.push_back(atom_getfloat(av + i));
        if (av) sysmem_freeptr(av);
        return got;
    }
    // A null cord gives the same empty list as a cord without bends. Tests expecting an empty list
    // therefore have to assert first that the cord exists.
    static std::vector<double> midpoints(t_jpatchline *l) {
        return l ? floats(&l->ob, "midpoints") : std::vector<double>{};
    }
    // The canvas point in the middle of an inlet (outlet) of a box.
    static juce::Point<double> io_point(patcherview *x, t_jbox *b, long index, bool outlet) {
        t_rect r{}, io{};
        jbox_get_patching_rect(b, &r);
        // The placement comes back relative to the box's corner, which is why the box's own
        // position is added before taking the middle.
        jbox_ioplacement(b, &x->ob, index, &io, nullptr, outlet ? 1 : 0);
        return {r.x + io.x + io.width / 2, r.y + io.y + io.height / 2};
    }
    // Moves a box so that the middle of its first inlet lies at the point.
    static void put_inlet_at(patcherview *x, t_jbox *b, juce::Point<double> at) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        // The box is shifted by the difference between the wanted and the present inlet position,
        // so neither the inlet's offset within the box nor the box's size has to be known. The
        // placement is asked for a view, so the view must exist before this is called.
        const juce::Point<double> now = io_point(x, b, 0, false);
        r.x += at.x - now.x;
        r.y += at.y - now.y;
        jbox_set_patching_rect(b, &r);
    }
    static long cord_count(object *p) {
        long n = 0;
        for (object *l = jpatcher_get_firstline(p); l;
             l = reinterpret_cast<object *>(jpatchline_get_nextline(reinterpret_cast<t_jpatchline *>(l))))
            ++n;
        return n;
    }
    // A chain a -> c -> b whose cord a -> b runs straight down past c's place.
    struct chain {
        t_jbox *a, *b, *c;
        t_jpatchline *cord;
    };
    // Builds both ends and the cord first, then the view, which is handed back through the
    // reference. Only then is the third box moved from 300, 300 to the cord, because finding the
    // inlet and outlet positions needs the view. It is the box's first inlet that lands halfway
    // along the cord, not its corner, and the box stays unconnected.
    chain free_box_over_cord(object *p, patcherview *&x) {
        chain k{};
        k.a = box(p, "+ 1", 40, 20);
        k.b = box(p, "+ 2", 40, 260);
        k.c = box(p, "+ 3", 300, 300);
        k.cord = jpatcher_doconnectobj(p, k.a, 0, k.b, 0);
        x = view(p);
        const juce::Point<double> from = io_point(x, k.a, 0, true), to = io_point(x, k.b, 0, false);
        put_inlet_at(x, k.c, (from + to) / 2.0);
        return k;
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *CanvasDrop::session_ = nullptr;

// --- Cord insertion ----------------------------------------------------------------------------------

TEST_F(CanvasDrop, OnlyASingleFreeBoxDraggedWithShiftIsOfferedACord) {
    object *p = patcher();
    patcherview *x = nullptr;
    chain k = free_box_over_cord(p, x);
    ASSERT_NE(k.cord, nullptr);
    PatcherComponent &canvas = *x->canvas;
    PatchlineComponent *cord = component(x, k.cord);
    ASSERT_NE(cord, nullptr);
    // The hit test works on the single selected box, so the selection has to be made before it is
    // called.
    select(x, {k.c});

    canvas.handleDragBoxOverLineHitTest();
    EXPECT_EQ(canvas.dragOverCord.getComponent(), nullptr) << "without Shift";

    // The modifier is written straight into the toolkit's static state, without a key event. It
    // stays set for the rest of this test, so each refusal further down has a cause other than a
    // missing Shift.
    juce::ModifierKeys::currentModifiers = kShift;
    canvas.handleDragBoxOverLineHitTest();
    EXPECT_EQ(canvas.dragOverCord.getComponent(), cord);
    EXPECT_TRUE(cord->getMouseIsOver());
    // The cord's outlet and inlet light up, and the box's first inlet and outlet.
    BoxComponent *a = component(x, k.a), *b = component(x, k.b), *c = component(x, k.c);
    EXPECT_EQ(a->getHilitedOutlet(), 0);
    EXPECT_EQ(b->getHilitedInlet(), 0);
    EXPECT_EQ(c->getHilitedInlet(), 0);
    EXPECT_EQ(c->getHilitedOutlet(), 0);
    canvas.clearDragBoxOverLineState();
    EXPECT_EQ(canvas.dragOverCord.getComponent(), nullptr);
    EXPECT_FALSE(cord->getMouseIsOver());
    // Minus one stands for no highlighted inlet or outlet, while 0 is the first one. Clearing must
    // reset all three boxes, not just the dragged one.
    EXPECT_EQ(a->getHilitedOutlet(), -1);
    EXPECT_EQ(b->getHilitedInlet(), -1);
    EXPECT_EQ(c->getHilitedInlet(), -1);
    EXPECT_EQ(c->getHilitedOutlet(), -1);

    // In presentation nothing is offered (the box shows there, selected).
    object_attr_setchar(&k.c->b_ob, S("presentation"), 1);
    object_attr_setchar(&x->ob, S("presentation"), 1);
    select(x, {k.c});
    ASSERT_EQ(canvas.singleSelectedBoxComponent(), c);
    canvas.handleDragBoxOverLineHitTest();
    EXPECT_EQ(canvas.dragOverCord.getComponent(), nullptr) << "presentation";
    object_attr_setchar(&x->ob, S("presentation"), 0);

    select(x, {k.c, k.a});
    canvas.handleDragBoxOverLineHitTest();
    EXPECT_EQ(canvas.dragOverCord.getComponent(), nullptr) << "two boxes selected";

    // Any cord of its own keeps the box out, into it or out of it.
    for (const bool into : {true, false}) {
        t_jbox *other = box(p, "+ 9", 300, 20);
        t_jpatchline *own =
            into ? jpatcher_doconnectobj(p, other, 0, k.c, 1) : jpatcher_doconnectobj(p, k.c, 0, other, 1);
        ASSERT_NE(own, nullptr);
        select(x, {k.c});
        canvas.handleDragBoxOverLineHitTest();
        EXPECT_EQ(canvas.dragOverCord.getComponent(), nullptr) << (into ? "a cord into it" : "a cord out of it");
        object_free(&own->ob);
    }
    select(x, {k.c});
    canvas.handleDragBoxOverLineHitTest();
    EXPECT_EQ(canvas.dragOverCord.getComponent(), cord) << "free again";
    canvas.clearDragBoxOverLineState();
}

TEST_F(CanvasDrop, InsertionSharesTheBendsAtTheSegmentHitAndIsOneUndoStep) {
    struct row {
        long segment;
        std::vector<double> upstream, downstream;
    };
    // The list holds x and y in turn, so these are three bends, which divide the cord into
    // segments 0 to 3. A hit on segment n leaves the first n bends upstream. For segment 2 that is
    // 30, 60 and 200, 90, while 30, 150 goes downstream; segment 0 gives everything to the lower
    // cord and segment 3 everything to the upper one.
    const std::vector<double> bends{30, 60, 200, 90, 30, 150};
    const row rows[] = {
        {2, {30, 60, 200, 90}, {30, 150}}, {0, {}, {30, 60, 200, 90, 30, 150}}, {3, {30, 60, 200, 90, 30, 150}, {}}};
    for (const row &r : rows) {
        object *p = patcher();
        patcherview *x = nullptr;
        chain k = free_box_over_cord(p, x);
        set_floats(&k.cord->ob, "midpoints", bends);
        ASSERT_EQ(midpoints(k.cord).size(), 6u);
        PatcherComponent &canvas = *x->canvas;
        object *controller = jpatcher_get_controller(p);
        select(x, {k.c});
        // The cord and the segment are set by hand, as the hit test would have left them. This
        // allows each segment to be tried without moving the box, and Shift need not be held.
        canvas.dragOverCord = component(x, k.cord);
        canvas.dragOverCordSegment = r.segment;
        // The insertion happens inside a transaction opened by the caller, as at the end of a box
        // move. Removing the old cord and adding the two new ones therefore fall into one step,
        // and the single undo below has to reverse them all.
        jpatchercontroller_begintransaction(controller, "Move box");
        canvas.handleDragBoxOverLineMouseUp();
        jpatchercontroller_endtransaction(controller);

        t_jpatchline *up = jpatcher_getpatchline(p, k.a, 0, k.c, 0), *down = jpatcher_getpatchline(p, k.c, 0, k.b, 0);
        ASSERT_NE(up, nullptr) << r.segment;
        ASSERT_NE(down, nullptr) << r.segment;
        EXPECT_EQ(jpatcher_getpatchline(p, k.a, 0, k.b, 0), nullptr) << "the old cord is gone";
        EXPECT_EQ(midpoints(up), r.upstream) << "segment " << r.segment;
        EXPECT_EQ(midpoints(down), r.downstream) << "segment " << r.segment;
        EXPECT_EQ(canvas.dragOverCord.getComponent(), nullptr);

        ASSERT_EQ(jpatchercontroller_undo(controller), 0);
        t_jpatchline *back = jpatcher_getpatchline(p, k.a, 0, k.b, 0);
        ASSERT_NE(back, nullptr) << "undo brings the cord back";
        EXPECT_EQ(midpoints(back), bends);
        // A count of one shows that undo also removed the two new cords and did not merely bring
        // the old one back beside them.
        EXPECT_EQ(cord_count(p), 1);
    }
}

TEST_F(CanvasDrop, BothNewCordsKeepTheColourAndWhetherItIsInherited) {
    for (const bool local : {true, false}) {
        object *p = patcher();
        patcherview *x = nullptr;
        chain k = free_box_over_cord(p, x);
        if (local) set_floats(&k.cord->ob, "patchlinecolor", {0.8, 0.1, 0.2, 1.0});
        // Colour and inheritance are read before the drop, because the cord they belong to is gone
        // afterwards.
        const std::vector<double> colour = floats(&k.cord->ob, "patchlinecolor");
        const long inherited = object_attr_getinherited(&k.cord->ob, S("patchlinecolor"));
        // Checks the starting state: setting the colour must have made it local, and leaving it
        // alone must have kept it inherited. Otherwise both rounds would test the same case.
        ASSERT_EQ(inherited, local ? 0 : 1);
        object *controller = jpatcher_get_controller(p);
        select(x, {k.c});
        x->canvas->dragOverCord = component(x, k.cord);
        x->canvas->dragOverCordSegment = 0;
        jpatchercontroller_begintransaction(controller, "Move box");
        x->canvas->handleDragBoxOverLineMouseUp();
        jpatchercontroller_endtransaction(controller);
        for (t_jpatchline *l : {jpatcher_getpatchline(p, k.a, 0, k.c, 0), jpatcher_getpatchline(p, k.c, 0, k.b, 0)}) {
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(floats(&l->ob, "patchlinecolor"), colour) << (local ? "local" : "inherited");
            // Equal colours are not enough in the inherited round. A new cord that had the
            // inherited colour written into it as its own would look the same but would no longer
            // follow what it inherits from.
            EXPECT_EQ(object_attr_getinherited(&l->ob, S("patchlinecolor")), inherited)
                << (local ? "local" : "inherited");
        }
    }
}

// --- Extraction --------------------------------------------------------------------------------------

TEST_F(CanvasDrop, OnlyABoxInTheMiddleOfAChainCanBeExtracted) {
    struct row {
        const char *name;
        // The first four flags say which cords are made: source to inlet 0, source to inlet 1, out
        // to the destination, and from the box's outlet back to its own inlet 0. The rows for
        // inlet 1 and for the loop keep a valid chain and add just one cord, so that cord alone
        // turns the answer to no.
        bool into0, into1, outof, loop, expected;
    };
    const row rows[] = {
        {"a chain", true, false, true, false, true},
        {"a cord into inlet 1", true, true, true, false, false},
        {"no outgoing cord", true, false, false, false, false},
        {"no incoming cord", false, false, true, false, false},
        {"a cord back into itself", true, false, true, true, false},
    };
    for (const row &r : rows) {
        object *p = patcher();
        t_jbox *s = box(p, "+ 1", 20, 20), *m = box(p, "+ 2", 20, 100), *d = box(p, "+ 3", 20, 180);
        if (r.into0) jpatcher_doconnectobj(p, s, 0, m, 0);
        if (r.into1) jpatcher_doconnectobj(p, s, 0, m, 1);
        if (r.outof) jpatcher_doconnectobj(p, m, 0, d, 0);
        if (r.loop) jpatcher_doconnectobj(p, m, 0, m, 0);
        // The question is answered from the patcher alone, so this test creates no view.
        EXPECT_EQ(canBoxBeExtracted(p, &m->b_ob), r.expected) << r.name;
    }
}

TEST_F(CanvasDrop, ExtractingABoxWithTwoSourcesAndTwoDestinationsLeavesFourCords) {
    object *p = patcher();
    t_jbox *s1 = box(p, "+ 1", 20, 20), *s2 = box(p, "+ 2", 120, 20), *m = box(p, "+ 3", 70, 100),
           *d1 = box(p, "+ 4", 20, 180), *d2 = box(p, "+ 5", 120, 180);
    t_jpatchline *in1 = jpatcher_doconnectobj(p, s1, 0, m, 0);
    jpatcher_doconnectobj(p, s2, 0, m, 0);
    t_jpatchline *out1 = jpatcher_doconnectobj(p, m, 0, d1, 0);
    // This cord enters the second inlet of its destination, unlike the others. The lookups below
    // use the same inlet, so they also show that the new cords keep the destination's inlet.
    jpatcher_doconnectobj(p, m, 0, d2, 1);
    set_floats(&in1->ob, "midpoints", {10, 60});
    set_floats(&out1->ob, "midpoints", {10, 150});
    set_floats(&in1->ob, "patchlinecolor", {0.1, 0.7, 0.2, 1.0});
    ASSERT_TRUE(canBoxBeExtracted(p, &m->b_ob));
    object *controller = jpatcher_get_controller(p);
    jpatchercontroller_begintransaction(controller, "extract");
    extractBox(p, &m->b_ob);
    jpatchercontroller_endtransaction(controller);

    // Two sources times two destinations make four cords, and there were four before as well. The
    // count alone would not tell an extraction from no change, so the connection counts and the
    // separate lookups follow.
    EXPECT_EQ(cord_count(p), 4);
    // Starting at minus one guards the check: if the call wrote nothing, the sum would be minus
    // two and not the expected zero.
    long into = -1, outof = -1;
    jpatcher_getboxconnectioncounts(p, m, &into, &outof);
    EXPECT_EQ(into + outof, 0) << "the box is out of the chain";
    t_jpatchline *s1d1 = jpatcher_getpatchline(p, s1, 0, d1, 0), *s1d2 = jpatcher_getpatchline(p, s1, 0, d2, 1),
                 *s2d1 = jpatcher_getpatchline(p, s2, 0, d1, 0), *s2d2 = jpatcher_getpatchline(p, s2, 0, d2, 1);
    ASSERT_TRUE(s1d1 && s1d2 && s2d1 && s2d2);
    EXPECT_EQ(midpoints(s1d1), (std::vector<double>{10, 60, 10, 150})) << "the source's bends, then the destination's";
    EXPECT_EQ(midpoints(s1d2), (std::vector<double>{10, 60})) << "only the source had bends";
    EXPECT_EQ(midpoints(s2d1), (std::vector<double>{10, 150}));
    EXPECT_TRUE(midpoints(s2d2).empty());
    EXPECT_EQ(floats(&s1d2->ob, "patchlinecolor"), (std::vector<double>{0.1, 0.7, 0.2, 1.0})) << "the source's colour";

    ASSERT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_EQ(cord_count(p), 4);
    EXPECT_NE(jpatcher_getpatchline(p, s1, 0, m, 0), nullptr) << "undo puts the box back in the chain";
    EXPECT_EQ(jpatcher_getpatchline(p, s1, 0, d1, 0), nullptr);
}

TEST_F(CanvasDrop, ARectangleCoveringACordsBoundsSelectsItWithoutAskingTheCord) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 40, 20), *b = box(p, "+ 2", 140, 200);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    patcherview *x = view(p);
    PatchlineComponent *c = component(x, l);
    ASSERT_NE(c, nullptr);
    // The counter is static because the method table takes a plain function, which cannot capture
    // a local variable. It is reset after the method is replaced so that only calls made from then
    // on are counted.
    static int asked = 0;
    struct counting {
        static t_qor_err hittest(object *, symbol *, long, atom *, atom *rv) {
            ++asked;
            if (rv) atom_setlong(rv, -1);
            return 0;
        }
    };
    qorclass *k = object_class(&l->ob);
    // The original method is kept because the replacement applies to the whole class, and so to
    // every cord in the process. It is put back on the last line; the checks in between are
    // EXPECTs, which do not leave the test, so that line is reached even when one fails.
    method original = zgetfn(&l->ob, S("hittest"));
    ASSERT_NE(original, nullptr);
    class_replacemethod(k, qor::kernel::as_method(counting::hittest), "hittest", ARG_ATOMSRET, 0);
    asked = 0;
    int segment = 77;
    EXPECT_TRUE(c->intersects(c->getBounds().expanded(2), &segment));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(segment, 77) << "the segment is left alone";
    // The rectangle is two pixels smaller on each side and no longer covers the bounds, so the
    // cord has to be asked, and the miss it reports makes the result false.
    EXPECT_FALSE(c->intersects(c->getBounds().reduced(2)));
    EXPECT_GT(asked, 0) << "a part of the bounds asks the cord";
    x->canvas->selectWithin(false, true, c->getBounds().expanded(2), false);
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(&x->ob, S("selectedlines"), &ac, &av);
    EXPECT_EQ(ac, 1);
    if (av) sysmem_freeptr(av);
    class_replacemethod(k, original, "hittest", ARG_ATOMSRET, 0);
}

// --- Drag-over feedback ------------------------------------------------------------------------------

TEST_F(CanvasDrop, BoxesAcceptingAMovedBoxCarryABadgeUntilItLeavesOrTheGestureEnds) {
    object *p = patcher();
    t_jbox *target = box(p, "cd.accepter", 200, 200), *plain = box(p, "+ 1", 20, 20);
    t_jbox *dragged = box(p, "cd.accepter", 20, 300);
    patcherview *x = view(p);
    PatcherComponent &canvas = *x->canvas;
    // Sets the two fields that tell the canvas a move is under way, with just one moved box. They
    // are reset at the end of the test, since no mouse release does it.
    auto moving = [&](t_jbox *b) {
        canvas.isMovingBoxes = true;
        canvas.movingBoxes = {component(x, b)};
    };
    auto place = [](t_jbox *b, double px, double py) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        r.x = px;
        r.y = py;
        jbox_set_patching_rect(b, &r);
    };

    // A plain box moved onto an accepting one: the moved box carries the badge.
    moving(plain);
    // The accepting box asks for x 200 to 260 and y 200 to 222, so a box with its corner at 210,
    // 205 overlaps it. Here the accepting box is the one at rest, and the badge still goes to the
    // moved one.
    place(plain, 210, 205);
    canvas.updateDragoverFeedback(false);
    EXPECT_NE(canvas.findDragoverFeedbackBadge(&plain->b_ob), nullptr);
    EXPECT_EQ(canvas.findDragoverFeedbackBadge(&target->b_ob), nullptr);
    place(plain, 20, 20);
    canvas.updateDragoverFeedback(false);
    EXPECT_EQ(canvas.findDragoverFeedbackBadge(&plain->b_ob), nullptr) << "moved away";

    // A moved accepting box badges the boxes it would accept; they go when it leaves.
    moving(dragged);
    // At 30, 25 the accepting box overlaps the plain one, which was put back at 20, 20 above. The
    // roles are now reversed: the moved box accepts, and the box at rest gets the badge.
    place(dragged, 30, 25);
    canvas.updateDragoverFeedback(false);
    EXPECT_NE(canvas.findDragoverFeedbackBadge(&plain->b_ob), nullptr);
    place(dragged, 20, 300);
    canvas.updateDragoverFeedback(false);
    EXPECT_EQ(canvas.findDragoverFeedbackBadge(&plain->b_ob), nullptr);
    place(dragged, 30, 25);
    canvas.updateDragoverFeedback(false);
    ASSERT_NE(canvas.findDragoverFeedbackBadge(&plain->b_ob), nullptr);
    // The boxes still overlap here. The badge goes only because the argument says that the gesture
    // is over, which is why it was brought back just before.
    canvas.updateDragoverFeedback(true);
    EXPECT_EQ(canvas.findDragoverFeedbackBadge(&plain->b_ob), nullptr) << "the gesture's end clears them all";
    canvas.isMovingBoxes = false;
    canvas.movingBoxes.clear();
}

TEST_F(CanvasDrop, EveryMovedAcceptingBoxGivesFeedbackHoweverManyMove) {
    object *p = patcher();
    constexpr int kPairs = 300;
    std::vector<t_jbox *> accepters, plains;
    for (int i = 0; i < kPairs; ++i) {
        // Twenty pairs fill a row. The last pair, i = 299, is in column 19 and row 14, which puts
        // its accepting box at 466, 374. Columns are 24 apart, and a pair, with its plain box
        // shifted by 5, takes up only 15 of that, so a box overlaps no pair in the next column.
        const double px = 10 + (i % 20) * 24, py = 10 + (i / 20) * 26;
        accepters.push_back(box(p, "cd.accepter", px, py, 10));
        plains.push_back(box(p, "+ 1", px + 5, py + 5, 10));
    }
    patcherview *x = view(p);
    PatcherComponent &canvas = *x->canvas;
    canvas.isMovingBoxes = true;
    for (t_jbox *a : accepters) canvas.movingBoxes.push_back(component(x, a));
    canvas.updateDragoverFeedback(false);
    int badged = 0;
    for (t_jbox *b : plains) badged += canvas.findDragoverFeedbackBadge(&b->b_ob) ? 1 : 0;
    EXPECT_EQ(badged, kPairs) << "not only the first 256";
    canvas.updateDragoverFeedback(true);
    badged = 0;
    for (t_jbox *b : plains) badged += canvas.findDragoverFeedbackBadge(&b->b_ob) ? 1 : 0;
    EXPECT_EQ(badged, 0);
    canvas.isMovingBoxes = false;
    canvas.movingBoxes.clear();
}

// --- Snapping dragged items --------------------------------------------------------------------------

TEST_F(CanvasDrop, TheModifiersDecideTheEffectiveSnapping) {
    struct row {
        const char *name;
        bool gridsnap, objectsnap;
        juce::ModifierKeys mods;
        bool grid, objects;
    };
    // The rows add up to this: with both settings off, Alt turns on the grid and Command turns on
    // the boxes. With either setting on, Alt turns snapping off altogether, and with both on,
    // Command does the same.
    const row rows[] = {
        {"both off", false, false, {}, false, false},
        {"both off, Alt: the grid", false, false, kAlt, true, false},
        {"both off, Command: boxes", false, false, kCommand, false, true},
        {"grid on", true, false, {}, true, false},
        {"grid on, Alt: nothing", true, false, kAlt, false, false},
        {"boxes on", false, true, {}, false, true},
        {"boxes on, Alt: nothing", false, true, kAlt, false, false},
        {"both on, Command: nothing", true, true, kCommand, false, false},
        {"both on, Alt: nothing", true, true, kAlt, false, false},
    };
    object *p = patcher();
    patcherview *x = view(p);
    for (const row &r : rows) {
        object_attr_setlong(&x->ob, S("gridsnap"), r.gridsnap);
        object_attr_setlong(&x->ob, S("snaptoobjects"), r.objectsnap);
        juce::ModifierKeys::currentModifiers = r.mods;
        // Both variables start as the opposite of the expected answer, so a result that is never
        // written fails the check instead of passing by chance.
        bool grid = !r.grid, objects = !r.objects;
        x->canvas->getEffectiveSnapSettings(grid, objects);
        EXPECT_EQ(grid, r.grid) << r.name;
        EXPECT_EQ(objects, r.objects) << r.name;
    }
}

TEST_F(CanvasDrop, AltHeldSinceADuplicateDragBeganTogglesNothingUntilReleased) {
    object *p = patcher();
    patcherview *x = view(p);
    PatcherComponent &canvas = *x->canvas;
    object_attr_setlong(&x->ob, S("gridsnap"), 1);
    // Set by hand to the state in which a drag that duplicates with Alt begins. Without the flag,
    // Alt with the grid on would switch the grid off, as the table in the previous test shows.
    canvas.ignoreAltUntilReleased = true;
    juce::ModifierKeys::currentModifiers = kAlt;
    bool grid = false, objects = false;
    canvas.getEffectiveSnapSettings(grid, objects);
    EXPECT_TRUE(grid) << "Alt held since the start";
    EXPECT_TRUE(canvas.ignoreAltUntilReleased);
    juce::ModifierKeys::currentModifiers = {};
    // This call is made with Alt up, and it is the call that clears the flag. It is needed between
    // the two presses for the second one to count.
    canvas.getEffectiveSnapSettings(grid, objects);
    EXPECT_FALSE(canvas.ignoreAltUntilReleased) << "released";
    juce::ModifierKeys::currentModifiers = kAlt;
    canvas.getEffectiveSnapSettings(grid, objects);
    EXPECT_FALSE(grid) << "pressed again, Alt counts";
}

// Builds what the toolkit passes to a drop target: the description that identifies the dragged
// thing, no source component, and the position in the canvas's own pixels.
juce::DragAndDropTarget::SourceDetails details_for(const char *text, juce::Point<int> at) {
    return {juce::var(juce::String(text)), nullptr, at};
}

TEST_F(CanvasDrop, DraggedItemsSnapToBoxesWithGuidesButNotColoursOrInLockedViews) {
    object *p = patcher();
    box(p, "+ 1", 100, 100);
    patcherview *x = view(p);
    PatcherComponent &canvas = *x->canvas;
    object_attr_setlong(&x->ob, S("snaptoobjects"), 1);
    t_jdrag *drag = jdrag_new();
    const std::string objectDrag = jdrag_tostring(drag);
    // Goes from canvas units through the zoom to the content component, then to the canvas
    // component's pixels, which the drag calls take. Expected positions go through the same
    // conversion and rounding as the input, so they can be compared exactly.
    const auto pixel = [&](double cx, double cy) {
        return canvas
            .getLocalPoint(canvas.contentComponent.get(), canvas.zoomController->canvasToContent({cx, cy}).toFloat())
            .roundToInt();
    };

    // 2 units right of the box's left edge and far below: x snaps, with a vertical guide.
    juce::Point<int> at = pixel(102, 250);
    // The position goes in twice: inside the details, as a copy made before the call, and as the
    // reference that the snap overwrites. The variable must therefore be set again before each
    // further call.
    canvas.itemSnapDragPosition(details_for(objectDrag.c_str(), at), at);
    EXPECT_EQ(at, pixel(100, 250));
    ASSERT_NE(canvas.verticalGuide, nullptr);
    EXPECT_EQ(canvas.horizontalGuide, nullptr);
    // The guide stands at the left edge, x 100, and is one unit wide. It runs from the box's top
    // at 100 down to the item at 250, hence the height of 150.
    EXPECT_EQ(canvas.verticalGuide->getTargetBoundsCanvasRelative(), juce::Rectangle<double>(100, 100, 1, 150))
        << "from the box's top to the item";

    // With the grid on as well the other direction stays where it is.
    object_attr_setlong(&x->ob, S("gridsnap"), 1);
    at = pixel(102, 253);
    canvas.itemSnapDragPosition(details_for(objectDrag.c_str(), at), at);
    EXPECT_EQ(at, pixel(100, 253)) << "no grid for y";
    object_attr_setlong(&x->ob, S("gridsnap"), 0);

    // Leaving the canvas takes the guides away.
    canvas.itemDragExit(details_for(objectDrag.c_str(), at));
    EXPECT_EQ(canvas.verticalGuide, nullptr);

    // A colour is never snapped and shows no guide.
    const std::string colourDrag = jdrag_text_tostring("color: ffff0000");
    at = pixel(102, 250);
    canvas.itemSnapDragPosition(details_for(colourDrag.c_str(), at), at);
    EXPECT_EQ(at, pixel(102, 250));
    EXPECT_EQ(canvas.verticalGuide, nullptr);

    // Nor is anything in a locked view.
    jdrag_new();
    object_attr_setchar(&x->ob, S("locked"), 1);
    at = pixel(102, 250);
    canvas.itemSnapDragPosition(details_for(objectDrag.c_str(), at), at);
    EXPECT_EQ(at, pixel(102, 250));
    EXPECT_EQ(canvas.verticalGuide, nullptr);
}

TEST_F(CanvasDrop, DropsLandInCanvasUnitsAndLeaveNoGuides) {
    // Files: halves round to the even integer.
    {
        patcherview *empty = view(patcher());
        PatcherComponent &canvas = *empty->canvas;
        canvas.ZoomTo(2.0, {0, 0});
        // At zoom 2 pixel 101 is canvas 50.5 and pixel 51 is 25.5, so both coordinates are exact
        // halves. Asserting this first ensures that the results below depend on the rounding
        // alone.
        ASSERT_EQ(canvas.componentPositionToCanvas(&canvas, {101, 51}), juce::Point<double>(50.5, 25.5))
            << "no world offset, no scrolling";
        const juce::StringArray files{"/tmp/cd_dropped.qorpat"};
        ASSERT_TRUE(canvas.isInterestedInFileDrag(files));
        canvas.filesDropped(files, 101, 51);
        EXPECT_EQ(g_drop.drops, 1);
        // Rounding halves to even gives 50 from 50.5 and 26 from 25.5. Always rounding up would
        // give 51 for x, and truncating would give 25 for y, so the pair rules out both.
        EXPECT_EQ(g_drop.x, 50);
        EXPECT_EQ(g_drop.y, 26);
    }

    object *p = patcher();
    box(p, "+ 1", 100, 100);
    patcherview *x = view(p);
    PatcherComponent &canvas = *x->canvas;
    canvas.ZoomTo(2.0);

    // Items: snapped, then truncated to canvas units.
    object_attr_setlong(&x->ob, S("snaptoobjects"), 1);
    t_jdrag *drag = jdrag_new();
    const std::string objectDrag = jdrag_tostring(drag);
    // At zoom 2 half a canvas unit is a whole pixel, so 101.5 and 150.5 survive the conversion to
    // integer pixels, as the next assertion confirms.
    const juce::Point<int> near = canvas
                                      .getLocalPoint(canvas.contentComponent.get(),
                                                     canvas.zoomController->canvasToContent({101.5, 150.5}).toFloat())
                                      .roundToInt();
    ASSERT_EQ(canvas.componentPositionToCanvas(&canvas, near.toFloat()), juce::Point<double>(101.5, 150.5));
    ASSERT_TRUE(canvas.isInterestedInDragSource(details_for(objectDrag.c_str(), near)));
    canvas.itemDropped(details_for(objectDrag.c_str(), near));
    // The count is two because the file drop above, in another patcher, went into the same record.
    EXPECT_EQ(g_drop.drops, 2);
    EXPECT_EQ(g_drop.x, 100) << "snapped to the box's left edge";
    EXPECT_EQ(g_drop.y, 150) << "truncated";
    EXPECT_EQ(canvas.verticalGuide, nullptr) << "no guide after the drop";
    EXPECT_EQ(canvas.horizontalGuide, nullptr);
}

// A window standing for the toolkit's drag image (found by its class's name).
struct FakeDragImageComponent final : public juce::Component {};

TEST_F(CanvasDrop, TheDragImageFollowsTheSnapAndTheDropLandsWhereItShowed) {
    object *p = patcher();
    box(p, "+ 1", 100, 100);
    patcherview *x = view(p);
    PatcherComponent &canvas = *x->canvas;
    object_attr_setlong(&x->ob, S("snaptoobjects"), 1);
    t_jdrag *drag = jdrag_new();
    const std::string objectDrag = jdrag_tostring(drag);
    const auto pixel = [&](double cx, double cy) {
        return canvas
            .getLocalPoint(canvas.contentComponent.get(), canvas.zoomController->canvasToContent({cx, cy}).toFloat())
            .roundToInt();
    };
    // The pointer 7 right of and 5 below the image's corner, which lies 2
    // units right of the box's left edge.
    const juce::Point<int> corner = pixel(102, 250), pointer = corner + juce::Point<int>(7, 5);
    FakeDragImageComponent image;
    image.setBounds(juce::Rectangle<int>(40, 30).withPosition(canvas.localPointToGlobal(corner)));
    image.addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks);
    // The mouse position and the details below describe the same pointer, one in screen and one in
    // canvas coordinates. They have to agree for the offset from the image's corner to come out as
    // 7, 5.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition(canvas.localPointToGlobal(pointer).toFloat());
    const auto details = details_for(objectDrag.c_str(), pointer);
    EXPECT_EQ(PatcherComponent::dragImageOffset(details), juce::Point<int>(7, 5));

    ASSERT_TRUE(canvas.isInterestedInDragSource(details));
    canvas.itemDragMove(details);
    EXPECT_EQ(image.getScreenPosition(), canvas.localPointToGlobal(pixel(100, 250))) << "moved onto the snap";
    EXPECT_NE(canvas.verticalGuide, nullptr);
    // The drop is given the same unsnapped details as the move. It must work out the corner and
    // the snap again and arrive at 100, 250, where the image was shown.
    canvas.itemDropped(details);
    EXPECT_EQ(g_drop.drops, 1);
    EXPECT_EQ(g_drop.x, 100);
    EXPECT_EQ(g_drop.y, 250);
    // The image object still exists after this and is only off the desktop, which is enough for it
    // not to be found any more.
    image.removeFromDesktop();
    EXPECT_EQ(PatcherComponent::dragImageOffset(details), juce::Point<int>()) << "no image, no offset";
}

// --- Tooltips ------------------------------------------------------------------------------------------

TEST_F(CanvasDrop, TooltipsComeOnlyInLockedViewsFromBoxesWithAHint) {
    object *p = patcher();
    t_jbox *hinted = box(p, "+ 1", 20, 20), *bare = box(p, "+ 2", 200, 20);
    object_attr_setsym(&hinted->b_ob, S("hint"), S("adds one"));
    patcherview *x = view(p);
    PatcherComponent &canvas = *x->canvas;
    const auto point_at = [&](t_jbox *b) {
        BoxComponent *c = component(x, b);
        // Only the position of the mouse source is set, in screen coordinates. The canvas is then
        // asked directly, so no tooltip window and no delay are involved.
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition(c->getScreenBounds().getCentre().toFloat());
    };
    point_at(hinted);
    EXPECT_EQ(canvas.getTooltip(), "") << "unlocked";
    EXPECT_EQ(canvas.getTooltipClientForHintObjectUnderMouse(), nullptr);
    object_attr_setchar(&x->ob, S("locked"), 1);
    EXPECT_EQ(canvas.getTooltipClientForHintObjectUnderMouse(), component(x, hinted));
    EXPECT_EQ(canvas.getTooltip(), "adds one");
    point_at(bare);
    EXPECT_EQ(canvas.getTooltip(), "") << "no hint";
    object_attr_setsym(&hinted->b_ob, S("hint"), S(""));
    point_at(hinted);
    EXPECT_EQ(canvas.getTooltip(), "") << "the empty hint";
}

// A client with its own delay that moves its tip 30 pixels right.
class HookedClient final : public juce::Component, public juce::TooltipClient, public TooltipHooks {
public:
    juce::String getTooltip() override { return "tip"; }
    // A delay of 0 leaves the choice to the tooltip window; another value, such as 250, is used in
    // place of the window's own.
    int getDelayBeforeTipAppears() override { return delay; }
    // The rectangle arrives with the placement already worked out and is changed in place, so a
    // client can shift it without computing it anew.
    void updateTooltipBounds(const juce::String &, juce::Point<int>, juce::Rectangle<int>,
                             juce::Rectangle<int> &bounds) override {
        bounds.translate(30, 0);
    }
    int delay = 0;
};

TEST_F(CanvasDrop, TheTooltipWindowTakesTheClientsDelayAndPlacement) {
    QorTooltipWindow window(700);
    HookedClient client;
    client.delay = 250;
    // Called for its effect and not for its text: asking a client for its tip also settles the
    // delay in use. That holds even when the text comes back empty because the process is not in
    // front.
    window.getTipFor(client);
    EXPECT_EQ(window.getDelayInUse(), 250);
    client.delay = 0;
    window.getTipFor(client);
    EXPECT_EQ(window.getDelayInUse(), 700) << "0: the window's own";

    // The toolkit gives tips only to the process in front.
    client.setBounds(100, 100, 50, 50);
    client.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    client.setVisible(true);
    client.toFront(true);
    // The wait is bounded, since the process may never come to the front. In that case the tip
    // stays empty and the test is skipped, after the client has left the desktop; the delay checks
    // above have already run by then.
    qor::test::gui_session::dispatch_until([] { return juce::Process::isForegroundProcess(); }, 1000);
    if (window.getTipFor(client) != "tip") {
        client.removeFromDesktop();
        GTEST_SKIP() << "the test process is not in front";
    }
    window.displayTip({200, 200}, "tip");
    // The expected place is the default look's own placement for the same text and point, moved 30
    // to the right by the client. Computing it here keeps the test independent of font and screen
    // size.
    const juce::Rectangle<int> placed = juce::LookAndFeel::getDefaultLookAndFeel().getTooltipBounds(
        "tip", {200, 200}, juce::Desktop::getInstance().getDisplays().getDisplayForPoint({200, 200})->userArea);
    EXPECT_EQ(window.getBounds(), placed.translated(30, 0));
    window.hideTip();
    client.removeFromDesktop();
}

}  // namespace
