// Kernel-side forms of the values that travel between objects by name:
// dictionaries, atom arrays and string objects, each registered in its own
// name space.
#pragma once

#include <vector>

#include "qor/qor_types.h"

namespace qor::kernel {

enum class value_kind { other, dictionary, array, string };

// The kind of an object by its class ("dictionary", "atomarray", "string").
value_kind value_kind_of(object *o);
// The name space a kind is registered in ("dictionary", "array", "string"),
// which is also the selector it is sent with; null for other objects.
symbol *value_space(value_kind k);
// The kind whose name space the symbol is; other for any other symbol.
value_kind value_kind_of_space(symbol *space);
// Registers o in its kind's name space under *name, or under a new unique
// name written to *name when that is null or empty; the object registered
// there (see object_register).
object *value_register(value_kind k, object *o, symbol **name);
// The value of the kind registered under the name, with one more reference;
// null when none is (or another class is registered there).
object *value_find_retained(value_kind k, symbol *name);

// arrayobj_toatomlist and stringobj_toatomlist; with `made`, the registered
// clones that the conversion makes of nested values are handed to the caller
// (who frees them) instead of being left registered.
// The atoms of an array in a new block, with object atoms reduced as
// arrayobj_cloneatoms_reducing says, taken under the array's read lock; with
// `made` as for array_toatoms.
long array_reduce_atoms(t_atomarray *a, long *argc, atom **argv, std::vector<object *> *made);
long array_toatoms(symbol *name, long *argc, atom **argv, char *found, std::vector<object *> *made);
long string_toatoms(symbol *name, long *argc, atom **argv, char *found);

}  // namespace qor::kernel
