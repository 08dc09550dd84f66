// The application's receiver: the one object bound to the symbol "qor", to
// which menus, preference files, patchers and the rest of the system send
// the application's own messages. Its attributes are the application's
// settings; other modules add their messages and attributes (the preferences
// among them) to its class through class-registration hooks filed under
// "qor", which run before the class is registered. Beside it lives the
// placeholder that answers for the matrix layer until that layer is loaded.
#include "app/qor_receiver.h"
#include "app/remote/remote.h"

#include <cstddef>
#include <initializer_list>

#include "app/receiver/receiver.h"
#include "app/widgets/dialogs_internal.h"
#include "files/paths/standard_folders.h"
#include "formats/dictionary.h"
#include "objects/legacy_fonts.h"
#include "patcher/boxes/box_palette.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_styles.h"

namespace {

using qor::app::doc_mark;
using qor::app::receiver_addmethod;
using qor::kernel::as_method;
using qor::kernel::is_object;

qorclass *g_qor_class = nullptr;
t_qor *g_qor = nullptr;

void *qor_new() {
    auto *x = g_qor_class ? static_cast<t_qor *>(object_alloc(g_qor_class)) : nullptr;
    if (!x) return nullptr;
    x->eventinterval = 2;
    x->mixerlatency = 30.0;
    x->mixerramptime = 10.0;
    x->locked = 1;
    x->openqorzip = 1;
    x->scrollbarmode = 2;
    x->isruntime = 1;
    x->qorurlproxy = gensym("");
    x->buildstatus = gensym("production");
    return x;
}

// Path caching is always on: "enablepathcache" is kept for old files.
void qor_enablepathcache(t_qor *, symbol *, long, atom *) {}
void qor_getenablepathcache(t_qor *, symbol *name) { qor::app::receiver_reply_long(name, 1); }

void qor_formats(t_qor *) { fileformat_printlist(); }

void qor_objectfile(t_qor *, symbol *classname, symbol *filename, symbol *helpname, symbol *helptab) {
    nametab_add(classname, filename, helpname, helptab);
}
void qor_oblist(t_qor *x, symbol *category, symbol *classname, symbol *) {
    finder_symaddclass(&x->ob, category, classname);
}
void qor_findertest(t_qor *) { finder_test(); }
void qor_dumpkinds(t_qor *) { filekind_dump(); }

// Kernel messages: dictionary counts, the event context's serial and in-use
// flag, and the debug flag that turns on extra diagnostic posts.
void qor_dictinstances(t_qor *) { dictionary_postinstances(); }
void qor_setcontext(t_qor *x, long n) { utils_setcontext(x, n); }
void qor_usecontext(t_qor *, long flag) { utils_usecontext(flag != 0 ? 1 : 0); }
void qor_takedump(t_qor *) { sched_takedump(); }
void qor_printqueue(t_qor *) { sched_printqueue(); }
void qor_printthreads(t_qor *) { sched_printthreads(); }
long qor_within_freeobject(t_qor *) { return within_freeobject(); }

// Old start-up scripts name the legacy fonts' numbers.
void qor_fontinfo(t_qor *, long number, symbol *name) {
    if (name) fontinfo_add(nullptr, number, name->name);
}

// The receiver as a target of the console's command line offers a shortcut
// of its own, which the user cannot delete.
void qor_getshortcutinfo(t_qor *, symbol *, symbol **name, symbol **icon, const char **description,
                         char *permanent) {
    if (name) *name = gensym("qor");
    if (icon) *icon = gensym("");
    if (description) *description = "Qor Object";
    if (permanent) *permanent = 1;
}

// Messages of older versions, accepted without effect.
void qor_accepted_atoms(t_qor *, symbol *, long, atom *) {}
void qor_accepted_sym(t_qor *, symbol *) {}
void qor_accepted_long(t_qor *, long) {}
// Collectives are built from a patcher (its "dependency build"), not here.
long qor_buildcollective(t_qor *, symbol *, symbol *) {
    object_error(nullptr, "buildcollective: collectives cannot be built from the application");
    return -1;
}

void qor_debug(t_qor *, long on) {
    qor::kernel::kernel_debug_set(on != 0);
    post(on != 0 ? "turning on debugging" : "turning off debugging");
}

// --- Attributes ------------------------------------------------------------------

// The window attributes store the object given as the single atom.
object *window_atom(long ac, atom *av) {
    return ac > 0 && av && atom_gettype(av) == ATOM_OBJ ? atom_getobj(av) : nullptr;
}
t_qor_err qor_activewindow_set(t_qor *x, object *, long ac, atom *av) {
    x->activewindow = window_atom(ac, av);
    return 0;
}
t_qor_err qor_activenonfloatingwindow_set(t_qor *x, object *, long ac, atom *av) {
    x->activenonfloatingwindow = window_atom(ac, av);
    return 0;
}

struct attribute_row {
    const char *name;
    const char *type;
    std::size_t offset;
    bool code_only;       // a message cannot set it
    const char *deflt;    // the declared default, or null
};

// In the order the class declares them.
const attribute_row kAttributes[] = {
    {"activewindow", "object", offsetof(t_qor, activewindow), true, nullptr},
    {"activenonfloatingwindow", "object", offsetof(t_qor, activenonfloatingwindow), true, nullptr},
    {"fontpanelfontname", "symbol", offsetof(t_qor, fontpanelfontname), true, "Arial"},
    {"fontpanelfontsize", "float64", offsetof(t_qor, fontpanelfontsize), true, "12"},
    {"fontpanelfontface", "char", offsetof(t_qor, fontpanelfontface), true, "0"},
    {"fontpanelfontcolor", "float64", offsetof(t_qor, fontpanelfontcolor), true, "0. 0. 0. 1."},
    {"quitting", "char", offsetof(t_qor, quitting), true, "0"},
    {"eventinterval", "long", offsetof(t_qor, eventinterval), false, nullptr},
    {"mixerlatency", "float64", offsetof(t_qor, mixerlatency), false, nullptr},
    {"mixerramptime", "float64", offsetof(t_qor, mixerramptime), false, nullptr},
    {"mixerparallel", "char", offsetof(t_qor, mixerparallel), false, nullptr},
    {"mixerasyncmode", "char", offsetof(t_qor, mixerasyncmode), false, nullptr},
    {"mixergbitmode", "char", offsetof(t_qor, mixergbitmode), false, nullptr},
    {"openqorzip", "char", offsetof(t_qor, openqorzip), false, nullptr},
    {"scrollbarmode", "char", offsetof(t_qor, scrollbarmode), false, nullptr},
    {"arrowkeysscrollpatcher", "char", offsetof(t_qor, arrowkeysscrollpatcher), false, nullptr},
    {"nativefontpanel", "char", offsetof(t_qor, nativefontpanel), false, nullptr},
    {"qorurlproxy", "symbol", offsetof(t_qor, qorurlproxy), false, nullptr},
    {"isruntime", "char", offsetof(t_qor, isruntime), false, nullptr},
    {"islib", "char", offsetof(t_qor, islib), false, nullptr},
    {"quickrecord_state", "char", offsetof(t_qor, quickrecord_state), false, nullptr},
    {"locked", "long", offsetof(t_qor, locked), false, nullptr},
    {"disablevirtualmidisources", "char", offsetof(t_qor, disablevirtualmidisources), false, nullptr},
    {"disablevirtualmididestinations", "char", offsetof(t_qor, disablevirtualmididestinations), false, nullptr},
};

void add_attributes(qorclass *c) {
    const symbol *const color = gensym("fontpanelfontcolor");
    for (const attribute_row &row : kAttributes) {
        symbol *name = gensym(row.name);
        const long flags = row.code_only ? ATTR_SET_OPAQUE_USER : 0;
        const auto offset = static_cast<long>(row.offset);
        method setter = nullptr;
        if (row.offset == offsetof(t_qor, activewindow)) setter = as_method(qor_activewindow_set);
        if (row.offset == offsetof(t_qor, activenonfloatingwindow)) setter = as_method(qor_activenonfloatingwindow_set);
        object *attr = name == color
                           ? attr_offset_array_new(row.name, gensym(row.type), 4, flags, nullptr, nullptr, 0, offset)
                           : attr_offset_new(row.name, gensym(row.type), flags, nullptr, setter, offset);
        if (!attr || class_addattr(c, attr) != 0) continue;
        class_attr_addattr_parse(c, row.name, "invisible", gensym("long"), 0, "1");
        if (row.deflt) class_attr_addattr_parse(c, row.name, "default", gensym("atom"), 0, row.deflt);
        if (name == color) class_attr_addattr_parse(c, row.name, "paint", gensym("long"), 0, "1");
    }
    for (const char *midi : {"disablevirtualmidisources", "disablevirtualmididestinations"})
        class_attr_addattr_parse(c, midi, "documented", gensym("long"), 0, "1");
}

// --- The matrix layer's placeholder --------------------------------------------------------

struct t_brzdummy {
    object ob;
    t_atom_long initialized;  // the matrix layer has been reached: only forward
};

qorclass *g_brzdummy_class = nullptr;

object *matrix_layer() {
    void *bound = gensym("brizel")->binding;
    return bound && is_object(bound) ? static_cast<object *>(bound) : nullptr;
}

// The object bound to "brizel" when there is one, else a new placeholder.
void *brzdummy_new() {
    if (object *bound = matrix_layer()) return bound;
    return g_brzdummy_class ? object_alloc(g_brzdummy_class) : nullptr;
}

// Whatever reaches the placeholder loads the matrix layer (which binds
// "brizel" to its own object) and goes on to that object.
void brzdummy_anything(t_brzdummy *x, symbol *s, long argc, atom *argv) {
    if (x->initialized) {
        object *layer = matrix_layer();
        if (layer && layer != &x->ob) typedmess(layer, s, argc, argv);
        return;
    }
    t_fourcc types[16];
    short count = 0;
    typelist_make(types, 0x02, &count);
    char filename[QOR_PATH_CHARS] = "brz.matrix";
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(filename, &path, &type, types, count) != 0) return;
    auto *instance = static_cast<object *>(newinstance(gensym("brz.matrix"), 0, nullptr));
    if (!instance) {
        object_error(nullptr, "brzdummy: could not initialize Brizel");
        return;
    }
    object *layer = matrix_layer();
    if (!layer || layer == &x->ob) {
        object_error(nullptr, "brzdummy: could not initialize Brizel");
    } else {
        typedmess(layer, s, argc, argv);
        x->initialized = 1;
    }
    freeobject(instance);
}

