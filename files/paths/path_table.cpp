// The path table: folder records indexed by -id, the validation of a record
// against the disk, and the accessors that take a path id.
#include "files/paths/path_table.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "files/paths/path_names.h"
#include "qor/qor_core.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

using qor::platform::folder_ref;

namespace {

// The table. Everything here, and every record's contents, is guarded by
// table_mutex(); records themselves never move or go away.
pathobject **g_table = nullptr;
long g_table_size = 0;
long g_highest_used = 0;
bool g_reported_full = false;

std::atomic<qor::files::path_validate_hook> g_validate_hook{nullptr};

t_systhread_mutex table_mutex() {
    static t_systhread_mutex mutex = [] {
        t_systhread_mutex m = nullptr;
        systhread_mutex_new(&m, 0);
        return m;
    }();
    return mutex;
}

class table_lock {
public:
    table_lock() { systhread_mutex_lock(table_mutex()); }
    ~table_lock() { systhread_mutex_unlock(table_mutex()); }
    table_lock(const table_lock &) = delete;
    table_lock &operator=(const table_lock &) = delete;
};

// Under the lock.
bool allocate_locked(long slots) {
    auto **table = new (std::nothrow) pathobject *[static_cast<std::size_t>(slots)]();
    if (!table) return false;
    if (g_table) std::memcpy(table, g_table, static_cast<std::size_t>(g_table_size) * sizeof *table);
    delete[] g_table;
    g_table = table;
    g_table_size = slots;
    return true;
}

bool ensure_table_locked() { return g_table || allocate_locked(path_table_initial_slots); }

// Two records with the same contents (the id aside).
bool same_record(const pathobject &a, const pathobject &b) {
    return a.hash == b.hash && a.ref.device == b.ref.device && a.ref.inode == b.ref.inode &&
           std::strcmp(a.path, b.path) == 0 && std::strcmp(a.ref.path, b.ref.path) == 0;
}

bool copy_text(char *dst, const char *src) { return qor::files::copy_fitting(dst, src, QOR_PATH_CHARS); }

void set_path(pathobject &rec, const char *native) {
    if (copy_text(rec.path, native)) {
        // Native names are bytes on this platform and are kept exactly as
        // the file system has them (no Unicode normalisation).
        rec.hash = pathobject_revlowerhash(rec.path);
    } else {
        rec.path[0] = 0;
        rec.hash = nullptr;
    }
}

void clear_path(pathobject &rec) {
    rec.path[0] = 0;
    rec.hash = nullptr;
}


// A table record matches a record being looked up when its hash matches; a
// record found invalid has no hash, so its reference's path stands in for it.
bool hash_matches(const pathobject &slot, const pathobject &rec) {
    if (slot.hash) return slot.hash == rec.hash;
    return slot.ref.path[0] && strcasecmp(slot.ref.path, rec.path) == 0;
}

// Registers a copy of rec; under the lock. The id, or 0 with *full set when
// the last id is taken.
t_path register_locked(pathobject &rec, bool *full) {
    if (!ensure_table_locked()) return 0;
    // Records are never removed, so every slot up to the highest used one is
    // taken and the first free slot is the one after it.
    long slot = g_highest_used + 1;
    if (slot > path_table_last_slot) {
        if (!g_reported_full) *full = g_reported_full = true;
        return 0;
    }
    if (slot >= g_table_size && !allocate_locked(g_table_size + path_table_growth_slots)) return 0;
    auto *block = new (std::nothrow) pathobject(rec);
    if (!block) return 0;
    block->id = static_cast<t_path>(-slot);
    g_table[slot] = block;
    g_highest_used = slot;
    rec.id = block->id;
    return rec.id;
}

void report_full() {
    object_error(nullptr, "attempt to add too many items (%ld) to the search path", path_table_last_slot + 1);
}

// Finds the registered record equal to rec (which must be valid); with
// add set, registers rec when none is, in the same locked section as the
// search so that two threads cannot register one folder twice. Disk access
// (for a stale record with the same path) happens outside the lock.
t_path find_record(pathobject &rec, bool add) {
    bool full = false;
    t_path found = 0;
    {
        table_lock lock;
        long slot = 1;
        while (slot <= g_highest_used) {
            pathobject &entry = *g_table[slot];
            if (!hash_matches(entry, rec)) {
                ++slot;
                continue;
            }
            if (qor::platform::folder_ref_same(entry.ref, rec.ref)) {
                found = entry.id;
                break;
            }
            // The same path but another folder: either both exist (paths
            // differing only in case), or the registered folder is gone and
            // rec is the folder that now stands at its path.
            pathobject snapshot = entry;
            systhread_mutex_unlock(table_mutex());
            bool taken_over = !qor::platform::folder_ref_valid(snapshot.ref) &&
                              qor::platform::folder_ref_valid(rec.ref);
            systhread_mutex_lock(table_mutex());
            if (!taken_over) {
                ++slot;
                continue;
            }
            if (!same_record(*g_table[slot], snapshot)) continue;  // changed meanwhile: test it again
            pathobject updated = rec;
            updated.id = snapshot.id;
            *g_table[slot] = updated;
            found = snapshot.id;
            break;
        }
        if (!found && add) found = register_locked(rec, &full);
    }
    if (full) report_full();
    if (found) rec.id = found;
    return found;
}

// The validated copy of a slot's record, written back when validation
// changed it and the slot still holds what was copied. Validation touches
// the disk, so it runs without the lock: a hung mount stalls only the
// callers of its own folders.
pathobject *resolve_slot(t_path path, pathobject &out) {
    pathobject *entry = nullptr;
    {
        table_lock lock;
        if (path >= 0 || -long{path} >= g_table_size) return nullptr;
        entry = g_table[-path];
        if (!entry) {
            object_error(nullptr, "path_indexlookup: NULL pointer at %d", -path);
            return nullptr;
        }
        out = *entry;
    }
    const pathobject snapshot = out;
    bool valid = pathobject_validate(&out) != nullptr;
    if (!same_record(out, snapshot)) {
        table_lock lock;
        if (same_record(*entry, snapshot)) *entry = out;
    }
    return valid ? entry : nullptr;
}

t_path default_if_zero(t_path path) { return path ? path : qor::files::path_defaultlist_first(); }

}  // namespace

