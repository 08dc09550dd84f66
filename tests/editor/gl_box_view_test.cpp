// A box that draws through a GL box, in a patcher view of the test's own copy
// on an Xvfb of the test's own: the GL box's native window goes into the
// view's window at the box's place, follows the box and the view's
// visibility, and a real click on it reaches the box's component.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "atom_builders.h"
#include "desktop/embedding/gl_box.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "patcher_standins.h"
#include "qor/qor.h"
#include "qor/qor_embedding.h"
#include "test_support.h"
#include "ui_box_class.h"

namespace {

using namespace qor::editor;
using qor::test::O;

// Set during static initialization, ahead of main and of the suite's setup.
const int kEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

symbol *S(const char *s) { return gensym(s); }

// --- The box -----------------------------------------------------------------------------------------

// Keeps a GL box; makes its component for every view and shows it, as a box
// that renders through a GPU interface of its own does; notes what the GL
// box tells it.
struct gl_owner {
    // Must stay the first member: the code casts between gl_owner and the box object, which holds
    // only while both start at the same address.
    t_jbox box;
    // Owned by the box: made in gv_new and freed in gv_free.
    object *gl;
};
// Message names in the order they arrived. SetUp empties it, and a test empties it again just
// before the step it wants to observe.
std::vector<std::string> g_heard;

// The GL box is told of the view first and made visible second, so there is a component for the
// view by the time it is to be shown.
void gv_newpatcherview(gl_owner *x, object *view) {
    object_method(x->gl, S("newpatcherview"), view);
    object_method(x->gl, S("setvisible"), reinterpret_cast<void *>(1));
}
void gv_freepatcherview(gl_owner *x, object *view) { object_method(x->gl, S("freepatcherview"), view); }
void gv_vis(gl_owner *, object *) { g_heard.push_back("patcherview_vis"); }
void gv_invis(gl_owner *, object *) { g_heard.push_back("patcherview_invis"); }
void gv_moved(gl_owner *, object *) { g_heard.push_back("boxscreenrectchanged"); }
// The GL box was made on this box's object, so it goes first, while the box is still whole. The
// check covers a box whose GL box was not made.
void gv_free(gl_owner *x) {
    if (x->gl) object_free(x->gl);
    jbox_free(&x->box);
}

// Declared ahead because the two need each other: gv_class registers gv_new as the constructor,
// and gv_new asks gv_class for the class.
void *gv_new(symbol *, long argc, atom *argv);
qorclass *gv_class() {
    // The static local makes the class on the first call and returns the same one afterwards, so
    // both the suite's setup and the constructor can call it.
    static qorclass *c = [] {
        using qor::kernel::as_method;
        qorclass *k = class_new("gv.gl", as_method(gv_new), as_method(gv_free), sizeof(gl_owner), nullptr,
                                ARG_ATOMS, 0);
        k->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(k, 0);
        class_addmethod(k, as_method(gv_newpatcherview), "newpatcherview", ARG_DIRECT, 0);
        class_addmethod(k, as_method(gv_freepatcherview), "freepatcherview", ARG_DIRECT, 0);
        class_addmethod(k, as_method(gv_vis), "patcherview_vis", ARG_DIRECT, 0);
        class_addmethod(k, as_method(gv_invis), "patcherview_invis", ARG_DIRECT, 0);
        class_addmethod(k, as_method(gv_moved), "boxscreenrectchanged", ARG_DIRECT, 0);
        class_register(S("box"), k);
        return k;
    }();
    return c;
}
void *gv_new(symbol *, long argc, atom *argv) {
    auto *x = reinterpret_cast<gl_owner *>(qor::test::self_box_new(gv_class(), 0, argc, argv));
    if (x) x->gl = static_cast<object *>(qor::desktop::jglbox_new(&x->box.b_ob));
    return x;
}

}  // namespace

// Does nothing, so the colour stays as the caller passed it. It stands outside the unnamed
// namespace because a function in there would not be visible to the linker.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

