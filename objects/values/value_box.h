// The parts of array and string boxes that are the same but for the kind of
// value: input methods, binding a name, the records of value inlets and
// outlets, and locking them.
#pragma once

#include <cstring>

#include "objects/values/values_internal.h"

namespace qor::objects::values {

// --- Input methods -------------------------------------------------------------------------------

using setatoms_fn = long (*)(object *, symbol *, long, atom *, long);

// The input methods of a value box whose road is Set.
template <setatoms_fn Set>
struct input_road {
    static void int_in(object *x, t_atom_long v) {
        atom a;
        atom_setlong(&a, v);
        Set(x, nullptr, 1, &a, ARRAYOBJ_KIND_INT);
    }
    static void float_in(object *x, double v) {
        atom a;
        atom_setfloat(&a, v);
        Set(x, nullptr, 1, &a, ARRAYOBJ_KIND_FLOAT);
    }
    static void list_in(object *x, symbol *, long ac, atom *av) { Set(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST); }
    static void anything_in(object *x, symbol *s, long ac, atom *av) {
        const bool selector = s && s->name[0];
        Set(x, selector ? s : nullptr, ac, av, selector ? ARRAYOBJ_KIND_ANYTHING : ARRAYOBJ_KIND_LIST);
    }
    // "<space> <name>": the value registered under the name as one object
    // atom, retained for the call; otherwise the arguments themselves.
    template <class V, V *(*Find)(symbol *), long (*Release)(V *), long Kind>
    static void named_in(object *x, symbol *, long ac, atom *av) {
        if (list_count(ac, av) == 1 && av[0].type == ATOM_SYM)
            if (V *v = Find(av[0].value.w_sym)) {
                atom a;
                atom_setobj(&a, v);
                Set(x, nullptr, 1, &a, Kind);
                Release(v);
                return;
            }
        Set(x, nullptr, ac, av, Kind);
    }
};

// --- Values by name --------------------------------------------------------------------------------

template <class V>
struct value_ops {
    V *(*find_retained)(symbol *);
    V *(*fresh)();  // a new empty value of the kind, locked
    V *(*register_value)(V *, symbol **);
    symbol *(*name_of)(V *);
    long (*release)(V *);
    const char *kind;    // "array", "string"
    symbol *attribute;   // touched when the value changes ("size", "length")
};

inline bool is_single_symbol_name(symbol *s) { return s && std::strncmp(s->name, "obj:", 4) == 0; }

// The value registered under the name (one more reference), or a new one
// registered there; null, with the reason posted, when the registry refuses
// the name: an "obj:" name is reported by the registry (which leaves the
// value unregistered), a name held by another class here.
template <class V>
V *value_for(object *x, symbol *name, const value_ops<V> &ops) {
    if (!is_single_symbol_name(name))
        if (V *found = ops.find_retained(name)) return found;
    V *fresh = ops.fresh();
    if (!fresh) return nullptr;
    symbol *given = name;
    V *v = ops.register_value(fresh, &given);
    if (v && ops.name_of(v) == name) return v;
    if (v) freeobject(reinterpret_cast<object *>(v));
    if (!is_single_symbol_name(name))
        object_error(x, "%s name %s is taken by an object of another kind", ops.kind, name->name);
    return nullptr;
}

// Binds a box or wrapper to the value named by the first argument (a unique
// name for none), under the box's lock. A box always holds a value: a
// refused name leaves a box without one with a value of its own under a
// unique name, and a bound box with the value it had.
template <class V>
t_qor_err bind_name(object *x, V **value, symbol **name_slot, long ac, atom *av, const value_ops<V> &ops) {
    symbol *name = ac > 0 && av && av[0].type == ATOM_SYM && av[0].value.w_sym && av[0].value.w_sym->name[0]
                       ? av[0].value.w_sym
                       : symbol_unique();
    if (name == *name_slot && *value) return 0;
    V *old = nullptr;
    t_systhread_mutex m = box_mutex(x);
    if (m) systhread_mutex_lock(m);
    V *v = value_for(x, name, ops);
    if (!v && !*value) {
        name = symbol_unique();
        v = value_for(x, name, ops);
    }
    if (v) {
        old = *value;
        *value = v;
        *name_slot = name;
    }
    if (m) systhread_mutex_unlock(m);
    if (!v) return -1;
    if (old) ops.release(old);
    touch_and_notify(x, ops.attribute);
    return 0;
}

// The common start of a value box's constructor: the instance with its
// attribute arguments applied and a value bound; *plain receives the number
// of leading arguments that are not attribute settings.
template <class Box>
Box *new_value_box(qorclass *c, long ac, atom *av, long *plain,
                   t_qor_err (*set_name)(object *, object *, long, atom *)) {
    ac = list_count(ac, av);
    symbol *unique = symbol_unique();  // made first, as a box typed without a name gets it
    const short shown = static_cast<short>(ac > 32767 ? 32767 : ac);
    *plain = ac > 0 ? attr_args_offset(shown, av) : 0;
    auto *b = static_cast<Box *>(object_alloc(c));
    if (!b) return nullptr;
    if (ac > *plain) attr_args_process(b, shown, av);
    if (!b->value) {
        atom a;
        atom_setsym(&a, unique);
        set_name(&b->ob, nullptr, 1, &a);
    }
    return b;
}

// --- Records of value inlets and outlets --------------------------------------------------------------

template <class V>
struct inlet_record {
    object ob;
    object *owner;
    long index;
    V *value;  // the record's own, unregistered
    void *proxy;
    long slot;
};

template <class V>
struct outlet_record {
    object ob;
    object *owner;
    long index;
    V *value;  // registered under name
    symbol *name;
    void *outlet;
};

template <class V>
inlet_record<V> *inlet_record_new(qorclass *c, object *owner, long index, V *value) {
    auto *r = static_cast<inlet_record<V> *>(object_alloc(c));
    if (!r) {
        if (value) freeobject(reinterpret_cast<object *>(value));
        return nullptr;
    }
    r->owner = owner;
    r->index = index < 0 ? 0 : index;
    r->value = value;
    r->proxy = r->index > 0 ? proxy_new(owner, r->index, &r->slot) : nullptr;
    return r;
}

template <class V>
void inlet_record_free(inlet_record<V> *r) {
    if (r->value) freeobject(reinterpret_cast<object *>(r->value));
    if (r->proxy) freeobject(static_cast<object *>(r->proxy));
    r->value = nullptr;
    r->proxy = nullptr;
}

template <class V>
outlet_record<V> *outlet_record_new(qorclass *c, object *owner, long index, V *fresh,
                                    V *(*register_value)(V *, symbol **), const char *outlet_type) {
    auto *r = static_cast<outlet_record<V> *>(object_alloc(c));
    if (!r) {
        if (fresh) freeobject(reinterpret_cast<object *>(fresh));
        return nullptr;
    }
    r->owner = owner;
    r->index = index < 0 ? 0 : index;
    r->name = symbol_unique();
    r->value = fresh ? register_value(fresh, &r->name) : nullptr;
    r->outlet = outlet_new(owner, outlet_type);
    return r;
}

template <class V>
void outlet_record_free(outlet_record<V> *r, long (*release)(V *)) {
    if (r->value) release(r->value);
    r->value = nullptr;
}

t_linklist *record_list(object *x, symbol *key);
long class_count(object *x, symbol *key);

// Makes n records, from index n-1 down to 0 (so that proxies and outlets
// are made from the right to the left), and stores their list under key.
template <class R>
void store_records(object *x, symbol *key, long n, R *(*make)(object *, long)) {
    if (n <= 0) return;
    t_linklist *l = linklist_new();
    if (!l) return;
    for (long i = n - 1; i >= 0; --i)
        if (R *r = make(x, i)) linklist_insertindex(l, r, 0);
    object_obex_store(x, key, reinterpret_cast<object *>(l));
}

template <class R>
R *record_at(object *x, symbol *key, long i) {
    t_linklist *l = x && i >= 0 ? record_list(x, key) : nullptr;
    return l ? static_cast<R *>(linklist_getindex(l, i)) : nullptr;
}

// Lock order: the box's mutex, then the inlet values (read) in inlet order,
// then the outlet values (write) in outlet order.
template <class V>
struct value_locks {
    V *(*inlet_value)(object *, long);
    V *(*outlet_value)(object *, long, symbol **);
    void (*read)(V *), (*read_done)(V *), (*write)(V *), (*write_done)(V *);
    symbol *incount, *outcount;

