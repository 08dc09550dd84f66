// How a patcher view and its canvas follow the model: the view's handling of
// the patcher's, boxes' and cords' notifications and of the console's, what
// it tells its own listeners, and the canvas's box and cord components made,
// stacked, shown, hidden, faded and deleted. With the test's own copy of the
// view and of the toolkit on an Xvfb of the test's own; runs as the editor.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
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
#include "message_recorder.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "patcher/editing/editor_services.h"
#include "qor/qor.h"
#include "test_support.h"

namespace {

using namespace qor::editor;

// A child of this program started with it runs as the runtime application.
constexpr const char *kRuntimeChild = "QOR_REACTIONS_RUNTIME_CHILD";
// Initialising this constant runs the lambda before main, so the variable is settled before a test
// or the shared session can read it. The parent sets the flag, overwriting what its environment
// held, and a child started with the variable above removes the flag it inherited from the parent.
const int kEditorTarget = [] {
    if (std::getenv(kRuntimeChild))
        unsetenv("QOR_TEST_TARGET_FLAGS");
    else
        setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }
atom AS(const char *s) { return qor::test::S(s); }
using qor::test::L;
using qor::test::O;

// Records the notifications of the objects it is attached to.
using listener = qor::test::note_listener;
qorclass *listener_class() { return qor::test::note_listener_class(); }

// A window holder whose "assoc" names the window's root view.
struct test_holder {
    // The header comes first so that a pointer to the holder is also a pointer to an object, which
    // is how the view keeps it and how the attribute calls reach it.
    object ob;
    object *assoc;
};
void *test_holder_new(symbol *, long, atom *);
int g_imbeds = 0;
void test_holder_imbed(test_holder *) { ++g_imbeds; }
qorclass *test_holder_class() {
    // The class is built on the first call and kept in a static, so later calls, including those
    // from the constructor when it allocates, get the same registered class. SetUpTestSuite makes
    // the first call, so that the name is known before a view is asked to create a holder by it.
    static qorclass *c = [] {
        qorclass *k = class_new("cr.holder", qor::kernel::as_method(test_holder_new), nullptr, sizeof(test_holder),
                                nullptr, ARG_ATOMS, 0);
        class_addmethod(k, qor::kernel::as_method(test_holder_imbed), "imbed", 0);
        class_addattr(k, attr_offset_new("assoc", S("object"), 0, nullptr, nullptr, offsetof(test_holder, assoc)));
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}
void *test_holder_new(symbol *, long, atom *) { return object_alloc(test_holder_class()); }

// The patcher's workspace hook, counted: the workspace itself is not there.
int g_workspace_changes = 0;
// SetUpTestSuite adds this to the patcher class as a method. The count is shared by the whole
// process, so it is zeroed before each test and again before each row that checks it.
void count_workspace_change(object *) { ++g_workspace_changes; }

// The notes without the patcher's "dirty", which the tests' edits change.
std::vector<std::string> without_dirty(const std::vector<std::string> &notes) {
    // Only the exact note for "dirty" is dropped. The rest keep their order and repetitions, so
    // callers can still compare whole sequences or ask which note came first.
    std::vector<std::string> kept;
    for (const std::string &n : notes)
        if (n != "attr_modified dirty") kept.push_back(n);
    return kept;
}

// A canvas listener that notes what it hears.
struct noting_listener final : PatcherComponentListener {
    std::vector<std::string> heard;
    void freeingLine(PatcherComponent *, juce::Component *) override { heard.push_back("freeingLine"); }
    // The component is null when the cord has none in this canvas. The two cases leave different
    // words, so a listener told of a foreign cord can be told apart from one that was not called.
    void lineWatchpointGotMessage(PatcherComponent *, juce::Component *c) override {
        heard.push_back(c ? "watchpoint" : "watchpoint without component");
    }
    void mouseUpOverBox(PatcherComponent *) override { heard.push_back("mouseUpOverBox"); }
};

// Records the areas it is asked to paint, lying under everything else.
struct paint_recorder final : juce::Component {
    juce::RectangleList<int> painted;
    int paints = 0;
    // The recorder covers the whole layer, so it must let clicks through to keep the canvas
    // behaving as it would without it.
    paint_recorder() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override {
        // The count tells whether anything was painted, the list tells where. The clip is relative
        // to the recorder itself, which sits at the layer's origin, so the areas can be set
        // against component bounds directly.
        ++paints;
        painted.add(g.getClipBounds());
    }
};

// What the workspace service installed by the fixture answers when the canvas asks whether a
// restore is under way. A test that raises it must lower it again, and TearDown does so as well.
bool g_restoring = false;

}  // namespace

// The copy of the canvas asks the pending layer for a box's background; no
// box here shows a view.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// Keeps what a test makes in lists, so that a test may end at any failed assertion and TearDown
// still frees everything in a fixed order. Views and listeners made through the helpers are
// therefore not freed by the tests themselves.
class CanvasReactions : public ::testing::Test {
protected:
    // Runs once for each suite, so also for the derived runtime suite. The session pointer is set
    // first because SetUp reads it, and the view class must be registered before the first view is
    // created by name.
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        listener_class();
        test_holder_class();
        // This patcher exists only to get at its class. The counting method is added to the class,
        // not to the object, so it still answers for every patcher made after the probe is freed.
        object *probe = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        class_addmethod(object_class(probe), qor::kernel::as_method(count_workspace_change),
                        "notifyqorworkspacechange", 0);
        object_free(probe);
        // The services are copied, one hook is replaced and the whole set is put back, so the
        // other hooks stay as they were.
        auto services = qor::patcher::editor_services_get();
        services.workspace_inside_restore = [] { return g_restoring; };
        qor::patcher::editor_services_set(services);
    }
    void SetUp() override {
        // Skipping here keeps the test body from running, but TearDown still runs, with its lists
        // empty.
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        g_workspace_changes = 0;
    }
    void TearDown() override {
        // The order matters. Animations stop first, left where they are, since they act on
        // components. Canvases leave the desktop while the views that own them still exist,
        // because the list holds plain pointers. Views then go before the patchers they show,
        // newest first, so a tab goes before the root view its holder names. The listeners go
        // last, so they can still record what the freeing announces, and their notes live until
        // the fixture itself is destroyed.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        for (juce::Component *c : onscreen) c->removeFromDesktop();
        for (auto it = views.rbegin(); it != views.rend(); ++it) object_free(*it);
        for (object *p : patchers) object_free(p);
        for (object *o : others) object_free(o);
        // The fade time is static and outlives the test, so a test that changed it would otherwise
        // alter the ones after it.
        PatcherComponent::s_boxfadetime = 200;
        g_restoring = false;
    }
    object *patcher(bool locked = false) {
        object *p = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p, locked ? 1 : 0);
        patchers.push_back(p);
        return p;
    }
    // A view of the patcher with the holder class given ("" for none), its canvas w by h.
    patcherview *view(object *p, const char *holder = "", int w = 400, int h = 300) {
        // The constructor takes two atoms, the patcher and the name of the holder class. The view
        // is listed for TearDown before its canvas is sized, and a view that could not be made
        // gives null and is not listed.
        auto *v = static_cast<object *>(
            object_new_typed(S("nobox"), S("patcherview"), 2, std::vector<atom>{O(p), AS(holder)}.data()));
        if (!v) return nullptr;
        views.push_back(v);
        auto *x = as_view(v);
        x->canvas->setBounds(0, 0, w, h);
        return x;
    }
    // Puts the canvas in a window of its own and waits until it has painted.
    void show(patcherview *x) {
        PatcherComponent *c = x->canvas;
        c->setTopLeftPosition(50, 50);
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
        // Listed before the wait, so TearDown takes the canvas off the desktop even if it never
        // shows. A failed assertion here returns only from this helper; the calling test goes on.
        onscreen.push_back(c);
        ASSERT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->isShowing(); }));
        qor::test::gui_session::dispatch_for(100);
    }
    t_jbox *box(object *p, const char *text, double x, double y) {
        // The size is fixed at 60 by 22, so a box asked for at 20, 20 gets the rectangle 20 20 60
        // 22. Tests that compare bounds rely on this. The box lives in the patcher and is not
        // listed for TearDown.
        return reinterpret_cast<t_jbox *>(newobject_sprintf(
            p, "@qorclass newobj @text \"%s\" @patching_rect %g %g 60 22", text, x, y));
    }
    // What the object's listeners hear from now on.
    std::vector<std::string> *listen_to(object *o) {
        auto *l = static_cast<listener *>(object_alloc(listener_class()));
        // Each list of notes is allocated on its own, so its address stays the same when a later
        // call makes the outer vector grow. Both the listener and the caller hold that address,
        // and it is good until the fixture is destroyed.
        notes.push_back(std::make_unique<std::vector<std::string>>());
        l->notes = notes.back().get();
        object_attach_byptr(l, o);
        others.push_back(&l->ob);
        return l->notes;
    }
    // Gives null when the canvas has no component for the box, which is how tests see that a freed
    // box has been dropped.
    static juce::Component *component_of(patcherview *x, t_jbox *b) { return x->canvas->boxComponentFromBox(&b->b_ob); }
    static std::vector<juce::Component *> children(juce::Component *layer) {
        // JUCE keeps children from back to front, so the last element is the one drawn on top. The
        // stacking tests compare against this order.
        return {layer->getChildren().begin(), layer->getChildren().end()};
    }

    static qor::test::gui_session *session_;
    std::vector<object *> views, patchers, others;
    std::vector<std::unique_ptr<std::vector<std::string>>> notes;
    std::vector<juce::Component *> onscreen;
};
qor::test::gui_session *CanvasReactions::session_ = nullptr;

