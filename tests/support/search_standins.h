// Stand-ins for the searches' neighbours: collections, snippets and open
// projects filled by the test, recording what the searches asked; and the
// file index of a test built over its fixture folders.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "content/database/file_index.h"
#include "content/search/search_services.h"

namespace qor::test {

struct search_standins {
    struct collection {
        std::string type, contents;
    };
    // place ("user", "hollowmere" or a package) -> name -> collection
    std::map<std::string, std::map<std::string, collection>> collections;
    std::vector<std::string> user_names, factory_names;
    std::vector<std::pair<std::string, std::vector<std::string>>> packages;
    std::vector<std::string> projects;
    std::vector<std::string> examples;  // objects with an example snippet
    bool readonly = false;
    std::vector<std::string> asked;  // "place/name" of each collection asked for

    search_standins() { install(); }
    ~search_standins() { qor::content::set_search_services({}); }

    void install() {
        qor::content::search_services s;
        s.find_collection = [this](const std::string &place, const std::string &name, std::string &type,
                                   std::string &contents) {
            asked.push_back(place + "/" + name);
            auto p = collections.find(place);
            if (p == collections.end()) return false;
            auto c = p->second.find(name);
            if (c == p->second.end()) return false;
            type = c->second.type;
            contents = c->second.contents;
            return true;
        };
        s.collection_names = [this](long flags) { return flags == 1 ? user_names : factory_names; };
        s.package_collection_names = [this] { return packages; };
        s.collection_dictionaries = [this](long flags, const std::string &package) {
            std::vector<std::string> names = flags == 1 ? user_names : flags == 2 ? factory_names
                                                                                   : std::vector<std::string>{};
            for (const auto &p : packages)
                if (flags == 0 && p.first == package) names = p.second;
            std::vector<t_dictionary *> out;
            for (const auto &n : names) {
                t_dictionary *d = dictionary_new();
                dictionary_appendsym(d, gensym("name"), gensym(n.c_str()));
                out.push_back(d);
            }
            return out;
        };
        s.snippet_pathisreadonly = [this](t_path) { return readonly; };
        s.snippet_exists_forobjectname = [this](const std::string &name) {
            for (const auto &e : examples)
                if (e == name) return true;
            return false;
        };
        s.open_projects = [this] { return projects; };
        qor::content::set_search_services(s);
    }
};

}  // namespace qor::test
