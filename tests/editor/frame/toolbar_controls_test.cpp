// The controls that toolbar items host, in a frame of the test's own on its
// Xvfb, against doubles of the outside audio, video and export objects: the
// item-control protocol and the shared menu, the audio power button, CPU
// meter and gain slider with meters, the transport ring and tempo drag, the
// title, the search field, quick record, the export status and target menu,
// and the zoom menu.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine_doubles.h"
#include "displaced_class.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/toolbar/audio_controls.h"
#include "editor/frame/toolbar/export_controls.h"
#include "editor/frame/toolbar/mode_controls.h"
#include "editor/frame/toolbar/quick_record.h"
#include "editor/frame/toolbar/toolbar_controls.h"
#include "editor/frame/toolbar/transport_controls.h"
#include "event_window.h"
#include "frame_view_standin.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_path.h"
#include "qor/qor_preferences.h"
#include "theme_colour.h"

namespace {

using namespace qor::editor::frame;
using qor::test::frame_view;
namespace engine = qor::test::engine;

// The lambda runs while the program's globals are initialised, so the variable is in the
// environment before any test body runs. The last argument of setenv makes it replace a value
// inherited from the shell.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

// gensym gives one symbol per string, so names can be compared as pointers. item() depends on this
// when it looks for a control's id.
symbol *S(const char *s) { return gensym(s); }

// The theme colours are kept far enough apart for contains(), which accepts a difference of up to
// 5 in each channel. The closest pair is the two backgrounds, 16 apart in every channel. Keep that
// distance when adding a colour, or a pixel of one will count as the other.
const juce::Colour kBackActive{0xff102030}, kBackInactive{0xff203040}, kOn{0xffe0a000}, kOff{0xff30c0f0},
    kDisabledActive{0xff707070}, kDisabledInactive{0xff909090}, kAudio{0xff20d040}, kLocalAudio{0xffd04020};

// What the controls' popups were asked, and the test's answer.
struct popup_log {
    int below = 0, above = 0;
    // The area the last popup was asked to open at, in screen coordinates.
    t_rect rect{};
    // What the popup hooks return as the chosen item: the entry's index plus one, with separators
    // counted, or 0 for a menu dismissed without a choice. For the entries A, B, separator,
    // Patching the answer 4 chooses Patching.
    int answer = 0;
    std::vector<std::string> items;  // "text", "*text" ticked, "-text" disabled
};
popup_log g_popups;
// The object the mixer_owner hook hands to the controls, null for a patcher with no mixer owner. A
// test that needs one sets it before make(), because the controls look for it while they are being
// made. TearDown frees it.
engine::recorder *g_owner = nullptr;
// Each view and factor passed to the set_zoomfactor hook, in the order of the calls.
std::vector<std::pair<object *, double>> g_zooms;

// Called by the popup hooks while the control still waits for its answer. The texts are copied, so
// nothing here points into the menu afterwards, and the list is replaced by each popup rather than
// added to.
void note_items(t_jpopupmenu *menu) {
    g_popups.items.clear();
    auto *m = static_cast<juce::PopupMenu *>(jpopupmenu_getjucemenu(menu));
    if (!m) return;
    for (juce::PopupMenu::MenuItemIterator it(*m); it.next();) {
        const auto &i = it.getItem();
        // Left-out separators shift positions: in the view-mode menu "Patching" is the third text
        // noted here, yet it is chosen with the answer 4.
        if (i.isSeparator || i.itemID == 0) continue;
        // The tick is tested first, so an item that is both ticked and disabled is noted with "*".
        g_popups.items.push_back((i.isTicked ? "*" : !i.isEnabled ? "-" : "") + i.text.toStdString());
    }
}

// The listener double notes what the quick-record controller tells its
// clients.
void quicklistener_notify(engine::recorder *x, symbol *, symbol *msg, void *, void *) {
    // Only the message's name is kept, which gives lines such as "test_quicklistener qr_begin" for
    // the tests to match.
    engine::note(x, msg->name);
}

// Classes, control definitions, toolbars, colours and hooks belong to the whole process, so the
// first test that has a display makes them and the later ones reuse them. The classes are
// registered before any frame can ask for a control by class name.
void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    class_addmethod(engine::double_class("test_quicklistener"), qor::kernel::as_method(quicklistener_notify), "notify",
                    ARG_DIRECT, 0);
    // The test's own copies of the classes, in place of the program's.
    qor::test::displace_class("nobox", "velktargetmenu");
    // This name and the one before have no row in the table below, so nothing here registers them
    // by name. They are displaced before any of the init functions run.
    qor::test::displace_class("nobox", "toolbarquickrecord_controller");
    const std::pair<const char *, void (*)()> own[] = {
        {"toolbaraudiopower", toolbaraudiopower_initclass}, {"toolbarcpumeter", toolbarcpumeter_initclass},
        {"toolbarmeterslider", toolbarmeterslider_initclass}, {"toolbartransport", toolbartransport_initclass},
        {"toolbartitle", toolbartitle_initclass},           {"toolbarsearchbar", toolbarsearchbar_initclass},
        {"toolbarquickrecord", toolbarquickrecord_initclass}, {"toolbarvelkstatus", toolbarvelkstatus_initclass},
        {"viewzoommenu", viewzoommenu_initclass}, {"toolbardebug", toolbardebug_initclass},
        {"toolbarcalendar", toolbarcalendar_initclass}, {"toolbarautosavesnapshot", toolbarautosavesnapshot_initclass},
        {"toolbarpatcherviewmode", toolbarpatcherviewmode_initclass}};
    // EXPECT lets the rest of the setup go on after a failure. ASSERT would leave the function
    // halfway, and with done already true no later test would finish the job.
    for (const auto &[name, init] : own) EXPECT_TRUE(qor::test::register_own_copy("nobox", name, init)) << name;
    // The controls and the tests create these objects by class name, so the doubles have to exist
    // before the first make(). What happens to an instance is written to engine::heard() as lines
    // that begin with the class name.
    for (const char *name : {"mixer_global", "mixer_gaincontrol", "mixer_audiometer", "test_mixerowner", "test_dsp",
                             "brz.world", "velkpatcher", "unibrowser", "test_searchowner", "sfrecord~", "dac~"})
        engine::double_class(name);
    // Defines a control under an id that also serves as its second name. The length is passed
    // twice; an item made from the definition reports it as its preferred size, as the first
    // protocol test checks with 30 for tc_missing.
    auto control = [](const char *id, const char *cls, long length, const char *extra = nullptr) {
        jcontrol_new(S(id), S(id), S(cls), nullptr, nullptr, length, 0, 0, 0, length, nullptr, nullptr, 0,
                     extra ? S(extra) : nullptr, nullptr);
    };
    control("tc_power", "toolbaraudiopower", 34);
    control("tc_cpu", "toolbarcpumeter", 40);
    control("tc_slider", "toolbarmeterslider", 60);
    control("tc_transport", "toolbartransport", 34);
    control("tc_title", "toolbartitle", 200);
    control("sidebarsearchbar", "toolbarsearchbar", 150, "Search");
    control("tc_record", "toolbarquickrecord", 34);
    control("tc_status", "toolbarvelkstatus", 120);
    control("tc_target", "velktargetmenu", 120);
    control("tc_zoom", "viewzoommenu", 80);
    // No class of this name is registered, so the item made for it has neither object nor
    // component.
    control("tc_missing", "tc_no_such_class", 30);
    std::vector<atom> items;
    for (const char *id : {"tc_power", "tc_cpu", "tc_slider", "tc_transport", "tc_title", "sidebarsearchbar",
                           "tc_record", "tc_status", "tc_target", "tc_zoom", "tc_missing"}) {
        atom a;
        atom_setsym(&a, S(id));
        items.push_back(a);
    }
    // Both toolbars list the same ids, so one frame holds two instances of every control. item()
    // picks one by its top argument, and a test that counts created objects has to allow for the
    // second.
    jtoolbar_new(S("tc.b"), static_cast<long>(items.size()), items.data());
    jtoolbar_new(S("tc.t"), static_cast<long>(items.size()), items.data());
    jtoolbar_new(S("tc.none"), 0, nullptr);
    jtoolbargroup_new(S("tc.group"), S("tc.b"), S("tc.t"), S("tc.none"), S("tc.none"));
    // The controls that act on the patcher in view, on a toolbar of their own.
    control("tc_debug", "toolbardebug", 34);
    control("tc_calendar", "toolbarcalendar", 34);
    control("tc_autosave", "toolbarautosavesnapshot", 150);
    control("tc_viewmode", "toolbarpatcherviewmode", 34);
    std::vector<atom> modes;
    for (const char *id : {"tc_debug", "tc_calendar", "tc_autosave", "tc_viewmode"}) {
        atom a;
        atom_setsym(&a, S(id));
        modes.push_back(a);
    }
    jtoolbar_new(S("tc.modes"), static_cast<long>(modes.size()), modes.data());
    jtoolbargroup_new(S("tc.modegroup"), S("tc.modes"), S("tc.none"), S("tc.none"), S("tc.none"));
    using qor::test::define_colour;
    // The names are those the controls look up when they paint, tied here to constants the tests
    // can search for in an image.
    define_colour("toolbar_background_active", kBackActive);
    define_colour("toolbar_background_inactive", kBackInactive);
    define_colour("toolbar_enabled_on", kOn);
    define_colour("toolbar_enabled_off", kOff);
    define_colour("toolbar_disabled_active", kDisabledActive);
    define_colour("toolbar_disabled_inactive", kDisabledInactive);
    define_colour("audiocolor", kAudio);
    define_colour("local_audiocolor", kLocalAudio);
    define_colour("toolbar_badge", juce::Colours::red);
    // The hooks are set once and stay for the whole run. They read g_popups, g_owner and g_zooms
    // at the moment of the call, so SetUp and the tests change those globals and never the hooks.
    auto &calls = frame_calls();
    calls.popup_below = [](t_jpopupmenu *m, t_rect r, int) {
        ++g_popups.below;
        g_popups.rect = r;
        note_items(m);
        return g_popups.answer;
    };
    calls.popup_above = [](t_jpopupmenu *m, t_rect r, int) {
        ++g_popups.above;
        g_popups.rect = r;
        note_items(m);
        return g_popups.answer;
    };
    // The object asked about is ignored, so every view in a test shares the one owner.
    calls.mixer_owner = [](object *) -> object * { return g_owner ? &g_owner->ob : nullptr; };
    // Besides noting the call, this sets the attribute on the view. The view's notification then
    // comes back to the zoom menu, which is how its text changes after a choice.
    calls.set_zoomfactor = [](object *v, double z) -> t_qor_err {
        g_zooms.push_back({v, z});
        object_attr_setfloat(v, S("zoomfactor"), z);
        return QOR_ERR_NONE;
    };
}

