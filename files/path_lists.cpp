// The path lists and the tree walks that fill them.
#include "files/path_lists.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_path.h"
#include "qor/qor_symbols.h"

namespace {

constexpr t_fourcc kFolderType = 0x666f6c64;  // 'fold'

// Heads of the lists, indexed by path_list; a null head is an empty list. An entry belongs to the
// list it hangs on and is deleted when it leaves it.
pathlink *g_lists[5] = {};
// The first folder of the default list, read by every thread that resolves id 0.
std::atomic<t_path> g_default_first{0};

// The skip table: only the main thread fills and clears it, around the tree
// walks that use it.
std::set<std::string> g_skip;
bool g_skip_enabled = false;

pathlink **search_list() { return &g_lists[static_cast<int>(qor::files::path_list::search)]; }
pathlink **default_list() { return &g_lists[static_cast<int>(qor::files::path_list::defaults)]; }

// The remote path-sync object, when one is bound.
object *remote_path_sync() {
    // The symbol is looked up once, but its binding is read on each call, so an object bound or
    // unbound later is noticed.
    static symbol *const name = gensym("##remoteqorpathsync_instance##");
    return static_cast<object *>(name->binding);
}

void notify_remote(const char *message, t_path path, const t_path *recursive) {
    object *remote = remote_path_sync();
    if (!remote) return;
    auto id = reinterpret_cast<void *>(static_cast<t_atom_long>(path));
    if (recursive)
        object_method(remote, gensym(message), id, reinterpret_cast<void *>(static_cast<t_atom_long>(*recursive)));
    else
        object_method(remote, gensym(message), id);
}

// Publishes the folder at the head, or 0 for an empty list. The list has no lock, so other threads
// read this copy; the release store pairs with the acquire load in path_defaultlist_first. Code
// that changes the head of the default list has to call this afterwards.
void update_default_first() { g_default_first.store(*default_list() ? (*default_list())->path : 0, std::memory_order_release); }

// Unlinks and frees the entry at *at; a folder leaving the search list leaves
// the object database too.
void unlink_entry(pathlink **list, pathlink **at) {
    // at is the link that leads to the entry, either the head or a next field, so the first entry
    // needs no special case.
    pathlink *entry = *at;
    *at = entry->next;
    if (list == search_list()) interface_qordb_removefolder(entry->path);
    delete entry;
}

bool walk_skips(const char *name) {
    return path_folder_filtered_by_name(name) || (g_skip_enabled && g_skip.count(name));
}

}  // namespace

namespace qor::files {

// Gives the address of the head slot, not the first entry. It stays the same while the list
// changes, and the functions below compare it to recognise the search and default lists.
pathlink **path_list_head(path_list list) { return &g_lists[static_cast<int>(list)]; }

void path_skiptable_set(std::initializer_list<const char *> names) {
    g_skip.clear();
    for (const char *name : names) g_skip.insert(name);
    g_skip_enabled = true;
}

void path_skiptable_clear() {
    g_skip.clear();
    g_skip_enabled = false;
}

void path_lists_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The symbols carry the addresses of the head slots, so a reader sees later changes
        // without a new binding.
        gensym("__pathlist_startup__")->binding = path_list_head(path_list::startup);
        gensym("__pathlist_search__")->binding = path_list_head(path_list::search);
        gensym("__pathlist_help__")->binding = path_list_head(path_list::help);
        gensym("__pathlist_default__")->binding = path_list_head(path_list::defaults);
    });
}

void path_defaultlist_set(t_path path) {
    // path_freelist does not touch the caller's head, so it has to be nulled before path_build
    // follows it. A path of 0 just empties the list.
    path_freelist(*default_list());
    *default_list() = nullptr;
    if (path) path_build(default_list(), path, 0);
    update_default_first();
}

t_path path_defaultlist_first() { return g_default_first.load(std::memory_order_acquire); }

}  // namespace qor::files

