// Per-object attribute state kept in the object's extension: disabled and
// invisible attributes and sticky attributes; the class's disabled table;
// and the name lists and questions the inspector asks.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/containers/containers.h"
#include "kernel/foundation/atomic_fields.h"
#include "kernel/model/attributes.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::kernel;

// Symbols are looked up once and then compared by pointer, as in own_flag_table, which picks its
// behaviour by comparing key with these fields.
struct state_symbols {
    symbol *disabledattrs, *invisibleattrs, *disabled, *invisible, *attr_setdisabled, *attr_setinvisible,
        *hidefromquickref, *jboxattr, *alias, *obsolete, *dynamicattr, *unique, *instanceattr, *autosave, *all;
};

const state_symbols &ssyms() {
    // The initialisers go by position, so a new symbol must take the same place here as in the
    // struct. The static is filled on first use, and C++ makes other threads wait until that is
    // done.
    static const state_symbols s{gensym("disabledattrs"), gensym("invisibleattrs"), gensym("disabled"),
                                 gensym("invisible"),     gensym("attr_setdisabled"), gensym("attr_setinvisible"),
                                 gensym("hidefromquickref"), gensym("jboxattr"),   gensym("alias"),
                                 gensym("obsolete"),      gensym("dynamicattr"),   gensym("unique"),
                                 gensym("instanceattr"),  gensym("autosave"),      gensym("all")};
    return s;
}

// Null means that x is null or holds nothing under key. The cast is unchecked: the key alone says
// that the stored object is a table, so nothing else may be stored under these keys.
t_hashtab *obex_table(object *x, symbol *key) {
    object *t = nullptr;
    if (!x || object_obex_lookup(x, key, &t) != 0) return nullptr;
    return reinterpret_cast<t_hashtab *>(t);
}

// A table of flags by attribute name: 3 slots, values stored as plain data.
t_hashtab *new_flag_table() {
    t_hashtab *t = hashtab_new(3);
    // The values are plain numbers, not objects, so the table must be told before anything is
    // stored in it.
    if (t) hashtab_flags(t, OWNFLAG_DATA);
    return t;
}

// The shared "invisibleattrs" tables, one for each list of names made
// visible (or hidden) together on an object that had no table: each object
// that made the same change from the same start reads the same table, kept
// in its extension without being owned, until a change of its own gives it a
// copy. Made on first use and kept for the life of the process.
struct shared_invisible {
    // The order of names counts in the comparison: the same two names given in the opposite order
    // make a second table.
    std::vector<symbol *> names;
    long flag;
    t_hashtab *table;
};
// Guards both the pointer below and the list behind it. The pointer stays null until the first
// shared table is made.
std::mutex g_shared_invisible_lock;
std::vector<shared_invisible> *g_shared_invisible = nullptr;

t_hashtab *shared_invisible_table(const std::vector<symbol *> &names, long flag) {
    std::lock_guard<std::mutex> hold(g_shared_invisible_lock);
    if (!g_shared_invisible) g_shared_invisible = new std::vector<shared_invisible>;
    for (const shared_invisible &s : *g_shared_invisible)
        if (s.flag == flag && s.names == names) return s.table;
    t_hashtab *t = new_flag_table();
    if (!t) return nullptr;
    // The table is filled completely before it is listed and returned, all under the lock, so no
    // other object can be given a half-filled one. Nothing may write to it afterwards, since that
    // would change every object reading it.
    for (symbol *name : names) hashtab_storelong(t, name, flag);
    g_shared_invisible->push_back({names, flag, t});
    return t;
}

// The table carries no mark of its own, so its pointer is searched for in the list. own_flag_table
// and object_attr_setinvisible_many need the answer before they write.
bool is_shared_invisible(const t_hashtab *t) {
    if (!t) return false;
    std::lock_guard<std::mutex> hold(g_shared_invisible_lock);
    if (!g_shared_invisible) return false;
    for (const shared_invisible &s : *g_shared_invisible)
        if (s.table == t) return true;
    return false;
}

