// "slider": a value set by dragging a knob along a track, horizontal when
// the box is wider than high: a whole number from 0 to "size" - 1, or with
// "floatoutput" any number from 0 to "size". A press notifies
// "slider_mousedown", each new value from the mouse goes out of the outlet
// and notifies "modified", and the release notifies "slider_mouseup". "int"
// and "float" set and send the value, "set" sets it quietly, "bang" sends
// it again; "getvalueof" and "setvalueof" read and set it as the value of
// the box. "thickness" is the track's thickness in percent of the box's
// short side, "knobshape" the knob's look (0 a line, 1 a square, 2 a bar
// filled up to the value, 3 a round knob).
//
// Sliders of a user's patcher keep every entry they were saved with, and
// as many outlets as were saved, so that their cords survive a save.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "kernel/foundation/atoms.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

symbol *S(const char *s) { return gensym(s); }

constexpr long kMaxOutlets = 16;

struct t_slider {
    t_jbox box;
    void *outlets[kMaxOutlets];
    double value;
    double size;
    char floatoutput;
    t_atom_long thickness;
    t_atom_long knobshape;
    t_jrgba bgcolor, knobcolor;
    t_dictionary *kept;
    char dragging;
};

qorclass *g_slider_class = nullptr;

// The largest value.
double top_of(const t_slider *x) {
    const double size = std::isfinite(x->size) ? x->size : 0;
    return x->floatoutput ? std::max(0.0, size) : std::max(0.0, std::floor(size) - 1);
}

double clamp_value(const t_slider *x, double v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(x->floatoutput ? v : std::round(v), 0.0, top_of(x));
}

// A slider of an old text patcher comes with its dictionary followed by the
// line's atoms, x and y first: the place goes into the dictionary.
void take_legacy_place(t_dictionary *d, long argc, atom *argv) {
    auto number = [&](long k) {
        return k < argc && (atom_gettype(argv + k) == ATOM_LONG || atom_gettype(argv + k) == ATOM_FLOAT);
    };
    if (!number(0) || !number(1)) return;
    atom r[4];
    atom_setfloat(r, atom_getfloat(argv));
    atom_setfloat(r + 1, atom_getfloat(argv + 1));
    atom_setfloat(r + 2, 20);
    atom_setfloat(r + 3, 140);
    dictionary_deleteentry(d, S("patching_rect"));
    dictionary_appendatoms(d, S("patching_rect"), 4, r);
}

void make_outlets(t_jbox *b, t_dictionary *d) {
    auto *x = reinterpret_cast<t_slider *>(b);
    t_atom_long saved = 1;
    if (d) dictionary_getlong(d, S("numoutlets"), &saved);
    const long n = static_cast<long>(std::clamp<t_atom_long>(saved, 1, kMaxOutlets));
    // Outlets made later go to the front: the last made is outlet 0.
    for (long i = n - 1; i >= 0; --i) x->outlets[i] = outlet_new(x, nullptr);
}

void *slider_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_slider_class) return nullptr;
    if (argc > 1) {
        take_legacy_place(d, argc - 1, argv + 1);
        argc = 1;
    }
    auto *x = static_cast<t_slider *>(object_alloc(g_slider_class));
    if (!x) return nullptr;
    std::fill(std::begin(x->outlets), std::end(x->outlets), nullptr);
    x->value = 0;
    x->size = 128;
    x->floatoutput = 0;
    x->thickness = 50;
    x->knobshape = 3;
    x->bgcolor = t_jrgba{0.3, 0.3, 0.3, 1};
    x->knobcolor = t_jrgba{0.6, 0.6, 0.6, 1};
    x->dragging = 0;
    return kept_box_start(&x->box, &x->kept, JBOX_NODRAWBOX | JBOX_DRAWFIRSTIN, argc, argv, d, make_outlets) ? x : nullptr;
}

