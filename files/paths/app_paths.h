// The application's own name and file, recorded at start-up.
#pragma once

#include <string>

namespace qor::files {

// Records the executable's name and the application's file name (511 characters at most each).
void path_initappname();
// Records the file of the application (the running executable on this platform).
void path_getappfileref();

const std::string &app_name();
const std::string &app_file();
// The application's file name (the executable's own name here).
const std::string &app_file_name();

}  // namespace qor::files
