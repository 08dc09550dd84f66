// The scriptable drawing object: every drawing call as a message with atom
// arguments, forwarded to the current drawing context. A box owning one
// hands it the paint context, view and size before its drawing code runs;
// an object without owner draws into an image surface of its own. With
// relative coordinates a square of side 2 centred on the drawing area maps
// to its height, y growing upwards.
#include "graphics/mgraphics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

namespace qor::graphics {

namespace {

using qor::kernel::as_method;

// Turns messages with atom arguments into calls on the object's current context. Plain drawing
// messages are looked up in a table that gives the argument count, the coordinate conversion and
// the function to call, while messages that answer a value have functions of their own behind a
// common adapter. The context is either made here together with an image surface or lent through
// the "jgraphics" attribute, and only the one made here is destroyed. In relative mode conversions
// are worked out from the stored size, so that size has to match the area being drawn.
qorclass *g_class = nullptr;

// Null for an object with an owner until a context is lent to it, so users of it test for that
// first.
t_jgraphics *ctx(t_mgraphics *x) { return x->context; }

// Width and height count as at least 1, which keeps the divisions by the height defined even if
// the size attribute is set to 0.
double W(const t_mgraphics *x) { return static_cast<double>(std::max(x->size[0], 1L)); }
double H(const t_mgraphics *x) { return static_cast<double>(std::max(x->size[1], 1L)); }

// --- Relative coordinates ------------------------------------------------------

void point_to_device(const t_mgraphics *x, double &px, double &py) {
    // The value a is the aspect ratio, and x runs from -a to a. On an area of 200 by 100, a is 2:
    // the point (0, 0) lands on (100, 50), the centre, and (-2, 1) on (0, 0), the top left corner.
    const double h = H(x), a = W(x) / h;
    px = (px + a) * h / 2;
    py = (1 - py) * h / 2;
}

void point_to_relative(const t_mgraphics *x, double &px, double &py) {
    // The exact inverse of point_to_device: on 200 by 100 the device point (100, 50) gives 2 * 100
    // / 100 - 2 = 0 and 1 - 2 * 50 / 100 = 0.
    const double h = H(x), a = W(x) / h;
    px = 2 * px / h - a;
    py = 1 - 2 * py / h;
}

// Lengths in both directions are scaled by the height, so a circle stays round on a wide area.
// With height 100 a length of 1 is 50 pixels.
double length_to_device(const t_mgraphics *x, double l) { return l * H(x) / 2; }
double length_to_relative(const t_mgraphics *x, double l) { return l * 2 / H(x); }

// Converts the values in place by a code per value group: 'P' a point,
// 'D' a displacement, 'T' a translation (two values each), 'L' a length,
// '.' a value kept.
void to_device(const t_mgraphics *x, const char *codes, double *v) {
    // The codes decide how far v advances, so together they must not cover more values than the
    // array holds. "PL.." for an arc takes five: the centre, the radius and two angles that stay
    // as they are.
    for (; *codes; ++codes) {
        switch (*codes) {
            case 'P':
                point_to_device(x, v[0], v[1]);
                v += 2;
                break;
            case 'D':
                v[0] = length_to_device(x, v[0]);
                // Relative y grows upwards and device y downwards, so a displacement changes its
                // sign: (0, 1) with height 100 becomes (0, -50).
                v[1] = -length_to_device(x, v[1]);
                v += 2;
                break;
            // Scaled like a displacement, but y keeps its sign.
            case 'T':
                v[0] = length_to_device(x, v[0]);
                v[1] = length_to_device(x, v[1]);
                v += 2;
                break;
            case 'L':
                *v = length_to_device(x, *v);
                ++v;
                break;
            default:
                ++v;
        }
    }
}

// --- Results -----------------------------------------------------------------------

void answer_numbers(atom *rv, std::initializer_list<double> values) {
    // A sender that wants no answer passes null, and then no array is made.
    if (!rv) return;
    std::vector<atom> atoms(values.size());
    size_t i = 0;
    for (double v : values) atom_setfloat(&atoms[i++], v);
    atom_setobj(rv, atomarray_new(static_cast<long>(atoms.size()), atoms.data()));
}

// --- Image arguments ---------------------------------------------------------------

// The image an argument list starts with: a surface the caller releases
// with release(), or null.
struct image_arg {
    // Not destroyed here, because it belongs to the object that answered it. If that object is the
    // temporary, the surface must not be used after this image_arg goes out of scope.
    t_jsurface *surface = nullptr;
    object *temporary = nullptr;
    bool owned = false;
    // Callers read their remaining arguments from this index: for brz_matrix, a name, 10 and 20 it
    // is 2, so the numbers are at 2 and 3. It is set even when no surface was found, and stays 0
    // only if nothing follows the optional marker.
    long used = 0;  // atoms taken, the matrix marker included