void slider_free(t_slider *x) { kept_box_free(&x->box, x->kept); }

bool horizontal(const t_rect &r) { return r.width > r.height; }

// Where the value sits along the track, from 0 to 1.
double position_of(const t_slider *x) {
    const double top = top_of(x);
    return top > 0 ? x->value / top : 0;
}

void slider_paint(t_slider *x, object *view) {
    t_rect r{};
    t_jgraphics *g = interface_box_paint_start(&x->box, view, &x->bgcolor, &r);
    if (!g) return;
    const bool across = horizontal(r);
    const double length = across ? r.width : r.height, side = across ? r.height : r.width;
    const double knob = std::max(4.0, side);
    const double travel = std::max(0.0, length - knob);
    const double at = knob / 2 + travel * position_of(x);  // the knob's centre along the track
    const double track = std::clamp(side * static_cast<double>(x->thickness) / 100.0, 1.0, side);
    // The track, then the part up to the knob.
    t_jrgba dim = x->knobcolor;
    dim.alpha *= 0.45;
    jgraphics_set_source_jrgba(g, &dim);
    auto bar = [&](double from, double to) {
        if (across)
            jgraphics_rectangle(g, from, (side - track) / 2, to - from, track);
        else
            jgraphics_rectangle(g, (side - track) / 2, length - to, track, to - from);
        jgraphics_fill(g);
    };
    bar(knob / 2, length - knob / 2);
    jgraphics_set_source_jrgba(g, &x->knobcolor);
    if (x->knobshape == 2) bar(0, at);
    const double cx = across ? at : side / 2, cy = across ? side / 2 : length - at;
    switch (x->knobshape) {
    case 0:
        if (across)
            jgraphics_rectangle(g, cx - 1, 0, 2, side);
        else
            jgraphics_rectangle(g, 0, cy - 1, side, 2);
        jgraphics_fill(g);
        break;
    case 1:
        jgraphics_rectangle(g, cx - knob / 2, cy - knob / 2, knob, knob);
        jgraphics_fill(g);
        break;
    case 2:
        break;
    default:
        jgraphics_ellipse(g, cx - knob / 2, cy - knob / 2, knob, knob);
        jgraphics_fill(g);
        break;
    }
}

void output(t_slider *x) {
    if (!x->outlets[0]) return;
    if (x->floatoutput)
        outlet_float(x->outlets[0], x->value);
    else
        outlet_int(x->outlets[0], qor::kernel::saturate_to_long(x->value));
}

void slider_set(t_slider *x, double v) {
    x->value = clamp_value(x, v);
    jbox_redraw(&x->box);
}

void slider_float(t_slider *x, double v) {
    slider_set(x, v);
    output(x);
}

void slider_int(t_slider *x, t_atom_long v) { slider_float(x, static_cast<double>(v)); }

void slider_bang(t_slider *x) { output(x); }

long slider_getvalueof(t_slider *x, long *ac, atom **av) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -4;
    if (x->floatoutput)
        atom_setfloat(*av, x->value);
    else
        atom_setlong(*av, qor::kernel::saturate_to_long(x->value));
    *ac = 1;
    return 0;
}

long slider_setvalueof(t_slider *x, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    slider_float(x, atom_getfloat(av));
    return 0;
}

// The value under a point of the box.
void from_point(t_slider *x, object *view, t_pt pt) {
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const bool across = horizontal(r);
    const double length = across ? r.width : r.height, side = across ? r.height : r.width;
    const double knob = std::max(4.0, side);
    const double travel = length - knob;
    const double along = across ? pt.x : length - pt.y;
    const double v = travel > 0 ? (along - knob / 2) / travel * top_of(x) : 0;
    const double now = clamp_value(x, v);
    if (now == x->value) return;
    x->value = now;
    jbox_redraw(&x->box);
    output(x);
    object_notify(x, S("modified"), nullptr);
}

