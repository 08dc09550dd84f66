/*
 * Copies, moves, replaces, removes and saves files and folders, and handles their extended
 * attributes. Those five operations return 0 or an errno value, which file_error_of turns into the
 * program's error codes. Saving a file, or replacing an existing item, goes through
 * replace_through_staging: the new item is built under a hidden name beside the destination and
 * then renamed onto it, so a failure while it is being built leaves the old item in place.
 * Copying, moving and removing treat a symbolic link as an item of its own, while saving writes to
 * the file behind it.
 */
#include "platform/file_manager.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qor::platform {
namespace {

int error_of(const std::error_code &ec) { return !ec ? 0 : ec.value() ? ec.value() : EIO; }

// Sets access and modification time, on a symbolic link itself rather than its target. A failure
// is ignored: a copy with other times still counts as complete.
void keep_times(const char *path, const struct stat &st) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
}

// Copies one item below a folder copy's top; relative is its path below the
// top and is given back as it came.
int copy_tree(const std::string &source, const std::string &destination, std::string &relative,
              const copy_filter &filter) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return errno;
    std::error_code ec;
    if (S_ISLNK(st.st_mode)) {
        fs::path target = fs::read_symlink(source, ec);
        if (!ec) fs::create_symlink(target, destination, ec);
        if (!ec) keep_times(destination.c_str(), st);
        return error_of(ec);
    }
    if (S_ISREG(st.st_mode)) {
        fs::copy_file(source, destination, fs::copy_options::none, ec);
        if (!ec) keep_times(destination.c_str(), st);
        return error_of(ec);
    }
    // Pipes, sockets and devices are not copied; meeting one ends the whole copy with this error.
    if (!S_ISDIR(st.st_mode)) return ENOTSUP;
    // Writable while it is filled; its own permissions come last.
    if (::mkdir(destination.c_str(), 0700) != 0) return errno;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code type_ec;
        // The type is that of the entry itself, so a link to a folder is shown to the filter as a
        // non-folder.
        bool folder = it->symlink_status(type_ec).type() == fs::file_type::directory;
        // The one string serves the whole recursion. Its length is noted, the name is added ("a"
        // becomes "a/b"), and it is cut back afterwards, before an error can return.
        std::size_t mark = relative.size();
        if (!relative.empty()) relative += '/';
        relative += name;
        int result = 0;
        // Refusing a folder leaves out everything below it as well. The top item is not offered to
        // the filter, and an empty filter accepts all items.
        if (!filter || filter(relative, folder))
            result = copy_tree(source + '/' + name, destination + '/' + name, relative, filter);
        relative.resize(mark);
        if (result) return result;
    }
    if (ec) return error_of(ec);
    ::chmod(destination.c_str(), st.st_mode & 07777);
    // Must follow the loop, since creating entries in the folder changes its modification time.
    keep_times(destination.c_str(), st);
    return 0;
}

}  // namespace

long file_error_of(int error) {
    // The three refusals share one code; other errors become their negative, so ENOENT (2) gives
    // -2. Zero and negative input give -1, so this is for failures and not for a successful
    // result.
    if (error == EACCES || error == EPERM || error == EROFS) return -5000;
    return error > 0 ? -static_cast<long>(error) : -1;
}

bool item_exists(const char *native) {
    struct stat st {};
    // lstat makes a symbolic link count as existing even when its target is gone.
    return native && native[0] && ::lstat(native, &st) == 0;
}