// The display session is shared by the suite, while the patcher, the box, the view and the X
// connection are made anew for each test. SetUp returns only once the X server shows the view's
// window, so tests can query windows straight away.
class GLBoxInView : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session();
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        gv_class();
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no Xvfb";
        // A connection separate from JUCE's, so the tests compare against what the X server
        // reports and not against the toolkit's own record.
        x11_ = XOpenDisplay(session_->display_name().c_str());
        ASSERT_NE(x11_, nullptr);
        g_heard.clear();
        p_ = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        jpatcher_set_locked(p_, 0);
        // The box is in the patcher before the view is made, so the view meets it when it opens.
        box_ = reinterpret_cast<gl_owner *>(qor::test::make_box_from_json(
            p_, "gv.gl", R"({"qorclass": "gv.gl", "patching_rect": [40, 50, 120, 80]})"));
        ASSERT_NE(box_, nullptr);
        atom args[2] = {O(p_), qor::test::S("")};
        view_ = static_cast<patcherview *>(object_new_typed(S("nobox"), S("patcherview"), 2, args));
        ASSERT_NE(view_, nullptr);
        PatcherComponent *c = view_->canvas;
        c->setBounds(0, 0, 500, 300);
        c->setTopLeftPosition(60, 60);
        c->addToDesktop(0);
        c->setVisible(true);
        ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return c->isShowing() && mapped(view_window()); }));
    }
    // Also runs after a skip or a failed assertion in SetUp, hence the null checks. The view goes
    // before the patcher it shows; the box has no free of its own here, since it belongs to the
    // patcher.
    void TearDown() override {
        if (view_) {
            view_->canvas->removeFromDesktop();
            object_free(reinterpret_cast<object *>(view_));
        }
        if (p_) object_free(p_);
        if (x11_) XCloseDisplay(x11_);
        view_ = nullptr;
        p_ = nullptr;
        x11_ = nullptr;
    }

    // Null if the view has no component for the box, or if that component does not contain a GL
    // box component.
    qor::desktop::GLBoxComponent *gl_component() const {
        auto *b = dynamic_cast<BoxComponent *>(view_->canvas->boxComponentFromBox(&box_->box.b_ob));
        return b ? dynamic_cast<qor::desktop::GLBoxComponent *>(b->getContainedComponent()) : nullptr;
    }
    Window native_window() const {
        void *w = nullptr;
        object_method(box_->gl, S("nativewindow"), &w);
        return static_cast<Window>(reinterpret_cast<unsigned long>(w));
    }
    // There is a peer only while the canvas is on the desktop; without one the result is 0, which
    // mapped() takes as not mapped.
    Window view_window() const {
        juce::ComponentPeer *peer = view_->canvas->getPeer();
        return peer ? static_cast<Window>(reinterpret_cast<unsigned long>(peer->getNativeHandle())) : 0;
    }
    Window parent_of(Window w) const {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(x11_, w, &root, &parent, &kids, &n)) return 0;
        // Xlib allocates the list of children even though only the parent is wanted, so it has to
        // be released here.
        if (kids) XFree(kids);
        return parent;
    }
    bool mapped(Window w) const {
        XSync(x11_, False);
        XWindowAttributes a{};
        // IsViewable requires the window and all its ancestors to be mapped, so a GL window inside
        // a hidden view window counts as not mapped.
        return w && XGetWindowAttributes(x11_, w, &a) && a.map_state == IsViewable;
    }
    // Where the window lies on the screen, as the X server has it.
    juce::Rectangle<int> on_screen(Window w) const {
        XSync(x11_, False);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(x11_, w, &a)) return {};
        int x = 0, y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent window, so the window's own origin
        // is translated to the root to get screen coordinates.
        XTranslateCoordinates(x11_, w, DefaultRootWindow(x11_), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }
    // The box's rectangle on the screen, through the canvas.
    juce::Rectangle<int> box_on_screen() const {
        t_rect r{};
        jbox_get_patching_rect(&box_->box, &r);
        const juce::Point<int> origin = view_->canvas->localPointToGlobal(juce::Point<int>(0, 0));
        // With the canvas at (60, 60) and the box at (40, 50), this gives (100, 110) with a size
        // of 120 by 80.
        return juce::Rectangle<int>(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                    static_cast<int>(r.height)) +
               origin;
    }

    static qor::test::gui_session *session_;
    Display *x11_ = nullptr;
    object *p_ = nullptr;
    gl_owner *box_ = nullptr;
    patcherview *view_ = nullptr;
};
qor::test::gui_session *GLBoxInView::session_ = nullptr;

