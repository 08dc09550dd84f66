// "pvar": stands in for the box of its patcher that has a given name.
// Messages to it go to that box's object, and what the object sends from its
// first outlets the pvar sends too, through outlets joined to the object's.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "patcher/model/patcher_tree.h"

namespace qor::patcher {

namespace {

struct t_pvar {
    object ob;
    symbol *name;        // the empty symbol when none
    long count;          // outlets
    void **targets;      // the bound object's outlet i while joined, else null
    void **outs;         // own outlets, leftmost first
    object *bound;       // the named box's object while connected
    object *patcher;     // attached, to hear names come and go
    char pending;        // named, but no box of the name found yet
    std::mutex *joins;   // guards bound and targets: any thread may ask
};

qorclass *g_class = nullptr;

symbol *name_of(t_pvar *x) {
    std::lock_guard<std::mutex> g(*x->joins);
    return x->name;
}

bool named(t_pvar *x) {
    symbol *name = name_of(x);
    return name && name != psyms().empty;
}

// The object of the box now named, unless it is this pvar.
object *named_object(t_pvar *x) {
    symbol *name = name_of(x);
    if (!name || name == psyms().empty || !is_patcher(x->patcher)) return nullptr;
    t_jbox *b = jpatcher_getnamedbox(x->patcher, name);
    object *o = b ? jbox_getobject(b) : nullptr;
    return o == &x->ob ? nullptr : o;
}

// The fields are read and written under the pvar's lock; the joins are made
// and undone outside it, under the scheduler's lock that the outlets take,
// which a sending scheduler thread holds already.
void disconnect(t_pvar *x) {
    object *bound = nullptr;
    std::vector<void *> targets(static_cast<size_t>(x->count), nullptr);
    {
        std::lock_guard<std::mutex> g(*x->joins);
        bound = x->bound;
        x->bound = nullptr;
        for (long i = 0; i < x->count; ++i) std::swap(targets[static_cast<size_t>(i)], x->targets[i]);
    }
    if (bound) object_detach_byptr(x, bound);
    for (long i = 0; i < x->count; ++i)
        if (void *target = targets[static_cast<size_t>(i)]) outlet_rm(target, static_cast<object *>(x->outs[i]));
}

void connect(t_pvar *x, object *o) {
    disconnect(x);
    if (!o) return;
    object_attach_byptr_register(x, o, psyms().box);
    std::vector<void *> targets(static_cast<size_t>(x->count), nullptr);
    for (long i = 0; i < x->count; ++i) {
        void *target = outlet_nth(o, i);
        if (!target) break;
        if (outlet_add(target, static_cast<object *>(x->outs[i])) == 0) targets[static_cast<size_t>(i)] = target;
    }
    std::lock_guard<std::mutex> g(*x->joins);
    x->bound = o;
    for (long i = 0; i < x->count; ++i) x->targets[i] = targets[static_cast<size_t>(i)];
    x->pending = 0;
}

void try_connect(t_pvar *x) {
    if (object *o = named_object(x))
        connect(x, o);
    else if (named(x))
        x->pending = 1;
}

constexpr long kMaxOutlets = 32767;

void *pvar_new(symbol *, long argc, atom *argv) {
    symbol *name = psyms().empty;
    t_atom_long asked = 1;
    if (argc > 0 && atom_gettype(argv) == ATOM_LONG) {
        asked = atom_getlong(argv);
    } else if (argc > 0 && atom_gettype(argv) == ATOM_SYM) {
        name = atom_getsym(argv);
        if (argc > 1 && atom_gettype(argv + 1) == ATOM_LONG) asked = atom_getlong(argv + 1);
    }
    // A box counts its outlets in 16 bits; a count past that (a typing slip
    // such as "pvar x 1000000000") would take the memory of the machine.
    if (asked > kMaxOutlets) {
        object_error(nullptr, "pvar: too many outlets (%lld, at most %ld)", static_cast<long long>(asked), kMaxOutlets);
        return nullptr;
    }
    auto *x = static_cast<t_pvar *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->joins = new std::mutex;
    x->name = name;
    long count = static_cast<long>(asked);
    if (count < 0) {
        object_error(&x->ob, "pvar: bad outlet count argument");
        count = 0;
    }
    x->count = count;
    x->targets = count ? reinterpret_cast<void **>(sysmem_newptrclear(count * static_cast<long>(sizeof(void *)))) : nullptr;
    x->outs = count ? reinterpret_cast<void **>(sysmem_newptrclear(count * static_cast<long>(sizeof(void *)))) : nullptr;
    if (count && (!x->targets || !x->outs)) x->count = 0;
    for (long i = x->count - 1; i >= 0; --i) x->outs[i] = outlet_new(x, nullptr);
    if (object *p = creating_patcher()) {
        x->patcher = p;
        object_attach_byptr(x, p);
    }
    try_connect(x);
    return x;
}

void pvar_free(t_pvar *x) {
    disconnect(x);
    if (x->patcher) object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    if (x->targets) sysmem_freeptr(x->targets);
    if (x->outs) sysmem_freeptr(x->outs);
    delete x->joins;
}

// The pvars of this thread that are handing a message straight on to
// another pvar. Pvars that name each other in a ring would hand it round for
// ever: no outlet, and so no guard of the send path, lies on the way.
thread_local std::vector<t_pvar *> t_handing;

void forward(t_pvar *x, symbol *s, long argc, atom *argv) {
    object *o = named_object(x);
    if (!o) return;
    static symbol *const pvar_class = gensym("pvar");
    if (object_classname(o) != pvar_class) {
        // What o sends goes out of outlets, which guard their own loops: a
        // message that comes back to a pvar that way is no ring.
        std::vector<t_pvar *> outer;
        outer.swap(t_handing);
        typedmess(o, s, static_cast<short>(argc), argv);
        t_handing.swap(outer);
        return;
    }
    if (std::find(t_handing.begin(), t_handing.end(), x) != t_handing.end()) {
        object_error(&x->ob, "pvars that name each other in a ring (through %s): \"%s\" dropped", name_of(x)->name,
                     s ? s->name : "");
        return;
    }
    t_handing.push_back(x);
    typedmess(o, s, static_cast<short>(argc), argv);
    t_handing.pop_back();
}

void pvar_int(t_pvar *x, t_atom_long n) {
    atom a;
    atom_setlong(&a, n);
    forward(x, _sym_int, 1, &a);
}

void pvar_float(t_pvar *x, double f) {
    atom a;
    atom_setfloat(&a, f);
    forward(x, _sym_float, 1, &a);
}

void pvar_bang(t_pvar *x, symbol *, long, atom *) { forward(x, _sym_bang, 0, nullptr); }
void pvar_list(t_pvar *x, symbol *, long argc, atom *argv) { forward(x, _sym_list, argc, argv); }
void pvar_anything(t_pvar *x, symbol *s, long argc, atom *argv) { forward(x, s, argc, argv); }

void pvar_loadbang(t_pvar *x) {
    if (x->pending) try_connect(x);
}

void pvar_setname(t_pvar *x, symbol *s) {
    if (!s) s = psyms().empty;
    if (s == name_of(x)) return;
    disconnect(x);
    x->pending = 0;
    {
        std::lock_guard<std::mutex> g(*x->joins);
        x->name = s;
    }
    try_connect(x);
}

bool joined(t_pvar *x, long i) {
    std::lock_guard<std::mutex> g(*x->joins);
    return i >= 0 && i < x->count && x->targets[i];
}

void pvar_assist(t_pvar *x, void *, long m, long a, char *s) {
    if (!s) return;
    symbol *named_as = name_of(x);
    const char *name = named_as ? named_as->name : "";
    const char *state = named_object(x) ? "Connected" : "Disconnected";
    if (m == 1)
        std::snprintf(s, 500, "Messages for Object %s (%s)", name, state);
    else
        std::snprintf(s, 500, "Object %s (%s) output %ld (%s)", name, state, a + 1,
                      joined(x, a) ? "In Use" : "Not In Use");
}

t_qor_err pvar_notify(t_pvar *x, symbol *, symbol *msg, void *sender, void *data) {
    const patcher_symbols &k = psyms();
    if (msg == k.free) {
        if (sender == x->bound) {
            disconnect(x);
            if (named(x)) x->pending = 1;
        } else {
            object_detach_byptr(x, sender);
            if (sender == x->patcher) x->patcher = nullptr;
        }
        return 0;
    }
    if (sender != x->patcher || !named(x) || data != name_of(x)) return 0;
    if (msg == k.varname_set)
        try_connect(x);
    else if (msg == k.varname_unset)
        disconnect(x);
    return 0;
}

}  // namespace

}  // namespace qor::patcher

