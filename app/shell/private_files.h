// Files of the user's own in the Settings folder that other users must not
// read or plant: folders made 0700 and files 0600, a symbolic link or an item
// of another user in their place refused, and whole-file writes that go to a
// new file beside the old one, flushed and renamed over it, so that a write
// failing half way keeps the previous file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qor::app {

// The Settings folder's native path, made when missing; empty when it cannot
// be had.
std::string settings_folder_native();

// Makes the folder (mode 0700) when missing; true when a folder of this user
// that nobody else can enter is there afterwards (one that others could
// enter is closed first). A symbolic link or another user's folder is refused.
bool private_folder(const std::string &native);

// True when the item is a regular file of this user (not a symbolic link).
bool private_file_ok(const std::string &native);

// Creates an empty file of mode 0600 unless something is there: 0, or errno
// (EEXIST when the name is taken).
int create_private_file(const std::string &native);

// Replaces the file with the bytes through a new file beside it (0600),
// flushed to the disk and renamed over it. 0 or errno; on failure the old
// file stays as it was and the new one is removed.
int write_private_file(const std::string &native, const std::string &bytes);
// The same with the bytes given as pieces, written one after the other (a
// large text put together from kept parts is not copied into one block).
int write_private_file(const std::string &native, const std::vector<std::string_view> &pieces);

// Reads a private file whole; false (with the reason in why) when it is
// missing, not a regular file of this user, larger than cap bytes or
// unreadable.
bool read_private_file(const std::string &native, std::size_t cap, std::string &out, std::string *why = nullptr);

}  // namespace qor::app
