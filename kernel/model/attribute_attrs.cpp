// Attributes made with a value, attributes of attributes, an object's own
// copies of class attributes, and frozen values.
#include <cstdarg>
#include <cstring>

#include "kernel/model/attributes.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

using namespace qor::kernel;

// A list of atoms handed out by a parse or format, freed when it goes.
struct temp_atoms {
    // A zero count and a null pointer leave it to the parse and format calls to allocate the list.
    // attribute_new_parse differs in its first try, where it passes an array of its own with the
    // array's size.
    long ac = 0;
    atom *av = nullptr;
    // The callers finish setting the attribute before their temp_atoms leaves scope, so av is
    // still valid while it is read. A copy of the struct would free the same pointer a second
    // time, so keep it a local and pass its fields on.
    ~temp_atoms() {
        if (av) sysmem_freeptr(av);
    }
};

qorclass *class_of(object *x) { return is_object(x) ? class_of_valid(x) : nullptr; }

// x's attribute, for a change to the attribute itself: one that x's class
// shares with other classes becomes the class's own first.
object *attr_for_change(void *x, symbol *name) {
    object *attr = object_attr_get(x, name);
    // Comparing the pointers tells a class attribute from a copy that x holds itself. x's own copy
    // differs from what class_attr_find gives, and it is returned untouched because a change to it
    // concerns x alone.
    qorclass *c = attr ? class_of(static_cast<object *>(x)) : nullptr;
    // (class_attr_get hands an attribute the class owns back as it is.)
    if (c && class_attr_find(c, name) == attr) return class_attr_get(c, name);
    return attr;
}

}  // namespace

