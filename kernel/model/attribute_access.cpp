// Attribute access: class and instance attribute tables, lookup, values by
// name (with the object-box fallback and change notification), typed reads
// and writes, touching and dumping.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kernel/model/attributes.h"
#include "kernel/model/dispatch.h"
#include "kernel/model/obex.h"
#include "kernel/model/attribute_epoch.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace qor::kernel {

namespace {

// Starts at 1, so a reader that begins with a remembered count of 0 finds a difference on its
// first comparison and reads the values.
std::atomic<std::uint64_t> g_attribute_epoch{1};

using getter_fn = t_qor_err (*)(object *, object *, long *, atom **);
using setter_fn = t_qor_err (*)(object *, object *, long, atom *);
// Marks a cache slot as "looked up, no such method". Null can't serve for that, because null in a
// slot means the lookup has not been made yet.
const method kNone = reinterpret_cast<method>(intptr_t{-1});

// A null class counts as not hiding anything, so callers test the class for null themselves.
bool hides_attributes(const qorclass *c) { return c && (c->flags & CLASS_FLAG_NOATTRIBUTES); }

// A class method looked up once and cached in the class record (-1: none).
method cached_hook(qorclass *c, method qorclass::*slot, symbol *selector) {
    // The slot has three states: null before the first lookup, kNone after a lookup that found
    // nothing, or the method itself. Storing kNone spares classes without the hook a message
    // search on each attribute access. A method added to the class after that search is not
    // noticed while the slot stays filled.
    method m = c->*slot;
    if (!m) {
        t_messlist *e = class_fastmess(c, selector);
        m = e ? e->fun : nullptr;
        c->*slot = m ? m : kNone;
    }
    return m == kNone ? nullptr : m;
}

// Accepts a null table or a null name and answers null, so callers can pass an object's instance
// table without checking that it has one.
object *table_attr(t_hashtab *t, symbol *name) {
    object *a = nullptr;
    if (t && name && hashtab_lookup(t, name, &a) == 0) return a;
    return nullptr;
}

// Integer and float readings of one atom, with numbers read from symbols.
t_atom_long long_of(const atom *a) {
    // Atom types without a numeric reading give 0, with no warning; a warning comes only from a
    // symbol whose text is not a number.
    switch (a->type) {
        case ATOM_LONG:
            return a->value.w_long;
        case ATOM_FLOAT:
            return static_cast<t_atom_long>(a->value.w_float);
        case ATOM_SYM: {
            const char *t = a->value.w_sym ? a->value.w_sym->name : "";
            char *end = nullptr;
            // strtoll reports overflow through errno and does not clear it on success, so it must
            // be zeroed first or an old error would reject a good number.
            errno = 0;
            long long v = std::strtoll(t, &end, 10);
            // The whole text must be a number: "12" gives 12, while "12ab" stops at 'a' and an
            // empty text consumes nothing, so both warn and give 0.
            if (end == t || *end || errno) {
                warn("%s: bad number", t);
                return 0;
            }
            return v;
        }
        default:
            return 0;
    }
}

// Same rules as long_of, except that range is not tested: a symbol too large for a float reads as
// infinity instead of giving a warning.
double float_of(const atom *a) {
    switch (a->type) {
        case ATOM_LONG:
            return static_cast<double>(a->value.w_long);
        case ATOM_FLOAT:
            return a->value.w_float;
        case ATOM_SYM: {
            const char *t = a->value.w_sym ? a->value.w_sym->name : "";
            char *end = nullptr;
            // Symbols are parsed in single precision and then widened, so "0.1" reads as about
            // 0.10000000149, not as the nearest double. A float atom keeps its full precision.
            float v = std::strtof(t, &end);
            if (end == t || *end) {
                warn("%s: bad number", t);
                return 0.0;
            }
            return v;
        }
        default:
            return 0.0;
    }
}

// Where an attribute of x lives: the attribute, the object that answers for
// it, and the box to notify when only the box's object has it.
struct located {
    object *attr = nullptr;
    object *owner = nullptr;
    // Stays null when the attribute was found on the object itself; non-null means that owner is
    // the box's inner object and change notices go out from the box.
    object *box = nullptr;
};

// Tries x first, then the object inside it when x is a box, so an attribute of the box hides one
// of the same name inside. When nothing is found, attr is null and owner may still be set, so
// callers must test attr.
located locate(object *x, symbol *name) {
    located l;
    if (!x || !name) return l;
    l.attr = object_attr_get(x, name);
    l.owner = x;
    if (!l.attr && qorcore_isnewex(x)) {
        object *inner = qorcore_jbox_get_object(x);
        if (inner && (l.attr = object_attr_get(inner, name))) {
            l.box = x;
            l.owner = inner;
        }
    }
    return l;
}

// Calls the getter into a one-atom buffer of the caller; the count read.
long read_one(object *x, symbol *name, atom *out) {
    // Offers the getter room for one atom. The atom is cleared first so that a getter which writes
    // nothing leaves no stale stack contents behind.
    long ac = 1;
    atom *av = out;
    out->type = ATOM_NONE;
    out->value.w_long = 0;
    if (object_attr_getvalueof_imp(x, name, &ac, &av, 0) != 0) return 0;
    // The value counts only if the getter left av pointing at the caller's buffer, since the typed
    // readers look at that buffer and nowhere else.
    return av == out ? ac : 0;
}

// Reads all values (allocated), converts the first max with conv.
template <typename T, typename F>
long read_array(void *x, symbol *name, long max, T *vals, F conv) {
    // Returns the number of values the attribute has, not the number copied: with 10 values and
    // max 4, four are written to vals and 10 is returned. Callers must limit their loops to max
    // themselves.
    if (!x || !name || !vals) return 0;
    // A zero count and a null pointer ask the getter to supply the memory, which is why it is
    // freed here after the conversion.
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) != 0) return 0;
    for (long i = 0; i < ac && i < max; ++i) vals[i] = conv(&av[i]);
    if (av) sysmem_freeptr(av);
    return ac;
}