// --- Routing ----------------------------------------------------------------------------------------

TEST_F(CanvasReactions, PatcherNotificationsReachTheViewOrTheWindowsRootView) {
    object *p = patcher();
    patcherview *root = view(p);
    patcherview *tab = view(p, "cr.holder");
    ASSERT_NE(tab->holder, nullptr);
    // The holder's "assoc" is what makes the first view the root for the second. Without it the
    // tab would have no other view to pass the colour changes to.
    object_attr_setobj(tab->holder, S("assoc"), &root->ob);
    std::vector<std::string> *heard_by_tab = listen_to(&tab->ob);
    std::vector<std::string> *heard_by_root = listen_to(&root->ob);
    struct row {
        const char *selector;
        std::vector<std::string> tab, root;
        int workspace_changes;
    };
    // The title and the dirty state belong to the tab and are told by the tab alone, while colours
    // are told by the root view. A change of "locked_bgcolor" is announced under the name
    // "bgcolor", so listeners need to know only one. Only the title reaches the workspace hook,
    // and the last four selectors tell nobody anything.
    const row rows[] = {
        {"title", {"attr_modified title"}, {}, 1},
        {"dirty", {"attr_modified dirty"}, {}, 0},
        {"bgcolor", {}, {"attr_modified bgcolor"}, 0},
        {"locked_bgcolor", {}, {"attr_modified bgcolor"}, 0},
        {"filepath", {}, {}, 0},
        {"rect", {}, {}, 0},
        {"showcaption", {}, {}, 0},
        {"nothing we know", {}, {}, 0},
    };
    for (const row &r : rows) {
        heard_by_tab->clear();
        heard_by_root->clear();
        g_workspace_changes = 0;
        atom a[2] = {AS(r.selector), O(p)};
        // The message goes to the tab only, so whatever the root's listener hears was passed on by
        // the tab and is not the root's own reaction.
        object_method_typed(&tab->ob, S("patchernotify"), 2, a, nullptr);
        EXPECT_EQ(*heard_by_tab, r.tab) << r.selector;
        EXPECT_EQ(*heard_by_root, r.root) << r.selector;
        EXPECT_EQ(g_workspace_changes, r.workspace_changes) << r.selector;
    }
}

