// Switching between the tabs of a patcher window beside bringing plain
// windows forward, on an Xvfb of the program's own, with the program's own
// copy of the patcher view and of the window frame (the copies the frame
// tests build, so only with the tests).
//
// The patcher: 2,000 boxes in all, a root patcher of 1,031 boxes (1,012
// "+ 0" boxes in a chain, 20 columns, and 19 subpatchers) whose 19
// subpatchers hold a chain of 51 "+ 0" boxes each; the root patcher and every
// subpatcher show on a tab, 20 tabs.
//
// - Tab switch: a click on the next tab through the window's peer (press and
//   release, as the X server's events arrive), then the window's pending
//   repaints painted and put on the display; the time from the press to the
//   painted canvas.
// - Window switch: the same 20 patchers, each in a plain window of the same
//   size with a view of its own; the next window brought forward, then its
//   repaints painted and put on the display; the time from the call to the
//   painted canvas. Once with the canvas alone in the window, once with the
//   canvas in a window frame of its own, as a patcher window without tabs
//   has (no toolbars show in this program's frames, the tabbed one's
//   included).
// - Window switch by a click: a tab switch is a click, the window switches
//   above are calls; here the next window is brought forward as a user does
//   it, by a click on an empty place of its canvas through its peer (the
//   same events as a tab's click; the press brings the window forward and
//   gives it the focus), then the window is repainted as its uncovering asks
//   and painted; from the first event to the painted canvas. Once the canvas
//   alone, once framed. The windows of a set lie 16 pixels apart, so that the
//   corner clicked shows whatever their order.
//
// The display runs no window manager: bringing a window forward asks for it
// and nothing raises the window on the server, so the switched-to window may
// be painted while the others cover it. With TAB_SWITCH_RAISE=1 each window
// switch also raises the window itself, as a window manager would, so that
// every row paints a window that shows.
//
//     tab_switch_compare [rounds]
//
// Rounds (default 10) go through all 20 tabs or windows each, the rows taking
// their rounds in turns; the first round is given apart (each view's first
// paint, but for the rows by a click, whose windows the calls showed first);
// the figures are the median and the 90th percentile of the others, in
// milliseconds, and the median of the painting alone (after the click or the
// call), on the clock and in the program thread's processor time.
//
// With TAB_SWITCH_SHOTS naming a folder, what the display shows of the tabbed
// window after each tab switch of the second round is written there, one
// picture a tab ("tab-<index>.ppm"), to compare the pictures of two builds.
//
// To count the instructions of one row's paintings (the rounds after the
// first), name the row in TAB_SWITCH_COLLECT ("tab", "call", "framed",
// "click" or "framedclick") and run the program under
// `valgrind --tool=callgrind --collect-atstart=no`.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/frame/patcher_frame.h"
#include "editor/frame/patcher_tabs.h"
#include "editor/view/patcherview.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "screen_image.h"
#include "virtual_display.h"

#undef KeyPress
#undef KeyRelease

// The view's copy asks the pending services for the background a box that
// shows the patcher gives it; the program's own keeps the patcher's.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

namespace fs = std::filesystem;
using qor::bench::clock_ms;
using qor::editor::as_view;
using qor::editor::frame::PatcherFrameComponent;

constexpr int kTabs = 20, kSubBoxes = 51, kRootChain = 2000 - (kTabs - 1) * (kSubBoxes + 1);
constexpr int kWidth = 1200, kHeight = 800, kStep = 16;

double now_ms() { return clock_ms(CLOCK_MONOTONIC); }

