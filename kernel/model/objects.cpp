// Objects: allocation, creation by class name, freeing in its fixed order,
// retain counts, and the identity queries.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kernel/containers/containers.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/obex.h"
#include "kernel/model/attribute_epoch.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_attr.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_legacy.h"
#include "qor/qor_linklist.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

using namespace qor::kernel;

namespace {

constexpr long kSmallHeader = 2 * sizeof(void *);

t_hashtab *g_class_namespaces = nullptr;
t_hashtab *g_registered_namespaces = nullptr;
t_hashtab *g_registered_pointers = nullptr;
t_systhread_mutex g_registration_mutex = nullptr;
object *g_qnew = nullptr;
std::atomic<object *> g_newest{nullptr};
// Code that knows only its address reads it as a plain object pointer.
static_assert(sizeof(g_newest) == sizeof(object *) && std::atomic<object *>::is_always_lock_free);
std::atomic<long> g_frees_in_progress{0};

// Counts one free among those in progress for as long as it lives.
struct free_in_progress {
    free_in_progress() { g_frees_in_progress.fetch_add(1); }
    ~free_in_progress() { g_frees_in_progress.fetch_sub(1); }
    free_in_progress(const free_in_progress &) = delete;
    free_in_progress &operator=(const free_in_progress &) = delete;
};

t_messlist g_nonmethod, g_free_entry, g_attr_getdump, g_attr_setvalueof;

using freefun_t = void (*)(void *);

// The class's free function, then those up its superclass chain. A subclass
// that has none of its own took its superclass's: each function runs once.
void run_free_functions(qorclass *c, object *x) {
    constexpr int kKept = 16;
    method ran[kKept];
    int n = 0;
    for (; c; c = c->superclass) {
        method f = c->freefun;
        if (!f || std::find(ran, ran + n, f) != ran + n) continue;
        fn_cast<freefun_t>(f)(x);
        if (n < kKept) ran[n++] = f;
    }
}

// Frees what the head word points at until the chain is empty; each entry
// unlinks itself when freed. An entry that stays is reported, not retried.
void free_chain(object *x, void **head, const char *what) {
    while (void *first = *head) {
        freeobject(static_cast<object *>(first));
        if (*head == first) {
            bug("freeobject: %s: %s chain did not shrink", object_classname(x)->name, what);
            *head = nullptr;
        }
    }
}

// The calling thread's event contexts no longer name the object.
void eventcontext_forget_object(object *x) {
    for (t_eventcontext *e = eventcontext_get(); e; e = e->previous)
        if (e->object == x) e->object = nullptr;
}

// Whether the object may carry an extension or a chain of inlets and outlets:
// a box object, one with an inlet or outlet (the first inlet may hold the
// extension), or one whose class keeps its extension in the instance and has
// one there. A plain object without any of them is freed without looking at
// the registry.
bool has_extension(qorclass *c, object *x) {
    // Another thread may be putting the extension container at the head of
    // the inlet chain as this runs (a retain of a shared object): read the
    // chain heads as the container is published.
    if (!c->smallheader &&
        ((c->flags & CLASS_FLAG_BOX) || std::atomic_ref<void *>(x->inlet).load(std::memory_order_acquire) ||
         std::atomic_ref<void *>(x->outlet).load(std::memory_order_acquire)))
        return true;
    if (c->obexoffset > 0)
        return std::atomic_ref<void *>(*reinterpret_cast<void **>(reinterpret_cast<char *>(x) + c->obexoffset))
                   .load(std::memory_order_acquire) != nullptr;
    return false;
}

symbol *classname_or_empty(qorclass *c) { return c && c->name ? c->name : syms().empty; }

// The constructor entry to dispatch for a creation from atoms: a direct-call
// constructor answers through its typed wrapper for "new" when it has one.
t_messlist *creation_entry(qorclass *c) {
    t_messlist *e = c->newentry;
    if (e && e->argtypes[0] == ARG_DIRECT) {
        static symbol *const s_new = gensym("new");
        if (t_messlist *w = class_typedwrapper_get(c, s_new)) e = w;
    }
    return e;
}

object *symobject_new_imp(symbol *s);
qorclass *g_symobject_class = nullptr;

}  // namespace

