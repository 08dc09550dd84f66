// Snapping of moved and sized boxes with its guides and readouts, and the
// canvas's adornments (scroll bars, drag-over badges, the inspector button,
// the palette target, the cord deleter). The gestures are driven the way the
// canvas drives them: start properties on the components, the moved boxes
// in the canvas's list, the model updated for each step, then the listener
// calls at the beginning, each step and the end. On an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/bubbles.h"
#include "atom_builders.h"
#include "clue_bar_standin.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/adornments.h"
#include "editor/canvas/hover.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/canvas/snapping_guides.h"
#include "editor/cords/cord_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "test_support.h"

namespace {

using namespace qor::editor;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::O;

// Targets of a drag-over badge: one without a drawing method, one whose
// method names no drawing.
struct plain_target {
    object ob;
};
void empty_drawing(plain_target *, symbol **name) { *name = gensym(""); }
qorclass *target_class(bool withMethod) {
    static qorclass *plain = [] {
        qorclass *k = class_new("snap.plain", nullptr, nullptr, sizeof(plain_target), nullptr, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    static qorclass *drawing = [] {
        qorclass *k = class_new("snap.nodrawing", nullptr, nullptr, sizeof(plain_target), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(empty_drawing), "drawdragoverfeedback", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return withMethod ? drawing : plain;
}

}  // namespace

// The copy of the canvas asks the pending layer for a box's background; no
// box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

class Snapping : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        preferences_setlong("layoutbubbles", 0);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        PatcherComponent::s_boxfadetime = 200;
    }
    void TearDown() override {
        preferences_setlong("layoutbubbles", 0);
        preferences_setlong("setscrollbarmode", 0);
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    // A shown view with grid and object snapping as given.
    patcherview *view(object *p, bool grid, bool objects) {
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        object_attr_setlong(v, S("gridsnap"), grid ? 1 : 0);
        object_attr_setlong(v, S("snaptoobjects"), objects ? 1 : 0);
        PatcherComponent *c = x->canvas;
        c->setBounds(0, 0, 500, 400);
        c->setTopLeftPosition(40, 40);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        onscreen.push_back(c);
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        qor::test::gui_session::dispatch_for(30);
        return x;
    }
    t_jbox *box(object *p, const char *text, double x, double y, double w = 60, double h = 22) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g %g %g", text, x, y, w, h));
    }
    static BoxComponent *component(patcherview *x, t_jbox *b) {
        return dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(&b->b_ob));
    }
    static t_rect rect(t_jbox *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return r;
    }
    static SizingPatcherComponentListener *sizing(patcherview *x) {
        for (const auto &l : x->canvas->ownListeners)
            if (auto *s = dynamic_cast<SizingPatcherComponentListener *>(l.get())) return s;
        return nullptr;
    }
    static void select(patcherview *x, std::vector<t_jbox *> boxes) {
        std::vector<atom> a;
        for (t_jbox *b : boxes) a.push_back(O(&b->b_ob));
        object_attr_setvalueof(&x->ob, S("selectedboxes"), static_cast<long>(a.size()), a.data());
    }

    // A move as the canvas runs it: the boxes' start rectangles recorded, the
    // first box under the mouse, each step the model moved from the start
    // and the listeners told; the end clears the gesture.
    struct gesture {
        patcherview *x;
        std::vector<t_jbox *> boxes;
        bool byMouse;
        bool sizing = false;

        symbol *which() const { return S(x->canvas->getPresentation() ? "presentation_rect" : "patching_rect"); }
        t_rect rect_of(t_jbox *b) const {
            t_rect r{};
            jbox_get_rect_for_sym(&b->b_ob, which(), &r);
            return r;
        }
        void begin() {
            PatcherComponent &c = *x->canvas;
            for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
                BoxComponent *bc = component(x, *it);
                const t_rect r = rect_of(*it);
                auto &props = bc->getProperties();
                props.set(PatcherComponent::PROP_START_X, r.x);
                props.set(PatcherComponent::PROP_START_Y, r.y);
                props.set(PatcherComponent::PROP_START_WIDTH, r.width);
                props.set(PatcherComponent::PROP_START_HEIGHT, r.height);
                c.movingBoxes.push_back(bc);
            }
            c.nearComponent = component(x, boxes.front());
            c.nearPart = HitBox;
            const bool mouse = byMouse;
            if (sizing)
                c.tellListeners([&](PatcherComponentListener *l) { l->sizeBoxBegin(&c, mouse); });
            else
                c.tellListeners([&](PatcherComponentListener *l) { l->moveBoxBegin(&c, mouse); });
        }
        // A move step by (dx, dy) from the start.
        void step(double dx, double dy) {
            PatcherComponent &c = *x->canvas;
            for (t_jbox *b : boxes) {
                auto &props = component(x, b)->getProperties();
                t_rect r = rect_of(b);
                r.x = static_cast<double>(props[PatcherComponent::PROP_START_X]) + dx;
                r.y = static_cast<double>(props[PatcherComponent::PROP_START_Y]) + dy;
                jbox_set_rect_for_sym(&b->b_ob, which(), &r);
            }
            c.tellListeners([&](PatcherComponentListener *l) { l->movedBox(&c); });
        }
        // A size step: the right edge by dw, the bottom by dh.
        void size(double dw, double dh) {
            PatcherComponent &c = *x->canvas;
            for (t_jbox *b : boxes) {
                auto &props = component(x, b)->getProperties();
                t_rect r = rect(b);
                r.width = static_cast<double>(props[PatcherComponent::PROP_START_WIDTH]) + dw;
                r.height = static_cast<double>(props[PatcherComponent::PROP_START_HEIGHT]) + dh;
                jbox_set_rect_for_sym(&b->b_ob, S("patching_rect"), &r);
            }
            c.tellListeners([&](PatcherComponentListener *l) { l->sizedBox(&c); });
        }
        void end() {
            PatcherComponent &c = *x->canvas;
            if (sizing)
                c.tellListeners([&](PatcherComponentListener *l) { l->sizeBoxEnd(&c); });
            else
                c.tellListeners([&](PatcherComponentListener *l) { l->moveBoxEnd(&c); });
            for (juce::Component *bc : c.movingBoxes)
                for (const char *p : {PatcherComponent::PROP_START_X, PatcherComponent::PROP_START_Y,
                                      PatcherComponent::PROP_START_WIDTH, PatcherComponent::PROP_START_HEIGHT})
                    bc->getProperties().remove(p);
            c.movingBoxes.clear();
        }
    };
    gesture move(patcherview *x, std::vector<t_jbox *> boxes, bool byMouse = true) {
        select(x, boxes);
        gesture g{x, boxes, byMouse};
        g.begin();
        return g;
    }
    gesture resize(patcherview *x, t_jbox *b, int mode) {
        select(x, {b});
        x->canvas->sizingMode = static_cast<SizingMode>(mode);
        gesture g{x, {b}, true, true};
        g.begin();
        return g;
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, others;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *Snapping::session_ = nullptr;

void expect_rect(const juce::Rectangle<double> &got, double x, double y, double w, double h, const char *what) {
    EXPECT_NEAR(got.getX(), x, 1e-6) << what;
    EXPECT_NEAR(got.getY(), y, 1e-6) << what;
    EXPECT_NEAR(got.getWidth(), w, 1e-6) << what;
    EXPECT_NEAR(got.getHeight(), h, 1e-6) << what;
}

// --- Snapping -------------------------------------------------------------------------------------------

TEST_F(Snapping, ALeftEdgeJustRightOfANeighbourKeepsExactlyTheBoxSnapMargin) {
    object *p = patcher();
    box(p, "+ 1", 100, 100);
    t_jbox *m = box(p, "+ 2", 300, 300);
    patcherview *x = view(p, false, true);
    // No edge or centre within 3; the left edge 1 unit right of the
    // neighbour's right edge (160).
    // Low enough to be the neighbour's neighbour (within 10 of it), high
    // enough that no top or bottom edge is within 3.
    gesture g = move(x, {m});
    g.step(161 - 300, 128 - 300);
    EXPECT_DOUBLE_EQ(rect(m).x, 162.0) << "a gap of the margin, 2";
    EXPECT_DOUBLE_EQ(rect(m).y, 128.0);
    g.end();

    // The margin follows the preference.
    const long margin = PatcherComponent::s_boxsnapmargin;
    PatcherComponent::s_boxsnapmargin = 5;
    gesture again = move(x, {m});
    again.step(161 - 162, 0);
    EXPECT_DOUBLE_EQ(rect(m).x, 165.0);
    again.end();
    PatcherComponent::s_boxsnapmargin = margin;
}

TEST_F(Snapping, AnExactLeftAlignmentShowsAGuideOverBothBoxesThatFadesOnRelease) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 100, 100);
    t_jbox *m = box(p, "+ 2", 300, 300, 80, 22);  // wider: the centres stay apart
    patcherview *x = view(p, false, true);
    SizingPatcherComponentListener *l = sizing(x);
    ASSERT_NE(l, nullptr);
    gesture g = move(x, {m});
    g.step(100 - 300, 160 - 300);
    EXPECT_DOUBLE_EQ(rect(m).x, 100.0);
    AlignmentGuideComponent *guide = l->getVerticalGuide();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->getParentComponent(), x->canvas->getToolsLayer());
    EXPECT_TRUE(guide->isVisible());
    // From the neighbour's top to the moved box's bottom, one unit wide.
    expect_rect(guide->getTargetBoundsCanvasRelative(), 100, 100, 1, 82, "guide");
    EXPECT_EQ(l->getHorizontalGuide(), nullptr);
    (void)a;

    auto &animator = juce::Desktop::getInstance().getAnimator();
    EXPECT_FALSE(animator.isAnimating());
    g.end();
    EXPECT_EQ(l->getVerticalGuide(), nullptr);
    EXPECT_TRUE(animator.isAnimating()) << "the guide fades out over the box fade time";
    EXPECT_FALSE(l->isTimerRunning());
}