std::string chain(int count, int firstId, const std::string &extra) {
    std::string boxes, lines;
    for (int i = 0; i < count; ++i) {
        if (i) boxes += ",\n";
        boxes += "{\"box\": {\"id\": \"obj-" + std::to_string(firstId + i) +
                 "\", \"qorclass\": \"newobj\", \"numinlets\": 2, \"numoutlets\": 1, \"text\": \"+ 0\", "
                 "\"patching_rect\": [" +
                 std::to_string(20 + (i % 20) * 58) + ", " + std::to_string(60 + (i / 20) * 40) + ", 50, 22]}}";
        if (i) {
            if (i > 1) lines += ",\n";
            lines += "{\"patchline\": {\"source\": [\"obj-" + std::to_string(firstId + i - 1) +
                     "\", 0], \"destination\": [\"obj-" + std::to_string(firstId + i) + "\", 0]}}";
        }
    }
    return "{\"rect\": [0, 0, " + std::to_string(kWidth) + ", " + std::to_string(kHeight) + "], \"boxes\": [" + boxes +
           extra + "], \"lines\": [" + lines + "]}";
}

std::string document() {
    std::string subs;
    for (int k = 1; k < kTabs; ++k)
        subs += ",\n{\"box\": {\"id\": \"sub-" + std::to_string(k) +
                "\", \"qorclass\": \"newobj\", \"text\": \"p sub" + std::to_string(k) +
                "\", \"patching_rect\": [" + std::to_string(20 + (k - 1) * 58) + ", 20, 50, 22], \"patcher\": " +
                chain(kSubBoxes, 1, "") + "}}";
    return "{\"patcher\": " + chain(kRootChain, 1, subs) + "}";
}

// Waits until the display has taken every frame put on it, so that the next
// repaint is not put off.
void settle(juce::ComponentPeer *peer) {
    auto *xws = juce::XWindowSystem::getInstance();
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    const double start = now_ms();
    while (xws->getNumPaintsPendingForWindow(window) > 0 && now_ms() - start < 2000) {
        xws->processPendingPaintsForWindow(window);
        usleep(500);
    }
}

// A click through the window's peer at a point of its component: the
// pointer onto it, the press, the release, as the X server's events arrive.
void click(juce::ComponentPeer *peer, juce::Point<float> at) {
    const auto t = juce::Time::currentTimeMillis();
    const auto left = juce::ModifierKeys().withFlags(juce::ModifierKeys::leftButtonModifier);
    const auto event = [&](juce::ModifierKeys mods, juce::int64 when) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               when);
    };
    event({}, t);
    event(left, t + 1);
    event({}, t + 2);
}

// What the absent window manager would do for a window brought forward.
void raise(juce::ComponentPeer *peer) {
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    ::XRaiseWindow(juce::XWindowSystem::getInstance()->getDisplay(), window);
}

// What the display shows of a window, written as a PPM picture.
bool write_shown(const std::string &display, const juce::Component &window, const fs::path &file) {
    const qor::test::screen_image screen = qor::test::capture_screen(display);
    const juce::Rectangle<int> area = window.getScreenBounds().getIntersection({0, 0, screen.width, screen.height});
    if (screen.empty() || area.isEmpty()) return false;
    qor::test::screen_image shown;
    shown.width = area.getWidth();
    shown.height = area.getHeight();
    for (int y = area.getY(); y < area.getBottom(); ++y) {
        const auto row = screen.rgb.begin() + (static_cast<long>(y) * screen.width + area.getX()) * 3;
        shown.rgb.insert(shown.rgb.end(), row, row + static_cast<long>(shown.width) * 3);
    }
    return shown.write_ppm(file);
}

void idle(double ms) {
    const double start = now_ms();
    while (now_ms() - start < ms) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        sched_dequeue();
    }
}

struct figures {
    double first = 0, median = 0, p90 = 0;
};

figures summarise(const std::vector<double> &firsts, std::vector<double> rest) {
    figures f;
    f.first = qor::bench::median(firsts);
    std::sort(rest.begin(), rest.end());
    if (!rest.empty()) {
        f.median = qor::bench::median(rest);
        f.p90 = rest[std::min(rest.size() - 1, rest.size() * 9 / 10)];
    }
    return f;
}

