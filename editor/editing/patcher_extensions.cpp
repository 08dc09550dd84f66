// The editor's messages of the patcher class: legacy "window" and
// "selectbox" messages (kept for the first view when the patcher has none),
// progress shown in the views, naming the newest box, and box prototypes.
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editing/prototype_names.h"
#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_binarydata.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_menus.h"
#include "qor/qor_parameters.h"
#include "qor/qor_patcherdocument.h"
#include "qor/qor_patcherobjects.h"
#include "qor/qor_window_list.h"

extern "C" {
long jpatcher_writeprototype(object *p, t_jbox *box, t_jsurface *image, const char *name, t_path path);
object *jpatcher_windowalreadyopen(const char *filename, t_path path);
void jpatcher_bgcolor_override(object *patcher, t_jrgba *color);
}

namespace qor::editing::extensions {

namespace {

symbol *sym(const char *s) { return gensym(s); }

// Messages waiting for the patcher's first view: the listener hears the view
// linked and replays them on the patcher, in order, once the event is over.
struct pending_message {
    symbol *selector;
    std::vector<atom> atoms;  // symbols and numbers only
};

struct t_pendingviews {
    object ob;
    object *patcher;
    void *qelem;
    std::vector<pending_message> *messages;
    void *select_qelem;  // "select": brings the window to the front later
};

qorclass *g_pending_class = nullptr;

void pending_replay(t_pendingviews *x) {
    if (!x->messages || !x->patcher || !jpatcher_get_firstview(x->patcher)) return;
    std::vector<pending_message> messages;
    messages.swap(*x->messages);
    for (pending_message &m : messages)
        object_method_typed(x->patcher, m.selector, static_cast<long>(m.atoms.size()), m.atoms.data(), nullptr);
}

void pending_notify(t_pendingviews *x, symbol *, symbol *msg, object *sender, void *) {
    if (sender == x->patcher && msg == sym("linkview") && x->qelem) qelem_set(x->qelem);
    if (sender == x->patcher && msg == sym("free")) x->patcher = nullptr;
}

void pending_select(t_pendingviews *x) {
    if (x->patcher) object_method(x->patcher, sym("front"));
}

void pending_free(t_pendingviews *x) {
    if (x->qelem) qelem_free(x->qelem);
    if (x->select_qelem) qelem_free(x->select_qelem);
    delete x->messages;
    x->messages = nullptr;
}

qorclass *pending_class() {
    if (!g_pending_class) {
        using qor::kernel::as_method;
        qorclass *c = class_new("jpatcher_pendingviews", nullptr, as_method(pending_free), sizeof(t_pendingviews),
                                nullptr, 0);
        class_addmethod(c, as_method(pending_notify), "notify", ARG_DIRECT, 0);
        class_register(sym("nobox"), c);
        g_pending_class = c;
    }
    return g_pending_class;
}

// The patcher's record of what waits for later, made on first use and freed
// with the patcher.
t_pendingviews *pending_of(object *p) {
    object *o = nullptr;
    if (object_obex_lookup(p, sym("##pendingviews##"), &o) == 0 && o) return reinterpret_cast<t_pendingviews *>(o);
    auto *x = static_cast<t_pendingviews *>(object_alloc(pending_class()));
    if (!x) return nullptr;
    x->patcher = p;
    x->messages = new std::vector<pending_message>;
    x->qelem = qelem_new(x, qor::kernel::as_method(pending_replay));
    x->select_qelem = qelem_new(x, qor::kernel::as_method(pending_select));
    if (object_obex_store(p, sym("##pendingviews##"), &x->ob) != 0) {
        object_free(x);
        return nullptr;
    }
    object_attach_byptr_register(x, p, sym("nobox"));
    return x;
}

void keep_for_first_view(object *p, symbol *selector, std::vector<atom> atoms) {
    if (t_pendingviews *x = pending_of(p)) x->messages->push_back({selector, std::move(atoms)});
}

// --- "selectbox" (box, optional start and end) ---

void selectbox(object *p, symbol *, long ac, atom *av) {
    if (ac < 1 || !av) return;
    object *box = jpatcher_boxfromatom(p, av);
    if (!box) {
        object_error(p, "selectbox: no such box");
        return;
    }
    const t_atom_long start = ac > 1 ? atom_getlong(av + 1) : 0;
    const t_atom_long end = ac > 2 ? atom_getlong(av + 2) : -1;
    if (object *view = jpatcher_get_firstview(p)) {
        atom a[2];
        atom_setobj(a, box);
        object_method_typed(view, sym("begineditbox"), 1, a, nullptr);
        atom_setlong(a, start);
        atom_setlong(a + 1, end);
        object_method_typed(view, sym("seteditboxhighlightedregion"), 2, a, nullptr);
        return;
    }
    // Named by its id, which still finds it when the view comes.
    symbol *id = object_attr_getsym(box, sym("id"));
    if (!id || !*id->name) return;
    std::vector<atom> atoms(3);
    atom_setsym(&atoms[0], id);
    atom_setlong(&atoms[1], start);
    atom_setlong(&atoms[2], end);
    keep_for_first_view(p, sym("selectbox"), std::move(atoms));
}

// --- "window" ---

void window_setfont(object *p, long ac, atom *av) {
    qor::patcher::t_jpatcher *x = qor::patcher::as_patcher(p);
    if (ac < 2 || atom_gettype(av + 1) != ATOM_SYM) return;
    symbol *name = atom_getsym(av + 1);
    long mapped = 0;
    symbol *font = name;
    int number = 0;
    if (name == sym("Sans Serif")) {
        font = jpatcher_get_default_fontname(p);
        number = fontinfo_getnumber(font ? font->name : "");
    } else {
        symbol *to = fontmap_getmapping(name, &mapped);
        if (mapped && to) font = to;
        number = mapped ? -200 : fontinfo_getnumber(name->name);
    }
    if (number < 0 && number != -200) number = -100;
    x->legacyfont.name = font ? font : name;
    x->legacyfont.number = static_cast<uint16_t>(number);
    if (ac > 2 && (atom_gettype(av + 2) == ATOM_LONG || atom_gettype(av + 2) == ATOM_FLOAT))
        x->legacyfont.size = atom_getfloat(av + 2);
}

void window(object *p, symbol *, long ac, atom *av) {
    if (ac < 1 || !av || atom_gettype(av) != ATOM_SYM) return;
    symbol *what = atom_getsym(av);
    qor::patcher::t_jpatcher *x = qor::patcher::as_patcher(p);
    if (what == sym("linecount")) {
        if (ac > 1) x->legacylinecount = atom_getlong(av + 1);
        return;
    }
    if (what == sym("setfont")) {
        window_setfont(p, ac, av);
        return;
    }
    if (object *view = jpatcher_get_firstview(p)) {
        if (method m = zgetfn(view, sym("window")))
            reinterpret_cast<void (*)(object *, symbol *, long, atom *)>(m)(view, sym("window"), ac, av);
        return;
    }
    if (what == sym("getsize")) {
        void *outlet = thispatcher_getoutlet1();
        if (!outlet) return;
        t_rect r{};
        jpatcher_get_defrect(p, &r);
        atom a[5];
        atom_setsym(a, sym("size"));
        atom_setlong(a + 1, static_cast<t_atom_long>(r.x));
        atom_setlong(a + 2, static_cast<t_atom_long>(r.y));
        atom_setlong(a + 3, static_cast<t_atom_long>(r.x + r.width));
        atom_setlong(a + 4, static_cast<t_atom_long>(r.y + r.height));
        outlet_anything(outlet, sym("window"), 5, a);
        return;
    }
    std::vector<atom> atoms;
    for (long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) == ATOM_OBJ) continue;
        atoms.push_back(av[i]);
        if (x->legacyform && atom_gettype(av + i) == ATOM_SYM && atom_getsym(av + i) == sym("nogrow"))
            x->statusbarvisible = x->toolbarvisible = 0;
    }
    keep_for_first_view(p, sym("window"), std::move(atoms));
}