// Takes over entry only when it returns 1; on 0 the caller still has to delete it. A folder stands
// once in a list, compared by path alone: with -5 listed under root -5, adding -5 under root -9
// gives 0, and *existing points at the older entry.
long pathlink_append(pathlink **list, pathlink *entry, pathlink **existing) {
    if (existing) *existing = nullptr;
    if (!list || !entry) return 0;
    pathlink **end = list;
    for (; *end; end = &(*end)->next) {
        if ((*end)->path == entry->path) {
            if (existing) *existing = *end;
            return 0;
        }
    }
    // An entry that is its own root is the top of a path_build; the subfolders a walk adds carry
    // the top's id as root and are not announced one by one.
    if (list == search_list() && entry->root == entry->path) notify_remote("notifypathadded", entry->path, &entry->recursive);
    entry->next = nullptr;
    *end = entry;
    if (list == default_list()) update_default_first();
    return 1;
}

// Walk callback of path_build. Its result steers path_getsubdirectories: 1 goes on into the
// folder, 0 leaves out what lies below. A folder already in the list gives 0, so a tree that leads
// back to itself ends there.
long pathlink_add(pathlink **list, pathobject *folder, t_path root, t_path parent) {
    if (!folder) return 0;
    t_path id = pathobject_genpath_dir(folder);
    if (!id) return 0;
    auto *entry = new (std::nothrow) pathlink{id, root, 0, nullptr, parent, 1};
    if (!entry) return 0;
    if (pathlink_append(list, entry, nullptr)) return 1;
    delete entry;
    return 0;
}

void path_build(pathlink **list, t_path path, long recursive) {
    if (path == 0 || !list) return;
    if (recursive && path_isroot(path)) {
        object_error(nullptr, "cannot build search path from root directory");
        return;
    }
    auto *entry = new (std::nothrow) pathlink{path, path, 0, nullptr, 0, static_cast<t_path>(recursive ? 1 : 0)};
    if (entry && !pathlink_append(list, entry, nullptr)) delete entry;
    // Runs even when the top folder was listed already, so subfolders that are new still get in.
    if (recursive) path_eachdo(path, pathlink_add, list, path);
}

void path_eachdo(t_path path, pathlink_fn fn, pathlink **list, t_path root) {
    pathobject rec;
    if (qor::files::path_resolve(path, rec)) path_getsubdirectories(&rec, fn, list, root);
}

// Goes depth first: fn sees a folder before anything beneath it, with the id of the holding folder
// as parent, and a result of 0 keeps the walk out of it. The iterator of each level stays open
// until its subfolders are done.
void path_getsubdirectories(pathobject *folder, pathlink_fn fn, pathlink **list, t_path root) {
    if (!folder || !fn) return;
    t_path id = pathobject_genpath_dir(folder);
    void *it = id ? path_openfolder(id) : nullptr;
    if (!it) return;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    // Packages are files here: only plain folders are walked.
    while (path_foldernextfile(it, &type, name, 0)) {
        if (type != kFolderType || walk_skips(name)) continue;
        pathobject sub{};
        if (pathobject_subfolder(folder, name, &sub) != 0) continue;
        if (fn(list, &sub, root, id)) path_getsubdirectories(&sub, fn, list, root);
    }
    path_closefolder(it);
}

// Goes by root, so one call takes the top folder and the subfolders its walk added. A folder that
// was listed first under another root stays.
void path_removefromlist(pathlink **list, t_path root) {
    if (!list) return;
    for (pathlink **at = list; *at;) {
        pathlink *entry = *at;
        if (entry->root != root) {
            at = &entry->next;
            continue;
        }
        if (list == search_list() && entry->root == entry->path) notify_remote("notifypathwillberemoved", entry->path, nullptr);
        *at = entry->next;
        delete entry;
    }
    if (list == default_list()) update_default_first();
}

void path_removechildren(pathlink **list, t_path parent, long recursive) {
    if (!list || !parent) return;
    for (pathlink **at = list; *at;) {
        if ((*at)->parent != parent) {
            at = &(*at)->next;
            continue;
        }
        // Kept here because unlink_entry frees the entry.
        t_path child = (*at)->path;
        unlink_entry(list, at);
        // The descendants may stand before or after where the walk is: look
        // the place up again afterwards.
        if (recursive) {
            path_removechildren(list, child, 1);
            at = list;
        }
    }
}

