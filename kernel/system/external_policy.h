// What the loader of externals asks of the application before it loads a
// bundle that someone other than the user may have changed: whether the
// bundle still needs the check, recording one the user accepted, asking the
// user, and the notice for loads that were refused. The start-up fills the
// table; until then no bundle is checked.
#pragma once

#include "qor/qor_types.h"

namespace qor::kernel {

struct external_policy {
    // Whether the bundle of the folder still needs checking.
    bool (*needs_check)(t_path path, const char *filename) = nullptr;
    // Records the bundle as checked, as it is now.
    void (*mark_checked)(t_path path, const char *filename) = nullptr;
    // A modal question with a check box (state in and out): 1 when the user
    // agrees, else 0 (also when nothing can be shown).
    long (*ask)(const char *title, const char *text, const char *checkbox, char *state) = nullptr;
    // The notice of refused loads, run from a qelem on the main thread.
    void (*refused_notice)() = nullptr;
};

// Fills the table; called once at start-up, before any external loads.
void external_policy_set(const external_policy &policy);
const external_policy &external_policy_get();

}  // namespace qor::kernel
