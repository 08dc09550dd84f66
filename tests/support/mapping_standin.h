// A recording stand-in for the parameter-mapping engine and the parameter
// services, as the canvas and the view reach them (by the bindings of the
// service names):
// - "parameter_api_objectisparameter" answers 1 for the objects the test
//   listed in `parameters`;
// - "parameter_api_objectismappable" answers 1 for the boxes listed in
//   `mappable`; "parameter_api_getparameterenablestate" the state the test
//   set in `states` (0 for others); "parameter_api_getparamname" the box's
//   name in `names`;
// - "parameter_map_mappingenabled" notes "mappingenabled <kind> <on>" and
//   keeps the mode in `mode` (the empty kind for none);
//   "parameter_map_ismapping" answers whether a mode is on, and its kind;
//   boxes listed in `plain` answer 1 only when the question allows boxes
//   whose parameter mode is off;
// - "parameter_map_ismapped" answers 1 for the names in `mapped`, and for
//   the names `mapped_as` gives the kind asked;
// - "parameter_map_setlearning_forparameter" notes "learn <name>";
//   "parameter_map_deletemap_forsource" notes "deletemap <kind> <name>".
// install_mapping_standin() binds them all and clears the record;
// remove_mapping_standin() unbinds them.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::test {

struct mapping_record {
    std::vector<object *> parameters;
    std::vector<object *> mappable;
    std::map<object *, long> states;
    std::map<object *, symbol *> names;
    std::vector<symbol *> mapped;
    std::vector<object *> plain;
    std::map<symbol *, symbol *> mapped_as;  // name -> kind
    std::vector<std::string> calls;
    symbol *mode = nullptr;
    object *lastpatcher = nullptr;
};

inline mapping_record &mapping() {
    static auto *r = new mapping_record;
    return *r;
}

namespace mapping_detail {

template <typename T>
bool listed(const std::vector<T> &v, T x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// (patcher, box or its object), as the service is called.
inline long objectisparameter(object *patcher, object *box) {
    if (!patcher || !box) return 0;
    if (listed(mapping().parameters, box)) return 1;
    object *inner = jbox_get_object(box);
    return inner && listed(mapping().parameters, inner) ? 1 : 0;
}

inline long objectismappable(object *, object *box, long include_plain) {
    return listed(mapping().mappable, box) || (include_plain && listed(mapping().plain, box)) ? 1 : 0;
}

inline long enablestate(object *, object *box) {
    auto it = mapping().states.find(box);
    return it == mapping().states.end() ? 0 : it->second;
}

inline symbol *paramname(object *, object *box) {
    auto it = mapping().names.find(box);
    return it == mapping().names.end() ? gensym("") : it->second;
}

inline void mappingenabled(object *patcher, symbol *kind, long on) {
    mapping().lastpatcher = patcher;
    mapping().calls.push_back("mappingenabled " + std::string(kind ? kind->name : "null") + " " + std::to_string(on));
    mapping().mode = on ? kind : nullptr;
}

inline long ismapping(object *, symbol **kind) {
    if (kind) *kind = mapping().mode;
    return mapping().mode ? 1 : 0;
}

inline long ismapped(object *, symbol *kind, symbol *name) {
    auto it = mapping().mapped_as.find(name);
    return listed(mapping().mapped, name) || (it != mapping().mapped_as.end() && it->second == kind) ? 1 : 0;
}

inline long setlearning(object *, symbol *name) {
    mapping().calls.push_back("learn " + std::string(name ? name->name : "null"));
    return 0;
}

inline void deletemap(object *, symbol *kind, symbol *name) {
    mapping().calls.push_back("deletemap " + std::string(kind ? kind->name : "null") + " " +
                              std::string(name ? name->name : "null"));
}

}  // namespace mapping_detail

inline void install_mapping_standin() {
    mapping() = mapping_record{};
    auto bind = [](const char *name, void *fn) { gensym(name)->binding = fn; };
    bind("parameter_api_objectisparameter", reinterpret_cast<void *>(&mapping_detail::objectisparameter));
    bind("parameter_api_objectismappable", reinterpret_cast<void *>(&mapping_detail::objectismappable));
    bind("parameter_api_getparameterenablestate", reinterpret_cast<void *>(&mapping_detail::enablestate));
    bind("parameter_api_getparamname", reinterpret_cast<void *>(&mapping_detail::paramname));
    bind("parameter_map_mappingenabled", reinterpret_cast<void *>(&mapping_detail::mappingenabled));
    bind("parameter_map_ismapping", reinterpret_cast<void *>(&mapping_detail::ismapping));
    bind("parameter_map_ismapped", reinterpret_cast<void *>(&mapping_detail::ismapped));
    bind("parameter_map_deletemap_forsource", reinterpret_cast<void *>(&mapping_detail::deletemap));
    bind("parameter_map_setlearning_forparameter", reinterpret_cast<void *>(&mapping_detail::setlearning));
}

inline void remove_mapping_standin() {
    for (const char *name : {"parameter_api_objectisparameter", "parameter_api_objectismappable",
                             "parameter_api_getparameterenablestate", "parameter_api_getparamname",
                             "parameter_map_mappingenabled", "parameter_map_ismapping", "parameter_map_ismapped",
                             "parameter_map_deletemap_forsource", "parameter_map_setlearning_forparameter"})
        gensym(name)->binding = nullptr;
}

}  // namespace qor::test
