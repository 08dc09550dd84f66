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

// The file layer's notice that a search by name may now find what it did not
// before: a list of folders, the files of a folder on the search path, the
// open collectives or the file names a class is looked for under changed.
// class_load forgets the names it found no external for. Any thread.
void class_search_changed();
// Whether class_load searched for the name in the present scope since the
// last change and found no file of it at all, external or patcher: a search
// for fewer kinds of file would find nothing either.
bool class_search_found_nothing(symbol *name);

// The name table's list of object entries of a file (by its base name), or null.
t_linklist *nametab_filelist(symbol *file);
// The class name of an entry of such a list.
symbol *nametab_entry_name(void *entry);

}  // namespace qor::kernel
