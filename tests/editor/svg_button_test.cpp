// The buttons of "svgcolor" boxes on the canvas: one for each view, the
// colour pairs picked by what the mouse and the state are doing in that
// view, the image's place in the box, toggling, and a drag that takes the
// box out instead of clicking it. Views of the test's own copy, on an Xvfb
// of the test's own; the pictures are painted into images.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "editor/boxes/box_component.h"
#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/svg_button_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "folder_fixture.h"
#include "gui_session.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_drag.h"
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
using qor::test::gui_session;
using qor::test::O;

symbol *S(const char *s) { return gensym(s); }

// A red square filling its 10 by 10 view box.
const char *const kRedSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">)"
    R"(<rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)";

// What the box told its listeners.
std::vector<std::string> g_heard;
qorclass *listener_class() {
    static qorclass *c = [] {
        struct t_listener {
            object ob;
        };
        qorclass *k = class_new("svgbutton_listener", nullptr, nullptr, sizeof(t_listener), nullptr, 0);
        class_addmethod(k,
                        qor::test::as_method(+[](object *, symbol *, symbol *msg, void *, void *) -> t_qor_err {
                            if (msg && msg != S("attr_modified")) g_heard.push_back(msg->name);
                            return 0;
                        }),
                        "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

class SvgButton : public qor::test::folder_test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        ASSERT_TRUE(qor::test::register_own_copy("box", "svgcolor", svgcolor_initclass));
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        (void)kEditorTarget;
        folder_test::SetUp();
        // A file name of the test's own: images are cached by name.
        image_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".svg";
        write(image_, kRedSquare);
        path_addpath(folder_, 0, 0);
        g_heard.clear();
    }
    void TearDown() override {
        if (!session_ || !session_->ready()) return;
        if (window_) {
            window_->removeFromDesktop();
            window_ = nullptr;
        }
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        if (listener_) object_free(listener_);
        path_removepath(folder_);
        path_freecache();
    }
    object *patcher(bool locked) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, locked ? 1 : 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p) {
        atom a[2] = {O(p), qor::test::S("")};
        auto *v = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        x->canvas->setBounds(0, 0, 300, 200);
        return x;
    }
    // An svgcolor box of the test's image, heard by the test's listener.
    object *box(object *p, const std::string &more, double w = 20, double h = 20) {
        const std::string text = "@qorclass svgcolor @patching_rect 20 20 " + std::to_string(w) + " " +
                                 std::to_string(h) + " @filename " + image_ + " " + more;
        object *b = newobject_sprintf(p, "%s", text.c_str());
        if (b) {
            if (!listener_) listener_ = static_cast<object *>(object_alloc(listener_class()));
            object_attach_byptr(listener_, jbox_get_object(b));
        }
        return b;
    }
    // A locked patcher with one view and one box of the image, and the box's
    // button in that view.
    struct shown {
        patcherview *view;
        object *box;
        SvgButtonComponent *button;
    };
    shown show(const std::string &more, double w = 20, double h = 20) {
        object *p = patcher(true);
        patcherview *x = view(p);
        object *b = box(p, more, w, h);
        return {x, b, b ? button(x, b) : nullptr};
    }
    static SvgButtonComponent *button(patcherview *x, object *b) {
        juce::Component *c = x->canvas->boxComponentFromBox(b);
        if (!c) return nullptr;
        for (juce::Component *child : c->getChildren())
            if (auto *s = dynamic_cast<SvgButtonComponent *>(child)) return s;
        return nullptr;
    }
    static void pair(object *b, const char *table, juce::Colour from, juce::Colour to) {
        atom a[8];
        const juce::Colour both[2] = {from, to};
        for (int i = 0; i < 2; ++i) {
            atom_setfloat(a + 4 * i, both[i].getFloatRed());
            atom_setfloat(a + 4 * i + 1, both[i].getFloatGreen());
            atom_setfloat(a + 4 * i + 2, both[i].getFloatBlue());
            atom_setfloat(a + 4 * i + 3, both[i].getFloatAlpha());
        }
        object_method_typed(jbox_get_object(b), S(table), 8, a, nullptr);
    }
    static juce::Image picture(juce::Component *c) {
        juce::Image image(juce::Image::ARGB, std::max(1, c->getWidth()), std::max(1, c->getHeight()), true);
        juce::Graphics g(image);
        c->paintEntireComponent(g, true);
        return image;
    }
    static juce::MouseEvent event(juce::Component *c, juce::Point<int> at) {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0, 0, 0, 0, 0, c, c, t,
                                {2, 2}, t, 1, false);
    }

    static gui_session *session_;
    std::string image_;
    std::vector<object *> views, patchers;
    object *listener_ = nullptr;
    juce::Component *window_ = nullptr;
};
gui_session *SvgButton::session_ = nullptr;

