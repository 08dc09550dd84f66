/* Linked lists: the kernel's ordered container of pointer-sized items.

   A list is an object of the class "linklist" (free it with freeobject, or with
   linklist_chuck to keep its items). Each list carries its own lock, chosen at
   creation. Walks (linklist_funall and friends) release the lock around their
   callback, so the callback may change the list, removals included: a node
   that a walk still needs stays linked with a null item until the last walk
   ends. Ownership flags of the list and of each node decide what removing an
   item does to it. */
#ifndef QOR_LINKLIST_H
#define QOR_LINKLIST_H

#include "qor_types.h"

QOR_BEGIN_C

/* Ownership flags of containers and their items. */
enum {
    OWNFLAG_NONE = 0,      /* the item is an object, freed with freeobject */
    OWNFLAG_KEEP = 1,      /* never freed, still an object (it gets messages) */
    OWNFLAG_DATA = 2,      /* plain data: never freed, never messaged */
    OWNFLAG_MEMORY = 4,    /* a memory block, freed with sysmem_freeptr */
    OWNFLAG_SILENT = 0x100 /* hash tables: no notifications */
};

/* Lock kinds of a list. */
enum { LOCKTYPE_MUTEX = 0, LOCKTYPE_RWLOCK = 1, LOCKTYPE_NONE = 2 };

/* linklist_prune option: the removed items are not freed. */
enum { LINKLIST_PRUNE_CHUCK = 1 };

typedef struct _linklistelem t_llelem;

/* A walk or test function: fn(item, arg). A walk that may break stops at a
   nonzero result; a test accepts the item with a nonzero result. */
typedef t_atom_long (*t_linklist_fn)(void *item, void *arg);
/* A comparison: nonzero when a may stand before b. */
typedef t_atom_long (*t_linklist_cmpfn)(void *a, void *b);

/* Creation, lifetime, flags and modes. */
QOR_API t_linklist *linklist_new(void);
QOR_API t_linklist *linklist_new_locktype(long locktype);
QOR_API t_linklist *linklist_new_readonly(long readonly);
QOR_API void linklist_chuck(t_linklist *x);
QOR_API void linklist_flags(t_linklist *x, long flags);
QOR_API t_atom_long linklist_getflags(t_linklist *x);
QOR_API t_atom_long linklist_objptrflags(t_linklist *x, void *item, long flags);
QOR_API t_atom_long linklist_getobjptrflags(t_linklist *x, void *item);
QOR_API void linklist_readonly(t_linklist *x, long readonly);
QOR_API t_atom_long linklist_isiterating(t_linklist *x);

/* Reading. */
QOR_API t_atom_long linklist_getsize(t_linklist *x);
QOR_API void *linklist_getindex(t_linklist *x, long index);
QOR_API t_atom_long linklist_objptr2index(t_linklist *x, void *item);
QOR_API t_llelem *linklist_objptr2nodeptr(t_linklist *x, void *item);
QOR_API long linklist_next(t_linklist *x, void *item, void **next);
QOR_API long linklist_prev(t_linklist *x, void *item, void **prev);
QOR_API long linklist_last(t_linklist *x, void **item);
QOR_API t_atom_long linklist_makearray(t_linklist *x, void **array, long capacity);
QOR_API t_atom_long linklist_makeatomarray(t_linklist *x, long capacity, atom *atoms);

/* Inserting. */
QOR_API t_atom_long linklist_append(t_linklist *x, void *item);
QOR_API void linklist_append_unique(t_linklist *x, void *item);
QOR_API t_atom_long linklist_insertindex(t_linklist *x, void *item, long index);
QOR_API t_atom_long linklist_insert_sorted(t_linklist *x, void *item, t_linklist_cmpfn cmp);
QOR_API t_llelem *linklist_insertafterobjptr(t_linklist *x, void *item, void *after);
QOR_API t_llelem *linklist_insertbeforeobjptr(t_linklist *x, void *item, void *before);

