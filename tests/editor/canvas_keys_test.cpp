// The canvas's keys: the key objects' key-down and key-up (once per held
// key), nudging by 1 or by the grid as one undo step per press, walking
// boxes and cords with Command and Alt, typing into the one selected box,
// single-key commands and the key delegate, keys while a cord is drawn,
// Tab in mapping mode and an unused Escape. Keys go to the canvas's handler
// as the content component hands them on; on an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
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
#include "mapping_standin.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "test_support.h"
#include "toolkit_display.h"

namespace {

using namespace qor::editor;

const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::O;

// What the key objects heard ("key <character> <code>", "keyup ...") through
// the event notifier, what the key delegate and the view's recorded methods
// got.
std::vector<std::string> g_heard;

struct probe {
    object ob;
};
t_qor_err probe_notify(probe *, symbol *, symbol *msg, void *, void *data) {
    if ((msg != S("key") && msg != S("keyup")) || !data) return 0;
    const auto *e = static_cast<const t_atom_long *>(data);
    g_heard.push_back(std::string(msg->name) + " " + std::to_string(e[0]) + " " + std::to_string(e[3]));
    return 0;
}
// The key delegate: notes "delegate key <character>" and uses the key when
// `g_delegate_uses`.
long g_delegate_uses = 0;
long probe_key(probe *, object *, long, long, long character) {
    g_heard.push_back("delegate key " + std::to_string(character));
    return g_delegate_uses;
}
long probe_keyup(probe *, object *, long, long, long character) {
    g_heard.push_back("delegate keyup " + std::to_string(character));
    return 0;
}
qorclass *probe_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("ck.probe", nullptr, nullptr, sizeof(probe), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(probe_notify), "notify", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(probe_key), "key", ARG_DIRECT, 0);
        class_addmethod(k, qor::kernel::as_method(probe_keyup), "keyup", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The view's command of key "k", and its Escape that closes the find bar.
double g_command_x = 0, g_command_y = 0;
void view_ck_command(object *, long count, atom *args, double x, double y) {
    std::string s = "command " + std::to_string(count);
    for (long i = 0; i < count; ++i) s += " " + std::string(atom_getsym(args + i)->name);
    g_heard.push_back(s);
    g_command_x = x;
    g_command_y = y;
}
void view_finddoneclicked(object *) { g_heard.push_back("finddoneclicked"); }

}  // namespace

// The copy of the canvas asks the pending layer for a box's background; no
// box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

juce::KeyPress key(int code, juce::ModifierKeys mods = {}, juce::juce_wchar c = 0) { return {code, mods, c}; }
juce::KeyPress letter(char c, juce::ModifierKeys mods = {}) { return {c, mods, static_cast<juce::juce_wchar>(c)}; }

const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys kCommand(juce::ModifierKeys::commandModifier);
const juce::ModifierKeys kAlt(juce::ModifierKeys::altModifier);

class CanvasKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        qorclass *c = class_findbyname(S("nobox"), S("patcherview"), nullptr);
        class_addmethod(c, qor::kernel::as_method(view_ck_command), "ck_command", ARG_DIRECT, 0);
        class_replacemethod(c, qor::kernel::as_method(view_finddoneclicked), "finddoneclicked", ARG_DIRECT, 0);
        probe_class();
        // The key-command table: "k" runs "ck_command" with two arguments,
        // "n" the command "nothing".
        auto *app = static_cast<object *>(S("qor")->binding);
        ASSERT_NE(app, nullptr);
        std::vector<atom> k{AS("k"), AS("patcher"), AS("ck_command"), AS("one"), AS("two")};
        object_method_typed(app, S("definecommand"), static_cast<long>(k.size()), k.data(), nullptr);
        std::vector<atom> n{AS("n"), AS("patcher"), AS("nothing")};
        object_method_typed(app, S("definecommand"), static_cast<long>(n.size()), n.data(), nullptr);
        std::vector<atom> i{AS("k"), AS("patcher"), AS("runs"), AS("the"), AS("command")};
        object_method_typed(app, S("definecommandinstructions"), static_cast<long>(i.size()), i.data(), nullptr);
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_heard.clear();
        g_delegate_uses = 0;
        PatcherComponent::s_current_keys_down.clear();
        notifier_ = static_cast<probe *>(object_alloc(probe_class()));
        saved_notifier_ = S("##eventnotifier##")->binding;
        S("##eventnotifier##")->binding = notifier_;
        object_obex_autostimulate_set(notifier_, 1);
        preferences_setlong("autoboxedit_patching", 0);
        qor::test::install_mapping_standin();
    }
    void TearDown() override {
        qor::test::remove_mapping_standin();
        preferences_setlong("autoboxedit_patching", 0);
        PatcherComponent::s_current_keys_down.clear();
        S("##eventnotifier##")->binding = saved_notifier_;
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            as_view(*it)->keydelegate = nullptr;
            object_free(*it);
        }
        for (object *p : patchers) object_free(p);
        if (notifier_) freeobject(&notifier_->ob);
    }
    object *patcher(bool locked = false) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, locked ? 1 : 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p) {
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        PatcherComponent *c = x->canvas;
        c->setBounds(0, 0, 400, 300);
        c->setTopLeftPosition(60, 60);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        onscreen.push_back(c);
        EXPECT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        return x;
    }
    static t_jbox *box(object *p, const char *text, double x, double y) {
        return reinterpret_cast<t_jbox *>(
            newobject_sprintf(p, "@qorclass newobj @text \"%s\" @patching_rect %g %g 60 22", text, x, y));
    }
    static std::vector<object *> selection(patcherview *x, const char *which) {
        long ac = 0;
        atom *av = nullptr;
        std::vector<object *> got;
        if (object_attr_getvalueof(&x->ob, S(which), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) got.push_back(atom_getobj(av + i));
        if (av) sysmem_freeptr(av);
        return got;
    }
    static void select(patcherview *x, const char *which, std::vector<object *> objects) {
        std::vector<atom> a;
        for (object *o : objects) a.push_back(O(o));
        object_attr_setvalueof(&x->ob, S(which), static_cast<long>(a.size()), a.data());
    }
    static t_rect rect(t_jbox *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return r;
    }
    static bool press(patcherview *x, const juce::KeyPress &k, bool repeat = false) {
        return x->canvas->keyPressedFromContentComponent(k, repeat, 77);
    }
    static long count(const std::string &prefix) {
        long n = 0;
        for (const std::string &s : g_heard) n += s.rfind(prefix, 0) == 0;
        return n;
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers;
    std::vector<juce::Component *> onscreen;
    probe *notifier_ = nullptr;
    void *saved_notifier_ = nullptr;
};
qor::test::gui_session *CanvasKeys::session_ = nullptr;

object *B(t_jbox *b) { return &b->b_ob; }

// --- Key-down and key-up ------------------------------------------------------------------------------

// A held key goes down once and, released, up once; repeats add nothing. A
// press of a key still recorded as down (its release went elsewhere) sends
// the missed key-up and a new key-down.
TEST_F(CanvasKeys, AHeldKeyGoesDownOnceAndUpOnce) {
    patcherview *x = view(patcher(true));
    ASSERT_NE(x, nullptr);
    press(x, letter('a'));
    press(x, letter('a'), true);
    press(x, letter('a'), true);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"key 97 97"}));
    EXPECT_EQ(PatcherComponent::s_current_keys_down.size(), 1u);
    x->canvas->keyStateChangedFromContentComponent(false);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"key 97 97", "keyup 97 97"}));
    x->canvas->keyStateChangedFromContentComponent(false);
    EXPECT_EQ(g_heard.size(), 2u) << "nothing is down any more";

    g_heard.clear();
    press(x, letter('b'));
    press(x, letter('b'));
    EXPECT_EQ(g_heard, (std::vector<std::string>{"key 98 98", "keyup 98 98", "key 98 98"}));
    EXPECT_EQ(PatcherComponent::s_current_keys_down.size(), 1u);
}

