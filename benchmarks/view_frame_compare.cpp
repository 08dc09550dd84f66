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
//   area the viewport drew anew (the rest of its picture is moved), and the
//   main thread's processor time of the frame beside its time on the clock.
//   With QOR_VIEW_FRAME_SHOTS set to a folder, the screen is written there
//   after each frame (not timed), to compare builds pixel for pixel.
// - The first frame again in a second fresh process in which one label was
//   laid out before the clock started: the toolkit lists the system's fonts
//   at the first text it lays out, and that time is given apart. A third
//   does the same with the viewport's kept picture taken away (every frame
//   drawn whole, as before the viewport kept it), side by side.
// - The toolkit's whole font list in a fresh process, from fontconfig's cache
//   and from a mirror of the font folder made of links (every file opened).
// - Beside them, canvas_frame_compare's first frame of a fresh process (2,000
//   boxes and 1,500 cords through the drawing API), when it is built.
// - The launch of `qor --edit chain.qorpat` and of Pure Data's GUI on the
//   same chain (`pd -noaudio -nomidi -open chain.pd`) to the window shown
//   and complete: the screen is read back (XShmGetImage) until it stops
//   changing;
//   "shown" is the first capture that differs from the empty screen,
//   "complete" the capture after which nothing changed for a second, and
//   "content complete" the last change that is more than a strip as narrow
//   as a scroll bar (qor's scroll bars show when the window opens and fade
//   700 ms later; pd's stay).
//
//     view_frame_compare [runs] [path of qor] [--cpu N] [--anchor BUILD]
//
// Runs default to 7, taken in turns (frame child, canvas frame, qor, pd);
// each figure is the median. With --anchor, the frame children, the canvas
// frame and the qor of another build folder (a build of the tree before a
// change) take their turns in the same rounds, and both are printed. The programs under test run on one processor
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
#include <cstdint>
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

// The processor time of the calling thread (ms): what a frame costs without
// the time it waited for the processor, which a loaded machine adds.
double thread_ms() { return clock_ms(CLOCK_THREAD_CPUTIME_ID); }

// One frame: the window's pending repaints painted and put on the display;
// its time (ms), the area painted and the thread's processor time (ms).
struct frame {
    double ms;
    long area;
    double cpu_ms;
};
frame repaint_now(frame_window &w) {
    auto *peer = w.getPeer();
    settle(peer);
    w.painted = 0;
    const double cpu = thread_ms();
    const double start = now_ms();
    peer->performAnyPendingRepaintsNow();
    const double ms = now_ms() - start;
    return {ms, w.painted, thread_ms() - cpu};
}

// With QOR_VIEW_FRAME_SHOTS set to a folder, the screen the window is on is
// written there after each frame (frame-MODE-N.ppm, not timed), so that the
// frames of two builds, or drawn with and without the kept picture, can be
// compared pixel for pixel.
void write_screen(frame_window &w, const char *mode, int n) {
    const char *folder = std::getenv("QOR_VIEW_FRAME_SHOTS");
    if (!folder || !*folder) return;
    settle(w.getPeer());
    Display *d = XOpenDisplay(nullptr);
    if (!d) return;
    if (XImage *image = XGetImage(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap)) {
        std::ofstream out(fs::path(folder) / ("frame-" + std::string(mode) + "-" + std::to_string(n) + ".ppm"),
                          std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long px = XGetPixel(image, x, y);
                const char rgb[3] = {static_cast<char>((px >> 16) & 0xff), static_cast<char>((px >> 8) & 0xff),
                                     static_cast<char>(px & 0xff)};
                out.write(rgb, 3);
            }
        XDestroyImage(image);
    }
    XCloseDisplay(d);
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
    const double cpu_start = thread_ms();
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
    const double first_cpu = thread_ms() - cpu_start;
    const char *mode = without_picture ? "whole" : warm_fonts ? "warm" : "cold";
    int shot = 0;
    write_screen(window, mode, shot++);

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
        const frame f = repaint_now(window);
        write_screen(window, mode, shot++);
        return f;
    };
    // One page down in the steps of an animated scroll, twice: the first
    // step is the view's first scroll (the viewport makes its picture then).
    frame first_scroll{};
    std::vector<double> steps, step_cpu;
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
        step_cpu.push_back(f.cpu_ms);
        step_area = std::max(step_area, drawn(f));
    }
    // One page down at once.
    frame jump = scroll_by(page);
    jump.area = drawn(jump);
    std::printf("%.2f %.2f %ld %.2f %ld %.2f %ld %d %ld %.2f %.2f %.2f %.2f %.2f\n", first_ms, made, first.area,
                jump.ms, jump.area, median(steps), step_area, page, static_cast<long>(jpatcher_get_count(p)), fonts_ms,
                first_scroll.ms, first_cpu, median(step_cpu), jump.cpu_ms);
    std::fflush(stdout);
    _exit(0);  // the shut-down is not what is measured
}