TEST_F(GLBoxInView, ItsWindowGoesIntoTheViewsWindowAtTheBoxAndFollowsTheBox) {
    ASSERT_NE(gl_component(), nullptr);
    const Window w = native_window();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(parent_of(w), view_window());
    EXPECT_TRUE(mapped(w));
    EXPECT_EQ(on_screen(w), box_on_screen());
    EXPECT_EQ(on_screen(w).getWidth(), 120);
    EXPECT_EQ(on_screen(w).getHeight(), 80);

    // Moved and resized in the patcher, the box takes its window along.
    t_rect moved{200, 120, 90, 60};
    jbox_set_patching_rect(&box_->box, &moved);
    // Polled, because the new geometry reaches the X server only after events are served. With the
    // canvas still at (60, 60), the target is (260, 180), 90 by 60.
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return on_screen(w) == box_on_screen(); }))
        << on_screen(w).toString() << " " << box_on_screen().toString();
    EXPECT_EQ(on_screen(w).getWidth(), 90);

    // The view's window moving on the screen takes it along too, and the
    // box hears of it.
    g_heard.clear();
    // The box keeps its place in the patcher, so only the origin changes: the target is now (300,
    // 210).
    view_->canvas->setTopLeftPosition(100, 90);
    ASSERT_TRUE(qor::test::gui_session::dispatch_until([&] { return on_screen(w) == box_on_screen(); }))
        << on_screen(w).toString() << " " << box_on_screen().toString();
    // Looks for the message anywhere in the log, since a single move may be reported more than
    // once and among other messages.
    EXPECT_NE(std::find(g_heard.begin(), g_heard.end(), "boxscreenrectchanged"), g_heard.end());
}

TEST_F(GLBoxInView, HidingAndShowingTheViewReachTheBoxAndItsWindow) {
    const Window w = native_window();
    ASSERT_TRUE(mapped(w));
    g_heard.clear();
    view_->canvas->setVisible(false);
    // No events are served in between, so the message has to arrive within setVisible itself, and
    // exactly once.
    EXPECT_EQ(g_heard, std::vector<std::string>{"patcherview_invis"});
    EXPECT_FALSE(mapped(w));
    view_->canvas->setVisible(true);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"patcherview_invis", "patcherview_vis"}));
    EXPECT_TRUE(mapped(w));
}

TEST_F(GLBoxInView, AClickOnItsWindowSelectsTheBoxInAnUnlockedView) {
    const Window w = native_window();
    ASSERT_TRUE(mapped(w));
    auto *b = dynamic_cast<BoxComponent *>(view_->canvas->boxComponentFromBox(&box_->box.b_ob));
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(view_->canvas->selectedBoxes.isSelected(b));
    const juce::Point<int> at = on_screen(w).getCentre();
    // The --sync option waits until the pointer has moved, so the click lands on the centre of the
    // GL window and not where the pointer was before.
    const std::string click =
        "xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    // The click waits in the event queue while the command runs; the selection changes only when
    // events are served here.
    EXPECT_TRUE(qor::test::gui_session::dispatch_until([&] { return view_->canvas->selectedBoxes.isSelected(b); }));
}

TEST_F(GLBoxInView, FreeingTheViewLeavesTheBoxWithoutAComponent) {
    ASSERT_NE(gl_component(), nullptr);
    view_->canvas->removeFromDesktop();
    object_free(reinterpret_cast<object *>(view_));
    // Cleared so that TearDown does not take the view off the desktop and free it a second time.
    view_ = nullptr;
    void *w = nullptr;
    // The box and its GL box are still alive here, because the patcher that holds the box is freed
    // only in TearDown.
    object_method(box_->gl, S("nativewindow"), &w);
    EXPECT_EQ(w, nullptr);
}

}  // namespace
