// The exported copies and deletions of files and folders named by a path id
// and a name.
#include <sys/stat.h>

#include "files/desktop_files.h"
#include "files/path_lists.h"
#include "files/path_table.h"
#include "qor/qor_core.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_path.h"

using qor::files::item_native_path;

extern "C" {

short path_deletefolder(t_path path, const char *name) {
    // The id the folder had, looked up (not made) before it goes.
    t_path id = 0;
    std::string native;
    struct stat st {};
    if (item_native_path(path, name, nullptr, native) && ::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        pathobject rec{};
        if (pathobject_fromstring(&rec, native.c_str()) == 0) id = pathobject_lookup(&rec);
    }
    int result = qor::files::cocoa_utils_path_deletefolder(path, name);
    // The folder and everything found below it leave the search path.
    if (result == 0 && id) {
        pathlink **search = qor::files::path_list_head(qor::files::path_list::search);
        bool listed = false;
        for (pathlink *l = *search; l && !listed; l = l->next) listed = l->path == id;
        if (listed) path_remove(search, id, 1);
        else interface_qordb_removefolder(id);
    }
    return static_cast<short>(result);
}

short path_copyfile(t_path srcpath, const char *srcname, t_path dstpath, const char *dstname) {
    std::string from, to;
    if (!item_native_path(srcpath, srcname, "path_copyfile", from) ||
        !item_native_path(dstpath, dstname, "path_copyfile", to))
        return -1;
    int result = qor::files::cocoa_utils_copyfile(from.c_str(), to.c_str());
    if (result > 0) post("pathobject_copyfile error %d copying %s to %s", result, from.c_str(), to.c_str());
    return result ? -1 : 0;
}

short path_copyfolder(t_path srcpath, t_path dstpath, const char *name, long recurse, t_path *newpath) {
    if (newpath) *newpath = 0;
    // A folder copied onto itself is its own copy.
    pathobject source;
    std::string destination;
    if (qor::files::path_resolve(srcpath, source) && item_native_path(dstpath, name, nullptr, destination) &&
        destination == source.path) {
        if (newpath) *newpath = pathobject_genpath_dir(&source);
        return 0;
    }
    // Without recursion only the files at the top are copied.
    qor::platform::copy_filter files_only;
    if (!recurse) files_only = [](std::string_view, bool folder) { return !folder; };
    return static_cast<short>(qor::files::copy_folder(srcpath, dstpath, name, newpath, files_only, false));
}

}  // extern "C"
