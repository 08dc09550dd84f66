#include "platform/folder_ref.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace qor::platform {
namespace {

bool stat_path(const char *path, struct stat &st) { return path[0] && ::stat(path, &st) == 0; }

bool fill(const char *resolved, const struct stat &st, folder_ref &out) {
    std::size_t n = std::strlen(resolved);
    if (n >= sizeof out.path) return false;
    std::memcpy(out.path, resolved, n + 1);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

}  // namespace

bool folder_ref_make(const char *native, folder_ref &out, bool *is_folder) {
    if (is_folder) *is_folder = false;
    if (!native || native[0] != '/') return false;
    char *resolved = ::realpath(native, nullptr);
    if (!resolved) return false;
    struct stat st {};
    bool ok = stat_path(resolved, st) && fill(resolved, st, out);
    std::free(resolved);
    if (ok && is_folder) *is_folder = S_ISDIR(st.st_mode);
    return ok;
}

bool folder_ref_valid(const folder_ref &ref) {
    struct stat st {};
    return stat_path(ref.path, st) && static_cast<std::uint64_t>(st.st_dev) == ref.device &&
           static_cast<std::uint64_t>(st.st_ino) == ref.inode;
}

bool folder_ref_same(const folder_ref &a, const folder_ref &b) {
    return a.inode != 0 && a.device == b.device && a.inode == b.inode;
}

bool folder_ref_parent(const folder_ref &ref, folder_ref &out) {
    if (ref.path[0] != '/') return false;
    char parent[sizeof ref.path];
    std::memcpy(parent, ref.path, sizeof parent);
    char *slash = std::strrchr(parent, '/');
    if (slash == parent)
        parent[1] = 0;  // a folder at the top, or "/" itself
    else
        *slash = 0;
    return folder_ref_make(parent, out, nullptr);
}

bool folder_ref_isfolder(const folder_ref &ref) {
    struct stat st {};
    return stat_path(ref.path, st) && S_ISDIR(st.st_mode);
}

bool folder_ref_moddate(const folder_ref &ref, std::uint64_t *seconds) {
    struct stat st {};
    if (!seconds || !stat_path(ref.path, st) || st.st_mtime < 0) return false;
    *seconds = static_cast<std::uint64_t>(st.st_mtime) + seconds_1904_to_1970;
    return true;
}

bool folder_ref_isvolumeroot(const folder_ref &ref) {
    if (std::strcmp(ref.path, "/") == 0) return true;
    folder_ref parent{};
    return folder_ref_parent(ref, parent) && ref.device != parent.device;
}

}  // namespace qor::platform
