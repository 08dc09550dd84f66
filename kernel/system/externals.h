// What the loader of externals, the install records and the name tables
// share inside the kernel.
#pragma once

#include "qor/qor_types.h"

namespace qor::kernel {

// The file name without the external bundle suffix (".qbo"), at most 511
// characters, into out (512 bytes).
void external_base_name(const char *filename, char *out);

// Adds a name to the aliases of the class being built (the top install record).
void install_add_alias(symbol *name);

// The name table's list of object entries of a file (by its base name), or null.
t_linklist *nametab_filelist(symbol *file);
// The class name of an entry of such a list.
symbol *nametab_entry_name(void *entry);

}  // namespace qor::kernel
