// The image grid box over 1,000 pictures (900 PNG photos of about one to
// four megapixels and 100 SVG drawings) in a window of 800 by 600 with cells
// of 80 pixels, beside a toolkit viewport of plain components that load
// their picture with the toolkit's image formats on first paint and keep it
// scaled to 200 by 200, on an Xvfb of the program's own: the time to the
// first full screen of thumbnails, the frame time while scrolling to the
// end 40 pixels at a time (median and 99th percentile; the grid decodes on
// other threads, so its frames show the pictures that have arrived), and the
// resident memory scrolling added. With the copy of the box the tests build.
//
//   photo_grid_compare [folder for the pictures]
//
// Each side runs in a process of its own (the program runs itself with
// "box" or "plain" after the folder), so that one side's memory does not
// count for the other.
#include <gtest/gtest.h>  // before the X headers gui_session.h brings
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "content/browser/photo_grid.h"
#include "gui_session.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_app.h"

namespace {

constexpr int kPictures = 1000;
constexpr int kWidth = 800, kHeight = 600, kCell = 80;

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }
symbol *S(const char *s) { return gensym(s); }

// Pictures made once and kept in the folder between runs.
std::vector<std::string> make_pictures(const std::string &folder) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    juce::Random random(1);
    for (int i = 0; i < kPictures; ++i) {
        const bool svg = i % 10 == 9;
        const std::string path = folder + "/pic" + std::to_string(i) + (svg ? ".svg" : ".png");
        files.push_back(path);
        if (std::filesystem::exists(path)) continue;
        if (svg) {
            char colour[8];
            std::snprintf(colour, sizeof colour, "%06x", 0x203040 + i * 997 % 0xdfdfdf);
            std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\">"
                                << "<rect width=\"300\" height=\"200\" fill=\"#" << colour
                                << "\"/><circle cx=\"150\" cy=\"100\" r=\"80\" fill=\"#ffcc00\"/></svg>";
            continue;
        }
        // One to four megapixels: gradients with a little noise, as photos compress.
        const int w = 1200 + (i % 4) * 400, h = 900 + (i % 4) * 300;
        juce::Image image(juce::Image::RGB, w, h, false);
        {
            juce::Graphics g(image);
            g.setGradientFill(juce::ColourGradient(juce::Colour::fromHSV(static_cast<float>(i % 37) / 37.0f, 0.6f,
                                                                         0.9f, 1.0f),
                                                   0, 0, juce::Colours::black, static_cast<float>(w),
                                                   static_cast<float>(h), false));
            g.fillAll();
        }
        for (int n = 0; n < 2000; ++n)
            image.setPixelAt(random.nextInt(w), random.nextInt(h), juce::Colour(static_cast<juce::uint32>(random.nextInt())).withAlpha(1.0f));
        juce::File file(path);
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
    return files;
}

long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct t_view {
    object ob;
    juce::Component *window;
    juce::Component *contained;
};
void view_setcontained(t_view *x, object *, juce::Component *c) {
    x->contained = c;
    x->window->addAndMakeVisible(c);
    c->setBounds(x->window->getLocalBounds());
}

// Paints the component as a frame would: into an image of its size.
void paint(juce::Component &c) { (void)c.createComponentSnapshot(c.getLocalBounds()); }

// The plain grid: one component per picture, the picture loaded on first
// paint and kept at 200 by 200.
struct plain_cell : juce::Component {
    std::string path;
    juce::Image picture;
    bool tried = false;
    void paint(juce::Graphics &g) override {
        if (!tried) {
            tried = true;
            juce::Image full;
            if (path.ends_with(".svg")) {
                if (auto d = juce::Drawable::createFromSVGFile(juce::File(path))) {
                    full = juce::Image(juce::Image::ARGB, 200, 200, true);
                    juce::Graphics pg(full);
                    d->drawWithin(pg, {0, 0, 200, 200}, juce::RectanglePlacement::centred, 1.0f);
                }
            } else {
                full = juce::ImageFileFormat::loadFrom(juce::File(path));
            }
            if (full.isValid()) picture = full.rescaled(200, 200, juce::Graphics::mediumResamplingQuality);
        }
        if (picture.isValid()) g.drawImage(picture, getLocalBounds().toFloat());
    }
};

struct plain_grid : juce::Viewport {
    juce::Component content;
    std::vector<std::unique_ptr<plain_cell>> cells;
    explicit plain_grid(const std::vector<std::string> &files) {
        setViewedComponent(&content, false);
        const int columns = kWidth / kCell;
        for (size_t i = 0; i < files.size(); ++i) {
            auto c = std::make_unique<plain_cell>();
            c->path = files[i];
            c->setBounds(static_cast<int>(i) % columns * kCell, static_cast<int>(i) / columns * kCell, kCell, kCell);
            content.addAndMakeVisible(*c);
            cells.push_back(std::move(c));
        }
        content.setSize(kWidth, (static_cast<int>(files.size()) + columns - 1) / columns * kCell);
    }
};