// --- Buttons and views ----------------------------------------------------------------------------

// Every view gets a button of its own inside the box's component; a state
// sent to the box reaches all of them, a toggle click only its own.
TEST_F(SvgButton, EveryViewHasItsOwnButton) {
    object *p = patcher(true);
    patcherview *a = view(p);
    object *b = box(p, "@togglemode 1");
    ASSERT_NE(b, nullptr);
    patcherview *c = view(p);
    SvgButtonComponent *first = button(a, b), *second = button(c, b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->hasImage());

    object_method_long(jbox_get_object(b), S("int"), 1, nullptr);
    EXPECT_EQ(first->getState(), 1);
    EXPECT_EQ(second->getState(), 1);
    first->mouseDown(event(first, {5, 5}));
    first->mouseUp(event(first, {5, 5}));
    EXPECT_EQ(first->getState(), 0);
    EXPECT_EQ(second->getState(), 1);

    // A view that goes takes its button with it; the other one stays.
    object_free(&c->ob);
    views.pop_back();
    object_method_long(jbox_get_object(b), S("int"), 1, nullptr);
    EXPECT_EQ(button(a, b)->getState(), 1);
    // Hidden and shown by `visible`.
    object_attr_setchar(jbox_get_object(b), S("visible"), 0);
    EXPECT_FALSE(first->isVisible());
    object_attr_setchar(jbox_get_object(b), S("visible"), 1);
    EXPECT_TRUE(first->isVisible());
}

// --- Which colours apply ---------------------------------------------------------------------------

// Global pairs always; then mouse down, over, on and off, the first with
// pairs (a held press whose table is empty shows the mouse-over pairs).
TEST_F(SvgButton, TheStateTablesApplyInOrderAfterTheGlobalPairs) {
    const juce::Colour red(0xffff0000), green(0xff00ff00), blue(0xff0000ff), white(0xffffffff),
        grey(0xff808080), black(0xff000000);
    struct row {
        const char *name;
        bool fillDown, fillOver, over, down;
        t_atom_long state;
        juce::Colour shown;
    };
    const row rows[] = {
        {"pressed with pairs", true, true, true, true, 0, black},
        {"pressed without pairs of its own", false, true, true, true, 0, green},
        {"over", true, true, true, false, 1, green},
        {"over without pairs, on", true, false, true, false, 1, blue},
        {"outside, on", true, true, false, false, 1, blue},
        {"outside, off", true, true, false, false, 0, white},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto [x, b, s] = show("");
        ASSERT_NE(s, nullptr);
        pair(b, "remap_global", red, grey);  // replaced by every state's own pair
        if (r.fillDown) pair(b, "remap_mousedown", red, black);
        if (r.fillOver) pair(b, "remap_mouseover", red, green);
        pair(b, "remap_on", red, blue);
        pair(b, "remap_off", red, white);
        object_method_long(jbox_get_object(b), S("int"), r.state, nullptr);
        if (r.over) s->mouseEnter(event(s, {5, 5}));
        if (r.down) s->mouseDown(event(s, {5, 5}));
        EXPECT_EQ(picture(s).getPixelAt(10, 10), r.shown);
        if (r.down) s->mouseUp(event(s, {5, 5}));
        if (r.over) s->mouseExit(event(s, {5, 5}));
    }
    // A table with no pairs for the colour leaves the global pair showing.
    const shown other = show("");
    ASSERT_NE(other.button, nullptr);
    pair(other.box, "remap_global", red, grey);
    pair(other.box, "remap_off", green, white);
    EXPECT_EQ(picture(other.button).getPixelAt(10, 10), grey);
}

