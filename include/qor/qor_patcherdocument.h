/* The patcher document: writing a patcher with its boxes and cords into a
   document dictionary, which version of the application wrote the document
   being read, the patcher's imprint, and the saved form of attributes. */
#ifndef QOR_PATCHERDOCUMENT_H
#define QOR_PATCHERDOCUMENT_H

#include "qor_types.h"

QOR_BEGIN_C

struct _jbox;

/* The "major" of the "appversion" of the patcher dictionary being loaded
   (bound to "#PD"); the running application's major version when nothing is
   being loaded or the document names none. */
QOR_API long jpatcher_dictionary_version(void);
/* The "modernui" of d's "appversion" (0 when missing). With d null, the
   dictionary being loaded is asked; with none being loaded, 1. */
QOR_API long jpatcher_dictionary_modernui(t_dictionary *d);
/* A new "appversion" dictionary for documents that carry none (owned by the
   caller): {"major": 5, "minor": 0, "revision": 0, "architecture": "x86"}. */
QOR_API t_dictionary *jpatcher_fallback_version(void);
/* The patcher's `imprint` attribute, 0 when it has none. */
QOR_API char jpatcher_get_imprint(object *p);

/* --- Writing a patcher document ------------------------------------------- */

/* Fills doc with {"patcher": {...}}: the patcher's saved attributes, its
   boxes, its cords and what the modules around it keep. 0; -1 when doc is
   null or a box or cord could not be written (reported on the console). */
QOR_API long jpatcher_appendtodictionary(object *p, t_dictionary *doc);
/* Appends "appversion" for the running version; -1 when none can be made. */
QOR_API long jpatcher_appendappversiontodictionary(t_dictionary *d);
/* Appends "classnamespace" ("box" when the patcher names none). */
QOR_API long jpatcher_appendclassnamespacetodictionary(object *p, t_dictionary *d);
/* Appends "boxes"; with onlymarked, only the boxes that carry the current
   temporary mark. -1 when an entry could not be written. */
QOR_API long jpatcher_doappendboxestodictionary(object *p, t_dictionary *d, long onlymarked);
/* Appends "boxes" with only the boxes named among the atoms (box objects,
   monikers or box ids), in a mark level of its own: a caller's open level
   keeps its marks. 0; -1 for a missing patcher or dictionary or when an entry
   could not be written. */
QOR_API long jpatcher_appendboxestodictionary(object *p, t_dictionary *d, long ac, atom *av);
/* Appends "lines" with the cords named among the atoms (cord objects or their
   monikers), in cord-list order. */
QOR_API long jpatcher_appendlinestodictionary(object *p, t_dictionary *d, long ac, atom *av);
/* Appends "styles" for the patcher's named styles (nothing when it has none). */
QOR_API long jpatcher_boxstyles_appendtodictionary(object *p, t_dictionary *d);

/* --- Saved attributes --------------------------------------------------------- */

/* 1 when the attribute holds its declared default. */
QOR_API long object_isdefaultattribute(void *x, symbol *name);
/* Deletes every entry of d that holds x's default (nested one level for
   attribute-attribute dictionaries). */
QOR_API long object_removedefaultattributes(void *x, t_dictionary *d);
/* Appends "saved_attribute_attributes" when x has any that differ from their defaults. */
QOR_API long object_append_saved_attr_attributes(void *x, t_dictionary *d);
/* Appends under key a dictionary of x's attributes whose attribute-attribute
   flagname is set (frozen values when frozen is set), defaults left out. */
QOR_API long object_appendobjectattributes(void *x, t_dictionary *d, symbol *flagname, long frozen, symbol *key);
/* Applies d's "saved_attribute_attributes" to x: 1 when d had them, else 0. */
QOR_API long object_process_saved_attr_attributes(void *x, t_dictionary *d);
/* Adds the legacy defaults of the box's class to a box dictionary from a
   document older than the modern look, before the dictionary is applied. */
QOR_API long jbox_processlegacydefaults(struct _jbox *b, t_dictionary *d, long flags);

QOR_END_C

#endif