// --- Kernel-internal state ----------------------------------------------------------------

namespace qor::kernel {

void post_bad_object(const void *p) {
    object_error(nullptr, "object_class_internal: bad object %x",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
}

qorclass *checked_class_of(const void *p) {
    if (!is_object(p)) {
        post_bad_object(p);
        return nullptr;
    }
    return class_of_valid(static_cast<const object *>(p));
}

t_hashtab *class_namespace_table() { return g_class_namespaces; }

bool class_namespace_table_make() {
    if (!g_class_namespaces) g_class_namespaces = hashtab_new(59);
    return g_class_namespaces != nullptr;
}

t_systhread_mutex registration_mutex() { return g_registration_mutex; }

// The registry's mutex is held by whatever changes registrations and client
// lists. A notification announces its walk of a record's clients without it
// while no thread holds it: it counts itself among the announcers first and
// then looks whether the mutex is held (both sequentially consistent, so that
// a thread taking the mutex sees the announcer or the announcer sees it). A
// thread taking the mutex waits for the announcements under way, a few loads
// and an increment that never block; later ones take the mutex themselves.
namespace {
std::atomic<int32_t> g_registry_held{0};
std::atomic<int32_t> g_registry_announcers{0};
thread_local int t_registry_depth = 0;  // the recursive mutex's holds on this thread
}  // namespace

void registry_acquire() {
    t_systhread_mutex m = g_registration_mutex;
    if (!m) return;
    systhread_mutex_lock(m);
    if (t_registry_depth++ > 0) return;
    g_registry_held.store(1, std::memory_order_seq_cst);
    for (int spins = 0; g_registry_announcers.load(std::memory_order_seq_cst) != 0; ++spins)
        if (spins >= 64) std::this_thread::yield();
}

void registry_release() {
    t_systhread_mutex m = g_registration_mutex;
    if (!m) return;
    if (--t_registry_depth == 0) g_registry_held.store(0, std::memory_order_release);
    systhread_mutex_unlock(m);
}

bool registry_announce_begin() {
    g_registry_announcers.fetch_add(1, std::memory_order_seq_cst);
    if (g_registry_held.load(std::memory_order_seq_cst) == 0) return true;
    g_registry_announcers.fetch_sub(1, std::memory_order_release);
    return false;
}

void registry_announce_end() { g_registry_announcers.fetch_sub(1, std::memory_order_release); }
t_hashtab *registered_namespace_table() { return g_registered_namespaces; }
t_hashtab *registered_pointer_map() { return g_registered_pointers; }

bool registration_tables_make() {
    if (!g_registration_mutex) systhread_mutex_new(&g_registration_mutex, SYSTHREAD_MUTEX_RECURSIVE);
    if (!g_registered_namespaces && !(g_registered_namespaces = hashtab_new(59))) return false;
    if (!g_registered_pointers) g_registered_pointers = hashtab_new(3499);  // start-up goes on without it
    return true;
}

object *qnew_object() { return g_qnew; }
object *newest_object() { return g_newest.load(std::memory_order_relaxed); }
void set_newest_object(object *x) { g_newest.store(x, std::memory_order_relaxed); }
void *newest_object_address() { return &g_newest; }

void qnew_init() {
    const model_symbols &s = syms();
    qorclass *c = class_getifloaded(s.nobox, s.pound_N, nullptr);
    if (!c) {
        c = class_new("#N", nullptr, nullptr, sizeof(object), nullptr, ARG_DIRECT, 0);
        if (!c) return;
        run_class_registration(c);
        class_register(s.nobox, c);
    }
    g_qnew = static_cast<object *>(object_alloc(c));
    s.pound_N->binding = g_qnew;
}

t_messlist *nonmethod_entry() { return &g_nonmethod; }
t_messlist *free_entry() { return &g_free_entry; }
t_messlist *attr_getdump_entry() { return &g_attr_getdump; }
t_messlist *attr_setvalueof_entry() { return &g_attr_setvalueof; }

void premade_entries_init() {
    messlist_init(&g_nonmethod, as_method(method_false), "nonmethod", 0);
    messlist_init(&g_free_entry, as_method(object_free), "free", 0);
    // Their functions come with the attribute layer.
    messlist_init(&g_attr_getdump, nullptr, "g_mess_attr_getdump", ARG_ATOMS, 0);
    messlist_init(&g_attr_setvalueof, nullptr, "g_mess_attr_setvalueof", ARG_ATOMS, 0);
}

const model_symbols &syms() {
    static const model_symbols s{
        gensym("box"),          gensym("nobox"),      gensym(""),           gensym("free"),
        gensym("willfree"),     gensym("notify"),     gensym("classname"),  gensym("sendbox"),
        gensym("methods"),      gensym("namespace"),  gensym("filevolume"), gensym("object_clone"),
        gensym("#N"),           gensym("#P"),         gensym("#B"),         gensym("#D"),
        gensym("#X"),           gensym("##fresh_#B##"), gensym("getvalueof"), gensym("setvalueof"),
        gensym("getvalueof_ext"), gensym("setvalueof_ext"), gensym("parameter_enable"), gensym("typedwrapper"),
        gensym("adornments"),   gensym("jpatcher"),   gensym("firstname"),  gensym("newobj")};
    return s;
}

void symobject_initclass() {
    if (g_symobject_class) return;
    g_symobject_class = class_new("symobject", as_method(symobject_new_imp), nullptr,
                                  sizeof(t_symobject), nullptr, ARG_DEFSYM, 0);
    if (g_symobject_class) class_register(syms().nobox, g_symobject_class);
}

}  // namespace qor::kernel

namespace {

object *symobject_new_imp(symbol *s) { return reinterpret_cast<object *>(symobject_new(s)); }

}  // namespace

extern "C" {

// --- Creation ----------------------------------------------------------------------------------

void *object_alloc(qorclass *c) { return qor::kernel::object_alloc_extra(c, 0); }

}  // extern "C"

void *qor::kernel::object_alloc_extra(qorclass *c, long extra) {
    if (!c || !c->methodlist || extra < 0) return nullptr;
    // A superclass constructor allocates for the subclass being constructed.
    qorclass *sub = construction_take(c);
    if (sub) c = sub;
    long header = c->smallheader ? kSmallHeader : static_cast<long>(sizeof(object));
    if (c->size <= 0) return nullptr;
    if (c->size < header) {
        // Writing the header would run past the instance.
        object_error(nullptr, "object_alloc: %s: instance size %ld is smaller than its header", c->name->name,
                     static_cast<long>(c->size));
        return nullptr;
    }
    // Cleared by the allocator, which need not clear memory fresh from the system.
    const long bytes = static_cast<long>(c->size) + extra;
    auto *x = reinterpret_cast<object *>((c->flags & CLASS_FLAG_DO_NOT_ZERO) && !sub
                                             ? sysmem_newptr(bytes)
                                             : sysmem_newptrclear(static_cast<unsigned long>(bytes)));
    if (!x) return nullptr;
    x->messlist = c->methodlist + 1;
    x->magic = static_cast<t_ptr_int>(QOR_MAGIC);
    if (!c->smallheader) x->inlet = x->outlet = nullptr;
    if (!std::atomic_ref<t_atom_long>(c->instantiated).load(std::memory_order_relaxed))
        std::atomic_ref<t_atom_long>(c->instantiated).store(1, std::memory_order_relaxed);

    if (!obex_initialised()) {
        cpost("trying to do this too early");
        return x;
    }
    if (c->smallheader && c->obexoffset <= 0) return x;
    if (c->obexoffset > 0) {
        *reinterpret_cast<t_hashtab **>(reinterpret_cast<char *>(x) + c->obexoffset) = nullptr;
        object_obex_enforce(x);  // an object without its table still works: it gets one on demand
    }
    const model_symbols &s = syms();
    if (c->flags & CLASS_FLAG_BOX) {
        auto *patcher = static_cast<object *>(s.pound_P->binding);
        auto *box = s.fresh_B->binding && !(c->flags & CLASS_FLAG_UIOBJECT) ? static_cast<object *>(s.pound_B->binding)
                                                                              : nullptr;
        object_obex_store_context(x, patcher, box);
        s.fresh_B->binding = nullptr;
    }
    if (c->flags & CLASS_FLAG_PARAMETER) qorcore_object_parameter_alloc(x);
    return x;
}

extern "C" {

void *object_new_imp(symbol *name_space, symbol *classname, void *a1, void *a2, void *a3, void *a4, void *a5,
                     void *a6, void *a7, void *a8) {
    if (!classname) return nullptr;
    qorclass *c = class_findbyname(name_space, classname, nullptr);
    if (!c || !c->newentry || !c->newentry->fun) return nullptr;
    using ctor8 = void *(*)(void *, void *, void *, void *, void *, void *, void *, void *);
    return fn_cast<ctor8>(c->newentry->fun)(a1, a2, a3, a4, a5, a6, a7, a8);
}

// The C form, for callers in C; C++ callers use the padding form of the header.
QOR_API void *object_new(symbol *name_space, symbol *classname, ...);
void *object_new(symbol *name_space, symbol *classname, ...) {
    va_list ap;
    va_start(ap, classname);
    void *a[8];
    for (void *&p : a) p = va_arg(ap, void *);
    va_end(ap);
    return object_new_imp(name_space, classname, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

void *object_new_typed_flags(symbol *name_space, symbol *classname, long argc, atom *argv, long flags) {
    if (!classname) return nullptr;
    qorclass *c = class_findbyname(name_space, classname, nullptr);
    if (!c || !c->newentry) return nullptr;
    t_messlist *entry = creation_entry(c);
    object *q = qnew_object();
    if (!(c->flags & CLASS_FLAG_NEWDICTIONARY)) return q ? typedmess_fun(q, entry, classname, argc, argv) : nullptr;

    // Dictionary-constructed classes get one creation dictionary: the one
    // passed in, or one made from the class's prototype and the arguments.
    const model_symbols &s = syms();
    char made = 0;
    t_dictionary *d = object_dictionary_fromnewargs(static_cast<object *>(s.pound_P->binding), c, argc, argv, flags,
                                                    &made);
    if (!d) return nullptr;
    const bool ui = c->flags & CLASS_FLAG_UIOBJECT;
    void *before = s.pound_D->binding;
    if (ui) s.pound_D->binding = d;
    atom arg;
    atom_setobj(&arg, reinterpret_cast<object *>(d));
    void *x = q ? typedmess_fun(q, entry, classname, 1, &arg) : nullptr;
    if (ui) s.pound_D->binding = before;
    if (made) freeobject(reinterpret_cast<object *>(d));
    return x;
}

t_dictionary *object_dictionaryarg(long argc, atom *argv) {
    if (argc <= 0 || !argv || argv[0].type != ATOM_OBJ || !argv[0].value.w_obj) return nullptr;
    object *o = argv[0].value.w_obj;
    static symbol *const dictionary = gensym("dictionary");
    qorclass *c = checked_class_of(o);  // reports an invalid object
    return c && c->name == dictionary ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

t_dictionary *object_dictionary_fromnewargs(object *patcher, qorclass *c, long argc, atom *argv, long flags,
                                            char *made) {
    if (made) *made = 0;
    if (!c) return nullptr;
    if (argc < 0 || !argv) argc = 0;
    t_dictionary *d = object_dictionaryarg(argc, argv);
    bool mine = false;
    if (d) {
        qorcore_dictionary_copyunique_defaults(d, c);
        ++argv;
        --argc;
    } else {
        if (patcher) {
            static symbol *const overridden = gensym("getoverriddenprototype");
            if (auto *proto = static_cast<object *>(object_method(patcher, overridden, c)))
                d = static_cast<t_dictionary *>(object_clone(proto));
            // The patcher is only named by the dictionary, never owned by it.
            if (!d && (d = qorcore_class_cloneprototype(c)))
                dictionary_appendobject_flags(d, syms().pound_P, patcher, DICTIONARY_FLAG_REFERENCE);
        } else {
            d = qorcore_class_cloneprototype(c);
        }
        if (!d) return nullptr;
        mine = true;
    }
    if (argc > 0) {
        static symbol *const stdargs_sym = gensym("stdargs");
        method stdargs = class_method(c, stdargs_sym);
        if (stdargs && stdargs != as_method(method_false)) {
            long n = (c->flags & CLASS_FLAG_STDARGS_ALL) || (flags & 1)
                         ? argc
                         : attr_args_offset(static_cast<short>(argc), argv);
            fn_cast<void *(*)(t_dictionary *, symbol *, long, atom *)>(stdargs)(d, c->name, n, argv);
        }
        attr_args_dictionary(d, static_cast<short>(argc), argv);
    }
    if (mine && made) *made = 1;
    return d;
}

void *object_new_typed(symbol *name_space, symbol *classname, long argc, atom *argv) {
    return object_new_typed_flags(name_space, classname, argc, argv, 0);
}

// --- Lifetime --------------------------------------------------------------------------------

void freeobject(object *x) {
    if (!is_object(x)) {
        object_post(nullptr, "freeobject: %lx: bad object", reinterpret_cast<unsigned long>(x));
        return;
    }
    const model_symbols &s = syms();
    qorclass *c = class_of_valid(x);
    if (c && c->smallheader && c->obexoffset <= 0) {
        free_in_progress counted;
        run_free_functions(c, x);
    } else if (c && !has_extension(c, x)) {
        // Nothing was ever attached: no extension, hence no registration, no
        // clients, no retains, clocks or qelems to purge, and no inlets or
        // outlets. Only the free functions and the event contexts remain.
        free_in_progress counted;
        run_free_functions(c, x);
        if (!c->smallheader && (x->inlet || x->outlet)) {  // made by a free function: released as below
            object_obex_free_internal(x);
            free_chain(x, &x->outlet, "outlet");
            free_chain(x, &x->inlet, "inlet");
        }
        eventcontext_forget_object(x);
    } else {
        // One release among several retains: the object stays.
        if (t_mobex *m = object_mobex(x)) {
            registry_acquire();
            if (std::atomic_ref<int32_t>(m->refcount).fetch_sub(1) - 1 > 0) {
                object_decrement_registered(x);
                registry_release();
                return;
            }
            registry_release();
            if (m->flags & MOBEX_CONSOLEPURGE) qorcore_object_consolepurge(x);
        }
        object_notify(x, s.willfree, nullptr);
        // An object with attachments (a box, a patcher, a styled object)
        // that goes may leave its address to the next one made.
        attribute_values_changed();
        void *scheduler = (c && (c->flags & CLASS_FLAG_BOX)) ? free_lock_scheduler(x) : nullptr;
        free_in_progress counted;
        if (object_unregister(x) != 0) {
            free_unlock_scheduler(scheduler);
            return;
        }
        t_mobex *m = object_mobex(x);
        if (m) mobex_flags(m).fetch_or(MOBEX_BEINGFREED);
        run_free_functions(c, x);
        if (m && (m->flags & MOBEX_CLOCKS)) free_purge_clocks(x, scheduler);
        if (m && (m->flags & MOBEX_QELEMS)) free_purge_qelems(x);
        object_obex_free_internal(x);
        free_unlock_scheduler(scheduler);
        free_owned_scheduler(x);
        // A small header has no inlet and outlet words: its extension lives
        // at the class's offset.
        if (!c || !c->smallheader) {
            free_chain(x, &x->outlet, "outlet");
            free_chain(x, &x->inlet, "inlet");
        }
        eventcontext_forget_object(x);
    }
    if (s.pound_X->binding == x) s.pound_X->binding = nullptr;
    // What the last creation made is forgotten once it is gone: a legacy
    // object box takes the newest object as it finds it.
    object *newest = x;
    g_newest.compare_exchange_strong(newest, nullptr, std::memory_order_relaxed);
    x->magic = 0;
    sysmem_freeptr(x);
}

long within_freeobject(void) { return g_frees_in_progress.load(); }

long object_free(void *x) {
    if (!x || !static_cast<object *>(x)->messlist) return -2;
    freeobject(static_cast<object *>(x));
    return 0;
}

long object_release(object *x) {
    freeobject(x);
    return 0;
}

long object_retain(object *x) {
    t_mobex *m = object_mobex_enforce(x);
    if (!m) return -1;
    std::atomic_ref<int32_t> count(m->refcount);
    int32_t n = count.load();
    do {
        if (n == 0) return -1;
    } while (!count.compare_exchange_weak(n, n + 1));
    return 0;
}

void *object_clone(object *x) { return object_method(x, syms().object_clone, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr); }

void object_zero(object *) {}

long atom_setobj(atom *a, void *o) {
    if (!a) return -2;
    a->type = ATOM_OBJ;
    a->value.w_obj = static_cast<object *>(o);
    return 0;
}

// --- Identity --------------------------------------------------------------------------------

qorclass *object_class(void *x) { return x ? checked_class_of(x) : nullptr; }

symbol *object_classname(void *x) {
    if (!x) return syms().empty;
    return classname_or_empty(checked_class_of(x));
}

long object_classname_compare(void *x, symbol *name) {
    if (!name) return 0;
    return object_classname(x) == name ? 1 : 0;
}

symbol *object_namespace(object *x) {
    if (!x) return syms().empty;
    qorclass *c = checked_class_of(x);
    return c ? class_namespace(c) : syms().empty;
}

symbol *object_boxclassname(object *x, long flag) {
    const model_symbols &s = syms();
    if (!x) return s.empty;
    symbol *classname = object_classname(x);
    symbol *name = nullptr;
    object *box = nullptr;
    if (object_obex_lookup(x, s.pound_B, &box) == 0 && box) {
        if (!is_object(box))
            bug("zgetfn (%s): corrupt object", s.firstname->name);
        else
            name = static_cast<symbol *>(object_method(box, s.firstname, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr));
    }
    if (!name) name = classname;
    if (flag && name != classname) {
        char text[1024];
        std::snprintf(text, sizeof text, "%s [%s]", name->name, classname->name);
        return gensym(text);
    }
    return name;
}

object *object_top_patcher(object *x) {
    if (!is_object(x)) return nullptr;
    object *patcher = nullptr;
    object_obex_lookup(x, syms().pound_P, &patcher);
    if (!patcher && object_classname(x) == syms().jpatcher) patcher = x;
    return patcher ? interface_jpatcher_get_toppatcher(patcher) : nullptr;
}

object *object_top_patcher_with_fallback(object *x) {
    if (object *top = object_top_patcher(x)) return top;
    // An object made outside a patcher (a patcher's own inlet or outlet, say)
    // belongs where its first outlet's first connection leads.
    qorclass *c = is_object(x) ? class_of_valid(x) : nullptr;
    if (!c || c->smallheader || !is_outlet(x->outlet)) return nullptr;
    t_dll *connection = static_cast<t_outlet *>(x->outlet)->connections;
    object *receiver = connection ? connection->receiver : nullptr;
    if (is_inlet(receiver))
        receiver = reinterpret_cast<t_inlet *>(receiver)->owner;
    else if (is_outlet(receiver))
        receiver = reinterpret_cast<t_outlet *>(receiver)->owner;
    return receiver && receiver != x ? object_top_patcher(receiver) : nullptr;
}

long object_patcher_outletsdisabled(object *x) {
    object *top = object_top_patcher_with_fallback(x);
    return top && interface_jpatcher_get_outletsdisabled(top) ? 1 : 0;
}

long object_sendbox(object *x, symbol *s, long argc, atom *argv) {
    object *box = nullptr;
    if (object_obex_lookup(x, syms().pound_B, &box) != 0 || !box || !argv || argc == 0) return -1;
    if (argv[0].type != ATOM_SYM || !argv[0].value.w_sym || argv[0].value.w_sym == syms().empty) return -1;
    if (!is_object(box) || !box->messlist) {
        object_warn(nullptr, "method %s called on invalid object", s ? s->name : "");
        return -1;
    }
    symbol *selector = argv[0].value.w_sym;
    t_messlist *e = typedmess_lookup_quiet(box, selector, 0);
    if (!e) {
        object_error(box, "doesn't understand \"%s\"", selector->name);
        return -1;
    }
    int type = static_cast<unsigned char>(e->argtypes[0]);
    if (type == ARG_ATOMS || (type >= 65 && type <= 68)) {
        using atoms_fn = void *(*)(object *, symbol *, long, atom *, void *);
        fn_cast<atoms_fn>(e->fun)(box, selector, argc - 1, argv + 1, nullptr);
    } else if (type == ARG_DIRECT || type == ARG_ATOMSRET) {
        return -1;
    } else {
        typedmess_fun(box, e, selector, argc - 1, argv + 1);
    }
    return 0;
}

// --- The value protocol ----------------------------------------------------------------------

long object_getvalueof(object *x, long *argc, atom **argv) {
    if (!argc || !argv) return -2;
    return reinterpret_cast<long>(
        object_method(x, syms().getvalueof, argc, argv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

long object_getvalueof_ext(object *x, void *context, long *argc, atom **argv) {
    if (!argc || !argv) return -2;
    const model_symbols &s = syms();
    if (object_getmethod(x, s.getvalueof_ext) != as_method(method_false))
        return reinterpret_cast<long>(
            object_method(x, s.getvalueof_ext, argc, argv, context, nullptr, nullptr, nullptr, nullptr, nullptr));
    return object_getvalueof(x, argc, argv);
}

long object_setvalueof(object *x, long argc, atom *argv) {
    if (argc == 0 || !argv) return -2;
    const model_symbols &s = syms();
    auto r = reinterpret_cast<long>(object_method(x, s.setvalueof, reinterpret_cast<void *>(argc), argv, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr));
    object_notify(x, s.setvalueof, nullptr);
    return r;
}

long object_setvalueof_ext(object *x, void *context, long argc, atom *argv) {
    if (argc == 0 || !argv) return -2;
    const model_symbols &s = syms();
    long r;
    if (object_getmethod(x, s.setvalueof_ext) != as_method(method_false))
        r = reinterpret_cast<long>(object_method(x, s.setvalueof_ext, reinterpret_cast<void *>(argc), argv, context,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr));
    else
        r = reinterpret_cast<long>(object_method(x, s.setvalueof, reinterpret_cast<void *>(argc), argv, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr));
    object_notify(x, s.setvalueof, nullptr);
    return r;
}

long object_getvalueof_default(object *x, long *argc, atom **argv) {
    if (!argc || !argv) return -2;
    if (*argc == 0 || !*argv) {
        *argv = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
        if (!*argv) return -4;
    }
    *argc = 1;
    char text[255];
    std::snprintf(text, sizeof text, "object (%s)", object_classname(x)->name);
    atom_setsym(*argv, gensym(text));
    return 0;
}

// --- symobject --------------------------------------------------------------------------------

t_symobject *symobject_new(symbol *s) {
    if (!g_symobject_class) return nullptr;
    auto *x = static_cast<t_symobject *>(object_alloc(g_symobject_class));
    if (!x) return nullptr;
    x->sym = s ? s : syms().empty;
    x->reserved1 = 0;
    x->reserved2 = 0;
    return x;
}

t_atom_long symobject_linklist_match(void *x, void *s) {
    return x && static_cast<t_symobject *>(x)->sym == static_cast<symbol *>(s) ? 1 : 0;
}

}  // extern "C"