// Outside the editor a patcher's "dirty" is not passed on; its title is.
class RuntimeReactions : public CanvasReactions {
protected:
    void SetUp() override {
        // In the parent the editor flag is set and the test would see the editor's behaviour, so
        // it is skipped there. The base SetUp has to be called by hand, since this override
        // replaces it.
        if (!std::getenv(kRuntimeChild)) GTEST_SKIP() << "runs in a child started as the runtime application";
        CanvasReactions::SetUp();
    }
};

TEST_F(RuntimeReactions, DirtyIsNotPassedOn) {
    object *p = patcher();
    patcherview *x = view(p);
    std::vector<std::string> *heard = listen_to(&x->ob);
    // The title comes second as a control: hearing it proves that the listener is attached and
    // working, so the silence about "dirty" means it was held back.
    for (const char *selector : {"dirty", "title"}) {
        atom a[2] = {AS(selector), O(p)};
        object_method_typed(&x->ob, S("patchernotify"), 2, a, nullptr);
    }
    EXPECT_EQ(*heard, std::vector<std::string>{"attr_modified title"});
}

TEST(CanvasReactionsAsTheRuntime, Run) {
    if (std::getenv(kRuntimeChild)) GTEST_SKIP();
    // Starts this same binary again with only the runtime suite selected and the variable that
    // makes the start-up code remove the editor flag. A separate process is needed because that
    // flag is settled once, before main.
    const auto r = qor::test::run_program("/proc/self/exe", {"--gtest_filter=RuntimeReactions.*"},
                                          {std::string(kRuntimeChild) + "=1"}, 120);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // A skipped test also leaves the exit code at 0. Looking for one passed test makes sure the
    // child really ran its test and did not skip it for want of a display.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST_F(CanvasReactions, MalformedBoxAndCordNotificationsChangeNothing) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 20, 20);
    patcherview *x = view(p);
    ASSERT_NE(component_of(x, b), nullptr);
    std::vector<std::string> *heard = listen_to(&x->ob);
    // In order: a selector without its object, a number where the selector belongs, a null object,
    // and no atoms at all. Each goes through both channels, and the component must survive every
    // one.
    const std::vector<std::vector<atom>> malformed = {
        {AS("free")},
        {L(1), O(&b->b_ob)},
        {AS("free"), O(nullptr)},
        {},
    };
    for (const char *channel : {"boxnotify", "linenotify"})
        for (const std::vector<atom> &args : malformed) {
            // The rows are const and the call takes a writable array, so each message gets its own
            // copy.
            std::vector<atom> copy = args;
            object_method_typed(&x->ob, S(channel), static_cast<long>(copy.size()), copy.data(), nullptr);
            EXPECT_NE(component_of(x, b), nullptr) << channel << " with " << args.size() << " atoms";
        }
    EXPECT_TRUE(without_dirty(*heard).empty());
    // The well-formed message does act.
    atom ok[2] = {AS("free"), O(&b->b_ob)};
    // The control for the rows above. Only the message is sent, and the model's box is not freed,
    // so it is the notification alone that makes the canvas drop the component.
    object_method_typed(&x->ob, S("boxnotify"), 2, ok, nullptr);
    EXPECT_EQ(component_of(x, b), nullptr);
    EXPECT_EQ(without_dirty(*heard), std::vector<std::string>{"boxnotify_freeobject"});
}

TEST_F(CanvasReactions, ConnectingAndDisconnectingACordReachTheViewsListeners) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 100);
    patcherview *x = view(p);
    std::vector<std::string> *heard = listen_to(&x->ob);
    // The listener was attached after the boxes were made, so the notes hold only what the cord
    // causes, and the comparison at the end can demand exactly two.
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(x->canvas->cordComponentFromCord(&l->ob), nullptr);
    object_free(l);
    EXPECT_EQ(x->canvas->cordComponentFromCord(&l->ob), nullptr);
    EXPECT_TRUE(x->canvas->cordComponents.empty());
    EXPECT_EQ(without_dirty(*heard), (std::vector<std::string>{"lineconnected", "linedisconnected"}));
}

TEST_F(CanvasReactions, TheConsoleStateSchedulesTheCommandUpdateWhenWhatItShowsChanges) {
    patcherview *x = view(patcher());
    struct row {
        std::vector<long> values;
        long updates;
    };
    const row rows[] = {
        {{-1, -1}, 2},   // an error each time
        {{-2, -2}, 2},   // a warning each time
        {{3, 3}, 1},     // plain messages: only the first changes the state
        {{0}, 0},        // cleared while nothing was set
        {{3, 0}, 2},     // a message, then cleared
        {{-1, 3, 3}, 1}, // a plain message after an error: still messages, no update
    };
    for (const row &r : rows) {
        // Each row starts from a console with nothing set, as the counts depend on it. For the
        // values 3 and 0, the message sets the state, one update, and the clearing resets it,
        // another, which makes two. A lone 0 finds nothing to clear and asks for none.
        x->console_hasmessages = x->console_error = x->console_warning = 0;
        const long before = x->commandupdate_requests;
        // The value travels in the pointer that carries a notification's data, widened to pointer
        // size first so that the negative ones keep their sign.
        for (long v : r.values)
            object_method(&x->ob, S("notify"), S("qorwindow"), S("qorwindow_updated"), nullptr,
                          reinterpret_cast<void *>(static_cast<intptr_t>(v)));
        EXPECT_EQ(x->commandupdate_requests - before, r.updates) << r.values.front() << " ...";
    }
    // These are what the last row, an error followed by two plain messages, leaves behind:
    // messages are set, and the error no longer is.
    EXPECT_EQ(x->console_hasmessages, 1);
    EXPECT_EQ(x->console_error, 0);
}

