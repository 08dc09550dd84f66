// The path table: one record for every folder that was given a path id.
// Records are never removed, so an id names the same record for the life of
// the process; a record is validated against the disk before each use.
#pragma once

#include <string>
#include <string_view>

#include "kernel/foundation/text_fit.h"
#include "platform/folder_ref.h"
#include "qor/qor_path.h"
#include "qor/qor_types.h"

// A folder record. Callers own the records they pass; the table keeps its
// own copies.
struct pathobject {
    t_path id;                        // 0 while not registered
    qor::platform::folder_ref ref;    // keeps naming the folder it was made from
    char path[QOR_PATH_CHARS];        // the absolute native path; empty: not known or invalid
    symbol *hash;                     // path reversed and lower-cased, null while path is empty
};

// Slots of a new table, and how many a full table grows by.
constexpr long path_table_initial_slots = 1024;
constexpr long path_table_growth_slots = 512;
// The last slot that can be given out (ids are 16-bit).
constexpr long path_table_last_slot = 32767;

// The record when it still names a folder (path and hash filled), else null
// with path and hash cleared. A folder deleted and made again at the cached
// path is taken up again.
pathobject *pathobject_validate(pathobject *rec);
// 1 when both records name the same folder, else 0. A registered record
// whose folder is gone, compared with one that exists at the same path,
// takes over that folder (keeping its id).
long pathobject_equal(pathobject *a, pathobject *b);
// The id of an equal registered record (also stored in rec->id), or 0.
t_path pathobject_lookup(pathobject *rec);
// rec->id when set, else the id of an equal registered record, else a newly
// registered id; 0 when the record names no folder or the table is full.
t_path pathobject_genpath_dir(pathobject *rec);
// Registers a copy of the record in the first free slot; the new id (also
// stored in rec->id), or 0 when the table is full or memory runs out.
t_path path_newfrompathobject(pathobject *rec);
// The symbol of the text reversed and lower-cased (null for null or "").
symbol *pathobject_revlowerhash(const char *path);
// The table's own record of an id (0: the default folder) after validation,
// or null. The record stays at its address for the life of the process, but
// other threads may rewrite it: prefer path_resolve, which gives a copy.
pathobject *path_indexlookup(t_path path);
// Fills the record from a path name (id cleared); -1 when the text names no
// existing folder or an argument is null.
long pathobject_fromstring(pathobject *rec, const char *text);
// Fills out with the named subfolder of the record's folder (symbolic links
// followed); -1 when it does not exist or is no folder.
long pathobject_subfolder(pathobject *rec, const char *name, pathobject *out);

// The folder's path in the system's absolute form ("Startup:/Users/a") into
// out (QOR_PATH_CHARS bytes); path and hash are filled when missing. 0 or -1.
long pathobject_tostring(pathobject *rec, char *out);
// The absolute path name of a file in the folder (the folder's own without a
// name); with a name and check set, the file must exist. 0 or -1.
long pathobject_topotentialname(pathobject *rec, const char *name, char *out, short check);

// Parses a path name in any form into the folder record of the item it
// names: a folder (not a package) gives itself and an empty file name, a
// file or a package its folder and its name (filename holds
// QOR_FILENAME_CHARS bytes). A symbolic link at the end of the path is
// followed unless flags has bit 1 set; then it counts as a file. The record
// is not registered (id 0). 0; -1 when nothing exists there; -2 for a null
// argument or a text of QOR_PATH_CHARS characters or more (posted).
long pathobject_parse(const char *name, pathobject *rec, char *filename, long flags);
// The folder's own name into name (QOR_FILENAME_CHARS bytes; "/" is named
// after the startup volume), filling the record's path and hash when
// missing. 0, or -1 when the record names no folder.
long pathobject_getname(pathobject *rec, char *name);
// The record's id, found or registered: as pathobject_genpath_dir.
t_path pathobject_genpath_pack(pathobject *rec);
// The id of the named existing subfolder of a folder (0: the default
// folder) into *outpath; a package is a folder here. 0, or -1 with
// *outpath 0 (a name that is not a single name is posted).
short path_getpath_pack(t_path path, const char *name, t_path *outpath);

// Allocates the table (once).
void path_allocate_internal();

namespace qor::files {

// A copy of the validated record of an id (0: the default folder); false when
// the id names no valid folder.
bool path_resolve(t_path path, pathobject &out);

// A path name in any form as a native absolute path (QOR_PATH_CHARS bytes);
// false for an empty text or one that cannot be converted.
bool path_to_native(const char *text, char *native);

using qor::kernel::copy_fitting;

// The native path of a name in a folder.
std::string path_item_native(const pathobject &folder, const char *name);

// The id of the folder at a native path (or a path name in any form),
// registered when new; 0 when no folder is there.
t_path path_id_of_folder(const char *path);

// The native path of the named item of a folder; false (posting an error
// that names the caller when the name is the fault) when the id does not
// resolve or the name is not a single name.
bool item_native_path(t_path folder, const char *name, const char *caller, std::string &native);

// The four-character type of a bundle folder of that name ('iLaX' for
// ".qbo", 'AUpi' for ".component"), or 0 for a plain folder.
t_fourcc path_package_type(const char *name);

// The table's size in slots (0 before it is allocated).
long path_table_size();

// Called at the start of every validation with the record being validated.
// Only for tests, which use it to hold a validation up; null removes it.
using path_validate_hook = void (*)(const pathobject *rec);
void path_set_validate_hook(path_validate_hook hook);

// The default list (in files/paths/path_lists.cpp): set makes it hold the folder
// alone (0 empties it) whatever the context; its first folder is what id 0
// stands for (0 when the list is empty), read without a lock.
void path_defaultlist_set(t_path path);
t_path path_defaultlist_first();

// Sets the path layer up (once): the table, the application folder's id and
// the default list.
void path_init();
// The id of the folder that holds the application (0 until path_init).
t_path path_apppath_id();
// True unless the application is hosted in another process (set by path_init).
bool path_running_from_own_bundle();

}  // namespace qor::files
