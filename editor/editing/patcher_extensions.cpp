// The editor's messages of the patcher class: legacy "window" and
// "selectbox" messages (kept for the first view when the patcher has none),
// progress shown in the views, naming the newest box, and box prototypes.
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/model/object_model.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor.h"
#include "qor/qor_binarydata.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_patcherobjects.h"

extern "C" long jpatcher_writeprototype(object *p, t_jbox *box, t_jsurface *image, const char *name, t_path path);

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

void pending_free(t_pendingviews *x) {
    if (x->qelem) qelem_free(x->qelem);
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

void keep_for_first_view(object *p, symbol *selector, std::vector<atom> atoms) {
    object *o = nullptr;
    t_pendingviews *x = nullptr;
    if (object_obex_lookup(p, sym("##pendingviews##"), &o) == 0 && o) {
        x = reinterpret_cast<t_pendingviews *>(o);
    } else {
        x = static_cast<t_pendingviews *>(object_alloc(pending_class()));
        if (!x) return;
        x->patcher = p;
        x->messages = new std::vector<pending_message>;
        x->qelem = qelem_new(x, qor::kernel::as_method(pending_replay));
        if (object_obex_store(p, sym("##pendingviews##"), &x->ob) != 0) {
            object_free(x);
            return;
        }
        object_attach_byptr_register(x, p, sym("nobox"));
    }
    x->messages->push_back({selector, std::move(atoms)});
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

void subpatcher_enable(object *p, char *enable) {
    if (enable && qor::patcher::as_patcher(p)->vol) *enable = 1;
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
}

const bool g_extensions_filed = [] {
    register_class_registration_hook("jpatcher", jpatcher_register_extensions);
    // The layers that write prototypes reach the writer by name.
    sym("jpatcher_writeprototype")->binding = reinterpret_cast<void *>(&jpatcher_writeprototype);
    return true;
}();

}  // namespace

}  // namespace qor::editing::extensions

// Writes the box as a prototype file "<name>.qorproto" in the folder, with
// the image as its PNG "preview_image" when given; 0 or the write's error.
extern "C" long jpatcher_writeprototype(object *p, t_jbox *box, t_jsurface *image, const char *name, t_path path) {
    if (!p || !box || !name || !*name) return -1;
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
