#include "files/paths/volumes.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace qor::files {
namespace {

constexpr const char *kVolumeRoots[] = {"/media/", "/run/media/", "/mnt/"};

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The mount table writes a space, a tab, a line feed and a backslash in a
// mount point as three octal digits after a backslash.
std::string unescape_mount_point(const std::string &field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char *d = field.c_str() + i + 1;
            if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' && d[2] <= '7') {
                out += static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The volume name of a mount point, or empty when the mount point is not a
// volume: it must lie strictly below one of the volume roots, hold no ':' or
// backslash (which path names read as separators), and not be named as the
// startup volume.
std::string volume_name_of(const std::string &mount_point) {
    bool below_root = false;
    for (const char *root : kVolumeRoots)
        if (starts_with(mount_point.c_str(), root) && mount_point.size() > std::strlen(root)) below_root = true;
    if (!below_root || mount_point.back() == '/' || mount_point.find_first_of(":\\") != std::string::npos)
        return {};
    std::string name = mount_point.substr(mount_point.find_last_of('/') + 1);
    return name == path_getboot() ? std::string() : name;
}

// Calls f(mount point, volume name) for each volume of the table until f
// returns true.
template <typename F>
void for_each_volume(const std::string &table, F f) {
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, field;
        if (!(fields >> device >> field)) continue;
        std::string mount_point = unescape_mount_point(field);
        std::string name = volume_name_of(mount_point);
        if (!name.empty() && f(mount_point, name)) return;
    }
}

}  // namespace

const char *path_getboot() { return "Startup"; }

std::string volume_mount_table() {
    std::ifstream in("/proc/self/mounts");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string volume_mount_point(const std::string &table, const char *name, std::size_t length) {
    std::string found;
    if (!name || !length) return found;
    for_each_volume(table, [&](const std::string &mount_point, const std::string &volume) {
        if (volume.size() != length || volume.compare(0, length, name, length) != 0) return false;
        found = mount_point;
        return true;
    });
    return found;
}

std::size_t volume_of_native_path(const std::string &table, const char *path, std::string &name) {
    std::size_t best = 0;
    if (!path) return 0;
    for_each_volume(table, [&](const std::string &mount_point, const std::string &volume) {
        std::size_t n = mount_point.size();
        if (n > best && std::strncmp(path, mount_point.c_str(), n) == 0 && (path[n] == 0 || path[n] == '/')) {
            best = n;
            name = volume;
        }
        return false;
    });
    return best;
}

bool volume_may_hold(const char *path) {
    for (const char *root : kVolumeRoots)
        if (starts_with(path, root)) return true;
    return false;
}

}  // namespace qor::files
