// The desktop's well-known folders, found the freedesktop way: each one can
// be moved by an environment variable, which is read on every call so that a
// test can run in a temporary home. Every result is an absolute native path
// without a trailing separator, or empty when the folder cannot be named.
// Nothing here creates a folder.
#pragma once

#include <string>

namespace qor::platform {

// $HOME, else the password database's home folder.
std::string standard_dir_home();
// The user's folder for application support data: $XDG_DATA_HOME, else
// ~/.local/share.
std::string standard_dir_appsupport();
// $XDG_DOCUMENTS_DIR, else ~/Documents.
std::string standard_dir_documents();
// $XDG_DESKTOP_DIR, else ~/Desktop.
std::string standard_dir_desktop();
// The system's temporary folder: $TMPDIR, else /tmp.
std::string standard_dir_temp();
// The folder that all users share: the first absolute entry of
// $XDG_DATA_DIRS, else /usr/local/share.
std::string standard_dir_shared();

}  // namespace qor::platform
