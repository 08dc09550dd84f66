// The fifo: a bounded list of recently used items, newest first.
// The inspector keeps its recently used attribute names in fifos of 10.
//
// The fifo never owns its items: every removal takes an item off the list
// without freeing it. Each single list operation locks the list; a compound
// one such as fifo_add_unique does not hold the lock throughout, so one fifo
// is used by one thread at a time.
#include "kernel/containers/containers.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_class.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

qorclass *fifo_class() {
    static qorclass *const c = [] {
        // An optional integer argument: a fifo made by name gets limit 0
        // rather than whatever the missing argument would leave behind.
        qorclass *k = class_new("fifo", as_method(fifo_new), as_method(fifo_free), sizeof(t_fifo), nullptr,
                                ARG_DEFLONG, 0);
        if (k) class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Inserts the item at the front and, when the list then holds more than
// limit items, takes the oldest off: that item, or null.
void *push_front(t_fifo *x, void *item) {
    linklist_insertindex(x->list, item, 0);
    const t_atom_long n = linklist_getsize(x->list);
    if (n <= x->limit) return nullptr;
    void *oldest = linklist_getindex(x->list, static_cast<long>(n - 1));
    linklist_chuckindex(x->list, static_cast<long>(n - 1));
    return oldest;
}

}  // namespace

extern "C" {

t_fifo *fifo_new(t_atom_long limit) {
    qorclass *c = fifo_class();
    auto *x = c ? static_cast<t_fifo *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->list = linklist_new();
    x->limit = limit;
    x->keepitems = 1;
    if (!x->list) {
        freeobject(&x->ob);
        return nullptr;
    }
    return x;
}

void fifo_free(t_fifo *x) {
    if (!x) return;
    if (x->list) linklist_chuck(x->list);
    x->list = nullptr;
}

void fifo_clear(t_fifo *x) {
    if (!x) return;
    if (x->list) linklist_chuck(x->list);
    x->list = linklist_new();
}

t_atom_long fifo_getitemcount(t_fifo *x) { return x && x->list ? linklist_getsize(x->list) : 0; }

t_atom_long fifo_contains(t_fifo *x, void *item) {
    return x && x->list && linklist_objptr2index(x->list, item) >= 0 ? 1 : 0;
}

void *fifo_add_unique(t_fifo *x, void *item) {
    if (!x || !x->list) return nullptr;
    const t_atom_long index = linklist_objptr2index(x->list, item);
    if (index == 0) return nullptr;
    if (index > 0) linklist_chuckindex(x->list, static_cast<long>(index));
    return push_front(x, item);
}

void fifo_symbols_toatoms_newestfirst(t_fifo *x, long *count, atom **atoms) {
    if (!x || !x->list || !count || !atoms) return;
    const t_atom_long n = linklist_getsize(x->list);
    if (n <= 0) return;
    *atoms = nullptr;
    *count = 0;
    auto **items = reinterpret_cast<void **>(sysmem_newptr(static_cast<long>(n * sizeof(void *))));
    auto *out = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(n * sizeof(atom))));
    if (items && out) {
        const t_atom_long got = linklist_makearray(x->list, items, static_cast<long>(n));
        for (t_atom_long i = 0; i < got; ++i) atom_setsym(out + i, static_cast<symbol *>(items[i]));
        *atoms = out;
        *count = got > 0 ? static_cast<long>(got) : 0;
        out = nullptr;
    }
    if (items) sysmem_freeptr(items);
    if (out) sysmem_freeptr(out);
}

void fifo_symbols_fromatoms(t_fifo *x, long argc, atom *argv, long options) {
    if (!x || !x->list || argc <= 0 || !argv) return;
    const bool first_to_last = (options & 4) != 0;
    const bool unique = (options & 2) != 0;
    for (long k = 0; k < argc; ++k) {
        symbol *s = atom_getsym(argv + (first_to_last ? k : argc - 1 - k));
        if (unique) fifo_add_unique(x, s);
        else push_front(x, s);
    }
}

}  // extern "C"
