// The badge of outlet calls held back beside an outlet and the overlay of a
// box's parameter connection, on a canvas of the test's own copy on an Xvfb
// of the test's own, driven by mouse events given to the canvas's peer:
// where the badge goes and when it is made, repainted or removed, a click
// beside and on its close circle; the overlay's connector for a target
// below and over its source, no overlay without a connection, the overlay
// outliving its source box, Alt over a box showing it. Pictures are kept in
// the build folder's artefacts/box_badges.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_badges.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_jbox.h"
#include "theme_colour.h"

// Drives a real canvas inside a desktop window and checks the two things a box can put on the
// canvas's tools layer, the badge and the parameter connection overlay. A test gets a fresh
// patcher and view from SetUp, adds bb.three boxes and provokes a change through a message, a call
// on the box component or a mouse event sent through the peer. The result is read back through the
// box component, which is looked up anew for each query. An overlay also needs the patcher's
// knobwire set beforehand. TearDown frees the view, the patcher and the wire in that order.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// Initialised for its side effect: the variable is in the environment before main starts the
// tests, and the last argument replaces a value that is already there.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

using namespace qor::editor;
using qor::kernel::as_method;
using qor::test::O;
using qor::test::gui_session;

symbol *S(const char *s) { return gensym(s); }

// An object with one inlet and three outlets.
struct three_object {
    // The header has to stay the first member, because the struct is cast to and from a plain
    // object pointer.
    object ob;
};
void *three_new(symbol *, long, atom *);
void three_anything(three_object *, symbol *, long, atom *) {}
// The function-local static registers the class once, on the first call. SetUpTestSuite makes that
// call, so the name bb.three is known before a test puts it into a box.
qorclass *three_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bb.three", as_method(three_new), nullptr, sizeof(three_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(k, as_method(three_anything), "anything", ARG_ATOMS, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *three_new(symbol *, long, atom *) {
    auto *x = static_cast<three_object *>(object_alloc(three_class()));
    // All three outlets are untyped, so the order in which they are made makes no difference to
    // the tests.
    for (int i = 0; i < 3; ++i) outlet_new(x, nullptr);
    return x;
}

