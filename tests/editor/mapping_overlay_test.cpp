// The mapping-mode overlay over a canvas, against a recording stand-in of
// the parameter services and the mapping engine: what it tints, dashes,
// marks and dims (in patching and presentation), its fade and its hiding,
// clicks that learn a box (also inside a view holder), Command-clicks that
// switch a box's parameter mode on as one undoable step, a click on nothing
// ending learning, and nothing drawn inside a plug-in device. Real mouse
// events go to the canvas's window; on an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/mapping_overlay.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/view/patcherview.h"
#include "event_window.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "mapping_standin.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "test_support.h"

namespace {

using namespace qor::editor;
using qor::test::mapping;
using qor::test::O;

// The initialiser runs during static initialisation, before main, so the variable is in the
// environment before a fixture or test runs. The final 1 makes setenv replace a value that is
// already set.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

}  // namespace

// The copy of the canvas asks the pending layer for a box's background.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// A box class whose objects have a parameter mode, as parameter-capable
// objects do.
struct t_ovparam {
    // The header has to stay the first member: the same address is used both as a plain object and
    // as this struct.
    object ob;
    t_atom_long parameter_enable;
};
// The class is looked up by name on each call, so ovparam_class must have registered it first. The
// atoms passed in are ignored, and a new object starts with its parameter mode off, which the
// Command-click test relies on.
void *ovparam_new(symbol *, long, atom *) {
    auto *x = static_cast<t_ovparam *>(object_alloc(class_findbyname(S("box"), S("ov.param"), nullptr)));
    if (x) x->parameter_enable = 0;
    return x;
}
void ovparam_class() {
    static bool done = false;
    if (done) return;
    done = true;
    qorclass *c = class_new("ov.param", qor::kernel::as_method(ovparam_new), nullptr, sizeof(t_ovparam), nullptr,
                            ARG_ATOMS, 0);
    // The attribute is tied to the field by its offset, so reading parameter_enable through
    // object_attr_getlong gives what the struct holds. The field's type and the declared type have
    // to agree.
    class_addattr(c, attr_offset_new("parameter_enable", S("long"), 0, nullptr, nullptr,
                                     offsetof(t_ovparam, parameter_enable)));
    class_register(S("box"), c);
}

