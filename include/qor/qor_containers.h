/* Small containers: the two-way map "quickmap", the single-producer
   single-consumer lock-free queue, and the sorting of symbol arrays. */
#ifndef QOR_CONTAINERS_H
#define QOR_CONTAINERS_H

#include "qor_types.h"

QOR_BEGIN_C

/* --- Two-way map ---------------------------------------------------------
   An object of the class "quickmap" (free it with freeobject): a first key
   (a symbol) maps to a second key (any pointer-sized value, in practice an
   integer) and back. Nothing stored is ever freed. The class is made by
   quickmap_initclass at start-up (it does nothing once the class exists). */
typedef struct _quickmap t_quickmap;

QOR_API void quickmap_initclass(void);
/* Null when the map cannot be made. */
QOR_API t_quickmap *quickmap_new(void);
/* Stores key2 under key1 and key1 under key2 (an existing key is overwritten). */
QOR_API long quickmap_add(t_quickmap *x, void *key1, void *key2);
/* Removes key1 from the first table and key2 from the second. */
QOR_API long quickmap_drop(t_quickmap *x, void *key1, void *key2);
/* 0 and *key2 set when key1 is stored; -1 (and *key2 null) otherwise. */
QOR_API long quickmap_lookup_key1(t_quickmap *x, void *key1, void **key2);
/* 0 and *key1 set when key2 is stored; -1 (and *key1 null) otherwise. */
QOR_API long quickmap_lookup_key2(t_quickmap *x, void *key2, void **key1);
/* Makes both tables read-only (nonzero) or not (0): a map filled once at
   start-up and only read afterwards takes no locks. */
QOR_API void quickmap_readonly(t_quickmap *x, long readonly);

/* --- Lock-free queue -----------------------------------------------------
   A ring of fixed-size elements for exactly one producer thread and one
   consumer thread at a time (they may be different threads); it never locks,
   blocks or allocates while pushing and popping, so real-time threads may
   use it. Capacity and element size are raised to powers of two. */
typedef struct _lockfreequeue t_lockfreequeue;

/* Capacity below 2 becomes 32, element size 0 or less 8. Null when the queue
   cannot be made. */
QOR_API t_lockfreequeue *lockfreequeue_new(t_atom_long capacity, t_atom_long elementsize);
QOR_API void lockfreequeue_free(t_lockfreequeue *x);
/* Copies one element (as many bytes as the element size asked for) from src
   into the queue: 0 done; 1 full; 2 full while a pop is still copying out of
   the slot about to be freed (try again). A queue without a buffer is full. */
QOR_API long lockfreequeue_push(t_lockfreequeue *x, const void *src);
/* Copies the oldest element into dst: 0 done; 1 empty; 2 the only element
   is still being copied in (try again). A queue without a buffer is empty. */
QOR_API long lockfreequeue_pop(t_lockfreequeue *x, void *dst);
/* 1 when nothing is queued and nothing is being put in, else 0. */
QOR_API long lockfreequeue_isempty(t_lockfreequeue *x);

/* --- Symbol arrays -------------------------------------------------------- */

/* Sorts count symbols in place by name, byte by byte (strcmp), ascending;
   equal names keep their order. 0, or -1 when the sort cannot be done. */
QOR_API long symbolarray_sort(long count, symbol **symbols);

QOR_END_C

#endif
