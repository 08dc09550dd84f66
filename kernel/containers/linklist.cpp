// Linked lists: a doubly linked chain of nodes with its own lock, ownership
// flags, and walks during which nodes may be removed.
//
// A walk releases the list's lock around each callback. A node that a walk
// still needs (because some walk stands on it or has read it as its next node)
// is not unlinked when it is removed: its item is released and cleared, the
// node is marked pending, and the last walk to end unlinks every pending node.
// Each walk keeps its own frame (current and next node) on its thread, so
// walks on several threads, and walks nested on one thread, never lose a node
// under each other. An item removed while a walk on another thread is in
// progress may be in that walk's hands: it is released when the last walk
// ends, not at once.
#include <atomic>
#include <cstdarg>
#include <new>
#include <type_traits>

#include "kernel/containers/containers.h"
#include "kernel/foundation/threads.h"
#include "kernel/model/object_model.h"
#include "qor/qor_atoms.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_linklist.h"
#include "qor/qor_memory.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

using qor::kernel::as_method;

namespace {

using node = _linklistelem;
using list = _linklist;

qorclass *g_linklist_class = nullptr;

// --- Atomic fields -------------------------------------------------------------

node *cursor_get(list *x) { return std::atomic_ref<node *>(x->cursor).load(std::memory_order_relaxed); }
void cursor_set(list *x, node *n) { std::atomic_ref<node *>(x->cursor).store(n, std::memory_order_relaxed); }
node *current_get(list *x) { return std::atomic_ref<node *>(x->current).load(std::memory_order_relaxed); }
void current_set(list *x, node *n) { std::atomic_ref<node *>(x->current).store(n, std::memory_order_relaxed); }
int32_t iterating_get(list *x) { return std::atomic_ref<int32_t>(x->iterating).load(); }
// The count changes under the write lock; getsize reads it without any lock.
t_atom_long count_get(list *x) { return std::atomic_ref<t_atom_long>(x->count).load(std::memory_order_relaxed); }
t_atom_long count_set(list *x, t_atom_long n) {
    std::atomic_ref<t_atom_long>(x->count).store(n, std::memory_order_relaxed);
    return n;
}

// --- Locking -------------------------------------------------------------------

// What a lock call took, so that the release gives back exactly that even when
// the read-only flag changed in between.
struct held {
    void *lock = nullptr;
    int kind = -1;  // -1 nothing, 0 mutex, 1 read side, 2 write side
};

// A mutex list's lock: taken at every search, so a word that is taken and
// given back inline.
using list_mutex = qor::kernel::word_mutex;
static_assert(std::is_trivially_destructible_v<list_mutex>);
list_mutex *mutex_of(void *lock) { return static_cast<list_mutex *>(lock); }

// A read-write list's lock, apart from the mutex lists' inline path.
[[gnu::noinline]] held take_rwlock(void *lock, bool write) {
    auto *rw = static_cast<systhread_rwlock>(lock);
    if (write)
        systhread_rwlock_wrlock(rw);
    else
        systhread_rwlock_rdlock(rw);
    return held{lock, write ? 2 : 1};
}

[[gnu::noinline]] void give_rwlock(const held &h) {
    if (h.kind == 1)
        systhread_rwlock_rdunlock(static_cast<systhread_rwlock>(h.lock));
    else
        systhread_rwlock_wrunlock(static_cast<systhread_rwlock>(h.lock));
}

[[gnu::always_inline]] inline held take(list *x, bool write) {
    void *lock = x->lock;
    if (!lock) return held{};
    if (x->locktype == LOCKTYPE_MUTEX) {
        if (x->readonly) return held{};
        mutex_of(lock)->lock();
        return held{lock, 0};
    }
    return x->locktype == LOCKTYPE_RWLOCK ? take_rwlock(lock, write) : held{};
}

[[gnu::always_inline]] inline void give(const held &h) {
    if (h.kind == 0)
        mutex_of(h.lock)->unlock();
    else if (h.kind > 0)
        give_rwlock(h);
}

struct read_guard {
    explicit read_guard(list *x) : h(take(x, false)) {}
    ~read_guard() { give(h); }
    held h;
};

struct write_guard {
    explicit write_guard(list *x) : h(take(x, true)) {}
    ~write_guard() { give(h); }
    held h;
};

void make_lock(list *x) {
    if (x->lock) return;
    if (x->locktype == LOCKTYPE_MUTEX) {
        if (void *block = sysmem_newptr(sizeof(list_mutex))) x->lock = new (block) list_mutex;
    } else if (x->locktype == LOCKTYPE_RWLOCK) {
        systhread_rwlock rw = nullptr;
        if (systhread_rwlock_new(&rw, SYSTHREAD_RWLOCK_NORMAL) == 0) x->lock = rw;
    }
}

void free_lock(list *x) {
    if (!x->lock) return;
    if (x->locktype == LOCKTYPE_MUTEX)
        sysmem_freeptr(x->lock);  // trivially destructible
    else if (x->locktype == LOCKTYPE_RWLOCK)
        systhread_rwlock_free(static_cast<systhread_rwlock>(x->lock));
    x->lock = nullptr;
}

// --- Items and nodes -------------------------------------------------------------

// The release rule: nothing for a null item or when either flag word keeps it;
// a memory block when either says so; otherwise an object.
void release_item(t_atom_long listflags, t_atom_long nodeflags, void *item) {
    if (!item) return;
    t_atom_long f = listflags | nodeflags;
    if (f & (OWNFLAG_KEEP | OWNFLAG_DATA)) return;
    if (f & OWNFLAG_MEMORY)
        sysmem_freeptr(item);
    else
        freeobject(static_cast<object *>(item));
}

node *new_node(void *item) {
    auto *n = reinterpret_cast<node *>(sysmem_newptr(sizeof(node)));
    if (!n) return nullptr;
    n->item = item;
    n->next = n->prev = nullptr;
    n->flags = 0;
    n->pending = 0;
    return n;
}

void release_node(node *n) { sysmem_freeptr(n); }

void release_chain(node *n) {
    while (n) {
        node *next = n->next;
        release_node(n);
        n = next;
    }
}

node *node_at(list *x, long index) {
    if (index < 0) return nullptr;
    node *n = x->head;
    for (long i = 0; n && i < index; ++i) n = n->next;
    return n;
}

node *search(list *x, void *item) {
    if (!item) return nullptr;
    for (node *n = x->head; n; n = n->next)
        if (n->item == item) return n;
    return nullptr;
}

// Lookups by item try the cursor first.
node *find_by_item(list *x, void *item) {
    if (!item) return nullptr;
    node *c = cursor_get(x);
    if (c && c->item == item) return c;
    return search(x, item);
}

// Links n into the chain after `after` (at the front when after is null).
void link_after(list *x, node *n, node *after) {
    n->prev = after;
    n->next = after ? after->next : x->head;
    if (n->next)
        n->next->prev = n;
    else
        x->tail = n;
    if (after)
        after->next = n;
    else
        x->head = n;
}

void link_before(list *x, node *n, node *before) { link_after(x, n, before ? before->prev : x->tail); }

// Takes n out of the chain; count is left alone.
void detach(list *x, node *n) {
    if (n->prev)
        n->prev->next = n->next;
    else
        x->head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        x->tail = n->prev;
    n->next = n->prev = nullptr;
}

void unlink(list *x, node *n) {
    detach(x, n);
    if (x->count > 0) count_set(x, x->count - 1);
    if (cursor_get(x) == n) cursor_set(x, nullptr);
    if (current_get(x) == n) current_set(x, nullptr);
}

// --- Walk frames -----------------------------------------------------------------

struct walk_frame {
    list *x;
    node *current;
    node *next;
    walk_frame *outer;
};

thread_local walk_frame *t_walks = nullptr;

// Under the write lock: may n leave the chain now? Only when no walk is in
// progress, or when every walk in progress is on this thread, the innermost of
// them stands on n, and no other one stands on n or is about to step onto it.
bool may_unlink_now(list *x, node *n) {
    int32_t walking = iterating_get(x);
    if (walking == 0) return true;
    int32_t mine = 0;
    bool innermost_on_n = false;
    for (walk_frame *f = t_walks; f; f = f->outer) {
        if (f->x != x) continue;
        if (mine == 0)
            innermost_on_n = f->current == n;
        else if (f->current == n)
            return false;
        if (f->next == n) return false;
        ++mine;
    }
    return mine == walking && innermost_on_n;
}

// Under the lock: is a walk of another thread in progress?
bool another_thread_walks(list *x) {
    int32_t walking = iterating_get(x);
    if (walking == 0) return false;
    int32_t mine = 0;
    for (walk_frame *f = t_walks; f; f = f->outer)
        if (f->x == x) ++mine;
    return walking > mine;
}

// Under the write lock, for an item taken out of the list that is to be
// released: while another thread walks the list, that walk may be visiting
// the item with the lock down, so it waits among the orphans for the last
// walk's end. True when it was kept for later.
bool defer_release(list *x, void *item, t_atom_long nodeflags) {
    if (!item || ((x->flags | nodeflags) & (OWNFLAG_KEEP | OWNFLAG_DATA)) || !another_thread_walks(x)) return false;
    node *carrier = new_node(item);
    if (!carrier) return false;
    carrier->flags = nodeflags;
    carrier->next = x->orphans;
    x->orphans = carrier;
    return true;
}

// Frees a chain of nodes, releasing the items they still carry (an emptied
// node carries none).
void release_items_of(t_atom_long listflags, node *chain) {
    while (chain) {
        node *next = chain->next;
        release_item(listflags, chain->flags, chain->item);
        release_node(chain);
        chain = next;
    }
}

// Under the write lock: removes n at once or marks it pending. The caller has
// taken the item out of the node (and releases it by its own rule). True when
// the node was unlinked.
bool take_node(list *x, node *n) {
    n->item = nullptr;
    if (may_unlink_now(x, n)) {
        unlink(x, n);
        release_node(n);
        return true;
    }
    n->pending = 1;
    x->pending = 1;
    return false;
}

// Under the write lock, once no walk is left: releases pending nodes and hands
// back the orphaned ones, for release_items_of once the lock is down.
node *purge_pending(list *x) {
    if (iterating_get(x) != 0) return nullptr;
    if (x->pending) {
        x->pending = 0;
        for (node *n = x->head; n;) {
            node *next = n->next;
            if (n->pending) {
                unlink(x, n);
                release_node(n);
            }
            n = next;
        }
    }
    node *orphans = x->orphans;
    x->orphans = nullptr;
    return orphans;
}

// An item that a walk step took out of the list, released once the lock is down.
struct release_later {
    void *item = nullptr;
    t_atom_long listflags = 0;
    t_atom_long nodeflags = 0;
};

// The walk: visit(item) runs for every non-null item with the lock released;
// with `stop`, a nonzero result ends the walk (result 1). With `write` the
// steps hold the write lock (prune) and after(node, item, result, release)
// runs under it once the visit returned, to act on the visited node.
template <typename Visit, typename After>
t_atom_long walk(list *x, bool write, bool stop, Visit &&visit, After &&after) {
    held h = take(x, write);
    node *saved_current = current_get(x);
    std::atomic_ref<int32_t>(x->iterating).fetch_add(1);
    walk_frame frame{x, nullptr, nullptr, t_walks};
    t_walks = &frame;
    t_atom_long result = 0;
    for (node *n = x->head; n;) {
        void *item = n->item;
        current_set(x, n);
        frame.current = n;
        frame.next = n->next;
        if (item) {
            give(h);
            t_atom_long r = visit(item);
            h = take(x, write);
            release_later rel;
            after(n, item, r, rel);
            if (rel.item && defer_release(x, rel.item, rel.nodeflags)) rel.item = nullptr;
            if (rel.item) {
                give(h);
                release_item(rel.listflags, rel.nodeflags, rel.item);
                h = take(x, write);
            }
            if (stop && r) {
                result = 1;
                break;
            }
        }
        n = frame.next;
    }
    t_walks = frame.outer;
    current_set(x, saved_current);
    give(h);
    std::atomic_ref<int32_t>(x->iterating).fetch_sub(1);
    node *orphans;
    t_atom_long listflags;
    {
        write_guard w(x);
        orphans = purge_pending(x);
        listflags = x->flags;
    }
    release_items_of(listflags, orphans);
    return result;
}

constexpr auto no_after = [](node *, void *, t_atom_long, release_later &) {};

// Empties the chain under the write lock; the caller releases the items of the
// returned chain outside the lock. While walks are in progress the nodes stay
// alive (as orphans) until the last one ends.
node *clear_locked(list *x) {
    node *chain = x->head;
    if (chain && iterating_get(x) != 0) {
        // Collect the items now; the nodes keep their links for the walks.
        node *items = nullptr, **end = &items;
        for (node *n = chain; n; n = n->next) {
            if (!n->item) continue;
            node *carrier = new_node(n->item);
            if (carrier) {
                carrier->flags = n->flags;
                *end = carrier;
                end = &carrier->next;
            } else {
                release_item(x->flags, n->flags, n->item);  // cannot defer it: release under the lock
            }
            n->item = nullptr;
            n->pending = 1;
        }
        x->tail->next = x->orphans;
        x->orphans = chain;
        chain = items;
        if (items && another_thread_walks(x)) {
            // Their release waits for the walks too (release_items_of).
            *end = x->orphans;
            x->orphans = items;
            chain = nullptr;
        }
    }
    x->head = x->tail = nullptr;
    count_set(x, 0);
    x->pending = 0;
    cursor_set(x, nullptr);
    current_set(x, nullptr);
    return chain;
}

list *make_list(long locktype, long readonly, bool with_lock) {
    if (!g_linklist_class) linklist_initclass();
    auto *x = static_cast<list *>(object_alloc(g_linklist_class));
    if (!x) return nullptr;
    count_set(x, 0);
    x->head = x->tail = nullptr;
    x->readonly = readonly != 0;
    x->lock = nullptr;
    x->cursor = nullptr;
    x->flags = 0;
    x->current = nullptr;
    x->iterating = 0;
    x->pending = 0;
    x->locktype = static_cast<int32_t>(locktype);
    x->orphans = nullptr;
    if (with_lock) make_lock(x);
    return x;
}

// Removes the node at index (chuck: the item is kept; delete: released after
// the lock is dropped).
t_atom_long remove_index(list *x, long index, bool release) {
    if (!x) return -1;
    void *item = nullptr;
    t_atom_long nodeflags = 0, listflags = 0;
    t_atom_long result;
    {
        write_guard g(x);
        node *n = node_at(x, index);
        if (!n) return -1;
        if (!release) n->flags |= OWNFLAG_KEEP;
        item = n->item;
        nodeflags = n->flags;
        listflags = x->flags;
        result = take_node(x, n) ? index : -1;
        if (release && defer_release(x, item, nodeflags)) release = false;
    }
    if (release) release_item(listflags, nodeflags, item);
    return result;
}

long remove_item(list *x, void *item, bool release) {
    if (!x || !item) return -1;
    void *taken = nullptr;
    t_atom_long nodeflags = 0, listflags = 0;
    {
        write_guard g(x);
        node *n = search(x, item);
        if (!n) return -1;
        if (!release) n->flags |= OWNFLAG_KEEP;
        taken = n->item;
        nodeflags = n->flags;
        listflags = x->flags;
        take_node(x, n);
        if (release && defer_release(x, taken, nodeflags)) release = false;
    }
    if (release) release_item(listflags, nodeflags, taken);
    return 0;
}

t_llelem *insert_near(list *x, void *item, void *target, bool after) {
    if (!x) return nullptr;
    node *n = new_node(item);
    if (!n) return nullptr;
    write_guard g(x);
    node *t = find_by_item(x, target);
    if (!t) {
        release_node(n);
        return nullptr;
    }
    if (after)
        link_after(x, n, t);
    else
        link_before(x, n, t);
    count_set(x, x->count + 1);
    return n;
}

t_llelem *move_near(list *x, void *item, void *target, bool after) {
    if (!x || !item) return nullptr;
    write_guard g(x);
    node *n = find_by_item(x, item);
    if (!n) return nullptr;
    if (item == target) return n;
    node *c = cursor_get(x);
    node *t = (c && target && c->item == target) ? c : search(x, target);
    if (!t || t == n) return nullptr;
    detach(x, n);
    if (after)
        link_after(x, n, t);
    else
        link_before(x, n, t);
    if (cursor_get(x) == n) cursor_set(x, nullptr);
    return n;
}

}  // namespace