// --- Progress, names and the rest ---

void progress(object *p, const char *selector, object *box, void *value, bool with_value) {
    for (object *view : qor::patcher::views_of(p))
        if (view && zgetfn(view, sym(selector))) {
            if (with_value)
                object_method(view, sym(selector), box, value);
            else
                object_method(view, sym(selector), box);
        }
}
void startprogress(object *p, object *box, void *value) { progress(p, "startprogress", box, value, true); }
void stopprogress(object *p, object *box) { progress(p, "stopprogress", box, nullptr, false); }

void objectname(object *, symbol *, long ac, atom *av) {
    auto *box = static_cast<object *>(sym("g_qor_newest_box")->binding);
    if (!box || ac < 1 || atom_gettype(av) != ATOM_SYM) return;
    object_attr_setsym(box, sym("varname"), atom_getsym(av));
}

long buildtohandle(object *) { return 0; }
void setundoredopos(object *, double) {}

// Enablers are called (object, transform name, out flag) with the flag set.
void subpatcher_enable(object *p, symbol *, char *enable) {
    if (enable) *enable = qor::patcher::as_patcher(p)->vol ? 1 : 0;
}

// --- Transforms of a patcher inside a box ---

std::string text_of_box(t_jbox *b) {
    object *tf = b ? b->b_textfield : nullptr;
    const char *text = tf && zgetfn(tf, sym("getptr")) ? static_cast<const char *>(object_method(tf, sym("getptr"))) : nullptr;
    return text ? text : "";
}

