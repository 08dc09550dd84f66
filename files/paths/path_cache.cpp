// The fast path cache: folders' files indexed by lower-case name and by
// lower-case base name (the name without a suffix the format table knows),
// each folder watched so that it can be indexed again when it changes.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/paths/path_names.h"
#include "files/paths/path_table.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

constexpr std::size_t kNameChars = 512;  // names are copied with at most 511 characters

struct folder_entry;
struct cache_impl;

// One indexed file. It belongs either to its folder's files list or to the cache's singles, and it
// is also listed under its base name; the map of full names points only to the first entry of each
// name. The names are symbols, so equal names can be compared by pointer.
struct file_entry {
    t_fourcc type;
    symbol *name;  // as found
    symbol *full;  // lower-case name
    symbol *base;  // lower-case base name
    t_path folder;
    // Set when a lookup finds the file gone from disk. Entries with an owner that carry it are
    // freed by a later step of a base name lookup.
    short stale;
    long flags;
    std::uint64_t moddate;
    std::uint64_t size;
    folder_entry *owner;  // null for a single file
};

// kDuplicate marks the first indexed entry of a name once another file of that name is added.
// kReported keeps the warning from being posted again, and kSingle marks entries added without a
// folder.
enum : long { kDuplicate = 1, kReported = 2, kSingle = 4 };

// The watcher's owner: an object of class "folder_entry".
struct folder_entry {
    // The object header has to stay the first member, since the object system handles this struct
    // through a pointer to its start.
    object ob;
    std::vector<file_entry *> *files;
    // The newest modification date among the folder's files, gathered while indexing and shown by
    // the dump.
    std::uint64_t latest;
    t_path folder;
    t_filewatcher *watcher;
    std::string *native;  // the folder's native path when indexed
    cache_impl *cache;
};

struct cache_impl {
    // Recursive because methods call each other with it held: adding a folder may remove the
    // earlier one, and the dump asks for signatures.
    std::recursive_mutex lock;
    std::unordered_map<t_path, folder_entry *> folders;
    // Every entry appears here, several to a base name, in the order they were added. A list that
    // becomes empty is erased, so a missing key means that no file has that base name.
    std::unordered_map<symbol *, std::vector<file_entry *>> basenames;
    // One entry per lower-case full name: the first one added wins, and later ones are reachable
    // through basenames alone.
    std::unordered_map<symbol *, file_entry *> files;
    std::vector<file_entry *> singles;
    t_pathcache_folderchanged callback = nullptr;
    void *userdata = nullptr;
    bool search = false;  // the search path's own cache keeps the duplicate table
    void *qelem = nullptr;
    std::vector<t_path> changed;  // folders heard of, waiting for the qelem
};

qorclass *g_cache_class = nullptr;
qorclass *g_folder_class = nullptr;

// Folders in which a second or later file of a name was added, by name (case
// kept); only the search path's cache records here.
std::mutex g_duplicates_lock;
// Shared by all caches and guarded by its own lock. add_file takes that lock while holding a
// cache's lock, so code that holds it must not go on to take a cache's lock; readers copy the list
// out and let go before they post.
std::unordered_map<symbol *, std::vector<t_path>> g_duplicates;

using qor::kernel::as_method;