// Without the toolkit's word on repeats, a press of a key still down soon
// after its last press counts as a repeat; a much later one as a new press.
TEST_F(CanvasKeys, TheToolkitsPressesTellRepeatsByTheirTiming) {
    patcherview *x = view(patcher(true));
    ASSERT_NE(x, nullptr);
    const double window = PatcherComponent::s_key_repeat_window;
    x->canvas->keyPressedFromContentComponent(letter('c'));
    x->canvas->keyPressedFromContentComponent(letter('c'));
    EXPECT_EQ(count("key "), 1) << "a repeat";
    PatcherComponent::s_key_repeat_window = -1;
    x->canvas->keyPressedFromContentComponent(letter('c'));
    PatcherComponent::s_key_repeat_window = window;
    EXPECT_EQ(g_heard, (std::vector<std::string>{"key 99 99", "keyup 99 99", "key 99 99"}));
}

// In a locked view letters reach the key delegate and the key objects and
// no single-key command runs; the key-up reaches the delegate too.
TEST_F(CanvasKeys, LockedLettersGoToTheDelegateAndTheKeyObjectsNotToCommands) {
    patcherview *x = view(patcher(true));
    ASSERT_NE(x, nullptr);
    probe *delegate = static_cast<probe *>(object_alloc(probe_class()));
    x->keydelegate = &delegate->ob;
    EXPECT_FALSE(press(x, letter('k'))) << "the delegate left it";
    EXPECT_EQ(g_heard, (std::vector<std::string>{"delegate key 107", "key 107 107"}));
    x->canvas->keyStateChangedFromContentComponent(false);
    EXPECT_EQ(g_heard.back(), "delegate keyup 107");
    EXPECT_EQ(count("keyup "), 1);
    g_delegate_uses = 1;
    EXPECT_TRUE(press(x, letter('q')));
    x->keydelegate = nullptr;
    freeobject(&delegate->ob);
}

