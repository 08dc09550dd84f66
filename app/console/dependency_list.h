// Dependency lists: every file a patcher needs (its embedded patchers, the
// externals of its boxes, the files its objects report, its declared
// dependencies, folders and packages, and recursively what every patcher
// file among them needs), where each one is, its type, size and date and who
// uses it. A list also tells which externals stay out of a collective and
// writes its patcher into one. Classes "dependencylist" and "dependency"
// ("nobox"); main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_collectives.h"

namespace qor::app {

// Flag bits of an entry.
enum : t_atom_long {
    DEPENDENCY_FLAG_EXPLICIT = 0x1,        // declared by the list's own patcher
    DEPENDENCY_FLAG_FROMONLYFOLDER = 0x2,  // known only as a file inside a folder entry
    DEPENDENCY_FLAG_USAGE_BIT0 = 0x4,      // bit 0 of a file-usage report's flags
    DEPENDENCY_FLAG_PACKAGE = 0x10,
    DEPENDENCY_FLAG_ADDEDFOLDER = 0x20,    // a folder reported by "addfolder"
    DEPENDENCY_FLAG_USAGE_BIT2 = 0x40,     // bit 2 of a file-usage report's flags
    DEPENDENCY_FLAG_FOLDERARG = 0x1000,    // "addfolder" with a non-zero argument
    DEPENDENCY_FLAG_COVERED = 0x8000       // lies inside a folder entry: consolidation removes it
};

struct t_dependency {
    object ob;
    symbol *name;     // as located (a suffix may have been added)
    int32_t type;     // four-character code; 'fold', 'pkg@', or 0 when not found
    std::vector<symbol *> *sources;
    t_atom_long flags;
    t_path path;      // 0 when not located
    uint64_t moddate;  // seconds since 1904; 0 when not read
    uint64_t size;
    symbol *classname;  // an external's class when it differs from its file name
};

struct t_dependencylist {
    object ob;
    object *patcher;
    std::vector<t_dependency *> *entries;
    symbol *source;  // given to the entries added now
    char foldermode;
    std::vector<t_dependency *> *previous;  // during a refresh only
};

void dependency_initclass();
void dependencylist_initclass();

// A list of the patcher's dependencies (none for a null patcher).
t_dependencylist *dependencylist_new(object *patcher);
long dependencylist_getsize(t_dependencylist *x);
t_dependency *dependencylist_getindex(t_dependencylist *x, long index);
void dependencylist_refresh(t_dependencylist *x);
long dependencylist_buildcollective(t_dependencylist *x, t_xpcoll *collective, long flags);
// Whether the entry stays out of a collective under the exclusion flags
// (1: externals shipped with the application, 8: packages).
bool dependency_excluded(t_dependency *entry, long flags);

// Patcher files read by dependency lists since the process started (a
// refresh reads only those that changed).
long dependencylist_loadcount();

}  // namespace qor::app
