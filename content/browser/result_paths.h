// A browser result names its file by a folder path and a file name; the
// picture boxes and categories resolve the two to a path id and the file
// name as the path layer knows it.
#pragma once

#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::content {

// True with the path id and file name of "<folder>/<file>" (one slash
// between, however long the two are).
inline bool result_resolve(const char *folder, const char *file, t_path &path, std::string &name) {
    std::string full = folder ? folder : "";
    if (!full.empty() && full.back() != '/') full += '/';
    full += file ? file : "";
    std::vector<char> out(full.size() + 4096, 0);
    t_path id = 0;
    if (path_frompathname(full.c_str(), &id, out.data()) != 0) return false;
    path = id;
    name = out.data();
    return true;
}

}  // namespace qor::content
