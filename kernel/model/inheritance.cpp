// Class inheritance (subclasses, construction through the superclass, calls
// one class up), generic cloning, transforms and the small class-flag
// accessors.
//
// Two values are kept per thread: the class whose instance is under
// construction (object_alloc hands out an instance of it when a superclass
// constructor asks for its own class), and, per object, the class whose
// method is running on it ("class_stack", a thread-specific attribute), so
// that threads running inherited methods of one object never mix chains.
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_attr.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

using call8 = void *(*)(void *, void *, void *, void *, void *, void *, void *, void *);
using mcall8 = void *(*)(object *, void *, void *, void *, void *, void *, void *, void *, void *);

// The attribute flag that keeps users from setting an attribute.
constexpr long kUserCannotSet = 0x200;
// Transform texts are parsed from at most this many characters once quoted.
constexpr size_t kTransformTextMax = 32767;

struct inherit_symbols {
    symbol *class_stack, *long_, *symbol_, *invisible, *derived, *dontinherit, *originalfreefun, *transform,
        *transformlabel, *transformenabler;
};

const inherit_symbols &isyms() {
    static const inherit_symbols s{gensym("class_stack"),     gensym("long"),           gensym("symbol"),
                                   gensym("invisible"),       gensym("derived"),        gensym("dontinherit"),
                                   gensym("originalfreefun"), gensym("transform"),      gensym("transformlabel"),
                                   gensym("transformenabler")};
    return s;
}

thread_local qorclass *t_under_construction = nullptr;

// Several threads may ask for an object's first class stack at once.
std::mutex g_class_stack_making;

object *class_stack_attr(object *x, bool make) {
    const inherit_symbols &s = isyms();
    t_hashtab *own = instance_attrs(x);
    object *attr = nullptr;
    if (own) hashtab_lookup(own, s.class_stack, &attr);
    if (attr || !make) return attr;
    std::lock_guard<std::mutex> g(g_class_stack_making);
    own = instance_attrs(x);
    if (own && hashtab_lookup(own, s.class_stack, &attr) == 0 && attr) return attr;
    attr = attribute_threadspecific_new(s.class_stack->name, s.long_, kUserCannotSet, nullptr, nullptr);
    if (!attr) return nullptr;
    if (object_addattr_silent(x, attr) != 0) {
        freeobject(attr);
        return nullptr;
    }
    object_addattr(attr, attribute_new_long(s.invisible->name, s.long_, 0, 1));
    return attr;
}

// The class on the object's class stack for this thread; null when none.
qorclass *class_stack_get(object *x) {
    object *attr = class_stack_attr(x, false);
    if (!attr) return nullptr;
    method get = attr_method_for(attr, asyms().get);
    if (!get) return nullptr;
    atom value{};
    atom *av = &value;
    long ac = 1;
    fn_cast<t_qor_err (*)(object *, object *, long *, atom **)>(get)(x, attr, &ac, &av);
    return ac > 0 && av->type == ATOM_LONG ? reinterpret_cast<qorclass *>(av->value.w_long) : nullptr;
}

// The class a call from the object starts at: its class stack, else its class.
qorclass *starting_class(object *x) {
    if (qorclass *c = class_stack_get(x)) return c;
    return class_of_valid(x);
}

// The superclass's method for the selector, or null after the error.
method super_method_of(object *x, symbol *selector, qorclass **super) {
    qorclass *start = starting_class(x);
    qorclass *p = start ? start->superclass : nullptr;
    method m = p ? method_object_getmethod(class_getmethod_object(p, selector)) : nullptr;
    if (!m) {
        object_error(x, "object_super_method: no super class or method for %s", selector ? selector->name : "");
        return nullptr;
    }
    *super = p;
    return m;
}

// A loaded class is looked up by name in the name space it was registered in.
// Loading a missing class is the class finder's business.
qorclass *superclass_by_name(qorclass *super) {
    auto *ns = static_cast<symbol *>(class_extra_lookup(super, syms().namespace_));
    return class_findbyname(ns, super->name, nullptr);
}

