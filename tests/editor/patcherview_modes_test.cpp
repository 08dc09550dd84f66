// A view's modes (locked or unlocked, patching or presentation layout), its
// selection services, the marquee (driven by mouse events on the window's
// peer), snapshots of the selection, inserting boxes at a point through the
// patcher's edit controller, and the file types a view reports. With the
// test's own copy of the view and of the toolkit on an Xvfb of the test's
// own; runs as the editor (one child runs as the runtime application).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "atom_builders.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/boxes/textfield_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "message_recorder.h"
#include "patcher/model/patcher_records.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_controller.h"
#include "test_support.h"

namespace {

using namespace qor::editor;

// Drives patcher views through their attributes, exported functions and canvas, then checks the
// state and the notifications that follow. The Modes fixture creates views, patchers, boxes and
// listeners, keeps the ones it must free, and releases them in TearDown in a fixed order. Small
// helper classes answer the questions a view asks of other objects, or write what they are told
// into globals and vectors that the tests read back. One suite needs the runtime target, which is
// chosen before any test runs, so a test starts this same binary again with the variable named
// here set.
constexpr const char *kRuntimeChild = "QOR_MODES_RUNTIME_CHILD";
// The lambda runs during static initialization, ahead of the test bodies, so the target is settled
// before the fixture opens its session. The child removes the variable because it may inherit the
// "1" its parent set here.
const int kEditorTarget = [] {
    if (std::getenv(kRuntimeChild))
        unsetenv("QOR_TEST_TARGET_FLAGS");
    else
        setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::O;

using listener = qor::test::note_listener;

// An object that made a patcher and may keep its views locked.
struct keeper {
    // Has to stay the first member: the tests cast between the struct and its object header, and
    // object_alloc returns the header's address.
    object ob;
    // The answer to "adjustlocked". In the tests 1 keeps the view locked against an unlock and 0
    // lets the unlock through.
    long adjust;
    // Read through the "owner" attribute when a view looks for its patcher's owner. The owner test
    // counts on it being null straight after object_alloc.
    object *owner;
};
// Ignores both arguments and returns what the test stored, so a test picks the outcome without any
// logic here.
long keeper_adjustlocked(keeper *x, long, long) { return x->adjust; }
qorclass *keeper_class() {
    // The function-local static registers the class on the first call and hands back the same
    // pointer afterwards, so calling this from several places is harmless.
    static qorclass *c = [] {
        qorclass *k = class_new("pm.keeper", nullptr, nullptr, sizeof(keeper), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(keeper_adjustlocked), "adjustlocked", ARG_DIRECT, 0);
        // The attribute reads the field by its offset. The field can move within the struct, but
        // it must remain an object pointer to match the declared type.
        class_addattr(k, attr_offset_new("owner", S("object"), 0, nullptr, nullptr, offsetof(keeper, owner)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// A stand-in for the message box: an interface box that notes what it is set to.
std::string g_message_set;
// Declared ahead because message_class needs its address while its body in turn calls
// message_class.
void *message_new(symbol *, long argc, atom *argv);
// Records the atom count, a colon and the atoms joined as text: the three atoms hello, world and 3
// give "3:hello world 3", and no atoms give "0:". The count shows whether the text was split into
// atoms or passed as one symbol.
void message_set(t_jbox *, symbol *, long ac, atom *av) {
    g_message_set = std::to_string(ac) + ":";
    char *text = nullptr;
    long size = 0;
    // With a null text and zero size going in, atom_gettext allocates the string, so it is
    // released with sysmem_freeptr once copied.
    if (ac > 0 && atom_gettext(ac, av, &size, &text, 0) == 0 && text) {
        g_message_set += text;
        sysmem_freeptr(text);
    }
}
qorclass *message_class() {
    static qorclass *c = [] {
        // If a message class is already registered in the box namespace it is returned unchanged,
        // and the one below is not built.
        if (qorclass *there = class_findbyname(S("box"), S("message"), nullptr)) return there;
        qorclass *k = class_new("message", qor::kernel::as_method(message_new),
                                qor::kernel::as_method(+[](t_jbox *b) { jbox_free(b); }), sizeof(t_jbox), nullptr,
                                ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_addmethod(k, qor::kernel::as_method(message_set), "set", ARG_ATOMS, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *message_new(symbol *, long argc, atom *argv) { return qor::test::self_box_new(message_class(), 0, argc, argv); }

// Zeroed in SetUp, so a test can compare it with an exact number.
int g_workspace_changes = 0;
void count_workspace_change(object *) { ++g_workspace_changes; }

// Notes the view's box selection each time the view says it changed.
struct selection_watcher {
    object ob;
    std::vector<std::vector<object *>> *seen;
};
// Lets through only attr_modified notes about selectedboxes; data is the attribute object, asked
// for its name. The value is then read from the sender at that moment, so an entry is the whole
// selection after a change, not the difference.
t_qor_err watcher_notify(selection_watcher *x, symbol *, symbol *msg, object *sender, void *data) {
    if (msg != S("attr_modified") || !data) return 0;
    if (static_cast<symbol *>(object_method(data, S("getname"))) != S("selectedboxes")) return 0;
    long ac = 0;
    atom *av = nullptr;
    std::vector<object *> now;
    // Called with a null pointer and zero count, the getter allocates the atom array, which is why
    // it is freed below. An empty selection is still recorded, as an empty vector.
    if (object_attr_getvalueof(sender, S("selectedboxes"), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) now.push_back(atom_getobj(av + i));
    if (av) sysmem_freeptr(av);
    x->seen->push_back(now);
    return 0;
}
qorclass *watcher_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("pm.watcher", nullptr, nullptr, sizeof(selection_watcher), nullptr, 0);
        class_addmethod(k, qor::kernel::as_method(watcher_notify), "notify", ARG_DIRECT, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// What the frame is asked after a lock change.
int g_palette_closes = 0;
// One entry per call of the find_follow_mode hook, in call order: the master, whether the bar
// shows, and whether Select All is offered.
std::vector<std::tuple<object *, bool, bool>> g_find_modes;

}  // namespace

// The copy of the canvas asks the pending layer for a box's background; no
// box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// Holds what a test creates so that TearDown can dismantle it in order. The session is shared by
// the whole process and is not owned here.
class Modes : public ::testing::Test {
protected:
    // Class registration is done once per suite, and the view class has to exist before any test
    // calls view().
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        qor::test::note_listener_class();
        keeper_class();
        watcher_class();
        message_class();
        // The patcher class is reached through a throwaway instance. The method is added to the
        // class and not to the instance, so patchers made after the probe is freed answer it too.
        object *probe = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        class_addmethod(object_class(probe), qor::kernel::as_method(count_workspace_change),
                        "notifyqorworkspacechange", 0);
        object_free(probe);
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so it has to
        // cope with empty containers.
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_workspace_changes = 0;
    }
    // The order matters: animations stop, canvases leave the desktop, views go before the patchers
    // they show, and the listeners and keepers attached to them go last.
    void TearDown() override {
        // Passing false leaves components where they are instead of moving them to their final
        // positions. A fading cord copy may still be running here.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            // The find bar test points this at a local variable that no longer exists by now, so
            // it is cleared before the view is destroyed.
            as_view(*it)->patcherframe = nullptr;
            object_free(*it);
        }
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
        // The table is shared by the tests of this process. Clearing both hooks keeps one test's
        // recorders from being called in a later one.
        patcherframe_table().find_follow_mode = nullptr;
        patcherframe_table().close_format_palette = nullptr;
    }
    object *patcher(bool locked = false) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // Set before a view exists, because a new view takes its first lock state from the
        // patcher; tests that begin locked rely on this.
        jpatcher_set_locked(p, locked ? 1 : 0);
        patchers.push_back(p);
        return p;
    }
    patcherview *view(object *p, int w = 400, int h = 300) {
        // The temporary vector lives until the end of the full expression, so its data pointer
        // stays valid for the whole call.
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS("")}.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        // The canvas is sized by hand, as no window lays it out here. The default 400 by 300 holds
        // the boxes most tests place.
        x->canvas->setBounds(0, 0, w, h);
        return x;
    }
    // Puts the canvas on the desktop as a window of its own, which gives it a peer. The ASSERT
    // inside returns from this helper only, so a caller carries on after a failure.
    void show(patcherview *x) {
        PatcherComponent *c = x->canvas;
        c->setTopLeftPosition(50, 50);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        // Noted before the wait, so TearDown takes the canvas off the desktop even when it never
        // shows.
        onscreen.push_back(c);
        ASSERT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        qor::test::gui_session::dispatch_for(100);
    }
    // Both rectangles get the same position and the size 60 by 22, so a test's coordinates hold in
    // patching and in presentation mode alike.
    t_jbox *box(object *p, double x, double y, bool presentation = false) {
        return reinterpret_cast<t_jbox *>(newobject_sprintf(
            p, "@qorclass newobj @text \"+ 1\" @patching_rect %g %g 60 22 @presentation %d @presentation_rect %g %g 60 22",
            x, y, presentation ? 1 : 0, x, y));
    }
    std::vector<std::string> *listen_to(object *o) {
        auto *l = static_cast<listener *>(object_alloc(qor::test::note_listener_class()));
        // The vector sits behind a unique_ptr, so its address stays put when the outer list grows.
        // The listener and the test both keep that address.
        notes.push_back(std::make_unique<std::vector<std::string>>());
        l->notes = notes.back().get();
        object_attach_byptr(l, o);
        // Freed from others, after the views and patchers it may be attached to.
        others.push_back(&l->ob);
        return l->notes;
    }
    // Reads a selection attribute in the order the view reports it. A failed read looks the same
    // as an empty selection.
    static std::vector<object *> selection(patcherview *x, const char *which = "selectedboxes") {
        long ac = 0;
        atom *av = nullptr;
        std::vector<object *> got;
        if (object_attr_getvalueof(&x->ob, S(which), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i) got.push_back(atom_getobj(av + i));
        if (av) sysmem_freeptr(av);
        return got;
    }
    // Replaces the selection through the attribute. An empty list sends zero atoms, which clears
    // it.
    static void select(patcherview *x, const char *which, std::vector<object *> objects) {
        std::vector<atom> a;
        for (object *o : objects) a.push_back(O(o));
        object_attr_setvalueof(&x->ob, S(which), static_cast<long>(a.size()), a.data());
    }
    static std::string title(patcherview *x) {
        symbol *t = object_attr_getsym(&x->ob, S("title"));
        return t ? t->name : "";
    }
    static bool has(const std::vector<std::string> &notes, const std::string &n) {
        return std::find(notes.begin(), notes.end(), n) != notes.end();
    }
    // Drags with the left button from one content point to the others, with
    // the modifiers, through the canvas's mouse functions; after(i) runs
    // after the press (0) and each step.
    static void drag(patcherview *x, std::vector<juce::Point<int>> path, juce::ModifierKeys mods,
                     const std::function<void(size_t)> &after = {}) {
        PatcherComponent &c = *x->canvas;
        juce::Component *content = c.contentComponent.get();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto t = juce::Time::getCurrentTime();
        const juce::Point<float> start = path.front().toFloat();
        // Positions are content coordinates. Every event carries the same time and the press point
        // as its start, and it counts as dragged when its position differs from that point.
        auto event = [&](juce::Point<int> at, juce::ModifierKeys m) {
            return juce::MouseEvent(source, at.toFloat(), m, 0, 0, 0, 0, 0, content, content, t, start, t, 1,
                                    at != path.front());
        };
        // The press and the drags carry the left button together with the modifiers, while the
        // release below carries the modifiers alone.
        const juce::ModifierKeys held = mods.withFlags(juce::ModifierKeys::leftButtonModifier);
        c.mouseDown(event(path.front(), held));
        // Runs while the button is still held, so the callback sees the state in the middle of the
        // gesture.
        if (after) after(0);
        for (size_t i = 1; i < path.size(); ++i) {
            c.mouseDrag(event(path[i], held));
            if (after) after(i);
        }
        c.mouseUp(event(path.back(), mods));
    }

    // Borrowed from shared_gui_session, so the fixture does not free it.
    static qor::test::gui_session *session_;
    // Three separate lists because TearDown frees them in three stages; helper objects of any
    // class go into others.
    std::vector<object *> views, patchers, others;
    std::vector<std::unique_ptr<std::vector<std::string>>> notes;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *Modes::session_ = nullptr;

// Gives the object header of a box, the form in which selections and canvas lookups take it.
object *B(t_jbox *b) { return &b->b_ob; }

// --- Lock ---------------------------------------------------------------------------------------------

TEST_F(Modes, LockingRefreshesTheTitleAndThePatcherIsLockedOnlyWhenAllItsViewsAre) {
    object *p = patcher();
    object_method(p, S("setname"), S("synth"));
    // Two views of one patcher, needed to tell a view's own lock from the patcher's.
    patcherview *x = view(p), *y = view(p);
    std::vector<std::string> *heard = listen_to(&x->ob);
    EXPECT_EQ(title(x), "synth (unlocked)");
    // A baseline: the request count is compared for growth and not for an exact number.
    const long updates = x->commandupdate_requests;

    object_attr_setchar(&x->ob, S("locked"), 1);
    EXPECT_EQ(x->locked, 1);
    EXPECT_EQ(title(x), "synth");
    EXPECT_TRUE(has(*heard, "attr_modified title"));
    EXPECT_TRUE(has(*heard, "attr_modified bgcolor")) << "the background follows the mode";
    EXPECT_EQ(g_workspace_changes, 1);
    EXPECT_GT(x->commandupdate_requests, updates);
    EXPECT_EQ(jpatcher_get_locked(p), 0) << "another view is still unlocked";

    object_attr_setchar(&y->ob, S("locked"), 1);
    EXPECT_EQ(jpatcher_get_locked(p), 1);
    // y is still locked here, yet one unlocked view is enough to make the patcher unlocked again.
    object_attr_setchar(&x->ob, S("locked"), 0);
    EXPECT_EQ(title(x), "synth (unlocked)");
    EXPECT_EQ(jpatcher_get_locked(p), 0);
}

TEST_F(Modes, WhatKeepsAViewLockedWhenUnlockingIsAskedFor) {
    struct row {
        const char *name;
        // Sets the patcher's noedit attribute. It stops the unlock before anything is refreshed.
        bool noedit;
        long adjust;  // -1: no associated object
        long locked;
        // Whether the title, the background and the commands are updated. An object that keeps the
        // view locked does not prevent this: that row ends locked and is refreshed all the same.
        bool refreshed;
    };
    const row rows[] = {
        {"plain", false, -1, 0, true},
        {"may not be edited", true, -1, 1, false},
        {"kept by the object that made it", false, 1, 1, true},
        {"let go by the object that made it", false, 0, 0, true},
    };
    for (const row &r : rows) {
        object *p = patcher(true);
        keeper *k = nullptr;
        if (r.adjust >= 0) {
            k = static_cast<keeper *>(object_alloc(keeper_class()));
            k->adjust = r.adjust;
            others.push_back(&k->ob);
        }
        // Made before noedit and the association are set, so the starting lock comes from the
        // patcher alone and the conditions below bear on the unlock only.
        patcherview *x = view(p);
        ASSERT_EQ(x->locked, 1) << r.name;
        if (r.noedit) object_attr_setchar(p, S("noedit"), 1);
        if (k) object_method(p, S("setassoc"), &k->ob);
        std::vector<std::string> *heard = listen_to(&x->ob);
        // Taken after the setup steps, so requests made while the view was being built do not
        // count.
        const long updates = x->commandupdate_requests;
        g_workspace_changes = 0;
        object_attr_setchar(&x->ob, S("locked"), 0);
        EXPECT_EQ(x->locked, r.locked) << r.name;
        EXPECT_EQ(has(*heard, "attr_modified title"), r.refreshed) << r.name;
        EXPECT_EQ(has(*heard, "attr_modified bgcolor"), r.refreshed) << r.name;
        EXPECT_EQ(x->commandupdate_requests > updates, r.refreshed) << r.name;
        // Breaks the link first, so the patcher no longer refers to the keeper when teardown
        // begins.
        if (k) object_method(p, S("setassoc"), nullptr);
    }
}

// Each mode keeps whether its bar was open: a bar opened unlocked hides on
// locking and comes back on unlocking; one opened while locked shows for the
// find master, and only while there is one. Select All is the master's to
// offer.
TEST_F(Modes, LockingClosesTheFormatPaletteAndTheFindBarFollowsTheMode) {
    patcherview *x = view(patcher());
    // Both hooks ignore their frame argument, so any non-null address serves as the frame.
    int frame = 0;
    x->patcherframe = &frame;
    g_palette_closes = 0;
    g_find_modes.clear();
    // Captureless lambdas convert to plain function pointers. They cannot hold state, so the
    // counts go to globals.
    patcherframe_table().close_format_palette = [](void *) { ++g_palette_closes; };
    patcherframe_table().find_follow_mode = [](void *, object *master, bool visible, bool selectall) {
        g_find_modes.push_back({master, visible, selectall});
    };
    auto *master = static_cast<keeper *>(object_alloc(keeper_class()));
    others.push_back(&master->ob);
    x->findmaster = &master->ob;
    x->findvisible = 1;
    // The two flags are independent: findvisible is for the unlocked mode and findvisible_locked
    // for the locked one.
    x->findvisible_locked = 0;
    object_attr_setchar(&x->ob, S("locked"), 1);
    EXPECT_EQ(g_palette_closes, 1);
    object_attr_setchar(&x->ob, S("locked"), 0);
    EXPECT_EQ(g_palette_closes, 1) << "unlocking leaves the palette";
    // Changed while the view is unlocked, so it has no effect until the next lock, which then
    // shows the bar for the master.
    x->findvisible_locked = 1;
    object_attr_setchar(&x->ob, S("locked"), 1);
    // Dropped while locked. The following unlock still shows the bar, since the view is its own
    // master then; the lock after it finds nobody and hides the bar, though findvisible_locked is
    // still 1.
    x->findmaster = nullptr;
    object_attr_setchar(&x->ob, S("locked"), 0);
    object_attr_setchar(&x->ob, S("locked"), 1);
    using mode = std::tuple<object *, bool, bool>;
    // The five entries match the five lock changes above, in order.
    const std::vector<mode> expected{
        {&master->ob, false, true},  // shown only while unlocked: hidden
        {&x->ob, true, true},        // unlocked: the view itself, open again
        {&master->ob, true, true},   // opened while locked: the master's
        {&x->ob, true, true},
        {nullptr, false, true},      // no master: nothing to show
    };
    EXPECT_EQ(g_find_modes, expected);
}

// Outside the editor the lock stays as the view was made.
class RuntimeModes : public Modes {
protected:
    // The check comes before the base SetUp, so an ordinary run of the binary skips the test and
    // the child lets it through.
    void SetUp() override {
        if (!std::getenv(kRuntimeChild)) GTEST_SKIP() << "runs in a child started as the runtime application";
        Modes::SetUp();
    }
};

TEST_F(RuntimeModes, UnlockingChangesNothingButPresentationSwitches) {
    object *p = patcher(true);
    // Left out of the presentation, so its visibility shows at the end whether the mode really
    // switched.
    t_jbox *left_out = box(p, 40, 40);
    patcherview *x = view(p);
    std::vector<std::string> *heard = listen_to(&x->ob);
    const long updates = x->commandupdate_requests;
    object_attr_setchar(&x->ob, S("locked"), 0);
    EXPECT_EQ(x->locked, 1);
    // Only the attribute system's own note of the setter having run.
    EXPECT_EQ(*heard, std::vector<std::string>{"attr_modified locked"});
    EXPECT_EQ(x->commandupdate_requests, updates);
    object_attr_setchar(&x->ob, S("presentation"), 1);
    EXPECT_EQ(x->presentation, 1);
    EXPECT_FALSE(x->canvas->boxComponentFromBox(B(left_out))->isVisible());
}

// The target is fixed at process start, so the runtime behaviour needs a process of its own: this
// binary is run again through /proc/self/exe, filtered to one suite.
TEST(ModesAsTheRuntime, Run) {
    // The filter already excludes this test in the child. The guard stops a process from starting
    // further children if the variable is set without that filter.
    if (std::getenv(kRuntimeChild)) GTEST_SKIP();
    const auto r = qor::test::run_program("/proc/self/exe", {"--gtest_filter=RuntimeModes.*"},
                                          {std::string(kRuntimeChild) + "=1"}, 120);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The exit code is not enough, because a skipped test also exits with 0. The text proves that
    // one test ran and passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// --- Presentation -------------------------------------------------------------------------------------

TEST_F(Modes, PresentationHidesBoxesOutsideItFadesTheCordsAndHidesThePatchingTools) {
    object *p = patcher();
    object_method(p, S("setname"), S("synth"));
    t_jbox *shown = box(p, 40, 40, true), *left_out = box(p, 40, 140);
    // The cord joins a box inside the presentation to one outside it, and it must go although one
    // of its ends stays visible.
    t_jpatchline *l = jpatcher_doconnectobj(p, shown, 0, left_out, 0);
    ASSERT_NE(l, nullptr);
    patcherview *x = view(p);
    show(x);
    PatcherComponent &c = *x->canvas;
    juce::Component *cord = c.cordComponentFromCord(&l->ob);
    ASSERT_NE(cord, nullptr);
    ASSERT_TRUE(cord->isVisible());
    // Counted before the switch, so an extra child afterwards can only come from the mode change.
    const int cordLayerChildren = c.cordLayer->getNumChildComponents();

    object_attr_setchar(&x->ob, S("presentation"), 1);
    EXPECT_TRUE(c.boxComponentFromBox(B(shown))->isVisible());
    EXPECT_FALSE(c.boxComponentFromBox(B(left_out))->isVisible());
    // The cord itself is hidden at once; what fades is another component in the same layer. No
    // messages are dispatched between the setter and these checks.
    EXPECT_FALSE(cord->isVisible());
    EXPECT_GT(c.cordLayer->getNumChildComponents(), cordLayerChildren) << "the cord fades out (a fading copy)";
    EXPECT_FALSE(c.getPatchingToolsLayer()->isVisible());
    EXPECT_EQ(title(x), "synth (unlocked presentation)");

    object_attr_setchar(&x->ob, S("presentation"), 0);
    EXPECT_TRUE(c.boxComponentFromBox(B(left_out))->isVisible());
    EXPECT_TRUE(cord->isVisible());
    EXPECT_TRUE(c.getPatchingToolsLayer()->isVisible());
    EXPECT_EQ(title(x), "synth (unlocked)");
}

// --- Selection ----------------------------------------------------------------------------------------

TEST_F(Modes, TheSelectionReadsBackInOrderAndKeepsToThePresentation) {
    object *p = patcher();
    t_jbox *b1 = box(p, 20, 20, true), *b2 = box(p, 120, 20), *b3 = box(p, 220, 20, true);
    t_jpatchline *l = jpatcher_doconnectobj(p, b1, 0, b2, 0);
    ASSERT_NE(l, nullptr);
    patcherview *x = view(p);
    // An order unlike that of creation, so a view that returned its boxes in patcher order would
    // fail.
    select(x, "selectedboxes", {B(b3), B(b1), B(b2)});
    EXPECT_EQ(selection(x), (std::vector<object *>{B(b3), B(b1), B(b2)}));
    EXPECT_EQ(patcherview_isboxselected(&x->ob, B(b1)), 1);
    EXPECT_EQ(patcherview_isboxselected(&x->ob, nullptr), 0);
    // While the view maps parameters the canvas reports no selection.
    x->ismappingenabled = 1;
    // Starts at 5 to show that the refused call writes 0 into it and does not leave it alone.
    long n = 5;
    atom *av = nullptr;
    EXPECT_EQ(x->canvas->getSelectedBoxes(&n, &av), -1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(av, nullptr);
    x->ismappingenabled = 0;
    select(x, "selectedlines", {&l->ob});
    EXPECT_EQ(selection(x, "selectedlines"), std::vector<object *>{&l->ob});

    object_attr_setchar(&x->ob, S("presentation"), 1);
    // Switching mode drops b2, which is outside the presentation, and keeps the other two in their
    // order.
    EXPECT_EQ(selection(x), (std::vector<object *>{B(b3), B(b1)})) << "what the presentation does not show";
    EXPECT_TRUE(selection(x, "selectedlines").empty());
    // Setting the selection filters as well: of b2 and b1 only b1 is taken.
    select(x, "selectedboxes", {B(b2), B(b1)});
    EXPECT_EQ(selection(x), std::vector<object *>{B(b1)});
    EXPECT_EQ(patcherview_isboxselected(&x->ob, B(b2)), 0);
    select(x, "selectedlines", {&l->ob});
    atom a = O(&l->ob);
    // The second way to add a cord, next to setting the attribute; the presentation refuses both.
    patcherview_addlinestoselection(&x->ob, 1, &a);
    EXPECT_TRUE(selection(x, "selectedlines").empty());
    atom more[2] = {O(B(b2)), O(B(b3))};
    // Of the two boxes b2 is dropped and b3 goes after the b1 already there, so adding keeps what
    // was selected.
    patcherview_addboxestoselection(&x->ob, 2, more);
    EXPECT_EQ(selection(x), (std::vector<object *>{B(b1), B(b3)}));

    object_attr_setchar(&x->ob, S("presentation"), 0);
    select(x, "selectedlines", {&l->ob});
    EXPECT_EQ(selection(x, "selectedlines"), std::vector<object *>{&l->ob});
}

TEST_F(Modes, DeselectingAllTakesTheBoxesFromTheLastToTheFirstThenTheCords) {
    object *p = patcher();
    t_jbox *b1 = box(p, 20, 20), *b2 = box(p, 120, 20), *b3 = box(p, 220, 20);
    t_jpatchline *l = jpatcher_doconnectobj(p, b1, 0, b2, 0);
    patcherview *x = view(p);
    select(x, "selectedboxes", {B(b1), B(b2), B(b3)});
    select(x, "selectedlines", {&l->ob});
    std::vector<std::vector<object *>> seen;
    auto *w = static_cast<selection_watcher *>(object_alloc(watcher_class()));
    w->seen = &seen;
    // Attached after the selection is made, so the first entry in seen comes from the deselection.
    object_attach_byptr(w, &x->ob);
    others.push_back(&w->ob);

    patcherview_deselectall(&x->ob);
    // Three boxes give three notes: b3 goes first and leaves b1 and b2, then b1 alone, then
    // nothing. Clearing in one step would give a single empty entry.
    const std::vector<std::vector<object *>> want = {{B(b1), B(b2)}, {B(b1)}, {}};
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(selection(x, "selectedlines").empty());
    seen.clear();
    patcherview_deselectall(&x->ob);
    EXPECT_TRUE(seen.empty()) << "nothing to take";
}

// --- The marquee --------------------------------------------------------------------------------------

TEST(Marquee, ABoxCountsOnlyWhereItLiesInsideItsMarginBand) {
    struct row {
        const char *name;
        juce::Rectangle<float> bounds;
        // The bounds are already zoomed while the margin is not, so the band is margin times zoom:
        // 7 at zoom 2 takes 14 from each side.
        double margin, zoom;
        juce::Rectangle<int> marquee;
        bool under;
    };
    const juce::Rectangle<float> box(100, 100, 74, 36);  // a 60 by 22 box with a 7-unit band
    // With the band of 7 taken off, the box begins at 107. A marquee from 90 with width 15 ends at
    // 105 and misses; width 18 ends at 108 and overlaps by one. At zoom 2 the box begins at 114,
    // where a marquee of width 24 ends, and touching does not count. A box 10 wide loses 14 and
    // has nothing left to hit. Bounds from 100.4 to 110.6 widen to 100 to 111, so a marquee
    // starting at 110 overlaps.
    const row rows[] = {
        {"only the band", box, 7, 1, {90, 90, 15, 15}, false},
        {"one pixel into the box", box, 7, 1, {90, 90, 18, 18}, true},
        {"without a band", box, 0, 1, {90, 90, 15, 15}, true},
        {"the band doubles with the zoom", {100, 100, 148, 72}, 7, 2, {90, 90, 24, 24}, false},
        {"touching edges do not overlap", box, 0, 1, {174, 100, 10, 10}, false},
        {"a marquee without width", box, 0, 1, {120, 110, 0, 10}, false},
        {"a box smaller than its band", {100, 100, 10, 10}, 7, 1, {90, 90, 40, 40}, false},
        {"fractional bounds are widened to whole pixels", {100.4f, 100.4f, 10.2f, 10.2f}, 0, 1, {110, 110, 5, 5},
         true},
    };
    for (const row &r : rows)
        EXPECT_EQ(PatcherComponent::boxIntersectsMarquee(r.bounds, r.margin, r.zoom, r.marquee), r.under) << r.name;
}

TEST_F(Modes, ALockedViewSelectsNothingByMarquee) {
    object *p = patcher(true);
    box(p, 20, 20);
    patcherview *x = view(p);
    // The rectangle covers the whole canvas and so the box too; the lock is what keeps the
    // selection empty.
    x->canvas->selectWithin(true, true, {0, 0, 400, 300}, false);
    EXPECT_TRUE(selection(x).empty());
}

TEST_F(Modes, AShiftMarqueeTogglesAgainstTheSelectionAtItsStart) {
    object *p = patcher();
    t_jbox *b1 = box(p, 40, 40), *b2 = box(p, 140, 40);
    patcherview *x = view(p);
    show(x);
    select(x, "selectedboxes", {B(b1)});
    // Content and patcher coordinates differ by this offset. Adding it lets the marquee points be
    // written in the boxes' own coordinates.
    const juce::Point<int> origin = x->canvas->zoomController->getWorldOffset();
    // Entry 0 is taken after the press, entries 1 and 2 after the two drag steps.
    std::vector<std::vector<object *>> during;
    drag(x, {origin + juce::Point<int>(20, 20), origin + juce::Point<int>(220, 80), origin + juce::Point<int>(25, 25)},
         juce::ModifierKeys(juce::ModifierKeys::shiftModifier), [&](size_t) { during.push_back(selection(x)); });
    ASSERT_EQ(during.size(), 3u);
    EXPECT_EQ(during[1], std::vector<object *>{B(b2)}) << "over both: the selected one goes, the other comes";
    // The marquee has shrunk to 5 by 5 and touches neither box. Toggling against the previous step
    // would have left b2 selected, so this shows that the starting selection is what counts.
    EXPECT_EQ(during[2], std::vector<object *>{B(b1)}) << "over neither: as at the start";
    EXPECT_FALSE(x->canvas->marqueeActive) << "the release ends the marquee";

    // Without Shift the marquee's boxes are the selection.
    // (The press on the empty canvas empties the selection first: the order
    // is the marquee's.)
    drag(x, {origin + juce::Point<int>(20, 20), origin + juce::Point<int>(220, 80)}, juce::ModifierKeys());
    // Sorted by address on both sides, so the comparison is of sets and not of order.
    std::vector<object *> both = selection(x), want{B(b1), B(b2)};
    std::sort(both.begin(), both.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(both, want);
}

TEST_F(Modes, AnAltMarqueeTakesTheCordsItCrossesButNeverInPresentation) {
    object *p = patcher();
    t_jbox *a = box(p, 40, 40, true), *b = box(p, 40, 200, true);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    patcherview *x = view(p);
    show(x);
    const juce::Point<int> origin = x->canvas->zoomController->getWorldOffset();
    // A band across the cord, between the boxes.
    const std::vector<juce::Point<int>> band = {origin + juce::Point<int>(0, 110), origin + juce::Point<int>(300, 130)};
    struct row {
        const char *name;
        bool presentation;
        juce::ModifierKeys mods;
        bool cord;
    };
    const row rows[] = {
        {"plain", false, juce::ModifierKeys(), false},
        {"with Alt", false, juce::ModifierKeys(juce::ModifierKeys::altModifier), true},
        {"with Alt in presentation", true, juce::ModifierKeys(juce::ModifierKeys::altModifier), false},
    };
    for (const row &r : rows) {
        object_attr_setchar(&x->ob, S("presentation"), r.presentation ? 1 : 0);
        // Clears a cord taken by the previous row, which would otherwise still be selected in this
        // one.
        select(x, "selectedlines", {});
        drag(x, band, r.mods);
        EXPECT_EQ(selection(x, "selectedlines"), r.cord ? std::vector<object *>{&l->ob} : std::vector<object *>{})
            << r.name;
        // Guards the geometry: if the band touched a box, the rows would no longer test cords
        // alone.
        EXPECT_TRUE(selection(x).empty()) << r.name;
    }
}

// --- Snapshots ----------------------------------------------------------------------------------------

TEST_F(Modes, ASelectedOnlySnapshotShowsTheSelectionGrownByTenAndChangesNothing) {
    object *p = patcher();
    // The chosen box spans 50 to 110 across, and other begins at 105, so it reaches into the area
    // to be drawn. The far box lies well outside and must come through untouched.
    t_jbox *chosen = box(p, 50, 50), *other = box(p, 105, 60), *far = box(p, 300, 200);
    t_jpatchline *l = jpatcher_doconnectobj(p, chosen, 0, other, 0);
    ASSERT_NE(l, nullptr);
    patcherview *x = view(p);
    show(x);
    PatcherComponent &c = *x->canvas;
    select(x, "selectedboxes", {B(chosen)});
    juce::Component *cord = c.cordComponentFromCord(&l->ob);
    ASSERT_TRUE(cord && cord->isVisible());

    const juce::Image image = c.createPatcherSnapshot({}, true, true, "", 0);
    ASSERT_TRUE(image.isValid());
    // The area runs from 40 to 120 and from 40 to 82 in patcher coordinates, so image pixel (0, 0)
    // is patcher point (40, 40).
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 80, 42)) << "the box's 60 by 22 and 10 on each side";
    // Patcher point (42, 42), in the margin outside the boxes, gives the background for the
    // comparisons.
    const juce::Colour background = image.getPixelAt(2, 2);
    EXPECT_NE(image.getPixelAt(30, 20), background) << "the chosen box shows";
    // Pixel (72, 25) is patcher point (112, 65): past the chosen box, which ends at 110, and
    // inside the other one. Background there means the other box was left out.
    EXPECT_EQ(image.getPixelAt(72, 25), background) << "the other box overlapping the area does not";

    // Drawing a part of the patcher must leave the live components as they were, including those
    // the image omits.
    EXPECT_TRUE(c.boxComponentFromBox(B(other))->isVisible());
    EXPECT_TRUE(c.boxComponentFromBox(B(far))->isVisible());
    EXPECT_TRUE(cord->isVisible());
    EXPECT_EQ(selection(x), std::vector<object *>{B(chosen)});

    // A rectangle without width takes the whole content.
    const juce::Image whole = c.createPatcherSnapshot({10, 10, 0, 50}, false, true, "", 0);
    EXPECT_EQ(whole.getBounds(), c.contentComponent->getLocalBounds());
}

// --- Insertion ----------------------------------------------------------------------------------------

TEST_F(Modes, InsertedBoxesLandAtThePointAsOneUndoableEditAndAreOpenedForTyping) {
    object *p = patcher();
    // Makes the insertion round its point to whole units; the fractions below test how.
    object_attr_setchar(p, S("integercoordinates"), 1);
    patcherview *x = view(p);
    object *controller = jpatcher_get_controller(p);
    ASSERT_NE(controller, nullptr);
    atom cls = AS("newobj");
    // Halves go away from zero: 10.5 becomes 11 and -3.5 becomes -4. Rounding to even would give
    // 10 for the first, and rounding upwards would give -3 for the second.
    patcherview_insertobjectat(&x->ob, 1, &cls, t_pt{10.5, -3.5});
    object *made = jpatcher_get_firstobject(p);
    ASSERT_NE(made, nullptr);
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(made), &r);
    EXPECT_EQ(r.x, 11);
    EXPECT_EQ(r.y, -4);
    EXPECT_EQ(object_classname(made), S("newobj"));
    EXPECT_TRUE(selection(x).empty()) << "an object box is opened for typing, which starts with nothing selected";
    EXPECT_EQ(jpatchercontroller_canundo(controller), 1);
    // One undo has to empty the patcher, which shows that the insertion was recorded as a single
    // edit.
    jpatchercontroller_undo(controller);
    EXPECT_EQ(jpatcher_get_firstobject(p), nullptr);
}

// A palette icon or a key command naming a class that is not an interface
// class: an object box opened for typing with the words already typed, so
// that ending the edit makes that object.
TEST_F(Modes, AnyOtherClassIsInsertedAsAnObjectBoxOpenedWithItsWordsTyped) {
    // Inserting has to work in a locked view too, where boxes are not normally edited.
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        object *p = patcher();
        patcherview *x = view(p);
        patcherview_set_locked(&x->ob, locked ? 1 : 0);
        // A symbol and an integer, so the typed text also shows that the atoms are joined with a
        // space.
        atom words[2] = {AS("pm.plainclass"), qor::test::L(250)};
        patcherview_insertobjectat(&x->ob, 2, words, t_pt{30, 40});
        object *made = jpatcher_get_lastobject(p);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(object_classname(made), S("newobj"));
        auto *c = dynamic_cast<BoxComponent *>(x->canvas->boxComponentFromBox(made));
        ASSERT_NE(c, nullptr);
        // These are ASSERTs because the editor is dereferenced right after, and there is none
        // unless the box is being edited.
        ASSERT_TRUE(c->isEditingText());
        ASSERT_NE(c->getTextfieldComponent()->getEditor(), nullptr);
        EXPECT_EQ(c->getTextfieldComponent()->getEditor()->getText(), "pm.plainclass 250");
        x->canvas->endEditBox();
        // Gives work posted by the end of the edit a chance to run before the patcher is read.
        qor::test::gui_session::dispatch_for(20);
        char *text = nullptr;
        long size = 0;
        // Looked up again instead of reusing made, since ending the edit builds an object from the
        // text and may put another box in its place.
        object *box = jpatcher_get_lastobject(p);
        ASSERT_NE(box, nullptr);
        object_method(jbox_get_textfield(reinterpret_cast<t_jbox *>(box)), S("gettextptr"), &text, &size);
        EXPECT_STREQ(text ? text : "", "pm.plainclass 250") << "the box keeps the words once typing ends";
    }
}

TEST_F(Modes, AnInterfaceClassIsInsertedFromItsTextAndAMessageBoxIsSetToTheMessage) {
    object *p = patcher();
    patcherview *x = view(p);
    // message_class registered this name in the box namespace, so it counts as an interface class
    // and is built directly, without a typing step.
    atom cls = AS("message");
    patcherview_insertobjectat(&x->ob, 1, &cls, t_pt{30, 40});
    object *made = jpatcher_get_lastobject(p);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(jbox_get_qorclass(reinterpret_cast<t_jbox *>(made)), S("message"));
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(made), &r);
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(r.y, 40);

    // The key commands' and palettes' "insertobj" takes the box text and a point.
    using insertobj_fn = void (*)(object *, long, atom *, double, double);
    // Looked up by name and then called through its exact signature, because the coordinates are
    // doubles and must be passed as such.
    method insert = zgetfn(&x->ob, S("insertobj"));
    ASSERT_NE(insert, nullptr);
    qor::kernel::fn_cast<insertobj_fn>(insert)(&x->ob, 1, &cls, 200, 210);
    made = jpatcher_get_lastobject(p);
    jbox_get_patching_rect(reinterpret_cast<t_jbox *>(made), &r);
    EXPECT_EQ(juce::Point<double>(r.x, r.y), juce::Point<double>(200, 210));

    struct row {
        const char *text;
        const char *set;
    };
    // The message arrives as one symbol. A count of 3 for the first row shows that it was parsed
    // into separate atoms before reaching "set".
    const row rows[] = {{"hello world 3", "3:hello world 3"}, {"bang", "1:bang"}};
    for (const row &m : rows) {
        // Emptied for each row, so a call that never reaches the box cannot pass on the previous
        // row's text.
        g_message_set.clear();
        atom a = AS(m.text);
        patcherview_insertmessageat(&x->ob, 1, &a, t_pt{60, 80});
        EXPECT_EQ(g_message_set, m.set) << m.text;
    }
}

TEST_F(Modes, TheInsertionFlags) {
    object *p = patcher();
    patcherview *x = view(p);
    // The preference outlives this test, so its value is kept here and put back at the end. The
    // checks are EXPECTs, which do not leave the function early.
    const t_atom_long mechanics = preferences_getlong("patchingmechanics");
    struct row {
        const char *name;
        bool mechanics, presentation, shift;
        int mx;
        long flags;
    };
    // The rows depend on their order, because the view remembers the last mouse position: a
    // repeated mx adds 32, as with 5 in the second row and 9 in the last. Patching mechanics with
    // Shift adds 1024, except in presentation. Both can apply together.
    const row rows[] = {
        {"first", false, false, false, 5, 2137},
        {"the mouse has not moved", false, false, false, 5, 2137 + 32},
        {"moved", false, false, true, 6, 2137},
        {"patching mechanics with Shift", true, false, true, 7, 2137 + 1024},
        {"patching mechanics without Shift", true, false, false, 8, 2137},
        {"patching mechanics in presentation", true, true, true, 9, 2137},
        {"patching mechanics, Shift, not moved", true, false, true, 9, 2137 + 1024 + 32},
    };
    for (const row &r : rows) {
        preferences_setlong("patchingmechanics", r.mechanics ? 1 : 0);
        // Written straight to the field, so the flags are tested without the other effects of
        // switching mode.
        x->presentation = r.presentation ? 1 : 0;
        EXPECT_EQ(patcherview_insertion_flags(&x->ob, r.shift, r.mx, 40), r.flags) << r.name;
    }
    x->presentation = 0;
    preferences_setlong("patchingmechanics", mechanics);
}

// --- File types ---------------------------------------------------------------------------------------

TEST_F(Modes, TheFileTypesOfAView) {
    struct row {
        const char *name;
        const char *name_space;
        const char *copied_from;
        const char *ext;
        // The expected result of "getfiletypelist": 0 when a list is filled in, -1 when there is
        // none for this type.
        long list;
    };
    const row rows[] = {
        {"a type without suffix", "zzz.none", nullptr, ".qorpat", -1},
        {"a copy of a help file", "box", "synth.help", ".qorhelp", 0},
    };
    for (const row &r : rows) {
        object *p = patcher();
        object_attr_setsym(p, S("classnamespace"), S(r.name_space));
        // The name the patcher was copied from is enough to give the help suffix; no file is
        // opened here.
        if (r.copied_from) qor::patcher::as_patcher(p)->copyname = S(r.copied_from);
        patcherview *x = view(p);
        char ext[256] = {0};
        object_method(&x->ob, S("getdefext"), ext);
        EXPECT_STREQ(ext, r.ext) << r.name;
        t_filetypelist list{};
        // object_method returns a pointer-sized value, so the cast recovers the signed number and
        // -1 compares correctly.
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(&x->ob, S("getfiletypelist"), &list)), r.list) << r.name;
        // The count is checked only on success; otherwise the list is just the zeroes it started
        // with.
        if (r.list == 0) {
            EXPECT_EQ(list.count, 2) << r.name;
        }
        short count = 0;
        t_fourcc *types = nullptr;
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(&x->ob, S("gettypelist"), &count, &types)), 0);
        ASSERT_EQ(count, 1) << r.name;
        EXPECT_EQ(types[0], jpatcher_filetype(p)) << r.name;
        // The method allocates the array of types and the caller frees it.
        sysmem_freeptr(types);
        qor::patcher::as_patcher(p)->copyname = nullptr;
    }
}

// --- Showing boxes and owners -------------------------------------------------------------------------

TEST_F(Modes, ShowingBoxesScrollsTheViewToThem) {
    object *p = patcher();
    box(p, 20, 20);
    // Far beyond the 300 by 200 view, so it cannot be seen without scrolling.
    t_jbox *far = box(p, 1200, 900);
    patcherview *x = view(p, 300, 200);
    object_attr_setchar(&x->ob, S("enablehscroll"), 1);
    object_attr_setchar(&x->ob, S("enablevscroll"), 1);
    // Brings the canvas up to date with both scroll directions enabled before the visible area is
    // first read.
    x->canvas->doUpdateBounds(true, false);
    // Reads the attribute on every call, so the same lambda serves before and after scrolling.
    auto visible = [x] {
        double v[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(&x->ob, S("visiblecanvasrect"), 4, v);
        return juce::Rectangle<double>(v[0], v[1], v[2], v[3]);
    };
    const juce::Rectangle<double> box_rect(1200, 900, 60, 22);
    // Without this the last check could pass even if nothing had scrolled.
    ASSERT_FALSE(visible().contains(box_rect));
    atom a = O(B(far));
    // The count decides, not the pointer: a valid atom with a count of 0 returns null and moves
    // nothing.
    EXPECT_EQ(patcherview_showboxes(&x->ob, 0, &a, nullptr, true, false, false, false), nullptr);
    EXPECT_FALSE(visible().contains(box_rect)) << "no boxes, nothing shown";
    patcherview_showboxes(&x->ob, 1, &a, nullptr, true, false, false, false);
    EXPECT_TRUE(visible().contains(box_rect)) << visible().toString();
}

TEST_F(Modes, ThePatcherOwnerIsTheOwnerOfTheObjectThatMadeThePatcher) {
    object *p = patcher();
    patcherview *x = view(p);
    EXPECT_EQ(patcherview_getpatcherowner(&x->ob), nullptr) << "no associated object";
    auto *made_by = static_cast<keeper *>(object_alloc(keeper_class()));
    auto *owner = static_cast<keeper *>(object_alloc(keeper_class()));
    others.push_back(&made_by->ob);
    others.push_back(&owner->ob);
    object_method(p, S("setassoc"), &made_by->ob);
    // The lookup goes from the patcher to its associated object and on to that object's "owner"
    // attribute. With the first link in place and the second null, the result is null.
    EXPECT_EQ(patcherview_getpatcherowner(&x->ob), nullptr) << "an associated object without an owner";
    made_by->owner = &owner->ob;
    EXPECT_EQ(patcherview_getpatcherowner(&x->ob), &owner->ob);
    object_method(p, S("setassoc"), nullptr);

    // Kept apart from the association: this owner is found under a symbol in the patcher's own
    // storage, so it stays null until something is stored there.
    EXPECT_EQ(patcherview_getmixerpatcherowner(&x->ob), nullptr);
    object_obex_store(p, S("##mixerpatcherowner##"), &owner->ob);
    EXPECT_EQ(patcherview_getmixerpatcherowner(&x->ob), &owner->ob);
    object_obex_chuck(p, S("##mixerpatcherowner##"));  // the test frees it, not the patcher
}

}  // namespace
