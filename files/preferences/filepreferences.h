// The File Preferences window's controller: a list of search-path slots
// (number, name, folder, flags), edited either on the application's own
// search-path preferences or, with a client object, by messages to that
// client ("pathslot_*"). The window is a patcher holding one viewer box whose
// data view shows a row per slot; both are made by class name. Internal to the
// library: nothing here is exported.
#pragma once

#include "qor/qor_types.h"

typedef struct _filepreferences t_filepreferences;

extern "C" {

// Registers the controller class ("filepreferences", "nobox") and interns the
// column names. Safe to call more than once.
void filepreferences_initclass(void);

// A controller for the client (null: the application's search-path
// preferences), without a window, titled "File Preferences". Freeing it frees
// its window patcher.
t_filepreferences *filepreferences_new(object *client);

// Makes the window on first use, shows it, refreshes the rows and updates the
// toolbar commands.
void filepreferences_doshow(t_filepreferences *x);

// Makes the viewer's rows match the slot count: adds the missing rows,
// deletes those past the count, or redraws them all when they match.
void filepreferences_updatepaths(t_filepreferences *x);

// Refreshes the rows of the application's own controller when its window is
// open; the search-path preferences call it when they change.
void filepreferences_update(void);

// Adds the row of a slot to the viewer (null: the current viewer), enabled
// unless the slot is read-only, and scrolls it into sight.
void fpviewer_addrow(object *viewer, long slot);

// One slot change: a "pathslot_set*" message to the client, or, without one,
// a change of the search-path preferences (which save themselves) and of the
// search path in use. 0, or -1 for a slot below 1.
long pathslot_setname(object *client, long slot, symbol *name);
long pathslot_setpath(object *client, long slot, symbol *path);
long pathslot_setflags(object *client, long slot, long flags);

// The application's "File Preferences" command: shows the application's own
// controller, made on first use (editor targets only).
void qor_filepreferences(void);

}  // extern "C"

namespace qor::files {

// A slot's flags: its subfolders are searched; its folder goes into collectives.
constexpr long kFlagRecursive = 1;
constexpr long kFlagInCollective = 256;

// What the viewer box shows of a slot, asked of the client or, without one,
// of the search-path preferences.
symbol *filepreferences_slotpath(object *client, long slot);
symbol *filepreferences_slotname(object *client, long slot);
// The slot's flags into `flags` (0 when unreadable); false when they could not be read.
bool filepreferences_slotflags(object *client, long slot, long *flags);
bool filepreferences_slotreadonly(object *client, long slot);
// False only when a client answers "pathslot_isvalid" with 0.
bool filepreferences_slotvalid(object *client, long slot);
// The client of a controller, or null (also when the object is no controller).
object *filepreferences_client(object *controller);
// Whether the controller shows the "Embedded" column.
bool filepreferences_showsembedded(object *controller);

}  // namespace qor::files