// --- Single-key commands ---------------------------------------------------------------------------

// In an unlocked view a key of the table runs its command on the view (the
// other case of a letter when the typed one has none); the key objects
// still hear it; a "nothing" command, a repeat or an unknown key runs none.
TEST_F(CanvasKeys, ASingleKeyCommandRunsOnTheViewUnlocked) {
    patcherview *x = view(patcher(false));
    ASSERT_NE(x, nullptr);
    struct row {
        juce::KeyPress key;
        bool repeat;
        bool runs;
    };
    const row rows[] = {
        {letter('k'), false, true},
        {letter('K', kShift), false, true},
        {letter('k'), true, false},
        {letter('n'), false, false},
        {letter('q'), false, false},  // no command of its own
    };
    for (const row &r : rows) {
        g_heard.clear();
        PatcherComponent::s_current_keys_down.clear();
        EXPECT_EQ(press(x, r.key, r.repeat), r.runs) << static_cast<char>(r.key.getTextCharacter());
        EXPECT_EQ(count("command 2 one two"), r.runs ? 1 : 0) << static_cast<char>(r.key.getTextCharacter());
        EXPECT_EQ(count("key "), 1) << "nothing was down: " << static_cast<char>(r.key.getTextCharacter());
    }
}

// The command gets the mouse position in canvas units, on the grid with the
// view's "gridsnap".
TEST_F(CanvasKeys, ASingleKeyCommandGetsTheMousePosition) {
    object *p = patcher();
    jpatcher_set_gridsize(p, 15, 15);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    const juce::Point<float> screen = x->canvas->localPointToGlobal(juce::Point<float>(37, 52));
    juce::Desktop::setMousePosition(screen.roundToInt());
    qor::test::gui_session::dispatch_until(
        [x] { return x->canvas->getMouseXYRelative() == juce::Point<int>(37, 52); }, 1000);
    const juce::Point<double> raw = x->canvas->componentPositionToCanvas(x->canvas, x->canvas->getMouseXYRelative().toFloat());
    ASSERT_TRUE(press(x, letter('k')));
    EXPECT_DOUBLE_EQ(g_command_x, raw.x);
    EXPECT_DOUBLE_EQ(g_command_y, raw.y);
    PatcherComponent::s_current_keys_down.clear();
    object_attr_setlong(&x->ob, S("gridsnap"), 1);
    ASSERT_TRUE(press(x, letter('k')));
    EXPECT_DOUBLE_EQ(g_command_x, std::round(raw.x / 15) * 15);
    EXPECT_DOUBLE_EQ(g_command_y, std::round(raw.y / 15) * 15);
}

