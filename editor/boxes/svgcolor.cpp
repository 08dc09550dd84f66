// "svgcolor": an SVG image drawn into the box, with colours of the image
// replaced by state: the global pairs always, then the pairs of the first
// state that has any (mouse down, mouse over, on, off). Images are found
// along the search path by file name and cached.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "editor/boxes/interface_boxes.h"
#include "editor/boxes/kept_entries.h"
#include "kernel/model/object_model.h"

using qor::kernel::as_method;

namespace qor::editor {

namespace {

symbol *S(const char *s) { return gensym(s); }

constexpr int kTables = 5;  // global, mouse over, mouse down, on, off
constexpr int kPairs = 8;

struct remap_table {
    t_jrgba from[kPairs];
    t_jrgba to[kPairs];
    t_atom_long count;
};

struct t_svgcolor {
    t_jbox box;
    symbol *filename;
    symbol *dataname;
    t_atom_long dataindex;
    t_atom_long state;
    char togglemode;
    char draggable;
    char freesize;
    char visible;
    char over;  // the mouse is over the box
    char down;  // a press on the box is held
    char dragged;  // the mouse moved since the press
    remap_table tables[kTables];
    t_atom_long bordersize;
    t_dictionary *kept;
    symbol *dragrole;
    char drawcontentarea;
    symbol *annotation_name;
    t_dictionary *held;  // the registered dictionary "dictionary" named
    t_atom_long pulsating;
    double opacity;
    double step;
    void *pulse;
};

qorclass *g_svgcolor_class = nullptr;

const char *const kTableNames[kTables] = {"remap_global", "remap_mouseover", "remap_mousedown", "remap_on",
                                          "remap_off"};

int table_of(symbol *s) {
    for (int i = 0; i < kTables; ++i)
        if (s == S(kTableNames[i])) return i;
    return -1;
}

bool same(const t_jrgba &a, const t_jrgba &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

void add_pair(t_svgcolor *x, int table, const t_jrgba &from, const t_jrgba &to) {
    remap_table &t = x->tables[table];
    for (t_atom_long i = 0; i < t.count; ++i)
        if (same(t.from[i], from)) {
            t.to[i] = to;
            jbox_redraw(&x->box);
            return;
        }
    if (t.count >= kPairs) return;
    t.from[t.count] = from;
    t.to[t.count] = to;
    ++t.count;
    jbox_redraw(&x->box);
}

t_jrgba rgba_of(const atom *av) {
    return t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
}

void svg_remap(t_svgcolor *x, symbol *s, long argc, atom *argv) {
    const int table = table_of(s);
    if (table < 0) return;
    if (argc < 8 || !argv) {
        object_error(&x->box.b_ob, "%s requires 8 arguments", s->name);
        return;
    }
    add_pair(x, table, rgba_of(argv), rgba_of(argv + 4));
}

void svg_clear(t_svgcolor *x, symbol *, long argc, atom *argv) {
    symbol *which = argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : S("");
    if (which == S("")) {
        for (remap_table &t : x->tables) t.count = 0;
    } else if (const int table = table_of(which); table >= 0) {
        x->tables[table].count = 0;
    }
    jbox_redraw(&x->box);
}

void svg_int(t_svgcolor *x, t_atom_long n) {
    x->state = n;
    jbox_redraw(&x->box);
}

// The four state colours as attributes: the first pair's replacement.
template <int Table>
t_qor_err remap_get(t_svgcolor *x, object *, long *ac, atom **av) {
    if (!ac || !av) return -1;
    if (*ac < 4 || !*av) {
        *av = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(sizeof(atom)) * 4));
        if (!*av) return -1;
    }
    *ac = 4;
    const t_jrgba c = x->tables[Table].count > 0 ? x->tables[Table].to[0] : t_jrgba{0, 0, 0, 0};
    atom_setfloat(*av, c.red);
    atom_setfloat(*av + 1, c.green);
    atom_setfloat(*av + 2, c.blue);
    atom_setfloat(*av + 3, c.alpha);
    return 0;
}

template <int Table>
t_qor_err remap_set(t_svgcolor *x, object *, long ac, atom *av) {
    if (ac != 4 || !av) return 0;
    remap_table &t = x->tables[Table];
    const t_jrgba from = t.count > 0 ? t.from[0] : t_jrgba{0, 0, 0, 0};
    add_pair(x, Table, from, rgba_of(av));
    return 0;
}

t_qor_err filename_set(t_svgcolor *x, object *, long ac, atom *av) {
    x->filename = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : S("");
    jbox_redraw(&x->box);
    return 0;
}

void *svgcolor_new(symbol *, long argc, atom *argv) {
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_svgcolor_class) return nullptr;
    auto *x = static_cast<t_svgcolor *>(object_alloc(g_svgcolor_class));
    if (!x) return nullptr;
    x->filename = x->dataname = S("");
    x->dataindex = x->state = x->bordersize = 0;
    x->togglemode = x->freesize = x->over = x->down = 0;
    x->draggable = x->visible = 1;
    x->dragged = x->drawcontentarea = 0;
    x->dragrole = S("object");
    x->annotation_name = S("");
    x->held = nullptr;
    x->pulsating = 0;
    x->opacity = 1.0;
    x->step = 0.05;
    x->pulse = nullptr;
    for (remap_table &t : x->tables) t.count = 0;
    return kept_box_start(&x->box, &x->kept, 0x43, argc, argv, d) ? x : nullptr;
}

