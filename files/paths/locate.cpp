// Finding files by name along the search path: path names, collectives, the
// patcher's folder, the default folder, the fast cache and the search list.
#include "kernel/model/dispatch.h"
#include "kernel/model/object_model.h"
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "files/kinds/collectives_internal.h"
#include "files/paths/path_lists.h"
#include "files/paths/path_names.h"
#include "files/paths/path_table.h"
#include "files/kinds/filetypes_internal.h"
#include "qor/qor.h"
#include "qor/qor_interfaces.h"

long g_collective_exclusive = 0;

namespace {

using qor::files::fourcc;
using qor::files::path_list;
using qor::files::path_list_head;

std::atomic<long> g_slow_but_complete{0};

constexpr std::size_t kNameBytes = QOR_PATH_CHARS;

pathlink *list_of(path_list which) { return *path_list_head(which); }

bool is_sep(char c) { return qor::files::is_path_separator(c); }

bool relative_start(const char *n) { return n[0] == '.' && (n[1] == '/' || n[1] == '\\'); }

// Holds a separator after its first character.
bool has_inner_separator(const char *n) {
    for (const char *p = n + 1; *p; ++p)
        if (is_sep(*p)) return true;
    return false;
}

// A name that is read as a path name rather than as a file's name.
bool is_path_name(const char *n) {
    if (!n || !n[0]) return false;
    return n[0] == '/' || n[0] == ':' || n[0] == '\\' || relative_start(n) || has_inner_separator(n);
}

bool is_absolute(const char *n) {
    if (n[0] == '/' || n[0] == '\\') return true;
    const char *colon = std::strchr(n, ':');
    return colon && colon != n;  // "Volume:/..." and the named volumes
}

// A ".." component anywhere in the text.
bool climbs(const char *n) {
    for (const char *p = n; *p;) {
        const char *end = p;
        while (*end && !is_sep(*end)) ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = *end ? end + 1 : end;
    }
    return false;
}

void copy_name(char *dst, const char *src) { qor::files::copy_cut(dst, src, std::strlen(src), kNameBytes - 1); }

// Reads the file's information, following an alias when asked: its folder
// into *folder. False when it cannot be read or is an alias not followed.
bool info_of(const char *name, t_path path, t_fileinfo &info, const t_fourcc *types, short count, bool resolve,
             t_path *folder) {
    if (path_extendedfileinfo(name, path, &info, types, count, 0) != 0) return false;
    *folder = path;
    if (!(info.flags & PATH_FILEINFO_ALIAS)) return true;
    if (!resolve) return false;
    char target[kNameBytes];
    copy_name(target, name);
    t_path where = 0;
    if (path_resolvefile_pack(target, path, &where, 1) != 0) return false;
    if (!target[0]) {
        info.type = fourcc("fold");
        info.flags = PATH_FILEINFO_FOLDER;
    } else if (path_extendedfileinfo(target, where, &info, types, count, 0) != 0) {
        return false;
    }
    *folder = where;
    return true;
}

short searchfilelist(pathlink *list, const char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *types,
                     t_fourcc creator, short count, short resolve) {
    for (pathlink *l = list; l; l = l->next)
        if (path_findfile(name, l->path, outpath, outtype, types, creator, count, resolve) == 0) return 0;
    return -1;
}

// Tries name+suffix in every node of the list, for each wanted type's
// suffixes that may be added.
short pathlist_extendedsearch(pathlink *list, char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *types,
                              short count, bool collectives) {
    if (!types || count <= 0 || !name) return 1;
    char suffix[FILEFORMAT_SUFFIX_CHARS];
    fileformat_typesuffix(name, suffix, types, count);
    if (suffix[0]) return 1;
    std::size_t length = std::strlen(name);
    for (short k = 0; k < count; ++k) {
        symbol *suffixes[64];
        long n = 0;
        fileformat_typetosuffix(types[k], suffixes, &n);
        for (long s = 0; s < n && s < 64; ++s) {
            if (!fileformat_subok(suffixes[s])) continue;
            std::size_t add = std::strlen(suffixes[s]->name);
            if (length + add >= kNameBytes) continue;
            char candidate[kNameBytes];
            std::memcpy(candidate, name, length);
            std::memcpy(candidate + length, suffixes[s]->name, add + 1);
            if (collectives) {
                t_path vol = 0;
                t_fourcc type = 0;
                if (interface_xpcoll_filesearch(candidate, 0, &vol, &type, nullptr, 0, nullptr) >= 0) {
                    copy_name(name, candidate);
                    if (outpath) *outpath = vol;
                    if (outtype) *outtype = type;
                    return 0;
                }
                continue;
            }
            for (pathlink *l = list; l; l = l->next) {
                t_path vol = l->path, found = 0;
                t_fourcc type = 0;
                if (vol > 0) {
                    if (interface_xpcoll_filesearch(candidate, vol, &found, &type, nullptr, 0, nullptr) < 0) continue;
                } else {
                    t_fileinfo info{};
                    if (path_extendedfileinfo(candidate, vol, &info, nullptr, 0, 0) != 0) continue;
                    found = vol;
                    type = info.type;
                    if (info.flags & PATH_FILEINFO_ALIAS) {
                        char target[kNameBytes];
                        copy_name(target, candidate);
                        if (path_resolvefile_pack(target, vol, &found, 1) != 0 || !target[0] ||
                            path_extendedfileinfo(target, found, &info, nullptr, 0, 0) != 0)
                            continue;
                        copy_name(candidate, target);
                        type = info.type;
                    }
                }
                copy_name(name, candidate);
                if (outpath) *outpath = found;
                if (outtype) *outtype = type;
                return 0;
            }
        }
    }
    return 1;
}

// A file by its name in one list, then completed with suffixes.
bool search_list_with_completion(pathlink *list, char *name, t_path *outpath, t_fourcc *outtype,
                                 const t_fourcc *types, short count) {
    if (searchfilelist(list, name, outpath, outtype, types, 0, count, 1) == 0) return true;
    return count && pathlist_extendedsearch(list, name, outpath, outtype, types, count, false) == 0;
}

// The collective step: 0 for a hit, with *lowpriority set for a hit under a
// low-priority entry; 1 when not found. The collective search answers 0 for
// a hit, 1 for a hit under a low-priority entry, and below 0 for none.
short xpcoll_step(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *types, short count,
                  long *lowpriority) {
    if (lowpriority) *lowpriority = 0;
    if (qorcore_event_getproject(nullptr)) return 1;  // a project's collectives answer through the project
    t_path vol = 0;
    t_fourcc type = 0;
    short r = interface_xpcoll_filesearch(name, 0, &vol, &type, types, count, nullptr);
    if (r < 0) return 1;
    if (outpath) *outpath = vol;
    if (outtype) *outtype = type;
    if (lowpriority) *lowpriority = r == 1;
    return 0;
}

// The folder the top patcher behind the current event was loaded from, 0
// when there is none.
t_path event_patcher_folder() {
    static symbol *const jpatcher = gensym("jpatcher");
    for (t_eventcontext *e = eventcontext_get(); e; e = e->previous) {
        auto *owner = static_cast<object *>(e->object);
        // A context may name something that is no object (or no longer one).
        if (!qor::kernel::could_be_object(owner) || !object_classname(owner)) continue;
        object *patcher = owner;
        if (object_classname(owner) != jpatcher && (object_obex_lookup(owner, gensym("#P"), &patcher) != 0 || !patcher))
            continue;
        object *top = object_attr_getobj(patcher, gensym("toppatcher"));
        if (!top) continue;
        return static_cast<t_path>(object_attr_getlong(top, gensym("vol")));
    }
    return 0;
}

bool may_set_default() {
    return !qorcore_event_getproject(nullptr) && !eventcontext_insideclass(EVENTCONTEXT_CLASS_STARTUP);
}

// Step 5: the folder of the top patcher behind the event, through the
// default list made of it for the length of the search. A top patcher from
// a collective leaves its volume in *collective: the default list it would
// search here is searched by the next step anyway, so the volume is searched
// after that step instead, in the same order and without the second pass.
bool search_patcher_folder(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *types, short count,
                           t_path *collective) {
    t_path vol = event_patcher_folder();
    t_path head = path_getdefault();
    if (!vol || vol == head) return false;
    if (vol > 0) {
        *collective = vol;
        return false;
    }
    bool swap = may_set_default();
    if (swap) qor::files::path_defaultlist_set(vol);
    bool found;
    if (swap) {
        found = search_list_with_completion(list_of(path_list::defaults), name, outpath, outtype, types, count);
    } else {
        pathlink one{vol, vol, 0, nullptr, 0, 0};
        found = search_list_with_completion(&one, name, outpath, outtype, types, count);
    }
    if (swap && head < 0 && may_set_default()) qor::files::path_defaultlist_set(head);
    return found;
}

void conform_in_place(char *name) {
    char *out = nullptr;
    long size = 0;
    if (qorstring_conform(name, static_cast<long>(kNameBytes), &out, &size) && out) {
        copy_name(name, out);
        sysmem_freeptr(out);
    }
}

}  // namespace

