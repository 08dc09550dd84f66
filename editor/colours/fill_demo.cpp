// The gradient editor box "filldemo": see fill_demo.h.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "editor/colours/fill_demo.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor::colours {

namespace {

// Shows a gradient fill and, in edit mode, lets the pointer move its two end points and the mark
// for its proportion. The working copy of the fill lives in boxfill, with points as fractions of
// the box size, and is written back to the "bgcolor" attribute after each drag step. That write
// makes the box notify itself and read the attribute again, so the writer restores its own values
// afterwards. Painting also stores the line length that the next mouse press needs for its hit
// test.
qorclass *g_class = nullptr;

symbol *S(const char *s) { return gensym(s); }

t_pt start_of(const t_filldemo *x) { return t_pt{x->boxfill.pt1x, x->boxfill.pt1y}; }
t_pt end_of(const t_filldemo *x) { return t_pt{x->boxfill.pt2x, x->boxfill.pt2y}; }

// The flags follow from the points, so this has to run whenever points come from somewhere other
// than a drag.
void outside_flags(t_filldemo *x) {
    x->startoutside = !filldemo_inside(start_of(x));
    x->endoutside = !filldemo_inside(end_of(x));
}

// Reads into a copy, so a failed read leaves the working fill as it was; the flags are refreshed
// in either case.
void read_fill(t_filldemo *x) {
    t_fillspec fill = x->boxfill;
    if (object_attr_getfillspec(&x->box.b_ob, S("bgcolor"), &fill) == 0) x->boxfill = fill;
    outside_flags(x);
}

// Places the handles (kept for the next time) and answers them in pixels.
fill_handles place_handles(t_filldemo *x, double w, double h) {
    // The previous end handle goes in as a starting position, and the new one is stored for the
    // next call. Stored positions are fractions; only the returned ones are scaled to pixels.
    const fill_handles u = filldemo_handles(start_of(x), !x->startoutside, end_of(x), !x->endoutside,
                                            t_pt{x->endhandle[0], x->endhandle[1]});
    x->starthandle[0] = u.start.x, x->starthandle[1] = u.start.y;
    x->endhandle[0] = u.end.x, x->endhandle[1] = u.end.y;
    return fill_handles{{u.start.x * w, u.start.y * h}, {u.end.x * w, u.end.y * h}};
}

// Prefers the rectangle in the given view and falls back to the patching rectangle when there is
// no view or the first is empty. The result can still be empty, so code that divides by it must
// check.
t_rect box_rect(t_filldemo *x, object *view) {
    t_rect r{0, 0, 0, 0};
    if (view) jbox_get_rect_for_view(&x->box, view, &r);
    if (r.width <= 0 || r.height <= 0) jbox_get_patching_rect(&x->box, &r);
    return r;
}

// The fill as the box's "bgcolor", one fill dictionary.
void write_fill(t_filldemo *x) {
    // The angle is derived from the points first, so that the dictionary carries a matching pair.
    fillspec_anglefrompoints(&x->boxfill.angle, x->boxfill.pt1x, x->boxfill.pt1y, x->boxfill.pt2x, x->boxfill.pt2y);
    // Setting the attribute can reach read_fill through fd_notify, which overwrites boxfill and
    // both flags; these copies bring them back.
    t_fillspec kept = x->boxfill;
    const char so = x->startoutside, eo = x->endoutside;
    t_dictionary *d = dictionary_new();
    fillspec_setdictionary(&x->boxfill, d);
    atom a;
    atom_setobj(&a, d);
    object_attr_setvalueof(&x->box.b_ob, S("bgcolor"), 1, &a);
    // The dictionary is made here only to carry the value, and is released once the attribute is
    // set.
    object_free(d);
    // What was written is what the box holds (its own notice re-read it).
    x->boxfill = kept;
    x->startoutside = so, x->endoutside = eo;
}

// The fill is always drawn, the handles only in edit mode. The line comes first, then the mark,
// then the two end handles, so the handles stay on top where they meet.
void fd_paint(t_filldemo *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    const t_rect r = box_rect(x, view);
    jgraphics_attr_fillrect(&x->box.b_ob, g, S("bgcolor"), t_rect{0, 0, r.width, r.height});
    if (!x->editmode) return;
    const fill_handles h = place_handles(x, r.width, r.height);
    jgraphics_set_line_width(g, 2);
    jgraphics_set_source_rgba(g, 0.8, 0.8, 0.8, 1);
    jgraphics_move_to(g, h.start.x, h.start.y);
    jgraphics_line_to(g, h.end.x, h.end.y);
    // Kept in the box because fd_mousedown passes it to the hit test, so the mark is looked for
    // where it was last drawn.
    x->linelength = std::hypot(h.end.x - h.start.x, h.end.y - h.start.y);
    jgraphics_stroke(g);
    const double t = filldemo_mark(x->boxfill.proportion, x->linelength);
    // Interpolates along the line; subtracting 3 centres the 6 pixel dot. From (0, 0) to (100, 0)
    // with t = 0.5, its left edge is at 47.
    jgraphics_ellipse(g, h.start.x + t * (h.end.x - h.start.x) - 3, h.start.y + t * (h.end.y - h.start.y) - 3, 6, 6);
    jgraphics_fill(g);
    for (int i = 0; i < 2; ++i) {
        const t_pt p = i ? h.end : h.start;
        // An end whose point lies outside the box gets a pale ring, one inside a dark ring.
        const double grey = (i ? x->endoutside : x->startoutside) ? 0.85 : 0.25;
        jgraphics_set_source_rgba(g, 1, 1, 1, 1);
        jgraphics_ellipse(g, p.x - 4, p.y - 4, 8, 8);
        jgraphics_fill(g);
        jgraphics_set_source_rgba(g, grey, grey, grey, 1);
        jgraphics_set_line_width(g, 2);
        jgraphics_ellipse(g, p.x - 4, p.y - 4, 8, 8);
        jgraphics_stroke(g);
    }
}

void fd_mousedown(t_filldemo *x, object *view, t_pt pt, long) {
    if (!x->editmode) return;
    const t_rect r = box_rect(x, view);
    const fill_handles h = place_handles(x, r.width, r.height);
    // 0 is the start handle, 1 the end handle, a negative value none, and anything else the
    // proportion mark; fd_mousedrag relies on this.
    x->draghandle = filldemo_hit(h.start, h.end, x->boxfill.proportion, x->linelength, pt);
    object_notify(x, S("drag_start"), nullptr);
}

void fd_mousedrag(t_filldemo *x, object *view, t_pt pt, long) {
    if (!x->editmode || x->draghandle < 0) return;
    const t_rect r = box_rect(x, view);
    // Guards the divisions below against an empty box.
    if (!(r.width > 0 && r.height > 0)) return;
    const bool outside = !jgraphics_ptinrect(pt, t_rect{0, 0, r.width, r.height});
    if (x->draghandle == 0) {
        // Pixels become fractions: in a box 200 wide, x = 50 is stored as 0.25. A pointer outside
        // is not clamped, so x = 250 gives 1.25 and sets the flag.
        x->boxfill.pt1x = pt.x / r.width, x->boxfill.pt1y = pt.y / r.height;
        x->boxfill.haspoints = 1;
        x->startoutside = outside;
    } else if (x->draghandle == 1) {
        x->boxfill.pt2x = pt.x / r.width, x->boxfill.pt2y = pt.y / r.height;
        x->boxfill.haspoints = 1;
        x->endoutside = outside;
    } else {
        // The mark moves along the line between the handles as drawn, so their pixel positions are
        // needed, not the fill's own points.
        const fill_handles h = place_handles(x, r.width, r.height);
        x->boxfill.proportion = filldemo_drag_proportion(h.start, h.end, pt);
    }
    write_fill(x);
    object_notify(x, S("fill_dictionary_changed"), nullptr);
    jbox_redraw(&x->box);
}

void fd_mouseup(t_filldemo *x, object *view, t_pt pt, long modifiers) {
    if (!x->editmode) return;
    // Applies the release position as a last drag step, so the final fill is in place before
    // "drag_end" is sent.
    fd_mousedrag(x, view, pt, modifiers);
    object_notify(x, S("drag_end"), nullptr);
}

t_qor_err fd_notify(t_filldemo *x, symbol *s, symbol *msg, void *sender, void *data) {
    // Only the box's own "bgcolor" leads to a fresh read; other attributes and senders go straight
    // to the base handler.
    if (msg == S("attr_modified") && sender == x && data &&
        object_method(data, S("getname")) == static_cast<void *>(S("bgcolor")))
        read_fill(x);
    return jbox_notify(&x->box, s, msg, sender, data);
}

// Takes exactly four numbers, x and y of the start and then of the end; any other count is ignored
// without an error. The flags are worked out before write_fill, which saves and restores them.
t_qor_err points_set(t_filldemo *x, object *, long ac, atom *av) {
    if (ac != 4 || !av) return QOR_ERR_NONE;
    x->boxfill.pt1x = atom_getfloat(av), x->boxfill.pt1y = atom_getfloat(av + 1);
    x->boxfill.pt2x = atom_getfloat(av + 2), x->boxfill.pt2y = atom_getfloat(av + 3);
    x->boxfill.haspoints = 1;
    outside_flags(x);
    write_fill(x);
    jbox_redraw(&x->box);
    return QOR_ERR_NONE;
}

// Computed from the points rather than read from the stored angle, so it is current even after the
// points were set directly.
t_qor_err angle_get(t_filldemo *x, object *, long *ac, atom **av) {
    char alloc = 0;
    if (!ac || !av || atom_alloc(ac, av, &alloc) != 0) return QOR_ERR_GENERIC;
    atom_setfloat(*av, fillspec_anglefrompoints(nullptr, x->boxfill.pt1x, x->boxfill.pt1y, x->boxfill.pt2x,
                                                x->boxfill.pt2y));
    return QOR_ERR_NONE;
}

// Works the other way round: the angle determines both points, which replace the earlier ones and
// count as inside the box.
t_qor_err angle_set(t_filldemo *x, object *, long ac, atom *av) {
    if (ac != 1 || !av) return QOR_ERR_NONE;
    double p1[2], p2[2];
    x->boxfill.angle = atom_getfloat(av);
    fillspec_pointsfromangle(p1, p2, x->boxfill.angle);
    x->boxfill.pt1x = p1[0], x->boxfill.pt1y = p1[1], x->boxfill.pt2x = p2[0], x->boxfill.pt2y = p2[1];
    x->startoutside = x->endoutside = 0;
    return QOR_ERR_NONE;
}

void *fd_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_class) return nullptr;
    auto *x = static_cast<t_filldemo *>(object_alloc(g_class));
    if (!x) return nullptr;
    std::memset(reinterpret_cast<char *>(x) + sizeof(t_jbox), 0, sizeof(t_filldemo) - sizeof(t_jbox));
    if (jbox_new(&x->box, 67, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // Clearing the memory left 0 here, which would mean the start handle is held.
    x->draghandle = -1;
    x->boxfill.proportion = 0.5;
    x->boxfill.gradient = 0;
    x->boxfill.haspoints = 1;
    // The first place_handles call needs a previous end position, and the centre serves as one.
    x->endhandle[0] = x->endhandle[1] = 0.5;
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    // Comes last, so the working fill reflects the "bgcolor" the box holds once its attributes are
    // processed.
    read_fill(x);
    return x;
}

void fd_free(t_filldemo *x) { jbox_free(&x->box); }

}  // namespace

