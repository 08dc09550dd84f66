// A recording stand-in for a project: the direct methods a collective's merge
// and a device's unfreeze call, each recorded as "selector" or
// "selector|argument", with answers the test sets.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "probe_objects.h"
#include "qor/qor.h"

namespace qor::test {

struct standin_project {
    object ob;
    t_atom_long devpathtype;
    t_path projectpath;                     // getprojectpath's answer
    t_path defaultpath;                     // getprojectpath_default switches to it
    std::vector<std::string> *calls;
    std::vector<std::string> *wantsglobal;  // file names that filewantsglobal answers 1 for
};

namespace project_methods {

inline void record(standin_project *x, const std::string &call) { x->calls->push_back(call); }

inline long getprojectpath(standin_project *x) {
    record(x, "getprojectpath");
    return x->projectpath;
}

inline long getprojectpath_default(standin_project *x) {
    record(x, "getprojectpath_default");
    x->projectpath = x->defaultpath;
    return x->projectpath;
}

inline void getpotentialprojectpathname(standin_project *x, char *text) {
    record(x, "getpotentialprojectpathname");
    if (text) path_toabsolutesystempath(x->projectpath, "", text);
}

inline void ensuredevpath(standin_project *x) { record(x, "ensuredevpath"); }

inline void setunfreezing(standin_project *x, long flag) { record(x, "setunfreezing|" + std::to_string(flag)); }

inline long filewantsglobal(standin_project *x, symbol *name) {
    for (const std::string &n : *x->wantsglobal)
        if (name && n == name->name) return 1;
    return 0;
}

inline void setfilewantsglobal(standin_project *x, symbol *name, long flag) {
    record(x, "setfilewantsglobal|" + std::string(name ? name->name : "") + "|" + std::to_string(flag));
}

inline void parentpatcher_changed(standin_project *x, object *) { record(x, "parentpatcher_changed"); }

inline void project_free(standin_project *x) {
    delete x->calls;
    delete x->wantsglobal;
}

}  // namespace project_methods

inline qorclass *standin_project_class() {
    using namespace project_methods;
    static qorclass *c = [] {
        qorclass *k = class_new("test.project", nullptr, as_method(project_free), sizeof(standin_project), nullptr, 0);
        class_addattr(k, attr_offset_new("devpathtype", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(standin_project, devpathtype)));
        class_addmethod(k, as_method(getprojectpath), "getprojectpath", ARG_DIRECT, 0);
        class_addmethod(k, as_method(getprojectpath_default), "getprojectpath_default", ARG_DIRECT, 0);
        class_addmethod(k, as_method(getpotentialprojectpathname), "getpotentialprojectpathname", ARG_DIRECT, 0);
        class_addmethod(k, as_method(ensuredevpath), "ensuredevpath", ARG_DIRECT, 0);
        class_addmethod(k, as_method(setunfreezing), "setunfreezing", ARG_DIRECT, 0);
        class_addmethod(k, as_method(filewantsglobal), "filewantsglobal", ARG_DIRECT, 0);
        class_addmethod(k, as_method(setfilewantsglobal), "setfilewantsglobal", ARG_DIRECT, 0);
        class_addmethod(k, as_method(parentpatcher_changed), "parentpatcher_changed", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A new stand-in whose project folder is the path; free it with object_free.
inline standin_project *standin_project_new(t_path projectpath) {
    auto *x = static_cast<standin_project *>(object_alloc(standin_project_class()));
    x->devpathtype = 0;
    x->projectpath = projectpath;
    x->defaultpath = projectpath;
    x->calls = new std::vector<std::string>;
    x->wantsglobal = new std::vector<std::string>;
    return x;
}

}  // namespace qor::test
