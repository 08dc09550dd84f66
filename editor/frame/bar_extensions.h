// What a box that docks a patcher file into a window (a sidebar tab, the
// transport bar, a browser extension) does with it: a hidden patcher to hold
// the file's boxes, loading the file into it, views of it, a toolbar button
// with its command, the open state of that command, and the list of patcher
// attributes the file lends the hosted patcher.
#pragma once

#include "qor/qor.h"

extern "C" {

// A hidden, locked patcher with the rectangle as its default rectangle, no
// toolbar, scrolling both ways and the format palette's background colour;
// the owner listens to it.
object *barextension_makepatcher(object *owner, const t_rect *rect);
// Finds the patcher file by name along the search path (patcher documents
// only; "can't find %s" otherwise, and the patcher keeps its boxes),
// replaces the patcher's boxes with the file's, copies the listed
// attributes ("bgcolor" as "locked_bgcolor") and its presentation setting,
// sets scrolling, and sends it "loadbang". 0, or -1 when nothing was loaded.
long barextension_load(object *patcher, const char *name, long attrcount, symbol **attrs, long scrollbars);
// A view of the patcher whose "owner" is the owner (which listens to it).
object *barextension_createpatcherview(object *owner, object *patcher);
// A view that only keeps the patcher alive while its holder keeps it.
object *barextension_makeretainedpatcherview(object *patcher);
// Makes the command (unless one of that id exists) and puts it into the
// toolbar before the entry "before" (with a spacer after it when asked) or
// at the end; tells the patcher to include it. 1 when a spacer was added,
// 0 otherwise (also when the icon cannot be found, and nothing is made).
long barextension_maketoolbaritem(object *owner, object *patcher, symbol *command, symbol *icon, symbol *label,
                                  symbol *toolbar, symbol *before, const char *colorname, long spaceafter);
void barextension_deletefromtoolbar(object *patcher, symbol *toolbar, symbol *command);
// Takes the key out of the patcher's extension table when it names this
// box, and empties the hosted patcher when one is given.
void barextension_delete(object *patcher, symbol *key, object *box, object *hosted);
// Sends the command to the view (or the patcher's first view) when its
// checked state differs from the one asked.
void barextension_setopen(object *patcher, object *view, symbol *command, long open);

void barextension_initattrs(long *count, symbol ***names);
void barextension_setattrs(long ac, atom *av, long *count, symbol ***names);
void barextension_getattrs(long count, symbol **names, long *ac, atom **av);
void barextension_freeattrs(long count, symbol **names);

}  // extern "C"
