// Atoms holding dictionaries, atom arrays and string objects, made fit to
// travel as text ("obj:<space>:<name>" symbols), to be stored in a
// dictionary (clones the dictionary owns), or to be sent out of an outlet
// (by name).
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/containers/named_values.h"
#include "qor/qor.h"

using qor::kernel::value_find_retained;
using qor::kernel::value_kind;
using qor::kernel::value_kind_of;
using qor::kernel::value_kind_of_space;
using qor::kernel::value_register;
using qor::kernel::value_space;

namespace {

struct value_symbols {
    symbol *other_object, *dictwrap, *arraywrap, *stringwrap, *name;
};
const value_symbols &vsyms() {
    static const value_symbols s{gensym("<other-object>"), gensym("dictwrap"), gensym("arraywrap"),
                                 gensym("stringwrap"), gensym("name")};
    return s;
}

symbol *registered_name(object *o) {
    symbol *ns = nullptr, *name = nullptr;
    return object_findregisteredbyptr(&ns, &name, o) == 0 ? name : nullptr;
}

// The "obj:<space>:<name>" symbol of a registered value.
symbol *single_symbol(symbol *space, symbol *name) {
    if (symbol *s = reg_object_singlesym(space, name)) return s;
    object_error(nullptr, "could not create registered object single symbol for %s", name->name);
    char text[2048];
    std::snprintf(text, sizeof text, "obj:%s:%s", space->name, name->name);
    return gensym(text);
}

// The value a script-side wrapper holds: its first field after the header.
object *wrapped_value(object *wrapper) {
    object *inner = nullptr;
    std::memcpy(&inner, reinterpret_cast<char *>(wrapper) + sizeof(object), sizeof inner);
    return inner;
}

object *clone_or(object *o, value_kind k, object *(*make_empty)()) {
    object *c = o && value_kind_of(o) == k ? static_cast<object *>(object_clone(o)) : nullptr;
    return c ? c : make_empty();
}

object *new_dictionary() { return reinterpret_cast<object *>(dictionary_new()); }
object *new_array() { return reinterpret_cast<object *>(atomarray_new(0, nullptr)); }
object *new_string() { return reinterpret_cast<object *>(string_new("")); }

// What a dictionary stores for an object: a clone of a value (or of the
// value a wrapper holds), which the holder of the list owns; any other
// object as it is.
object *stored_form(object *o) {
    const value_symbols &s = vsyms();
    symbol *cls = object_classname(o);
    if (cls == s.dictwrap) {
        t_dictionary *d = dictobj_findregistered_clone(object_attr_getsym(o, s.name));
        return d ? reinterpret_cast<object *>(d) : new_dictionary();
    }
    if (cls == s.arraywrap) return clone_or(wrapped_value(o), value_kind::array, new_array);
    if (cls == s.stringwrap) return clone_or(wrapped_value(o), value_kind::string, new_string);
    switch (value_kind_of(o)) {
        case value_kind::dictionary: return clone_or(o, value_kind::dictionary, new_dictionary);
        case value_kind::array: return clone_or(o, value_kind::array, new_array);
        case value_kind::string: return clone_or(o, value_kind::string, new_string);
        case value_kind::other: break;
    }
    return o;
}

// The registered value an "obj:<space>:<name>" symbol names, when it is a
// dictionary, atom array or string registered in its own name space.
object *named_value(symbol *s) {
    if (std::strncmp(s->name, "obj:", 4) != 0) return nullptr;
    symbol *space = nullptr, *name = nullptr;
    object *o = nullptr;
    if (reg_object_singlesym_split_resolve(s, &space, &name, &o) != 0 || !o) return nullptr;
    const value_kind k = value_kind_of_space(space);
    return k != value_kind::other && value_kind_of(o) == k ? o : nullptr;
}

long convert_atoms(long ac, const atom *src, atom *dst, bool resolve) {
    if (ac <= 0 || !src || !dst) return 0;
    long out = 0;
    for (long i = 0; i < ac; ++i) {
        const atom a = src[i];
        atom made = a;
        if (a.type == ATOM_OBJ && a.value.w_obj) {
            atom_setobj(&made, stored_form(a.value.w_obj));
        } else if (a.type == ATOM_SYM && a.value.w_sym) {
            if (object *named = named_value(a.value.w_sym)) {
                atom_setobj(&made, stored_form(named));
            } else if (resolve && i + 1 < ac && src[i + 1].type == ATOM_SYM && src[i + 1].value.w_sym) {
                // "dictionary <name>" and its kin: a registered value given by name.
                const value_kind k = value_kind_of_space(a.value.w_sym);
                auto *found = k == value_kind::other ? nullptr
                                               : static_cast<object *>(
                                                     object_findregistered(a.value.w_sym, src[i + 1].value.w_sym));
                if (found && value_kind_of(found) == k) {
                    atom_setobj(&made, stored_form(found));
                    ++i;
                }
            }
        }
        dst[out++] = made;
    }
    return out;
}

// Sends one object: a value by the name it is registered under (given one
// for good when it has none), held by a reference while the message
// travels; any other object as "<other-object>".
void send_object(void *outlet, symbol *prefix, object *o) {
    const value_kind k = value_kind_of(o);
    if (k == value_kind::other) {
        atom a;
        atom_setsym(&a, vsyms().other_object);
        outlet_atoms_prefix(outlet, prefix, 1, &a);
        return;
    }
    symbol *name = registered_name(o);
    if (!name && value_register(k, o, &name) != o) return;  // a fresh unique name is never taken
    if (!name || object_retain(o) != 0) return;
    atom msg[2];
    atom_setsym(&msg[0], value_space(k));
    atom_setsym(&msg[1], name);
    if (prefix && prefix->name[0])
        outlet_anything(outlet, prefix, 2, msg);
    else
        outlet_atoms(outlet, 2, msg);
    object_release(o);
}

}  // namespace

