// Boxes that show a patcher view inside them, on the canvas: the holder
// component a bpatcher gets, its frame by lock, visibility and border, which
// clicks reach the contained view, and the contents drag and zoom that the
// box's contained views follow. Views of the test's own copy, painted into
// images, on an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "atom_builders.h"
#include "editor/boxes/view_holder_box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_containedviews.h"
#include "test_support.h"

// The copy of the canvas asks the pending layer for a box's background.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// Locking works in the editor.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

using namespace qor::editor;
using qor::test::O;

symbol *S(const char *s) { return gensym(s); }

// An embedded bpatcher at (40, 40, 200, 120) whose content has one box at
// (10, 10, 60, 22) and nothing else.
const char *const kBpatcher = R"({"qorclass": "bpatcher", "embed": 1, "patching_rect": [40, 40, 200, 120],
    "patcher": {"rect": [0, 0, 400, 300], "boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "t b", "patching_rect": [10, 10, 60, 22]}}],
        "lines": []}})";

class ViewHolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        (void)kEditorTarget;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
    }
    object *patcher() {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p) {
        atom a[2] = {O(p), qor::test::S("")};
        auto *v = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        x->canvas->setBounds(0, 0, 400, 300);
        return x;
    }
    static ViewHolderBoxComponent *holder(patcherview *x, t_jbox *b) {
        return dynamic_cast<ViewHolderBoxComponent *>(x->canvas->boxComponentFromBox(&b->b_ob));
    }
    static juce::Image paint(juce::Component *c) {
        juce::Image image(juce::Image::ARGB, std::max(1, c->getWidth()), std::max(1, c->getHeight()), true);
        juce::Graphics g(image);
        c->paintEntireComponent(g, true);
        return image;
    }
    static void lock(patcherview *x, bool on) { object_attr_setchar(&x->ob, S("locked"), on ? 1 : 0); }
    // A bpatcher of kBpatcher in a view of a new patcher, and its holder
    // (none when something was not made).
    struct shown_bpatcher {
        object *patcher;
        patcherview *view;
        t_jbox *box;
        ViewHolderBoxComponent *holder;
    };
    shown_bpatcher show_bpatcher() {
        shown_bpatcher s{patcher(), nullptr, nullptr, nullptr};
        s.view = view(s.patcher);
        s.box = qor::test::make_box_from_json(s.patcher, "bpatcher", kBpatcher);
        if (s.view && s.box) s.holder = holder(s.view, s.box);
        return s;
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers;
};
qor::test::gui_session *ViewHolder::session_ = nullptr;

TEST_F(ViewHolder, ABpatcherGetsAHolderWithItsContainedView) {
    const shown_bpatcher shown = show_bpatcher();
    ASSERT_NE(shown.holder, nullptr);
    object *p = shown.patcher;
    patcherview *x = shown.view;
    t_jbox *b = shown.box;
    ViewHolderBoxComponent *h = shown.holder;
    EXPECT_TRUE(h->doesDisplayPatcherView());
    object *contained = jboxview_find_containedview(&b->b_ob, &x->ob);
    ASSERT_NE(contained, nullptr);
    EXPECT_EQ(object_attr_getobj(contained, S("patcher")), object_attr_getobj(b, S("object")));
    EXPECT_EQ(object_attr_getlong(contained, S("locked")), 1);
    ASSERT_NE(h->getContainedComponent(), nullptr);

    // A plain box stays a plain box.
    t_jbox *plain = qor::test::make_newobj(p, "t b", 300, 10);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(holder(x, plain), nullptr);
    EXPECT_NE(x->canvas->boxComponentFromBox(&plain->b_ob), nullptr);

    // The content replaced: the old contained view goes, a new one comes.
    object *dictionary = nullptr;
    {
        long ac = 0;
        atom *av = nullptr;
        ASSERT_EQ(object_attr_getvalueof(b, S("patcherdictionary"), &ac, &av), 0);
        dictionary = atom_getobj(av);
        sysmem_freeptr(av);
    }
    atom a;
    atom_setobj(&a, dictionary);
    object_attr_setvalueof(b, S("patcherdictionary"), 1, &a);  // the box keeps its answer
    object *again = jboxview_find_containedview(&b->b_ob, &x->ob);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(object_attr_getobj(again, S("patcher")), object_attr_getobj(b, S("object")));
    EXPECT_NE(holder(x, b)->getContainedComponent(), nullptr);
}

