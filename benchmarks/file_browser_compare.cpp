// The file browser on screen, with the whole program (no copies), on an Xvfb
// of the program's own: the Audio category over the real file index of a
// folder of 10,000 sound files in the search path, opened as the pop-up
// beside a patcher window by the view's "browser_audio" command, and
// characters typed into its search field as X key events. Beside it in the
// same run, the direct road: the same SELECT straight through SQLite on a
// copy of the same rows, handed to a plain toolkit ListBox in a window of
// the same size with a TextEditor where the browser has its search field
// (on the benchmark's own copy of the toolkit, not the library's).
//
// - Open: from the command (the direct road: from the statement) to the
//   first paint with the first rows of the list on screen ("rows"), and to
//   the whole list as it stays ("complete"); "call" is the command's own
//   time (the browser built, the base scan, the query, every row through
//   the category's filter, the list refreshed) before anything is painted.
//   Both pop-ups grow in from their left edge in 350 ms, so their
//   "complete" holds that animation, and "rows" the part of it until the
//   names show. "Uncovered to rows" and "uncovered to complete" take the
//   animation out: they count from the moment the window on the screen is
//   wide enough to show the compared area (XGetWindowAttributes, read at
//   each millisecond of serving; for the plain window, its mapping at its
//   full width) to that area painted.
// - Key: from the key event sent to the X server to the refreshed list
//   painted, for "7" (10,000 rows to those holding a 7), "3" (to "73"), and
//   two Backspaces back to all rows; the browser's road is the field's edit,
//   the "searchtext" notification, the query, the filter per row and the
//   list's refresh; the direct road's the TextEditor's edit, the statement,
//   updateContent and the repaint.
//
// "Painted" is read off the screen: after each step the loop is served for
// a millisecond and the area is read back (XGetImage) until it equals what
// the area showed once the same step had settled in an untimed run first.
// The areas are where those settled pictures of the browser's list differ
// (the rows), the same place of the window in all three roads: the direct
// list's rows are moved down to where the browser's start.
//
//     file_browser_compare [rounds]
//
// Rounds (default 8) take the three roads in turns, each round starting with
// the next one; the figures are medians and 90th percentiles in
// milliseconds, with the browser's ratios to the direct road in the pop-up
// and in the plain window. FILE_BROWSER_SAMPLES set prints every key's time
// in order; FILE_BROWSER_SHOTS set to a folder writes the screen there (PPM)
// at each step of the untimed runs and when a key's picture never shows;
// FILE_BROWSER_TIMELINE set prints one more opening of each road step by
// step.
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio_index_rows.h"
#include "child_process.h"
#include "desktop/popups/popup_holder.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_themefiles.h"
#include "virtual_display.h"

#undef KeyPress
#undef KeyRelease