t_jbox *box_of(object *p) { return reinterpret_cast<t_jbox *>(qor::patcher::as_patcher(p)->box); }

// The patcher's contents ("patcher") added to the box dictionary.
void add_contents(object *p, t_dictionary *d) {
    t_dictionary *doc = dictionary_new();
    if (jpatcher_appendtodictionary(p, doc) == 0) {
        t_dictionary *contents = nullptr;
        if (dictionary_getdictionary(doc, sym("patcher"), reinterpret_cast<object **>(&contents)) == 0 && contents) {
            dictionary_chuckentry(doc, sym("patcher"));
            dictionary_appenddictionary(d, sym("patcher"), reinterpret_cast<object *>(contents));
        }
    }
    object_free(doc);
}

// "Patcher to Bpatcher": a bpatcher of the patcher's file, or one holding
// its contents; the box text's arguments become the bpatcher's.
void transform_tobpatcher(object *p, symbol *, t_dictionary **result) {
    if (!result) return;
    *result = nullptr;
    t_jbox *b = box_of(p);
    if (!b) return;
    const std::string text = text_of_box(b);
    long ac = 0;
    atom *av = nullptr;
    atom_setparse(&ac, &av, text.c_str());
    qor::patcher::t_jpatcher *x = qor::patcher::as_patcher(p);
    t_dictionary *d = nullptr;
    if (x->vol && x->filename && *x->filename->name) {
        d = dictionary_sprintf("@qorclass bpatcher @name \"%s\" @boxtext xx", x->filename->name);
    } else {
        d = dictionary_sprintf("@qorclass bpatcher @embed 1 @boxtext xx");
        if (d) add_contents(p, d);
    }
    if (d && ac > 1) dictionary_appendatoms(d, sym("args"), ac - 1, av + 1);
    if (av) sysmem_freeptr(av);
    *result = d;
}

// "Abstraction to Embedded Subpatcher": a "patcher" box with the box's
// changed attributes and the abstraction's contents.
void transform_tosubpatcher(object *p, symbol *, t_dictionary **result) {
    if (!result) return;
    *result = nullptr;
    t_jbox *b = box_of(p);
    if (!b) return;
    // The box's text whole after "patcher": its quotes and escapes stay its own.
    t_dictionary *d = dictionary_fromboxtext(("patcher " + text_of_box(b)).c_str());
    if (!d) return;
    if (zgetfn(&b->b_ob, sym("appendchangedattrs"))) object_method(&b->b_ob, sym("appendchangedattrs"), d);
    add_contents(p, d);
    *result = d;
}