// Lower-cases A to Z of at most 511 characters of text into out (kNameChars).
void lower_into(const char *text, char *out) {
    // Only ASCII letters change, so the bytes of UTF-8 characters pass through as they are:
    // "Kick.WAV" becomes "kick.wav". Index keys and looked-up names both go through here, which is
    // what makes lookups ignore the case of those letters.
    std::size_t n = 0;
    for (; text[n] && n < kNameChars - 1; ++n) {
        char c = text[n];
        out[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[n] = 0;
}

// The native path of a file entry into out; false when it is too long or
// its folder is gone.
bool entry_native(const file_entry *f, char *out, std::size_t size) {
    // The stored folder path spares a resolve for each file. Single files have no owner and take
    // the slower way below, as does a folder whose path string could not be allocated.
    if (f->owner && f->owner->native) {
        int n = std::snprintf(out, size, "%s/%s", f->owner->native->c_str(), f->name->name);
        // snprintf returns the length it wanted to write, so a result of size or more means the
        // path was cut and must not be used.
        return n > 0 && static_cast<std::size_t>(n) < size;
    }
    pathobject folder;
    if (!qor::files::path_resolve(f->folder, folder)) return false;
    return qor::files::copy_fitting(out, qor::files::path_item_native(folder, f->name->name), size);
}

// Reads what a lookup needs of the file: false when it is gone. *alias is
// set for a symbolic link.
bool entry_info(file_entry *f, bool *alias) {
    char native[QOR_PATH_CHARS];
    struct stat st;
    // lstat is used so that a link is seen as a link and still counts when its target is missing;
    // locate_entry follows it afterwards.
    if (!entry_native(f, native, sizeof native) || ::lstat(native, &st) != 0) return false;
    *alias = S_ISLNK(st.st_mode);
    // The type is read again from the suffix at each lookup, so a change in the format table takes
    // effect without indexing again. Directories keep the type they were stored with.
    if (!S_ISDIR(st.st_mode)) {
        t_fourcc type = 0;
        if (fileformat_type(f->name->name, &type)) f->type = type;
    }
    return true;
}

void basename_remove(cache_impl *c, file_entry *f) {
    auto it = c->basenames.find(f->base);
    if (it == c->basenames.end()) return;
    auto &list = it->second;
    list.erase(std::remove(list.begin(), list.end(), f), list.end());
    if (list.empty()) c->basenames.erase(it);
}

// Takes the entry out of both maps and deletes it, but leaves the owner's files list and singles
// alone: the caller must drop the pointer there or be discarding that list.
void file_free(cache_impl *c, file_entry *f) {
    basename_remove(c, f);
    auto it = c->files.find(f->full);
    // The name may be held by another entry. If two folders both have "kick.wav", freeing the
    // second must not erase the key that leads to the first.
    if (it != c->files.end() && it->second == f) c->files.erase(it);
    delete f;
}

file_entry *add_file(cache_impl *c, folder_entry *folder, const char *name, t_path path, t_fourcc type,
                     const t_fileref *ref) {
    // Hidden files and node_modules are left out of the index; null here means skipped as well as
    // out of memory.
    if (!name || !name[0] || name[0] == '.' || std::strcmp(name, "node_modules") == 0) return nullptr;
    char copy[kNameChars];
    qor::files::copy_cut(copy, name, std::strlen(name), kNameChars - 1);
    char lower[kNameChars], base[kNameChars];
    lower_into(copy, lower);
    std::memcpy(base, lower, sizeof base);
    t_fourcc suffixtype = 0;
    // Only a suffix the format table knows is removed, and only the last one: with "wav" known,
    // "Loop.2.wav" gets the base "loop.2", while a name with an unknown suffix keeps it in its
    // base.
    if (fileformat_type(copy, &suffixtype) && suffixtype) {
        if (char *dot = std::strrchr(base, '.'); dot && dot != base) *dot = 0;
    }
    // A type known from the suffix goes before the one the caller passed, which serves only as a
    // fallback.
    auto *f = new (std::nothrow) file_entry{suffixtype ? suffixtype : type, gensym(copy), gensym(lower),
                                            gensym(base), path, 0, folder ? 0L : long(kSingle), 0, 0, folder};
    if (!f) return nullptr;
    // A reference with a zero creation date is taken to carry no dates, and they are then read
    // from disk.
    if (ref && ref->created) {
        f->moddate = ref->modified;
        f->size = ref->size;
    } else {
        std::uint64_t created = 0;
        path_getfiledatesandsize(copy, path, &created, &f->moddate, nullptr, &f->size);
    }
    try {
        auto found = c->files.find(f->full);
        if (found != c->files.end()) {
            // The first entry keeps the name and gets the mark, because it is the one a full name
            // lookup returns and the warning is posted from there.
            found->second->flags |= kDuplicate;
            if (c->search) {
                std::lock_guard<std::mutex> hold(g_duplicates_lock);
                auto &folders = g_duplicates[f->name];
                if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(path);
            }
        } else {
            c->files.emplace(f->full, f);
        }
        c->basenames[f->base].push_back(f);
    } catch (const std::bad_alloc &) {
        // Undoes whatever was done before memory ran out: the entry may be in the full name map
        // already, and an empty base name list may have been created, and file_free removes both.
        file_free(c, f);
        return nullptr;
    }
    return f;
}

void folder_entry_free(folder_entry *x) {
    // The watcher goes first so that it has no chance to send a notice to an entry that is being
    // taken apart.
    if (x->watcher) object_free(x->watcher);
    x->watcher = nullptr;
    if (x->files) {
        // file_free does not touch this list, so it can be walked while its entries are deleted.
        for (file_entry *f : *x->files) file_free(x->cache, f);
        delete x->files;
    }
    x->files = nullptr;
    delete x->native;
    x->native = nullptr;
}

// The watcher's notice; the cache's callback runs from the main queue, after
// the watcher's own clock has finished (the callback may free this entry).
void folder_entry_filechanged(folder_entry *x, const char *, t_atom_long path) {
    cache_impl *c = x->cache;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    // A folder waits in the list once, however many notices come in before the queue runs, so a
    // burst of changes leads to one callback.
    if (std::find(c->changed.begin(), c->changed.end(), static_cast<t_path>(path)) == c->changed.end())
        c->changed.push_back(static_cast<t_path>(path));
    if (c->qelem) qelem_set(c->qelem);
}

}  // namespace

// The class is registered with nothing but a size, so the lock and the maps, which need
// constructors, live in impl; it is made with new and deleted in cache_free.
struct _pathcache_fast {
    object ob;
    cache_impl *impl;
};

namespace {

void cache_changed(t_pathcache_fast *x) {
    std::vector<t_path> changed;
    {
        // The waiting folders are swapped out under the lock and the callback runs after it is
        // released, so the callback may add or remove folders, and new notices collect in a fresh
        // list.
        std::lock_guard<std::recursive_mutex> hold(x->impl->lock);
        changed.swap(x->impl->changed);
    }
    for (t_path p : changed)
        if (x->impl->callback) x->impl->callback(x->impl->userdata, p);
}

void cache_free(t_pathcache_fast *x) {
    // impl is null when its allocation failed in pathcache_fast_new, which frees the half-made
    // object through here.
    if (!x->impl) return;
    // The order matters: the queue element goes first so that cache_changed cannot run on a
    // deleted impl, and folders and single files go before impl because freeing them still uses
    // its maps.
    if (x->impl->qelem) qelem_free(x->impl->qelem);
    for (auto &[path, folder] : x->impl->folders) object_free(folder);
    x->impl->folders.clear();
    for (file_entry *f : x->impl->singles) file_free(x->impl, f);
    delete x->impl;
    x->impl = nullptr;
}

void post_entry_path(const char *format, const file_entry *f) {
    char pathname[QOR_PATH_CHARS];
    // If the full path cannot be made, the bare file name is posted instead. format must hold
    // exactly one %s.
    if (path_topathname(f->folder, f->name->name, pathname) != 0) qor::files::copy_fitting(pathname, f->name->name, sizeof pathname);
    object_warn(nullptr, format, pathname);
}

void report_duplicates(cache_impl *c, file_entry *f) {
    object_warn(nullptr, "you have multiple files in your search path with the name %s", f->name->name);
    post_entry_path("  using this file: %s", f);
    // Other caches do not record in the duplicate table, so only the search path's cache can list
    // the other files.
    if (!c->search) return;
    std::vector<t_path> others;
    {
        std::lock_guard<std::mutex> hold(g_duplicates_lock);
        auto it = g_duplicates.find(f->name);
        if (it != g_duplicates.end()) others = it->second;
    }
    object_warn(nullptr, "here are the other files with this name:");
    for (t_path p : others) {
        char pathname[QOR_PATH_CHARS];
        if (path_topathname(p, f->name->name, pathname) == 0) object_warn(nullptr, "  %s", pathname);
    }
}

// Finds a file by full name, or by base name when a type list is given and the name has none of
// the wanted suffixes. name is also an output: it is overwritten with the file's name as found on
// disk and must have room for QOR_PATH_CHARS characters. Returns 0, or -1 when nothing fits.
long locate_entry(cache_impl *c, char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *types, short count,
                  file_entry **out) {
    if (out) *out = nullptr;
    if (!name || !name[0]) return -1;
    char full[kNameChars], base[kNameChars];
    lower_into(name, full);
    std::memcpy(base, full, sizeof base);
    file_entry *best = nullptr;
    bool alias = false;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    if (count > 0 && types) fileformat_stripsuffixnosub(base, types, count, 0);
    // If stripping changed nothing, the name had no wanted suffix and is taken as a base name.
    // With an audio type wanted, "kick" is searched among base names, but "kick.wav" loses its
    // suffix, differs from full and is searched as a full name.
    bool by_base = count > 0 && types && std::strcmp(base, full) == 0;
    // A name with a suffix of another type than those wanted is looked up
    // by its full name when no base name matches it.
    auto basename = by_base ? c->basenames.find(gensym(base)) : c->basenames.end();
    if (by_base && basename == c->basenames.end() && std::strchr(full, '.')) by_base = false;
    if (by_base) {
        auto it = basename;
        if (it == c->basenames.end()) return -1;
        symbol *basekey = it->first;
        bool stale = false;
        long bestrank = 0;
        for (file_entry *f : it->second) {
            bool isalias = false;
            if (!entry_info(f, &isalias)) {
                f->stale = 1;
                stale = true;
                continue;
            }
            long rank = -1;
            for (short k = 0; k < count; ++k)
                if (types[k] == f->type) {
                    rank = k;
                    break;
                }
            if (rank < 0) continue;
            // A file whose whole name is what was asked for ends the search, whatever its rank, as
            // long as its type is among those wanted.
            if (f->full == basekey) {
                best = f;
                alias = isalias;
                break;
            }
            // The lowest rank wins, which is the type named earliest in the list, and the file
            // indexed first wins a tie. With types A, B and files of type B, A, A, the first A
            // replaces B (0 < 1) and the second changes nothing.
            if (!best || rank < bestrank) {
                best = f;
                bestrank = rank;
                alias = isalias;
            }
        }
        if (stale) {
            // Stale files of indexed folders leave the cache now (the list of
            // the base name may go with them: it is not touched after this).
            std::vector<file_entry *> gone;
            // Gathered before anything is freed, because file_free edits the very list being
            // walked. Single files have no owner and stay, marked stale.
            for (file_entry *f : it->second)
                if (f->stale && f->owner && f != best) gone.push_back(f);
            for (auto g = gone.rbegin(); g != gone.rend(); ++g) {
                file_entry *f = *g;
                auto &list = *f->owner->files;
                list.erase(std::remove(list.begin(), list.end(), f), list.end());
                file_free(c, f);
            }
        }
    } else {
        // By full name there is one candidate, the first file indexed under it. The type list does
        // not filter it; the caller learns the type from outtype.
        auto it = c->files.find(gensym(full));
        if (it == c->files.end()) return -1;
        best = it->second;
        if (!entry_info(best, &alias)) {
            // Gone from disk: the name is forgotten and not reported as found.
            best->stale = 1;
            // Only the key goes. The entry stays with its owner, still listed under its base name,
            // and is freed later.
            c->files.erase(it);
            return -1;
        }
    }
    if (!best) return -1;
    if ((best->flags & kDuplicate) && !(best->flags & kReported)) {
        report_duplicates(c, best);
        best->flags |= kReported;
    }
    qor::files::copy_fitting(name, best->name->name, QOR_PATH_CHARS);
    t_path folder = best->folder;
    // For a link, both the name and the folder are replaced by those of its target. If that fails
    // the result is -1 and the other outputs are not written, though name has already changed.
    if (alias && path_resolvefile(name, best->folder, &folder) != 0) return -1;
    if (outpath) *outpath = folder;
    if (outtype) *outtype = best->type;
    if (out) *out = best;
    return 0;
}

}  // namespace

extern "C" {

void pathcache_fast_init(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        symbol *nobox = gensym("nobox");
        g_cache_class = class_new("pathcache_fast", nullptr, as_method(cache_free), sizeof(t_pathcache_fast), nullptr, 0);
        class_addmethod(g_cache_class, as_method(pathcache_fast_getpaths), "getpaths", ARG_DIRECT, 0);
        class_register(nobox, g_cache_class);
        g_folder_class = class_new("folder_entry", nullptr, as_method(folder_entry_free), sizeof(folder_entry),
                                   nullptr, 0);
        // The watcher reports to its owner through this message, so the name must stay as it is.
        class_addmethod(g_folder_class, as_method(folder_entry_filechanged), "filechanged", ARG_DIRECT, 0);
        class_register(nobox, g_folder_class);
    });
}

