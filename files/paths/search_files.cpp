// Tests on folders (inside another, well known, in a project, on the search
// path, essentially empty), the dependency cache folder, and the single files
// that a user adds to the search path: indexed by the search path's fast
// cache, registered with the object database and remembered in the user
// database's list of search-path files.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/paths/named_places.h"
#include "files/paths/path_lists.h"
#include "files/paths/path_names.h"
#include "files/paths/path_table.h"
#include "files/paths/standard_folders.h"
#include "qor/qor.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_locate.h"
#include "qor/qor_path.h"
#include "qor/qor_pathcache.h"

namespace {

constexpr t_fourcc kFolderType = 0x666f6c64;   // 'fold'
constexpr t_fourcc kProjectType = 0x6d50726a;  // 'mPrj'
constexpr const char *kFilePathsFile = "qorfilepaths.json";

// A path name in the program's own absolute form ("Startup:/a/b"), as the
// lists of the object database keep them.
bool own_absolute(const char *pathname, char *out) {
    return pathname && path_nameconform(pathname, out, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_ABSOLUTE) == 0 && *out;
}

// The folder (registered) and the file name of an existing item's path name.
bool parse_file(const char *pathname, t_path &folder, char *name) {
    pathobject rec{};
    folder = 0;
    if (!pathname || pathobject_parse(pathname, &rec, name, 0) != 0) return false;
    folder = pathobject_genpath_dir(&rec);
    return folder != 0;
}

// The cache's keys are lower-cased from A to Z only.
void lower_ascii(char *text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + ('a' - 'A'));
}

// The path name an atom stands for: a symbol, or a string object.
const char *atom_pathname(const atom &a) {
    if (a.type == ATOM_SYM) return a.value.w_sym ? a.value.w_sym->name : nullptr;
    if (a.type == ATOM_OBJ && a.value.w_obj && object_classname(a.value.w_obj) == gensym("string"))
        return string_getptr(reinterpret_cast<t_string *>(a.value.w_obj));
    return nullptr;
}

// True when the cache already gives this very file for its name.
bool cached_here(t_pathcache_fast *cache, const char *name, t_path folder) {
    char found[QOR_PATH_CHARS];
    if (!qor::files::copy_fitting(found, name, sizeof found)) return false;
    t_path where = 0;
    t_fourcc type = 0;
    return pathcache_fast_locatefile(cache, found, &where, &type, nullptr, 0) == 0 && where == folder &&
           std::strcmp(found, name) == 0;
}

short essentially_empty(t_path path, std::vector<t_path> &descent) {
    void *it = path_openfolder(path);
    if (!it) return 1;
    descent.push_back(path);
    short empty = 1;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (empty && path_foldernextfile(it, &type, name, 0)) {
        if (type != kFolderType) {
            if (name[0] != '.') empty = 0;
            continue;
        }
        t_path sub = 0;
        // A link back to a folder being examined adds nothing to it.
        if (path_getpath(path, name, &sub) != 0 || std::find(descent.begin(), descent.end(), sub) != descent.end())
            continue;
        empty = essentially_empty(sub, descent);
    }
    path_closefolder(it);
    descent.pop_back();
    return empty;
}

// Moves the names of "qorfilepaths.json" into the user database's list, once:
// the file is then marked imported. A file that cannot be read, or whose list
// cannot be imported, is left as it is for the next start.
void import_filepaths(t_path settings) {
    t_dictionary *d = nullptr;
    if (dictionary_read(kFilePathsFile, settings, &d) != 0 || !d) {
        object_error(nullptr, "%s: cannot be read, its search-path files are not imported", kFilePathsFile);
        return;
    }
    t_atom_long imported = 0;
    if (dictionary_getlong(d, gensym("imported"), &imported) == 0 && imported != 0) {
        object_free(d);
        return;
    }
    long ac = 0;
    atom *av = nullptr;
    std::vector<atom> names;
    if (dictionary_hasentry(d, gensym("filepaths"))) {
        dictionary_getatoms(d, gensym("filepaths"), &ac, &av);
        for (long i = 0; i < ac; ++i) {
            if (av[i].type == ATOM_SYM && av[i].value.w_sym && *av[i].value.w_sym->name)
                names.push_back(av[i]);
            else
                object_error(nullptr, "%s: item %ld of \"filepaths\" is not a path name", kFilePathsFile, i);
        }
    }
    t_atomarray *list = atomarray_new(static_cast<long>(names.size()), names.data());
    long err = list ? interface_qordb_user_singleton_import(list) : -1;
    if (list) object_free(list);
    if (err == 0) {
        dictionary_appendlong(d, gensym("imported"), 1);
        dictionary_write(d, kFilePathsFile, settings);
    }
    object_free(d);
}

}  // namespace

