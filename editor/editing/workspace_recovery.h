// The patcher's side of the workspace (crash recovery of open patchers): the
// record of a top-level patcher and the restore from one. The methods are
// added to the patcher class when it is registered.
#pragma once

#include "qor/qor.h"

namespace qor::editing {

// The path of the box that holds the patcher (with ".<index>" for one
// instance of a host with several); empty for a top-level patcher.
symbol *jpatcher_get_boxpath(object *p);
// Fills the record of a top-level patcher ("getqorworkspacedata").
void jpatcher_getqorworkspacedata(object *p, t_dictionary *d);
// With restore, reopens the patcher of the record and replays its logs
// (0, or -1 when it could not be reopened); without, deletes the logs the
// record names.
long jpatcher_restorefromqorworkspace(t_dictionary *d, long restore);
void jpatcher_restorefromqorworkspace_initpatcher(object *p, t_dictionary *d);
void jpatcher_restorefromqorworkspace_initsubpatcher(object *p);
// After a restore: a patcher that came back with unsaved changes is shown
// and says so.
void jpatcher_notifyloadfinished_fun(object *p);
void jpatcher_notifyqorworkspacechange(object *p);
void jpatcher_register_workspace(qorclass *c);

}  // namespace qor::editing
