// The view's tints, offset and zoom stepping: "tinge", "fadetinge",
// "tingeobject", "showtarget", "updateoffset", the key commands "zoomkey" and
// "hilitekey", and the exported zoom around a point (pinch zoom).
#include <algorithm>
#include <cmath>

#include "editor/canvas/patcher_component.h"
#include "editor/view/patcherview.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_hittest.h"
#include "qor/qor_logging.h"

namespace qor::editor {

using qor::kernel::as_method;

namespace {

PatcherComponent *tints_canvas_of(object *view) {
    return view && is_patcherview(view) ? as_view(view)->canvas : nullptr;
}

// "tinge" (count, boxes, per-box data, scroll, animate, keep): the tint when kept.
void *view_tinge(object *view, long count, atom *boxes, atom *perbox, long scroll, long animate, long keep) {
    return patcherview_showboxes(view, count, boxes, perbox, scroll != 0, animate != 0, true, keep != 0);
}

// "fadetinge" (tint, ms): fades a kept tint, or with no time deletes it.
void view_fadetinge(object *view, void *tint, long ms) {
    if (PatcherComponent *canvas = tints_canvas_of(view)) canvas->fadeTingeAndDelete(tint, ms);
}

// "showtarget" (on, x, y): the palette's target marker, or none.
void view_showtarget(object *view, long on, long x, long y) {
    PatcherComponent *canvas = tints_canvas_of(view);
    if (!canvas) return;
    if (on)
        canvas->showTarget(static_cast<int>(x), static_cast<int>(y));
    else
        canvas->hideTarget();
}

// "updateoffset" (x, y), a direct call: the canvas shows the canvas point
// (-x, -y) at its top-left (the offset of a view shown inside a box).
void view_updateoffset(object *view, double x, double y) {
    if (PatcherComponent *canvas = tints_canvas_of(view)) canvas->updateOffset(x, y);
}

// "zoomkey" (1 in, -1 out; the canvas point under the mouse), the key
// command: one step through the zoom table keeping the point in place.
void view_zoomkey(object *view, long argc, atom *argv, double x, double y) {
    if (!tints_canvas_of(view)) return;
    const long direction = argc > 0 && argv ? static_cast<long>(atom_getlong(argv)) : 0;
    t_pt point{x, y};
    if ((direction == 1 || direction == -1) && std::isfinite(x) && std::isfinite(y))
        patcherview_zoom_aroundpoint(view, direction == 1, &point, 0);
    patcherview_commandupdate(as_view(view));
}

// "hilitekey" (0 or 1; the canvas point under the mouse), the key command:
// flashes the box, inlet or outlet there, else a square of 100 (200 with a
// nonzero argument) around the point.
void view_hilitekey(object *view, long argc, atom *argv, double x, double y) {
    PatcherComponent *canvas = tints_canvas_of(view);
    if (!canvas || !std::isfinite(x) || !std::isfinite(y)) return;
    long part = 0, index = 0;
    t_jbox *box = nullptr;
    jpatcher_hittest(as_view(view)->patcher, view, &part, &box, &index, x, y);
    if (box) {
        canvas->structuredTinge(static_cast<HitTestResult>(part), &box->b_ob, index, false);
        return;
    }
    const double side = argc > 0 && argv && atom_getlong(argv) != 0 ? 200 : 100;
    const t_rect square{x - side / 2, y - side / 2, side, side};
    canvas->tinge(&square, true, true, true, false);
}

// The tint "tingeobject" keeps, over any view.
void *&last_object_tint() {
    static void *tint = nullptr;
    return tint;
}

// "tingeobject" (box name, optional mode): flashes the named box; mode 1 keeps
// its tint until "tingeobject" with a name and 0 fades it.
void view_tingeobject(object *view, symbol *, long argc, atom *argv) {
    PatcherComponent *canvas = tints_canvas_of(view);
    if (!canvas || argc < 1 || !argv) return;
    const long mode = argc >= 2 ? atom_getlong(argv + 1) : -1;
    if (argc == 2 && mode == 0 && last_object_tint()) {
        void *last = last_object_tint();
        last_object_tint() = nullptr;
        if (TingeComponent *t = canvas->findTinge(last))
            t->startFading();
        else
            qorlogger_log(nullptr, QORLOG_LEVEL_TRACE,
                          "bug: fadeTingeAndDelete called but TingeComponent not found: tc=%p", last);
        return;
    }
    if (atom_gettype(argv) != ATOM_SYM) return;
    object *patcher = as_view(view)->patcher;
    auto *box = patcher ? static_cast<object *>(object_method(patcher, gensym("getnamedbox"), atom_getsym(argv)))
                        : nullptr;
    if (!box) return;
    atom a;
    atom_setobj(&a, box);
    last_object_tint() = patcherview_showboxes(view, 1, &a, nullptr, true, true, true, mode == 1);
}

}  // namespace

void patcherview_register_tints(qorclass *c) {
    class_addmethod(c, as_method(view_tinge), "tinge", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_fadetinge), "fadetinge", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_showtarget), "showtarget", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_tingeobject), "tingeobject", ARG_ATOMS, 0);
    class_addmethod(c, as_method(view_updateoffset), "updateoffset", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_zoomkey), "zoomkey", ARG_DIRECT, 0);
    class_addmethod(c, as_method(view_hilitekey), "hilitekey", ARG_DIRECT, 0);
}

}  // namespace qor::editor

using namespace qor::editor;

extern "C" {

void patcherview_zoom_aroundpoint(object *view, bool zoomin, t_pt *point, double zoom) {
    if (!(qor_target_flags_get() & 0x21)) return;
    PatcherComponent *canvas = tints_canvas_of(view);
    if (!canvas || !std::isfinite(zoom)) return;
    const long current = static_cast<long>(std::nearbyint(canvas->zoomController->getZoomFactor() * 100.0));
    const long next = zoom != 0 ? std::clamp(std::lround(zoom * 100.0), 10L, 800L) : zoom_step_percent(current, zoomin);
    if (next == current) return;
    if (point)
        canvas->ZoomTo(next / 100.0, {point->x, point->y});
    else
        canvas->ZoomTo(next / 100.0);
}

}  // extern "C"