// The patcher's parameter-connection object: it names a target and label
// for the boxes the test says.
struct wire_standin {
    // The wire owns none of these pointers: its class has no free function, so freeing a wire
    // leaves both boxes alone.
    object ob;
    object *source, *target;
    symbol *label;
};
void wire_boxconnectinfo(wire_standin *x, object *box, object **target, symbol **label) {
    // For another box the two results stay as the caller set them, which is how a box without a
    // connection is told apart. NoOverlayWithoutAConnection relies on this when it asks about the
    // target's end.
    if (box != x->source) return;
    *target = x->target;
    *label = x->label;
}
wire_standin *wire_new(object *source, object *target, symbol *label) {
    static qorclass *c = [] {
        // Without a constructor the class cannot be made by name with arguments; instances come
        // from the object_alloc call below, which is why the fields are filled in by hand.
        qorclass *k = class_new("bb.knobwire", nullptr, nullptr, sizeof(wire_standin), nullptr, 0);
        class_addmethod(k, as_method(wire_boxconnectinfo), "boxconnectinfo", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<wire_standin *>(object_alloc(c));
    x->source = source;
    x->target = target;
    x->label = label;
    return x;
}

class BoxBadges : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        // The view class has to be registered from this binary before SetUp asks for a patcherview
        // by name.
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        three_class();
        qor::test::define_colour("patchline_badge_monitor", juce::Colour(200, 60, 60));
        qor::test::define_colour("patcher_circle_fill", juce::Colour(60, 120, 230));
    }
    // A skip or a failed assertion here still leads to TearDown, so the members start as null and
    // are tested there before they are freed.
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        p_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p_, 0);
        atom args[2] = {O(p_), qor::test::S("")};
        x_ = static_cast<patcherview *>(object_new_typed(S("nobox"), S("patcherview"), 2, args));
        ASSERT_NE(x_, nullptr);
        PatcherComponent *c = x_->canvas;
        c->setBounds(0, 0, 500, 400);
        // Keeps the size of 500 by 400 and moves the canvas off the screen's origin, so that
        // canvas and screen coordinates differ by 60 and a missing conversion would show.
        c->setTopLeftPosition(60, 60);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        // The window appears asynchronously, so messages are pumped until it shows; the mouse
        // events of the tests go to its peer.
        ASSERT_TRUE(gui_session::dispatch_until([c] { return c->isShowing(); }));
    }
    void TearDown() override {
        // Running fades hold on to components that are about to be deleted. The false leaves them
        // where they are instead of jumping to their end state.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        if (x_) {
            x_->canvas->removeFromDesktop();
            object_free(&x_->ob);
        }
        // The patcher goes before the wire because its knobwire attribute may still refer to it.
        if (p_) object_free(p_);
        if (wire_) object_free(&wire_->ob);
        x_ = nullptr;
        p_ = nullptr;
        wire_ = nullptr;
    }
    // The debugger holds back count calls at the box's outlet n.
    static void pending(t_jbox *b, long n, long count) {
        // object_method takes its arguments untyped, so the count is widened to the size of a
        // pointer before it is passed.
        object_method(&b->b_ob, S("pending"), jbox_getoutlet(b, n), reinterpret_cast<void *>(static_cast<intptr_t>(count)));
    }
    t_jbox *box(double x, double y) { return qor::test::make_newobj(p_, "bb.three", x, y); }
    // Gives null for a box the canvas does not know, since the cast of a null pointer is null.
    // Tests call this again after a change instead of keeping the pointer.
    BoxComponent *component(t_jbox *b) const {
        return dynamic_cast<BoxComponent *>(x_->canvas->boxComponentFromBox(&b->b_ob));
    }
    // Null means either no badge or no box component at all. A test that expects the badge to be
    // gone checks the component separately where the difference matters.
    PendingOutletCallsComponent *badge(t_jbox *b) const {
        BoxComponent *c = component(b);
        return c ? dynamic_cast<PendingOutletCallsComponent *>(c->getPendingOutletCallsBadge()) : nullptr;
    }
    ParamConnectionComponent *overlay(t_jbox *b) const {
        BoxComponent *c = component(b);
        return c ? dynamic_cast<ParamConnectionComponent *>(c->getParamConnection()) : nullptr;
    }
    // wire_ has room for one wire. A caller that connects a second time frees the former one
    // first, as the connector test does at the end of each row.
    void connect_wire(t_jbox *from, t_jbox *to, const char *label) {
        wire_ = wire_new(&from->b_ob, &to->b_ob, S(label));
        object_attr_setobj(p_, S("knobwire"), &wire_->ob);
    }
    juce::ComponentPeer *peer() const { return x_->canvas->getPeer(); }
    // A point of a component in the canvas's peer.
    juce::Point<float> in_peer(juce::Component &c, juce::Point<float> at) const {
        // Goes by way of screen coordinates, so a point in a nested component comes out right
        // wherever the canvas and the component lie.
        return peer()->globalToLocal(c.localPointToGlobal(at));
    }
    void pointer(juce::Point<float> where, juce::ModifierKeys mods) {
        peer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis(), {}, 0);
    }
    // The first move lets the component under the pointer see it arrive before the press. The last
    // one goes to a point outside the canvas, so no hover or press is carried into the next click.
    void click(juce::Point<float> where) {
        pointer(where, {});
        pointer(where, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        pointer(where, {});
        pointer({-100, -100}, {});
    }
    static juce::Rectangle<double> rect_of(t_jbox *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return {r.x, r.y, r.width, r.height};
    }
    void keep(const std::string &name) {
        // The snapshot is drawn from the component tree, not read off the screen. The picture is
        // for looking at; no test compares it.
        juce::Image image = x_->canvas->createComponentSnapshot(x_->canvas->getLocalBounds());
        qor::test::keep_png(image, "box_badges", name);
    }

    static qor::test::gui_session *session_;
    object *p_ = nullptr;
    patcherview *x_ = nullptr;
    wire_standin *wire_ = nullptr;
};
qor::test::gui_session *BoxBadges::session_ = nullptr;

// --- The pending outlet calls badge ---------------------------------------------------------------

