// The toolkit on a display (an Xvfb of the test's own), with real X events
// from xdotool: the event contexts around mouse, key, paint and window
// events, the patcher view's callback that turns them into kernel contexts,
// the component under a point, and the program leaving and regaining the
// front when the X input focus goes to another client.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/desktop_services.h"
#include "editor/patcherview_toolkit.h"
#include "qor/qor.h"
#include "qor/qor_eventcontext.h"
#include "virtual_display.h"
#include "toolkit_display.h"

namespace {

using clock_type = std::chrono::steady_clock;

using qor::test::run;
using qor::test::xdotool;

// A top-level window of the test on the display, with a child that notes
// what the innermost event context was when each event reached it.
struct Probe final : juce::Component {
    struct seen {
        int kind = -1;
        void *data = nullptr;
    };
    std::function<seen()> current;
    seen mouse, key, painting;
    bool clicked = false, keyed = false, painted = false;
    void mouseDown(const juce::MouseEvent &) override {
        clicked = true;
        if (current) mouse = current();
    }
    bool keyPressed(const juce::KeyPress &) override {
        keyed = true;
        if (current) key = current();
        return true;
    }
    void paint(juce::Graphics &g) override {
        g.fillAll(juce::Colours::grey);
        if (!painted && current) painting = current();
        painted = true;
    }
};

struct Recorder final : juce::EventContextCallback {
    struct entry {
        juce::EventContextType kind;
        void *data;
    };
    void *eventContextBegin(juce::EventContextType kind, void *data) override {
        stack.push_back({kind, data});
        return &stack.back();
    }
    void eventContextEnd(void *) override {
        if (!stack.empty()) stack.pop_back();
    }
    std::vector<entry> stack;
};

class Toolkit : public qor::test::toolkit_display_test {
protected:
    static void SetUpTestSuite() {
        if (qor::test::program_display().name().empty()) return;
        setenv("DISPLAY", qor::test::program_display().name().c_str(), 1);
        start_toolkit(qor::test::program_display().name().c_str());
    }
    // A window of the test at the given place, shown and focused.
    std::unique_ptr<Probe> window(int x, int y, int style = juce::ComponentPeer::windowHasTitleBar) {
        auto w = std::make_unique<Probe>();
        w->setBounds(x, y, 200, 150);
        w->setWantsKeyboardFocus(true);
        w->addToDesktop(style);
        w->setVisible(true);
        dispatch_until([&] { return w->painted; });
        return w;
    }
};

// Each kind of real event reaches its handler inside a context of its kind
// whose data is the window's peer; the context is closed afterwards.
TEST_F(Toolkit, RealEventsOpenContextsOfTheirKindAroundTheirHandlers) {
    Recorder recorder;
    mm_->setEventContextCallback(&recorder);
    auto w = window(100, 100);
    w->current = [&] {
        return recorder.stack.empty() ? Probe::seen{} : Probe::seen{int(recorder.stack.back().kind), recorder.stack.back().data};
    };
    w->painted = false;
    w->repaint();
    dispatch_until([&] { return w->painted; });
    w->grabKeyboardFocus();
    const std::string id = window_id(*w);
    run(xdotool("mousemove --window " + id + " 50 50 click 1"));
    dispatch_until([&] { return w->clicked; });
    run(xdotool("key --window " + id + " a"));
    dispatch_until([&] { return w->keyed; });
    void *peer = w->getPeer();
    EXPECT_EQ(w->painting.kind, int(juce::EventContextType::paint));
    EXPECT_EQ(w->painting.data, peer);
    EXPECT_EQ(w->mouse.kind, int(juce::EventContextType::mouse));
    EXPECT_EQ(w->mouse.data, peer);
    EXPECT_TRUE(w->keyed);
    EXPECT_EQ(w->key.kind, int(juce::EventContextType::keys));
    EXPECT_EQ(w->key.data, peer);
    // Moving the window reaches the peer as a window event.
    bool moved = false;
    const size_t before = recorder.stack.size();
    w->setTopLeftPosition(300, 200);
    run(xdotool("windowmove " + id + " 320 220"));
    dispatch_until([&] { return w->getScreenX() != 300 || moved; }, 500);
    EXPECT_EQ(recorder.stack.size(), before) << "every context begun was ended";
    // Asynchronous calls and timers are contexts of their own.
    Probe::seen async{}, timer{};
    juce::MessageManager::callAsync([&] { async = w->current(); });
    struct T final : juce::Timer {
        std::function<void()> f;
        void timerCallback() override {
            stopTimer();
            f();
        }
    } t;
    t.f = [&] { timer = Probe::seen{recorder.stack.empty() ? -1 : int(recorder.stack.front().kind), nullptr}; };
    t.startTimer(5);
    dispatch_until([&] { return async.kind != -1 && timer.kind != -1; });
    EXPECT_EQ(async.kind, int(juce::EventContextType::message));
    EXPECT_EQ(timer.kind, int(juce::EventContextType::timer));
    mm_->setEventContextCallback(nullptr);
}

// Without a callback every event is still handled, and a begin answers null.
TEST_F(Toolkit, WithoutACallbackEventsAreHandledAndBeginAnswersNull) {
    mm_->setEventContextCallback(nullptr);
    EXPECT_EQ(mm_->handleBeginEventContext(juce::EventContextType::mouse, this), nullptr);
    mm_->handleEndEventContext(nullptr);
    auto w = window(120, 120);
    run(xdotool("mousemove --window " + window_id(*w) + " 40 40 click 1"));
    dispatch_until([&] { return w->clicked; });
    EXPECT_TRUE(w->clicked);
}

// A context ends also when its handler throws.
TEST_F(Toolkit, AContextEndsWhenItsHandlerThrows) {
    Recorder recorder;
    mm_->setEventContextCallback(&recorder);
    try {
        const juce::MessageManager::ScopedEventContext context(juce::EventContextType::command);
        ASSERT_EQ(recorder.stack.size(), 1u);
        throw std::runtime_error("handler failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(recorder.stack.empty());
    mm_->setEventContextCallback(nullptr);
}

// The patcher view's callback: the five kinds of user event open contexts
// of the user interface with their variants, the others with none; the
// data is the context's object, and the checked end closes it.
TEST_F(Toolkit, TheViewsCallbackMakesKernelContextsOfTheUserInterface) {
    qor::editor::patcherview_initjuce();
    ASSERT_NE(mm_->getEventContextCallback(), nullptr);
    struct Case {
        juce::EventContextType kind;
        long variant;
    };
    const Case cases[] = {
        {juce::EventContextType::mouse, 512},   {juce::EventContextType::keys, 768},
        {juce::EventContextType::command, 256}, {juce::EventContextType::paint, 770},
        {juce::EventContextType::window, 771},  {juce::EventContextType::message, 0},
        {juce::EventContextType::timer, 0},
    };
    t_eventcontext *outside = eventcontext_get();
    int data = 0;
    for (const Case &c : cases) {
        void *token = mm_->handleBeginEventContext(c.kind, &data);
        t_eventcontext *inside = eventcontext_get();
        ASSERT_NE(inside, outside);
        EXPECT_EQ(inside->kind, EVENTCONTEXT_CLASS_UI) << int(c.kind);
        EXPECT_EQ(inside->variant, c.variant) << int(c.kind);
        EXPECT_EQ(inside->object, &data) << int(c.kind);
        mm_->handleEndEventContext(token);
        EXPECT_EQ(eventcontext_get(), outside) << int(c.kind);
    }
    // A real click, through the installed callback.
    auto w = window(140, 140);
    w->current = [&] {
        t_eventcontext *c = eventcontext_get();
        return Probe::seen{static_cast<int>(c ? c->variant : -1), c ? c->object : nullptr};
    };
    run(xdotool("mousemove --window " + window_id(*w) + " 30 30 click 1"));
    dispatch_until([&] { return w->clicked; });
    EXPECT_EQ(w->mouse.kind, 512);
    EXPECT_EQ(w->mouse.data, w->getPeer());
    qor::editor::patcherview_uninitjuce();
    EXPECT_EQ(mm_->getEventContextCallback(), nullptr);
}

// Of two overlapping accepted children the front one; with neither
// accepted, the window itself when accepted; nothing outside the windows.
// A filled square, opaque or not.
struct Fill final : juce::Component {
    Fill(juce::Colour c, juce::Rectangle<int> r, bool opaque) : colour(c) {
        setBounds(r);
        setOpaque(opaque);
    }
    void paint(juce::Graphics &g) override { g.fillAll(colour); }
    juce::Colour colour;
};

// Painting part of a component of many children passes over the children
// outside the area on their bounds alone: what is painted and what hides
// what stays as the flags say. An invisible opaque child hides nothing, a
// child moved by a transform is painted where it is drawn, not where its
// bounds lie, and a child inside a transparent one still hides what is
// under it.
TEST_F(Toolkit, APartlyPaintedComponentPaintsAndHidesItsChildrenAsTheirFlagsSay) {
    Fill parent(juce::Colours::white, {0, 0, 100, 100}, true);
    Fill under(juce::Colours::red, {10, 10, 30, 30}, true);
    Fill hidden(juce::Colours::blue, {10, 10, 30, 30}, true);
    Fill moved(juce::Colours::green, {200, 200, 10, 10}, false);
    juce::Component holder;
    holder.setBounds(50, 10, 30, 30);
    Fill inner(juce::Colours::yellow, {0, 0, 30, 30}, true);
    holder.addAndMakeVisible(inner);
    Fill behind(juce::Colours::black, {50, 10, 30, 30}, false);
    parent.addAndMakeVisible(under);
    parent.addChildComponent(hidden);
    parent.addAndMakeVisible(moved);
    moved.setTransform(juce::AffineTransform::translation(-150, -150));
    parent.addAndMakeVisible(behind);
    behind.toBack();
    parent.addAndMakeVisible(holder);
    std::vector<std::unique_ptr<Fill>> far;
    for (int i = 0; i < 200; ++i) far.push_back(std::make_unique<Fill>(juce::Colours::grey, juce::Rectangle<int>(100 + i, 0, 1, 1), true));
    for (auto &f : far) parent.addAndMakeVisible(*f);
    juce::Image image(juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g(image);
        g.reduceClipRegion(5, 5, 85, 60);
        parent.paintEntireComponent(g, false);
    }
    EXPECT_EQ(image.getPixelAt(20, 20), juce::Colours::red) << "an invisible child hides nothing";
    EXPECT_EQ(image.getPixelAt(55, 55), juce::Colours::green) << "a transformed child where it is drawn";
    EXPECT_EQ(image.getPixelAt(60, 20), juce::Colours::yellow) << "a transparent child's opaque child over it";
    EXPECT_EQ(image.getPixelAt(45, 45), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(95, 95), juce::Colour()) << "outside the area nothing is painted";
}

// An opaque component that draws nothing where it lies (as an embedded
// window does): what the component under it paints shows wherever the paint
// was not kept out of its area.
struct Hole final : juce::Component {
    explicit Hole(juce::Rectangle<int> r) {
        setBounds(r);
        setOpaque(true);
    }
    void paint(juce::Graphics &) override {}
};

// What an opaque component hides is kept out of every paint under it, at
// each level, however often the area is painted and by however much: a
// search for opaque children that found nothing at one level is not made
// again below it, and must not stand for a level where something lies, nor
// for a later paint. A sibling in front hides only what it meets.
TEST_F(Toolkit, WhatAnOpaqueComponentHidesIsNeverPaintedUnderIt) {
    Fill root(juce::Colours::white, {0, 0, 100, 100}, false);
    Fill holder(juce::Colours::red, {10, 10, 80, 80}, false);
    Fill inner(juce::Colours::green, {10, 10, 60, 60}, false);
    Hole window({20, 20, 20, 20});  // at 40..60 in the root
    Fill front(juce::Colours::blue, {60, 60, 30, 30}, false);
    Hole cover({65, 65, 10, 10});   // over the front child, at 65..75
    Hole aside({0, 0, 5, 5});       // in front of the holder, meeting nothing painted
    root.addAndMakeVisible(holder);
    holder.addAndMakeVisible(inner);
    inner.addAndMakeVisible(window);
    root.addAndMakeVisible(front);
    root.addAndMakeVisible(cover);
    root.addAndMakeVisible(aside);
    const juce::Colour unpainted;
    struct paint_case {
        const char *what;
        std::vector<juce::Rectangle<int>> areas;  // painted one after the other
    };
    const paint_case cases[] = {
        {"the whole", {{0, 0, 100, 100}}},
        {"the window's area alone", {{40, 40, 20, 20}}},
        {"around the window", {{30, 30, 40, 40}}},
        {"a part beside it, then the whole", {{10, 10, 20, 20}, {0, 0, 100, 100}}},
        {"a part of the window, then the rest", {{45, 45, 5, 5}, {30, 30, 50, 50}}},
    };
    for (const paint_case &c : cases) {
        juce::Image image(juce::Image::ARGB, 100, 100, true);
        for (const juce::Rectangle<int> &area : c.areas) {
            juce::Graphics g(image);
            g.reduceClipRegion(area);
            root.paintEntireComponent(g, false);
        }
        SCOPED_TRACE(c.what);
        for (const juce::Point<int> at : {juce::Point<int>(45, 45), juce::Point<int>(55, 55), juce::Point<int>(41, 58)})
            EXPECT_EQ(image.getPixelAt(at.x, at.y), unpainted) << "under the window at " << at.x << "," << at.y;
        EXPECT_EQ(image.getPixelAt(70, 70), unpainted) << "under the cover";
        const juce::Rectangle<int> last = c.areas.back();
        if (last.contains(35, 35)) EXPECT_EQ(image.getPixelAt(35, 35), juce::Colours::green) << "beside the window";
        if (last.contains(62, 62)) EXPECT_EQ(image.getPixelAt(62, 62), juce::Colours::blue) << "the front child beside the cover";
        if (last.contains(15, 15)) EXPECT_EQ(image.getPixelAt(15, 15), juce::Colours::red) << "the holder";
    }
}

// A component's colours, set under many IDs (more than the kept names'
// slots, so that IDs share slots), each read back as set, in any order; one
// removed is no longer specified, and the others still are.
TEST_F(Toolkit, EachColourIdKeepsItsOwnColour) {
    juce::Component c;
    std::vector<int> ids;
    for (int i = 0; i < 150; ++i) ids.push_back(0x1000200 + i * 7);
    for (int id : {0, 1, -1, 0x7fffffff, 0x10000, 0x20000}) ids.push_back(id);
    auto colour_for = [](std::size_t i) { return juce::Colour(static_cast<juce::uint32>(0xff000000u | (i * 2654435761u >> 8))); };
    for (std::size_t i = 0; i < ids.size(); ++i) c.setColour(ids[i], colour_for(i));
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const std::size_t i = pass == 0 ? k : ids.size() - 1 - k;
            EXPECT_EQ(c.findColour(ids[i]), colour_for(i)) << "colour ID " << ids[i];
        }
    c.removeColour(ids[3]);
    EXPECT_FALSE(c.isColourSpecified(ids[3]));
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (i != 3) EXPECT_TRUE(c.isColourSpecified(ids[i])) << "colour ID " << ids[i];
}

TEST_F(Toolkit, TheAcceptableComponentIsTheFrontmostAccepted) {
    auto w = window(400, 300);
    juce::Component back, front, elsewhere;
    back.setBounds(10, 10, 100, 100);
    front.setBounds(50, 50, 100, 100);
    w->addAndMakeVisible(back);
    w->addAndMakeVisible(front);
    const juce::Point<int> both = w->localPointToGlobal(juce::Point<int>(60, 60));
    auto accept_all = [](juce::Component *) { return true; };
    auto accept_window = [&](juce::Component *c) { return c == w.get(); };
    auto accept_none = [](juce::Component *) { return false; };
    EXPECT_EQ(qor::app::find_acceptable_component_at(both, accept_all), &front);
    EXPECT_EQ(qor::app::find_acceptable_component_at(both, accept_window), w.get());
    EXPECT_EQ(qor::app::find_acceptable_component_at(both, accept_none), nullptr);
    front.setVisible(false);
    EXPECT_EQ(qor::app::find_acceptable_component_at(both, accept_all), &back);
    EXPECT_EQ(qor::app::find_acceptable_component_at({1010, 760}, accept_all), nullptr);
}

// Focus moving between two of the program's windows sends no notice; the
// X input focus going to another client suspends once (temporary windows
// hide), coming back resumes once.
// A window is minimised while its WM_STATE property, as a window manager
// sets it, says so: the answer kept between the server's notices follows
// each change, and so does whether its components show.
TEST_F(Toolkit, AWindowIsMinimisedWhileItsWindowManagerStateSaysSo) {
    auto w = window(100, 100);
    juce::ComponentPeer *peer = w->getPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_FALSE(peer->isMinimised());
    EXPECT_TRUE(w->isShowing());
    // The window manager's part, played by a second connection.
    Display *wm = XOpenDisplay(qor::test::program_display().name().c_str());
    ASSERT_NE(wm, nullptr);
    const auto id = static_cast<Window>(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()));
    const Atom state = XInternAtom(wm, "WM_STATE", False);
    const auto set_state = [&](long value) {
        long data[2] = {value, 0};
        XChangeProperty(wm, id, state, state, 32, PropModeReplace, reinterpret_cast<unsigned char *>(data), 2);
        XSync(wm, False);
    };
    for (int round = 0; round < 2; ++round) {
        set_state(IconicState);
        EXPECT_TRUE(dispatch_until([&] { return peer->isMinimised(); })) << round;
        EXPECT_FALSE(w->isShowing()) << round;
        set_state(NormalState);
        EXPECT_TRUE(dispatch_until([&] { return !peer->isMinimised(); })) << round;
        EXPECT_TRUE(w->isShowing()) << round;
    }
    XCloseDisplay(wm);
}

TEST_F(Toolkit, OnlyAnotherClientInFrontSuspendsAndItsLeavingResumes) {
    std::vector<std::string> notices;
    qor::app::activation_tracker tracker({[&] {
                                              qor::app::hide_all_temporary_windows();
                                              notices.push_back("suspended");
                                          },
                                          [&] { notices.push_back("resumed"); }});
    struct Listener final : juce::FocusChangeListener {
        qor::app::activation_tracker &t;
        explicit Listener(qor::app::activation_tracker &tr) : t(tr) {}
        void globalFocusChanged(juce::Component *) override { t.focus_changed(juce::Process::isForegroundProcess()); }
    } listener(tracker);
    juce::Desktop::getInstance().addFocusChangeListener(&listener);
    auto a = window(100, 100), b = window(400, 100);
    auto popup = window(700, 400, juce::ComponentPeer::windowIsTemporary);
    const auto settle = [&] { dispatch_until([] { return false; }, 300); };
    run(xdotool("windowfocus --sync " + window_id(*a)));
    settle();
    notices.clear();
    run(xdotool("windowfocus --sync " + window_id(*b)));
    settle();
    run(xdotool("windowfocus --sync " + window_id(*a)));
    settle();
    EXPECT_TRUE(notices.empty()) << "between the program's own windows";
    // Another X client: a plain window of a second connection.
    Display *other = XOpenDisplay(qor::test::program_display().name().c_str());
    ASSERT_NE(other, nullptr);
    const Window foreign =
        XCreateSimpleWindow(other, DefaultRootWindow(other), 500, 500, 100, 100, 0, 0, 0);
    XMapWindow(other, foreign);
    XSync(other, False);
    settle();
    run(xdotool("windowfocus --sync " + std::to_string(foreign)));
    settle();
    EXPECT_EQ(notices, (std::vector<std::string>{"suspended"}));
    EXPECT_FALSE(popup->isVisible()) << "temporary windows hide";
    EXPECT_TRUE(a->isVisible());
    run(xdotool("windowfocus --sync " + window_id(*a)));
    settle();
    EXPECT_EQ(notices, (std::vector<std::string>{"suspended", "resumed"}));
    juce::Desktop::getInstance().removeFocusChangeListener(&listener);
    XDestroyWindow(other, foreign);
    XCloseDisplay(other);
}

}  // namespace