// Text for a transform attribute: quoted when it holds a space and is not
// quoted yet, so that it parses as one symbol.
std::string transform_text(const char *text) {
    std::string t(text);
    size_t n = t.size();
    bool quoted = n >= 2 && t.front() == '"' && t.back() == '"';
    if (quoted || t.find(' ') == std::string::npos) return t;
    if (t.size() > kTransformTextMax - 2) t.resize(kTransformTextMax - 2);
    return "\"" + t + "\"";
}

long add_symbol_attr(object *mo, symbol *name, const std::string &text) {
    object *a = attribute_new_parse(name->name, isyms().symbol_, 0, text.c_str());
    if (!a) return -1;
    return object_addattr(mo, a);
}

long flag_of(qorclass *c, t_atom_long bit) { return c && (c->flags & bit) ? 1 : 0; }

void set_flag(qorclass *c, t_atom_long bit) {
    if (c) std::atomic_ref<t_atom_long>(c->flags).fetch_or(bit);
}

}  // namespace

// --- Kernel-internal ----------------------------------------------------------------------------

namespace qor::kernel {

qorclass *construction_take(qorclass *requested) {
    qorclass *building = t_under_construction;
    if (!building || building == requested) return nullptr;
    for (qorclass *up = building->superclass; up; up = up->superclass) {
        if (up == requested) {
            t_under_construction = nullptr;
            return building;
        }
    }
    return nullptr;
}

void copy_instance_bytes(qorclass *c, object *copy, const object *src) {
    t_hashtab **slot = c->obexoffset > 0
                           ? reinterpret_cast<t_hashtab **>(reinterpret_cast<char *>(copy) + c->obexoffset)
                           : nullptr;
    t_hashtab *own = slot ? *slot : nullptr;
    void *messlist = copy->messlist;
    // The copy's first inlet and outlet places: empty, or the container of an
    // extension that the copy was given when it was allocated.
    void *inlet = c->smallheader ? nullptr : copy->inlet;
    void *outlet = c->smallheader ? nullptr : copy->outlet;
    std::memcpy(static_cast<void *>(copy), src, static_cast<size_t>(c->size));
    copy->messlist = messlist;
    if (!c->smallheader) {
        copy->inlet = inlet;
        copy->outlet = outlet;
    }
    if (slot) *slot = own;
}

void clone_instance_attributes(object *src, object *copy) {
    if (is_object(src)) clone_attribute_table(instance_attrs(src), copy);
}

void clone_attribute_table(t_hashtab *table, object *copy) {
    if (!table || hashtab_getsize(table) == 0) return;
    hashtab_funall(
        table,
        [](void *entry, void *to) -> t_atom_long {
            object_clone_attr_fun(entry, to);
            return 0;
        },
        copy);
}

}  // namespace qor::kernel

