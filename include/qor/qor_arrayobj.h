/* Array and string values that travel between boxes by name, and the
   machinery that every box keeping such values shares.

   An array value is an atom array with flags 3 (owning its objects, with its
   own lock) registered in the name space "array"; a string value a locked
   string object registered in "string". A box that produces one sends the
   message "array" (or "string") with the name; a receiver copies what it
   keeps during that call. The registry functions of qor_dictobj.h
   (arrayobj_register, stringobj_register and their companions) are the
   lower half of this interface. */
#ifndef QOR_ARRAYOBJ_H
#define QOR_ARRAYOBJ_H

#include "qor_string.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The value kinds handed to an atom processor with the atoms. */
enum {
    ARRAYOBJ_KIND_INT = 1,
    ARRAYOBJ_KIND_FLOAT = 2,
    ARRAYOBJ_KIND_LIST = 3,
    ARRAYOBJ_KIND_ANYTHING = 4,
    ARRAYOBJ_KIND_DICTIONARY = 5,
    ARRAYOBJ_KIND_ARRAY = 6,
    ARRAYOBJ_KIND_STRING = 7
};

/* Flag bits of arrayobj_setupclass and stringobj_setupclass: a set bit leaves
   that input method out. */
enum {
    ARRAYOBJ_NO_INT = 0x01,
    ARRAYOBJ_NO_FLOAT = 0x02,
    ARRAYOBJ_NO_LIST = 0x04,
    ARRAYOBJ_NO_ANYTHING = 0x08,
    ARRAYOBJ_NO_DICTIONARY = 0x10,
    ARRAYOBJ_NO_ARRAY = 0x20,
    ARRAYOBJ_NO_STRING = 0x40,
    ARRAYOBJ_NO_INLETINFO = 0x80,
    STRINGOBJ_DICTIONARY_UNSUPPORTED = 0x100000,
    STRINGOBJ_ARRAY_UNSUPPORTED = 0x200000
};

/* The class extra under which a class whose "atomproc" hands input at the
   left inlet unchanged to the default processor says so (any non-null
   value): a value sent by name to its left inlet is then stored directly. */
#define ARRAYOBJ_LEFT_DEFAULT "arrayobj_left_default"

/* The most array inlets and outlets a box has (lock slots 0-7 and 8-15). */
#define ARRAYOBJ_MAX_INLETS 8
#define ARRAYOBJ_MAX_OUTLETS 8
#define ARRAYOBJ_LOCK_SLOTS 16

/* --- Array values ------------------------------------------------------------ */

/* A new unregistered clone (nested values cloned) of the array registered
   under the name, or null. */
QOR_API t_atomarray *arrayobj_findregistered_clone(symbol *name);
/* Clones the atoms of a into a new block (freed by the caller with
   sysmem_freeptr): a string element becomes the symbol of its text, a nested
   dictionary or array its "obj:<space>:<name>" symbol (registered under a
   unique name when it had none), any other object "<other-object>". 0, or -1. */
QOR_API long arrayobj_cloneatoms_reducing(t_atomarray *a, long *ac, atom **av);

/* Class set-up and the input road. */
QOR_API void arrayobj_setupclass(qorclass *c, long incount, long outcount, long flags);
QOR_API long arrayobj_setatoms(object *x, symbol *s, long ac, atom *av, long kind);
/* A scratch list of count atoms from the object's atom cache under key
   ("atomcache" for null or empty); null when it has none or memory is out.
   Give it back with arrayobj_releaseatomcache_ext. */
QOR_API atom *arrayobj_acquireatomcache_ext(object *x, long count, symbol *key);
QOR_API void arrayobj_releaseatomcache_ext(object *x, atom *av, symbol *key);
QOR_API void arrayobj_atomproc(object *x, long ac, atom *av, long kind);
QOR_API void arrayobj_initclass(void);
/* The registration of the array.* box family; run by arrayobj_initclass. */
QOR_API void array_internals_init(void);