TEST_F(Snapping, KeyMovesSnapNothingShowNoReadoutAndTheirGuidesLinger) {
    object *p = patcher();
    box(p, "+ 1", 100, 100);
    t_jbox *m = box(p, "+ 2", 300, 300, 80, 22);
    patcherview *x = view(p, true, true);
    object_attr_setvalueof(p, S("gridsize"), 2, std::vector<atom>{qor::test::F(15), qor::test::F(15)}.data());
    SizingPatcherComponentListener *l = sizing(x);
    qor::test::active_clue_bar clues;

    // One unit off the neighbour's left edge and off the grid: stays there.
    gesture g = move(x, {m}, false);
    g.step(101 - 300, 161 - 300);
    EXPECT_DOUBLE_EQ(rect(m).x, 101.0);
    EXPECT_DOUBLE_EQ(rect(m).y, 161.0);
    EXPECT_EQ(l->getVerticalGuide(), nullptr);
    g.end();

    // Exactly on the edge: a guide, left in place after the move.
    gesture exact = move(x, {m}, false);
    exact.step(-1, 0);
    ASSERT_NE(l->getVerticalGuide(), nullptr);
    exact.end();
    ASSERT_NE(l->getVerticalGuide(), nullptr) << "keyboard guides stay a while";
    EXPECT_TRUE(l->isTimerRunning());
    EXPECT_EQ(l->getTimerInterval(), 950);
    l->timerCallback();
    EXPECT_EQ(l->getVerticalGuide(), nullptr);
    EXPECT_FALSE(l->isTimerRunning());

    for (const std::string &heard : clues.heard())
        EXPECT_EQ(heard.rfind("writeinfo", 0), std::string::npos) << "no readout: " << heard;
}

