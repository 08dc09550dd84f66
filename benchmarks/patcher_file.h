// A patcher read from a document file the way the benchmarks' child
// processes load their chains: the file's "patcher" dictionary made into a
// patcher outside any box. Null when the file cannot be read.
#pragma once

#include <filesystem>
#include <string>

#include "qor/qor.h"

namespace qor::bench {

inline object *read_patcher_file(const std::string &file) {
    t_dictionary *d = nullptr;
    char name[QOR_PATH_CHARS];
    t_path folder = 0;
    const std::filesystem::path path(file);
    path_frompathname(path.parent_path().c_str(), &folder, name);
    if (dictionary_read(path.filename().c_str(), folder, &d) != 0 || !d) return nullptr;
    object *inner = nullptr;
    dictionary_getdictionary(d, gensym("patcher"), &inner);
    object *p = static_cast<object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    jpatcher_fromdictionary(p, reinterpret_cast<t_dictionary *>(inner));
    object_free(d);
    return p;
}

}  // namespace qor::bench