// --- The box context menu of a patcher in a box ---

symbol *bare_name(object *p) {
    symbol *name = jpatcher_get_name(p);
    std::string text = name ? name->name : "";
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    return gensym(text.c_str());
}

bool shows_its_view(object *p) {
    t_jbox *b = box_of(p);
    if (!b || !interface_jboxview_can_display_containingview(&b->b_ob)) return false;
    return zgetfn(&b->b_ob, sym("displaycontainingview")) && object_method(&b->b_ob, sym("displaycontainingview"));
}

// A translated text with its "%s" replaced by the name.
std::string with_name(const char *format, const char *name) {
    std::string text = format ? format : "";
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

bool is_original_offered(object *p) {
    return object_attr_getlong(p, sym("abstraction")) && !object_attr_getlong(p, sym("editedabstraction"));
}

// Query (item 0): fills the labels (an array of at least two) and answers
// in *item how many are offered (1: the abstraction's original, 2: the two
// view items); an item chosen runs it.
void contextmenu(object *p, long *item, symbol **labels) {
    if (!item) return;
    symbol *file = jpatcher_get_filename(p);
    const char *filename = file && *file->name ? file->name : jpatcher_get_name(p) ? jpatcher_get_name(p)->name : "";
    char text[512];
    if (*item == 0) {
        if (is_original_offered(p)) {
            std::snprintf(text, sizeof text, "Open Original \"%s\"", bare_name(p)->name);
            if (labels) labels[0] = gensym(text);
            *item = 1;
        } else if (shows_its_view(p)) {
            if (labels) labels[0] = gensym(with_name(str_tr("New Patcher With Contents of %s"), filename).c_str());
            if (labels) labels[1] = gensym(with_name(str_tr("New View of %s"), filename).c_str());
            *item = 2;
        }
        return;
    }
    if (is_original_offered(p)) {
        jpatcher_openoriginal(p);
    } else if (*item == 2) {
        // A new window on the same patcher.
        atom a;
        atom_setobj(&a, p);
        if (auto *view = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a)))
            object_method(view, sym("vis"));
    } else if (*item == 1) {
        object *fresh = jpatcher_newdefault();
        if (!fresh) return;
        t_dictionary *d = dictionary_new();
        if (jpatcher_appendtodictionary(p, d) == 0) {
            if (object *controller = jpatcher_get_controller(fresh)) jpatchercontroller_pastefromdictionary(controller, d, 0);
        }
        object_free(d);
        object_method(fresh, sym("vis"));
    }
}

// --- "newboxgroup", "select" ---

void newboxgroup(object *p, symbol *, long ac, atom *av) {
    object *view = jpatcher_get_firstview(p);
    if (!view || ac < 1) return;
    std::vector<atom> boxes;
    for (long i = 0; i < ac; ++i)
        if (object *box = jpatcher_boxfromatom(p, av + i)) {
            atom a;
            atom_setobj(&a, box);
            boxes.push_back(a);
        }
    if (!boxes.empty()) jboxgroup_newforpatcherview(view, p, static_cast<long>(boxes.size()), boxes.data());
}

void select(object *p) {
    if (t_pendingviews *x = pending_of(p)) qelem_set(x->select_qelem);
}

// --- "toolbarid" ---

symbol *toolbarid_key() { return sym("##toolbarid##"); }

symbol *toolbarid_of(object *p) {
    symbol *v = nullptr;
    if (object_obex_lookupsym(p, toolbarid_key(), &v) == 0 && v) return v;
    return sym((qor_target_flags_get() & QOR_TARGET_ANY_RUNTIME) ? "" : "patchereditor");
}

t_qor_err toolbarid_get(object *p, object *, long *ac, atom **av) {
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc)) return -1;
    atom_setsym(*av, toolbarid_of(p));
    return 0;
}

