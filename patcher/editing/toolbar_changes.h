// A patcher's changes to its window's toolbars (items added to and excluded
// from what the toolbar definitions show) and its bar extensions (objects
// stored by name for the window's bars).
#pragma once

#include "qor/qor.h"

extern "C" {

// "toolbaradditions" and "toolbarexclusions", each written when not empty:
// "showsidebarcommentary" (which follows the patcher's commentary) is never
// written, nor is an addition named like a bar extension. Reading appends
// each symbol to its list unless it is there already.
void jpatcher_toolbarmods_appendtodictionary(object *patcher, t_dictionary *d);
long jpatcher_toolbarmods_fromdictionary(object *patcher, t_dictionary *d);

// Excluding an added item takes the addition back; otherwise the item is
// excluded. Including is the mirror image. The patcher's views are then
// sent "updatevisibletoolbarcommands".
void jpatcher_excludetoolbaritem(object *patcher, symbol *item);
void jpatcher_includetoolbaritem(object *patcher, symbol *item);

// 1 when stored, 0 (the first object kept) when the name is taken, -1 for
// a null argument.
long jpatcher_storebarextension(object *patcher, symbol *name, object *extension);
object *jpatcher_lookupbarextension(object *patcher, symbol *name);

}  // extern "C"
