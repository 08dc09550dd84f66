// What the searches need of subsystems that are not written yet: the
// collections, the snippets and the open projects. Each entry has a default
// that answers none (no collection, no snippet, no open project); tests put
// recording entries in their place.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qor/qor.h"

namespace qor::content {

struct search_services {
    // The collection named name in one place: "user", "hollowmere" (the
    // factory collections) or a package's name. Writes its type ("filelist"
    // or "query") and its contents as text; false when there is none.
    std::function<bool(const std::string &place, const std::string &name, std::string &type, std::string &contents)>
        find_collection;
    // The names of the user's (flags 1) or the factory (flags 2) collections.
    std::function<std::vector<std::string>(long flags)> collection_names;
    // For each package with a collections folder: its name and the names of
    // its collections.
    std::function<std::vector<std::pair<std::string, std::vector<std::string>>>()> package_collection_names;
    // New collection dictionaries: the user's (1) or the factory's (2), or of
    // one package (0, with the package's name). The caller owns them.
    std::function<std::vector<t_dictionary *>(long flags, const std::string &package)> collection_dictionaries;
    // True when the snippet folder is outside the user's snippets folder.
    std::function<bool(t_path folder)> snippet_pathisreadonly;
    // True when a snippet named "<name> Example" exists.
    std::function<bool(const std::string &object_name)> snippet_exists_forobjectname;
    // The names of the open projects.
    std::function<std::vector<std::string>()> open_projects;
};

// The services the searches use; set_search_services replaces them (an empty
// entry answers none). Set them before searching, not while searches run.
const search_services &search_services_get();
void set_search_services(const search_services &services);

}  // namespace qor::content