// An empty id, or a toolbar whose flags do not show the status bar, turns
// the default status bar (2) off.
t_qor_err toolbarid_set(object *p, object *, long ac, atom *av) {
    if (ac < 1 || !av) return -1;
    symbol *id = atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : sym("");
    symbol *present = nullptr;
    if (object_obex_lookupsym(p, toolbarid_key(), &present) == 0 && present == id) return 0;
    object_obex_storesym(p, toolbarid_key(), id);
    qor::patcher::t_jpatcher *x = qor::patcher::as_patcher(p);
    t_jtoolbar *toolbar = *id->name ? jtoolbar_lookup(id) : nullptr;
    if (x->statusbarvisible == 2 && (!*id->name || (toolbar && !(toolbar->flags & 1)))) x->statusbarvisible = 0;
    object_notify(p, sym("toolbarid"), nullptr);
    return 0;
}

void jpatcher_register_extensions(qorclass *c) {
    using qor::kernel::as_method;
    class_addmethod(c, as_method(selectbox), "selectbox", ARG_ATOMS, 0);
    class_addmethod(c, as_method(window), "window", ARG_ATOMS, 0);
    class_addmethod(c, as_method(startprogress), "startprogress", ARG_DIRECT, 0);
    class_addmethod(c, as_method(stopprogress), "stopprogress", ARG_DIRECT, 0);
    class_addmethod(c, as_method(objectname), "objectname", ARG_ATOMS, 0);
    class_addmethod(c, as_method(buildtohandle), "buildtohandle", ARG_DIRECT, 0);
    class_addmethod(c, as_method(setundoredopos), "setundoredopos", ARG_FLOAT, 0);
    class_addmethod(c, as_method(subpatcher_enable), "transfprm_subpatcher_enable", ARG_DIRECT, 0);
    class_addtransform(c, as_method(transform_tobpatcher), "transform_tobpatcher", nullptr, "Patcher to Bpatcher",
                       nullptr);
    class_addtransform(c, as_method(transform_tosubpatcher), "transform_tosubpatcher", "transfprm_subpatcher_enable",
                       "Abstraction to Embedded Subpatcher", nullptr);
    class_addmethod(c, as_method(contextmenu), "contextmenu", ARG_DIRECT, 0);
    class_addmethod(c, as_method(newboxgroup), "newboxgroup", ARG_ATOMS, 0);
    class_addmethod(c, as_method(select), "select", 0);
    object *attr = attribute_new("toolbarid", sym("symbol"), 0, as_method(toolbarid_get), as_method(toolbarid_set));
    class_addattr(c, attr);
    class_attr_addattr_parse(c, "toolbarid", "label", sym("symbol"), 0, "\"Toolbar ID\"");
    class_attr_addattr_parse(c, "toolbarid", "category", sym("symbol"), 0, "View");
    class_attr_addattr_parse(c, "toolbarid", "invisible", sym("long"), 0, "1");
}

// In the host-sequencer edition the patcher's cord and inlet colours follow
// the host's default colours: cords the host's colour 3, inlets and outlets,
// locked or not, its colour 13. Elsewhere there is no host to follow, and
// registering would only post the colour call's deprecation warning at
// every start.
void jpatcher_register_qtx_colorlink(qorclass *c) {
    if (!(qor_target_flags_get() & 0x08)) return;
    class_parameter_register_default_color(c, sym("default_plcolor"), tarv_default_color_symbol(3));
    class_parameter_register_default_color(c, sym("locked_iocolor"), tarv_default_color_symbol(13));
    class_parameter_register_default_color(c, sym("unlocked_iocolor"), tarv_default_color_symbol(13));
}

const bool g_extensions_filed = [] {
    register_class_registration_hook("jpatcher", jpatcher_register_extensions);
    register_class_registration_hook("jpatcher", jpatcher_register_qtx_colorlink);
    // The layers that write prototypes reach the writer by name.
    sym("jpatcher_writeprototype")->binding = reinterpret_cast<void *>(&jpatcher_writeprototype);
    sym("jpatcher_windowalreadyopen")->binding = reinterpret_cast<void *>(&jpatcher_windowalreadyopen);
    return true;
}();

}  // namespace

}  // namespace qor::editing::extensions

