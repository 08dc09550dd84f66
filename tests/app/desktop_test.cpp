// The desktop layer on a display (an Xvfb of the test's own), driven by real
// X input from xdotool and another clipboard owner from xclip: key and
// button state, the Control-period chord, displays (two of them in a nested
// Xephyr), the pointer and cursors, the global mouse, the clipboard and the
// desktop overlays.
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/desktop_overlay.h"
#include "platform/desktop.h"
#include "platform/desktop_components.h"
#include "platform/x11_desktop.h"
#include "qor/qor.h"
#include "qor/qor_jdrawing.h"
#include "test_support.h"
#include "desktop_standins.h"
#include "virtual_display.h"
#include "toolkit_display.h"

// The theme colours' share of the drawing layer's copy: no colour is a
// theme colour here.
extern "C" long object_attr_dynamiccolor_setsym_setup(object *, symbol *, long, atom *) { return 0; }

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

using qor::test::run;
using qor::test::xdotool;

// A command's standard output.
std::string output_of(const std::string &command) {
    // Goes through a shell, so pipes and quotes in the command work. Only standard output is
    // collected, the exit status is dropped, and a command that can't be started gives an empty
    // string. Appending by count keeps zero bytes in the output.
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Only the presence of this variable counts, not its value. It marks the process that
// TwoScreensFindTheNearest starts: the suite then keeps the DISPLAY it was given, OneScreen and
// TwoScreensFindTheNearest return at once, and TwoScreensChild does its work.
constexpr const char *kTwoScreensChild = "QOR_DESKTOP_TWO_SCREENS_CHILD";

// The flag turns true at the first paint, which window() waits for before a test sends real input
// to the window.
struct Probe final : juce::Component {
    bool painted = false;
    void paint(juce::Graphics &g) override {
        g.fillAll(juce::Colours::grey);
        painted = true;
    }
};

class Desktop : public qor::test::toolkit_display_test {
protected:
    // DISPLAY has to be set before the toolkit starts, because an X connection reads it when it is
    // opened. xdotool, xclip and a later XOpenDisplay(nullptr) take the same value from the
    // environment. The child leaves DISPLAY alone, as it already names the Xephyr.
    static void SetUpTestSuite() {
        if (!std::getenv(kTwoScreensChild)) {
            if (qor::test::program_display().name().empty()) return;
            setenv("DISPLAY", qor::test::program_display().name().c_str(), 1);
        }
        start_toolkit(nullptr);
    }
    // Key and button state lives in the X server, which outlasts a single test. A failed ASSERT
    // leaves the test body before its own keyup, while TearDown still runs.
    void TearDown() override {
        // Nothing stays held for the next test.
        if (atoms_) run(xdotool("keyup ctrl shift alt period a mouseup 1"));
    }
    // The predicate is never true, so the loop dispatches for the whole time. Use it where the
    // expected result is that nothing happens and there is no condition to wait for.
    void settle(int ms = 200) {
        dispatch_until([] { return false; }, ms);
    }
    // The caller owns the window, and it leaves the desktop when the pointer goes out of scope.
    // Running out of time while waiting for the first paint is not reported here; the window is
    // returned all the same.
    std::unique_ptr<Probe> window(int x, int y, int w = 200, int h = 150) {
        auto p = std::make_unique<Probe>();
        p->setBounds(x, y, w, h);
        p->setWantsKeyboardFocus(true);
        p->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        p->setVisible(true);
        dispatch_until([&] { return p->painted; });
        return p;
    }
    // Runs a command on a thread while the toolkit's loop serves this
    // program's windows and clipboard; its output.
    std::string while_serving(const std::string &command) {
        // The atomic flag is the only thing both threads touch at the same time. The string is
        // written before the flag is set and read after the join, so it needs no lock.
        std::atomic<bool> done{false};
        std::string out;
        std::thread t([&] {
            out = output_of(command);
            done = true;
        });
        // A command such as xclip -o asks this very process for the clipboard. Waiting for it in a
        // plain join would leave that request unanswered and both sides stuck, so the loop runs
        // until the command is done, and only then is the thread joined.
        dispatch_until([&] { return done.load(); }, 10000);
        t.join();
        return out;
    }
    // Another program (xclip) takes the clipboard with the file's bytes as
    // the type, or with the text; waits until the layer has seen it.
    bool xclip_put(const std::string &input, const std::string &type = "") {
        // Read before the command starts, so that a change noticed at any moment after it counts.
        const long before = systemclip_changenumber();
        const std::string command = input + " | xclip -i -selection clipboard" + (type.empty() ? "" : " -t " + type);
        // A pipeline's status is that of its last command, so this tells whether xclip succeeded,
        // not whether the input command did.
        if (run(command) != 0) return false;
        return dispatch_until([&] { return systemclip_changenumber() > before; });
    }
};

// --- Keys ---------------------------------------------------------------------------

TEST_F(Desktop, HeldKeysAnswerTheirQueries) {
    // One line per query: the key's name for xdotool, the function that must answer 1 while it is
    // held, and the exact value of CurrentOptionKeysDown() meanwhile. Control appears twice
    // because CmdKeyDown and CtrlKeyDown both answer for it.
    struct row {
        const char *key;
        short (*query)();
        short legacy;
    };
    for (const row &r : {row{"shift", ShiftKeyDown, 0x0200}, row{"alt", OptionKeyDown, 0x0800},
                         row{"ctrl", CmdKeyDown, 0x1100}, row{"ctrl", CtrlKeyDown, 0x1100}}) {
        SCOPED_TRACE(r.key);
        run(xdotool(std::string("keydown ") + r.key));
        // xdotool returns once the event is sent, which can be before the toolkit has handled it,
        // so the first query is polled. The checks after it can then compare directly.
        EXPECT_TRUE(dispatch_until([&] { return r.query() == 1; }));
        // Compared for equality, not as a mask: a second modifier still held from an earlier row
        // would fail here.
        EXPECT_EQ(CurrentOptionKeysDown(), r.legacy);
        // Code 56 answers for Shift alone among these keys, and a held modifier by itself does not
        // count for AnyKeyDown.
        EXPECT_EQ(IsKeyDown(56), std::string(r.key) == "shift" ? 1 : 0);
        EXPECT_EQ(AnyKeyDown(), 0);
        run(xdotool(std::string("keyup ") + r.key));
        EXPECT_TRUE(dispatch_until([&] { return CurrentOptionKeysDown() == 0; }));
        EXPECT_EQ(r.query(), 0);
    }
    // Key codes the program does not know answer 0.
    run(xdotool("keydown a"));
    // The expected answers are 0, which they would also be before the key press arrived. The wait
    // gives the press time to come in first.
    settle();
    EXPECT_EQ(IsKeyDown(0), 0);
    EXPECT_EQ(IsKeyDown(100), 0);
    run(xdotool("keyup a"));
}

TEST_F(Desktop, CapsLockIsItsLockState) {
    EXPECT_EQ(AlphaLockDown(), 0);
    // "key" sends a press and a release, so the 1 that follows comes from the lock state and not
    // from a key still held.
    run(xdotool("key Caps_Lock"));
    EXPECT_TRUE(dispatch_until([] { return AlphaLockDown() == 1; }));
    EXPECT_EQ(CurrentOptionKeysDown(), 0x0400);
    // The second press switches the lock off again. TearDown releases held keys but does not undo
    // a lock, so leaving it on would add 0x0400 to the modifiers of later tests.
    run(xdotool("key Caps_Lock"));
    EXPECT_TRUE(dispatch_until([] { return AlphaLockDown() == 0; }));
}

TEST_F(Desktop, TheStopChordCountsOnlyInOurWindow) {
    auto w = window(100, 100);
    // With --sync xdotool waits until the window has the focus; the next line then waits until the
    // toolkit has noticed it too.
    run(xdotool("windowfocus --sync " + window_id(*w)));
    ASSERT_TRUE(dispatch_until([] { return juce::Process::isForegroundProcess(); }));
    EXPECT_EQ(CmdPeriodDown(), 0);
    run(xdotool("keydown ctrl+period"));
    EXPECT_TRUE(dispatch_until([] { return CmdPeriodDown() == 1; }));
    // Another program's window takes the focus with the chord still held.
    Display *other = XOpenDisplay(nullptr);
    // A connection of its own makes a window the toolkit knows nothing about, so giving it the
    // focus looks the same as switching to another program.
    ASSERT_NE(other, nullptr);
    const Window foreign = XCreateSimpleWindow(other, DefaultRootWindow(other), 500, 500, 100, 100, 0, 0, 0);
    XMapWindow(other, foreign);
    // The window id is about to be used by xdotool, a different client. XSync makes sure the
    // server has carried out the create and the map first, as a window that is not mapped can't
    // take the focus.
    XSync(other, False);
    settle();
    run(xdotool("windowfocus --sync " + std::to_string(foreign)));
    EXPECT_TRUE(dispatch_until([] { return !juce::Process::isForegroundProcess(); }));
    // The two queries part here: the chord needs the keys and the foreground, while CtrlKeyDown
    // looks at the key alone.
    EXPECT_EQ(CmdPeriodDown(), 0);
    EXPECT_EQ(CtrlKeyDown(), 1) << "the chord is still held";
    // The keys go up while the other window has the focus. After the focus comes back the state
    // must still read as released, which the last checks of the test make sure of.
    run(xdotool("keyup ctrl+period"));
    XDestroyWindow(other, foreign);
    XCloseDisplay(other);
    run(xdotool("windowfocus --sync " + window_id(*w)));
    EXPECT_TRUE(dispatch_until([] { return juce::Process::isForegroundProcess(); }));
    EXPECT_TRUE(dispatch_until([] { return CtrlKeyDown() == 0; }));
    EXPECT_EQ(CmdPeriodDown(), 0);
}

TEST_F(Desktop, TheLeftButton) {
    // The test has put no window of its own at 700, 600, so the button state has to be known
    // without a click arriving in one.
    run(xdotool("mousemove 700 600 mousedown 1"));
    EXPECT_TRUE(dispatch_until([] { return IsLeftMouseButtonDown() == 1; }));
    run(xdotool("mouseup 1"));
    EXPECT_TRUE(dispatch_until([] { return IsLeftMouseButtonDown() == 0; }));
}

// --- Displays and the pointer --------------------------------------------------------

TEST_F(Desktop, OneScreen) {
    // The size below is that of the test's own Xvfb; the nested display is laid out differently.
    if (std::getenv(kTwoScreensChild)) return;
    EXPECT_EQ(jmonitor_getnumdisplays(), 1);
    t_rect r{};
    jmonitor_getdisplayrect(0, 0, &r);
    // Width and height are packed into one number, so a single check covers both: 1024 * 10000 +
    // 768 = 10240768.
    EXPECT_EQ(r.width * 10000 + r.height, 1024 * 10000 + 768);
    // There is no display 5. The rectangle still holds the values of the call before, so the sum
    // of 0 shows that it is overwritten with zeros and not left as it was.
    jmonitor_getdisplayrect(0, 5, &r);
    EXPECT_EQ(r.x + r.y + r.width + r.height, 0);
    EXPECT_EQ(jmonitor_getdisplayscalefactor(-1), 1.0);
    EXPECT_EQ(jmonitor_getdisplayscalefactor(0), 1.0);
    jmonitor_getdisplayrect_foralldisplays(0, &r);
    EXPECT_EQ(r.width, 1024);
    // The point lies outside the screen, to the right and above. The nearest display is given
    // instead of an empty rectangle.
    jmonitor_getdisplayrect_forpoint(0, t_pt{5000, -300}, &r);
    EXPECT_EQ(r.width, 1024);
    double x = 0, y = 0;
    // At a scale factor of 1 only the rounding to whole pixels remains: 10.4 becomes 10 and 20.6
    // becomes 21, so the packed value is 10 * 1000 + 21 = 10021.
    jmonitor_scale_pt(10.4, 20.6, &x, &y);
    EXPECT_EQ(x * 1000 + y, 10021);
}

// In the child: the display is a nested Xephyr with two screens side by side.
TEST_F(Desktop, TwoScreensChild) {
    // In an ordinary run this returns at once and passes. In the child the printed lines are the
    // result: the parent searches for them word for word, so a changed format has to be changed
    // there too.
    if (!std::getenv(kTwoScreensChild)) return;
    ASSERT_EQ(jmonitor_getnumdisplays(), 2);
    t_rect r{};
    // x = 5000 is to the right of both screens. The second one, which spans 640 to 960, is the
    // nearer, so its rectangle is expected.
    jmonitor_getdisplayrect_forpoint(0, t_pt{5000, 100}, &r);
    std::printf("nearest: %g %g %g %g\n", r.x, r.y, r.width, r.height);
    jmonitor_getdisplayrect_forpoint(0, t_pt{100, 100}, &r);
    std::printf("first: %g %g %g %g\n", r.x, r.y, r.width, r.height);
    jmonitor_getdisplayrect_foralldisplays(0, &r);
    std::printf("all: %g %g %g %g\n", r.x, r.y, r.width, r.height);
    jmonitor_getdisplayrect(0, 5, &r);
    std::printf("index 5: %g %g %g %g\n", r.x, r.y, r.width, r.height);
}

TEST_F(Desktop, TwoScreensFindTheNearest) {
    if (std::getenv(kTwoScreensChild)) return;
    // Xephyr with two screens joined by Xinerama, nested in the Xvfb.
    int fds[2];
    // Xephyr picks a free display number itself and writes it, followed by a newline, to the
    // descriptor given with -displayfd. Reading that line gives the number and also waits until
    // the server is ready.
    ASSERT_EQ(pipe(fds), 0);
    const pid_t xephyr = fork();
    if (xephyr == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xephyr", "Xephyr", "-displayfd", fd.c_str(), "+xinerama", "-screen", "640x480+0+0", "-screen",
               "320x240+640+0", "-nolisten", "tcp", static_cast<char *>(nullptr));
        // Reached only if Xephyr could not be run. _exit skips the exit handlers and the buffered
        // output that the fork copied from the test process.
        _exit(127);
    }
    // The parent has to drop its copy of the write end. Otherwise, if Xephyr dies without writing,
    // the read below would never see the end of the pipe and would block for good.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xephyr did not start";
    // This process's toolkit is already tied to the Xvfb, so the same test program is started
    // afresh with DISPLAY naming the Xephyr and a filter that picks the one child test.
    const auto r = qor::test::run_program(
        fs::read_symlink("/proc/self/exe").string(), {},
        {std::string(kTwoScreensChild) + "=1", "DISPLAY=:" + number, "GTEST_FILTER=Desktop.TwoScreensChild"});
    // The server is ended and reaped before the results are checked, so a failed check leaves no
    // Xephyr behind.
    kill(xephyr, SIGTERM);
    waitpid(xephyr, nullptr, 0);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("nearest: 640 0 320 240\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("first: 0 0 640 480\n"), std::string::npos) << r.out;
    // The rectangle around both screens: 640 + 320 = 960 wide, and as high as the taller one, 480.
    EXPECT_NE(r.out.find("all: 0 0 960 480\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("index 5: 0 0 0 0\n"), std::string::npos) << r.out;
}

TEST_F(Desktop, MovecursorPlacesThePointer) {
    // One number carries both coordinates, x in the high 16 bits and y in the low 16, so this is x
    // = 100, y = 50.
    movecursor((100L << 16) | 50);
    // The space after 50 matters: without it y:500 would match as well.
    EXPECT_NE(output_of("xdotool getmouselocation").find("x:100 y:50 "), std::string::npos);
    int x = 0, y = 0;
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x * 1000 + y, 100050);
    jmouse_setposition_global(300, 200);
    // Either coordinate may be left out by passing null.
    jmouse_getposition_global(&x, nullptr);
    EXPECT_EQ(x, 300);
    // Both halves are signed.
    movecursor(static_cast<long>((0xFFFFu << 16) | 0xFFFFu));
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x + y, 0) << "the pointer stays on the screen";
}

// A nobox class of the test with its direct methods, made once per name.
qorclass *test_class(const char *name, long size, std::initializer_list<std::pair<void *, const char *>> methods) {
    // The size is that of the test's own struct, whose first member is the object, since
    // object_alloc's result is cast to that struct. The callers keep the class in a function
    // static so that each name is registered only once.
    qorclass *k = class_new(name, nullptr, nullptr, size, nullptr, 0);
    for (const auto &[fn, selector] : methods) class_addmethod(k, reinterpret_cast<method>(fn), selector, ARG_DIRECT, 0);
    class_register(gensym("nobox"), k);
    return k;
}

// The cursor goes to the view's content component, or to a box's component
// in the view.
TEST_F(Desktop, CursorKinds) {
    auto w = window(100, 100);
    qor::test::box_component_standin box_component;
    object box{};
    qor::test::view_standin *view = qor::test::view_standin_new();
    view->content = w.get();
    view->box = &box;
    view->box_component = &box_component;
    // With no box the cursor goes to the view's content component, here the window. Each call
    // expects a different cursor from the one before, so a call that did nothing would be noticed.
    jmouse_setcursor(&view->ob, nullptr, 3);
    EXPECT_TRUE(w->getMouseCursor() == juce::MouseCursor::IBeamCursor);
    jmouse_setcursor(&view->ob, nullptr, 25);
    EXPECT_TRUE(w->getMouseCursor() == juce::MouseCursor::NormalCursor);
    jmouse_setcursor(&view->ob, nullptr, 0);
    EXPECT_TRUE(w->getMouseCursor() == juce::MouseCursor::NoCursor);
    // With a box the cursor goes to that box's component. The content component must keep the
    // hidden cursor set just above.
    jmouse_setcursor(&view->ob, &box, 8);
    EXPECT_TRUE(box_component.getMouseCursor() == juce::MouseCursor::LeftRightResizeCursor);
    EXPECT_TRUE(w->getMouseCursor() == juce::MouseCursor::NoCursor) << "only the box's component";
    jmouse_setcursor(nullptr, nullptr, 3);  // nothing to set it on
    object_free(view);
}

// The object under the pointer, through the components' links: a box's
// component, else the patcher of the content component around it.
TEST_F(Desktop, TheObjectUnderThePointer) {
    // The declaration order matters at the end of the test: the child goes first, then the
    // content, then the window, so each component is removed from a parent that still exists.
    auto w = window(100, 100);
    qor::test::content_component_standin content;
    qor::test::box_component_standin child;
    object box{}, patcher{};
    content.patcher = &patcher;
    content.setBounds(0, 0, 150, 100);
    child.box = &box;
    child.setBounds(10, 10, 50, 50);
    content.addAndMakeVisible(child);
    w->addAndMakeVisible(content);
    // The rows are relative to the component's own corner on the screen, which a title bar can
    // move away from the 100, 100 asked for.
    const auto at = w->getScreenPosition();
    struct row {
        int x, y;
        object *expected;
    };
    // The child covers 10 to 60 both ways, so 20, 20 hits the box. 100, 80 is outside the child
    // but inside the 150 by 100 content, which gives the patcher. 170, 130 is inside the 200 by
    // 150 window but outside the content, so there is no object.
    for (const row &r : {row{20, 20, &box}, row{100, 80, &patcher}, row{170, 130, nullptr}}) {
        jmouse_setposition_global(at.x + r.x, at.y + r.y);
        // The outcome of the wait is not checked here; the next line reports a mismatch together
        // with the point.
        dispatch_until([&] { return jmouse_getobject() == r.expected; }, 1000);
        EXPECT_EQ(jmouse_getobject(), r.expected) << r.x << ", " << r.y;
    }
}

// --- The global mouse ---------------------------------------------------------------

struct mouse_listener {
    // The object must stay the first member: its address is what gets registered, and the methods
    // below receive it back as the whole struct.
    object ob;
    // Points to the test's own vector and is not owned. It has to be set before registering,
    // because the listener is called during globalmouse_addlistener.
    std::vector<std::string> *log;
};

// The class stores these functions as untyped pointers, so the compiler can't check the signatures
// against the calls. The order and types of the parameters have to match the message exactly.
void gm_wheel(mouse_listener *x, long smooth, long, double dx, double dy) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "wheel %g %g %ld", dx, dy, smooth);
    x->log->push_back(buf);
}
void gm_move(mouse_listener *x, object *view, double px, double py, long mods) {
    char buf[128];
    // The view's address goes last because it differs from run to run; the test can then compare
    // just the beginning of the entry.
    std::snprintf(buf, sizeof buf, "move %g %g %lx %p", px, py, mods, static_cast<void *>(view));
    x->log->push_back(buf);
}
void gm_drag(mouse_listener *x, object *, double px, double py, long mods) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "drag %g %g %lx", px, py, mods);
    x->log->push_back(buf);
}

