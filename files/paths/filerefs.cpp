// File references (kind, parent folder, name, type, dates and size of one
// file or folder), the file information calls, file dates and sizes, and
// folder iteration in name order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "files/kinds/filetypes_internal.h"
#include "files/paths/path_names.h"
#include "files/paths/path_table.h"
#include "platform/file_manager.h"
#include "qor/qor_core.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_path.h"
#include "qor/qor_symbols.h"

using qor::files::fourcc;

namespace {

// Builds a reference from the file system's status of one native path, then adds a type from
// extended attributes or, later and on request, from the name and contents. Queries by folder id
// and name mostly make such a reference first and read their answer from it. A listing reads its
// whole folder when it is opened, keeps compact items, sorts indexes by name and remakes a full
// reference at each step, so it has to be opened before stepping and closed to free it. Where the
// sign of a path id is tested, an id above zero goes to a collective or is refused.
constexpr const char *kTypeAttribute = "user.qor.type";
constexpr const char *kCreatorAttribute = "user.qor.creator";

// Shifts seconds counted from 1970 to seconds counted from 1904. A time before 1970 still comes
// out right, because the unsigned sum wraps back: -1 gives the offset less one.
std::uint64_t to_1904(std::int64_t seconds) {
    return static_cast<std::uint64_t>(seconds) + qor::platform::seconds_1904_to_1970;
}

// Fills the catalogue part of a reference from a status of the item.
void take_status(t_fileref &ref, const struct stat &st) {
    ref.modified = to_1904(st.st_mtime);
    ref.accessed = to_1904(st.st_atime);
    // The creation date of a file system that keeps none is its change date.
    std::int64_t born = st.st_ctime;
    struct statx sx {};
    // The path must already be in the reference, since this second call reads it from there. The
    // mask is tested as well as the result, because statx can succeed without supplying a birth
    // time.
    if (::statx(AT_FDCWD, ref.ref.path, 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        born = sx.stx_btime.tv_sec;
    ref.created = to_1904(born);
    ref.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    ref.ref.device = st.st_dev;
    ref.ref.inode = st.st_ino;
}

// What a listing has learnt of the folder it reads: its open descriptor, by
// which each item is asked by its name alone (no walk of the whole path per
// item), and a device whose file system answered that it keeps no extended
// attributes, so that its other items are not asked for a stored type.
struct listing_place {
    // Borrowed from the iterator's DIR, which owns and closes it; -1 makes ref_from_native ask by
    // the full path.
    int dir = -1;
    bool bare = false;
    // Has a meaning only while bare is true. One device is remembered at a time, so a later one
    // without attributes takes its place.
    std::uint64_t bare_device = 0;
};

// Makes a reference to the item at a native path (named name in the
// listing's folder, when place is given). With resolve, a symbolic link
// stands for its target (a broken one for itself).
bool ref_from_native(t_fileref &ref, const std::string &native, const char *name, bool resolve,
                     listing_place *place = nullptr) {
    // Everything is cleared first, so a caller that wants to keep a field, as fileref_resolvealias
    // does with the parent, must save it before the call.
    ref = {};
    // One call answers the kind, dates and size of an item that is no link,
    // the birth date among them where the file system keeps one: a listing
    // asks it of every item.
    struct statx sx {};
    const bool by_name = place && place->dir >= 0 && name;
    // AT_SYMLINK_NOFOLLOW makes a link show up as a link here, which the alias mark depends on.
    // The path is copied into the reference only once the item is known to exist, and take_status
    // needs it there.
    if (::statx(by_name ? place->dir : AT_FDCWD, by_name ? name : native.c_str(), AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 ||
        !qor::files::copy_fitting(ref.ref.path, native, QOR_PATH_CHARS))
        return false;
    // The device of the item itself (of a link, not of what it leads to),
    // whose file system answers for its extended attributes.
    const std::uint64_t own_device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // Later tests use this mode, which the link branch replaces with the target's: a resolved link
    // to a folder is therefore treated as a folder, with alias still set.
    unsigned mode = sx.stx_mode;
    if (S_ISLNK(mode)) {
        ref.alias = 1;
        struct stat st {};
        if (::lstat(native.c_str(), &st) != 0) return false;
        struct stat target {};
        // When the target can't be reached, st keeps the link's own status, so a broken link still
        // yields a reference instead of a failure.
        if (resolve && ::stat(native.c_str(), &target) == 0) st = target;
        take_status(ref, st);
        mode = st.st_mode;
    } else {
        ref.modified = to_1904(sx.stx_mtime.tv_sec);
        ref.accessed = to_1904(sx.stx_atime.tv_sec);
        // The change time stands in when the mask shows no birth time, the same fallback as
        // take_status uses.
        ref.created = to_1904((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec);
        ref.size = S_ISDIR(mode) ? 0 : static_cast<std::uint64_t>(sx.stx_size);
        ref.ref.device = own_device;
        ref.ref.inode = sx.stx_ino;
    }
    const char *slash = std::strrchr(native.c_str(), '/');
    // The caller's name wins over the last part of the path. A path of "/" without a name gives
    // the empty symbol, as nothing follows its slash.
    ref.name = gensym(name ? name : (slash ? slash + 1 : native.c_str()));
    if (S_ISDIR(mode)) {
        ref.flags |= FILEREF_FOLDER;
        ref.type = fourcc("fold");
    } else {
        // The package field has three states: 0 not yet decided, 1 a package, 2 not one. A plain
        // file is settled here, so fileref_ispackage answers without looking at its name.
        ref.package = 2;
        if (!place) {
            qor::files::stored_type_and_creator(native.c_str(), &ref.type, &ref.creator);
        } else if (!place->bare || place->bare_device != own_device) {
            bool unsupported = false;
            qor::files::stored_type_and_creator(native.c_str(), &ref.type, &ref.creator, &unsupported);
            if (unsupported) {
                place->bare = true;
                place->bare_device = own_device;
            }
        }
    }
    return true;
}

// The reference to the named item of a folder (the folder itself without a
// name), its parent id set.
bool ref_in_folder(t_fileref &ref, t_path path, const char *name) {
    pathobject folder;
    // Ids above zero do not name folders of the file system, so they fail before anything is
    // resolved.
    if (path > 0 || !qor::files::path_resolve(path, folder)) return false;
    // The folder itself is returned with its parent id left at 0; only a named item gets the
    // folder's id as its parent.
    if (!name || !name[0]) return ref_from_native(ref, folder.path, nullptr, true);
    if (!qor::files::path_name_is_single(name)) return false;
    if (!ref_from_native(ref, qor::files::path_item_native(folder, name), name, true)) return false;
    // A resolved folder record may carry no id yet, in which case one is obtained for it from its
    // path.
    ref.parent = folder.id ? folder.id : pathobject_genpath_dir(&folder);
    return true;
}

// --- Folder iteration --------------------------------------------------------

// An item of a listing without its path (a reference holds a whole path;
// the folder's path and the item's name make it again).
struct listed_item {
    // listed_of fills this struct by position, so a field added or moved here must be added or
    // moved there too.
    std::uint32_t flags;
    t_path parent;
    std::uint64_t device, inode;
    symbol *name;
    t_fourcc type, creator;
    short package, alias;
    std::uint64_t created, modified, accessed, size;
};

// State of one open listing, handed to callers as an untyped pointer. The directory stream lives
// only during opening; afterwards items and order no longer change and next alone moves.
struct folder_iterator {
    pathobject folder;
    long flags = 0;
    DIR *dir = nullptr;
    listing_place place;
    // Counts every name the platform returns, including the skipped ones such as "." and "..".
    long names_read = 0;
    long subfolders = 0;
    std::vector<listed_item> items;    // in the listing's order
    // Each entry is an index into items, so sorting moves four-byte numbers instead of whole
    // records.
    std::vector<std::uint32_t> order;  // items by name, sorted at opening
    std::size_t next = 0;
};

// Drops the path, the one large field, which fileref_of puts together again from the folder and
// the name.
listed_item listed_of(const t_fileref &ref) {
    return {ref.flags,   ref.parent,  ref.ref.device, ref.ref.inode, ref.name,     ref.type,    ref.creator,
            ref.package, ref.alias,   ref.created,    ref.modified,  ref.accessed, ref.size};
}

// The whole reference of a listed item of the folder.
void fileref_of(const folder_iterator &it, const listed_item &item, t_fileref &ref) {
    ref.flags = item.flags;
    ref.parent = item.parent;
    // The path fitted when the item was listed.
    const std::size_t length = std::strlen(it.folder.path), named = std::strlen(item.name->name);
    // A folder path that already ends in a slash, such as "/", gets no second one. "/tmp" and
    // "a.txt" need 4 + 1 + 5 = 10 characters, and the strict comparison below leaves room for the
    // ending zero.
    const std::size_t separator = length && it.folder.path[length - 1] == '/' ? 0 : 1;
    if (length + separator + named < sizeof ref.ref.path) {
        std::memcpy(ref.ref.path, it.folder.path, length);
        if (separator) ref.ref.path[length] = '/';
        // One character more than the name is copied, which brings its ending zero along.
        std::memcpy(ref.ref.path + length + separator, item.name->name, named + 1);
    } else {
        // An empty path marks the reference as having none, and fileref_resolvealias refuses such
        // a reference.
        ref.ref.path[0] = 0;
    }
    ref.ref.device = item.device;
    ref.ref.inode = item.inode;
    ref.name = item.name;
    ref.type = item.type;
    ref.creator = item.creator;
    ref.package = item.package;
    ref.alias = item.alias;
    ref.created = item.created;
    ref.modified = item.modified;
    ref.accessed = item.accessed;
    ref.size = item.size;
}

// One raw item of the platform's listing: 0 with it, -1 at the end.
long folderstate_getfileref_next(folder_iterator *it, t_fileref *ref, long flags) {
    if (!it || !it->dir) return -1;
    while (dirent *entry = ::readdir(it->dir)) {
        ++it->names_read;
        const char *name = entry->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..") || !std::strcmp(name, ".DS_Store")) continue;
        // Flag 4 keeps links as links instead of resolving them. An item that can't be read, for
        // example one removed since the folder was read, is skipped and does not end the listing.
        if (!ref_from_native(*ref, qor::files::path_item_native(it->folder, name), name, !(flags & 4), &it->place))
            continue;
        // Relies on the folder having its id already, which path_openfolder_flags ensures before
        // the first read.
        ref->parent = it->folder.id;
        return 0;
    }
    return -1;
}

long folderstate_getfileref_first(folder_iterator *it, t_fileref *ref, long flags) {
    if (!it) return -1;
    // If the folder can't be opened, dir stays null and the next call reports the end, so such a
    // folder lists as empty.
    if (!it->dir) it->dir = ::opendir(it->folder.path);
    if (it->dir) it->place.dir = ::dirfd(it->dir);
    return folderstate_getfileref_next(it, ref, flags);
}

// 1 with the next raw item, 0 at the end.
short path_foldernextfile_imp(folder_iterator *it, t_fileref *ref, long flags) {
    // The open stream tells whether this is the first step: without one, the folder is opened
    // before reading.
    long got = it->dir ? folderstate_getfileref_next(it, ref, flags) : folderstate_getfileref_first(it, ref, flags);
    if (got != 0) return 0;
    if (ref->flags & FILEREF_FOLDER) {
        t_fourcc package = qor::files::package_type_by_name(ref->name->name);
        // With flag 1 packages count as subfolders too; without it, only folders that are not
        // packages do.
        if ((flags & 1) || !package) ++it->subfolders;
        if (package) {
            // Recorded even under flag 1, where type and flags still say folder, so that
            // path_foldernextfile can later choose either view.
            ref->package = 1;
            if (!(flags & 1)) {
                ref->flags |= FILEREF_PACKAGE;
                ref->type = package;
            }
        } else {
            ref->package = 2;
        }
    }
    return 1;
}

// Type, creator and flags of the named item of a folder record.
long pathobject_getfileinfo(pathobject *folder, const char *name, t_fileinfo *info, const t_fourcc *types, long count,
                            long detect) {
    if (!folder || !name || !info) return -1;
    *info = {};
    // The information is cleared before this test, so a refused name leaves zeros and not old
    // values.
    if (!qor::files::path_name_is_single(name)) return -1;
    t_fileref ref;
    if (!ref_from_native(ref, qor::files::path_item_native(*folder, name), name, true)) return -1;
    ref.parent = folder->id ? folder->id : pathobject_genpath_dir(folder);
    bool is_folder = ref.flags & FILEREF_FOLDER;
    if (!is_folder) {
        info->type = ref.type;
        info->creator = ref.creator;
        // A stored type outside the caller's list is dropped, which sends the item on to detection
        // below. With a stored TEXT and a list holding only qorb, for example, the file is then
        // tested for qorb; the stored creator is kept.
        if (info->type && types && count > 0 && !typelist_included(info->type, types, static_cast<short>(count)))
            info->type = 0;
    }
    if (!info->type) {
        // A list limits detection to its types, and no match leaves the type 0. Without a list the
        // reference itself works out the type, which also covers folders and packages.
        if (types && count > 0) {
            t_fourcc found = 0;
            if (fileformat_filetype(name, ref.parent, &found, types, count, detect)) info->type = found;
        } else {
            ref.type = is_folder ? ref.type : 0;
            info->type = fileref_getfiletype(&ref, detect);
        }
    }
    // A link to a folder is reported as a folder only; the alias flag is kept for items that are
    // not folders.
    if (is_folder) info->flags |= PATH_FILEINFO_FOLDER;
    else if (ref.alias) info->flags |= PATH_FILEINFO_ALIAS;
    if (is_folder && qor::files::package_type_by_name(name)) info->flags |= PATH_FILEINFO_PACKAGE;
    return 0;
}

short file_dates(const char *name, t_path path, std::uint64_t *created, std::uint64_t *modified,
                 std::uint64_t *accessed, std::uint64_t *size) {
    for (std::uint64_t *out : {created, modified, accessed, size})
        if (out) *out = 0;
    t_fileref ref;
    // An empty name is refused here because ref_in_folder would take it to mean the folder itself.
    if (!name || !name[0] || !ref_in_folder(ref, path, name)) return -1;
    // The two functions order their date arguments differently: modified and accessed come before
    // created in this call.
    return fileref_getdatesandsize(&ref, modified, accessed, created, size);
}

}  // namespace

namespace qor::files {

// True when at least one of the two codes was stored. A missing or empty attribute leaves its
// output as it was, so callers should set both beforehand.
bool stored_type_and_creator(const char *native, t_fourcc *type, t_fourcc *creator, bool *unsupported) {
    std::string text;
    bool found = false;
    // Asked first, so that an item without attributes costs one call instead of two; unsupported
    // is passed on for the listing's record of bare devices.
    if (!platform::has_xattrs(native, unsupported)) return false;
    if (platform::get_xattr(native, kTypeAttribute, text) && !text.empty()) {
        fileformat_cstrtofiletype(text.c_str(), type);
        found = true;
    }
    if (platform::get_xattr(native, kCreatorAttribute, text) && !text.empty()) {
        fileformat_cstrtofiletype(text.c_str(), creator);
        found = true;
    }
    return found;
}

// A code of zero removes its attribute instead of storing it, and the result of a removal does not
// count as failure.
bool store_type_and_creator(const char *native, t_fourcc type, t_fourcc creator) {
    bool ok = true;
    for (auto [attribute, code] : {std::pair{kTypeAttribute, type}, std::pair{kCreatorAttribute, creator}}) {
        // The store stands before "&& ok" so that it runs even after an earlier failure: if the
        // type can't be written, the creator is still tried and the result is false.
        if (code) ok = platform::set_xattr(native, attribute, fourcc_text(code)) && ok;
        else platform::remove_xattr(native, attribute);
    }
    return ok;
}

}  // namespace qor::files

extern "C" {

short fileref_frompath(t_fileref *ref, t_path path, const char *name) {
    if (!ref) return -1;
    *ref = {};
    // With a path id of zero the name is a whole path and is converted to native form. The parent
    // id then stays 0 until something asks for it.
    if (path == 0) {
        char native[QOR_PATH_CHARS];
        if (!name || !qor::files::path_to_native(name, native)) return -1;
        return ref_from_native(*ref, native, nullptr, true) ? 0 : -1;
    }
    return ref_in_folder(*ref, path, name) ? 0 : -1;
}

short fileref_resolvealias(t_fileref *ref, long, short *isfolder, short *wasalias) {
    if (isfolder) *isfolder = 0;
    if (wasalias) *wasalias = 0;
    if (!ref || !ref->ref.path[0]) return -1;
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and the test below would never see one.
    if (::lstat(ref->ref.path, &st) != 0) return -1;
    if (S_ISLNK(st.st_mode)) {
        // Chains of links are always followed to their end.
        char target[QOR_PATH_CHARS];
        if (!::realpath(ref->ref.path, target)) return -1;
        // Making the new reference clears the old one, so the parent id is carried across. It
        // still names the folder recorded before, while path and name become the target's.
        t_path parent = ref->parent;
        if (!ref_from_native(*ref, target, nullptr, true)) return -1;
        ref->parent = parent;
        if (wasalias) *wasalias = 1;
    }
    if (isfolder) *isfolder = (ref->flags & FILEREF_FOLDER) ? 1 : 0;
    return 0;
}

// Answers from the flag or the recorded state when it can. Otherwise the name is looked up once,
// for folders only, and the outcome is recorded.
short fileref_ispackage(t_fileref *ref) {
    if (!ref) return 0;
    if (ref->flags & FILEREF_PACKAGE) return 1;
    if (ref->package) return ref->package == 1;
    const char *name = ref->name ? ref->name->name : "";
    // A name without a dot is answered at once and not recorded, so the package field stays
    // undecided.
    if (!std::strchr(name, '.')) return 0;
    t_fourcc type = (ref->flags & FILEREF_FOLDER) ? qor::files::package_type_by_name(name) : 0;
    ref->package = type ? 1 : 2;
    if (type) {
        ref->flags |= FILEREF_PACKAGE;
        // The package's type replaces the plain folder type here, and fileref_getfiletype depends
        // on that when it keeps ref->type.
        ref->type = type;
    }
    return type ? 1 : 0;
}

// Fills in a missing name from the last part of the path and keeps it, so later calls return the
// same symbol.
short fileref_getname(t_fileref *ref, symbol **name) {
    if (!ref || !name) return -1;
    if (!ref->name) {
        const char *slash = std::strrchr(ref->ref.path, '/');
        ref->name = gensym(slash ? slash + 1 : ref->ref.path);
    }
    *name = ref->name;
    return 0;
}

t_fourcc fileref_getfiletype(t_fileref *ref, long detect) {
    if (!ref) return 0;
    // A folder's type is provisional until the package test has run, so it is not returned early.
    // Once the type is marked known even 0 is final, and a later call with another detect value
    // does not look again.
    if ((ref->flags & FILEREF_TYPEKNOWN) || (ref->type && !(ref->flags & FILEREF_FOLDER))) return ref->type;
    if (ref->flags & FILEREF_FOLDER) {
        ref->type = fileref_ispackage(ref) ? ref->type : fourcc("fold");
    } else {
        if (!ref->parent) {
            std::string folder(ref->ref.path, std::strrchr(ref->ref.path, '/') - ref->ref.path);
            // A file directly under the root leaves an empty folder text: "/a.txt" gives "", which
            // is turned into "/".
            ref->parent = qor::files::path_id_of_folder(folder.empty() ? "/" : folder.c_str());
        }
        symbol *name = nullptr;
        fileref_getname(ref, &name);
        t_fourcc type = 0;
        // The reference knows it is no folder: the name and, when asked, the
        // contents tell the type.
        if (!fileformat_filetype_foldertest(name->name, ref->parent, &type, nullptr, 0, detect, 0)) type = 0;
        ref->type = type;
    }
    ref->flags |= FILEREF_TYPEKNOWN;
    return ref->type;
}

short fileref_getdatesandsize(t_fileref *ref, uint64_t *modified, uint64_t *accessed, uint64_t *created,
                              uint64_t *size) {
    for (uint64_t *out : {modified, accessed, created, size})
        if (out) *out = 0;
    if (!ref) return -1;
    // A creation date of zero means the dates were never read. Otherwise the values held in the
    // reference are returned, and later changes to the file are not seen.
    if (!ref->created) {
        struct stat st {};
        if (::stat(ref->ref.path, &st) != 0) return -1;
        take_status(*ref, st);
    }
    if (modified) *modified = ref->modified;
    if (accessed) *accessed = ref->accessed;
    if (created) *created = ref->created;
    if (size) *size = ref->size;
    return 0;
}

short path_extendedfileinfo(const char *name, t_path path, t_fileinfo *info, const t_fourcc *typelist,
                            short numtypes, short flags) {
    if (info) *info = {};
    if (!name || !info) return -1;
    // A collective supplies only the type: creator and flags stay 0, and the entry must exist
    // before its type is asked for.
    if (path > 0) {
        object *collective = interface_xpcoll_fromvolid(path);
        if (!collective || !interface_xpcoll_getnamedentry(collective, gensym(name))) return -1;
        t_fourcc type = 0;
        if (interface_xpcoll_gettype(name, path, typelist, numtypes, &type) != 0) return -1;
        info->type = type;
        return 0;
    }
    pathobject folder;
    if (!qor::files::path_resolve(path, folder)) return -1;
    // Bit 1 of the flags is the only one passed on, as the wish to look into contents.
    return static_cast<short>(pathobject_getfileinfo(&folder, name, info, typelist, numtypes, flags & 1));
}

short path_fileinfo(const char *name, t_path path, t_fileinfo *info) {
    return path_extendedfileinfo(name, path, info, nullptr, 0, 0);
}

short path_getqorfiletype(const char *name, t_path path, t_fourcc *type) {
    const t_fourcc patchers[] = {fourcc("qorb"), fourcc("TEXT"), fourcc("tGEN")};
    t_fileinfo info{};
    short result = path_extendedfileinfo(name, path, &info, patchers, 3, 0);
    // Written on failure as well, when it is 0, so callers can't tell an unknown type from an
    // error without the result.
    if (type) *type = info.type;
    return result;
}

short path_setfileinfo(const char *name, t_path path, t_fileinfo *info) {
    std::string native;
    if (!info || !qor::files::item_native_path(path, name, "path_setfileinfo", native)) return -1;
    struct stat st {};
    // lstat makes sure a link is recognised before anything is written.
    if (::lstat(native.c_str(), &st) != 0) return -1;
    // A symbolic link cannot carry user attributes; its mark is the link itself.
    if (S_ISLNK(st.st_mode)) return 0;
    return qor::files::store_type_and_creator(native.c_str(), info->type, info->creator) ? 0 : -1;
}

short getfiletype(const char *name, t_path path, t_fourcc *type) {
    if (path > 0) {
        t_path found = 0;
        t_fourcc code = 0;
        short result = interface_xpcoll_filesearch(name, path, &found, &code, nullptr, 0, nullptr);
        if (result == 0 && type) *type = code;
        return result;
    }
    t_fourcc code = 0;
    // Finding no type counts as failure with result 1, not -1, and the caller's type is then left
    // untouched.
    if (!fileformat_filetype(name, path, &code, nullptr, 0, 0) || !code) return 1;
    if (type) *type = code;
    return 0;
}

short path_fileisresource(const char *name, t_path path, long, long) {
    if (path > 0) return interface_xpcoll_sourcetype(name, path);
    return 0;
}

short path_namesfolder(t_path path, const char *name, long packagesasfiles) {
    t_fileref ref;
    if (!name || !name[0] || !ref_in_folder(ref, path, name) || !(ref.flags & FILEREF_FOLDER)) return 0;
    // A package is still a folder on disk, so it is excluded only when the caller wants packages
    // treated as files.
    if (packagesasfiles && fileref_ispackage(&ref)) return 0;
    return 1;
}

short path_getfiledatesandsize(const char *name, t_path path, uint64_t *created, uint64_t *modified,
                               uint64_t *accessed, uint64_t *size) {
    return file_dates(name, path, created, modified, accessed, size);
}

short path_getfilemoddate(const char *name, t_path path, t_ptr_uint *date) {
    if (date) *date = 0;
    std::uint64_t value = 0;
    if (!date || file_dates(name, path, nullptr, &value, nullptr, nullptr) != 0) return -1;
    *date = value;
    return 0;
}

short path_getfilecreationdate(const char *name, t_path path, t_ptr_uint *date) {
    if (date) *date = 0;
    std::uint64_t value = 0;
    if (!date || file_dates(name, path, &value, nullptr, nullptr, nullptr) != 0) return -1;
    *date = value;
    return 0;
}

short path_getfilesize(const char *name, t_path path, t_ptr_size *size) {
    if (size) *size = 0;
    std::uint64_t value = 0;
    if (!size || file_dates(name, path, nullptr, nullptr, nullptr, &value) != 0) return -1;
    *size = value;
    return 0;
}

short path_setfilemoddate(const char *name, t_path path, t_ptr_uint date) {
    std::string native;
    if (!qor::files::item_native_path(path, name, "path_setfilemoddate", native)) return -1;
    // Dates are counted from 1904, so one below the offset lies before 1970. It is refused, which
    // keeps the difference below from going under zero; a date equal to the offset gives 0.
    if (date < qor::platform::seconds_1904_to_1970) return -1;
    struct timespec times[2];
    // Leaves the access time unchanged; the seconds beside this marker are ignored.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(date - qor::platform::seconds_1904_to_1970);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, native.c_str(), times, 0) == 0 ? 0 : -1;
}

void *path_openfolder_flags(t_path path, long flags) {
    if (path > 0) return nullptr;
    auto *it = new (std::nothrow) folder_iterator;
    if (!it) return nullptr;
    if (!qor::files::path_resolve(path, it->folder)) {
        delete it;
        return nullptr;
    }
    // Has to come before the first read, because every item takes this id as its parent.
    if (!it->folder.id) it->folder.id = pathobject_genpath_dir(&it->folder);
    it->flags = flags;
    t_fileref ref;
    while (path_foldernextfile_imp(it, &ref, flags)) it->items.push_back(listed_of(ref));
    // The stream is closed once everything is read, so an open listing holds no descriptor and
    // shows the folder as it was at opening.
    if (it->dir) ::closedir(it->dir);
    it->dir = nullptr;
    // A closed descriptor's number may be given to another file, so it must not be used for
    // lookups again.
    it->place.dir = -1;
    it->order.resize(it->items.size());
    // Starts as the listing's own order and is then sorted without regard to case: items b, A, c
    // give 1, 0, 2. Names that differ only in case come in no fixed order.
    for (std::size_t i = 0; i < it->order.size(); ++i) it->order[i] = static_cast<std::uint32_t>(i);
    std::sort(it->order.begin(), it->order.end(),
              [it](std::uint32_t a, std::uint32_t b) { return strcasecmp(it->items[a].name->name, it->items[b].name->name) < 0; });
    return it;
}

void *path_openfolder(t_path path) { return path_openfolder_flags(path, 0); }

short path_foldernextfileref(void *folder, t_fileref *ref) {
    auto *it = static_cast<folder_iterator *>(folder);
    if (!it || !ref || it->next >= it->order.size()) return 0;
    fileref_of(*it, it->items[it->order[it->next++]], *ref);
    return 1;
}

short path_foldernextfile(void *folder, t_fourcc *filetype, char *name, short flags) {
    auto *it = static_cast<folder_iterator *>(folder);
    if (!it || !name) return 0;
    t_fileref ref;
    while (path_foldernextfileref(it, &ref)) {
        // The caller's buffer must hold QOR_FILENAME_CHARS characters. An item whose name does not
        // fit is passed over and the next one tried.
        if (!qor::files::copy_fitting(name, ref.name->name, QOR_FILENAME_CHARS)) continue;
        t_fourcc type;
        if (ref.flags & FILEREF_FOLDER) {
            t_fourcc package = ref.package == 1 ? qor::files::package_type_by_name(ref.name->name) : 0;
            // Flag 1 of this call decides, whatever flags the listing was opened with, since the
            // package state was recorded either way.
            type = package && !(flags & 1) ? package : fourcc("fold");
        } else {
            // Flag 2 lets contents be examined. The result stays in the local reference, not in
            // the listing.
            type = fileref_getfiletype(&ref, flags & 2);
        }
        if (filetype) *filetype = type;
        return 1;
    }
    return 0;
}

void path_closefolder(void *folder) {
    auto *it = static_cast<folder_iterator *>(folder);
    // Opening normally leaves no stream behind, so this closes one only if it is still there. A
    // null listing is accepted.
    if (it && it->dir) ::closedir(it->dir);
    delete it;
}

}  // extern "C"
