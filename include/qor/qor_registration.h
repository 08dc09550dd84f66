/* Registering objects by name, attaching clients, subscriptions, global
   symbols, weak pointers and deletion watchers.

   An object registered under a name in a name space ("box", "nobox",
   "dictionary", or any symbol) can be found by that name, and other objects
   (clients) attach to it to receive its notifications (qor_obex.h). Each
   repeated registration under the same name raises the object's retain
   count; freeing releases one registration at a time. A client may also
   subscribe to a name before anything is registered under it: it is attached
   when an object of the asked-for class (or of any class) registers there.

   A registered object can also be named by the single symbol "obj:%s:%s"
   (name space, name). */
#ifndef QOR_REGISTRATION_H
#define QOR_REGISTRATION_H

#include "qor_types.h"

QOR_BEGIN_C

/* --- Registering ---------------------------------------------------------- */

/* Registers the object under the name (a null name: a new unique name; the
   empty symbol: unregisters it) in the name space (null: "nobox"). Answers
   the registered object, which is another object when the name was taken by
   one of the same class (the newcomer is then freed and the registered one
   retained), or null when it was taken by another class (the newcomer is
   freed). Callers continue with the object answered. */
QOR_API void *object_register(symbol *name_space, symbol *name, void *x);
/* Registers under the name, or, when it is taken, under the first free
   "name[1]", "name[2]" ... (a bracketed number already at the end of the
   name is replaced, never doubled). Answers the name used, or null when an
   argument is null. */
QOR_API symbol *object_register_unique(symbol *name_space, symbol *name, void *x);
/* Releases one registration; at the last, clients receive "free" and the name
   is given up. 0, or -1 while other registrations remain. */
QOR_API long object_unregister(void *x);
/* Lowers the registration count of a registered object while it is above 1. */
QOR_API long object_decrement_registered(void *x);

/* --- Finding -------------------------------------------------------------- */

QOR_API void *object_findregistered(symbol *name_space, symbol *name);
/* The registration record (a "reg_object" object), or null. */
QOR_API object *object_findregistered_regob(symbol *name_space, symbol *name);
/* The registered object with one more retain (release it with
   object_release), or null when none is registered or it is being freed. */
QOR_API void *object_findregistered_retain(symbol *name_space, symbol *name);
/* 0 with the name space (the out-pointer may be null) and the name under which
   the object is registered; -1 with both cleared when it is not registered. */
QOR_API long object_findregisteredbyptr(symbol **name_space, symbol **name, void *x);
/* The symbol "obj:<name space>:<name>" of a registered object, else null. */
QOR_API symbol *reg_object_singlesymbyptr(void *x);
/* Every name registered in the name space, in a new array that the caller
   frees with sysmem_freeptr; -1 for a null or empty name space. */
QOR_API long object_register_getnames(symbol *name_space, long *count, symbol ***names);

/* The name space's table of registration records, made when missing. */
QOR_API t_hashtab *reg_object_namespace_fromsym(symbol *name_space);
QOR_API t_hashtab *reg_object_namespace_lookup(symbol *name_space);

/* --- Attaching ------------------------------------------------------------ */

/* Attaches the client to the object registered under the name; answers that
   object, or null. Attaching an object to itself turns self-notification on. */
QOR_API void *object_attach(symbol *name_space, symbol *name, void *client);
/* 0, or -1 when the client is null or nothing is registered under the name. */
QOR_API long object_detach(symbol *name_space, symbol *name, void *client);
/* The same by the server's pointer: non-zero (and nothing done) when the
   server is not registered. */
QOR_API long object_attach_byptr(void *client, void *server);
QOR_API long object_detach_byptr(void *client, void *server);
/* Registers the server under a unique name in the name space first when it
   is not registered. 0, or -1. */
QOR_API long object_attach_byptr_register(void *client, void *server, symbol *name_space);
/* The client's record of the servers it is attached to. */
QOR_API void object_attach_addserver(void *client, void *server);
QOR_API void object_detach_removeserver(void *client, void *server);

/* --- Subscribing ---------------------------------------------------------- */

/* Keeps the client subscribed to the name: it is attached whenever an object
   whose class is named classname (any class when classname is null or empty)
   registers there, and receives "subscribe_attach" with that object as data.
   When such an object is registered already the client is attached at once
   and the object answered; null otherwise, and for a client already
   subscribed to the name. */
QOR_API void *object_subscribe(symbol *name_space, symbol *name, symbol *classname, void *client);
/* Ends the subscription and detaches the client; -1 when it had none. */
QOR_API long object_unsubscribe(symbol *name_space, symbol *name, symbol *classname, void *client);

/* --- Start-up ------------------------------------------------------------- */

/* Makes the registry's record classes; part of kernel start-up. */
QOR_API long reg_object_init(void);
QOR_API void globalsymbol_initclass(void);
QOR_API void weakptr_initclass(void);

/* --- Global symbols --------------------------------------------------------
   A named binding of an object of a class, which clients may reference before
   anything binds it. Clients learn of later binding and unbinding through
   "globalsymbol_binding" and "globalsymbol_unbinding" (data: the object). */

QOR_API long globalsymbol_bind(object *x, const char *name);
QOR_API void globalsymbol_unbind(object *x, const char *name);
/* The object bound under the name for the class, or null while none is. */
QOR_API void *globalsymbol_reference(object *client, const char *name, const char *classname);
QOR_API void globalsymbol_dereference(object *client, const char *name, const char *classname);
/* Relays a notification to every client of the binding. */
QOR_API void globalsymbol_notify(object *x, const char *name, symbol *message, void *data);

/* --- Weak pointers and deletion watchers ---------------------------------- */

/* A weak pointer (freed with object_free) to the object. */
QOR_API object *weakptr_new(void *target);
/* The target retained, or null once it was freed; release with weakptr_unlock. */
QOR_API void *weakptr_lock(object *wp);
QOR_API void weakptr_unlock(object *wp);
/* The target without a retain, or null once it was freed. */
QOR_API void *weakptr_get(object *wp);

/* A watcher (freed with object_free) that records whether the object was
   freed; flags and context are not used. */
QOR_API object *objectdeletionwatcher_new(void *x, long flags, void *context);
/* 1 when the object was freed (or was null), else 0. */
QOR_API long objectdeletionwatcher_wasobjectdeleted(object *watcher);

QOR_END_C

#endif