qorclass *listener_class() {
    static qorclass *c = test_class("desktoptest.mouse", sizeof(mouse_listener),
                                    {{reinterpret_cast<void *>(gm_wheel), "mousewheelmove"},
                                     {reinterpret_cast<void *>(gm_move), "mousemove"},
                                     {reinterpret_cast<void *>(gm_drag), "mousedrag"}});
    return c;
}

TEST_F(Desktop, GlobalMouseListeners) {
    std::vector<std::string> log;
    auto *x = static_cast<mouse_listener *>(object_alloc(listener_class()));
    x->log = &log;
    // Placed before registering, because the first report already carries the pointer's position.
    jmouse_setposition_global(400, 300);
    globalmouse_addlistener(&x->ob);
    // An ASSERT, since the next lines index both entries.
    ASSERT_EQ(log.size(), 2u) << "heard at once";
    EXPECT_EQ(log[0], "wheel 0 0 0");
    // rfind with position 0 is a test for a prefix: the view's address after it is left unchecked.
    EXPECT_EQ(log[1].rfind("move 400 300 0 ", 0), 0u) << log[1];
    globalmouse_addlistener(&x->ob);
    EXPECT_EQ(log.size(), 2u) << "a second registration is ignored";

    // An idle pointer calls nobody.
    settle(300);
    // The first wait lets late reports from registering arrive. Only what comes after this clear
    // counts as a call made while idle.
    log.clear();
    settle(300);
    // The message is evaluated only if the check fails, and then the log has a first entry to
    // show.
    EXPECT_TRUE(log.empty()) << log.front();

    // Two wheel events between ticks arrive summed.
    auto w = window(100, 100);
    auto *peer = w->getPeer();
    ASSERT_NE(peer, nullptr);
    juce::MouseWheelDetails wheel{0.0f, 0.25f, false, false, false};
    log.clear();
    // Both events are handed over on this thread with no dispatching in between, so no tick can
    // fall between them. The listener must see one call with 0.25 + 0.25 = 0.5.
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, {50.0f, 50.0f},
                           juce::Time::currentTimeMillis(), wheel);
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, {50.0f, 50.0f},
                           juce::Time::currentTimeMillis(), wheel);
    EXPECT_TRUE(dispatch_until([&] { return !log.empty(); }));
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0], "wheel 0 0.5 0");

    // The left button held makes it a drag.
    settle(100);
    log.clear();
    run(xdotool("mousemove 600 500 mousedown 1"));
    // Every entry is searched, not just the last: plain moves may come before the button press is
    // seen, and further drags may follow. The trailing 10 is hexadecimal, the modifier value while
    // the left button is down.
    EXPECT_TRUE(dispatch_until([&] {
        for (const auto &l : log)
            if (l == "drag 600 500 10") return true;
        return false;
    })) << (log.empty() ? "" : log.back());
    run(xdotool("mouseup 1"));
    settle(100);

    globalmouse_removelistener(&x->ob);
    log.clear();
    run(xdotool("mousemove 10 10"));
    settle(200);
    EXPECT_TRUE(log.empty()) << "no listener after removal";
    globalmouse_removelistener(&x->ob);  // not registered: nothing happens
    object_free(x);
}

