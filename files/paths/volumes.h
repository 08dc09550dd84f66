// Mounted volumes. A file system mounted below /media, /run/media or /mnt is a
// volume named after the last component of its mount point; everything else
// belongs to the startup volume.
#pragma once

#include <cstddef>
#include <string>

namespace qor::files {

// The display name of the startup volume, the volume part of absolute path
// names on the root file system ("Startup:/home/a"). Linux has no volume
// names, so it is always "Startup".
const char *path_getboot();

// The current mount table (the text of /proc/self/mounts), or empty.
std::string volume_mount_table();

// The mount point of the first volume named name (length bytes) in the
// table, or empty when none is mounted.
std::string volume_mount_point(const std::string &table, const char *name, std::size_t length);

// When the native absolute path lies on a mounted volume (its mount point or
// below), the volume's name goes to name and the result is the length of the
// mount point's text in path; otherwise 0. The deepest mount point wins.
std::size_t volume_of_native_path(const std::string &table, const char *path, std::string &name);

// True for a native path that may lie on a mounted volume: one that begins
// with a folder where volumes are mounted.
bool volume_may_hold(const char *path);

}  // namespace qor::files