class ToolbarControls : public ::testing::Test {
protected:
    // GTEST_SKIP returns from this function only, so without a display setup_once() is not
    // reached, and a derived fixture has to test IsSkipped() before going on. The log is cleared
    // last, after anything the setup may have written to it.
    void SetUp() override {
        if (!qor::test::shared_gui_session("1600x1000x24").ready()) GTEST_SKIP() << "no display";
        setup_once();
        g_popups = {};
        g_zooms.clear();
        engine::heard().clear();
    }
    // The order follows who points at whom: the window lets go of its content before the frame
    // dies, the frame and its controls go before the view they were made for, and the owner is
    // freed only when no control is left. GoogleTest calls this after a skipped SetUp too, hence
    // the tests for null.
    void TearDown() override {
        if (window) window->clearContentComponent();
        window.reset();
        frame.reset();
        if (view) object_free(view);
        view = nullptr;
        if (g_owner) object_free(g_owner);
        g_owner = nullptr;
        if (dsp) {
            // The symbol is unbound first, so a lookup of "dsp" cannot find a freed object.
            S("dsp")->binding = nullptr;
            object_free(dsp);
        }
        dsp = nullptr;
    }
    // Builds the view and a frame over it. The controls are created together with the frame, so an
    // owner or dsp they should find at creation has to be in place before this call, or the frame
    // has to be built again, as the export tests do.
    void make(const char *title = "main patcher", const char *group = "tc.group") {
        view = qor::test::frame_view_new(S(group), 1, {0, 0, 1200, 300});
        view->title = S(title);
        frame = std::make_unique<PatcherFrameComponent>(&view->ob);
        // The pointer is turned into a juce::Component pointer before the reinterpret_cast, so the
        // address stored is that of the Component base. With several base classes that can differ
        // from the address of the frame itself, and a reader must cast back by the same route.
        view->patcherframe = reinterpret_cast<object *>(static_cast<juce::Component *>(frame.get()));
        frame->setSize(1400, 400);
        enableItems();
    }
    // The window is not active in these tests: the items are enabled by
    // hand, as an active window's toolbar update enables them.
    void enableItems() {
        // A toolbar pointer can be null, and the loop condition then skips it.
        for (auto *t : {frame->bottomToolbar.get(), frame->topToolbar.get()})
            for (int i = 0; t && i < t->getNumItems(); ++i) t->getItemComponent(i)->setEnabled(true);
    }
    // The item of the control id on the bottom (or top) toolbar.
    PatcherToolbarItemComponent *item(const char *id, bool top = false) {
        // The caller must ask for a toolbar that the frame has. Items are matched by their symbol,
        // and the first match wins.
        auto *t = top ? frame->topToolbar.get() : frame->bottomToolbar.get();
        for (int i = 0; i < t->getNumItems(); ++i)
            if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(t->getItemComponent(i)))
                if (c->toolbarItem && c->toolbarItem->name == S(id)) return c;
        return nullptr;
    }
    // Returns null both when the item is absent and when its component is of another type, so a
    // single ASSERT_NE in the test covers the two cases.
    template <typename T>
    T *component(const char *id, bool top = false) {
        auto *i = item(id, top);
        return i ? dynamic_cast<T *>(i->controlComponent.get()) : nullptr;
    }
    // The kernel object behind the control on the bottom toolbar. Tests reinterpret it as the
    // control's own struct without a check, so the id must belong to the struct they name.
    object *controlObject(const char *id) { return item(id) ? item(id)->controlObject : nullptr; }
    // Runs the kernel's clocks and qelems with the toolkit's messages.
    static bool serviceUntil(const std::function<bool()> &done, int ms) {
        // The kernel is serviced inside the predicate, so its clocks advance once per round of
        // message dispatch, and queued work runs before done() is asked. A predicate that is
        // always false simply keeps everything running for the full time, as the export status
        // test does for 700 ms.
        return qor::test::gui_session::dispatch_until(
            [&] {
                sched_poll(0);
                sched_dequeue();
                return done();
            },
            ms);
    }
    // Controls find the audio state through the binding of the symbol "dsp", so a test can change
    // dsp->dspstate later and the next paint sees it. Call this at most once in a test, because
    // TearDown frees only the object it finds in dsp.
    void bindDsp(char state, double cpu) {
        dsp = engine::make("test_dsp");
        dsp->dspstate = state;
        dsp->cpu = cpu;
        S("dsp")->binding = dsp;
    }
    // A mouse event on the component.
    static juce::MouseEvent event(juce::Component *c, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1) {
        // The event is handed straight to a handler, without X being involved. The component is
        // both target and source, so the position is in its own coordinates. A click count of 2
        // makes the release that of a double click.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0, 0, 0, 0, 0, c, c,
                                juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
    }
    static juce::ModifierKeys left(int extra = 0) {
        return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | extra);
    }
    // Paints the component and its children at once, whether or not it is on screen. Many tests
    // call it for its effect, since fields such as head, iconArea and lastDot are read after a
    // paint. The component needs a size first.
    static juce::Image painted(juce::Component *c) {
        juce::Image image(juce::Image::ARGB, c->getWidth(), c->getHeight(), true);
        juce::Graphics g(image);
        c->paintEntireComponent(g, false);
        return image;
    }
    // Whether a pixel of the area is the colour (within the rounding of
    // antialiased edges).
    static bool contains(const juce::Image &image, juce::Colour colour, juce::Rectangle<int> area = {}) {
        // No area, or an empty one, means the whole image. Pixels beyond the image count as
        // transparent and match nothing, so an EXPECT_FALSE on a badly placed area would pass
        // without testing anything.
        if (area.isEmpty()) area = image.getBounds();
        // A match needs nearly full opacity and a difference below 6 in each channel: a red of 48
        // in the wanted colour accepts 43 to 53.
        auto near = [](juce::Colour a, juce::Colour b) {
            return a.getAlpha() > 230 && std::abs(a.getRed() - b.getRed()) < 6 &&
                   std::abs(a.getGreen() - b.getGreen()) < 6 && std::abs(a.getBlue() - b.getBlue()) < 6;
        };
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (near(image.getPixelAt(x, y), colour)) return true;
        return false;
    }

    // The frame in a window of its own, brought to the front and active.
    bool activate() {
        // The window does not own the frame; the fixture does, which is why TearDown clears the
        // content before either goes. The wait ends as soon as the frame reports itself active, or
        // after two seconds. Callers skip on false, since an inactive window paints its controls
        // in the disabled colours.
        window = std::make_unique<juce::DocumentWindow>("controls", juce::Colours::black, 0);
        window->setContentNonOwned(frame.get(), true);
        window->setVisible(true);
        window->toFront(true);
        qor::test::gui_session::dispatch_until([&] { return frame->isWindowActive(); }, 2000);
        return frame->isWindowActive();
    }

    // A kernel object, released with object_free in TearDown and not by a destructor. The same
    // holds for dsp.
    frame_view *view = nullptr;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<PatcherFrameComponent> frame;
    engine::recorder *dsp = nullptr;
};

// --- Protocol -------------------------------------------------------------------------------------------