extern "C" {

// --- Creation, lifetime, flags and modes -------------------------------------------

t_linklist *linklist_new(void) { return make_list(LOCKTYPE_MUTEX, 0, true); }

t_linklist *linklist_new_locktype(long locktype) {
    long kind = (locktype == LOCKTYPE_MUTEX || locktype == LOCKTYPE_RWLOCK) ? locktype : long{LOCKTYPE_NONE};
    return make_list(kind, 0, true);
}

t_linklist *linklist_new_readonly(long readonly) { return make_list(LOCKTYPE_MUTEX, readonly, readonly == 0); }

static void linklist_free(t_linklist *x) {
    if (!x) return;
    linklist_clear(x);
    release_items_of(x->flags, x->orphans);  // walks cannot outlive their list
    x->orphans = nullptr;
    free_lock(x);
}

void linklist_chuck(t_linklist *x) {
    if (!x) return;
    {
        write_guard g(x);
        node *chain = x->head;
        if (chain && iterating_get(x) != 0) {
            for (node *n = chain; n; n = n->next) n->item = nullptr;
            x->tail->next = x->orphans;
            x->orphans = chain;
        } else {
            release_chain(chain);
        }
        x->head = x->tail = nullptr;
        count_set(x, 0);
        x->pending = 0;
        cursor_set(x, nullptr);
        current_set(x, nullptr);
    }
    freeobject(&x->ob);
}

void linklist_flags(t_linklist *x, long flags) {
    if (!x) return;
    write_guard g(x);
    x->flags = flags;
}

t_atom_long linklist_getflags(t_linklist *x) {
    if (!x) return 0;
    read_guard g(x);
    return x->flags;
}

t_atom_long linklist_objptrflags(t_linklist *x, void *item, long flags) {
    if (!x) return 0;
    write_guard g(x);
    if (node *n = find_by_item(x, item)) n->flags = flags;
    return 0;
}

t_atom_long linklist_getobjptrflags(t_linklist *x, void *item) {
    if (!x) return 0;
    read_guard g(x);
    node *n = find_by_item(x, item);
    return n ? n->flags : 0;
}

void linklist_readonly(t_linklist *x, long readonly) {
    if (!x) return;
    write_guard g(x);
    x->readonly = readonly != 0;
    if (!readonly) make_lock(x);
}

t_atom_long linklist_isiterating(t_linklist *x) { return x ? iterating_get(x) : 0; }

// --- Reading ------------------------------------------------------------------------

t_atom_long linklist_getsize(t_linklist *x) { return x ? count_get(x) : 0; }

void *linklist_getindex(t_linklist *x, long index) {
    if (!x) return nullptr;
    read_guard g(x);
    node *n = node_at(x, index);
    return n ? n->item : nullptr;
}

t_atom_long linklist_objptr2index(t_linklist *x, void *item) {
    if (!x || !item) return -1;
    read_guard g(x);
    t_atom_long i = 0;
    for (node *n = x->head; n; n = n->next, ++i)
        if (n->item == item) return i;
    return -1;
}

t_llelem *linklist_objptr2nodeptr(t_linklist *x, void *item) {
    if (!x || !item) return nullptr;
    read_guard g(x);
    return find_by_item(x, item);
}

static long step(t_linklist *x, void *item, void **out, bool forward) {
    if (!out) return -1;
    *out = nullptr;
    if (!x) return 0;
    read_guard g(x);
    node *n = find_by_item(x, item);
    if (!n) return 0;
    node *to = forward ? n->next : n->prev;
    *out = to ? to->item : nullptr;
    cursor_set(x, to);
    return 0;
}

long linklist_next(t_linklist *x, void *item, void **next) { return step(x, item, next, true); }
long linklist_prev(t_linklist *x, void *item, void **prev) { return step(x, item, prev, false); }

long linklist_last(t_linklist *x, void **item) {
    if (!item) return -1;
    *item = nullptr;
    if (!x) return 0;
    read_guard g(x);
    *item = x->tail ? x->tail->item : nullptr;
    cursor_set(x, x->tail);
    return 0;
}

t_atom_long linklist_makearray(t_linklist *x, void **array, long capacity) {
    if (!x || !array) return -1;
    read_guard g(x);
    if (!x->head) return -1;
    if (capacity <= 0) return 0;
    t_atom_long i = 0;
    for (node *n = x->head; n && i < capacity; n = n->next) array[i++] = n->item;
    return i;
}

t_atom_long linklist_makeatomarray(t_linklist *x, long capacity, atom *atoms) {
    if (!x || !atoms) return -1;
    read_guard g(x);
    if (!x->head) return -1;
    if (capacity <= 0) return 0;
    t_atom_long i = 0;
    for (node *n = x->head; n && i < capacity; n = n->next) atom_setobj(atoms + i++, n->item);
    return i;
}

// --- Inserting ------------------------------------------------------------------------

t_atom_long linklist_append(t_linklist *x, void *item) {
    if (!x) return -1;
    node *n = new_node(item);
    if (!n) return -1;
    write_guard g(x);
    link_after(x, n, x->tail);
    return count_set(x, x->count + 1);
}

void linklist_append_unique(t_linklist *x, void *item) {
    if (!x) return;
    node *n = new_node(item);
    if (!n) return;
    write_guard g(x);
    if (find_by_item(x, item)) {
        release_node(n);
        return;
    }
    link_after(x, n, x->tail);
    count_set(x, x->count + 1);
}

t_atom_long linklist_insertindex(t_linklist *x, void *item, long index) {
    if (!x) return -1;
    node *n = new_node(item);
    if (!n) return -1;
    write_guard g(x);
    if (!x->head || index <= 0) {
        link_after(x, n, nullptr);
        count_set(x, x->count + 1);
        return 0;
    }
    node *at = x->head;
    t_atom_long i = 0;
    while (i < index && at->next) {
        at = at->next;
        ++i;
    }
    t_atom_long result;
    if (i == index) {
        link_before(x, n, at);
        result = index;
    } else {
        link_after(x, n, at);  // the index lies beyond the last node
        result = i + 1;
    }
    count_set(x, x->count + 1);
    return result;
}

t_atom_long linklist_insert_sorted(t_linklist *x, void *item, t_linklist_cmpfn cmp) {
    if (!x || !cmp) return -1;
    node *n = new_node(item);
    if (!n) return -1;
    write_guard g(x);
    t_atom_long i = 0;
    node *at = x->head;
    for (; at; at = at->next, ++i)
        if (cmp(item, at->item)) break;
    if (at)
        link_before(x, n, at);
    else
        link_after(x, n, x->tail);
    count_set(x, x->count + 1);
    return i;
}

t_llelem *linklist_insertafterobjptr(t_linklist *x, void *item, void *after) {
    return insert_near(x, item, after, true);
}

t_llelem *linklist_insertbeforeobjptr(t_linklist *x, void *item, void *before) {
    return insert_near(x, item, before, false);
}

// --- Moving and reordering -----------------------------------------------------------

t_llelem *linklist_moveafterobjptr(t_linklist *x, void *item, void *after) { return move_near(x, item, after, true); }

t_llelem *linklist_movebeforeobjptr(t_linklist *x, void *item, void *before) {
    return move_near(x, item, before, false);
}

void linklist_reverse(t_linklist *x) {
    if (!x) return;
    write_guard g(x);
    for (node *n = x->head; n; n = n->prev) std::swap(n->next, n->prev);
    std::swap(x->head, x->tail);
}

void linklist_rotate(t_linklist *x, long n) {
    if (!x) return;
    write_guard g(x);
    if (x->count <= 1 || n == 0) return;
    // A whole turn changes nothing, so only the remainder is done.
    t_atom_long turns = n % x->count;
    for (; turns > 0; --turns) {
        node *t = x->tail;
        detach(x, t);
        link_after(x, t, nullptr);
    }
    for (; turns < 0; ++turns) {
        node *h = x->head;
        detach(x, h);
        link_after(x, h, x->tail);
    }
}

void linklist_swap(t_linklist *x, long a, long b) {
    if (!x) return;
    write_guard g(x);
    node *na = node_at(x, a);
    node *nb = node_at(x, b);
    if (!na || !nb) return;
    std::swap(na->item, nb->item);
}

void linklist_shuffle(t_linklist *x) {
    if (!x) return;
    t_atom_long count = count_get(x);
    for (t_atom_long i = 0; i < count; ++i) linklist_swap(x, i, rerand() % count);
}

void linklist_sort(t_linklist *x, t_linklist_cmpfn cmp) {
    if (!x || !cmp || !x->head) return;
    write_guard g(x);
    if (!x->head) return;
    // Bottom-up merge sort on the chain itself: runs of length L are merged
    // pairwise, L doubling, until one pass makes at most one merge.
    node *chain = x->head;
    for (long L = 1;; L *= 2) {
        node *p = chain;
        node *head = nullptr, *tail = nullptr;
        long merges = 0;
        while (p) {
            ++merges;
            node *q = p;
            long psize = 0;
            for (long i = 0; i < L && q; ++i) {
                ++psize;
                q = q->next;
            }
            long qsize = L;
            while (psize > 0 || (qsize > 0 && q)) {
                node *e;
                if (psize == 0) {
                    e = q;
                    q = q->next;
                    --qsize;
                } else if (qsize == 0 || !q) {
                    e = p;
                    p = p->next;
                    --psize;
                } else if (cmp(p->item, q->item)) {
                    e = p;
                    p = p->next;
                    --psize;
                } else {
                    e = q;
                    q = q->next;
                    --qsize;
                }
                e->prev = tail;
                if (tail)
                    tail->next = e;
                else
                    head = e;
                tail = e;
            }
            p = q;
        }
        tail->next = nullptr;
        chain = head;
        x->head = head;
        x->tail = tail;
        if (merges <= 1) break;
    }
}

long linklist_issorted(t_linklist *x, t_linklist_cmpfn cmp) {
    if (!x || !cmp) return 1;
    read_guard g(x);
    for (node *n = x->head; n && n->next; n = n->next)
        if (!cmp(n->item, n->next->item)) return 0;
    return 1;
}

t_atom_long linklist_replaceindex(t_linklist *x, long index, void *item) {
    if (!x) return -1;
    write_guard g(x);
    node *n = node_at(x, index);
    if (!n) return -1;
    void *old = n->item;
    n->item = item;
    if (!defer_release(x, old, n->flags)) release_item(x->flags, n->flags, old);
    return 0;
}

t_atom_long linklist_substitute(t_linklist *x, void *olditem, void *newitem) {
    if (!x) return 0;
    write_guard g(x);
    if (node *n = find_by_item(x, olditem)) n->item = newitem;
    return 0;
}

// --- Removing ----------------------------------------------------------------------------

t_atom_long linklist_chuckindex(t_linklist *x, long index) { return remove_index(x, index, false); }
long linklist_chuckobject(t_linklist *x, void *item) { return remove_item(x, item, false); }
t_atom_long linklist_deleteindex(t_linklist *x, long index) { return remove_index(x, index, true); }
long linklist_deleteobject(t_linklist *x, void *item) { return remove_item(x, item, true); }

t_atom_long linklist_removenode(t_linklist *x, t_llelem *n) {
    if (!x || !n) return -1;
    write_guard g(x);
    if (x->count <= 0) return -1;
    unlink(x, n);
    return x->count;
}

t_atom_long linklist_chuckptr(t_linklist *x, t_llelem *n) {
    if (!x || !n) return -1;
    write_guard g(x);
    n->item = nullptr;
    if (may_unlink_now(x, n)) {
        if (x->count <= 0) return -1;
        unlink(x, n);
        release_node(n);
        return x->count;
    }
    n->pending = 1;
    x->pending = 1;
    return -1;
}

void linklist_clear(t_linklist *x) {
    if (!x) return;
    node *chain;
    t_atom_long flags;
    {
        write_guard g(x);
        chain = clear_locked(x);
        flags = x->flags;
    }
    release_items_of(flags, chain);
}

long linklist_prune(t_linklist *x, t_linklist_fn test, void *arg, long opts) {
    if (!x || !test) return 0;
    long removed = 0;
    walk(
        x, true, false, [&](void *item) { return test(item, arg); },
        [&](node *n, void *item, t_atom_long accepted, release_later &rel) {
            // The node may have lost its item to someone else meanwhile.
            if (!accepted || n->item != item) return;
            if (!(opts & LINKLIST_PRUNE_CHUCK)) rel = {item, x->flags, n->flags};
            take_node(x, n);
            ++removed;
        });
    return removed;
}

// --- Searching ---------------------------------------------------------------------------

t_atom_long linklist_findfirst(t_linklist *x, void **out, t_linklist_fn test, void *arg) {
    if (out) *out = nullptr;
    if (!x || !out || !test) return -1;
    read_guard g(x);
    t_atom_long i = 0;
    for (node *n = x->head; n; n = n->next, ++i) {
        if (n->item && test(n->item, arg)) {
            *out = n->item;
            return i;
        }
    }
    return -1;
}

void linklist_findall(t_linklist *x, t_linklist **out, t_linklist_fn test, void *arg) {
    if (out) *out = nullptr;
    if (!x || !out || !test) return;
    read_guard g(x);
    for (node *n = x->head; n; n = n->next) {
        if (!n->item || !test(n->item, arg)) continue;
        if (!*out && !(*out = linklist_new())) return;
        linklist_append(*out, n->item);
    }
}

t_atom_long linklist_findfirst_hashkey(t_linklist *x, void **out, symbol *key) {
    if (out) *out = nullptr;
    if (!x || !out) return -1;
    read_guard g(x);
    t_atom_long i = 0;
    for (node *n = x->head; n; n = n->next, ++i) {
        auto *e = static_cast<t_hashtab_entry *>(n->item);
        if (e && e->key == key) {
            *out = e;
            return i;
        }
    }
    return -1;
}

t_atom_long linklist_match(void *a, void *b) { return a == b ? 1 : 0; }

// --- Walks and messages ------------------------------------------------------------------

t_atom_long linklist_funall_imp(t_linklist *x, t_linklist_fn fn, void *arg, long stop) {
    if (!x || !fn) return 0;
    return walk(x, false, stop != 0, [&](void *item) { return fn(item, arg); }, no_after);
}

void linklist_funall(t_linklist *x, t_linklist_fn fn, void *arg) { linklist_funall_imp(x, fn, arg, 0); }

t_atom_long linklist_funall_break(t_linklist *x, t_linklist_fn fn, void *arg) {
    return linklist_funall_imp(x, fn, arg, 1);
}

void linklist_methodall_imp(t_linklist *x, symbol *msg, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                            void *a7, void *a8) {
    if (!x) return;
    walk(
        x, false, false,
        [&](void *item) {
            if (!(x->flags & (OWNFLAG_DATA | OWNFLAG_MEMORY)))
                object_method_imp(item, msg, a1, a2, a3, a4, a5, a6, a7, a8);
            return t_atom_long(0);
        },
        no_after);
}

// The C forms, for callers in C; C++ callers use the padding forms of the
// header.
QOR_API void linklist_methodall(t_linklist *x, symbol *msg, ...);
void linklist_methodall(t_linklist *x, symbol *msg, ...) {
    va_list ap;
    va_start(ap, msg);
    void *a[8];
    for (void *&p : a) p = va_arg(ap, void *);
    va_end(ap);
    linklist_methodall_imp(x, msg, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

void *linklist_methodindex_imp(t_linklist *x, t_atom_long index, symbol *msg, void *a1, void *a2, void *a3, void *a4,
                               void *a5, void *a6, void *a7) {
    if (!x || (x->flags & (OWNFLAG_DATA | OWNFLAG_MEMORY))) return nullptr;
    void *item = linklist_getindex(x, static_cast<long>(index));
    if (!item) return nullptr;
    return object_method_imp(item, msg, a1, a2, a3, a4, a5, a6, a7, nullptr);
}

QOR_API void *linklist_methodindex(t_linklist *x, t_atom_long index, symbol *msg, ...);
void *linklist_methodindex(t_linklist *x, t_atom_long index, symbol *msg, ...) {
    va_list ap;
    va_start(ap, msg);
    void *a[7];
    for (void *&p : a) p = va_arg(ap, void *);
    va_end(ap);
    return linklist_methodindex_imp(x, index, msg, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

t_atom_long linklist_funindex(t_linklist *x, long index, t_linklist_fn fn, void *arg) {
    if (!fn) return 0;
    void *item = linklist_getindex(x, index);
    return item ? fn(item, arg) : 0;
}

// --- The class -----------------------------------------------------------------------------

}  // extern "C"

namespace {

// The class's "methodall" and "methodindex": object_method hands a method
// eight words after the list, one fewer than the variadic forms read.
void methodall_method(t_linklist *x, symbol *msg, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                      void *a7) {
    linklist_methodall_imp(x, msg, a1, a2, a3, a4, a5, a6, a7, nullptr);
}

void *methodindex_method(t_linklist *x, t_atom_long index, symbol *msg, void *a1, void *a2, void *a3, void *a4,
                         void *a5, void *a6) {
    return linklist_methodindex_imp(x, index, msg, a1, a2, a3, a4, a5, a6, nullptr);
}

}  // namespace

extern "C" {

void linklist_initclass(void) {
    if (g_linklist_class) return;
    qorclass *c = class_new("linklist", as_method(linklist_new), as_method(linklist_free),
                            sizeof(list), nullptr, ARG_DIRECT, 0);
    if (!c) return;
    c->flags |= CLASS_FLAG_DO_NOT_ZERO;
    // Lists exist before their methods: filing a method makes hash tables.
    g_linklist_class = c;
    struct entry {
        const char *name;
        method fn;
    };
    const entry methods[] = {
        {"chuck", as_method(linklist_chuck)},
        {"chuckindex", as_method(linklist_chuckindex)},
        {"getsize", as_method(linklist_getsize)},
        {"getindex", as_method(linklist_getindex)},
        {"objptr2index", as_method(linklist_objptr2index)},
        {"append", as_method(linklist_append)},
        {"insert", as_method(linklist_insertindex)},
        {"delete", as_method(linklist_deleteindex)},
        {"clear", as_method(linklist_clear)},
        {"makearray", as_method(linklist_makearray)},
        {"reverse", as_method(linklist_reverse)},
        {"rotate", as_method(linklist_rotate)},
        {"shuffle", as_method(linklist_shuffle)},
        {"swap", as_method(linklist_swap)},
        {"findfirst", as_method(linklist_findfirst)},
        {"findall", as_method(linklist_findall)},
        {"methodall", as_method(methodall_method)},
        {"methodindex", as_method(methodindex_method)},
        {"sort", as_method(linklist_sort)},
        {"funall", as_method(linklist_funall)},
        {"funallsafe", as_method(linklist_funall)},
        {"funall_break", as_method(linklist_funall_break)},
        {"funindex", as_method(linklist_funindex)},
        {"substitute", as_method(linklist_substitute)},
        {"replaceindex", as_method(linklist_replaceindex)},
        {"prev", as_method(linklist_prev)},
        {"next", as_method(linklist_next)},
        {"last", as_method(linklist_last)},
        {"readonly", as_method(linklist_readonly)},
        {"flags", as_method(linklist_flags)},
        {"getflags", as_method(linklist_getflags)},
        {"objptrflags", as_method(linklist_objptrflags)},
        {"getobjptrflags", as_method(linklist_getobjptrflags)},
        {"isiterating", as_method(linklist_isiterating)},
        {"append_unique", as_method(linklist_append_unique)},
    };
    for (const entry &m : methods) class_addmethod(c, m.fn, m.name, ARG_DIRECT, 0);
}

}  // extern "C"

namespace qor::kernel {

void linklist_eachitem_held(t_linklist *x, void (*visit)(void *item, void *arg), void *arg) {
    if (!x || !visit) return;
    read_guard hold(x);
    for (node *n = x->head; n; n = n->next)
        if (n->item) visit(n->item, arg);
}

qorclass *linklist_class() { return g_linklist_class; }

}  // namespace qor::kernel
