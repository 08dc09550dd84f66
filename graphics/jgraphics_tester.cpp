// The drawing test box: paints one of 32 drawing snippets over an optional
// pattern, under a transform set by messages, so that a developer can watch
// how the drawing layer renders.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/jgraphics_tester.h"
#include "graphics/mgraphics.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

namespace qor::graphics {

namespace {

using qor::kernel::as_method;

// Keeps the drawing settings of a box, changes them through messages and turns them into a picture
// in paint. Handlers such as translate or choose draw nothing themselves: they store a transform,
// pattern or snippet and ask for a redraw, and paint then reads the stored values. Colour stops
// and gradient geometry are held apart from the pattern made from them, so the gradient can be
// rebuilt when either changes. Images and SVG drawings sit in a tester_state, which paint hands to
// tester_run_snippet. jgraphics_tester_initclass has to run before tester_new can allocate a box.
constexpr double kPi = 3.14159265358979323846;

// Set at the end of a successful registration; it also serves as the flag that makes a second
// jgraphics_tester_initclass return at once.
qorclass *g_class = nullptr;

// The box part comes first, so a pointer to this struct is also a pointer to the box. object_alloc
// runs no C++ constructors, which is why the vector and the tester_state are held by pointer and
// made with new in tester_new.
struct t_tester {
    t_jbox box;
    // Zero or more is a cursor number for jmouse_setcursor, -2 asks for the cursor drawn in
    // mouseenter, and -1, the starting value, leaves the cursor alone.
    long cursor;
    tester_snippet snippet;
    double params[4];
    t_jmatrix matrix;
    t_jpattern *pattern;  // owned
    t_jmatrix pattern_matrix;
    // Two points with a radius each, as x, y, r, x, y, r. A linear gradient uses slots 0, 1, 3 and
    // 4 only.
    double geometry[6];
    long radial;
    // Offset, red, green, blue and alpha of each stop, in order of arrival. Owned; the stops
    // outlive the pattern built from them.
    std::vector<std::array<double, 5>> *stops;
    long autoscale;
    tester_state *state;  // image, SVG, text and the scroll surface
    long made;            // the box part was made
};

void redraw(t_tester *x) { jbox_redraw(&x->box); }

// Lets handlers treat trailing arguments as optional: an index past the end, or a null argv, gives
// the fallback.
double number(long argc, atom *argv, long i, double fallback) {
    return i < argc && argv ? atom_getfloat(argv + i) : fallback;
}

// --- Transforms ---------------------------------------------------------------------

void identity(t_tester *x) {
    jgraphics_matrix_init_identity(&x->matrix);
    redraw(x);
}

void translate(t_tester *x, double dx, double dy) {
    jgraphics_matrix_translate(&x->matrix, dx, dy);
    redraw(x);
}

// Takes degrees, then an optional centre. With 90 alone the angle becomes pi / 2 and the centre is
// (0, 0), so both translations move nothing.
void rotate(t_tester *x, symbol *, long argc, atom *argv) {
    const double angle = number(argc, argv, 0, 0) * kPi / 180;
    const double cx = number(argc, argv, 1, 0), cy = number(argc, argv, 2, 0);
    jgraphics_matrix_translate(&x->matrix, -cx, -cy);
    jgraphics_matrix_rotate(&x->matrix, angle);
    jgraphics_matrix_translate(&x->matrix, cx, cy);
    redraw(x);
}

void scale(t_tester *x, double sx, double sy) {
    jgraphics_matrix_scale(&x->matrix, sx, sy);
    redraw(x);
}

void patternidentity(t_tester *x) {
    jgraphics_matrix_init_identity(&x->pattern_matrix);
    redraw(x);
}

void patterntranslate(t_tester *x, double dx, double dy) {
    jgraphics_matrix_translate(&x->pattern_matrix, dx, dy);
    redraw(x);
}

void patternrotate(t_tester *x, double degrees) {
    jgraphics_matrix_rotate(&x->pattern_matrix, degrees * kPi / 180);
    redraw(x);
}

void patternscale(t_tester *x, double sx, double sy) {
    jgraphics_matrix_scale(&x->pattern_matrix, sx, sy);
    redraw(x);
}

// --- Patterns and gradients ------------------------------------------------------

void drop_pattern(t_tester *x) {
    // The pointer is cleared straight after this call, so the pattern cannot be released twice.
    jgraphics_pattern_destroy(x->pattern);
    x->pattern = nullptr;
}

// Builds the pattern afresh from radial, geometry and stops. With fewer than two stops the box is
// left without a pattern, while geometry and stops stay stored, so the gradient appears once
// addcolorstop brings the second stop.
void rebuild_gradient(t_tester *x) {
    drop_pattern(x);
    if (x->stops->size() <= 1) return;
    const double *v = x->geometry;
    x->pattern = x->radial ? jgraphics_pattern_create_radial(v[0], v[1], v[2], v[3], v[4], v[5])
                           : jgraphics_pattern_create_linear(v[0], v[1], v[3], v[4]);
    for (const auto &s : *x->stops) jgraphics_pattern_add_color_stop_rgba(x->pattern, s[0], s[1], s[2], s[3], s[4]);
    redraw(x);
}

// Tells gradients from flat colours, so that clearcolorstops leaves a colour set by setpattern in
// place.
bool is_gradient(t_jpattern *p) {
    if (!p) return false;
    const long type = jgraphics_pattern_get_type(p);
    return type == JGRAPHICS_PATTERN_TYPE_LINEAR || type == JGRAPHICS_PATTERN_TYPE_RADIAL;
}

// The type of the first atom picks the kind: a float starts a flat colour with alpha 1 by default,
// and the symbols linear and radial start a gradient. The old pattern goes first, so any other
// first atom leaves the box with none.
void setpattern(t_tester *x, symbol *, long argc, atom *argv) {
    if (argc <= 0 || !argv) return;
    drop_pattern(x);
    if (atom_gettype(argv) == ATOM_FLOAT) {
        x->pattern = jgraphics_pattern_create_rgba(number(argc, argv, 0, 0), number(argc, argv, 1, 0),
                                                   number(argc, argv, 2, 0), number(argc, argv, 3, 1));
    } else if (atom_gettype(argv) == ATOM_SYM && atom_getsym(argv) == S("linear")) {
        // Spreads four numbers over the six slots, skipping the radii. "linear 0 0 0 128" stores
        // {0, 0, 0, 0, 128, 0}, and rebuild_gradient then passes 0, 0, 0, 128 to the linear
        // constructor.
        const long places[4] = {0, 1, 3, 4};
        std::fill(std::begin(x->geometry), std::end(x->geometry), 0.0);
        for (long i = 0; i < 4; ++i) x->geometry[places[i]] = number(argc, argv, i + 1, 0);
        x->radial = 0;
        rebuild_gradient(x);
    } else if (atom_gettype(argv) == ATOM_SYM && atom_getsym(argv) == S("radial")) {
        for (long i = 0; i < 6; ++i) x->geometry[i] = number(argc, argv, i + 1, 0);
        x->radial = 1;
        rebuild_gradient(x);
    }
    redraw(x);
}

// Expects offset, red, green and blue, with alpha 1 when left out; a shorter list is ignored.
// Stops add up until clearcolorstops, also across a change from linear to radial.
void addcolorstop(t_tester *x, symbol *, long argc, atom *argv) {
    if (argc < 4 || !argv) return;
    x->stops->push_back({number(argc, argv, 0, 0), number(argc, argv, 1, 0), number(argc, argv, 2, 0),
                         number(argc, argv, 3, 0), number(argc, argv, 4, 1)});
    rebuild_gradient(x);
}

void clearcolorstops(t_tester *x) {
    x->stops->clear();
    if (is_gradient(x->pattern)) drop_pattern(x);
}

// --- Other settings ------------------------------------------------------------------

void setmouse(t_tester *x, long mode) { x->cursor = mode; }

void mouseenter(t_tester *x, object *view, t_pt, long) {
    if (x->cursor >= 0) {
        jmouse_setcursor(view, &x->box.b_ob, x->cursor);
    } else if (x->cursor == -2) {
        // The circle has its centre at 16 and radius 15, so with half the line width it reaches
        // 15.5 and stays inside the 32 pixel surface. The hot spot is that same centre.
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 32, 32);
        if (!s) return;
        t_jgraphics *g = jgraphics_create(s);
        jgraphics_arc(g, 16, 16, 15, 0, 2 * kPi);
        jgraphics_set_source_rgba(g, 0.8, 0.1, 0.1, 0.5);
        jgraphics_fill_preserve(g);
        jgraphics_set_source_rgb(g, 0, 0, 0);
        jgraphics_set_line_width(g, 1);
        jgraphics_stroke(g);
        jgraphics_destroy(g);
        jmouse_setcursor_surface(view, &x->box.b_ob, s, 16, 16);
        jgraphics_surface_destroy(s);
    }
}

void autoscale(t_tester *x, long on) {
    x->autoscale = on;
    redraw(x);
}

void size(t_tester *x, long w, long h) {
    t_size s{static_cast<double>(w), static_cast<double>(h)};
    jbox_set_size(&x->box, &s);
}

template <int N>
void param(t_tester *x, double v) {
    x->params[N] = v;
    redraw(x);
}

void settext(t_tester *x, symbol *text) {
    x->state->text = text;
    redraw(x);
}

// An index outside the table gives null, and the snippet chosen before then stays.
void choose(t_tester *x, long n) {
    if (tester_snippet s = tester_snippet_at(n)) x->snippet = s;
    redraw(x);
}

// Any name other than rectangle clears the snippet, so only the pattern is painted.
void paintmeth(t_tester *x, symbol *name) {
    x->snippet = name == S("rectangle") ? tester_snippet_at(0) : nullptr;
    redraw(x);
}

// --- Reading images and SVG drawings ----------------------------------------------

bool ends_with_svg(const char *name) {
    const size_t n = std::strlen(name);
    if (n < 5) return false;
    const char *suffix = name + n - 4;
    // The casts keep bytes above 127 from reaching tolower as negative values, for which its
    // behaviour is undefined.
    return suffix[0] == '.' && std::tolower(static_cast<unsigned char>(suffix[1])) == 's' &&
           std::tolower(static_cast<unsigned char>(suffix[2])) == 'v' &&
           std::tolower(static_cast<unsigned char>(suffix[3])) == 'g';
}

// Takes the name from the first symbol or, without one, from a file dialog. Cancelling or failing
// to find the file changes nothing.
void do_read(t_tester *x, symbol *, long argc, atom *argv) {
    char name[QOR_PATH_CHARS] = "";
    t_path path = 0;
    t_fourcc type = 0;
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_SYM) {
        std::snprintf(name, std::min<size_t>(sizeof name, 2048), "%s", atom_getsym(argv)->name);
        if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) return;
    } else if (open_dialog(name, &path, &type, nullptr, 0) != 0) {
        return;
    }
    tester_state *st = x->state;
    if (ends_with_svg(name)) {
        t_jsvg *svg = jsvg_create_from_file(name, path);
        // The old drawing is released only after the new one has loaded, so a failed read keeps
        // both the drawing and the current snippet. The image branch follows the same order.
        if (!svg) return;
        jsvg_destroy(st->svg);
        st->svg = svg;
        x->snippet = tester_svg_snippet;
    } else {
        t_jsurface *image = jgraphics_image_surface_create_from_file(name, path);
        if (!image) return;
        jgraphics_surface_destroy(st->image);
        st->image = image;
        x->snippet = tester_image_snippet;
    }
    redraw(x);
}

