// Sending a value of any kind out of an outlet: atom lists sent as an int, a
// float, a list or a message by their first atom, and dictionaries, atom
// arrays and string objects as references by name.
#include "kernel/containers/named_values.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

using namespace qor::kernel;

namespace {

constexpr long kMaxAtoms = 32767;  // the sending functions take a 16-bit count

struct helper_symbols {
    symbol *dictionary, *string, *array, *list;
};
const helper_symbols &hsyms() {
    static const helper_symbols s{gensym("dictionary"), gensym("string"), gensym("array"), gensym("list")};
    return s;
}

short clamp(long n) { return static_cast<short>(n < 0 ? 0 : (n > kMaxAtoms ? kMaxAtoms : n)); }

// Sends a dictionary, array or string by name: its registered name, or a
// new one given just for the send and taken away afterwards; the value is
// held by a reference while the message travels.
void send_wrapped(void *x, object *o, value_kind k) {
    symbol *name = dictobj_namefromptr(o);
    bool named_here = false;
    if (!name) {
        // A fresh unique name is never taken, so the value itself is registered.
        if (value_register(k, o, &name) != o || !name) return;
        named_here = true;
    }
    if (object_retain(o) != 0) {
        if (named_here) object_unregister(o);
        return;
    }
    const helper_symbols &s = hsyms();
    if (k == value_kind::dictionary) {
        atom a;
        atom_setsym(&a, name);
        outlet_anything(x, s.dictionary, 1, &a);
    } else {
        outlet_object(x, k == value_kind::array ? s.array : s.string, name);
    }
    object_release(o);
    if (named_here) object_unregister(o);
}

}  // namespace

extern "C" {

void outlet_atoms_ext(void *x, long argc, atom *argv, long wrap) {
    if (argc <= 0 || !argv) return;
    const atom &first = argv[0];
    if (argc == 1) {
        switch (first.type) {
            case ATOM_LONG:
                outlet_int(x, first.value.w_long);
                break;
            case ATOM_FLOAT:
                outlet_float(x, first.value.w_float);
                break;
            case ATOM_SYM:
                if (first.value.w_sym) outlet_anything(x, first.value.w_sym, 0, nullptr);
                break;
            case ATOM_OBJ:
                if (wrap) {
                    value_kind k = value_kind_of(first.value.w_obj);
                    if (k != value_kind::other) send_wrapped(x, first.value.w_obj, k);
                }
                break;
            default:
                break;
        }
        return;
    }
    switch (first.type) {
        case ATOM_LONG:
        case ATOM_FLOAT:
            outlet_list(x, hsyms().list, clamp(argc), argv);
            break;
        case ATOM_SYM:
            if (first.value.w_sym) outlet_anything(x, first.value.w_sym, clamp(argc - 1), argv + 1);
            break;
        default:
            break;
    }
}

void outlet_atoms(void *x, long argc, atom *argv) { outlet_atoms_ext(x, argc, argv, 0); }

void outlet_atoms_prefix(void *x, symbol *s, long argc, atom *argv) {
    if (s && s->name[0]) {
        outlet_anything(x, s, clamp(argc), argv);
        return;
    }
    if (argc != 1 || !argv || argv[0].type != ATOM_OBJ) {
        outlet_atoms(x, argc, argv);
        return;
    }
    object *o = argv[0].value.w_obj;
    value_kind k = value_kind_of(o);
    symbol *name = k == value_kind::other ? nullptr : dictobj_namefromptr(o);
    if (!name) {
        cpost("outlet_atoms_prefix: bad object: %s", is_object(o) ? object_classname(o)->name : "NULL");
        return;
    }
    const helper_symbols &syms = hsyms();
    if (k == value_kind::dictionary) {
        atom a;
        atom_setsym(&a, name);
        outlet_anything(x, syms.dictionary, 1, &a);
    } else if (k == value_kind::array) {
        outlet_array(x, name);
    } else {
        outlet_string(x, name);
    }
}

void outlet_atomarray(void *x, t_atomarray *array) {
    if (!array) return;
    long argc = 0;
    atom *argv = nullptr;
    if (atomarray_copyatoms(array, &argc, &argv) != 0) return;
    if (argc == 0 || argv[0].type != ATOM_SYM)
        outlet_list(x, hsyms().list, clamp(argc), argv);
    else
        outlet_anything(x, argv[0].value.w_sym, clamp(argc - 1), argv + 1);
    if (argv) sysmem_freeptr(argv);
}

void evnum_incr(void) {}

}  // extern "C"
