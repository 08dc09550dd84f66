/* Objects of another process of the application: proxies made by creating
   or finding an object at a server's address, method calls and attribute
   access through them, the server's own address and the content block of the
   request being served; the accessory processes shared by kinds of clients;
   and the named-pipe connection's state. */
#ifndef QOR_REMOTE_H
#define QOR_REMOTE_H

#include "qor_types.h"

QOR_BEGIN_C

/* A proxy ("remoteobject") for a new object of the class at the server's
   address, or null. The content block (length, bytes) may be 0, null. */
QOR_API object *remote_object_new_typed(symbol *address, symbol *name_space, symbol *classname, long argc,
                                        atom *argv, t_ptr_int content_length, void *content);
QOR_API object *remote_object_new_typed_flags(symbol *address, symbol *name_space, symbol *classname, long argc,
                                              atom *argv, long flags, t_ptr_int content_length, void *content);
/* A proxy for the object bound to the name in the server's process, or null. */
QOR_API object *remote_object_get(symbol *address, symbol *name, t_ptr_int content_length, void *content);
QOR_API object *remote_object_get_flags(symbol *address, symbol *name, long flags, t_ptr_int content_length,
                                        void *content);
/* Calls the method of the proxy's object: its error code (-1 when the
   server or the object cannot be reached); rv, when not null, gets the
   method's result atom. */
QOR_API long remote_object_method_typed(object *proxy, symbol *selector, long argc, atom *argv, atom *rv,
                                        t_ptr_int content_length, void *content);
QOR_API long remote_object_method_typed_flags(object *proxy, symbol *selector, long argc, atom *argv, atom *rv,
                                              long flags, t_ptr_int content_length, void *content);
QOR_API long remote_object_attr_setvalueof(object *proxy, symbol *attrname, long argc, atom *argv,
                                           t_ptr_int content_length, void *content);
QOR_API long remote_object_attr_setvalueof_flags(object *proxy, symbol *attrname, long argc, atom *argv, long flags,
                                                 t_ptr_int content_length, void *content);
/* The attribute's values in a new block (sysmem_freeptr) with their count;
   null and 0 on failure. */
QOR_API long remote_object_attr_getvalueof(object *proxy, symbol *attrname, long *argc, atom **argv,
                                           t_ptr_int content_length, void *content);
QOR_API long remote_object_attr_getvalueof_flags(object *proxy, symbol *attrname, long *argc, atom **argv,
                                                 long flags, t_ptr_int content_length, void *content);

/* The address of the server of the process with that id. */
QOR_API symbol *qorserver_getremoteurl(t_atom_long pid);
/* 0 and the content block of the request being executed; -1 (and null, 0)
   outside a request and for null arguments. */
QOR_API long qorserver_getcontent(t_ptr_int *length, char **content);

/* Accessory processes: the id of the process serving the kind (started for
   the first client), 0 when it could not be started. Removing returns -1. */
QOR_API t_atom_long qorprocessmanager_addclient(void *client, symbol *kind);
QOR_API long qorprocessmanager_removeclient(void *client, symbol *kind);
QOR_API t_atom_long qorprocessmanager_getpid(symbol *kind);

/* 1 when the named-pipe connection's pipe is open, else 0. */
QOR_API char namedpipeconnection_isconnected(object *connection);

QOR_END_C

#endif
