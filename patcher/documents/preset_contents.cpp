// Preset slots and the legacy holder of "append" lines. A legacy patcher's
// "vpreset" line makes a holder bound to "#X"; its "append" lines fill the
// slots, which the next preset object takes over (a holder freed before that
// frees them).
#include "patcher/documents/preset_contents.h"

#include <mutex>
#include <vector>

#include "patcher/model/patcher_records.h"

using namespace qor::patcher;

namespace {

qorclass *s_vpreset_class = nullptr;
qorclass *s_preobj_class = nullptr;

constexpr long kRecordOnStack = 512;

void make_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        s_vpreset_class = class_new("vpreset", as_method(vpreset_new), as_method(vpreset_free), sizeof(t_vpreset),
                                    nullptr, ARG_LONG, 0);
        class_addmethod(s_vpreset_class, as_method(vpreset_append), "append", ARG_ATOMS, 0);
        s_preobj_class = class_new("preobj", as_method(preobj_new), as_method(preobj_free), sizeof(t_preobj), nullptr,
                                   ARG_ATOMS, 0);
        class_addmethod(s_preobj_class, as_method(preobj_append), "append", ARG_DIRECT, 0);
    });
}

symbol *pound_X() {
    static symbol *const s = gensym("#X");
    return s;
}

}  // namespace

extern "C" {

t_vpreset *vpreset_new(t_atom_long) {
    make_classes();
    auto *x = s_vpreset_class ? static_cast<t_vpreset *>(object_alloc(s_vpreset_class)) : nullptr;
    if (!x) return nullptr;
    x->slots = linklist_new();
    pound_X()->binding = x;
    return x;
}

void vpreset_free(t_vpreset *x) {
    if (pound_X()->binding == x) pound_X()->binding = nullptr;
    // No preset took the slots over.
    if (x->slots) object_free(x->slots);
    x->slots = nullptr;
}

constexpr t_atom_long kMaxSlots = 32767;

void vpreset_append(t_vpreset *x, symbol *, long argc, atom *argv) {
    if (!x || !x->slots || argc < 2) return;
    const t_atom_long slot = atom_getlong(argv);
    // Slots up to the named one are made on the way, so a line from a
    // damaged file must not ask for billions of them.
    if (slot < 1 || slot > kMaxSlots) {
        object_error(&x->ob, "vpreset: append: no slot %lld", static_cast<long long>(slot));
        return;
    }
    while (linklist_getsize(x->slots) < slot) {
        t_preobj *made = preobj_new(nullptr, 0, nullptr);
        if (!made) return;
        linklist_append(x->slots, made);
    }
    auto *p = static_cast<t_preobj *>(linklist_getindex(x->slots, static_cast<long>(slot - 1)));
    if (!p) return;
    p->used = 1;
    p->slotbyte = static_cast<char>(atom_getlong(argv + 1));
    if (atomarray_getsize(p->contents) < 2)
        atomarray_setatoms(p->contents, argc - 2, argv + 2);
    else
        atomarray_appendatoms(p->contents, argc - 2, argv + 2);
}

t_preobj *preobj_new(symbol *, long, atom *) {
    make_classes();
    auto *x = s_preobj_class ? static_cast<t_preobj *>(object_alloc(s_preobj_class)) : nullptr;
    if (!x) return nullptr;
    x->used = 0;
    x->slotbyte = 0;
    x->contents = atomarray_new(0, nullptr);
    x->name = gensym("");
    return x;
}

void preobj_free(t_preobj *x) {
    if (x->contents) object_free(x->contents);
    x->contents = nullptr;
}

void preobj_append(t_preobj *x, object *o, symbol *selector, long argc, atom *argv) {
    if (!x || !x->contents || !o || argc < 0) return;
    const long n = argc + 4;
    atom local[kRecordOnStack];
    std::vector<atom> heap;
    atom *record = local;
    if (n > kRecordOnStack) {
        heap.resize(static_cast<size_t>(n));
        record = heap.data();
    }
    atom_setlong(record, n);
    atom_setobj(record + 1, o);
    atom_setsym(record + 2, object_classname(o));
    atom_setsym(record + 3, selector ? selector : gensym(""));
    for (long i = 0; i < argc; ++i) record[i + 4] = argv[i];
    atomarray_appendatoms(x->contents, n, record);
}

}  // extern "C"