    image_arg(long argc, atom *argv) {
        long i = 0;
        if (argc > 0 && atom_gettype(argv) == ATOM_SYM && atom_getsym(argv) == S("brz_matrix")) i = 1;
        if (i >= argc) return;
        used = i + 1;
        object *o = nullptr;
        // A symbol names a picture, for which a sketch_image is created just for this call. An
        // object atom is used as it is and has to answer get_image_surface itself. Other atom
        // types leave the surface null.
        if (atom_gettype(argv + i) == ATOM_SYM) {
            symbol *name = atom_getsym(argv + i);
            // The matrix layer registers its matrices in its own name space;
            // without that layer nothing is found there.
            if (object_findregistered(S("brizel"), name)) return;
            atom a;
            atom_setsym(&a, name);
            temporary = static_cast<object *>(object_new_typed(S("nobox"), S("sketch_image"), 1, &a));
            o = temporary;
        } else if (atom_gettype(argv + i) == ATOM_OBJ) {
            o = static_cast<object *>(atom_getobj(argv + i));
        }
        // The object is checked before the message goes out, so none is sent to null or to an
        // invalid object.
        if (!o || object_isnogood(o)) return;
        surface = static_cast<t_jsurface *>(object_method(o, S("get_image_surface")));
    }
    // Frees only the object created for a name. One that was passed in stays with its sender.
    ~image_arg() {
        if (temporary) object_free(temporary);
    }
    // A copy would free the same temporary a second time.
    image_arg(const image_arg &) = delete;
    image_arg &operator=(const image_arg &) = delete;
};

// --- The table-driven messages -----------------------------------------------------

using api_call = void (*)(t_jgraphics *, const double *);
using own_handler = void (*)(t_mgraphics *, t_jgraphics *, long, atom *);

// An entry has either a call or a handler. Handlers get the raw atoms and do their own
// conversions, while calls get an array of finite numbers that has already been converted.
struct drawing_entry {
    const char *selector;
    api_call call;
    const char *relative;  // conversion codes, or null
    own_handler handler;
    // Serves both as the least number of atoms accepted and as the number of values read for a
    // call, so it must not exceed the array in mgraphics_call_jgraphics_method.
    long count;
    // Marks shapes that may be filled right away. The object's own autofill attribute has to be on
    // as well.
    bool autofill;
};

// The result points either at the symbol's name or into the buffer, so the buffer must live as
// long as the text is used. The long 42 gives "42", the float 1.50 gives "1.5", and an object
// gives an empty text.
const char *text_arg(atom *a, char *buffer, size_t size) {
    if (atom_gettype(a) == ATOM_SYM) return atom_getsym(a)->name;
    if (atom_gettype(a) == ATOM_LONG)
        std::snprintf(buffer, size, "%lld", static_cast<long long>(atom_getlong(a)));
    else if (atom_gettype(a) == ATOM_FLOAT)
        std::snprintf(buffer, size, "%g", atom_getfloat(a));
    else
        buffer[0] = 0;
    return buffer;
}

void show_text(t_mgraphics *, t_jgraphics *g, long, atom *argv) {
    // Large enough for a number of either type: a 64-bit integer takes at most 20 characters and
    // the closing zero. Symbols are not copied into it, so their length does not matter.
    char buffer[64];
    jgraphics_show_text(g, text_arg(argv, buffer, sizeof buffer));
}

void text_path(t_mgraphics *, t_jgraphics *g, long, atom *argv) {
    char buffer[64];
    jgraphics_text_path(g, text_arg(argv, buffer, sizeof buffer));
}

t_jmatrix matrix_args(t_mgraphics *x, long argc, atom *argv) {
    double v[6];
    for (long i = 0; i < 6; ++i) v[i] = finite_arg(argc, argv, i, 0);
    // Only the last two values are distances and follow the relative scale. The first four are
    // factors without a unit. With height 100 a translation of 1 becomes 50.
    if (x->relative_coords) {
        v[4] = length_to_device(x, v[4]);
        v[5] = length_to_device(x, v[5]);
    }
    t_jmatrix m;
    jgraphics_matrix_init(&m, v[0], v[1], v[2], v[3], v[4], v[5]);
    return m;
}

void transform(t_mgraphics *x, t_jgraphics *g, long argc, atom *argv) {
    const t_jmatrix m = matrix_args(x, argc, argv);
    jgraphics_transform(g, &m);
}

void set_matrix(t_mgraphics *x, t_jgraphics *g, long argc, atom *argv) {
    const t_jmatrix m = matrix_args(x, argc, argv);
    jgraphics_set_matrix(g, &m);
}

void set_source(t_mgraphics *, t_jgraphics *g, long, atom *argv) {
    auto *o = static_cast<object *>(atom_getobj(argv));
    // The kind of object is checked before the cast. Anything but a pattern is ignored, and the
    // source stays as it was.
    if (!is_mgraphics_pattern(o)) return;
    t_jpattern *p = reinterpret_cast<t_mgraphics_pattern *>(o)->pattern;
    if (p) jgraphics_set_source(g, p);
}

void set_source_surface(t_mgraphics *, t_jgraphics *g, long argc, atom *argv) {
    image_arg image(argc, argv);
    if (!image.surface) return;
    // The offsets follow the atoms the image took up, and each one that is missing counts as 0.
    jgraphics_set_source_surface(g, image.surface, finite_arg(argc, argv, image.used, 0),
                                 finite_arg(argc, argv, image.used + 1, 0));
}

// The position in the list is the code, so "square" gives 2 for a line cap. The order of names
// must therefore match the context's constants and the lists in get_line_cap and get_line_join. An
// unknown word gives 0, the first name.
long code_of(atom *a, std::initializer_list<const char *> names) {
    symbol *s = atom_getsym(a);
    long i = 0;
    for (const char *n : names) {
        if (s == S(n)) return i;
        ++i;
    }
    return 0;
}

void set_line_cap(t_mgraphics *, t_jgraphics *g, long, atom *argv) {
    jgraphics_set_line_cap(g, code_of(argv, {"butt", "round", "square"}));
}

void set_line_join(t_mgraphics *, t_jgraphics *g, long, atom *argv) {
    jgraphics_set_line_join(g, code_of(argv, {"miter", "round", "bevel"}));
}

void set_dash(t_mgraphics *, t_jgraphics *g, long argc, atom *argv) {
    const double dash[2] = {finite_arg(argc, argv, 0, 0), finite_arg(argc, argv, 1, 0)};
    // Two zeros mean a solid line, so the pattern is removed instead of passing on a dash without
    // length.
    if (dash[0] == 0 && dash[1] == 0)
        jgraphics_set_dash(g, nullptr, 0, 0);
    else
        jgraphics_set_dash(g, dash, 2, 0);
}

// The lambda captures nothing and so converts to the plain function pointer in the table. The cast
// to void keeps entries without arguments free of warnings about an unused parameter.
#define CALL(expr) [](t_jgraphics *g, const double *a) { (void)a; expr; }

// A new entry needs codes that cover exactly its count of values: "PLL" stands for four, "PLLLL"
// for six. Null codes leave the numbers alone in relative mode too, as with colours, scale factors
// and angles. Each selector listed here also becomes a message of the class.
const drawing_entry kEntries[] = {
    {"new_path", CALL(jgraphics_new_path(g)), nullptr, nullptr, 0, false},
    {"close_path", CALL(jgraphics_close_path(g)), nullptr, nullptr, 0, false},
    {"path_roundcorners", CALL(jgraphics_path_roundcorners(g, a[0])), "L", nullptr, 1, false},
    {"move_to", CALL(jgraphics_move_to(g, a[0], a[1])), "P", nullptr, 2, false},
    {"line_to", CALL(jgraphics_line_to(g, a[0], a[1])), "P", nullptr, 2, false},
    {"rel_move_to", CALL(jgraphics_rel_move_to(g, a[0], a[1])), "D", nullptr, 2, false},
    {"rel_line_to", CALL(jgraphics_rel_line_to(g, a[0], a[1])), "D", nullptr, 2, false},
    {"curve_to", CALL(jgraphics_curve_to(g, a[0], a[1], a[2], a[3], a[4], a[5])), "PPP", nullptr, 6, false},
    {"rel_curve_to", CALL(jgraphics_rel_curve_to(g, a[0], a[1], a[2], a[3], a[4], a[5])), "DDD", nullptr, 6, false},
    {"arc", CALL(jgraphics_arc(g, a[0], a[1], a[2], a[3], a[4])), "PL..", nullptr, 5, false},
    {"arc_negative", CALL(jgraphics_arc_negative(g, a[0], a[1], a[2], a[3], a[4])), "PL..", nullptr, 5, false},
    {"ovalarc", CALL(jgraphics_ovalarc(g, a[0], a[1], a[2], a[3], a[4], a[5])), "PLL..", nullptr, 6, false},
    {"rectangle", CALL(jgraphics_rectangle(g, a[0], a[1], a[2], a[3])), "PLL", nullptr, 4, true},
    {"ellipse", CALL(jgraphics_ellipse(g, a[0], a[1], a[2], a[3])), "PLL", nullptr, 4, true},
    {"rectangle_rounded", CALL(jgraphics_rectangle_rounded(g, a[0], a[1], a[2], a[3], a[4], a[5])), "PLLLL",
     nullptr, 6, true},
    {"set_font_size", CALL(jgraphics_set_font_size(g, a[0])), nullptr, nullptr, 1, false},
    {"show_text", nullptr, nullptr, show_text, 1, false},
    {"text_path", nullptr, nullptr, text_path, 1, false},
    {"translate", CALL(jgraphics_translate(g, a[0], a[1])), "T", nullptr, 2, false},
    {"scale", CALL(jgraphics_scale(g, a[0], a[1])), nullptr, nullptr, 2, false},
    {"rotate", CALL(jgraphics_rotate(g, a[0])), nullptr, nullptr, 1, false},
    {"transform", nullptr, nullptr, transform, 6, false},
    {"set_matrix", nullptr, nullptr, set_matrix, 6, false},
    {"identity_matrix", CALL(jgraphics_identity_matrix(g)), nullptr, nullptr, 0, false},
    {"save", CALL(jgraphics_save(g)), nullptr, nullptr, 0, false},
    {"restore", CALL(jgraphics_restore(g)), nullptr, nullptr, 0, false},
    {"push_group", CALL(jgraphics_push_group(g)), nullptr, nullptr, 0, false},
    {"pop_group_to_source", CALL(jgraphics_pop_group_to_source(g)), nullptr, nullptr, 0, false},
    {"set_source_rgba", CALL(jgraphics_set_source_rgba(g, a[0], a[1], a[2], a[3])), nullptr, nullptr, 4, false},
    {"set_source_rgb", CALL(jgraphics_set_source_rgb(g, a[0], a[1], a[2])), nullptr, nullptr, 3, false},
    {"scale_source_rgba", CALL(jgraphics_scale_source_rgba(g, a[0], a[1], a[2], a[3])), nullptr, nullptr, 4, false},
    {"translate_source_rgba", CALL(jgraphics_translate_source_rgba(g, a[0], a[1], a[2], a[3])), nullptr, nullptr, 4,
     false},
    {"set_source", nullptr, nullptr, set_source, 1, false},
    {"set_source_surface", nullptr, nullptr, set_source_surface, 1, false},
    {"set_line_cap", nullptr, nullptr, set_line_cap, 1, false},
    {"set_line_join", nullptr, nullptr, set_line_join, 1, false},
    {"set_line_width", CALL(jgraphics_set_line_width(g, a[0])), "L", nullptr, 1, false},
    {"set_dash", nullptr, nullptr, set_dash, 2, false},
    {"fill", CALL(jgraphics_fill(g)), nullptr, nullptr, 0, false},
    {"fill_preserve", CALL(jgraphics_fill_preserve(g)), nullptr, nullptr, 0, false},
    {"paint", CALL(jgraphics_paint(g)), nullptr, nullptr, 0, false},
    {"stroke", CALL(jgraphics_stroke(g)), nullptr, nullptr, 0, false},
    {"stroke_preserve", CALL(jgraphics_stroke_preserve(g)), nullptr, nullptr, 0, false},
    {"fill_with_alpha", CALL(jgraphics_fill_with_alpha(g, a[0])), nullptr, nullptr, 1, false},
    {"fill_preserve_with_alpha", CALL(jgraphics_fill_preserve_with_alpha(g, a[0])), nullptr, nullptr, 1, false},
    {"paint_with_alpha", CALL(jgraphics_paint_with_alpha(g, a[0])), nullptr, nullptr, 1, false},
    {"stroke_with_alpha", CALL(jgraphics_stroke_with_alpha(g, a[0])), nullptr, nullptr, 1, false},
    {"stroke_preserve_with_alpha", CALL(jgraphics_stroke_preserve_with_alpha(g, a[0])), nullptr, nullptr, 1,
     false},
};

#undef CALL

// Compares the text of the selector and returns the first match, or null for a name that is not in
// the table.
const drawing_entry *entry_for(symbol *s) {
    if (!s) return nullptr;
    for (const drawing_entry &e : kEntries)
        if (std::strcmp(e.selector, s->name) == 0) return &e;
    return nullptr;
}

// --- Messages with functions of their own -------------------------------------------

using message = t_qor_err (*)(t_mgraphics *, long, atom *, atom *);

// Reverses the two defaults set in mgraphics_new: autosketch goes off and autopaint on.
t_qor_err init(t_mgraphics *x, long, atom *, atom *) {
    x->autosketch = 0;
    x->autopaint = 1;
    return 0;
}

t_qor_err copy_path(t_mgraphics *x, long, atom *, atom *rv) {
    // The missing answer slot is caught before the copy is made, as there would be nothing to hold
    // the path.
    if (!ctx(x) || !rv) return -1;
    t_jpath *path = jgraphics_copy_path(ctx(x));
    if (!path) return -1;
    atom_setobj(rv, mgraphics_path_wrap(path));
    return 0;
}

t_qor_err append_path(t_mgraphics *x, long argc, atom *argv, atom *) {
    if (!ctx(x) || argc < 1) return -1;
    auto *o = static_cast<object *>(atom_getobj(argv));
    // Only a path object from this module may be cast below, so any other object is refused with
    // -1.
    if (!is_mgraphics_path(o)) return -1;
    jgraphics_append_path(ctx(x), reinterpret_cast<t_mgraphics_path *>(o)->path);
    return 0;
}

t_qor_err get_current_point(t_mgraphics *x, long, atom *, atom *rv) {
    if (!ctx(x)) return -1;
    double px = 0, py = 0;
    jgraphics_get_current_point(ctx(x), &px, &py);
    // The context knows device-style coordinates only. Converting the answer lets a script pass it
    // straight back to move_to.
    if (x->relative_coords) point_to_relative(x, px, py);
    answer_numbers(rv, {px, py});
    return 0;
}

t_qor_err select_font_face(t_mgraphics *x, long argc, atom *argv, atom *) {
    if (!ctx(x) || argc < 1) return -1;
    long slant = JGRAPHICS_FONT_SLANT_NORMAL, weight = JGRAPHICS_FONT_WEIGHT_NORMAL;
    // Looks at no more than two atoms after the font name, in either order, so "bold italic" and
    // "italic bold" mean the same. Unknown words leave the normal face.
    for (long i = 1; i < std::min(argc, 3L); ++i) {
        symbol *s = atom_getsym(argv + i);
        if (s == S("italic")) slant = JGRAPHICS_FONT_SLANT_ITALIC;
        if (s == S("bold")) weight = JGRAPHICS_FONT_WEIGHT_BOLD;
    }
    jgraphics_select_font_face(ctx(x), atom_getsym(argv)->name, slant, weight);
    return 0;
}

t_qor_err font_extents(t_mgraphics *x, long, atom *, atom *rv) {
    if (!ctx(x)) return -1;
    t_jfont_metrics m{};
    jgraphics_font_extents(ctx(x), &m);
    answer_numbers(rv, {m.ascent, m.descent, m.height});
    return 0;
}

t_qor_err text_measure(t_mgraphics *x, long argc, atom *argv, atom *rv) {
    if (!ctx(x) || argc < 1) return -1;
    char buffer[64];
    double w = 0, h = 0;
    // Goes through text_arg like show_text, so a number is measured in the same form in which it
    // would be drawn.
    jgraphics_text_measure(ctx(x), text_arg(argv, buffer, sizeof buffer), &w, &h);
    answer_numbers(rv, {w, h});
    return 0;
}

t_qor_err getfontlist(t_mgraphics *, long, atom *, atom *rv) {
    long count = 0;
    symbol **list = nullptr;
    jfont_getfontlist(&count, &list);
    if (count <= 0 || !list) {
        error("no fonts available");
        // The list has to be released by this function on every way out, also when it came back
        // with a count of zero.
        if (list) sysmem_freeptr(list);
        return -1;
    }
    std::vector<atom> atoms(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) atom_setsym(&atoms[static_cast<size_t>(i)], list[i]);
    // The symbols are already in the atoms by now, so the list itself is no longer needed.
    sysmem_freeptr(list);
    if (rv) atom_setobj(rv, atomarray_new(count, atoms.data()));
    return 0;
}

// Takes over the pattern in either case: it goes into an object for the sender, or is destroyed
// when there is no place for an answer. Callers must not touch p afterwards.
t_qor_err answer_pattern(atom *rv, t_jpattern *p) {
    if (!rv) {
        jgraphics_pattern_destroy(p);
        return -1;
    }
    atom_setobj(rv, mgraphics_pattern_wrap(p));
    return 0;
}

// A missing alpha counts as 1, so three numbers make an opaque colour. Missing colour components
// count as 0.
t_qor_err pattern_create_rgba(t_mgraphics *, long argc, atom *argv, atom *rv) {
    return answer_pattern(rv, jgraphics_pattern_create_rgba(finite_arg(argc, argv, 0, 0), finite_arg(argc, argv, 1, 0),
                                                            finite_arg(argc, argv, 2, 0),
                                                            finite_arg(argc, argv, 3, 1)));
}

t_qor_err pattern_create_linear(t_mgraphics *, long argc, atom *argv, atom *rv) {
    return answer_pattern(rv, jgraphics_pattern_create_linear(finite_arg(argc, argv, 0, 0), finite_arg(argc, argv, 1, 0),
                                                              finite_arg(argc, argv, 2, 0),
                                                              finite_arg(argc, argv, 3, 0)));
}

t_qor_err pattern_create_radial(t_mgraphics *, long argc, atom *argv, atom *rv) {
    double v[6];
    for (long i = 0; i < 6; ++i) v[i] = finite_arg(argc, argv, i, 0);
    return answer_pattern(rv, jgraphics_pattern_create_radial(v[0], v[1], v[2], v[3], v[4], v[5]));
}

t_qor_err pattern_create_for_surface(t_mgraphics *, long argc, atom *argv, atom *rv) {
    image_arg image(argc, argv);
    // Without an image no pattern is made, and the sender gets -1 with its answer untouched.
    if (!image.surface) return -1;
    return answer_pattern(rv, jgraphics_pattern_create_for_surface(image.surface));
}

t_qor_err get_matrix(t_mgraphics *x, long, atom *, atom *rv) {
    if (!ctx(x)) return -1;
    t_jmatrix m;
    jgraphics_get_matrix(ctx(x), &m);
    // Undoes the scaling in matrix_args. The six numbers are answered in the order in which
    // set_matrix takes them, so a script can store a matrix and send it back later.
    if (x->relative_coords) {
        m.x0 = length_to_relative(x, m.x0);
        m.y0 = length_to_relative(x, m.y0);
    }
    answer_numbers(rv, {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0});
    return 0;
}

// Both directions share this body, and the flag picks the context call, which changes px and py in
// place. Missing coordinates count as 0.
t_qor_err convert_point(t_mgraphics *x, long argc, atom *argv, atom *rv, bool to_device_space) {
    if (!ctx(x)) return -1;
    double px = finite_arg(argc, argv, 0, 0), py = finite_arg(argc, argv, 1, 0);
    if (to_device_space)
        jgraphics_user_to_device(ctx(x), &px, &py);
    else
        jgraphics_device_to_user(ctx(x), &px, &py);
    if (x->relative_coords) point_to_relative(x, px, py);
    answer_numbers(rv, {px, py});
    return 0;
}

t_qor_err user_to_device(t_mgraphics *x, long argc, atom *argv, atom *rv) {
    return convert_point(x, argc, argv, rv, true);
}

t_qor_err device_to_user(t_mgraphics *x, long argc, atom *argv, atom *rv) {
    return convert_point(x, argc, argv, rv, false);
}

t_qor_err pop_group(t_mgraphics *x, long, atom *, atom *rv) {
    if (!ctx(x)) return -1;
    // The group leaves the context's stack even when no answer is wanted, so pushes and pops stay
    // balanced. answer_pattern then destroys the pattern.
    return answer_pattern(rv, jgraphics_pop_group(ctx(x)));
}

t_qor_err answer_name(t_mgraphics *x, atom *rv, long (*get)(t_jgraphics *), std::initializer_list<const char *> names) {
    long code = ctx(x) ? get(ctx(x)) : 0;
    // A code outside the list falls back to the first name, which keeps the index below within
    // bounds. Without a context the first name is answered as well.
    if (code < 0 || code >= static_cast<long>(names.size())) code = 0;
    if (!rv) return -1;
    atom_setsym(rv, S(names.begin()[code]));
    return 0;
}

t_qor_err get_line_cap(t_mgraphics *x, long, atom *, atom *rv) {
    return answer_name(x, rv, jgraphics_get_line_cap, {"butt", "round", "square"});
}

t_qor_err get_line_join(t_mgraphics *x, long, atom *, atom *rv) {
    return answer_name(x, rv, jgraphics_get_line_join, {"miter", "round", "bevel"});
}

t_qor_err get_line_width(t_mgraphics *x, long, atom *, atom *rv) {
    if (!ctx(x)) return -1;
    if (rv) atom_setfloat(rv, jgraphics_get_line_width(ctx(x)));
    return 0;
}

t_qor_err image_surface_draw(t_mgraphics *x, long argc, atom *argv, atom *) {
    if (!ctx(x)) return -1;
    image_arg image(argc, argv);
    if (!image.surface) return -1;
    const auto w = static_cast<double>(jgraphics_image_surface_get_width(image.surface));
    const auto h = static_cast<double>(jgraphics_image_surface_get_height(image.surface));
    // The count decides the form: fewer than four numbers draw the whole image, four to seven give
    // one rectangle for source and destination, and eight or more give them separately.
    const long first = image.used, numbers = argc - first;
    t_rect src{0, 0, w, h};
    if (numbers >= 4)
        src = t_rect{finite_arg(argc, argv, first, 0), finite_arg(argc, argv, first + 1, 0),
                     finite_arg(argc, argv, first + 2, 0), finite_arg(argc, argv, first + 3, 0)};
    // With a single rectangle the part cut out lands at the same coordinates it has in the image.
    t_rect dest = src;
    if (numbers >= 8)
        dest = t_rect{finite_arg(argc, argv, first + 4, 0), finite_arg(argc, argv, first + 5, 0),
                      finite_arg(argc, argv, first + 6, 0), finite_arg(argc, argv, first + 7, 0)};
    // Only the destination follows relative coordinates. The source rectangle stays in pixels of
    // the image.
    if (x->relative_coords) {
        point_to_device(x, dest.x, dest.y);
        dest.width = length_to_device(x, dest.width);
        dest.height = length_to_device(x, dest.height);
    }
    jgraphics_image_surface_draw(ctx(x), image.surface, src, dest);
    return 0;
}

t_qor_err image_surface_draw_fast(t_mgraphics *x, long argc, atom *argv, atom *) {
    if (!ctx(x)) return -1;
    image_arg image(argc, argv);
    if (!image.surface) return -1;
    jgraphics_image_surface_draw_fast(ctx(x), image.surface);
    return 0;
}

t_qor_err svg_render(t_mgraphics *x, long argc, atom *argv, atom *) {
    if (!ctx(x) || argc < 1) return -1;
    t_mgraphics_svg *temporary = nullptr;
    t_mgraphics_svg *held = nullptr;
    auto *o = atom_gettype(argv) == ATOM_OBJ ? static_cast<object *>(atom_getobj(argv)) : nullptr;
    // An svg object is drawn as it is and stays with its sender. Otherwise a symbol or a string
    // object names the drawing, and a temporary svg object is made from it.
    if (o && is_mgraphics_svg(o)) {
        held = reinterpret_cast<t_mgraphics_svg *>(o);
    } else {
        symbol *text = atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
        // The string's text is turned into a symbol, so both kinds of name go through the same
        // call below.
        if (o && !object_isnogood(o) && object_classname(o) == S("string"))
            text = gensym(string_getptr(reinterpret_cast<t_string *>(o)));
        if (!text) return -1;
        temporary = mgraphics_svg_from(text);
        held = temporary;
    }
    if (held && held->svg) {
        t_jsvg *drawn = held->svg, *copy = nullptr;
        // A remap yields a separate drawing and leaves held->svg alone. If no copy comes back, the
        // original is drawn.
        if (held->remap) {
            jsvg_remap_perform(held->remap, &copy);
            if (copy) drawn = copy;
        }
        // The drawing itself is the first atom, so a rectangle needs five in all. With fewer the
        // svg is rendered without one. A sixth atom is passed on as the last argument, and 1 takes
        // its place when it is absent.
        if (argc < 5)
            jsvg_render(drawn, ctx(x));
        else
            jgraphics_draw_jsvg(ctx(x), drawn,
                                t_rect{finite_arg(argc, argv, 1, 0), finite_arg(argc, argv, 2, 0),
                                       finite_arg(argc, argv, 3, 0), finite_arg(argc, argv, 4, 0)},
                                0, finite_arg(argc, argv, 5, 1));
        // The remapped copy belongs to this call, whereas held->svg belongs to its object.
        jsvg_destroy(copy);
    }
    // Must come after the rendering, since the drawing may still belong to the temporary.
    if (temporary) object_free(temporary);
    return 0;
}

t_qor_err in_fill(t_mgraphics *x, long argc, atom *argv, atom *rv) {
    // Tested before the context, so a script hears about missing arguments even when nothing can
    // be drawn.
    if (argc < 2) {
        error("mgraphics: in_fill needs x and y args");
        return -1;
    }
    if (!ctx(x)) return -1;
    double px = finite_arg(argc, argv, 0, 0), py = finite_arg(argc, argv, 1, 0);
    // The point is converted to device form, since the context tests it against its own path.
    if (x->relative_coords) point_to_device(x, px, py);
    if (rv) atom_setlong(rv, jgraphics_in_fill(ctx(x), px, py) ? 1 : 0);
    return 0;
}

t_qor_err fill_extents(t_mgraphics *x, long, atom *, atom *rv) {
    if (!ctx(x)) return -1;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    jgraphics_fill_extents(ctx(x), &x1, &y1, &x2, &y2);
    // Flipping y also swaps the order of the two edges: at height 100 the device values 0 and 100
    // become 1 and -1, so y1 is then the larger one.
    if (x->relative_coords) {
        point_to_relative(x, x1, y1);
        point_to_relative(x, x2, y2);
    }
    answer_numbers(rv, {x1, y1, x2, y2});
    return 0;
}

// Has to hold before the owner is cast to a t_jbox. An owner may be any object, or may have become
// invalid.
bool owner_is_box(t_mgraphics *x) {
    return x->owner && !object_isnogood(x->owner) && class_is_box(object_class(x->owner));
}

t_qor_err redraw(t_mgraphics *x, long, atom *, atom *) {
    // Without a box as owner there is nothing to redraw, and that is not treated as an error.
    if (owner_is_box(x)) jbox_redraw(reinterpret_cast<t_jbox *>(x->owner));
    return 0;
}

t_qor_err parentpaint(t_mgraphics *x, long, atom *, atom *) {
    // painting_parent is set while the owner's paint routine runs. A request made from inside it
    // stops here, which prevents endless recursion.
    if (!x->owner || !ctx(x) || !x->view || x->painting_parent) return -1;
    // An owner that has a newpatcherview method is left unpainted, and the message still succeeds.
    if (my_object_getmethod(x->owner, S("newpatcherview"))) return 0;
    method paint = my_object_getmethod(x->owner, S("paint"));
    if (!paint) return 0;
    // A paint routine that asks for its parent's paint again gets nothing.
    x->painting_parent = 1;
    // The save and restore pair keeps changes the paint routine makes to the context's state from
    // reaching the script's later drawing.
    jgraphics_save(ctx(x));
    paint(x->owner, x->view);
    jgraphics_restore(ctx(x));
    x->painting_parent = 0;
    return 0;
}

t_qor_err attr_setfill(t_mgraphics *x, long argc, atom *argv, atom *) {
    if (!x->owner || !ctx(x) || argc < 1) return -1;
    symbol *name = atom_getsym(argv);
    if (!name || name == S("")) return -1;
    // Covers the whole area unless all four numbers of a rectangle follow the attribute name.
    t_rect r{0, 0, W(x), H(x)};
    if (argc >= 5)
        r = t_rect{finite_arg(argc, argv, 1, 0), finite_arg(argc, argv, 2, 0), finite_arg(argc, argv, 3, 0),
                   finite_arg(argc, argv, 4, 0)};
    jgraphics_attr_fillrect(x->owner, ctx(x), name, r);
    return 0;
}

t_qor_err clear_surface(t_mgraphics *x, long, atom *, atom *) {
    // Works only on the object's own image. An object that draws into a lent context has no
    // surface here and answers -1.
    if (!x->surface) return -1;
    jgraphics_image_surface_clear(x->surface, 0, 0, x->size[0], x->size[1]);
    return 0;
}

// Adapts a function of the message type to the arguments the class passes, dropping the selector.
// A null argv turns the count into 0, so the functions need to test only argc before they read
// atoms.
template <message F>
t_qor_err answering(t_mgraphics *x, symbol *, long argc, atom *argv, atom *rv) {
    return F(x, argv ? argc : 0, argv, rv);
}

// Answers the target of the current context, which may be a lent one, and null without a context.
// It is also registered as get_image_surface, the message image_arg sends, so one mgraphics object
// can serve as the image argument of another. The surface is not handed over to the caller.
t_jsurface *get_surface_private(t_mgraphics *x) { return x->context ? jgraphics_get_target(x->context) : nullptr; }

// --- Attributes ----------------------------------------------------------------------

t_qor_err textfieldvisible_get(t_mgraphics *x, object *, long *ac, atom **av) {
    char alloc;
    if (atom_alloc(ac, av, &alloc) != 0) return -1;
    object *field = owner_is_box(x) ? jbox_get_textfield(reinterpret_cast<t_jbox *>(x->owner)) : nullptr;
    // Without a box as owner, or without a text field in it, the attribute reads 0.
    atom_setlong(*av, field ? object_attr_getlong(field, S("visible")) : 0);
    return 0;
}

t_qor_err textfieldvisible_set(t_mgraphics *x, object *, long ac, atom *av) {
    if (ac < 1 || !av || !owner_is_box(x)) return 0;
    object *field = jbox_get_textfield(reinterpret_cast<t_jbox *>(x->owner));
    if (!field) return 0;
    const t_atom_long visible = atom_getlong(av);
    // Only a real change is stored and redrawn, so a script may set the value in each paint
    // without causing another one.
    if (object_attr_getlong(field, S("visible")) != visible) {
        object_attr_setlong(field, S("visible"), visible);
        jbox_redraw(reinterpret_cast<t_jbox *>(x->owner));
    }
    return 0;
}

// --- Life ------------------------------------------------------------------------------

long clamp_side(double v) {
    // NaN, infinities and anything below 1 give a side of 1, so an image is never empty. Larger
    // values are limited before the cast: 99.9 gives 99.
    if (!std::isfinite(v) || v < 1) return 1;
    return static_cast<long>(std::min(v, static_cast<double>(JGRAPHICS_MAX_IMAGE_SIDE)));
}

void make_offscreen(t_mgraphics *x, long w, long h) {
    x->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, w, h);
    // A context needs a surface to draw on. If either cannot be made the context stays null, and
    // drawing messages then report that there is none.
    x->own_context = x->surface ? jgraphics_create(x->surface) : nullptr;
    // The same context is kept twice, because the attribute can replace the current one while
    // own_context remembers what has to be destroyed.
    x->context = x->own_context;
    x->size[0] = w;
    x->size[1] = h;
}

void *mgraphics_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_mgraphics *>(object_alloc(g_class));
    if (!x) return nullptr;
    // These starting values hold until a script sends init, which turns autosketch off and
    // autopaint on.
    x->autosketch = 1;
    x->autopaint = 0;
    x->autofill = 0;
    x->relative_coords = 0;
    x->context = x->own_context = nullptr;
    x->surface = nullptr;
    x->owner = x->view = nullptr;
    x->painting_parent = 0;
    x->size[0] = x->size[1] = 64;
    // An object as first argument becomes the owner, and then neither a surface nor a context is
    // made: the owner has to lend one. A null object counts as no owner and gets the default
    // image.
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_OBJ) {
        x->owner = static_cast<object *>(atom_getobj(argv));
        if (!x->owner) make_offscreen(x, 64, 64);
    } else if (argc > 0 && argv && (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT)) {
        const long w = clamp_side(atom_getfloat(argv));
        // One number makes a square: 200 alone gives 200 by 200.
        const long h = argc > 1 ? clamp_side(atom_getfloat(argv + 1)) : w;
        make_offscreen(x, w, h);
    } else {
        make_offscreen(x, 64, 64);
    }
    return x;
}