long slider_mousedown(t_slider *x, object *view, t_pt pt, long) {
    x->dragging = 1;
    object_notify(x, S("slider_mousedown"), nullptr);
    from_point(x, view, pt);
    return 1;
}

long slider_mousedrag(t_slider *x, object *view, t_pt pt, long) {
    if (x->dragging) from_point(x, view, pt);
    return 1;
}

long slider_mouseup(t_slider *x, object *, t_pt, long) {
    if (!x->dragging) return 1;
    x->dragging = 0;
    object_notify(x, S("slider_mouseup"), nullptr);
    return 1;
}

void slider_jsave(t_slider *x, t_dictionary *d) { kept_entries_append(x->kept, d); }

void slider_stdargs(t_dictionary *d, symbol *, long argc, atom *argv) {
    if (d && argc > 0 && argv) take_legacy_place(d, argc, argv);
}

t_qor_err slider_notify(t_slider *x, symbol *s, symbol *msg, void *sender, void *data) {
    if (msg == S("attr_modified") && sender == x) jbox_redraw(&x->box);
    return jbox_notify(&x->box, s, msg, sender, data);
}

// A whole size reads (and is saved) as a whole number, as a user's patch
// holds it.
t_qor_err size_get(t_slider *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return -4;
    if (x->size == std::floor(x->size) && std::fabs(x->size) < 1e15)
        atom_setlong(*av, static_cast<t_atom_long>(x->size));
    else
        atom_setfloat(*av, x->size);
    *ac = 1;
    return 0;
}

t_qor_err size_set(t_slider *x, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    const double size = atom_getfloat(av);
    x->size = std::isfinite(size) ? std::max(0.0, size) : 0;
    x->value = clamp_value(x, x->value);
    return 0;
}

}  // namespace

}  // namespace qor::editor

using namespace qor::editor;

extern "C" void slider_initclass(void) {
    if (g_slider_class) return;
    qorclass *c = class_new("slider", as_method(slider_new), as_method(slider_free), sizeof(t_slider), nullptr,
                            ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(slider_paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(slider_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(slider_mousedrag), "mousedrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(slider_mouseup), "mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(slider_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(slider_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(slider_set), "set", ARG_FLOAT, 0);
    class_addmethod(c, as_method(slider_bang), "bang", 0);
    class_addmethod(c, as_method(slider_getvalueof), "getvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(slider_setvalueof), "setvalueof", ARG_DIRECT, 0);
    class_addmethod(c, as_method(slider_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(slider_stdargs), "stdargs", ARG_DIRECT, 0);
    class_addmethod(c, as_method(slider_notify), "notify", ARG_DIRECT, 0);
    class_addattr(c, attr_offset_new("size", S("float64"), 0, as_method(size_get), as_method(size_set), offsetof(t_slider, size)));
    class_attr_addattr_parse(c, "size", "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, "size", "label", S("symbol"), 0, "Range");
    class_addattr(c, attr_offset_new("floatoutput", S("char"), 0, nullptr, nullptr, offsetof(t_slider, floatoutput)));
    class_attr_addattr_parse(c, "floatoutput", "save", S("long"), 0, "1");
    class_addattr(c, attr_offset_new("thickness", S("long"), 0, nullptr, nullptr, offsetof(t_slider, thickness)));
    class_attr_addattr_parse(c, "thickness", "save", S("long"), 0, "1");
    class_addattr(c, attr_offset_new("knobshape", S("long"), 0, nullptr, nullptr, offsetof(t_slider, knobshape)));
    class_attr_addattr_parse(c, "knobshape", "save", S("long"), 0, "1");
    interface_box_colour_attr(c, "bgcolor", offsetof(t_slider, bgcolor), "Background Color");
    interface_box_colour_attr(c, "knobcolor", offsetof(t_slider, knobcolor), "Knob Color");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 20. 140.");
    class_register(S("box"), c);
    g_slider_class = c;
}