// Defers the work, since do_read may open a dialog and reads files. Only the first atom is used
// there, so the count is cut to 0 or 1, which also fits the short.
void read_message(t_tester *x, symbol *s, long argc, atom *argv) {
    defer_low(x, as_method(do_read), s, static_cast<short>(std::min(argc, 1L)), argv);
}

// --- Painting -------------------------------------------------------------------------

void paint(t_tester *x, object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_rect r{0, 0, 0, 0};
    jbox_get_rect_for_view(&x->box, view, &r);
    // Works on a copy, so autoscaling never builds up in the stored matrix from one paint to the
    // next.
    t_jmatrix m = x->matrix;
    if (x->autoscale) {
        t_jmatrix s;
        jgraphics_matrix_init_scale(&s, r.width, r.height);
        jgraphics_matrix_multiply(&m, &s, &x->matrix);
    }
    jgraphics_set_matrix(g, &m);
    if (x->pattern) {
        jgraphics_pattern_set_matrix(x->pattern, &x->pattern_matrix);
        jgraphics_set_source(g, x->pattern);
        jgraphics_paint(g);
    }
    if (x->snippet) {
        // With autoscale on, the matrix already carries the box size, so the snippet is told 1 by
        // 1; passing the real size would scale it twice.
        const double w = x->autoscale ? 1 : r.width, h = x->autoscale ? 1 : r.height;
        // Resets the source to black after the pattern, because snippets such as snippet_path
        // stroke without choosing a colour.
        jgraphics_set_source_rgba(g, 0, 0, 0, 1);
        tester_run_snippet(x->state, x->snippet, g, w, h);
    }
}