namespace {

namespace fs = std::filesystem;
using qor::bench::clock_ms;
using qor::bench::percentile;

constexpr int kFiles = qor::bench::kAudioFiles;
constexpr double kTimeout = 4000;

double now_ms() { return clock_ms(CLOCK_MONOTONIC); }
symbol *S(const char *s) { return gensym(s); }

// --- The screen --------------------------------------------------------------------------------

struct area {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

struct picture {
    area at;
    std::vector<unsigned> pixels;
};

Display *g_x = nullptr;  // this program's own connection, for reading back and sending events

picture grab(area a) {
    picture p;
    p.at = a;
    if (a.empty()) return p;
    XImage *image = XGetImage(g_x, DefaultRootWindow(g_x), a.x, a.y, static_cast<unsigned>(a.w),
                              static_cast<unsigned>(a.h), AllPlanes, ZPixmap);
    if (!image) return p;
    p.pixels.resize(static_cast<size_t>(a.w) * static_cast<size_t>(a.h));
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            p.pixels[static_cast<size_t>(y) * static_cast<size_t>(a.w) + static_cast<size_t>(x)] =
                static_cast<unsigned>(XGetPixel(image, x, y)) & 0xffffffu;
    XDestroyImage(image);
    return p;
}

// The part of the picture inside a (which lies inside it).
picture crop(const picture &p, area a) {
    picture out;
    out.at = a;
    out.pixels.reserve(static_cast<size_t>(a.w) * static_cast<size_t>(a.h));
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x)
            out.pixels.push_back(
                p.pixels[static_cast<size_t>(y - p.at.y) * static_cast<size_t>(p.at.w) + static_cast<size_t>(x - p.at.x)]);
    return out;
}

// Where two pictures of the same area differ: the rectangle around it.
area difference(const picture &a, const picture &b) {
    int x0 = a.at.w, y0 = a.at.h, x1 = -1, y1 = -1;
    for (int y = 0; y < a.at.h; ++y)
        for (int x = 0; x < a.at.w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(a.at.w) + static_cast<size_t>(x);
            if (a.pixels[i] == b.pixels[i]) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (x1 < 0) return {};
    return {a.at.x + x0, a.at.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

// With FILE_BROWSER_SHOTS set to a folder, the screen is written there as
// PPM pictures at the learnt steps (not timed).
void shot(const char *name) {
    const char *folder = std::getenv("FILE_BROWSER_SHOTS");
    if (!folder) return;
    const int w = DisplayWidth(g_x, DefaultScreen(g_x)), h = DisplayHeight(g_x, DefaultScreen(g_x));
    const picture p = grab({0, 0, w, h});
    std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (unsigned v : p.pixels) out << static_cast<char>(v >> 16) << static_cast<char>(v >> 8) << static_cast<char>(v);
}

bool shows(const picture &expected) { return grab(expected.at).pixels == expected.pixels; }

// The top-level windows shown on the screen, with their places.
struct shown_window {
    ::Window id;
    area at;
};
std::vector<shown_window> shown_windows() {
    std::vector<shown_window> out;
    ::Window root = DefaultRootWindow(g_x), parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(g_x, root, &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(g_x, children[i], &a) || a.map_state != IsViewable) continue;
        out.push_back({children[i], {a.x, a.y, a.width, a.height}});
    }
    if (children) XFree(children);
    return out;
}

void click_at(int x, int y) {
    XTestFakeMotionEvent(g_x, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(g_x, 1, True, CurrentTime);
    XTestFakeButtonEvent(g_x, 1, False, CurrentTime);
    XFlush(g_x);
}

void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(g_x, sym);
    XTestFakeKeyEvent(g_x, code, True, CurrentTime);
    XTestFakeKeyEvent(g_x, code, False, CurrentTime);
    XFlush(g_x);
}

// --- The two roads -------------------------------------------------------------------------------

// What a road does; serve runs its message loop for about a millisecond.
struct road {
    const char *name;
    std::function<void()> serve;
    std::function<void()> open;   // the command, or the statement and the window
    std::function<void()> close;
    std::function<area()> window;  // the window shown, once open
    std::function<::Window()> native;  // its window on the X server, 0 until there is one
};

// The width of a window on the X server, 0 while it is not shown.
int shown_width(::Window id) {
    XWindowAttributes a{};
    if (!id || !XGetWindowAttributes(g_x, id, &a) || a.map_state != IsViewable) return 0;
    return a.width;
}

void serve_for(const road &r, double ms) {
    const double until = now_ms() + ms;
    while (now_ms() < until) r.serve();
}

// When a road's window became wide enough for an area on the screen.
struct uncovering {
    int width = 0;     // the width the window needs (from its left edge)
    double at = -1;    // ms from the start, -1 until then
    ::Window id = 0;
};

// Where an area's right edge lies in the window.
int width_for(const area &window, const picture &p) { return p.at.x + p.at.w - window.x; }

// Serves the loop until the picture shows; the time from start, or -1. The
// window's width is read at each turn until it reaches each watched width.
double until_shown(const road &r, const picture &expected, double start, std::vector<uncovering *> watches = {}) {
    while (now_ms() - start < kTimeout) {
        r.serve();
        int width = -1;
        for (uncovering *w : watches) {
            if (w->at >= 0) continue;
            if (!w->id) w->id = r.native();
            if (width < 0) width = shown_width(w->id);
            if (width >= w->width) w->at = now_ms() - start;
        }
        if (shows(expected)) return now_ms() - start;
    }
    return -1;
}

// The keys typed in each round, with the text each leaves in the field.
struct keystroke {
    KeySym sym;
    const char *label;
};
const keystroke kKeys[] = {{XK_7, "\"7\""}, {XK_3, "\"73\""}, {XK_BackSpace, "back to \"7\""},
                           {XK_BackSpace, "back to \"\""}};
constexpr int kKeyCount = 4;

// What a road's settled pictures are, found in an untimed run first.
struct references {
    area window, field;
    picture open_rows, open_all;  // after the open: the first rows, the whole list
    picture keys[kKeyCount];
};

struct samples {
    std::vector<double> call, rows, complete, uncovered_rows, uncovered_complete, keys[kKeyCount], all_keys;
    int missed = 0;
};

// The field lies at (97, 3, W - 100, 22) of the window in both roads.
void focus_field(const road &r, const references &ref) {
    click_at(ref.window.x + 97 + 40, ref.window.y + 3 + 11);
    serve_for(r, 300);
}

// compared: where to compare, in the window (empty: where the list with all
// rows and with "73" differ).
bool learn(const road &r, references &ref, area compared = {}) {
    r.open();
    serve_for(r, 1500);
    ref.window = r.window();
    if (ref.window.empty()) {
        std::fprintf(stderr, "%s: no window on the screen\n", r.name);
        return false;
    }
    // Below the search field, whose caret blinks.
    const area body{ref.window.x, ref.window.y + 35, ref.window.w, ref.window.h - 35};
    const picture opened = grab(body);
    shot((std::string(r.name) + "-open").c_str());
    focus_field(r, ref);
    std::vector<picture> after;
    for (const keystroke &k : kKeys) {
        key(k.sym);
        serve_for(r, 800);
        after.push_back(grab(body));
        shot((std::string(r.name) + "-key" + std::to_string(after.size())).c_str());
    }
    // The rows: where the list with all rows and with "73" differ.
    const area rows = compared.empty() ? difference(opened, after[1])
                                       : area{ref.window.x + compared.x, ref.window.y + compared.y, compared.w, compared.h};
    if (rows.empty()) {
        std::fprintf(stderr, "%s: typing changed nothing on the screen\n", r.name);
        r.close();
        return false;
    }
    if (after[3].pixels != opened.pixels) std::fprintf(stderr, "%s: the list typed back to \"\" is not the list opened\n", r.name);
    ref.open_all = crop(opened, rows);
    // The first rows: the start of the names in the top five rows.
    ref.open_rows = crop(opened, {rows.x, rows.y, std::min(rows.w, 60), std::min(rows.h, 5 * 22)});
    for (int i = 0; i < kKeyCount; ++i) ref.keys[i] = crop(after[static_cast<size_t>(i)], rows);
    bool sound = after[3].pixels == opened.pixels;
    for (int i = 0; i < kKeyCount; ++i)
        if (ref.keys[i].pixels == ref.keys[(i + kKeyCount - 1) % kKeyCount].pixels) {
            std::fprintf(stderr, "%s: key %d left the rows as they were\n", r.name, i);
            sound = false;
        }
    r.close();
    serve_for(r, 600);
    return sound;
}

// A key lost on the way (the focus not yet where it was sent) spoils what
// is learnt: the run is taken again.
bool learn_soundly(const road &r, references &ref, area compared = {}) {
    for (int attempt = 0; attempt < 3; ++attempt)
        if (learn(r, ref, compared)) return true;
    return false;
}

void round_of(const road &r, const references &ref, samples &s) {
    const double start = now_ms();
    r.open();
    s.call.push_back(now_ms() - start);
    uncovering rows_watch{width_for(ref.window, ref.open_rows)}, all_watch{width_for(ref.window, ref.open_all)};
    const double rows = until_shown(r, ref.open_rows, start, {&rows_watch, &all_watch});
    const double all = rows < 0 ? -1 : until_shown(r, ref.open_all, start, {&all_watch});
    if (rows < 0 || all < 0 || rows_watch.at < 0 || all_watch.at < 0) {
        ++s.missed;
    } else {
        s.rows.push_back(rows);
        s.complete.push_back(all);
        s.uncovered_rows.push_back(rows - rows_watch.at);
        s.uncovered_complete.push_back(all - all_watch.at);
    }
    serve_for(r, 600);
    focus_field(r, ref);
    for (int i = 0; i < kKeyCount; ++i) {
        const double t = now_ms();
        key(kKeys[i].sym);
        const double ms = until_shown(r, ref.keys[i], t);
        if (ms < 0) {
            ++s.missed;
            shot((std::string(r.name) + "-missed-key" + std::to_string(i + 1)).c_str());
        } else {
            s.keys[i].push_back(ms);
            s.all_keys.push_back(ms);
        }
        serve_for(r, 150);
    }
    r.close();
    serve_for(r, 600);
}

// With FILE_BROWSER_TIMELINE set, one more opening (untimed) prints when
// the window on the screen changes width and when the first rows and the
// whole list show: where an opening's time goes.
void timeline(const road &r, const references &ref) {
    const double start = now_ms();
    r.open();
    std::printf("timeline of an opening of %s (ms from the command): call returned %.1f\n", r.name, now_ms() - start);
    int width = -1;
    bool rows = false;
    ::Window id = 0;
    while (now_ms() - start < kTimeout) {
        r.serve();
        if (!id) id = r.native();
        if (const int w = shown_width(id); w != width) {
            width = w;
            std::printf("  %6.1f  window %d wide\n", now_ms() - start, width);
        }
        if (!rows && shows(ref.open_rows)) {
            rows = true;
            std::printf("  %6.1f  first rows shown\n", now_ms() - start);
        }
        if (rows && shows(ref.open_all)) {
            std::printf("  %6.1f  whole list shown\n", now_ms() - start);
            break;
        }
    }
    serve_for(r, 600);
    r.close();
    serve_for(r, 600);
}

// --- The browser in the program ------------------------------------------------------------------

struct program_road {
    object *patcher = nullptr, *view = nullptr;
    std::set<::Window> others;
    area popup;

    bool start() {
        const char *json = R"({"patcher": {"rect": [40, 60, 900, 760], "boxes": [], "lines": []}})";
        t_dictionary *d = dictionary_fromjson(json);
        patcher = d ? jpatcher_load_fromdictionary("browsing.qorpat", 0, d, 0, nullptr) : nullptr;
        if (d) object_free(d);
        if (!patcher) return false;
        object_method(patcher, S("vis"));
        view = jpatcher_get_firstview(patcher);
        qorapplication_pumps_run(500);
        for (const shown_window &w : shown_windows()) others.insert(w.id);
        return view != nullptr;
    }
    void command() const {
        atom name, rv;
        atom_setsym(&name, S("browser_audio"));
        atom_setlong(&rv, 0);
        object_method_typed(view, S("command"), 1, &name, &rv);
    }
    // The browser shown: the boxes find it under this name.
    static object *browser() { return static_cast<object *>(S("__patcherbrowser__")->binding); }
    static long rows() {
        object *b = browser();
        long n = -1;
        if (b) object_method(b, S("results_count"), &n);
        return n;
    }
    area window() {
        for (const shown_window &w : shown_windows())
            if (!others.count(w.id)) return popup = w.at;
        return {};
    }
    ::Window native() const {
        for (const shown_window &w : shown_windows())
            if (!others.count(w.id)) return w.id;
        return 0;
    }
};

::Window native_of(juce::Component *c) {
    juce::ComponentPeer *peer = c ? c->getPeer() : nullptr;
    return peer ? static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle())) : 0;
}

// --- The direct road -----------------------------------------------------------------------------

class direct_list final : public juce::Component, private juce::ListBoxModel {
public:
    // Laid out once for its full size, with the list's top at list_top: in a
    // pop-up that grows it keeps its places, as the browser's boxes do.
    direct_list(sqlite3 *db, int width, int height, int list_top)
        : db_(db), width_(width), height_(height), list_top_(list_top) {
        field_.setFont(juce::Font(12.0f));
        field_.setTextToShowWhenEmpty("Filter", juce::Colours::grey);
        field_.onTextChange = [this] {
            query(field_.getText().toStdString());
            list_.updateContent();
            list_.repaint();
        };
        addAndMakeVisible(field_);
        query("");
        list_.setModel(this);
        list_.setRowHeight(22);
        addAndMakeVisible(list_);
        setOpaque(true);
    }
    ~direct_list() override { list_.setModel(nullptr); }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colour(0xff333333)); }
    void resized() override {
        const int w = width_;
        field_.setBounds(97, 3, w - 100, 22);
        list_.setBounds(w / 2, list_top_, w - w / 2, height_ - list_top_);
        // Painted whole at each size, as a patcher view is: what a growing
        // pop-up uncovered at its edge is painted again when it grows on.
        repaint();
    }

