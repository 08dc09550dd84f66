// The box "mappings": switches mapping mode of its top-level patcher for
// MIDI or keys, opens the Mappings window, and reads and writes mappings
// files by message or through its "file" attribute.
#include "editor/parameters/mapping/parameter_map.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::parameters::mapping {

namespace {

using qor::kernel::as_method;

// Gives a patcher a box that reaches the mapping engine of its top-level patcher. Each message
// first finds that engine through getmap and then switches the mapping mode, shows the shared
// window, or loads and saves a file. Reading, writing and "open" are deferred, so a handler
// returns before the work is done. The box itself holds just the cached patcher and the file name;
// the mappings and the window belong to the engine.
struct t_parameter_mapobj {
    object ob;
    object *toppatcher;
    symbol *file;
};

qorclass *g_box_class = nullptr;

symbol *bs(const char *s) { return gensym(s); }

t_parameter_map *getmap(t_parameter_mapobj *x) {
    // The patcher comes from the box's own "#P" entry or, failing that, from its box. It is cached
    // only once found, so a call that comes too early gets null and a later one tries again.
    if (!x->toppatcher) {
        object *patcher = nullptr, *box = nullptr;
        object_obex_lookup(x, bs("#P"), &patcher);
        if (!patcher && object_obex_lookup(x, bs("#B"), &box) == 0 && box)
            patcher = jbox_get_patcher(reinterpret_cast<t_jbox *>(box));
        if (patcher) {
            object *top = jpatcher_get_toppatcher(patcher);
            x->toppatcher = top ? top : patcher;
        }
    }
    return x->toppatcher ? engine_of(x->toppatcher, true) : nullptr;
}

void *box_new(symbol *, long ac, atom *av) {
    auto *x = static_cast<t_parameter_mapobj *>(object_alloc(g_box_class));
    if (!x) return nullptr;
    // Set before the arguments are processed, since a file argument runs box_setfile and replaces
    // it; without one the field must still hold a symbol.
    x->file = bs("");
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

void box_mode(t_parameter_mapobj *x, symbol *s, long ac, atom *av) {
    // Accepts a number only. The message name itself, "midi" or "key", is passed on as the source
    // type.
    if (ac < 1 || !av || atom_gettype(av) == ATOM_SYM) return;
    if (t_parameter_map *m = getmap(x)) parameter_map_enablemapping(m, s, static_cast<long>(atom_getlong(av)));
}

void box_dblclick(t_parameter_mapobj *x) {
    t_parameter_map *m = getmap(x);
    if (!m) return;
    object *window = nullptr;
    // The window is kept with the engine, not the box, so several boxes under one top-level
    // patcher open the same window.
    if (object_obex_lookup(m, bs("##mappingswindow##"), &window) != 0 || !window) {
        window = parameter_map_showwindow(m);
        if (!window) return;
        object_obex_store(m, bs("##mappingswindow##"), window);
    }
    auto *view = static_cast<object *>(object_method(window, bs("getpatcherview")));
    if (!view) {
        // A window can exist without a view. The view is made first, then filled, then asked for
        // again, because the earlier answer was null.
        object_method(window, bs("makepatcherview"));
        parameter_map_updatewindow(m, window);
        view = static_cast<object *>(object_method(window, bs("getpatcherview")));
        if (!view) return;
    }
    object_method(view, bs("vis"));
}

void box_open_deferred(t_parameter_mapobj *x, symbol *, short, atom *) { box_dblclick(x); }
void box_open(t_parameter_mapobj *x) { defer(x, as_method(box_open_deferred), nullptr, 0, nullptr); }

symbol *file_argument(short ac, atom *av) {
    // No name gives the empty symbol, for which the load and save functions open their dialog.
    return ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : bs("");
}

void box_read_deferred(t_parameter_mapobj *x, symbol *, short ac, atom *av) {
    if (t_parameter_map *m = getmap(x)) doloadmappings(m, file_argument(ac, av));
}
// The file named by the attribute is read as part of the patcher, not as an
// edit: nothing to undo.
void box_file_deferred(t_parameter_mapobj *x, symbol *, short ac, atom *av) {
    if (t_parameter_map *m = getmap(x)) doloadmappings(m, file_argument(ac, av), false);
}
void box_write_deferred(t_parameter_mapobj *x, symbol *, short ac, atom *av) {
    if (t_parameter_map *m = getmap(x)) dosavemappings(m, file_argument(ac, av));
}
void box_read(t_parameter_mapobj *x, symbol *s, long ac, atom *av) {
    defer(x, as_method(box_read_deferred), s, static_cast<short>(ac), av);
}
void box_write(t_parameter_mapobj *x, symbol *s, long ac, atom *av) {
    defer(x, as_method(box_write_deferred), s, static_cast<short>(ac), av);
}

// The attribute keeps the name it is set to, so that a saved patcher
// remembers its mappings file, and that file is read (on the main thread,
// once the box is in its patcher).
t_qor_err box_setfile(t_parameter_mapobj *x, object *, long ac, atom *av) {
    symbol *name = ac > 0 && av && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : bs("");
    x->file = name;
    // An empty name only clears the attribute. Passing it on would make the load open a dialog.
    if (name->name[0]) {
        atom a;
        atom_setsym(&a, name);
        defer_low(x, as_method(box_file_deferred), bs("read"), 1, &a);
    }
    return 0;
}

}  // namespace

void mappings_box_init() {
    // A second call must not register the class again.
    if (g_box_class) return;
    qorclass *c = class_new("mappings", as_method(box_new), nullptr, sizeof(t_parameter_mapobj), nullptr, ARG_ATOMS, 0);
    class_addmethod(c, as_method(box_mode), "midi", ARG_ATOMS, 0);
    class_addmethod(c, as_method(box_mode), "key", ARG_ATOMS, 0);
    class_addmethod(c, as_method(box_open), "open", 0);
    class_addmethod(c, as_method(box_dblclick), "dblclick", ARG_DIRECT, 0);
    class_addmethod(c, as_method(box_read), "read", ARG_ATOMS, 0);
    class_addmethod(c, as_method(box_write), "write", ARG_ATOMS, 0);
    class_addattr(c, attr_offset_new("file", bs("symbol"), 0, nullptr, as_method(box_setfile),
                                     static_cast<long>(offsetof(t_parameter_mapobj, file))));
    class_attr_addattr_parse(c, "file", "style", bs("symbol"), 0, "file");
    class_attr_addattr_format(c, "file", "label", bs("symbol"), 0, "s", gensym_tr("Mappings File"));
    class_attr_addattr_parse(c, "file", "default", bs("symbol"), 0, "\"\"");
    class_attr_addattr_parse(c, "file", "save", bs("long"), 0, "1");
    class_register(bs("box"), c);
    g_box_class = c;
}

}  // namespace qor::parameters::mapping
