// The user's own files in the Settings folder (private_files.h).
#include "app/shell/private_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "files/paths/path_table.h"
#include "files/paths/standard_folders.h"

namespace qor::app {

// The folder comes first as a path number, which path_resolve then turns into a record holding the
// native text. A failure at either step gives an empty string, which private_folder and
// write_private_file refuse.
std::string settings_folder_native() {
    t_path settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings) return {};
    pathobject rec{};
    if (!qor::files::path_resolve(settings, rec) || !rec.path[0]) return {};
    return rec.path;
}

bool private_folder(const std::string &native) {
    if (native.empty()) return false;
    // Making comes before looking: an existing name is no error here, and the lstat that follows
    // judges whatever stands there, without following a link.
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // 077 covers the bits of the group and of others: 0755 leaves 055 and is changed to 0700,
    // while 0700 leaves 0 and is not touched.
    if ((st.st_mode & 077) != 0 && ::chmod(native.c_str(), 0700) != 0) return false;
    return true;
}

bool private_file_ok(const std::string &native) {
    struct stat st{};
    return ::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

int create_private_file(const std::string &native) {
    // O_EXCL makes the check and the creation one step, and a symbolic link under the name counts
    // as taken even when it leads nowhere.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int write_private_file(const std::string &native, const std::string &bytes) {
    return write_private_file(native, std::vector<std::string_view>{bytes});
}

int write_private_file(const std::string &native, const std::vector<std::string_view> &pieces) {
    if (native.empty()) return EINVAL;
    // Whatever stands under the name is replaced, never written through: the
    // rename takes the place of a link, not of what it leads to.
    std::string staging = native + ".XXXXXX";
    const int fd = ::mkostemp(staging.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return errno;
    int error = 0;
    // The pieces go out in batches of at most IOV_MAX; a short write resumes
    // inside the piece it stopped in.
    std::vector<iovec> batch;
    // next is the first piece not fully written, and offset the count of its bytes already out.
    std::size_t next = 0, offset = 0;
    while (!error && next < pieces.size()) {
        batch.clear();
        for (std::size_t i = next; i < pieces.size() && batch.size() < IOV_MAX; ++i) {
            const std::size_t skip = i == next ? offset : 0;
            if (pieces[i].size() > skip)
                batch.push_back({const_cast<char *>(pieces[i].data()) + skip, pieces[i].size() - skip});
        }
        if (batch.empty()) break;
        const ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (n < 0 && errno == EINTR) continue;
        // A batch holds at least one byte, so a write of 0 means no progress and is turned into
        // EIO rather than tried for ever.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        // With pieces of 5, 0 and 4 bytes and 7 written, the first takes 5, the empty one is
        // passed, and offset becomes 2 in the third.
        for (auto left = static_cast<std::size_t>(n); next < pieces.size();) {
            const std::size_t rest = pieces[next].size() - offset;
            if (left < rest) {
                offset += left;
                break;
            }
            left -= rest;
            ++next;
            offset = 0;
        }
    }
    // The flush precedes the rename, or a crash could leave the name on a file whose bytes had not
    // reached the disk. The first error is the one kept.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(staging.c_str(), native.c_str()) != 0) error = errno;
    if (error) ::unlink(staging.c_str());
    return error;
}

bool read_private_file(const std::string &native, std::size_t cap, std::string &out, std::string *why) {
    auto fail = [why](const char *reason) {
        if (why) *why = reason;
        return false;
    };
    out.clear();
    struct stat st{};
    if (::lstat(native.c_str(), &st) != 0) return fail("missing");
    if (!S_ISREG(st.st_mode)) return fail("not a plain file");
    if (st.st_uid != ::geteuid()) return fail("owned by another user");
    if (static_cast<unsigned long long>(st.st_size) > cap) return fail("too large");
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("unreadable");
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        // The size from lstat is out of date if the file grows meanwhile, so the cap is held here
        // too; a file of exactly cap bytes passes.
        if (out.size() > cap) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok) {
        out.clear();
        return fail("unreadable");
    }
    return true;
}

}  // namespace qor::app