TEST_F(BoxBadges, BadgeSitsAtTheBottomRightOfTheFirstOutletWithCalls) {
    t_jbox *b = box(100, 80);
    ASSERT_NE(component(b), nullptr);
    EXPECT_EQ(badge(b), nullptr);
    pending(b, 2, 3);
    PendingOutletCallsComponent *first = badge(b);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getOutletIndex(), 2) << "outlets 0 and 1 hold nothing";
    EXPECT_EQ(first->getParentComponent(), x_->canvas->getToolsLayer());
    t_rect io{};
    // The last argument picks outlets (1) or inlets (0). The rectangle is relative to the box, so
    // the badge's corner is expected at the box's origin plus the outlet's far edge: for the box
    // at x 100 that is 100 + io.x + io.width.
    jbox_ioplacement(b, nullptr, 2, &io, nullptr, 1);
    const juce::Rectangle<double> r = rect_of(b), placed = first->getBoundsCanvasRelative();
    EXPECT_NEAR(placed.getX(), r.getX() + io.x + io.width, 0.5);
    EXPECT_NEAR(placed.getY(), r.getY() + io.y + io.height, 0.5);
    EXPECT_EQ(static_cast<int>(placed.getHeight()), first->getBadgeHeight());
    gui_session::dispatch_for(50);
    keep("badge_outlet2.png");

    // A second notice repaints the same badge; an earlier outlet with calls
    // does not move it.
    const long painted = first->paints();
    pending(b, 2, 7);
    EXPECT_EQ(badge(b), first);
    // A repaint is only requested by the notice and happens later in the message loop, hence the
    // wait for a higher count.
    EXPECT_TRUE(gui_session::dispatch_until([&] { return first->paints() > painted; }));

    // Moving the box moves its badge.
    t_rect moved{200, 150, r.getWidth(), r.getHeight()};
    // The size is kept, so the outlet's rectangle read earlier still holds relative to the new
    // origin.
    jbox_set_patching_rect(b, &moved);
    gui_session::dispatch_for(20);
    EXPECT_NEAR(first->getBoundsCanvasRelative().getX(), 200 + io.x + io.width, 0.5);

    pending(b, 2, 0);
    EXPECT_EQ(badge(b), nullptr) << "no outlet has calls";
}

TEST_F(BoxBadges, AClickOnTheCloseCircleRemovesTheBadgeElsewhereItStays) {
    t_jbox *b = box(100, 80);
    pending(b, 0, 2);
    PendingOutletCallsComponent *c = badge(b);
    ASSERT_NE(c, nullptr);
    gui_session::dispatch_for(30);
    ASSERT_TRUE(c->isShowing());
    // Beside the circle, on the count.
    click(in_peer(*c, {static_cast<float>(c->getWidth() - 4), c->getHeight() / 2.0f}));
    EXPECT_EQ(badge(b), c);
    // The press was released again, so no pressed state may be left over from the click beside the
    // circle.
    EXPECT_FALSE(c->isPressed());
    // On the circle.
    click(in_peer(*c, c->closeCircle().getCentre()));
    // From here on the badge is asked for through the box; the earlier pointer may no longer be
    // used.
    EXPECT_EQ(badge(b), nullptr);
    ASSERT_NE(component(b), nullptr) << "the box stays";
}

// --- The parameter connection overlay --------------------------------------------------------------

TEST_F(BoxBadges, NoOverlayWithoutAConnection) {
    t_jbox *a = box(60, 200), *t = box(260, 60);
    component(a)->visualizeParamConnect(true);
    EXPECT_EQ(overlay(a), nullptr) << "the patcher has no connection object";
    connect_wire(t, a, "gain");  // names a target for the other box only
    // The overlay is asked for again because the patcher now has a connection object, which
    // answers for t and leaves a without a target.
    component(a)->visualizeParamConnect(true);
    EXPECT_EQ(overlay(a), nullptr);
}

TEST_F(BoxBadges, ConnectorRunsDownToATargetBelowAndOverOneThatOverlaps) {
    struct row {
        const char *name;
        juce::Point<double> source, target;
        bool above;  // the connector runs 25 units above both
    };
    for (const row &r : {row{"below", {60, 60}, {200, 260}, false}, row{"overlapping", {100, 200}, {130, 205}, true}}) {
        SCOPED_TRACE(r.name);
        t_jbox *a = box(r.source.x, r.source.y), *t = box(r.target.x, r.target.y);
        connect_wire(a, t, "cutoff");
        component(a)->visualizeParamConnect(true);
        ParamConnectionComponent *o = overlay(a);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->getTarget(), &t->b_ob);
        EXPECT_EQ(o->getParentComponent(), x_->canvas->getToolsLayer());
        const juce::Rectangle<double> src = component(a)->getTargetBoundsCanvasRelative(),
                                      T = component(t)->getTargetBoundsCanvasRelative(),
                                      placed = o->getBoundsCanvasRelative();
        const double labelHeight = o->getLabelPath().getBounds().getHeight() + 3;
        // The top is the higher of the source and the label standing over the target. For "below"
        // the source wins: its box at y 60 has a margin of 7, so top is 53 and the overlay starts
        // at 51.5. For "overlapping" the connector adds another 25 above.
        const double top = std::min(src.getY(), T.getY() - labelHeight);
        EXPECT_NEAR(placed.getY(), (r.above ? top - 25 : top) - 1.5, 1.0);
        EXPECT_NEAR(placed.getX(), std::min(src.getX(), T.getX()) - 1.5, 1.0);
        EXPECT_NEAR(placed.getBottom(), std::max(src.getBottom(), T.getBottom()) + 1.5, 1.0);
        gui_session::dispatch_for(40);
        keep(std::string("overlay_") + r.name + ".png");
        // The overlay is taken down before its source box is freed; otherwise the canvas would
        // keep it, as the next test shows, and it would reach into the next row.
        component(a)->visualizeParamConnect(false);
        EXPECT_EQ(overlay(a), nullptr);
        object_free(&wire_->ob);
        wire_ = nullptr;
        object_attr_setobj(p_, S("knobwire"), nullptr);
        object_free(&a->b_ob);
        object_free(&t->b_ob);
        EXPECT_EQ(x_->canvas->boxComponentFromBox(&a->b_ob), nullptr);
        gui_session::dispatch_for(20);
    }
}