// The "disabledattrs" table that x shares with other objects, kept in its
// extension record rather than its table; null when it shares none.
t_hashtab *shared_disabled_of(object *x) {
    t_mobex *m = is_object(x) ? object_mobex(x) : nullptr;
    // The field is read with load because another thread may be storing or clearing it.
    return m ? static_cast<t_hashtab *>(load(m->shared_disabled)) : nullptr;
}

// The table under key that x reads: its own, or the disabled table it shares.
t_hashtab *flag_table(object *x, symbol *key) {
    // The object's own table goes first, so a private copy takes effect as soon as it is stored,
    // even while shared_disabled is still set.
    if (t_hashtab *t = obex_table(x, key)) return t;
    return key == ssyms().disabledattrs ? shared_disabled_of(x) : nullptr;
}

// The table under key that x's flags are read from: its own, or the one of
// the object in x's box for a user-interface object without its own table.
t_hashtab *read_table(object *x, symbol *key) {
    t_hashtab *t = flag_table(x, key);
    if (!t) {
        qorclass *c = is_object(x) ? class_of_valid(x) : nullptr;
        // This is a fallback for the whole table, not for single names: once the user-interface
        // object has a table, the inner object's is not asked, even for a name that the first one
        // lacks.
        if (c && (c->flags & CLASS_FLAG_UIOBJECT)) t = flag_table(qorcore_jbox_get_object(x), key);
    }
    return t;
}

// The flag under name in the table x's flags are read from. -1: no entry.
t_atom_long flag_entry(object *x, symbol *key, symbol *name) {
    t_hashtab *t = read_table(x, key);
    t_atom_long v = 0;
    // Writers here store 0 or 1, so -1 cannot be mistaken for a flag. A stored 0 is an answer in
    // its own right and keeps callers from falling back to the attribute's own flag.
    if (t && hashtab_lookuplong(t, name, &v) == 0) return v;
    return -1;
}

// The object's own table under key, made when it has none. A disabled table
// it shares with other objects is copied first, so that a change reaches this
// object alone.
t_hashtab *own_flag_table(object *x, symbol *key) {
    t_hashtab *shared = nullptr;
    if (t_hashtab *own = obex_table(x, key)) {
        // An invisible table found in the extension may be one of the shared ones, which must not
        // be written to. Shared disabled tables are not kept there, so one found under that key is
        // returned as the object's own.
        if (key != ssyms().invisibleattrs || !is_shared_invisible(own)) return own;
        shared = own;
    } else if (key == ssyms().disabledattrs) {
        shared = shared_disabled_of(x);
    }
    if (!shared) return object_attr_makeattrhash(x, key);
    // Filled before it is stored, so that readers never meet it empty.
    t_hashtab *t = new_flag_table();
    if (!t) return nullptr;
    // Copies each name and number across; returning 0 lets the walk go on to the next entry.
    hashtab_funall(shared, [](void *entry, void *to) -> t_atom_long {
        auto *f = static_cast<t_hashtab_entry *>(entry);
        hashtab_storelong(static_cast<t_hashtab *>(to), f->key, reinterpret_cast<t_atom_long>(f->value));
        return 0;
    }, t);
    // (A shared table stored in x's extension is kept, not freed, as it is
    // replaced.)
    if (object_obex_store(x, key, reinterpret_cast<object *>(t)) != 0) {
        // The copy was not stored, so nobody else holds it and it is freed here; x goes on reading
        // the shared table.
        freeobject(reinterpret_cast<object *>(t));
        return nullptr;
    }
    // Cleared after the copy is stored. In the reverse order a reader could for a moment find
    // neither table and take the attributes as enabled.
    if (key == ssyms().disabledattrs) store(object_mobex(x)->shared_disabled, static_cast<void *>(nullptr));
    return t;
}