private:
    void query(const std::string &text) {
        rows_.clear();
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db_, qor::bench::audio_statement(text).c_str(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            rows_.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        sqlite3_finalize(s);
    }
    int getNumRows() override { return static_cast<int>(rows_.size()); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override {
        g.fillAll(row % 2 ? juce::Colour(0xff2e2e2e) : juce::Colour(0xff333333));
        g.setColour(juce::Colours::white);
        // A face without kerning: this copy of the toolkit does not always
        // kern a pair alike from one paint to the next ("4." a pixel apart),
        // which would keep a list from ever equalling its settled picture.
        g.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain));
        g.drawText(juce::String::fromUTF8(rows_[static_cast<size_t>(row)].c_str()), 6, 0, width - 12, height,
                   juce::Justification::centredLeft, true);
    }

    sqlite3 *db_;
    int width_, height_, list_top_;
    juce::TextEditor field_;
    juce::ListBox list_;
    std::vector<std::string> rows_;
};

struct direct_road {
    sqlite3 *db = nullptr;
    area place;
    int list_top = 55;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<direct_list> content;

    void open() {
        content = std::make_unique<direct_list>(db, place.w, place.h, list_top);
        content->setSize(place.w, place.h);
        window = std::make_unique<juce::DocumentWindow>("direct", juce::Colour(0xff333333), 0, true);
        window->setUsingNativeTitleBar(false);
        window->setTitleBarHeight(0);
        window->setContentNonOwned(content.get(), true);
        window->setTopLeftPosition(place.x, place.y);
        window->setVisible(true);
    }
    void close() {
        window.reset();
        content.reset();
    }
    area shown() const { return window ? place : area{}; }
};