extern "C" {

// --- Class flags ---------------------------------------------------------------------------------

long class_is_box(qorclass *c) { return flag_of(c, CLASS_FLAG_BOX); }
long class_is_ui(qorclass *c) { return flag_of(c, CLASS_FLAG_UIOBJECT); }
long class_is_multitouch(qorclass *c) { return flag_of(c, CLASS_FLAG_MULTITOUCH); }
void class_set_ui(qorclass *c) { set_flag(c, CLASS_FLAG_UIOBJECT); }
void class_set_multitouch(qorclass *c) { set_flag(c, CLASS_FLAG_MULTITOUCH); }

void class_setnoinlet(qorclass *c) {
    if (c) c->noinlet = 1;
}

// --- Inheritance ---------------------------------------------------------------------------------

long class_subclass(qorclass *superclass, qorclass *subclass) {
    if (!superclass || !subclass) return -2;
    const inherit_symbols &s = isyms();
    subclass->superclass = superclass;
    subclass->smallheader = superclass->smallheader;
    subclass->noinlet = superclass->noinlet;
    subclass->flags = superclass->flags;
    subclass->obexoffset = superclass->obexoffset;
    if (subclass->newentry && !subclass->newentry->fun && superclass->newentry)
        subclass->newentry->fun = superclass->newentry->fun;
    if (!subclass->freefun) subclass->freefun = superclass->freefun;
    if (void *original = class_extra_lookup(superclass, s.originalfreefun))
        class_extra_storeflags(subclass, s.originalfreefun, static_cast<object *>(original), OWNFLAG_DATA);

    for (t_messlist *e = superclass->methodlist + 1; e->selector; ++e) {
        if (e->selector == syms().classname) continue;
        const char *t = e->argtypes;
        class_addmethod(subclass, e->fun, e->selector->name, t[0], t[1], t[2], t[3], t[4], t[5], t[6], 0);
        object *mo = class_getmethod_object(subclass, e->selector);
        if (!mo) {
            object_error(nullptr, "class_subclass: %s: no method object for %s", subclass->name->name,
                         e->selector->name);
            continue;
        }
        clone_instance_attributes(class_getmethod_object(superclass, e->selector), mo);
        object_addattr(mo, attribute_new_sym(s.derived->name, s.symbol_, 0, superclass->name));
    }

    long count = 0;
    symbol **names = nullptr;
    if (superclass->attributes) hashtab_getkeys(superclass->attributes, &count, &names);
    for (long i = 0; i < count; ++i) {
        object *attr = class_attr_find(superclass, names[i]);
        if (!attr) continue;
        if (object_attr_get(attr, s.dontinherit) && object_attr_getlong(attr, s.dontinherit)) continue;
        // What the superclass shares, the subclass shares too.
        if (class_attr_shared(superclass, names[i]) && class_addattr_shared(subclass, attr) == 0) continue;
        if (auto *copy = static_cast<object *>(object_clone(attr))) class_addattr(subclass, copy);
    }
    if (names) sysmem_freeptr(names);
    return 0;
}

void *class_super_construct_imp(qorclass *c, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7,
                                void *a8) {
    if (!c || !c->superclass) return nullptr;
    qorclass *previous = t_under_construction;
    // A deeper constructor began the chain: its class stays the one to allocate.
    if (!(previous && previous->superclass == c)) t_under_construction = c;
    void *result = nullptr;
    qorclass *super = superclass_by_name(c->superclass);
    if (super && super->newentry && super->newentry->fun)
        result = fn_cast<call8>(super->newentry->fun)(a1, a2, a3, a4, a5, a6, a7, a8);
    t_under_construction = previous;
    return result;
}

// The C forms, for callers in C; C++ callers use the padding forms of the
// headers.
QOR_API void *class_super_construct(qorclass *c, ...);
void *class_super_construct(qorclass *c, ...) {
    va_list ap;
    va_start(ap, c);
    void *a[8];
    for (void *&p : a) p = va_arg(ap, void *);
    va_end(ap);
    return class_super_construct_imp(c, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

long object_class_stack_set(object *x, qorclass *c) {
    if (!is_object(x)) return -1;
    object *attr = class_stack_attr(x, true);
    method set = attr ? attr_method_for(attr, asyms().set) : nullptr;
    if (!set) return -1;
    atom value;
    atom_setlong(&value, reinterpret_cast<t_atom_long>(c));
    fn_cast<t_qor_err (*)(object *, object *, long, atom *)>(set)(x, attr, 1, &value);
    return 0;
}

void *object_super_method_imp(object *x, symbol *selector, void *a1, void *a2, void *a3, void *a4, void *a5,
                              void *a6, void *a7, void *a8) {
    if (!is_object(x)) {
        post_bad_object(x);
        return nullptr;
    }
    qorclass *super = nullptr;
    method m = super_method_of(x, selector, &super);
    if (!m) return nullptr;
    qorclass *before = class_stack_get(x);
    if (object_class_stack_set(x, super) != 0) {
        // Without a stack the superclass's method would start from the
        // object's class again and call itself without end.
        object_error(x, "object_super_method: %s: no class stack", selector->name);
        return nullptr;
    }
    void *result = fn_cast<mcall8>(m)(x, a1, a2, a3, a4, a5, a6, a7, a8);
    object_class_stack_set(x, before);
    return result;
}

QOR_API void *object_super_method(object *x, symbol *selector, ...);
void *object_super_method(object *x, symbol *selector, ...) {
    va_list ap;
    va_start(ap, selector);
    void *a[8];
    for (void *&p : a) p = va_arg(ap, void *);
    va_end(ap);
    return object_super_method_imp(x, selector, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

method object_super_getmethod(object *x, symbol *selector) {
    if (!is_object(x)) {
        post_bad_object(x);
        return as_method(method_false);
    }
    qorclass *super = nullptr;
    method m = super_method_of(x, selector, &super);
    return m ? m : as_method(method_false);
}

void *object_this_method_imp(object *x, symbol *selector, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                             void *a7, void *a8) {
    if (!is_object(x)) {
        post_bad_object(x);
        return nullptr;
    }
    qorclass *c = starting_class(x);
    method m = c ? method_object_getmethod(class_getmethod_object(c, selector)) : nullptr;
    if (!m) {
        object_error(x, "object_this_method: no method for %s", selector ? selector->name : "");
        return nullptr;
    }
    return fn_cast<mcall8>(m)(x, a1, a2, a3, a4, a5, a6, a7, a8);
}

QOR_API void *object_this_method(object *x, symbol *selector, ...);
void *object_this_method(object *x, symbol *selector, ...) {
    va_list ap;
    va_start(ap, selector);
    void *a[8];
    for (void *&p : a) p = va_arg(ap, void *);
    va_end(ap);
    return object_this_method_imp(x, selector, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

// --- Cloning ------------------------------------------------------------------------------------

long class_clonable(qorclass *c) {
    if (!c) return 0;
    method m = class_method(c, syms().object_clone);
    return m && m != as_method(method_false) ? 1 : 0;
}

long object_clonable(object *x) { return x ? class_clonable(checked_class_of(x)) : 0; }

void object_clone_attr_fun(void *entry, void *copy) {
    auto *e = static_cast<t_hashtab_entry *>(entry);
    if (!e || !is_object(e->value)) return;
    if (auto *clone = static_cast<object *>(object_clone(e->value))) object_addattr(copy, clone);
}

void *object_clone_generic(object *x) {
    if (!x) return nullptr;
    qorclass *c = checked_class_of(x);
    if (!c) return nullptr;
    auto *copy = static_cast<object *>(object_alloc(c));
    if (!copy) return nullptr;
    copy_instance_bytes(c, copy, x);
    clone_instance_attributes(x, copy);
    return copy;
}

// --- Transforms ---------------------------------------------------------------------------------

long class_addtransform(qorclass *c, method m, const char *name, const char *enabler, const char *label,
                        const char *transform) {
    if (!c || !name) return -2;
    const inherit_symbols &s = isyms();
    long result = class_addmethod(c, m ? m : as_method(object_transform_parse), name, ARG_DIRECT, 0);
    object *mo = class_getmethod_object(c, gensym(name));
    if (!mo) return -1;
    if (transform) result = add_symbol_attr(mo, s.transform, transform_text(transform));
    if (label) result = add_symbol_attr(mo, s.transformlabel, transform_text(label));
    if (enabler) result = add_symbol_attr(mo, s.transformenabler, enabler);
    return result;
}

void object_transform_parse(object *x, symbol *name, t_dictionary **d) {
    if (!d) return;
    *d = nullptr;
    qorclass *c = x ? checked_class_of(x) : nullptr;
    object *mo = c ? class_getmethod_object(c, name) : nullptr;
    if (!mo || !object_attr_get(mo, isyms().transform)) return;
    symbol *text = object_attr_getsym(mo, isyms().transform);
    if (text && text->name) *d = dictionary_sprintf("%s", text->name);
}

}  // extern "C"
