/* Boxes from typed text and box dictionaries, and the placeholders that
   stand where a box's object could not be made.

   Typed text is what a user writes into an object box: a class name with its
   arguments ("metro 100"), or "newobj" followed by box attributes
   ("newobj @text \"metro 100\" @varname clock"). */
#ifndef QOR_BOXTEXT_H
#define QOR_BOXTEXT_H

#include "qor_jbox.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The box dictionary of the typed text (owned by the caller): an object box
   ("qorclass" newobj) whose "text" is the typed text, or, for text beginning
   with "newobj", the attributes that follow. Null for a null text or one that
   does not read as box attributes. */
QOR_API t_dictionary *dictionary_fromboxtext(const char *text);
/* A box made in the patcher from typed text, through the patcher's
   "newobject"; null when none was made. */
QOR_API t_jbox *newobject_fromboxtext(object *patcher, const char *text);
/* A box made in the patcher from a dictionary holding {"box": {...}}, through
   the patcher's "newobject"; the caller keeps the dictionary. Null when none
   was made. */
QOR_API t_jbox *newobject_fromdictionary(object *patcher, t_dictionary *d);

/* Class prototypes: the default values a class gives new box dictionaries,
   taken from the "default" (or "defaultname") attribute-attribute of each of
   its attributes. class_buildprototype fills the class's prototype (0);
   class_cloneprototype gives a copy with locking off, owned by the caller
   (empty when the class has none); dictionary_copyunique_defaults adds to d
   each default whose key d lacks, from the loading patcher's override of the
   prototype when it has one, and in legacy documents from an attribute's
   "legacydefault" (0). */
QOR_API long class_buildprototype(qorclass *c);
QOR_API t_dictionary *class_cloneprototype(qorclass *c);
QOR_API long dictionary_copyunique_defaults(t_dictionary *d, qorclass *c);

/* Sets the patcher's attributes from the "@patcherattr name values..."
   groups among a subpatcher box's arguments; the values of a group end at
   the next word beginning with "@". */
QOR_API void jpatcher_process_patcherattr_args(object *p, long argc, atom *argv);

/* A placeholder box ("juibogus") in the patcher for an interface box of the
   class that could not be made, keeping every entry of the box dictionary d
   (or none) so the box is saved as it was read; posts "<class>: no such
   object". Null when no box could be made. */
QOR_API object *jpatcher_makejuibogus(object *patcher, symbol *classname, t_dictionary *d);
/* Grow a placeholder box's object to at least n + 1 inlets or outlets (plain
   ones, taking anything) and refresh the box's lists: 0, or -1 for no box,
   no object or a negative n. */
QOR_API long jbogus_makeinlet(t_jbox *b, long n);
QOR_API long jbogus_makeoutlet(t_jbox *b, long n);

QOR_END_C

#endif