TEST_F(Snapping, ACordTwoUnitsAsideIsSnappedVerticalWithAGuideInsetAtBothEnds) {
    object *p = patcher();
    t_jbox *source = box(p, "+ 1", 300, 40);
    t_jbox *dest = box(p, "+ 2", 200, 200);
    t_jpatchline *cord = jpatcher_doconnectobj(p, source, 0, dest, 0);
    ASSERT_NE(cord, nullptr);
    patcherview *x = view(p, false, true);
    SizingPatcherComponentListener *l = sizing(x);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_get_startpoint(cord, &sx, &sy);
    jpatchline_get_endpoint(cord, &ex, &ey);
    // Moved so that the outlet lies 2 units right of the inlet.
    gesture g = move(x, {source});
    g.step(ex - sx + 2, 0);
    double sx2 = 0, sy2 = 0, ex2 = 0, ey2 = 0;
    jpatchline_get_startpoint(cord, &sx2, &sy2);
    jpatchline_get_endpoint(cord, &ex2, &ey2);
    EXPECT_NEAR(sx2, ex2, 1e-9) << "the cord runs straight down";
    AlignmentGuideComponent *guide = l->getVerticalGuide();
    ASSERT_NE(guide, nullptr);
    expect_rect(guide->getTargetBoundsCanvasRelative(), ex2 + 4, sy2 + 4, 1, (ey2 - 4) - (sy2 + 4), "cord guide");
    g.end();
}

