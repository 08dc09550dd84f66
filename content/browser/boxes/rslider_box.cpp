// "rslider": see rslider_box.h. A press moves the end nearer to the pointer
// there and a drag carries it on (past the other end the two swap); each
// change sends the high end out of the right outlet and the low end out of
// the left one and notifies "modified" (the file browser's owners read the
// two values back with "getvalueof"). "list", "int" and "setvalueof" change
// the range as a drag does; "set" changes it quietly, as the owners show
// their settings with it (two numbers the ends, one number both); "bang"
// sends it again.
#include "content/browser/boxes/rslider_box.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::content {

namespace rslider_detail {

constexpr t_atom_long kTop = 127;

struct t_rslider {
    t_jbox box;
    void *outlets[2];
    t_atom_long low, high;
    t_jrgba bgcolor, fgcolor, bordercolor;
    char dragging;
    char grabbed_high;  // the end that the press took
    t_dictionary *kept;
};

qorclass *g_rslider_class = nullptr;

t_atom_long clamp_end(double v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp<t_atom_long>(static_cast<t_atom_long>(std::lround(v)), 0, kTop);
}

void order(t_rslider *x) {
    if (x->low > x->high) std::swap(x->low, x->high);
}

void make_outlets(t_jbox *b, t_dictionary *) {
    auto *x = reinterpret_cast<t_rslider *>(b);
    // Outlets made later go to the front: the left one is made last.
    x->outlets[1] = outlet_new(b, nullptr);
    x->outlets[0] = outlet_new(b, nullptr);
}

void *rslider_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_rslider_class) return nullptr;
    auto *x = static_cast<t_rslider *>(object_alloc(g_rslider_class));
    if (!x) return nullptr;
    x->outlets[0] = x->outlets[1] = nullptr;
    x->low = x->high = 0;
    x->bgcolor = t_jrgba{1, 1, 1, 1};
    x->fgcolor = t_jrgba{0.5, 0.5, 0.5, 1};
    x->bordercolor = t_jrgba{0.3, 0.3, 0.3, 1};
    x->dragging = x->grabbed_high = 0;
    if (!qor::editor::kept_box_start(&x->box, &x->kept, JBOX_NODRAWBOX | JBOX_DRAWFIRSTIN, 1, argv, d, make_outlets))
        return nullptr;
    return x;
}

void rslider_free(t_rslider *x) { qor::editor::kept_box_free(&x->box, x->kept); }

// The width of one step of the range in a box of that width.
double step_of(double width) { return width / static_cast<double>(kTop + 1); }

void rslider_paint(t_rslider *x, object *view) {
    t_rect r{};
    t_jgraphics *g = qor::editor::interface_box_paint_start(&x->box, view, &x->bgcolor, &r);
    if (!g) return;
    const double step = step_of(r.width);
    const double from = step * static_cast<double>(x->low), to = step * static_cast<double>(x->high + 1);
    jgraphics_set_source_jrgba(g, &x->fgcolor);
    jgraphics_rectangle(g, from, 0, std::max(1.0, to - from), r.height);
    jgraphics_fill(g);
    jgraphics_set_source_jrgba(g, &x->bordercolor);
    jgraphics_set_line_width(g, 1);
    jgraphics_rectangle(g, 0.5, 0.5, std::max(0.0, r.width - 1), std::max(0.0, r.height - 1));
    jgraphics_stroke(g);
}

void output(t_rslider *x) {
    if (x->outlets[1]) outlet_int(x->outlets[1], x->high);
    if (x->outlets[0]) outlet_int(x->outlets[0], x->low);
}

// A new range shown, sent and told to the listeners.
void changed(t_rslider *x) {
    jbox_redraw(&x->box);
    output(x);
    object_notify(x, S("modified"), nullptr);
}

