/* Dictionaries, atom arrays and string objects passed between objects by
   name. A sender registers the value in its name space ("dictionary",
   "array" or "string") under a name (a new unique one when it has none),
   holds a reference across the send of the two-atom message <name space>
   <name>, and unregisters it afterwards; a receiver finds the value by name
   with a held reference and releases it when done. */
#ifndef QOR_DICTOBJ_H
#define QOR_DICTOBJ_H

#include "qor_string.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Registers the value under *name, or under a new unique name written back
   to *name when *name is null or empty. Answers the object registered under
   the name, which the caller uses from then on: when the name is taken by a
   value of the same kind the given one is freed and the registered one comes
   back with one more reference; when it is taken by another kind the given
   one is freed and null comes back. */
QOR_API t_dictionary *dictobj_register(t_dictionary *d, symbol **name);
QOR_API long dictobj_unregister(t_dictionary *d);
/* The name under which the object is registered (in any name space), or null. */
QOR_API symbol *dictobj_namefromptr(void *x);
/* The dictionary registered under the name with one more reference, or null. */
QOR_API t_dictionary *dictobj_findregistered_retain(symbol *name);
QOR_API long dictobj_release(t_dictionary *d);

QOR_API t_atomarray *arrayobj_register(t_atomarray *a, symbol **name);
QOR_API long arrayobj_unregister(t_atomarray *a);
QOR_API symbol *arrayobj_namefromptr(t_atomarray *a);
QOR_API t_atomarray *arrayobj_findregistered_retain(symbol *name);
QOR_API long arrayobj_release(t_atomarray *a);
/* The atoms of the array registered under the name, in a new block that the
   caller frees with sysmem_freeptr: a string element becomes the symbol of
   its text, a dictionary or array element the "obj:<space>:<name>" symbol of
   a registered clone, any other object "<other-object>". *found (may be
   null) tells whether the name was registered; -1 when it was not, else 0. */
QOR_API long arrayobj_toatomlist(symbol *name, long *argc, atom **argv, char *found);

QOR_API t_string *stringobj_register(t_string *s, symbol **name);
QOR_API long stringobj_unregister(t_string *s);
QOR_API symbol *stringobj_namefromptr(t_string *s);
QOR_API t_string *stringobj_findregistered_retain(symbol *name);
QOR_API long stringobj_release(t_string *s);
/* One symbol atom holding the text of the string registered under the name
   (the empty symbol when it has none), in a new block; *found and the result
   as arrayobj_toatomlist. */
QOR_API long stringobj_toatomlist(symbol *name, long *argc, atom **argv, char *found);

QOR_END_C

#endif
