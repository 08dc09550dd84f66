/* Object extensions and notification.

   Every object may carry an extension table: per-object values kept by
   symbol, beside a fixed record with the object's retain count and its
   registration state. The table lives at the class's extension offset when
   the class sets one, otherwise with the object's first inlet (or in an
   extension container that takes the first inlet's place); a class with the
   small header and no offset has none. The keys "attributes", "#P", "#B",
   "time" and "#S" are answered from the fixed record without hashing;
   "#P", "#B" and "#S" are kept only there.

   Objects notify their clients with object_notify; a client receives it
   through its "notify" method, called as
   notify(client, sender's registered name, message, sender, data). */
#ifndef QOR_OBEX_H
#define QOR_OBEX_H

#include "qor_hashtab.h"
#include "qor_types.h"

QOR_BEGIN_C

/* --- The extension table ------------------------------------------------- */

/* A fresh table with its fixed record, attached to nothing. */
QOR_API t_hashtab *obex_new(void);
/* The object's table, or null when it has none (nothing is made). */
QOR_API t_hashtab *object_obex_get(void *x);
/* The object's table, made when missing; null for an invalid object (posted)
   or one that cannot carry a table. Several threads may make the first one
   at once: they all get the same table. */
QOR_API t_hashtab *object_obex_enforce(void *x);
/* Puts the table at the class's offset, or into the first-inlet place. */
QOR_API long object_obex_set(void *x, t_hashtab *table);
/* Puts the table into the first-inlet place (making an extension container
   when the object has no inlet); -1 when a table is there already. A null
   table clears the place. */
QOR_API long object_obex_set_sneaky(void *x, t_hashtab *table);
/* An extension container holding owner, for the first-inlet place. */
QOR_API object *obex_container_new(object *owner);

/* 0 when found (the value in *value), -1 otherwise (*value null). The five
   quick keys are always found once the object has a table. */
QOR_API long object_obex_lookup(void *x, symbol *key, object **value);
QOR_API long object_obex_lookuplong(void *x, symbol *key, t_atom_long *value);
QOR_API long object_obex_lookupsym(void *x, symbol *key, symbol **value);
/* Stores with the ownership flags of qor_linklist.h (0: the table owns and
   frees the object; OWNFLAG_DATA: plain data). -1 when the object is invalid
   or cannot carry a table: then nothing is kept. */
QOR_API long object_obex_storeflags(void *x, symbol *key, object *value, long flags);
QOR_API long object_obex_store(void *x, symbol *key, object *value);
QOR_API long object_obex_storesym(void *x, symbol *key, symbol *value);
QOR_API long object_obex_storelong(void *x, symbol *key, t_atom_long value);
/* Removes the entry without freeing its value; the quick slots stay. 0 when
   an entry was removed, else -1. */
QOR_API long object_obex_chuck(void *x, symbol *key);

/* Sends the message out of the outlet stored under "dumpout"; -1 when the
   object has none. */
QOR_API long object_obex_dumpout(void *x, symbol *selector, long argc, atom *argv);

/* Sets or clears self-notification; -1 when the object can have no table. */
QOR_API long object_obex_autostimulate_set(void *x, long on);
/* Set or clear the registered state and the registration names kept with
   the object; used by the registry. */
QOR_API long object_obex_registered_set(void *x, long flag);
QOR_API long object_obex_regname_set(void *x, symbol *name_space, symbol *name);

/* Frees the object's table and record; freeing an object calls it after
   detaching the object from the registered objects it is attached to. */
QOR_API void object_obex_free_internal(void *x);
/* Does nothing: the table goes with its object. */
QOR_API void object_obex_free(void *x);
/* Obsolete: posts a warning and answers -1. */
QOR_API long object_obex_quickref(void *x, long *count, symbol **keys);

/* A callback for hashtab_funall over a class's attribute table: makes the
   extension tables of the attribute objects (and their attribute objects'
   tables, and nested hash tables) read-only. */
QOR_API t_atom_long obex_recursive_readonly_cb(void *entry, void *arg);

/* --- Notification -------------------------------------------------------- */

/* What one notification carries to one client. */
typedef struct _obex_notification {
    symbol *message;
    symbol *name;   /* the sender's registered name */
    void *sender;
    void *data;
} t_obex_notification;

/* Delivers the notification to the sender itself (when it asked for that),
   to every attached client, and to the box of a box object that is not a
   user-interface object. 0, or -1 when the sender is not an object. */
QOR_API long object_notify(void *x, symbol *message, void *data);
/* Calls the client's "notify" method (looked up once and cached) with the
   notification (a t_obex_notification); the method's result, or 0. */
QOR_API t_atom_long object_obex_notify_fn(void *client, void *notification);

/* --- Reference objects --------------------------------------------------- */

/* An object of the "nobox" class "object_reference" holding one pointer. */
QOR_API object *object_reference_new(void *referenced);
QOR_API void *object_reference_decorator(object *ref);
QOR_API void object_reference_free(object *ref);

/* --- The per-object attribute lock --------------------------------------- */

/* Locks the object's recursive attribute mutex, made on first use (also when
   several threads ask for it at once). The lock call's result; -1 when the
   object cannot carry it. */
QOR_API long object_attr_lock(void *x);
/* -1 when the object has no attribute mutex, else the unlock call's result. */
QOR_API long object_attr_unlock(void *x);

/* --- The matrix layer's hooks and shutting down -------------------------- */

/* 1 once the matrix layer's entry object (bound to "brizel") answered all of
   its entry points; 0 while it is absent (the next call tries again). */
QOR_API long obex_brz_init(void);
/* Shuts the extension layer down at quit. */
QOR_API void obex_shutdown(void);

QOR_END_C

#endif