TEST_F(CanvasReactions, SelectionChangesAndTransactionsAskForACommandUpdate) {
    object *p = patcher();
    patcherview *x = view(p);
    long before = x->commandupdate_requests;
    object_notify(&x->ob, S("attr_modified"), object_attr_get(&x->ob, S("selectedboxes")));
    object_notify(&x->ob, S("attr_modified"), object_attr_get(&x->ob, S("selectedlines")));
    // The zoom factor is the control. It goes the same way as the two selection attributes but
    // asks for nothing, so three notifications give two requests.
    object_notify(&x->ob, S("attr_modified"), object_attr_get(&x->ob, S("zoomfactor")));
    EXPECT_EQ(x->commandupdate_requests - before, 2);
    // Without a frame of its own or its root's, a transaction changes nothing.
    before = x->commandupdate_requests;
    object_notify(p, S("endtransaction"), nullptr);
    EXPECT_EQ(x->commandupdate_requests, before);
    static int restarts = 0;
    // The counter is static because the hook is a plain function pointer and its lambda cannot
    // capture a local. It is zeroed because a static keeps its value if the test is repeated in
    // one process.
    restarts = 0;
    patcherframe_table().restart_toolbar_timers = [](void *) { ++restarts; };
    juce::Component frame;
    // An empty component is enough of a frame here, since the hook that would use it only counts.
    // It is a local while the view lives until TearDown, so the view's pointer to it has to be
    // cleared before the test ends.
    x->patcherframe = &frame;
    object_notify(p, S("begintransaction"), nullptr);
    object_notify(p, S("endtransaction"), nullptr);
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(x->commandupdate_requests - before, 1) << "the end of the transaction";
    // The road an edit takes: the patcher tells each view, or the one the
    // controller is bound to, through the view itself. A box nudged with an
    // arrow key changes no selection, so only this brings the toolbar's Undo
    // up to date.
    for (object *to : {static_cast<object *>(nullptr), &x->ob}) {
        restarts = 0;
        before = x->commandupdate_requests;
        jpatcher_notifybegintransaction(p, to);
        jpatcher_notifyendtransaction(p, to);
        EXPECT_EQ(restarts, 2) << (to ? "to the view" : "to every view");
        EXPECT_EQ(x->commandupdate_requests - before, 1) << (to ? "to the view" : "to every view");
    }
    if (object *controller = jpatcher_get_controller(p)) {
        t_jbox *b = box(p, "+ 1", 20, 20);
        atom moved = O(&b->b_ob);
        t_rect r = b->b_patching_rect;
        r.x += 1;
        // Taken after the box is made, because making a box asks for an update too. The check
        // afterwards is for at least one, since moving the box inside the transaction may add
        // requests of its own.
        before = x->commandupdate_requests;
        jpatchercontroller_begintransaction(controller, "nudge");
        jpatchercontroller_setboxrect(controller, 0, &moved, S("patching_rect"), &r);
        jpatchercontroller_endtransaction(controller);
        ASSERT_TRUE(jpatchercontroller_canundo(controller));
        EXPECT_GE(x->commandupdate_requests - before, 1) << "an undoable edit outside any selection change";
    }
    x->patcherframe = nullptr;
    patcherframe_table().restart_toolbar_timers = nullptr;
}

TEST_F(CanvasReactions, AnAnimatedPatcherUpdatesItsBoundsOnlyWhenTheAnimationEnds) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 20, 20);
    patcherview *x = view(p, "", 300, 200);
    // Whatever making the view queued is done first, so the width read next is a settled one and
    // not about to change by itself.
    sched_dequeue();
    const int width = x->canvas->contentComponent->getWidth();
    atom begin[2] = {AS("jpatcheranimator_begin"), O(p)};
    object_method_typed(&x->ob, S("patchernotify"), 2, begin, nullptr);
    // Far outside the 300 wide canvas, so the content has to grow past 2000 once the bounds are
    // worked out. While the animation runs, emptying the queue must leave the width alone and the
    // pending flag set. The end message lets the next pass do the work and clear the flag.
    t_rect far{2000, 20, 60, 22};
    jbox_set_patching_rect(b, &far);
    sched_dequeue();
    EXPECT_EQ(x->canvas->contentComponent->getWidth(), width) << "deferred while animating";
    EXPECT_TRUE(x->canvas->boundsUpdatePending);
    atom end[2] = {AS("jpatcheranimator_end"), O(p)};
    object_method_typed(&x->ob, S("patchernotify"), 2, end, nullptr);
    sched_dequeue();
    EXPECT_GT(x->canvas->contentComponent->getWidth(), 2000);
    EXPECT_FALSE(x->canvas->boundsUpdatePending);
}

