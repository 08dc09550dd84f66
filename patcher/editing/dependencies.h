// A patcher's declared dependencies (file names with file types, saved
// under "dependencies"), the computed dependency list they feed, and the
// dependency cache files of the settings folder. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "qor/qor.h"

extern "C" {

// The declared list: its size, entry `index` (0, or -1 out of range), and
// changes. Adding an entry that is there already (same name, and the same
// type or none) answers -1 and changes nothing; inserting puts it at the
// index (at the end when out of range). Each change tells the patcher's
// dependencies editor "updatedependencies".
long jpatcher_getnumdependencies(object *patcher);
long jpatcher_getdependencyat(object *patcher, long index, symbol **name, t_fourcc *type);
long jpatcher_adddependency(object *patcher, symbol *name, t_fourcc type);
long jpatcher_insertdependency(object *patcher, long index, symbol *name, t_fourcc type);
// The index of the entry (a type of 0 matches any), or -1.
long jpatcher_finddependency(object *patcher, symbol *name, t_fourcc type);
long jpatcher_removedependencyat(object *patcher, long index);
void jpatcher_cleardependencies(object *patcher);
// Lets go of the computed list (it is made again when next asked for).
void jpatcher_cleardependencylist(object *patcher);
// "dependencies" of the document: written when the list is not empty; read
// back (a document without the key empties the list).
long jpatcher_savedependencies(object *patcher, t_dictionary *d);
long jpatcher_restoredependencies(object *patcher, t_dictionary *d);

// Computes a top-level patcher's cache entry (with the filter flag: the
// explicit entries and those of a known type other than externals) and
// writes its file's cache. 0, or -1.
long jpatcher_doappenddependencycachetofile(object *patcher, long filter);
// The cache entry of a patcher file in a folder (a borrowed dictionary that
// lives until the cache is next updated or cleared), or null when the folder
// has no path name. With `write`, the entry in memory (made empty when
// missing); otherwise one that is current: a dirty patcher's recomputed, the
// one in memory, the cache file's when not older than the patcher file, the
// document's "dependency_cache", or one computed from the patcher or its file.
t_dictionary *jpatcher_get_dependency_dict_forfile(const char *filename, t_path path, object *patcher, long write);
// "deps.update": every cache file brought up to date (entries of folders
// that no longer hold their patcher dropped); "deps.clear": every cache file
// deleted. Both empty the memory.
void jpatcher_update_dependency_cache_files(void);
void jpatcher_clear_dependency_cache_files(void);

}  // extern "C"

namespace qor::patcher {

// One entry of the computed dependency list.
struct computed_dependency {
    symbol *name = nullptr;
    t_fourcc type = 0;
    long flags = 0;  // 1 explicit, 2 found only through a folder
    t_path path = 0;  // the folder it was found in, 0 when not found
    std::vector<symbol *> sources;
    uint64_t modified = 0;  // seconds since 1904
    uint64_t size = 0;
};

// How the computed list is made until the console's dependency lists take
// over: the declared entries, explicit, found beside the patcher or in the
// search path. A function bound to the symbol "##dependencylist_compute##"
// (void (*)(object *patcher, std::vector<computed_dependency> *out)) is used
// instead when there is one.
std::vector<computed_dependency> computed_dependencies(object *patcher);

}  // namespace qor::patcher