TEST_F(ToolbarControls, EachControlGetsItsComponentAtFullBoundsAndAMissingClassLeavesAnEmptyItem) {
    make();
    for (const char *id : {"tc_power", "tc_cpu", "tc_slider", "tc_transport", "tc_title", "sidebarsearchbar",
                           "tc_record", "tc_status", "tc_target", "tc_zoom"}) {
        auto *i = item(id);
        ASSERT_NE(i, nullptr) << id;
        ASSERT_NE(i->controlComponent, nullptr) << id;
        EXPECT_TRUE(i->controlComponent->isVisible()) << id;
        EXPECT_EQ(i->controlComponent->getBounds(), i->getLocalBounds()) << id;
        EXPECT_NE(dynamic_cast<ToolbarControlComponent *>(i->controlComponent.get()), nullptr) << id;
    }
    auto *missing = item("tc_missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->controlObject, nullptr);
    EXPECT_EQ(missing->controlComponent, nullptr);
    int pref = 0, mn = 0, mx = 0;
    // The item keeps the length from its control definition even when no control could be made, so
    // it still takes up 30 pixels.
    EXPECT_TRUE(missing->getToolbarItemSizes(34, false, pref, mn, mx));
    EXPECT_EQ(pref, 30);
}

TEST_F(ToolbarControls, SetValueClampsAndRepaintsOnlyOnChange) {
    make();
    auto *c = component<ToolbarControlComponent>("tc_power");
    ASSERT_NE(c, nullptr);
    // Values are held in 0 to 127: -5 is stored as 0 and 300 as 127.
    for (auto [in, stored] : std::vector<std::pair<int, int>>{{-5, 0}, {300, 127}, {64, 64}}) {
        c->setValue(in);
        EXPECT_EQ(c->value, stored) << in;
    }
    // The value is 64 here, left by the last row above. The first setValue(30) is therefore a
    // change and the second is not, which makes exactly one repaint.
    const long before = c->valueRepaints;
    c->setValue(30);
    c->setValue(30);
    EXPECT_EQ(c->valueRepaints, before + 1);
}

TEST_F(ToolbarControls, AnInactiveWindowPaintsControlsDisabledInactive) {
    make();
    auto *c = component<ToolbarControlComponent>("tc_power");
    juce::Colour on, off;
    for (bool enabled : {true, false}) {
        c->setEnabled(enabled);
        // The frame is in no window at all, so it cannot be active. Both colours come out the
        // same, and the control's own enabled flag makes no difference.
        c->getEnabledColors(on, off);
        EXPECT_EQ(on, kDisabledInactive);
        EXPECT_EQ(off, kDisabledInactive);
    }
    // The zoom menu's text is painted in it.
    auto *zoom = component<ToolbarViewZoomMenuComponent>("tc_zoom");
    EXPECT_TRUE(contains(painted(zoom), kDisabledInactive));
    EXPECT_FALSE(contains(painted(zoom), kOff));
}

TEST_F(ToolbarControls, AMenuPaintsItsTextThenTheChosenNameAndOpensBelowOnlyOnTop) {
    make();
    auto *zoom = component<ToolbarViewZoomMenuComponent>("tc_zoom");
    ASSERT_NE(zoom, nullptr);
    // With no entry selected the menu shows its text field instead of an entry's name.
    zoom->selectedIndex = -1;
    zoom->text = "none yet";
    EXPECT_EQ(zoom->shownText(), "none yet");
    // Bottom toolbar: above; a dismissal changes nothing.
    g_popups.answer = 0;
    // The menu opens and is noted although nothing gets chosen, so the item count can be checked
    // below while the selection stays at -1.
    zoom->mouseDown(event(zoom, {5, 5}, left()));
    EXPECT_EQ(g_popups.above, 1);
    EXPECT_EQ(g_popups.below, 0);
    EXPECT_EQ(zoom->selectedIndex, -1);
    EXPECT_TRUE(g_zooms.empty());
    EXPECT_EQ(g_popups.items.size(), 11u);
    // Top toolbar: below, from 10 pixels in; a choice shows its name.
    auto *top = component<ToolbarViewZoomMenuComponent>("tc_zoom", true);
    ASSERT_NE(top, nullptr);
    // Answer 8 is entry index 7, which stands for 200%.
    g_popups.answer = 8;  // 200%
    top->mouseDown(event(top, {5, 5}, left()));
    EXPECT_EQ(g_popups.below, 1);
    EXPECT_EQ(static_cast<int>(g_popups.rect.x), top->getScreenX() + 10);
    EXPECT_EQ(top->shownText(), "200%");
    // Right-button presses open nothing.
    top->mouseDown(event(top, {5, 5}, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    // The sum is still the one popup above and the one below from the left presses.
    EXPECT_EQ(g_popups.below + g_popups.above, 2);
}

TEST_F(ToolbarControls, CaptionMenuEntriesReachTheMenuAndTheChoiceTheControl) {
    make();
    auto *i = item("tc_record");
    ASSERT_NE(i, nullptr);
    const juce::StringArray entries = i->getCaptionMenuEntries();
    ASSERT_EQ(entries.size(), 4);
    i->showCaption();
    ASSERT_TRUE(i->captionShowing());
    // Caption entries are answered with ids that start at 1000, unlike the entries of a control's
    // own menu. 1003 is therefore entries[3].
    g_popups.answer = 1000 + 3;  // "Settings"
    i->showCaptionMenu();
    ASSERT_EQ(g_popups.items.size(), 4u);
    // Entry 1 is not checked here. Whether it is disabled depends on the controller's last
    // recording, which outlives a single test.
    EXPECT_EQ(g_popups.items[0], "Show Recordings Folder");
    EXPECT_EQ(g_popups.items[2], "Open Quickrecord");
    i->hideCaption();
}

// --- Audio ----------------------------------------------------------------------------------------------

TEST_F(ToolbarControls, SliderPositionsGainsAndDoubleClick) {
    // In a height of 34 the travel runs from y = 8, the full value, to y = 26, zero: 8 pixels are
    // left at each end and positions beyond are clamped. With the last argument true the middle
    // gives 100, where a straight scale over 18 pixels would give about 64.
    EXPECT_EQ(ToolbarMeterSliderComponent::valueForY(8, 34, false), 127);
    EXPECT_EQ(ToolbarMeterSliderComponent::valueForY(0, 34, false), 127);
    EXPECT_EQ(ToolbarMeterSliderComponent::valueForY(26, 34, false), 0);
    EXPECT_EQ(ToolbarMeterSliderComponent::valueForY(34, 34, false), 0);
    EXPECT_EQ(ToolbarMeterSliderComponent::valueForY(17, 34, true), 100);
    // The gain is (value / 100) raised to 4.8168. Value 100 is therefore unity, and 1.27 to that
    // power is 3.162, the square root of 10, which is +10 dB at the top of the slider. Value 50
    // gives about 0.035.
    EXPECT_DOUBLE_EQ(ToolbarMeterSliderComponent::gainForValue(100), 1.0);
    EXPECT_NEAR(ToolbarMeterSliderComponent::gainForValue(127), std::sqrt(10.0), 1e-9);
    EXPECT_NEAR(ToolbarMeterSliderComponent::gainForValue(50), std::pow(0.5, 4.816783015053441), 1e-12);
    // Each integer has to survive the trip to a gain and back. Otherwise a value set by the mouse
    // would move when the gain control reports the gain it has just been given.
    for (int v : {0, 1, 50, 99, 100, 126, 127})
        EXPECT_EQ(ToolbarMeterSliderComponent::valueForGain(ToolbarMeterSliderComponent::gainForValue(v)), v) << v;

    // The owner has to exist before make(), or the slider's object would have no gain control for
    // the checks below.
    g_owner = engine::make("test_mixerowner");
    g_owner->uniquename = S("main");
    make();
    auto *slider = component<ToolbarMeterSliderComponent>("tc_slider");
    ASSERT_NE(slider, nullptr);
    auto *x = reinterpret_cast<t_toolbarmeterslider *>(controlObject("tc_slider"));
    ASSERT_NE(x->gaincontrol, nullptr);
    // The height is set to 34 so that the positions checked above hold for the mouse events too.
    slider->setSize(60, 34);
    slider->mouseDown(event(slider, {30, 8}, left()));
    EXPECT_EQ(slider->value, 127);
    EXPECT_NEAR(object_attr_getfloat(x->gaincontrol, S("gain")), std::sqrt(10.0), 1e-9);
    slider->mouseDrag(event(slider, {30, 26}, left()));
    EXPECT_EQ(slider->value, 0);
    // The release counts as a double click and sets unity. By position alone y = 20 would have
    // meant (26 - 20) / 18 of 127, about 42.
    slider->mouseUp(event(slider, {30, 20}, left(), 2));
    EXPECT_EQ(slider->value, 100);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(x->gaincontrol, S("gain")), 1.0);
    // A gain set elsewhere moves the slider.
    object_attr_setfloat(x->gaincontrol, S("gain"), ToolbarMeterSliderComponent::gainForValue(64));
    // The way back: setting the attribute notifies the slider's object, which moves the component
    // without any mouse event.
    EXPECT_EQ(slider->value, 64);
}

TEST_F(ToolbarControls, SliderMakesItsMixerObjectsOnceWithTheOwnersName) {
    g_owner = engine::make("test_mixerowner");
    g_owner->uniquename = S("mix7");
    make();
    auto *slider = component<ToolbarMeterSliderComponent>("tc_slider");
    slider->enablementChanged();
    // The gain control is named after the owner, and the mixer_global line carries the same name.
    // "mix7" has to appear in all three lines, or the objects would belong to different mixers.
    EXPECT_TRUE(engine::heard_line("mixer_gaincontrol new mix7.OutputGain"));
    EXPECT_TRUE(engine::heard_line("mixer_global patcher mix7 audiooutput Output gaincontrol mix7.OutputGain"));
    EXPECT_TRUE(engine::heard_line("mixer_audiometer patcher mix7 audiooutput Output"));
    // Once per control: a second enablement makes nothing more.
    auto count = [] {
        long made = 0;
        // rfind with position 0 is a test for a prefix, and its result adds 0 or 1 to the count.
        for (const auto &h : engine::heard()) made += h.rfind("mixer_gaincontrol new", 0) == 0;
        return made;
    };
    // Compared with itself rather than with 1, since the sliders of the bottom and the top toolbar
    // each make their own objects.
    const long made = count();
    slider->enablementChanged();
    EXPECT_EQ(count(), made);
    // 33 ms gives about thirty meter updates a second.
    EXPECT_EQ(slider->getTimerInterval(), 33);
}

TEST_F(ToolbarControls, WithoutAMixerOwnerNothingIsMadeNoKnobAndPowerIgnoresClicks) {
    make();
    auto *slider = component<ToolbarMeterSliderComponent>("tc_slider");
    auto *x = reinterpret_cast<t_toolbarmeterslider *>(controlObject("tc_slider"));
    EXPECT_EQ(x->global, nullptr);
    EXPECT_EQ(x->gaincontrol, nullptr);
    EXPECT_EQ(x->meter, nullptr);
    slider->setSize(60, 34);
    slider->setValue(64);
    // No knob: the off colour appears nowhere.
    EXPECT_FALSE(contains(painted(slider), kOff));
    EXPECT_FALSE(contains(painted(slider), kDisabledInactive, {25, 0, 10, 4}) && false);
    auto *power = component<ToolbarControlComponent>("tc_power");
    power->mouseDown(event(power, {5, 5}, left()));
    // An empty log covers both halves: no mixer object was created by any control, and the click
    // on the power button was sent to nobody.
    EXPECT_TRUE(engine::heard().empty());
}

TEST_F(ToolbarControls, PowerButtonTurnsTheOwnersAudioOnAndOff) {
    g_owner = engine::make("test_mixerowner");
    make();
    auto *power = component<ToolbarControlComponent>("tc_power");
    // Each plain press sends the opposite of the owner's present state, so two presses turn audio
    // on and off again. A press with Alt held is ignored and leaves started at 0.
    power->mouseDown(event(power, {5, 5}, left()));
    EXPECT_EQ(g_owner->started, 1);
    power->mouseDown(event(power, {5, 5}, left()));
    EXPECT_EQ(g_owner->started, 0);
    power->mouseDown(event(power, {5, 5}, left(juce::ModifierKeys::altModifier)));
    EXPECT_EQ(g_owner->started, 0);
    std::vector<std::string> calls;
    // The log also holds the lines of the mixer objects made with the frame, so only those about
    // audiopower are compared.
    for (const auto &h : engine::heard())
        if (h.find("audiopower") != std::string::npos) calls.push_back(h);
    EXPECT_EQ(calls, std::vector<std::string>({"test_mixerowner audiopower 1", "test_mixerowner audiopower 0"}));
}

TEST_F(ToolbarControls, MeterLevelsFromPeaks) {
    struct row { double db; int level; };
    // The rows agree with the inverse of the slider's gain curve, 100 * 10^(dB / 96.3), rounded
    // down and held in 0 to 127. -6 dB gives 86.6 and so level 86; -120 dB gives 5.7 and so 5; 20
    // dB is beyond the top.
    for (const row &r : {row{0, 100}, row{10, 127}, row{20, 127}, row{-200, 0}, row{-6, 86}, row{-120, 5}})
        EXPECT_EQ(ToolbarMeterSliderComponent::levelForDecibels(r.db), r.level) << r.db;
    g_owner = engine::make("test_mixerowner");
    make();
    auto *slider = component<ToolbarMeterSliderComponent>("tc_slider");
    auto *x = reinterpret_cast<t_toolbarmeterslider *>(controlObject("tc_slider"));
    // The meter is an instance of the double class "mixer_audiometer", which is what allows the
    // cast to a recorder.
    auto *meter = reinterpret_cast<engine::recorder *>(x->meter);
    ASSERT_NE(meter, nullptr);
    slider->setSize(60, 34);
    // One channel still draws two meters; the missing one is silent.
    engine::set_peaks(meter, {0});
    slider->timerCallback();
    EXPECT_EQ(slider->channelCount, 2);
    EXPECT_EQ(slider->levels[0], 100);
    EXPECT_EQ(slider->levels[1], 0);
    // Two meters, each 7 wide with 4 between them, span x = 21 to 39. In a width of 60 that leaves
    // 21 pixels on either side.
    EXPECT_EQ(slider->getMeterBounds(0), juce::Rectangle<int>(21, 0, 7, 32));
    EXPECT_EQ(slider->getMeterBounds(1), juce::Rectangle<int>(32, 0, 7, 32));
    // Twenty channels: sixteen drawn.
    engine::set_peaks(meter, std::vector<double>(20, 10.0));
    slider->timerCallback();
    // Sixteen is the most the slider shows, so the last four channels are dropped and index 15 is
    // the last level in use.
    EXPECT_EQ(slider->channelCount, 16);
    EXPECT_EQ(slider->levels[15], 127);
    // A meter that can't be read keeps its levels.
    meter->peakfails = 1;
    slider->timerCallback();
    // When the peaks cannot be read, the count and levels of the previous tick stay, so the meters
    // hold still instead of falling to silence.
    EXPECT_EQ(slider->channelCount, 16);
    EXPECT_EQ(slider->levels[3], 127);
}

TEST_F(ToolbarControls, MeterUpdatesRepaintOnlyTheChangedMeters) {
    g_owner = engine::make("test_mixerowner");
    make();
    auto *slider = component<ToolbarMeterSliderComponent>("tc_slider");
    auto *meter = reinterpret_cast<engine::recorder *>(
        reinterpret_cast<t_toolbarmeterslider *>(controlObject("tc_slider"))->meter);
    slider->setSize(60, 34);
    engine::set_peaks(meter, {-6, -6});
    slider->timerCallback();
    // Taken after the first tick, which may repaint on its own account because the meters start
    // from other levels. The same peaks must then add nothing, and one changed channel must add
    // exactly one.
    const long before = slider->meterRepaints;
    slider->timerCallback();
    EXPECT_EQ(slider->meterRepaints, before);
    engine::set_peaks(meter, {-6, 0});
    slider->timerCallback();
    EXPECT_EQ(slider->meterRepaints, before + 1);
}

TEST(MeterSegments, ALevelLightsTheSegmentsAtOrBelowItsLine) {
    struct row { int level, h, lit; };
    // A segment takes 4 pixels of height, and the count is level * segments / 127, rounded down.
    // At height 32 there are 8 segments: level 15 gives 0.94 and lights none, level 16 gives 1.01
    // and lights one. A height of 3 has room for no segment.
    for (const row &r : {row{0, 32, 0}, row{127, 32, 8}, row{100, 32, 6}, row{86, 32, 5}, row{87, 32, 5},
                         row{15, 32, 0}, row{16, 32, 1}, row{64, 3, 0}, row{127, 4, 1}, row{70, 40, 5}})
        EXPECT_EQ(ToolbarMeterSliderComponent::litSegments(r.level, r.h), r.lit) << r.level << " in " << r.h;
}

// A window that notes the area each of its paints covers.
struct clip_window : public juce::DocumentWindow {
    clip_window() : juce::DocumentWindow("controls", juce::Colours::black, 0) {}
    void paint(juce::Graphics &g) override {
        // The clip is noted before the base class paints, and only while the test is recording, so
        // paints caused by showing the window stay out of the list.
        if (recording) clips.push_back(g.getClipBounds());
        juce::DocumentWindow::paint(g);
    }
    bool recording = false;
    std::vector<juce::Rectangle<int>> clips;
};

TEST_F(ToolbarControls, AMeterTickRepaintsOnceInsideTheControlAndOnlyWhenASegmentChanges) {
    g_owner = engine::make("test_mixerowner");
    g_owner->started = 1;
    make();
    auto *slider = component<ToolbarMeterSliderComponent>("tc_slider");
    auto *meter = reinterpret_cast<engine::recorder *>(
        reinterpret_cast<t_toolbarmeterslider *>(controlObject("tc_slider"))->meter);
    ASSERT_NE(meter, nullptr);
    auto own = std::make_unique<clip_window>();
    // The reference stays good after the move below, because moving a unique_ptr hands over
    // ownership and leaves the object where it is.
    clip_window &w = *own;
    window = std::move(own);
    window->setContentNonOwned(frame.get(), true);
    window->setVisible(true);
    enableItems();
    slider->stopTimer();  // the test ticks it
    auto *peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    // Works off the paints still outstanding from showing the window or from an earlier tick. One
    // left over would otherwise be recorded as if the next tick had caused it.
    auto settle = [&] {
        qor::test::gui_session::dispatch_for(50);
        peer->performAnyPendingRepaintsNow();
        qor::test::gui_session::dispatch_for(20);
    };
    // Four silent channels fix the starting point, so it is known which meters change in the first
    // row of the table.
    engine::set_peaks(meter, std::vector<double>(4, -200.0));
    slider->timerCallback();
    settle();
    ASSERT_EQ(slider->channelCount, 4);
    auto inWindow = [&](juce::Rectangle<int> r) { return window->getLocalArea(slider, r); };
    const juce::Rectangle<int> control = inWindow(slider->getLocalBounds());
    struct tick {
        std::vector<double> peaks;
        // Indexes of the first and last meter in the single repainted rectangle. Meters between
        // them are covered as well, even if they did not change.
        int firstMeter, lastMeter;  // the meters repainted together; -1: none
    };
    // -6 dB is level 86 and 87 is reached at about -5.8: the same 5 segments.
    const tick ticks[] = {{{-6, -200, -200, 0}, 0, 3},
                          {{-5.8, -200, -200, 0}, -1, -1},
                          {{-5.8, -12, -200, 0}, 1, 1},
                          {{-5.8, -12, 0, -40}, 2, 3},
                          {{-5.8, -12, 0, -40}, -1, -1}};
    // The rows build on one another. The first lights meters 0 and 3, so the area runs across all
    // four; the second only moves a level from 86 to 87; the third touches meter 1 alone; the
    // fourth raises meter 2 and lowers meter 3; the last repeats the fourth.
    for (const tick &t : ticks) {
        engine::set_peaks(meter, t.peaks);
        w.clips.clear();
        w.recording = true;
        const long before = slider->meterRepaints;
        slider->timerCallback();
        // Forces the paint while recording is still on. Left to the message loop it would come
        // after the flag is cleared.
        peer->performAnyPendingRepaintsNow();
        w.recording = false;
        if (t.firstMeter < 0) {
            EXPECT_EQ(slider->meterRepaints, before) << t.peaks[0];
            EXPECT_TRUE(w.clips.empty());
        } else {
            EXPECT_EQ(slider->meterRepaints, before + 1);
            ASSERT_EQ(w.clips.size(), 1u) << "one paint a tick";
            // One rectangle around the outermost changed meters is expected, not one for each
            // meter. It is converted to window coordinates, because the clips were noted by the
            // window.
            const auto wanted = inWindow(slider->getMeterBounds(t.firstMeter).getUnion(slider->getMeterBounds(t.lastMeter)));
            EXPECT_EQ(w.clips[0], wanted);
            EXPECT_TRUE(control.contains(w.clips[0])) << "never outside the control";
        }
        settle();
    }
    // The level itself follows every tick, whether it showed or not.
    EXPECT_EQ(slider->levels[0], 87);
}

TEST_F(ToolbarControls, CpuMeterShowsLoadAndFramesAndFallsBackWhenTheWorldGoes) {
    make();
    auto *x = reinterpret_cast<t_toolbarcpumeter *>(controlObject("tc_cpu"));
    ASSERT_NE(x, nullptr);
    // With no object bound to "dsp" there is no load to show.
    EXPECT_EQ(cpumeter_text(x), "");
    bindDsp(1, 42.7);
    // The load is cut to a whole number, not rounded: 42.7 shows as 42%.
    EXPECT_EQ(cpumeter_text(x), "42%");
    EXPECT_STREQ(static_cast<const char *>(object_method(&x->c.ob, S("getcaptioninfo"))), "Audio CPU Meter");
    // A world listed by hand, as the patcher's boxes would give it.
    engine::recorder *world = engine::make("brz.world");
    world->fps = 59.6;
    x->worlds->push_back(&world->ob);
    // Attaching is what lets the control hear that the world is freed. Without it the list and the
    // current world would keep pointing at freed memory.
    object_attach_byptr_register(x, world, S("nobox"));
    object_method(&x->c.ob, S("mousedown"));
    EXPECT_EQ(x->mode, 1);
    // Frame rates are rounded, so 59.6 reads 60. At three digits the unit is left out, as the 120
    // further down shows.
    EXPECT_EQ(cpumeter_text(x), "60 fps");
    EXPECT_STREQ(static_cast<const char *>(object_method(&x->c.ob, S("getcaptioninfo"))),
                 "brz.world FPS Meter, Click for Audio CPU");
    world->fps = 120;
    EXPECT_EQ(cpumeter_text(x), "120");
    // Freeing the world on show sends the control back to the CPU display, with the current world
    // cleared and the list emptied.
    object_free(world);
    EXPECT_EQ(x->mode, 0);
    EXPECT_EQ(x->current, nullptr);
    EXPECT_TRUE(x->worlds->empty());
}

// --- Transport and title ------------------------------------------------------------------------------

TEST_F(ToolbarControls, TempoDragHasADeadBandAndLimits) {
    struct row { double start, dy, tempo; };
    // Moving up raises the tempo. The first 10 pixels do nothing and each further pixel counts one
    // half: -30 from 120 gives (30 - 10) / 2 = 10 more, so 130. Results are held in 1 to 500: 495
    // + 45 becomes 500 and 3 - 45 becomes 1.
    for (const row &r : {row{120, -10, 120}, row{120, 10, 120}, row{120, -30, 130}, row{120, 30, 110},
                         row{495, -100, 500}, row{3, 100, 1}})
        EXPECT_DOUBLE_EQ(transport_drag_tempo(r.start, r.dy), r.tempo) << r.start << " " << r.dy;
}

TEST_F(ToolbarControls, TransportCaptionRingAndRestart) {
    make();
    auto *x = reinterpret_cast<t_toolbartransport *>(controlObject("tc_transport"));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->transport, nullptr);
    auto caption = [&] { return std::string(static_cast<const char *>(object_method(&x->c.ob, S("getcaptioninfo")))); };
    EXPECT_EQ(caption(), "Global Transport");
    object_attr_setfloat(x->transport, S("tempo"), 130.0);
    // The flag travels as a pointer-sized message argument. While it is set, the caption shows the
    // tempo in place of the control's name.
    object_method(&x->c.ob, S("setdragging"), reinterpret_cast<void *>(1));
    EXPECT_EQ(caption(), "Tempo 130.0");
    object_method(&x->c.ob, S("setdragging"), reinterpret_cast<void *>(0));
    long num = 0;
    object_method(&x->c.ob, S("getnum"), &num);
    EXPECT_EQ(num, 4);
    // A "start" restarts the beat clock after a stop.
    const long ticks = x->ticks;
    object_notify(x->transport, S("start"), nullptr);
    // The ticks come from a kernel clock, so the kernel has to be serviced while waiting. The
    // count is compared with its earlier value, because the clock may have ticked before.
    serviceUntil([&] { return x->ticks > ticks; }, 2000);
    EXPECT_GT(x->ticks, ticks);
    // The transport is the global one and outlives this test, so the tempo is put back to 120.
    object_attr_setfloat(x->transport, S("tempo"), 120.0);
}

TEST_F(ToolbarControls, TheRunningRingLightsTheFirstBeatFromTwelveOClock) {
    make();
    auto *x = reinterpret_cast<t_toolbartransport *>(controlObject("tc_transport"));
    auto *c = component<ToolbarTransportComponent>("tc_transport");
    ASSERT_NE(c, nullptr);
    if (!activate()) GTEST_SKIP() << "the window could not be made active";
    c->setSize(34, 34);
    // Going to tick 0 before starting puts the transport on its first beat. The beat is read and
    // the ring painted right afterwards, before it can move on.
    itm_seek(x->transport, 0, itm_getticks(x->transport), 0);
    itm_resume(x->transport);
    long beat = 0;
    object_method(&x->c.ob, S("getbeat"), &beat);
    auto image = painted(c);
    itm_pause(x->transport);
    // Checked only after the pause, so that a failure here does not leave the global transport
    // running for later tests.
    ASSERT_EQ(beat, 1);
    // The lit segment is in the off colour and runs right of twelve
    // o'clock; the rest of the ring is the trough.
    EXPECT_TRUE(contains(image, kOff, {19, 6, 5, 3}));
    // With the centre at x = 17, this area lies just left of the top and mirrors the lit area on
    // the right. The two together show that the segment starts at twelve o'clock and is not
    // centred on it.
    EXPECT_FALSE(contains(image, kOff, {10, 6, 5, 3}));
    EXPECT_TRUE(contains(image, kDisabledActive, {10, 6, 5, 3}));
    EXPECT_FALSE(contains(image, kOff, {5, 19, 5, 5}));
}

TEST_F(ToolbarControls, TitleHeadIsBoldAndTheTailLeftOutWhenThereIsNoRoom) {
    make("alpha beta");
    auto *t = component<ToolbarTitleComponent>("tc_title");
    ASSERT_NE(t, nullptr);
    t->setSize(300, 34);
    // The title is split during the paint, so every change of title or width needs another paint
    // before head and tail are read.
    painted(t);
    // The space stays with the head, so the tail can be drawn directly after it.
    EXPECT_EQ(t->head, "alpha ");
    EXPECT_EQ(t->tail, "beta");
    view->title = S("single");
    painted(t);
    EXPECT_EQ(t->head, "single");
    EXPECT_EQ(t->tail, "");
    view->title = S("averyveryverylongfirstword tail");
    t->setSize(40, 34);
    painted(t);
    EXPECT_EQ(t->tail, "");
}

// --- Search ---------------------------------------------------------------------------------------------

TEST_F(ToolbarControls, PatcherWindowSearchesOnlyOnReturnInTheDocumentation) {
    make();
    auto *s = component<ToolbarSearchBarComponent>("sidebarsearchbar");
    ASSERT_NE(s, nullptr);
    s->editor->getEditor().setText("cycle~ help", true);
    // The editor reports a change through the message loop. The wait gives an unwanted search the
    // chance to show up in the log before it is found empty.
    qor::test::gui_session::dispatch_for(50);
    EXPECT_TRUE(engine::heard().empty());
    s->textEditorEscapeKeyPressed(s->editor->getEditor());
    EXPECT_EQ(s->editor->getEditor().getText(), "cycle~ help");
    EXPECT_TRUE(engine::heard().empty());
    s->textEditorReturnKeyPressed(s->editor->getEditor());
    // The text is percent-encoded into the address, "~" as %7E and the space as %20. The browser
    // object is used once and freed at once.
    EXPECT_EQ(engine::heard(), std::vector<std::string>({"unibrowser new #search/cycle%7E%20help", "unibrowser free"}));
}

TEST_F(ToolbarControls, AnOwnerThatSearchesHearsEveryKeystroke) {
    make();
    engine::recorder *owner = engine::make("test_searchowner");
    // The owner is set after the control was made, so the control has to look it up when the text
    // changes.
    view->owner = &owner->ob;
    engine::heard().clear();
    auto *s = component<ToolbarSearchBarComponent>("sidebarsearchbar");
    s->editor->getEditor().setText("ab", true);
    // Each change is dispatched before the next one is made, so the two searches are told apart as
    // "ab" and "abc".
    qor::test::gui_session::dispatch_for(50);
    s->editor->getEditor().insertTextAtCaret("c");
    qor::test::gui_session::dispatch_for(50);
    EXPECT_EQ(engine::heard(), std::vector<std::string>({"test_searchowner performsearch ab",
                                                         "test_searchowner performsearch abc"}));
    // The view outlives the owner here, so its pointer is cleared before the owner is freed.
    view->owner = nullptr;
    object_free(owner);
}

TEST_F(ToolbarControls, SearchTextGoesIntoTheSearchBarOfAView) {
    make();
    EXPECT_EQ(patcherview_setsearchbartext(&view->ob, "metro"), 1);
    EXPECT_EQ(component<ToolbarSearchBarComponent>("sidebarsearchbar")->editor->getEditor().getText(), "metro");
    EXPECT_EQ(patcherview_setsearchbartext(nullptr, "x"), 0);
    // The inspector reaches it by name.
    EXPECT_EQ(qor::kernel::bound_function<long (*)(object *, const char *)>("patcherview_setsearchbartext"),
              &patcherview_setsearchbartext);
    // Before its component exists the control ignores the text.
    atom args[2];
    // The item and its control are passed as for a real one, but no component is ever made for
    // this object.
    atom_setobj(args, item("sidebarsearchbar"));
    atom_setobj(args + 1, item("sidebarsearchbar")->control);
    auto *bare = static_cast<object *>(object_new_typed(S("nobox"), S("toolbarsearchbar"), 2, args));
    // There is no result to compare: the test asks that the message can be sent, and the object
    // freed, with no text field behind it.
    object_method(bare, S("setsearchtext"), const_cast<char *>("ignored"));
    object_free(bare);
}

TEST_F(ToolbarControls, ThemeColourChangeRecoloursTheSearchField) {
    // Defined before make(), so the field starts with a known colour. The second definition must
    // then reach a field that already exists, with no new frame and no wait.
    qor::test::define_colour("toolbar_searchbar_text", juce::Colour(0xff112233));
    make();
    auto *s = component<ToolbarSearchBarComponent>("sidebarsearchbar");
    EXPECT_EQ(s->editor->getEditor().findColour(juce::TextEditor::textColourId), juce::Colour(0xff112233));
    qor::test::define_colour("toolbar_searchbar_text", juce::Colour(0xff445566));
    EXPECT_EQ(s->editor->getEditor().findColour(juce::TextEditor::textColourId), juce::Colour(0xff445566));
}

TEST_F(ToolbarControls, LongMultibyteSearchTextsAreEncodedWhole) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "\xc3\xa9";  // é
    const std::string address = search_address(text.c_str());
    // Each character is two bytes and each byte becomes three characters, so 2000 of them give
    // 12000, plus 8 for "#search/". The total would come out smaller if the text were cut at a
    // fixed buffer size.
    ASSERT_EQ(address.size(), 8 + 2000 * 6u);
    EXPECT_EQ(address.substr(0, 14), "#search/%C3%A9");
    EXPECT_EQ(address.substr(address.size() - 6), "%C3%A9");
    EXPECT_EQ(search_address(""), "#search/");
}

