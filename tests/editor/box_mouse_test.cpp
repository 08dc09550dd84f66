// A box component's mouse, wheel and keys on a view of the test's own copy,
// driven by real events (the window's peer for pointers, touches and pens;
// xdotool for held keys) on an Xvfb of the test's own: the source filter and
// the multitouch record, the locked context click, relative dragging, unlocked
// interaction, key gestures, Escape, a box deleted by its own object in its
// handlers, and the value popup.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/bubbles.h"
#include "atom_builders.h"
#include "desktop/embedding/gl_box.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/boxes/value_popup.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"
#include "toolkit_display.h"
#include "ui_box_class.h"

namespace {

using namespace qor::editor;
using qor::test::O;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

// --- The boxes -------------------------------------------------------------------------------------

// What the boxes heard, one line per message: "selector x y modifiers" for
// the mouse, "key <code>" for keys, "mt_... <kind> <index>" for multitouch.
std::vector<std::string> g_heard;
// The selector whose method deletes its own box ("" for none).
std::string g_delete_on;
// What "wantsunlockedinteraction" and "key" answer.
long g_wants = 0, g_keys_used = 1;
// What "tostring" writes (null: the class has the method but writes nothing).
const char *g_tostring = nullptr;

struct test_box {
    t_jbox box;
    double value;
    long subscribed;
};

void heard(const std::string &line) { g_heard.push_back(line); }
bool has(const std::string &prefix) {
    return std::any_of(g_heard.begin(), g_heard.end(), [&](const std::string &s) { return s.rfind(prefix, 0) == 0; });
}
// The lines whose first word is the selector.
long count_word(const std::string &selector) {
    return std::count_if(g_heard.begin(), g_heard.end(), [&](const std::string &s) {
        return s.compare(0, selector.size(), selector) == 0 && (s.size() == selector.size() || s[selector.size()] == ' ');
    });
}
long count_of(const std::string &prefix) {
    return std::count_if(g_heard.begin(), g_heard.end(), [&](const std::string &s) { return s.rfind(prefix, 0) == 0; });
}

void delete_if(test_box *x, const char *selector) {
    if (g_delete_on == selector) jpatcher_deleteobj(jbox_get_patcher(&x->box), &x->box);
}

long note_mouse(test_box *x, const char *selector, t_pt pt, long modifiers) {
    char line[160];
    std::snprintf(line, sizeof line, "%s %.1f %.1f %ld", selector, pt.x, pt.y, modifiers);
    heard(line);
    delete_if(x, selector);
    return 0;
}
#define MOUSE_METHOD(name)                                                          \
    long tb_##name(test_box *x, object *, t_pt pt, long modifiers) {                \
        return note_mouse(x, #name, pt, modifiers);                                 \
    }
MOUSE_METHOD(mousedown)
MOUSE_METHOD(mousedrag)
MOUSE_METHOD(mouseup)
MOUSE_METHOD(mouseenter)
MOUSE_METHOD(mouseleave)
MOUSE_METHOD(mousedoubleclick)
long tb_wants(test_box *, object *, t_pt, long) { return g_wants; }
long tb_contextmenu(test_box *x, object *, t_pt pt, long modifiers) {
    note_mouse(x, "boxcontextmenu", pt, modifiers);
    return 1;
}
void tb_dragdelta(test_box *, object *, t_pt delta, long) {
    char line[80];
    std::snprintf(line, sizeof line, "mousedragdelta %.0f %.0f", delta.x, delta.y);
    heard(line);
}
void tb_wheel(test_box *, object *, t_pt, long, double dx, double dy) {
    char line[80];
    std::snprintf(line, sizeof line, "mousewheel %g %g", dx, dy);
    heard(line);
}
void tb_wheeldirect(test_box *, object *, const juce::MouseEvent *, const juce::MouseWheelDetails *wheel) {
    heard("mousewheeldirect " + std::to_string(wheel->deltaY));
}
// Counts the gestures the box's keys end, through one subscription each.
int g_gestures_ended = 0;
void gesture_ended(void *) { ++g_gestures_ended; }
long tb_key(test_box *x, object *, long code, long, long) {
    heard("key " + std::to_string(code));
    usergesture_add_tarv_undo_subscriber(gesture_ended, x);
    delete_if(x, "key");
    return g_keys_used;
}
long tb_keyup(test_box *, object *, long code, long, long) {
    heard("keyup " + std::to_string(code));
    return 1;
}
void tb_focusgained(test_box *x, object *) {
    heard("focusgained");
    delete_if(x, "focusgained");
}
void tb_focuslost(test_box *, object *) { heard("focuslost"); }
long tb_getvalueof(test_box *x, long *ac, atom **av) {
    char alloc = 0;
    atom_alloc(ac, av, &alloc);
    atom_setfloat(*av, x->value);
    return 0;
}
void tb_tostring(test_box *, char *buffer, long size) {
    if (g_tostring) std::snprintf(buffer, static_cast<size_t>(size), "%s", g_tostring);
}

void add_common(qorclass *k) {
    using qor::kernel::as_method;
    class_addmethod(k, as_method(tb_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_mousedrag), "mousedrag", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_mouseup), "mouseup", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_mouseenter), "mouseenter", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_mouseleave), "mouseleave", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_mousedoubleclick), "mousedoubleclick", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_wants), "wantsunlockedinteraction", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_contextmenu), "boxcontextmenu", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_dragdelta), "mousedragdelta", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_wheel), "mousewheel", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_wheeldirect), "mousewheeldirect", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_key), "key", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_keyup), "keyup", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_focusgained), "focusgained", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_focuslost), "focuslost", ARG_DIRECT, 0);
    class_addmethod(k, as_method(tb_getvalueof), "getvalueof", ARG_DIRECT, 0);
}

void *plain_new(symbol *, long argc, atom *argv);
qorclass *plain_class() {
    static qorclass *c = qor::test::register_ui_box_class("bm.box", qor::kernel::as_method(plain_new),
                                                           sizeof(test_box), JBOX_DRAWFIRSTIN, add_common);
    return c;
}
void *box_new_of(qorclass *c, long argc, atom *argv) {
    auto *x = reinterpret_cast<test_box *>(qor::test::self_box_new(c, JBOX_DRAWFIRSTIN, argc, argv));
    if (!x) return nullptr;
    outlet_new(x, nullptr);
    x->value = 0.5;
    return x;
}
void *plain_new(symbol *, long argc, atom *argv) { return box_new_of(plain_class(), argc, argv); }