// The view's attributes that copy the patcher's follow it; the background
// lock decides whether background boxes take clicks; "imbed" reaches the holder.
TEST_F(CanvasReactions, PatcherNotificationsUpdateTheViewsCopiesAndTheCanvas) {
    object *p = patcher();
    patcherview *x = view(p, "cr.holder");
    PatcherComponent &c = *x->canvas;
    // Looks at the queue element itself, so a row can tell that an update was asked for without
    // letting it run.
    auto bounds_queued = [&c] { return reinterpret_cast<qor::kernel::t_qelem *>(c.boundsQelem)->queued != 0; };
    auto send = [x, p](const char *selector) {
        atom a[2] = {AS(selector), O(p)};
        object_method_typed(&x->ob, S("patchernotify"), 2, a, nullptr);
    };
    struct row {
        const char *selector;
        std::function<void()> change;
        std::function<bool()> holds;
    };
    // Counted from zero because the last row demands exactly one "imbed" at the holder, neither
    // none nor two.
    g_imbeds = 0;
    const row rows[] = {
        {"toolbarvisible", [p] { object_attr_setlong(p, S("toolbarvisible"), 1); }, [x] { return x->toolbarvisible == 1; }},
        {"enablehscroll", [p] { object_attr_setlong(p, S("enablehscroll"), 0); },
         [x, bounds_queued] { return x->enablehscroll == 0 && bounds_queued(); }},
        {"enablevscroll", [p] { object_attr_setlong(p, S("enablevscroll"), 0); },
         [x, bounds_queued] { return x->enablevscroll == 0 && bounds_queued(); }},
        {"bglocked", [p] { object_attr_setlong(p, S("bglocked"), 1); },
         [&c] {
             // Both start as true, the opposite of what is wanted, so the check passes only on
             // what the layer reports.
             bool self = true, children = true;
             c.backgroundLayer->getInterceptsMouseClicks(self, children);
             return !self && !children;
         }},
        {"imbed", [] {}, [] { return g_imbeds == 1; }},
    };
    for (const row &r : rows) {
        // Empties the queue before each change. Otherwise an update left by the previous row would
        // still be queued, and the scroll bar rows would pass without having asked for one.
        sched_dequeue();
        r.change();
        // "imbed" has no attribute behind it, so its row changes nothing and this message is all
        // that the view gets.
        send(r.selector);
        EXPECT_TRUE(r.holds()) << r.selector;
    }
}

// --- Box components ---------------------------------------------------------------------------------

TEST_F(CanvasReactions, BoxAttributeChangesReachTheBoxsComponent) {
    // "locked" goes to the patcher before the view is made, while "presentation" is set on the
    // finished view. "holds" gets the canvas as well, because the background row has to know which
    // layer the component ended up in.
    struct row {
        const char *what;
        bool locked, presentation;
        std::function<void(t_jbox *)> change;
        std::function<bool(juce::Component *, PatcherComponent &)> holds;
    };
    auto intercepts = [](juce::Component *c) {
        bool self = false, children = false;
        c->getInterceptsMouseClicks(self, children);
        return self && children;
    };
    const row rows[] = {
        {"opaque", false, false, [](t_jbox *b) { object_attr_setlong(&b->b_ob, S("opaque"), 1); },
         [](juce::Component *c, PatcherComponent &) { return c->isOpaque(); }},
        {"image buffer", false, false, [](t_jbox *b) { object_attr_setlong(&b->b_ob, S("useimagebuffer"), 1); },
         [](juce::Component *c, PatcherComponent &) { return c->getCachedComponentImage() != nullptr; }},
        {"clicks taken when locked", true, false, [](t_jbox *) {},
         [intercepts](juce::Component *c, PatcherComponent &) { return intercepts(c); }},
        {"clicks ignored when locked", true, false, [](t_jbox *b) { object_attr_setlong(&b->b_ob, S("ignoreclick"), 1); },
         [intercepts](juce::Component *c, PatcherComponent &) { return !intercepts(c); }},
        {"hidden, locked", true, false, [](t_jbox *b) { object_attr_setlong(&b->b_ob, S("hidden"), 1); },
         [](juce::Component *c, PatcherComponent &) { return !c->isVisible(); }},
        {"hidden, unlocked", false, false, [](t_jbox *b) { object_attr_setlong(&b->b_ob, S("hidden"), 1); },
         [](juce::Component *c, PatcherComponent &) { return c->isVisible(); }},
        {"not in the presentation", false, true, [](t_jbox *) {},
         [](juce::Component *c, PatcherComponent &) { return !c->isVisible(); }},
        {"added to the presentation", false, true, [](t_jbox *b) { object_attr_setlong(&b->b_ob, S("presentation"), 1); },
         [](juce::Component *c, PatcherComponent &) { return c->isVisible(); }},
        {"background", false, false, [](t_jbox *b) { object_attr_setlong(&b->b_ob, S("background"), 1); },
         [](juce::Component *c, PatcherComponent &canvas) {
             return c->getParentComponent() == canvas.backgroundLayer.get();
         }},
        {"scripting name for automation", false, false,
         [](t_jbox *b) {
             // The preference belongs to the whole program, so it is on only while the name
             // changes. The component takes its title at that moment and must still have it when
             // the row is checked, with the preference off again.
             preferences_setlong("uiautomationtesting", 1);
             object_attr_setsym(&b->b_ob, S("varname"), S("named"));
             preferences_setlong("uiautomationtesting", 0);
         },
         [](juce::Component *c, PatcherComponent &) { return c->getTitle() == "named"; }},
    };
    for (const row &r : rows) {
        object *p = patcher(r.locked);
        t_jbox *b = box(p, "+ 1", 20, 20);
        patcherview *x = view(p);
        if (r.presentation) {
            // Writing the field tells nobody, so the message after it is what makes the canvas
            // decide again whether this box is visible. The row without a change shows the result:
            // a box outside the presentation is hidden.
            x->presentation = 1;
            atom a[2] = {AS("presentation"), O(&b->b_ob)};
            object_method_typed(&x->ob, S("boxnotify"), 2, a, nullptr);
        }
        r.change(b);
        // Looked up after the change, so the component examined is the one the canvas has for the
        // box now.
        juce::Component *c = component_of(x, b);
        ASSERT_NE(c, nullptr) << r.what;
        EXPECT_TRUE(r.holds(c, *x->canvas)) << r.what;
    }
}

