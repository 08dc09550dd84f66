// The path lists and the tree walks that fill them.
#include "files/paths/path_lists.h"
#include "kernel/model/dispatch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_path.h"
#include "qor/qor_pathcache.h"
#include "qor/qor_locate.h"
#include "qor/qor_symbols.h"

namespace {

constexpr t_fourcc kFolderType = 0x666f6c64;  // 'fold'

pathlink *g_lists[5] = {};
// Held around every change and every walk of the lists: searches may run on
// other threads than the main one. Recursive, since building a list walks
// and appends under the same hold.
std::recursive_mutex g_lists_lock;
// The search path's fast cache; null until path_buildcache makes it.
t_pathcache_fast *g_cache = nullptr;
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

std::atomic<void (*)()> g_search_listener{nullptr};

// A search by name may find otherwise once a list it walks has changed. The
// default list is part of the search's scope instead, which the class
// loader compares for itself.
void list_changed(pathlink **list) {
    if (list != default_list()) qor::files::path_search_changed();
}

void update_default_first() { g_default_first.store(*default_list() ? (*default_list())->path : 0, std::memory_order_release); }

// Unlinks and frees the entry at *at; a folder leaving the search list leaves
// the object database too.
void unlink_entry(pathlink **list, pathlink **at) {
    pathlink *entry = *at;
    *at = entry->next;
    list_changed(list);
    if (list == search_list()) {
        if (g_cache) pathcache_fast_removefolder(g_cache, entry->path);
        interface_qordb_removefolder(entry->path);
    }
    delete entry;
}

bool walk_skips(const char *name) {
    return path_folder_filtered_by_name(name) || (g_skip_enabled && g_skip.count(name));
}

}  // namespace

namespace qor::files {

pathlink **path_list_head(path_list list) { return &g_lists[static_cast<int>(list)]; }

std::recursive_mutex &path_lists_lock() { return g_lists_lock; }

std::atomic<unsigned> &search_generation() {
    static std::atomic<unsigned> g{0};
    return g;
}

void path_search_changed() {
    search_generation().fetch_add(1, std::memory_order_acq_rel);
    if (auto listener = g_search_listener.load(std::memory_order_acquire)) listener();
}

void path_search_listener_set(void (*listener)()) { g_search_listener.store(listener, std::memory_order_release); }

unsigned path_search_generation() { return search_generation().load(std::memory_order_acquire); }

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
        gensym("__pathlist_startup__")->binding = path_list_head(path_list::startup);
        gensym("__pathlist_search__")->binding = path_list_head(path_list::search);
        gensym("__pathlist_help__")->binding = path_list_head(path_list::help);
        gensym("__pathlist_default__")->binding = path_list_head(path_list::defaults);
    });
}

void path_defaultlist_set(t_path path) {
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    path_freelist(*default_list());
    *default_list() = nullptr;
    if (path) path_build(default_list(), path, 0);
    update_default_first();
}

t_path path_defaultlist_first() { return g_default_first.load(std::memory_order_acquire); }

}  // namespace qor::files

long pathlink_append(pathlink **list, pathlink *entry, pathlink **existing) {
    if (existing) *existing = nullptr;
    if (!list || !entry) return 0;
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    pathlink **end = list;
    for (; *end; end = &(*end)->next) {
        if ((*end)->path == entry->path) {
            if (existing) *existing = *end;
            return 0;
        }
    }
    if (list == search_list() && g_cache && pathcache_fast_addfolder(g_cache, entry->path) == 0)
        interface_qordb_addfolder(entry->path);
    // Linked before the notice goes out: the peer's answer may add folders
    // of its own to this list while the notice waits for it.
    entry->next = nullptr;
    *end = entry;
    list_changed(list);
    if (list == search_list() && entry->root == entry->path)
        notify_remote("notifypathadded", entry->path, &entry->recursive);
    if (list == default_list()) update_default_first();
    return 1;
}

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
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    if (recursive && path_isroot(path)) {
        object_error(nullptr, "cannot build search path from root directory");
        return;
    }
    auto *entry = new (std::nothrow) pathlink{path, path, 0, nullptr, 0, static_cast<t_path>(recursive ? 1 : 0)};
    if (entry && !pathlink_append(list, entry, nullptr)) delete entry;
    if (recursive) path_eachdo(path, pathlink_add, list, path);
}