bool item_is_folder(const char *native) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return native && native[0] && ::stat(native, &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_item(const char *a, const char *b) {
    struct stat sa {}, sb {};
    if (::lstat(a, &sa) != 0 || ::lstat(b, &sb) != 0) return false;
    // Device and inode match for two spellings of one path and for hard links. Failing that, the
    // targets are compared, which matches a link with the file it points to.
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int remove_item(const char *native) {
    // remove_all treats a missing item as success, so absence has to be tested for here.
    if (!item_exists(native)) return ENOENT;
    // remove_all takes a symbolic link for itself, at the top and below.
    std::error_code ec;
    fs::remove_all(native, ec);
    return error_of(ec);
}

int copy_item(const char *source, const char *destination, const copy_filter &filter) {
    if (!item_exists(source)) return ENOENT;
    if (item_exists(destination)) return EEXIST;
    std::string relative;
    int result = copy_tree(source, destination, relative, filter);
    // The destination did not exist at the start, so whatever is there now is an incomplete copy
    // and is removed. The first error is the one reported.
    if (result && item_exists(destination)) {
        std::error_code ignored;
        fs::remove_all(destination, ignored);
    }
    return result;
}

int move_item(const char *source, const char *destination) {
    if (!item_exists(source)) return ENOENT;
    // Needed because rename would silently replace an existing file.
    if (item_exists(destination)) return EEXIST;
    if (::rename(source, destination) == 0) return 0;
    if (errno != EXDEV) return errno;
    // Another file system: the source goes only once its copy is complete.
    int result = copy_item(source, destination);
    // If the source cannot be fully removed, the finished copy stays and the removal's error is
    // returned.
    return result ? result : remove_item(source);
}

int replace_through_staging(const char *destination, const std::function<int(const char *staging)> &make,
                            const std::function<void(const char *staging)> &undo) {
    // A short hidden name in the destination's folder, unique in the process.
    static std::atomic<unsigned> serial{0};
    // Being in the same folder keeps the rename within one file system. The process id separates
    // programs running at the same time, and the counter separates calls within one.
    std::string staging = fs::path(destination).parent_path().string() + "/.qor-replace-" +
                          std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
    // Runs on each failure, including one in make before anything was created. An undo function
    // therefore has to check for the staged item itself.
    auto failed = [&](int error) {
        if (undo)
            undo(staging.c_str());
        else if (item_exists(staging.c_str()))
            remove_item(staging.c_str());
        return error;
    };
    if (int result = make(staging.c_str())) return failed(result);
    if (::rename(staging.c_str(), destination) == 0) return 0;
    // Saved now, because the calls below overwrite errno.
    int error = errno;
    // A folder cannot be renamed over a file: the file goes first.
    if ((error == ENOTDIR || error == EISDIR) && remove_item(destination) == 0 &&
        ::rename(staging.c_str(), destination) == 0)
        return 0;
    return failed(error);
}

int replace_item(const char *source, const char *destination, bool copy) {
    auto make = [copy](const char *from, const char *to) { return copy ? copy_item(from, to) : move_item(from, to); };
    if (!item_exists(destination)) return make(source, destination);
    std::function<void(const char *)> undo;
    // In a move, the staged item is the source itself, and the default cleanup would delete it, so
    // it is moved back instead. For a copy undo stays empty and the staged copy is removed.
    if (!copy)
        undo = [source](const char *staging) {
            if (item_exists(staging)) move_item(staging, source);
        };
    return replace_through_staging(
        destination, [&](const char *staging) { return make(source, staging); }, undo);
}

std::string through_link(const char *native) {
    char resolved[PATH_MAX];
    struct stat st {};
    // realpath follows a chain of links to its end. For a link whose target is missing it fails,
    // and the link's own path is returned.
    if (::lstat(native, &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(native, resolved)) return resolved;
    return native;
}

int save_file(const char *native, const void *data, std::size_t size, int new_mode) {
    // Null data is accepted when size is 0, which writes an empty file.
    if (!native || !native[0] || (!data && size)) return EINVAL;
    std::string target = through_link(native);
    struct stat st {};
    bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) return EISDIR;
    return replace_through_staging(target.c_str(), [&](const char *staging) {
        // O_EXCL refuses a name that is already taken. For a new file with a negative new_mode,
        // the permissions are 0666 less the process's umask.
        int fd = ::open(staging, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return errno;
        int error = 0;
        // The rename puts a different file under the old name, so the old one's permissions and
        // user attributes have to be carried over by hand.
        if (existed) {
            ::fchmod(fd, st.st_mode & 07777);
            copy_user_xattrs(target.c_str(), fd);
        } else if (new_mode >= 0) {
            ::fchmod(fd, static_cast<mode_t>(new_mode & 07777));
        }
        const auto *bytes = static_cast<const char *>(data);
        for (std::size_t done = 0; !error && done < size;) {
            // write may take fewer bytes than asked, so the loop continues from done; an
            // interrupted call is repeated.
            ssize_t n = ::write(fd, bytes + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) error = n < 0 ? errno : EIO;
            else done += static_cast<std::size_t>(n);
        }
        // The data is forced to disk before the rename, so that after a crash the name does not
        // lead to a file with missing content.
        if (!error && ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && !error) error = errno;
        return error;
    });
}

bool file_holds(const char *native, const void *data, std::size_t size) {
    if (!native || (!data && size)) return false;
    const int fd = ::open(native, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Sizes are compared first, so the content is read only when it can match.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == size;
    if (same && size) {
        std::vector<char> held(size);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, held.data() + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            // A file that shrinks meanwhile ends the reading early; done then falls short of size
            // and the answer is false.
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        same = done == size && std::memcmp(held.data(), data, size) == 0;
    }
    ::close(fd);
    return same;
}

void remove_xattr(const char *native, const char *attribute) {
    ::lremovexattr(native, attribute);
    struct stat st {};
    if (::lstat(native, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // The enumeration does not enter folders behind symbolic links.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(native, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        ::lremovexattr(it->path().c_str(), attribute);
}

bool has_xattrs(const char *native, bool *unsupported) {
    char names[1];
    // With size 0 the call reports the length of the name list and writes nothing to the buffer.
    const ssize_t n = ::llistxattr(native, names, 0);
    // A file system without extended attributes answers ENOTSUP: none.
    const bool bare = n < 0 && errno == ENOTSUP;
    if (unsupported) *unsupported = bare;
    return n != 0 && !bare && !(n < 0 && errno == ENOENT);
}

bool get_xattr(const char *native, const char *attribute, std::string &value) {
    char buffer[256];
    // A value longer than the buffer makes the call fail, so it is reported like a missing
    // attribute and value keeps its old content.
    ssize_t n = ::lgetxattr(native, attribute, buffer, sizeof buffer);
    if (n < 0) return false;
    value.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

bool set_xattr(const char *native, const char *attribute, std::string_view value) {
    return ::lsetxattr(native, attribute, value.data(), value.size(), 0) == 0;
}

void copy_user_xattrs(const char *from, int fd) {
    ssize_t size = ::listxattr(from, nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::listxattr(from, names.data(), names.size());
    // The list is a run of zero-terminated names, so each step is the name's length plus one. If
    // the second listing fails, size is negative and the loop does not run.
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char *name = names.data() + at;
        // Names in the other namespaces, such as "security.", belong to the system and are not
        // carried over.
        if (std::strncmp(name, "user.", 5) != 0) continue;
        ssize_t length = ::getxattr(from, name, nullptr, 0);
        if (length < 0) continue;
        // The extra byte keeps the buffer from being empty: with size 0 getxattr would merely
        // report a length again.
        std::vector<char> value(static_cast<std::size_t>(length) + 1);
        length = ::getxattr(from, name, value.data(), value.size());
        if (length >= 0) ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0);
    }
}

std::string image_file_of(const void *address) {
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fname || !info.dli_fname[0]) return {};
    char resolved[PATH_MAX];
    // If the path cannot be resolved, the name the loader recorded is returned, which may be
    // relative.
    return ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

}  // namespace qor::platform