// The same list in a pop-up holder given the options the browser gives its
// own: it grows in from its left edge over 350 ms as the browser's does. The
// holder has no owner view here (the owner view lives on the library's copy
// of the toolkit), so it neither follows a window nor sits at a toolbar
// button: it takes the browser's settled place and size.
struct direct_popup_road {
    sqlite3 *db = nullptr;
    area place;
    int list_top = 55;
    std::unique_ptr<qor::desktop::JPopupHolderComponent> holder;
    std::unique_ptr<direct_list> content;

    void open() {
        // The last one, animated out as the browser's old pop-up is, goes now.
        holder.reset();
        content = std::make_unique<direct_list>(db, place.w, place.h, list_top);
        content->setBounds(0, 0, place.w, place.h);
        holder = std::make_unique<qor::desktop::JPopupHolderComponent>();
        holder->setContent(content.get());
        holder->followownerview = true;
        holder->bordercolor = juce::Colour::fromFloatRGBA(0.85f, 0.85f, 0.85f, 1.0f);
        holder->setBorderThickness(0);
        holder->bordercornersize = 0;
        holder->candragbackground = false;
        holder->setToolbarOffset(0);
        holder->setAnimationTime(350);
        holder->animationgrowpos = 0;
        holder->positioninsidetoolbar = true;
        holder->setBounds(place.x, place.y, place.w, place.h);
        holder->show(false);
    }
    void close() {
        if (holder) holder->hide();
    }
    void discard() {
        holder.reset();
        content.reset();
    }
    area shown() const { return holder && holder->isVisible() ? place : area{}; }
};

