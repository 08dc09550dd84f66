// Stand-in for the cords' own drawing until the painters by message type,
// probes and animations come: a cord's path (cord_geometry.cpp) is stroked
// in its colour ("patchlinecolor", its own or the patcher's), with the
// selection halo when asked; the probe reads the outlet's last message when
// it is newer than the cord.
// The messages are added to the cord class when it registers.
#include "editor/cords/cord_geometry.h"
#include "kernel/model/object_model.h"
#include "kernel/messaging/symbol_by_text.h"
#include "qor/qor.h"

namespace {

using qor::kernel::as_method;

// "paint" view, halo, mouse-over: strokes the path into the view's context.
void cord_paint(t_jpatchline *l, object *view, long halo, long) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_jpath *path = qor::cords::jpatchline_getpath(l);
    if (!path) return;
    t_jrgba colour{};
    jpatchline_getcolor(l, &colour);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_set_line_width(g, qor::cords::kStrokeWidth);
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

void cord_nothing(t_jpatchline *) {}

void jpatchline_register_pending_drawing(qorclass *c) {
    class_addmethod(c, as_method(cord_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(cord_eventprobe_getdata), "eventprobe_getdata", ARG_DIRECT, 0);
    for (const char *name : {"initpaintmethod", "cancelanimations", "eventprobe_stop", "endprobe"})
        class_addmethod(c, as_method(cord_nothing), name, ARG_DIRECT, 0);
}

const bool g_hook_filed = [] {
    register_class_registration_hook("jpatchline", jpatchline_register_pending_drawing);
    return true;
}();

}  // namespace
