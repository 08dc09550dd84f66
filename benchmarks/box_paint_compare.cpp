// Box components painting a view of 2,000 object boxes, side by side with a
// bare component drawing the same rectangles, outlines, inlets, outlets and
// texts with plain toolkit calls: a chain of 2,000 "+ 1" boxes (40 a row, 60
// x 30 apart, no cords) in a windowless view of the program's own copy of
// the patcher view, its whole content painted into an ARGB image at zoom 1
// and 2; beside it the bare drawing into an image of the same size. Then one
// box's rectangle painted alone (what a change of one box repaints), and a
// count of the box layers rebuilt by a repaint with nothing changed.
// Medians of the frames (the first painted frame, which builds the layers
// and lays the texts out, apart), pinned to one processor.
//
//   box_paint_compare [frames] [--cpu N]
#include <juce_gui_basics/juce_gui_basics.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain_documents.h"
#include "child_process.h"
#include "editor_session.h"
#include "displaced_class.h"
#include "editor/boxes/box_component.h"
#include "editor/canvas/patcher_component.h"
#include "editor/canvas/patcher_content_component.h"
#include "editor/view/patcherview.h"
#include "patcher_file.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "virtual_display.h"

#undef KeyPress
#undef KeyRelease

extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

constexpr int kBoxes = 2000;

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

object *make_chain() {
    std::vector<std::string> boxes;
    for (int i = 0; i < kBoxes; ++i)
        boxes.push_back(qor::bench::box_json(i + 1, "+ 1", qor::bench::chain_x(i), qor::bench::chain_y(i), 2, 1));
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qor_box_paint_chain.qorpat";
    std::ofstream(file) << qor::bench::patcher_json(boxes, {});
    object *p = qor::bench::read_patcher_file(file.string());
    std::filesystem::remove(file);
    return p;
}

// What the bare side draws for one box, read once from the box.
struct bare_box {
    juce::Rectangle<float> r;
    juce::String text;
    std::vector<juce::Rectangle<float>> ios;
};

// The same looks with plain toolkit calls: fill, outline, inlets and
// outlets, text.
void paint_bare(juce::Graphics &g, const std::vector<bare_box> &boxes, float zoom, const juce::Font &font) {
    const juce::Colour fill(0xff4a4f4d), border(0xff7d7f84), text(0xffebeaee), io(0xff9b9b9b);
    g.setFont(font.withHeight(font.getHeight() * zoom));
    for (const bare_box &b : boxes) {
        const juce::Rectangle<float> r = b.r * zoom;
        g.setColour(fill);
        g.fillRect(r);
        g.setColour(border);
        g.drawRect(r, zoom);
        g.setColour(io);
        for (const auto &e : b.ios) g.fillEllipse(e * zoom);
        g.setColour(text);
        g.drawText(b.text, r.reduced(4 * zoom, 3 * zoom), juce::Justification::centredLeft, true);
    }
}