// slots is only a size hint for the maps, which grow as needed; zero or less means 101.
t_pathcache_fast *pathcache_fast_new(long slots) {
    pathcache_fast_init();
    if (slots <= 0) slots = 101;
    auto *x = static_cast<t_pathcache_fast *>(object_alloc(g_cache_class));
    if (!x) return nullptr;
    x->impl = new (std::nothrow) cache_impl;
    if (!x->impl) {
        object_free(x);
        return nullptr;
    }
    try {
        x->impl->folders.reserve(static_cast<std::size_t>(slots));
        x->impl->basenames.reserve(static_cast<std::size_t>(slots));
        x->impl->files.reserve(static_cast<std::size_t>(slots));
    } catch (const std::bad_alloc &) {
        object_free(x);
        return nullptr;
    }
    x->impl->qelem = qelem_new(x, as_method(cache_changed));
    return x;
}

void pathcache_fast_free(t_pathcache_fast *x) {
    if (x) object_free(x);
}

void pathcache_fast_setfolderchangedcallback(t_pathcache_fast *x, t_pathcache_folderchanged fn, void *userdata) {
    if (!x) return;
    std::lock_guard<std::recursive_mutex> hold(x->impl->lock);
    x->impl->callback = fn;
    x->impl->userdata = userdata;
}

