// Atom arrays and string objects registered by name in the "array" and
// "string" name spaces, so that they can travel between objects as the
// two-atom messages "array" <name> and "string" <name>.
#include "kernel/containers/named_values.h"

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::kernel {
namespace {

struct value_symbols {
    symbol *array, *string, *dictionary, *atomarray, *empty, *other_object;
};
const value_symbols &vsyms() {
    static const value_symbols s{gensym("array"),     gensym("string"), gensym("dictionary"),
                                 gensym("atomarray"), gensym(""),       gensym("<other-object>")};
    return s;
}

bool empty_name(symbol *s) { return !s || !s->name[0]; }

object *register_in(symbol *space, object *x, symbol **name) {
    if (!x || !name) return nullptr;
    if (empty_name(*name)) *name = symbol_unique();
    return static_cast<object *>(object_register(space, *name, x));
}

// The object registered under the name in the space, with one more reference,
// when it is of the class the space holds; a foreign object there is not
// handed out as one.
object *find_retained(symbol *space, symbol *name, symbol *cls) {
    if (empty_name(name)) return nullptr;
    auto *x = static_cast<object *>(object_findregistered_retain(space, name));
    if (x && object_classname(x) != cls) {
        object_release(x);
        return nullptr;
    }
    return x;
}

symbol *name_of(void *x) {
    symbol *ns = nullptr, *name = nullptr;
    return object_findregisteredbyptr(&ns, &name, x) == 0 ? name : nullptr;
}

// An element of an array as a value that can travel in a message.
symbol *reduce(object *o, std::vector<object *> *made) {
    const value_symbols &s = vsyms();
    symbol *cls = is_object(o) ? object_classname(o) : nullptr;
    if (cls == s.string) {
        char *text = string_copycstr(reinterpret_cast<t_string *>(o));
        symbol *r = gensym(text ? text : "");
        if (text) sysmem_freeptr(text);
        return r;
    }
    if (cls != s.dictionary && cls != s.atomarray) return s.other_object;
    auto *clone = static_cast<object *>(object_clone(o));
    if (!clone) return s.other_object;
    auto *registered =
        static_cast<object *>(object_register(cls == s.dictionary ? s.dictionary : s.array, nullptr, clone));
    symbol *r = registered ? reg_object_singlesymbyptr(registered) : nullptr;
    if (!r) {
        if (registered) freeobject(registered);
        return s.other_object;
    }
    if (made) made->push_back(registered);
    return r;
}

}  // namespace

value_kind value_kind_of(object *o) {
    if (!is_object(o)) return value_kind::other;
    const value_symbols &s = vsyms();
    symbol *cls = object_classname(o);
    if (cls == s.dictionary) return value_kind::dictionary;
    if (cls == s.atomarray) return value_kind::array;
    if (cls == s.string) return value_kind::string;
    return value_kind::other;
}

symbol *value_space(value_kind k) {
    const value_symbols &s = vsyms();
    switch (k) {
        case value_kind::dictionary: return s.dictionary;
        case value_kind::array: return s.array;
        case value_kind::string: return s.string;
        case value_kind::other: break;
    }
    return nullptr;
}

value_kind value_kind_of_space(symbol *space) {
    const value_symbols &s = vsyms();
    if (space == s.dictionary) return value_kind::dictionary;
    if (space == s.array) return value_kind::array;
    if (space == s.string) return value_kind::string;
    return value_kind::other;
}

object *value_register(value_kind k, object *o, symbol **name) {
    symbol *space = value_space(k);
    return space ? register_in(space, o, name) : nullptr;
}

object *value_find_retained(value_kind k, symbol *name) {
    static symbol *const classes[] = {nullptr, gensym("dictionary"), gensym("atomarray"), gensym("string")};
    symbol *space = value_space(k);
    return space ? find_retained(space, name, classes[static_cast<int>(k)]) : nullptr;
}

long array_reduce_atoms(t_atomarray *a, long *argc, atom **argv, std::vector<object *> *made) {
    if (!a || !argc || !argv) return QOR_ERR_INVALID_PTR;
    // The nested values are cloned while the array still holds them.
    atomarray_rdlock(a);
    long r = copyatoms(a->count, a->atoms, argc, argv);
    if (r == 0) {
        for (long i = 0; i < *argc; ++i)
            if ((*argv)[i].type == ATOM_OBJ) atom_setsym(*argv + i, reduce((*argv)[i].value.w_obj, made));
    }
    atomarray_rdunlock(a);
    return r;
}

long array_toatoms(symbol *name, long *argc, atom **argv, char *found, std::vector<object *> *made) {
    if (found) *found = 0;
    if (!argc || !argv) return QOR_ERR_INVALID_PTR;
    t_atomarray *a = arrayobj_findregistered_retain(name);
    if (!a) return QOR_ERR_GENERIC;
    if (found) *found = 1;
    long r = array_reduce_atoms(a, argc, argv, made);
    object_release(&a->ob);
    return r;
}

long string_toatoms(symbol *name, long *argc, atom **argv, char *found) {
    if (found) *found = 0;
    if (!argc || !argv) return QOR_ERR_INVALID_PTR;
    t_string *s = stringobj_findregistered_retain(name);
    if (!s) return QOR_ERR_GENERIC;
    if (found) *found = 1;
    char *text = string_copycstr(s);
    symbol *value = gensym(text ? text : "");
    if (text) sysmem_freeptr(text);
    object_release(&s->ob);
    if (*argc < 1 || !*argv) {
        *argv = reinterpret_cast<atom *>(sysmem_newptr(sizeof(atom)));
        if (!*argv) {
            *argc = 0;
            return QOR_ERR_OUT_OF_MEM;
        }
    }
    atom_setsym(*argv, value);
    *argc = 1;
    return QOR_ERR_NONE;
}

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

t_atomarray *arrayobj_register(t_atomarray *a, symbol **name) {
    return reinterpret_cast<t_atomarray *>(register_in(vsyms().array, reinterpret_cast<object *>(a), name));
}
long arrayobj_unregister(t_atomarray *a) { return object_unregister(a); }
symbol *arrayobj_namefromptr(t_atomarray *a) { return name_of(a); }
t_atomarray *arrayobj_findregistered_retain(symbol *name) {
    return reinterpret_cast<t_atomarray *>(find_retained(vsyms().array, name, vsyms().atomarray));
}
long arrayobj_release(t_atomarray *a) { return a ? object_release(&a->ob) : long{QOR_ERR_INVALID_PTR}; }
long arrayobj_toatomlist(symbol *name, long *argc, atom **argv, char *found) {
    return array_toatoms(name, argc, argv, found, nullptr);
}

t_string *stringobj_register(t_string *s, symbol **name) {
    return reinterpret_cast<t_string *>(register_in(vsyms().string, reinterpret_cast<object *>(s), name));
}
long stringobj_unregister(t_string *s) { return object_unregister(s); }
symbol *stringobj_namefromptr(t_string *s) { return name_of(s); }
t_string *stringobj_findregistered_retain(symbol *name) {
    return reinterpret_cast<t_string *>(find_retained(vsyms().string, name, vsyms().string));
}
long stringobj_release(t_string *s) { return s ? object_release(&s->ob) : long{QOR_ERR_INVALID_PTR}; }
long stringobj_toatomlist(symbol *name, long *argc, atom **argv, char *found) {
    return string_toatoms(name, argc, argv, found);
}

}  // extern "C"