extern "C" {

// The attribute is made bare first and then given its value through attr_setter with a null owner,
// as no object holds it yet. The setter's result is not looked at, so null means that the
// attribute itself could not be made.
object *attribute_new_atoms(const char *name, symbol *type, long flags, long ac, atom *av) {
    object *a = attribute_new(name, type, flags, nullptr, nullptr);
    if (!a) return nullptr;
    // Declared outside the if because av may point to it until attr_setter has run.
    atom empty;
    // A symbol attribute without a value starts as one atom holding the empty symbol. With a count
    // of 0, an attribute of another type is passed on with 0 atoms and a null list.
    if ((ac <= 0 || !av) && type == asyms().symbol_) {
        atom_setsym(&empty, asyms().empty);
        ac = 1;
        av = &empty;
    }
    attr_setter(a, nullptr, ac > 0 ? ac : 0, ac > 0 ? av : nullptr);
    return a;
}

object *attribute_new_sym(const char *name, symbol *type, long flags, symbol *v) {
    atom a;
    atom_setsym(&a, v);
    return attribute_new_atoms(name, type, flags, 1, &a);
}

object *attribute_new_long(const char *name, symbol *type, long flags, t_atom_long v) {
    atom a;
    atom_setlong(&a, v);
    return attribute_new_atoms(name, type, flags, 1, &a);
}

object *attribute_new_float(const char *name, symbol *type, long flags, double v) {
    atom a;
    atom_setfloat(&a, v);
    return attribute_new_atoms(name, type, flags, 1, &a);
}

// The atom carries the pointer v as given; no clone is made here.
object *attribute_new_obj(const char *name, symbol *type, long flags, object *v) {
    atom a;
    atom_setobj(&a, v);
    return attribute_new_atoms(name, type, flags, 1, &a);
}

object *attribute_new_parse(const char *name, symbol *type, long flags, const char *text) {
    // A class's set-up gives most of these a word or a few: the text is read
    // once into a list on the stack, and again into a list of its own only
    // when it fills that one.
    constexpr long kOnStack = 32;
    atom local[kOnStack];
    // On entry ac is the room in the array; after the parse it is the number of atoms read.
    long ac = kOnStack;
    atom *av = local;
    if (text)
        atom_setparse_flags(&ac, &av, text, 0);
    else
        ac = 0;
    // A count below 32 shows that the text fitted: 31 atoms are used straight from the stack.
    // Exactly 32 may mean that more followed, so the text is read again into an allocated list.
    // Null text leaves the count at 0 and returns here, so the second parse always has a text.
    if (ac < kOnStack) return attribute_new_atoms(name, type, flags, ac, av);
    temp_atoms t;
    atom_setparse_flags(&t.ac, &t.av, text, 0);
    return attribute_new_atoms(name, type, flags, t.ac, t.av);
}

// The format call uses args up, so the caller may not read from it again and ends it with va_end
// itself. With a null fmt the list stays empty and the attribute is made as one without a value.
object *attribute_new_format_valist(const char *name, symbol *type, long flags, const char *fmt, va_list args) {
    temp_atoms t;
    if (fmt) atom_setformat_va(&t.ac, &t.av, fmt, args);
    return attribute_new_atoms(name, type, flags, t.ac, t.av);
}

object *attribute_new_format(const char *name, symbol *type, long flags, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    object *a = attribute_new_format_valist(name, type, flags, fmt, args);
    va_end(args);
    return a;
}

// A result of -1 can mean that the attribute was not made, in which case the class is untouched;
// otherwise the result is that of class_addattr.
t_qor_err class_addattr_atoms(qorclass *c, const char *name, symbol *type, long flags, long ac, atom *av) {
    object *a = attribute_new_atoms(name, type, flags, ac, av);
    return a ? class_addattr(c, a) : -1;
}

t_qor_err class_addattr_parse(qorclass *c, const char *name, symbol *type, long flags, const char *text) {
    object *a = attribute_new_parse(name, type, flags, text);
    return a ? class_addattr(c, a) : -1;
}

t_qor_err object_addattr_atoms(void *x, const char *name, symbol *type, long flags, long ac, atom *av) {
    object *a = attribute_new_atoms(name, type, flags, ac, av);
    return a ? object_addattr(x, a) : -1;
}

// The lookup is by class_attr_get, so the addition lands on the class's own attribute and not on
// one shared with other classes. If the attribute is missing, attrattr is freed here, so the
// caller must not use or free it after that failure.
t_qor_err class_attr_addattr(qorclass *c, const char *attrname, object *attrattr) {
    object *attr = c && attrname ? class_attr_get(c, gensym(attrname)) : nullptr;
    if (!attr) {
        post("class_attr_addattr: error, class %s does not have attr %s", c && c->name ? c->name->name : "",
             attrname ? attrname : "");
        if (attrattr) freeobject(attrattr);  // kept nowhere else
        return -1;
    }
    return object_addattr(attr, attrattr);
}

t_qor_err class_attr_addattr_atoms(qorclass *c, const char *attrname, const char *name, symbol *type, long flags,
                                   long ac, atom *av) {
    object *aa = attribute_new_atoms(name, type, flags, ac, av);
    if (!aa) return -1;
    return class_attr_addattr(c, attrname, aa);
}

t_qor_err class_attr_addattr_parse(qorclass *c, const char *attrname, const char *name, symbol *type, long flags,
                                   const char *text) {
    object *aa = attribute_new_parse(name, type, flags, text);
    if (!aa) return -1;
    return class_attr_addattr(c, attrname, aa);
}

t_qor_err class_attr_addattr_format(qorclass *c, const char *attrname, const char *name, symbol *type, long flags,
                                    const char *fmt, ...) {
    // va_end has to run on both paths, so aa is tested after it.
    va_list args;
    va_start(args, fmt);
    object *aa = attribute_new_format_valist(name, type, flags, fmt, args);
    va_end(args);
    if (!aa) return -1;
    return class_attr_addattr(c, attrname, aa);
}

t_qor_err object_attr_enforcelocal(void *xp, symbol *name) {
    auto *x = static_cast<object *>(xp);
    object *have = nullptr;
    // An attribute the object already holds is left as it is. A second call therefore returns 0
    // without cloning again, and what was added to the first copy is kept.
    if (t_hashtab *t = instance_attrs(x); t && name && hashtab_lookup(t, name, &have) == 0 && have) return 0;
    object *attr = object_attr_get(x, name);
    auto *clone = attr ? static_cast<object *>(object_clone(attr)) : nullptr;
    // Reached with a null clone both when x has no such attribute and when cloning fails.
    if (!clone) {
        qorclass *c = class_of(x);
        object_error(x, "object_attr_enforcelocal: could not enforce %s in %s", name ? name->name : "",
                     c && c->name ? c->name->name : "");
        return -1;
    }
    return object_addattr(x, clone);
}

t_qor_err object_attr_addattr(void *x, symbol *attrname, object *attrattr) {
    if (object_attr_enforcelocal(x, attrname) != 0) return -1;
    // The attribute is looked up again because enforcelocal may just have given x its own copy; a
    // pointer fetched earlier could still be the class's, and adding to that would reach other
    // objects.
    return object_addattr(object_attr_get(x, attrname), attrattr);
}

t_qor_err object_attr_addattr_atoms(void *x, symbol *attrname, symbol *name, symbol *type, long flags, long ac,
                                    atom *av) {
    // A null name becomes an empty string because attribute_new_atoms takes text, not a symbol.
    object *aa = attribute_new_atoms(name ? name->name : "", type, flags, ac, av);
    if (!aa) return -1;
    t_qor_err r = object_attr_addattr(x, attrname, aa);
    // The caller never sees aa, so it has to be freed here when it could not be added.
    if (r != 0) freeobject(aa);
    return r;
}

t_qor_err object_attr_addattr_parse(void *x, symbol *attrname, symbol *name, symbol *type, long flags,
                                    const char *text) {
    temp_atoms t;
    if (text) atom_setparse_flags(&t.ac, &t.av, text, 0);
    return object_attr_addattr_atoms(x, attrname, name, type, flags, t.ac, t.av);
}

object *object_attr_attr_get(void *x, symbol *attrname, symbol *name) {
    object *attr = object_attr_get(x, attrname);
    return attr ? object_attr_get(attr, name) : nullptr;
}

// Setting goes through attr_for_change, while the getters below use the plain lookup, since
// reading needs no separate copy. If x has no copy of its own, the change is made on its class's
// attribute and so is seen by other objects of that class.
t_qor_err object_attr_attr_setvalueof(void *x, symbol *attrname, symbol *name, long ac, atom *av) {
    object *attr = attr_for_change(x, attrname);
    return attr ? object_attr_setvalueof(attr, name, ac, av) : -1;
}

t_qor_err object_attr_attr_getvalueof(void *x, symbol *attrname, symbol *name, long *ac, atom **av) {
    object *attr = object_attr_get(x, attrname);
    return attr ? object_attr_getvalueof(attr, name, ac, av) : -1;
}

// A missing attribute gives 0, the same as a stored 0. The yes-or-no questions built on this read
// both as no.
t_atom_long object_attr_attr_getlong(void *x, symbol *attrname, symbol *name) {
    object *attr = object_attr_get(x, attrname);
    return attr ? object_attr_getlong(attr, name) : 0;
}

symbol *object_attr_attr_getsym(void *x, symbol *attrname, symbol *name) {
    object *attr = object_attr_get(x, attrname);
    return attr ? object_attr_getsym(attr, name) : nullptr;
}

// class_attr_get is used because the caller receives an object it may change, which must belong to
// this class alone.
object *class_attr_attr_get(qorclass *c, symbol *attrname, symbol *name) {
    object *attr = class_attr_get(c, attrname);
    return attr ? object_attr_get(attr, name) : nullptr;
}

// This one reads a value and hands out no attribute, so class_attr_find is enough and the class
// takes no copy.
t_qor_err class_attr_attr_getvalueof(qorclass *c, symbol *attrname, symbol *name, long *ac, atom **av) {
    object *attr = class_attr_find(c, attrname);
    return attr ? object_attr_getvalueof(attr, name, ac, av) : -1;
}

t_qor_err class_attr_attr_setvalueof(qorclass *c, symbol *attrname, symbol *name, long ac, atom *av) {
    object *attr = class_attr_get(c, attrname);
    return attr ? object_attr_setvalueof(attr, name, ac, av) : -1;
}

t_qor_err object_attr_freeze(void *x, symbol *name, long on) {
    object *attr = object_attr_get(x, name);
    if (!attr) return -1;
    const attr_symbols &s = asyms();
    temp_atoms value;
    // The current value is read before any flag changes, so what gets stored is the value at the
    // time of the call.
    object_attr_getvalueof(x, name, &value.ac, &value.av);
    // Once "frozen" exists it is updated in place. Freezing with 1 adds both attributes, a later 0
    // sets "frozen" to 0 and leaves the old "freezevalue", and another 1 overwrites that value
    // with the current one.
    if (object_attr_get(attr, s.frozen)) {
        object_attr_setlong(attr, s.frozen, on);
        if (on) object_attr_setvalueof(attr, s.freezevalue, value.ac, value.av);
    } else {
        // Unfreezing an attribute that was never frozen is answered with -1, and nothing is added.
        if (!on) return -1;
        atom one;
        atom_setlong(&one, on);
        // The value goes in before the flag: if storing it fails, "frozen" is not added and the
        // attribute does not report itself as frozen.
        if (object_attr_addattr_atoms(x, name, s.freezevalue, s.atom, 0, value.ac, value.av) != 0 ||
            object_attr_addattr_atoms(x, name, s.frozen, s.char_, 0, 1, &one) != 0)
            return -1;
    }
    object_notify(x, s.attr_freeze, attr);
    return 0;
}

long object_attr_frozen(void *x, symbol *name) { return object_attr_attr_getlong(x, name, asyms().frozen) != 0; }

}  // extern "C"