// A box of a multitouch class: its pointer messages come as records.
void note_mt(const char *selector, t_mouseevent *e) {
    heard(std::string(selector) + " " + std::to_string(e->type) + " " + std::to_string(e->index));
}
#define MT_METHOD(name) \
    void tb_##name(test_box *, object *, t_mouseevent *e) { note_mt(#name, e); }
MT_METHOD(mt_mousedown)
MT_METHOD(mt_mouseup)
MT_METHOD(mt_mousedrag)
void *touch_new(symbol *, long argc, atom *argv);
qorclass *touch_class() {
    static qorclass *c = qor::test::register_ui_box_class(
        "bm.touch", qor::kernel::as_method(touch_new), sizeof(test_box), JBOX_DRAWFIRSTIN, [](qorclass *k) {
            using qor::kernel::as_method;
            add_common(k);
            class_addmethod(k, as_method(tb_mt_mousedown), "mt_mousedown", ARG_DIRECT, 0);
            class_addmethod(k, as_method(tb_mt_mouseup), "mt_mouseup", ARG_DIRECT, 0);
            class_addmethod(k, as_method(tb_mt_mousedrag), "mt_mousedrag", ARG_DIRECT, 0);
            class_set_multitouch(k);
        });
    return c;
}
void *touch_new(symbol *, long argc, atom *argv) { return box_new_of(touch_class(), argc, argv); }

// A box that writes its own popup text.
void *text_new(symbol *, long argc, atom *argv);
qorclass *text_class() {
    static qorclass *c = qor::test::register_ui_box_class(
        "bm.text", qor::kernel::as_method(text_new), sizeof(test_box), JBOX_DRAWFIRSTIN, [](qorclass *k) {
            add_common(k);
            class_addmethod(k, qor::kernel::as_method(tb_tostring), "tostring", ARG_DIRECT, 0);
        });
    return c;
}
void *text_new(symbol *, long argc, atom *argv) { return box_new_of(text_class(), argc, argv); }

// A box that asks to hear its moves on the screen and its showing.
void tb_screenrect(test_box *, object *view) { heard(std::string("boxscreenrectchanged") + (view ? "" : " without a view")); }
void tb_visibility(test_box *, object *, long showing) { heard("boxvisibilitychanged " + std::to_string(showing)); }
void *moves_new(symbol *, long argc, atom *argv);
qorclass *moves_class() {
    static qorclass *c = qor::test::register_ui_box_class(
        "bm.moves", qor::kernel::as_method(moves_new), sizeof(test_box), JBOX_DRAWFIRSTIN, [](qorclass *k) {
            using qor::kernel::as_method;
            add_common(k);
            class_addmethod(k, as_method(tb_screenrect), "boxscreenrectchanged", ARG_DIRECT, 0);
            class_addmethod(k, as_method(tb_visibility), "boxvisibilitychanged", ARG_DIRECT, 0);
        });
    return c;
}
void *moves_new(symbol *, long argc, atom *argv) { return box_new_of(moves_class(), argc, argv); }