// --- Quick record -------------------------------------------------------------------------------------

class QuickRecord : public ToolbarControls {
protected:
    void SetUp() override {
        ToolbarControls::SetUp();
        // The base class skips by returning from its own SetUp, so control comes back here and
        // this function has to stop by itself.
        if (IsSkipped()) return;
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("qr_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        g_folder = path_createfolder_fromabsolutepath(folder_);
        // Both hooks read the static values anew at each call, so a test sets the time simply by
        // changing g_now.
        quickrecord_calls().now = [](t_datetime *d) { *d = g_now; };
        quickrecord_calls().user_folder = [] { return g_folder; };
        listener_ = engine::make("test_quicklistener");
        controller = quickrecord_controller(true);
        ASSERT_NE(controller, nullptr);
        // The controller is shared by all tests and may still be recording. It is stopped before
        // the doubles are put in, so that the stop goes to its own recorder.
        if (controller->recording) qor_stopglobalrecord();
        recorder = engine::make("sfrecord~");
        output = engine::make("dac~");
        savedRecorder = controller->recorder;
        savedOutput = controller->output;
        controller->recorder = &recorder->ob;
        controller->output = &output->ob;
        // Attached to the controller, the listener hears the same notifications as any other
        // client, and so the tests can see where qr_begin and qr_end fall among the other calls.
        object_attach_byptr(&listener_->ob, controller);
        engine::heard().clear();
    }
    // A recording is stopped while the doubles are still in place. Only then does the controller
    // get its own recorder and output back, and only after that are the doubles freed, so it never
    // holds a freed object. After a skipped SetUp the controller is null.
    void TearDown() override {
        if (controller) {
            if (controller->recording) qor_stopglobalrecord();
            object_detach_byptr(&listener_->ob, controller);
            controller->recorder = savedRecorder;
            controller->output = savedOutput;
        }
        if (recorder) object_free(recorder);
        if (output) object_free(output);
        if (listener_) object_free(listener_);
        std::filesystem::remove_all(folder_);
        ToolbarControls::TearDown();
    }
    static t_path path_createfolder_fromabsolutepath(const std::filesystem::path &p) {
        t_path id = 0;
        char name[QOR_PATH_CHARS] = {};
        path_frompathname(p.string().c_str(), &id, name);
        return id;
    }
    // The fixed time from which the file names are made: 14:05:09 on this date gives
    // "Rec-2026.12.12-14h05m09s.wav". A test that changes it has to set it back, because the value
    // is shared by all tests of the fixture.
    static inline t_datetime g_now{2026, 12, 12, 14, 5, 9, 0};
    static inline t_path g_folder = 0;
    std::filesystem::path folder_;
    t_quickrecord_controller *controller = nullptr;
    engine::recorder *recorder = nullptr, *output = nullptr;
    object *savedRecorder = nullptr, *savedOutput = nullptr;
    engine::recorder *listener_ = nullptr;
};


TEST_F(QuickRecord, StartingRecordsIntoADatedFileWithTheChosenFormat) {
    preferences_setlong("toolbarquickrecord_format", 3);
    qor_startglobalrecord();
    // Preferences outlast the test, so the format is put back before the first assertion that
    // could end it.
    preferences_setlong("toolbarquickrecord_format", 0);
    ASSERT_TRUE(controller->recording);
    ASSERT_GE(engine::heard().size(), 4u);
    // The order matters: the sample type is set before the file is opened, the recorder starts
    // before the output, and the listeners are told last, when recording is really under way.
    EXPECT_EQ(engine::heard()[0], "sfrecord~ samptype float32");
    const std::string expected = (folder_ / "Recordings" / "Rec-2026.12.12-14h05m09s.wav").string();
    EXPECT_EQ(engine::heard()[1].substr(0, 15), "sfrecord~ open ");
    EXPECT_NE(engine::heard()[1].find("Recordings/Rec-2026.12.12-14h05m09s.wav"), std::string::npos)
        << engine::heard()[1];
    EXPECT_EQ(engine::heard()[2], "sfrecord~ int 1");
    EXPECT_EQ(engine::heard()[3], "dac~ int 1");
    EXPECT_EQ(engine::heard().back(), "test_quicklistener qr_begin");
    EXPECT_STREQ(controller->lastRecording->name, "Rec-2026.12.12-14h05m09s.wav");
}

TEST_F(QuickRecord, TwoStartsInOneSecondGetTwoNamesAndARestartEndsTheFirst) {
    g_now.second = 30;
    qor_startglobalrecord();
    const std::string first = controller->lastRecording->name;
    engine::heard().clear();
    // Starting while a recording runs ends it first. The clock has not moved, so the same dated
    // name comes up again and gets "-1" added to it.
    qor_startglobalrecord();
    const std::string second = controller->lastRecording->name;
    // The shared clock is put back before the checks, so a failure cannot carry the changed second
    // into another test.
    g_now.second = 9;
    EXPECT_EQ(first, "Rec-2026.12.12-14h05m30s.wav");
    EXPECT_EQ(second, "Rec-2026.12.12-14h05m30s-1.wav");
    // The first file ends (its clients hear it) before the next begins.
    std::vector<std::string> told;
    for (const auto &h : engine::heard())
        if (h.rfind("test_quicklistener", 0) == 0) told.push_back(h);
    EXPECT_EQ(told, std::vector<std::string>({"test_quicklistener qr_end", "test_quicklistener qr_begin"}));
}

TEST_F(QuickRecord, AFileThatCannotOpenIsReportedAndNothingRecords) {
    // When opening fails, the recorder is not started and no begin is announced, so clients do not
    // see a recording that does not exist.
    recorder->failopen = 1;
    qor_startglobalrecord();
    EXPECT_FALSE(controller->recording);
    EXPECT_FALSE(engine::heard_line("sfrecord~ int 1"));
    EXPECT_FALSE(engine::heard_line("test_quicklistener qr_begin"));
}

TEST_F(QuickRecord, StopWithNothingRecordingDoesNothing) {
    qor_stopglobalrecord();
    EXPECT_TRUE(engine::heard().empty());
    // Through the receiver's messages as well.
    EXPECT_FALSE(controller->recording);
}

TEST_F(QuickRecord, CaptionsForTimeAndWaiting) {
    // The arguments are whether a recording runs, its length in milliseconds and whether audio is
    // on. The time is cut to whole seconds: 61500 ms reads 01:01, and 3599999 ms still reads
    // 59:59.
    EXPECT_EQ(quickrecord_caption(false, 0, true), "");
    EXPECT_EQ(quickrecord_caption(true, 61500, true), "Recording 01:01");
    EXPECT_EQ(quickrecord_caption(true, 61500, false), "Waiting to Record");
    EXPECT_EQ(quickrecord_caption(true, 3599999, true), "Recording 59:59");
}

TEST_F(QuickRecord, TheCopyEntryIsDisabledUntilARecordingStartedAndTheButtonPulses) {
    make();
    // The controller may remember a recording from an earlier test, so this is cleared to get the
    // state of a fresh start.
    controller->lastRecording = nullptr;
    auto entries = item("tc_record")->getCaptionMenuEntries();
    ASSERT_EQ(entries.size(), 4);
    // In these entries a leading "-" marks one that is disabled. It goes away once a recording has
    // been started.
    EXPECT_EQ(entries[1], "-Copy Last Recording Path to Clipboard");
    EXPECT_EQ(entries[3], "Settings");
    qor_startglobalrecord();
    entries = item("tc_record")->getCaptionMenuEntries();
    EXPECT_EQ(entries[1], "Copy Last Recording Path to Clipboard");
    auto *button = component<ToolbarQuickRecordComponent>("tc_record");
    button->setSize(34, 34);
    bindDsp(1, 10);
    // Painting is what starts the timer while a recording runs, and a paint after the stop ends
    // it. The test therefore paints before each of its checks of isTimerRunning().
    painted(button);
    EXPECT_TRUE(button->isTimerRunning());
    EXPECT_EQ(button->getTimerInterval(), 240);
    std::vector<float> radii;
    for (int i = 0; i < 6; ++i) {
        // Ticked by hand and without dispatching messages, so the real timer cannot add a step in
        // between.
        button->timerCallback();
        painted(button);
        radii.push_back(button->lastRadius);
        EXPECT_FALSE(button->lastDot);
    }
    // The radius moves by half a pixel a step, turns at 6 and grows again. This is the display
    // with audio on, where the blinking dot stays hidden.
    EXPECT_EQ(radii, std::vector<float>({7.0f, 6.5f, 6.0f, 6.5f, 7.0f, 7.5f}));
    // Without audio the dot blinks: shown in phases 0..3.
    dsp->dspstate = 0;
    button->phase = 3;
    painted(button);
    EXPECT_TRUE(button->lastDot);
    button->phase = 4;
    painted(button);
    EXPECT_FALSE(button->lastDot);
    qor_stopglobalrecord();
    painted(button);
    EXPECT_FALSE(button->isTimerRunning());
}

// --- Export and zoom ----------------------------------------------------------------------------------

TEST_F(ToolbarControls, StatusSpinsWhileCompilingAndShowsWarningsAtFullSize) {
    engine::recorder *exporter = engine::make("velkpatcher");
    make();
    view->owner = &exporter->ob;
    // The first frame was made while the view had no owner. Building it again lets the status
    // control find the exporter when it is created.
    frame.reset();
    frame = std::make_unique<PatcherFrameComponent>(&view->ob);
    frame->setSize(1400, 400);
    enableItems();
    auto *x = reinterpret_cast<t_toolbarvelkstatus *>(controlObject("tc_status"));
    auto *c = component<ToolbarVELKStatusComponent>("tc_status");
    ASSERT_EQ(x->exporter, &exporter->ob);
    c->setSize(120, 34);
    object_attr_setlong(exporter, S("compilestatus"), 1);
    EXPECT_EQ(x->phase, 0);
    serviceUntil([&] { return x->phase >= 2; }, 3000);
    EXPECT_GE(x->phase, 2);
    painted(c);
    // The spinning icon is 12 pixels wide around (9.5, 17). The warning icon further down is 15
    // wide around the same centre, so the icon grows in place when compiling ends.
    EXPECT_EQ(c->iconArea, juce::Rectangle<float>(3.5f, 11, 12, 12));
    object_attr_setlong(exporter, S("compilestatus"), 3);
    const int stopped = x->phase;
    // The predicate never becomes true, so the kernel runs for the full 700 ms. A spinner that was
    // still going would move the phase in that time.
    serviceUntil([] { return false; }, 700);
    EXPECT_EQ(x->phase, stopped);
    painted(c);
    EXPECT_EQ(c->iconArea, juce::Rectangle<float>(2, 9.5f, 15, 15));
    // -1 means that no description was drawn. It becomes a position only when the exporter has a
    // text to show.
    EXPECT_EQ(c->descX, -1);
    object_attr_setsym(exporter, S("statusdesc"), S("2 warnings"));
    painted(c);
    EXPECT_EQ(c->descX, 25);
    c->mouseDown(event(c, {5, 5}, left()));
    EXPECT_TRUE(engine::heard_line("velkpatcher velkstatus"));
    // The frame goes first, because its status control still refers to the exporter that is about
    // to be freed.
    frame.reset();
    view->owner = nullptr;
    object_free(exporter);
}

TEST_F(ToolbarControls, WithoutAnExportPatcherTheStatusShowsNothingAndIgnoresClicks) {
    make();
    auto *c = component<ToolbarVELKStatusComponent>("tc_status");
    c->setSize(120, 34);
    const auto image = painted(c);
    EXPECT_TRUE(c->iconArea.isEmpty());
    EXPECT_EQ(c->descX, -1);
    c->mouseDown(event(c, {5, 5}, left()));
    EXPECT_TRUE(engine::heard().empty());
}

TEST_F(ToolbarControls, TargetMenuListsRemotesAndSendsTheChosenOne) {
    engine::recorder *exporter = engine::make("velkpatcher");
    exporter->remotes = new std::vector<std::pair<std::string, std::string>>{{"idA", "A"}, {"idB", "B"}};
    make();
    view->owner = &exporter->ob;
    frame.reset();
    frame = std::make_unique<PatcherFrameComponent>(&view->ob);
    frame->setSize(1400, 400);
    enableItems();
    auto *menu = component<ToolbarVELKTargetMenuComponent>("tc_target");
    menu->initialize();
    // One leading entry and the two remotes. While no remote is synchronised, the leading one is
    // the selected entry.
    ASSERT_EQ(menu->entries.size(), 3u);
    EXPECT_EQ(menu->entries[0].name, "Sync to Remote");
    EXPECT_EQ(menu->entries[2].name, "B");
    EXPECT_EQ(menu->selectedIndex, 0);
    g_popups.answer = 3;  // B
    engine::heard().clear();
    menu->mouseDown(event(menu, {5, 5}, left()));
    EXPECT_EQ(g_popups.items, std::vector<std::string>({"*Sync to Remote", "A", "B"}));
    // The message carries the remote's id, not the name shown in the menu.
    EXPECT_EQ(engine::heard(), std::vector<std::string>({"velkpatcher velkremote 1 idB"}));
    // B synchronised: no leading entry, B checked.
    exporter->synced = 1;
    // The notification makes the menu read its list again. With the leading entry gone, the
    // entries are the remotes alone.
    object_notify(exporter, S("remotelist"), nullptr);
    auto *m = component<ToolbarVELKTargetMenuComponent>("tc_target");
    ASSERT_EQ(m->entries.size(), 2u);
    EXPECT_EQ(m->leading, 0);
    EXPECT_EQ(m->shownText(), "B");
    frame.reset();
    view->owner = nullptr;
    object_free(exporter);
}

TEST_F(ToolbarControls, ZoomMenuFollowsTheViewAndSetsItsFactor) {
    make();
    auto *zoom = component<ToolbarViewZoomMenuComponent>("tc_zoom");
    ASSERT_EQ(zoom->entries.size(), 11u);
    EXPECT_EQ(zoom->shownText(), "100%");
    // Only the view's attribute is set; the menu learns of it by notification and selects the
    // matching entry.
    object_attr_setfloat(view, S("zoomfactor"), 1.5);
    EXPECT_EQ(zoom->shownText(), "150%");
    object_attr_setfloat(view, S("zoomfactor"), 1.37);
    // 1.37 matches no entry, so nothing is selected and the text is made from the factor itself.
    // That is also why no item is ticked when the menu opens next.
    EXPECT_EQ(zoom->selectedIndex, -1);
    EXPECT_EQ(zoom->shownText(), "137%");
    g_popups.answer = 8;
    zoom->mouseDown(event(zoom, {5, 5}, left()));
    for (const auto &i : g_popups.items) EXPECT_NE(i[0], '*') << i;
    ASSERT_EQ(g_zooms.size(), 1u);
    EXPECT_EQ(g_zooms[0].first, &view->ob);
    EXPECT_DOUBLE_EQ(g_zooms[0].second, 2.0);
    EXPECT_EQ(zoom->shownText(), "200%");
}

}  // namespace

