/* Atom arrays: a reference object holding a growable list of atoms.

   An array is an object of the class "atomarray" (free it with freeobject).
   It may own the objects of its object atoms (ATOMARRAY_FLAG_FREECHILDREN:
   they are freed when overwritten or cut by a setatoms call, disposed, or
   freed with the array) and may guard itself with a read-write lock
   (ATOMARRAY_FLAG_USELOCK: queries take it for reading, changes for
   writing). The _nolock forms are for callers that hold the lock already
   (atomarray_wrlock, atomarray_rdlock).

   Storage grows by doubling up to 1,048,576 atoms and by 1,048,576 atoms at
   a time beyond that; storage past the count is always zero-filled. */
#ifndef QOR_ATOMARRAY_H
#define QOR_ATOMARRAY_H

#include "qor_threads.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Flags; other bits are kept and returned unchanged. */
enum {
    ATOMARRAY_FLAG_FREECHILDREN = 1, /* the array owns the objects of its object atoms */
    ATOMARRAY_FLAG_USELOCK = 2       /* every operation takes the array's read-write lock */
};

struct _atomarray {
    object ob;
    t_atom_long count;      /* atoms in use */
    atom *atoms;            /* storage of capacity atoms (a memory block), or null */
    t_atom_long flags;
    t_ptr_uint capacity;    /* atoms the storage holds */
    systhread_rwlock lock;  /* present exactly while ATOMARRAY_FLAG_USELOCK is set */
};

/* fn(atom, arg): the function of atomarray_funall. */
typedef void (*t_atomarray_fn)(atom *at, void *arg);

/* The class; run once at kernel start-up. */
QOR_API void atomarray_init(void);

/* Creation. av may be null: the ac atoms are then of type 0 and value 0. */
QOR_API t_atomarray *atomarray_new(long ac, atom *av);
QOR_API t_atomarray *atomarray_newflags(long ac, atom *av, long flags);
QOR_API void atomarray_free(t_atomarray *a);
QOR_API void atomarray_flags(t_atomarray *a, long flags);
QOR_API long atomarray_getflags(t_atomarray *a);

/* Whole contents. The setatoms forms replace the contents with copies of the
   atoms: 0, or -1 for a null array or when no storage could be made (the
   array is then empty). */
QOR_API long atomarray_setatoms(t_atomarray *a, long ac, atom *av);
QOR_API long atomarray_setatoms64(t_atomarray *a, t_atom_long ac, atom *av);
QOR_API long atomarray_setatoms_nolock(t_atomarray *a, long ac, atom *av);
/* The symbol s, then the ac atoms: a message in atom form. */
QOR_API long atomarray_setatoms_gimme(t_atomarray *a, symbol *s, long ac, atom *av);
/* Each object atom stores a clone of its object ("object_clone"). */
QOR_API long atomarray_setatoms_clone(t_atomarray *a, long ac, atom *av);
/* The same for a caller that holds the array's write lock. */
QOR_API long atomarray_setatoms_clone_nolock(t_atomarray *a, long ac, atom *av);
/* The count and the array's own storage (not a copy: valid until the array
   changes). -1 when any argument is null. */
QOR_API long atomarray_getatoms(t_atomarray *a, long *ac, atom **av);
QOR_API long atomarray_getatoms64(t_atomarray *a, t_atom_long *ac, atom **av);
/* A copy by the out-argument list convention. -1 for a null argument, or when
   a new list would be empty or cannot be allocated (null list, count 0). */
QOR_API long atomarray_copyatoms(t_atomarray *a, long *ac, atom **av);
/* The same, but a caller's list shorter than the count is replaced by a new
   list; *alloc tells whether a list was allocated. */
QOR_API long atomarray_copyatoms_alloc(t_atomarray *a, long *ac, atom **av, char *alloc);
QOR_API long atomarray_cloneatoms(t_atomarray *a, long *ac, atom **av);
/* The count; 0 for a null array. */
QOR_API long atomarray_getsize(t_atomarray *a);
/* Zero-fills the atoms in use and empties the array; owned objects stay. */
QOR_API void atomarray_clear(t_atomarray *a);
/* Frees the owned objects, then empties the array; the storage stays (the
   _free form releases it too). */