void path_eachdo(t_path path, pathlink_fn fn, pathlink **list, t_path root) {
    pathobject rec;
    if (qor::files::path_resolve(path, rec)) path_getsubdirectories(&rec, fn, list, root);
}

void path_getsubdirectories(pathobject *folder, pathlink_fn fn, pathlink **list, t_path root) {
    if (!folder || !fn) return;
    t_path id = pathobject_genpath_dir(folder);
    // A link back to a folder the walk is inside would walk it forever: each
    // folder is walked at most once along one descent.
    thread_local std::vector<t_path> descent;
    if (!id || std::find(descent.begin(), descent.end(), id) != descent.end()) return;
    void *it = path_openfolder(id);
    if (!it) return;
    descent.push_back(id);
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    // Packages are files here: only plain folders are walked.
    while (path_foldernextfile(it, &type, name, 0)) {
        if (type != kFolderType || walk_skips(name)) continue;
        pathobject sub{};
        if (pathobject_subfolder(folder, name, &sub) != 0) continue;
        if (fn(list, &sub, root, id)) path_getsubdirectories(&sub, fn, list, root);
    }
    descent.pop_back();
    path_closefolder(it);
}

void path_removefromlist(pathlink **list, t_path root) {
    if (!list) return;
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    for (pathlink **at = list; *at;) {
        pathlink *entry = *at;
        if (entry->root != root) {
            at = &entry->next;
            continue;
        }
        if (list == search_list() && entry->root == entry->path) notify_remote("notifypathwillberemoved", entry->path, nullptr);
        if (list == search_list() && g_cache) {
            pathcache_fast_removefolder(g_cache, entry->path);
            interface_qordb_removefolder(entry->path);
        }
        *at = entry->next;
        delete entry;
        list_changed(list);
    }
    if (list == default_list()) update_default_first();
}

