/* Walking the patchers of the program and asking boxes about their objects
   without the patcher layer's internals: everything here goes through the
   patcher layer's messages and attributes ("subpatcher", "traverseunique",
   "getvnewobj", "getparent", "understands", "arguments", "toppatcher",
   "firstview") and the event-context stack. */
#ifndef QOR_PATCHERUTILS_H
#define QOR_PATCHERUTILS_H

#include "qor_types.h"

QOR_BEGIN_C

/* Called for each patcher a walk meets; a non-zero result asks the patcher
   layer's walk to stop (it sets the walk's stop flag). */
typedef long (*t_patcher_eachfn)(object *patcher, void *arg);

/* The list of top-level patchers, which the patcher layer keeps: every
   top-level patcher is added when made and removed when freed (removing never
   frees). patcherutils_init makes the list; the others make it on demand. */
QOR_API void patcherutils_init(void);
QOR_API void patcherutils_addtoplevelpatcher(object *patcher);
QOR_API void patcherutils_removetoplevelpatcher(object *patcher);

/* The object's subpatcher number *index (then *index is raised by one), from
   its class's "subpatcher" method; null, with *index unchanged, when the
   class has none. */
QOR_API object *object_subpatcher(object *x, long *index, void *arg);
/* Calls fn once for every patcher of the program: the top-level patchers in
   the order they were made, each with the patchers inside it. A stop asked
   for while one top-level patcher is walked ends that patcher's walk only. 0. */
QOR_API long patcher_eachdo(t_patcher_eachfn fn, void *arg);

/* Non-zero when the object's class is "bpatcher". */
QOR_API long isbpatcher(object *x);
/* -1 when the box is an object box ("newobj") whose object understands the
   selector, else 0. */
QOR_API long newex_knows(object *box, symbol *selector);
/* Replaces the argument placeholders of the atoms (marker '#' or '$', as
   atom_replacearg takes them) with the arguments of the object's patcher: 0,
   or -1 when the object has no patcher. */
QOR_API long object_replaceargs(object *x, long argc, atom *argv, char marker, char makesym);
/* 1 while a patcher is being loaded (a box of it is being made before its
   top patcher has a view, or inside a loading context) or a menu command
   runs, else 0. */
QOR_API long is_loading_patcher_or_in_ui_command(void);

/* The accessors and method of obsolete attributes and messages: the getter
   gives an empty value, the setter ignores the value, the method does
   nothing. */
QOR_API t_qor_err object_attr_obsolete_getter(object *x, object *attr, long *argc, atom **argv);
QOR_API t_qor_err object_attr_obsolete_setter(object *x, object *attr, long argc, atom *argv);
QOR_API void object_method_obsolete(object *x, symbol *s, long argc, atom *argv);

QOR_END_C

#endif
