// Opening and creating files by folder and name, the template file whose
// dates new files take, overwriting, renaming and deleting files, and
// whole-file saves.
//
// Linux has no resource forks. The resource-fork calls open nothing and
// create nothing: they fail with -1 and leave the file system alone, so no
// caller can mistake a data fork (or a side file) for a resource fork.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/paths/file_ops.h"
#include "files/kinds/filetypes_internal.h"
#include "files/paths/path_names.h"
#include "files/paths/path_table.h"
#include "files/paths/save_queue.h"
#include "platform/file_manager.h"
#include "qor/qor.h"

using qor::files::item_native_path;
using qor::files::path_resolve;
using qor::platform::file_error_of;

namespace {

constexpr t_fourcc kBinaryPatcher = 0x716f7262;  // 'qorb'
constexpr t_fourcc kBinaryCreator = 0x716f7232;  // 'qor2'

// The template file set by path_setexistingfile: empty name, none.
std::mutex g_template_mutex;
std::string g_template_name;
t_path g_template_path = 0;

// The native path of the template file, or empty.
std::string template_native() {
    std::lock_guard<std::mutex> hold(g_template_mutex);
    std::string native;
    if (g_template_name.empty() || !item_native_path(g_template_path, g_template_name.c_str(), nullptr, native))
        return {};
    return native;
}

// A new file takes the template's access and modification dates and the
// metadata it keeps in user extended attributes; its creator becomes "qor2"
// when it is made as a binary patcher ("qorb").
void take_template(int fd, const std::string &from, const std::string &native, t_fourcc type) {
    struct stat st{};
    if (from.empty() || ::stat(from.c_str(), &st) != 0) return;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
    qor::platform::copy_user_xattrs(from.c_str(), fd);
    t_fourcc stored = 0, creator = 0;
    if (type == kBinaryPatcher && qor::files::stored_type_and_creator(native.c_str(), &stored, &creator))
        qor::files::store_type_and_creator(native.c_str(), stored, kBinaryCreator);
}

int open_flags_of(short permission) {
    switch (permission) {
        case 2: return O_WRONLY;
        case 3: return O_RDWR;
        default: return O_RDONLY;
    }
}

// Opens a file that can be read and written as a file. A named pipe (or
// anything else that is not a plain file or a folder) is refused: opening
// one for reading waits for a writer, and writing one waits once its buffer
// is full, either of which would hang the program.
int open_file(const char *native, int flags) {
    const int fd = ::open(native, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) ||
                                    S_ISBLK(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

// A file handle on a descriptor.
long handle_of_fd(int fd, t_filehandle *out) {
    auto *f = reinterpret_cast<t_filehandle>(sysmem_newptrclear(sizeof(t_filestruct)));
    if (!f) {
        ::close(fd);
        return -1;
    }
    f->refnum = fd;
    *out = f;
    return 0;
}

// Splits a full path name given with the default folder into its folder and
// name; a text that yields no file name is used whole as the name.
void split_potential(const char *name, t_path &path, std::string &file) {
    file = name;
    if (path != 0 && path != qor::files::path_defaultlist_first()) return;
    t_path folder = 0;
    char leaf[QOR_FILENAME_CHARS];
    if (path_frompotentialpathname(name, &folder, leaf) == 0 && folder && leaf[0]) {
        path = folder;
        file = leaf;
    }
}

}  // namespace

namespace qor::files {

void path_store_filetype(const std::string &native, t_fourcc type) {
    // Kept as the file's user extended attribute; its creator stays. A
    // symbolic link carries no attributes of its own.
    struct stat st{};
    t_fourcc stored = 0, creator = 0;
    if (::lstat(native.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    stored_type_and_creator(native.c_str(), &stored, &creator);
    store_type_and_creator(native.c_str(), type, creator);
}

long pathobject_createfile(const pathobject &folder, const char *name, t_filehandle *out, t_fourcc type,
                           short permission, bool create) {
    if (!out) return -1;
    *out = nullptr;
    if (!path_name_is_single(name, "path_createsysfile")) return -1;
    std::string native = path_item_native(folder, name);
    int fd = -1;
    if (create) {
        fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Without a template the file is made plain: its type is not stored.
            take_template(fd, template_native(), native, type);
        } else if (errno == EEXIST) {
            // An existing file is used as it is: not truncated, its type kept.
            fd = open_file(native.c_str(), O_RDWR);
        }
        if (fd < 0) return file_error_of(errno);
    } else {
        fd = open_file(native.c_str(), open_flags_of(permission));
        if (fd < 0) return -1;
    }
    return handle_of_fd(fd, out);
}

bool path_savenative(t_path &path, const char *name, std::string &native, const char *caller) {
    if (!name || !name[0]) return false;
    std::string file;
    split_potential(name, path, file);
    return item_native_path(path, file.c_str(), caller, native);
}

long path_savefile(t_path path, const char *name, const void *data, std::size_t size) {
    std::string native;
    if (!path_savenative(path, name, native)) return -1;
    if (int error = platform::save_file(native.c_str(), data, size)) return file_error_of(error);
    return 0;
}

namespace {

// The text of a handle (less one trailing zero byte) with its line ends
// converted as sysfile_writetextfile does with textflags.
long converted_text(t_handle text, long textflags, std::string &bytes) {
    if (!text) return -1;
    t_handle converted = sysmem_newhandle(0);
    t_filehandle memory = nullptr;
    if (!converted || sysfile_openhandle(converted, SYSFILE_WRITE | SYSFILE_GROW, &memory) != 0) {
        if (converted) sysmem_freehandle(converted);
        return -1;
    }
    long result = sysfile_writetextfile(memory, text, textflags);
    const int64_t length = memory->length;
    sysfile_close(memory);
    if (result == 0) bytes.assign(*converted, static_cast<std::size_t>(length));
    sysmem_freehandle(converted);
    return result;
}

}  // namespace

long path_savetext(t_path path, const char *name, t_handle text, long textflags, bool only_when_changed) {
    std::string bytes, native;
    if (long result = converted_text(text, textflags, bytes)) return result;
    if (!path_savenative(path, name, native)) return -1;
    if (only_when_changed && platform::file_holds(native.c_str(), bytes.data(), bytes.size())) return 0;
    if (int error = platform::save_file(native.c_str(), bytes.data(), bytes.size())) return file_error_of(error);
    return 0;
}

long path_savetext_later(t_path path, const char *name, t_handle text, long textflags, int new_mode) {
    queued_save save;
    if (long result = converted_text(text, textflags, save.bytes)) return result;
    if (!path_savenative(path, name, save.native)) return -1;
    save.new_mode = new_mode;
    save_later(std::move(save));
    return 0;
}

}  // namespace qor::files

extern "C" {

short path_opensysfile(const char *name, t_path path, t_filehandle *ref, short perm) {
    if (!ref) return -1;
    *ref = nullptr;
    if (!name) return -1;
    if (path > 0) {
        t_filehandle f = nullptr;
        if (interface_xpcoll_openfile(name, path, &f, perm) != 0 || !f) {
            if (f) sysfile_close(f);
            return -1;
        }
        *ref = f;
        return 0;
    }
    pathobject folder;
    if (!path_resolve(path, folder)) return -1;
    return qor::files::pathobject_createfile(folder, name, ref, 0, perm, false) == 0 ? 0 : -1;
}

short path_createsysfile(const char *name, t_path path, t_fourcc type, t_filehandle *ref) {
    if (!ref) return -1;
    *ref = nullptr;
    if (!name || !name[0]) return -1;
    std::string file;
    split_potential(name, path, file);
    pathobject folder;
    if (!path_resolve(path, folder)) return -1;
    return static_cast<short>(qor::files::pathobject_createfile(folder, file.c_str(), ref, type, 3, true));
}

short path_openressysfile(const char *, t_path, t_filehandle *ref, short) {
    if (ref) *ref = nullptr;
    return -1;
}

short path_createressysfile(const char *, t_path, t_fourcc, t_filehandle *ref) {
    if (ref) *ref = nullptr;
    return -1;
}

short path_openresfile(const char *, t_path, short *refnum, short) {
    if (refnum) *refnum = -1;
    return -1;
}

short path_infoforopensysfile(t_filehandle ref, char *name, t_path *path) {
    if (path) *path = 0;
    if (name) name[0] = 0;
    if (!ref || ref->memory || ref->refnum < 0 || !name || !path) return -1;
    char link[64], native[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(ref->refnum));
    ssize_t n = ::readlink(link, native, sizeof native - 1);
    if (n <= 0) return -1;
    native[n] = 0;
    std::string text(native);
    std::size_t slash = text.find_last_of('/');
    if (slash == std::string::npos || slash + 1 >= text.size()) return -1;
    std::string folder = slash ? text.substr(0, slash) : "/";
    if (!qor::files::copy_fitting(name, text.substr(slash + 1), QOR_FILENAME_CHARS)) return -1;
    t_path id = qor::files::path_id_of_folder(folder.c_str());
    *path = id ? id : -1;
    return id ? 0 : -1;
}

void path_setexistingfile(const char *name, t_path path) {
    std::lock_guard<std::mutex> hold(g_template_mutex);
    g_template_name = name ? name : "";
    g_template_path = path;
}

short path_deletefile(const char *name, t_path path) {
    std::string native;
    if (!item_native_path(path, name, "path_deletefile", native)) return -1;
    struct stat st{};
    // A folder is removed only when empty: deleting a file never empties a folder.
    if (::lstat(native.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return ::rmdir(native.c_str()) == 0 ? 0 : -1;
    return ::unlink(native.c_str()) == 0 ? 0 : -1;
}

short path_unlinkfile(const char *name, t_path path) {
    if (path_deletefile(name, path) == 0) return 0;
    std::string native;
    if (!item_native_path(path, name, nullptr, native)) return -1;
    return ::unlink(native.c_str()) == 0 ? 0 : -1;
}

short path_renamefile(const char *name, t_path path, const char *newname) {
    if (path > 0) return -1;  // nothing in a collective is renamed
    std::string from, to;
    if (!item_native_path(path, name, "path_renamefile", from) ||
        !item_native_path(path, newname, "path_renamefile", to))
        return -1;
    struct stat st{};
    if (::lstat(to.c_str(), &st) == 0 || ::lstat(from.c_str(), &st) != 0) return -1;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

short path_overwritefile(const char *srcname, t_path path, const char *dstname, t_fourcc type) {
    if (!srcname || !dstname) return -1;
    if (std::strcmp(srcname, dstname) == 0) return 0;
    std::string native;
    if (path > 0 || !item_native_path(path, dstname, "path_overwritefile", native)) return -1;
    t_filehandle source = nullptr, destination = nullptr;
    if (short error = path_opensysfile(srcname, path, &source, 1)) {
        object_error(nullptr, "%s: error %d renaming file", srcname, error);
        return error;
    }
    // The destination must be writable: a read-only one is not replaced.
    bool created = false;
    if (path_opensysfile(dstname, path, &destination, 2) != 0) {
        short error = path_createsysfile(dstname, path, type, &destination);
        if (error) {
            sysfile_close(source);
            if (error == -5000)
                object_error(nullptr, "%s: file is read-only", dstname);
            else
                object_error(nullptr, "%s: error %d creating file", dstname, error);
            return error;
        }
        created = true;
    }
    struct stat st{};
    ::fstat(destination->refnum, &st);
    sysfile_close(destination);
    // The copy is made beside the destination (what a link leads to) and
    // renamed over it, so a failed copy leaves the destination as it was.
    long copied = -1;
    const std::string target = qor::platform::through_link(native.c_str());
    int error = qor::platform::replace_through_staging(target.c_str(), [&](const char *staging) {
        int fd = ::open(staging, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        // The destination's permissions and stored metadata stay with it.
        ::fchmod(fd, st.st_mode & 07777);
        qor::platform::copy_user_xattrs(target.c_str(), fd);
        t_filehandle out = nullptr;
        if (handle_of_fd(fd, &out) != 0) return ENOMEM;
        copied = sysfile_spoolcopy(source, out, 0);
        if (copied == 0 && ::fsync(fd) != 0) copied = file_error_of(errno);
        if (sysfile_close(out) != 0 && copied == 0) copied = -1;
        return copied == 0 ? 0 : EIO;
    });
    sysfile_close(source);
    if (error || copied != 0) {
        long code = copied != 0 ? copied : file_error_of(error);
        object_error(nullptr, "%s: error %d renaming file", srcname, static_cast<int>(code));
        if (created) ::unlink(native.c_str());
        return static_cast<short>(code);
    }
    qor::files::path_store_filetype(qor::platform::through_link(native.c_str()), type);
    return 0;
}

}  // extern "C"