// --- Life -------------------------------------------------------------------------------

void *tester_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_tester *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->cursor = -1;
    x->snippet = nullptr;
    std::fill(std::begin(x->params), std::end(x->params), 0.0);
    jgraphics_matrix_init_identity(&x->matrix);
    jgraphics_matrix_init_identity(&x->pattern_matrix);
    x->pattern = nullptr;
    std::fill(std::begin(x->geometry), std::end(x->geometry), 0.0);
    x->radial = 0;
    x->autoscale = 0;
    x->stops = new std::vector<std::array<double, 5>>;
    x->state = new tester_state;
    x->state->text = S("testing the textlayout stuff");
    x->made = 0;
    if (jbox_new(&x->box, 0x149, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->made = 1;
    x->box.b_firstin = &x->box.b_ob;
    // Comes last, once everything that paint reads has been set.
    jbox_ready(&x->box);
    return x;
}

// Also handles a box whose jbox_new failed: made is then 0 and jbox_free is skipped, while the
// stops and the state are still released.
void tester_free(t_tester *x) {
    if (x->made) jbox_free(&x->box);
    drop_pattern(x);
    // The surfaces and the drawing are released here because tester_state has no destructor to do
    // it.
    if (x->state) {
        jgraphics_surface_destroy(x->state->image);
        jsvg_destroy(x->state->svg);
        jgraphics_surface_destroy(x->state->scroll);
        delete x->state;
        x->state = nullptr;
    }
    delete x->stops;
    x->stops = nullptr;
}

}  // namespace

}  // namespace qor::graphics