// Indexes the files of one folder and watches it. Returns -1 for a filtered or unresolvable
// folder, or one that cannot be opened.
long pathcache_fast_addfolder(t_pathcache_fast *x, t_path path) {
    if (!x || path_folder_filtered(path)) return -1;
    pathobject rec;
    if (!qor::files::path_resolve(path, rec)) return -1;
    void *it = path_openfolder_flags(path, 0);
    if (!it) return -1;
    auto *folder = static_cast<folder_entry *>(object_alloc(g_folder_class));
    if (!folder) {
        path_closefolder(it);
        return -1;
    }
    cache_impl *c = x->impl;
    // Must be set before the watcher starts, since its notice reads the cache from here.
    folder->cache = c;
    folder->folder = path;
    folder->files = new (std::nothrow) std::vector<file_entry *>;
    folder->native = new (std::nothrow) std::string(rec.path);
    folder->watcher = filewatcher_new(&folder->ob, path, nullptr);
    // Started before the listing, so that a change made while the files are being read still
    // brings a notice.
    if (folder->watcher) filewatcher_start(folder->watcher);
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    // A folder that is added again replaces its earlier entry. The old files must be gone before
    // the new ones come in, or each would be marked as a duplicate of itself.
    if (c->folders.count(path)) pathcache_fast_removefolder(x, path);
    t_fileref ref;
    while (folder->files && path_foldernextfileref(it, &ref)) {
        file_entry *f = add_file(c, folder, ref.name ? ref.name->name : nullptr, path, 0, &ref);
        if (!f) continue;
        folder->files->push_back(f);
        folder->latest = std::max(folder->latest, f->moddate);
    }
    path_closefolder(it);
    c->folders[path] = folder;
    return 0;
}

