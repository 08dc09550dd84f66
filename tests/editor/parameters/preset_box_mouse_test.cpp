// The preset box's grid under a real mouse: a preset box in a patcher view on
// an Xvfb of the test's own, with pointer events through the window's peer.
// A click recalls, Shift-click stores on release, Shift-Alt-click clears, a
// click right of the grid takes the row's last square, an unlocked view keeps
// the mouse for editing, and hovering a named slot shows its name.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "message_recorder.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_parameters.h"
#include "ui_box_class.h"

namespace {

using namespace qor::editor;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

// A box whose "preset" stores its value and whose "int" is noted.
struct valued {
    t_jbox box;
    t_atom_long value;
};
std::vector<std::string> g_heard;
void valued_int(valued *x, t_atom_long n) {
    g_heard.push_back("int " + std::to_string(n));
    x->value = n;
}
void valued_preset(valued *x) { preset_int(&x->box.b_ob, x->value); }
void *valued_new(symbol *, long argc, atom *argv);
qorclass *valued_class() {
    static qorclass *c = qor::test::register_ui_box_class(
        "pm.valued", qor::kernel::as_method(valued_new), sizeof(valued), JBOX_DRAWFIRSTIN, [](qorclass *k) {
            class_addmethod(k, qor::kernel::as_method(valued_int), "int", ARG_LONG, 0);
            class_addmethod(k, qor::kernel::as_method(valued_preset), "preset", 0);
        });
    return c;
}
void *valued_new(symbol *, long argc, atom *argv) {
    auto *x = reinterpret_cast<valued *>(qor::test::self_box_new(valued_class(), JBOX_DRAWFIRSTIN, argc, argv));
    if (!x) return nullptr;
    outlet_new(x, nullptr);
    return x;
}

}  // namespace

// No box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

class PresetMouse : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        valued_class();
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_heard.clear();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void TearDown() override {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        recalled_.reset();
        stored_.reset();
        if (x_) {
            x_->canvas->removeFromDesktop();
            object_free(&x_->ob);
        }
        if (p_) object_free(p_);
        x_ = nullptr;
        p_ = nullptr;
        usergesture_end(USERGESTURE_ALL);
    }

    // A view of a patcher with a 100 by 40 preset box of 8-pixel squares at
    // (40, 40) and a valued box, on the screen at (50, 50).
    void open(bool locked, const char *more = "") {
        p_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p_, locked ? 1 : 0);
        target_ = reinterpret_cast<valued *>(newobject_sprintf(p_, "@qorclass pm.valued @patching_rect 200 40 40 20"));
        preset_ = reinterpret_cast<t_jbox *>(
            newobject_sprintf(p_, "@qorclass preset @patching_rect 40 40 100 40 @bubblesize 8 %s", more));
        ASSERT_NE(target_, nullptr);
        ASSERT_NE(preset_, nullptr);
        recalled_ = std::make_unique<qor::test::recorded_outlet>(outlet_nth(&preset_->b_ob, 1));
        stored_ = std::make_unique<qor::test::recorded_outlet>(outlet_nth(&preset_->b_ob, 3));
        atom args[2] = {qor::test::O(p_), qor::test::S("")};
        x_ = static_cast<patcherview *>(object_new_typed(S("nobox"), S("patcherview"), 2, args));
        ASSERT_NE(x_, nullptr);
        PatcherComponent *c = x_->canvas;
        c->setBounds(0, 0, 400, 300);
        c->setTopLeftPosition(50, 50);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        ASSERT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        qor::test::gui_session::dispatch_for(50);
    }
    juce::ComponentPeer *peer() const { return x_->canvas->getPeer(); }
    // A point of the preset box (from its top-left corner) in the peer.
    juce::Point<float> at(double bx, double by) const {
        PatcherComponent &c = *x_->canvas;
        const juce::Point<double> content = c.zoomController->canvasToContent({40 + bx, 40 + by});
        return peer()->globalToLocal(c.contentComponent->localPointToGlobal(content.toFloat()));
    }
    // The centre of slot n's square: 8-pixel squares 12 apart, 4 in from the
    // corner, 8 to a row.
    static double sx(long n) { return 4 + ((n - 1) % 8) * 12 + 4; }
    static double sy(long n) { return 4 + ((n - 1) / 8) * 12 + 4; }
    // The keys held come from the toolkit's record of the keyboard, as the
    // window's key events leave it; the buttons from the event.
    void event(juce::Point<float> where, juce::ModifierKeys mods) {
        juce::ModifierKeys::currentModifiers = mods;
        peer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis(), {}, 0);
    }
    static juce::ModifierKeys held(int keys = 0) {
        return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | keys);
    }
    void press(double bx, double by, int keys = 0) {
        event(at(bx, by), juce::ModifierKeys(keys));
        event(at(bx, by), held(keys));
    }
    void release(double bx, double by, int keys = 0) { event(at(bx, by), juce::ModifierKeys(keys)); }
    void click(double bx, double by, int keys = 0) {
        press(bx, by, keys);
        release(bx, by, keys);
    }
    // The box as drawn on the screen, at its own scale.
    juce::Image drawn() {
        sysqelem_dequeue();  // the redraws asked for, as at a screen refresh
        sched_dequeue();
        qor::test::gui_session::dispatch_for(30);
        auto *b = x_->canvas->boxComponentFromBox(&preset_->b_ob);
        return b ? b->createComponentSnapshot(b->getLocalBounds()) : juce::Image();
    }
    // The colour at a point of the box in the snapshot (box coordinates).
    juce::Colour colour_at(const juce::Image &image, double bx, double by) {
        auto *b = x_->canvas->boxComponentFromBox(&preset_->b_ob);
        const juce::Point<int> p = b->getLocalPoint(x_->canvas->contentComponent.get(),
                                                    x_->canvas->zoomController->canvasToContent({40 + bx, 40 + by}).toFloat())
                                       .roundToInt();
        return image.getPixelAt(p.x, p.y);
    }
    void say(const char *selector, long n) {
        atom a;
        atom_setlong(&a, n);
        object_method_typed(&preset_->b_ob, S(selector), 1, &a, nullptr);
    }

    static qor::test::gui_session *session_;
    object *p_ = nullptr;
    patcherview *x_ = nullptr;
    valued *target_ = nullptr;
    t_jbox *preset_ = nullptr;
    std::unique_ptr<qor::test::recorded_outlet> recalled_, stored_;
};
qor::test::gui_session *PresetMouse::session_ = nullptr;