namespace qor::files {

bool path_search_scope(qor::kernel::search_scope &scope) {
    if (qorcore_event_getproject(nullptr) || collectives::any_loading()) return false;
    scope.patcher_folder = event_patcher_folder();
    scope.default_folder = path_getdefault();
    scope.switches = (g_collective_exclusive ? 1 : 0) | (g_slow_but_complete.load() ? 2 : 0);
    return true;
}

}  // namespace qor::files

extern "C" {

void path_setslowbutcompletesearching(long on) { g_slow_but_complete.store(on ? 1 : 0); }
long path_getslowbutcompletesearching(void) { return g_slow_but_complete.load(); }

short path_findfile(const char *name, t_path path, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                    t_fourcc creator, short numtypes, short resolve) {
    if (!name || !name[0]) return -1;
    if (path > 0) {
        t_path vol = 0;
        t_fourcc type = 0;
        if (interface_xpcoll_filesearch(name, path, &vol, &type, typelist, numtypes, nullptr) < 0) return -1;
        if (outpath) *outpath = vol;
        if (outtype) *outtype = type;
        return 0;
    }
    t_fileinfo info{};
    t_path folder = 0;
    if (!info_of(name, path, info, typelist, numtypes, resolve != 0, &folder)) return -1;
    if (creator && info.creator != creator) return -1;
    if (numtypes > 0 && typelist && !typelist_included(info.type, typelist, numtypes)) return -1;
    if (outpath) *outpath = folder ? folder : path_getdefault();
    if (outtype) *outtype = info.type;
    return 0;
}

short path_resolvefile_pack(char *name, t_path path, t_path *outpath, long packagesasfiles) {
    if (!name || !outpath) return -1;
    t_fileref ref;
    if (fileref_frompath(&ref, path, name) != 0) return -1;
    short isfolder = 0, wasalias = 0;
    if (fileref_resolvealias(&ref, 0, &isfolder, &wasalias) != 0) return -1;
    bool folder = (ref.flags & FILEREF_FOLDER) && !(packagesasfiles && fileref_ispackage(&ref));
    if (folder) {
        t_path id = path_fromfsref(&ref.ref);
        if (!id) return -1;
        *outpath = id;
        name[0] = 0;
        return 0;
    }
    std::string native = ref.ref.path;
    std::size_t slash = native.rfind('/');
    if (slash == std::string::npos) return -1;
    t_path parent = qor::files::path_id_of_folder(slash ? native.substr(0, slash).c_str() : "/");
    if (!parent) return -1;
    *outpath = parent;
    copy_name(name, native.c_str() + slash + 1);
    return 0;
}

short path_resolvefile(char *name, t_path path, t_path *outpath) { return path_resolvefile_pack(name, path, outpath, 1); }

short path_resolvefile_recursive(char *name, t_path path, t_path *outpath) {
    char copy[kNameBytes];
    if (!name) return -1;
    copy_name(copy, name);
    short first = path_resolvefile_pack(name, path, outpath, 1);
    if (first == 0) return 0;
    void *it = path_openfolder_flags(path, 0);
    if (!it) return first;
    char sub[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, sub, 0)) {
        t_path subpath = 0;
        if (type != fourcc("fold") || path_getpath(path, sub, &subpath) != 0) continue;
        copy_name(name, copy);
        if (path_resolvefile_recursive(name, subpath, outpath) == 0) {
            path_closefolder(it);
            return 0;
        }
    }
    path_closefolder(it);
    copy_name(name, copy);
    return first;
}