// --- Nudging ----------------------------------------------------------------------------------------

// Arrows move the selected boxes by 1, Shift by the grid, swapped with the
// view's "gridsnap"; each press is one undo step.
TEST_F(CanvasKeys, ArrowsNudgeByOneOrByTheGridOneUndoStepEach) {
    struct row {
        int code;
        juce::ModifierKeys mods;
        bool gridsnap;
        double dx, dy;
    };
    const row rows[] = {
        {juce::KeyPress::rightKey, {}, false, 1, 0},     {juce::KeyPress::leftKey, {}, false, -1, 0},
        {juce::KeyPress::downKey, {}, false, 0, 1},      {juce::KeyPress::upKey, {}, false, 0, -1},
        {juce::KeyPress::rightKey, kShift, false, 15, 0}, {juce::KeyPress::upKey, kShift, false, 0, -10},
        {juce::KeyPress::rightKey, {}, true, 15, 0},     {juce::KeyPress::downKey, kShift, true, 0, 1},
    };
    for (const row &r : rows) {
        object *p = patcher();
        jpatcher_set_gridsize(p, 15, 10);
        t_jbox *a = box(p, "+ 1", 100, 100), *b = box(p, "+ 2", 100, 200);
        patcherview *x = view(p);
        ASSERT_NE(x, nullptr);
        object_attr_setlong(&x->ob, S("gridsnap"), r.gridsnap ? 1 : 0);
        select(x, "selectedboxes", {B(a), B(b)});
        object *controller = jpatcher_get_controller(p);
        EXPECT_TRUE(press(x, key(r.code, r.mods)));
        EXPECT_DOUBLE_EQ(rect(a).x, 100 + r.dx);
        EXPECT_DOUBLE_EQ(rect(a).y, 100 + r.dy);
        EXPECT_DOUBLE_EQ(rect(b).y, 200 + r.dy);
        EXPECT_EQ(jpatchercontroller_canundo(controller), 1);
        ASSERT_EQ(jpatchercontroller_undo(controller), 0);
        EXPECT_DOUBLE_EQ(rect(a).x, 100);
        EXPECT_DOUBLE_EQ(rect(b).y, 200);
        EXPECT_EQ(jpatchercontroller_canundo(controller), 0) << "one step for the press";
        EXPECT_FALSE(x->canvas->isMovingBoxes);
    }
}

// Delete and Backspace remove what is selected; with nothing selected they
// are left to the rest.
TEST_F(CanvasKeys, DeleteRemovesTheSelection) {
    for (const int code : {static_cast<int>(juce::KeyPress::deleteKey), static_cast<int>(juce::KeyPress::backspaceKey)}) {
        object *p = patcher();
        t_jbox *a = box(p, "+ 1", 20, 20);
        box(p, "+ 2", 20, 120);
        patcherview *x = view(p);
        ASSERT_NE(x, nullptr);
        EXPECT_FALSE(press(x, key(code))) << "nothing selected";
        select(x, "selectedboxes", {B(a)});
        EXPECT_TRUE(press(x, key(code)));
        long n = 0;
        for (object *o = jpatcher_get_firstobject(p); o; o = jbox_get_nextobject(reinterpret_cast<t_jbox *>(o))) ++n;
        EXPECT_EQ(n, 1);
    }
}

