/* Help and reference requests by class name, and the quick-reference box
   that sends a message or sets an attribute of a box.

   Help patchers and reference pages are resolved by name: a help request
   posts "no help file found for <name>" on the console; a search opens the
   documentation browser ("unibrowser") at "#search/<text>". */
#ifndef QOR_DOCUMENTATION_H
#define QOR_DOCUMENTATION_H

#include "qor_jbox.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Help for the class: its help name (the name table's, else the class as
   loaded in "box") is posted as not found. -1. */
QOR_API long classname_openhelp(const char *classname);
/* The same in a class name space (null: none); "velk" names "velk_<class>". */
QOR_API long classname_openhelp_ex(symbol *name_space, const char *classname);
/* The reference page of the class in "box". -1. */
QOR_API long classname_openrefpage(const char *classname);
/* The reference page's name in the name space ("tresk_dsp_", "tresk_brz_" or
   "tresk_common_" before the class outside "box"), handed to the page opener
   bound to "refpage_open" when there is one. -1, or 0 for a patch-compiler
   class outside "box". */
QOR_API long classname_openrefpage_ex(symbol *name_space, const char *classname);
/* Opens the documentation browser at a search for the text (URL-encoded). */
QOR_API void classname_openquery(const char *text);
/* Makes a box above the box that sends the message (or sets the attribute)
   name to its inlet, connected, as one undoable step: a button for "bang", a
   number for "int", a flonum for "float", an attrui for an attribute, else a
   message box opened for typing when the message takes arguments. */
QOR_API void jbox_quickref_makeobject(t_jbox *box, object *view, long inlet, symbol *name);

QOR_END_C

#endif