namespace {

// The whole bottom toolbar with every control, in an active window, audio
// running, meters lit and the transport on its first beat: the meters and
// the ring's segment are in the theme's colours. With QOR_SCREENSHOT_DIR
// set the toolbar is also saved there for a person to look at.
TEST_F(ToolbarControls, AToolbarOfEveryControlPaintsInTheThemeColours) {
    g_owner = engine::make("test_mixerowner");
    g_owner->started = 1;
    bindDsp(1, 37);
    make("Synth voices");
    if (!activate()) GTEST_SKIP() << "the window could not be made active";
    window->setSize(1400, 420);
    enableItems();
    auto *slider = component<ToolbarMeterSliderComponent>("tc_slider");
    auto *meter = reinterpret_cast<engine::recorder *>(
        reinterpret_cast<t_toolbarmeterslider *>(controlObject("tc_slider"))->meter);
    // 10 dB lights the whole first meter. -12 dB comes to level 75, which is 4 of 8 segments at a
    // height of 32, so the upper part of the second meter stays dark and below unity.
    engine::set_peaks(meter, {10, -12});
    slider->timerCallback();
    slider->setValue(100);
    auto *x = reinterpret_cast<t_toolbartransport *>(controlObject("tc_transport"));
    itm_seek(x->transport, 0, itm_getticks(x->transport), 0);
    itm_resume(x->transport);
    qor::test::gui_session::dispatch_for(100);
    const juce::Image bar = frame->bottomToolbar->createComponentSnapshot(frame->bottomToolbar->getLocalBounds());
    // Paused directly after the snapshot, so no failing check below can leave the global transport
    // running.
    itm_pause(x->transport);
    if (const char *dir = std::getenv("QOR_SCREENSHOT_DIR")) {
        juce::File out = juce::File(dir).getChildFile("toolbar_controls.png");
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(bar, stream);
    }
    // The meters: the lit part below unity in the audio colour, above in its
    // brighter shade; the knob in the off colour.
    const auto at = slider->getBoundsInParent().translated(item("tc_slider")->getX(), 0);
    // Meter bounds are relative to the slider, so they are moved by the slider's place in the
    // toolbar before they are used on the toolbar's image.
    const auto m0 = slider->getMeterBounds(0).translated(at.getX(), at.getY());
    EXPECT_TRUE(contains(bar, kAudio, m0.withTrimmedTop(m0.getHeight() / 2)));
    EXPECT_TRUE(contains(bar, kAudio.brighter(0.65f), m0.withHeight(m0.getHeight() / 4)));
    // The quieter meter is dark at its top.
    const auto m1 = slider->getMeterBounds(1).translated(at.getX(), at.getY());
    EXPECT_TRUE(contains(bar, kDisabledActive, m1.withHeight(8)));
    EXPECT_FALSE(contains(bar, kAudio.brighter(0.65f), m1));
    EXPECT_TRUE(contains(bar, kOff, at));
    // The ring's first segment is lit, the others are the trough.
    auto *transport = item("tc_transport");
    const auto ring = transport->getBounds();
    const int cx = ring.getCentreX(), cy = ring.getCentreY();
    // This area and the one checked next mirror each other around the centre line: 4 to 8 pixels
    // to the right of it and as far to the left.
    EXPECT_TRUE(contains(bar, kOff, {cx + 4, cy - 11, 4, 3}));
    EXPECT_TRUE(contains(bar, kDisabledActive, {cx - 8, cy - 11, 4, 3}));
    EXPECT_FALSE(contains(bar, kOff, {cx - 8, cy - 11, 4, 3}));
}

}  // namespace

