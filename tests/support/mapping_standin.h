// A recording stand-in for the parameter-mapping engine as the canvas's keys
// reach it (by the bindings of the service names):
// - "parameter_api_objectisparameter" answers 1 for the objects the test
//   listed in `parameters`;
// - "parameter_map_mappingenabled" notes "mappingenabled <kind> <on>".
// install_mapping_standin() binds both and clears the record;
// remove_mapping_standin() unbinds them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "qor/qor.h"

namespace qor::test {

struct mapping_record {
    std::vector<object *> parameters;
    std::vector<std::string> calls;
};

inline mapping_record &mapping() {
    static auto *r = new mapping_record;
    return *r;
}

namespace mapping_detail {

inline long objectisparameter(object *o) {
    const auto &p = mapping().parameters;
    return std::find(p.begin(), p.end(), o) != p.end() ? 1 : 0;
}

inline void mappingenabled(symbol *kind, long on) {
    mapping().calls.push_back("mappingenabled " + std::string(kind ? kind->name : "null") + " " + std::to_string(on));
}

}  // namespace mapping_detail

inline void install_mapping_standin() {
    mapping().parameters.clear();
    mapping().calls.clear();
    gensym("parameter_api_objectisparameter")->binding = reinterpret_cast<void *>(&mapping_detail::objectisparameter);
    gensym("parameter_map_mappingenabled")->binding = reinterpret_cast<void *>(&mapping_detail::mappingenabled);
}

inline void remove_mapping_standin() {
    gensym("parameter_api_objectisparameter")->binding = nullptr;
    gensym("parameter_map_mappingenabled")->binding = nullptr;
}

}  // namespace qor::test