TEST_F(Snapping, CordsAreLinedUpInPatchingOnly) {
    object *p = patcher();
    t_jbox *source = box(p, "+ 1", 300, 40);
    t_jbox *dest = box(p, "+ 1", 200, 200);
    t_jpatchline *cord = jpatcher_doconnectobj(p, source, 0, dest, 1);
    ASSERT_NE(cord, nullptr);
    for (t_jbox *b : {source, dest}) {
        object_attr_setchar(&b->b_ob, S("presentation"), 1);
        t_rect r = rect(b);
        jbox_set_rect_for_sym(&b->b_ob, S("presentation_rect"), &r);
    }
    patcherview *x = view(p, false, true);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_get_startpoint(cord, &sx, &sy);
    jpatchline_get_endpoint(cord, &ex, &ey);
    // The outlet 2 units right of the far inlet; no edge or centre near.
    const double dx = ex - sx + 2;
    for (bool presentation : {true, false}) {
        object_attr_setchar(&x->ob, S("presentation"), presentation ? 1 : 0);
        ASSERT_EQ(x->canvas->getPresentation(), presentation);
        gesture g = move(x, {source});
        const t_rect start = g.rect_of(source);
        g.step(dx, 0);
        EXPECT_DOUBLE_EQ(g.rect_of(source).x, start.x + dx + (presentation ? 0 : -2)) << presentation;
        g.step(0, 0);
        g.end();
    }
}

TEST_F(Snapping, SizingByTheRightEdgeLinesAnInletUpWithItsCord) {
    object *p = patcher();
    t_jbox *source = box(p, "+ 1", 200, 40);
    t_jbox *dest = box(p, "+ 1", 120, 200, 60, 22);
    t_jpatchline *cord = jpatcher_doconnectobj(p, source, 0, dest, 1);
    ASSERT_NE(cord, nullptr);
    patcherview *x = view(p, false, true);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_get_startpoint(cord, &sx, &sy);
    jpatchline_get_endpoint(cord, &ex, &ey);
    // The last inlet follows the right edge one for one: 2 units past the outlet.
    gesture g = resize(x, dest, 3);
    g.size(sx - ex + 2, 0);
    double ex2 = 0, ey2 = 0;
    jpatchline_get_endpoint(cord, &ex2, &ey2);
    EXPECT_NEAR(ex2, sx, 1e-9) << "the cord runs straight down";
    EXPECT_DOUBLE_EQ(rect(dest).x, 120.0) << "the left edge stays";
    g.end();
}

TEST_F(Snapping, ObjectSnappingWinsOverTheGridOnItsAxisOnly) {
    object *p = patcher();
    box(p, "+ 1", 100, 100);
    t_jbox *m = box(p, "+ 2", 300, 300, 80, 22);
    patcherview *x = view(p, true, true);
    object_attr_setvalueof(p, S("gridsize"), 2, std::vector<atom>{qor::test::F(15), qor::test::F(15)}.data());
    gesture g = move(x, {m});
    g.step(102 - 300, 157 - 300);
    EXPECT_DOUBLE_EQ(rect(m).x, 100.0) << "onto the neighbour's left edge, not the grid's 105";
    EXPECT_DOUBLE_EQ(rect(m).y, 150.0) << "nothing across: the grid";
    g.end();

    // Grid only: both axes on the grid.
    object_attr_setlong(&x->ob, S("snaptoobjects"), 0);
    gesture grid = move(x, {m});
    grid.step(2, 7);
    EXPECT_DOUBLE_EQ(rect(m).x, 105.0);
    EXPECT_DOUBLE_EQ(rect(m).y, 150.0);
    grid.end();
}

