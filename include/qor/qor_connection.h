/* Named connections: one server object and any number of client objects
   joined under a name, neither holding the other's address in advance.

   The connection is an object of the class "connection" kept in the binding
   of the symbol "<name>.connect" (the name cut to its first 247 bytes). The
   clients are chained through a link field in their own records: a client
   supplies the chain function, which returns the client after the given one
   (or null) and stores through link the address of the given client's own
   link field. Clients are called with (client, server, argument): the sent
   selector, "newserver" when a server arrives and "freeserver" when one
   leaves. */
#ifndef QOR_CONNECTION_H
#define QOR_CONNECTION_H

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The bytes of the name that count. */
#define CONNECTION_NAME_CHARS 247

typedef object *(*t_connection_next)(object *client, object ***link);

typedef struct _connection t_connection;

/* Makes x the server of the connection; chained clients get "freeserver"
   with the server before, if any, then "newserver" with x. */
QOR_API void connection_server(object *x, symbol *name);
/* Chains x as a client (once; a client already chained stays where it is)
   and gives the current server, possibly null; -1 cast to a pointer, with
   nothing changed, when the server's class is not class_name. */
QOR_API object *connection_client(object *x, symbol *name, symbol *class_name, t_connection_next next_fn);
/* When x is the connection's server, calls selector of every client with
   (client, x, argument). */
QOR_API void connection_send(object *x, symbol *name, symbol *selector, void *argument);
/* Withdraws x: a server tells its clients with "freeserver" (the connection
   is freed when there are none); a client leaves the chain. */
QOR_API void connection_delete(object *x, symbol *name);

/* The connection of a key symbol, stored in its binding; freeing clears the
   binding. */
QOR_API t_connection *connection_new(symbol *key);
QOR_API void connection_free(t_connection *x);

QOR_END_C

#endif