// --- Where the image goes --------------------------------------------------------------------------

// A button that is not free-sized draws a square at the top-left corner of
// the box less its border, as high as that; free-sized, the image is fitted
// centred into the whole inset.
TEST_F(SvgButton, TheImageIsASquareAtTheInsetCornerUnlessFreeSized) {
    const juce::Colour red(0xffff0000);
    object *p = patcher(true);
    patcherview *x = view(p);
    object *square = box(p, "@bordersize 3", 80, 26);
    ASSERT_NE(square, nullptr);
    SvgButtonComponent *s = button(x, square);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getWidth(), 80);
    EXPECT_EQ(s->imageArea(), juce::Rectangle<float>(3, 3, 20, 20));
    const juce::Image image = picture(s);
    EXPECT_EQ(image.getPixelAt(4, 4), red);
    EXPECT_EQ(image.getPixelAt(21, 21), red);
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0);    // the border
    EXPECT_EQ(image.getPixelAt(30, 10).getAlpha(), 0);  // right of the square
    EXPECT_EQ(image.getPixelAt(40, 13).getAlpha(), 0);

    object *free = box(p, "@freesize 1 @bordersize 3", 80, 26);
    SvgButtonComponent *f = button(x, free);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->imageArea(), juce::Rectangle<float>(3, 3, 74, 20));
    const juce::Image fitted = picture(f);
    EXPECT_EQ(fitted.getPixelAt(40, 13), red);  // the square centred in the inset
    EXPECT_EQ(fitted.getPixelAt(10, 13).getAlpha(), 0);
}

// --- Clicks, toggles and drags ---------------------------------------------------------------------