TEST_F(Snapping, SnappedRectanglesAreWholeWithIntegerCoordinatesAndAGrowyBoxKeepsItsAspect) {
    object *p = patcher();
    box(p, "+ 1", 100.25, 100);
    t_jbox *m = box(p, "+ 2", 300, 300, 80, 22);
    patcherview *x = view(p, false, true);
    object_attr_setlong(p, S("integercoordinates"), 1);
    gesture g = move(x, {m});
    g.step(101 - 300, 160 - 300);
    EXPECT_DOUBLE_EQ(rect(m).x, std::round(100.25));
    g.end();

    // A "growy" box sized by its right edge onto a neighbour's right edge:
    // the height follows the width.
    object_attr_setlong(p, S("integercoordinates"), 0);
    t_jbox *grow = box(p, "+ 3", 100, 200, 40, 20);
    grow->b_growy = 1;
    grow->b_growboth = 0;
    gesture s = resize(x, grow, 3);
    s.size(158.25 - 140, 0);  // right edge 1.75 short of the neighbour's 160.25
    EXPECT_DOUBLE_EQ(rect(grow).width, 60.25);
    EXPECT_NEAR(rect(grow).height, 20 * 60.25 / 58.25, 1e-9);
    s.end();
}

// --- Readouts --------------------------------------------------------------------------------------------

TEST_F(Snapping, ReadoutsGoToTheClueBarWithTheirTitlesAndCarryDescriptionsAsData) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 100, 100), *b = box(p, "+ 2", 100, 300);
    // A box with a description of its own, one that reads like a format.
    object_addattr(&a->b_ob, attribute_new_sym("description", S("symbol"), 0, S("%s%n%d odd")));
    ASSERT_STREQ(object_attr_getsym(&a->b_ob, S("description"))->name, "%s%n%d odd");
    t_jbox *both = box(p, "+ 3", 300, 100, 40, 20);
    both->b_growboth = 1;
    t_jbox *wide = box(p, "+ 4", 300, 300, 40, 20);
    wide->b_growboth = 0;
    wide->b_growy = 0;
    patcherview *x = view(p, false, false);
    qor::test::active_clue_bar clues;
    SizingPatcherComponentListener *l = sizing(x);

    gesture several = move(x, {a, b});
    several.step(5, -7);
    EXPECT_EQ(clues.heard().back(), "writeinfo 0 Move Objects | Δx: 5 Δy: -7");
    several.end();
    EXPECT_EQ(clues.heard().back(), "clearinfo 0 1");

    gesture one = move(x, {a});
    one.step(3, 4);
    EXPECT_EQ(clues.heard().back(), "writeinfo 0 Move Object | %s%n%d odd Δx: 3 Δy: 4, x: 108 y: 97");
    one.end();

    struct sized {
        t_jbox *box;
        double dw, dh;
        const char *want;
    };
    const sized cases[] = {
        {both, 12, 6, "writeinfo 0 Size Object | +\nΔw: 12 Δh: 6, w: 52 h: 26"},
        {wide, 9.7, 0, "writeinfo 0 Size Object | + Δw: 9, w: 49 h: 20"},
    };
    for (const sized &c : cases) {
        gesture s = resize(x, c.box, 4);
        s.size(c.dw, c.dh);
        EXPECT_EQ(clues.heard().back(), std::string(c.want)) << c.want;
        s.end();
    }
    EXPECT_EQ(l->getLastReadout(), "+ Δw: 9, w: 49 h: 20");

    gesture two{x, {both, wide}, true, true};
    select(x, {both, wide});
    x->canvas->sizingMode = sizingBottomRight;
    two.begin();
    two.size(-2, 3);
    EXPECT_EQ(clues.heard().back(), "writeinfo 0 Size Objects | Δw: -2 Δh: 3");
    two.end();
}

TEST_F(Snapping, ReadoutsOfTheWindowRectangle) {
    object *p = patcher();
    patcherview *x = view(p, false, false);
    PatcherComponent &c = *x->canvas;
    qor::test::active_clue_bar clues;
    object_attr_setvalueof(p, S("openrect"), 4,
                           std::vector<atom>{qor::test::F(0), qor::test::F(0), qor::test::F(420), qor::test::F(310)}
                               .data());
    object_attr_setfloat(p, S("devicewidth"), 250);
    c.openRectAtPress = {0, 0, 400, 300};
    struct edge {
        bool width, height, device;
        const char *want;
    };
    const edge cases[] = {
        {true, true, false, "Δw: 20 Δh: 10, w: 420 h: 310"},
        {true, false, false, "Δw: 20, w: 420 h: 310"},
        {true, false, true, "Δw: -150, w: 250"},
        {false, true, false, "Δh: 10, w: 420 h: 310"},
    };
    for (const edge &e : cases) {
        c.sizingOpenRectWidth = e.width;
        c.sizingOpenRectHeight = e.height;
        c.sizingDeviceWidth = e.device;
        c.tellListeners([&](PatcherComponentListener *l) { l->sizeOpenRectBegin(&c); });
        c.tellListeners([&](PatcherComponentListener *l) { l->sizedOpenRect(&c); });
        EXPECT_EQ(clues.heard().back(), std::string("writeinfo 0 Initial Window Size | ") + e.want);
        c.tellListeners([&](PatcherComponentListener *l) { l->sizeOpenRectEnd(&c); });
        EXPECT_EQ(clues.heard().back(), "clearinfo 0 1");
    }
}

