// Cords painting themselves, side by side with the same curves stroked by
// the toolkit directly: the 1,999 cords of a chain of 2,000 [+ 1] boxes
// (40 a row), each sent "paint" with a view lending a context over a
// 1920 x 1080 ARGB image, the whole chain scaled to fit; beside it, the
// cords' own paths (read once through the drawing API) stroked 2 wide by
// the program's own copy of the toolkit into an image of the same size under
// the same scale. Reports the median of the frames of each (the first
// painted frame, which makes the cords' outlines, apart), pinned to one
// processor.
//
//   cord_paint_compare [frames] [--cpu N]
#include <juce_graphics/juce_graphics.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain_documents.h"
#include "child_process.h"
#include "patcher_file.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_jpaths.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kBoxes = 2000;
constexpr double kScale = 0.68;  // the chain's 2,420 x 1,580 canvas units into the image

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }

// A view that only lends its drawing context, as a canvas does while it paints.
struct lending_view {
    object ob;
    t_jgraphics *g;
};
t_jgraphics *lending_view_get(lending_view *v) { return v->g; }
qorclass *lending_view_class() {
    static qorclass *c = [] {
        qorclass *k = class_new("bench.lendingview", nullptr, nullptr, sizeof(lending_view), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(lending_view_get), "get_jgraphics", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

object *make_chain() {
    std::vector<std::string> boxes, lines;
    for (int i = 0; i < kBoxes; ++i)
        boxes.push_back(qor::bench::box_json(i + 1, "+ 1", qor::bench::chain_x(i), qor::bench::chain_y(i), 2, 1));
    for (int i = 1; i < kBoxes; ++i) lines.push_back(qor::bench::line_json(i, i + 1));
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qor_cord_paint_chain.qorpat";
    std::ofstream(file) << qor::bench::patcher_json(boxes, lines);
    object *p = qor::bench::read_patcher_file(file.string());
    std::filesystem::remove(file);
    return p;
}

std::vector<t_jpatchline *> cords_of(object *p) {
    std::vector<t_jpatchline *> out;
    for (auto *l = reinterpret_cast<t_jpatchline *>(jpatcher_get_firstline(p)); l; l = jpatchline_get_nextline(l))
        out.push_back(l);
    return out;
}

// The cord's path as the toolkit's own, from its elements.
juce::Path toolkit_path(t_jpatchline *l) {
    juce::Path p;
    auto *path = static_cast<t_jpath *>(object_method(l, gensym("getpath")));
    t_jgraphics_pathelem *e = nullptr;
    const long n = path ? jgraphics_path_getpathelems(path, &e) : 0;
    for (long i = 0; i < n; ++i) {
        switch (e[i].type) {
        case JGRAPHICS_PATHELEM_MOVETO: p.startNewSubPath(e[i].x1, e[i].y1); break;
        case JGRAPHICS_PATHELEM_LINETO: p.lineTo(e[i].x1, e[i].y1); break;
        case JGRAPHICS_PATHELEM_QUADRATIC: p.quadraticTo(e[i].x1, e[i].y1, e[i].x2, e[i].y2); break;
        case JGRAPHICS_PATHELEM_CUBIC: p.cubicTo(e[i].x1, e[i].y1, e[i].x2, e[i].y2, e[i].x3, e[i].y3); break;
        default: p.closeSubPath(); break;
        }
    }
    if (e) sysmem_freeptr(e);
    return p;
}

struct cords_side {
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kWidth, kHeight);
    lending_view *view = static_cast<lending_view *>(object_alloc(lending_view_class()));
    ~cords_side() {
        object_free(view);
        jgraphics_surface_destroy(surface);
    }
    void draw(const std::vector<t_jpatchline *> &cords) {
        t_jgraphics *g = jgraphics_create_zoomed(surface, kScale);
        jgraphics_set_source_rgba(g, 1, 1, 1, 1);
        jgraphics_paint(g);
        view->g = g;
        for (t_jpatchline *l : cords) object_method(l, gensym("paint"), view, nullptr, nullptr);
        view->g = nullptr;
        jgraphics_destroy(g);
    }
};

struct toolkit_side {
    juce::Image image{juce::Image::ARGB, kWidth, kHeight, true};
    std::vector<juce::Path> paths;
    explicit toolkit_side(const std::vector<t_jpatchline *> &cords) {
        for (t_jpatchline *l : cords) paths.push_back(toolkit_path(l));
    }
    void draw() {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        g.addTransform(juce::AffineTransform::scale(static_cast<float>(kScale)));
        g.setColour(juce::Colours::black);
        const juce::PathStrokeType wire(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
        for (const juce::Path &p : paths) g.strokePath(p, wire);
    }
};

}  // namespace

int main(int argc, char **argv) {
    setenv("QOR_LOGGING", "disabled", 0);
    const qor::bench::compare_args args = qor::bench::parse_compare_args(argc, argv, 30);
    const int cpu = qor::bench::chosen_cpu(args.asked_cpu);
    qor::bench::run_on_cpu(cpu);
    qor_early_startup(QOR_TARGET_RUNTIME | QOR_TARGET_ANY_RUNTIME);
    qor_startup();
    object *p = make_chain();
    const std::vector<t_jpatchline *> cords = p ? cords_of(p) : std::vector<t_jpatchline *>{};
    if (cords.size() != kBoxes - 1) {
        std::fprintf(stderr, "cord_paint_compare: the chain has %zu cords, not %d\n", cords.size(), kBoxes - 1);
        return 1;
    }
    cords_side ours;
    toolkit_side theirs(cords);
    double start = now_ms();
    ours.draw(cords);
    const double first = now_ms() - start;
    std::vector<double> a, t;
    for (int i = 0; i < args.runs; ++i) {
        start = now_ms();
        ours.draw(cords);
        a.push_back(now_ms() - start);
        start = now_ms();
        theirs.draw();
        t.push_back(now_ms() - start);
    }
    const double ours_ms = qor::bench::median(a), theirs_ms = qor::bench::median(t);
    std::printf("%zu cords into %d x %d on cpu %d: first frame %.2f ms (outlines made)\n", cords.size(), kWidth,
                kHeight, cpu, first);
    std::printf("painted by the cords %.2f ms, stroked by the toolkit %.2f ms per frame (median of %d), ratio %.3f\n",
                ours_ms, theirs_ms, args.runs, ours_ms / theirs_ms);
    object_free(p);
    qor_shutdown();
    return 0;
}