t_qor_err set_flag(object *x, symbol *key, symbol *name, long flag, symbol *note) {
    // The attribute is looked up first so that an unknown name neither makes a table nor leaves an
    // entry behind.
    object *attr = object_attr_get(x, name);
    if (!attr) return -1;
    t_hashtab *t = own_flag_table(x, key);
    if (!t) return -1;
    // The flag is stored as 0 or 1, which flag_entry relies on to keep -1 for a missing entry. The
    // note is sent after the store, so a listener that asks again gets the new state.
    hashtab_storelong(t, name, flag != 0);
    object_notify(x, note, attr);
    return 0;
}

// The shared "disabledattrs" tables, one for each list of names, made on
// first use and kept for the life of the process.
// There are few such lists (one per caller), so they are searched in turn.
t_hashtab *shared_disabled_table(long n, symbol *const *names) {
    struct shared_table {
        std::vector<symbol *> names;
        t_hashtab *table;
    };
    // The lock covers both the search and the addition, so two threads with the same names cannot
    // each make a table.
    static std::mutex lock;
    static auto *tables = new std::vector<shared_table>;
    std::lock_guard<std::mutex> hold(lock);
    for (const shared_table &s : *tables)
        if (std::equal(s.names.begin(), s.names.end(), names, names + n)) return s.table;
    t_hashtab *t = new_flag_table();
    if (!t) return nullptr;
    for (long i = 0; i < n; ++i) hashtab_storelong(t, names[i], 1);
    // The names are copied, so the caller's array need not outlast the call.
    tables->push_back({std::vector<symbol *>(names, names + n), t});
    return t;
}

bool attr_attr_set(object *x, symbol *name, symbol *aa) { return object_attr_attr_getlong(x, name, aa) != 0; }

bool is_class_attr(qorclass *c, symbol *name) { return class_attr_find(c, name) != nullptr; }

}  // namespace

extern "C" {

t_hashtab *object_attr_makeattrhash(void *x, symbol *key) {
    t_hashtab *t = new_flag_table();
    if (object_obex_store(x, key, reinterpret_cast<object *>(t)) != 0 && t) {
        freeobject(reinterpret_cast<object *>(t));
        return nullptr;
    }
    return t;
}

long class_attr_getdisabled(qorclass *c, symbol *name) {
    auto *t = c ? static_cast<t_hashtab *>(class_extra_lookup(c, ssyms().disabledattrs)) : nullptr;
    t_atom_long v = 0;
    // An entry of 0 and no entry both read as 0 here, so a class can disable an attribute but
    // cannot force it to be enabled.
    return t && hashtab_lookuplong(t, name, &v) == 0 ? v != 0 : 0;
}

t_qor_err class_attr_setdisabled(qorclass *c, symbol *name, long flag) {
    if (!c || !name) return -2;
    auto *t = static_cast<t_hashtab *>(class_extra_lookup(c, ssyms().disabledattrs));
    if (!t) {
        if (!(t = hashtab_new(5))) return -1;
        hashtab_flags(t, OWNFLAG_DATA);
        // Until class_extra_store succeeds the new table belongs to this function, which is why a
        // failure frees it.
        if (class_extra_store(c, ssyms().disabledattrs, reinterpret_cast<object *>(t)) != 0) {
            freeobject(reinterpret_cast<object *>(t));
            return -1;
        }
    }
    hashtab_storelong(t, name, flag != 0);
    return 0;
}

long object_attr_getdisabled(void *xp, symbol *name) { return qor::kernel::object_attr_getdisabled_of(xp, name, nullptr); }

t_qor_err object_attr_setdisabled(void *x, symbol *name, long flag) {
    return set_flag(static_cast<object *>(x), ssyms().disabledattrs, name, flag, ssyms().attr_setdisabled);
}

long object_attr_getinvisible(void *xp, symbol *name) {
    auto *x = static_cast<object *>(xp);
    t_atom_long v = flag_entry(x, ssyms().invisibleattrs, name);
    // The object's entry wins over the "invisible" attribute of the attribute itself. An attribute
    // marked invisible but with an entry of 0 is therefore reported as visible.
    if (v >= 0) return v != 0;
    return attr_attr_set(x, name, ssyms().invisible);
}

}  // extern "C"

