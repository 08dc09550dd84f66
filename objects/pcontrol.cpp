// "pcontrol": opens, closes and enables the subpatchers connected to its
// outlet, and loads patcher files by name. Everything it is asked runs later,
// on the main thread; the subpatchers are looked up only then, through the
// outlet's connections, so a request never holds one that may go meanwhile,
// and the requests of a pcontrol that goes are dropped with it.
#include <cstdio>

#include "kernel/messaging/symbol_by_text.h"
#include "kernel/model/object_model.h"
#include "objects/builtin_helpers.h"
#include "patcher/model/patcher_tree.h"
#include "qor/qor.h"

namespace {

using qor::objects::as_method;
using qor::objects::assist_text;

struct t_pcontrol {
    object ob;
    void *out;
    symbol *patcherclass;  // of the patcher it was made in: all that is used of it
};

qorclass *g_class = nullptr;

void *pcontrol_new(symbol *, long, atom *) {
    auto *x = static_cast<t_pcontrol *>(object_alloc(g_class));
    if (!x) return nullptr;
    object *p = qor::patcher::creating_patcher();
    x->patcherclass = p ? object_classname(p) : qor::patcher::psyms().jpatcher;
    x->out = outlet_new(x, nullptr);
    return x;
}

// The connected subpatchers get the method directly.
void to_connected(t_pcontrol *x, symbol *s, void *a = nullptr, void *b = nullptr) {
    outlet_msg(x->out, x->patcherclass, s, a, b);
}

void *as_arg(t_atom_long n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }

void do_enable(t_pcontrol *x, symbol *, short argc, atom *argv) {
    const t_atom_long n = argc > 0 ? atom_getlong(argv) : 0;
    const t_atom_long m = argc > 1 ? atom_getlong(argv + 1) : 0;
    to_connected(x, S("setrock"), as_arg(n), as_arg(m));
}
void do_close(t_pcontrol *x, symbol *, short, atom *) { to_connected(x, S("wclose")); }
void do_open(t_pcontrol *x, symbol *, short, atom *) { to_connected(x, S("dblclick")); }

// load, shroud, loadunique, shroudunique: a file name, then its arguments.
// A name the search path does not know is an error; a file that is there
// and does not load says why itself.
void do_load(t_pcontrol *x, symbol *s, short argc, atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return;
    const bool visible = s == S("load") || s == S("loadunique");
    const bool unique = s == S("loadunique") || s == S("shroudunique");
    const char *name = atom_getsym(argv)->name;
    if (nameload_unique(name, argc - 1, argv + 1, visible ? 1 : 0, unique ? 1 : 0)) return;
    char probe[QOR_PATH_CHARS];
    std::snprintf(probe, sizeof probe, "%s", name);
    t_path path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(probe, &path, &type, nullptr, 0) != 0)
        object_error(reinterpret_cast<object *>(x), "%s: can't find file", name);
}

// Help patchers are opened by the editing layer, when it is there.
using openhelp_fn = long (*)(const char *);
void do_help(t_pcontrol *, symbol *, short argc, atom *argv) {
    if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return;
    if (auto fn = qor::kernel::bound_function<openhelp_fn>("classname_openhelp")) fn(atom_getsym(argv)->name);
}

void later(t_pcontrol *x, method fn, symbol *s, long argc, atom *argv) {
    defer_low(x, fn, s, static_cast<short>(argc), argv);
}

void pcontrol_enable(t_pcontrol *x, t_atom_long n, t_atom_long m) {
    atom a[2];
    atom_setlong(a, n);
    atom_setlong(a + 1, m);
    later(x, as_method(do_enable), S("enable"), 2, a);
}
void pcontrol_close(t_pcontrol *x, symbol *s, long, atom *) { later(x, as_method(do_close), s, 0, nullptr); }
void pcontrol_open(t_pcontrol *x, symbol *s, long, atom *) { later(x, as_method(do_open), s, 0, nullptr); }
void pcontrol_load(t_pcontrol *x, symbol *s, long argc, atom *argv) { later(x, as_method(do_load), s, argc, argv); }
void pcontrol_help(t_pcontrol *x, symbol *name) {
    atom a;
    atom_setsym(&a, name);
    later(x, as_method(do_help), S("help"), 1, &a);
}

void pcontrol_assist(t_pcontrol *, void *, long m, long, char *s) {
    assist_text(s, "%s",
                m == qor::objects::assist_inlet ? " Control Message to Send to Patcher Window"
                                                : " Connect to Inlet of Patcher to be Controlled");
}

}  // namespace

extern "C" void pcontrol_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("pcontrol", as_method(pcontrol_new), nullptr, sizeof(t_pcontrol), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(pcontrol_enable), "enable", ARG_LONG, ARG_DEFLONG, 0);
    class_addmethod(c, as_method(pcontrol_close), "close", ARG_ATOMS, 0);
    for (const char *load : {"load", "shroud", "loadunique", "shroudunique"})
        class_addmethod(c, as_method(pcontrol_load), load, ARG_ATOMS, 0);
    class_addmethod(c, as_method(pcontrol_open), "open", ARG_ATOMS, 0);
    class_addmethod(c, as_method(pcontrol_help), "help", ARG_SYM, 0);
    class_addmethod(c, as_method(pcontrol_assist), "assist", ARG_DIRECT, 0);
    qor::objects::register_box_class(g_class, c);
}
