// Folder references: what names a file or folder so that it can be found
// again and told apart from another item that later takes its place. Here a
// reference is the item's absolute native path (symbolic links resolved) and
// its device and inode numbers.
#pragma once

#include <cstdint>

#include "qor/qor_path.h"

namespace qor::platform {

using folder_ref = t_fsref;

// Makes a reference from an absolute native path, following symbolic links.
// False when nothing exists there or the path is too long; *is_folder (may be
// null) tells whether the item is a folder.
bool folder_ref_make(const char *native, folder_ref &out, bool *is_folder);

// True while the reference's path still leads to the very item it was made
// from (the same device and inode).
bool folder_ref_valid(const folder_ref &ref);

// True when both references name the same item.
bool folder_ref_same(const folder_ref &a, const folder_ref &b);

// The reference of the folder that holds the item; the root folder "/" is
// its own parent. False when the parent cannot be reached.
bool folder_ref_parent(const folder_ref &ref, folder_ref &out);

// True when the item is (still) a folder.
bool folder_ref_isfolder(const folder_ref &ref);

// The item's content modification date in seconds since 1 January 1904.
bool folder_ref_moddate(const folder_ref &ref, std::uint64_t *seconds);

// True when the item is the root folder of a volume: "/" or a mount point
// (its device differs from its parent's).
bool folder_ref_isvolumeroot(const folder_ref &ref);

// Seconds between 1 January 1904 and 1 January 1970.
constexpr std::uint64_t seconds_1904_to_1970 = 2082844800ULL;

}  // namespace qor::platform