TEST_F(Snapping, WithLayoutBubblesTheReadoutShowsInABubbleBesideTheBoxes) {
    preferences_setlong("layoutbubbles", 1);
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 100, 100);
    patcherview *x = view(p, false, false);
    qor::test::active_clue_bar clues;
    SizingPatcherComponentListener *l = sizing(x);
    gesture g = move(x, {a});
    ASSERT_NE(l->getBubble(), nullptr);
    g.step(10, 20);
    qor::app::MyBubbleMessageComponent *bubble = l->getBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->getText(), juce::String::fromUTF8("+ Δx: 10 Δy: 20, x: 110 y: 120"));
    EXPECT_TRUE(bubble->isOnDesktop());
    g.end();
    EXPECT_EQ(l->getBubble(), nullptr);
    for (const std::string &heard : clues.heard())
        EXPECT_EQ(heard.rfind("writeinfo", 0), std::string::npos) << heard;
}

TEST(SnappingText, LongReadoutsAreCutOnAWholeCharacter) {
    const std::string ascii(600, 'a');
    EXPECT_EQ(limit_readout(ascii).size(), 511u);
    std::string wide(509, 'a');
    wide += "ΔΔ";  // two bytes each: the second would be cut
    EXPECT_EQ(limit_readout(wide), std::string(509, 'a') + "Δ");
    EXPECT_EQ(limit_readout("short"), "short");
    const long flags[] = {3, 2, 6, 4, 12, 8, 9, 1};
    for (int mode = 0; mode < 8; ++mode) EXPECT_EQ(snap_flags_for_sizing_mode(mode), flags[mode]) << mode;
    EXPECT_EQ(snap_flags_for_sizing_mode(9), 0);
}

// --- Adornments ------------------------------------------------------------------------------------------

TEST_F(Snapping, ScrollBarsFadeAfter700MsAt11PixelsOrStayAt15) {
    PatcherLookAndFeel &laf = PatcherLookAndFeel::getInstance();
    struct mode {
        long preference;
        int fade, width;
    };
    // 2 follows the desktop, which here always shows the bars.
    for (const mode &m : {mode{0, 700, 11}, mode{1, 0, 15}, mode{2, 0, 15}}) {
        preferences_setlong("setscrollbarmode", m.preference);
        EXPECT_EQ(laf.getScrollbarFadeOutTime(), m.fade) << m.preference;
        EXPECT_EQ(laf.getDefaultScrollbarWidth(), m.width) << m.preference;
    }

    object *p = patcher();
    box(p, "+ 1", 1500, 1500);  // room to scroll
    preferences_setlong("setscrollbarmode", 0);
    patcherview *x = view(p, false, false);
    PatcherViewport &vp = *x->canvas->viewport;
    ASSERT_NE(vp.getScrollbarFader(), nullptr);
    vp.getScrollbarFader()->wake();
    EXPECT_EQ(vp.getScrollBarThickness(), 11);
    juce::ScrollBar &bar = vp.getVerticalScrollBar();
    EXPECT_TRUE(static_cast<bool>(bar.getProperties()[qor::app::QorLookAndFeel::scrollbarFadesProperty]));
    EXPECT_FLOAT_EQ(bar.getAlpha(), 1.0f);
    vp.getScrollbarFader()->fadeNow();
    auto &animator = juce::Desktop::getInstance().getAnimator();
    EXPECT_TRUE(animator.isAnimating(&bar) || bar.getAlpha() == 0.0f);
    animator.cancelAllAnimations(true);
    EXPECT_FLOAT_EQ(bar.getAlpha(), 0.0f);
    // A scroll brings them back.
    vp.setViewPosition(0, 40);
    EXPECT_FLOAT_EQ(bar.getAlpha(), 1.0f);

    preferences_setlong("setscrollbarmode", 1);
    vp.getScrollbarFader()->wake();
    EXPECT_EQ(vp.getScrollBarThickness(), 15);
    EXPECT_FALSE(static_cast<bool>(bar.getProperties()[qor::app::QorLookAndFeel::scrollbarFadesProperty]));
    vp.getScrollbarFader()->fadeNow();
    EXPECT_FALSE(animator.isAnimating(&bar));
    EXPECT_FLOAT_EQ(bar.getAlpha(), 1.0f);
}

