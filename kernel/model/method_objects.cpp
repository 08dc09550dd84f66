// Method objects (one method entry held as an object), the method objects an
// instance finds for a selector, and typed wrappers: the typed entries that
// direct-call methods answer with when their selector arrives as a message.
#include <atomic>
#include <cstdarg>
#include <cstring>

#include "kernel/containers/containers.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

// Registers and finds methods at three levels: single method objects, an instance's own methods,
// and a class's typed wrappers. The varargs functions all go through fill_entry, which builds one
// t_messlist. That entry is handed to method_object_new_messlist, or kept as plain memory in the
// class's wrapper table. The tables are made on first use and hang on the object's extension or
// the class's extras. Lookups try the instance first and fall back to its class.
constexpr long kTypedWrapperSlots = 59;
constexpr int kMaxTypes = 7;
constexpr long kOwnMethodSlots = 7;

// Fills an entry from a selector text, a function and type codes up to a 0;
// at most seven codes are kept, and a 0 byte always follows them.
void fill_entry(t_messlist *e, method m, const char *selector, va_list ap) {
    // Clearing first is what ends the type list: with three codes given, argtypes[0] to [2] are
    // set and the rest stay 0. Callers must end their list with 0 unless they pass seven codes,
    // since reading stops after the seventh.
    std::memset(e, 0, sizeof *e);
    e->selector = gensym(selector);
    e->fun = m;
    for (int i = 0; i < kMaxTypes; ++i) {
        const int t = va_arg(ap, int);
        if (t == 0) break;
        e->argtypes[i] = static_cast<char>(t);
    }
}

t_hashtab *typed_wrappers_of(qorclass *c) {
    return static_cast<t_hashtab *>(class_extra_lookup(c, dsyms().typedwrapper));
}

// The stored values are bare t_messlist records cast to object pointers, so nothing may treat them
// as objects. A null table gives null, which lets callers pass on a failed lookup.
t_messlist *wrapper_in(t_hashtab *table, symbol *selector) {
    object *w = nullptr;
    if (table) hashtab_lookup(table, selector, &w);
    return reinterpret_cast<t_messlist *>(w);
}

// The object's own method table; null (after the bad-object post for an
// invalid object) when it has none.
t_hashtab *own_methods(object *x) {
    if (!checked_class_of(x)) return nullptr;
    object *table = nullptr;
    if (object_obex_lookup(x, dsyms().methods, &table) != 0 || !is_object(table)) return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

}  // namespace

namespace qor::kernel {

t_messlist *class_typed_wrapper(qorclass *c, symbol *selector) { return wrapper_in(typed_wrappers_of(c), selector); }

}  // namespace qor::kernel

