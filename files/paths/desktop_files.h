// The desktop's file services as the path layer uses them: whole-folder
// copies, moves and deletions, single-file copies and moves, extended
// attributes, the application-support and shared data folders, and the
// application bundle that encloses running code. Each helper turns path ids
// and names into absolute native paths first.
//
// Results: 0 on success, the system's error number from the file system,
// and 1 or -1 (as said for each) for failures found before the file system
// is asked. Only refusals post to the console.
#pragma once

#include <string>
#include <vector>

#include "platform/file_manager.h"
#include "qor/qor_types.h"

namespace qor::files {

// The id of the user's application-support folder ($XDG_DATA_HOME, else
// ~/.local/share; made when missing). 0, or -1 with *folder unchanged.
short cocoa_utils_appsupportfolderpath(t_path *folder);
// The id of the data folder shared by all users: the first absolute entry of
// $XDG_DATA_DIRS, else /usr/local/share. It is not made when missing: then
// the result is -1 and *folder unchanged.
short cocoa_utils_usersharedfolderpath(t_path *folder);

// Deletes the named item of the folder with everything in it (a symbolic
// link is removed itself). 1 when the path cannot be made, the name is not a
// single name, nothing is there, the item is the home folder or holds it, or
// the parent is id 0.
int cocoa_utils_path_deletefolder(t_path parent, const char *name);

// Copies (or moves) the source folder to the named folder in the destination
// parent, replacing whatever is there; *newfolder (may be null) gets the new
// folder's id. A copy leaves out every item whose path below the new folder
// contains one of the exclusion texts (null: none). Refused with 1: ids that
// do not resolve, a name that is not single, a folder copied onto or into
// itself, a destination that holds the source or the home folder, a parent
// of id 0.
int cocoa_utils_path_copyfolder(t_path source, t_path parent, const char *name, t_path *newfolder,
                                const std::vector<std::string> *exclusions, bool move);

// Copies or moves one item between two path names in any form. The same item
// on both sides: 0, nothing done. A folder at the destination is refused with
// a post and -1; a file there is replaced. -1 for a path that cannot be
// converted.
int cocoa_utils_copymovefile(const char *source, const char *destination, bool copy);
int cocoa_utils_copyfile(const char *source, const char *destination);
int cocoa_utils_movefile(const char *source, const char *destination);

// Removes an extended attribute from the named item of the folder (the folder
// itself for a null or empty name) and, for a folder, from everything beneath
// it, never through a symbolic link. 0, or -1 when the path cannot be made.
int cocoa_utils_removexattr(t_path folder, const char *name, const char *attribute);

// The application bundle that encloses the executable image holding the
// function: of the folders that stand before a "Contents" component of the
// image's path, the one whose identifier is the application's, else the
// innermost. Empty when the path has no "Contents" component.
std::string GetCurrentlyExecutingBundleOfFunction(const void *function);
// The same for this library's own code.
std::string GetCurrentlyExecutingBundle();
// Whether the item at a native path is the main application: a bundle whose
// identifier is the application's (compared without regard to case), or, as
// it is installed without a bundle, the executable program file "qor".
bool is_main_application(const std::string &native);
// The enclosing bundle of an image file given by its path.
std::string enclosing_bundle_of_image(const std::string &image_file);

// Copies (or moves) a folder as cocoa_utils_path_copyfolder does, with a
// filter deciding which items are made.
int copy_folder(t_path source, t_path parent, const char *name, t_path *newfolder,
                const platform::copy_filter &filter, bool move);

}  // namespace qor::files