// A box that shows a native window in each view through a jglbox, as boxes
// with GPU drawing of their own do.
struct gl_test_box {
    test_box base;
    object *gl;
};
void gl_newpatcherview(gl_test_box *x, object *view) {
    if (!x->gl) x->gl = static_cast<object *>(qor::desktop::jglbox_new(&x->base.box.b_ob));
    if (!x->gl) return;
    object_method(x->gl, S("newpatcherview"), view);
    object_method(x->gl, S("setvisible"), reinterpret_cast<void *>(1));
}
void gl_freepatcherview(gl_test_box *x, object *view) {
    if (x->gl) object_method(x->gl, S("freepatcherview"), view);
}
void gl_free(gl_test_box *x) {
    if (x->gl) object_free(x->gl);
    jbox_free(&x->base.box);
}
void *gl_new(symbol *, long argc, atom *argv);
qorclass *gl_class() {
    static qorclass *c = qor::test::register_ui_box_class(
        "bm.gl", qor::kernel::as_method(gl_new), sizeof(gl_test_box), JBOX_DRAWFIRSTIN,
        [](qorclass *k) {
            using qor::kernel::as_method;
            add_common(k);
            class_addmethod(k, as_method(gl_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
            class_addmethod(k, as_method(gl_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
        },
        qor::kernel::as_method(gl_free));
    return c;
}
void *gl_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<gl_test_box *>(box_new_of(gl_class(), argc, argv));
    if (x) x->gl = nullptr;
    return x;
}

// A component an object places in its box: notes the presses it gets, in
// its own coordinates.
struct pressable final : juce::Component {
    std::vector<std::string> got;
    void note(const char *what, const juce::MouseEvent &e) {
        got.push_back(std::string(what) + " " + std::to_string(juce::roundToInt(e.position.x)) + " " +
                      std::to_string(juce::roundToInt(e.position.y)));
    }
    void mouseDown(const juce::MouseEvent &e) override { note("down", e); }
    void mouseDrag(const juce::MouseEvent &e) override { note("drag", e); }
    void mouseUp(const juce::MouseEvent &e) override { note("up", e); }
};

// A box listener of the patcher: notes what it hears about which box.
struct box_listener {
    object ob;
    t_jbox *box;
};
#define LISTENER_METHOD(name)                                                         \
    void bl_##name(box_listener *x, t_jbox *b, object *, t_pt *, long) {             \
        if (b == x->box) heard("listener " #name);                                    \
    }
LISTENER_METHOD(boxmouseenter)
LISTENER_METHOD(boxmousemove)
LISTENER_METHOD(boxmousedown)
LISTENER_METHOD(boxmousedrag)
LISTENER_METHOD(boxmouseup)
LISTENER_METHOD(boxmouseleave)
LISTENER_METHOD(boxbeforemousedown)
qorclass *listener_class() {
    static qorclass *c = [] {
        using qor::kernel::as_method;
        qorclass *k = class_new("bm.listener", nullptr, nullptr, sizeof(box_listener), nullptr, 0);
        class_addmethod(k, as_method(bl_boxmouseenter), "boxmouseenter", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bl_boxmousemove), "boxmousemove", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bl_boxmousedown), "boxmousedown", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bl_boxmousedrag), "boxmousedrag", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bl_boxmouseup), "boxmouseup", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bl_boxmouseleave), "boxmouseleave", ARG_DIRECT, 0);
        class_addmethod(k, as_method(bl_boxbeforemousedown), "boxbeforemousedown", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

// No box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// --- The fixture -----------------------------------------------------------------------------------

class BoxMouse : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "valuepopup", valuepopup_initclass_c));
        plain_class();
        touch_class();
        text_class();
        moves_class();
        gl_class();
    }
    static void valuepopup_initclass_c() { valuepopup_initclass(); }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_heard.clear();
        g_delete_on.clear();
        g_wants = 0;
        g_keys_used = 1;
        g_tostring = nullptr;
        g_gestures_ended = 0;
        usergesture_end(USERGESTURE_ALL);
        BoxComponent::s_current_box_keys_down.clear();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void TearDown() override {
        if (getenv("BM_DEBUG"))
            for (const std::string &h : g_heard) std::fprintf(stderr, "heard: %s\n", h.c_str());
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        for (int i = 0; i < 4; ++i) release_sources();
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        if (x_) {
            x_->canvas->removeFromDesktop();
            object_free(&x_->ob);
        }
        if (p_) object_free(p_);
        x_ = nullptr;
        p_ = nullptr;
        preferences_setlong("helpinlockedpatchers", 0);
        usergesture_end(USERGESTURE_ALL);
    }
    // Lets go of every pointer the toolkit may still think pressed.
    void release_sources() {
        if (!peer()) return;
        for (auto type : {juce::MouseInputSource::InputSourceType::touch, juce::MouseInputSource::InputSourceType::pen})
            for (int i = 0; i < 2; ++i)
                peer()->handleMouseEvent(type, {1, 1}, juce::ModifierKeys(), 0, 0, juce::Time::currentTimeMillis(), {}, i);
    }

    // A view of a patcher with one box of the class at (40, 40, 80, 30), on
    // the screen at (50, 50).
    t_jbox *open(const char *classname, bool locked, int peerFlags = juce::ComponentPeer::windowIsTemporary,
                 const char *more = "") {
        p_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p_, locked ? 1 : 0);
        auto *b = reinterpret_cast<t_jbox *>(
            newobject_sprintf(p_, "@qorclass %s @patching_rect 40 40 80 30 %s", classname, more));
        atom args[2] = {O(p_), qor::test::S("")};
        x_ = static_cast<patcherview *>(object_new_typed(S("nobox"), S("patcherview"), 2, args));
        if (!x_) return nullptr;
        PatcherComponent *c = x_->canvas;
        c->setBounds(0, 0, 400, 300);
        c->setTopLeftPosition(50, 50);
        c->addToDesktop(peerFlags);
        c->setVisible(true);
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        qor::test::gui_session::dispatch_for(50);
        return b;
    }
    t_jbox *add_box(const char *classname, double x, double y) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p_, "@qorclass %s @patching_rect %g %g 80 30", classname, x, y));
    }
    BoxComponent *component(t_jbox *b) const {
        return dynamic_cast<BoxComponent *>(x_->canvas->boxComponentFromBox(&b->b_ob));
    }
    juce::ComponentPeer *peer() const { return x_ ? x_->canvas->getPeer() : nullptr; }
    // A point of the box (canvas units from its top-left corner) in the peer.
    juce::Point<float> at(t_jbox *b, double bx, double by) const {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        PatcherComponent &c = *x_->canvas;
        const juce::Point<double> content = c.zoomController->canvasToContent({r.x + bx, r.y + by});
        const juce::Point<float> screen = c.contentComponent->localPointToGlobal(content.toFloat());
        return peer()->globalToLocal(screen);
    }
    using Type = juce::MouseInputSource::InputSourceType;
    void pointer(Type type, juce::Point<float> where, juce::ModifierKeys buttons, int index = 0) {
        peer()->handleMouseEvent(type, where, buttons, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis(), {},
                                 index);
    }
    void press(Type type, juce::Point<float> where, int index = 0, juce::ModifierKeys button = left()) {
        pointer(type, where, button, index);
    }
    void release(Type type, juce::Point<float> where, int index = 0) {
        pointer(type, where, juce::ModifierKeys(), index);
    }
    void click(juce::Point<float> where, juce::ModifierKeys button = left()) {
        pointer(Type::mouse, where, juce::ModifierKeys());
        press(Type::mouse, where, 0, button);
        release(Type::mouse, where);
    }
    static juce::ModifierKeys left() { return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier); }
    std::vector<object *> selection() const {
        long ac = 0;
        atom *av = nullptr;
        std::vector<object *> got;
        if (object_attr_getvalueof(&x_->ob, S("selectedboxes"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) got.push_back(atom_getobj(av + i));
        if (av) sysmem_freeptr(av);
        return got;
    }

    static qor::test::gui_session *session_;
    object *p_ = nullptr;
    patcherview *x_ = nullptr;
};
qor::test::gui_session *BoxMouse::session_ = nullptr;

// --- Pointers ----------------------------------------------------------------------------------------

// A second pointer on a box that takes one at a time is dropped until the
// first lets go; a multitouch box hears every pointer, as records that say
// which. (The toolkit makes no touch sources on this platform: the pen is
// the second pointer.)
TEST_F(BoxMouse, OnePointerAtATimeUnlessTheBoxTakesTouches) {
    struct row {
        const char *classname;
        std::vector<std::string> want;
    };
    const row rows[] = {
        {"bm.box", {"mousedown 10.0 10.0", "mouseup 10.0 10.0"}},
        {"bm.touch", {"mt_mousedown 1 0", "mt_mousedown 3 0", "mt_mousedrag 3 0", "mt_mouseup 3 0", "mt_mouseup 1 0"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.classname);
        t_jbox *b = open(r.classname, true);
        ASSERT_NE(b, nullptr);
        pointer(Type::mouse, at(b, 10, 10), juce::ModifierKeys());
        press(Type::mouse, at(b, 10, 10));
        EXPECT_EQ(usergesture_isopen(USERGESTURE_MOUSE), 1) << "the press opens the mouse gesture";
        press(Type::pen, at(b, 30, 12));
        pointer(Type::pen, at(b, 34, 14), left());
        release(Type::pen, at(b, 34, 14));
        EXPECT_EQ(usergesture_isopen(USERGESTURE_MOUSE), 1) << "the first pointer still holds it";
        release(Type::mouse, at(b, 10, 10));
        EXPECT_EQ(usergesture_isopen(USERGESTURE_MOUSE), 0) << "the last release ends it";
        std::vector<std::string> got;
        for (const std::string &s : g_heard)
            if (s.rfind("mt_", 0) == 0)
                got.push_back(s);
            else if (s.rfind("mousedown", 0) == 0 || s.rfind("mouseup", 0) == 0 || s.rfind("mousedrag", 0) == 0)
                got.push_back(s.substr(0, s.rfind(' ')));  // without the modifiers
        EXPECT_EQ(got, r.want);
        TearDown();
        SetUp();
    }
}

// A pen press reaches a multitouch box as a pen (kind 3), with its position.
TEST_F(BoxMouse, APenReachesAMultitouchBoxAsAPen) {
    t_jbox *b = open("bm.touch", true);
    ASSERT_NE(b, nullptr);
    press(Type::pen, at(b, 5, 6));
    release(Type::pen, at(b, 5, 6));
    EXPECT_TRUE(has("mt_mousedown 3 0"));
    EXPECT_TRUE(has("mt_mouseup 3 0"));
}

// A drag that no press on the box began is dropped, although the locked
// view lets it through.
TEST_F(BoxMouse, ADragWithoutAPressIsDropped) {
    t_jbox *b = open("bm.box", true);
    BoxComponent *bc = component(b);
    ASSERT_NE(bc, nullptr);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    const juce::MouseEvent drag(source, {20, 15}, left(), 0, 0, 0, 0, 0, bc, bc, t, {5, 5}, t, 1, true);
    bc->mouseDrag(drag);
    EXPECT_FALSE(has("mousedrag"));
    EXPECT_EQ(usergesture_isopen(USERGESTURE_MOUSE), 0);
}

// In a locked view a control-click or a right click is the box's context
// menu, unless help is on for locked patchers and alt is held: then it is
// a plain press.
TEST_F(BoxMouse, ALockedContextClickAsksForTheMenuUnlessHelpIsAsked) {
    struct row {
        const char *what;
        long help;
        int keys;
        juce::ModifierKeys button;
        const char *want, *not_want;
    };
    const int ctrl = juce::ModifierKeys::ctrlModifier, alt = juce::ModifierKeys::altModifier;
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    const row rows[] = {
        {"control-click", 0, ctrl, left(), "boxcontextmenu", "mousedown"},
        {"right click", 0, 0, right, "boxcontextmenu", "mousedown"},
        {"control-alt-click without help", 0, ctrl | alt, left(), "boxcontextmenu", "mousedown"},
        {"control-alt-click with help", 1, ctrl | alt, left(), "mousedown", "boxcontextmenu"},
        {"plain click", 0, 0, left(), "mousedown", "boxcontextmenu"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        t_jbox *b = open("bm.box", true);
        preferences_setlong("helpinlockedpatchers", r.help);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(r.keys);
        click(at(b, 20, 10), r.button);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        EXPECT_TRUE(has(r.want));
        EXPECT_FALSE(has(r.not_want));
        TearDown();
        SetUp();
    }
}

// A box with "mousedragdelta" gets the movement while the pointer hides
// and goes as far as it likes; its release is heard where the press was,
// and the pointer goes back there.
TEST_F(BoxMouse, RelativeDraggingGivesDeltasAndReleasesWhereThePressWas) {
    t_jbox *b = open("bm.box", true);
    ASSERT_NE(b, nullptr);
    jbox_set_mousedragdelta(b, 1);
    ASSERT_TRUE(jbox_get_mousedragdelta(b));
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> start = at(b, 10, 10);
    pointer(Type::mouse, start, juce::ModifierKeys());
    press(Type::mouse, start);
    EXPECT_TRUE(source.isUnboundedMouseMovementEnabled());
    pointer(Type::mouse, start + juce::Point<float>(5, 3), left());
    pointer(Type::mouse, start + juce::Point<float>(9, 3), left());
    pointer(Type::mouse, start + juce::Point<float>(9, 3), left());
    pointer(Type::mouse, start + juce::Point<float>(30, 40), left());
    release(Type::mouse, start + juce::Point<float>(30, 40));
    EXPECT_FALSE(source.isUnboundedMouseMovementEnabled());
    std::vector<std::string> deltas;
    for (const std::string &s : g_heard)
        if (s.rfind("mousedragdelta", 0) == 0) deltas.push_back(s);
    EXPECT_EQ(deltas, (std::vector<std::string>{"mousedragdelta 5 3", "mousedragdelta 4 0", "mousedragdelta 21 37"}));
    EXPECT_FALSE(has("mousedrag ")) << "no absolute drags";
    EXPECT_EQ(count_of("mouseup 10.0 10.0"), 1) << "released where it was pressed";
    // Where the X server has the pointer now.
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    XCloseDisplay(d);
    const juce::Point<float> pressed = peer()->localToGlobal(start);
    EXPECT_LE(juce::Point<float>(float(rx), float(ry)).getDistanceFrom(pressed), 1.5f)
        << "the pointer is back at the press";
}

// A box whose object asks for unlocked interaction gets clicks on its body
// in an unlocked view, and the selection goes; a click on its inlet is the
// editor's.
TEST_F(BoxMouse, UnlockedInteractionTakesTheBodyButNotTheInlets) {
    t_jbox *b = open("bm.box", false);
    t_jbox *other = add_box("bm.box", 200, 40);
    ASSERT_NE(other, nullptr);
    // Without the object's wish a body click is the editor's: it selects.
    click(at(b, 40, 15));
    EXPECT_FALSE(has("mousedown"));
    EXPECT_EQ(selection(), (std::vector<object *>{&b->b_ob}));

    g_wants = 1;
    atom a = O(&other->b_ob);
    object_attr_setvalueof(&x_->ob, S("selectedboxes"), 1, &a);
    ASSERT_EQ(selection().size(), 1u);
    // The inlet stays the editor's.
    t_rect inlet{};
    ASSERT_EQ(jbox_ioplacement(b, nullptr, 0, &inlet, nullptr, 0), 0);
    const double ix = inlet.x + inlet.width / 2, iy = std::max(0.5, inlet.y + inlet.height / 2);
    long part = 0, index = 0;
    jbox_hittest(b, &x_->ob, 0, &part, &index, 40 + ix, 40 + iy);
    ASSERT_EQ(part, JBOX_HIT_INLET) << inlet.x << " " << inlet.y << " " << inlet.width << " " << inlet.height;
    click(at(b, ix, iy));
    EXPECT_FALSE(has("mousedown"));
    EXPECT_EQ(x_->canvas->pendingCords.size(), 1u) << "a cord starts from the inlet";
    x_->canvas->abandonPendingLine(true);
    object_attr_setvalueof(&x_->ob, S("selectedboxes"), 1, &a);
    // The body is the object's, and the selection goes.
    click(at(b, 40, 15));
    EXPECT_TRUE(has("mousedown 40.0 15.0"));
    EXPECT_TRUE(has("mouseup 40.0 15.0"));
    EXPECT_TRUE(selection().empty()) << "the selection is cleared";
    EXPECT_EQ(object_attr_getlong(&x_->ob, S("unlockedinteraction")), 0) << "the release ends the interaction";
}

// The wheel over a locked box is its object's, with the toolkit's deltas;
// deltas that are not numbers arrive as 0.
TEST_F(BoxMouse, TheWheelOverALockedBoxReachesItsObject) {
    t_jbox *b = open("bm.box", true);
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = 0.25f;
    wheel.deltaY = -0.5f;
    pointer(Type::mouse, at(b, 10, 10), juce::ModifierKeys());
    peer()->handleMouseWheel(Type::mouse, at(b, 10, 10), juce::Time::currentTimeMillis(), wheel);
    EXPECT_TRUE(has("mousewheel 0.25 -0.5"));
    BoxComponent *bc = component(b);
    wheel.deltaX = std::numeric_limits<float>::quiet_NaN();
    wheel.deltaY = std::numeric_limits<float>::infinity();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    bc->mouseWheelMove(juce::MouseEvent(source, {10, 10}, {}, 0, 0, 0, 0, 0, bc, bc, t, {10, 10}, t, 1, false), wheel);
    EXPECT_TRUE(has("mousewheel 0 1e+06"));
}

// Unlocked, the wheel is the object's (the toolkit's event itself) only
// when it asks for unlocked interaction; else the canvas scrolls.
TEST_F(BoxMouse, TheWheelOverAnUnlockedBoxIsTheObjectsOnlyWhenItAsks) {
    t_jbox *b = open("bm.box", false);
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.5f;
    pointer(Type::mouse, at(b, 10, 10), juce::ModifierKeys());
    peer()->handleMouseWheel(Type::mouse, at(b, 10, 10), juce::Time::currentTimeMillis(), wheel);
    EXPECT_FALSE(has("mousewheel"));
    g_wants = 1;
    peer()->handleMouseWheel(Type::mouse, at(b, 10, 10), juce::Time::currentTimeMillis() + 100, wheel);
    EXPECT_TRUE(has("mousewheeldirect 0.5")) << "the toolkit's own details";
    EXPECT_FALSE(has("mousewheel ")) << "not as a plain wheel message";
}

// Positions from events far outside any screen reach the object within reach.
TEST_F(BoxMouse, HugeAndMissingPositionsReachTheObjectWithinReach) {
    t_jbox *b = open("bm.box", true);
    BoxComponent *bc = component(b);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    for (float v : {std::numeric_limits<float>::quiet_NaN(), 3e38f, -3e38f}) {
        g_heard.clear();
        bc->mouseEnter(juce::MouseEvent(source, {v, v}, {}, 0, 0, 0, 0, 0, bc, bc, t, {v, v}, t, 1, false));
        ASSERT_EQ(g_heard.size(), 1u);
        double px = 0, py = 0;
        ASSERT_EQ(std::sscanf(g_heard[0].c_str(), "mouseenter %lf %lf", &px, &py), 2) << g_heard[0];
        EXPECT_TRUE(std::isfinite(px) && std::isfinite(py)) << g_heard[0];
        EXPECT_LE(std::abs(px), 1.0e6 + 1);
    }
    // Relative dragging to such positions moves by whole pixels within the
    // toolkit's range.
    jbox_set_mousedragdelta(b, 1);
    const juce::Point<float> p = at(b, 10, 10);
    pointer(Type::mouse, p, juce::ModifierKeys());
    press(Type::mouse, p);
    g_heard.clear();
    for (float v : {3e38f, -3e38f, std::numeric_limits<float>::quiet_NaN()})
        bc->mouseDrag(juce::MouseEvent(source, {v, v}, left(), 0, 0, 0, 0, 0, bc, bc, t, {10, 10}, t, 1, true));
    release(Type::mouse, p);
    std::vector<std::string> deltas;
    for (const std::string &h : g_heard)
        if (h.rfind("mousedragdelta", 0) == 0) deltas.push_back(h);
    ASSERT_EQ(deltas.size(), 3u);
    EXPECT_EQ(deltas[1], "mousedragdelta -2147483648 -2147483648") << "from one end of the range to the other";
}

// The patcher's box listeners hear the pointer on a box, and before the
// object its presses; a locked box's object gets double clicks.
TEST_F(BoxMouse, BoxListenersHearThePointerAndALockedBoxItsDoubleClicks) {
    t_jbox *b = open("bm.box", true);
    ASSERT_NE(b, nullptr);
    pointer(Type::mouse, {390, 290}, juce::ModifierKeys());  // off the box, wherever the last test left it
    auto *l = static_cast<box_listener *>(object_alloc(listener_class()));
    l->box = b;
    jpatcher_addboxlistener(p_, &l->ob);
    const juce::Point<float> p = at(b, 10, 10);
    pointer(Type::mouse, p, juce::ModifierKeys());
    pointer(Type::mouse, p + juce::Point<float>(1, 0), juce::ModifierKeys());
    press(Type::mouse, p);
    pointer(Type::mouse, p + juce::Point<float>(8, 3), left());
    release(Type::mouse, p + juce::Point<float>(8, 3));
    pointer(Type::mouse, {390, 290}, juce::ModifierKeys());
    std::vector<std::string> said;
    for (const std::string &h : g_heard)
        if ((h.rfind("listener", 0) == 0 || h.rfind("mousedown", 0) == 0) && (said.empty() || said.back() != h))
            said.push_back(h);
    EXPECT_EQ(said, (std::vector<std::string>{"listener boxmouseenter", "listener boxmousemove",
                                              "listener boxbeforemousedown", "mousedown 10.0 10.0 16",
                                              "listener boxmousedown", "listener boxmousedrag",
                                              "listener boxmouseup", "listener boxmouseleave"}));
    jpatcher_removeboxlistener(p_, &l->ob);
    object_free(&l->ob);

    // Away from the earlier press, so that the first click is a single one.
    g_heard.clear();
    click(at(b, 60, 20));
    click(at(b, 60, 20));
    EXPECT_EQ(count_word("mousedoubleclick"), 1);
}

// Objects inside object boxes: one that answers "dblclick" alone, one that
// answers it and "mousedoubleclick" too.
struct inner_object {
    object ob;
};
void inner_dblclick(inner_object *) { heard("inner dblclick"); }
void inner_mousedoubleclick(inner_object *, object *, t_pt, long) { heard("inner mousedoubleclick"); }
qorclass *inner_class(bool both) {
    static qorclass *classes[2] = {};
    qorclass *&c = classes[both ? 1 : 0];
    if (!c) {
        c = class_new(both ? "bm.dblboth" : "bm.dblonly",
                      both ? qor::kernel::as_method(+[](symbol *, long, atom *) -> void * { return object_alloc(inner_class(true)); })
                           : qor::kernel::as_method(+[](symbol *, long, atom *) -> void * { return object_alloc(inner_class(false)); }),
                      nullptr, sizeof(inner_object), nullptr, ARG_ATOMS, 0);
        class_addmethod(c, qor::kernel::as_method(inner_dblclick), "dblclick", ARG_DIRECT, 0);
        if (both) class_addmethod(c, qor::kernel::as_method(inner_mousedoubleclick), "mousedoubleclick", ARG_DIRECT, 0);
        class_register(S("box"), c);
    }
    return c;
}

// A locked object box hands a double click to its object's "dblclick", which
// comes before its "mousedoubleclick" (an object that answers only "dblclick"
// heard nothing).
TEST_F(BoxMouse, ALockedObjectBoxHandsADoubleClickToItsObjectsDblclick) {
    for (bool both : {false, true}) {
        SCOPED_TRACE(both ? "dblclick and mousedoubleclick" : "dblclick alone");
        inner_class(both);
        t_jbox *b = open("newobj", true, juce::ComponentPeer::windowIsTemporary,
                         both ? "@text bm.dblboth" : "@text bm.dblonly");
        ASSERT_NE(b, nullptr);
        ASSERT_NE(jbox_get_object(&b->b_ob), nullptr);
        g_heard.clear();
        click(at(b, 20, 10));
        click(at(b, 20, 10));
        EXPECT_EQ(count_word("inner"), 1);
        EXPECT_EQ(std::count(g_heard.begin(), g_heard.end(), "inner dblclick"), 1);
        TearDown();
        SetUp();
    }
}

// In an unlocked view the box under the pointer shows its hover highlight
// where the pointer would take it as an item; the highlight goes with it.
TEST_F(BoxMouse, TheHoverHighlightFollowsThePointerUnlocked) {
    t_jbox *b = open("bm.box", false);
    BoxComponent *bc = component(b);
    ASSERT_NE(bc, nullptr);
    pointer(Type::mouse, at(b, 40, 15), juce::ModifierKeys());
    pointer(Type::mouse, at(b, 41, 15), juce::ModifierKeys());
    EXPECT_TRUE(bc->getHoverHighlight());
    pointer(Type::mouse, {390, 290}, juce::ModifierKeys());
    EXPECT_FALSE(bc->getHoverHighlight());
    EXPECT_FALSE(has("mouseenter")) << "an unlocked box's object hears no hovering";
}

// --- Contained components --------------------------------------------------------------------------

// In an unlocked view, an object that takes the view's clicks and has placed
// a component in its box hands the whole press to the component under the
// pointer (which takes clicks only meanwhile) and hears none of it itself;
// Command-Shift keeps the press the object's. Locked, the component takes
// its clicks directly.
TEST_F(BoxMouse, AContainedComponentTakesTheUnlockedInteraction) {
    t_jbox *b = open("bm.box", false);
    BoxComponent *bc = component(b);
    ASSERT_NE(bc, nullptr);
    auto *inside = new pressable;
    inside->setInterceptsMouseClicks(true, false);
    inside->setMouseCursor(juce::MouseCursor::CrosshairCursor);
    object_method(&x_->ob, S("setcontainedcomponent"), &b->b_ob, inside);
    ASSERT_EQ(bc->getContainedComponent(), inside);
    auto clicks = [inside] {
        bool self = false, children = false;
        inside->getInterceptsMouseClicks(self, children);
        return std::make_pair(self, children);
    };
    ASSERT_EQ(clicks(), std::make_pair(false, false));
    g_wants = 1;

    pointer(Type::mouse, at(b, 20, 10), juce::ModifierKeys());
    press(Type::mouse, at(b, 20, 10));
    EXPECT_EQ(inside->got, (std::vector<std::string>{"down 20 10"})) << "in the component's own coordinates";
    EXPECT_EQ(clicks(), std::make_pair(true, false)) << "its own settings while it is used";
    EXPECT_TRUE(inside->getWantsKeyboardFocus());
    EXPECT_EQ(x_->canvas->getCurrentUseBox(), bc);
    EXPECT_TRUE(bc->getMouseCursor() == juce::MouseCursor(juce::MouseCursor::CrosshairCursor));
    pointer(Type::mouse, at(b, 30, 12), left());
    release(Type::mouse, at(b, 30, 12));
    EXPECT_EQ(inside->got, (std::vector<std::string>{"down 20 10", "drag 30 12", "up 30 12"}));
    EXPECT_FALSE(has("mousedown") || has("mousedrag") || has("mouseup")) << "the object heard none of it";
    EXPECT_EQ(clicks(), std::make_pair(false, false)) << "the release ends the interaction";
    EXPECT_EQ(x_->canvas->getCurrentUseBox(), nullptr);
    EXPECT_EQ(object_attr_getlong(&x_->ob, S("unlockedinteraction")), 0);
    EXPECT_FALSE(bc->getMouseCursor() == juce::MouseCursor(juce::MouseCursor::CrosshairCursor));

    inside->got.clear();
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    press(Type::mouse, at(b, 20, 10));
    release(Type::mouse, at(b, 20, 10));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_TRUE(inside->got.empty());
    EXPECT_TRUE(has("mousedown 20.0 10.0")) << "Command-Shift keeps the press the object's";

    g_heard.clear();
    object_attr_setchar(&x_->ob, S("locked"), 1);
    click(at(b, 25, 5));
    EXPECT_EQ(inside->got, (std::vector<std::string>{"down 25 5", "up 25 5"}));
    EXPECT_FALSE(has("mousedown"));
}

// A box whose object shows a native window through a jglbox still hears its
// clicks, locked as well as unlocked while it takes the view's clicks: the
// window's component hands them back to the box.
TEST_F(BoxMouse, AJglboxInABoxStillGetsItsClicks) {
    t_jbox *b = open("bm.gl", true);
    BoxComponent *bc = component(b);
    ASSERT_NE(bc, nullptr);
    juce::Component *gl = bc->getContainedComponent();
    ASSERT_NE(gl, nullptr) << "the jglbox placed its window's component";
    ASSERT_TRUE(gl->isVisible());
    EXPECT_EQ(bc->getComponentAt(bc->getLocalPoint(nullptr, peer()->localToGlobal(at(b, 20, 10))).toInt()), gl)
        << "locked, the window's component is under the pointer";
    click(at(b, 20, 10));
    EXPECT_TRUE(has("mousedown 20.0 10.0"));
    EXPECT_TRUE(has("mouseup 20.0 10.0"));

    g_heard.clear();
    object_attr_setchar(&x_->ob, S("locked"), 0);
    g_wants = 1;
    pointer(Type::mouse, at(b, 30, 12), juce::ModifierKeys());
    press(Type::mouse, at(b, 30, 12));
    pointer(Type::mouse, at(b, 35, 14), left());
    release(Type::mouse, at(b, 35, 14));
    EXPECT_TRUE(has("mousedown 30.0 12.0"));
    EXPECT_TRUE(has("mousedrag 35.0 14.0"));
    EXPECT_TRUE(has("mouseup 35.0 14.0"));
    bool self = true, children = true;
    gl->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children) << "unlocked, the box is selected and moved through it";
}

// --- The movement watcher ------------------------------------------------------------------------

// An object that asks hears its box's moves on the screen, its window's
// included, and its showing and hiding; an object that does not ask gets no
// watcher.
TEST_F(BoxMouse, TheMovementWatcherTellsTheObjectOfMovesAndShowing) {
    t_jbox *b = open("bm.moves", false);
    t_jbox *plain = add_box("bm.box", 200, 40);
    BoxComponent *bc = component(b);
    ASSERT_TRUE(bc && component(plain));
    EXPECT_NE(bc->getMovementWatcher(), nullptr);
    EXPECT_EQ(component(plain)->getMovementWatcher(), nullptr);
    auto settle = [] { qor::test::gui_session::dispatch_for(30); };

    g_heard.clear();
    t_rect r{60, 50, 80, 30};
    jbox_set_patching_rect(b, &r);
    settle();
    EXPECT_GE(count_word("boxscreenrectchanged"), 1) << "the box moved";
    EXPECT_FALSE(has("boxscreenrectchanged without")) << "the object hears the view";

    // A new window counts as a move.
    x_->canvas->removeFromDesktop();
    settle();
    g_heard.clear();
    x_->canvas->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([bc] { return bc->isShowing(); }));
    settle();
    EXPECT_GE(count_word("boxscreenrectchanged"), 1) << "a new window";

    g_heard.clear();
    object_method(&x_->ob, S("setcontainedcomponent"), &b->b_ob, new pressable);
    EXPECT_EQ(count_word("boxscreenrectchanged"), 1) << "placing a contained component tells it once";

    g_heard.clear();
    jbox_set_hidden(b, 1);
    object_attr_setchar(&x_->ob, S("locked"), 1);
    settle();
    EXPECT_TRUE(has("boxvisibilitychanged 0")) << "hidden when locked";
    g_heard.clear();
    object_attr_setchar(&x_->ob, S("locked"), 0);
    settle();
    EXPECT_TRUE(has("boxvisibilitychanged 1"));
    EXPECT_FALSE(has("boxvisibilitychanged 0"));
}

// --- Keys ---------------------------------------------------------------------------------------------

// Keys held on a box open one key gesture, which ends when the last is up;
// a key the object leaves alone gives Escape's focus back to the canvas.
TEST_F(BoxMouse, HeldKeysMakeOneGestureAndAnUnusedEscapeFocusesTheCanvas) {
    t_jbox *b = open("bm.box", true, 0);
    ASSERT_NE(b, nullptr);
    BoxComponent *bc = component(b);
    bc->setWantsKeyboardFocus(true);
    const std::string window = std::to_string(reinterpret_cast<uintptr_t>(peer()->getNativeHandle()));
    qor::test::run(qor::test::xdotool("windowfocus --sync " + window));
    bc->grabKeyboardFocus();
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([bc] { return bc->hasKeyboardFocus(false); }));
    auto settle = [] { qor::test::gui_session::dispatch_for(60); };

    qor::test::run(qor::test::xdotool("keydown a"));
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([] { return has("key "); }));
    qor::test::run(qor::test::xdotool("keydown b"));
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([] { return count_of("key ") >= 2; }));
    EXPECT_EQ(usergesture_isopen(USERGESTURE_KEY), 1);
    qor::test::run(qor::test::xdotool("keyup a"));
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([] { return has("keyup "); }));
    settle();
    EXPECT_EQ(usergesture_isopen(USERGESTURE_KEY), 1) << "b is still down";
    EXPECT_EQ(g_gestures_ended, 0);
    qor::test::run(qor::test::xdotool("keyup b"));
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([] { return count_of("keyup ") >= 2; }));
    settle();
    EXPECT_EQ(usergesture_isopen(USERGESTURE_KEY), 0);
    EXPECT_EQ(g_gestures_ended, 1) << "one gesture for both keys";
    EXPECT_TRUE(BoxComponent::s_current_box_keys_down.empty());

    g_keys_used = 0;
    qor::test::run(qor::test::xdotool("key Escape"));
    ASSERT_TRUE(qor::test::gui_session::dispatch_until(
        [this] { return x_->canvas->contentComponent->hasKeyboardFocus(false); }));
    EXPECT_FALSE(bc->hasKeyboardFocus(true));
    // Escape went up on the canvas: the box's losing the focus let it go,
    // and ended its key gesture.
    qor::test::gui_session::dispatch_until([] { return has("keyup -3"); }, 1000);
    EXPECT_TRUE(BoxComponent::s_current_box_keys_down.empty());
    EXPECT_EQ(usergesture_isopen(USERGESTURE_KEY), 0);
}

