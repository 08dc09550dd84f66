// The patcher window's frames on a display, side by side with Pure Data's
// GUI: a chain of 2,000 "+ 0" boxes (20 columns, 60 x 40 apart, each joined
// to the next) in a window of 1280 x 1024, on an Xvfb of the program's own.
//
// - The first frame, in a fresh process (a child of this program with its own
//   copy of the patcher view and of the toolkit): the view made for the
//   loaded patcher and its canvas put in a shown window, then one software
//   render of the window by the toolkit's window (its pending repaints
//   painted and put on the display). Loading the patcher is not timed.
// - Scroll frames in the same process: two pages down in the six steps of an
//   animated scroll each (the canvas animates in 33 ms steps for 200 ms; the
//   first step, the view's first scroll, is given apart), then one page down
//   at once; each frame is the window's repaint after the move, with the
//   area the viewport drew anew (the rest of its picture is moved).
// - The first frame again in a second fresh process in which one label was
//   laid out before the clock started: the toolkit lists the system's fonts
//   at the first text it lays out, and that time is given apart. A third
//   does the same with the viewport's kept picture taken away (every frame
//   drawn whole, as before the viewport kept it), side by side.
// - Beside them, canvas_frame_compare's first frame of a fresh process (2,000
//   boxes and 1,500 cords through the drawing API), when it is built.
// - The launch of `qor --edit chain.qorpat` and of Pure Data's GUI on the
//   same chain (`pd -noaudio -nomidi -open chain.pd`) to the window shown
//   and complete: the screen is read back (XShmGetImage) until it stops
//   changing;
//   "shown" is the first capture that differs from the empty screen,
//   "complete" the capture after which nothing changed for a second.
//
//     view_frame_compare [runs] [path of qor] [--cpu N]
//
// Runs default to 7, taken in turns (frame child, canvas frame, qor, pd);
// each figure is the median. The programs under test run on one processor
// (the last this program may use, or --cpu), the display server and the
// screen captures on the one before it. Without a path, the qor next to this
// program's folder (build/qor) is used; pd is looked for on the PATH
// (puredata-gui) and its row left out when missing.
// The toolkit's X window system (its shared-memory frames) is declared
// with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chain_documents.h"
#include "patcher_file.h"
#include "child_process.h"
#include "displaced_class.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_viewport.h"
#include "editor/view/patcherview.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "virtual_display.h"

#undef KeyPress
#undef KeyRelease

// The view's copy asks the pending services for the background a box that
// shows the patcher gives it; the program's own keeps the patcher's, and so
// does this.
extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

namespace fs = std::filesystem;
using qor::bench::clock_ms;
using qor::bench::median;

constexpr int kBoxes = 2000, kColumns = 20, kDx = 60, kDy = 40, kWidth = 1280, kHeight = 1024;
constexpr int kAnimationSteps = 6;

double now_ms() { return clock_ms(CLOCK_MONOTONIC); }

int box_x(int i) { return 20 + (i % kColumns) * kDx; }
int box_y(int i) { return 20 + (i / kColumns) * kDy; }

std::string qor_chain() {
    std::vector<std::string> boxes, lines;
    for (int i = 0; i < kBoxes; ++i) boxes.push_back(qor::bench::box_json(i + 1, "+ 0", box_x(i), box_y(i), 2, 1));
    for (int i = 1; i < kBoxes; ++i) lines.push_back(qor::bench::line_json(i, i + 1));
    return qor::bench::patcher_json(boxes, lines, kWidth, kHeight);
}

std::string pd_chain() {
    std::string s = "#N canvas 0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 12;\n";
    for (int i = 0; i < kBoxes; ++i)
        s += "#X obj " + std::to_string(box_x(i)) + " " + std::to_string(box_y(i)) + " + 0;\n";
    for (int i = 0; i + 1 < kBoxes; ++i) s += "#X connect " + std::to_string(i) + " 0 " + std::to_string(i + 1) + " 0;\n";
    return s;
}

// --- The frame child ------------------------------------------------------------------------------

// The window: paints its background and notes the area of each repaint.
struct frame_window final : juce::Component {
    long painted = 0;
    void paint(juce::Graphics &g) override {
        g.fillAll(juce::Colours::white);
        const juce::Rectangle<int> clip = g.getClipBounds();
        painted += static_cast<long>(clip.getWidth()) * clip.getHeight();
    }
};

// Waits until the display has taken every frame put on it (shared-memory
// puts complete later), so that the next repaint is not put off.
void settle(juce::ComponentPeer *peer) {
    auto *xws = juce::XWindowSystem::getInstance();
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    const double start = now_ms();
    while (xws->getNumPaintsPendingForWindow(window) > 0 && now_ms() - start < 2000) {
        xws->processPendingPaintsForWindow(window);
        usleep(500);
    }
}