// A plug-in device's host record, by class name.
qorclass *plugdevice_class() {
    // The static local runs the registration once, on the first call; later calls return the same
    // class.
    static qorclass *c = [] {
        qor::test::displace_class("nobox", "qortilde_plugdevice");
        qorclass *k = class_new("qortilde_plugdevice", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The click in the view holder test is worked out from these rectangles: the inner box's centre is
// 10 + 60 / 2 = 40 across and 10 + 22 / 2 = 21 down, added to the holder's corner at (200, 40).
// Moving either box means changing that click.
const char *const kBpatcher = R"({"qorclass": "bpatcher", "embed": 1, "patching_rect": [200, 40, 160, 100],
    "patcher": {"rect": [0, 0, 400, 300], "boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "t b", "patching_rect": [10, 10, 60, 22]}}],
        "lines": []}})";

class MappingOverlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        ovparam_class();
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        (void)kEditorTarget;
        qor::test::install_mapping_standin();
    }
    void TearDown() override {
        qor::test::remove_mapping_standin();
        // Passing false drops a fade that is still running without jumping it to its end state.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        // The window goes first, while the canvas it holds as a child still exists. The views
        // follow, newest first, and the patchers they were made on come last.
        screen.reset();
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        // The held keys are global toolkit state, so they are cleared here too and cannot leak
        // into the next test.
        juce::ModifierKeys::currentModifiers = {};
    }
    object *patcher(object *device = nullptr) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, 1);
        // The device is attached before a view of the patcher exists. The fixture does not own it:
        // the test that passes one detaches and frees it itself.
        if (device) object_obex_store(p, S("##plugdevice##"), device);
        patchers.push_back(p);
        return p;
    }
    // A view of the patcher whose canvas fills a window of the test's own.
    patcherview *view(object *p) {
        atom a[2] = {O(p), qor::test::S("")};
        auto *v = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        // There is one window per fixture, so a test should make one view: a second call would
        // destroy the window that holds the first canvas.
        screen = std::make_unique<qor::test::event_window>(juce::Rectangle<int>{60, 60, 420, 320});
        // The canvas sits at the window's origin with the same size, so canvas and window
        // coordinates agree, and a point such as (380, 300) lies inside both.
        x->canvas->setBounds(0, 0, 420, 320);
        screen->addAndMakeVisible(x->canvas);
        qor::test::gui_session::dispatch_for(50);
        return x;
    }
    static ParameterMappingOverlay *overlay(patcherview *x) {
        // The result is null if the viewport's overlay is of another type.
        return dynamic_cast<ParameterMappingOverlay *>(x->canvas->viewport->getMappingOverlay());
    }
    static t_jbox *box(object *p, const char *text, double x, double y) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g 60 22", text, x, y));
    }
    // Sends the mapping message and then jumps the fade to its end, so that callers see the
    // settled overlay without waiting. Calling it again with another kind switches the kind
    // without turning mapping off first.
    static void mode(patcherview *x, bool on, const char *kind) {
        double red[4] = {0.9, 0.1, 0.1, 1};
        // The flag is widened to pointer size before the cast, since message arguments travel as
        // pointers.
        object_method(&x->ob, S("mappingenabled"), reinterpret_cast<void *>(static_cast<t_ptr_int>(on ? 1 : 0)),
                      S(kind), red);
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(true);
        qor::test::gui_session::dispatch_for(20);
    }
    // Calls paint directly on a cleared, transparent image, so a pixel holds only what the overlay
    // itself draws, without the canvas below or the component's own opacity. Tests call it before
    // reading o->last, to have that record match the current state.
    static juce::Image picture(ParameterMappingOverlay *o) {
        juce::Image image(juce::Image::ARGB, o->getWidth(), o->getHeight(), true);
        juce::Graphics g(image);
        o->paint(g);
        return image;
    }
    // The area of a box in the overlay.
    static juce::Rectangle<int> area(patcherview *x, t_jbox *b) {
        // The rectangle covers the whole box component, margin included; comparisons with the
        // drawn areas first reduce it by BoxComponent::getMargin().
        juce::Component *c = x->canvas->boxComponentFromBox(&b->b_ob);
        return overlay(x)->getLocalArea(c, c->getLocalBounds());
    }
    // A real click at the centre of a box, with the modifiers.
    void click(patcherview *x, t_jbox *b, juce::ModifierKeys mods = {}) {
        juce::Component *c = x->canvas->boxComponentFromBox(&b->b_ob);
        click_at(screen->getLocalPoint(c, c->getLocalBounds().getCentre()), mods);
    }
    // Takes window coordinates and plays a full click: hover, press, release, then a move far
    // outside so that the pointer does not stay over a box. The modifiers are set on the toolkit
    // as well as on the events, because code may ask for either, and the closing dispatch lets
    // queued work finish before the caller checks results.
    void click_at(juce::Point<int> p, juce::ModifierKeys mods = {}) {
        const auto at = p.toFloat();
        juce::ModifierKeys::currentModifiers = mods;
        screen->pointer_at(at, mods);
        screen->pointer_at(at, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
        screen->pointer_at(at, mods);
        screen->pointer_at({-1000, -1000}, {});
        juce::ModifierKeys::currentModifiers = {};
        qor::test::gui_session::dispatch_for(30);
    }

    // Points at the session shared between suites; the fixture does not free it.
    static qor::test::gui_session *session_;
    std::unique_ptr<qor::test::event_window> screen;
    // Every view and patcher made through the helpers is listed here for TearDown to free. Boxes
    // are not listed.
    std::vector<object *> views, patchers;
};
qor::test::gui_session *MappingOverlay::session_ = nullptr;