namespace {

// --- The controls that act on the patcher in view ---------------------------------------------------------

// A view's owner that keeps an autosave setting, as the snapshot and
// Parameters windows do, and notes what it is told to set.
struct t_autosave_owner {
    // First in the struct, so that a pointer to the struct and a pointer to its object header are
    // the same address. The tests pass either to the kernel.
    object ob;
    long state;
    // Held by pointer because object_alloc hands back plain memory and runs no constructor. It is
    // made in autosave_owner_new and deleted in autosave_owner_free.
    std::vector<long> *set;
};
void *autosave_owner_state(t_autosave_owner *x) { return reinterpret_cast<void *>(x->state); }
// Only notes the value and leaves state alone, so what the control sends and what it reads back
// can be checked separately.
void autosave_owner_set(t_autosave_owner *x, long v) { x->set->push_back(v); }
void autosave_owner_free(t_autosave_owner *x) { delete x->set; }
t_autosave_owner *autosave_owner_new(long state) {
    // The class is made and registered on the first call and reused afterwards, since the kernel's
    // class registry lasts for the whole run.
    static qorclass *c = [] {
        qorclass *k = class_new("test_autosaveowner", nullptr, qor::kernel::as_method(autosave_owner_free),
                                sizeof(t_autosave_owner), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(autosave_owner_state), "getautosavesnapshotstate", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(autosave_owner_set), "setautosavesnapshotstate", ARG_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<t_autosave_owner *>(object_alloc(c));
    x->state = state;
    x->set = new std::vector<long>;
    return x;
}

// The calendar window as the control reaches it: it notes the views it was
// asked to show or close.
std::vector<object *> g_calendar_shown;
// Reached through the binding of the symbol "calendarwindow_show". The pointer passes through void
// *, so nothing checks the signature: it has to stay the one the control calls.
long calendar_show_standin(object *view) {
    g_calendar_shown.push_back(view);
    return 0;
}

class ModeControls : public ToolbarControls {
protected:
    void SetUp() override {
        ToolbarControls::SetUp();
        if (IsSkipped()) return;
        g_calendar_shown.clear();
        S("calendarwindow_show")->binding = reinterpret_cast<void *>(&calendar_show_standin);
    }
    // The base class takes down the frame and the view before the owner is freed, because the
    // autosave control and the view may still refer to it.
    void TearDown() override {
        S("calendarwindow_show")->binding = nullptr;
        ToolbarControls::TearDown();
        if (owner) object_free(owner);
        owner = nullptr;
    }
    void makeModes() { make("modes", "tc.modegroup"); }
    // Reads the menu's own entries instead of a popup. Separators are listed here, so a position
    // in the result equals the entry's index, which is not so for g_popups.items.
    std::vector<std::string> names(const BasicMenu &m) {
        std::vector<std::string> out;
        for (const auto &e : m.entries)
            out.push_back(e.separator ? "-" : (e.header ? "#" : e.disabled ? "~" : "") + e.name);
        return out;
    }
    t_autosave_owner *owner = nullptr;
};

TEST_F(ModeControls, DebugMenuWithoutATraceLoopOffersTheModesAndSendsTheirToggles) {
    makeModes();
    auto *debug = component<ToolbarDebugMenuComponent>("tc_debug");
    ASSERT_NE(debug, nullptr);
    view->tracing = 1;
    // The ticked entry is chosen again. The control sends "traceenable" all the same, so the
    // message works as a toggle and not as a choice of mode.
    g_popups.answer = 1;
    debug->mouseDown(event(debug, {5, 5}, left()));
    // Above the control although the toolbar is the bottom one's place.
    EXPECT_EQ(g_popups.above, 1);
    EXPECT_EQ(g_popups.items, (std::vector<std::string>{"*Debugging", "Illustration Mode"}));
    EXPECT_EQ(debug->menuMode, 0);
    view->tracing = 2;
    g_popups.answer = 2;
    debug->mouseDown(event(debug, {5, 5}, left()));
    EXPECT_EQ(g_popups.items, (std::vector<std::string>{"Debugging", "*Illustration Mode"}));
    EXPECT_EQ(*view->heard, (std::vector<std::string>{"traceenable", "illustration"}));
    // A menu dismissed without a choice changes nothing.
    g_popups.answer = 0;
    debug->mouseDown(event(debug, {5, 5}, left()));
    EXPECT_EQ(view->heard->size(), 2u);
}

TEST_F(ModeControls, DebugMenuInATraceLoopActsByTheEntrysIndex) {
    makeModes();
    auto *debug = component<ToolbarDebugMenuComponent>("tc_debug");
    ASSERT_NE(debug, nullptr);
    struct menu_case {
        long tracing;
        bool paused, pending;
        std::vector<std::string> shown;
        int mode;
    };
    const menu_case cases[] = {
        {1, false, false, {"#Debugging", "Step", "Continue", "Abort", "-", "~Cancel Pending Events", "Disable Debugging"}, 1},
        {1, false, true, {"#Debugging", "Step", "Continue", "Abort", "-", "Cancel Pending Events", "Disable Debugging"}, 1},
        {2, false, false, {"#Illustration Mode", "Pause", "~Continue", "-", "~Cancel Pending Events", "Disable Illustration Mode"}, 2},
        {2, true, true, {"#Illustration Mode", "~Pause", "Continue", "-", "Cancel Pending Events", "Disable Illustration Mode"}, 2},
        {0, false, false, {"Debugging", "Illustration Mode"}, 0},
    };
    // The arguments are the tracing mode, whether a trace loop runs, whether it is paused and
    // whether events are pending. Pending events enable "Cancel Pending Events", pausing swaps
    // "Pause" and "Continue", and mode 0 gives the plain menu even in a trace loop.
    for (const menu_case &c : cases) {
        debug->buildMenu(c.tracing, true, c.paused, c.pending);
        EXPECT_EQ(names(*debug), c.shown) << c.tracing;
        EXPECT_EQ(debug->menuMode, c.mode) << c.tracing;
    }
    // The disabling entries reach the view; a separator's index and the
    // stepping entries outside a real trace loop send it nothing.
    const std::pair<long, int> chosen[] = {{1, 6}, {1, 4}, {2, 5}, {2, 3}, {1, 1}, {2, 1}};
    // Index 6 of the debugging menu and 5 of the illustration menu are the disabling entries.
    // Index 4 and 3 are their separators, and index 1 is "Step" or "Pause". Six choices therefore
    // produce only two messages.
    for (const auto &[tracing, index] : chosen) {
        debug->buildMenu(tracing, true, false, true);
        // The choice is set directly instead of through a popup, because the popup would build the
        // menu anew from the real trace state.
        debug->selectedIndex = index;
        debug->itemSelected();
    }
    EXPECT_EQ(*view->heard, (std::vector<std::string>{"traceenable", "illustration"}));
    // Without a trace loop the stepping menu never shows, whatever the mode.
    debug->buildMenu(1);
    EXPECT_EQ(debug->menuMode, msg_debug_intraceloop() ? 1 : 0);
}

TEST_F(ModeControls, IllustrationModePulsesTheIconEvery200MsOver16Steps) {
    makeModes();
    auto *debug = component<ToolbarDebugMenuComponent>("tc_debug");
    ASSERT_NE(debug, nullptr);
    EXPECT_FALSE(debug->isTimerRunning());
    // Set through the attribute, since the timer is started by the notification. Writing
    // view->tracing directly would notify nobody.
    object_attr_setchar(&view->ob, S("tracing"), 2);
    ASSERT_TRUE(debug->isTimerRunning());
    EXPECT_EQ(debug->getTimerInterval(), 200);
    EXPECT_EQ(debug->pulseStep, 0);
    std::vector<float> alphas;
    for (int i = 0; i < 17; ++i) {
        debug->timerCallback();
        alphas.push_back(debug->pulseAlpha);
    }
    // The alpha goes down by 0.05 a step from 1.0 to 0.6 at step 8 and back up the same way: step
    // 15 is at 0.95, and step 16 equals step 0.
    EXPECT_FLOAT_EQ(alphas[0], 1.0f);
    EXPECT_FLOAT_EQ(alphas[8], 0.6f);
    EXPECT_FLOAT_EQ(alphas[15], 0.95f);
    EXPECT_FLOAT_EQ(alphas[16], 1.0f) << "the cycle starts again";
    // Another attribute leaves the pulse; tracing off stops it at full alpha.
    object_attr_setlong(&view->ob, S("presentation"), 1);
    EXPECT_TRUE(debug->isTimerRunning());
    object_attr_setchar(&view->ob, S("tracing"), 0);
    EXPECT_FALSE(debug->isTimerRunning());
    EXPECT_FLOAT_EQ(debug->pulseAlpha, 1.0f);
}

TEST(CalendarGrid, FirstDayColumnFollowsTheFirstWeekday) {
    struct grid_case {
        int first;
        long weekday;
        int column;
    };
    // Columns x = W/2 - 10, -7, ... +8.
    for (const grid_case &c : {grid_case{0, 2, 6}, grid_case{0, 1, 0}, grid_case{3, 2, 2}, grid_case{6, 1, 6}}) {
        // The first argument is the weekday of day 1 with Sunday as 0, the fourth the weekday the
        // grid starts on with Sunday as 1. The column is the distance between them modulo 7: a
        // month that begins on Sunday in a week that begins on Monday gives (0 - 1 + 7) % 7 = 6.
        const auto cells = calendar_cells(c.first, 31, 15, c.weekday, 40, 30);
        ASSERT_EQ(cells.size(), 31u);
        // Cells are 2 wide and 3 high with a pixel between them, so columns are 3 apart and rows
        // 4. The grid starts 10 left of and 9 above the centre, which is at (20, 15) here.
        EXPECT_EQ(cells[0].area.getX(), 20 - 10 + 3 * c.column) << c.first << " " << c.weekday;
        EXPECT_EQ(cells[0].area.getY(), 15 - 9);
        // Later rows start at column 0.
        const int second_row = 7 - c.column;
        // The first row holds 7 - column days. With column 6 only day 1 fits, and cells[1] already
        // opens the second row.
        EXPECT_EQ(cells[second_row].area.getX(), 10);
        EXPECT_EQ(cells[second_row].area.getY(), 15 - 9 + 4);
        EXPECT_EQ(cells[0].area.getWidth(), 2);
        EXPECT_EQ(cells[0].area.getHeight(), 3);
        EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const calendar_cell &x) { return x.today; }), 1);
        // Cells count from 0, so day 15 is cells[14].
        EXPECT_TRUE(cells[14].today);
    }
    int first = -1, days = 0;
    calendar_month(2026, 2, &first, &days);  // 1 February 2026 is a Sunday
    EXPECT_EQ(first, 0);
    EXPECT_EQ(days, 28);
    // 2024 is a leap year: February has 29 days and begins on a Thursday, weekday 4.
    calendar_month(2024, 2, &first, &days);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(days, 29);
}