void svgcolor_free(t_svgcolor *x) {
    if (x->pulse) object_free(x->pulse);
    x->pulse = nullptr;
    if (x->held) dictobj_release(x->held);
    x->held = nullptr;
    kept_box_free(&x->box, x->kept);
}

// The table of the state pairs that apply now, after the global ones.
const remap_table *state_table(t_svgcolor *x) {
    const remap_table *t = nullptr;
    t_atom_long n = 0;
    if (x->down) {
        t = &x->tables[2];
        n = t->count;
    }
    if ((n == 0 || !x->down) && x->over) {
        t = &x->tables[1];
        n = t->count;
    }
    if ((n == 0 || !x->over) && x->state) {
        t = &x->tables[3];
        n = t->count;
    }
    if (n == 0) t = &x->tables[4];
    return t;
}

// The image of a file name: along the search path (cached there), else in
// the program's "interfaces" folder, where its own icons are. A name found
// nowhere is not looked for again at every paint.
struct found_image {
    t_jsvg *svg;
    bool owned;  // read from the "interfaces" folder, not the cache's
};

std::unordered_map<symbol *, found_image> &found_images() {
    static auto *found = new std::unordered_map<symbol *, found_image>;
    return *found;
}

// The name is looked up again at the next paint.
void forget_image(symbol *name) {
    auto &found = found_images();
    if (auto it = found.find(name); it != found.end()) {
        if (it->second.owned && it->second.svg) jsvg_destroy(it->second.svg);
        found.erase(it);
    }
}

t_jsvg *image_of(symbol *name) {
    auto *found = &found_images();
    if (auto it = found->find(name); it != found->end()) return it->second.svg;
    t_jsvg *svg = nullptr;
    bool owned = false;
    jsvg_load_cached(name, &svg);
    if (!svg) {
        t_path interfaces = 0, path = 0;
        t_fourcc type = 0;
        char file[QOR_PATH_CHARS];
        std::snprintf(file, sizeof file, "%s", name->name);
        if (path_sysnameinpath("interfaces", &interfaces) == 0 && interfaces &&
            path_findfile(file, interfaces, &path, &type, nullptr, 0, 0, 1) == 0) {
            svg = jsvg_create_from_file(file, path);
            owned = svg != nullptr;
        }
    }
    (*found)[name] = found_image{svg, owned};
    return svg;
}

// "reload": the image is read from its file again.
void svg_reload(t_svgcolor *x) {
    if (!x->filename || !x->filename->name[0]) return;
    jsvg_uncache_drawable(x->filename);
    forget_image(x->filename);
    jbox_redraw(&x->box);
}

void svgcolor_paint(t_svgcolor *x, object *view) {
    if (!x->visible || !x->filename || !x->filename->name[0]) return;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return;
    t_jsvg *svg = image_of(x->filename);
    if (!svg) return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box, view, &r);
    const double inset = static_cast<double>(x->bordersize);
    t_rect target{inset, inset, r.width - 2 * inset, r.height - 2 * inset};
    if (!x->freesize) target.width = target.height = std::min(target.width, target.height);
    if (target.width <= 0 || target.height <= 0) return;
    t_jsvg_remap *remap = jsvg_remap_create(svg);
    t_jsvg *copy = nullptr;
    if (remap) {
        const remap_table &global = x->tables[0];
        for (t_atom_long i = 0; i < global.count; ++i) jsvg_remap_addcolor(remap, &global.from[i], &global.to[i]);
        if (const remap_table *t = state_table(x))
            for (t_atom_long i = 0; i < t->count; ++i) jsvg_remap_addcolor(remap, &t->from[i], &t->to[i]);
        jsvg_remap_perform(remap, &copy);
        jsvg_remap_destroy(remap);
    }
    jgraphics_draw_jsvg(g, copy ? copy : svg, target, 0, x->opacity);
    if (copy) jsvg_destroy(copy);
}