// fd_new returns null until this has stored the class; a second call returns at once.
void filldemo_initclass() {
    if (g_class) return;
    qorclass *c = class_new("filldemo", as_method(fd_new), as_method(fd_free), sizeof(t_filldemo), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 67);
    class_addmethod(c, as_method(fd_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fd_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fd_mousedrag), "mousedrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fd_mouseup), "mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(fd_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_array_new("bgcolor", S("float64"), 4, 0, nullptr, as_method(jgraphics_attr_setrgba),
                                           0, offsetof(t_filldemo, bgcolor)));
    class_attr_addattr_parse(c, "bgcolor", "style", S("symbol"), 0, "rgba");
    class_attr_addattr_format(c, "bgcolor", "label", S("symbol"), 0, "s", gensym_tr("Fill"));
    class_attr_addattr_parse(c, "bgcolor", "paint", S("long"), 0, "1");
    class_attr_stylemap(c, "bgcolor", "bgfillcolor");
    class_attr_setstyle(c, "bgcolor");
    class_attr_setfill(c, "bgcolor", 0);
    class_addattr(c, attr_offset_new("editmode", S("char"), 0, nullptr, nullptr, offsetof(t_filldemo, editmode)));
    class_addattr(c, attribute_new("angle", S("float64"), 0, as_method(angle_get), as_method(angle_set)));
    // Exposes four doubles starting at pt1x as one array, so pt1x, pt1y, pt2x and pt2y must stay
    // adjacent and in this order in t_fillspec.
    class_addattr(c, attr_offset_array_new("points", S("float64"), 4, 0, nullptr, as_method(points_set), 0,
                                           offsetof(t_filldemo, boxfill) + offsetof(t_fillspec, pt1x)));
    class_addattr(c, attr_offset_new("proportion", S("float64"), 0, nullptr, nullptr,
                                     offsetof(t_filldemo, boxfill) + offsetof(t_fillspec, proportion)));
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 200. 200.");
    class_register(S("box"), c);
    g_class = c;
}

}  // namespace qor::editor::colours