short path_searchpathname(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist, t_fourcc creator,
                          short numtypes) {
    if (!name || !is_path_name(name)) return -1;
    // A relative name from a message or a patcher stays below the folder it
    // is read from: it may not climb out with "..".
    if (!is_absolute(name) && climbs(name)) return -1;
    t_path folder = 0;
    char file[QOR_FILENAME_CHARS];
    if (path_frompathname(name, &folder, file) != 0) return -1;
    t_fourcc type = fourcc("fold");
    t_fourcc filecreator = 0;
    if (file[0]) {
        t_fileinfo info{};
        if (path_extendedfileinfo(file, folder, &info, typelist, numtypes, 0) != 0) return -1;
        type = info.type;
        filecreator = info.creator;
    }
    if (creator && filecreator != creator) return -1;
    if (numtypes > 0 && typelist && !typelist_included(type, typelist, numtypes)) return -1;
    copy_name(name, file);
    if (outpath) *outpath = folder;
    if (outtype) *outtype = type;
    return 0;
}

short path_locatefile_defaultsearchpath(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                                        short numtypes) {
    std::lock_guard<std::recursive_mutex> hold(qor::files::path_lists_lock());
    return search_list_with_completion(list_of(path_list::defaults), name, outpath, outtype, typelist, numtypes) ? 0
                                                                                                              : -1;
}