extern "C" {

long dictobj_atom_safety_flags(atom *a, long flags) {
    if (!a || a->type != ATOM_OBJ) return 0;
    object *o = a->value.w_obj;
    if (!o) return 1;
    const value_kind k = value_kind_of(o);
    if (k == value_kind::other) {
        atom_setsym(a, vsyms().other_object);
        return 1;
    }
    symbol *space = value_space(k);
    symbol *name = registered_name(o);
    if (name) {
        if (flags == 1) {
            // One more reference, for the receiver to own.
            object *held = value_find_retained(k, name);
            if (held != o) {
                if (held) object_release(held);
                object_retain(o);
            }
        }
    } else {
        if (flags != 1) {
            char text[256];
            std::snprintf(text, sizeof text, "%s_object", object_classname(o)->name);
            atom_setsym(a, gensym(text));
            return 0;
        }
        if (value_register(k, o, &name) != o || !name) return 0;
        object_retain(o);
    }
    atom_setsym(a, single_symbol(space, name));
    return 0;
}

long dictobj_atom_safety(atom *a) { return dictobj_atom_safety_flags(a, 0); }

void dictobj_atom_release(atom *a) {
    if (!a || a->type != ATOM_OBJ || !a->value.w_obj) return;
    const value_kind k = value_kind_of(a->value.w_obj);
    if (k == value_kind::dictionary || k == value_kind::array) object_release(a->value.w_obj);
}

long dictobj_convertatoms(long ac, atom *src, void *, atom *dst) { return convert_atoms(ac, src, dst, false); }

long dictobj_convertatoms2(long ac, atom *src, atom *dst) { return convert_atoms(ac, src, dst, true); }

void dictobj_outlet_atoms_prefix_ext(void *outlet, symbol *prefix, long ac, atom *av, long legacy) {
    if (ac == 1 && av && av[0].type == ATOM_OBJ) {
        send_object(outlet, prefix, av[0].value.w_obj);
        return;
    }
    if (ac > 1 && av && av[0].type == ATOM_OBJ) {
        if (legacy) {
            std::vector<atom> safe(av, av + ac);
            for (atom &a : safe) dictobj_atom_safety_flags(&a, 1);
            outlet_atoms_prefix(outlet, prefix, ac, safe.data());
            return;
        }
        // The whole list as one new array, registered for the receiver, who
        // holds the only reference to it once it is sent.
        t_atomarray *list = atomarray_new(ac, av);
        if (!list) return;
        atom one;
        atom_setobj(&one, list);
        dictobj_atom_safety_flags(&one, 1);
        object_release(reinterpret_cast<object *>(list));
        if (one.type == ATOM_SYM) outlet_atoms_prefix(outlet, prefix, 1, &one);
        return;
    }
    outlet_atoms_prefix(outlet, prefix, ac, av);
}

void dictobj_outlet_atoms(void *outlet, long ac, atom *av) {
    dictobj_outlet_atoms_prefix_ext(outlet, nullptr, ac, av, 0);
}

void dictobj_outlet_atoms_prefix(void *outlet, symbol *prefix, long ac, atom *av) {
    dictobj_outlet_atoms_prefix_ext(outlet, prefix, ac, av, 0);
}

}  // extern "C"