TEST_F(PresetMouse, ClickRecallsShiftClickStoresOnReleaseAndShiftAltClickClears) {
    open(true);
    using MK = juce::ModifierKeys;
    // Shift-click on slot 5: drawn pressed while held, stored on release.
    const juce::Colour before = colour_at(drawn(), sx(5), sy(5));
    target_->value = 16;
    press(sx(5), sy(5), MK::shiftModifier);
    const juce::Colour held_down = colour_at(drawn(), sx(5), sy(5));
    EXPECT_NE(held_down, before) << "pressed while held";
    EXPECT_TRUE(stored_->take().empty()) << "nothing stored before the release";
    release(sx(5), sy(5), MK::shiftModifier);
    EXPECT_EQ(stored_->take(), std::vector<std::string>{"int|5"});
    const juce::Colour stored = colour_at(drawn(), sx(5), sy(5));
    EXPECT_NE(stored, before);
    EXPECT_NE(stored, held_down);
    // A plain click recalls it and sends its number.
    target_->value = 0;
    g_heard.clear();
    click(sx(5), sy(5));
    EXPECT_EQ(g_heard, std::vector<std::string>{"int 16"});
    EXPECT_EQ(recalled_->take(), std::vector<std::string>{"int|5"});
    EXPECT_TRUE(stored_->take().empty());
    // A click on an empty square does nothing.
    g_heard.clear();
    click(sx(6), sy(6));
    EXPECT_TRUE(g_heard.empty());
    EXPECT_TRUE(recalled_->take().empty());
    // Right of the last column of the second row: slot 16.
    target_->value = 99;
    say("store", 16);
    g_heard.clear();
    click(99, sy(16));
    EXPECT_EQ(g_heard, std::vector<std::string>{"int 99"});
    EXPECT_EQ(recalled_->take(), std::vector<std::string>{"int|16"});
    // Shift-Alt on the current slot empties it and leaves none current.
    click(sx(16), sy(16), MK::shiftModifier | MK::altModifier);
    EXPECT_TRUE(stored_->take().empty());
    EXPECT_EQ(colour_at(drawn(), sx(16), sy(16)), before) << "drawn empty again";
    g_heard.clear();
    object_method(&preset_->b_ob, S("bang"));
    EXPECT_TRUE(g_heard.empty());
    click(sx(16), sy(16));
    EXPECT_TRUE(recalled_->take().empty());
}

// Unlocked, the mouse edits the patcher: the box is selected, no slot taken.
TEST_F(PresetMouse, AnUnlockedViewKeepsTheMouseForEditing) {
    open(false);
    target_->value = 3;
    say("store", 1);
    g_heard.clear();
    click(sx(1), sy(1));
    click(sx(2), sy(2), juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(g_heard.empty());
    EXPECT_TRUE(recalled_->take().empty());
    EXPECT_TRUE(stored_->take().empty());
}

// Hovering named slot 12 in a locked view draws "12: name" beside the square,
// and leaving the box takes it away.
TEST_F(PresetMouse, HoveringANamedSlotShowsItsName) {
    open(true);
    target_->value = 1;
    say("store", 12);
    atom args[2];
    atom_setlong(args, 12);
    atom_setsym(args + 1, S("bright"));
    object_method_typed(&preset_->b_ob, S("setname"), 2, args, nullptr);
    const double beside_x = sx(12) + 4 + 12, beside_y = sy(12);
    const juce::Image plain = drawn();
    event(at(sx(12), sy(12)), juce::ModifierKeys());
    const juce::Image hovered = drawn();
    bool differs = false;
    for (double dx = 0; dx < 30 && !differs; ++dx)
        differs = colour_at(plain, beside_x + dx, beside_y) != colour_at(hovered, beside_x + dx, beside_y);
    EXPECT_TRUE(differs) << "the name is drawn beside the square";
    event(at(200, 200), juce::ModifierKeys());
    const juce::Image left = drawn();
    for (double dx = 0; dx < 30; ++dx)
        EXPECT_EQ(colour_at(left, beside_x + dx, beside_y), colour_at(plain, beside_x + dx, beside_y));
}

}  // namespace
