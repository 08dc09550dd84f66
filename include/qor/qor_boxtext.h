/* Boxes from typed text and box dictionaries.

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

QOR_END_C

#endif
