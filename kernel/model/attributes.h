// Kernel-internal view of attribute objects: their records and the symbols
// the attribute layer uses, shared by the attribute files.
#pragma once

#include "qor/qor_attr.h"
#include "qor/qor_class.h"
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

// Disables the n named attributes of x. Objects that disable the same names
// this way share one "disabledattrs" table, held by each one's extension
// record rather than its table, until one of them changes a flag of its own
// and so takes a private copy:
// what many boxes of a patcher set alike costs one table, not one each. When
// x already has a table of its own, or lacks one of the attributes, each
// name is set as object_attr_setdisabled sets it. 0, or -1 when some name is
// not an attribute of x.
t_qor_err object_attr_setdisabled_shared(object *x, long n, symbol *const *names);

}  // namespace qor::kernel