short locatefile_extended_flags_internal(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                                         short numtypes, long flags) {
    if (!name) return 1;
    char saved[kNameBytes];
    copy_name(saved, name);
    auto not_found = [&](short result) {
        copy_name(name, saved);
        return result;
    };
    if (path_searchpathname(name, outpath, outtype, typelist, 0, numtypes) == 0) return 0;
    copy_name(name, saved);
    if (!name[0] || name[0] == '/' || name[0] == '\\') return not_found(1);
    if (!(name[0] == ':' || relative_start(name)) && has_inner_separator(name)) return not_found(1);

    long lowpriority = 0;
    bool lowhit = false;
    if (!(flags & LOCATE_SKIP_COLLECTIVES)) {
        if (xpcoll_step(name, outpath, outtype, typelist, numtypes, &lowpriority) == 0) {
            if (!lowpriority) return 0;
            lowhit = true;
        } else if (numtypes && pathlist_extendedsearch(nullptr, name, outpath, outtype, typelist, numtypes, true) == 0) {
            return 0;
        }
    }
    if ((flags & LOCATE_COLLECTIVES_ONLY) || g_collective_exclusive) {
        if (lowhit) return 0;
        std::lock_guard<std::recursive_mutex> hold(qor::files::path_lists_lock());
        if (search_list_with_completion(list_of(path_list::support), name, outpath, outtype, typelist, numtypes))
            return 0;
        object_error(nullptr, "%s: no such file in collective", saved);
        return not_found(1);
    }
    std::lock_guard<std::recursive_mutex> hold(qor::files::path_lists_lock());
    if (!(flags & LOCATE_SKIP_DEFAULT)) {
        t_path collective = 0;
        if (search_patcher_folder(name, outpath, outtype, typelist, numtypes, &collective)) return 0;
        if (search_list_with_completion(list_of(path_list::defaults), name, outpath, outtype, typelist, numtypes))
            return 0;
        pathlink one{collective, collective, 0, nullptr, 0, 0};
        if (collective > 0 && search_list_with_completion(&one, name, outpath, outtype, typelist, numtypes)) return 0;
    }
    if (t_pathcache_fast *cache = path_getcache()) {
        if (pathcache_fast_locatefile(cache, name, outpath, outtype, typelist, numtypes) == 0) return 0;
        copy_name(name, saved);
        if (!g_slow_but_complete.load()) return lowhit ? 0 : not_found(1);
    }
    if (search_list_with_completion(list_of(path_list::search), name, outpath, outtype, typelist, numtypes)) return 0;
    return lowhit ? 0 : not_found(1);
}