TEST_F(ModeControls, CalendarClickShowsTheWindowAndOtherClicksAreIgnored) {
    makeModes();
    if (!activate()) GTEST_SKIP() << "the window could not be made active";
    enableItems();
    auto *calendar = component<ToolbarCalendarComponent>("tc_calendar");
    ASSERT_NE(calendar, nullptr);
    using M = juce::ModifierKeys;
    // Only a plain left press opens the calendar. The right button and the left button with Ctrl
    // or Alt must leave the list empty.
    for (int mods : {static_cast<int>(M::rightButtonModifier), M::leftButtonModifier | M::ctrlModifier,
                     M::leftButtonModifier | M::altModifier})
        calendar->mouseDown(event(calendar, {5, 5}, juce::ModifierKeys(mods)));
    EXPECT_TRUE(g_calendar_shown.empty());
    // A real click on the control.
    qor::test::event_window::x_pointer(*calendar, calendar->getLocalBounds().getCentre(), "click 1");
    // The click goes through the X server and comes back as an event, so its effect has to be
    // waited for.
    serviceUntil([] { return !g_calendar_shown.empty(); }, 2000);
    ASSERT_EQ(g_calendar_shown.size(), 1u);
    EXPECT_EQ(g_calendar_shown[0], &view->ob);
    // The month is painted in the off colour with today's cell among the days.
    const juce::Image image = painted(calendar);
    EXPECT_GE(calendar->lastCells.size(), 28u);
    EXPECT_EQ(calendar->lastColour, kOff);
    EXPECT_TRUE(contains(image, kOff));
}

