// The file manager: copies, moves and deletions of files and whole folders,
// extended attributes, and the executable image that holds some code. Every
// operation acts on a symbolic link itself, never on what it points at.
// Results are 0 or the system's error number (errno).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qor::platform {

// Decides for each item under a folder being copied whether it is made:
// relative is the item's path below the copy's top folder ("a", "a/b.txt"),
// folder tells whether it is a folder. false leaves the item out, and
// everything in it.
using copy_filter = std::function<bool(std::string_view relative, bool folder)>;

// The file layer's code for a system error number: -5000 when access is
// refused (EACCES, EPERM, EROFS), else the negated number (-1 for none).
long file_error_of(int error);

// True when something (a symbolic link counts, even a broken one) is there.
bool item_exists(const char *native);
// True when a folder is there, or a symbolic link to one.
bool item_is_folder(const char *native);
// True when both paths name one item, either themselves or where their
// symbolic links lead.
bool same_item(const char *a, const char *b);

// Removes the item and, for a folder, everything in it.
int remove_item(const char *native);
// Copies the item (a folder with everything in it that the filter lets
// through) to a destination where nothing may exist yet. Symbolic links are
// copied as links; permissions and modification dates are kept. A copy that
// fails half way is removed again.
int copy_item(const char *source, const char *destination, const copy_filter &filter = {});
// Moves the item to a destination where nothing may exist yet; across file
// systems it is copied and then removed, and a failed copy leaves the
// source as it was.
int move_item(const char *source, const char *destination);

// Copies (copy set) or moves the item to destination, taking the place of
// whatever file or link stands there. The new item is made beside the old one
// first and then renamed over it, so a copy or move that fails leaves the
// destination as it was.
int replace_item(const char *source, const char *destination, bool copy);

// Makes the item at destination through a new item beside it: make(staging)
// builds the new item at the staging path given to it (0 or errno), which is
// then renamed over destination. When anything fails, undo(staging) (by
// default: remove it) runs and destination stays as it was. 0 or errno.
int replace_through_staging(const char *destination, const std::function<int(const char *staging)> &make,
                            const std::function<void(const char *staging)> &undo = {});

// The file a path names when the path is a symbolic link (the link is
// followed to the end), else the path itself.
std::string through_link(const char *native);

// Writes a whole file anew with the given bytes, never truncating in place:
// the bytes go to a new file beside it, which is flushed to the disk and
// renamed over the old one (a symbolic link is written through, to what it
// leads to). The new file keeps the old one's permissions and user extended
// attributes (its stored type and creator among them). A save that fails
// half way leaves the old file whole and the new one removed. A file that
// is not there yet gets new_mode as its permissions when one is given (else
// what the process's mask leaves of 0666). 0 or errno.
int save_file(const char *native, const void *data, std::size_t size, int new_mode = -1);

// Whether the file (through a symbolic link) holds exactly these bytes.
bool file_holds(const char *native, const void *data, std::size_t size);

// Removes an extended attribute from the item and, for a folder, from
// everything beneath it. Items that do not carry it, or refuse, are passed by.
void remove_xattr(const char *native, const char *attribute);

// Whether the item (not what a link leads to) carries any extended attribute:
// one call that spares reading each attribute of the many that carry none.
// *unsupported, when given, tells whether the file system answered that it
// keeps no extended attributes at all (then none of its items carries one).
bool has_xattrs(const char *native, bool *unsupported = nullptr);
// The value (at most 256 bytes) of an extended attribute of the item; false
// when the item does not carry it.
bool get_xattr(const char *native, const char *attribute, std::string &value);
// Gives the item an extended attribute with that value. False on failure.
bool set_xattr(const char *native, const char *attribute, std::string_view value);
// Gives the open file every user extended attribute ("user.*") of the item
// at from; those that cannot be copied are passed by.
void copy_user_xattrs(const char *from, int fd);

// The absolute path of the executable image (the program or a shared
// library) that holds the code at address; empty when none is known.
std::string image_file_of(const void *address);

}  // namespace qor::platform