struct figures {
    double first = 0, median = 0, p99 = 0;
    long rss_before = 0, rss_after = 0;
};

// Scrolls from the top to the end, 40 pixels a frame, painting each frame.
void scroll(juce::Viewport &v, figures &f) {
    std::vector<double> frames;
    const int end = v.getViewedComponent()->getHeight() - v.getViewHeight();
    for (int y = 0; y <= end; y += 40) {
        const double t = now_ms();
        v.setViewPosition(0, y);
        paint(v);
        frames.push_back(now_ms() - t);
    }
    f.median = percentile(frames, 0.5);
    f.p99 = percentile(frames, 0.99);
    f.rss_after = resident_kb();
}

juce::Component *desktop_window() {
    auto *window = new juce::Component();
    window->setBounds(40, 40, kWidth, kHeight);
    window->addToDesktop(0);
    window->setVisible(true);
    return window;
}

figures run_plain(const std::vector<std::string> &files) {
    figures f;
    std::unique_ptr<juce::Component> window(desktop_window());
    f.rss_before = resident_kb();
    const double t = now_ms();
    auto grid = std::make_unique<plain_grid>(files);
    window->addAndMakeVisible(*grid);
    grid->setBounds(window->getLocalBounds());
    paint(*grid);
    f.first = now_ms() - t;
    scroll(*grid, f);
    return f;
}

figures run_box(const std::vector<std::string> &files) {
    figures f;
    if (t_hashtab *space = class_namespace_fromsym(S("box"))) hashtab_chuckkey(space, S("photogrid"));
    photogrid2_initclass();
    qorclass *view_class = class_new("photogrid_bench_view", nullptr, nullptr, sizeof(t_view), nullptr, 0, 0);
    class_addmethod(view_class, qor::kernel::as_method(view_setcontained), "setcontainedcomponent", ARG_DIRECT, 0);
    class_register(S("nobox"), view_class);
    object *patcher = static_cast<object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    object *grid =
        newobject_sprintf(patcher, "@qorclass photogrid @kind imagefile @patching_rect 0 0 %d %d", kWidth, kHeight);
    auto *view = static_cast<t_view *>(object_alloc(view_class));
    view->window = desktop_window();
    f.rss_before = resident_kb();
    const double t = now_ms();
    object_method(grid, S("newpatcherview"), view);
    for (const std::string &file : files) object_method(grid, S("additem"), S(file.c_str()));
    paint(*view->contained);
    // Pictures decode on other threads: the screen is full once every cell
    // in view shows its picture.
    auto *content = static_cast<qor::content::PhotoGrid2Component *>(view->contained)->content();
    const int shown = std::min(content->count(), (kWidth / kCell) * (kHeight / kCell + 1));
    for (bool waiting = true; waiting;) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        paint(*view->contained);
        waiting = false;
        for (int i = 0; i < shown; ++i) waiting |= content->cell(i)->decoding();
    }
    f.first = now_ms() - t;
    scroll(*static_cast<juce::Viewport *>(view->contained), f);
    qor::content::photogrid_wait_for_decoders();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    f.rss_after = resident_kb();
    std::printf("photogrid  picture cache: %zu pictures, %zu KB\n", qor::content::photogrid_picture_count(),
                qor::content::photogrid_picture_bytes() / 1024);
    delete view->contained;
    delete view->window;
    object_free(&view->ob);
    object_free(patcher);
    return f;
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QOR_LOGGING", "disabled", 0);
    const std::string folder =
        argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "photo_grid_compare").string();
    const std::string mode = argc > 2 ? argv[2] : "";
    std::optional<qor::test::gui_session> toolkit;
    toolkit.emplace("1280x1024x24");
    if (!toolkit->ready()) {
        std::fprintf(stderr, "no virtual display\n");
        return 1;
    }
    if (mode.empty()) {
        std::printf("making %d pictures in %s (kept for later runs)\n", kPictures, folder.c_str());
        make_pictures(folder);
        toolkit.reset();
        std::printf("1,000 pictures, 800 x 600, cells of 80\n");
        for (const char *side : {"plain", "box"}) {
            const std::string command = std::string("'") + argv[0] + "' '" + folder + "' " + side;
            if (std::system(command.c_str()) != 0) return 1;
        }
        return 0;
    }
    qor_early_startup(QOR_TARGET_EDITOR);
    qor_startup();
    const std::vector<std::string> files = make_pictures(folder);
    const figures f = mode == "box" ? run_box(files) : run_plain(files);
    const char *side = mode == "box" ? "photogrid" : "viewport";
    std::printf("%-10s %-36s %10.2f\n", side, "first full screen (ms)", f.first);
    std::printf("%-10s %-36s %10.2f\n", side, "scroll frame, median (ms)", f.median);
    std::printf("%-10s %-36s %10.2f\n", side, "scroll frame, 99th percentile (ms)", f.p99);
    std::printf("%-10s %-36s %10.1f\n", side, "resident memory added (MB)",
                static_cast<double>(f.rss_after - f.rss_before) / 1024.0);
    return 0;
}