// Two numbers give the ends, one both of them.
bool take_range(t_rslider *x, long argc, atom *argv) {
    if (argc < 1 || !argv) return false;
    x->low = clamp_end(atom_getfloat(argv));
    x->high = argc > 1 ? clamp_end(atom_getfloat(argv + 1)) : x->low;
    order(x);
    jbox_redraw(&x->box);
    return true;
}

void rslider_set(t_rslider *x, symbol *, long argc, atom *argv) { take_range(x, argc, argv); }

void rslider_list(t_rslider *x, symbol *, long argc, atom *argv) {
    if (take_range(x, argc, argv)) changed(x);
}

void rslider_int(t_rslider *x, t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    rslider_list(x, nullptr, 1, &a);
}

void rslider_bang(t_rslider *x) { output(x); }

long rslider_getvalueof(t_rslider *x, long *ac, atom **av) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc_array(2, ac, av, &alloc) != 0) return -4;
    atom_setlong(*av, x->low);
    atom_setlong(*av + 1, x->high);
    *ac = 2;
    return 0;
}

long rslider_setvalueof(t_rslider *x, long ac, atom *av) {
    if (!take_range(x, ac, av)) return -1;
    changed(x);
    return 0;
}

// The step under a point of the box.
t_atom_long at_point(t_rslider *x, object *view, t_pt pt) {
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const double step = step_of(r.width);
    return step > 0 ? clamp_end(std::floor(pt.x / step)) : 0;
}

void move_end(t_rslider *x, t_atom_long v) {
    const t_atom_long low = x->low, high = x->high;
    if (x->grabbed_high) {
        x->high = v;
    } else {
        x->low = v;
    }
    if (x->low > x->high) {
        std::swap(x->low, x->high);
        x->grabbed_high = x->grabbed_high ? 0 : 1;
    }
    if (x->low != low || x->high != high) changed(x);
}

long rslider_mousedown(t_rslider *x, object *view, t_pt pt, long) {
    const t_atom_long v = at_point(x, view, pt);
    x->dragging = 1;
    // The nearer end; inside a range of one step the side of the press.
    x->grabbed_high = std::abs(v - x->high) < std::abs(v - x->low) || (v > x->high) ? 1 : 0;
    move_end(x, v);
    return 1;
}

long rslider_mousedrag(t_rslider *x, object *view, t_pt pt, long) {
    if (x->dragging) move_end(x, at_point(x, view, pt));
    return 1;
}

long rslider_mouseup(t_rslider *x, object *, t_pt, long) {
    x->dragging = 0;
    return 1;
}

void rslider_jsave(t_rslider *x, t_dictionary *d) { qor::editor::kept_entries_append(x->kept, d); }

t_qor_err rslider_notify(t_rslider *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (msg == S("attr_modified") && sender == x) jbox_redraw(&x->box);
    return jbox_notify(&x->box, s, msg, sender, data);
}

}  // namespace rslider_detail

}  // namespace qor::content

extern "C" void rslider_initclass(void) {
    using namespace qor::content;
    using namespace qor::content::rslider_detail;
    if (g_rslider_class) return;
    qorclass *c = class_new("rslider", as_method(rslider_new), as_method(rslider_free), sizeof(t_rslider), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(rslider_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rslider_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rslider_mousedrag), "mousedrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rslider_mouseup), "mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rslider_set), "set", ARG_ATOMS, 0);
    class_addmethod(c, as_method(rslider_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(rslider_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(rslider_bang), "bang", 0);
    class_addmethod(c, as_method(rslider_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rslider_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rslider_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(rslider_notify), "notify", ARG_DIRECT, 0);
    qor::editor::interface_box_colour_attr(c, "bgcolor", offsetof(t_rslider, bgcolor), "Background Color");
    qor::editor::interface_box_colour_attr(c, "fgcolor", offsetof(t_rslider, fgcolor), "Range Color");
    qor::editor::interface_box_colour_attr(c, "bordercolor", offsetof(t_rslider, bordercolor), "Border Color");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 100. 20.");
    class_register(S("box"), c);
    g_rslider_class = c;
}