// --- Walking boxes and cords -------------------------------------------------------------------------

// Command-arrows select the next box that way; with nothing selected the
// patcher's first box. Another key with Command is not the canvas's.
TEST_F(CanvasKeys, CommandArrowsWalkTheBoxes) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 120), *c = box(p, "+ 3", 200, 20);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(press(x, key(juce::KeyPress::downKey, kCommand)));
    EXPECT_EQ(selection(x, "selectedboxes"), (std::vector<object *>{jpatcher_get_firstobject(p)}));
    select(x, "selectedboxes", {B(a)});
    EXPECT_TRUE(press(x, key(juce::KeyPress::downKey, kCommand)));
    EXPECT_EQ(selection(x, "selectedboxes"), (std::vector<object *>{B(b)}));
    EXPECT_TRUE(press(x, key(juce::KeyPress::upKey, kCommand)));
    EXPECT_TRUE(press(x, key(juce::KeyPress::rightKey, kCommand)));
    EXPECT_EQ(selection(x, "selectedboxes"), (std::vector<object *>{B(c)}));
    EXPECT_FALSE(press(x, letter('k', kCommand)));
    EXPECT_EQ(count("command"), 0);
    EXPECT_EQ(count("key "), 0) << "the handler stopped at once";
}

// Alt-Up and Alt-Down on one box select its incoming and outgoing cords;
// on one cord they select its source and destination; Alt-Left and
// Alt-Right step along the cords around it, kept at the ends.
TEST_F(CanvasKeys, AltArrowsWalkBetweenBoxesAndCords) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 150, 20), *c = box(p, "+ 3", 20, 150);
    t_jpatchline *ac = jpatcher_doconnectobj(p, a, 0, c, 0), *bc = jpatcher_doconnectobj(p, b, 0, c, 1);
    ASSERT_NE(ac, nullptr);
    ASSERT_NE(bc, nullptr);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    select(x, "selectedboxes", {B(c)});
    EXPECT_TRUE(press(x, key(juce::KeyPress::upKey, kAlt)));
    EXPECT_TRUE(selection(x, "selectedboxes").empty());
    EXPECT_EQ(selection(x, "selectedlines"), (std::vector<object *>{&ac->ob, &bc->ob})) << "left to right";

    select(x, "selectedlines", {&ac->ob});
    EXPECT_TRUE(press(x, key(juce::KeyPress::rightKey, kAlt)));
    EXPECT_EQ(selection(x, "selectedlines"), (std::vector<object *>{&bc->ob}));
    EXPECT_TRUE(press(x, key(juce::KeyPress::rightKey, kAlt)));
    EXPECT_EQ(selection(x, "selectedlines"), (std::vector<object *>{&bc->ob})) << "kept at the end";
    EXPECT_TRUE(press(x, key(juce::KeyPress::leftKey, kAlt)));
    EXPECT_EQ(selection(x, "selectedlines"), (std::vector<object *>{&ac->ob}));
    EXPECT_TRUE(press(x, key(juce::KeyPress::upKey, kAlt)));
    EXPECT_EQ(selection(x, "selectedboxes"), (std::vector<object *>{B(a)}));
    EXPECT_TRUE(selection(x, "selectedlines").empty());
    EXPECT_TRUE(press(x, key(juce::KeyPress::downKey, kAlt)));
    EXPECT_EQ(selection(x, "selectedlines"), (std::vector<object *>{&ac->ob})) << "a's outgoing cord";
    EXPECT_EQ(count("key "), 0) << "used here, no key-down";
}

