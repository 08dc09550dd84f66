// Attribute values given at creation: "@name value..." groups in an
// object's typed arguments, and clearing the changed marks afterwards.
#include <atomic>
#include <cstring>
#include <vector>

#include "kernel/containers/containers.h"
#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::kernel;

// The name an atom gives as an attribute argument ("@" and at least one
// character, as a symbol or, unless only_symbols, a string object), or null.
symbol *attr_arg_name(const atom &a, bool only_symbols) {
    const char *text = nullptr;
    if (a.type == ATOM_SYM && a.value.w_sym) {
        text = a.value.w_sym->name;
    } else if (!only_symbols && a.type == ATOM_OBJ && atomisstring(&a)) {
        text = string_getptr(reinterpret_cast<t_string *>(a.value.w_obj));
    }
    if (!text || text[0] != '@' || !text[1]) return nullptr;
    return gensym(text + 1);
}

long first_attr_arg(long ac, const atom *av, bool only_symbols) {
    if (!av || ac <= 0) return ac > 0 ? ac : 0;
    for (long i = 0; i < ac; ++i)
        if (attr_arg_name(av[i], only_symbols)) return i;
    return ac;
}

bool names_hold(t_atomarray *names, symbol *name) {
    long n = 0;
    atom *av = nullptr;
    atomarray_getatoms(names, &n, &av);
    for (long i = 0; i < n; ++i) {
        if (av[i].type == ATOM_SYM && av[i].value.w_sym == name) return true;
        if (av[i].type == ATOM_OBJ && atomisstring(&av[i]) &&
            std::strcmp(string_getptr(reinterpret_cast<t_string *>(av[i].value.w_obj)), name->name) == 0)
            return true;
    }
    return false;
}

void send_group(object *x, symbol *name, long n, atom *values) {
    object_method_imp(x, name, reinterpret_cast<void *>(n), n ? values : nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
}

t_atomarray *apply_groups(object *x, long ac, atom *av, long flags, bool want_names) {
    t_atomarray *names = nullptr;
    if (!x || !av || ac <= 0) return nullptr;
    // "parameter_enable" is sent after every other group: enabling the
    // parameter reads the values the other attributes were given.
    long deferred_start = -1, deferred_n = 0;
    long i = first_attr_arg(ac, av, false);
    while (i < ac) {
        symbol *name = attr_arg_name(av[i], false);
        long start = i + 1, end = start;
        while (end < ac && !attr_arg_name(av[end], false)) ++end;
        long n = end - start;
        i = end;
        if (n == 0 && end == ac && !(flags & ATTR_ARGS_EMPTY_LAST)) break;
        object *attr = object_attr_get(x, name);
        if (!attr || !attr_allows(attr, ATTR_SET_OPAQUE_USER)) {
            object_error(x, "\"%s\" is not a valid attribute argument", name->name);
            continue;
        }
        if (want_names) {
            if (!names) names = atomarray_new(0, nullptr);
            if (names && !names_hold(names, name)) {
                atom a;
                atom_setsym(&a, name);
                atomarray_appendatom(names, &a);
            }
        }
        if (flags & ATTR_ARGS_CHECK_ONLY) continue;
        if (name == asyms().parameter_enable) {
            deferred_start = start;
            deferred_n = n;
            continue;
        }
        send_group(x, name, n, av + start);
    }
    if (deferred_start >= 0) send_group(x, asyms().parameter_enable, deferred_n, av + deferred_start);
    return names;
}

}  // namespace

extern "C" {

long attr_args_offset(short ac, atom *av) { return first_attr_arg(ac, av, false); }

void attr_args_process(void *x, short ac, atom *av) { apply_groups(static_cast<object *>(x), ac, av, 0, false); }

void attr_args_process_flags(void *x, short ac, atom *av, long flags) {
    apply_groups(static_cast<object *>(x), ac, av, flags, false);
}

t_atomarray *attr_args_process_getnames(void *x, short ac, atom *av) {
    return apply_groups(static_cast<object *>(x), ac, av, 0, true);
}

t_qor_err object_attr_cleanall(void *xp) {
    auto *x = static_cast<object *>(xp);
    if (!is_object(x)) return 0;
    // Every object made from a dictionary comes here, and a box's class has
    // a hundred attributes: the kernel's own are cleaned in one pass under
    // each slot's lock; others (their flags are theirs to keep, through a
    // message) once the tables are let go.
    std::vector<object *> others;
    const auto clean = [](object *attr, void *later) {
        if (!attr) return;
        if (attr_common *a = own_attr(attr)) {
            std::atomic_ref<t_atom_long> flags(a->flags);
            if (flags.load(std::memory_order_relaxed) & ATTR_DIRTY)
                flags.fetch_and(~ATTR_DIRTY, std::memory_order_relaxed);
        } else {
            static_cast<std::vector<object *> *>(later)->push_back(attr);
        }
    };
    if (qorclass *c = class_of_valid(x); c && c->attributes) hashtab_eachvalue_held(c->attributes, clean, &others);
    if (t_hashtab *t = instance_attrs(x)) hashtab_eachvalue_held(t, clean, &others);
    for (object *attr : others) attr_set_flags(attr, attr_flags(attr) & ~ATTR_DIRTY);
    return 0;
}

}  // extern "C"