// Adds one file without its folder. It is owned by singles and nothing watches it, and type counts
// only when the suffix is unknown.
long pathcache_fast_addfile(t_pathcache_fast *x, const char *name, t_path path, t_fourcc type) {
    if (!x) return -1;
    std::lock_guard<std::recursive_mutex> hold(x->impl->lock);
    file_entry *f = add_file(x->impl, nullptr, name, path, type, nullptr);
    if (!f) return -1;
    x->impl->singles.push_back(f);
    return 0;
}

void pathcache_fast_removefolder(t_pathcache_fast *x, t_path path) {
    if (!x) return;
    folder_entry *folder = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(x->impl->lock);
        auto it = x->impl->folders.find(path);
        if (it == x->impl->folders.end()) return;
        folder = it->second;
        x->impl->folders.erase(it);
        // Frees the folder's files and takes them out of both maps, which is why the lock is still
        // held here.
        object_free(folder);
    }
}

// lowername is looked up as it stands, so it must already be in lower case like the keys.
long pathcache_fast_removefileinfolder(t_pathcache_fast *x, const char *lowername, t_path path) {
    if (!x || !lowername) return -1;
    cache_impl *c = x->impl;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    auto it = c->files.find(gensym(lowername));
    if (it == c->files.end()) return -1;
    file_entry *f = it->second;
    // The name is indexed for a file in another folder: that entry stays and only loses its
    // duplicate mark, so a lookup no longer warns about it.
    if (f->folder != path) {
        f->flags &= ~kDuplicate;
        return 0;
    }
    c->files.erase(it);
    // The owner's list must let go of the pointer before file_free deletes the entry.
    if (f->owner) {
        auto &list = *f->owner->files;
        list.erase(std::remove(list.begin(), list.end(), f), list.end());
    } else {
        c->singles.erase(std::remove(c->singles.begin(), c->singles.end(), f), c->singles.end());
    }
    file_free(c, f);
    return 0;
}