extern "C" {

object *attribute_new_binbuf(const char *name, symbol *type, long flags, t_binbuf *b) {
    temp_atoms t;
    if (b) atom_setbinbuf(&t.ac, &t.av, b);
    return attribute_new_atoms(name, type, flags, t.ac, t.av);
}

// The value is taken once, at this call; the new attribute does not follow later changes in other.
object *attribute_new_attrval(const char *name, symbol *type, long flags, symbol *attrname, object *other) {
    temp_atoms t;
    object_attr_getvalueof(other, attrname, &t.ac, &t.av);
    return attribute_new_atoms(name, type, flags, t.ac, t.av);
}

object *attribute_new_objval(const char *name, symbol *type, long flags, object *other) {
    temp_atoms t;
    if (other) atom_setobjval(&t.ac, &t.av, other);
    return attribute_new_atoms(name, type, flags, t.ac, t.av);
}

t_qor_err class_addattr_format(qorclass *c, const char *name, symbol *type, long flags, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    object *a = attribute_new_format_valist(name, type, flags, fmt, args);
    va_end(args);
    return a ? class_addattr(c, a) : -1;
}

t_qor_err object_addattr_format(void *x, const char *name, symbol *type, long flags, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    object *a = attribute_new_format_valist(name, type, flags, fmt, args);
    va_end(args);
    return a ? object_addattr(x, a) : -1;
}

t_qor_err object_attr_addattr_format(void *x, symbol *attrname, symbol *name, symbol *type, long flags,
                                     const char *fmt, ...) {
    temp_atoms t;
    va_list args;
    va_start(args, fmt);
    // The text is formatted here into a list because object_attr_addattr_atoms takes atoms; t
    // keeps them until that call returns.
    if (fmt) atom_setformat_va(&t.ac, &t.av, fmt, args);
    va_end(args);
    return object_attr_addattr_atoms(x, attrname, name, type, flags, t.ac, t.av);
}

t_qor_err object_attr_setbinbuf(void *x, symbol *name, t_binbuf *b) {
    temp_atoms t;
    if (b) atom_setbinbuf(&t.ac, &t.av, b);
    return object_attr_setvalueof(x, name, t.ac, t.av);
}

t_qor_err object_attr_setobjval(void *x, symbol *name, object *other) {
    temp_atoms t;
    if (other) atom_setobjval(&t.ac, &t.av, other);
    return object_attr_setvalueof(x, name, t.ac, t.av);
}

t_qor_err atom_setattrval(long *ac, atom **av, symbol *attrname, object *other) {
    return object_attr_getvalueof(other, attrname, ac, av);
}

// Adds a clone of every attribute in the table to attr.
t_qor_err object_attrhash_apply(object *attr, t_hashtab *table) {
    if (!attr || !table) return 0;
    long n = 0;
    symbol **keys = nullptr;
    // The names are listed first, so cloning and adding do not happen inside a walk of the table.
    // A name that no longer leads to an attribute is skipped.
    hashtab_getkeys(table, &n, &keys);
    for (long i = 0; i < n; ++i) {
        object *a = nullptr;
        // A clone is added so that the table keeps its own attributes and can be applied to
        // another attribute as well.
        if (hashtab_lookup(table, keys[i], &a) == 0 && a)
            if (auto *clone = static_cast<object *>(object_clone(a))) object_addattr_impl(attr, clone, 0);
    }
    if (keys) sysmem_freeptr(keys);
    return 0;
}

// A setter that hands the value to the method held in the attribute's
// "typedfun": list methods directly, typed methods through typed dispatch.
t_qor_err attr_typedfun_set(object *x, object *attr, long ac, atom *av) {
    static symbol *const typedfun = gensym("typedfun"), *const method_object = gensym("method_object");
    if (!attr) return -2;
    object *mo = object_attr_getobj(attr, typedfun);
    qorclass *c = is_object(mo) ? class_of_valid(mo) : nullptr;
    // The class name is checked before the message entry is asked for, so an object of another
    // class in "typedfun" ends in the error below.
    t_messlist *e = c && c->name == method_object ? method_object_getmesslist(mo) : nullptr;
    if (!e || !e->fun) {
        object_error(x, "attr_typedfun_set: no method object");
        return 0;
    }
    // Read as unsigned so that a code above 127 does not turn negative where char is signed.
    const int code = static_cast<unsigned char>(e->argtypes[0]);
    if (code == ARG_ATOMS || (code >= 65 && code <= 68)) {
        // The cast must match the parameters that list methods are written with, as a call through
        // a mismatched function type is undefined.
        fn_cast<void *(*)(object *, symbol *, long, atom *, atom *)>(e->fun)(x, e->selector, ac, av, nullptr);
    } else if (code != ARG_DIRECT && code != ARG_ATOMSRET) {
        // Methods marked ARG_DIRECT or ARG_ATOMSRET reach neither branch and are not called.
        typedmess_fun(x, e, e->selector, ac, av);
    }
    return 0;
}

// Marks a class's colour attribute as following the theme, then lets the
// application set up its dynamic colours.
// An attribute the class shares with others (those of every box class) is
// made ready once, in place: what this adds is the same for every class, so
// no class takes a copy of its own for it.
void qorcore_class_attr_dynamiccolor_flags(qorclass *c, const char *attrname) {
    symbol *name = c && attrname ? gensym(attrname) : nullptr;
    const bool shared = name && qor::kernel::class_attr_shared(c, name);
    // A shared attribute is fetched with class_attr_find because class_attr_get would give the
    // class its own copy. An attribute that is not shared takes the ordinary way.
    object *attr = shared ? qor::kernel::class_attr_find(c, name) : name ? class_attr_get(c, name) : nullptr;
    static symbol *const dynamic = gensym("dynamiccolor_default");
    if (attr) {
        // When a second class shares the attribute, "dynamiccolor_default" is already there and
        // must not be added again.
        if (shared && object_attr_get(attr, dynamic)) {
            // made ready by another class
        } else if (object *aa = attribute_new_parse("dynamiccolor_default", asyms().symbol_, 0, "")) {
            object_addattr(attr, aa);
        }
    } else {
        post("class_attr_addattr: error, class %s does not have attr %s", c && c->name ? c->name->name : "",
             attrname ? attrname : "");
    }
    // The application's set-up is called even when the attribute was not found, and gets a null
    // symbol when attrname is null.
    qorcore_class_attr_dynamiccolor_init(c, attrname ? gensym(attrname) : nullptr, 0);
}

}  // extern "C"
