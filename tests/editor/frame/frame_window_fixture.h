// A patcher window of the test's own for the frame's tabs and message bar:
// a real patcher (with subpatchers when asked), the test's copy of the
// patcher view as its window's view, the frame around its canvas in a
// document window on the test's Xvfb; clicks go through the window's peer
// as the X server's events do, and the frame's popups are recorded.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/frame/frame_services.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/patcher_tabs.h"
#include "editor/view/patcherview.h"
#include "gui_session.h"
#include "qor/qor.h"

namespace qor::test {

using namespace qor::editor::frame;
using qor::editor::as_view;

// The initializer runs for its side effect: the variable is in the environment before a test body
// runs, and the last argument of 1 replaces a value inherited from the shell.
inline const int kFrameEditorTarget = [] {
    setenv("QOR_TEST_TARGET_FLAGS", "1", 1);
    return 1;
}();

inline symbol *S(const char *s) { return gensym(s); }

// What the frame's popups were asked; the answer is the test's.
struct popup_log {
    // One counter for each kind of popup; lastRect is written only by popup_below, so a centred
    // popup leaves it as it was.
    int below = 0, centred = 0;
    t_rect lastRect{};
    // Returned by both replacements in place of the user's choice, so a test sets it before the
    // click that opens the popup; SetUp puts it back to 0.
    int answer = 0;
};
// Global because the replacements are plain function pointers, made from lambdas that capture
// nothing and so cannot reach the fixture.
inline popup_log g_popups;

class FrameWindow : public ::testing::Test {
protected:
    // Fills the process-wide call tables once per suite. Each entry gets its frame as a void
    // pointer and forwards to the method. Nothing here puts the old entries back, so they stay in
    // place for later suites.
    static void SetUpTestSuite() {
        session_ = &qor::test::shared_gui_session("1600x1000x24");
        ASSERT_TRUE(qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass));
        auto &calls = qor::editor::patcherframe_table();
        calls.rebuild_tabs = [](void *f) { frame_of_pointer(f)->updateTabs(); };
        calls.reorient_tabs = [](void *f) { frame_of_pointer(f)->reorientTabs(); };
        calls.tabs_component = [](void *f) -> juce::Component * { return frame_of_pointer(f)->getTabs(); };
        calls.show_obtrusive_errors = [](void *f) { frame_of_pointer(f)->updateObtrusiveErrors(); };
        calls.toolbar_changed = [](void *f) { frame_of_pointer(f)->toolbarChanged(); };
        calls.repaint_toolbars = [](void *f) { frame_of_pointer(f)->repaintToolbars(); };
        frame_calls().popup_below = [](t_jpopupmenu *, t_rect r, int) {
            ++g_popups.below;
            g_popups.lastRect = r;
            return g_popups.answer;
        };
        frame_calls().popup_centred = [](t_jpopupmenu *, t_pt, int) {
            ++g_popups.centred;
            return g_popups.answer;
        };
    }
    // Undoes the cast made in show(), which stores the frame as a juce::Component pointer. Going
    // back through that same type keeps the address right even if the Component base does not lie
    // at the start of the frame.
    static PatcherFrameComponent *frame_of_pointer(void *f) {
        return static_cast<PatcherFrameComponent *>(static_cast<juce::Component *>(f));
    }
    // GTEST_SKIP returns from this function only: the SetUp of a derived class runs on and has to
    // ask IsSkipped() itself. TearDown still follows a skip, hence its null checks.
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no display";
        g_popups = {};
    }
    void TearDown() override {
        // The view was made on the patcher, so it goes first.
        close_window();
        if (patcher) object_free(patcher);
        patcher = nullptr;
    }

    // The window closed as the user closes it: the window, its frame and
    // its view go (the patcher stays).
    void close_window() {
        // The window only borrows the frame as its content, so it must go before the frame.
        window.reset();
        // Cleared while the view still lives, so that it never holds the address of a destroyed
        // frame. Since each pointer ends up null, a second call, such as TearDown's after a test
        // has closed the window, does nothing.
        if (root) as_view(root)->patcherframe = nullptr;
        frame.reset();
        if (root) object_free(root);
        root = nullptr;
    }
    // A patcher with subpatchers at these x positions, each shown on a tab
    // when asked; the root patcher on a tab of its own.
    void load(const std::vector<std::pair<std::string, int>> &subs, bool onTabs = true) {
        std::string boxes;
        int n = 0;
        xs.clear();
        // sub() finds boxes by these numbers, so the x positions must differ from one another. For
        // {"a", 10} and {"b", 100}, xs is 10, 100 and the boxes are obj-1 and obj-2. Names go into
        // the JSON unescaped, so they must hold no quotes or backslashes.
        for (const auto &entry : subs) xs.push_back(entry.second);
        for (const auto &[name, x] : subs) {
            if (!boxes.empty()) boxes += ",";
            boxes += R"({"box": {"id": "obj-)" + std::to_string(++n) + R"(", "qorclass": "newobj", "text": "p )" + name +
                     R"(", "patching_rect": [)" + std::to_string(x) +
                     R"(, 10, 60, 22], "patcher": {"boxes": [], "lines": []}}})";
        }
        t_dictionary *d = dictionary_fromjson(("{\"patcher\": {\"rect\": [0, 0, 500, 320], \"boxes\": [" + boxes +
                                               "], \"lines\": []}}")
                                                  .c_str());
        ASSERT_NE(d, nullptr);
        patcher = jpatcher_load_fromdictionary("tabbed.qorpat", 0, d, 0, nullptr);
        // Freed ahead of the check below, which returns early when the load fails.
        object_free(d);
        ASSERT_NE(patcher, nullptr);
        jpatcher_set_title(patcher, S("main"));
        for (long i = 0; i < static_cast<long>(subs.size()); ++i) {
            jpatcher_set_title(sub(i), S(subs[static_cast<size_t>(i)].first.c_str()));
            if (onTabs) object_attr_setlong(sub(i), S("showontab"), 1);
        }
    }
    // The subpatcher of the i-th box asked for (found by its place).
    object *sub(long i) const {
        // Does not rely on the order in which the patcher lists its boxes: with x positions 10 and
        // 100, sub(1) looks for the box at 100, 10. A box a test adds at such a place could match
        // too. The index i is not checked against xs.
        for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
            t_rect r{};
            jbox_get_patching_rect(reinterpret_cast<t_jbox *>(b), &r);
            if (static_cast<int>(r.x) == xs[static_cast<size_t>(i)] && static_cast<int>(r.y) == 10)
                return jbox_getobject(reinterpret_cast<t_jbox *>(b));
        }
        return nullptr;
    }
    // The window's view and its frame in a window on the screen.
    void show() {
        atom a[2];
        atom_setobj(a, patcher);
        atom_setsym(a + 1, S(""));
        root = static_cast<object *>(object_new_typed(S("nobox"), S("patcherview"), 2, a));
        ASSERT_NE(root, nullptr);
        // The same 500 by 320 as the patcher's rect in load(), set before the frame is built
        // around the canvas.
        as_view(root)->canvas->setBounds(200, 150, 500, 320);
        frame = std::make_unique<PatcherFrameComponent>(root);
        as_view(root)->patcherframe = static_cast<juce::Component *>(frame.get());
        frame->updateTabs();
        window = std::make_unique<juce::DocumentWindow>("tabs", juce::Colours::white, 0, true);
        window->setUsingNativeTitleBar(false);
        window->setTitleBarHeight(0);
        // The frame stays owned by the fixture; true makes the window take its size from the
        // frame.
        window->setContentNonOwned(frame.get(), true);
        window->setTopLeftPosition(200, 150);
        window->setVisible(true);
        gui_session::dispatch_until([this] { return frame->isShowing(); });
        gui_session::dispatch_for(50);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // A frame without tabs gives an empty list, and index_of() then answers -1.
        if (auto *t = frame->getTabs())
            for (int i = 0; i < t->getNumTabs(); ++i)
                out.push_back(t->getTabbedButtonBar().getTabButton(i)->getButtonText().toStdString());
        return out;
    }
    int index_of(const std::string &name) const {
        const auto n = names();
        for (size_t i = 0; i < n.size(); ++i)
            if (n[i] == name) return static_cast<int>(i);
        return -1;
    }
    // A press and release at the tab's centre, through the window's peer as
    // the X server's events arrive.
    void click_tab(const std::string &name, bool popup = false) {
        // An unknown name gives index -1, for which JUCE returns a null button, caught below. The
        // frame must have its tabs by now.
        juce::TabBarButton *b = frame->getTabs()->getTabbedButtonBar().getTabButton(index_of(name));
        ASSERT_NE(b, nullptr) << name;
        click(*b, b->getLocalBounds().getCentre().toFloat(), popup);
    }
    // Press, drags to each point in turn, release (coordinates of c).
    void press_drag_release(juce::Component &c, juce::Point<float> at, const std::vector<juce::Point<float>> &drags) {
        auto *peer = c.getPeer();
        ASSERT_NE(peer, nullptr);
        auto t = juce::Time::currentTimeMillis();
        const auto left = juce::ModifierKeys().withFlags(juce::ModifierKeys::leftButtonModifier);
        // The peer wants positions in its own component, so each event is converted from c, which
        // must therefore outlive the whole gesture. The time grows by 20 before each use: with one
        // drag, the move, press, drag and release come at 20, 40, 60 and 80 after the start.
        auto send = [&](juce::Point<float> p, juce::ModifierKeys mods) {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                   peer->getComponent().getLocalPoint(&c, p), mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   t += 20);
        };
        send(at, {});
        send(at, left);
        juce::Point<float> last = at;
        // Remembers the latest point so the release lands where the drag ended, or on the press
        // itself when there are no drags.
        for (auto p : drags) send(last = p, left);
        send(last, {});
        gui_session::dispatch_for(30);
    }
    void click(juce::Component &c, juce::Point<float> at, bool popup = false) {
        auto *peer = c.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto pos = peer->getComponent().getLocalPoint(&c, at);
        const auto t = juce::Time::currentTimeMillis();
        const auto down = juce::ModifierKeys().withFlags(popup ? juce::ModifierKeys::rightButtonModifier
                                                               : juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos, {},
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos, down,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               t + 10);
        // The last use of the peer: a button may act on the release by closing its window, which
        // destroys the peer and c, so neither is touched afterwards.
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos, {},
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               t + 30);
        gui_session::dispatch_for(30);
    }
    object *view_of_tab(const std::string &name) const {
        // Tab buttons and pages share one index, so the name's place among the buttons also finds
        // the page.
        TabData *d = frame->getTabs()->dataForContent(frame->getTabs()->getPage(index_of(name)));
        return d ? d->liveView() : nullptr;
    }
    void snapshot(const char *file) {
        juce::Image shot = window->createComponentSnapshot(window->getLocalBounds());
        juce::File f(juce::String("/tmp/") + file);
        // JUCE's FileOutputStream appends to an existing file, so an old picture has to go first.
        f.deleteFile();
        juce::FileOutputStream out(f);
        juce::PNGImageFormat().writeImageToStream(shot, out);
    }

    static gui_session *session_;
    // Owned by the fixture and kept when the window closes, so a test can call show() again on the
    // same patcher.
    object *patcher = nullptr;
    object *root = nullptr;
    std::vector<int> xs;
    // Declared before window, so that default destruction also takes the window down first.
    std::unique_ptr<PatcherFrameComponent> frame;
    std::unique_ptr<juce::DocumentWindow> window;
};
inline gui_session *FrameWindow::session_ = nullptr;

}  // namespace qor::test