// A listener that leaves while it is called ends the poller safely.
struct leaving_listener {
    object ob;
    int calls;
};
// The class has this one method only, so the wheel message that registering also sends must be
// tolerated by a listener without a method for it.
void leave_on_move(leaving_listener *x, object *, double, double, long) {
    ++x->calls;
    globalmouse_removelistener(&x->ob);
}

TEST_F(Desktop, AListenerMayLeaveWhileItIsCalled) {
    static qorclass *k = test_class("desktoptest.leaving", sizeof(leaving_listener),
                                    {{reinterpret_cast<void *>(leave_on_move), "mousemove"}});
    auto *x = static_cast<leaving_listener *>(object_alloc(k));
    x->calls = 0;
    globalmouse_addlistener(&x->ob);
    // The first call came from inside globalmouse_addlistener, so the listener has already removed
    // itself by the time that function returns. The real pointer move below must not reach it any
    // more.
    EXPECT_EQ(x->calls, 1);
    run(xdotool("mousemove 20 20"));
    settle(200);
    EXPECT_EQ(x->calls, 1);
    object_free(x);
}

// --- The clipboard --------------------------------------------------------------------

TEST_F(Desktop, ClipboardTextCrossesBothWays) {
    const long before = systemclip_changenumber();
    // Reading the number must not change it, as a paste check may ask for it again and again.
    EXPECT_EQ(systemclip_changenumber(), before) << "idle";
    const std::string text = "h\xc3\xa9llo";
    EXPECT_EQ(systemclip_puttext(text.c_str(), static_cast<long>(text.size())), 0);
    EXPECT_TRUE(dispatch_until([&] { return systemclip_changenumber() > before; })) << "our own put counts";
    // xclip asks this process for the text, so the loop has to keep running while it waits.
    EXPECT_EQ(while_serving("xclip -o -selection clipboard"), text);

    const long mine = systemclip_changenumber();
    // The shell's printf turns the octal escapes into the same two bytes of UTF-8. The length
    // below counts bytes: 1 + 2 + 3 for the first word and 11 for the rest make 17.
    EXPECT_TRUE(xclip_put("printf 'h\\303\\251llo from xclip'")) << "another program's put counts";
    EXPECT_GT(systemclip_changenumber(), mine);
    long length = -1;
    // Starts empty; systemclip_gettext makes it large enough and ends the text with a zero byte,
    // which the string comparison relies on.
    char **h = sysmem_newhandle(0);
    EXPECT_EQ(systemclip_gettext(&length, h), 0);
    EXPECT_STREQ(*h, "h\xc3\xa9llo from xclip");
    EXPECT_EQ(length, 17);
    length = -1;
    // Without a handle the call answers -1 but still fills in the length.
    EXPECT_EQ(systemclip_gettext(&length, nullptr), -1) << "only a length";
    EXPECT_EQ(length, 17);

    // A null text counts as an empty one, whatever length is given with it: the read that follows
    // succeeds with length 0.
    EXPECT_EQ(systemclip_puttext(nullptr, 5), 0);
    EXPECT_EQ(systemclip_gettext(&length, h), 0);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(*h, "");
    sysmem_freehandle(h);
}