extern "C" {

// --- Method objects ------------------------------------------------------------------------

object *method_object_new(method m, const char *name, ...) {
    if (!m || !name) return method_object_new_messlist(nullptr);
    t_messlist e;
    va_list ap;
    va_start(ap, name);
    fill_entry(&e, m, name, ap);
    va_end(ap);
    return method_object_new_messlist(&e);
}

symbol *method_object_getname(object *mo) {
    t_messlist *e = method_object_getmesslist(mo);
    return e ? e->selector : nullptr;
}

// Only the entry's selector changes. A table that already holds this method object keeps it under
// the old key.
void method_object_setname(object *mo, symbol *name) {
    if (t_messlist *e = method_object_getmesslist(mo)) e->selector = name;
}

void method_object_setmesslist(object *mo, t_messlist *entry) {
    t_messlist *e = method_object_getmesslist(mo);
    if (e && entry) *e = *entry;
}

method method_object_getmethod(object *mo) {
    t_messlist *e = method_object_getmesslist(mo);
    return e ? e->fun : nullptr;
}

void method_object_setmethod(object *mo, method m) {
    if (t_messlist *e = method_object_getmesslist(mo)) e->fun = m;
}

void method_object_free(object *) {}

// A method added to this one object hides a class method of the same selector.
object *object_getmethod_object(object *x, symbol *selector) {
    if (!is_object(x) || !x->messlist) return nullptr;
    if (object *mo = own_method_object(x, selector)) return mo;
    qorclass *c = class_of_valid(x);
    return c ? class_getmethod_object(c, selector) : nullptr;
}

// --- Methods of one object ------------------------------------------------------------------

long object_addmethod(object *x, method m, const char *selector, ...) {
    if (!x) return -2;
    qorclass *c = checked_class_of(x);
    if (!c || !selector) return -1;
    // The flag word is shared by all instances of the class, so an atomic OR keeps bits that
    // another thread sets at the same moment.
    std::atomic_ref<t_atom_long>(c->flags).fetch_or(CLASS_FLAG_OBJECT_METHOD);
    t_messlist e;
    va_list ap;
    va_start(ap, selector);
    fill_entry(&e, m, selector, ap);
    va_end(ap);
    object *mo = method_object_new_messlist(&e);
    if (!mo) return -1;
    object *sticky = nullptr;
    // Attributes kept under the object's sticky_method key are cloned onto each method object
    // added while they are there.
    if (object_obex_lookup(x, gensym("sticky_method"), &sticky) == 0 && is_object(sticky))
        clone_attribute_table(reinterpret_cast<t_hashtab *>(sticky), mo);
    object *table = nullptr;
    if (object_obex_lookup(x, dsyms().methods, &table) != 0 || !is_object(table)) {
        t_hashtab *made = hashtab_new(kOwnMethodSlots);
        // Once the store succeeds the extension owns the table. Before that, both the new table
        // and the method object are still ours to free.
        if (!made || object_obex_store(x, dsyms().methods, &made->ob) != 0) {
            if (made) freeobject(&made->ob);
            freeobject(mo);
            return -1;
        }
        table = &made->ob;
    }
    hashtab_store(reinterpret_cast<t_hashtab *>(table), e.selector, mo);
    return 0;
}

// Returns -2 for a null argument and -1 when the object has no table of its own. A selector
// missing from the table still gives 0.
long object_deletemethod(object *x, symbol *selector) {
    if (!x || !selector) return -2;
    t_hashtab *table = own_methods(x);
    if (!table) return -1;
    hashtab_delete(table, selector);
    return 0;
}

// Unlike object_deletemethod, this takes the method object out of the table without freeing it, so
// it suits a caller that goes on using it.
long object_chuckmethod(object *x, symbol *selector) {
    if (!x || !selector) return -2;
    t_hashtab *table = own_methods(x);
    if (!table) return -1;
    hashtab_chuckkey(table, selector);
    return 0;
}

// --- Typed wrappers ---------------------------------------------------------------------------

long class_addtypedwrapper(qorclass *c, method m, const char *name, ...) {
    if (!c) return -2;
    t_hashtab *table = typed_wrappers_of(c);
    if (!table) {
        table = hashtab_new(kTypedWrapperSlots);
        if (!table) return -2;
        if (class_extra_storeflags(c, dsyms().typedwrapper, &table->ob, 0) != 0) {
            freeobject(&table->ob);
            return -2;
        }
    }
    auto *e = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
    if (!e) return -2;
    va_list ap;
    va_start(ap, name);
    fill_entry(e, m, name ? name : "", ap);
    va_end(ap);
    // The entry came from sysmem and has no object header; OWNFLAG_MEMORY makes the table release
    // it as memory, not as an object.
    hashtab_storeflags(table, e->selector, reinterpret_cast<object *>(e), OWNFLAG_MEMORY);
    return 0;
}

t_messlist *class_typedwrapper_get(qorclass *c, symbol *selector) {
    return c ? class_typed_wrapper(c, selector) : nullptr;
}

// The object's own wrapper table is tried first, and a selector it lacks is still looked for in
// the class.
t_messlist *object_typedwrapper_get(object *x, symbol *selector) {
    if (!is_object(x) || !x->messlist) return nullptr;
    object *own = nullptr;
    if (object_obex_lookup(x, dsyms().typedwrapper, &own) == 0 && is_object(own))
        if (t_messlist *w = wrapper_in(reinterpret_cast<t_hashtab *>(own), selector)) return w;
    qorclass *c = class_of_valid(x);
    return c ? class_typed_wrapper(c, selector) : nullptr;
}

}  // extern "C"
