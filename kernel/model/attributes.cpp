// Attribute objects: the four attribute classes, their value storage and
// conversions, and the clip and procedure filters.
#include "kernel/model/attributes.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::kernel {

namespace {

// The classes stay null until attr_init fills them in. The four attribute classes are also
// compared by address in kernel_class to decide whether a record may be read directly.
qorclass *g_attribute, *g_threadspecific, *g_offset, *g_offset_array, *g_clip, *g_proc;
// Source of the keys that tie a thread-specific attribute to its entry in each thread's t_values.
// It only counts up, so a freed attribute's key does not come back for a later one.
std::atomic<t_atom_long> g_next_key{1};

// Whether c is one of the kernel's attribute classes; the record of an
// attribute read directly, or null (below).
bool kernel_class(const qorclass *c);
attr_common *readable_attr(object *attr);

// Each thread's values of thread-specific attributes, by key.
thread_local std::unordered_map<t_atom_long, atom> t_values;

// Settings of the scale-and-clip filter. attr_init publishes these fields as attributes through
// offsetof, so a field's C type must keep matching the type named there: double for float64, char
// for char, symbol pointer for symbol. The object header comes first so that a filter pointer is
// also an object pointer.
struct clip_filter {
    object ob;
    symbol *type;
    double scale, min, max;
    char usescale, usemin, usemax;
};

// Filter that hands the values to a caller's function. The function gets the atoms in place and
// the count by value, so it can rewrite values but cannot make the list longer or shorter.
struct proc_filter {
    object ob;
    method proc;
};

// Element width of a type; posts for types it does not know.
long type_width(symbol *type) {
    const attr_symbols &s = asyms();
    if (type == s.char_) return 1;
    if (type == s.long_ || type == s.atom_long || type == s.float64 || type == s.symbol_ || type == s.pointer ||
        type == s.object_)
        return 8;
    if (type == s.int32 || type == s.float32) return 4;
    if (type == s.atom) return static_cast<long>(sizeof(atom));
    if (type == s.filepath) return 2;
    // The null test matters because an offset attribute may be created with a null type, which
    // ends up here.
    post("attribute: unknown type '%s'", type ? type->name : "NULL");
    return 0;
}

// One element between storage and an atom. Path identifiers are held only
// by single offset attributes (with_path).
void load(symbol *type, const char *p, atom *a, bool with_path) {
    const attr_symbols &s = asyms();
    if (type == s.char_) {
        // The byte is read as unsigned: a stored 0xC8 comes back as 200, not as -56.
        atom_setlong(a, static_cast<unsigned char>(*p));
    } else if (type == s.long_ || type == s.atom_long) {
        t_atom_long v;
        std::memcpy(&v, p, sizeof v);
        atom_setlong(a, v);
    } else if (type == s.int32) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        atom_setlong(a, v);
    } else if (type == s.float32) {
        float v;
        std::memcpy(&v, p, sizeof v);
        atom_setfloat(a, v);
    } else if (type == s.float64) {
        double v;
        std::memcpy(&v, p, sizeof v);
        atom_setfloat(a, v);
    } else if (type == s.symbol_) {
        symbol *v;
        std::memcpy(&v, p, sizeof v);
        atom_setsym(a, v);
    } else if (type == s.pointer || type == s.object_) {
        void *v;
        std::memcpy(&v, p, sizeof v);
        atom_setobj(a, v);
    } else if (type == s.atom) {
        std::memcpy(a, p, sizeof(atom));
    } else if (type == s.filepath && with_path) {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        atom_setlong(a, v);
    } else {
        atom_setlong(a, 0);
    }
}

// Counterpart of load, with the same type tests. Integers narrower than the atom keep their low
// bits instead of being clamped: 300 stored as a char becomes 44, since 300 & 0xff is 44. For an
// unknown type, or a path identifier without with_path, nothing is written.
void store(symbol *type, char *p, const atom *a, bool with_path) {
    const attr_symbols &s = asyms();
    if (type == s.char_) {
        *p = static_cast<char>(atom_getlong(a) & 0xff);
    } else if (type == s.long_ || type == s.atom_long) {
        t_atom_long v = atom_getlong(a);
        std::memcpy(p, &v, sizeof v);
    } else if (type == s.int32) {
        // Going through the unsigned type keeps the low 32 bits: 4294967301 is stored as 5.
        auto v = static_cast<int32_t>(static_cast<uint32_t>(atom_getlong(a)));
        std::memcpy(p, &v, sizeof v);
    } else if (type == s.float32) {
        auto v = static_cast<float>(atom_getfloat(a));
        std::memcpy(p, &v, sizeof v);
    } else if (type == s.float64) {
        double v = atom_getfloat(a);
        std::memcpy(p, &v, sizeof v);
    } else if (type == s.symbol_) {
        symbol *v = atom_getsym(a);
        std::memcpy(p, &v, sizeof v);
    } else if (type == s.pointer || type == s.object_) {
        object *v = atom_getobj(a);
        std::memcpy(p, &v, sizeof v);
    } else if (type == s.atom) {
        std::memcpy(p, a, sizeof(atom));
    } else if (type == s.filepath && with_path) {
        // Keeps the low 16 bits and reads them as signed, so 65535 is stored as -1 and load
        // returns -1.
        auto v = static_cast<int16_t>(static_cast<uint16_t>(atom_getlong(a)));
        std::memcpy(p, &v, sizeof v);
    }
}

// Out-arguments: the caller's list when it gave one (the count capped to
// it), else a new list of n atoms. -4 when it cannot be made.
t_qor_err out_list(long n, long *ac, atom **av) {
    // Both a positive count and a list are needed for the caller's memory to be used. With room
    // for 8 and 3 values to give, the count becomes 3; with room for 2 and 3 values, it stays 2
    // and the getter fills just those two.
    if (*ac > 0 && *av) {
        if (n < *ac) *ac = n;
        return 0;
    }
    *ac = n;
    *av = nullptr;
    // An empty value leaves a null list and counts as success, so callers have to look at the list
    // before using or freeing it.
    if (n <= 0) return 0;
    *av = static_cast<atom *>(static_cast<void *>(sysmem_newptr(n * static_cast<long>(sizeof(atom)))));
    if (!*av) {
        *ac = 0;
        return -4;
    }
    return 0;
}

// A byte copy of an attribute or filter of the kernel's own classes, with
// clones of its own attributes (the attribute's attribute-attributes).
object *clone_bytes(object *src) {
    qorclass *c = class_of_valid(src);
    auto *copy = static_cast<object *>(object_alloc(c));
    if (!copy) return nullptr;
    // The copy starts behind the object header, because object_alloc has already given the new
    // object a header of its own. The size comes from the class, so the fields of a derived class
    // are copied too.
    std::memcpy(reinterpret_cast<char *>(copy) + sizeof(object), reinterpret_cast<char *>(src) + sizeof(object),
                static_cast<size_t>(c->size) - sizeof(object));
    if (t_hashtab *t = instance_attrs(src)) {
        long n = 0;
        symbol **keys = nullptr;
        hashtab_getkeys(t, &n, &keys);
        for (long i = 0; i < n; ++i) {
            object *a = nullptr;
            hashtab_lookup(t, keys[i], &a);
            // Each nested attribute is cloned before it is added, so source and copy do not share
            // one. An entry that cannot be cloned is left out and the rest still go across.
            if (auto *cl = a ? static_cast<object *>(object_clone(a)) : nullptr) object_addattr_impl(copy, cl, 1);
        }
        // The key array was allocated by hashtab_getkeys and has to be freed here; the symbols it
        // points to are not owned.
        if (keys) sysmem_freeptr(keys);
    }
    return copy;
}