void brzdummy_initclass() {
    if (g_brzdummy_class) return;
    qorclass *c = class_new("brzdummy", as_method(brzdummy_new), nullptr, sizeof(t_brzdummy), nullptr, ARG_DIRECT, 0);
    if (!c) return;
    class_addmethod(c, as_method(brzdummy_anything), "anything", ARG_ATOMS, 0);
    class_register(gensym("nobox"), c);
    g_brzdummy_class = c;
}

}  // namespace

namespace qor::app {

void receiver_mark(qorclass *c, const char *selector, doc_mark mark) {
    object *mo = class_getmethod_object(c, gensym(selector));
    if (!mo) return;
    static symbol *const undocumented = gensym("undocumented");
    if (mark == doc_mark::unmarked) {
        object_deleteattr(mo, undocumented);
        return;
    }
    const t_atom_long value = mark == doc_mark::undocumented ? 1 : 0;
    if (object_attr_get(mo, undocumented))
        object_attr_setlong(mo, undocumented, value);
    else
        object_addattr(mo, attribute_new_long("undocumented", gensym("long"), 0, value));
}

object *receiver_bound_object(symbol *name) {
    void *bound = name ? name->binding : nullptr;
    return bound && is_object(bound) ? static_cast<object *>(bound) : nullptr;
}

symbol *receiver_first_sym(long argc, atom *argv) {
    return argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : nullptr;
}

void receiver_reply_selector(symbol *name, symbol *value) {
    if (object *to = receiver_bound_object(name); to && value) typedmess(to, value, 0, nullptr);
}

object *receiver_patcher_from_attributes(const char *text) {
    t_dictionary *d = dictionary_new();
    long ac = 0;
    atom *av = nullptr;
    atom_setparse(&ac, &av, text);
    attr_args_dictionary(d, static_cast<short>(ac), av);
    if (av) sysmem_freeptr(av);
    atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    return patcher;
}

void receiver_reply_long(symbol *name, t_atom_long value) {
    object *to = receiver_bound_object(name);
    if (!to) return;
    atom a;
    atom_setlong(&a, value);
    typedmess(to, gensym("int"), 1, &a);
}

void receiver_reply_float(symbol *name, double value) {
    object *to = receiver_bound_object(name);
    if (!to) return;
    atom a;
    atom_setfloat(&a, value);
    typedmess(to, gensym("float"), 1, &a);
}

}  // namespace qor::app