object *make_view(object *p) {
    atom a[2];
    atom_setobj(a, p);
    atom_setsym(a + 1, gensym(""));
    return static_cast<object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
}

std::unique_ptr<juce::DocumentWindow> make_window(const char *name, juce::Component &content, int x, int y = 20) {
    auto w = std::make_unique<juce::DocumentWindow>(name, juce::Colours::white, 0, true);
    w->setUsingNativeTitleBar(false);
    w->setTitleBarHeight(0);
    w->setContentNonOwned(&content, true);
    w->setTopLeftPosition(x, y);
    w->setVisible(true);
    return w;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    char folder_template[] = "/tmp/qor-tab-switch-XXXXXX";
    if (!mkdtemp(folder_template)) return 2;
    const fs::path folder = folder_template;
    fs::create_directories(folder / "home");
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "home/.local/share").c_str(), 1);
    setenv("QOR_LOGGING", "disabled", 0);

    auto shown = std::make_unique<qor::test::virtual_display>("2900x2300x24");
    qor::test::virtual_display &display = *shown;
    if (display.name().empty()) {
        std::fprintf(stderr, "tab_switch_compare: Xvfb could not be started\n");
        return 2;
    }
    setenv("DISPLAY", display.name().c_str(), 1);

    qor_early_startup(QOR_TARGET_EDITOR);
    qor_startup();
    qorapplication_init();
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI toolkit;
        if (!qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass)) return 1;
        auto &calls = qor::editor::patcherframe_table();
        calls.rebuild_tabs = [](void *f) {
            static_cast<PatcherFrameComponent *>(static_cast<juce::Component *>(f))->updateTabs();
        };
        calls.reorient_tabs = [](void *f) {
            static_cast<PatcherFrameComponent *>(static_cast<juce::Component *>(f))->reorientTabs();
        };

        t_dictionary *d = dictionary_fromjson(document().c_str());
        object *patcher = d ? jpatcher_load_fromdictionary("tabs.qorpat", 0, d, 0, nullptr) : nullptr;
        if (d) object_free(d);
        if (!patcher) {
            std::fprintf(stderr, "tab_switch_compare: the patcher did not load\n");
            return 1;
        }
        jpatcher_set_title(patcher, gensym("main"));
        object_attr_setlong(patcher, gensym("showrootpatcherontab"), 1);
        // The subpatchers in the order of their boxes.
        std::vector<object *> patchers{patcher};
        for (int k = 1; k < kTabs; ++k) {
            const std::string name = "sub" + std::to_string(k);
            for (object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
                object *sub = jbox_getobject(reinterpret_cast<t_jbox *>(b));
                t_rect r{};
                jbox_get_patching_rect(reinterpret_cast<t_jbox *>(b), &r);
                if (static_cast<int>(r.x) == 20 + (k - 1) * 58 && static_cast<int>(r.y) == 20) {
                    jpatcher_set_title(sub, gensym(name.c_str()));
                    object_attr_setlong(sub, gensym("showontab"), 1);
                    patchers.push_back(sub);
                    break;
                }
            }
        }
        if (static_cast<int>(patchers.size()) != kTabs) {
            std::fprintf(stderr, "tab_switch_compare: %d subpatchers found\n", static_cast<int>(patchers.size()) - 1);
            return 1;
        }
        long total = 0;
        for (object *p : patchers) total += jpatcher_get_count(p);

        // The tabbed window, beside the plain windows (which lie over each
        // other): a click goes to the window the display shows at its place.
        object *root = make_view(patcher);
        if (!root) return 1;
        as_view(root)->canvas->setBounds(0, 0, kWidth, kHeight);
        auto frame = std::make_unique<PatcherFrameComponent>(root);
        as_view(root)->patcherframe = static_cast<juce::Component *>(frame.get());
        frame->updateTabs();
        auto *tabs = frame->getTabs();
        if (!tabs || tabs->getNumTabs() != kTabs) {
            std::fprintf(stderr, "tab_switch_compare: %d tabs\n", tabs ? tabs->getNumTabs() : 0);
            return 1;
        }
        auto tabbed = make_window("tabs", *frame, 20);

        // The plain windows, one view each: the canvas alone, and again in a
        // window frame of its own as a patcher window has. The windows of a
        // set lie over each other 16 pixels apart, down and to the right, so
        // that whatever their order the top right corner of each shows,
        // where the click of a switch by a click goes.
        std::vector<object *> views;
        std::vector<std::unique_ptr<PatcherFrameComponent>> frames;
        std::vector<std::unique_ptr<juce::DocumentWindow>> windows, framed;
        for (int k = 0; k < kTabs; ++k) {
            object *v = make_view(patchers[static_cast<size_t>(k)]);
            object *w = make_view(patchers[static_cast<size_t>(k)]);
            if (!v || !w) return 1;
            views.push_back(v);
            views.push_back(w);
            juce::Component *c = as_view(v)->canvas;
            c->setBounds(0, 0, kWidth, kHeight);
            windows.push_back(
                make_window(("window " + std::to_string(k)).c_str(), *c, 1300 + kStep * k, 20 + kStep * k));
            as_view(w)->canvas->setBounds(0, 0, kWidth, kHeight);
            frames.push_back(std::make_unique<PatcherFrameComponent>(w));
            as_view(w)->patcherframe = static_cast<juce::Component *>(frames.back().get());
            framed.push_back(make_window(("framed " + std::to_string(k)).c_str(), *frames.back(), 1300 + kStep * k,
                                         1150 + kStep * k));
        }
        idle(500);

        // The rows take their rounds in turns (a round of tab switches, then
        // one of each kind of window switch), so that a drift of the
        // machine's speed falls on all of them alike.
        const char *raising = std::getenv("TAB_SWITCH_RAISE");
        const bool raiseWindows = raising && *raising && *raising != '0';
        const char *collecting = std::getenv("TAB_SWITCH_COLLECT");
        const char *shots = std::getenv("TAB_SWITCH_SHOTS");
        struct row {
            row(const char *rowName, const char *rowKey, const char *collected)
                : name(rowName), collect(collected && std::strcmp(collected, rowKey) == 0) {}
            const char *name;
            bool collect;  // callgrind counts this row's paintings
            std::vector<double> first, rest, paint, paintCpu;
        };
        row tabRow("tab switch (click to painted)", "tab", collecting),
            win("window switch (forward to painted)", "call", collecting),
            fr("framed window switch", "framed", collecting), clickWin("window switch by a click", "click", collecting),
            clickFr("framed window switch by a click", "framedclick", collecting);
        // The painting, counted by callgrind when its row is collected.
        auto paint = [](juce::ComponentPeer *p, const row &r, int round) {
            const bool counted = r.collect && round > 0;
            if (counted) CALLGRIND_TOGGLE_COLLECT;
            p->performAnyPendingRepaintsNow();
            if (counted) CALLGRIND_TOGGLE_COLLECT;
        };
        // The painting's time on the program's own thread, beside its time
        // on the clock: what the painting itself costs, waits aside.
        auto thread_ms = [] { return clock_ms(CLOCK_THREAD_CPUTIME_ID); };
        auto record = [&](row &r, int round, double start, double painting, double paintingCpu) {
            const double end = now_ms(), endCpu = thread_ms();
            (round == 0 ? r.first : r.rest).push_back(end - start);
            if (round > 0) {
                r.paint.push_back(end - painting);
                r.paintCpu.push_back(endCpu - paintingCpu);
            }
        };

        // A round of tab switches: a click on each next tab.
        tabbed->toFront(false);
        idle(200);
        auto *peer = tabbed->getPeer();
        auto switch_tabs = [&](int round) {
            for (int k = 1; k <= kTabs; ++k) {
                const int index = k % kTabs;
                juce::TabBarButton *b = tabs->getTabbedButtonBar().getTabButton(index);
                const auto at = peer->getComponent().getLocalPoint(b, b->getLocalBounds().getCentre().toFloat());
                settle(peer);
                idle(5);
                const double start = now_ms();
                click(peer, at);
                const double clicked = now_ms(), clickedCpu = thread_ms();
                paint(peer, tabRow, round);
                record(tabRow, round, start, clicked, clickedCpu);
                if (tabs->getCurrentTabIndex() != index) {
                    std::fprintf(stderr, "tab_switch_compare: tab %d did not become current\n", index);
                    status = 1;
                }
                if (shots && *shots && round == 1) {
                    settle(peer);
                    ::XSync(juce::XWindowSystem::getInstance()->getDisplay(), False);
                    if (!write_shown(display.name(), *tabbed,
                                     fs::path(shots) / ("tab-" + std::to_string(index) + ".ppm"))) {
                        std::fprintf(stderr, "tab_switch_compare: no picture of tab %d\n", index);
                        status = 1;
                    }
                }
            }
        };

        // A round of window switches, by a call or by a click in the corner
        // of the window that shows: the canvas's top right, above the boxes
        // and left of the scroll bar.
        auto switch_windows = [&](std::vector<std::unique_ptr<juce::DocumentWindow>> &set, bool byClick, row &r,
                                  int round) {
            for (int k = 0; k < kTabs; ++k) {
                juce::DocumentWindow &w = *set[static_cast<size_t>(k)];
                auto *wp = w.getPeer();
                settle(wp);
                idle(5);
                const auto at = juce::Point<float>(wp->getComponent().getWidth() - 14.0f, 4.0f);
                const double start = now_ms();
                if (byClick) {
                    click(wp, at);
                    // A click on a window that does not show there goes
                    // elsewhere: the row would not measure a switch.
                    juce::Component *hit = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
                    if (!w.isParentOf(hit)) {
                        std::fprintf(stderr, "tab_switch_compare: the click missed %s\n", w.getName().toRawUTF8());
                        status = 1;
                    }
                } else {
                    w.toFront(false);
                }
                if (raiseWindows) raise(wp);
                w.repaint();
                const double raised = now_ms(), raisedCpu = thread_ms();
                paint(wp, r, round);
                record(r, round, start, raised, raisedCpu);
            }
        };

        for (int round = 0; round < rounds; ++round) {
            switch_tabs(round);
            switch_windows(windows, false, win, round);
            switch_windows(framed, false, fr, round);
            switch_windows(windows, true, clickWin, round);
            switch_windows(framed, true, clickFr, round);
        }

        std::printf("Tab switch beside window switch: %ld boxes in %d patchers, %d x %d, %d rounds of %d%s\n", total,
                    kTabs, kWidth, kHeight, rounds, kTabs, raiseWindows ? ", windows raised" : "");
        std::printf("%-34s %10s %10s %10s %14s %10s\n", "", "first", "median", "p90", "median paint", "paint cpu");
        for (const row *r : {&tabRow, &win, &fr, &clickWin, &clickFr}) {
            const figures f = summarise(r->first, r->rest);
            std::printf("%-34s %10.2f %10.2f %10.2f %14.2f %10.2f\n", r->name, f.first, f.median, f.p90,
                        qor::bench::median(r->paint), qor::bench::median(r->paintCpu));
        }

        tabbed.reset();
        as_view(root)->patcherframe = nullptr;
        frame.reset();
        windows.clear();
        framed.clear();
        for (object *v : views) as_view(v)->patcherframe = nullptr;
        frames.clear();
        object_free(root);
        for (object *v : views) object_free(v);
        object_free(patcher);
    }
    std::fflush(stdout);
    fs::remove_all(folder);
    shown.reset();  // the display server goes with the program
    _exit(status);  // the shut-down is not what is measured
}
