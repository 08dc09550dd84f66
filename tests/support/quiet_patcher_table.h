// A patcher interface table for tests that answers every operation with
// nothing (null, 0, -1 for a refused layer, a cancelled dialog); a test
// derives from it and overrides the operation it is about.
#pragma once

#include "qor/qor_interfaces.hpp"

namespace qor::test {

struct quiet_qorpatcher_interface : qorpatcher_interface {
    object *jmouse_getobject() override { return nullptr; }
    void jboxgroup_restorefromdictionary(object *, t_dictionary *) override {}
    void jboxgroup_appendtodictionary(object *, t_dictionary *) override {}
    long jbox_invalidate_layer(object *, object *, symbol *) override { return -1; }
    void fillspec_getfillcolor_atposition(void *, double, t_jrgba *) override {}
    long appbuilder_logfile_forstandalonecopy(const char *, t_path, int32_t) override { return 0; }
    void *packages_getserverpackages() override { return nullptr; }
    void *snippet_file_to_dbid(const char *, t_path) override { return nullptr; }
    void templates_applyattributes(object *, symbol *) override {}
    t_dictionary *templates_loaddefault(symbol *) override { return nullptr; }
    void *recent_add(const char *, t_path, t_fourcc, short) override { return nullptr; }
    void jgraphics_path_destroy(t_jpath *) override {}
    void jgraphics_destroy(t_jgraphics *) override {}
    long jdialog_showtext(const char *, const char *, long, char **edited) override {
        *edited = nullptr;
        return -1;
    }
};

}  // namespace qor::test