namespace {

void qor_fontmap(t_qor *, symbol *name, symbol *mapped) { fontmap_add(name, mapped); }
void qor_genericfontmap(t_qor *, symbol *name, symbol *mapped) { fontmap_addgeneric(name, mapped); }
void qor_savefontmap(t_qor *, symbol *name, symbol *mapped) { fontmap_addsave(name, mapped); }
void qor_genericsavefontmap(t_qor *, symbol *name, symbol *mapped) { fontmap_addsavegeneric(name, mapped); }
void qor_boxcolor(t_qor *, symbol *, long argc, atom *argv) { qor::patcher::boxcolor_message(argc, argv); }
void qor_getboxcolor(t_qor *, symbol *, long argc, atom *argv) { qor::patcher::getboxcolor_message(argc, argv); }
void qor_resetdefaultstyle(t_qor *) { style_resetdefault(); }
// True when the name is one of the global style's colours.
bool default_colour_name(symbol *name) {
    for (long i = 0; i < style_defaultcolor_count(); ++i) {
        symbol *row = nullptr;
        if (style_defaultcolor_row(i, &row, nullptr, nullptr) && row == name) return true;
    }
    return false;
}

// The global style supplies every object that sets nothing itself: a
// message without a value, or a colour given other than in numbers, would
// leave them all without one, so it is refused.
void qor_setdefaultstylecolor(t_qor *, symbol *, long argc, atom *argv) {
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYM) {
        object_error(nullptr, "setdefaultstylecolor: needs an attribute name and its value");
        return;
    }
    symbol *name = atom_getsym(argv);
    if (argc < 2) {
        object_error(nullptr, "setdefaultstylecolor %s: no value", name->name);
        return;
    }
    if (default_colour_name(name)) {
        for (long i = 1; i < argc; ++i)
            if (atom_gettype(argv + i) != ATOM_LONG && atom_gettype(argv + i) != ATOM_FLOAT) {
                object_error(nullptr, "setdefaultstylecolor %s: a colour is numbers", name->name);
                return;
            }
    }
    style_setdefaultvalue(name, argc - 1, argv + 1);
}
void qor_importfontscale(t_qor *, double scale) { qor::objects::fontinfo_setimportscale(scale); }
void qor_shortcut(t_qor *, symbol *, long argc, atom *argv) {
    if (argc >= 2) shortcut_addentry(argv, argc - 1, argv + 1);
}

}  // namespace