long pathcache_fast_locatefile(t_pathcache_fast *x, char *name, t_path *outpath, t_fourcc *outtype,
                               const t_fourcc *typelist, short numtypes) {
    if (!x) return -1;
    return locate_entry(x->impl, name, outpath, outtype, typelist, numtypes, nullptr);
}

long pathcache_fast_containsfolder(t_pathcache_fast *x, t_path path) {
    if (!x) return 0;
    std::lock_guard<std::recursive_mutex> hold(x->impl->lock);
    return x->impl->folders.count(path) ? 1 : 0;
}

// Makes a digest of the names, dates and sizes of a folder's files, in the order they were
// indexed, so a change in any of them changes the text that is hashed. A folder that is not
// indexed or has no files gives -1. The caller frees the result with sysmem_freeptr, as the dump
// does.
long pathcache_fast_getfoldersignature(t_pathcache_fast *x, t_path path, char **signature) {
    if (signature) *signature = nullptr;
    if (!x || !signature) return -1;
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> hold(x->impl->lock);
        auto it = x->impl->folders.find(path);
        if (it == x->impl->folders.end() || it->second->files->empty()) return -1;
        text.reserve(4096);
        // Room for the longest item: 511 characters of name, two numbers of at most 20 digits and
        // the null make 552 of the 560 bytes.
        char item[kNameChars + 48];
        for (file_entry *f : *it->second->files) {
            int n = std::snprintf(item, sizeof item, "%s%lu%lu", f->name->name, static_cast<unsigned long>(f->moddate),
                                  static_cast<unsigned long>(f->size));
            text.append(item, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof item) - 1)));
            text.push_back('\0');
        }
    }
    // text is a private copy by now, so the hashing can run without the lock.
    return md5_hash(text.data(), static_cast<long>(text.size()), signature) == 0 ? 0 : -1;
}

