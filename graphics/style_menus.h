// The user's operations on styles and the style library (style_menus.cpp).
#pragma once

#include "qor/qor.h"

extern "C" {

void style_menutitle(object *context, symbol *name, const char **title);
// Copies a library style into the context's patcher: an equal twin there
// keeps its name, a different one makes the name "<name>-<n>".
void style_merge(object *context, symbol **name);
void style_savelibrary(void);
// Renames the object's style (of its patcher, or of the library without
// one); a name already taken is numbered "<name>-<n>". With apply, the
// object and every box of the patcher that used the old name take the new
// one. 0, or -1 when the object has no style of the old name of its own.
long style_rename(object *x, symbol *oldname, symbol *newname, long apply);
// Adds the object's style to the library, asking before replacing one of
// the same name (Replace 1, Cancel 2, New Style 3, which numbers the name).
void style_addtolibrary(object *owner, object *x, symbol *name);
// A test answers the prompt through this (null: the alert).
void style_setreplaceprompt(long (*prompt)(object *owner, symbol *name));
void style_loadstylesfromfolder(short path, long factory, long greenroom);
void style_restorelibrary(void);
// Loads the factory and library styles, once.
void boxstyle_register_editor(void);
void style_getfactorygreenroomnames(long *count, symbol ***names);
void fillspec_getfillcolor_atposition(void *fill, double position, t_jrgba *color);

}
