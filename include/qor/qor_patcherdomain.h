/* Patching domains: families of box classes in a class name space of their
   own (a patcher's "classnamespace") that keep, per patcher and domain name,
   a dependency graph of their objects and connections. The graph refuses a
   connection that would close a loop and orders the connections of each
   outlet. Externals build their domains with these functions.

   Domain objects answer three direct messages: "patcherdomain_getdomain"
   (object, 1 outlet / 0 inlet, index) -> the domain name;
   "patcherdomain_getmultinode" (object, domain, 1 / 0, index) -> its node;
   "patcherdomain_getmultigraph" (object, domain) -> the graph.

   The graph of a patcher is registered in the name space of the patcher
   pointer under the domain name; it owns nothing, and goes with the last
   node taken out of it. An inlet array holds the proxies of inlets 1 and up
   and ends with null; an outlet array holds every outlet, leftmost first,
   and ends with null. */
#ifndef QOR_PATCHERDOMAIN_H
#define QOR_PATCHERDOMAIN_H

#include "qor_jpatcher_walks.h"
#include "qor_multigraph.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The update types of "patchlineupdate". */
enum {
    PATCHERDOMAIN_LINE_DISCONNECTED = 0,
    PATCHERDOMAIN_LINE_CONNECTED = 1,
    PATCHERDOMAIN_LINE_ORDERCHANGED = 2
};

/* A new node owned by the object in its patcher's graph of the domain (made
   when missing); the graph is written to *graph. Null when none could be made. */
QOR_API t_multinode *patcherdomain_node_new(object *x, symbol *domain, long ninputs, long noutputs,
                                            t_multigraph **graph);
/* Takes the node out of the graph (freed when it was the last) and frees it. 0. */
QOR_API long patcherdomain_node_free(object *x, symbol *domain, t_multinode *node);
/* 1 when the connection would close no loop. */
QOR_API long patcherdomain_simple_connectionaccept(object *source, object *destination, long outlet, long inlet);
/* The "patchlineupdate" handler for the cord's source object. */
QOR_API long patcherdomain_simple_patchlineupdate(object *x, object *line, long updatetype, object *source,
                                                  long outlet, object *destination, long inlet);
QOR_API long patcherdomain_makeinlets(object *x, long count, void ***inlets, long *proxyarg);
QOR_API long patcherdomain_makeoutlets(object *x, long count, void ***outlets, const char *type);
QOR_API long patcherdomain_makeoutlets_with_types(object *x, long count, void ***outlets, long ntypes,
                                                  symbol **types);
QOR_API long patcherdomain_inlets_resize(object *x, long newcount, void ***inlets, long oldcount);
QOR_API long patcherdomain_outlets_resize_with_types(object *x, long newcount, void ***outlets, long oldcount,
                                                     long ntypes, symbol **types);
QOR_API long patcherdomain_outlets_resize(object *x, long newcount, void ***outlets, long oldcount,
                                          const char *type);
QOR_API long patcherdomain_freeinlets(object *x, void **inlets);
QOR_API long patcherdomain_freeoutlets(object *x, void **outlets);
/* Prepares a name space: its class factory (with fn) and copies of "newobj"
   and "comment"; the name space's "newobj" class. */
QOR_API qorclass *patcherdomain_namespace_init(symbol *name_space, t_classfactory_fn fn);
/* Registers a box class in the name space (not as a "box" class). 0. */
QOR_API long patcherdomain_class_register(symbol *name_space, qorclass *c);

QOR_END_C

#endif