// ---- Common methods ------------------------------------------------------

symbol *m_getname(attr_common *x) { return x ? x->name : nullptr; }
symbol *m_gettype(attr_common *x) { return x ? x->type : nullptr; }

// The extra accessors are function pointers stored in the attribute's object storage as if they
// were objects, which is why the result is cast back to a method. Null means none was set.
method ext_of(object *attr, symbol *key) {
    object *v = nullptr;
    if (object_obex_lookup(attr, key, &v) != 0) return nullptr;
    return reinterpret_cast<method>(v);
}

// With a filter installed, the caller receives a wrapper instead of the bare accessor. The
// wrappers take the same arguments as the accessor they stand for, so whoever calls the returned
// method gets filtered values without having to know about filters.
method m_getmethod(attr_common *x, symbol *which) {
    if (!x) return nullptr;
    const attr_symbols &s = asyms();
    if (which == s.get) return x->get_filter ? as_method(attr_filterget_wrap) : x->getter;
    if (which == s.set) return x->set_filter ? as_method(attr_filterset_wrap) : x->setter;
    if (which == s.get_ext || which == s.set_ext) return ext_of(&x->ob, which);
    return nullptr;
}

// The tests run in a fixed order and the first match wins: with both ATTR_GET_USURP_LOW and
// ATTR_GET_DEFER set, the result is the one for ATTR_GET_USURP_LOW. With none of these flags the
// accessor is called with plain atom arguments, ARG_ATOMS.
long arg_code(t_atom_long flags, bool get) {
    if (get) {
        if (flags & ATTR_GET_USURP_LOW) return 65 + 3;
        if (flags & ATTR_GET_USURP) return 65 + 1;
        if (flags & ATTR_GET_DEFER_LOW) return 65 + 2;
        if (flags & ATTR_GET_DEFER) return 65;
    } else {
        if (flags & ATTR_SET_USURP_LOW) return 65 + 3;
        if (flags & ATTR_SET_USURP) return 65 + 1;
        if (flags & ATTR_SET_DEFER_LOW) return 65 + 2;
        if (flags & ATTR_SET_DEFER) return 65;
    }
    return ARG_ATOMS;
}

long m_getmethodtype(attr_common *x, symbol *which) {
    if (!x) return ARG_ATOMS;
    if (which == asyms().get) return arg_code(x->flags, true);
    if (which == asyms().set) return arg_code(x->flags, false);
    return ARG_ATOMS;
}

// The flags forbid rather than permit, so an attribute with flags 0 can be read and set by
// everyone. The two user variants look at separate bits: an attribute can be closed to users and
// still be open to code.
long m_canget(attr_common *x) { return x && !(x->flags & ATTR_GET_OPAQUE); }
long m_canset(attr_common *x) { return x && !(x->flags & ATTR_SET_OPAQUE); }
long m_usercanget(attr_common *x) { return x && !(x->flags & ATTR_GET_OPAQUE_USER); }
long m_usercanset(attr_common *x) { return x && !(x->flags & ATTR_SET_OPAQUE_USER); }

// Asks the object's class for a "filter" method. The filter setters below rely on it to refuse an
// object that could not answer the message the wrappers send.
bool has_filter_method(object *f) {
    qorclass *c = f ? checked_class_of(f) : nullptr;
    t_messlist *e = c ? class_fastmess(c, asyms().filter) : nullptr;
    return e && e->fun;
}

t_qor_err m_filterget(attr_common *x, object *f) {
    if (!x) return -2;
    if (f && !has_filter_method(f)) return -1;
    x->get_filter = f;  // the previous one stays with whoever installed it
    return 0;
}

t_qor_err m_filterset(attr_common *x, object *f) {
    if (!x) return -2;
    // The check comes before the old filter is freed, so a refused object leaves the attribute as
    // it was. A null filter passes the check and simply removes the current one.
    if (f && !has_filter_method(f)) return -1;
    // The attribute owns its set filter and frees the one being replaced. Installing the same
    // object again must not free it, hence the comparison.
    if (x->set_filter && x->set_filter != f) freeobject(x->set_filter);
    x->set_filter = f;
    return 0;
}

object *m_get_filterset(attr_common *x) { return x ? x->set_filter : nullptr; }

void m_setname(attr_common *x, symbol *s) {
    if (x) x->name = s ? s : asyms().empty;
}
void m_settype(attr_common *x, symbol *s) {
    if (x) x->type = (s && s->name[0]) ? s : asyms().atom;
}

void m_setmethod(attr_common *x, symbol *which, method m) {
    if (!x) return;
    const attr_symbols &s = asyms();
    if (which == s.get || which == s.set) {
        // A null accessor puts back the class's default one, which its
        // "get_default" or "set_default" method answers.
        if (!m) {
            // The default is looked up through the object's actual class. What class_method
            // returns is not the accessor itself but a function that returns it, so it is called
            // once and its result becomes the new accessor.
            m = class_method(class_of_valid(&x->ob), gensym(which == s.get ? "get_default" : "set_default"));
            if (m) m = reinterpret_cast<method>(fn_cast<void *(*)(void *)>(m)(x));
        }
        (which == s.get ? x->getter : x->setter) = m;
    } else if (which == s.get_ext || which == s.set_ext) {
        // The extra accessors have no field in the record. They go into the object storage under
        // their own symbol, where ext_of finds them again.
        object_obex_storeflags(&x->ob, which, reinterpret_cast<object *>(m), 1);
    }
}

void m_setflags(attr_common *x, t_atom_long f) {
    if (x) x->flags = f;
}
t_atom_long m_getflags(attr_common *x) { return x ? x->flags : 0; }
void *m_true(void *) { return reinterpret_cast<void *>(1); }

// ---- Per-class methods ---------------------------------------------------

t_atom_long self_getsize(attr_selfstored *x) { return x ? x->count : 0; }
// Answer of the classes that hold a single value. attr_getformat sends "getsize" to learn how many
// placeholders to make, so these classes need a reply as well.
t_atom_long one_getsize(attr_common *) { return 1; }
// Accepts the "size" message for thread-specific attributes and leaves them at their single value.
void nothing_size(attr_common *, long) {}
// These small functions answer "get_default" and "set_default" with the class's standard accessor.
// m_setmethod calls them when an accessor is reset to null; a class with other standard accessors
// needs its own pair.
void *self_get_default(void *) { return reinterpret_cast<void *>(as_method(attribute_method_get)); }
void *self_set_default(void *) { return reinterpret_cast<void *>(as_method(attribute_method_set)); }
void *ts_get_default(void *) { return reinterpret_cast<void *>(as_method(attribute_threadspecific_method_get)); }
void *ts_set_default(void *) { return reinterpret_cast<void *>(as_method(attribute_threadspecific_method_set)); }
void *off_get_default(void *) { return reinterpret_cast<void *>(as_method(attr_offset_get)); }
void *off_set_default(void *) { return reinterpret_cast<void *>(as_method(attr_offset_set)); }
void *arr_get_default(void *) { return reinterpret_cast<void *>(as_method(attr_offset_array_get)); }
void *arr_set_default(void *) { return reinterpret_cast<void *>(as_method(attr_offset_array_set)); }