void path_remove(pathlink **list, t_path folder, long descendants) {
    if (!list || !folder) return;
    // Children are found by parent id, so they are taken out whether or not the folder itself is
    // in the list.
    if (descendants) path_removechildren(list, folder, 1);
    for (pathlink **at = list; *at; at = &(*at)->next) {
        if ((*at)->path == folder) {
            unlink_entry(list, at);
            break;
        }
    }
    if (list == default_list()) update_default_first();
}

// Works as a pair with path_watch_updatefolder, which sets the mark of each listed folder it meets
// back to 0. After marking and a new walk, a mark left over shows a folder that the walk did not
// meet.
void path_settemp_children(pathlink **list, t_path parent, long recursive, long mark) {
    if (!list || !parent) return;
    for (pathlink *l = *list; l; l = l->next) {
        if (l->parent != parent) continue;
        l->mark = static_cast<t_path>(mark);
        if (recursive) path_settemp_children(list, l->path, 1, mark);
    }
}

// Walk callback like pathlink_add, but the result is 255 in every case, so the walk also goes
// below folders that are listed already.
long path_watch_updatefolder(pathlink **list, pathobject *folder, t_path root, t_path parent) {
    t_path id = folder ? pathobject_genpath_dir(folder) : 0;
    if (!id || !list) return 255;
    auto *entry = new (std::nothrow) pathlink{id, root, 0, nullptr, parent, 1};
    pathlink *existing = nullptr;
    if (entry && !pathlink_append(list, entry, &existing)) {
        delete entry;
        if (existing) existing->mark = 0;
    }
    return 255;
}

// The copy keeps the order and is released with path_freelist. If memory runs out it ends early,
// still closed by a null next.
void path_copylist(pathlink *list, pathlink **out) {
    if (!out) return;
    *out = nullptr;
    pathlink **end = out;
    for (; list; list = list->next) {
        auto *copy = new (std::nothrow) pathlink{list->path, list->root, 0, nullptr, list->parent, list->recursive};
        if (!copy) break;
        *end = copy;
        end = &copy->next;
    }
}

void path_freelist(pathlink *list) {
    while (list) {
        pathlink *next = list->next;
        delete list;
        list = next;
    }
}

extern "C" {

short path_addpath(t_path path, short recursive, short) {
    path_build(search_list(), path, recursive);
    return 0;
}

void path_removepath(t_path path) { path_removefromlist(search_list(), path); }

void path_addnamed(long type, const char *name, long recursive) {
    using qor::files::path_list;
    // Other numbers, 2 among them, give no list, and the call then does nothing.
    pathlink **list = type == 0 ? qor::files::path_list_head(path_list::startup)
                      : type == 1 ? search_list()
                      : type == 3 ? qor::files::path_list_head(path_list::help)
                                  : nullptr;
    pathobject rec{};
    char file[QOR_PATH_CHARS];
    if (!list || !name || pathobject_parse(name, &rec, file, 0) != 0) return;
    if (t_path id = pathobject_genpath_dir(&rec)) path_build(list, id, recursive);
}

void path_removenamed(long, const char *name) {
    pathobject rec{};
    char file[QOR_PATH_CHARS];
    if (!name || pathobject_parse(name, &rec, file, 0) != 0) return;
    if (t_path id = pathobject_genpath_dir(&rec)) path_removefromlist(search_list(), id);
}

void path_setdefault(t_path path, long recursive) {
    if (path >= 0) return;
    if (qorcore_event_getproject(nullptr) || eventcontext_insideclass(EVENTCONTEXT_CLASS_STARTUP)) return;
    // The list is emptied first so that path becomes its first entry, the one path_getdefault
    // returns; behind older entries it would have no effect there.
    qor::files::path_defaultlist_set(0);
    path_build(default_list(), path, recursive);
    update_default_first();
}

t_path path_getdefault(void) { return qor::files::path_defaultlist_first(); }

// The comparison is exact: ".git" and "node_modules" are filtered, "Node_Modules" and a null name
// are not.
short path_folder_filtered_by_name(const char *name) {
    if (!name) return 0;
    return name[0] == '.' || std::strcmp(name, "node_modules") == 0 ? 1 : 0;
}

short path_folder_filtered(t_path path) {
    char name[QOR_FILENAME_CHARS];
    if (path_getname(path, name, nullptr) != 0) return 0;
    return path_folder_filtered_by_name(name);
}

}  // extern "C"