// --- A box deleted by its own object --------------------------------------------------------------

// An object that deletes its box inside its press, key or focus method: the
// component goes, nothing of it is used afterwards (the address sanitizer
// watches), and the gesture it opened is ended.
TEST_F(BoxMouse, ABoxDeletedByItsObjectInAHandler) {
    struct row {
        const char *selector;
        std::function<void(BoxMouse &, t_jbox *, BoxComponent *)> act;
    };
    const row rows[] = {
        {"mousedown",
         [](BoxMouse &t, t_jbox *b, BoxComponent *) {
             const juce::Point<float> p = t.at(b, 10, 10);
             t.pointer(Type::mouse, p, juce::ModifierKeys());
             t.press(Type::mouse, p);
             t.pointer(Type::mouse, p + juce::Point<float>(4, 4), left());
             t.release(Type::mouse, p + juce::Point<float>(4, 4));
         }},
        {"mouseup",
         [](BoxMouse &t, t_jbox *b, BoxComponent *) { t.click(t.at(b, 10, 10)); }},
        {"key",
         [](BoxMouse &t, t_jbox *, BoxComponent *bc) {
             bc->setWantsKeyboardFocus(true);
             bc->grabKeyboardFocus();
             qor::test::gui_session::dispatch_until([bc] { return bc->hasKeyboardFocus(false); }, 1000);
             t.peer()->handleKeyPress(juce::KeyPress('k', {}, 'k'));
             t.peer()->handleKeyUpOrDown(false);
         }},
        {"focusgained",
         [](BoxMouse &, t_jbox *, BoxComponent *bc) {
             bc->setWantsKeyboardFocus(true);
             bc->grabKeyboardFocus();
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.selector);
        t_jbox *b = open("bm.box", true, 0);
        ASSERT_NE(b, nullptr);
        const std::string window = std::to_string(reinterpret_cast<uintptr_t>(peer()->getNativeHandle()));
        qor::test::run(qor::test::xdotool("windowfocus --sync " + window));
        BoxComponent *bc = component(b);
        juce::Component::SafePointer<BoxComponent> watch(bc);
        g_delete_on = r.selector;
        r.act(*this, b, bc);
        qor::test::gui_session::dispatch_until([&watch] { return watch.getComponent() == nullptr; }, 1000);
        EXPECT_EQ(watch.getComponent(), nullptr) << "the component went with its box";
        EXPECT_EQ(jpatcher_get_firstobject(p_), nullptr);
        EXPECT_EQ(count_word(r.selector), 1) << "heard once";
        EXPECT_EQ(usergesture_isopen(USERGESTURE_ALL), 0) << "no gesture is left open";
        TearDown();
        SetUp();
    }
}

// --- The value popup ----------------------------------------------------------------------------

// The popup's text: the object's own text or its value, after the label that
// "valuepopuplabel" chooses and one space.
TEST_F(BoxMouse, TheValuePopupText) {
    struct row {
        const char *what, *classname;
        long label;
        const char *tostring;
        std::function<void(t_jbox *)> setup;
        const char *want;  // null: nothing to show
    };
    const row rows[] = {
        {"the value", "bm.box", 0, nullptr, {}, "0.5"},
        {"the hint as label", "bm.box", 1, nullptr, [](t_jbox *b) { jbox_set_hintstring(b, "Gain"); }, "Gain 0.5"},
        {"the scripting name as label", "bm.box", 2, nullptr,
         [](t_jbox *b) { object_attr_setsym(&b->b_ob, S("varname"), S("knob")); }, "knob 0.5"},
        {"no long parameter name", "bm.box", 3, nullptr, {}, "0.5"},
        {"an empty hint", "bm.box", 1, nullptr, {}, "0.5"},
        {"a label out of range", "bm.box", 9, nullptr, [](t_jbox *b) { jbox_set_hintstring(b, "Gain"); }, "0.5"},
        {"its own text", "bm.text", 1, "-6 dB", [](t_jbox *b) { jbox_set_hintstring(b, "Level"); }, "Level -6 dB"},
        {"its own empty text", "bm.text", 0, "", {}, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        p_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        auto *b = reinterpret_cast<t_jbox *>(newobject_sprintf(p_, "@qorclass %s @patching_rect 0 0 40 20", r.classname));
        ASSERT_NE(b, nullptr);
        object_attr_setlong(&b->b_ob, S("valuepopuplabel"), r.label);
        if (r.setup) r.setup(b);
        g_tostring = r.tostring;
        const std::optional<std::string> text = valuepopup_text(b);
        if (r.want)
            EXPECT_EQ(text.value_or("<none>"), r.want);
        else
            EXPECT_FALSE(text.has_value()) << *text;
        object_free(p_);
        p_ = nullptr;
    }
}

// Entering a locked box with "valuepopup" shows the bubble with its text;
// many changes before the update runs make one update; leaving takes it away.
TEST_F(BoxMouse, TheValueBubbleFollowsTheObjectAndGoesWithThePointer) {
    t_jbox *b = open("bm.box", true, juce::ComponentPeer::windowIsTemporary, "@valuepopup 1");
    ASSERT_NE(b, nullptr);
    BoxComponent *bc = component(b);
    pointer(Type::mouse, at(b, 10, 10), juce::ModifierKeys());
    ASSERT_NE(bc->getValuePopupBubble(), nullptr);
    ASSERT_NE(bc->getValuePopup(), nullptr);
    EXPECT_EQ(bc->getValuePopupBubble()->getText(), "0.5");
    juce::Component::SafePointer<juce::Component> bubble(bc->getValuePopupBubble());

    auto *tb = reinterpret_cast<test_box *>(b);
    for (double v : {0.6, 0.7, 0.75}) {
        tb->value = v;
        object_notify(b, S("modified"), nullptr);
    }
    sched_dequeue();
    EXPECT_EQ(valuepopup_updates(bc->getValuePopup()), 1);
    EXPECT_EQ(bc->getValuePopupBubble()->getText(), "0.75");

    pointer(Type::mouse, {390, 290}, juce::ModifierKeys());
    EXPECT_EQ(bc->getValuePopup(), nullptr);
    EXPECT_EQ(bubble.getComponent(), nullptr) << "the bubble goes with the pointer";
    // Unlocked, no bubble.
    object_attr_setlong(&x_->ob, S("locked"), 0);
    pointer(Type::mouse, at(b, 10, 10), juce::ModifierKeys());
    EXPECT_EQ(bc->getValuePopupBubble(), nullptr);
}

}  // namespace