long svg_mouseenter(t_svgcolor *x, object *, t_pt, long) {
    x->over = 1;
    object_notify(x, S("mouseenter"), nullptr);
    jbox_redraw(&x->box);
    return 0;
}
long svg_mouseleave(t_svgcolor *x, object *, t_pt, long) {
    x->over = 0;
    object_notify(x, S("mouseleave"), nullptr);
    jbox_redraw(&x->box);
    return 0;
}
long svg_mousedown(t_svgcolor *x, object *, t_pt, long) {
    x->down = 1;
    x->dragged = 0;
    object_notify(x, S("mousedown"), nullptr);
    jbox_redraw(&x->box);
    return 0;
}
long svg_mouseup(t_svgcolor *x, object *, t_pt, long) {
    x->down = 0;
    if (x->togglemode) x->state = x->state ? 0 : 1;
    const bool dragged = x->dragged && x->draggable;
    x->dragged = 0;
    jbox_redraw(&x->box);
    if (!dragged) object_notify(x, S("mouseup"), nullptr);
    return 0;
}

// In toggle mode a click flips the state; a press that dragged the button
// out (with `draggable` on) is no click and sends no "mouseup".
long svg_mousedrag(t_svgcolor *x, object *, t_pt, long) {
    x->dragged = 1;
    return 0;
}

symbol *svg_getname(t_svgcolor *x) { return x->dataname; }

// The opacity runs between 0.5 and 1 while the button pulses, one cycle in
// 20 ticks of 50 ms.
void svg_pulse_tick(t_svgcolor *x) {
    x->opacity -= x->step;
    if (x->opacity <= 0.5 || x->opacity >= 1.0) x->step = -x->step;
    jbox_redraw(&x->box);
    if (x->pulsating && x->pulse) clock_fdelay(x->pulse, 50);
}

void svg_pulsate(t_svgcolor *x, t_atom_long n) {
    if (n == x->pulsating) return;
    x->pulsating = n;
    x->opacity = 1.0;
    x->step = 0.05;
    if (!x->pulse) x->pulse = clock_new(x, as_method(svg_pulse_tick));
    if (n)
        clock_fdelay(x->pulse, 50);
    else
        clock_unset(x->pulse);
    jbox_redraw(&x->box);
}

void svg_dictionary(t_svgcolor *x, symbol *name) {
    t_dictionary *d = name ? dictobj_findregistered_retain(name) : nullptr;
    if (!d) {
        object_error(&x->box.b_ob, "no dictionary named %s", name ? name->name : "");
        return;
    }
    if (x->held) dictobj_release(x->held);
    x->held = d;
    x->dataname = name;
    x->dragrole = S("patcherdictionary");
}

// A copy of a table: its pair count and colours (room for 8 of each).
void svg_getremap(t_svgcolor *x, long table, long *count, t_jrgba *from, t_jrgba *to) {
    if (count) *count = 0;
    if (table < 0 || table >= kTables || !count) return;
    const remap_table &t = x->tables[table];
    *count = static_cast<long>(t.count);
    for (t_atom_long i = 0; i < t.count; ++i) {
        if (from) from[i] = t.from[i];
        if (to) to[i] = t.to[i];
    }
}

void svgcolor_jsave(t_svgcolor *x, t_dictionary *d) { kept_entries_append(x->kept, d); }