void *self_clone(attr_selfstored *x) {
    auto *copy = reinterpret_cast<attr_selfstored *>(clone_bytes(&x->c.ob));
    if (!copy) return nullptr;
    // After the byte copy these fields still point to the source's filters. They are cleared, and
    // attr_object_clone then puts clones in their place, so each attribute frees filters of its
    // own.
    copy->c.get_filter = copy->c.set_filter = nullptr;
    attr_object_clone(&x->c.ob, &copy->c.ob);
    // The copied pointer belongs to the source, so it is dropped before a new block is made. For a
    // type of unknown width the block size is 0 and the copy keeps its count with no storage.
    copy->data = nullptr;
    long bytes = static_cast<long>(x->count) * type_width(x->c.type);
    if (bytes > 0) {
        copy->data = sysmem_newptr(bytes);
        if (copy->data) std::memcpy(copy->data, x->data, static_cast<size_t>(bytes));
        else copy->count = 0;
    }
    // The byte copy carried over the source's lock. The clone needs its own, since self_free
    // destroys the lock along with the attribute.
    systhread_mutex_new(&copy->lock, 0);
    return copy;
}

// Filters go first, then the data block, then the lock. The attribute must no longer be in use by
// then, as no lock is taken here.
void self_free(attr_selfstored *x) {
    attr_object_delete(&x->c.ob);
    if (x->data) sysmem_freeptr(x->data);
    x->data = nullptr;
    if (x->lock) systhread_mutex_free(x->lock);
}

// Serves both offset classes. Their values live in the object described and not in the attribute,
// so copying the record and cloning the filters and extra accessors is enough.
void *plain_clone(attr_common *x) {
    auto *copy = reinterpret_cast<attr_common *>(clone_bytes(&x->ob));
    if (!copy) return nullptr;
    copy->get_filter = copy->set_filter = nullptr;
    attr_object_clone(&x->ob, &copy->ob);
    return copy;
}
void plain_free(attr_common *x) { attr_object_delete(&x->ob); }

void *ts_clone(attr_threadspecific *x) {
    auto *copy = static_cast<attr_threadspecific *>(plain_clone(&x->c));
    if (!copy) return nullptr;
    // A key of its own separates the clone's values from the source's; with the copied key,
    // setting one would change the other.
    copy->key = g_next_key++;
    auto it = t_values.find(x->key);
    // Just the calling thread's value is carried over; in other threads the clone starts out
    // unset. Inserting the new key may rehash the map, but references to elements of an
    // unordered_map stay valid, so the source value can still be read.
    if (it != t_values.end()) t_values[copy->key] = it->second;
    return copy;
}
void ts_free(attr_threadspecific *x) {
    attr_object_delete(&x->c.ob);
    // The map is per thread, so this reaches the calling thread's entry. Because keys are not
    // reused, a later attribute cannot pick up an entry that another thread still holds.
    t_values.erase(x->key);
}

t_qor_err off_setoffset(attr_offset_rec *x, long off) {
    if (!x) return -2;
    x->offset = off;
    return 0;
}
t_atom_long off_getoffset(attr_offset_rec *x) { return x ? x->offset : 0; }
t_qor_err arr_setoffset(attr_offset_array_rec *x, long off) {
    if (!x) return -2;
    x->offset = off;
    return 0;
}
t_atom_long arr_getoffset(attr_offset_array_rec *x) { return x ? x->offset : 0; }
// Tells where the object keeps the number of values in use. An offset of 0 means there is no such
// word, and the array then counts as full at its fixed size.
t_qor_err arr_setoffsetcount(attr_offset_array_rec *x, long off) {
    if (!x) return -2;
    x->count_offset = off;
    return 0;
}
t_atom_long arr_getoffsetcount(attr_offset_array_rec *x) { return x ? x->count_offset : 0; }
t_qor_err arr_setsize(attr_offset_array_rec *x, long n) {
    if (!x) return -2;
    x->size = n;
    return 0;
}
t_atom_long arr_getsize(attr_offset_array_rec *x) { return x ? x->size : 0; }

// ---- Filters -------------------------------------------------------------

t_qor_err clip_filter_fn(clip_filter *f, symbol *, long ac, atom *av) {
    if (!f) return -2;
    const attr_symbols &s = asyms();
    bool integer = f->type == s.char_ || f->type == s.long_ || f->type == s.int32 || f->type == s.atom_long;
    bool real = f->type == s.float32 || f->type == s.float64;
    // Symbols, objects, atoms and other types that are not numbers pass through unchanged, and the
    // call still succeeds.
    if (!integer && !real) return 0;
    for (long i = 0; i < ac; ++i) {
        double v = atom_getfloat(&av[i]);
        if (f->usescale) v *= f->scale;
        if (f->usemin && v < f->min) v = f->min;
        if (f->usemax && v > f->max) v = f->max;
        // Integer types drop the fraction towards zero: 3.9 becomes 3 and -1.7 becomes -1. The
        // atom is written back as an integer, so the accessor does not see a float.
        if (integer) atom_setlong(&av[i], static_cast<t_atom_long>(std::trunc(v)));
        else atom_setfloat(&av[i], v);
    }
    return 0;
}

// The filter message carries its own symbol first and the object and attribute last. The caller's
// function gets them in accessor order instead: object, attribute, count, atoms.
t_qor_err proc_filter_fn(proc_filter *f, symbol *, long ac, atom *av, object *x, object *attr) {
    if (!f || !x || !attr || !f->proc) return -2;
    using fn = t_qor_err (*)(object *, object *, long, atom *);
    return fn_cast<fn>(f->proc)(x, attr, ac, av);
}
void proc_setproc(proc_filter *f, method m) {
    if (f) f->proc = m;
}
method proc_getproc(proc_filter *f) { return f ? f->proc : nullptr; }
// The byte copy is complete for filters: their fields are numbers, a function pointer and a symbol
// they do not own.
void *filter_clone(object *f) { return clone_bytes(f); }

object *clip_new(symbol *type, double scale, bool usescale, double min, double max, long usemin, long usemax) {
    auto *f = static_cast<clip_filter *>(object_alloc(g_clip));
    if (!f) return nullptr;
    // The type is fixed when the filter is made and decides whether results are truncated; it does
    // not follow a later change of the attribute's type.
    f->type = type ? type : asyms().float64;
    f->scale = scale;
    f->usescale = usescale;
    f->min = min;
    f->max = max;
    f->usemin = usemin != 0;
    f->usemax = usemax != 0;
    return &f->ob;
}

// Takes over the filter whatever the outcome: it ends up in the attribute or is freed here, so
// callers must not touch it after a failure. A null filter, as clip_new returns when allocation
// fails, is turned into -1.
t_qor_err install(object *attr, object *filter, bool set) {
    if (!filter) return -1;
    t_qor_err r;
    // An attribute of exactly a kernel class is changed directly. A derived class is sent the
    // message, so that its own "filterset" or "filterget" is respected if it has one.
    if (attr_common *a = own_attr(attr)) {
        r = set ? m_filterset(a, filter) : m_filterget(a, filter);
    } else {
        r = static_cast<t_qor_err>(reinterpret_cast<intptr_t>(
            object_method(attr, gensym(set ? "filterset" : "filterget"), filter, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr)));
    }
    if (r != 0) {
        freeobject(filter);
        return -1;
    }
    return 0;
}

t_qor_err add_clip(object *attr, double scale, bool usescale, double min, double max, long usemin, long usemax,
                   bool set) {
    if (!attr) return -1;
    return install(attr, clip_new(attr_common_type(attr), scale, usescale, min, max, usemin, usemax), set);
}