TEST_F(MappingOverlay, TintsMappableBoxesDashesParameterCapableOnesMarksMappedOnesAndDimsTheRest) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *mapped = box(p, "t b", 20, 20), *capable = box(p, "t b", 20, 100), *other = box(p, "t b", 20, 180);
    mapping().mappable = {&mapped->b_ob};
    mapping().plain = {&capable->b_ob};
    mapping().names = {{&mapped->b_ob, S("cutoff")}};
    mapping().mapped_as = {{S("cutoff"), S("midi")}};
    ParameterMappingOverlay *o = overlay(x);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->isVisible());
    mode(x, true, "midi");
    ASSERT_TRUE(o->isVisible());
    EXPECT_EQ(o->colour, juce::Colour::fromFloatRGBA(0.9f, 0.1f, 0.1f, 1.0f));
    const juce::Image image = picture(o);
    ASSERT_EQ(o->last.mappable.size(), 1u);
    ASSERT_EQ(o->last.dashed.size(), 1u);
    EXPECT_EQ(o->last.markers.size(), 1u);
    EXPECT_TRUE(o->last.frame) << "the view is its own top view";
    const int inset = static_cast<int>(BoxComponent::getMargin());
    EXPECT_EQ(o->last.mappable[0], area(x, mapped).reduced(inset));
    EXPECT_EQ(o->last.dashed[0], area(x, capable).reduced(inset));
    // The mappable box is tinted but not dimmed; the plain box is dimmed.
    const juce::Colour tinted = image.getPixelAt(area(x, mapped).getCentreX() - 10, area(x, mapped).getCentreY());
    EXPECT_GT(tinted.getAlpha(), 0);
    EXPECT_GT(tinted.getRed(), tinted.getGreen() + 40);
    const juce::Colour dimmed = image.getPixelAt(area(x, other).getCentreX(), area(x, other).getCentreY());
    // Half of 255 is 127.5, hence 128 with a small tolerance. As the image began transparent, the
    // pixel is the dimming colour alone, and the high green value shows that it is a light one.
    EXPECT_NEAR(dimmed.getAlpha(), 128, 2);
    EXPECT_GT(dimmed.getGreen(), 200);
    // On the keyboard kind the MIDI mapping has no marker.
    mode(x, true, "key");
    // Painting again refreshes the record; without it the marker from the MIDI pass would still be
    // counted.
    picture(o);
    EXPECT_TRUE(o->last.markers.empty());
    // Taken while mapping is still on, since the overlay is hidden by the next step.
    qor::test::keep_png(screen->createComponentSnapshot(screen->getLocalBounds()), "mapping", "overlay.png");
    // Off hides it at once.
    mode(x, false, "key");
    EXPECT_FALSE(o->isVisible());
    (void)other;
}

TEST_F(MappingOverlay, FadesInWithTheBoxFadeTime) {
    object *p = patcher();
    patcherview *x = view(p);
    ParameterMappingOverlay *o = overlay(x);
    double red[4] = {1, 0, 0, 1};
    // The message is sent directly because mode() would finish the animation that this test wants
    // to watch.
    object_method(&x->ob, S("mappingenabled"), reinterpret_cast<void *>(1), S("midi"), red);
    EXPECT_TRUE(o->isVisible());
    EXPECT_TRUE(juce::Desktop::getInstance().getAnimator().isAnimating(o)) << "fading in over "
                                                                            << PatcherComponent::s_boxfadetime;
    EXPECT_LT(o->getAlpha(), 1.0f);
    // The wait's result is not checked; if the fade has not finished within 2000 ms, the next
    // expectation reports it.
    qor::test::gui_session::dispatch_until([o] { return o->getAlpha() >= 0.999f; }, 2000);
    EXPECT_FLOAT_EQ(o->getAlpha(), 1.0f);
}

TEST_F(MappingOverlay, InPresentationOnlyPresentationBoxesAreTinted) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *shown = box(p, "t b", 20, 20), *hidden = box(p, "t b", 20, 100);
    object_attr_setlong(&shown->b_ob, S("presentation"), 1);
    // Both boxes are mappable, so only the presentation attribute can account for the count going
    // from 1 to 2 when the view returns to patching.
    mapping().mappable = {&shown->b_ob, &hidden->b_ob};
    object_attr_setlong(&x->ob, S("presentation"), 1);
    qor::test::gui_session::dispatch_for(50);
    mode(x, true, "midi");
    picture(overlay(x));
    EXPECT_EQ(overlay(x)->last.mappable.size(), 1u);
    object_attr_setlong(&x->ob, S("presentation"), 0);
    qor::test::gui_session::dispatch_for(50);
    // Mapping is not enabled again here: the overlay has to follow the view's change of mode by
    // itself.
    picture(overlay(x));
    EXPECT_EQ(overlay(x)->last.mappable.size(), 2u);
}