// The context goes before the surface it draws on. Both may be null here, as they are for an
// object with an owner.
void mgraphics_free(t_mgraphics *x) {
    // The "jgraphics" attribute may hold a context lent by someone else:
    // only the context made here is ours.
    jgraphics_destroy(x->own_context);
    jgraphics_surface_destroy(x->surface);
    x->own_context = x->context = nullptr;
    x->surface = nullptr;
}

}  // namespace

// The fallback stands for a missing argument only. One that is present but not finite becomes 0:
// an alpha of NaN gives 0, while an alpha left out of pattern_create_rgba gives 1.
double finite_arg(long argc, atom *argv, long i, double fallback) {
    if (i < 0 || i >= argc || !argv) return fallback;
    const double v = atom_getfloat(argv + i);
    return std::isfinite(v) ? v : 0;
}

}  // namespace qor::graphics

using namespace qor::graphics;

extern "C" {

void mgraphics_call_jgraphics_method(object *ob, symbol *s, long argc, atom *argv) {
    auto *x = reinterpret_cast<t_mgraphics *>(ob);
    // The same function serves every table selector and unknown messages as well, so the entry is
    // found by name on each call.
    const drawing_entry *e = entry_for(s);
    if (!e) {
        error("mgraphics: %s is an unrecognized method", s ? s->name : "");
        return;
    }
    // A null list counts as empty whatever count came with it, so the next test rejects it for
    // entries that need arguments.
    if (!argv) argc = 0;
    // Atoms beyond the count are accepted. A call ignores them, while a handler may read them, as
    // set_source_surface does for its offsets.
    if (argc < e->count) {
        error("mgraphics: not enough arguments for %s", e->selector);
        return;
    }
    t_jgraphics *g = x->context;
    if (!g) {
        error("mgraphics: no jgraphics context");
        return;
    }
    if (e->handler) {
        e->handler(x, g, argc, argv);
    } else {
        // Room for eight values, while the largest count in the table is 6.
        double values[8] = {};
        for (long i = 0; i < e->count; ++i) values[i] = finite_arg(argc, argv, i, 0);
        if (x->relative_coords && e->relative) to_device(x, e->relative, values);
        e->call(g, values);
    }
    // Runs after the shape is in the path, and needs both the entry's mark and the object's
    // attribute.
    if (e->autofill && x->autofill) jgraphics_fill(g);
}

void mgraphics_initclass(void) {
    // Makes repeated calls harmless: the class is built once, and a failed class_new leaves the
    // global null for another try.
    if (g_class) return;
    qorclass *c = class_new("mgraphics", as_method(mgraphics_new), as_method(mgraphics_free), sizeof(t_mgraphics),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_obexoffset_set(c, offsetof(t_mgraphics, obex));
    for (const drawing_entry &e : kEntries)
        class_addmethod(c, as_method(mgraphics_call_jgraphics_method), e.selector, ARG_ATOMS, 0);
    // Catches selectors outside the table, so a misspelt message reaches the error that names it.
    class_addmethod(c, as_method(mgraphics_call_jgraphics_method), "anything", ARG_ATOMS, 0);
    struct own {
        const char *name;
        method fn;
    };
    const own messages[] = {
        {"init", as_method(answering<init>)},
        {"copy_path", as_method(answering<copy_path>)},
        {"append_path", as_method(answering<append_path>)},
        {"get_current_point", as_method(answering<get_current_point>)},
        {"select_font_face", as_method(answering<select_font_face>)},
        {"font_extents", as_method(answering<font_extents>)},
        {"text_measure", as_method(answering<text_measure>)},
        {"getfontlist", as_method(answering<getfontlist>)},
        {"pattern_create_rgba", as_method(answering<pattern_create_rgba>)},
        {"pattern_create_linear", as_method(answering<pattern_create_linear>)},
        {"pattern_create_radial", as_method(answering<pattern_create_radial>)},
        {"pattern_create_for_surface", as_method(answering<pattern_create_for_surface>)},
        {"get_matrix", as_method(answering<get_matrix>)},
        {"user_to_device", as_method(answering<user_to_device>)},
        {"device_to_user", as_method(answering<device_to_user>)},
        {"pop_group", as_method(answering<pop_group>)},
        {"get_line_cap", as_method(answering<get_line_cap>)},
        {"get_line_join", as_method(answering<get_line_join>)},
        {"get_line_width", as_method(answering<get_line_width>)},
        {"image_surface_draw", as_method(answering<image_surface_draw>)},
        {"image_surface_draw_fast", as_method(answering<image_surface_draw_fast>)},
        {"svg_render", as_method(answering<svg_render>)},
        {"in_fill", as_method(answering<in_fill>)},
        {"fill_extents", as_method(answering<fill_extents>)},
        {"redraw", as_method(answering<redraw>)},
        {"parentpaint", as_method(answering<parentpaint>)},
        {"attr_setfill", as_method(answering<attr_setfill>)},
        {"clear_surface", as_method(answering<clear_surface>)},
    };
    // ARG_ATOMSRET matches the signature of answering, whose last parameter is the slot for the
    // answer.
    for (const own &m : messages) class_addmethod(c, m.fn, m.name, ARG_ATOMSRET, 0);
    class_addmethod(c, as_method(get_surface_private), "get_surface_private", ARG_DIRECT, 0);
    class_addmethod(c, as_method(get_surface_private), "get_image_surface", ARG_DIRECT, 0);
    const long hidden = 0;
    // The four switches are plain longs in the object, read and written through their offsets
    // without accessors.
    const struct {
        const char *name;
        size_t offset;
    } longs[] = {{"autosketch", offsetof(t_mgraphics, autosketch)},
                 {"autopaint", offsetof(t_mgraphics, autopaint)},
                 {"autofill", offsetof(t_mgraphics, autofill)},
                 {"relative_coords", offsetof(t_mgraphics, relative_coords)}};
    for (const auto &a : longs)
        class_addattr(c, attr_offset_new(a.name, S("long"), 0, nullptr, nullptr, static_cast<long>(a.offset)));
    // This is how a context is lent. The attribute writes to context and leaves own_context alone,
    // so the destructor never destroys a lent one.
    class_addattr(c, attr_offset_new("jgraphics", S("object"), hidden, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_mgraphics, context))));
    class_addattr(c, attr_offset_new("view", S("object"), hidden, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_mgraphics, view))));
    class_addattr(c, attr_offset_array_new("size", S("long"), 2, 0, nullptr, nullptr, 0,
                                           static_cast<long>(offsetof(t_mgraphics, size))));
    class_addattr(c, attribute_new("textfieldvisible", S("long"), 0, as_method(textfieldvisible_get),
                                   as_method(textfieldvisible_set)));
    class_register(S("nobox"), c);
    // Set only once all messages and attributes are in place, because mgraphics_new allocates from
    // it.
    g_class = c;
    mgraphics_values_initclasses();
}

}  // extern "C"
