/* Hash tables: symbols to pointer-sized values.

   A table is an object of the class "hashtab". Keys are hashed by their
   address (symbols are unique per text); the slot count is fixed at creation
   (59 by default, always odd) and each slot is a linked list of entry objects.
   Values are released by the ownership flags of qor_linklist.h, combined from
   the table's flags and each entry's. Changes are announced to the table's
   observers ("hashtab_entry_new", "hashtab_entry_free", "hashtab_free") unless
   the table or the entry carries OWNFLAG_SILENT. The table has no lock of its
   own: each slot's list locks itself. */
#ifndef QOR_HASHTAB_H
#define QOR_HASHTAB_H

#include "qor_linklist.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Options of hashtab_storeflags, never stored in the entry. */
#define STOREFLAG_APPEND 0x20000000L /* add a new entry even when the key is present */
#define STOREFLAG_UNIQUE 0x40000000L /* refuse a key that is present */

/* One entry: an object of the class "hashtab_entry". */
typedef struct _hashtab_entry {
    object ob;
    symbol *key;          /* null is a valid key */
    object *value;
    t_atom_long flags;    /* the entry's ownership flags */
    t_hashtab *table;     /* the table holding the entry, or null */
} t_hashtab_entry;

/* A walk function: fn(entry or value, arg). A test accepts with nonzero. */
typedef t_atom_long (*t_hashtab_fn)(void *item, void *arg);
/* A comparison of two entries: nonzero when a may stand before b. */
typedef t_atom_long (*t_hashtab_cmpfn)(void *a, void *b);

/* Creating and destroying. */
QOR_API t_hashtab *hashtab_new(long slotcount);
QOR_API long hashtab_chuck(t_hashtab *x);
QOR_API long hashtab_clear(t_hashtab *x);
QOR_API t_hashtab *hashtab_clone(t_hashtab *x);
QOR_API long hashtab_setslotcount(t_hashtab *x, long slotcount);
QOR_API void hashtab_readonly(t_hashtab *x, long readonly);
QOR_API void hashtab_flags(t_hashtab *x, long flags);
QOR_API t_atom_long hashtab_getflags(t_hashtab *x);

/* Storing. */
QOR_API long hashtab_storeflags(t_hashtab *x, symbol *key, object *value, long flags);
QOR_API long hashtab_store(t_hashtab *x, symbol *key, object *value);
QOR_API long hashtab_storelong(t_hashtab *x, symbol *key, t_atom_long value);
QOR_API long hashtab_storesym(t_hashtab *x, symbol *key, symbol *value);
QOR_API long hashtab_store_safe(t_hashtab *x, symbol *key, object *value);
QOR_API t_atom_long hashtab_copyentry(t_hashtab_entry *entry, t_hashtab *x);

/* Looking up. */
QOR_API long hashtab_lookup(t_hashtab *x, symbol *key, object **value);
QOR_API long hashtab_lookupflags(t_hashtab *x, symbol *key, object **value, long *flags);
QOR_API long hashtab_lookupentry(t_hashtab *x, symbol *key, t_hashtab_entry **entry);
QOR_API long hashtab_lookuplong(t_hashtab *x, symbol *key, t_atom_long *value);
QOR_API long hashtab_lookupsym(t_hashtab *x, symbol *key, symbol **value);
QOR_API long hashtab_hasentry(t_hashtab *x, symbol *key);
QOR_API t_atom_long hashtab_getkeyflags(t_hashtab *x, symbol *key);
QOR_API long hashtab_keyflags(t_hashtab *x, symbol *key, long flags);
QOR_API t_atom_long hashtab_getsize(t_hashtab *x);
/* Keys in slot order. With *count and *keys set, fills the caller's array of
   *count keys; otherwise allocates one that the caller frees with sysmem_freeptr. */
QOR_API long hashtab_getkeys(t_hashtab *x, long *count, symbol ***keys);
QOR_API long hashtab_findfirst(t_hashtab *x, void **value, t_hashtab_fn test, void *arg);

/* Walking: fn(entry, arg) for funall, fn(value, arg) for objfunall. */
QOR_API long hashtab_funall(t_hashtab *x, t_hashtab_fn fn, void *arg);
QOR_API long hashtab_funall_sorted(t_hashtab *x, t_hashtab_fn fn, void *arg, t_hashtab_cmpfn cmp);
QOR_API long hashtab_funall_sorted_break(t_hashtab *x, t_hashtab_fn fn, void *arg, t_hashtab_cmpfn cmp);
/* Exactly seven pointer-sized arguments follow msg (from C; C++ sees the
   padding form below). */
#ifndef __cplusplus
QOR_API long hashtab_methodall(t_hashtab *x, symbol *msg, ...);
#endif
QOR_API long hashtab_methodall_imp(t_hashtab *x, symbol *msg, void *a1, void *a2, void *a3, void *a4, void *a5,
                                   void *a6, void *a7);
QOR_API long hashtab_objfunall(t_hashtab *x, t_hashtab_fn fn, void *arg);
QOR_API t_atom_long hashtab_entry_null(t_hashtab_entry *entry);

/* Removing. */
QOR_API long hashtab_delete(t_hashtab *x, symbol *key);
QOR_API long hashtab_chuckkey(t_hashtab *x, symbol *key);

/* Converting and reporting. */
QOR_API t_linklist *hashtab_tolinklist(t_hashtab *x, t_linklist *list);
QOR_API t_linklist *hashtab_entriestolinklist(t_hashtab *x, t_linklist *list);
QOR_API void hashtab_print(t_hashtab *x);

/* Entries. */
QOR_API t_hashtab_entry *hashtab_entry_new(symbol *key, object *value);
QOR_API void hashtab_entry_free(t_hashtab_entry *entry);

QOR_API void hashtab_initclass(void);

QOR_END_C


#ifdef __cplusplus
/* From C++, hashtab_methodall passes the arguments it is given and zeros for
   the rest (qor_words, qor_types.h). */
template <class... A>
inline long hashtab_methodall(t_hashtab *x, symbol *msg, A... args) {
    const auto a = qor_words::padded<7>(args...);
    return hashtab_methodall_imp(x, msg, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6]);
}
#endif

#endif