t_qor_err svgcolor_notify(t_svgcolor *x, symbol *s, symbol *msg, void *sender, void *data) {
    return jbox_notify(&x->box, s, msg, sender, data);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void add_attributes(qorclass *c) {
    struct row {
        const char *name;
        const char *type;
        size_t offset;
        bool save;
    };
    const row rows[] = {
        {"dataname", "symbol", offsetof(t_svgcolor, dataname), true},
        {"dataindex", "long", offsetof(t_svgcolor, dataindex), true},
        {"togglemode", "char", offsetof(t_svgcolor, togglemode), true},
        {"draggable", "char", offsetof(t_svgcolor, draggable), true},
        {"freesize", "char", offsetof(t_svgcolor, freesize), false},
        {"visible", "char", offsetof(t_svgcolor, visible), false},
        {"bordersize", "long", offsetof(t_svgcolor, bordersize), false},
        {"dragrole", "symbol", offsetof(t_svgcolor, dragrole), true},
        {"drawcontentarea", "char", offsetof(t_svgcolor, drawcontentarea), true},
        {"annotation_name", "symbol", offsetof(t_svgcolor, annotation_name), true},
    };
    for (const row &r : rows) {
        class_addattr(c, attr_offset_new(r.name, S(r.type), 0, nullptr, nullptr, static_cast<long>(r.offset)));
        if (r.save) class_attr_addattr_parse(c, r.name, "save", S("long"), 0, "1");
    }
    class_attr_addattr_parse(c, "draggable", "style", S("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "draggable", "label", S("symbol"), 0, "Draggable");
    class_addattr(c, attr_offset_new("filename", S("symbol"), 0, nullptr, as_method(filename_set),
                                     offsetof(t_svgcolor, filename)));
    class_attr_addattr_parse(c, "filename", "save", S("long"), 0, "1");
    class_attr_addattr_parse(c, "filename", "paint", S("long"), 0, "1");
    struct colour {
        const char *name;
        method get, set;
    };
    const colour colours[] = {
        {"off_remap", as_method(remap_get<4>), as_method(remap_set<4>)},
        {"mouseover_remap", as_method(remap_get<1>), as_method(remap_set<1>)},
        {"mousedown_remap", as_method(remap_get<2>), as_method(remap_set<2>)},
        {"on_remap", as_method(remap_get<3>), as_method(remap_set<3>)},
    };
    for (const colour &k : colours) {
        class_addattr(c, attribute_new(k.name, S("float64"), 0, k.get, k.set));
        class_attr_addattr_parse(c, k.name, "style", S("symbol"), 0, "rgba");
        class_attr_addattr_parse(c, k.name, "paint", S("long"), 0, "1");
    }
}
#pragma GCC diagnostic pop

}  // namespace

long svgcolor_paircount(object *svg, long table) {
    if (!svg || table < 0 || table >= kTables || object_classname(svg) != S("svgcolor")) return 0;
    return static_cast<long>(reinterpret_cast<t_svgcolor *>(svg)->tables[table].count);
}

bool svgcolor_pair(object *svg, long table, long index, t_jrgba *from, t_jrgba *to) {
    if (index < 0 || index >= svgcolor_paircount(svg, table)) return false;
    const remap_table &t = reinterpret_cast<t_svgcolor *>(svg)->tables[table];
    if (from) *from = t.from[index];
    if (to) *to = t.to[index];
    return true;
}

}  // namespace qor::editor

using namespace qor::editor;

void svgcolor_initclass(void) {
    if (g_svgcolor_class) return;
    qorclass *c = class_new("svgcolor", as_method(svgcolor_new), as_method(svgcolor_free), sizeof(t_svgcolor),
                            nullptr, ARG_ATOMS, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(svgcolor_paint), "paint", ARG_DIRECT, 0);
    for (const char *name : kTableNames) class_addmethod(c, as_method(svg_remap), name, ARG_ATOMS, 0);
    class_addmethod(c, as_method(svg_clear), "clear", ARG_ATOMS, 0);
    class_addmethod(c, as_method(svg_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(svg_getname), "getname", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_mouseenter), "mouseenter", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_mouseleave), "mouseleave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_mousedown), "mousedown", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_mouseup), "mouseup", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_mousedrag), "mousedrag", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_pulsate), "pulsate", ARG_LONG, 0);
    class_addmethod(c, as_method(svg_dictionary), "dictionary", ARG_SYM, 0);
    class_addmethod(c, as_method(svg_getremap), "getremap", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svg_reload), "reload", 0);
    class_addmethod(c, as_method(svgcolor_jsave), "jsave", ARG_DIRECT, 0);
    class_addmethod(c, as_method(svgcolor_notify), "notify", ARG_DIRECT, 0);
    add_attributes(c);
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 200. 200.");
    class_register(S("box"), c);
    g_svgcolor_class = c;
}