// Tab deselects everything.
TEST_F(CanvasKeys, TabDeselectsBoxesAndCords) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 120);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    select(x, "selectedboxes", {B(a)});
    select(x, "selectedlines", {&l->ob});
    EXPECT_TRUE(press(x, key(juce::KeyPress::tabKey)));
    EXPECT_TRUE(selection(x, "selectedboxes").empty());
    EXPECT_TRUE(selection(x, "selectedlines").empty());
}

// --- Typing into a box --------------------------------------------------------------------------------

// A letter starts editing the one selected box only with
// "autoboxedit_patching"; Return always; never with Alt or Command, nor with
// a cord selected too.
TEST_F(CanvasKeys, TypingStartsEditingTheOneSelectedBox) {
    struct row {
        const char *name;
        juce::KeyPress key;
        long autoedit;
        bool withCord;
        bool starts;
    };
    const row rows[] = {
        {"letter", letter('a'), 0, false, false},
        {"letter, autoboxedit", letter('a'), 1, false, true},
        {"return", key(juce::KeyPress::returnKey, {}, '\r'), 0, false, true},
        {"alt letter, autoboxedit", letter('a', kAlt), 1, false, false},
        {"letter and a cord, autoboxedit", letter('a'), 1, true, false},
    };
    for (const row &r : rows) {
        object *p = patcher();
        t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 120);
        t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
        patcherview *x = view(p);
        ASSERT_NE(x, nullptr);
        preferences_setlong("autoboxedit_patching", r.autoedit);
        select(x, "selectedboxes", {B(a)});
        if (r.withCord) select(x, "selectedlines", {&l->ob});
        g_heard.clear();
        EXPECT_EQ(press(x, r.key), r.starts) << r.name;
        EXPECT_EQ(selection(x, "selectedboxes").empty(), r.starts) << r.name;
    }
}

// --- While a cord is drawn ----------------------------------------------------------------------------

