// Kernel-internal view of attribute objects: their records and the symbols
// the attribute layer uses, shared by the attribute files.
#pragma once

#include "qor/qor_attr.h"
#include "qor/qor_class.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_linklist.h"
#include "qor/qor_threads.h"
#include "qor/qor_types.h"

namespace qor::kernel {

// The fields every attribute object begins with.
struct attr_common {
    object ob;
    symbol *name;
    symbol *type;
    t_atom_long flags;
    method getter;
    method setter;
    object *get_filter;
    object *set_filter;
    t_atom_long reserved;
};

struct attr_selfstored {
    attr_common c;
    char *data;
    t_atom_long count;
    t_systhread_mutex lock;
};

struct attr_threadspecific {
    attr_common c;
    t_atom_long key;
};

struct attr_offset_rec {
    attr_common c;
    t_atom_long offset;
};

struct attr_offset_array_rec {
    attr_common c;
    t_atom_long offset;
    t_atom_long size;
    t_atom_long count_offset;
};

struct attr_symbols {
    symbol *empty, *atom, *char_, *long_, *int32, *atom_long, *float32, *float64, *symbol_, *pointer, *object_,
        *filepath, *get, *set, *get_ext, *set_ext, *getname, *gettype, *getmethod, *getflags, *setflags, *getsize,
        *usercanget, *usercanset, *filter, *attributes, *attr_modified, *attr_added, *attr_deleted, *attr_freeze,
        *object_clone, *frozen, *freezevalue, *dumpout, *attr_get, *attr_getnames, *attr_gettarget, *string,
        *parameter_enable;
};
const attr_symbols &asyms();

// The attribute as one of the kernel's own classes, or null for attribute
// objects of other classes (which are asked by message).
attr_common *own_attr(object *attr);

// The type of any attribute object.
symbol *attr_common_type(object *attr);

// Name, flags and accessors of any attribute object.
symbol *attr_name(object *attr);
t_atom_long attr_flags(object *attr);
void attr_set_flags(object *attr, t_atom_long flags);
// Sets the flags given besides those the attribute has.
void attr_add_flags(object *attr, t_atom_long flags);
method attr_method_for(object *attr, symbol *which);
bool attr_allows(object *attr, t_atom_long bit);

// An object's instance attribute table, or null.
t_hashtab *instance_attrs(object *x);

// Attributes that many classes share. A class may hold in its attribute
// table an attribute object that it does not own: one object serves every
// class it was added to, and is never freed with any of them. Objects and
// lookups find it like any other; class_attr_get, whose caller may change
// what it gets, first gives the class a copy of its own in its place, so
// that a change made for one class reaches no other.
//
// Adds attr, which no class owns (and which must outlive every class it is
// added to), to c's attributes. A class with sticky attribute-attributes set
// gets a copy of its own, which takes them as class_addattr gives them,
// unless the caller says attr holds what they would give it (apply_sticky false).
t_qor_err class_addattr_shared(qorclass *c, object *attr, bool apply_sticky = true);
// The class's attribute for reading: a shared one stays shared. (Inline,
// through the exported table calls, for code built outside the library too.)
inline object *class_attr_find(qorclass *c, symbol *name) {
    object *a = nullptr;
    return c && name && hashtab_lookup(c->attributes, name, &a) == 0 ? a : nullptr;
}
// Whether the class's attribute of that name is one it shares.
inline bool class_attr_shared(qorclass *c, symbol *name) {
    object *a = nullptr;
    long flags = 0;
    return c && name && hashtab_lookupflags(c->attributes, name, &a, &flags) == 0 && (flags & OWNFLAG_KEEP);
}
// The class's attribute table, made when missing; null without memory.
t_hashtab *class_attr_table(qorclass *c);
// The class's sticky attribute-attributes (name -> attribute), or null.
t_hashtab *sticky_attrs(qorclass *c);

// Disables the n named attributes of x. Objects that disable the same names
// this way share one "disabledattrs" table, held by each one's extension
// record rather than its table, until one of them changes a flag of its own
// and so takes a private copy:
// what many boxes of a patcher set alike costs one table, not one each. When
// x already has a table of its own, or lacks one of the attributes, each
// name is set as object_attr_setdisabled sets it. 0, or -1 when some name is
// not an attribute of x.
t_qor_err object_attr_setdisabled_shared(object *x, long n, symbol *const *names);

// Whether the attribute name of x is disabled, as object_attr_getdisabled
// answers, for a caller that holds the attribute already (attr, found by
// object_attr_get; null: looked up here).
long object_attr_getdisabled_of(void *x, symbol *name, object *attr);

// The attributes of x named, each as object_attr_get finds it (null for a
// name x has none of), x's class and table looked up once for all.
void object_attr_get_many(object *x, long n, symbol *const *names, object **attrs);

// An attribute a caller expects an object to have, with the value of one of
// its attribute-attributes ("disabled" or "invisible") that the caller knows
// already: an attribute nobody changes, such as one that classes share (a
// change made for a class or an instance goes onto a copy of its own). A
// state read that finds that very attribute, and no entry of the object's
// table, answers with the value instead of reading the attribute-attribute.
struct attr_flag_known {
    object *attr;
    bool value;
};

// The disabled states of the n named attributes of x, each as
// object_attr_getdisabled_of answers it, with x's class and table looked up
// once for all: states[i] the state, attrs[i] the attribute object_attr_get
// finds (null when x has none). known is null or holds n entries.
void object_attr_getdisabled_many(object *x, long n, symbol *const *names, const attr_flag_known *known,
                                  object **attrs, char *states);

// Makes the n named attributes of x visible (flag 0) or invisible, each one
// whose state differs, as object_attr_setinvisible would one by one (the same
// "attr_setinvisible" news for each, in order), the object's table found or
// made once for all. Names that are not attributes of x are passed over.
// known is null or holds n entries for the "invisible" attribute-attributes.
// The number changed, or -1 without memory.
long object_attr_setinvisible_many(object *x, long n, symbol *const *names, long flag,
                                   const attr_flag_known *known = nullptr);

}  // namespace qor::kernel