short locatefile_extended_flags(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                                short numtypes, long flags) {
    if (!name) return 1;
    conform_in_place(name);
    if (!g_collective_exclusive && !(flags & LOCATE_COLLECTIVES_ONLY)) {
        if (object *project = qorcore_event_getproject(nullptr))
            return interface_project_object_locatefile(project, name, outpath, outtype, typelist, numtypes, flags) == 0
                       ? 0
                       : -1;
    }
    return locatefile_extended_flags_internal(name, outpath, outtype, typelist, numtypes, flags);
}

short locatefile_extended(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist, short numtypes) {
    if (!name) return 1;
    conform_in_place(name);
    if (qorcore_event_locatefile_collectiveload(name, outpath, outtype, typelist, numtypes) == 0) return 0;
    if (object *project = qorcore_event_getproject(nullptr))
        return interface_project_object_locatefile(project, name, outpath, outtype, typelist, numtypes, 0) == 0 ? 0
                                                                                                                : -1;
    return locatefile_extended_flags_internal(name, outpath, outtype, typelist, numtypes, 0);
}

// --- Legacy locators ----------------------------------------------------------

short locatefile(const char *name, t_path *outpath, short *binary) {
    if (binary) *binary = 0;
    if (!name) return 1;
    t_path vol = 0;
    t_fourcc type = 0;
    if (interface_xpcoll_filesearch(name, 0, &vol, &type, nullptr, 0, nullptr) >= 0) {
        if (outpath) *outpath = vol;
        if (binary) *binary = type == fourcc("qorb");
        return 0;
    }
    if (g_collective_exclusive) {
        object_error(nullptr, "%s: can't find in collective", name);
        return 1;
    }
    const t_fourcc types[] = {fourcc("qorb"), fourcc("TEXT")};
    std::lock_guard<std::recursive_mutex> hold(qor::files::path_lists_lock());
    for (path_list which : {path_list::defaults, path_list::search})
        for (pathlink *l = list_of(which); l; l = l->next) {
            t_fourcc found = 0;
            if (l->path > 0) {
                if (interface_xpcoll_filesearch(name, l->path, &vol, &found, types, 2, nullptr) < 0) continue;
            } else {
                t_fileinfo info{};
                if (path_extendedfileinfo(name, l->path, &info, types, 2, 0) != 0 ||
                    (info.flags & PATH_FILEINFO_ALIAS) || !typelist_included(info.type, types, 2))
                    continue;
                vol = l->path;
                found = info.type;
            }
            if (outpath) *outpath = vol;
            if (binary) *binary = found == fourcc("qorb");
            return 0;
        }
    return 1;
}

short locateanyfile(const char *name, char *outname, t_path *outpath) {
    if (!name || !outname) return 1;
    copy_name(outname, name);
    t_fourcc type = 0;
    if (path_searchpathname(outname, outpath, &type, nullptr, 0, 0) == 0) return 0;
    copy_name(outname, name);
    if (is_path_name(name)) {
        const char *last = name;
        for (const char *p = name; *p; ++p)
            if (is_sep(*p) && p[1]) last = p + 1;
        copy_name(outname, last);
        std::size_t n = std::strlen(outname);
        if (n && is_sep(outname[n - 1])) outname[n - 1] = 0;
    }
    std::lock_guard<std::recursive_mutex> hold(qor::files::path_lists_lock());
    for (path_list which : {path_list::defaults, path_list::search})
        if (searchfilelist(list_of(which), outname, outpath, &type, nullptr, 0, 0, 1) == 0) return 0;
    return 1;
}