// ---- Class set-up --------------------------------------------------------

void add_common(qorclass *c) {
    struct entry {
        const char *sel;
        method m;
    };
    const entry common[] = {{"getname", as_method(m_getname)},
                            {"gettype", as_method(m_gettype)},
                            {"getmethod", as_method(m_getmethod)},
                            {"getmethodtype", as_method(m_getmethodtype)},
                            {"canget", as_method(m_canget)},
                            {"canset", as_method(m_canset)},
                            {"usercanget", as_method(m_usercanget)},
                            {"usercanset", as_method(m_usercanset)},
                            {"filterget", as_method(m_filterget)},
                            {"filterset", as_method(m_filterset)},
                            {"get_filterset", as_method(m_get_filterset)},
                            {"get", as_method(attr_getter)},
                            {"set", as_method(attr_setter)},
                            {"gettext", as_method(attr_gettext)},
                            {"setname", as_method(m_setname)},
                            {"settype", as_method(m_settype)},
                            {"setmethod", as_method(m_setmethod)},
                            {"setflags", as_method(m_setflags)},
                            {"getflags", as_method(m_getflags)},
                            {"getformat", as_method(attr_getformat)},
                            {"register", as_method(object_register)},
                            {"class_attribute", as_method(m_true)}};
    for (const entry &e : common) class_addmethod(c, e.m, e.sel, ARG_DIRECT, 0);
}

// Shared methods are added first and the class's own after them. The result is null when the class
// cannot be created.
qorclass *make_class(const char *name, long size, method freefn,
                     std::initializer_list<std::pair<const char *, method>> extra, bool common) {
    qorclass *c = class_new(name, nullptr, freefn, size, nullptr, 0);
    if (!c) return nullptr;
    if (common) add_common(c);
    for (const auto &[sel, m] : extra) class_addmethod(c, m, sel, ARG_DIRECT, 0);
    return c;
}

}  // namespace

// The type of an attribute, asked directly or by message.
symbol *attr_common_type(object *attr) {
    if (attr_common *a = readable_attr(attr)) return a->type;
    return static_cast<symbol *>(object_method(attr, asyms().gettype, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr));
}

const attr_symbols &asyms() {
    // The list is positional: the order must match the fields of attr_symbols exactly, so a new
    // symbol goes into the same place in both. The static is built once, on first use, and the
    // language makes that safe when several threads arrive together.
    static const attr_symbols s{
        gensym(""),         gensym("atom"),          gensym("char"),         gensym("long"),
        gensym("int32"),    gensym("atom_long"),     gensym("float32"),      gensym("float64"),
        gensym("symbol"),   gensym("pointer"),       gensym("object"),       gensym("filepath"),
        gensym("get"),      gensym("set"),           gensym("get_ext"),      gensym("set_ext"),
        gensym("getname"),  gensym("gettype"),       gensym("getmethod"),    gensym("getflags"),
        gensym("setflags"), gensym("getsize"),       gensym("usercanget"),   gensym("usercanset"),
        gensym("filter"),   gensym("attributes"),    gensym("attr_modified"), gensym("attr_added"),
        gensym("attr_deleted"), gensym("attr_freeze"), gensym("object_clone"), gensym("frozen"),
        gensym("freezevalue"), gensym("dumpout"),    gensym("attr_get"),     gensym("attr_getnames"),
        gensym("attr_gettarget"), gensym("string"),  gensym("parameter_enable")};
    return s;
}

// Accepts exactly the four kernel classes. Derived classes get null here even if readable_attr
// would read them directly.
attr_common *own_attr(object *attr) {
    if (!is_object(attr)) return nullptr;
    return kernel_class(class_of_valid(attr)) ? reinterpret_cast<attr_common *>(attr) : nullptr;
}

namespace {

// Classes derived from the kernel's attribute classes (class_subclass) whose
// instances keep the record and answer the accessors read here with the
// kernel's own methods are read directly too. Each such class is checked
// once, and again after any class's methods changed; a class that answers
// any of them itself is asked by message. The verdict is kept in the class
// record with the methods' epoch it holds for.
std::mutex g_derived_lock;

bool kernel_class(const qorclass *c) {
    // The null test is needed because the class pointers are null before attr_init, and a null
    // class would otherwise compare equal to them.
    return c && (c == g_attribute || c == g_threadspecific || c == g_offset || c == g_offset_array);
}

// Compares the function behind each selector with the kernel's own. The list has to cover every
// accessor that is bypassed through readable_attr: a field newly read there needs its selector
// added, or a derived class's override of it would be ignored.
bool keeps_accessors(qorclass *c) {
    const struct {
        symbol *selector;
        method m;
    } kept[] = {{gensym("getname"), as_method(m_getname)},       {gensym("gettype"), as_method(m_gettype)},
                {gensym("getmethod"), as_method(m_getmethod)},   {gensym("getflags"), as_method(m_getflags)},
                {gensym("setflags"), as_method(m_setflags)},     {gensym("usercanget"), as_method(m_usercanget)},
                {gensym("usercanset"), as_method(m_usercanset)}};
    for (const auto &k : kept) {
        t_messlist *e = class_fastmess(c, k.selector);
        if (!e || e->fun != k.m) return false;
    }
    return true;
}

// The verdict kept for a class other than the kernel's own: (epoch + 1) * 4,
// plus 2 when one of its bases is a kernel attribute class, plus 1 when it
// keeps the kernel's accessors besides.
constexpr t_atom_long kDerivedBase = 2, kDerivedDirect = 1;

// Works the verdict out again: the first time, and after any class's methods changed.
[[gnu::noinline]] bool derived_direct_again(qorclass *c, t_atom_long epoch) {
    // The record is written here while other threads may be reading it in derived_direct without
    // the lock, so each access goes through an atomic reference.
    std::atomic_ref<t_atom_long> kept(c->reserved1);
    const qorclass *base = c->superclass;
    while (base && !kernel_class(base)) base = base->superclass;
    // With no kernel class among the bases, the instances do not carry the record. The negative
    // answer is stored as well, so the chain of bases is not walked again until the epoch changes.
    if (!base) {
        kept.store((epoch + 1) * 4, std::memory_order_release);
        return false;
    }
    std::lock_guard<std::mutex> hold(g_derived_lock);
    const bool direct = keeps_accessors(c);
    // The epoch was read before the methods were examined. If a method changes in between, the
    // verdict is stored under the older epoch and the next call works it out again.
    kept.store((epoch + 1) * 4 + kDerivedBase + (direct ? kDerivedDirect : 0), std::memory_order_release);
    return direct;
}

inline bool derived_direct(qorclass *c) {
    const t_atom_long epoch = class_methods_epoch();
    const t_atom_long verdict = std::atomic_ref<t_atom_long>(c->reserved1).load(std::memory_order_acquire);
    // With epoch 5, a derived class that keeps the accessors is stored as 6 * 4 + 3 = 27: 27 >> 2
    // is 6, which matches epoch + 1, and both low bits are set. One that overrides an accessor is
    // stored as 26 and yields false. Adding 1 to the epoch keeps a word still at 0 from passing as
    // a verdict for epoch 0.
    if (verdict >> 2 == epoch + 1) return (verdict & (kDerivedBase | kDerivedDirect)) == (kDerivedBase | kDerivedDirect);
    return derived_direct_again(c, epoch);
}

// Decides between the quick and the general route for the functions below: a record means the
// fields can be read in place, null means the object has to be asked by message, or is no object
// at all.
inline attr_common *readable_attr(object *attr) {
    if (!is_object(attr)) return nullptr;
    qorclass *c = class_of_valid(attr);
    if (!c) return nullptr;
    if (kernel_class(c)) return reinterpret_cast<attr_common *>(attr);
    return derived_direct(c) ? reinterpret_cast<attr_common *>(attr) : nullptr;
}

}  // namespace

