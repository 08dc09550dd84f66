// The file layer's internal file operations: opening and creating files in a
// folder record, whole-file saves, the place where a file's type is stored,
// and copies and moves between folder records.
#pragma once

#include <cstddef>
#include <string>

#include "files/paths/desktop_files.h"
#include "files/paths/path_table.h"
#include "qor/qor_sysfile.h"
#include "qor/qor_types.h"

namespace qor::files {

// Opens the named file of the folder with the permission (1 read, 2 write,
// 3 both) into *out, or with create makes it when missing (taking the
// template file's dates and metadata) and opens it for reading and writing;
// an existing file is used as it is, never truncated. 0; -1 when an
// unmade file cannot be opened; else the file layer's error code.
long pathobject_createfile(const pathobject &folder, const char *name, t_filehandle *out, t_fourcc type,
                           short permission, bool create);

// Stores a file's four-character type (path_overwritefile gives the copy its
// type; files made plain, or saved, keep what they had).
void path_store_filetype(const std::string &native, t_fourcc type);

// The one whole-file save of the file layer: the named file of the folder is
// replaced by the bytes (platform::save_file: a new file beside it, flushed
// and renamed over it, keeping the old one's permissions and stored type; a
// failed save leaves the old file whole). With folder 0 (or the default folder) the name may be a full path
// name, as for path_createsysfile. 0, -1 for a folder or name that cannot be
// used, else the file layer's error code.
long path_savefile(t_path path, const char *name, const void *data, std::size_t size);
// The same for the text of a handle (less one trailing zero byte), its line
// ends converted as sysfile_writetextfile does with textflags. Settings
// files written at every quit pass only_when_changed: a file that already
// holds exactly these bytes is left alone (no new file, no flush to disk).
long path_savetext(t_path path, const char *name, t_handle text, long textflags, bool only_when_changed = false);
// dictionary_write, with the same choice.
long dictionary_write_file(t_dictionary *d, const char *filename, t_path path, bool only_when_changed);

// The full path that a save of the named file of the folder writes (path
// becomes the folder a full path name given with the default folder names).
// A name that is not a single name is posted as caller's error, unless
// caller is null.
bool path_savenative(t_path &path, const char *name, std::string &native, const char *caller = "path_savefile");

// Settings files saved on the user's actions: the text is converted here,
// and the file is then written by the settings writer thread (save_queue.h),
// left alone when it holds these bytes already; a file made new gets
// new_mode (-1: the usual permissions). 0 once handed over; -1 or the file
// layer's code when the text or the name cannot be used. A failed write is
// posted on the console with the file's path. dictionary_read of the file
// waits for its pending writes.
long path_savetext_later(t_path path, const char *name, t_handle text, long textflags, int new_mode = -1);
long dictionary_write_later(t_dictionary *d, const char *filename, t_path path, int new_mode = -1);

}  // namespace qor::files

// Copy or move one file between folder records through the desktop helper;
// the same folder and name on both sides does nothing. 0, -1 for an invalid
// record or name, else the helper's error code (posted).
long pathobject_movefile(pathobject *src, const char *srcname, pathobject *dst, const char *dstname);
long pathobject_copyfile(pathobject *src, const char *srcname, pathobject *dst, const char *dstname);
