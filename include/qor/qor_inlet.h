/* Inlets. An object's left inlet is the object itself; each further inlet is
   a small forwarding object that hands what arrives to its target, unchanged
   (untyped) or as a call of a chosen method (typed: "int" turned into "in1").
   Objects make their inlets right to left, so the chain runs left to right. */
#ifndef QOR_INLET_H
#define QOR_INLET_H

#include "qor_types.h"

QOR_BEGIN_C

QOR_API void *c_inlet_new(object *owner, void *who, symbol *type, symbol *selector);
QOR_API void *inlet_append(object *owner, void *who, symbol *type, symbol *selector);
QOR_API void *inlet_insert_after(object *owner, void *who, symbol *type, symbol *selector, void *previous);
QOR_API long inlet_count(object *x);
QOR_API void *inlet_nth(object *x, long index);
QOR_API void inlet_to(void *inlet, void *who);
QOR_API void inlet_chain(void *inlet);
QOR_API void inlet_free(void *inlet);
QOR_API void inlet_delete(void *inlet);

/* Methods of the inlet class. */
QOR_API void inlet_bang(void *inlet);
QOR_API void inlet_int(void *inlet, t_atom_long n);
QOR_API void inlet_float(void *inlet, double f);
QOR_API void inlet_fixfix(void *inlet, t_atom_long a, t_atom_long b);
QOR_API void inlet_list(void *inlet, symbol *s, short argc, atom *argv);
QOR_API void inlet_anything(void *inlet, symbol *s, short argc, atom *argv);
QOR_API long inlet_checkin(void *inlet, void *outlet, symbol *type);
QOR_API void inlet_notify(void *inlet, void *outlet, void *connection);
QOR_API void stdinletinfo(object *x, void *ignored, long index, char *cold);
QOR_API void inletoutlet_init(void);

/* Inlet makers: an inlet forwarding messages of the selector (any message
   when null) to the owner, or from one selector to another target; typed
   inlets forwarding "int" as "in1" ... "in9" and "float" as "ft1" ... "ft9". */
QOR_API void *inlet_new(void *owner, const char *selector);
QOR_API void *inlet4(void *owner, void *target, const char *in, const char *out);
QOR_API void *intin(void *owner, short n);
QOR_API void *floatin(void *owner, short n);

/* Proxies: an object placed behind an inlet that records its number for the
   duration of each message and passes the message on to its owner, so that
   an owner with several alike inlets knows where a message came in. */
QOR_API void proxy_initclass(void);
QOR_API void *proxy_new(void *owner, long number, long *slot);
QOR_API void *proxy_append(void *owner, long number, long *slot);
QOR_API void *proxy_insert(void *owner, long number, long *slot, void *after);
QOR_API void *proxy_new_forinlet(void *owner, long number, long *slot, void *inlet);
QOR_API void *proxy_setinletptr(void *proxy, void *inlet);
QOR_API void *proxy_getinletptr(void *proxy);
QOR_API void proxy_delete(void *proxy);
QOR_API void proxy_free(void *proxy);
/* The number of the proxy the calling thread is delivering through to owner; 0 otherwise. */
QOR_API long proxy_getinlet(object *owner);
QOR_API long proxy_enteroutlet_formaster(object *owner);
QOR_API void proxy_exitoutlet_formaster(object *owner, long number);

QOR_END_C

#endif