symbol *attr_name(object *attr) {
    if (attr_common *a = readable_attr(attr)) return a->name;
    if (!is_object(attr)) return nullptr;
    return static_cast<symbol *>(
        object_method(attr, asyms().getname, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The flags of the kernel's own attributes are read and changed atomically:
// touching an attribute marks it from whatever thread changed its value.
t_atom_long attr_flags(object *attr) {
    if (attr_common *a = readable_attr(attr)) return std::atomic_ref<t_atom_long>(a->flags).load(std::memory_order_relaxed);
    if (!is_object(attr)) return 0;
    return reinterpret_cast<t_atom_long>(
        object_method(attr, asyms().getflags, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// For a directly readable attribute the bits are merged in one atomic step, so two threads adding
// different flags at the same time both succeed.
void attr_add_flags(object *attr, t_atom_long flags) {
    if (attr_common *a = readable_attr(attr))
        std::atomic_ref<t_atom_long>(a->flags).fetch_or(flags, std::memory_order_relaxed);
    else
        attr_set_flags(attr, attr_flags(attr) | flags);
}

void attr_set_flags(object *attr, t_atom_long flags) {
    if (attr_common *a = readable_attr(attr)) {
        std::atomic_ref<t_atom_long>(a->flags).store(flags, std::memory_order_relaxed);
    } else if (is_object(attr)) {
        object_method(attr, asyms().setflags, reinterpret_cast<void *>(flags), nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr);
    }
}

method attr_method_for(object *attr, symbol *which) {
    // Skipping the message is correct because readable_attr has checked that "getmethod" leads to
    // this same function. Filters are therefore included on this route too.
    if (attr_common *a = readable_attr(attr)) return m_getmethod(a, which);
    if (!is_object(attr)) return nullptr;
    return reinterpret_cast<method>(
        object_method(attr, asyms().getmethod, which, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Expects one of the two user-opaque bits. By message there are just two questions to ask:
// ATTR_GET_OPAQUE_USER becomes "usercanget", and any other bit is taken as "usercanset".
bool attr_allows(object *attr, t_atom_long bit) {
    if (attr_common *a = readable_attr(attr)) return !(a->flags & bit);
    if (!is_object(attr)) return false;
    symbol *sel = bit == ATTR_GET_OPAQUE_USER ? asyms().usercanget : asyms().usercanset;
    return object_method(attr, sel, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != nullptr;
}

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

void attr_init(void) {
    // Makes repeated calls harmless, which matters because each constructor calls this when the
    // classes do not exist yet.
    if (g_attribute) return;
    gensym("atom_long");
    gensym("get_ext");
    gensym("set_ext");
    symbol *nobox = gensym("nobox");
    g_attribute = make_class("attribute", sizeof(attr_selfstored), as_method(self_free),
                             {{"getsize", as_method(self_getsize)},
                              {"size", as_method(attribute_setsize)},
                              {"object_clone", as_method(self_clone)},
                              {"get_default", as_method(self_get_default)},
                              {"set_default", as_method(self_set_default)}},
                             true);
    g_threadspecific = make_class("attribute_threadspecific", sizeof(attr_threadspecific), as_method(ts_free),
                                  {{"getsize", as_method(one_getsize)},
                                   {"size", as_method(nothing_size)},
                                   {"object_clone", as_method(ts_clone)},
                                   {"get_default", as_method(ts_get_default)},
                                   {"set_default", as_method(ts_set_default)}},
                                  true);
    g_offset = make_class("attr_offset", sizeof(attr_offset_rec), as_method(plain_free),
                          {{"getsize", as_method(one_getsize)},
                           {"offset", as_method(off_setoffset)},
                           {"getoffset", as_method(off_getoffset)},
                           {"object_clone", as_method(plain_clone)},
                           {"get_default", as_method(off_get_default)},
                           {"set_default", as_method(off_set_default)}},
                          true);
    g_offset_array = make_class("attr_offset_array", sizeof(attr_offset_array_rec), as_method(plain_free),
                                {{"offset", as_method(arr_setoffset)},
                                 {"getoffset", as_method(arr_getoffset)},
                                 {"offsetcount", as_method(arr_setoffsetcount)},
                                 {"getoffsetcount", as_method(arr_getoffsetcount)},
                                 {"size", as_method(arr_setsize)},
                                 {"getsize", as_method(arr_getsize)},
                                 {"object_clone", as_method(plain_clone)},
                                 {"get_default", as_method(arr_get_default)},
                                 {"set_default", as_method(arr_set_default)}},
                                true);
    g_clip = make_class("attr_filter_clip", sizeof(clip_filter), nullptr,
                        {{"filter", as_method(clip_filter_fn)}, {"object_clone", as_method(filter_clone)}}, false);
    g_proc = make_class("attr_filter_proc", sizeof(proc_filter), nullptr,
                        {{"filter", as_method(proc_filter_fn)},
                         {"setproc", as_method(proc_setproc)},
                         {"getproc", as_method(proc_getproc)},
                         {"object_clone", as_method(filter_clone)}},
                        false);
    // The clip class is missing from this list because its attributes have to be added first; it
    // is registered at the end.
    for (qorclass *c : {g_attribute, g_threadspecific, g_offset, g_offset_array, g_proc}) class_register(nobox, c);
    // Dispatch's pre-made entries for "get<name>" and "<name>" messages.
    attr_getdump_entry()->fun = as_method(object_attr_getdump);
    attr_setvalueof_entry()->fun = as_method(object_attr_setvalueof);
    // The clip filter's settings are its own attributes.
    const attr_symbols &s = asyms();
    struct field {
        const char *name;
        symbol *type;
        size_t offset;
    };
    const field fields[] = {{"type", s.symbol_, offsetof(clip_filter, type)},
                            {"scale", s.float64, offsetof(clip_filter, scale)},
                            {"min", s.float64, offsetof(clip_filter, min)},
                            {"max", s.float64, offsetof(clip_filter, max)},
                            {"usescale", s.char_, offsetof(clip_filter, usescale)},
                            {"usemin", s.char_, offsetof(clip_filter, usemin)},
                            {"usemax", s.char_, offsetof(clip_filter, usemax)}};
    // Needs g_offset to exist already. attr_offset_new would call attr_init if g_attribute were
    // null, but that was set at the top, so there is no recursion.
    for (const field &f : fields)
        class_addattr(g_clip, attr_offset_new(f.name, f.type, 0, nullptr, nullptr, static_cast<long>(f.offset)));
    class_register(nobox, g_clip);
}

// Fills the shared part of a newly allocated attribute. The filter fields are overwritten without
// freeing anything, so this is not meant for an attribute that already has filters.
void attr_object_setup(object *attr, symbol *name, symbol *type, long flags, method mget, method mset) {
    if (!attr) return;
    auto *a = reinterpret_cast<attr_common *>(attr);
    a->name = name ? name : asyms().empty;
    a->type = type;
    a->flags = flags;
    a->getter = mget;
    a->setter = mset;
    a->get_filter = a->set_filter = nullptr;
    a->reserved = 0;
}

void attr_object_delete(object *attr) {
    if (!attr) return;
    auto *a = reinterpret_cast<attr_common *>(attr);
    if (a->get_filter) freeobject(a->get_filter);
    // One object may sit in both places; the comparison keeps it from being freed twice. Both
    // fields are then cleared, so a second call finds nothing to free.
    if (a->set_filter && a->set_filter != a->get_filter) freeobject(a->set_filter);
    a->get_filter = a->set_filter = nullptr;
}

void attr_object_clone(object *src, object *copy) {
    if (!src || !copy) return;
    auto *a = reinterpret_cast<attr_common *>(src);
    auto *b = reinterpret_cast<attr_common *>(copy);
    // Filters are owned, so the copy gets clones. The extra accessors below are plain function
    // pointers and can be shared.
    b->get_filter = a->get_filter ? static_cast<object *>(object_clone(a->get_filter)) : nullptr;
    b->set_filter = a->set_filter ? static_cast<object *>(object_clone(a->set_filter)) : nullptr;
    for (symbol *key : {asyms().get_ext, asyms().set_ext})
        if (method m = ext_of(src, key)) object_obex_storeflags(copy, key, reinterpret_cast<object *>(m), 1);
}

// Used by the two constructors whose attributes hold their own value. The offset constructors keep
// the type as given.
static symbol *type_or_atom(symbol *type) { return (type && type->name[0]) ? type : asyms().atom; }

object *attribute_new(const char *name, symbol *type, long flags, method mget, method mset) {
    if (!g_attribute) attr_init();
    auto *a = static_cast<attr_selfstored *>(object_alloc(g_attribute));
    if (!a) return nullptr;
    attr_object_setup(&a->c.ob, gensym(name ? name : ""), type_or_atom(type), flags,
                      mget ? mget : as_method(attribute_method_get), mset ? mset : as_method(attribute_method_set));
    systhread_mutex_new(&a->lock, 0);
    a->count = 1;
    long w = type_width(a->c.type);
    a->data = w > 0 ? sysmem_newptrclear(static_cast<unsigned long>(w)) : nullptr;
    // Keeps count and storage in step. If the block could not be allocated, the count is 0. If the
    // type has no known width, the count stays 1 without storage, and the getter answers with a
    // single 0.
    if (!a->data) a->count = w > 0 ? 0 : 1;
    return &a->c.ob;
}

object *attribute_threadspecific_new(const char *name, symbol *type, long flags, method mget, method mset) {
    if (!g_attribute) attr_init();
    auto *a = static_cast<attr_threadspecific *>(object_alloc(g_threadspecific));
    if (!a) return nullptr;
    attr_object_setup(&a->c.ob, gensym(name ? name : ""), type_or_atom(type), flags,
                      mget ? mget : as_method(attribute_threadspecific_method_get),
                      mset ? mset : as_method(attribute_threadspecific_method_set));
    a->key = g_next_key++;
    return &a->c.ob;
}

object *attr_offset_new(const char *name, symbol *type, long flags, method mget, method mset, long offset) {
    if (!g_attribute) attr_init();
    auto *a = static_cast<attr_offset_rec *>(object_alloc(g_offset));
    if (!a) return nullptr;
    attr_object_setup(&a->c.ob, gensym(name ? name : ""), type, flags, mget ? mget : as_method(attr_offset_get),
                      mset ? mset : as_method(attr_offset_set));
    a->offset = offset;
    return &a->c.ob;
}

object *attr_offset_array_new(const char *name, symbol *type, long size, long flags, method mget, method mset,
                              long offsetcount, long offset) {
    if (!g_attribute) attr_init();
    auto *a = static_cast<attr_offset_array_rec *>(object_alloc(g_offset_array));
    if (!a) return nullptr;
    attr_object_setup(&a->c.ob, gensym(name ? name : ""), type, flags,
                      mget ? mget : as_method(attr_offset_array_get), mset ? mset : as_method(attr_offset_array_set));
    a->offset = offset;
    a->size = size;
    a->count_offset = offsetcount;
    return &a->c.ob;
}

t_qor_err attr_offset_get(object *x, object *attr, long *ac, atom **av) {
    auto *a = reinterpret_cast<attr_offset_rec *>(attr);
    if (!a || !x || !ac || !av) return -2;
    // If the caller brought a list, its first atom is used and the count is set to 1 below;
    // otherwise a list of one atom is made, which the caller has to free.
    if (t_qor_err r = out_list(1, ac, av)) return r;
    *ac = 1;
    load(a->c.type, reinterpret_cast<char *>(x) + a->offset, *av, true);
    return 0;
}

// The first two words of every object are its method list and its magic
// number: no stored value lives there. An attribute made at offset 0 with
// no setter of its own (a value its getter computes) is read-only so.
static bool inside_header(long offset) { return offset >= 0 && offset < static_cast<long>(offsetof(object, inlet)); }

t_qor_err attr_offset_set(object *x, object *attr, long ac, atom *av) {
    auto *a = reinterpret_cast<attr_offset_rec *>(attr);
    if (!a || !x) return -2;
    if (ac <= 0 || !av) return -2;
    if (inside_header(a->offset)) return -1;
    store(a->c.type, reinterpret_cast<char *>(x) + a->offset, av, true);
    return 0;
}

t_qor_err attr_offset_array_get(object *x, object *attr, long *ac, atom **av) {
    auto *a = reinterpret_cast<attr_offset_array_rec *>(attr);
    if (!a || !x || !ac || !av) return -2;
    char *base = reinterpret_cast<char *>(x);
    t_atom_long held = a->size;
    if (a->count_offset) {
        // The count word in the object must be as wide as t_atom_long, since that many bytes are
        // read. With size 16, a count word of 20 is read as 16 and one of -3 as 0.
        std::memcpy(&held, base + a->count_offset, sizeof held);
        if (held > a->size) held = a->size;  // a count word beyond the array is not believed
        if (held < 0) held = 0;
    }
    if (t_qor_err r = out_list(static_cast<long>(held), ac, av)) return r;
    long w = type_width(a->c.type);
    // Reads as many elements as the list can take, which may be fewer than are held if the
    // caller's own list is short. Without with_path, path identifiers read as 0 here.
    for (long i = 0; i < *ac; ++i) load(a->c.type, base + a->offset + i * w, &(*av)[i], false);
    return 0;
}

t_qor_err attr_offset_array_set(object *x, object *attr, long ac, atom *av) {
    auto *a = reinterpret_cast<attr_offset_array_rec *>(attr);
    if (!a || !x) return -2;
    // Checked before anything is written, so a refusal leaves both the array and the count word
    // unchanged.
    if (inside_header(a->offset) || (a->count_offset && inside_header(a->count_offset))) return -1;
    char *base = reinterpret_cast<char *>(x);
    // Surplus values are dropped: 10 values for an array of 4 store the first 4. A negative count
    // or a missing list is treated as no values, which empties the array.
    long n = ac < 0 || !av ? 0 : (ac < a->size ? ac : static_cast<long>(a->size));
    long w = type_width(a->c.type);
    for (long i = 0; i < n; ++i) store(a->c.type, base + a->offset + i * w, &av[i], false);
    if (a->count_offset) {
        t_atom_long v = n;
        std::memcpy(base + a->count_offset, &v, sizeof v);
    } else {
        const attr_symbols &s = asyms();
        // Without a count word a reader cannot tell which elements were given, so the remainder is
        // cleared. For a float32 array of 4 and 2 values, the 8 bytes from byte 8 on become 0.
        // Atom and path arrays are left out of this, as are types of unknown width.
        if (a->c.type != s.atom && a->c.type != s.filepath && w > 0 && a->size > n)
            std::memset(base + a->offset + n * w, 0, static_cast<size_t>((a->size - n) * w));
    }
    return 0;
}

t_qor_err attribute_method_get(object *, object *attr, long *ac, atom **av) {
    auto *a = reinterpret_cast<attr_selfstored *>(attr);
    if (!a || !ac || !av) return -2;
    // The lock is held while the count is read and the values are copied, because
    // attribute_method_set and attribute_setsize may free the block from another thread.
    systhread_mutex_lock(a->lock);
    t_qor_err r = out_list(static_cast<long>(a->count), ac, av);
    if (r == 0) {
        long w = type_width(a->c.type);
        for (long i = 0; i < *ac; ++i) {
            if (w > 0) load(a->c.type, a->data + i * w, &(*av)[i], false);
            else atom_setlong(&(*av)[i], 0);
        }
    }
    systhread_mutex_unlock(a->lock);
    return r;
}

t_qor_err attribute_method_set(object *, object *attr, long ac, atom *av) {
    auto *a = reinterpret_cast<attr_selfstored *>(attr);
    if (!a) return -2;
    t_qor_err r = 0;
    systhread_mutex_lock(a->lock);
    if (ac > 0 && av) {
        long w = type_width(a->c.type);
        // The block is reused when the number of values is unchanged. Otherwise it is replaced;
        // the old contents need not survive, since every element is written below.
        if (ac != a->count || !a->data) {
            if (a->data) sysmem_freeptr(a->data);
            a->data = w > 0 ? sysmem_newptr(ac * w) : nullptr;
            a->count = ac;
            if (w > 0 && !a->data) {
                // After a failed allocation the attribute is empty rather than left with a count
                // that has no storage behind it.
                a->count = 0;
                r = -4;
            }
        }
        if (r == 0 && w > 0)
            for (long i = 0; i < ac; ++i) store(a->c.type, a->data + i * w, &av[i], false);
    } else {
        // Setting with no values empties the attribute and releases its block.
        if (a->data) sysmem_freeptr(a->data);
        a->data = nullptr;
        a->count = 0;
    }
    systhread_mutex_unlock(a->lock);
    return r;
}

t_qor_err attribute_setsize(object *attr, long size) {
    auto *a = reinterpret_cast<attr_selfstored *>(attr);
    if (!a) return -2;
    if (size < 0) size = 0;
    systhread_mutex_lock(a->lock);
    long w = type_width(a->c.type);
    t_qor_err r = 0;
    if (w > 0) {
        // The new block is made before the old one is released, so a failed allocation returns -4
        // with the old values intact. It starts out zeroed: growing from 2 to 5 elements keeps the
        // first 2 and leaves 3 zeros.
        char *data = size > 0 ? sysmem_newptrclear(static_cast<unsigned long>(size * w)) : nullptr;
        if (size > 0 && !data) {
            r = -4;
        } else {
            // Copies the smaller of the old and new counts, so shrinking from 5 to 2 does not
            // write past the new block.
            long keep = static_cast<long>(a->count < size ? a->count : size);
            if (keep > 0 && a->data) std::memcpy(data, a->data, static_cast<size_t>(keep * w));
            if (a->data) sysmem_freeptr(a->data);
            a->data = data;
            a->count = size;
        }
    } else {
        a->count = size;
    }
    systhread_mutex_unlock(a->lock);
    return r;
}

t_qor_err attribute_threadspecific_method_get(object *, object *attr, long *ac, atom **av) {
    auto *a = reinterpret_cast<attr_threadspecific *>(attr);
    if (!a || !ac || !av) return -2;
    if (atom_alloc(ac, av, nullptr) != 0) return -4;
    // A thread that has not set the value yet gets an entry of type ATOM_NONE on its first read.
    // No lock is needed, since the map belongs to the calling thread.
    auto [it, made] = t_values.try_emplace(a->key);
    if (made) {
        it->second.type = ATOM_NONE;
        it->second.value.w_long = 0;
    }
    **av = it->second;
    return 0;
}

t_qor_err attribute_threadspecific_method_set(object *, object *attr, long ac, atom *av) {
    auto *a = reinterpret_cast<attr_threadspecific *>(attr);
    if (!a) return -2;
    atom &v = t_values[a->key];
    if (ac > 0 && av) {
        // One atom is kept per thread; values after the first are ignored. Setting without values
        // puts the entry back to ATOM_NONE.
        v = av[0];
    } else {
        v.type = ATOM_NONE;
        v.value.w_long = 0;
    }
    return 0;
}

// Answers the "get" message, so the attribute comes first here, whereas the stored accessor takes
// the object first. The accessor's own result is not passed on: 0 means that there was an
// attribute to ask. Callers who need the result use the method from m_getmethod.
t_qor_err attr_getter(object *attr, object *x, long *ac, atom **av) {
    auto *a = reinterpret_cast<attr_common *>(attr);
    if (!a) return -2;
    if (a->getter) fn_cast<t_qor_err (*)(object *, object *, long *, atom **)>(a->getter)(x, attr, ac, av);
    if (a->get_filter && ac && av && *av)
        object_method(a->get_filter, asyms().filter, asyms().filter, reinterpret_cast<void *>(*ac), *av, x, attr,
                      nullptr, nullptr, nullptr);
    return 0;
}

// Stands in for the getter while a get filter is installed, with the same argument order. The
// filter changes the list the getter filled in, and the getter's result is what the caller
// receives.
t_qor_err attr_filterget_wrap(object *x, object *attr, long *ac, atom **av) {
    auto *a = reinterpret_cast<attr_common *>(attr);
    if (!a || !a->get_filter) return -2;
    t_qor_err r = a->getter ? fn_cast<t_qor_err (*)(object *, object *, long *, atom **)>(a->getter)(x, attr, ac, av)
                            : -1;
    if (ac && av && *av)
        object_method(a->get_filter, asyms().filter, asyms().filter, reinterpret_cast<void *>(*ac), *av, x, attr,
                      nullptr, nullptr, nullptr);
    return r;
}

// The filter works on a copy of the atoms, as long as the caller's list.
t_qor_err attr_filterset_wrap_method(object *x, object *attr, long ac, atom *av, method setter) {
    auto *a = reinterpret_cast<attr_common *>(attr);
    if (!a || !a->set_filter) return -2;
    long n = ac > 0 && av ? ac : 0;
    atom stackbuf[256];
    // Up to 256 atoms fit on the stack; longer lists get a block from the heap, which
    // atom_dynamic_end releases. It must therefore be reached after the setter has run.
    atom *buf = n ? atom_dynamic_start(stackbuf, 256, n) : nullptr;
    if (n && !buf) return -4;
    if (n) std::memcpy(buf, av, static_cast<size_t>(n) * sizeof(atom));
    object_method(a->set_filter, asyms().filter, asyms().filter, reinterpret_cast<void *>(n), buf, x, attr, nullptr,
                  nullptr, nullptr);
    t_qor_err r = setter ? fn_cast<t_qor_err (*)(object *, object *, long, atom *)>(setter)(x, attr, n, buf) : -1;
    if (n) atom_dynamic_end(stackbuf, buf);
    return r;
}

t_qor_err attr_filterset_wrap(object *x, object *attr, long ac, atom *av) {
    auto *a = reinterpret_cast<attr_common *>(attr);
    if (!a) return -2;
    return attr_filterset_wrap_method(x, attr, ac, av, a->setter);
}

t_qor_err attr_setter(object *attr, object *x, long ac, atom *av) {
    auto *a = reinterpret_cast<attr_common *>(attr);
    if (!a) return -2;
    // The filtered route ends in the same setter, so exactly one of the two branches stores the
    // value. As in attr_getter, the accessor's result is not returned.
    if (a->set_filter) attr_filterset_wrap_method(x, attr, ac, av, a->setter);
    else if (a->setter) fn_cast<t_qor_err (*)(object *, object *, long, atom *)>(a->setter)(x, attr, ac, av);
    return 0;
}

// Builds the placeholders $1, $2 and so on, one for each value: a size of 3 gives $1 $2 $3.
t_qor_err attr_getformat(object *attr, object *x, long *ac, atom **av) {
    if (!attr || !ac || !av) return -2;
    long n = static_cast<long>(reinterpret_cast<intptr_t>(object_method(
        attr, asyms().getsize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)));
    // For larger sizes the value itself is fetched, since an array may hold fewer values than it
    // has room for. An array of size 16 with 6 in use gives 6 placeholders. The fetched list is
    // only counted and then freed.
    if (n > 4) {
        long vc = 0;
        atom *vv = nullptr;
        attr_getter(attr, x, &vc, &vv);
        if (vc > 0) n = vc;
        if (vv) sysmem_freeptr(vv);
    }
    if (n < 1) n = 1;
    // The result stays between 1 and 9 placeholders, so an empty attribute still gets $1 and 32
    // values give $1 to $9.
    if (n > 9) n = 9;
    if (atom_alloc_array(n, ac, av, nullptr) != 0) return -4;
    for (long i = 0; i < n && i < *ac; ++i) {
        (*av)[i].type = ATOM_DOLLAR;
        (*av)[i].value.w_long = i + 1;
    }
    return 0;
}

t_qor_err attr_addfilterset_clip(object *attr, double min, double max, long usemin, long usemax) {
    return add_clip(attr, 1.0, false, min, max, usemin, usemax, true);
}
t_qor_err attr_addfilterget_clip(object *attr, double min, double max, long usemin, long usemax) {
    return add_clip(attr, 1.0, false, min, max, usemin, usemax, false);
}
t_qor_err attr_addfilterset_clip_scale(object *attr, double scale, double min, double max, long usemin,
                                       long usemax) {
    return add_clip(attr, scale, true, min, max, usemin, usemax, true);
}
t_qor_err attr_addfilterget_clip_scale(object *attr, double scale, double min, double max, long usemin,
                                       long usemax) {
    return add_clip(attr, scale, true, min, max, usemin, usemax, false);
}
t_qor_err attr_addfilter_clip(object *attr, double min, double max, long usemin, long usemax) {
    return attr_addfilterset_clip(attr, min, max, usemin, usemax);
}
t_qor_err attr_addfilter_clip_scale(object *attr, double scale, double min, double max, long usemin, long usemax) {
    if (attr_addfilterset_clip_scale(attr, scale, min, max, usemin, usemax) != 0) return -1;
    // The value is stored scaled and limited, and scaled back when read. With scale 0.01 and
    // limits 0 and 1, setting 50 stores 0.5, and reading multiplies by 100 to give 50. Reading
    // applies no limits, which is what the zeros for usemin and usemax say.
    return attr_addfilterget_clip_scale(attr, 1.0 / scale, 0, 0, 0, 0);
}

static t_qor_err add_proc(object *attr, method proc) {
    if (!attr) return -1;
    auto *f = static_cast<proc_filter *>(object_alloc(g_proc));
    if (!f) return -1;
    f->proc = proc;
    // From here on install owns the filter and frees it if the attribute refuses it.
    return install(attr, &f->ob, true);
}
t_qor_err attr_addfilterset_proc(object *attr, method proc) { return add_proc(attr, proc); }
// Installed as a set filter too: a get filter may not change the number of values.
t_qor_err attr_addfilterget_proc(object *attr, method proc) { return add_proc(attr, proc); }

}  // extern "C"

extern "C" {

// The text of an attribute's value, for the inspector and tooltips: at most
// value_limit values (not for symbol and atom attributes) and char_limit
// characters, marked " ..." when shortened.
t_qor_err attr_gettext(object *attr, object *x, long *length, char **text, long value_limit, long char_limit,
                       long flags) {
    if (!attr || !x || !length || !text) return -1;
    const attr_symbols &s = asyms();
    symbol *type = attr_common_type(attr);
    long ac = 0;
    atom *av = nullptr;
    // This method already includes a get filter, so the text shows the filtered value.
    method get = attr_method_for(attr, s.get);
    if (get) fn_cast<t_qor_err (*)(object *, object *, long *, atom **)>(get)(x, attr, &ac, &av);
    bool listy = type == s.symbol_ || type == s.atom;
    bool known = listy || type == s.long_ || type == s.int32 || type == s.atom_long || type == s.char_ ||
                 type == s.float32 || type == s.float64;
    // With no values, or a type that has no text form here, the call succeeds without touching the
    // caller's text and length. Callers should set both beforehand to recognise this case.
    if (ac <= 0 || !av || !known) {
        if (av) sysmem_freeptr(av);
        return 0;
    }
    char *work = nullptr;
    long worksize = 0;
    bool shortened = false;
    // The attribute may carry an attribute of its own called "string", which names a method of the
    // object that writes the text. That method must allocate the text with sysmem, as it is freed
    // below. The value limit does not apply to it, but the character limit does.
    symbol *via = object_attr_getsym(attr, s.string);
    if (via && via != s.empty) {
        object_method(x, via, attr, &work, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else {
        long n = ac;
        if (!listy && value_limit > 0 && ac > value_limit) {
            // With 20 floats and a limit of 8, the first 8 are turned into text and the mark is
            // added at the end.
            n = value_limit;
            shortened = true;
        }
        atom_gettext(n, av, &worksize, &work, flags);
    }
    sysmem_freeptr(av);
    if (!work) return 0;
    if (char_limit > 0) {
        long bytes = 0;
        // The limit counts characters, not bytes, and the cut is placed where a character starts,
        // so a multi-byte UTF-8 character is not split by it.
        if (charset_utf8_count(work, &bytes) > char_limit) {
            *charset_utf8_offset(work, char_limit, &bytes) = 0;
            shortened = true;
        }
    }
    size_t len = std::strlen(work);
    // Without a usable buffer from the caller, one is made that fits exactly: text, terminator
    // and, when shortened, 4 bytes for the mark. The caller then has to free it.
    if (!*text || *length <= 0) {
        *length = static_cast<long>(len + 1 + (shortened ? 4 : 0));
        *text = sysmem_newptr(*length);
        if (!*text) {
            *length = 0;
            sysmem_freeptr(work);
            return -4;
        }
    }
    // Copy within the length, the mark included.
    size_t room = static_cast<size_t>(*length) - 1;
    // One byte is reserved for the terminator. A caller's buffer of 10 bytes takes at most 9 bytes
    // of text.
    size_t n = len < room ? len : room;
    std::memcpy(*text, work, n);
    (*text)[n] = 0;
    if (shortened) {
        // The mark gets whatever room is left. If 9 bytes are available and the text uses 7, only
        // the first 2 characters of the mark are written; a full buffer gets none.
        size_t mark = room - n < 4 ? room - n : 4;
        std::memcpy(*text + n, " ...", mark);
        (*text)[n + mark] = 0;
    }
    sysmem_freeptr(work);
    return 0;
}

}  // extern "C"