// Builds one atom per value (on the stack when they fit) and sets them.
template <typename T, typename F>
t_qor_err write_array(void *x, symbol *name, long count, const T *vals, F make) {
    if (!x || !name || !vals) return -1;
    // A negative count is treated as zero, and the setter is then called with no values.
    if (count < 0) count = 0;
    atom stackbuf[256];
    atom *av = atom_dynamic_start(stackbuf, 256, count);
    // This code tells a failure to get atom memory apart from the -1 given for bad arguments.
    if (!av) return -4;
    for (long i = 0; i < count; ++i) make(&av[i], vals[i]);
    // The atoms are released right after this call, so a setter must copy what it wants to keep.
    t_qor_err r = object_attr_setvalueof(x, name, count, av);
    atom_dynamic_end(stackbuf, av);
    return r;
}

// Takes the result of an attribute constructor directly: a null from a failed construction becomes
// -1 instead of reaching object_addattr.
t_qor_err addattr_from_list(object *x, object *attr) { return attr ? object_addattr(x, attr) : -1; }

// The sets on this thread whose setters are running and which announce the
// change when their setter returns. A setter that sets its own attribute of
// the same object again (a value passed on and brought back) is announced
// once, by the set that called it, with the value it leaves.
struct announcing_set {
    // The object that sends the notice: the box when the attribute was found through one,
    // otherwise the object the set was called on.
    object *from;
    symbol *name;
    object *target;
    object *attr;
    method setter;  // the attribute's, as the set found it
    // The next older record on this thread, null for the outermost. The records live in the stack
    // frames of the running sets, so each must be unlinked before its frame ends.
    const announcing_set *outer;
};
// Kept per thread because a set is nested only in setters running on the same thread; a set of the
// same attribute from another thread announces itself.
thread_local const announcing_set *t_announcing = nullptr;

// The running set of that name of x among those from top, or null.
const announcing_set *running_set(const announcing_set *top, const object *x, const symbol *name) {
    // Walks the entire chain, not just the newest record. If the setter of a sets b and the setter
    // of b sets a again, the record for a is found one step further out.
    for (const announcing_set *s = top; s; s = s->outer)
        if (s->from == x && s->name == name) return s;
    return nullptr;
}

// Compares the resolved attribute and target instead of the name. This catches repeats that
// running_set does not see, such as a _ext set that fell back to the plain setter, or a second
// name that resolves to the same attribute.
bool announced_by_outer(const announcing_set *top, const object *from, const object *target, const object *attr) {
    for (const announcing_set *s = top; s; s = s->outer)
        if (s->attr == attr && s->from == from && s->target == target) return true;
    return false;
}

}  // namespace

// Null when the object has no attributes of its own; the table is made by object_addattr_impl on
// the first add.
t_hashtab *instance_attrs(object *x) { return x ? reinterpret_cast<t_hashtab *>(object_obex_attributes(x)) : nullptr; }

// The class's attribute table, made when missing (read-only from the start:
// until registration only the code that builds the class uses it).
t_hashtab *class_attr_table(qorclass *c) {
    if (!c->attributes) {
        c->attributes = hashtab_new(101);
        if (!c->attributes) return nullptr;
        hashtab_readonly(c->attributes, 1);
    }
    return c->attributes;
}