using namespace qor::graphics;

extern "C" void jgraphics_tester_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("jgraphics_tester", as_method(tester_new), as_method(tester_free), sizeof(t_tester),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    jbox_initclass(c, 0x100000);
    class_addmethod(c, as_method(paint), "paint", ARG_DIRECT, 0);
    class_addmethod(c, as_method(mouseenter), "mouseenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(setmouse), "setmouse", ARG_LONG, 0);
    class_addmethod(c, as_method(read_message), "read", ARG_ATOMS, 0);
    class_addmethod(c, as_method(identity), "identity", 0);
    class_addmethod(c, as_method(translate), "translate", ARG_FLOAT, ARG_FLOAT, 0);
    class_addmethod(c, as_method(rotate), "rotate", ARG_ATOMS, 0);
    class_addmethod(c, as_method(scale), "scale", ARG_FLOAT, ARG_FLOAT, 0);
    class_addmethod(c, as_method(patternidentity), "patternidentity", 0);
    class_addmethod(c, as_method(patterntranslate), "patterntranslate", ARG_FLOAT, ARG_FLOAT, 0);
    class_addmethod(c, as_method(patternrotate), "patternrotate", ARG_FLOAT, 0);
    class_addmethod(c, as_method(patternscale), "patternscale", ARG_FLOAT, ARG_FLOAT, 0);
    class_addmethod(c, as_method(setpattern), "setpattern", ARG_ATOMS, 0);
    class_addmethod(c, as_method(addcolorstop), "addcolorstop", ARG_ATOMS, 0);
    class_addmethod(c, as_method(clearcolorstops), "clearcolorstops", 0);
    class_addmethod(c, as_method(autoscale), "autoscale", ARG_LONG, 0);
    class_addmethod(c, as_method(size), "size", ARG_LONG, ARG_LONG, 0);
    class_addmethod(c, as_method(param<0>), "param1", ARG_FLOAT, 0);
    class_addmethod(c, as_method(param<1>), "param2", ARG_FLOAT, 0);
    class_addmethod(c, as_method(param<2>), "param3", ARG_FLOAT, 0);
    class_addmethod(c, as_method(param<3>), "param4", ARG_FLOAT, 0);
    class_addmethod(c, as_method(settext), "settext", ARG_SYM, 0);
    class_addmethod(c, as_method(choose), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(paintmeth), "paintmeth", ARG_SYM, 0);
    atom rect[4];
    // Gives new boxes a default rectangle of 0, 0, 128, 128 through the class prototype.
    for (int i = 0; i < 4; ++i) atom_setfloat(rect + i, i < 2 ? 0 : 128);
    dictionary_appendatoms(dictionary_prototypefromclass(c), S("rect"), 4, rect);
    class_register(S("box"), c);
    g_class = c;
}