// One frame: the window's pending repaints painted and put on the display;
// its time (ms) and the area painted.
struct frame {
    double ms;
    long area;
};
frame repaint_now(frame_window &w) {
    auto *peer = w.getPeer();
    settle(peer);
    w.painted = 0;
    const double start = now_ms();
    peer->performAnyPendingRepaintsNow();
    return {now_ms() - start, w.painted};
}

int frame_child(const char *file, bool warm_fonts, bool without_picture) {
    setenv("QOR_LOGGING", "disabled", 0);
    qor_early_startup(QOR_TARGET_EDITOR);
    qor_startup();
    qorapplication_init();
    juce::ScopedJuceInitialiser_GUI toolkit;
    if (!qor::test::register_own_copy("nobox", "patcherview", patcherview_initclass)) return 1;

    object *p = qor::bench::read_patcher_file(file);
    if (!p) return 1;
    jpatcher_set_locked(p, 0);

    // The window, shown and idle before the clock starts.
    frame_window window;
    window.setOpaque(true);
    window.setBounds(0, 0, kWidth, kHeight);
    window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible(true);
    const double shown = now_ms();
    while (now_ms() - shown < 300) juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    repaint_now(window);

    // Asked to, one label is laid out before the clock starts: the toolkit
    // builds its list of the system's fonts at the first text it lays out.
    double fonts_ms = 0;
    if (warm_fonts) {
        const double f0 = now_ms();
        juce::GlyphArrangement label;
        label.addLineOfText(juce::Font(12.0f), "+ 0", 0, 0);
        fonts_ms = now_ms() - f0;
    }
    // First frame: the view and its canvas, then the window's render.
    const double start = now_ms();
    atom args[2];
    atom_setobj(args, p);
    atom_setsym(args + 1, gensym(""));
    object *v = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, args));
    if (!v) return 1;
    auto *canvas = qor::editor::as_view(v)->canvas;
    // Asked to, the viewport draws every frame whole, as it did before it
    // kept its picture.
    if (without_picture) canvas->viewport->setCachedComponentImage(nullptr);
    canvas->setBounds(0, 0, kWidth, kHeight);
    window.addAndMakeVisible(canvas);
    const double made = now_ms() - start;
    const frame first = repaint_now(window);
    const double first_ms = now_ms() - start;

    // Let the deferred work of the first frame (bounds, notifications) run.
    const double idle = now_ms();
    while (now_ms() - idle < 300) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        sched_dequeue();
    }
    repaint_now(window);

    auto &viewport = *canvas->viewport;
    const int page = viewport.getViewHeight();
    auto drawn = [&](const frame &f) { return without_picture ? f.area : viewport.getLastDrawnArea(); };
    auto scroll_by = [&](int dy) {
        viewport.setViewPosition(viewport.getViewPosition() + juce::Point<int>(0, dy));
        return repaint_now(window);
    };
    // One page down in the steps of an animated scroll, twice: the first
    // step is the view's first scroll (the viewport makes its picture then).
    frame first_scroll{};
    std::vector<double> steps;
    long step_area = 0;
    for (int k = 0; k < 2 * kAnimationSteps; ++k) {
        const int i = k % kAnimationSteps;
        const frame f = scroll_by(page * (i + 1) / kAnimationSteps - page * i / kAnimationSteps);
        if (k == 0) {
            first_scroll = f;
            first_scroll.area = drawn(f);
            continue;
        }
        steps.push_back(f.ms);
        step_area = std::max(step_area, drawn(f));
    }
    // One page down at once.
    frame jump = scroll_by(page);
    jump.area = drawn(jump);
    std::printf("%.2f %.2f %ld %.2f %ld %.2f %ld %d %ld %.2f %.2f\n", first_ms, made, first.area, jump.ms, jump.area,
                median(steps), step_area, page, static_cast<long>(jpatcher_get_count(p)), fonts_ms, first_scroll.ms);
    std::fflush(stdout);
    _exit(0);  // the shut-down is not what is measured
}

// --- Whole programs to the window complete -------------------------------------------------------------

// The processor to pin to: the one asked for, else the last this program may use.
void pin(int cpu) { qor::bench::run_on_cpu(cpu); }