// Light blue in an unlocked patcher unless the view shows with a border
// (black, also locked); nothing in a locked one without both.
TEST_F(ViewHolder, TheFrameFollowsLockVisibilityAndBorder) {
    const struct {
        bool locked, visible, border;
        juce::uint32 colour;
    } cases[] = {
        {false, true, false, 0xffadd8e6}, {false, false, true, 0xffadd8e6}, {false, false, false, 0xffadd8e6},
        {false, true, true, 0xff000000},  {true, true, true, 0xff000000},   {true, true, false, 0},
        {true, false, true, 0},
    };
    const std::string shots = qor::test::artefact_folder("view_holder");
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.locked) + std::to_string(c.visible) + std::to_string(c.border));
        object *p = patcher();
        patcherview *x = view(p);
        t_jbox *b = qor::test::make_box_from_json(p, "bpatcher", kBpatcher);
        ASSERT_NE(b, nullptr);
        object_attr_setlong(b, S("border"), c.border);
        if (!c.visible) {
            object_attr_setlong(b, S("viewvisibility"), 0);
            // A hidden view keeps the box's size here, so that the frame shows.
            t_rect r{40, 40, 200, 120};
            jbox_set_patching_rect(b, &r);
        }
        lock(x, c.locked);
        ViewHolderBoxComponent *h = holder(x, b);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->frameColour(), c.colour);
        const juce::Image image = paint(h);
        const int m = static_cast<int>(BoxComponent::getMargin());
        const juce::Colour at = image.getPixelAt(m + 60, m);  // on the top edge, away from inlets
        if (c.colour)
            EXPECT_EQ(at.getARGB(), c.colour);
        else
            EXPECT_NE(at.getARGB(), 0xffadd8e6u);
        // Kept for people to look at.
        juce::File file = juce::File(shots).getChildFile("frame_" + std::to_string(n++) + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
}

TEST_F(ViewHolder, ClicksInALockedViewPassThroughOrScrollTheContents) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_box_from_json(p, "bpatcher", kBpatcher);
    ASSERT_NE(b, nullptr);
    lock(x, true);
    ViewHolderBoxComponent *h = holder(x, b);
    ASSERT_NE(h, nullptr);
    const int m = static_cast<int>(BoxComponent::getMargin());
    const int emptyX = m + 150, emptyY = m + 90;  // nothing of the content there
    const int onBoxX = m + 20, onBoxY = m + 15;   // on the content's box

    EXPECT_TRUE(h->hitTest(emptyX, emptyY)) << "the contained view takes the click";
    object_attr_setlong(b, S("clickthrough"), 1);
    EXPECT_FALSE(h->hitTest(emptyX, emptyY)) << "an empty part lets the click through";
    EXPECT_TRUE(h->hitTest(onBoxX, onBoxY));

    // Command-Shift: the holder takes the click to drag the contents,
    // with drag scrolling on ("Locked and Unlocked", or "Never": any but 0).
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    for (long mode : {0L, 1L, 2L}) {
        object_attr_setlong(b, S("lockeddragscroll"), mode);
        EXPECT_EQ(h->lockedDragScroll(), mode != 0) << mode;
        EXPECT_EQ(h->hitTest(emptyX, emptyY), mode != 0) << mode;
    }
}