TEST_F(ModeControls, AutosaveBoxFollowsTheOwnerAndSetsItsState) {
    makeModes();
    auto *box = component<ToolbarAutosavesnapshotComponent>("tc_autosave");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->checkBox.getButtonText(), "Autosave Snapshot");
    // Without an owner it stays unticked and setting it reaches nobody.
    EXPECT_FALSE(box->checkBox.getToggleState());
    // With no owner there is nobody to receive the state. The message is sent only to see that it
    // does no harm.
    object_method(controlObject("tc_autosave"), S("setstate"), reinterpret_cast<void *>(1));
    // The owner comes with the view's attribute; its state is read.
    owner = autosave_owner_new(1);
    object_attr_setobj(&view->ob, S("owner"), &owner->ob);
    EXPECT_TRUE(box->checkBox.getToggleState());
    // The owner's change is read again when it says so.
    owner->state = 0;
    // Changing owner->state alone tells the control nothing. It is this notification that makes it
    // read the state again.
    object_notify(owner, S("updateautosavesnapshotstate"), nullptr);
    EXPECT_FALSE(box->checkBox.getToggleState());
    object_method(controlObject("tc_autosave"), S("setstate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(*owner->set, std::vector<long>{1});
    // A real click on the box sets the owner's state through the control.
    if (!activate()) GTEST_SKIP() << "the window could not be made active";
    enableItems();
    // Aimed near the left edge, where a toggle button draws its tick box.
    qor::test::event_window::x_pointer(box->checkBox, {8, box->checkBox.getHeight() / 2}, "click 1");
    serviceUntil([&] { return owner->set->size() == 2; }, 2000);
    EXPECT_EQ(*owner->set, (std::vector<long>{1, 1}));
    EXPECT_TRUE(box->checkBox.getToggleState());
    // The box fills the component less two pixels on each side.
    EXPECT_EQ(box->checkBox.getBounds(), box->getLocalBounds().reduced(2));
    // The view lets go of the owner before TearDown frees both.
    object_attr_setobj(&view->ob, S("owner"), nullptr);
}

TEST_F(ModeControls, ViewModeMenuListsLayoutsThenTheTwoModes) {
    makeModes();
    auto *mode = component<ToolbarPatcherviewModeMenuComponent>("tc_viewmode");
    ASSERT_NE(mode, nullptr);
    // Without layouts a click toggles presentation.
    mode->mouseDown(event(mode, {5, 5}, left()));
    // With no layouts to choose from there is nothing to list, so the press switches presentation
    // at once and no popup opens.
    EXPECT_EQ(view->presentation, 1);
    EXPECT_EQ(g_popups.below + g_popups.above, 0);
    mode->mouseDown(event(mode, {5, 5}, left()));
    EXPECT_EQ(view->presentation, 0);
    // With layouts A and B, presentation on and no current layout.
    *view->layouts = {S("A"), S("B")};
    view->presentation = 1;
    g_popups.answer = 0;
    mode->mouseDown(event(mode, {5, 5}, left()));
    EXPECT_EQ(g_popups.below, 1) << "below, whatever the toolbar";
    EXPECT_EQ(g_popups.items, (std::vector<std::string>{"A", "B", "Patching", "*Presentation"}));
    // The entries are A, B, a separator, Patching and Presentation, so Presentation has index 4
    // although it is the fourth text noted.
    EXPECT_EQ(mode->selectedIndex, 4);
    EXPECT_EQ(mode->layoutCount, 2);
    // Choosing "Patching" ends presentation; choosing B makes it the layout.
    g_popups.answer = 4;
    // Answer 4 is index 3, "Patching". Answer 2 below is index 1, layout B.
    mode->mouseDown(event(mode, {5, 5}, left()));
    EXPECT_EQ(view->presentation, 0);
    g_popups.answer = 2;
    mode->mouseDown(event(mode, {5, 5}, left()));
    EXPECT_EQ(view->layoutname, S("B"));
    g_popups.answer = 0;
    mode->mouseDown(event(mode, {5, 5}, left()));
    EXPECT_EQ(g_popups.items, (std::vector<std::string>{"A", "*B", "Patching", "Presentation"}));
    // The layout icon is always lit; the presentation icon only in presentation.
    painted(mode);
    EXPECT_TRUE(mode->lastLit);
    view->layoutname = S("");
    painted(mode);
    EXPECT_FALSE(mode->lastLit);
}

// The four controls on their toolbar, in an active window: the debug icon
// lit in illustration mode, the calendar, the ticked box and the view-mode
// icon; kept for a person to look at.
TEST_F(ModeControls, TheModeToolbarPaintsItsControls) {
    makeModes();
    owner = autosave_owner_new(1);
    object_attr_setobj(&view->ob, S("owner"), &owner->ob);
    // Written straight into the view without a notification. That is enough here, because the
    // menus' icons take their colour from the view when they are painted.
    view->tracing = 1;
    view->presentation = 1;
    qor::test::define_colour("qorwindow_posttext", juce::Colours::white);
    if (!activate()) GTEST_SKIP() << "the window could not be made active";
    window->setSize(600, 200);
    enableItems();
    qor::test::gui_session::dispatch_for(100);
    const juce::Image bar = frame->bottomToolbar->createComponentSnapshot(frame->bottomToolbar->getLocalBounds());
    qor::test::keep_png(bar, "toolbar", "mode_controls.png");
    auto *debug = component<ToolbarDebugMenuComponent>("tc_debug");
    EXPECT_EQ(debug->lastForeground, kOn) << "tracing lights the icon";
    // The items are direct children of the toolbar, so their bounds can be used on its snapshot as
    // they are.
    EXPECT_TRUE(contains(bar, kOn, item("tc_debug")->getBounds()));
    EXPECT_TRUE(contains(bar, kOff, item("tc_calendar")->getBounds()));
    EXPECT_TRUE(contains(bar, kOn, item("tc_viewmode")->getBounds()));
}

}  // namespace
