// The exported accessors that take a path id: folder names and parents,
// existence, volume roots, dates, platform references and folder iteration.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <vector>

#include "files/path_table.h"
#include "files/volumes.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_symbols.h"

using qor::files::path_resolve;
using qor::platform::folder_ref;

namespace {

// Answers questions about a path id by resolving it to a pathobject and handing its folder
// reference to the platform layer. References found that way, such as a parent folder, are turned
// back into ids by id_of, where 0 means failure. Most calls return 0 on success and -1 on failure,
// but path_exists and path_foldernextfile return 1 for yes and 0 for no. A folder is walked with
// path_openfolder, repeated path_foldernextfile and a final path_closefolder.
constexpr t_fourcc fourcc(const char (&code)[5]) {
    return (t_fourcc(static_cast<unsigned char>(code[0])) << 24) |
           (t_fourcc(static_cast<unsigned char>(code[1])) << 16) |
           (t_fourcc(static_cast<unsigned char>(code[2])) << 8) | t_fourcc(static_cast<unsigned char>(code[3]));
}

// Copies a name into a file name buffer; false when it does not fit.
bool copy_name(char *dst, const std::string &src) {
    // A name of exactly QOR_FILENAME_CHARS bytes is refused too, since the terminator needs a
    // place.
    if (src.size() >= QOR_FILENAME_CHARS) return false;
    std::memcpy(dst, src.c_str(), src.size() + 1);
    return true;
}

// The last component of a native path.
std::string last_component_of(const char *path) {
    // "/a/b" gives "b". The root "/" gives an empty name, which is why path_getname handles it
    // apart.
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The id of the folder a reference names, registered when needed.
t_path id_of(const folder_ref &ref) {
    pathobject rec{};
    rec.ref = ref;
    return pathobject_validate(&rec) ? pathobject_genpath_dir(&rec) : 0;
}

// One item of a folder listing.
struct folder_item {
    std::string name;
    bool folder = false;
};

// A folder iterator: every item read at opening, in name order.
struct folder_iterator {
    // Kept for the whole opening, since the full path of each item is built from it.
    pathobject folder;
    std::vector<folder_item> items;
    // Index of the item to hand out next; it moves forward and is never reset.
    std::size_t next = 0;
};

bool has_suffix(const std::string &name, const char *suffix) {
    std::size_t n = std::strlen(suffix);
    // The name must be longer than the suffix, so a folder called just ".qbo" is a plain folder.
    // Case is ignored.
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// The type of a bundle folder, or 0 for a plain folder.
t_fourcc package_type(const std::string &name) {
    if (has_suffix(name, ".qbo")) return fourcc("iLaX");
    if (has_suffix(name, ".component")) return fourcc("AUpi");
    return 0;
}

}  // namespace

extern "C" {

// Gives the folder's own name and, when outpath is set, the id of its parent. The name is written
// before the parent is looked up, so it may be filled in even when the result is -1.
short path_getname(t_path path, char *name, t_path *outpath) {
    pathobject rec;
    if (!name || !path_resolve(path, rec)) return -1;
    // The root folder is named after the startup volume.
    bool top = std::strcmp(rec.path, "/") == 0;
    if (!copy_name(name, top ? qor::files::path_getboot() : last_component_of(rec.path))) return -1;
    if (!outpath) return 0;
    // A volume root is reported as its own parent, so a caller climbing upwards must stop when the
    // id no longer changes.
    if (qor::platform::folder_ref_isvolumeroot(rec.ref)) {
        *outpath = rec.id;
        return 0;
    }
    folder_ref parent{};
    t_path parent_id = qor::platform::folder_ref_parent(rec.ref, parent) ? id_of(parent) : 0;
    if (!parent_id) return -1;
    *outpath = parent_id;
    return 0;
}

short path_exists(t_path path, const char *name) {
    if (!name || !name[0]) return 0;
    // Positive ids stand for collectives, whose entries are looked up by symbol; other ids are
    // folders on disk.
    if (path > 0) {
        object *collective = interface_xpcoll_fromvolid(path);
        return collective && interface_xpcoll_getnamedentry(collective, gensym(name)) ? 1 : 0;
    }
    pathobject rec;
    if (!path_resolve(path, rec)) return 0;
    struct stat st {};
    // The link itself is examined, not its target, so a broken symbolic link still exists here.
    return ::lstat(qor::files::path_item_native(rec, name).c_str(), &st) == 0 ? 1 : 0;
}

// Returns 0 for a volume root and -1 for any other folder, so the result must not be read as a
// truth value.
short path_isroot(t_path path) {
    pathobject rec;
    if (!path_resolve(path, rec)) return -1;
    return qor::platform::folder_ref_isvolumeroot(rec.ref) ? -1 : 0;
}

short path_getmoddate(t_path path, t_ptr_uint *date) {
    pathobject rec;
    std::uint64_t seconds = 0;
    if (!date || !path_resolve(path, rec) || !qor::platform::folder_ref_moddate(rec.ref, &seconds)) return -1;
    *date = static_cast<t_ptr_uint>(seconds);
    return 0;
}

short path_tofsref(t_path path, const char *name, t_fsref *ref) {
    pathobject rec;
    if (!ref || !path_resolve(path, rec)) return -1;
    // Without a name the reference is that of the folder itself.
    if (!name || !name[0]) {
        *ref = rec.ref;
        return 0;
    }
    // Built in a local first, so the caller's reference stays untouched on failure.
    folder_ref item{};
    if (!qor::platform::folder_ref_make(qor::files::path_item_native(rec, name).c_str(), item, nullptr)) return -1;
    *ref = item;
    return 0;
}

t_path path_fromfsref(const t_fsref *ref) { return ref ? id_of(*ref) : 0; }

// Reads the whole folder at once, so files added or removed later do not disturb the iteration. A
// folder that resolves but cannot be opened gives an iterator without items, not null. The caller
// must release the result with path_closefolder.
void *path_openfolder(t_path path) {
    if (path > 0) return nullptr;
    auto *it = new (std::nothrow) folder_iterator;
    if (!it) return nullptr;
    if (!path_resolve(path, it->folder)) {
        delete it;
        return nullptr;
    }
    if (DIR *dir = ::opendir(it->folder.path)) {
        while (dirent *entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == ".." || name == ".DS_Store") continue;
            struct stat st {};
            // Symbolic links (aliases) are followed; a broken one is a file.
            std::string item = qor::files::path_item_native(it->folder, name.c_str());
            bool folder = ::stat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            // The name is moved away here, so the full path has to be built from it before this
            // line.
            it->items.push_back({std::move(name), folder});
        }
        ::closedir(dir);
    }
    // readdir promises no order. Names that differ just in case compare as equal and may come out
    // either way round.
    std::sort(it->items.begin(), it->items.end(), [](const folder_item &a, const folder_item &b) {
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    return it;
}

// Returns 1 with the next item, or 0 at the end. Plain files get type 0, whatever their suffix;
// folders get "fold" or their package type.
short path_foldernextfile(void *folder, t_fourcc *filetype, char *name, short flags) {
    auto *it = static_cast<folder_iterator *>(folder);
    if (!it || !name) return 0;
    while (it->next < it->items.size()) {
        const folder_item &item = it->items[it->next++];
        // An item whose name does not fit the buffer is passed over, and the search goes on with
        // the next one.
        if (!copy_name(name, item.name)) continue;
        t_fourcc type = 0;
        if (item.folder) {
            t_fourcc package = package_type(item.name);
            // Bit 1 of flags makes packages look like ordinary folders: "x.qbo" gives "iLaX"
            // without it and "fold" with it.
            type = package && !(flags & 1) ? package : fourcc("fold");
        }
        if (filetype) *filetype = type;
        return 1;
    }
    return 0;
}

void path_closefolder(void *folder) { delete static_cast<folder_iterator *>(folder); }

void path_setpermanent(void) {}

short path_topotentialname(t_path path, const char *name, char *pathname, short check) {
    pathobject rec;
    if (!pathname) return -1;
    // Cleared first, so a path that cannot be resolved leaves an empty string.
    pathname[0] = 0;
    if (!path_resolve(path, rec)) return -1;
    return static_cast<short>(pathobject_topotentialname(&rec, name, pathname, check));
}

short path_topathname(t_path path, const char *name, char *pathname) {
    return path_topotentialname(path, name, pathname, 1);
}

// Splits a path name into a folder id and a file name. For a folder, path is its own id and
// filename stays empty; for a file "/a/b.txt" reached through no links, path is the id of "/a" and
// filename is "b.txt".
short path_frompathname(const char *name, t_path *path, char *filename) {
    if (!name || !path || !filename) return -1;
    *path = 0;
    filename[0] = 0;
    char native[QOR_PATH_CHARS];
    folder_ref item{};
    bool folder = false;
    if (!qor::files::path_to_native(name, native) || !qor::platform::folder_ref_make(native, item, &folder))
        return -1;
    if (folder) {
        *path = id_of(item);
        return *path ? 0 : -1;
    }
    // A file: its folder and its own name (after symbolic links are followed).
    folder_ref parent{};
    t_path id = qor::platform::folder_ref_parent(item, parent) ? id_of(parent) : 0;
    // The id is stored after the name is known to fit, so a failure here leaves path at 0 and
    // filename empty.
    if (!id || !copy_name(filename, last_component_of(item.path))) return -1;
    *path = id;
    return 0;
}

}  // extern "C"