/* The shared shape of array boxes. */
QOR_API void arrayobj_support_init(void);
QOR_API void arrayobj_setupobject_direct(object *x, long incount, long outcount);
QOR_API void arrayobj_lock_direct(object *x, t_atomarray **slots, long incount, long outcount);
QOR_API void arrayobj_unlock(object *x, t_atomarray **slots);
QOR_API long arrayobj_atomproc_default(object *x, long ac, atom *av, long kind);
QOR_API long arrayobj_atomproc_default_impl(object *x, long ac, atom *av, long kind, long clone);
QOR_API void arrayobj_freeobject(object *x);
/* The inlet value i and the outlet value and name i of a box set up with
   arrayobj_setupobject_direct; null when there is none. */
QOR_API t_atomarray *arrayobj_inlet_value(object *x, long i);
QOR_API t_atomarray *arrayobj_outlet_value(object *x, long i, symbol **name);
/* 0 when equal, 1 when different. */
QOR_API long arrayobj_compare_atoms(const atom *a, const atom *b);
QOR_API long arrayobj_compare_atoms_complex(const atom *a, const atom *b);
QOR_API long arrayobj_compare_objects(object *a, object *b);
/* Writes into dst an atom fit to be sent (mode 0 plain, 1 strings as
   symbols, 2 strings read as one atom); *release (may be null) receives an
   object the caller releases after sending. */
QOR_API void arrayobj_prep_atom_for_output(const atom *a, atom *dst, object **release, long mode);
QOR_API void arrayobj_atomarray_releaseatoms_nolock(t_atomarray *a);

/* Text. */
QOR_API t_string *arrayobj_atomarray_stringify(t_atomarray *a);
QOR_API t_atomarray *arrayobj_parse(void *unused1, void *unused2, const atom *text);
QOR_API long arrayobj_parse_impl(object *x, const atom *text, long notify);
/* Reads an index or index path ("3", "[2][0]") into path (at most *n steps
   of room); *n receives the number of steps. Numbers beyond the 64-bit range
   saturate. 0, or -1 when the atom gives no step (or a float is not finite). */
QOR_API long arrayobj_parse_index(const atom *index, t_atom_long *path, long *n);

/* --- String values ------------------------------------------------------------ */

QOR_API t_string *stringobj_findregistered_clone(symbol *name);
QOR_API void stringobj_setupclass(qorclass *c, long incount, long outcount, long flags);
QOR_API long stringobj_setatoms(object *x, symbol *s, long ac, atom *av, long kind);
QOR_API void stringobj_atomproc_default(object *x, long ac, atom *av, long kind);
QOR_API void stringobj_stringproc(object *x, const char *text);
QOR_API void stringobj_stringproc_default(object *x, const char *text);
QOR_API void stringobj_method_unsupported(object *x, symbol *s, long ac, atom *av);
QOR_API void stringobj_support_init(void);
QOR_API void stringobj_setupobject_direct(object *x, long incount, long outcount);
QOR_API void stringobj_lock_direct(object *x, t_string **slots, long incount, long outcount);
QOR_API void stringobj_unlock(object *x, t_string **slots);
QOR_API void stringobj_freeobject(object *x);
QOR_API t_string *stringobj_inlet_value(object *x, long i);
QOR_API t_string *stringobj_outlet_value(object *x, long i, symbol **name);
/* The plain text of atoms as string boxes store it, in a new block freed
   with sysmem_freeptr (never null unless memory is out). */
QOR_API char *stringobj_atoms_totext(long ac, atom *av);
/* The character index of the first occurrence of pattern in text at or
   after character start, or -1. */
QOR_API long stringobj_indexof_impl(const char *text, const char *pattern, long start);
QOR_API void stringobj_initclass(void);
/* The registration of the string.* box family; run by stringobj_initclass. */
QOR_API void string_internals_init(void);

QOR_END_C

#endif