// Writes the box as a prototype file "<name>.qorproto" in the folder, with
// the image as its PNG "preview_image" when given; 0 or the write's error.
extern "C" long jpatcher_writeprototype(object *p, t_jbox *box, t_jsurface *image, const char *name, t_path path) {
    if (!p || !box || !name) return -1;
    // The name is typed by the user: it names a file in the folder, never
    // one elsewhere.
    if (!qor::editing::prototype_name_ok(name)) {
        object_error(&box->b_ob, "%s: not a usable prototype name", name);
        return -1;
    }
    t_dictionary *d = dictionary_new();
    atom a;
    atom_setobj(&a, &box->b_ob);
    jpatcher_appendboxestodictionary(p, d, 1, &a);
    dictionary_appendstring(d, gensym("appversion"), QOR_VERSION_TEXT);
    symbol *ns = object_attr_getsym(p, gensym("classnamespace"));
    dictionary_appendsym(d, gensym("classnamespace"), ns && *ns->name ? ns : gensym("box"));
    if (image) {
        void *png = nullptr;
        long size = 0;
        jgraphics_write_image_surface_to_filedata(image, JGRAPHICS_FILEFORMAT_PNG, &png, &size);
        if (png && size > 0) binarydata_appendtodictionary(png, size, gensym("preview_image"), gensym("png"), d);
        if (png) sysmem_freeptr(png);
    }
    char filename[QOR_FILENAME_CHARS];
    std::snprintf(filename, sizeof filename, "%s.qorproto", name);
    const long result = dictionary_write(d, filename, path);
    object_free(d);
    return result;
}

// The open top-level patcher of that file (in that folder, unless the path
// is 0) that has a window of its own, or null.
extern "C" object *jpatcher_windowalreadyopen(const char *filename, t_path path) {
    if (!filename || !*filename) return nullptr;
    const long n = jwind_getcount();
    for (long i = 0; i < n; ++i) {
        object *holder = jwind_getat(i);
        object *assoc = holder ? object_attr_getobj(holder, gensym("assoc")) : nullptr;
        if (!assoc) continue;
        object *p = object_classname(assoc) == gensym("jpatcher") ? assoc : patcherview_get_patcher(assoc);
        if (!p || object_classname(p) != gensym("jpatcher") || jpatcher_get_box(p)) continue;
        symbol *name = jpatcher_get_filename(p);
        if (!name || std::strcmp(name->name, filename) != 0) continue;
        if (path && qor::patcher::as_patcher(p)->vol != path) continue;
        return p;
    }
    return nullptr;
}

// A patcher shown inside a box that shows its view takes its background from
// the box: its own ("bgmode" 1), the box's "bgcolor" (2) or none.
extern "C" void jpatcher_bgcolor_override(object *p, t_jrgba *color) {
    if (!p || !color || object_classname(p) != gensym("jpatcher")) return;
    object *box = jpatcher_get_box(p);
    if (!box || !interface_jboxview_can_display_containingview(box)) return;
    if (!zgetfn(box, gensym("displaycontainingview")) || !object_method(box, gensym("displaycontainingview"))) return;
    const t_atom_long mode = object_attr_getlong(box, gensym("bgmode"));
    if (mode == 1) return;
    if (mode == 2) {
        long ac = 0;
        atom *av = nullptr;
        if (object_attr_getvalueof(box, gensym("bgcolor"), &ac, &av) == 0 && ac >= 4) {
            color->red = atom_getfloat(av);
            color->green = atom_getfloat(av + 1);
            color->blue = atom_getfloat(av + 2);
            color->alpha = atom_getfloat(av + 3);
        }
        if (av) sysmem_freeptr(av);
        return;
    }
    color->alpha = 0;
}
