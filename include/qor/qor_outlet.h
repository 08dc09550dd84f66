/* Outlets: the sending ends of patch cords.
   An object's outlets form a chain starting at its header's outlet word; each
   outlet keeps its connections newest first, and a send calls them in that
   order, depth first. Typed outlets look the receiver's method up once, when
   the connection is made. */
#ifndef QOR_OUTLET_H
#define QOR_OUTLET_H

#include "qor_types.h"

QOR_BEGIN_C

/* Making and freeing. Outlets made with outlet_new go to the front of the
   owner's chain, so an object makes its outlets right to left. */
QOR_API void *outlet_new(void *owner, const char *type);
QOR_API void *c_outlet_new(object *owner, symbol *type);
QOR_API void *intout(void *owner);
QOR_API void *outlet_append(object *owner, symbol *name, symbol *type);
QOR_API void *outlet_insert_after(object *owner, symbol *name, symbol *type, void *previous);
QOR_API void outlet_free(void *x);
QOR_API void outlet_delete(void *x);

/* Connecting: 0 connected, 1 refused. */
QOR_API long outlet_add(void *x, object *receiver);
QOR_API long outlet_canadd(void *x, object *receiver);
QOR_API long outlet_docheck(void *x, object *receiver, long post);
QOR_API void outlet_rm(void *x, object *receiver);

/* Queries. */
QOR_API long outlet_count(object *x);
QOR_API void *outlet_nth(object *x, long index);
QOR_API object *outlet_get(void *x);
QOR_API long outlet_connected(void *x, object *o);
QOR_API long outlet_hasmultipleconnections(void *x);
QOR_API long outlet_getorder(void *x, object *receiver);
QOR_API long outlet_getexact(void *x);
QOR_API void outlet_setexact(void *x, long value);
QOR_API void outlet_enable(void *x, short on);
/* The message type an outlet sends: its own type symbol (null when untyped),
   with its owner and its outlet number (both optional). An outlet fed by an
   inlet (as a subpatcher's inlet feeds the outlet of the inlet box inside) is
   looked through: the outlets connected to that inlet are asked in turn, and
   the first that gives a type answers with its owner and number. Null, with
   nothing written, when none gives one. */
QOR_API symbol *outlet_gets2(void *x, object **owner, long *outletnum);

/* Monitors, the event-probing cache and connection notification. */
QOR_API long outlet_addmonitor(void *x, object *monitor, object *receiver, symbol *key, t_atom_long flags);
QOR_API void outlet_removemonitor(void *x, object *receiver, symbol *key, t_atom_long flags);
QOR_API void outlet_cache(void *x, symbol *s, long argc, atom *argv);
QOR_API long outlet_cache_getdata(void *x, symbol **s, long *argc, atom **argv, t_atom_long *serial);
QOR_API void outlet_cache_clear(void *x);
QOR_API void outlet_notify(void *x);
QOR_API void checkchain(void *x);
QOR_API void outlet_msg(void *x, symbol *classname, symbol *s, void *a, void *b);
QOR_API void stdfloat(object *x, double f);

/* Sending. Each returns 1 when the message went through the connections (or
   was queued to the message debugger), 0 when it was dropped. */
QOR_API void *outlet_bang(void *x);
QOR_API void *outlet_int(void *x, t_atom_long n);
QOR_API void *outlet_float(void *x, double f);
QOR_API void *outlet_list(void *x, symbol *s, short argc, atom *argv);
QOR_API void *outlet_anything(void *x, symbol *s, short argc, atom *argv);
QOR_API void *outlet_anything_exact(void *x, symbol *s, short argc, atom *argv);
QOR_API void *outlet_anything_direct(void *x, symbol *s, short argc, atom *argv);
QOR_API char outlet_overridetracing(char on);
QOR_API void *real_outlet_bang(void *x);
QOR_API void *real_outlet_int(void *x, t_atom_long n);
QOR_API void *real_outlet_float(void *x, double f);
QOR_API void *real_outlet_fixfix(void *x, t_atom_long a, t_atom_long b);
QOR_API void *real_outlet_list(void *x, symbol *s, short argc, atom *argv);
QOR_API void *real_outlet_anything(void *x, symbol *s, short argc, atom *argv);
QOR_API void *real_outlet_anything_exact(void *x, symbol *s, short argc, atom *argv);

/* Reference sends: an array or string object registered under name travels
   as the message "array" or "string" with the name as its one atom. A
   receiver without a method for it gets a cast of the value instead: an
   array's elements as a list (or as a message when the first is a symbol), a
   string's text as a message selector; "emptyarray" and "emptystring" for
   empty values. real_outlet_object answers null for any other selector. */
QOR_API void *outlet_object(void *x, symbol *s, symbol *name);
QOR_API void *outlet_array(void *x, symbol *name);
QOR_API void *outlet_string(void *x, symbol *name);
QOR_API void *real_outlet_object(void *x, symbol *s, symbol *name);
/* Turns the warning "casting %s object to %s" on or off; returns the previous setting. */
QOR_API char outlet_postobjectcasts(char on);

/* Grabbed messages: the message goes to each object connected to x (or, for
   substmess, to target) while the target's outlets send through the chain of
   substitute outlets that begins at y and ends with x; at most 60 outlets are
   substituted in one delivery. outlet_fanmess does this for each outlet
   connected to x (a send/receive channel). */
QOR_API void *outlet_substmess(void *x, void *y, symbol *s, short argc, atom *argv);
QOR_API void substmess(object *target, void *x, void *y, symbol *s, short argc, atom *argv);
QOR_API void *outlet_fanmess(void *x, void *y, symbol *s, short argc, atom *argv);

/* Sending a value of any kind. outlet_atoms_ext sends one atom as int, float
   or a message without arguments, and with wrap set a dictionary, atom array
   or string object as a named reference (registered under a new name for the
   send when it has none); several atoms as a list when the first is a number,
   as a message when it is a symbol. outlet_atoms is it with wrap 0.
   outlet_atoms_prefix makes a non-empty selector the message's selector, and
   sends one registered dictionary, array or string object by name.
   outlet_atomarray sends an array's atoms as outlet_atoms would. Counts above
   32767 are cut to that. */
QOR_API void outlet_atoms_ext(void *x, long argc, atom *argv, long wrap);
QOR_API void outlet_atoms(void *x, long argc, atom *argv);
QOR_API void outlet_atoms_prefix(void *x, symbol *s, long argc, atom *argv);
QOR_API void outlet_atomarray(void *x, t_atomarray *array);
QOR_API void evnum_incr(void);

/* Delivers a list to one receiver: its "list" method, or spread over its
   inlets right to left with the first atom to the left inlet last. */
QOR_API void stdlist(object *x, symbol *s, short argc, atom *argv);

/* Stack overflow handling: disables the outlets of the object's top-level
   patcher until the user dismisses the error; and the nonzero value while a
   thread or a patcher is in that state. */
QOR_API void object_patcher_disableoutlets(object *x);
QOR_API long outlet_overflow_count(void);
QOR_API object *outlet_error_listener_new(object *owner);
QOR_API void outlet_error_listener_putuperror(object *listener);
QOR_API void outlet_error_listener_errordismissed(object *listener);
QOR_API void outlet_error_listener_free(object *listener);

QOR_END_C

#endif
