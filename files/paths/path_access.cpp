// The exported accessors that take a path id: folder names and parents,
// subfolders, existence, volume roots, dates, platform references, folder
// and the conversions between path names and path ids.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <vector>

#include "files/kinds/filetypes_internal.h"
#include "files/paths/path_names.h"
#include "files/paths/path_table.h"
#include "files/paths/volumes.h"
#include "qor/qor_charset.h"
#include "qor/qor_core.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_memory.h"
#include "qor/qor_symbols.h"

using qor::files::fourcc;
using qor::files::path_resolve;
using qor::platform::folder_ref;

namespace {

// Copies a name into a file name buffer; false when it does not fit.
bool copy_name(char *dst, const std::string &src) { return qor::files::copy_fitting(dst, src, QOR_FILENAME_CHARS); }

// The last component of a native path.
std::string last_component_of(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The id of the folder a reference names, registered when needed.
t_path id_of(const folder_ref &ref) {
    // Only the reference is set here; pathobject_validate has to accept the record before an id is
    // made from it. A reference that fails gives 0, which the callers treat as no folder.
    pathobject rec{};
    rec.ref = ref;
    return pathobject_validate(&rec) ? pathobject_genpath_dir(&rec) : 0;
}

// Ignores case and wants something before the suffix: "Thing.QBO" matches ".qbo", but a file named
// just ".qbo" does not.
bool has_suffix(const std::string &name, const char *suffix) {
    std::size_t n = std::strlen(suffix);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// Whether a path name fits a path buffer; one that does not is posted.
bool fits_path(const char *name, const char *caller) {
    // The comparison is strict because the buffers also hold the terminating null, so the longest
    // accepted name is the QOR_PATH_CHARS - 1 characters quoted in the message.
    if (std::strlen(name) < QOR_PATH_CHARS) return true;
    object_error(nullptr, "%s: path name longer than %d characters", caller, QOR_PATH_CHARS - 1);
    return false;
}

// The record of the folder at a native path and the name of an item in it.
long item_in_folder(const char *folder, const std::string &item, pathobject *rec, char *filename) {
    // On failure the file name is emptied, but rec may already hold the folder, so callers must go
    // by the result and not by the record.
    if (pathobject_fromstring(rec, folder) != 0 || !copy_name(filename, item)) {
        filename[0] = 0;
        return -1;
    }
    return 0;
}

bool is_symbolic_link(const char *native) {
    // lstat looks at the link itself; stat would follow it and never report a link.
    struct stat st {};
    return ::lstat(native, &st) == 0 && S_ISLNK(st.st_mode);
}

// The absolute native path of the named item of a folder (the folder's own
// for a null or empty name) into out; with check set the item must exist.
short absolute_native(t_path path, const char *name, char *out, bool check, const char *caller) {
    // Once out is known to exist it is emptied, and it is filled only after every check has
    // passed, so a failure leaves an empty string.
    if (!out) return -1;
    out[0] = 0;
    std::string native;
    pathobject rec;
    if (name && name[0]) {
        if (!qor::files::item_native_path(path, name, caller, native)) return -1;
    } else if (path_resolve(path, rec)) {
        native = rec.path;
    } else {
        return -1;
    }
    // This has to come before the copy below, which takes its length from the text and has no
    // limit of its own.
    if (!fits_path(native.c_str(), caller)) return -1;
    struct stat st {};
    // lstat lets a link whose target is gone count as existing.
    if (check && ::lstat(native.c_str(), &st) != 0) return -1;
    std::memcpy(out, native.c_str(), native.size() + 1);
    return 0;
}

}  // namespace

// Gives the type of folders that are handled as if they were single files, judged by suffix alone;
// 0 means no such suffix, and a null name counts as empty. pathobject_parse relies on it to tell a
// package from a plain folder.
t_fourcc qor::files::path_package_type(const char *name) {
    std::string text = name ? name : "";
    if (has_suffix(text, ".qbo")) return fourcc("iLaX");
    if (has_suffix(text, ".component")) return fourcc("AUpi");
    return 0;
}

// --- Records -------------------------------------------------------------------

long pathobject_parse(const char *name, pathobject *rec, char *filename, long flags) {
    // Returns -2 for missing arguments or an overlong name and -1 when the name leads nowhere. A
    // plain folder gives its own record and an empty filename; anything else gives the record of
    // the parent folder and the item's name.
    if (filename) filename[0] = 0;
    if (!name || !rec || !filename || !fits_path(name, "pathobject_parse")) return -2;
    char native[QOR_PATH_CHARS];
    if (!qor::files::path_to_native(name, native)) return -1;
    if ((flags & 1) && is_symbolic_link(native)) {
        // The link itself: the folder that holds it and its name.
        const char *slash = std::strrchr(native, '/');
        // For a link directly under the root the slash is the first character and must be kept:
        // "/link" splits into "/" and "link", while "/a/link" splits into "/a" and "link".
        std::string folder(native, slash == native ? 1 : static_cast<std::size_t>(slash - native));
        return item_in_folder(folder.c_str(), slash + 1, rec, filename);
    }
    folder_ref item{};
    bool folder = false;
    if (!qor::platform::folder_ref_make(native, item, &folder)) return -1;
    std::string last = last_component_of(item.path);
    // A folder with a package suffix does not return here; it goes on to be reported as an item of
    // its parent, the way a file is.
    if (folder && !qor::files::path_package_type(last.c_str())) return pathobject_fromstring(rec, item.path);
    folder_ref parent{};
    if (!qor::platform::folder_ref_parent(item, parent)) return -1;
    return item_in_folder(parent.path, last, rec, filename);
}

long pathobject_getname(pathobject *rec, char *name) {
    if (!rec || !name) return -1;
    name[0] = 0;
    // A record without a path or a hash is not complete yet and is validated first, which may
    // change the caller's record.
    if ((!rec->path[0] || !rec->hash) && !pathobject_validate(rec)) return -1;
    // The root folder is named after the startup volume.
    bool top = std::strcmp(rec->path, "/") == 0;
    // The text after the last slash of "/" is empty, so the root needs the startup volume's name
    // instead.
    return copy_name(name, top ? qor::files::path_getboot() : last_component_of(rec->path)) ? 0 : -1;
}

t_path pathobject_genpath_pack(pathobject *rec) { return pathobject_genpath_dir(rec); }

// Looks up one existing subfolder and returns its id. *outpath is 0 after any failure, and the
// name must pass as a single name before the folder is searched for it.
short path_getpath_pack(t_path path, const char *name, t_path *outpath) {
    if (outpath) *outpath = 0;
    pathobject folder, sub{};
    if (!outpath || !path_resolve(path, folder) || !qor::files::path_name_is_single(name, "path_getpath") ||
        pathobject_subfolder(&folder, name, &sub) != 0)
        return -1;
    *outpath = pathobject_genpath_pack(&sub);
    return *outpath ? 0 : -1;
}

extern "C" {

// Gives the folder's name and, when outpath is passed, the id of its parent. If the parent cannot
// be found the result is -1 although name is already filled; *outpath is written only on success.
short path_getname(t_path path, char *name, t_path *outpath) {
    pathobject rec;
    if (!name || !path_resolve(path, rec) || pathobject_getname(&rec, name) != 0) return -1;
    if (!outpath) return 0;
    // A volume root is reported as its own parent, so a caller that climbs upward can stop when
    // the id no longer changes.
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
    // Positive ids are looked up as collectives, whose entries are not files on disk, so the
    // question goes to the collective and not to lstat.
    if (path > 0) {
        object *collective = interface_xpcoll_fromvolid(path);
        return collective && interface_xpcoll_getnamedentry(collective, gensym(name)) ? 1 : 0;
    }
    pathobject rec;
    if (!path_resolve(path, rec)) return 0;
    struct stat st {};
    // A symbolic link counts as existing even when its target does not.
    return ::lstat(qor::files::path_item_native(rec, name).c_str(), &st) == 0 ? 1 : 0;
}

// Returns -1 for a volume root and 0 for a folder below one. An id that cannot be resolved also
// gives -1, so the result does not separate those two cases.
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
    if (!name || !name[0]) {
        *ref = rec.ref;
        return 0;
    }
    folder_ref item{};
    // The reference is built in a local first, so the caller's *ref keeps its old value when this
    // fails.
    if (!qor::platform::folder_ref_make(qor::files::path_item_native(rec, name).c_str(), item, nullptr)) return -1;
    *ref = item;
    return 0;
}

t_path path_fromfsref(const t_fsref *ref) { return ref ? id_of(*ref) : 0; }

void path_setpermanent(void) {}

short path_topotentialname(t_path path, const char *name, char *pathname, short check) {
    pathobject rec;
    if (!pathname) return -1;
    pathname[0] = 0;
    if (!path_resolve(path, rec)) return -1;
    return static_cast<short>(pathobject_topotentialname(&rec, name, pathname, check));
}

// The strict form of path_topotentialname: the same conversion with the check switched on.
short path_topathname(t_path path, const char *name, char *pathname) {
    return path_topotentialname(path, name, pathname, 1);
}

short path_frompathname(const char *name, t_path *path, char *filename) {
    if (path) *path = 0;
    pathobject rec{};
    if (!path || pathobject_parse(name, &rec, filename, 0) != 0) return -1;
    *path = pathobject_genpath_pack(&rec);
    if (*path) return 0;
    // Clears the name so that both outputs are empty together. filename cannot be null here,
    // because pathobject_parse refuses a null one.
    filename[0] = 0;
    return -1;
}

// Tries the name as an existing item first, then as a new item in an existing folder. Both outputs
// are cleared at the start and the name is stored last, so a failure leaves 0 and an empty string.
short path_frompotentialpathname(const char *name, t_path *path, char *filename) {
    if (path) *path = 0;
    if (filename) filename[0] = 0;
    if (!name || !path || !filename || !fits_path(name, "path_frompotentialpathname")) return -1;
    if (path_frompathname(name, path, filename) == 0) return 0;
    // A new item: its folder must exist, and its name is one whole name.
    char folder[QOR_PATH_CHARS], last[QOR_FILENAME_CHARS];
    path_splitnames(name, folder, last);
    if (!last[0]) return -1;
    std::size_t length = std::strlen(name);
    // Adds up the pieces to notice a name that was cut to fit its buffer. "/a/b.txt" split into
    // "/a" and "b.txt" gives 2 + 1 + 5 = 8, its full length; a shortened last part gives less and
    // is refused, so no item is made under a cut name.
    std::size_t whole = std::strlen(folder) + 1 + std::strlen(last) + (qor::files::is_path_separator(name[length - 1]) ? 1 : 0);
    if (whole != length) {
        object_error(nullptr, "path_frompotentialpathname: file name longer than %d characters in %s",
                     QOR_FILENAME_CHARS - 1, name);
        return -1;
    }
    pathobject rec{};
    if (!qor::files::path_name_is_single(last, "path_frompotentialpathname") || pathobject_fromstring(&rec, folder) != 0)
        return -1;
    *path = pathobject_genpath_pack(&rec);
    if (!*path) return -1;
    std::memcpy(filename, last, std::strlen(last) + 1);
    return 0;
}

short path_getpath(t_path path, const char *name, t_path *outpath) { return path_getpath_pack(path, name, outpath); }

short path_toabsolutesystempath(t_path path, const char *name, char *out) {
    return absolute_native(path, name, out, false, "path_toabsolutesystempath");
}

short path_toabsoluteplatformpath(t_path path, const char *name, char *out, short potential) {
    // A potential path is one that need not exist yet, so a non-zero potential turns the existence
    // check off.
    return absolute_native(path, name, out, !potential, "path_toabsoluteplatformpath");
}

// On success the UTF-16 text is handed to the caller, and length, which may be null, receives its
// size in 16-bit units and not in bytes. A missing unicode pointer gives -2, other failures -1.
short path_topotentialunicodename(t_path path, const char *name, unsigned short **unicode, long *length) {
    if (length) *length = 0;
    if (!unicode) return -2;
    *unicode = nullptr;
    char native[QOR_PATH_CHARS];
    if (absolute_native(path, name, native, false, "path_topotentialunicodename") != 0) return -1;
    // Native names are bytes: one that is not UTF-8 has no UTF-16 form.
    if (!charset_isvalidutf8(native, -1, nullptr)) {
        object_error(nullptr, "path_topotentialunicodename: %s is not UTF-8 text", native);
        return -1;
    }
    long units = 0;
    *unicode = UTF8ToUnicode(native, &units);
    if (!*unicode) return -1;
    if (length) *length = units;
    return 0;
}

short path_fromunicodepathname(const unsigned short *unicode, t_path *path, char *filename, short mustexist) {
    if (path) *path = 0;
    if (filename) filename[0] = 0;
    if (!unicode || !path || !filename) return -1;
    char *text = UnicodeToUTF8(const_cast<unsigned short *>(unicode), 0, nullptr);
    if (!text) return -1;
    // Both routes fill path and filename themselves; the converted text is a temporary that is
    // freed whichever way they end, and any failure becomes -1.
    short result = mustexist ? path_frompathname(text, path, filename) : path_frompotentialpathname(text, path, filename);
    sysmem_freeptr(text);
    return result ? -1 : 0;
}

// Takes a collective's id, which must be positive, and gives the path the collective reports as
// its own together with its volume name.
short path_collpathnamefrompath(t_path vol, t_path *folder, char *name) {
    if (folder) *folder = 0;
    if (name) name[0] = 0;
    if (!folder || !name || vol <= 0) return -1;
    object *collective = interface_xpcoll_fromvolid(vol);
    if (!collective) return -1;
    char volume[QOR_PATH_CHARS] = "";
    interface_xpcoll_voltoname(vol, volume);
    // Forces an end onto the buffer so that the strlen below stays inside it; the name is then
    // cut, not refused, when it is longer than a file name may be.
    volume[QOR_PATH_CHARS - 1] = 0;
    qor::files::copy_cut(name, volume, std::strlen(volume), QOR_FILENAME_CHARS - 1);
    *folder = interface_xpcoll_getpath(collective);
    return 0;
}

// Converts the given name against path 0 and posts the outcome; a null symbol is treated as an
// empty name.
void path_test(object *, symbol *name, long) {
    char pathname[QOR_PATH_CHARS];
    const short result = path_topathname(0, name ? name->name : "", pathname);
    post("result is %d", result);
    if (result == 0) post("filename is %s and vol is %d", pathname, 0);
}

}  // extern "C"
