// Folder creation, copies that merge into a folder and moves of folders, and
// the temporary files.
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/paths/desktop_files.h"
#include "files/paths/file_ops.h"
#include "files/paths/path_names.h"
#include "files/paths/path_table.h"
#include "files/paths/standard_folders.h"
#include "qor/qor_core.h"
#include "qor/qor_path.h"
#include "qor/qor_symbols.h"
#include "qor/qor_sysfile.h"

using qor::files::item_native_path;

namespace {

constexpr t_fourcc kFolderType = 0x666f6c64;  // 'fold'

// The files made by path_copytotempfile, deleted by path_deletetempfiles.
std::mutex g_tempfiles_mutex;
std::vector<t_tempfile> g_tempfiles;

// True when the item at native is a symbolic link.
bool is_link(const std::string &native) {
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Copies the source folder's items into an existing destination folder,
// keeping whatever else is there; subfolders (not links to folders) only
// with recurse.
short merge_items(t_path srcpath, t_path destination, long recurse) {
    pathobject source;
    if (!qor::files::path_resolve(srcpath, source)) return -1;
    void *folder = path_openfolder(srcpath);
    if (!folder) return -1;
    char name[QOR_FILENAME_CHARS];
    t_fourcc type = 0;
    short result = 0;
    while (result == 0 && path_foldernextfile(folder, &type, name, 0)) {
        bool subfolder = type == kFolderType && !is_link(qor::files::path_item_native(source, name));
        if (!subfolder) {
            result = path_copyfile(srcpath, name, destination, name);
        } else if (recurse) {
            t_path from = 0, made = 0;
            result = path_getpath(srcpath, name, &from) == 0 ? path_do_copyfolder(from, destination, name, 1, &made, 1)
                                                             : -1;
        }
    }
    path_closefolder(folder);
    return result;
}

}  // namespace

extern "C" {

short path_docreatefolder(t_path path, const char *name, t_path *outpath, short replace) {
    if (!outpath) return -1;
    *outpath = 0;
    pathobject parent, made{};
    if (!qor::files::path_resolve(path, parent)) return -1;
    if (replace) {
        // What is replaced goes with everything in it (never below id 0).
        std::string native;
        if (!item_native_path(path, name, "path_docreatefolder", native)) return -1;
        struct stat st {};
        if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && path_deletefolder(path, name) != 0) return -1;
    }
    if (pathobject_createfolder(&parent, name, &made, 0) != 0) return -1;
    *outpath = pathobject_genpath_dir(&made);
    return *outpath ? 0 : -1;
}

short path_createnewfolder(t_path path, const char *name, t_path *outpath) {
    return path_docreatefolder(path, name, outpath, 1);
}

short path_do_copyfolder(t_path srcpath, t_path dstpath, const char *name, long recurse, t_path *newpath, long merge) {
    if (newpath) *newpath = 0;
    if (!merge) return path_copyfolder(srcpath, dstpath, name, recurse, newpath);
    pathobject source;
    std::string destination;
    if (!qor::files::path_resolve(srcpath, source) || !item_native_path(dstpath, name, "path_mergefolder", destination))
        return -1;
    // Merged into itself the folder is its own copy; merged into its own
    // subfolders it would never end.
    std::size_t length = std::strlen(source.path);
    if (destination.size() > length && destination.compare(0, length, source.path) == 0 && destination[length] == '/')
        return -1;
    t_path made = 0;
    if (short error = path_createfolder(dstpath, name, &made)) return error;
    if (made == pathobject_genpath_dir(&source)) {
        if (newpath) *newpath = made;
        return 0;
    }
    if (short error = merge_items(srcpath, made, recurse)) return error;
    if (newpath) *newpath = made;
    return 0;
}

short path_mergefolder(t_path srcpath, t_path dstpath, const char *name, long recurse, t_path *newpath) {
    return path_do_copyfolder(srcpath, dstpath, name, recurse, newpath, 1);
}

short path_movefolder(t_path srcpath, t_path dstpath, const char *name, t_path *newpath) {
    return static_cast<short>(qor::files::cocoa_utils_path_copyfolder(srcpath, dstpath, name, newpath, nullptr, true));
}

short path_tempfilename(const char *suffix, char *name, t_path *path) {
    if (path) *path = 0;
    if (name) name[0] = 0;
    if (!name || !path) return -1;
    t_path folder = path_tempfolder();
    if (!folder) return -1;
    std::string text = symbol_unique()->name;
    const char *rest = suffix ? suffix : "";
    while (*rest == '.') ++rest;
    if (*rest) text = text + "." + rest;
    if (!qor::files::path_name_is_single(text.c_str(), "path_tempfilename") ||
        !qor::files::copy_fitting(name, text, QOR_FILENAME_CHARS))
        return -1;
    *path = folder;
    return 0;
}

short path_copytotempfile(t_path srcpath, const char *srcname, t_path *outpath, char *outname) {
    if (outpath) *outpath = 0;
    if (!srcname || !outpath || !outname) return -1;
    outname[0] = 0;
    const char *dot = std::strrchr(srcname, '.');
    char name[QOR_FILENAME_CHARS];
    t_path folder = 0;
    if (path_tempfilename(dot ? dot + 1 : "", name, &folder) != 0) return -1;
    *outpath = folder;
    t_filehandle source = nullptr, copy = nullptr;
    if (path_opensysfile(srcname, srcpath, &source, 1) != 0) return -1;
    // The type is known once the format table records files.
    if (path_createsysfile(name, folder, 0, &copy) != 0) {
        sysfile_close(source);
        return -1;
    }
    long copied = sysfile_spoolcopy(source, copy, 0);
    sysfile_close(source);
    sysfile_close(copy);
    if (copied != 0) {
        path_deletefile(name, folder);
        return -1;
    }
    t_tempfile record{};
    qor::files::copy_fitting(record.name, name, sizeof record.name);
    record.path = folder;
    {
        std::lock_guard<std::mutex> hold(g_tempfiles_mutex);
        g_tempfiles.push_back(record);
    }
    std::strcpy(outname, name);
    return 0;
}

void path_deltempfile(t_tempfile *file) {
    if (file && file->name[0] && file->path) path_deletefile(file->name, file->path);
}

void path_deletetempfiles(void) {
    std::vector<t_tempfile> files;
    {
        std::lock_guard<std::mutex> hold(g_tempfiles_mutex);
        files.swap(g_tempfiles);
    }
    for (t_tempfile &file : files) path_deltempfile(&file);
    pathobject_releasetemplock();
}

}  // extern "C"