TEST_F(Snapping, ATargetWithoutAFeedbackDrawingShowsNoBadge) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 100, 100);
    patcherview *x = view(p, false, false);
    BoxComponent *bc = component(x, a);
    for (bool withMethod : {false, true}) {
        object *target = static_cast<object *>(object_alloc(target_class(withMethod)));
        others.push_back(target);
        auto badge = std::make_unique<DragoverFeedbackBadgeComponent>(bc, target, 16.0f);
        x->canvas->getPatchingToolsLayer()->addAndMakeVisible(badge.get());
        badge->updateComponentBounds();
        // In the box's top-right corner.
        const juce::Rectangle<double> r = bc->getTargetBoundsCanvasRelative();
        expect_rect(badge->getTargetBoundsCanvasRelative(), r.getRight() - 16, r.getY(), 16, 16, "badge");
        const juce::Image shot = badge->createComponentSnapshot(badge->getLocalBounds());
        EXPECT_FALSE(badge->hasIcon());
        bool blank = true;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int xx = 0; xx < shot.getWidth(); ++xx) blank = blank && shot.getPixelAt(xx, y).getAlpha() == 0;
        EXPECT_TRUE(blank) << "not even the ring, with method " << withMethod;
    }
}

TEST_F(Snapping, TheInspectorButtonIs18PixelsBesideTheBoxAndOutlivesItsBoxComponent) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 100, 100, 60, 22);
    patcherview *x = view(p, false, false);
    x->canvas->ZoomTo(2.0);
    BoxComponent *bc = component(x, a);
    auto *button = new InspectorButtonComponent(bc);
    x->canvas->inspectorButton = button;
    x->canvas->inspectorButtonOwner = bc;
    x->canvas->getToolsLayer()->addAndMakeVisible(button);
    button->updateComponentBounds();
    const juce::Rectangle<double> r = button->getTargetBoundsCanvasRelative();
    EXPECT_DOUBLE_EQ(r.getWidth(), 9.0);
    EXPECT_DOUBLE_EQ(r.getHeight(), 9.0);
    EXPECT_DOUBLE_EQ(r.getCentreX(), 100 - 2.7);
    EXPECT_DOUBLE_EQ(r.getCentreY(), 100 + 11);
    EXPECT_FLOAT_EQ(button->getBoundsFractional().getWidth(), 18.0f) << "18 pixels at any zoom";

    // Pressing it opens the circular menu, which takes the button away.
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {9, 9}, juce::ModifierKeys(), 0, 0, 0,
                             0, 0, button, button, juce::Time::getCurrentTime(), {9, 9}, juce::Time::getCurrentTime(),
                             1, false);
    juce::Component::SafePointer<juce::Component> alive(button);
    button->mouseDown(e);
    EXPECT_EQ(alive.getComponent(), nullptr);
    EXPECT_EQ(x->canvas->inspectorButton, nullptr);

    // A button whose box component goes stays, empty.
    auto kept = std::make_unique<InspectorButtonComponent>(bc);
    PatcherComponent::s_boxfadetime = 0;
    object_free(&a->b_ob);
    EXPECT_EQ(kept->getBox(), nullptr);
    EXPECT_TRUE(kept->getTargetBoundsCanvasRelative().isEmpty());
}

