// Kernel-internal layout of the linked list and the hash table.
#pragma once

#include <cstdint>
#include <vector>

#include "qor/qor_hashtab.h"
#include "qor/qor_linklist.h"
#include "qor/qor_types.h"

// A node of a linked list: a memory block of the kernel allocator.
struct _linklistelem {
    void *item;            // null once the item was removed but the node not yet released
    _linklistelem *next;
    _linklistelem *prev;
    t_atom_long flags;     // the node's ownership flags
    t_atom_long pending;   // nonzero: released when the last walk ends
};

// Every hash table slot is one of these, so its size counts: with the
// allocator's block header it fills a 128-byte block (a field more would
// take a 160-byte one). The small fields share the last two words.
struct _linklist {
    object ob;
    t_atom_long count;         // nodes in the chain, pending ones included
    _linklistelem *head;
    _linklistelem *tail;
    void *lock;                // the word mutex, the read-write lock, or null
    _linklistelem *cursor;     // last node reached by next/prev/last; a hint (atomic access)
    t_atom_long flags;         // the list's ownership flags
    _linklistelem *current;    // the node the latest walk step visits (atomic access)
    _linklistelem *orphans;    // chains emptied by linklist_clear while walks still needed them
    int32_t iterating;         // walks in progress (atomic access)
    int32_t readonly;          // nonzero: a mutex list takes no lock
    int32_t locktype;          // LOCKTYPE_MUTEX, LOCKTYPE_RWLOCK, anything else: none
    int32_t pending;           // some node waits for the end of the walks
};
static_assert(sizeof(_linklist) == 112);

struct _hashtab {
    object ob;
    t_atom_long slotcount;     // always odd
    t_linklist **slots;        // memory block of slotcount lists, each made on first store
    t_atom_long readonly;
    t_atom_long flags;         // the table's ownership flags
    void *reserved;            // the object-extension record when the table is an object's extension
};

namespace qor::kernel {

// The slot of a key: 0 for null, else its address modulo the slot count.
inline t_atom_long hashtab_slot(const _hashtab *x, const symbol *key) {
    return key ? static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(key) % static_cast<uint64_t>(x->slotcount))
               : 0;
}

// A new table whose slot array is made on its first store (until then all
// its slots read empty), with room bytes after the table in the same block,
// cleared, for the caller's own record: one block for a table that may never
// hold anything.
t_hashtab *hashtab_new_with_room(long slotcount, long room);

// The entry of key in the table, found under the slot list's read lock; null
// when absent. Allocates nothing.
t_hashtab_entry *hashtab_findentry(t_hashtab *x, symbol *key);

// Visits every item of the list with its lock held throughout (once, not
// around each visit as the walks do): visit must neither change the list nor
// call anything that may.
void linklist_eachitem_held(t_linklist *x, void (*visit)(void *item, void *arg), void *arg);
// The same for every entry of the table, slot list by slot list, in the order
// hashtab_getkeys lists their keys; and for the value of every entry.
void hashtab_eachentry_held(t_hashtab *x, void (*visit)(t_hashtab_entry *entry, void *arg), void *arg);
void hashtab_eachvalue_held(t_hashtab *x, void (*visit)(object *value, void *arg), void *arg);

// The table's keys in hashtab_getkeys order, read in one walk with no list
// held (as hashtab_eachentry_held), for a caller that then acts on them and
// looks each value up in its turn.
std::vector<symbol *> hashtab_keys_held(t_hashtab *x);

}  // namespace qor::kernel

// --- Fifos, two-way maps, lock-free queues, mutex objects -------
//
// The exported half of these lives in qor/qor_containers.h; what follows is
// kernel-internal (hidden in the library).

#include "qor/qor_containers.h"
#include "qor/qor_threads.h"

// A fifo: a bounded list of recently used items, newest first. The fifo never
// owns its items. One fifo is used by one thread at a time.
struct _fifo {
    object ob;
    t_linklist *list;        // the items, newest first (lock kind mutex, flags 0)
    t_atom_long limit;       // the largest number of items kept
    t_atom_long keepitems;   // 1: the items are never freed
};
typedef struct _fifo t_fifo;

// The two-way map.
struct _quickmap {
    object ob;
    t_hashtab *forward;      // first key -> second key (59 slots, flags OWNFLAG_DATA)
    t_hashtab *backward;     // second key -> first key (the same)
};

// The lock-free queue record, a memory block (not an object). The counters
// are reached only through std::atomic_ref; capacity, span, elementsize,
// buffer and copysize change only while the queue is empty and idle.
struct _lockfreequeue {
    uint32_t writecount;     // producer: +2 per element, odd while one is copied in
    uint32_t readcount;      // consumer: +2 per pop, odd while one is copied out
    t_atom_long capacity;    // element slots, a power of two (0 without a buffer)
    t_atom_long span;        // 2 * capacity: the counter distance of a full queue
    t_atom_long elementsize; // bytes per slot, a power of two (0 without a buffer)
    char *buffer;            // capacity * elementsize bytes, zeroed when made; may be null
    t_atom_long copysize;    // bytes copied per push and pop: the element size asked for
};

// An object that owns one system mutex (the per-object attribute lock).
struct mutex_object {
    object ob;
    t_systhread_mutex mutex;
};

extern "C" {

t_fifo *fifo_new(t_atom_long limit);
void fifo_free(t_fifo *x);
void fifo_clear(t_fifo *x);
t_atom_long fifo_getitemcount(t_fifo *x);
t_atom_long fifo_contains(t_fifo *x, void *item);
// Moves or puts the item at the front; the item dropped for the limit, or null.
void *fifo_add_unique(t_fifo *x, void *item);
// One symbol atom per item, newest first, in a new block (freed with
// sysmem_freeptr); nothing written when the fifo is empty.
void fifo_symbols_toatoms_newestfirst(t_fifo *x, long *count, atom **atoms);
// Options: 2 add through fifo_add_unique, 4 take the atoms first to last.
void fifo_symbols_fromatoms(t_fifo *x, long argc, atom *argv, long options);

void quickmap_free(t_quickmap *x);
long quickmap_lookup_key2_approximate(t_quickmap *x, void *key2, void **key1, void **foundkey2);
// The walk function of the nearest-match search: fn(entry, state), state a
// quickmap_find_state; nonzero (stop the walk) at the first match.
struct quickmap_find_state {
    t_atom_long target;
    t_atom_long previous;  // -1 at the start
    t_atom_long found;     // -1 until a key matches
};
t_atom_long quickmap_find_p2(void *entry, void *state);

// Raises capacity and element size to powers of two and makes a new zeroed
// buffer: 0; -1 when they are already the current ones or out of range; -4
// when the buffer cannot be made (the queue then has none). Only for an
// empty, idle queue.
long lockfreequeue_resize(t_lockfreequeue *x, t_atom_long capacity, t_atom_long elementsize);

// flags: 2 recursive, else 1 error-checking, else plain.
mutex_object *mutex_object_new(long flags);
void mutex_object_free(mutex_object *x);

// Lower-cases the 26 ASCII capitals of the text in place.
void lower_string(char *text);

}  // extern "C"