// Another program's text larger than one property read (the toolkit's own
// read stops at 400,000 bytes) arrives whole, through the owner's pieces.
TEST_F(Desktop, AnotherProgramsLargeTextArrivesWhole) {
    const std::string path = qor::test::scratch_folder("cliptext") + "/large.qorpat";
    std::string text = "{ \"patcher\" : { \"boxes\" : [ ";
    // Grows to a little over 2 MiB, about five times the 400,000 bytes. The running number makes
    // each piece different, so a lost or swapped part shows in the comparison, and the two-byte
    // character catches a wrong conversion.
    for (int i = 0; text.size() < (2u << 20); ++i)
        text += (i ? ", " : "") + std::string("{ \"box\" : { \"id\" : \"obj-") + std::to_string(i) +
                "\", \"text\" : \"+ 1 \xc3\xa9\" } }";
    text += " ] } }";
    {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(xclip_put("cat '" + path + "'", "UTF8_STRING"));
    long length = -1;
    char **h = sysmem_newhandle(0);
    ASSERT_EQ(systemclip_gettext(&length, h), 0);
    EXPECT_EQ(length, static_cast<long>(text.size()));
    // The length is tested first, as a negative one must not be turned into a string size.
    EXPECT_TRUE(length > 0 && std::string(*h, static_cast<std::size_t>(length)) == text) << "the text as it was put";

    // This program's own text is still handed back from its own copy.
    ASSERT_EQ(systemclip_puttext(text.c_str(), static_cast<long>(text.size() / 2)), 0);
    ASSERT_EQ(systemclip_gettext(&length, h), 0);
    EXPECT_EQ(length, static_cast<long>(text.size() / 2));
    sysmem_freehandle(h);

    // While it is this program's, the clipboard holds no image, and saying
    // so does not wait for the program's own window to answer (a paste asks
    // it first: it waited for the request's two-second limit).
    const auto asked = clock_type::now();
    t_jsurface *image = nullptr;
    EXPECT_EQ(systemclip_getimage(nullptr), -1);
    EXPECT_EQ(systemclip_getimage(&image), -1);
    EXPECT_EQ(image, nullptr);
    // Covers both image queries together and stays far below the two-second limit, so even one
    // request that ran into it would fail the check.
    EXPECT_LT(clock_type::now() - asked, std::chrono::milliseconds(500));
}

// A PNG of the size on the clipboard, owned by xclip.
std::string png_file(int w, int h) {
    juce::Image image(juce::Image::ARGB, w, h, true);
    image.clear(image.getBounds(), juce::Colours::red);
    const std::string path = qor::test::scratch_folder("clipimage") + "/image.png";
    juce::File file(path);
    // The stream is flushed and closed when the function returns, so the file is complete by the
    // time the caller hands it to xclip.
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return path;
}

TEST_F(Desktop, ClipboardImagesAreReadWithinTheReadersLimit) {
    ASSERT_TRUE(xclip_put("printf 'text only'"));
    t_jsurface *s = nullptr;
    EXPECT_EQ(systemclip_getimage(&s), -1) << "text is no image";
    EXPECT_EQ(s, nullptr);

    const std::string png = png_file(7, 5);
    ASSERT_TRUE(xclip_put("cat '" + png + "'", "image/png"));
    EXPECT_EQ(systemclip_getimage(nullptr), 0) << "answered without decoding";
    // The surface now belongs to the test, which destroys it below. The unequal sides, 7 and 5,
    // would reveal a swapped width and height.
    ASSERT_EQ(systemclip_getimage(&s), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 7);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 5);
    jgraphics_surface_destroy(s);

    // More than the bound: refused before it is all read.
    std::string bytes;
    // A PNG's signature and header chunk alone take 33 bytes, so a limit of 16 is exceeded by any
    // valid file.
    EXPECT_EQ(qor::platform::x11::clipboard_read("image/png", 16, bytes), qor::platform::x11::transfer::too_large);
    EXPECT_EQ(qor::platform::x11::clipboard_read("image/png", 1 << 20, bytes), qor::platform::x11::transfer::ok);
    // The signature of a PNG begins with a byte that is not text, followed by these three letters.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    const auto types = qor::platform::x11::clipboard_types();
    EXPECT_NE(std::find(types.begin(), types.end(), "image/png"), types.end());

    // Damaged image bytes: no surface.
    const std::string broken = qor::test::scratch_folder("clipbroken") + "/broken.png";
    {
        // 40 bytes keep the signature and the whole header chunk (8 + 25 = 33) but cut into what
        // follows. The type and size look right, and the failure comes only from decoding.
        std::string head = qor::test::read_file(png).substr(0, 40);
        std::FILE *f = std::fopen(broken.c_str(), "wb");
        std::fwrite(head.data(), 1, head.size(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(xclip_put("cat '" + broken + "'", "image/png"));
    // s still holds the address of the surface destroyed above, so the null that follows shows
    // that a failed read clears the pointer.
    EXPECT_EQ(systemclip_getimage(&s), -1);
    EXPECT_EQ(s, nullptr);
}

// A large transfer comes in pieces (the owner's incremental protocol) and is
// bounded all the same.
TEST_F(Desktop, IncrementalTransfersAreBounded) {
    const std::string path = qor::test::scratch_folder("cliplarge") + "/large.bin";
    {
        std::string data(24 << 20, 'x');
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(xclip_put("cat '" + path + "'", "application/x-qor-test"));
    std::string bytes;
    // The limit of 32 MiB leaves room for the 24 MiB of data, so this read has to run to its end.
    EXPECT_EQ(qor::platform::x11::clipboard_read("application/x-qor-test", 32 << 20, bytes, 10000),
              qor::platform::x11::transfer::ok);
    EXPECT_EQ(bytes.size(), 24u << 20);
    // The owner serves one transfer at a time: a fresh one for the bounded read.
    ASSERT_TRUE(xclip_put("cat '" + path + "'", "application/x-qor-test"));
    EXPECT_EQ(qor::platform::x11::clipboard_read("application/x-qor-test", 1 << 20, bytes),
              qor::platform::x11::transfer::too_large);
    // The string came in with 24 MiB from the read before. A refused transfer must leave neither
    // that nor more than the limit in it.
    EXPECT_LE(bytes.size(), 1u << 20);
}

// --- Overlays ----------------------------------------------------------------------------

struct overlay_owner {
    object ob;
    t_jdesktopui *ui;
    int paints, graphics_in_paint, downs;
    long hit;  // -1: the class without hittest
};

// Counts the paints and, separately, those that had a drawing context; the two must be equal in
// the first test.
void owner_paint(overlay_owner *x, t_jdesktopui *ui) {
    ++x->paints;
    t_jgraphics *g = jdesktopui_get_jgraphics(ui);
    if (g) {
        ++x->graphics_in_paint;
        // Opaque red over the whole 200 by 100 overlay: any transparency found in a snapshot then
        // comes from the fade and not from the drawing.
        jgraphics_set_source_rgba(g, 1, 0, 0, 1);
        jgraphics_rectangle(g, 0, 0, 200, 100);
        jgraphics_fill(g);
    }
}
long owner_hittest(overlay_owner *x, t_jdesktopui *, long, long) { return x->hit; }
void owner_mousedown(overlay_owner *x, t_jdesktopui *, double, double, long) { ++x->downs; }

qorclass *owner_class() {
    static qorclass *c = test_class("desktoptest.owner", sizeof(overlay_owner),
                                    {{reinterpret_cast<void *>(owner_paint), "paint"},
                                     {reinterpret_cast<void *>(owner_hittest), "hittest"},
                                     {reinterpret_cast<void *>(owner_mousedown), "mousedown"}});
    return c;
}

class Overlay : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        // A skip in the base class only returns from its own SetUp, so it has to be asked for
        // here. The two pointers then stay null and TearDown passes over them.
        if (IsSkipped()) return;
        owner_ = static_cast<overlay_owner *>(object_alloc(owner_class()));
        owner_->paints = owner_->graphics_in_paint = owner_->downs = 0;
        owner_->hit = 1;
        t_rect r{300, 200, 200, 100};
        owner_->ui = ui_ = jdesktopui_new(&owner_->ob, 0, &r);
        ASSERT_NE(ui_, nullptr);
    }
    void TearDown() override {
        // The overlay goes before its owner, because it calls the owner's methods for painting,
        // hit tests and clicks.
        if (ui_) jdesktopui_destroy(ui_);
        if (owner_) object_free(owner_);
        Desktop::TearDown();
    }
    // The overlay's window (the overlay is its component).
    juce::Component &component() { return *reinterpret_cast<juce::Component *>(ui_); }
    overlay_owner *owner_ = nullptr;
    t_jdesktopui *ui_ = nullptr;
};

TEST_F(Overlay, TheContextExistsOnlyWhilePainting) {
    EXPECT_EQ(jdesktopui_get_jgraphics(ui_), nullptr);
    jdesktopui_setvisible(ui_, 1);
    // Making the overlay visible does not paint it by itself; the paint comes through the loop.
    EXPECT_TRUE(dispatch_until([&] { return owner_->paints > 0; }));
    EXPECT_EQ(owner_->graphics_in_paint, owner_->paints);
    EXPECT_EQ(jdesktopui_get_jgraphics(ui_), nullptr);
    EXPECT_EQ(jdesktopui_get_jgraphics(nullptr), nullptr);
}

TEST_F(Overlay, RectanglesRoundHalvesUpward) {
    // Each value is rounded on its own: 0.5 gives 1, 10.5 gives 11 and 20.5 gives 21. Rounding the
    // edges instead would give a width of 11 - 1 = 10, which the check tells apart.
    t_rect r{0.5, 0.5, 10.5, 20.5};
    jdesktopui_setrect(ui_, &r);
    jdesktopui_getrect(ui_, &r);
    EXPECT_EQ(r.x * 1e6 + r.y * 1e4 + r.width * 100 + r.height, 1e6 + 1e4 + 1100 + 21);
    jdesktopui_setposition(ui_, 40.4, 50.5);
    jdesktopui_getrect(ui_, &r);
    EXPECT_EQ(r.x * 1000 + r.y, 40051);
    // r still holds the overlay's rectangle, so the zeros show that a null overlay clears the
    // result.
    jdesktopui_getrect(nullptr, &r);
    EXPECT_EQ(r.x + r.y + r.width + r.height, 0);
    // Converting a double that is not a number, or that is out of range for the integer type, is
    // undefined in C++; 3e9 already exceeds a 32-bit int. The stored result is not checked, only
    // that the call copes with such values.
    const double nan = std::nan("");
    r = t_rect{nan, 1e300, -1e300, 3e9};
    jdesktopui_setrect(ui_, &r);  // no undefined conversion
}

TEST_F(Overlay, FadesInAndOut) {
    jdesktopui_setfadetimes(ui_, 300, 0);
    jdesktopui_setvisible(ui_, 1);
    EXPECT_TRUE(component().isVisible());
    // Asked with no dispatching since the show: the overlay is visible at once but its opacity has
    // only begun to rise.
    EXPECT_LT(jdesktopui_getopacity(ui_), 0.5);
    // Mid-fade: the paint carries the opacity.
    ASSERT_TRUE(dispatch_until([&] {
        const double o = jdesktopui_getopacity(ui_);
        return o > 0.3 && o < 0.8;
    }));
    const juce::Image snap = component().createComponentSnapshot(component().getLocalBounds());
    // The limits are wider than the range waited for, since the opacity may move on before the
    // snapshot. A paint that ignored the fade would give 1 and fail.
    const float alpha = snap.getPixelAt(100, 50).getFloatAlpha();
    EXPECT_GT(alpha, 0.2f);
    EXPECT_LT(alpha, 0.9f);
    {
        juce::File file(qor::test::scratch_folder("overlay") + "/midfade.png");
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(snap, out);
        std::printf("snapshot: %s\n", file.getFullPathName().toRawUTF8());
    }
    ASSERT_TRUE(dispatch_until([&] { return jdesktopui_getopacity(ui_) == 1.0; }));
    // A second show while fully visible keeps it as it is.
    jdesktopui_setvisible(ui_, 1);
    EXPECT_EQ(jdesktopui_getopacity(ui_), 1.0);
    // A fade started again by the second show would only be seen after the loop has run, so the
    // opacity is checked once more after a wait.
    settle(100);
    EXPECT_EQ(jdesktopui_getopacity(ui_), 1.0);
    // Fade-out 0 hides at once.
    jdesktopui_setvisible(ui_, 0);
    EXPECT_FALSE(component().isVisible());
}

TEST_F(Overlay, AShowDuringAFadeOutResumesFromTheCurrentOpacity) {
    // Both directions take time here, so that the show can catch the overlay halfway through its
    // fade-out.
    jdesktopui_setfadetimes(ui_, 400, 400);
    jdesktopui_setvisible(ui_, 1);
    ASSERT_TRUE(dispatch_until([&] { return jdesktopui_getopacity(ui_) == 1.0; }));
    jdesktopui_setvisible(ui_, 0);
    ASSERT_TRUE(dispatch_until([&] { return jdesktopui_getopacity(ui_) < 0.7; }));
    const double at = jdesktopui_getopacity(ui_);
    jdesktopui_setvisible(ui_, 1);
    // Checked before the loop runs again: the new fade has to start from the value read above, and
    // a restart from 0 would fall below it. The small margin allows for rounding.
    EXPECT_GE(jdesktopui_getopacity(ui_), at - 1e-6) << "not from 0";
    settle(60);
    EXPECT_GT(jdesktopui_getopacity(ui_), at);
    EXPECT_TRUE(dispatch_until([&] { return jdesktopui_getopacity(ui_) == 1.0; }));
    EXPECT_TRUE(component().isVisible());
    // And a fade-out to the end hides it.
    jdesktopui_setvisible(ui_, 0);
    // The window stays visible while the opacity falls and is hidden only at the end, hence the
    // wait.
    EXPECT_TRUE(dispatch_until([&] { return !component().isVisible(); }));
}

TEST_F(Overlay, HitTestDecidesWhetherClicksArrive) {
    jdesktopui_setvisible(ui_, 1);
    // The first paint shows that the window is really on the screen before xdotool clicks into it.
    // Both points used below lie inside its area, 300 to 500 by 200 to 300.
    ASSERT_TRUE(dispatch_until([&] { return owner_->paints > 0; }));
    owner_->hit = 0;
    run(xdotool("mousemove 350 250 click 1"));
    settle(300);
    EXPECT_EQ(owner_->downs, 0) << "a hit test of 0 keeps the click away";
    owner_->hit = 1;
    run(xdotool("mousemove 360 260 click 1"));
    // Exactly 1, so the first click arriving late would be noticed as well.
    EXPECT_TRUE(dispatch_until([&] { return owner_->downs == 1; }));
}

// Timers call the owner back until they are stopped; destroyed with the free
// flag they leave the overlay's list.
struct timer_owner {
    object ob;
    int ticks;
};
void owner_tick(timer_owner *x, t_jdesktopui *, t_jdesktopui_timer *, void *arg) {
    // Adds the argument instead of 1, so the count also shows that the argument arrives: with 2,
    // two ticks give the 4 that is waited for.
    x->ticks += static_cast<int>(reinterpret_cast<intptr_t>(arg));
}

TEST_F(Overlay, TimersCallTheOwner) {
    static qorclass *k =
        test_class("desktoptest.timerowner", sizeof(timer_owner), {{reinterpret_cast<void *>(owner_tick), "tick"}});
    auto *x = static_cast<timer_owner *>(object_alloc(k));
    x->ticks = 0;
    t_rect r{0, 0, 10, 10};
    t_jdesktopui *ui = jdesktopui_new(&x->ob, 0, &r);
    t_jdesktopui_timer *t = jdesktopui_createtimer(ui, gensym("tick"), reinterpret_cast<void *>(intptr_t{2}));
    settle(60);
    EXPECT_EQ(x->ticks, 0) << "not started";
    jdesktopui_starttimer(t, 10);
    EXPECT_TRUE(dispatch_until([&] { return x->ticks >= 4; }));
    // Stopping with 0 keeps the timer, and the later call with 1 frees it, after which t must not
    // be used.
    jdesktopui_stoptimer(t, 0);
    const int ticks = x->ticks;
    settle(60);
    EXPECT_EQ(x->ticks, ticks);
    jdesktopui_stoptimer(t, 1);
    // A timer left behind outlives its overlay without reaching it.
    t_jdesktopui_timer *left = jdesktopui_createtimer(ui, gensym("tick"), nullptr);
    // Its argument is null, so its ticks add 0 to the count. It is running when the overlay is
    // destroyed, and the wait gives it time to fire without one.
    jdesktopui_starttimer(left, 5);
    jdesktopui_destroy(ui);
    settle(50);
    // Destroying the overlay did not free this timer; it is still the test's to destroy.
    jdesktopui_destroytimer(left);
    EXPECT_EQ(jdesktopui_createtimer(nullptr, gensym("tick"), nullptr), nullptr);
    // A timer of an object without an overlay calls its target.
    x->ticks = 0;
    t_jdesktopui_timer *own =
        qor::graphics::object_timer_new(&x->ob, gensym("tick"), reinterpret_cast<void *>(intptr_t{1}));
    jdesktopui_starttimer(own, 5);
    EXPECT_TRUE(dispatch_until([&] { return x->ticks >= 2; }));
    jdesktopui_stoptimer(own, 1);
    EXPECT_EQ(qor::graphics::object_timer_new(nullptr, gensym("tick"), nullptr), nullptr);
    object_free(x);
}

// The drawing layer's timers: stopped when made, ticks reach the owner with
// (null, the timer, the argument), a stop without freeing leaves the timer
// usable for a later start.
struct drawing_timer_owner {
    object ob;
    int ticks;
    void *seen_null;
    t_jdesktopui_timer *seen_timer;
    void *seen_arg;
};
void drawing_tick(drawing_timer_owner *x, void *null, t_jdesktopui_timer *timer, void *arg) {
    x->ticks++;
    x->seen_null = null;
    x->seen_timer = timer;
    x->seen_arg = arg;
}

TEST_F(Overlay, DrawingTimersTickTheOwnerAndSurviveAStop) {
    static qorclass *k = test_class("desktoptest.drawingtimer", sizeof(drawing_timer_owner),
                                    {{reinterpret_cast<void *>(drawing_tick), "tick"}});
    auto *x = static_cast<drawing_timer_owner *>(object_alloc(k));
    x->ticks = 0;
    // Starts as something other than null, so that finding null later proves the tick wrote it.
    x->seen_null = x;
    void *arg = reinterpret_cast<void *>(intptr_t{7});
    t_jdesktopui_timer *t = jgraphics_createtimer(&x->ob, gensym("tick"), arg);
    ASSERT_NE(t, nullptr);
    settle(30);
    EXPECT_EQ(x->ticks, 0) << "made stopped";
    jgraphics_starttimer(t, 5);
    EXPECT_TRUE(dispatch_until([&] { return x->ticks >= 2; }));
    EXPECT_EQ(x->seen_null, nullptr);
    EXPECT_EQ(x->seen_timer, t);
    EXPECT_EQ(x->seen_arg, arg);
    jgraphics_stoptimer(t, 0);
    const int ticks = x->ticks;
    settle(40);
    EXPECT_EQ(x->ticks, ticks);
    jgraphics_starttimer(t, 5);
    // Counted from the value at the stop, so only ticks after the second start can satisfy it.
    EXPECT_TRUE(dispatch_until([&] { return x->ticks >= ticks + 2; }));
    jgraphics_stoptimer(t, 1);
    jgraphics_destroytimer(nullptr);
    t_jdesktopui_timer *other = jgraphics_createtimer(&x->ob, gensym("tick"), nullptr);
    jgraphics_starttimer(other, 5);
    // Destroyed while it is still running, with no stop before it. The owner is freed last, as the
    // timers call it.
    jgraphics_destroytimer(other);
    object_free(x);
}

}  // namespace