TEST(PaletteTarget, PulsesBetweenAboutAFifthAndFourFifths) {
    qor::test::shared_gui_session();
    juce::Component owner, content;
    ZoomController zoom(&owner, &content);
    PaletteTargetComponent target(zoom, 20, 30, 40, 0.2, 0.1);
    expect_rect(target.getTargetBoundsCanvasRelative(), 30, 40, 20, 20, "target");
    double low = 1, high = 0;
    for (int i = 0; i < 40; ++i) {
        target.timerCallback();
        low = std::min(low, target.getAlpha());
        high = std::max(high, target.getAlpha());
    }
    EXPECT_NEAR(low, 0.2, 1e-9);
    EXPECT_NEAR(high, 0.8, 1e-9);
}

// --- The cord deleter -------------------------------------------------------------------------------------

class CordDeleter : public Snapping {
protected:
    // A locked view with locked editing and two cords; the button shown over
    // the first cord.
    void SetUp() override {
        Snapping::SetUp();
        if (IsSkipped()) return;
        p = patcher();
        jpatcher_set_locked(p, 1);
        object_attr_setchar(p, S("lockededit"), 1);
        a = box(p, "+ 1", 20, 20);
        b = box(p, "+ 2", 20, 200);
        cord = jpatcher_doconnectobj(p, a, 0, b, 0);
        other = jpatcher_doconnectobj(p, a, 0, b, 1);
        ASSERT_TRUE(cord && other);
        x = view(p, false, false);
        PatcherComponent &c = *x->canvas;
        auto *pc = dynamic_cast<PatchlineComponent *>(c.cordComponentFromCord(&cord->ob));
        ASSERT_NE(pc, nullptr);
        auto *d = new PatchlineDeleterComponent(&c, pc, 30, 100);
        c.cordDeleter = d;
        c.getToolsLayer()->addAndMakeVisible(d);
        d->updateComponentBounds();
        deleter = d;
    }
    juce::MouseEvent on_button() const {
        juce::Component *d = deleter.getComponent();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {8, 8},
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0, 0, 0, 0, 0, d, d,
                                juce::Time::getCurrentTime(), {8, 8}, juce::Time::getCurrentTime(), 1, false);
    }
    object *p = nullptr;
    t_jbox *a = nullptr, *b = nullptr;
    t_jpatchline *cord = nullptr, *other = nullptr;
    patcherview *x = nullptr;
    juce::Component::SafePointer<juce::Component> deleter;
};

TEST_F(CordDeleter, ReleasingOnItDeletesExactlyItsCordAsOneUndoStep) {
    PatcherComponent &c = *x->canvas;
    object *controller = jpatcher_get_controller(p);
    ASSERT_NE(controller, nullptr);
    deleter->mouseDown(on_button());
    deleter->mouseUp(on_button());
    EXPECT_EQ(deleter.getComponent(), nullptr) << "the button goes";
    EXPECT_EQ(jpatcher_getpatchline(p, a, 0, b, 0), nullptr);
    EXPECT_NE(c.cordComponentFromCord(&other->ob), nullptr);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller), "Delete Patch Cord");
    ASSERT_EQ(jpatchercontroller_undo(controller), 0);
    EXPECT_NE(jpatcher_getpatchline(p, a, 0, b, 0), nullptr) << "undo brings the cord back";
    EXPECT_NE(jpatcher_getpatchline(p, a, 0, b, 1), nullptr);
}

TEST_F(CordDeleter, LeavingItFirstKeepsTheCord) {
    deleter->mouseExit(on_button());
    EXPECT_EQ(deleter.getComponent(), nullptr);
    EXPECT_EQ(jpatcher_getpatchline(p, a, 0, b, 0), cord);
}

TEST_F(CordDeleter, ACordFreedWhileTheButtonShowsIsNotTouchedAgain) {
    object *controller = jpatcher_get_controller(p);
    const std::string before = jpatchercontroller_topundoname(controller);
    deleter->mouseDown(on_button());
    object_free(&cord->ob);
    // Another cord made now may take the freed one's memory.
    t_jpatchline *fresh = jpatcher_doconnectobj(p, a, 0, b, 0);
    ASSERT_NE(fresh, nullptr);
    deleter->mouseUp(on_button());
    EXPECT_EQ(deleter.getComponent(), nullptr);
    EXPECT_EQ(jpatcher_getpatchline(p, a, 0, b, 0), fresh) << "the new cord stays";
    EXPECT_EQ(jpatcher_getpatchline(p, a, 0, b, 1), other);
    EXPECT_EQ(jpatchercontroller_topundoname(controller), before) << "no undo step";
}

}  // namespace