void print(const char *what, const std::vector<double> &program, const std::vector<double> &popup,
           const std::vector<double> &direct) {
    const double p = percentile(program, 0.5), q = percentile(popup, 0.5), d = percentile(direct, 0.5);
    std::printf("%-28s %7.1f %7.1f   %7.1f %7.1f   %7.1f %7.1f   %6.2f %6.2f\n", what, p, percentile(program, 0.9), q,
                percentile(popup, 0.9), d, percentile(direct, 0.9), q > 0 ? p / q : 0.0, d > 0 ? p / d : 0.0);
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char folder_template[] = "/tmp/qor-file-browser-XXXXXX";
    if (!mkdtemp(folder_template)) return 2;
    const fs::path folder = folder_template;
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "sounds");
    setenv("HOME", (folder / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "home/.local/share").c_str(), 1);
    setenv("QOR_LOGGING", "disabled", 0);
    for (int i = 0; i < kFiles; ++i) std::ofstream(folder / "sounds" / qor::bench::audio_file_name(i)) << std::string("RIFF\0\0\0\0WAVE", 12);

    auto display = std::make_unique<qor::test::virtual_display>("1600x1000x24");
    if (display->name().empty()) {
        std::fprintf(stderr, "file_browser_compare: Xvfb could not be started\n");
        return 2;
    }
    setenv("DISPLAY", display->name().c_str(), 1);
    g_x = XOpenDisplay(display->name().c_str());
    int ev = 0, er = 0, major = 0, minor = 0;
    if (!g_x || !XTestQueryExtension(g_x, &ev, &er, &major, &minor)) {
        std::fprintf(stderr, "file_browser_compare: no XTEST on the display\n");
        return 2;
    }

    qor_early_startup(QOR_TARGET_EDITOR);
    qor_startup();
    qorapplication_init();
    preferences_setlong("popupbrowserbar", 1);
    // The shipped theme, as the program reads it from its interfaces folder.
    t_path interfaces = 0;
    char file[4096] = {};
    if (path_frompathname(QOR_BENCH_RESOURCES, &interfaces, file) != 0 ||
        jcolor_interface_fromfile("qorcolors.json", interfaces) != 0) {
        std::fprintf(stderr, "file_browser_compare: no theme in %s\n", QOR_BENCH_RESOURCES);
        return 1;
    }
    jcolor_initthemes(interfaces);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI toolkit;
        program_road program;
        if (!program.start()) {
            std::fprintf(stderr, "file_browser_compare: no patcher window\n");
            return 1;
        }
        // The program's format table names no sound-file formats yet: the
        // WAVE files are made "audiofile"s as the audio side would register them.
        fileformat_add(S(".wav"), S("WAVE"), 0, S("WAVE audio file"), S("audiofile"));
        // The sounds' folder joins the search path; the index is rebuilt on
        // its thread, and the browser follows its "update".
        t_path sounds = 0;
        char name[4096];
        if (path_frompathname((folder / "sounds").c_str(), &sounds, name) != 0 || path_addpath(sounds, 0, 0) != 0) {
            std::fprintf(stderr, "file_browser_compare: the folder is not in the search path\n");
            return 1;
        }
        program.command();
        const double wait = now_ms();
        while (program_road::rows() != kFiles && now_ms() - wait < 120000) {
            qorapplication_pumps_run(50);
        }
        if (program_road::rows() != kFiles) {
            std::fprintf(stderr, "file_browser_compare: the browser lists %ld rows, not %d\n", program_road::rows(),
                         kFiles);
            return 1;
        }
        std::printf("index of %d sound files built in about %.0f ms (not timed)\n", kFiles, now_ms() - wait);
        program.command();  // closes it
        qorapplication_pumps_run(600);

        road browser{"browser", [] { qorapplication_pumps_run(1); }, [&] { program.command(); },
                     [&] { program.command(); }, [&] { return program.window(); },
                     [&] { return program.native(); }};
        references browser_ref;
        if (!learn_soundly(browser, browser_ref)) return 1;

        const auto serve_direct = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(1); };
        direct_popup_road popup;
        popup.db = qor::bench::audio_direct_index();
        popup.place = browser_ref.window;
        road in_popup{"popup", serve_direct, [&] { popup.open(); }, [&] { popup.close(); },
                      [&] { return popup.shown(); }, [&] { return native_of(popup.holder.get()); }};
        references popup_ref;
        if (!learn_soundly(in_popup, popup_ref)) return 1;
        // The list moved down to where the browser shows its rows, and learnt
        // again, compared where the browser's list is compared.
        popup.list_top += (browser_ref.open_rows.at.y - browser_ref.window.y) - (popup_ref.open_rows.at.y - popup_ref.window.y);
        const area compared{browser_ref.open_all.at.x - browser_ref.window.x, browser_ref.open_all.at.y - browser_ref.window.y,
                            browser_ref.open_all.at.w, browser_ref.open_all.at.h};
        if (!learn_soundly(in_popup, popup_ref, compared)) return 1;

        direct_road direct;
        direct.db = popup.db;
        direct.place = browser_ref.window;
        direct.list_top = popup.list_top;
        road plain{"direct", serve_direct, [&] { direct.open(); }, [&] { direct.close(); },
                   [&] { return direct.shown(); }, [&] { return native_of(direct.window.get()); }};
        references direct_ref;
        if (!learn_soundly(plain, direct_ref, compared)) return 1;

        const auto at = [](const references &ref, const picture &p) {
            return std::to_string(p.at.x - ref.window.x) + ", " + std::to_string(p.at.y - ref.window.y) + ", " +
                   std::to_string(p.at.w) + "x" + std::to_string(p.at.h);
        };
        std::printf("pop-up %dx%d at (%d, %d); first rows compared at (%s) browser, (%s) direct; whole list (%s) "
                    "browser, (%s) direct\n",
                    browser_ref.window.w, browser_ref.window.h, browser_ref.window.x, browser_ref.window.y,
                    at(browser_ref, browser_ref.open_rows).c_str(), at(popup_ref, popup_ref.open_rows).c_str(),
                    at(browser_ref, browser_ref.open_all).c_str(), at(popup_ref, popup_ref.open_all).c_str());
        if (std::getenv("FILE_BROWSER_TIMELINE")) {
            timeline(browser, browser_ref);
            timeline(in_popup, popup_ref);
            timeline(plain, direct_ref);
        }
        struct taken {
            const road &r;
            const references &ref;
            samples s;
        };
        taken roads[] = {{browser, browser_ref, {}}, {in_popup, popup_ref, {}}, {plain, direct_ref, {}}};
        for (int r = 0; r < rounds; ++r)
            for (int i = 0; i < 3; ++i) {
                taken &t = roads[(r + i) % 3];
                round_of(t.r, t.ref, t.s);
            }
        const samples &b = roads[0].s, &q = roads[1].s, &d = roads[2].s;
        std::printf("\n%d rounds, %d index rows; ms     browser           direct, pop-up     direct, window    "
                    "ratio to pop-up, window\n",
                    rounds, kFiles);
        std::printf("%-28s %7s %7s   %7s %7s   %7s %7s\n", "", "median", "p90", "median", "p90", "median", "p90");
        print("open: call", b.call, q.call, d.call);
        print("open: first rows painted", b.rows, q.rows, d.rows);
        print("open: list complete", b.complete, q.complete, d.complete);
        print("open: uncovered to rows", b.uncovered_rows, q.uncovered_rows, d.uncovered_rows);
        print("open: uncovered to complete", b.uncovered_complete, q.uncovered_complete, d.uncovered_complete);
        for (int i = 0; i < kKeyCount; ++i) {
            const std::string label = std::string("key ") + kKeys[i].label;
            print(label.c_str(), b.keys[i], q.keys[i], d.keys[i]);
        }
        print("key, all four", b.all_keys, q.all_keys, d.all_keys);
        if (std::getenv("FILE_BROWSER_SAMPLES"))
            for (const taken &t : roads) {
                std::printf("%s keys in order:", t.r.name);
                for (double ms : t.s.all_keys) std::printf(" %.1f", ms);
                std::printf("\n");
            }
        if (b.missed || q.missed || d.missed)
            std::printf("steps that never showed their picture within %.0f ms: browser %d, direct pop-up %d, direct "
                        "window %d\n",
                        kTimeout, b.missed, q.missed, d.missed);
        popup.discard();
        sqlite3_close(direct.db);
    }
    XCloseDisplay(g_x);
    display.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