// The screen's pixels, read back through shared memory (xwd takes half a
// second for a screen this size on the development machine).
class screen_reader {
public:
    explicit screen_reader(Display *d) : d_(d) {
        const int screen = DefaultScreen(d);
        image_ = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                                 nullptr, &shm_, static_cast<unsigned>(DisplayWidth(d, screen)),
                                 static_cast<unsigned>(DisplayHeight(d, screen)));
        if (!image_) return;
        size_ = static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(image_->height);
        shm_.shmid = shmget(IPC_PRIVATE, size_, IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char *>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        ok_ = shm_.shmaddr != reinterpret_cast<char *>(-1) && XShmAttach(d, &shm_);
        XSync(d, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    ~screen_reader() {
        if (!image_) return;
        if (ok_) XShmDetach(d_, &shm_);
        XSync(d_, False);
        if (shm_.shmaddr != reinterpret_cast<char *>(-1)) shmdt(shm_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
    }
    bool ok() const { return ok_; }
    std::string read() {
        XShmGetImage(d_, DefaultRootWindow(d_), image_, 0, 0, AllPlanes);
        return std::string(image_->data, size_);
    }

private:
    Display *d_;
    XImage *image_ = nullptr;
    XShmSegmentInfo shm_{};
    std::size_t size_ = 0;
    bool ok_ = false;
};

struct launch {
    bool ok = false;
    double shown = 0, complete = 0;
};

// Starts the program (in a process group of its own, on the processor, its
// output dropped) and reads the screen back until it has been still for
// settle_ms; then ends the group and waits for the screen to be empty again.
launch time_window(const std::vector<std::string> &args, screen_reader &screen, const std::string &empty, int cpu, double settle_ms = 1000, double limit_ms = 30000) {
    launch r;
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        setpgid(0, 0);
        pin(cpu);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        qor::bench::exec_program(args[0].c_str(), args);
    }
    setpgid(pid, pid);
    std::string last = empty;
    double changed = -1, seen = -1;
    for (;;) {
        const double at = now_ms() - start;
        const std::string image = screen.read();
        if (image != last) {
            last = image;
            changed = at;
            if (seen < 0 && image != empty) seen = at;
        }
        if (seen >= 0 && now_ms() - start - changed >= settle_ms) {
            r.ok = true;
            break;
        }
        if (at > limit_ms) break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;  // ended early
    }
    r.shown = seen;
    r.complete = changed;
    kill(-pid, SIGTERM);
    const double end = now_ms();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0 && now_ms() - end < 3000) usleep(10000);
    kill(-pid, SIGKILL);
    waitpid(pid, &status, WNOHANG);
    const double gone = now_ms();
    while (screen.read() != empty && now_ms() - gone < 5000) usleep(50000);
    return r;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--frame") == 0)
        return frame_child(argv[2], argc > 3, argc > 4 && std::strcmp(argv[4], "whole") == 0);
    const qor::bench::compare_args options = qor::bench::parse_compare_args(argc, argv, 7);
    const int runs = options.runs;
    const std::string &qor = options.qor;
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string canvas_frame = (self.parent_path() / "canvas_frame_compare").string();
    const bool have_qor = access(qor.c_str(), X_OK) == 0, have_canvas = access(canvas_frame.c_str(), X_OK) == 0;
    const bool have_pd = qor::bench::on_path("pd");
    const int cpu = qor::bench::chosen_cpu(options.asked_cpu), other = cpu > 0 ? cpu - 1 : cpu;

    char folder_template[] = "/tmp/qor-view-frame-XXXXXX";
    if (!mkdtemp(folder_template)) return 2;
    const fs::path folder = folder_template;
    std::ofstream(folder / "chain.qorpat") << qor_chain();
    std::ofstream(folder / "chain.pd") << pd_chain();
    fs::create_directories(folder / "home");
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "home/.local/share").c_str(), 1);

    // The display, its server and the screen captures on the other processor.
    pin(other);
    qor::test::virtual_display display("1600x1200x24");
    if (display.name().empty()) {
        std::fprintf(stderr, "view_frame_compare: Xvfb could not be started\n");
        return 2;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    // A client that keeps the window-manager atoms the toolkit only looks up.
    Display *atoms = XOpenDisplay(display.name().c_str());
    if (!atoms) return 2;
    for (const char *a : {"WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
                          "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING",
                          "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                          "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_NET_WM_STATE_SKIP_TASKBAR"})
        XInternAtom(atoms, a, False);
    XSync(atoms, False);
    auto reader = std::make_unique<screen_reader>(atoms);
    screen_reader &screen = *reader;
    if (!screen.ok()) {
        std::fprintf(stderr, "view_frame_compare: the screen cannot be read back\n");
        return 2;
    }
    const std::string empty = screen.read();

    std::vector<double> first, first_warm, first_whole, fonts, made, jump[2], step[2], first_scroll[2], canvas, qor_shown, qor_complete, pd_shown, pd_complete;
    long first_area = 0, jump_area_of[3] = {}, step_area_of[3] = {}, page = 0, count = 0;
    int failures = 0;
    const std::string loadavg_before = [] {
        std::string s;
        std::getline(std::ifstream("/proc/loadavg"), s);
        return s;
    }();
    for (int i = 0; i < runs; ++i) {
        std::string reply;
        pin(cpu);
        // Cold, then with the fonts listed before, then that without the
        // viewport's kept picture.
        for (const int variant : {0, 1, 2}) {
            std::vector<std::string> args{self.string(), "--frame", (folder / "chain.qorpat").string()};
            if (variant > 0) args.push_back("warm");
            if (variant > 1) args.push_back("whole");
            double f = 0, m = 0, j = 0, s = 0, w = 0, fs = 0;
            long a = 0;
            if (!qor::bench::child_output(args, reply) ||
                std::sscanf(reply.c_str(), "%lf %lf %ld %lf %ld %lf %ld %ld %ld %lf %lf", &f, &m, &first_area, &j, &a,
                            &s, &step_area_of[variant], &page, &count, &w, &fs) != 11) {
                ++failures;
                continue;
            }
            jump_area_of[variant] = a;
            if (variant == 0) first.push_back(f), made.push_back(m);
            if (variant == 1) first_warm.push_back(f), fonts.push_back(w);
            if (variant == 2) first_whole.push_back(f);
            jump[variant > 1].push_back(j), step[variant > 1].push_back(s), first_scroll[variant > 1].push_back(fs);
        }
        if (have_canvas && qor::bench::program_output(canvas_frame.c_str(), {canvas_frame, "--child", "api"}, reply))
            canvas.push_back(std::atof(reply.c_str()));
        pin(other);
        if (have_qor) {
            const launch l = time_window({qor, "--edit", (folder / "chain.qorpat").string()}, screen, empty, cpu);
            if (l.ok)
                qor_shown.push_back(l.shown), qor_complete.push_back(l.complete);
            else
                ++failures;
        }
        if (have_pd) {
            const launch l = time_window({"pd", "-noaudio", "-nomidi", "-open", (folder / "chain.pd").string()},
                                         screen, empty, cpu);
            if (l.ok)
                pd_shown.push_back(l.shown), pd_complete.push_back(l.complete);
            else
                ++failures;
        }
    }
    std::string loadavg_after;
    std::getline(std::ifstream("/proc/loadavg"), loadavg_after);
    reader.reset();
    XCloseDisplay(atoms);
    fs::remove_all(folder);

    std::printf("%d runs in turns, programs on processor %d, display and captures on %d; load %s -> %s\n", runs, cpu,
                other, loadavg_before.c_str(), loadavg_after.c_str());
    std::printf("chain of %ld boxes, window %d x %d, page %ld px\n", count, kWidth, kHeight, page);
    std::printf("first frame (view made, window rendered)  %8.2f ms  (view and canvas made: %.2f ms; %ld px painted)\n",
                median(first), median(made), first_area);
    std::printf("first frame, the fonts listed before       %8.2f ms  (listing them took %.2f ms)\n", median(first_warm),
                median(fonts));
    std::printf("the same without the viewport's picture    %8.2f ms\n", median(first_whole));
    std::printf("scroll frame, one page at once            %8.2f ms  (%ld px drawn anew); without the picture %.2f ms\n",
                median(jump[0]), jump_area_of[1], median(jump[1]));
    std::printf("first scroll frame, a sixth of a page      %8.2f ms  (the picture made); without the picture %.2f ms\n",
                median(first_scroll[0]), median(first_scroll[1]));
    std::printf("scroll frame, a sixth of a page (animated) %7.2f ms  (up to %ld px drawn anew); without the picture "
                "%.2f ms (%ld px)\n",
                median(step[0]), step_area_of[1], median(step[1]), step_area_of[2]);
    if (have_canvas) std::printf("canvas_frame_compare first frame (API)    %8.2f ms\n", median(canvas));
    if (!qor_complete.empty())
        std::printf("qor --edit: window shown %.0f ms, complete %.0f ms\n", median(qor_shown), median(qor_complete));
    if (!pd_complete.empty())
        std::printf("pd:         window shown %.0f ms, complete %.0f ms\n", median(pd_shown), median(pd_complete));
    if (!qor_complete.empty() && !pd_complete.empty())
        std::printf("qor / pd, complete window: %.2f\n", median(qor_complete) / median(pd_complete));
    if (!have_pd) std::printf("(pd is not installed: apt-get install puredata-gui)\n");
    if (failures) std::fprintf(stderr, "%d runs failed\n", failures);
    return failures ? 1 : 0;
}
