// The zip support: the "qorzlib" object's one method, unzip, on the
// toolkit's zip reader.
#pragma once

#include <string>

namespace qor::platform {

// Unpacks every member of the archive into the folder (made when missing).
// The archive is refused whole, before anything is written, when it is no
// zip archive (no end record), when its directory is damaged (fewer members
// can be read than its end record counts), or when a member names an
// absolute path, a ".." component or a symbolic link, or would be written
// through a symbolic link that the folder already holds. A member whose data
// gives fewer or more bytes than its size stops the unpacking. False with the
// reason in error.
bool unzip(const std::string &archive, const std::string &folder, std::string &error);

}  // namespace qor::platform

extern "C" {
// Registers the class "qorzlib" in the "nobox" name space (once).
void qorzlib_initclass(void);
}