    void lock(object *x, V **slots, long n, long m) const {
        if (!x) return;
        if (t_systhread_mutex mx = box_mutex(x)) systhread_mutex_lock(mx);
        if (!slots) return;
        // Every slot is written, so that unlocking needs no counts: a box
        // whose counts are its own (not its class's) unlocks what it locked.
        for (long i = 0; i < ARRAYOBJ_LOCK_SLOTS; ++i) slots[i] = nullptr;
        for (long i = 0; i < n && i < ARRAYOBJ_MAX_INLETS; ++i)
            if ((slots[i] = inlet_value(x, i))) read(slots[i]);
        for (long i = 0; i < m && i < ARRAYOBJ_MAX_OUTLETS; ++i)
            if ((slots[8 + i] = outlet_value(x, i, nullptr))) write(slots[8 + i]);
    }
    void unlock(object *x, V **slots) const {
        if (!x) return;
        if (t_systhread_mutex mx = box_mutex(x)) systhread_mutex_unlock(mx);
        if (!slots) return;
        for (long i = 0; i < ARRAYOBJ_MAX_INLETS; ++i)
            if (slots[i]) read_done(slots[i]);
        for (long i = 0; i < ARRAYOBJ_MAX_OUTLETS; ++i)
            if (slots[8 + i]) write_done(slots[8 + i]);
    }
};

// --- Classes ---------------------------------------------------------------------------------------

// A method of a script wrapper that answers in a result atom; with atomex it
// takes and gives values of the wrapper kinds.
struct returning_method {
    method fn;
    const char *name;
    bool atomex;
};

// Makes c a script wrapper class: no inlet, the wrapper flag, constructible
// from the script layer, with the returning methods.
void make_wrapper_class(qorclass *c, method atomex_constructor, const returning_method *methods, std::size_t n);

// Registers c in the name space, keeping it in slot; a class that cannot be
// registered is freed.
void register_class(qorclass *&slot, qorclass *c, symbol *space);

// A wrapper's answer of a new object: into the result atom (or freed when
// there is none); none and failure when there is no object.
t_qor_err answer_object(atom *rv, object *o);

// The chained free function: the class's own, then the box's mutex.
void free_chained(object *x, symbol *own_key);

// Moves the class's free function aside and installs the chained one.
void chain_free_function(qorclass *c, symbol *own_key, method chained);

}  // namespace qor::objects::values