TEST_F(MappingOverlay, ClicksLearnBoxesAndAClickOnNothingEndsLearning) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *a = box(p, "t b", 20, 20);
    mapping().mappable = {&a->b_ob};
    mapping().names = {{&a->b_ob, S("gain")}};
    mode(x, true, "midi");
    click(x, a);
    // The box covers about 20 to 80 across and 20 to 42 down, so this point is well clear of it,
    // and the engine is told to learn null.
    click_at({380, 300});
    EXPECT_EQ(mapping().calls, (std::vector<std::string>{"learn gain", "learn null"}));
}

TEST_F(MappingOverlay, CommandClickSwitchesParameterModeOnAsOneUndoableStepAndLearnsTheBox) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *b = box(p, "ov.param", 20, 20);
    ASSERT_NE(b, nullptr);
    object *o = jbox_get_object(&b->b_ob);
    mapping().plain = {&b->b_ob};
    mapping().names = {{&b->b_ob, S("depth")}};
    mode(x, true, "midi");
    click(x, b, juce::ModifierKeys::commandModifier);
    EXPECT_EQ(object_attr_getlong(o, S("parameter_enable")), 1);
    EXPECT_EQ(mapping().calls, std::vector<std::string>{"learn depth"});
    object *controller = jpatcher_get_controller(p);
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(jpatchercontroller_canundo(controller));
    // A single undo must bring the value back to 0, which shows that the switch was recorded for
    // undo.
    jpatchercontroller_undo(controller);
    EXPECT_EQ(object_attr_getlong(o, S("parameter_enable")), 0);
    // A box that cannot be made a parameter: the Command-click changes nothing.
    t_jbox *plain = box(p, "ov.param", 20, 100);
    mapping().calls.clear();
    click(x, plain, juce::ModifierKeys::commandModifier);
    EXPECT_EQ(object_attr_getlong(jbox_get_object(&plain->b_ob), S("parameter_enable")), 0);
    EXPECT_TRUE(mapping().calls.empty());
}

TEST_F(MappingOverlay, ABoxInsideAViewHolderCanBeClickedToLearn) {
    object *p = patcher();
    patcherview *x = view(p);
    t_jbox *holder = qor::test::make_box_from_json(p, "bpatcher", kBpatcher);
    ASSERT_NE(holder, nullptr);
    qor::test::gui_session::dispatch_for(50);
    // The holder's object attribute gives the embedded patcher, whose only box is the one to be
    // learned.
    object *inner = object_attr_getobj(&holder->b_ob, S("object"));
    ASSERT_NE(inner, nullptr);
    object *innerbox = jpatcher_get_firstobject(inner);
    ASSERT_NE(innerbox, nullptr);
    mapping().mappable = {innerbox};
    mapping().names = {{innerbox, S("inside")}};
    mode(x, true, "midi");
    ParameterMappingOverlay *o = overlay(x);
    // The holder stays clear of the dimming.
    picture(o);
    EXPECT_EQ(o->last.holders.size(), 1u);
    // The inner box is at (10, 10) in the holder at (200, 40).
    click_at(screen->getLocalPoint(x->canvas, juce::Point<int>{200 + 40, 40 + 21}));
    // Stops the test here if nothing was recorded, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(mapping().calls.empty());
    EXPECT_EQ(mapping().calls.front(), "learn inside");
}

TEST_F(MappingOverlay, InsideAPlugInDeviceNothingIsDrawn) {
    object *device = static_cast<object *>(object_alloc(plugdevice_class()));
    object *p = patcher(device);
    patcherview *x = view(p);
    t_jbox *a = box(p, "t b", 20, 20);
    // The box is mappable, so outside a device it would be tinted; an empty picture can then only
    // come from the device.
    mapping().mappable = {&a->b_ob};
    mode(x, true, "midi");
    ParameterMappingOverlay *o = overlay(x);
    EXPECT_FALSE(o->drawing);
    const juce::Image image = picture(o);
    EXPECT_TRUE(o->last.mappable.empty());
    // A sample every 7 pixels is enough: a 60 by 22 box spans at least 8 columns and 3 rows of
    // samples.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x2 = 0; x2 < image.getWidth(); x2 += 7) ASSERT_EQ(image.getPixelAt(x2, y).getAlpha(), 0);
    // The patcher outlives the device, as TearDown frees it later, so its entry is removed before
    // the device is freed and no dangling pointer stays behind.
    object_obex_chuck(p, S("##plugdevice##"));
    object_free(device);
}

}  // namespace