t_qor_err qor::kernel::object_attr_setdisabled_shared(object *x, long n, symbol *const *names) {
    if (!x || n <= 0 || !names) return -1;
    std::vector<object *> attrs(static_cast<size_t>(n));
    bool all = true;
    // Once one name is not found, the lookups stop and the shared way is given up. The attrs list
    // may then be incomplete, and the fallback below does not use it.
    for (long i = 0; i < n; ++i) all = all && (attrs[static_cast<size_t>(i)] = object_attr_get(x, names[i]));
    // Sharing is for an object that reads no disabled table of its own, since a shared table would
    // not hold the entries already made. The extension record is made if needed, as the pointer is
    // kept in it.
    t_mobex *m = all && !flag_table(x, ssyms().disabledattrs) ? object_mobex_enforce(x) : nullptr;
    t_hashtab *shared = m ? shared_disabled_table(n, names) : nullptr;
    if (shared) store(m->shared_disabled, static_cast<void *>(shared));
    if (!shared) {
        t_qor_err err = 0;
        // One name at a time: those that can be disabled are, and -1 reports that at least one
        // could not.
        for (long i = 0; i < n; ++i)
            if (object_attr_setdisabled(x, names[i], 1) != 0) err = -1;
        return err;
    }
    // Notes go out after the table is in place, one per name, as separate calls to
    // object_attr_setdisabled would send them.
    for (object *attr : attrs) object_notify(x, ssyms().attr_setdisabled, attr);
    return 0;
}

long qor::kernel::object_attr_getdisabled_of(void *xp, symbol *name, object *attr) {
    auto *x = static_cast<object *>(xp);
    qorclass *c = is_object(x) ? class_of_valid(x) : nullptr;
    // The class comes first and cannot be overruled: with a class entry of 1, an object entry of 0
    // still gives 1. After that comes the object's table, and last the attribute's own "disabled".
    if (class_attr_getdisabled(c, name)) return 1;
    t_atom_long v = flag_entry(x, ssyms().disabledattrs, name);
    if (v >= 0) return v != 0;
    // A caller that already has the attribute passes it to save this lookup by name.
    if (!attr) return attr_attr_set(x, name, ssyms().disabled);
    return object_attr_getlong(attr, ssyms().disabled) != 0;
}

void qor::kernel::object_attr_getdisabled_many(object *x, long n, symbol *const *names, const attr_flag_known *known,
                                              object **attrs, char *states) {
    const state_symbols &s = ssyms();
    qorclass *c = is_object(x) ? class_of_valid(x) : nullptr;
    // Both tables are fetched once before the loop. The order of the tests in it must stay that of
    // object_attr_getdisabled_of, or the two would give different answers.
    auto *by_class = c ? static_cast<t_hashtab *>(class_extra_lookup(c, s.disabledattrs)) : nullptr;
    t_hashtab *table = read_table(x, s.disabledattrs);
    object_attr_get_many(x, n, names, attrs);
    for (long i = 0; i < n; ++i) {
        object *attr = attrs[i];
        t_atom_long v = 0;
        if (by_class && hashtab_lookuplong(by_class, names[i], &v) == 0 && v)
            states[i] = 1;
        else if (table && hashtab_lookuplong(table, names[i], &v) == 0)
            states[i] = v != 0;
        else if (!attr)
            states[i] = 0;
        else if (known && known[i].attr == attr)
            states[i] = known[i].value;
        else
            states[i] = object_attr_getlong(attr, s.disabled) != 0;
    }
}