TEST_F(CanvasReactions, AMovedBoxIsToldItMovedInEachView) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 20, 20);
    patcherview *x = view(p);
    object_register(S("box"), symbol_unique(), b);  // an object box is not registered by itself
    std::vector<std::string> *heard = listen_to(&b->b_ob);
    // With the margin of 7 on each side the component should be at 93, 53 and measure 94 by 44,
    // and the canvas's world offset is then added to its position.
    t_rect r{100, 60, 80, 30};
    jbox_set_patching_rect(b, &r);
    EXPECT_EQ(std::count(heard->begin(), heard->end(), "moved_or_resized"), 1);
    // The component reaches the box's margin beyond the rectangle.
    EXPECT_EQ(component_of(x, b)->getBounds(),
              juce::Rectangle<int>(100, 60, 80, 30).expanded(7) + x->canvas->zoomController->getWorldOffset());
    // Sent by hand, with the model left as it is. The box must hear once more that it moved, which
    // brings the count from one to two.
    atom a[2] = {AS("presentation_rect"), O(&b->b_ob)};
    object_method_typed(&x->ob, S("boxnotify"), 2, a, nullptr);
    EXPECT_EQ(std::count(heard->begin(), heard->end(), "moved_or_resized"), 2);
}

TEST_F(CanvasReactions, AScriptedBoxAppearsWithoutRepaintingTheWholeWindow) {
    object *p = patcher();
    box(p, "+ 1", 20, 20);
    patcherview *x = view(p);
    auto recorder = std::make_unique<paint_recorder>();
    // Index 0 puts the recorder behind the layer's other children. JUCE does not take ownership of
    // it here, so it is taken out of the layer at the end, before the pointer lets go of it.
    x->canvas->backgroundLayer->addAndMakeVisible(recorder.get(), 0);
    recorder->setBounds(x->canvas->backgroundLayer->getLocalBounds());
    show(x);
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return recorder->paints > 0; }));
    qor::test::gui_session::dispatch_for(100);
    // What the program had queued before (a colour refresh, say) is done
    // first. The window may still be repainted whole now and then by the
    // display (a late exposure, a focus change): a box that repaints the
    // window does so every time, so of three boxes one must paint alone.
    sched_dequeue();
    std::vector<std::string> *heard = listen_to(&x->ob);
    std::string beyond;
    bool alone = false;
    for (int attempt = 0; attempt < 3 && !alone; ++attempt) {
        // Waits for a spell in which nothing is painted, trying at most 20 times, so that what is
        // recorded next comes from the new box and not from earlier work still reaching the
        // display.
        for (int quiet = 0; quiet < 20; ++quiet) {
            recorder->paints = 0;
            qor::test::gui_session::dispatch_for(300);
            if (recorder->paints == 0) break;
        }
        recorder->painted.clear();
        heard->clear();
        const long updates = x->commandupdate_requests;
        // The boxes go to 100, 180 and 260. Each component is 74 wide with its margins, less than
        // the step of 80, so an attempt never overlaps the box of the one before, and the last
        // still fits the 400 wide canvas.
        const int left = 100 + 80 * attempt;
        t_jbox *b = box(p, "* 2", left, 150);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::count(heard->begin(), heard->end(), "boxnotify_newobject"), 1);
        EXPECT_GT(x->commandupdate_requests, updates);
        juce::Component *c = component_of(x, b);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isVisible());
        EXPECT_EQ(c->getParentComponent(), x->canvas->foregroundLayer.get());
        EXPECT_EQ(c->getBounds(),
                  juce::Rectangle<int>(left, 150, 60, 22).expanded(7) + x->canvas->zoomController->getWorldOffset());
        sched_dequeue();
        ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return recorder->paints > 0; }));
        qor::test::gui_session::dispatch_for(100);
        // Allows 8 more on each side of the component. Leaving the world offset aside, the first
        // one is at 93, 143 and measures 74 by 36, so painting may cover 85, 135 with a size of 90
        // by 52.
        const juce::Rectangle<int> near = c->getBounds().expanded(8);
        // One area outside the allowance spoils the attempt, and it is written down for the
        // failure message. The wait above saw at least one paint, so an attempt does not pass
        // merely because the list is empty.
        alone = true;
        for (const juce::Rectangle<int> &r : recorder->painted)
            if (!near.contains(r)) {
                alone = false;
                beyond += r.toString().toStdString() + " beyond " + c->getBounds().toString().toStdString() + "; ";
            }
    }
    EXPECT_TRUE(alone) << beyond;
    x->canvas->backgroundLayer->removeChildComponent(recorder.get());
}

TEST_F(CanvasReactions, AForegroundBoxGoesBehindTheNextForegroundBoxSkippingBackgroundOnes) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 10, 10), *bg = box(p, "+ 2", 10, 50), *c = box(p, "+ 3", 10, 90);
    object_attr_setlong(&bg->b_ob, S("background"), 1);
    // The order is set explicitly and then asserted, so that a wrong stack later on points to the
    // canvas and not to an unexpected order in the model.
    jbox_orderafter(bg, a);
    jbox_orderafter(c, bg);
    ASSERT_EQ(jbox_get_nextobject(a), &bg->b_ob) << "the model's order: a, the background box, c";
    ASSERT_EQ(jbox_get_nextobject(bg), &c->b_ob);
    patcherview *x = view(p);
    juce::Component *fg = x->canvas->foregroundLayer.get();
    EXPECT_EQ(children(fg), (std::vector<juce::Component *>{component_of(x, a), component_of(x, c)}));
    EXPECT_EQ(children(x->canvas->backgroundLayer.get()), std::vector<juce::Component *>{component_of(x, bg)});
    // Out of place, a's component finds its place again behind c.
    component_of(x, a)->toFront(false);
    atom zorder[2] = {AS("zorder"), O(&a->b_ob)};
    object_method_typed(&x->ob, S("boxnotify"), 2, zorder, nullptr);
    EXPECT_EQ(children(fg), (std::vector<juce::Component *>{component_of(x, a), component_of(x, c)}));
    // Brought to the front in the model, it comes to the front of its layer.
    jbox_bringtofront(a);
    EXPECT_EQ(children(fg), (std::vector<juce::Component *>{component_of(x, c), component_of(x, a)}));
}