int pictures(const char *folder) {
    const std::string doc = R"({"patcher": {"fileversion": 1, "rect": [0, 0, 400, 200], "boxes": [
        {"box": {"id": "obj-1", "qorclass": "newobj", "text": "metro 100", "patching_rect": [20, 20, 80, 22]}},
        {"box": {"id": "obj-2", "qorclass": "newobj", "text": "+ 1", "patching_rect": [20, 70, 50, 22],
                 "bgcolor": [0.85, 0.35, 0.2, 1.0], "textcolor": [1, 1, 1, 1], "color": [0.2, 0.2, 0.6, 1.0]}},
        {"box": {"id": "obj-3", "qorclass": "newobj", "text": "nosuchthing 3", "patching_rect": [120, 70, 100, 22]}},
        {"box": {"id": "obj-4", "qorclass": "newobj", "text": "print", "patching_rect": [20, 120, 50, 22]}}],
        "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                  {"patchline": {"source": ["obj-2", 0], "destination": ["obj-4", 0]}}]}})";
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qor_box_pictures.qorpat";
    std::ofstream(file) << doc;
    object *p = qor::bench::read_patcher_file(file.string());
    std::filesystem::remove(file);
    if (!p) return 1;
    jpatcher_set_locked(p, 0);
    object *v = qor::bench::open_view(p, 1000, 600);
    if (!v) return 1;
    qor::editor::PatcherComponent *canvas = qor::editor::as_view(v)->canvas;
    object *last = nullptr;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) last = b;
    atom selected;
    atom_setobj(&selected, last);
    object_attr_setvalueof(v, gensym("selectedboxes"), 1, &selected);
    for (double zoom : {1.0, 2.0, 4.0}) {
        canvas->ZoomTo(zoom, {0, 0});
        juce::Component *content = canvas->contentComponent.get();
        const juce::Rectangle<int> area(0, 0, static_cast<int>(260 * zoom), static_cast<int>(160 * zoom));
        juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colours::white);
            content->paintEntireComponent(g, false);
        }
        juce::File out(juce::String(folder) + "/boxes_zoom" + juce::String(static_cast<int>(zoom)) + ".png");
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    object_free(v);
    object_free(p);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const qor::bench::count_and_cpu options = qor::bench::parse_count_and_cpu(argc, argv, 50, 3);
    const int frames = options.count;
    qor::bench::editor_session session(options.cpu);
    if (!session.ready()) return 1;
    // Asked to, pictures of a few boxes at zoom 1, 2 and 4 go to a folder
    // instead: a plain object box, one with colours of its own, a selected
    // one and a placeholder, joined by cords.
    if (const char *folder = std::getenv("QOR_BOX_PAINT_PICTURES")) return pictures(folder);
    object *p = make_chain();
    if (!p) return 1;
    jpatcher_set_locked(p, 0);
    object *v = qor::bench::open_view(p, 1920, 1080);
    if (!v) return 1;
    qor::editor::PatcherComponent *canvas = qor::editor::as_view(v)->canvas;
    juce::Component *content = canvas->contentComponent.get();

    std::vector<bare_box> bare;
    std::vector<qor::editor::BoxComponent *> components;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b))) {
        auto *box = reinterpret_cast<t_jbox *>(b);
        t_rect r{};
        jbox_get_patching_rect(box, &r);
        bare_box one{{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                      static_cast<float>(r.height)},
                     juce::String(qor::editor::BoxComponent::boxText(box)),
                     {}};
        for (long which = 0; which < 2; ++which) {
            const long n = which ? jbox_numoutlets(box) : jbox_numinlets(box);
            for (long i = 0; i < n; ++i) {
                t_rect io{};
                if (jbox_ioplacement(box, nullptr, i, &io, nullptr, which) == 0)
                    one.ios.push_back({static_cast<float>(r.x + io.x), static_cast<float>(r.y + io.y + 0.5), 7, 7});
            }
        }
        bare.push_back(one);
        if (auto *c = dynamic_cast<qor::editor::BoxComponent *>(canvas->boxComponentFromBox(b)))
            components.push_back(c);
    }
    const juce::Font font(12.0f);
    std::printf("box_paint_compare: %zu boxes, %zu components, %d frames\n", bare.size(), components.size(),
                frames);

    for (double zoom : {1.0, 2.0}) {
        canvas->ZoomTo(zoom, {0, 0});
        const juce::Rectangle<int> area = content->getLocalBounds();
        juce::Image ours(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Image theirs(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        double first = 0;
        {
            juce::Graphics g(ours);
            const double t0 = now_ms();
            content->paintEntireComponent(g, false);
            first = now_ms() - t0;
        }
        std::vector<double> a, b;
        for (int f = 0; f < frames; ++f) {
            {
                ours.clear(ours.getBounds());
                juce::Graphics g(ours);
                const double t0 = now_ms();
                content->paintEntireComponent(g, false);
                a.push_back(now_ms() - t0);
            }
            {
                theirs.clear(theirs.getBounds());
                juce::Graphics g(theirs);
                const double t0 = now_ms();
                paint_bare(g, bare, static_cast<float>(zoom), font);
                b.push_back(now_ms() - t0);
            }
        }
        const double ma = median(a), mb = median(b);
        std::printf("zoom %.0f: %d x %d; first frame %.1f ms; boxes %.1f ms, bare %.1f ms, ratio %.2f\n", zoom,
                    area.getWidth(), area.getHeight(), first, ma, mb, mb > 0 ? ma / mb : 0);

        // One box changed: only its rectangle is painted again.
        qor::editor::BoxComponent *one = components[components.size() / 2];
        const juce::Rectangle<int> dirty = content->getLocalArea(one->getParentComponent(), one->getBounds());
        std::vector<double> d;
        for (int f = 0; f < frames; ++f) {
            juce::Graphics g(ours);
            g.reduceClipRegion(dirty);
            const double t0 = now_ms();
            content->paintEntireComponent(g, false);
            d.push_back(now_ms() - t0);
        }
        std::printf("zoom %.0f: one box's rectangle (%d x %d) %.3f ms\n", zoom, dirty.getWidth(), dirty.getHeight(),
                    median(d));

        // Nothing changed: no layer is drawn again.
        std::vector<t_jsurface *> held;
        auto surfaces = [&] {
            std::vector<t_jsurface *> out;
            for (auto *c : components)
                for (const char *name : {"#bglayer", "#framelayer"})
                    if (object *layer = c->getLayer(gensym(name), false))
                        out.push_back(static_cast<t_jsurface *>(object_method(layer, gensym("getsurface"))));
            return out;
        };
        held = surfaces();
        for (t_jsurface *s : held)
            if (s) jgraphics_surface_reference(s);
        {
            juce::Graphics g(ours);
            content->paintEntireComponent(g, false);
        }
        const std::vector<t_jsurface *> again = surfaces();
        long rebuilt = 0;
        for (size_t i = 0; i < held.size() && i < again.size(); ++i) rebuilt += held[i] != again[i];
        for (t_jsurface *s : held)
            if (s) jgraphics_surface_destroy(s);
        std::printf("zoom %.0f: %zu layers, %ld rebuilt by a repaint with nothing changed\n", zoom, held.size(),
                    rebuilt);
        if (zoom == 1.0 && std::getenv("QOR_BOX_PAINT_PNG")) {
            juce::File out(std::getenv("QOR_BOX_PAINT_PNG"));
            out.deleteFile();
            juce::FileOutputStream stream(out);
            juce::PNGImageFormat().writeImageToStream(ours.getClippedImage({0, 0, 800, 400}), stream);
        }
    }
    object_free(v);
    object_free(p);
    return 0;
}
