// Kernel-side forms of the named array and string values.
#pragma once

#include <vector>

#include "qor/qor_types.h"

namespace qor::kernel {

// arrayobj_toatomlist and stringobj_toatomlist; with `made`, the registered
// clones that the conversion makes of nested values are handed to the caller
// (who frees them) instead of being left registered.
long array_toatoms(symbol *name, long *argc, atom **argv, char *found, std::vector<object *> *made);
long string_toatoms(symbol *name, long *argc, atom **argv, char *found);

}  // namespace qor::kernel