long qor::kernel::object_attr_setinvisible_many(object *x, long n, symbol *const *names, long flag,
                                                const attr_flag_known *known) {
    // Returns -1 for bad input or when no table could be made, otherwise the number of attributes
    // changed. An n of 0 is allowed and gives 0.
    if (!x || n < 0 || (n > 0 && !names)) return -1;
    const state_symbols &s = ssyms();
    const bool hidden = flag != 0;
    // The table x reads, and its own unless that is one it shares.
    t_hashtab *reads = read_table(x, s.invisibleattrs);
    t_hashtab *own = obex_table(x, s.invisibleattrs);
    // A shared table is still read through reads but must not be written, so it does not count as
    // x's own.
    if (is_shared_invisible(own)) own = nullptr;
    // The attributes whose state changes, in the order named.
    std::vector<symbol *> changing;
    std::vector<object *> attrs;
    changing.reserve(static_cast<size_t>(n));
    attrs.reserve(static_cast<size_t>(n));
    std::vector<object *> found(static_cast<size_t>(n));
    object_attr_get_many(x, n, names, found.data());
    for (long i = 0; i < n; ++i) {
        object *attr = found[static_cast<size_t>(i)];
        if (!attr) continue;
        t_atom_long v = 0;
        const bool now = reads && hashtab_lookuplong(reads, names[i], &v) == 0 ? v != 0
                         : known && known[i].attr == attr                       ? known[i].value
                                                                                : object_attr_getlong(attr, s.invisible) != 0;
        // Names already in the wanted state are dropped, so they cause no entry and no note.
        // Hiding a, b and c when b is already hidden leaves a and c, and the result is 2.
        if (now == hidden) continue;
        changing.push_back(names[i]);
        attrs.push_back(attr);
    }
    if (changing.empty()) return 0;
    // An object that reads no table yet takes the one shared by those that
    // made the same change; the others change their own.
    t_hashtab *shared = !reads && object_mobex_enforce(x) ? shared_invisible_table(changing, hidden ? 1 : 0) : nullptr;
    // OWNFLAG_KEEP is what lets many objects hold this table: it must not be freed along with one
    // of them. If storing fails, the object gets a table of its own below.
    if (shared && object_obex_storeflags(x, s.invisibleattrs, reinterpret_cast<object *>(shared), OWNFLAG_KEEP) != 0)
        shared = nullptr;
    if (!shared) {
        // own_flag_table also makes the private copy when x was reading a shared table.
        if (!own && !(own = own_flag_table(x, s.invisibleattrs))) return -1;
        for (symbol *name : changing) hashtab_storelong(own, name, hidden ? 1 : 0);
    }
    for (object *attr : attrs) object_notify(x, s.attr_setinvisible, attr);
    return static_cast<long>(changing.size());
}