QOR_API void atomarray_dispose(t_atomarray *a);
QOR_API void atomarray_dispose_nolock(t_atomarray *a);
QOR_API void atomarray_dispose_nolock_free(t_atomarray *a);

/* Single atoms. Out-of-range indexes give -1 or do nothing; objects are
   never freed here, except by atomarray_deleteindex_nolock with freeit. */
QOR_API long atomarray_getindex(t_atomarray *a, long index, atom *out);
QOR_API long atomarray_setindex(t_atomarray *a, long index, atom *at);
QOR_API long atomarray_setindex_nolock(t_atomarray *a, long index, atom *at);
QOR_API void atomarray_appendatom(t_atomarray *a, atom *at);
QOR_API void atomarray_appendatoms(t_atomarray *a, long n, atom *av);
QOR_API void atomarray_appendatoms_nolock(t_atomarray *a, long n, atom *av);
QOR_API void atomarray_prependatom(t_atomarray *a, atom *at);
QOR_API void atomarray_prependatoms(t_atomarray *a, long n, atom *av);
QOR_API void atomarray_prependatoms_nolock(t_atomarray *a, long n, atom *av);
/* Before atom index, 0 <= index <= count. */
QOR_API void atomarray_insertatom_atindex(t_atomarray *a, long index, atom *at);
QOR_API void atomarray_insertatom_atindex_nolock(t_atomarray *a, long index, atom *at);
QOR_API void atomarray_chuckindex(t_atomarray *a, long index);
QOR_API void atomarray_deleteindex_nolock(t_atomarray *a, long index, char freeit);
/* Moves atoms one place within the unchanged count: down over atom index
   (direction < 0) or up from atom index (direction > 0). Always 0. */
QOR_API long atomarray_shift(t_atomarray *a, long index, long direction);

/* Storage. */
/* Room for at least n atoms; a count above n becomes n. 0, or -4. */
QOR_API long atomarray_reserve(t_atomarray *a, long n);
/* Storage of exactly count atoms. Always 0. */
QOR_API long atomarray_shrink(t_atomarray *a);
/* Room for n atoms; without keep the array is emptied first (owned objects
   freed) and gets fresh storage. The count becomes n with setcount, or when n
   is below it. 0, or -4 (-1 for a null array or a negative n). */
QOR_API long atomarray_realloc_nolock(t_atomarray *a, long n, char setcount, char keep);

/* Copies. */
/* The atoms copied, the objects shared. */
QOR_API t_atomarray *atomarray_duplicate(t_atomarray *a);
/* The atoms copied, the objects cloned (a null object where that fails). */
QOR_API t_atomarray *atomarray_clone(t_atomarray *a);
QOR_API long atomarray_clone_to_existing(t_atomarray *src, t_atomarray *dst);

/* Walks every atom; with the lock, it is released around each call, so fn
   may use the array. */
QOR_API void atomarray_funall(t_atomarray *a, t_atomarray_fn fn, void *arg);
/* The array's value as JSON text in a new block: *textsize is its length. */
QOR_API long atomarray_getvaluetext(t_atomarray *a, long *textsize, char **text);
/* The array as JSON text in a new handle that the caller owns. */
QOR_API long atomarray_serializeblob(t_atomarray *a, char ***text);
/* Replaces the atoms with those of the JSON array in the zero-terminated text
   (len is not used); strings become symbols. Other texts change nothing. The
   result is the reader's. */
QOR_API long atomarray_deserializeblob(t_atomarray *a, long len, const char *text);

/* The lock, for callers of the _nolock forms; nothing without it. */
QOR_API systhread_rwlock atomarray_wrlock(t_atomarray *a);
QOR_API void atomarray_wrunlock(t_atomarray *a);
QOR_API long atomarray_rdlock(t_atomarray *a);
QOR_API void atomarray_rdunlock(t_atomarray *a);

QOR_END_C

#endif
