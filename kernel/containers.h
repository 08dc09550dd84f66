// Kernel-internal layout of the linked list and the hash table.
#pragma once

#include <cstdint>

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

struct _linklist {
    object ob;
    t_atom_long count;         // nodes in the chain, pending ones included
    _linklistelem *head;
    _linklistelem *tail;
    t_atom_long readonly;      // nonzero: a mutex list takes no lock
    void *lock;                // the mutex, the read-write lock, or null
    _linklistelem *cursor;     // last node reached by next/prev/last; a hint (atomic access)
    t_atom_long flags;         // the list's ownership flags
    _linklistelem *current;    // the node the latest walk step visits (atomic access)
    int32_t iterating;         // walks in progress (atomic access)
    t_atom_long pending;       // some node waits for the end of the walks
    t_atom_long locktype;      // LOCKTYPE_MUTEX, LOCKTYPE_RWLOCK, anything else: none
    _linklistelem *orphans;    // chains emptied by linklist_clear while walks still needed them
};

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

// The entry of key in the table, found under the slot list's read lock; null
// when absent. Allocates nothing.
t_hashtab_entry *hashtab_findentry(t_hashtab *x, symbol *key);

}  // namespace qor::kernel