extern "C" {

void qor_initclass(void) {
    if (g_qor_class) return;
    qorclass *c = class_new("qor", as_method(qor_new), nullptr, sizeof(t_qor), nullptr, ARG_DIRECT, 0);
    if (!c) return;
    g_qor_class = c;
    // Every method added until the sticky mark is cleared starts undocumented.
    static symbol *const sticky = gensym("sticky_method"), *const undocumented = gensym("undocumented");
    class_sticky(c, sticky, undocumented, attribute_new_parse("undocumented", gensym("long"), 0, "1"));
    const doc_mark doc = doc_mark::documented, undoc = doc_mark::undocumented, none = doc_mark::unmarked;
    // The command families, in their order.
    qor::app::scheduler_commands_add(c);
    receiver_addmethod(c, undoc, as_method(qor_usecontext), "usecontext", ARG_LONG);
    receiver_addmethod(c, doc, as_method(qor_objectfile), "objectfile", ARG_SYM, ARG_SYM, ARG_DEFSYM, ARG_DEFSYM);
    receiver_addmethod(c, doc, as_method(fileformat_message), "fileformat", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_enablepathcache), "enablepathcache", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(qor_getenablepathcache), "getenablepathcache", ARG_SYM);
    class_sticky_clear(c, sticky, undocumented);
    // Diagnostics.
    receiver_addmethod(c, doc, as_method(qor_debug), "debug", ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_formats), "formats");
    // The trace of the remote-object traffic.
    receiver_addmethod(c, none, as_method(+[](t_qor *, long on) { qorremote_setdebug(on); }), "debugipc", ARG_LONG);
    // Kernel state, the class finder and the class help categories.
    receiver_addmethod(c, none, as_method(qor_setcontext), "setcontext", ARG_LONG);
    receiver_addmethod(c, none, as_method(qor_oblist), "oblist", ARG_SYM, ARG_SYM, ARG_DEFSYM);
    receiver_addmethod(c, none, as_method(qor_findertest), "findertest");
    receiver_addmethod(c, none, as_method(qor_takedump), "takedump");
    receiver_addmethod(c, none, as_method(qor_printthreads), "printthreads");
    receiver_addmethod(c, none, as_method(qor_printqueue), "printqueue");
    receiver_addmethod(c, none, as_method(qor_within_freeobject), "within_freeobject", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(nametab_defineclassnamehelpcategory), "classnamehelpcategory", ARG_SYM,
                       ARG_SYM);
    receiver_addmethod(c, none, as_method(nametab_definetexthelpcategory), "texthelpcategory", ARG_SYM, ARG_SYM);
    receiver_addmethod(c, none, as_method(nametab_definetaghelpcategory), "taghelpcategory", ARG_SYM, ARG_SYM);
    receiver_addmethod(c, none, as_method(nametab_definegeneralhelpcategory), "generalhelpcategory", ARG_SYM,
                       ARG_SYM);
    receiver_addmethod(c, none, as_method(nametab_definehelpnameforcategory), "categoryhelp", ARG_SYM, ARG_SYM,
                       ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_dictinstances), "dict:instances");
    // The search path, file formats and kinds.
    receiver_addmethod(c, none, as_method(filewatcher_dump), "filewatcher_dump", ARG_ATOMS);
    receiver_addmethod(c, doc, as_method(path_dumppathcache), "dumppathcache", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(path_test), "pathtest", ARG_DEFSYM, ARG_DEFLONG);
    receiver_addmethod(c, doc, as_method(path_sendapppath), "sendapppath", ARG_SYM);
    receiver_addmethod(c, none, as_method(path_setsearchpath), "setsearchpath", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(path_setsearchpath), "setsearchpath_nonrecursive", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(path_sethelppath), "sethelppath", ARG_DEFSYM);
    receiver_addmethod(c, none, as_method(path_setactionpath), "setactionpath", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(fileformat_definesniffer), "definesniffer", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(filekind_define), "definekind", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_dumpkinds), "dumpkinds");
    // The font-name map and the shortcuts of the start-up scripts.
    receiver_addmethod(c, none, as_method(qor_fontmap), "fontmap", ARG_SYM, ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_genericfontmap), "genericfontmap", ARG_SYM, ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_savefontmap), "savefontmap", ARG_SYM, ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_genericsavefontmap), "genericsavefontmap", ARG_SYM, ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_shortcut), "shortcut", ARG_ATOMS);
    // The legacy font table, the console's shortcut and the object box's old border setting.
    receiver_addmethod(c, none, as_method(qor_fontinfo), "fontinfo", ARG_LONG, ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_accepted_sym), "fontinfomake", ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_accepted_sym), "fontinfomakecode", ARG_SYM);
    receiver_addmethod(c, none, as_method(qor_getshortcutinfo), "getshortcutinfo", ARG_DIRECT);
    receiver_addmethod(c, none, as_method(qor_accepted_atoms), "newobj_border", ARG_ATOMS);
    // Building collectives from the application is left to the collective's own window.
    receiver_addmethod(c, doc, as_method(qor_buildcollective), "buildcollective", ARG_SYM, ARG_DEFSYM);
    receiver_addmethod(c, none, as_method(qor_accepted_long), "lowprioritycollectives", ARG_LONG);
    qor::app::device_commands_add(c);
    qor::app::menu_commands_add(c);
    // Documents opened under a name, the dialogs' switches.
    qor::app::document_commands_add(c);
    qor::app::key_commands_add(c);
    qor::app::recent_commands_add(c);
    qor::app::enumeration_commands_add(c);
    qor::app::dialog_commands_add(c);
    qor::app::documentation_commands_add(c);
    qor::app::appearance_commands_add(c);
    qor::app::environment_commands_add(c);
    qor::app::diagnostics_commands_add(c);
    // The legacy box palette and the font size of imported patchers.
    receiver_addmethod(c, none, as_method(qor_boxcolor), "boxcolor", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_getboxcolor), "getboxcolor", ARG_ATOMS);
    receiver_addmethod(c, none, as_method(qor_importfontscale), "importfontscale", ARG_FLOAT);
    // The global style's defaults.
    receiver_addmethod(c, none, as_method(qor_resetdefaultstyle), "resetdefaultstyle");
    receiver_addmethod(c, none, as_method(qor_setdefaultstylecolor), "setdefaultstylecolor", ARG_ATOMS);
    add_attributes(c);
    run_class_registration(c);
    class_register(gensym("nobox"), c);
    brzdummy_initclass();
}

void m_obj_init(void) {
    if (g_qor) return;
    qor_initclass();
    g_qor = static_cast<t_qor *>(qor_new());
    if (!g_qor) {
        object_error(nullptr, "the application receiver could not be made");
        return;
    }
    gensym("qor")->binding = g_qor;
    object_register(gensym("nobox"), symbol_unique(), g_qor);
    gensym("g_qor_newest")->binding = qor::kernel::newest_object_address();
    // The matrix layer's placeholder, unless the layer itself is there.
    object *matrix = matrix_layer();
    if (!matrix) matrix = static_cast<object *>(brzdummy_new());
    gensym("brizel")->binding = matrix;
    gensym("brz")->binding = matrix;
}

object *qor_receiver(void) { return reinterpret_cast<object *>(g_qor); }

}  // extern "C"
