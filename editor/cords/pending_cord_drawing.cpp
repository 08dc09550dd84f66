// Stand-in for the cords' own drawing until the painters by message type,
// curves, probes and animations come: a cord is a straight polyline from its
// outlet to its inlet through its midpoints ("allpoints"), stroked in its
// colour ("patchlinecolor", its own or the patcher's), with the selection
// halo when asked. Its path, bounds and hit test follow that polyline.
// The messages are added to the cord class when it registers.
#include <cmath>
#include <unordered_map>

#include "editor/cords/cord_animation.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/model/object_model.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

// The cord's stroke: the nominal width 3 less one.
constexpr double kStrokeWidth = 2.0;

// The paths made here, by cord: a cord's record only forgets its path when
// the cord changes, so the path it held is destroyed here when the next one
// is made, or when the cord goes.
std::unordered_map<t_jpatchline *, t_jpath *> &made_paths() {
    static auto *paths = new std::unordered_map<t_jpatchline *, t_jpath *>;
    return *paths;
}

void forget_path(t_jpatchline *l) {
    auto &paths = made_paths();
    auto it = paths.find(l);
    if (it == paths.end()) return;
    if (l->view && l->view->path == it->second) l->view->path = nullptr;
    jgraphics_path_destroy(it->second);
    paths.erase(it);
}

// The cord's path (canvas units), made when missing; null when the cord has
// no point. Points that are not finite numbers are left out.
t_jpath *cord_path(t_jpatchline *l) {
    t_jpatchline_view *v = jpatchline_view(l);
    if (!v) return nullptr;
    if (v->path) return static_cast<t_jpath *>(v->path);
    forget_path(l);
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(&l->ob, S("allpoints"), &ac, &av) != 0) return nullptr;
    auto *path = new _jpath;
    bool first = true;
    for (long i = 0; i + 1 < ac; i += 2) {
        const double x = atom_getfloat(av + i), y = atom_getfloat(av + i + 1);
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e7 || std::fabs(y) > 1e7) continue;
        const juce::Point<float> p(static_cast<float>(x), static_cast<float>(y));
        if (first)
            path->path.startNewSubPath(p);
        else
            path->path.lineTo(p);
        first = false;
    }
    if (av) sysmem_freeptr(av);
    if (first) {
        delete path;
        return nullptr;
    }
    made_paths()[l] = path;
    v->path = path;
    return path;
}

t_jpath *cord_getpath(t_jpatchline *l) { return cord_path(l); }

// The path's extent grown by 2, by 3 while an end is free; all 0 without a path.
void cord_getbounds(t_jpatchline *l, t_rect *r) {
    if (!l || !r) return;
    *r = t_rect{0, 0, 0, 0};
    t_jpath *path = cord_path(l);
    if (!path) return;
    const juce::Rectangle<float> b = path->path.getBounds();
    const double m = l->box1 && l->box2 ? 2.0 : 3.0;
    *r = t_rect{b.getX() - m, b.getY() - m, b.getWidth() + 2 * m, b.getHeight() + 2 * m};
}

// "hittest" x y width height: the index of the first segment that crosses an
// edge of the rectangle, else -1 (also the error answer).
t_qor_err cord_hittest(t_jpatchline *l, symbol *, long ac, atom *av, atom *rv) {
    if (rv) atom_setlong(rv, -1);
    if (ac < 4 || !av || !cord_path(l)) return -1;
    const t_rect r{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    long pc = 0;
    atom *points = nullptr;
    if (object_attr_getvalueof(&l->ob, S("allpoints"), &pc, &points) != 0) return -1;
    long hit = -1;
    for (long i = 0; hit < 0 && i + 3 < pc; i += 2) {
        const t_pt a{atom_getfloat(points + i), atom_getfloat(points + i + 1)};
        const t_pt b{atom_getfloat(points + i + 2), atom_getfloat(points + i + 3)};
        double ix = 0, iy = 0;
        if (jgraphics_line_intersects_rect(a, b, r, &ix, &iy)) hit = i / 2;
    }
    if (points) sysmem_freeptr(points);
    if (rv) atom_setlong(rv, hit);
    return 0;
}

// "paint" view, halo, mouse-over: strokes the path into the view's context.
void cord_paint(t_jpatchline *l, object *view, long halo, long) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_jpath *path = cord_path(l);
    if (!path) return;
    t_jrgba colour{};
    jpatchline_getcolor(l, &colour);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_set_line_width(g, kStrokeWidth);
    jgraphics_new_path(g);
    jgraphics_append_path(g, path);
    jgraphics_stroke(g);
    if (halo && !l->editactive) {
        jgraphics_set_source_rgba(g, 0.0, 0.2, 0.8, 0.35);
        jgraphics_set_line_width(g, 5.0);
        jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_BUTT);
        jgraphics_append_path(g, path);
        jgraphics_stroke(g);
    }
}

void cord_nothing(t_jpatchline *) {}

void jpatchline_register_pending_drawing(qorclass *c) {
    class_addmethod(c, as_method(cord_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_getbounds), "getbounds", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_getpath), "getpath", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_hittest), "hittest", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(cord_nothing), "initpaintmethod", ARG_DIRECT, 0);
}

const bool g_hook_filed = [] {
    register_class_registration_hook("jpatchline", jpatchline_register_pending_drawing);
    // A cord's animations are cancelled as it goes: the path made for it goes too.
    qor::editor::jpatchline_set_cancel_hook(forget_path);
    return true;
}();

}  // namespace