void path_removechildren(pathlink **list, t_path parent, long recursive) {
    if (!list || !parent) return;
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    for (pathlink **at = list; *at;) {
        if ((*at)->parent != parent) {
            at = &(*at)->next;
            continue;
        }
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
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    if (descendants) path_removechildren(list, folder, 1);
    for (pathlink **at = list; *at; at = &(*at)->next) {
        if ((*at)->path == folder) {
            unlink_entry(list, at);
            break;
        }
    }
    if (list == default_list()) update_default_first();
}

void path_settemp_children(pathlink **list, t_path parent, long recursive, long mark) {
    if (!list || !parent) return;
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    for (pathlink *l = *list; l; l = l->next) {
        if (l->parent != parent) continue;
        l->mark = static_cast<t_path>(mark);
        if (recursive) path_settemp_children(list, l->path, 1, mark);
    }
}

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

short path_getnext(pathlink **list, t_path *path) {
    if (!path) return -1;
    t_path after = *path;
    *path = 0;
    if (!list) return -1;
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    pathlink *l = *list;
    if (after) {
        while (l && l->path != after) l = l->next;
        if (l) l = l->next;
    }
    if (!l) return -1;
    *path = l->path;
    return 0;
}

void path_printlist(pathlink **list) {
    // Each step finds its place again, so what a post sets off may change the list.
    char name[QOR_PATH_CHARS];
    for (t_path at = 0; path_getnext(list, &at) == 0;)
        if (path_topathname(at, nullptr, name) == 0) post(" %s", name);
}

char **path_tobuffer(pathlink **list) {
    std::string text;
    char name[QOR_PATH_CHARS];
    for (t_path at = 0; path_getnext(list, &at) == 0;) {
        if (path_topathname(at, nullptr, name) != 0) continue;
        text += name;
        text += '\n';
    }
    char **h = sysmem_newhandle(static_cast<long>(text.size() + 1));
    if (!h) return nullptr;
    std::memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}

void path_copylist(pathlink *list, pathlink **out) {
    if (!out) return;
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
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
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    // Already the whole default list, as every box made in one patcher finds it.
    const pathlink *current = *default_list();
    if (!recursive && current && !current->next && current->path == path && !current->recursive) return;
    qor::files::path_defaultlist_set(0);
    path_build(default_list(), path, recursive);
    update_default_first();
}

t_path path_getdefault(void) { return qor::files::path_defaultlist_first(); }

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

extern "C" {

void path_buildcache(void) {
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    if (g_cache) {
        post("error: s_pathcache_fast is already allocated!");
        pathcache_fast_free(g_cache);
        g_cache = nullptr;
    }
    t_pathcache_fast *cache = pathcache_fast_new(997);
    if (!cache) return;
    qor::files::pathcache_fast_setsearch(cache);
    pathcache_fast_setfolderchangedcallback(cache, path_pathcache_notifyfolderchanged, cache);
    for (pathlink *l = *search_list(); l; l = l->next) pathcache_fast_addfolder(cache, l->path);
    g_cache = cache;
    qor::files::path_search_changed();
}

void path_freecache(void) {
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    if (g_cache) pathcache_fast_free(g_cache);
    g_cache = nullptr;
    qor::files::pathcache_fast_clearduplicates();
    qor::files::path_search_changed();
}

t_pathcache_fast *path_getcache(void) { return g_cache; }

void path_dumppathcache(object *, symbol *, long, atom *) {
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    if (g_cache) pathcache_fast_dump(g_cache);
}

void path_pathcache_notifyfolderchanged(void *, t_path path) {
    std::lock_guard<std::recursive_mutex> hold(g_lists_lock);
    qor::files::path_search_changed();  // the folder's files changed
    pathlink **list = search_list();
    pathobject rec;
    bool exists = path > 0 ? interface_xpcoll_fromvolid(path) != nullptr : qor::files::path_resolve(path, rec);
    if (!exists) {
        path_removechildren(list, path, 1);
        path_remove(list, path, 0);
        if (g_cache) pathcache_fast_removefolder(g_cache, path);
        return;
    }
    interface_qordb_enablenotifications(0);
    pathlink *self = nullptr;
    for (pathlink *l = *list; l; l = l->next)
        if (l->path == path) self = l;
    if (self && self->recursive) {
        for (pathlink *l = *list; l; l = l->next) l->mark = 0;
        path_settemp_children(list, path, 1, 1);
        self->mark = 1;
        path_eachdo(path, path_watch_updatefolder, list, self->root);
        self->mark = 0;
        for (pathlink **at = list; *at;) {
            if ((*at)->mark) unlink_entry(list, at);
            else at = &(*at)->next;
        }
    }
    interface_qordb_enablenotifications(1);
    if (g_cache) {
        pathcache_fast_removefolder(g_cache, path);
        if (pathcache_fast_addfolder(g_cache, path) == 0) interface_qordb_addfolder(path);
    }
}

long path_getsearchpath_forcontext(long *count, t_path **paths) {
    if (!count || !paths) return 0;
    *count = 0;
    *paths = nullptr;
    for (t_eventcontext *e = eventcontext_get(); e; e = e->previous) {
        if (e->kind == 10) {
            auto *owner = static_cast<object *>(e->object);
            object *collective = owner ? interface_xpcoll_fromvolid(static_cast<t_path>(object_attr_getlong(owner, gensym("vol")))) : nullptr;
            t_path temp = collective ? interface_xpcoll_gettemppath_forinstance(collective) : 0;
            if (temp) {
                auto *one = reinterpret_cast<t_path *>(sysmem_newptr(sizeof(t_path)));
                if (!one) return 0;
                *one = temp;
                *paths = one;
                *count = 1;
                return 1;
            }
            continue;
        }
        if (object *project = qorcore_event_getproject(nullptr)) {
            object_method(project, gensym("getsearchpath"), count, paths);
            return *count;
        }
    }
    return *count;
}

}  // extern "C"