/* Moving and reordering. */
QOR_API t_llelem *linklist_moveafterobjptr(t_linklist *x, void *item, void *after);
QOR_API t_llelem *linklist_movebeforeobjptr(t_linklist *x, void *item, void *before);
QOR_API void linklist_reverse(t_linklist *x);
QOR_API void linklist_rotate(t_linklist *x, long n);
QOR_API void linklist_swap(t_linklist *x, long a, long b);
QOR_API void linklist_shuffle(t_linklist *x);
QOR_API void linklist_sort(t_linklist *x, t_linklist_cmpfn cmp);
QOR_API long linklist_issorted(t_linklist *x, t_linklist_cmpfn cmp);
QOR_API t_atom_long linklist_replaceindex(t_linklist *x, long index, void *item);
QOR_API t_atom_long linklist_substitute(t_linklist *x, void *olditem, void *newitem);

/* Removing. */
QOR_API t_atom_long linklist_chuckindex(t_linklist *x, long index);
QOR_API long linklist_chuckobject(t_linklist *x, void *item);
QOR_API t_atom_long linklist_deleteindex(t_linklist *x, long index);
QOR_API long linklist_deleteobject(t_linklist *x, void *item);
QOR_API t_atom_long linklist_removenode(t_linklist *x, t_llelem *node);
QOR_API t_atom_long linklist_chuckptr(t_linklist *x, t_llelem *node);
QOR_API void linklist_clear(t_linklist *x);
QOR_API long linklist_prune(t_linklist *x, t_linklist_fn test, void *arg, long opts);

/* Searching. */
QOR_API t_atom_long linklist_findfirst(t_linklist *x, void **out, t_linklist_fn test, void *arg);
QOR_API void linklist_findall(t_linklist *x, t_linklist **out, t_linklist_fn test, void *arg);
QOR_API t_atom_long linklist_findfirst_hashkey(t_linklist *x, void **out, symbol *key);
QOR_API t_atom_long linklist_match(void *a, void *b);

/* Walks and messages. */
QOR_API t_atom_long linklist_funall_imp(t_linklist *x, t_linklist_fn fn, void *arg, long stop);
QOR_API void linklist_funall(t_linklist *x, t_linklist_fn fn, void *arg);
QOR_API t_atom_long linklist_funall_break(t_linklist *x, t_linklist_fn fn, void *arg);
QOR_API void linklist_methodall_imp(t_linklist *x, symbol *msg, void *a1, void *a2, void *a3, void *a4,
                                    void *a5, void *a6, void *a7, void *a8);
/* Exactly eight pointer-sized arguments follow msg (from C; C++ sees the
   padding form below). */
#ifndef __cplusplus
QOR_API void linklist_methodall(t_linklist *x, symbol *msg, ...);
#endif
QOR_API void *linklist_methodindex_imp(t_linklist *x, t_atom_long index, symbol *msg, void *a1, void *a2,
                                       void *a3, void *a4, void *a5, void *a6, void *a7);
/* Exactly seven pointer-sized arguments follow msg (from C; C++ sees the
   padding form below). */
#ifndef __cplusplus
QOR_API void *linklist_methodindex(t_linklist *x, t_atom_long index, symbol *msg, ...);
#endif
QOR_API t_atom_long linklist_funindex(t_linklist *x, long index, t_linklist_fn fn, void *arg);

QOR_API void linklist_initclass(void);

QOR_END_C


#ifdef __cplusplus
/* From C++, these pass the arguments they are given and zeros for the rest
   (qor_words, qor_types.h). */
template <class... A>
inline void linklist_methodall(t_linklist *x, symbol *msg, A... args) {
    const auto a = qor_words::padded<8>(args...);
    linklist_methodall_imp(x, msg, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6], a.w[7]);
}
template <class... A>
inline void *linklist_methodindex(t_linklist *x, t_atom_long index, symbol *msg, A... args) {
    const auto a = qor_words::padded<7>(args...);
    return linklist_methodindex_imp(x, index, msg, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6]);
}
#endif

#endif
