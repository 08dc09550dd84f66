/* A top-level patcher's OSC exposure of its parameters: fifteen attributes
   of the patcher class ("oscsendmode" ... "oscparamenableddefault") choose
   whether the patcher sends parameter changes as UDP datagrams and to where,
   whether it listens on a local UDP port, its thresholds, address prefix and
   value format. A value of 0 follows the application preference of the same
   name. The parameter layer reads them through the getters below.

   The patcher's parameter information object ("paraminfo" in "nobox") is the
   receiver's client: datagrams reach its "handledgram" method on the
   receiver's thread. A patcher stops receiving before it lets the object go,
   and removing a client waits for a delivery in progress, so no datagram
   reaches a freed client. */
#ifndef QOR_PATCHEROSC_H
#define QOR_PATCHEROSC_H

#include "qor_types.h"

QOR_BEGIN_C

/* The threshold and quantization settings hold at most this many atoms; a
   setter given more keeps the first ones. */
#define JPATCHER_OSC_MAXATOMS 10

/* Registers the fifteen attributes on the patcher class (after all others). */
QOR_API void jpatcher_init_oscattrs(qorclass *c);
/* Makes eleven of the attributes invisible for this patcher (a patcher that
   does not expose its parameters). */
QOR_API void jpatcher_disableOSC(object *p);
/* Starts receiving on the port for the patcher that holds the parameter
   hub; nothing for others or without a parameter information object. */
QOR_API void jpatcher_startudpreceiver(object *p, long port);
/* The OSC sender ("udpsender"), or null. */
QOR_API object *jpatcher_getudpsender(object *p);
/* The send threshold: a new copy of the stored atoms, or of the
   application's when they are the one symbol "<default>"; the caller frees
   *av. Nothing is written for a patcher without a threshold. */
QOR_API void jpatcher_getoscsendthreshold(object *p, long *ac, atom **av);
QOR_API symbol *jpatcher_getoscprefix(object *p);
/* The stored values, 0 meaning the application's. */
QOR_API t_atom_long jpatcher_getoscvaluemode(object *p);
QOR_API t_atom_long jpatcher_getoscuseparamprefix(object *p);
QOR_API t_atom_long jpatcher_getoscenableddefault(object *p);
/* The patcher's parameter information object, made on first need for the
   patcher that holds the parameter hub (and has one); a patcher below it
   uses the holder's. Null when there is none. */
QOR_API object *jpatcher_getparaminfo(object *p);

QOR_END_C

#endif