using namespace qor::patcher;

extern "C" void pvar_initclass(void) {
    if (g_class) return;
    qorclass *c = class_new("pvar", as_method(pvar_new), as_method(pvar_free), sizeof(t_pvar), nullptr, ARG_ATOMS, 0);
    if (!c) return;
    class_addmethod(c, as_method(pvar_int), "int", ARG_LONG, 0);
    class_addmethod(c, as_method(pvar_float), "float", ARG_FLOAT, 0);
    class_addmethod(c, as_method(pvar_bang), "bang", ARG_ATOMS, 0);
    class_addmethod(c, as_method(pvar_list), "list", ARG_ATOMS, 0);
    class_addmethod(c, as_method(pvar_anything), "preset", ARG_ATOMS, 0);
    class_addmethod(c, as_method(pvar_anything), "anything", ARG_ATOMS, 0);
    class_addmethod(c, as_method(pvar_loadbang), "loadbang", 0);
    class_addmethod(c, as_method(pvar_setname), "setname", ARG_DEFSYM, 0);
    class_addmethod(c, as_method(pvar_assist), "assist", ARG_DIRECT, 0);
    class_addmethod(c, as_method(pvar_notify), "notify", ARG_DIRECT, 0);
    if (class_register(psyms().box, c) != 0) {
        class_free(c);
        return;
    }
    g_class = c;
}
