// The value objects the scriptable drawing object hands out: a pattern, a
// copied path and an SVG image with an optional colour remapping. Each owns
// its value and destroys it when freed.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "graphics/mgraphics.h"
#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"

namespace qor::graphics {

namespace {

using qor::kernel::as_method;

// These class pointers stay null until mgraphics_values_initclasses has registered the classes,
// and the type checks answer false until then. The wrap functions create their objects by class
// name, so initialisation has to run before the first value is wrapped. Script messages then
// arrive through the registered methods and work on the one value held inside the object, and the
// class's free method destroys that value.
qorclass *g_pattern_class = nullptr;
qorclass *g_path_class = nullptr;
qorclass *g_svg_class = nullptr;

// Matches the exact class. The null test on c covers calls made before initialisation, and
// object_isnogood is asked before object_class looks into the object.
bool is_of(object *o, qorclass *c) { return o && c && !object_isnogood(o) && object_class(o) == c; }

// --- Patterns ---------------------------------------------------------------------

using pattern_message = t_qor_err (*)(t_jpattern *, long, atom *, atom *);

// Adapts a function on a bare pattern to the message signature; the template argument gives each
// message its own function address to register. A null argv becomes a count of 0, so the functions
// behind it can rely on argc alone. The pattern they receive may still be null.
template <pattern_message F>
t_qor_err on_pattern(t_mgraphics_pattern *x, symbol *, long argc, atom *argv, atom *rv) {
    return F(x->pattern, argv ? argc : 0, argv, rv);
}

// Arguments are offset, red, green, blue, alpha. A missing alpha reads as 1, so "0.5 1 0 0" adds
// an opaque red stop halfway.
t_qor_err add_color_stop_rgba(t_jpattern *p, long argc, atom *argv, atom *) {
    if (!p) return -1;
    jgraphics_pattern_add_color_stop_rgba(p, finite_arg(argc, argv, 0, 0), finite_arg(argc, argv, 1, 0),
                                          finite_arg(argc, argv, 2, 0), finite_arg(argc, argv, 3, 0),
                                          finite_arg(argc, argv, 4, 1));
    return 0;
}

// The position in these tables is the library's numeric code, so the order matters: set_extend
// stores the index of the matching name, and "reflect" is sent as 2.
const char *const kTypes[] = {"solid", "surface", "linear", "radial"};
const char *const kExtends[] = {"none", "repeat", "reflect", "pad"};

// A code outside the table falls back to the first name: with 4 names, code 7 answers names[0].
// The caller must supply rv, since the answer has nowhere else to go.
t_qor_err answer_symbol(atom *rv, const char *const *names, long count, long code) {
    if (!rv) return -1;
    atom_setsym(rv, S(names[code >= 0 && code < count ? code : 0]));
    return 0;
}

// An empty pattern object passes code 0 and so answers "solid" rather than failing; get_extend
// answers "none" in the same way.
t_qor_err get_type(t_jpattern *p, long, atom *, atom *rv) {
    return answer_symbol(rv, kTypes, 4, p ? jgraphics_pattern_get_type(p) : 0);
}

t_qor_err get_extend(t_jpattern *p, long, atom *, atom *rv) {
    return answer_symbol(rv, kExtends, 4, p ? jgraphics_pattern_get_extend(p) : 0);
}

t_qor_err set_extend(t_jpattern *p, long argc, atom *argv, atom *) {
    if (!p || argc < 1) return -1;
    symbol *s = atom_getsym(argv);
    // Symbols are compared by pointer. A name that matches none of the four leaves 0, so an
    // unknown word sets "none" and still reports success.
    long code = 0;
    for (long i = 0; i < 4; ++i)
        if (s == S(kExtends[i])) code = i;
    jgraphics_pattern_set_extend(p, code);
    return 0;
}

t_qor_err set_matrix(t_jpattern *p, long argc, atom *argv, atom *) {
    if (!p) return -1;
    // Missing trailing values come from the identity, so "2 0 0 2" doubles the size and leaves the
    // translation at 0.
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    double v[6];
    for (long i = 0; i < 6; ++i) v[i] = finite_arg(argc, argv, i, identity[i]);
    t_jmatrix m;
    jgraphics_matrix_init(&m, v[0], v[1], v[2], v[3], v[4], v[5]);
    jgraphics_pattern_set_matrix(p, &m);
    return 0;
}

// An empty pattern object answers the identity.
t_qor_err get_matrix(t_jpattern *p, long, atom *, atom *rv) {
    t_jmatrix m;
    jgraphics_matrix_init_identity(&m);
    if (p) jgraphics_pattern_get_matrix(p, &m);
    // The pattern is read before this test, but nothing has been allocated yet, so leaving here
    // needs no cleanup.
    if (!rv) return -1;
    atom values[6];
    const double v[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    for (int i = 0; i < 6; ++i) atom_setfloat(values + i, v[i]);
    // rv holds a single atom, so the six numbers travel inside a new atomarray object.
    atom_setobj(rv, atomarray_new(6, values));
    return 0;
}

t_qor_err translate(t_jpattern *p, long argc, atom *argv, atom *) {
    if (p) jgraphics_pattern_translate(p, finite_arg(argc, argv, 0, 0), finite_arg(argc, argv, 1, 0));
    return p ? 0 : -1;
}

// Each axis defaults to 1 on its own: "scale 2" stretches x and leaves y as it was, rather than
// scaling both.
t_qor_err scale(t_jpattern *p, long argc, atom *argv, atom *) {
    if (p) jgraphics_pattern_scale(p, finite_arg(argc, argv, 0, 1), finite_arg(argc, argv, 1, 1));
    return p ? 0 : -1;
}

t_qor_err rotate(t_jpattern *p, long argc, atom *argv, atom *) {
    if (p) jgraphics_pattern_rotate(p, finite_arg(argc, argv, 0, 0));
    return p ? 0 : -1;
}

t_qor_err identity_matrix(t_jpattern *p, long, atom *, atom *) {
    if (p) jgraphics_pattern_identity_matrix(p);
    return p ? 0 : -1;
}

// Serves both "get_surface_private" and "get_image_surface". It returns a bare pointer, null for
// an empty pattern object, which is why those two are registered as direct calls and not through
// on_pattern.
t_jsurface *pattern_surface(t_mgraphics_pattern *x) { return x->pattern ? jgraphics_pattern_get_surface(x->pattern) : nullptr; }

// Arguments are ignored and the object starts empty; mgraphics_pattern_wrap puts the pattern in
// afterwards.
void *pattern_new(symbol *, long, atom *) {
    auto *x = static_cast<t_mgraphics_pattern *>(object_alloc(g_pattern_class));
    if (x) x->pattern = nullptr;
    return x;
}

void pattern_free(t_mgraphics_pattern *x) {
    jgraphics_pattern_destroy(x->pattern);
    x->pattern = nullptr;
}

// --- Paths ------------------------------------------------------------------------------

void *path_new(symbol *, long, atom *) {
    // As with patterns, the object starts without a value, and mgraphics_path_wrap supplies it.
    auto *x = static_cast<t_mgraphics_path *>(object_alloc(g_path_class));
    if (x) x->path = nullptr;
    return x;
}

void path_free(t_mgraphics_path *x) {
    jgraphics_path_destroy(x->path);
    x->path = nullptr;
}

// --- SVG images ----------------------------------------------------------------------

void drop_svg(t_mgraphics_svg *x) {
    // The remapping refers to the image: it goes with it.
    jsvg_remap_destroy(x->remap);
    // Clearing the pointer matters beyond freeing: mapcolor makes a new remapping only when this
    // is null, so the next image gets one of its own.
    x->remap = nullptr;
    jsvg_destroy(x->svg);
    x->svg = nullptr;
    x->loaded = 0;
}

// Searches the whole text, so an XML declaration before the root does no harm. The "</" test also
// accepts markup with a prefixed root such as "<s:svg>...</s:svg>". Text with none of the three is
// taken as a file name.
bool looks_like_markup(const char *text) {
    return std::strstr(text, "<svg") || std::strstr(text, "<SVG") || std::strstr(text, "</");
}

long set_svg_text(t_mgraphics_svg *x, const char *text) {
    // The old image goes first, so a failed load leaves the object empty instead of showing the
    // previous picture. Null text is therefore a way to clear it.
    drop_svg(x);
    if (!text) return 0;
    if (looks_like_markup(text)) {
        x->svg = jsvg_create_from_xmlstring(text);
        if (!x->svg) error("could not create svg object from XML string");
    } else {
        char filename[QOR_PATH_CHARS];
        // At most 2047 characters and a terminator are copied, or fewer if the buffer is smaller;
        // a longer name is cut, not refused.
        std::snprintf(filename, std::min<size_t>(sizeof filename, 2048), "%s", text);
        t_path path = 0;
        t_fourcc type = 0;
        if (locatefile_extended(filename, &path, &type, nullptr, 0) != 0) {
            error("could not locate svg file: %s", text);
        } else {
            x->svg = jsvg_create_from_file(filename, path);
            if (!x->svg) error("could not create svg object for file: %s", text);
        }
    }
    // Keeps the "loaded" attribute in step with svg. The attribute reads this field directly, so
    // code that changes svg must update it too.
    x->loaded = x->svg ? 1 : 0;
    return x->loaded;
}

// The returned text is borrowed from the symbol or the string object and is not to be freed.
// Numbers and objects of other classes give null.
const char *text_of(atom *a) {
    if (atom_gettype(a) == ATOM_SYM) return atom_getsym(a)->name;
    if (atom_gettype(a) == ATOM_OBJ) {
        auto *o = static_cast<object *>(atom_getobj(a));
        if (o && !object_isnogood(o) && object_classname(o) == S("string"))
            return string_getptr(reinterpret_cast<t_string *>(o));
    }
    return nullptr;
}

// Reports the outcome twice: 1 or 0 in rv and 0 or -1 as the error code. Without usable text it
// clears the image and counts as a failure.
t_qor_err setsvg(t_mgraphics_svg *x, symbol *, long argc, atom *argv, atom *rv) {
    const long ok = set_svg_text(x, argc > 0 && argv ? text_of(argv) : nullptr);
    if (rv) atom_setlong(rv, ok);
    return ok ? 0 : -1;
}

// Needs all eight numbers, source colour first: "1 0 0 1 0 0 1 1" draws opaque red as opaque blue.
t_qor_err mapcolor(t_mgraphics_svg *x, symbol *, long argc, atom *argv, atom *) {
    if (argc < 8 || !argv || !x->svg) return -1;
    // Made on first use and then kept, so successive messages add to the same remapping until
    // mapreset or a new image drops it.
    if (!x->remap) x->remap = jsvg_remap_create(x->svg);
    const t_jrgba from{finite_arg(argc, argv, 0, 0), finite_arg(argc, argv, 1, 0), finite_arg(argc, argv, 2, 0),
                       finite_arg(argc, argv, 3, 0)};
    const t_jrgba to{finite_arg(argc, argv, 4, 0), finite_arg(argc, argv, 5, 0), finite_arg(argc, argv, 6, 0),
                     finite_arg(argc, argv, 7, 0)};
    jsvg_remap_addcolor(x->remap, &from, &to);
    return 0;
}

t_qor_err mapreset(t_mgraphics_svg *x, symbol *, long, atom *, atom *) {
    jsvg_remap_destroy(x->remap);
    x->remap = nullptr;
    return 0;
}

// A getter handed too short an array replaces it with one of the length.
t_qor_err answer_floats(long *ac, atom **av, const double *values, long count) {
    if (!ac || !av) return -1;
    // An array that is long enough is filled in place: asked for 4 values with room for 6, it
    // writes 4 and sets the count to 4. A shorter one is replaced, and the array passed in is not
    // freed here.
    if (*av == nullptr || *ac < count) {
        char alloc;
        *ac = 0;
        *av = nullptr;
        if (atom_alloc_array(count, ac, av, &alloc) != 0) return -1;
    }
    *ac = count;
    for (long i = 0; i < count; ++i) atom_setfloat(*av + i, values[i]);
    return 0;
}

t_qor_err svg_size_get(t_mgraphics_svg *x, object *, long *ac, atom **av) {
    double v[2] = {0, 0};
    jsvg_get_size(x->svg, &v[0], &v[1]);
    return answer_floats(ac, av, v, 2);
}

t_qor_err svg_viewbox_get(t_mgraphics_svg *x, object *, long *ac, atom **av) {
    // Without an image the viewbox answers four zeros rather than an error.
    t_rect r{0, 0, 0, 0};
    if (x->svg) jsvg_get_viewbox(x->svg, &r);
    const double v[4] = {r.x, r.y, r.width, r.height};
    return answer_floats(ac, av, v, 4);
}

// Installed as the setter of "size" and "viewbox", which are derived from the image, so an attempt
// to set them is refused.
t_qor_err read_only(t_mgraphics_svg *, object *, long, atom *) { return -1; }

void *svg_new(symbol *, long argc, atom *argv) {
    auto *x = static_cast<t_mgraphics_svg *>(object_alloc(g_svg_class));
    if (!x) return nullptr;
    // These fields must be set before set_svg_text runs, because it begins by destroying whatever
    // svg and remap point to.
    x->svg = nullptr;
    x->remap = nullptr;
    x->loaded = 0;
    if (argc > 0 && argv) {
        const char *text = text_of(argv);
        // An unusable argument leaves a new object quietly empty; errors are printed for text that
        // names or holds no readable image.
        if (text) set_svg_text(x, text);
    }
    return x;
}

void svg_free(t_mgraphics_svg *x) { drop_svg(x); }

}  // namespace

object *mgraphics_pattern_wrap(t_jpattern *pattern) {
    auto *x = static_cast<t_mgraphics_pattern *>(object_new_typed(S("nobox"), S("mgraphics_pattern"), 0, nullptr));
    if (!x) {
        // Ownership passes on entry, even on failure: the pattern is destroyed here, so the caller
        // must not use or free it after a null answer.
        jgraphics_pattern_destroy(pattern);
        return nullptr;
    }
    x->pattern = pattern;
    return &x->ob;
}

object *mgraphics_path_wrap(t_jpath *path) {
    auto *x = static_cast<t_mgraphics_path *>(object_new_typed(S("nobox"), S("mgraphics_path"), 0, nullptr));
    if (!x) {
        // The same ownership rule as for patterns: the path is given up by the caller whether or
        // not an object comes back.
        jgraphics_path_destroy(path);
        return nullptr;
    }
    x->path = path;
    return &x->ob;
}

// A failed load still returns an object, with loaded at 0; null means the object itself could not
// be made.
t_mgraphics_svg *mgraphics_svg_from(symbol *text) {
    auto *x = static_cast<t_mgraphics_svg *>(object_new_typed(S("nobox"), S("mgraphics_svg"), 0, nullptr));
    if (x) set_svg_text(x, text ? text->name : nullptr);
    return x;
}

bool is_mgraphics_pattern(object *o) { return is_of(o, g_pattern_class); }
bool is_mgraphics_path(object *o) { return is_of(o, g_path_class); }
bool is_mgraphics_svg(object *o) { return is_of(o, g_svg_class); }

// Each class has its own guard, so a repeated call registers nothing twice. The pointer is stored
// last, after the class is complete and registered.
void mgraphics_values_initclasses() {
    if (!g_pattern_class) {
        qorclass *c = class_new("mgraphics_pattern", as_method(pattern_new), as_method(pattern_free),
                                sizeof(t_mgraphics_pattern), nullptr, ARG_ATOMS, 0);
        const struct {
            const char *name;
            method fn;
        } messages[] = {
            {"add_color_stop_rgba", as_method(on_pattern<add_color_stop_rgba>)},
            {"get_type", as_method(on_pattern<get_type>)},
            {"set_extend", as_method(on_pattern<set_extend>)},
            {"get_extend", as_method(on_pattern<get_extend>)},
            {"set_matrix", as_method(on_pattern<set_matrix>)},
            {"get_matrix", as_method(on_pattern<get_matrix>)},
            {"translate", as_method(on_pattern<translate>)},
            {"scale", as_method(on_pattern<scale>)},
            {"rotate", as_method(on_pattern<rotate>)},
            {"identity_matrix", as_method(on_pattern<identity_matrix>)},
        };
        // The messages share the signature produced by on_pattern, so one loop can register them
        // with the same argument type.
        for (const auto &m : messages) class_addmethod(c, m.fn, m.name, ARG_ATOMSRET, 0);
        class_addmethod(c, as_method(pattern_surface), "get_surface_private", ARG_DIRECT, 0);
        class_addmethod(c, as_method(pattern_surface), "get_image_surface", ARG_DIRECT, 0);
        class_register(S("nobox"), c);
        g_pattern_class = c;
    }
    if (!g_path_class) {
        qorclass *c = class_new("mgraphics_path", as_method(path_new), as_method(path_free), sizeof(t_mgraphics_path),
                                nullptr, ARG_ATOMS, 0);
        class_register(S("nobox"), c);
        g_path_class = c;
    }
    if (!g_svg_class) {
        qorclass *c = class_new("mgraphics_svg", as_method(svg_new), as_method(svg_free), sizeof(t_mgraphics_svg),
                                nullptr, ARG_ATOMS, 0);
        class_obexoffset_set(c, offsetof(t_mgraphics_svg, obex));
        class_addmethod(c, as_method(setsvg), "setsvg", ARG_ATOMSRET, 0);
        class_addmethod(c, as_method(mapcolor), "mapcolor", ARG_ATOMSRET, 0);
        class_addmethod(c, as_method(mapreset), "mapreset", ARG_ATOMSRET, 0);
        class_addattr(c, attr_offset_new("loaded", S("long"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(t_mgraphics_svg, loaded))));
        class_addattr(c, attribute_new("size", S("float64"), 0, as_method(svg_size_get), as_method(read_only)));
        class_addattr(c, attribute_new("viewbox", S("float64"), 0, as_method(svg_viewbox_get), as_method(read_only)));
        class_register(S("nobox"), c);
        g_svg_class = c;
    }
}

}  // namespace qor::graphics
