// The tests' console with the collectives' search hook of the application
// in place (the quiet table answers "no collective is loading"), and a
// current project the test may set.
#pragma once

#include "qor/qor.h"
#include "qor/qor_collectives.h"
#include "quiet_core_table.h"

namespace qor::test {

class collective_console : public console {
public:
    short event_locatefile_collectiveload(char *name, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                                          short numtypes) override {
        return ::event_locatefile_collectiveload(name, path, type, typelist, numtypes);
    }
    object *event_getproject(object **top) override {
        if (top) *top = nullptr;
        return project;
    }
    object *project = nullptr;
};

}  // namespace qor::test