// --- The toolkit's font list ---------------------------------------------------------------------------

// Every family of the font folders, listed in a fresh process (the font
// panel's list and the default faces' kind lists ask for it): its time.
int fonts_child() {
    const double start = now_ms();
    const juce::StringArray families = juce::Font::findAllTypefaceNames();
    std::printf("%.2f %d\n", now_ms() - start, families.size());
    std::fflush(stdout);
    _exit(0);
}

// A copy of the font folder made of links, whose paths fontconfig's cache
// does not know: the toolkit opens every file of it to list its faces, as
// it did for every folder before it read fontconfig's cache.
constexpr const char *kFontFolder = "/usr/share/fonts";
void mirror_fonts(const fs::path &mirror) {
    std::error_code error;
    for (fs::recursive_directory_iterator i(kFontFolder, fs::directory_options::follow_directory_symlink, error), end;
         !error && i != end; i.increment(error)) {
        if (i->is_directory()) continue;
        const fs::path link = mirror / fs::relative(i->path(), kFontFolder);
        fs::create_directories(link.parent_path(), error);
        fs::create_symlink(i->path(), link, error);
    }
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
    int width() const { return image_ ? image_->width : 0; }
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
    double shown = 0, complete = 0, content = 0;
};

// The bounding box of the pixels in which two captures differ.
struct changed_box {
    int left = 0, top = 0, right = -1, bottom = -1;
};
changed_box changed_pixels(const std::string &a, const std::string &b, int width) {
    changed_box box;
    const int rows = static_cast<int>(a.size() / (4 * static_cast<std::size_t>(width)));
    const auto *pa = reinterpret_cast<const std::uint32_t *>(a.data());
    const auto *pb = reinterpret_cast<const std::uint32_t *>(b.data());
    box.left = width;
    for (int y = 0; y < rows; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (std::memcmp(pa + row, pb + row, 4 * static_cast<std::size_t>(width)) == 0) continue;
        if (box.bottom < 0) box.top = y;
        box.bottom = y;
        for (int x = 0; x < width; ++x)
            if (pa[row + x] != pb[row + x]) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
            }
    }
    return box;
}

// A change that lies in a strip no wider (or taller) than a scroll bar: a
// scroll bar showing or fading away, not the content being drawn.
bool scroll_bar_only(const changed_box &box) {
    constexpr int kStrip = 16;
    return box.bottom >= 0 && (box.right - box.left < kStrip || box.bottom - box.top < kStrip);
}

