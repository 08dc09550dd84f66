// The user's operations on styles and the style library (style_menus.cpp).
#pragma once

#include "qor/qor.h"

extern "C" {

/* The style menu of an object's "style" cell: "No Style" (id 1), then the
   local styles (2000 + i), library styles (4000 + i) and factory styles
   (6000 + i) under their headers, each ORed with idbits; *checkedpos is the
   position of the checked item (counting separators and headers; -1 when
   none) and *checkedsection its section. Null for a null context; the
   caller destroys the menu. */
QOR_API t_jpopupmenu *style_getmenu(object *context, symbol *current, long idbits, long *checkedpos,
                                    long *checkedsection);
/* The style name of a chosen id (a library style is first merged into the
   context's patcher); null for none. */
QOR_API void style_handlemenu(object *context, long id, symbol **result);

void style_menutitle(object *context, symbol *name, const char **title);
// Copies a library style into the context's patcher: an equal twin there
// keeps its name, a different one makes the name "<name>-<n>".
void style_merge(object *context, symbol **name);
void style_savelibrary(void);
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
