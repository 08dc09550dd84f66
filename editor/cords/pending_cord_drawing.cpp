// Stand-in for the cords' own geometry until the curves, probes and
// animations come: a cord is a straight polyline from its outlet to its
// inlet through its midpoints ("allpoints"). Its path, bounds and hit test
// follow that polyline; the probe reads the outlet's last message when it is
// newer than the cord.
// The messages are added to the cord class when it registers.
#include <cmath>
#include <unordered_map>

#include "graphics/jgraphics_internal.h"
#include "kernel/model/object_model.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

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

// "eventprobe_getdata" (selector, count: room in, atoms: a buffer): the
// outlet's last message when it came after the cord was connected; nonzero
// when it had more atoms than the room.
long cord_eventprobe_getdata(t_jpatchline *l, symbol **s, long *count, atom **atoms) {
    if (!s || !count || !atoms) return 0;
    const long room = *count;
    *s = nullptr;
    *count = 0;
    if (!l->outlet || room <= 0 || !*atoms) return 0;
    symbol *selector = nullptr;
    long n = room;
    t_atom_long serial = 0;
    const long more = outlet_cache_getdata(l->outlet, &selector, &n, atoms, &serial);
    if (serial <= l->connectserial || !selector) return 0;
    *s = selector;
    *count = n;
    return more ? 1 : 0;
}

void cord_cancelanimations(t_jpatchline *l) {
    // Sent as the cord goes: the path made for it goes too.
    if (l) forget_path(l);
}

void cord_nothing(t_jpatchline *) {}

void jpatchline_register_pending_drawing(qorclass *c) {
    class_addmethod(c, as_method(cord_getbounds), "getbounds", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_getpath), "getpath", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_hittest), "hittest", ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(cord_eventprobe_getdata), "eventprobe_getdata", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_cancelanimations), "cancelanimations", ARG_DIRECT, 0);
    for (const char *name : {"eventprobe_stop", "endprobe"})
        class_addmethod(c, as_method(cord_nothing), name, ARG_DIRECT, 0);
}

const bool g_hook_filed = [] {
    register_class_registration_hook("jpatchline", jpatchline_register_pending_drawing);
    return true;
}();

}  // namespace