extern "C" {

short path_inpath(t_path path, t_path ancestor) {
    if (!path || !ancestor) return 0;
    for (t_path at = path;;) {
        if (at == ancestor) return 1;
        char name[QOR_FILENAME_CHARS];
        t_path parent = 0;
        if (path_getname(at, name, &parent) != 0 || !name[0] || !parent || parent == at) return 0;
        at = parent;
    }
}

short path_isknownlocation(t_path path) {
    if (!path) return 0;
    using folder_fn = t_path (*)();
    // In this order; later ones are not asked once one matches.
    static constexpr folder_fn known[] = {
        path_getapppath,   path_getsupportpath,        path_desktopfolder,       path_tempfolder,
        path_userfolder,   path_userdocfolder,         path_appsupport_yorvfolder, path_appsupport_qorfolder,
        path_systemqorfolder,
    };
    for (folder_fn fn : known) {
        t_path folder = fn();
        if (folder && folder == path) return 1;
    }
    return 0;
}

short path_inprojectfolder_test(t_path path) {
    if (!path || path_isknownlocation(path)) return 0;
    void *it = path_openfolder(path);
    if (!it) return 0;
    short found = 0;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    while (!found && path_foldernextfile(it, &type, name, 0)) found = type == kProjectType;
    path_closefolder(it);
    return found;
}

short path_inprojectfolder(t_path path) {
    if (!path || path_isknownlocation(path)) return 0;
    for (bool devices : {false, true})
        if (path_inpath(path, interface_project_getdefaultpotentialvol(devices))) return 1;
    if (path_inprojectfolder_test(path)) return 1;
    char name[QOR_FILENAME_CHARS];
    t_path parent = 0;
    if (path_getname(path, name, &parent) != 0 || !parent || parent == path) return 0;
    return path_inprojectfolder_test(parent);
}

short path_insearchpath(t_path path) {
    t_pathcache_fast *cache = path_getcache();
    return cache && pathcache_fast_containsfolder(cache, path) ? 1 : 0;
}

short path_folder_is_essentially_empty(t_path path) {
    std::vector<t_path> descent;
    return essentially_empty(path, descent);
}

t_path path_getdependencycachefolder(void) {
    t_path settings = 0, folder = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings) return 0;
    return preferences_subpath("Dependency Cache", settings, 1, &folder) == 0 ? folder : 0;
}

t_path updatepath_pathhaschanged(const char *name, t_path path) {
    if (!name) return 0;
    char asked[QOR_FILENAME_CHARS];
    qor::files::copy_cut(asked, name, std::strlen(name), QOR_FILENAME_CHARS - 1);
    char found[QOR_PATH_CHARS];
    std::strcpy(found, asked);
    t_path where = 0;
    t_fourcc type = 0;
    if (locatefile_extended_flags(found, &where, &type, nullptr, 0, LOCATE_SKIP_COLLECTIVES) != 0) return 0;
    return where == path && std::strcmp(found, asked) == 0 ? 0 : where;
}

void path_printnamed(const char *name) {
    qor::files::named_place place;
    char native[QOR_PATH_CHARS], pathname[QOR_PATH_CHARS];
    if (qor::files::named_place_of_volume(name, place) && qor::files::named_place_folder(place, nullptr, native) == 0 &&
        path_nameconform(native, pathname, QOR_PATHSTYLE_DEFAULT, QOR_PATHTYPE_ABSOLUTE) == 0)
        post(" %s", pathname);
    else
        post(" <no named path>");
}

short path_canaddpath(t_path path) {
    if (!path || path_insearchpath(path)) return 0;
    for (t_path versioned : {path_userqorfolder(), path_systemqorfolder()})
        if (path_inpath(path, versioned)) return 0;
    return path_inprojectfolder(path) ? 0 : 1;
}

long path_doaddfile(const char *pathname, long remember) {
    if (!pathname) return -1;
    t_path folder = 0;
    char name[QOR_FILENAME_CHARS];
    if (!parse_file(pathname, folder, name)) {
        path_doremovefile(pathname, 1);
        return -1;
    }
    t_pathcache_fast *cache = path_getcache();
    if (!cache || !path_canaddpath(folder)) return -1;
    // Added twice, a file would be reported as its own duplicate.
    if (!cached_here(cache, name, folder)) {
        t_fileinfo info{};
        t_fourcc type = path_fileinfo(name, folder, &info) == 0 ? info.type : 0;
        if (long err = pathcache_fast_addfile(cache, name, folder, type)) return err;
    }
    char absolute[QOR_PATH_CHARS];
    if (!own_absolute(pathname, absolute)) return 0;
    long id = 0;
    interface_qordb_addfile(absolute, &id);
    if (remember) interface_qordb_user_singleton_add(absolute);
    return 0;
}