short locatefiletype(const char *name, t_path *outpath, t_fourcc type, t_fourcc creator) {
    if (!name) return 1;
    t_path vol = 0;
    t_fourcc found = 0;
    bool lowhit = false;
    short r = interface_xpcoll_filesearch(name, 0, &vol, &found, type ? &type : nullptr, type ? 1 : 0, nullptr);
    if (r >= 0) {
        if (outpath) *outpath = vol;
        if (r == 0) return 0;
        lowhit = true;
    }
    if (g_collective_exclusive) return lowhit ? 0 : 1;
    std::lock_guard<std::recursive_mutex> hold(qor::files::path_lists_lock());
    for (path_list which : {path_list::defaults, path_list::search})
        for (pathlink *l = list_of(which); l; l = l->next) {
            if (l->path > 0) {
                if (interface_xpcoll_filesearch(name, l->path, &vol, &found, type ? &type : nullptr, type ? 1 : 0,
                                                nullptr) < 0)
                    continue;
            } else {
                t_fileinfo info{};
                if (path_extendedfileinfo(name, l->path, &info, type ? &type : nullptr, type ? 1 : 0, 0) != 0 ||
                    (info.flags & PATH_FILEINFO_ALIAS) || (creator && info.creator != creator) ||
                    (type && info.type != type))
                    continue;
                vol = l->path;
            }
            if (outpath) *outpath = vol;
            return 0;
        }
    return lowhit ? 0 : 1;
}

short locatefilelist(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist, short numtypes) {
    if (!name) return 1;
    std::lock_guard<std::recursive_mutex> hold(qor::files::path_lists_lock());
    for (path_list which : {path_list::defaults, path_list::search})
        for (pathlink *l = list_of(which); l; l = l->next) {
            t_path vol = l->path;
            t_fourcc type = 0;
            if (vol > 0) {
                if (interface_xpcoll_filesearch(name, vol, &vol, &type, typelist, numtypes, nullptr) < 0) continue;
            } else {
                t_fileinfo info{};
                if (path_extendedfileinfo(name, vol, &info, typelist, numtypes, 0) != 0 ||
                    (info.flags & PATH_FILEINFO_ALIAS) ||
                    (numtypes > 0 && typelist && !typelist_included(info.type, typelist, numtypes)))
                    continue;
                type = info.type;
            }
            if (outpath) *outpath = vol;
            if (outtype) *outtype = type;
            return 0;
        }
    return 1;
}

long path_locatefile_filetypelist(char *name, t_path *outpath, t_filetype *matched, t_filetypelist *list) {
    auto fail = [&]() -> long {
        if (name) name[0] = 0;
        if (outpath) *outpath = 0;
        return -1;
    };
    if (!name || !list) return fail();
    t_types_and_suffixes *split = nullptr;
    if (!filetypelist_to_types_and_suffixes(list, &split) || !split) return fail();
    char copy[kNameBytes];
    copy_name(copy, name);
    t_path folder = 0;
    t_fourcc type = 0;
    t_filetype entry{};
    bool found = false;
    auto accepts = [&](const char *file) { return list->count == 0 || fileformat_filetypelist_containsfiletype(file, &entry, list); };
    if (locatefile_extended(copy, &folder, &type, split->types, static_cast<short>(split->numtypes)) == 0 &&
        accepts(copy)) {
        found = true;
    } else if (split->numsuffixes > 0) {
        if (split->numtypes > 0) {
            copy_name(copy, name);
            long index = -1;
            if (locatefile_extended(copy, &folder, &type, nullptr, 0) == 0 &&
                filetypelist_file_matches(list, copy, type, &index) && index >= 0) {
                entry = list->types[index];
                found = true;
            }
        }
        const char *last = name;
        for (const char *p = name; *p; ++p)
            if (is_sep(*p)) last = p + 1;
        if (!found && !std::strchr(last, '.')) {
            for (int64_t k = 0; k < split->numsuffixes && !found; ++k) {
                std::string candidate = std::string(name) + split->suffixes[k]->name;
                if (candidate.size() >= kNameBytes) continue;
                copy_name(copy, candidate.c_str());
                long index = -1;
                if (locatefile_extended(copy, &folder, &type, nullptr, 0) == 0 &&
                    filetypelist_file_matches(list, copy, type, &index) && index >= 0) {
                    entry = list->types[index];
                    found = true;
                }
            }
        }
    }
    types_and_suffixes_free(split);
    if (!found) return fail();
    copy_name(name, copy);
    if (outpath) *outpath = folder;
    if (matched) *matched = entry;
    return 0;
}

// --- Folders by name ------------------------------------------------------------

