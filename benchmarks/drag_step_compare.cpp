// A drag step of 20 selected boxes in a chain of 2,000 "+ 1" boxes joined by
// cords (40 a row, 60 x 30 apart), with grid and object snapping on, beside
// the bare move of the same 20 box components without the editor, in the
// same run: a windowless view of the program's own copy of the patcher view.
//
// An editor step is what the canvas does for one mouse drag event of a move:
// every moved box's patching rectangle set from its start position plus the
// total offset inside one bulk update of the patcher (the components follow
// the model's notifications), the listeners told (the snapping listener snaps
// onto other boxes and the grid, moves the boxes again and places the
// guides), the cords inside the group looked up, and the touched area (the
// moved components before and after, and the guides) painted into an image.
// A bare step moves the same components by the same offset with setBounds
// and paints the area they touched. 200 synthesised steps each, along a path
// that passes other boxes' edges; medians and worst steps, pinned to one
// processor.
//
//   drag_step_compare [steps] [--cpu N]
#include <juce_gui_basics/juce_gui_basics.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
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
#include "editor/canvas/snapping_guides.h"
#include "editor/view/patcherview.h"
#include "patcher_file.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_controller.h"
#include "virtual_display.h"

#undef KeyPress
#undef KeyRelease

extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}

namespace {

using qor::editor::BoxComponent;
using qor::editor::PatcherComponent;
using qor::editor::PatcherComponentListener;

constexpr int kBoxes = 2000;
constexpr int kMoved = 20;

double now_ms() { return qor::bench::clock_ms(CLOCK_MONOTONIC); }

struct figures {
    double median = 0, worst = 0;
};

figures summary(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

object *make_chain() {
    std::vector<std::string> boxes, lines;
    for (int i = 0; i < kBoxes; ++i) {
        boxes.push_back(qor::bench::box_json(i + 1, "+ 1", qor::bench::chain_x(i), qor::bench::chain_y(i), 2, 1));
        if (i > 0) lines.push_back(qor::bench::line_json(i, i + 1));
    }
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qor_drag_step_chain.qorpat";
    std::ofstream(file) << qor::bench::patcher_json(boxes, lines);
    object *p = qor::bench::read_patcher_file(file.string());
    std::filesystem::remove(file);
    return p;
}

// The offset of step i: a slow sweep right and down with a wobble, so that
// the boxes pass other boxes' edges and the grid lines.
juce::Point<double> offset_of(int i) {
    return {0.9 * i + 4.0 * std::sin(i * 0.21), 0.35 * i + 3.0 * std::cos(i * 0.17)};
}

// The area of the components in the content's pixels.
juce::Rectangle<int> area_of(juce::Component *content, const std::vector<juce::Component *> &items) {
    juce::Rectangle<int> area;
    for (juce::Component *c : items)
        if (c && c->getParentComponent()) {
            const juce::Rectangle<int> r = content->getLocalArea(c->getParentComponent(), c->getBounds());
            area = area.isEmpty() ? r : area.getUnion(r);
        }
    return area;
}

void paint_area(juce::Component *content, juce::Image &image, juce::Rectangle<int> area) {
    juce::Graphics g(image);
    g.reduceClipRegion(area);
    content->paintEntireComponent(g, false);
}

}  // namespace

int main(int argc, char **argv) {
    const qor::bench::count_and_cpu options = qor::bench::parse_count_and_cpu(argc, argv, 200, 3);
    const int steps = options.count;
    qor::bench::editor_session session(options.cpu);
    if (!session.ready()) return 1;
    object *p = make_chain();
    if (!p) return 1;
    jpatcher_set_locked(p, 0);
    object *v = qor::bench::open_view(p, 1920, 1080);
    if (!v) return 1;
    object_attr_setlong(v, gensym("gridsnap"), 1);
    object_attr_setlong(v, gensym("snaptoobjects"), 1);
    PatcherComponent *canvas = qor::editor::as_view(v)->canvas;
    juce::Component *content = canvas->contentComponent.get();

    // Twenty boxes in the middle of the fifth row, selected.
    std::vector<t_jbox *> moved;
    std::vector<atom> selection;
    int index = 0;
    for (object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(reinterpret_cast<t_jbox *>(b)), ++index)
        if (index >= 4 * 40 + 10 && index < 4 * 40 + 10 + kMoved) {
            moved.push_back(reinterpret_cast<t_jbox *>(b));
            atom a;
            atom_setobj(&a, b);
            selection.push_back(a);
        }
    object_attr_setvalueof(v, gensym("selectedboxes"), static_cast<long>(selection.size()), selection.data());
    std::vector<juce::Component *> components;
    for (t_jbox *b : moved) components.push_back(canvas->boxComponentFromBox(&b->b_ob));
    qor::editor::SizingPatcherComponentListener *snapping = nullptr;
    for (const auto &l : canvas->ownListeners)
        if (auto *s = dynamic_cast<qor::editor::SizingPatcherComponentListener *>(l.get())) snapping = s;
    std::printf("drag_step_compare: %d boxes, %zu moved, %d steps, snapping listener %s\n", kBoxes, moved.size(),
                steps, snapping ? "present" : "missing");
    if (moved.size() != static_cast<size_t>(kMoved) || !snapping) return 1;

    juce::Image image(juce::Image::ARGB, content->getWidth(), content->getHeight(), true);
    {
        juce::Graphics g(image);
        content->paintEntireComponent(g, false);  // the first frame builds the layers
    }

    // The editor's move.
    std::vector<double> editorSteps;
    long snappedSteps = 0;
    {
        object *controller = canvas->controller;
        if (controller) jpatchercontroller_begintransaction(controller, "Move boxes");
        for (size_t i = moved.size(); i-- > 0;) {
            t_rect r{};
            jbox_get_patching_rect(moved[i], &r);
            auto &props = components[i]->getProperties();
            props.set(PatcherComponent::PROP_START_X, r.x);
            props.set(PatcherComponent::PROP_START_Y, r.y);
            props.set(PatcherComponent::PROP_START_WIDTH, r.width);
            props.set(PatcherComponent::PROP_START_HEIGHT, r.height);
            canvas->movingBoxes.push_back(components[i]);
        }
        canvas->isMovingBoxes = true;
        canvas->nearComponent = components.front();
        canvas->tellListeners([&](PatcherComponentListener *l) { l->moveBoxBegin(canvas, true); });
        for (int s = 0; s < steps; ++s) {
            const juce::Point<double> d = offset_of(s + 1);
            std::vector<juce::Component *> touched = components;
            const double t0 = now_ms();
            const juce::Rectangle<int> before = area_of(content, touched);
            jpatcher_beginbulkupdate(p);
            for (juce::Component *c : canvas->movingBoxes) {
                auto *bc = static_cast<BoxComponent *>(c);
                auto &props = bc->getProperties();
                t_rect r{};
                jbox_get_patching_rect(bc->getBox(), &r);
                juce::Point<double> at(static_cast<double>(props[PatcherComponent::PROP_START_X]) + d.x,
                                       static_cast<double>(props[PatcherComponent::PROP_START_Y]) + d.y);
                canvas->quantizeCanvasPositionForCurrentZoomFactor(at);
                r.x = at.x;
                r.y = at.y;
                jbox_set_rect_for_sym(&bc->getBox()->b_ob, gensym("patching_rect"), &r);
            }
            jpatcher_finishbulkupdate(p);
            canvas->tellListeners([&](PatcherComponentListener *l) { l->movedBox(canvas); });
            long count = 0;
            atom *lines = nullptr;
            jpatcher_getfullyconnectedlines(p, static_cast<long>(selection.size()), selection.data(), &count, &lines);
            if (lines) sysmem_freeptr(lines);
            touched.push_back(snapping->getVerticalGuide());
            touched.push_back(snapping->getHorizontalGuide());
            const juce::Rectangle<int> after = area_of(content, touched);
            paint_area(content, image, before.getUnion(after));
            editorSteps.push_back(now_ms() - t0);
            snappedSteps += snapping->getVerticalGuide() || snapping->getHorizontalGuide();
        }
        canvas->tellListeners([&](PatcherComponentListener *l) { l->moveBoxEnd(canvas); });
        canvas->isMovingBoxes = false;
        canvas->movingBoxes.clear();
        if (controller) jpatchercontroller_endtransaction(controller);
    }

    // The bare move of the same components: bounds only, no model, no editor.
    std::vector<double> bareSteps;
    {
        std::vector<juce::Rectangle<int>> start;
        for (juce::Component *c : components) start.push_back(c->getBounds());
        const double zoom = canvas->zoomController->getZoomFactor();
        for (int s = 0; s < steps; ++s) {
            const juce::Point<double> d = offset_of(s + 1);
            const juce::Point<int> px(static_cast<int>(std::lround(d.x * zoom)),
                                      static_cast<int>(std::lround(d.y * zoom)));
            const double t0 = now_ms();
            const juce::Rectangle<int> before = area_of(content, components);
            for (size_t i = 0; i < components.size(); ++i) components[i]->setBounds(start[i] + px);
            const juce::Rectangle<int> after = area_of(content, components);
            paint_area(content, image, before.getUnion(after));
            bareSteps.push_back(now_ms() - t0);
        }
    }

    const figures e = summary(editorSteps), b = summary(bareSteps);
    std::printf("editor step: median %.3f ms, worst %.3f ms (%ld of %d steps showed a guide)\n", e.median, e.worst,
                snappedSteps, steps);
    std::printf("bare move:   median %.3f ms, worst %.3f ms\n", b.median, b.worst);
    std::printf("ratio of medians %.2f\n", b.median > 0 ? e.median / b.median : 0);
    object_free(v);
    object_free(p);
    return 0;
}