long path_addfile(const char *pathname) { return path_doaddfile(pathname, 1); }

long path_doremovefile(const char *pathname, long forget) {
    if (!pathname) return -1;
    char absolute[QOR_PATH_CHARS];
    const char *key = own_absolute(pathname, absolute) ? absolute : pathname;
    bool listed = interface_qordb_user_singleton_exists(key) != 0;
    // The cache knows the file by its lower-cased name. The name is lowered
    // after parsing: on a file system that tells case apart, a lowered path
    // name names no file.
    t_path folder = 0;
    char name[QOR_FILENAME_CHARS];
    bool parsed = parse_file(pathname, folder, name);
    if (parsed) lower_ascii(name);
    t_pathcache_fast *cache = path_getcache();
    if ((!parsed || path_insearchpath(folder)) && !listed) return -1;
    bool uncached = parsed && cache && pathcache_fast_removefileinfolder(cache, name, folder) == 0;
    bool unregistered = interface_qordb_removefile(key) == 0;
    if (forget) interface_qordb_user_singleton_remove(key);
    return uncached || unregistered ? 0 : -1;
}

long path_removefile(const char *pathname) { return path_doremovefile(pathname, 1); }

long path_file_inpreferences(const char *pathname) {
    if (!pathname) return 0;
    char absolute[QOR_PATH_CHARS];
    return interface_qordb_user_singleton_exists(own_absolute(pathname, absolute) ? absolute : pathname) ? 1 : 0;
}

long path_addfiles(long argc, const atom *argv) {
    long added = 0;
    interface_qordb_transaction_start();
    for (long i = 0; argv && i < argc; ++i)
        if (argv[i].type == ATOM_SYM && argv[i].value.w_sym && path_addfile(argv[i].value.w_sym->name) == 0) ++added;
    interface_qordb_transaction_end();
    return added;
}

long path_removefiles(long argc, const atom *argv) {
    interface_qordb_transaction_start();
    for (long i = 0; argv && i < argc; ++i)
        if (argv[i].type == ATOM_SYM && argv[i].value.w_sym) path_removefile(argv[i].value.w_sym->name);
    interface_qordb_transaction_end();
    return 0;
}

long path_addfolders(long argc, const atom *argv) {
    if (!path_getcache()) return 0;
    long added = 0;
    for (long i = 0; argv && i < argc; ++i) {
        if (argv[i].type != ATOM_SYM || !argv[i].value.w_sym) continue;
        symbol *pathname = argv[i].value.w_sym;
        t_path folder = 0;
        char name[QOR_FILENAME_CHARS];
        if (!parse_file(pathname->name, folder, name) || !path_canaddpath(folder)) continue;
        atom args[2];
        long count = 0;
        atom_setsym(&args[count++], pathname);
        const char *slash = std::strrchr(pathname->name, '/');
        if (slash && slash[1]) atom_setsym(&args[count++], gensym(slash + 1));
        // The receiver is looked up each time: what it does may rebind it.
        void *receiver = gensym("qor")->binding;
        if (receiver && object_method_typed(receiver, gensym("setsearchpath"), count, args, nullptr) == 0) ++added;
    }
    return added;
}

void path_readfiles_frompreferences(void) {
    t_path settings = 0;
    if (preferences_path(nullptr, 0, &settings) == 0 && settings && path_exists(settings, kFilePathsFile))
        import_filepaths(settings);
    interface_qordb_transaction_start();
    if (t_atomarray *all = interface_qordb_user_singleton_getall()) {
        // The list is the caller's copy; re-adding may drop names from the
        // database's own list meanwhile.
        long ac = 0;
        atom *av = nullptr;
        std::vector<std::string> names;
        if (atomarray_getatoms(all, &ac, &av) == 0)
            for (long i = 0; i < ac; ++i)
                if (const char *pathname = atom_pathname(av[i])) names.emplace_back(pathname);
        object_free(all);
        for (const std::string &pathname : names) path_doaddfile(pathname.c_str(), 0);
    }
    interface_qordb_transaction_end();
}

}  // extern "C"