short path_nameinpath_iterate_searchpath(const char *name, t_path key, t_path *outpath) {
    if (!name || !name[0]) return -1;
    std::lock_guard<std::recursive_mutex> hold(qor::files::path_lists_lock());
    for (pathlink *l = list_of(path_list::search); l; l = l->next) {
        if (key && l->path != key && l->parent != key) continue;
        char last[QOR_FILENAME_CHARS];
        if (path_getname(l->path, last, nullptr) == 0 && std::strcmp(last, name) == 0) {
            if (outpath) *outpath = l->path;
            return 0;
        }
    }
    return -1;
}

short path_nameinpath_iterate_project(const char *name, t_path key, t_path *outpath) {
    object *project = qorcore_event_getproject(nullptr);
    if (!project || !name) return -1;
    auto *paths = static_cast<t_linklist *>(object_method(project, gensym("getpathlist")));
    if (!paths) return -1;
    short result = -1;
    for (long k = 0, n = linklist_getsize(paths); k < n && result != 0; ++k) {
        auto id = static_cast<t_path>(reinterpret_cast<t_atom_long>(linklist_getindex(paths, k)));
        if (key && id != key) continue;
        char last[QOR_FILENAME_CHARS];
        if (path_getname(id, last, nullptr) == 0 && std::strcmp(last, name) == 0) {
            if (outpath) *outpath = id;
            result = 0;
        }
    }
    object_free(paths);
    return result;
}

short path_nameinpath(const char *name, t_path key, t_path *outpath) {
    if (!name || !name[0]) return -1;
    if (path_nameinpath_iterate_searchpath(name, key, outpath) == 0) return 0;
    return path_nameinpath_iterate_project(name, key, outpath);
}

short nameinpath(const char *name, t_path *outpath) { return path_nameinpath(name, 0, outpath); }

short path_sysnameinpath(const char *name, t_path *outpath) {
    if (!qor::files::path_name_is_single(name)) return -1;
    t_path support = 0;
    char file[QOR_FILENAME_CHARS];
    if (path_frompathname("Yorv:/", &support, file) == 0 && path_getpath(support, name, outpath) == 0) return 0;
    if (t_path app = qor::files::path_apppath_id(); app && path_getpath(app, name, outpath) == 0) return 0;
    return nameinpath(name, outpath);
}

// --- Absolute path names ----------------------------------------------------------

long path_absolutepath_impl(char *out, const char *name, t_filetypelist *list) {
    if (!out || !name) return -1;
    out[0] = 0;
    char buffer[kNameBytes];
    copy_name(buffer, name);
    t_path folder = 0;
    t_filetype matched{};
    if (path_locatefile_filetypelist(buffer, &folder, &matched, list) == 0) {
        if (path_topathname(folder, buffer, out) == 0) return 0;
        out[0] = 0;
        return -1;
    }
    if (nameinpath(name, &folder) == 0) return path_topathname(folder, nullptr, out) == 0 ? 0 : -1;
    char file[QOR_FILENAME_CHARS];
    if (path_frompathname(name, &folder, file) != 0) return 1;
    char absolute[kNameBytes];
    if (path_topathname(folder, file[0] ? file : nullptr, absolute) != 0) return -1;
    if (path_frompathname(absolute, &folder, file) != 0) return -1;
    t_fileinfo info{};
    if (file[0] && (path_fileinfo(file, folder, &info) != 0 ||
                    (list && list->count > 0 && !filetypelist_file_matches(list, file, info.type, nullptr))))
        return -1;
    copy_name(out, absolute);
    return 0;
}

long path_absolutepath_filetypelist(char *out, const char *name, t_filetypelist *list) {
    return path_absolutepath_impl(out, name, list);
}

long path_absolutepath(symbol **out, symbol *name, const t_fourcc *typelist, short numtypes) {
    if (!out) return -1;
    *out = nullptr;
    if (!name) return -1;
    t_filetypelist *list = filetypelist_from_types(typelist, numtypes > 0 ? numtypes : 0);
    if (!list) return -1;
    char text[kNameBytes];
    long result = path_absolutepath_impl(text, name->name, list);
    sysmem_freeptr(list);
    if (result == 0) *out = gensym(text);
    return result;
}

}  // extern "C"