// --- Records -------------------------------------------------------------------

symbol *pathobject_revlowerhash(const char *path) {
    if (!path || !path[0]) return nullptr;
    std::string text(path);
    for (std::size_t i = 0, n = text.size(); i < n; ++i) {
        char c = path[n - 1 - i];
        text[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return gensym(text.c_str());
}

pathobject *pathobject_validate(pathobject *rec) {
    if (!rec) return nullptr;
    if (auto hook = g_validate_hook.load(std::memory_order_acquire)) hook(rec);
    if (rec->path[0] && qor::platform::folder_ref_valid(rec->ref)) {
        if (!rec->hash) rec->hash = pathobject_revlowerhash(rec->path);
        return rec;
    }
    // Made again from the cached path, or from the path the reference
    // remembers once the cached one was cleared: a folder that now stands
    // there takes the record over.
    const char *native = rec->path[0] ? rec->path : rec->ref.path;
    folder_ref fresh{};
    bool folder = false;
    if (native[0] && qor::platform::folder_ref_make(native, fresh, &folder) && folder) {
        rec->ref = fresh;
        set_path(*rec, fresh.path);
        if (rec->path[0]) return rec;
    }
    clear_path(*rec);
    return nullptr;
}

long pathobject_equal(pathobject *a, pathobject *b) {
    if (!a || !b) return 0;
    if (a->id && b->id) return a->id == b->id;
    for (pathobject *rec : {a, b})
        if (!rec->hash) pathobject_validate(rec);
    if (!a->hash || a->hash != b->hash) return 0;
    if (qor::platform::folder_ref_same(a->ref, b->ref)) return 1;
    // The same path, different folders: equal only when a's folder is gone
    // and b's stands at its path, and then a takes b's place.
    bool a_valid = qor::platform::folder_ref_valid(a->ref);
    bool b_valid = qor::platform::folder_ref_valid(b->ref);
    if (!b_valid) clear_path(*b);
    if (a_valid || !b_valid) return 0;
    t_path id = a->id;
    *a = *b;
    a->id = id;
    return 1;
}

t_path pathobject_lookup(pathobject *rec) {
    if (!rec) return 0;
    if (rec->id) {
        table_lock lock;
        return rec->id < 0 && -long{rec->id} <= g_highest_used ? rec->id : 0;
    }
    if (!rec->hash && !pathobject_validate(rec)) return 0;
    return find_record(*rec, false);
}

t_path pathobject_genpath_dir(pathobject *rec) {
    if (!rec) return 0;
    if (rec->id) return rec->id;
    if (!rec->hash && !pathobject_validate(rec)) return 0;
    return find_record(*rec, true);
}

t_path path_newfrompathobject(pathobject *rec) {
    if (!rec) return 0;
    bool full = false;
    t_path id;
    {
        table_lock lock;
        id = register_locked(*rec, &full);
    }
    if (full) report_full();
    return id;
}

pathobject *path_indexlookup(t_path path) {
    pathobject copy;
    return resolve_slot(default_if_zero(path), copy);
}

long pathobject_fromstring(pathobject *rec, const char *text) {
    if (!rec || !text) return -1;
    char native[QOR_PATH_CHARS];
    folder_ref ref{};
    bool folder = false;
    if (!qor::files::path_to_native(text, native) || !qor::platform::folder_ref_make(native, ref, &folder) || !folder)
        return -1;
    rec->id = 0;
    rec->ref = ref;
    set_path(*rec, ref.path);
    return rec->path[0] ? 0 : -1;
}

long pathobject_subfolder(pathobject *rec, const char *name, pathobject *out) {
    if (!rec || !name || !name[0] || !out) return -1;
    if (!rec->path[0] && !pathobject_validate(rec)) return -1;
    return pathobject_fromstring(out, qor::files::path_item_native(*rec, name).c_str());
}

long pathobject_tostring(pathobject *rec, char *out) {
    if (!rec || !out) return -1;
    out[0] = 0;
    if (!rec->path[0] && !pathobject_validate(rec)) return -1;
    return path_nameconform(rec->path, out, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_ABSOLUTE) == 0 ? 0 : -1;
}

long pathobject_topotentialname(pathobject *rec, const char *name, char *out, short check) {
    if (!rec || !out) return -1;
    out[0] = 0;
    bool named = name && name[0];
    // The name is one item of the folder: ".." or a separator would name
    // something outside it.
    if (named && !qor::files::path_name_is_single(name, "path_topotentialname")) return -1;
    if (named && check) {
        struct stat st {};
        if (!rec->path[0] && !pathobject_validate(rec)) return -1;
        if (::lstat(qor::files::path_item_native(*rec, name).c_str(), &st) != 0) return -1;
    }
    char folder[QOR_PATH_CHARS];
    if (pathobject_tostring(rec, folder) != 0) return -1;
    if (!named) return copy_text(out, folder) ? 0 : -1;
    std::string joined = folder;
    if (std::strchr("/:\\", joined.back()) == nullptr) joined += '/';
    joined += name;
    if (joined.size() >= QOR_PATH_CHARS) return -1;
    return path_nameconform(joined.c_str(), out, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_ABSOLUTE) == 0 ? 0 : -1;
}

void path_allocate_internal() {
    table_lock lock;
    ensure_table_locked();
}

namespace qor::files {

// A path name in any form as a native absolute path. An empty text names
// nothing (the conversion alone would take it for the root folder).
bool path_to_native(const char *text, char *native) {
    return text[0] && path_nameconform(text, native, QOR_PATHSTYLE_NATIVE, QOR_PATHTYPE_NATIVE_KEEP) == 0 &&
           native[0] == '/';
}

t_path path_id_of_folder(const char *path) {
    pathobject rec{};
    return path && path[0] && pathobject_fromstring(&rec, path) == 0 ? pathobject_genpath_dir(&rec) : 0;
}

std::string path_item_native(const pathobject &folder, const char *name) {
    std::string path = folder.path;
    if (path.empty() || path.back() != '/') path += '/';
    return path + name;
}

bool path_resolve(t_path path, pathobject &out) { return resolve_slot(default_if_zero(path), out) != nullptr; }

bool item_native_path(t_path folder, const char *name, const char *caller, std::string &native) {
    pathobject rec;
    if (!path_resolve(folder, rec) || !path_name_is_single(name, caller)) return false;
    native = path_item_native(rec, name);
    return true;
}

long path_table_size() {
    table_lock lock;
    return g_table_size;
}

void path_set_validate_hook(path_validate_hook hook) { g_validate_hook.store(hook, std::memory_order_release); }

}  // namespace qor::files
