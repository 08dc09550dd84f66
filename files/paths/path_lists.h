// The path lists: the search path, the help folders, the start-up folders,
// the default folder (what path id 0 stands for) and the support folders of a
// standalone application. Each is a singly linked list of folders in the
// order they were added, each folder at most once.
#pragma once

#include <initializer_list>
#include <mutex>

#include "files/paths/path_table.h"
#include "kernel/system/file_services.h"
#include "qor/qor_export.h"
#include "qor/qor_types.h"

struct _pathcache_fast;

// A folder in a path list.
struct pathlink {
    t_path path;       // the folder
    t_path root;       // the root it was added under (path itself for a root)
    t_path mark;       // set only while a folder is rescanned
    pathlink *next;    // null at the end
    t_path parent;     // the folder it was found in by a tree walk; 0 for a root
    t_path recursive;  // 1: added by a tree walk, or a root added with its tree
};

// Called for each subfolder a tree walk meets; nonzero walks into it.
using pathlink_fn = long (*)(pathlink **list, pathobject *folder, t_path root, t_path parent);

namespace qor::files {

enum class path_list { startup, search, help, defaults, support };

// The head of a list ("__pathlist_search__" and the others are bound to these).
pathlink **path_list_head(path_list list);

// The skip table: folder names that tree walks leave out while it is enabled.
// Filling it enables it; clearing disables and empties it.
void path_skiptable_set(std::initializer_list<const char *> names);
void path_skiptable_clear();

// Binds the list symbols (once; run by path_init).
void path_lists_init();

// Lets the messages of "qorsearchpaths.txt" run when the file is read (once;
// run by path_init).
void search_prefs_init();

// Held by every change and every walk of the lists (recursive).
std::recursive_mutex &path_lists_lock();

// Announces that a search by name may now find what it did not: a list of
// folders, the files of a search folder or the open collectives changed. The
// start-up has the class loader listen (it forgets the names it found no
// external for); until then nothing listens.
void path_search_changed();
void path_search_listener_set(void (*listener)());
// Counts the announcements above: a search that found nothing may be
// remembered until it changes.
unsigned path_search_generation();

// What a search of a file by name made now depends on besides the lists and
// the files in their folders (for the kernel's file services); false inside
// a project or while a collective loads, where the search goes elsewhere.
bool path_search_scope(qor::kernel::search_scope &scope);

// The search path's cache keeps the process's table of duplicate names
// (in files/paths/path_cache.cpp); clearing forgets it.
void pathcache_fast_setsearch(::_pathcache_fast *cache);
void pathcache_fast_clearduplicates();

}  // namespace qor::files

// 0 (and the entry already there in *existing) when the folder is in the
// list, the caller keeping its entry; else appends it and returns 1.
long pathlink_append(pathlink **list, pathlink *entry, pathlink **existing);
// Registers the folder and appends {path, root, parent, recursive 1}; 1 when
// it was new, else 0.
long pathlink_add(pathlink **list, pathobject *folder, t_path root, t_path parent);
// Adds a root entry and, when recursive, every folder below it. A recursive
// build of a volume's root folder is refused with an error.
void path_build(pathlink **list, t_path path, long recursive);
// Walks the tree below the folder (0: the default folder), depth first,
// calling fn for each subfolder that is not filtered out.
void path_eachdo(t_path path, pathlink_fn fn, pathlink **list, t_path root);
void path_getsubdirectories(pathobject *folder, pathlink_fn fn, pathlink **list, t_path root);
// Removes every entry added under the root.
void path_removefromlist(pathlink **list, t_path root);
// Removes the entries whose parent is the folder (with recursive, their
// descendants too).
void path_removechildren(pathlink **list, t_path parent, long recursive);
// Removes the folder's entry, after its descendants when asked.
void path_remove(pathlink **list, t_path folder, long descendants);
// Sets the mark of the entries below the folder (its children; with
// recursive, all its descendants).
void path_settemp_children(pathlink **list, t_path parent, long recursive, long mark);
// A tree walk's function for a rescan: appends the folder, or unmarks its
// entry when it is there already; always walks on (255).
long path_watch_updatefolder(pathlink **list, pathobject *folder, t_path root, t_path parent);
// Steps through a list: *path 0 asks for the first folder, else the folder
// after *path. 0 with the folder in *path; -1 (and *path 0) at the end or
// when *path is not in the list.
short path_getnext(pathlink **list, t_path *path);
// Posts " <path name>" for each folder of the list.
void path_printlist(pathlink **list);
// path_tobuffer (qor/qor_path.h) walks a list the same way.
// A new list of copies of the entries (marks cleared); path_freelist frees it.
void path_copylist(pathlink *list, pathlink **out);
void path_freelist(pathlink *list);