t_linklist *pathcache_fast_getpaths(t_pathcache_fast *x) {
    t_linklist *list = linklist_new();
    if (!list || !x) return list;
    // The items are path ids cast to pointers, not objects, so the list must treat them as plain
    // data and never free them.
    linklist_flags(list, OWNFLAG_DATA);
    std::lock_guard<std::recursive_mutex> hold(x->impl->lock);
    for (auto &[path, folder] : x->impl->folders)
        linklist_append(list, reinterpret_cast<void *>(static_cast<t_atom_long>(path)));
    return list;
}

void pathcache_fast_dump(t_pathcache_fast *x) {
    if (!x) return;
    cache_impl *c = x->impl;
    std::lock_guard<std::recursive_mutex> hold(c->lock);
    post("pathcache_fast_dump: %d folders, %d files, and %d basenames\n", static_cast<int>(c->folders.size()),
         static_cast<int>(c->files.size()), static_cast<int>(c->basenames.size()));
    auto local = [](std::uint64_t date1904) {
        // File dates count seconds from 1904 and time_t from 1970; the constant is the distance
        // between them, so a date of 2082844800 becomes 0, the start of 1970.
        std::time_t t = static_cast<std::time_t>(date1904) - 2082844800;
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm;
    };
    for (auto &[path, folder] : c->folders) {
        char *signature = nullptr;
        pathcache_fast_getfoldersignature(x, path, &signature);
        char pathname[QOR_PATH_CHARS];
        if (path_topathname(path, nullptr, pathname) != 0) pathname[0] = 0;
        std::tm tm = local(folder->latest);
        post("folder: %s    %4lu-%02lu-%02lu %02lu:%02lu:%02lu    %s\n", signature ? signature : "",
             static_cast<unsigned long>(tm.tm_year + 1900), static_cast<unsigned long>(tm.tm_mon + 1),
             static_cast<unsigned long>(tm.tm_mday), static_cast<unsigned long>(tm.tm_hour),
             static_cast<unsigned long>(tm.tm_min), static_cast<unsigned long>(tm.tm_sec), pathname);
        if (signature) sysmem_freeptr(signature);
        for (file_entry *f : *folder->files) {
            std::tm ft = local(f->moddate);
            char t[5];
            fileformat_typetostring(f->type, t);
            // A zero character in the type is printed as a space, which keeps the columns aligned.
            post("%10lu    '%c%c%c%c'    %4u-%02u-%02u %02u:%02u:%02u    %s\n", static_cast<unsigned long>(f->size),
                 t[0] ? t[0] : ' ', t[1] ? t[1] : ' ', t[2] ? t[2] : ' ', t[3] ? t[3] : ' ',
                 static_cast<unsigned>(ft.tm_year + 1900), static_cast<unsigned>(ft.tm_mon + 1),
                 static_cast<unsigned>(ft.tm_mday), static_cast<unsigned>(ft.tm_hour),
                 static_cast<unsigned>(ft.tm_min), static_cast<unsigned>(ft.tm_sec), f->name->name);
        }
    }
    post("%s\n", std::string(76, '-').c_str());
}

// The table is shared, so x is only checked for null. name must have the same case as the file's,
// because the table is keyed by names as found.
void pathcache_fast_post_duplicates(t_pathcache_fast *x, const char *name) {
    if (!x || !name) return;
    std::vector<t_path> others;
    {
        std::lock_guard<std::mutex> hold(g_duplicates_lock);
        auto it = g_duplicates.find(gensym(name));
        if (it != g_duplicates.end()) others = it->second;
    }
    for (t_path p : others) {
        char pathname[QOR_PATH_CHARS];
        if (path_topathname(p, name, pathname) == 0) object_warn(nullptr, "  %s", pathname);
    }
}

}  // extern "C"

namespace qor::files {

// Marks the cache as the search path's own (the duplicate table is kept for it).
void pathcache_fast_setsearch(t_pathcache_fast *x) {
    // Has to be set before folders are added, as add_file records duplicates only from then on.
    if (x) x->impl->search = true;
}

// Removing folders or freeing a cache leaves the table as it was, so old records stay until this
// is called.
void pathcache_fast_clearduplicates() {
    std::lock_guard<std::mutex> hold(g_duplicates_lock);
    g_duplicates.clear();
}

}  // namespace qor::files