// The attribute-attributes that the class's set-up has made sticky, or null.
t_hashtab *sticky_attrs(qorclass *c) {
    // The symbol is looked up once and then reused, since this runs for each attribute added to a
    // class.
    static symbol *const key = gensym("sticky_attr");
    object *sticky = nullptr;
    if (c->extra && hashtab_lookup(c->extra, key, &sticky) == 0 && sticky)
        return reinterpret_cast<t_hashtab *>(sticky);
    return nullptr;
}

// Stores one attribute object in several classes without giving any of them ownership.
// OWNFLAG_KEEP marks the entry as shared, and class_attr_get relies on that mark to swap in a
// private copy before handing the attribute out.
t_qor_err class_addattr_shared(qorclass *c, object *attr, bool apply_sticky) {
    if (!c || !own_attr(attr)) return -2;
    // Sticky attribute-attributes go onto the class's own copy.
    if (apply_sticky && sticky_attrs(c)) {
        // class_addattr will add the sticky ones to whatever it is given. Doing that to the shared
        // attribute would show up in all the classes that hold it, so a clone is changed instead.
        auto *copy = static_cast<object *>(object_clone(attr));
        return copy ? class_addattr(c, copy) : -1;
    }
    if (!class_attr_table(c)) return -1;
    return hashtab_storeflags(c->attributes, attr_name(attr), attr, OWNFLAG_KEEP);
}

// Dispatch's calls into the attribute layer.
method attr_message_method(object *x, symbol *selector, object **attr, bool *getter) {
    long get = 0;
    method m = object_attr_method(x, selector, attr, &get);
    if (getter) *getter = get != 0;
    return m;
}

// Only tests the user-level permission bit for the direction asked; whether the attribute has a
// getter or setter method is a separate question.
bool attr_user_may(object *attr, bool getter) {
    return attr_allows(attr, getter ? ATTR_GET_OPAQUE_USER : ATTR_SET_OPAQUE_USER);
}

}  // namespace qor::kernel