TEST_F(CanvasReactions, ABackgroundBoxBeforeAForegroundBoxComesToTheFrontOfItsLayer) {
    object *p = patcher();
    t_jbox *first = box(p, "+ 1", 10, 10), *fg = box(p, "+ 2", 10, 50), *last = box(p, "+ 3", 10, 90);
    for (t_jbox *b : {first, last}) object_attr_setlong(&b->b_ob, S("background"), 1);
    jbox_orderafter(fg, first);
    jbox_orderafter(last, fg);
    ASSERT_EQ(jbox_get_nextobject(first), &fg->b_ob) << "the model's order: background, foreground, background";
    ASSERT_EQ(jbox_get_nextobject(fg), &last->b_ob);
    patcherview *x = view(p);
    juce::Component *layer = x->canvas->backgroundLayer.get();
    // The search for a background box ends at the next box if that one is in the foreground. So
    // first is put at the front of its layer, above last, although last comes later in the model.
    atom zorder[2] = {AS("zorder"), O(&first->b_ob)};
    object_method_typed(&x->ob, S("boxnotify"), 2, zorder, nullptr);
    EXPECT_EQ(children(layer), (std::vector<juce::Component *>{component_of(x, last), component_of(x, first)}))
        << "it does not look past the foreground box";
}

TEST_F(CanvasReactions, AHiddenCordShowsUnlockedAndNeverInPresentation) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 100);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    patcherview *x = view(p);
    juce::Component *c = x->canvas->cordComponentFromCord(&l->ob);
    ASSERT_NE(c, nullptr);
    struct row {
        bool locked, presentation, hidden, visible;
    };
    // A cord is visible when the view is not in presentation and is either unlocked or showing a
    // cord that is not hidden. Presentation wins over the rest: a cord that is not hidden
    // disappears there, locked or not.
    const row rows[] = {
        {false, false, false, true}, {false, false, true, true},  {true, false, false, true},
        {true, false, true, false},  {false, true, false, false}, {true, true, false, false},
    };
    for (const row &r : rows) {
        // The view's fields are written directly, which the canvas does not notice. The "hidden"
        // message below makes it decide again, also in rows where the cord's own attribute keeps
        // its value, as in the first.
        x->locked = r.locked;
        x->presentation = r.presentation;
        jpatchline_set_hidden(l, r.hidden ? 1 : 0);
        atom hidden[2] = {AS("hidden"), O(&l->ob)};
        object_method_typed(&x->ob, S("linenotify"), 2, hidden, nullptr);
        EXPECT_EQ(c->isVisible(), r.visible) << "locked " << r.locked << ", presentation " << r.presentation
                                             << ", hidden " << r.hidden;
    }
}

TEST_F(CanvasReactions, CanvasListenersHearOfFreedCordsAndWatchpointMessages) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 100);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    // A cord of another patcher has no component in this canvas. The message about it must still
    // reach the listeners, with a null component.
    object *elsewhere = patcher();
    t_jbox *c = box(elsewhere, "+ 1", 20, 20), *d = box(elsewhere, "+ 2", 20, 100);
    t_jpatchline *other = jpatcher_doconnectobj(elsewhere, c, 0, d, 0);
    ASSERT_TRUE(l && other);
    patcherview *x = view(p);
    noting_listener first, second;
    x->canvas->addListener(&first);
    x->canvas->addListener(&second);
    for (t_jpatchline *cord : {l, other}) {
        atom w[2] = {AS("watchpoint_gotmessage"), O(&cord->ob)};
        object_method_typed(&x->ob, S("linenotify"), 2, w, nullptr);
    }
    object_free(l);
    const std::vector<std::string> want{"watchpoint", "watchpoint without component", "freeingLine"};
    EXPECT_EQ(first.heard, want);
    EXPECT_EQ(second.heard, want);
    // The listeners are locals and the canvas lives until TearDown, so they must be taken off
    // before they go out of scope.
    x->canvas->removeListener(&first);
    x->canvas->removeListener(&second);
}

