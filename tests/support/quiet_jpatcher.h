// A patcher layer that answers every question with the least harmless answer:
// no outlets disabled, no top-level patcher, nothing stored. Stand-ins derive
// from it and override what their tests need.
#pragma once

#include "qor/qor.h"
#include "qor/qor_interfaces.hpp"

namespace qor::test {

struct quiet_jpatcher : interface_jpatcher {
    void jpatcher_error_obtrusive_owner(object *, object *, const char *, object *, long, const char *, const char *,
                                        symbol *) override {}
    char jpatcher_get_outletsdisabled(object *) override { return 0; }
    void jpatcher_set_outletsdisabled(object *, char) override {}
    object *jpatcher_get_toppatcher(object *) override { return nullptr; }
    long jpatcher_workspace_qtx_restore(object *, t_hashtab *) override { return 0; }
    void jpatcher_workspace_recoveredits(object *) override {}
    void jpatcher_workspace_add(object *) override {}
    void *jpatcher_workspace_remove(object *) override { return nullptr; }
    void jpatcher_toolbarmods_appendtodictionary(object *, t_dictionary *) override {}
    long jpatcher_toolbarmods_fromdictionary(object *, t_dictionary *) override { return 0; }
    void jpatcher_cleardependencies(object *) override {}
    void jpatcher_cleardependencylist(object *) override {}
    long jpatcher_doappenddependencycachetofile(object *, long) override { return 0; }
    long jpatcher_savedependencies(object *, t_dictionary *) override { return 0; }
    long jpatcher_restoredependencies(object *, t_dictionary *) override { return 0; }
};

}  // namespace qor::test