namespace qor::kernel {

// Pairs with the increment below: a thread that sees the new count also sees the attribute writes
// made before it. A reader can keep a value together with the count and read again once the count
// differs.
std::uint64_t attribute_epoch() { return g_attribute_epoch.load(std::memory_order_acquire); }
// Must be called after the change, not before; otherwise a reader could store the old value under
// the new count and go on using it.
void attribute_values_changed() { g_attribute_epoch.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

t_qor_err class_addattr(qorclass *c, object *attr) {
    if (!c || !attr) return -2;
    symbol *name = attr_name(attr);
    if (!name) return -2;
    if (!class_attr_table(c)) return -1;
    // Each sticky attribute-attribute is cloned, so this attribute gets its own instance and later
    // changes to it don't reach the template. They are added quietly (last argument 1), with no
    // attr_added notice.
    if (t_hashtab *t = sticky_attrs(c)) {
        long n = 0;
        symbol **keys = nullptr;
        hashtab_getkeys(t, &n, &keys);
        for (long i = 0; i < n; ++i)
            if (object *aa = table_attr(t, keys[i]))
                if (auto *cl = static_cast<object *>(object_clone(aa))) object_addattr_impl(attr, cl, 1);
        if (keys) sysmem_freeptr(keys);
    }
    return hashtab_store(c->attributes, name, attr);
}

object *class_attr_get(qorclass *c, symbol *name) {
    object *a = nullptr;
    long flags = 0;
    if (!c || !name || hashtab_lookupflags(c->attributes, name, &a, &flags) != 0) return nullptr;
    // An entry without the keep flag already belongs to this class and can be handed out as it is.
    if (!(flags & OWNFLAG_KEEP) || !own_attr(a)) return a;
    // The caller may change what it gets: the class takes a copy of its own
    // first, in the shared attribute's place, and the other classes keep theirs.
    auto *copy = static_cast<object *>(object_clone(a));
    // Stored with flags 0, so the next call finds an unshared entry and returns this same copy.
    // Pointers to the shared attribute taken earlier by other means don't refer to the copy.
    if (!copy || hashtab_storeflags(c->attributes, name, copy, 0) != 0) {
        if (copy) freeobject(copy);
        object_error(nullptr, "class_attr_get: %s: could not copy the attribute %s", c->name ? c->name->name : "",
                     name->name);
        // Failing is preferred to returning the shared attribute, because a change made by the
        // caller would then reach other classes.
        return nullptr;
    }
    return copy;
}

t_qor_err class_attr_getnames(qorclass *c, long *count, symbol ***names) {
    if (!c || !count || !names) return -2;
    // Reports success without writing count or names, so callers should set both before the call.
    if (hides_attributes(c)) return 0;
    *count = 0;
    *names = nullptr;
    if (c->attributes) return hashtab_getkeys(c->attributes, count, names);
    return 0;
}

// "getfoo" names the getter of foo, any other selector the setter of itself.
static method method_in(t_hashtab *t, symbol *selector, object **attr, long *get) {
    if (!t || !selector) return nullptr;
    const char *s = selector->name;
    // The s[3] test keeps a bare "get" out of this branch; it is treated as the setter of an
    // attribute called "get".
    if (std::strncmp(s, "get", 3) == 0 && s[3]) {
        // "getfoo" looks for foo first. If there is no foo, the search goes on below for an
        // attribute literally named "getfoo" and returns its setter; if both exist, foo's getter
        // wins.
        if (object *a = table_attr(t, gensym(s + 3))) {
            if (attr) *attr = a;
            if (get) *get = 1;
            return attr_method_for(a, asyms().get);
        }
    }
    if (object *a = table_attr(t, selector)) {
        if (attr) *attr = a;
        if (get) *get = 0;
        return attr_method_for(a, asyms().set);
    }
    return nullptr;
}

// The outputs are cleared first, so after a miss attr is null and get is 0 whatever the caller
// passed in.
method class_attr_method(qorclass *c, symbol *selector, object **attr, long *get) {
    if (attr) *attr = nullptr;
    if (get) *get = 0;
    return c ? method_in(c->attributes, selector, attr, get) : nullptr;
}

// Attributes are objects too, so this also hangs attribute-attributes on an attribute, as
// class_addattr does. Bit 0 of quiet suppresses the attr_added notice.
t_qor_err object_addattr_impl(void *xp, object *attr, long quiet) {
    auto *x = static_cast<object *>(xp);
    if (!x || !attr) return -2;
    symbol *name = attr_name(attr);
    if (!name) return -2;
    t_hashtab *t = instance_attrs(x);
    if (!t) {
        t = hashtab_new(7);
        // The new table must be stored in the object before it is used; if storing fails, nothing
        // else refers to it and it is freed here.
        if (!t || object_obex_storeflags(x, asyms().attributes, reinterpret_cast<object *>(t), 0) != 0) {
            if (t) freeobject(reinterpret_cast<object *>(t));
            return -1;
        }
    }
    hashtab_store(t, name, attr);
    // Adding an attribute can hide a class attribute of the same name, so values read earlier by
    // that name may be out of date. The count moves before the notice, so listeners see the new
    // one.
    attribute_values_changed();
    if (!(quiet & 1)) object_notify(x, asyms().attr_added, attr);
    return 0;
}

t_qor_err object_addattr(void *x, object *attr) { return object_addattr_impl(x, attr, 0); }
t_qor_err object_addattr_silent(void *x, object *attr) { return object_addattr_impl(x, attr, 1); }

t_qor_err object_addattr_parse(void *x, const char *name, symbol *type, long flags, const char *text) {
    return addattr_from_list(static_cast<object *>(x), attribute_new_parse(name, type, flags, text));
}

t_qor_err object_deleteattr(void *xp, symbol *name) {
    auto *x = static_cast<object *>(xp);
    if (!x || !name) return -2;
    t_hashtab *t = instance_attrs(x);
    if (!t) return -1;
    // The notice goes out while the attribute is still in the table, so a listener can still look
    // it up by name. A name that is not there gives no notice but still returns 0.
    if (object *a = table_attr(t, name)) object_notify(x, asyms().attr_deleted, a);
    hashtab_delete(t, name);
    attribute_values_changed();
    return 0;
}

// Takes the entry out without the attr_deleted notice that object_deleteattr sends.
t_qor_err object_chuckattr(void *xp, symbol *name) {
    auto *x = static_cast<object *>(xp);
    if (!x || !name) return -2;
    if (!is_object(x)) return -1;
    t_hashtab *t = instance_attrs(x);
    if (!t) return -1;
    hashtab_chuckkey(t, name);
    attribute_values_changed();
    return 0;
}

object *object_attr_get(void *xp, symbol *name) {
    auto *x = static_cast<object *>(xp);
    if (!x) return nullptr;
    qorclass *c = checked_class_of(x);
    if (!c) return nullptr;
    // The instance's own attribute comes before the class's, so an object can override a class
    // attribute. The class's attr_get hook is asked last, when both tables miss.
    if (object *a = table_attr(instance_attrs(x), name)) return a;
    if (object *a = table_attr(c->attributes, name)) return a;
    if (method hook = cached_hook(c, &qorclass::attrget_cache, asyms().attr_get))
        return static_cast<object *>(fn_cast<void *(*)(void *, symbol *)>(hook)(x, name));
    return nullptr;
}

}  // extern "C"

// Gives the same answers as calling object_attr_get for each name, but finds the class, the
// instance table and the hook once for the whole batch. Every entry of attrs is written, with null
// for names not found or when x has no valid class.
void qor::kernel::object_attr_get_many(object *x, long n, symbol *const *names, object **attrs) {
    qorclass *c = x ? checked_class_of(x) : nullptr;
    t_hashtab *own = c ? instance_attrs(x) : nullptr;
    method hook = nullptr;
    bool hook_known = false;
    for (long i = 0; i < n; ++i) {
        object *a = nullptr;
        if (c && !(a = table_attr(own, names[i])) && !(a = table_attr(c->attributes, names[i]))) {
            // The hook is fetched at the first name that both tables miss, so a batch answered by
            // the tables alone doesn't look for it.
            if (!hook_known) {
                hook = cached_hook(c, &qorclass::attrget_cache, asyms().attr_get);
                hook_known = true;
            }
            if (hook) a = static_cast<object *>(fn_cast<void *(*)(void *, symbol *)>(hook)(x, names[i]));
        }
        attrs[i] = a;
    }
}

extern "C" {

method object_attr_method(void *xp, symbol *selector, object **attr, long *get) {
    auto *x = static_cast<object *>(xp);
    if (attr) *attr = nullptr;
    if (get) *get = 0;
    if (!is_object(x)) return nullptr;
    qorclass *c = class_of_valid(x);
    if (!c || hides_attributes(c)) return nullptr;
    // The class table is asked first here, the reverse of object_attr_get. The instance table gets
    // its turn when the class yields no method.
    if (method m = method_in(c->attributes, selector, attr, get)) return m;
    return method_in(instance_attrs(x), selector, attr, get);
}

// Lets a class redirect an attribute's getter and setter to another object. Without a class or a
// hook the answer is x itself.
object *object_attr_gettarget(void *xp, symbol *name) {
    auto *x = static_cast<object *>(xp);
    qorclass *c = is_object(x) ? class_of_valid(x) : nullptr;
    if (!c) return x;
    if (method hook = cached_hook(c, &qorclass::attrgettarget_cache, asyms().attr_gettarget))
        return static_cast<object *>(fn_cast<void *(*)(void *, symbol *)>(hook)(x, name));
    return x;
}

// An attribute that doesn't exist counts as not settable, so 0 doesn't tell a missing attribute
// from a forbidden one.
long object_attr_usercanset(void *x, symbol *name) {
    object *a = object_attr_get(x, name);
    return a && attr_allows(a, ATTR_SET_OPAQUE_USER);
}

long object_attr_usercanget(void *x, symbol *name) {
    object *a = object_attr_get(x, name);
    return a && attr_allows(a, ATTR_GET_OPAQUE_USER);
}

t_qor_err object_attr_getnames(void *xp, long *count, symbol ***names) {
    auto *x = static_cast<object *>(xp);
    if (!x || !count || !names) return -2;
    qorclass *c = checked_class_of(x);
    if (!c || hides_attributes(c)) return 0;
    // A class with this hook supplies the whole list itself. The hook is called as returning a
    // pointer, so its result goes through intptr_t to become an error code.
    if (method hook = cached_hook(c, &qorclass::attrgetnames_cache, asyms().attr_getnames))
        return static_cast<t_qor_err>(reinterpret_cast<intptr_t>(
            fn_cast<void *(*)(void *, long *, symbol ***)>(hook)(x, count, names)));
    *count = 0;
    *names = nullptr;
    t_hashtab *inst = instance_attrs(x);
    // The class's names, then those of the instance that the class lacks.
    long nc = 0, ni = 0;
    symbol **kc = nullptr, **ki = nullptr;
    if (c->attributes) hashtab_getkeys(c->attributes, &nc, &kc);
    if (inst) hashtab_getkeys(inst, &ni, &ki);
    // Sized for the case of no overlap. With class names a, b and instance names b, c, four slots
    // are allocated, three are filled (a, b, c) and count is 3.
    if (nc + ni > 0) {
        *names = reinterpret_cast<symbol **>(sysmem_newptr((nc + ni) * static_cast<long>(sizeof(symbol *))));
        if (*names) {
            for (long i = 0; i < nc; ++i) (*names)[(*count)++] = kc[i];
            for (long i = 0; i < ni; ++i)
                if (!table_attr(c->attributes, ki[i])) (*names)[(*count)++] = ki[i];
        }
    }
    // The two key lists are temporary; the caller receives and must free only the merged array.
    if (kc) sysmem_freeptr(kc);
    if (ki) sysmem_freeptr(ki);
    return 0;
}

t_qor_err object_attr_getvalueof_imp(void *xp, symbol *name, long *ac, atom **av, long use_ext) {
    if (!xp || !name || !ac || !av) return -1;
    located l = locate(static_cast<object *>(xp), name);
    if (!l.attr) return -1;
    // The redirect is asked of the owner, which for a box is its inner object, not the box.
    object *target = object_attr_gettarget(l.owner, name);
    // An extended read uses get_ext when the attribute has one and falls back to the plain getter
    // otherwise.
    method m = use_ext ? attr_method_for(l.attr, asyms().get_ext) : nullptr;
    if (!m) m = attr_method_for(l.attr, asyms().get);
    if (!m) return -1;
    // ac and av go straight to the getter, so the caller chooses the memory: read_one passes its
    // own one-atom buffer, while read_array passes a null pointer and frees what comes back.
    return fn_cast<getter_fn>(m)(target, l.attr, ac, av);
}

t_qor_err object_attr_setvalueof_imp(void *xp, symbol *name, long ac, atom *av, long use_ext) {
    auto *x = static_cast<object *>(xp);
    if (!x || !name) return -1;
    // A reference, so the assignments to top further down change the thread's list itself.
    const announcing_set *&top = t_announcing;  // this thread's, looked up once
    // Extended sets skip this shortcut, since they may need set_ext and not the setter stored in
    // the record.
    if (const announcing_set *running = use_ext ? nullptr : running_set(top, x, name)) {
        // Its setter sets it again (a value passed on and brought back): the
        // same attribute of the same target, which that set marks changed
        // and announces once it returns. Only the setter is left to call.
        const t_qor_err r = fn_cast<setter_fn>(running->setter)(running->target, running->attr, ac, av);
        // The nested call has already changed the value, and code still running inside the outer
        // setter may read it, so the count can't wait for the outer set to finish.
        attribute_values_changed();
        return r;
    }
    located l = locate(x, name);
    if (!l.attr) return -1;
    object *target = object_attr_gettarget(l.owner, name);
    method m = use_ext ? attr_method_for(l.attr, asyms().set_ext) : nullptr;
    // A set made through set_ext sends no notice and leaves no record. An extended set that fell
    // back to the plain setter is announced like any other.
    bool ext = m != nullptr;
    if (!m) m = attr_method_for(l.attr, asyms().set);
    if (!m) return -1;
    object *from = l.box ? l.box : x;
    const bool announce = !ext && !announced_by_outer(top, from, target, l.attr);
    t_qor_err r;
    if (announce) {
        // The record must be linked before the setter runs, so that a set made inside it is
        // recognised, and unlinked before the notices below. A listener that sets the attribute
        // again in response is then a new set with its own notice.
        const announcing_set here{from, name, target, l.attr, m, top};
        top = &here;
        r = fn_cast<setter_fn>(m)(target, l.attr, ac, av);
        top = here.outer;
    } else {
        r = fn_cast<setter_fn>(m)(target, l.attr, ac, av);
    }
    // Comes after the setter and before the notices, so a listener that compares counts finds the
    // value changed.
    attribute_values_changed();
    attr_set_flags(l.attr, attr_flags(l.attr) | ATTR_DIRTY);
    if (announce) {
        object_notify(from, asyms().attr_modified, l.attr);
        // When the class redirected the attribute to another object, listeners attached to that
        // object are told as well. For a box, the notice from the box is the only one.
        if (!l.box && target != x && target) object_notify(target, asyms().attr_modified, l.attr);
    }
    return r;
}

t_qor_err object_attr_getvalueof(void *x, symbol *name, long *ac, atom **av) {
    return object_attr_getvalueof_imp(x, name, ac, av, 0);
}
t_qor_err object_attr_setvalueof(void *x, symbol *name, long ac, atom *av) {
    return object_attr_setvalueof_imp(x, name, ac, av, 0);
}
t_qor_err object_attr_getvalueof_ext(void *x, symbol *name, long *ac, atom **av) {
    return object_attr_getvalueof_imp(x, name, ac, av, 1);
}
t_qor_err object_attr_setvalueof_ext(void *x, symbol *name, long ac, atom *av) {
    return object_attr_setvalueof_imp(x, name, ac, av, 1);
}

// Returns 0 both for a value of 0 and for a missing or unreadable attribute; callers that must
// tell them apart should use object_attr_getvalueof.
t_atom_long object_attr_getlong(void *x, symbol *name) {
    atom a;
    return read_one(static_cast<object *>(x), name, &a) ? long_of(&a) : 0;
}

// Keeps the low 8 bits: a stored 321 (256 + 65) reads as 65.
char object_attr_getchar(void *x, symbol *name) {
    atom a;
    return read_one(static_cast<object *>(x), name, &a) ? static_cast<char>(long_of(&a) & 0xff) : 0;
}

t_atom_float object_attr_getfloat(void *x, symbol *name) {
    atom a;
    return read_one(static_cast<object *>(x), name, &a) ? float_of(&a) : 0.0;
}

symbol *object_attr_getsym(void *x, symbol *name) {
    atom a;
    return read_one(static_cast<object *>(x), name, &a) ? atom_getsym(&a) : nullptr;
}

// Gives null unless the value is an object atom; unlike the numeric readers, it makes no
// conversion.
object *object_attr_getobj(void *x, symbol *name) {
    atom a;
    return read_one(static_cast<object *>(x), name, &a) && a.type == ATOM_OBJ ? a.value.w_obj : nullptr;
}

t_qor_err object_attr_setlong(void *x, symbol *name, t_atom_long v) {
    if (!x || !name) return -1;
    atom a;
    atom_setlong(&a, v);
    return object_attr_setvalueof(x, name, 1, &a);
}

t_qor_err object_attr_setfloat(void *x, symbol *name, t_atom_float v) {
    if (!x || !name) return -1;
    atom a;
    atom_setfloat(&a, v);
    return object_attr_setvalueof(x, name, 1, &a);
}

t_qor_err object_attr_setsym(void *x, symbol *name, symbol *v) {
    if (!x || !name) return -1;
    atom a;
    atom_setsym(&a, v);
    return object_attr_setvalueof(x, name, 1, &a);
}

t_qor_err object_attr_setchar(void *x, symbol *name, unsigned char v) {
    if (!x || !name) return -1;
    atom a;
    // Bytes from 128 up are stored as negative numbers: 200 becomes -56. Reading through
    // object_attr_getchar or object_attr_getchar_array brings the same 8 bits back.
    atom_setlong(&a, static_cast<signed char>(v));
    return object_attr_setvalueof(x, name, 1, &a);
}

t_qor_err object_attr_setobj(void *x, symbol *name, object *v) {
    if (!x || !name) return -1;
    atom a;
    atom_setobj(&a, v);
    return object_attr_setvalueof(x, name, 1, &a);
}

long object_attr_getlong_array(void *x, symbol *name, long max, t_atom_long *vals) {
    return read_array(x, name, max, vals, [](const atom *a) { return long_of(a); });
}
long object_attr_getchar_array(void *x, symbol *name, long max, unsigned char *vals) {
    return read_array(x, name, max, vals, [](const atom *a) { return static_cast<unsigned char>(long_of(a)); });
}
long object_attr_getfloat_array(void *x, symbol *name, long max, float *vals) {
    return read_array(x, name, max, vals, [](const atom *a) { return static_cast<float>(float_of(a)); });
}
long object_attr_getdouble_array(void *x, symbol *name, long max, double *vals) {
    return read_array(x, name, max, vals, [](const atom *a) { return float_of(a); });
}
long object_attr_getsym_array(void *x, symbol *name, long max, symbol **vals) {
    return read_array(x, name, max, vals, [](const atom *a) { return atom_getsym(a); });
}

t_qor_err object_attr_setlong_array(void *x, symbol *name, long count, const t_atom_long *vals) {
    return write_array(x, name, count, vals, [](atom *a, t_atom_long v) { atom_setlong(a, v); });
}
t_qor_err object_attr_setchar_array(void *x, symbol *name, long count, const unsigned char *vals) {
    // Stores the byte as 0 to 255, so 200 stays 200 here, where object_attr_setchar stores -56.
    return write_array(x, name, count, vals, [](atom *a, unsigned char v) { atom_setlong(a, v); });
}
t_qor_err object_attr_setfloat_array(void *x, symbol *name, long count, const float *vals) {
    return write_array(x, name, count, vals, [](atom *a, float v) { atom_setfloat(a, v); });
}
t_qor_err object_attr_setdouble_array(void *x, symbol *name, long count, const double *vals) {
    return write_array(x, name, count, vals, [](atom *a, double v) { atom_setfloat(a, v); });
}
t_qor_err object_attr_setsym_array(void *x, symbol *name, long count, symbol *const *vals) {
    return write_array(x, name, count, vals, [](atom *a, symbol *v) { atom_setsym(a, v); });
}

t_qor_err object_attr_setparse(void *x, symbol *name, const char *text) {
    long ac = 0;
    atom *av = nullptr;
    atom_setparse_flags(&ac, &av, text, 0);
    t_qor_err r = object_attr_setvalueof(x, name, ac, av);
    if (av) sysmem_freeptr(av);
    return r;
}

// Copies the value of one attribute to another as atoms, so the two may have different names and
// belong to different objects; x's own setter does any conversion.
t_qor_err object_attr_setattrval(void *x, symbol *name, symbol *attrname, object *other) {
    long ac = 0;
    atom *av = nullptr;
    object_attr_getvalueof(other, attrname, &ac, &av);
    t_qor_err r = object_attr_setvalueof(x, name, ac, av);
    if (av) sysmem_freeptr(av);
    return r;
}

t_qor_err object_attr_setformat(void *x, symbol *name, const char *fmt, ...) {
    long ac = 0;
    atom *av = nullptr;
    va_list args;
    va_start(args, fmt);
    atom_setformat_va(&ac, &av, fmt, args);
    va_end(args);
    t_qor_err r = object_attr_setvalueof(x, name, ac, av);
    if (av) sysmem_freeptr(av);
    return r;
}

// Marks and announces a change without calling the setter, for code that altered the value behind
// the attribute directly.
t_qor_err object_attr_touch(void *x, symbol *name) {
    object *a = object_attr_get(x, name);
    if (!a) return -1;
    attr_add_flags(a, ATTR_DIRTY);
    attribute_values_changed();
    object_notify(x, asyms().attr_modified, a);
    return 0;
}

t_qor_err object_attr_touch_parse(void *x, const char *text) {
    atom buf[256];
    long ac = 256;
    atom *av = buf;
    if (x && text && atom_setparse_flags(&ac, &av, text, 0) == 0) {
        // Atoms that are not symbols, and names x has no attribute for, are skipped, and the rest
        // are still touched.
        for (long i = 0; i < ac; ++i)
            if (av[i].type == ATOM_SYM && object_attr_get(x, av[i].value.w_sym)) object_attr_touch(x, av[i].value.w_sym);
        // The parser may have replaced the stack buffer with memory of its own, and only that may
        // be freed.
        if (av != buf) sysmem_freeptr(av);
    }
    return -1;
}

t_qor_err object_attr_getdump(void *x, symbol *selector, long, atom *) {
    // Three characters are cut from the selector without checking that they are "get", so the
    // caller must pass a selector of that form: "getfoo" reads foo.
    if (!x || !selector || std::strlen(selector->name) <= 3) return -1;
    method dump = object_getmethod(static_cast<object *>(x), asyms().dumpout);
    // An object that doesn't answer dumpout is not an error. Both null and method_false are taken
    // as no method, and the value is not read at all.
    if (!dump || dump == as_method(method_false)) return 0;
    symbol *name = gensym(selector->name + 3);
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) == 0)
        fn_cast<void *(*)(void *, symbol *, long, atom *)>(dump)(x, name, ac, av);
    if (av) sysmem_freeptr(av);
    return 0;
}

