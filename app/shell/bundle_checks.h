// The application's side of the check of external bundles that others may
// have changed: which bundles still need it (none inside the support folder;
// others until the user accepted them as they are now), the question put to
// the user, and the notice shown in the front patcher when loads were
// refused. The loader reaches them through its policy table.
#pragma once

#include "qor/qor.h"

extern "C" {

// Whether the bundle of the folder still needs the check: false inside the
// application's support folder and for a bundle accepted before and not
// changed since (its folder and library are the same files, of the same
// size, times and mode).
bool external_bundleload_checkvalid(t_path path, const char *filename);
// Records the bundle as accepted, as it is now (for the rest of the run).
void external_bundleload_markaschecked(t_path path, const char *filename);
// Posts "Could not load external(s) due to system security policy." with a
// link in the front patcher (the console's when no patcher window is in
// front); nothing when there is no patcher.
void external_bundleload_obtrusiveerror(void);
// The modal text dialog with a check box and the buttons "OK" and "Cancel":
// 1 for "OK" (the box's state written back through state), 0 otherwise,
// also without a display and while dialogs are suppressed.
long install_showtext_withtoggle(const char *title, const char *text, const char *checkbox, char *state);

}  // extern "C"