TEST_F(CanvasReactions, ACordFollowsTheBoxItConnects) {
    object *p = patcher();
    t_jbox *a = box(p, "+ 1", 20, 20), *b = box(p, "+ 2", 20, 100);
    t_jpatchline *l = jpatcher_doconnectobj(p, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    patcherview *x = view(p);
    juce::Component *c = x->canvas->cordComponentFromCord(&l->ob);
    ASSERT_NE(c, nullptr);
    const juce::Rectangle<int> before = c->getBounds();
    // The box goes down by 200, from 100 to 300. Asking the cord's lower edge for more than 150
    // proves that it followed without tying the test to the exact shape of the cord.
    t_rect moved{20, 300, 60, 22};
    jbox_set_patching_rect(b, &moved);
    EXPECT_GT(c->getBottom(), before.getBottom() + 150) << before.toString() << " then " << c->getBounds().toString();
}

TEST_F(CanvasReactions, AFreedAnnotatingObjectIsForgotten) {
    patcherview *x = view(patcher());
    auto *annotating = static_cast<object *>(object_alloc(listener_class()));
    // Registered under a name of its own and then attached to, so that the view is told when the
    // object is freed. It is not listed for TearDown, because the test frees it.
    object_register(S("nobox"), symbol_unique(), annotating);
    object_obex_store(x, S("##annotating##"), annotating);
    object_attach_byptr(x, annotating);
    object *found = nullptr;
    // Finding the object first gives meaning to the null at the end, which would otherwise also
    // result if it had never been stored.
    ASSERT_EQ(object_obex_lookup(x, S("##annotating##"), &found), 0);
    object_free(annotating);
    // Cleared before the second lookup, since a lookup that fails may leave its result untouched
    // and the old pointer would look like a find.
    found = nullptr;
    object_obex_lookup(x, S("##annotating##"), &found);
    EXPECT_EQ(found, nullptr);
}

TEST_F(CanvasReactions, FreeingABoxUnderAPressReleasesThePressFirst) {
    object *p = patcher();
    t_jbox *b = box(p, "+ 1", 20, 20);
    patcherview *x = view(p);
    noting_listener canvasListener;
    x->canvas->addListener(&canvasListener);
    std::vector<std::string> *heard = listen_to(&x->ob);
    juce::Component *c = component_of(x, b);
    PatcherComponent &canvas = *x->canvas;
    // The press is written straight into the canvas's state, with the index of the main mouse
    // source, so no real mouse event is needed. Freeing the box must then end the drag once, tell
    // the canvas's listeners, and clear all three fields, with -1 standing for no source.
    canvas.mouseIsDown = true;
    canvas.pressedComponent = c;
    canvas.mouseSourceIndex = juce::Desktop::getInstance().getMainMouseSource().getIndex();
    object_free(&b->b_ob);
    ASSERT_FALSE(heard->empty());
    EXPECT_EQ(without_dirty(*heard).front(), "enddrag") << "released before the view tells of the freed box";
    EXPECT_EQ(std::count(heard->begin(), heard->end(), "enddrag"), 1);
    EXPECT_EQ(canvasListener.heard, std::vector<std::string>{"mouseUpOverBox"});
    EXPECT_FALSE(canvas.mouseIsDown);
    EXPECT_EQ(canvas.mouseSourceIndex, -1);
    EXPECT_EQ(canvas.pressedComponent.get(), nullptr);
    // Without a press, a freed box releases nothing.
    t_jbox *other = box(p, "+ 2", 20, 80);
    heard->clear();
    object_free(&other->b_ob);
    EXPECT_EQ(std::count(heard->begin(), heard->end(), "enddrag"), 0);
    EXPECT_EQ(canvasListener.heard.size(), 1u);
    x->canvas->removeListener(&canvasListener);
}

// A box too large for a picture (the fade takes one of all of it: a box a
// million units a side asked for terabytes) is hidden at once.
TEST_F(CanvasReactions, FreedBoxesFadeOnlyWhenPaintedWithAFadeTimeOutsideARestoreAndPicturable) {
    struct row {
        int fadetime;
        bool painted, restoring, fades;
        double side = 0;  // the box's own size when 0
    };
    // The first row meets every condition, and the next three each break one: no fade time, never
    // painted, inside a restore. The last two differ only in size: 400 a side is 160,000 units of
    // area and still fades, while a million a side is a million million and does not.
    const row rows[] = {
        {200, true, false, true},
        {0, true, false, false},
        {200, false, false, false},
        {200, true, true, false},
        {200, true, false, true, 400},
        {200, true, false, false, 1e6},
    };
    for (const row &r : rows) {
        object *p = patcher();
        patcherview *x = view(p);
        show(x);
        // Made on screen: painted once the window comes round to it.
        t_jbox *b = box(p, "+ 1", 20, 20);
        if (r.side > 0) jbox_setrect(b, gensym("patching_rect"), 20, 20, r.side, r.side);
        auto *c = dynamic_cast<BoxComponent *>(component_of(x, b));
        ASSERT_NE(c, nullptr);
        // For an unpainted row no events are dispatched between making the box and freeing it, so
        // it has had no chance to paint. The assertion after this confirms that either state was
        // really reached.
        if (r.painted) {
            ASSERT_TRUE(qor::test::gui_session::dispatch_until([c] { return c->hasBeenPainted(); }));
        }
        ASSERT_EQ(c->hasBeenPainted(), r.painted);
        auto &animator = juce::Desktop::getInstance().getAnimator();
        // Stops anything already moving, so that an animation found after the box is freed can
        // only come from freeing it.
        animator.cancelAllAnimations(false);
        PatcherComponent::s_boxfadetime = r.fadetime;
        g_restoring = r.restoring;
        object_free(&b->b_ob);
        // The box loses its component at once in every row. Whether a fade then runs is a separate
        // question, which the animator answers.
        EXPECT_EQ(component_of(x, b), nullptr);
        EXPECT_EQ(animator.isAnimating(), r.fades)
            << "fade time " << r.fadetime << ", painted " << r.painted << ", restoring " << r.restoring << ", side "
            << r.side;
        animator.cancelAllAnimations(false);
        g_restoring = false;
    }
}

TEST_F(CanvasReactions, ABoxHiddenWhileLockedIsNotShowingInALockedView) {
    struct row {
        bool locked, hidden;
        long showing;
    };
    const row rows[] = {{true, true, 0}, {true, false, 1}, {false, true, 1}, {false, false, 1}};
    for (const row &r : rows) {
        object *p = patcher(r.locked);
        t_jbox *b = box(p, "+ 1", 20, 20);
        // Set before the view exists, so the view has to take the hidden state into account when
        // it first builds its components, not as a later change.
        object_attr_setlong(&b->b_ob, S("hidden"), r.hidden ? 1 : 0);
        patcherview *x = view(p);
        // The view is really on screen, so a box that does not show can only be blamed on its own
        // state. That happens in just one of the four combinations, hidden in a locked view.
        show(x);
        EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(&x->ob, S("isboxshowing"), &b->b_ob)), r.showing)
            << "locked " << r.locked << ", hidden " << r.hidden;
    }
}

}  // namespace