TEST_F(BoxBadges, OverlayOutlivesItsSourceBoxFadedAndWithoutConnector) {
    t_jbox *a = box(60, 60), *t = box(220, 240);
    connect_wire(a, t, "cutoff");
    component(a)->visualizeParamConnect(true);
    ParamConnectionComponent *o = overlay(a);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->currentAlpha(), 0.8f);
    object_free(&a->b_ob);
    // The same component changes owner when the source's box component goes, so o stays valid and
    // the checks below can go on using it.
    ASSERT_EQ(x_->canvas->strayParamConnection.get(), o) << "the canvas keeps it";
    EXPECT_EQ(o->getSourceBox(), nullptr);
    EXPECT_EQ(o->getLabel(), S("cutoff"));
    EXPECT_EQ(o->getTarget(), &t->b_ob);
    EXPECT_FLOAT_EQ(o->currentAlpha(), 0.68f);
    const juce::Rectangle<double> T = component(t)->getTargetBoundsCanvasRelative();
    const double labelHeight = o->getLabelPath().getBounds().getHeight() + 3;
    // The source at y 60 no longer counts for the bounds. The target's component starts at 240 - 7
    // = 233, and the overlay begins one label height and 1.5 above that.
    EXPECT_NEAR(o->getBoundsCanvasRelative().getY(), T.getY() - labelHeight - 1.5, 1.0) << "label and target only";
    gui_session::dispatch_for(40);
    keep("overlay_orphan.png");
    // The source's component no longer exists, so the overlay is dismissed through the target's.
    component(t)->visualizeParamConnect(false);
    EXPECT_EQ(x_->canvas->strayParamConnection, nullptr);
}

TEST_F(BoxBadges, AltOverABoxShowsTheOverlayAndLeavingHidesIt) {
    t_jbox *a = box(60, 60), *t = box(260, 220);
    connect_wire(a, t, "gain");
    gui_session::dispatch_for(30);
    BoxComponent *c = component(a);
    const juce::Point<float> over = in_peer(*c, c->getLocalBounds().getCentre().toFloat());
    // The key modifiers of a move are the keyboard's, as the toolkit keeps them.
    auto move = [&](juce::Point<float> where, bool alt) {
        juce::ModifierKeys::currentModifiers = alt ? juce::ModifierKeys(juce::ModifierKeys::altModifier) : juce::ModifierKeys();
        pointer(where, {});
    };
    move(over, false);
    EXPECT_EQ(overlay(a), nullptr);
    // Shifted by a pixel so that the peer sees a real movement and not a repeat of the last
    // position.
    move(over + juce::Point<float>(1, 0), true);
    EXPECT_NE(overlay(a), nullptr);
    move(over + juce::Point<float>(2, 0), false);
    EXPECT_EQ(overlay(a), nullptr) << "without Alt";
    move(over, true);
    ASSERT_NE(overlay(a), nullptr);
    // A point on the empty canvas near its lower right corner. Alt stays down, so leaving the box
    // is the one thing that can hide the overlay here.
    move(in_peer(*x_->canvas, {480, 380}), true);
    EXPECT_EQ(overlay(a), nullptr) << "leaving the box";
    // The modifiers are global to the toolkit; left set, Alt would still be down in the tests that
    // follow.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

}  // namespace