// In toggle mode every click flips the state; a press that dragged the box
// out is no click ("mouseup" stays unsaid), unless the box may not be
// dragged.
TEST_F(SvgButton, ADragIsNoClickOfADraggableButton) {
    struct row {
        bool toggle, draggable, drags;
        t_atom_long state;
        std::vector<std::string> heard;
    };
    const row rows[] = {
        {true, true, false, 1, {"mousedown", "mouseup"}},
        {true, true, true, 1, {"mousedown"}},
        {true, false, true, 1, {"mousedown", "mouseup"}},
        {false, true, false, 0, {"mousedown", "mouseup"}},
        {false, true, true, 0, {"mousedown"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string("toggle ") + (r.toggle ? "on" : "off") + ", draggable " +
                     (r.draggable ? "on" : "off") + (r.drags ? ", dragged" : ", clicked"));
        SvgButtonComponent *s = show(std::string("@togglemode ") + (r.toggle ? "1" : "0") + " @draggable " +
                                     (r.draggable ? "1" : "0"))
                                    .button;
        ASSERT_NE(s, nullptr);
        g_heard.clear();
        s->mouseDown(event(s, {5, 5}));
        if (r.drags) s->mouseDrag(event(s, {12, 9}));
        s->mouseUp(event(s, {12, 9}));
        EXPECT_EQ(s->getState(), r.state);
        EXPECT_EQ(g_heard, r.heard);
    }
}

// A drag of a draggable button carries the box; a box that may not be
// dragged has nothing to give.
TEST_F(SvgButton, TheDragDescriptionNamesTheBox) {
    const auto [x, b, s] = show("");
    ASSERT_NE(s, nullptr);
    t_jdrag *drag = jdrag_fromstring(s->getDragSourceDescription().toRawUTF8());
    ASSERT_NE(drag, nullptr);
    ASSERT_EQ(jdrag_itemcount(drag), 1);
    EXPECT_EQ(jdrag_getobject(drag, 0), jbox_get_object(b));
    object_attr_setchar(jbox_get_object(b), S("draggable"), 0);
    EXPECT_TRUE(s->getDragSourceDescription().isEmpty());
}

// On the screen: a press and drag on the button of a locked view starts the
// canvas's drag of the box, with the button's picture on the dark square.
TEST_F(SvgButton, DraggingTheButtonOutStartsADragOfTheBox) {
    const auto [x, b, s] = show("", 24, 24);
    ASSERT_NE(s, nullptr);
    PatcherComponent *canvas = x->canvas;
    canvas->setTopLeftPosition(100, 100);
    canvas->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    canvas->setVisible(true);
    window_ = canvas;
    gui_session::dispatch_for(50);
    juce::ComponentPeer *peer = canvas->getPeer();
    ASSERT_NE(peer, nullptr);
    auto mouse = [&, s = s](juce::Point<int> at, bool down, juce::int64 t) {
        const auto where = peer->getComponent().getLocalPoint(s, at).toFloat();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where,
                               down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, 0.0f, t);
    };
    const auto t = juce::Time::currentTimeMillis();
    mouse({10, 10}, false, t);
    mouse({10, 10}, true, t + 10);
    for (int step = 1; step <= 4; ++step) mouse({10 + 10 * step, 10}, true, t + 10 + 20 * step);
    ASSERT_TRUE(canvas->isDragAndDropActive());
    t_jdrag *drag = jdrag_fromstring(canvas->getCurrentDragDescription().toString().toRawUTF8());
    ASSERT_NE(drag, nullptr);
    ASSERT_EQ(jdrag_itemcount(drag), 1);
    EXPECT_EQ(jdrag_getobject(drag, 0), jbox_get_object(b));
    mouse({60, 10}, false, t + 200);
    EXPECT_TRUE(gui_session::dispatch_until([&] { return !canvas->isDragAndDropActive(); }, 2000));
    EXPECT_EQ(std::count(g_heard.begin(), g_heard.end(), "mouseup"), 0);
}

// --- Pulsing and reloading -------------------------------------------------------------------------

// Pulsing runs the opacity down to a half and back, one cycle in a second;
// stopped, the button is opaque again.
TEST_F(SvgButton, APulseRunsTheOpacityBetweenHalfAndWhole) {
    const auto [x, b, s] = show("");
    ASSERT_NE(s, nullptr);
    object_method_long(jbox_get_object(b), S("pulsate"), 1, nullptr);
    float lowest = 1.0f;
    gui_session::dispatch_until(
        [&, s = s] {
            lowest = std::min(lowest, s->getOpacity());
            return lowest < 0.55f;
        },
        3000);
    EXPECT_LT(lowest, 0.55f);
    EXPECT_GE(lowest, 0.45f);
    object_method_long(jbox_get_object(b), S("pulsate"), 0, nullptr);
    EXPECT_EQ(s->getOpacity(), 1.0f);
    gui_session::dispatch_for(120);
    EXPECT_EQ(s->getOpacity(), 1.0f);
}

// A file changed on disk shows once "reload" reads it again, in every view.
TEST_F(SvgButton, ReloadReadsTheImageAgain) {
    object *p = patcher(true);
    patcherview *a = view(p), *c = view(p);
    object *b = box(p, "");
    ASSERT_EQ(picture(button(a, b)).getPixelAt(10, 10), juce::Colour(0xffff0000));
    std::string blue = kRedSquare;
    blue.replace(blue.find("#ff0000"), 7, "#0000ff");
    write(image_, blue);
    EXPECT_EQ(picture(button(a, b)).getPixelAt(10, 10), juce::Colour(0xffff0000));  // still the cached one
    object_method(jbox_get_object(b), S("reload"));
    EXPECT_EQ(picture(button(a, b)).getPixelAt(10, 10), juce::Colour(0xff0000ff));
    EXPECT_EQ(picture(button(c, b)).getPixelAt(10, 10), juce::Colour(0xff0000ff));
}

}  // namespace