// Starts the program (in a process group of its own, on the processor, its
// output dropped) and reads the screen back until it has been still for
// settle_ms; then ends the group and waits for the screen to be empty again.
// "complete" is the last change; "content" the last change that is not only
// a scroll bar's strip.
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
    double changed = -1, content = -1, seen = -1;
    for (;;) {
        const double at = now_ms() - start;
        std::string image = screen.read();
        if (image != last) {
            if (seen < 0 || !scroll_bar_only(changed_pixels(last, image, screen.width()))) content = at;
            last = std::move(image);
            changed = at;
            if (seen < 0 && last != empty) seen = at;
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
    r.content = content;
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

// One build's programs and its figures: this program's (its frame child,
// canvas_frame_compare beside it, qor), or an anchor build's.
struct tree {
    std::string name, frame_program, canvas_frame, qor;
    bool have_canvas = false, have_qor = false;
    std::vector<double> first, first_warm, first_whole, fonts, made, jump[2], step[2], first_scroll[2], canvas,
        qor_shown, qor_complete, qor_content;
    // The main thread's processor time of the first frame of each child, and
    // of a scroll step and a page with and without the picture.
    std::vector<double> first_cpu[3], step_cpu[2], jump_cpu[2];
    long first_area = 0, jump_area_of[3] = {}, step_area_of[3] = {}, page = 0, count = 0;
};

tree make_tree(const std::string &name, const fs::path &benchmarks, const std::string &frame_program,
               const std::string &qor) {
    tree t;
    t.name = name;
    t.frame_program = frame_program;
    t.canvas_frame = (benchmarks / "canvas_frame_compare").string();
    t.qor = qor;
    t.have_qor = access(qor.c_str(), X_OK) == 0;
    t.have_canvas = access(t.canvas_frame.c_str(), X_OK) == 0;
    return t;
}

// The frame children (cold, with the fonts listed before, that without the
// viewport's kept picture) and the canvas frame of one round.
void run_frames(tree &t, const fs::path &chain, int &failures) {
    std::string reply;
    for (const int variant : {0, 1, 2}) {
        std::vector<std::string> args{t.frame_program, "--frame", chain.string()};
        if (variant > 0) args.push_back("warm");
        if (variant > 1) args.push_back("whole");
        double f = 0, m = 0, j = 0, s = 0, w = 0, fs = 0, fc = 0, sc = 0, jc = 0;
        long a = 0;
        if (!qor::bench::program_output(t.frame_program.c_str(), args, reply) ||
            std::sscanf(reply.c_str(), "%lf %lf %ld %lf %ld %lf %ld %ld %ld %lf %lf %lf %lf %lf", &f, &m, &t.first_area,
                        &j, &a, &s, &t.step_area_of[variant], &t.page, &t.count, &w, &fs, &fc, &sc, &jc) != 14) {
            ++failures;
            continue;
        }
        t.jump_area_of[variant] = a;
        if (variant == 0) t.first.push_back(f), t.made.push_back(m);
        if (variant == 1) t.first_warm.push_back(f), t.fonts.push_back(w);
        if (variant == 2) t.first_whole.push_back(f);
        t.jump[variant > 1].push_back(j), t.step[variant > 1].push_back(s), t.first_scroll[variant > 1].push_back(fs);
        t.first_cpu[variant].push_back(fc);
        t.step_cpu[variant > 1].push_back(sc), t.jump_cpu[variant > 1].push_back(jc);
    }
    if (t.have_canvas && qor::bench::program_output(t.canvas_frame.c_str(), {t.canvas_frame, "--child", "api"}, reply))
        t.canvas.push_back(std::atof(reply.c_str()));
}

void print_tree(const tree &t, const std::vector<double> &pd_complete, const std::vector<double> &pd_content) {
    std::printf("\n%s\n", t.name.c_str());
    std::printf("chain of %ld boxes, window %d x %d, page %ld px\n", t.count, kWidth, kHeight, t.page);
    std::printf("first frame (view made, window rendered)  %8.2f ms  (view and canvas made: %.2f ms; %ld px painted)\n",
                median(t.first), median(t.made), t.first_area);
    std::printf("first frame, the fonts listed before       %8.2f ms  (listing them took %.2f ms)\n",
                median(t.first_warm), median(t.fonts));
    std::printf("the same without the viewport's picture    %8.2f ms\n", median(t.first_whole));
    std::printf("scroll frame, one page at once            %8.2f ms  (%ld px drawn anew); without the picture %.2f ms\n",
                median(t.jump[0]), t.jump_area_of[1], median(t.jump[1]));
    std::printf("first scroll frame, a sixth of a page      %8.2f ms  (the picture made); without the picture %.2f ms\n",
                median(t.first_scroll[0]), median(t.first_scroll[1]));
    std::printf("scroll frame, a sixth of a page (animated) %7.2f ms  (up to %ld px drawn anew); without the picture "
                "%.2f ms (%ld px)\n",
                median(t.step[0]), t.step_area_of[1], median(t.step[1]), t.step_area_of[2]);
    std::printf("processor time of the frames (ms, the main thread's): first frame %.2f, the fonts listed before "
                "%.2f, without the picture %.2f; a sixth of a page %.2f (without the picture %.2f); one page %.2f "
                "(%.2f)\n",
                median(t.first_cpu[0]), median(t.first_cpu[1]), median(t.first_cpu[2]), median(t.step_cpu[0]),
                median(t.step_cpu[1]), median(t.jump_cpu[0]), median(t.jump_cpu[1]));
    if (t.have_canvas) std::printf("canvas_frame_compare first frame (API)    %8.2f ms\n", median(t.canvas));
    if (!t.qor_complete.empty())
        std::printf("qor --edit: window shown %.0f ms, complete %.0f ms, content complete %.0f ms\n",
                    median(t.qor_shown), median(t.qor_complete), median(t.qor_content));
    if (!t.qor_complete.empty() && !pd_complete.empty())
        std::printf("qor / pd, complete window: %.2f; content complete: %.2f\n",
                    median(t.qor_complete) / median(pd_complete), median(t.qor_content) / median(pd_content));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--frame") == 0)
        return frame_child(argv[2], argc > 3, argc > 4 && std::strcmp(argv[4], "whole") == 0);
    if (argc >= 2 && std::strcmp(argv[1], "--fonts") == 0) return fonts_child();
    // --anchor BUILD: another build folder of the tree (its qor and its
    // benchmarks), measured in the same rounds, in turns with this one.
    std::string anchor;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--anchor") == 0 && i + 1 < argc)
            anchor = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    const qor::bench::compare_args options =
        qor::bench::parse_compare_args(static_cast<int>(rest.size()), rest.data(), 7);
    const int runs = options.runs;
    const fs::path self = fs::canonical("/proc/self/exe");
    std::vector<tree> trees{make_tree("this build", self.parent_path(), self.string(), options.qor)};
    if (!anchor.empty()) {
        const fs::path build = fs::absolute(anchor);
        const fs::path frame = build / "benchmarks" / "view_frame_compare";
        if (access(frame.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "view_frame_compare: no %s\n", frame.c_str());
            return 2;
        }
        trees.push_back(
            make_tree("anchor " + build.string(), build / "benchmarks", frame.string(), (build / "qor").string()));
    }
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

    std::vector<double> pd_shown, pd_complete, pd_content, font_list[2];
    int font_families[2] = {};
    const fs::path mirror = folder / "fonts";
    mirror_fonts(mirror);
    int failures = 0;
    const std::string loadavg_before = [] {
        std::string s;
        std::getline(std::ifstream("/proc/loadavg"), s);
        return s;
    }();
    for (int i = 0; i < runs; ++i) {
        pin(cpu);
        for (tree &t : trees) run_frames(t, folder / "chain.qorpat", failures);
        // The whole font list from the font folder, through fontconfig's
        // cache, and from its mirror, every file opened.
        for (const int opened : {0, 1}) {
            std::string reply;
            setenv("JUCE_FONT_PATH", opened ? mirror.c_str() : kFontFolder, 1);
            double ms = 0;
            if (qor::bench::program_output(self.c_str(), {self.string(), "--fonts"}, reply) &&
                std::sscanf(reply.c_str(), "%lf %d", &ms, &font_families[opened]) == 2)
                font_list[opened].push_back(ms);
            else
                ++failures;
            unsetenv("JUCE_FONT_PATH");
        }
        pin(other);
        for (tree &t : trees) {
            if (!t.have_qor) continue;
            const launch l = time_window({t.qor, "--edit", (folder / "chain.qorpat").string()}, screen, empty, cpu);
            if (l.ok)
                t.qor_shown.push_back(l.shown), t.qor_complete.push_back(l.complete), t.qor_content.push_back(l.content);
            else
                ++failures;
        }
        if (have_pd) {
            const launch l = time_window({"pd", "-noaudio", "-nomidi", "-open", (folder / "chain.pd").string()},
                                         screen, empty, cpu);
            if (l.ok)
                pd_shown.push_back(l.shown), pd_complete.push_back(l.complete), pd_content.push_back(l.content);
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
    std::printf("the toolkit's whole font list, fresh process: %.2f ms from fontconfig's cache (%d families), %.2f ms "
                "opening every font file (%d families)\n",
                median(font_list[0]), font_families[0], median(font_list[1]), font_families[1]);
    for (const tree &t : trees) print_tree(t, pd_complete, pd_content);
    if (!pd_complete.empty())
        std::printf("\npd:         window shown %.0f ms, complete %.0f ms, content complete %.0f ms\n", median(pd_shown),
                    median(pd_complete), median(pd_content));
    if (!have_pd) std::printf("(pd is not installed: apt-get install puredata-gui)\n");
    if (failures) std::fprintf(stderr, "%d runs failed\n", failures);
    return failures ? 1 : 0;
}