extern "C" {

t_qor_err object_attr_setinvisible(void *x, symbol *name, long flag) {
    return set_flag(static_cast<object *>(x), ssyms().invisibleattrs, name, flag, ssyms().attr_setinvisible);
}

long object_attr_disabled(void *x, symbol *name) { return object_attr_getdisabled(x, name); }

t_qor_err object_sticky(void *x, symbol *key, symbol *name, object *attr) {
    // The table is made on the first sticky attribute; later ones under the same key go into the
    // same table, by name.
    if (!x || !key || !name || !attr) return -2;
    t_hashtab *t = obex_table(static_cast<object *>(x), key);
    if (!t) {
        if (!(t = hashtab_new(7))) return -1;
        if (object_obex_store(x, key, reinterpret_cast<object *>(t)) != 0) {
            freeobject(reinterpret_cast<object *>(t));
            return -1;
        }
    }
    hashtab_store(t, name, attr);
    return 0;
}

t_qor_err object_sticky_clear(void *x, symbol *key, symbol *name) {
    if (!x || !key) return -2;
    // A null name or "all" means the whole table; any other name removes a single entry and leaves
    // the table in place, even if it is then empty.
    if (name && name != ssyms().all) {
        t_hashtab *t = obex_table(static_cast<object *>(x), key);
        if (!t) return -1;
        hashtab_delete(t, name);
        return 0;
    }
    t_hashtab *t = obex_table(static_cast<object *>(x), key);
    if (!object_obex_get(x)) return -1;
    if (t) {
        // The table is taken out of the extension before it is freed, so that a lookup cannot find
        // a freed table.
        object_obex_chuck(x, key);
        freeobject(reinterpret_cast<object *>(t));
    }
    return 0;
}

t_hashtab *object_attr_getnametab(void *xp) {
    auto *x = static_cast<object *>(xp);
    qorclass *c = is_object(x) ? class_of_valid(x) : nullptr;
    if (!c || (c->flags & CLASS_FLAG_NOATTRIBUTES)) return nullptr;
    long n = 0;
    symbol **names = nullptr;
    object_attr_getnames(x, &n, &names);
    // With no names there is no table either, so a caller must expect null. The values are all 0;
    // what counts is which names are present.
    t_hashtab *t = n > 0 ? hashtab_new(59) : nullptr;
    if (t) {
        hashtab_flags(t, OWNFLAG_DATA);
        for (long i = 0; i < n; ++i) hashtab_storelong(t, names[i], 0);
    }
    if (names) sysmem_freeptr(names);
    return t;
}

t_qor_err object_attr_getnames_filtered(void *xp, long flags, long *count, symbol ***names) {
    auto *x = static_cast<object *>(xp);
    if (!x || !count || !names) return -2;
    t_qor_err r = object_attr_getnames(x, count, names);
    // Without flags, or without names, the list is handed back as it came.
    if (r != 0 || !flags || !*names) return r;
    const state_symbols &s = ssyms();
    qorclass *c = class_of_valid(x);
    long kept = 0;
    for (long i = 0; i < *count; ++i) {
        symbol *n = (*names)[i];
        bool cls = is_class_attr(c, n);
        bool keep = true;
        if ((flags & 0x2) && !object_attr_usercanset(x, n)) keep = false;
        if ((flags & 0x10) && object_attr_getinvisible(x, n)) keep = false;
        if ((flags & 0x20) && attr_attr_set(x, n, s.hidefromquickref)) keep = false;
        if ((flags & 0x4) && attr_attr_set(x, n, s.jboxattr)) keep = false;
        // Flag 0x40 keeps the class's attributes and "autosave", and 0x8 keeps the rest; given
        // together they leave nothing.
        if ((flags & 0x40) && !(cls || n == s.autosave)) keep = false;
        if ((flags & 0x8) && (cls || n == s.autosave)) keep = false;
        // The list is packed in place. kept is at most i, so a write cannot land on a name not yet
        // looked at: keeping the second and fourth of five moves them to places 0 and 1 and makes
        // the count 2.
        if (keep) (*names)[kept++] = n;
    }
    *count = kept;
    if (!kept) {
        // With nothing kept, the list is freed and the pointer cleared, so the caller has no empty
        // list to free.
        sysmem_freeptr(*names);
        *names = nullptr;
    }
    return 0;
}

long object_attr_inspectable(void *xp, symbol *name, long readonly_ok) {
    // The attribute is looked up once for all the tests: a listing asks this
    // of every attribute of every inspected object.
    auto *x = static_cast<object *>(xp);
    object *attr = object_attr_get(x, name);
    if (!attr) return 0;
    if (!attr_allows(attr, ATTR_GET_OPAQUE_USER)) return 0;
    if (!attr_allows(attr, ATTR_SET_OPAQUE_USER) && !readonly_ok) return 0;
    // Here the mere presence of "alias" counts, whatever its value; "invisible" and "dynamicattr"
    // are judged by their values.
    if (object_attr_get(attr, ssyms().alias)) return 0;
    const t_atom_long invisible = flag_entry(x, ssyms().invisibleattrs, name);
    if (invisible >= 0 ? invisible != 0 : object_attr_getlong(attr, ssyms().invisible) != 0) return 0;
    return object_attr_getlong(attr, ssyms().dynamicattr) == 0;
}

long object_attr_unique(void *x, symbol *name) { return attr_attr_set(static_cast<object *>(x), name, ssyms().unique); }
long object_attr_instanceattr(void *x, symbol *name) {
    return attr_attr_set(static_cast<object *>(x), name, ssyms().instanceattr);
}
long object_attr_jboxattr(void *x, symbol *name) {
    return attr_attr_set(static_cast<object *>(x), name, ssyms().jboxattr);
}

// Either "default" or "defaultname" is enough, and the test is for their presence, so a default of
// 0 counts as well.
long object_attr_hasdefault(void *x, symbol *name) {
    static symbol *const given = gensym("default");
    static symbol *const named = gensym("defaultname");
    object *attr = object_attr_get(x, name);
    return attr && (object_attr_get(attr, given) || object_attr_get(attr, named));
}

// Returns 2 for floating-point types, 1 for integer types and 0 for anything else. An attribute
// with more than one value gives 0 whatever its type, so a colour of four floats is not numeric.
long object_attr_numeric(void *x, symbol *name) {
    object *a = object_attr_get(x, name);
    if (!a) return 0;
    auto size = reinterpret_cast<t_atom_long>(object_method(a, asyms().getsize));
    if (size > 1) return 0;
    symbol *t = attr_common_type(a);
    const attr_symbols &s = asyms();
    static symbol *const atom_float = gensym("atom_float");
    if (t == s.float64 || t == s.float32 || t == atom_float) return 2;
    if (t == s.char_ || t == s.long_ || t == s.atom_long) return 1;
    return 0;
}

t_qor_err object_getattrlist(void *xp, long flags, t_linklist **list) {
    auto *x = static_cast<object *>(xp);
    if (!x || !list) return -2;
    long n = 0;
    symbol **names = nullptr;
    t_qor_err r = object_attr_getnames(x, &n, &names);
    if (r != 0) return r;
    const state_symbols &s = ssyms();
    qorclass *c = is_object(x) ? class_of_valid(x) : nullptr;
    for (long i = 0; i < n; ++i) {
        symbol *name = names[i];
        // The user must be able both to read and to set the attribute for it to be listed.
        if (!object_attr_usercanget(x, name) || !object_attr_usercanset(x, name)) continue;
        if (object_attr_getinvisible(x, name) || attr_attr_set(x, name, s.hidefromquickref)) continue;
        if (object_attr_attr_get(x, name, s.alias) || attr_attr_set(x, name, s.obsolete)) continue;
        // The flag bits differ from those of object_attr_getnames_filtered: box attributes are
        // dropped by 0x1 here and by 0x4 there.
        if ((flags & 0x1) && attr_attr_set(x, name, s.jboxattr)) continue;
        if ((flags & 0x2) && (is_class_attr(c, name) || name == s.autosave)) continue;
        // The list is made at the first name that passes. The caller must set *list beforehand, to
        // null or to an existing list that is then added to; null stays null when no name passes.
        if (!*list) {
            if (!(*list = linklist_new())) break;
            linklist_flags(*list, OWNFLAG_DATA);
        }
        linklist_append(*list, name);
    }
    if (names) sysmem_freeptr(names);
    return 0;
}

long objectlist_attr_isparam(t_objectlist *list, symbol *name) {
    // The first member speaks for the whole list; the others are not looked at.
    object *x = list && list->count > 0 && list->members ? list->members[0] : nullptr;
    if (!is_object(x) || !name) return 0;
    if (!object_attr_get(x, name) || !object_attr_get(x, asyms().parameter_enable)) return 0;
    static symbol *const category = gensym("category"), *const parameter = gensym("Parameter");
    return object_attr_attr_getsym(x, name, category) == parameter;
}

long objectlist_params_purgeable(t_objectlist *list, symbol *name) {
    if (!objectlist_attr_isparam(list, name)) return 0;
    static symbol *const mappable = gensym("parameter_mappable");
    // These two names are ruled out before the value is asked for. For other parameter attributes
    // the answer is yes when "parameter_enable" reads 0 on the first object.
    if (name == asyms().parameter_enable || name == mappable) return 0;
    // The first member can be used without a test because objectlist_attr_isparam has already made
    // sure that it exists and is an object.
    return object_attr_getlong(list->members[0], asyms().parameter_enable) == 0;
}

}  // extern "C"