TEST_F(CanvasKeys, WhileACordIsDrawnLettersAreSwallowedButHAndZAndEscapeDropsIt) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->canvas->startConnecting(a, 0, true), nullptr);
    EXPECT_TRUE(press(x, letter('a')));
    EXPECT_EQ(count("key "), 0) << "swallowed";
    press(x, letter('h'));
    EXPECT_EQ(count("key 104"), 1) << "h goes on";
    press(x, letter('Z', kShift));
    EXPECT_EQ(count("key 90"), 1) << "Z goes on";
    EXPECT_FALSE(x->canvas->pendingCords.empty());
    EXPECT_TRUE(press(x, key(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(x->canvas->pendingCords.empty());
    EXPECT_EQ(count("finddoneclicked"), 0);
}

// --- Mapping mode --------------------------------------------------------------------------------------

// Tab and Shift-Tab cycle the parameter boxes top to bottom, left to right,
// wrapping; Escape turns mapping off; other keys only announce themselves.
TEST_F(CanvasKeys, MappingTabCyclesTheParameterBoxes) {
    object *p = patcher();
    // Laid out so that the order differs from the patcher's.
    t_jbox *bottom = box(p, "+ 1", 20, 200), *right = box(p, "+ 2", 200, 20), *left = box(p, "+ 3", 20, 20);
    box(p, "+ 4", 100, 100);  // not a parameter
    for (t_jbox *b : {bottom, right, left}) qor::test::mapping().parameters.push_back(jbox_get_object(B(b)));
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    x->ismappingenabled = 1;
    auto focus = [x] { return x->canvas->learningFocusBox.get(); };
    auto comp = [x](t_jbox *b) { return x->canvas->boxComponentFromBox(B(b)); };
    const juce::KeyPress tab = key(juce::KeyPress::tabKey), backTab = key(juce::KeyPress::tabKey, kShift);
    EXPECT_TRUE(press(x, tab));
    EXPECT_EQ(focus(), comp(left));
    press(x, tab);
    EXPECT_EQ(focus(), comp(right));
    press(x, tab);
    EXPECT_EQ(focus(), comp(bottom));
    press(x, tab);
    EXPECT_EQ(focus(), comp(left)) << "wrapped";
    press(x, backTab);
    EXPECT_EQ(focus(), comp(bottom)) << "wrapped back";
    x->canvas->setLearningFocusBox(nullptr, false);
    press(x, backTab);
    EXPECT_EQ(focus(), comp(bottom)) << "the last first";

    EXPECT_TRUE(press(x, letter('a')));
    EXPECT_EQ(count("key 97"), 1) << "announced";
    EXPECT_FALSE(press(x, letter('a', kCommand)));
    EXPECT_TRUE(press(x, key(juce::KeyPress::escapeKey)));
    EXPECT_EQ(qor::test::mapping().calls, (std::vector<std::string>{"mappingenabled  0"}));
    x->ismappingenabled = 0;
}

// An object a patch bound to a service's name (a receive, a value) is never
// called as the service: Tab finds no parameter, Escape still ends.
TEST_F(CanvasKeys, MappingKeysCallNoObjectBoundToAServicesName) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 20, 20);
    qor::test::mapping().parameters.push_back(jbox_get_object(B(b)));
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    x->ismappingenabled = 1;
    for (const char *name : {"parameter_api_objectisparameter", "parameter_map_mappingenabled"})
        gensym(name)->binding = p;
    EXPECT_TRUE(press(x, key(juce::KeyPress::tabKey)));
    EXPECT_EQ(x->canvas->learningFocusBox.get(), nullptr);
    EXPECT_TRUE(press(x, key(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(qor::test::mapping().calls.empty());
    x->ismappingenabled = 0;
}

// --- Escape -------------------------------------------------------------------------------------------

// An Escape nothing used closes the find bar.
TEST_F(CanvasKeys, AnUnusedEscapeClosesTheFindBar) {
    for (const bool locked : {false, true}) {
        patcherview *x = view(patcher(locked));
        ASSERT_NE(x, nullptr);
        g_heard.clear();
        EXPECT_FALSE(press(x, key(juce::KeyPress::escapeKey)));
        EXPECT_EQ(count("finddoneclicked"), 1) << locked;
    }
    // With the inspector button shown, Escape takes it away instead.
    patcherview *x = view(patcher(false));
    ASSERT_NE(x, nullptr);
    x->canvas->inspectorButton = new juce::Component();
    g_heard.clear();
    EXPECT_TRUE(press(x, key(juce::KeyPress::escapeKey)));
    EXPECT_EQ(x->canvas->inspectorButton, nullptr);
    EXPECT_EQ(count("finddoneclicked"), 0);
}

// --- Through the window --------------------------------------------------------------------------------

// Real keys reach the handler through the content component: an arrow
// nudges the selected box.
TEST_F(CanvasKeys, AnArrowTypedIntoTheWindowNudges) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 100, 100);
    patcherview *x = view(p);
    ASSERT_NE(x, nullptr);
    select(x, "selectedboxes", {B(a)});
    const std::string window = std::to_string(reinterpret_cast<uintptr_t>(x->canvas->getPeer()->getNativeHandle()));
    qor::test::run(qor::test::xdotool("windowfocus --sync " + window));
    x->canvas->grabKeyboardFocus();
    ASSERT_TRUE(qor::test::gui_session::dispatch_until(
        [x] { return x->canvas->contentComponent->hasKeyboardFocus(false); }));
    qor::test::run(qor::test::xdotool("key Right"));
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([a] { return rect(a).x == 101; }));
    qor::test::gui_session::dispatch_until([] { return PatcherComponent::s_current_keys_down.empty(); }, 1000);
    EXPECT_TRUE(PatcherComponent::s_current_keys_down.empty()) << "the release was heard";
}

}  // namespace