// "mousedown", "mousedrag" and "mouseup" of the box with Command-Shift.
TEST_F(ViewHolder, CommandShiftDragsScrollTheContentsByTheDragScrollingMode) {
    const struct {
        bool locked;
        long mode;
        bool scrolls;
    } cases[] = {
        {false, 0, true}, {false, 1, true}, {false, 2, false}, {true, 0, false}, {true, 1, true}, {true, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.locked) + " " + std::to_string(c.mode));
        object *p = patcher();
        patcherview *x = view(p);
        t_jbox *b = qor::test::make_box_from_json(p, "bpatcher", kBpatcher);
        ASSERT_NE(b, nullptr);
        lock(x, c.locked);
        object_attr_setlong(b, S("lockeddragscroll"), c.mode);
        using press = long (*)(object *, object *, t_pt, long);
        auto send = [&](const char *message, double px, double py, long mods) {
            method mth = zgetfn(&b->b_ob, S(message));
            return mth ? reinterpret_cast<press>(reinterpret_cast<void (*)()>(mth))(&b->b_ob, &x->ob, t_pt{px, py}, mods) : -1;
        };
        send("mousedown", 10, 10, 1 | 2);
        send("mousedrag", 25, 4, 1 | 2);
        send("mousedrag", 30, 0, 1 | 2);
        send("mouseup", 30, 0, 0);
        double offset[2] = {-1, -1};
        object_attr_getdouble_array(b, S("offset"), 2, offset);
        if (c.scrolls) {
            EXPECT_EQ(offset[0], 20);
            EXPECT_EQ(offset[1], -10);
        } else {
            EXPECT_EQ(offset[0], 0);
            EXPECT_EQ(offset[1], 0);
        }
    }
    // Without Shift nothing moves.
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = qor::test::make_box_from_json(p, "bpatcher", kBpatcher);
    using press = long (*)(object *, object *, t_pt, long);
    reinterpret_cast<press>(reinterpret_cast<void (*)()>(zgetfn(&b->b_ob, S("mousedown"))))(&b->b_ob, &x->ob, t_pt{10, 10}, 1);
    reinterpret_cast<press>(reinterpret_cast<void (*)()>(zgetfn(&b->b_ob, S("mousedrag"))))(&b->b_ob, &x->ob, t_pt{50, 50}, 1);
    double offset[2] = {-1, -1};
    object_attr_getdouble_array(b, S("offset"), 2, offset);
    EXPECT_EQ(offset[0], 0);
}

// The same drag as a user makes it on the holder in an unlocked view: the
// box holds its content patcher as its object, and the press, drag and
// release still reach the box's own contents drag.
TEST_F(ViewHolder, ACommandShiftDragOnTheHolderScrollsTheContents) {
    const juce::ModifierKeys commandShift(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier |
                                          juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys commandOnly(juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier);
    for (const juce::ModifierKeys &mods : {commandShift, commandOnly}) {
        const bool scrolls = mods.isShiftDown();
        SCOPED_TRACE(scrolls ? "command-shift" : "command");
        const shown_bpatcher shown = show_bpatcher();
        ASSERT_NE(shown.holder, nullptr);
        t_jbox *b = shown.box;
        ViewHolderBoxComponent *h = shown.holder;
        const int m = static_cast<int>(BoxComponent::getMargin());
        const juce::Point<float> start(m + 150.0f, m + 90.0f);  // nothing of the content there
        const juce::Time t = juce::Time::getCurrentTime();
        auto event = [&](juce::Point<float> at, juce::ModifierKeys keys, bool dragged) {
            return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, keys,
                                    juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, h, h, t, start, t, 1, dragged);
        };
        juce::ModifierKeys::currentModifiers = mods;
        h->mouseDown(event(start, mods, false));
        h->mouseDrag(event(start + juce::Point<float>(-20, -10), mods, true));
        h->mouseDrag(event(start + juce::Point<float>(-30, -15), mods, true));
        h->mouseUp(event(start + juce::Point<float>(-30, -15), mods.withoutMouseButtons(), true));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        double offset[2] = {-1, -1};
        object_attr_getdouble_array(b, S("offset"), 2, offset);
        EXPECT_EQ(offset[0], scrolls ? -30 : 0);
        EXPECT_EQ(offset[1], scrolls ? -15 : 0);
    }
}

// A zoom in one view reaches the contained view in that view, and each
// contained view of the box gets the offset again.
TEST_F(ViewHolder, AZoomReachesTheContainedViewOfThatView) {
    object *p = patcher();
    patcherview *x = view(p);
    patcherview *y = view(p);
    t_jbox *b = qor::test::make_box_from_json(p, "bpatcher", kBpatcher);
    ASSERT_NE(b, nullptr);
    object *cx = jboxview_find_containedview(&b->b_ob, &x->ob);
    object *cy = jboxview_find_containedview(&b->b_ob, &y->ob);
    ASSERT_NE(cx, nullptr);
    ASSERT_NE(cy, nullptr);
    EXPECT_NE(cx, cy);
    object_attr_setfloat(&x->ob, S("zoomfactor"), 2.0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(cx, S("zoomfactor")), 2.0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(cy, S("zoomfactor")), 1.0);
}

}  // namespace