t_qor_err object_attr_dumpout(void *x, symbol *selector) {
    if (!x || !selector) return -1;
    const char *s = selector->name;
    size_t len = std::strlen(s);
    // Unlike object_attr_getdump, this checks the prefix: "setfoo" and a bare "get" are both
    // refused with -1.
    if (len <= 3 || std::strncmp(s, "get", 3) != 0) return -1;
    symbol *name = gensym(s + 3);
    long ac = 0;
    atom *av = nullptr;
    if (object_attr_getvalueof_imp(x, name, &ac, &av, 0) != 0) return -1;
    // The count travels as a pointer-sized argument, because the message is sent through a call
    // that takes untyped pointers.
    object_method(x, asyms().dumpout, name, reinterpret_cast<void *>(ac), av, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    if (av) sysmem_freeptr(av);
    return 0;
}

// Attributes have attributes themselves: "frozen" and "freezevalue" are read from the attribute
// object, not from x. A frozen attribute answers with its stored value and x's getter is not
// called.
t_qor_err object_attr_getvalueof_frozen(void *x, symbol *name, long only_frozen, long *ac, atom **av) {
    object *attr = object_attr_get(x, name);
    if (!attr) return -1;
    long fc = 0;
    atom *fv = nullptr;
    bool frozen = false;
    // A missing or empty "frozen" counts as not frozen, so ordinary attributes fall through to the
    // live value.
    if (object_attr_getvalueof(attr, asyms().frozen, &fc, &fv) == 0 && fc > 0) frozen = long_of(fv) != 0;
    if (fv) sysmem_freeptr(fv);
    if (frozen) return object_attr_getvalueof(attr, asyms().freezevalue, ac, av);
    // With only_frozen set, -1 tells the caller that there is no frozen value, and ac and av are
    // left untouched.
    if (only_frozen) return -1;
    return object_attr_getvalueof(x, name, ac, av);
}

}  // extern "C"
