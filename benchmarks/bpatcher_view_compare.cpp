// The with-view half of bpatcher_load_compare: the patcher of 50 bpatchers
// that all show one 200-box file (an inlet, 198 "+ 0", an outlet; 10,000
// boxes in all), opened in a view of the program's own copy of the patcher
// view, beside one patcher holding the same 10,000 boxes at the places where
// the bpatchers show them (each chain moved to its bpatcher's corner) in one
// view. Both views are 1600 by 1200, painted whole into an image of that
// size. Measured: the load, the view made, its first paint, and
// the median full repaint of each; the goal is the bpatchers' repaint within
// 1.5 times the single view's. Pinned to one processor.
//
//   bpatcher_view_compare [frames] [--cpu N]
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain_documents.h"
#include "child_process.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "editor_session.h"
#include "patcher_file.h"
#include "qor/qor.h"

extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

namespace fs = std::filesystem;

constexpr int kBpatchers = 50, kInnerBoxes = 200, kWidth = 1600, kHeight = 1200;

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }

std::string io_json(int id, const char *cls, int x, int y) {
    return "\t\t\t{\n\t\t\t\t\"box\": {\n\t\t\t\t\t\"id\": \"obj-" + std::to_string(id) + "\",\n\t\t\t\t\t\"qorclass\": \"" +
           cls + "\",\n\t\t\t\t\t\"patching_rect\": [" + std::to_string(x) + ".0, " + std::to_string(y) +
           ".0, 30.0, 30.0]\n\t\t\t\t}\n\t\t\t}";
}

int corner_x(int i) { return 20 + (i % 10) * 130; }
int corner_y(int i) { return 100 + (i / 10) * 90; }

// One chain of the shown file, its boxes from id on, moved by (dx, dy).
void chain(int id, int dx, int dy, std::vector<std::string> &boxes, std::vector<std::string> &lines) {
    using namespace qor::bench;
    boxes.push_back(io_json(id, "inlet", 20 + dx, 10 + dy));
    for (int i = 0; i < kInnerBoxes - 2; ++i)
        boxes.push_back(box_json(id + 1 + i, "+ 0", chain_x(i) + dx, chain_y(i) + dy, 2, 1));
    boxes.push_back(io_json(id + kInnerBoxes - 1, "outlet", 20 + dx, chain_y(kInnerBoxes) + 40 + dy));
    for (int i = 0; i < kInnerBoxes - 1; ++i) lines.push_back(line_json(id + i, id + i + 1));
}

// The shown file, opened at 120 by 80, as bpatcher_load_compare writes it.
std::string inner() {
    std::vector<std::string> boxes, lines;
    chain(1, 0, 0, boxes, lines);
    return qor::bench::patcher_json(boxes, lines, 120, 80);
}

// The 50 bpatchers of 120 by 80, ten to a row.
std::string outer() {
    std::vector<std::string> boxes;
    for (int i = 0; i < kBpatchers; ++i)
        boxes.push_back("\t\t\t{\n\t\t\t\t\"box\": {\n\t\t\t\t\t\"id\": \"obj-" + std::to_string(i + 1) +
                        "\",\n\t\t\t\t\t\"qorclass\": \"bpatcher\",\n\t\t\t\t\t\"name\": \"inner.qorpat\",\n"
                        "\t\t\t\t\t\"patching_rect\": [" +
                        std::to_string(corner_x(i)) + ".0, " + std::to_string(corner_y(i)) +
                        ".0, 120.0, 80.0]\n\t\t\t\t}\n\t\t\t}");
    return qor::bench::patcher_json(boxes, {});
}

// The same 10,000 boxes and their cords in one patcher.
std::string flat() {
    std::vector<std::string> boxes, lines;
    for (int i = 0; i < kBpatchers; ++i) chain(1 + i * kInnerBoxes, corner_x(i), corner_y(i), boxes, lines);
    return qor::bench::patcher_json(boxes, lines);
}

struct side {
    const char *name;
    double load = 0, view = 0, first = 0;
    std::vector<double> frames;
};

// Loads the file, makes its view and paints it: the first paint apart,
// then the frames.
bool run(const fs::path &file, int frames, side &out) {
    const double t0 = now_ms();
    object *p = qor::bench::read_patcher_file(file.string());
    if (!p) return false;
    out.load = now_ms() - t0;
    object *v = qor::bench::open_view(p, kWidth, kHeight);
    if (!v) {
        object_free(p);
        return false;
    }
    juce::Component *content = qor::editor::as_view(v)->canvas->contentComponent.get();
    out.view = now_ms() - t0 - out.load;
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    {
        juce::Graphics g(image);
        const double t1 = now_ms();
        content->paintEntireComponent(g, false);
        out.first = now_ms() - t1;
    }
    for (int f = 0; f < frames; ++f) {
        image.clear(image.getBounds());
        juce::Graphics g(image);
        const double t1 = now_ms();
        content->paintEntireComponent(g, false);
        out.frames.push_back(now_ms() - t1);
    }
    if (const char *png = std::getenv("QOR_BPATCHER_VIEW_PNG")) {
        juce::File f(juce::String(png) + "_" + out.name + ".png");
        f.deleteFile();
        juce::FileOutputStream stream(f);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    object_free(v);
    object_free(p);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const qor::bench::count_and_cpu options = qor::bench::parse_count_and_cpu(argc, argv, 20, 3);
    qor::bench::editor_session session(options.cpu);
    if (!session.ready()) return 1;
    char folder_template[] = "/tmp/qor-bpatcher-view-XXXXXX";
    if (!mkdtemp(folder_template)) return 2;
    const fs::path folder = folder_template;
    std::ofstream(folder / "inner.qorpat") << inner();
    std::ofstream(folder / "outer.qorpat") << outer();
    std::ofstream(folder / "flat.qorpat") << flat();
    char name[QOR_PATH_CHARS];
    t_path path = 0;
    path_frompathname(folder.c_str(), &path, name);
    path_addpath(path, 0, 0);

    side bpatchers{"bpatchers"}, single{"one_view"};
    const bool ok = run(folder / "outer.qorpat", options.count, bpatchers) &&
                    run(folder / "flat.qorpat", options.count, single);
    path_removepath(path);
    fs::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "bpatcher_view_compare: a patcher did not open\n");
        return 1;
    }
    std::printf("%d bpatchers of one %d-box file beside the same boxes in one view, %d x %d, %d frames\n",
                kBpatchers, kInnerBoxes, kWidth, kHeight, options.count);
    std::printf("%-10s %10s %10s %14s %12s\n", "", "load ms", "view ms", "first paint", "repaint ms");
    for (const side *s : {&bpatchers, &single})
        std::printf("%-10s %10.1f %10.1f %14.1f %12.2f\n", s->name, s->load, s->view, s->first,
                    qor::bench::median(s->frames));
    const double ratio = qor::bench::median(bpatchers.frames) / std::max(1e-9, qor::bench::median(single.frames));
    std::printf("repaint of the bpatchers over the one view's: %.2f (goal: at most 1.5)\n", ratio);
    return 0;
}
