// Outlets and their connections: making and freeing outlets, the acceptance
// rule for typed outlets, connecting and disconnecting under the wiring lock
// (the timer lock of the owner's scheduler), queries, per-connection
// monitors, the event-probing cache and upstream notification.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/foundation/atoms.h"
#include "kernel/foundation/threads.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_debugger.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_inlet.h"
#include "qor/qor_legacy.h"
#include "qor/qor_logging.h"
#include "qor/qor_memory.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_outlet.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

namespace qor::kernel {
namespace {

// Each connection is a node in the doubly linked list that hangs from its outlet, newest first,
// holding the receiver, a method looked up in advance, flags and perhaps a monitor. outlet_add and
// outlet_rm change that list, then have outlet_refresh_mode condense owner, type, flags and
// connections into the send_mode byte. An inlet's sources list uses the same node type but keeps
// the feeding outlet in fn, and the upstream queries and notifications walk along it. Where the
// probes' lock and this mutex are both held, the probes' lock is taken first.
t_systhread_mutex g_outlet_lock = nullptr;  // guards the cache fields of every outlet

// The event probes: an outlet's probe is set and taken under this lock and
// told under it, so that a probe taken off (a cord going) is never told
// afterwards by a thread that read it just before. Recursive: telling a probe
// on the main thread may lead to a probe being taken off there.
struct probe_registry {
    std::recursive_mutex lock;
    std::vector<t_outlet *> outlets;  // those whose cache names a probe
};
// The registry is never deleted, so it stays usable for calls that come while static objects are
// being destroyed at exit.
probe_registry &probes() {
    static auto *r = new probe_registry;
    return *r;
}

t_outlet *as_outlet(void *x) { return static_cast<t_outlet *>(x); }

// The connection node's free function: unlinks it from its neighbours.
void dll_free(t_dll *d) {
    // Only the neighbours are mended here. The outlet's own connections pointer is out of reach,
    // so whoever releases the first node must first move that pointer on, as outlet_rm and
    // outlet_free do.
    if (d->prev) d->prev->next = d->next;
    if (d->next) d->next->prev = d->prev;
    d->next = d->prev = nullptr;
}

// Compares receivers by address. outlet_docheck refuses a receiver that is already in the list, so
// the first match is the only one.
t_dll *find_connection(t_outlet *x, object *r) {
    for (t_dll *c = x->connections; c; c = c->next)
        if (c->receiver == r) return c;
    return nullptr;
}

// The outlet comes back in no owner's list; the callers link it where they want it. Type and owner
// are set before outlet_refresh_mode because the mode is worked out from both.
t_outlet *make_outlet(object *owner, symbol *type) {
    qorclass *c = outlet_class();
    auto *x = c ? static_cast<t_outlet *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    x->type = type;
    x->owner = owner;
    outlet_refresh_mode(x);
    outlet_made_in_send(x);
    return x;
}

symbol *classname_of(object *x) { return x ? object_classname(x) : gensym(""); }

// The outlet whose type an outlet shows. An outlet that an inlet feeds (a
// pass-through, as a subpatcher's inlet feeds the outlet of the inlet box
// inside) shows the type of the first of that inlet's source outlets that
// has one, looked through in the same way; null when none has. Any other
// outlet shows its own. An outlet already on the walk is not entered again,
// so a loop of pass-throughs ends.
t_outlet *shown_outlet(t_outlet *x, std::vector<t_outlet *> &walk) {
    if (!x->chained_inlet) return x;
    // The walk is shared by all branches, so an outlet met again by a second path is skipped too.
    // Nothing is lost by that: had its first visit found a type, the search would already have
    // ended.
    if (std::find(walk.begin(), walk.end(), x) != walk.end()) return nullptr;
    walk.push_back(x);
    t_inlet *i = x->chained_inlet;
    if (!is_inlet(i)) return nullptr;
    for (auto *src = static_cast<t_dll *>(i->sources); src; src = src->next) {
        // In a sources node fn holds the feeding outlet and not a method, hence the cast and the
        // is_outlet test before it is used.
        auto *up = reinterpret_cast<t_outlet *>(src->fn);
        if (!is_outlet(up)) continue;
        t_outlet *shown = shown_outlet(up, walk);
        // An ordinary outlet without a type comes back as itself, so the type is tested as well:
        // with an untyped source first and an int source second, the loop passes over the first
        // and returns the second.
        if (shown && shown->type) return shown;
    }
    return nullptr;
}

}  // namespace

bool g_eventprobing = false;

bool eventprobing_on() { return g_eventprobing; }

// The state is kept in two places, the flag read by eventprobing_on and the SEND_RARE_PROBING
// condition. Writing g_eventprobing directly would leave them out of step.
void eventprobing_set(bool on) {
    g_eventprobing = on;
    send_rare_set(SEND_RARE_PROBING, on);
}

// The mode is a stored result, so this must run again after a change to the disabled flag, the
// type, the connections or a connection's flags. A type that is none of the four tested symbols
// ends as SEND_MODE_NONE, just as a disabled outlet does.
void outlet_refresh_mode(t_outlet *x) {
    const io_symbols &s = iosyms();
    unsigned char mode = SEND_MODE_NONE;
    qorclass *owner_class = is_object(x->owner) ? class_of_valid(x->owner) : nullptr;
    if (x->flags & OUTLET_DISABLED)
        mode = SEND_MODE_NONE;
    else if (owner_class && (owner_class->flags & CLASS_FLAG_PROXY))
        mode = SEND_MODE_NONE;  // the owner may send while handling a proxy message
    else if (!x->type)
        mode = SEND_MODE_UNTYPED;
    else if (x->type == s.bang)
        mode = SEND_MODE_BANG;
    else if (x->type == s.int_)
        mode = SEND_MODE_INT;
    else if (x->type == s.float_)
        mode = SEND_MODE_FLOAT;
    else if (x->type == s.list)
        mode = SEND_MODE_LIST;
    const t_dll *c = x->connections;
    // A monitor that records only while tracing leaves the single road open:
    // the short roads are closed while the debugger traces.
    const t_atom_long f = c ? connection_flags(c) : 0;
    // One int connection gives SEND_MODE_INT with the single bit. Setting CONNECTION_MONITOR alone
    // on it takes the bit away, and CONNECTION_MONITOR_TRACED beside it brings the bit back. A
    // second connection removes it in any case.
    if (mode != SEND_MODE_NONE && c && !c->next && (!(f & CONNECTION_MONITOR) || (f & CONNECTION_MONITOR_TRACED)))
        mode |= SEND_MODE_SINGLE;
    // Another thread may read the byte at the same time and gets either the old or the new value
    // whole. Relaxed order promises it nothing about the state of the connection list.
    __atomic_store_n(&x->send_mode, mode, __ATOMIC_RELAXED);
}

// Kept here and filed in no name space: nobody makes a connection node by
// its class name.
qorclass *dll_class() {
    // Built once on first use, even when several threads arrive together. A null result is kept as
    // well, and dll_new would then return null from there on.
    static qorclass *const c = class_new("dll", nullptr, as_method(dll_free), sizeof(t_dll), nullptr, 0);
    return c;
}

void dll_initclass() { dll_class(); }

// Has to run before the first cache call, because the cache functions lock the mutex without
// testing it. A later call keeps the mutex that is there.
void outlet_lock_init() {
    if (!g_outlet_lock) systhread_mutex_new(&g_outlet_lock, 0);
}

t_dll *dll_new() {
    qorclass *c = dll_class();
    return c ? static_cast<t_dll *>(object_alloc(c)) : nullptr;
}

qorclass *outlet_class() {
    static qorclass *const c = [] {
        // The send path reads the symbols without testing them: every outlet
        // is made after this.
        iosyms();
        // The finished class comes back through the message list: the selector slot of entry 0
        // carries the class pointer, hence the cast below.
        t_messlist *list = nullptr;
        c_setup(nullptr, nullptr, 0, nullptr);
        c_outlet();
        c_install(&list);
        return list ? reinterpret_cast<qorclass *>(list[0].selector) : nullptr;
    }();
    return c;
}

bool is_outlet(const void *p) { return is_object(p) && class_of_valid(static_cast<const object *>(p)) == outlet_class(); }

void outlet_cache_setprobe(t_outlet *x, object *probe) {
    if (!is_outlet(x)) return;
    std::lock_guard<std::recursive_mutex> hold(probes().lock);
    systhread_mutex_lock(g_outlet_lock);
    // A cache is made only for a real probe; taking a probe off an outlet that has no cache
    // allocates nothing.
    if (!x->cache && probe)
        x->cache = reinterpret_cast<t_outlet_cache *>(sysmem_newptrclear(sizeof(t_outlet_cache)));
    if (x->cache) x->cache->probe = probe;
    systhread_mutex_unlock(g_outlet_lock);
    std::vector<t_outlet *> &outlets = probes().outlets;
    // Erasing before adding keeps an outlet in the registry at most once, however often its probe
    // is set. With a null probe, or when the cache could not be allocated, it stays out.
    std::erase(outlets, x);
    if (probe && x->cache) outlets.push_back(x);
}

void outlet_cache_dropprobe(object *probe) {
    if (!probe) return;
    // outlet_cache holds this lock while it tells a probe, so taking it also waits for such a call
    // on another thread to end. After the return no registered outlet names the probe.
    std::lock_guard<std::recursive_mutex> hold(probes().lock);
    std::vector<t_outlet *> &outlets = probes().outlets;
    systhread_mutex_lock(g_outlet_lock);
    std::erase_if(outlets, [probe](t_outlet *x) {
        if (!x->cache || x->cache->probe != probe) return false;
        x->cache->probe = nullptr;
        return true;
    });
    systhread_mutex_unlock(g_outlet_lock);
}

// Follows a single path upstream: n picks among the source outlets at the first step, and each
// later step takes the first one. Unlike shown_outlet it doesn't try another branch when the path
// ends at an untyped outlet; it then returns null with owner and ordinal filled in.
symbol *outlet_gets2_nth(void *o, long n, object **owner, symbol **type, long *ordinal, bool allow_repeat) {
    std::vector<t_outlet *> walk;
    t_outlet *x = is_outlet(o) ? static_cast<t_outlet *>(o) : nullptr;
    while (x) {
        if (!x->chained_inlet) {
            // n is 0 after the first step, so this can refuse only when the outlet asked about is
            // itself no pass-through. allow_repeat lets such an outlet answer for any n.
            if (n != 0 && !allow_repeat) return nullptr;
            if (owner) *owner = x->owner;
            if (type) *type = x->type;
            if (ordinal) *ordinal = static_cast<long>(outlet_ordinal(x));
            return x->type;
        }
        if (std::find(walk.begin(), walk.end(), x) != walk.end()) return nullptr;
        walk.push_back(x);
        t_inlet *i = x->chained_inlet;
        if (!is_inlet(i)) return nullptr;
        t_outlet *next = nullptr;
        long k = 0;
        for (auto *src = static_cast<t_dll *>(i->sources); src && !next; src = src->next) {
            auto *up = reinterpret_cast<t_outlet *>(src->fn);
            // k advances only for real outlets. With sources A, a non-outlet and B, n = 1 picks B.
            // An n that is negative or past the last source leaves next null and ends the walk.
            if (is_outlet(up) && k++ == n) next = up;
        }
        x = next;
        n = 0;
    }
    return nullptr;
}

// The serial rises by one with each message recorded by outlet_cache and survives
// outlet_cache_clear, so two differing readings mean that something was recorded in between. 0
// also stands for an outlet without a cache.
t_atom_long outlet_cache_serial(t_outlet *x) {
    if (!x) return 0;
    systhread_mutex_lock(g_outlet_lock);
    const t_atom_long serial = x->cache ? x->cache->serial : 0;
    systhread_mutex_unlock(g_outlet_lock);
    return serial;
}

namespace {
// Guards the monitors' entries in the connections' tables, filed and read
// by the threads that add and remove monitors.
qor::kernel::spin_lock g_monitor_table_lock;

struct monitor_table_guard {
    monitor_table_guard() { g_monitor_table_lock.lock(); }
    ~monitor_table_guard() { g_monitor_table_lock.unlock(); }
};

// Every thread's record of its monitor calls, newest first.
std::atomic<t_monitor_caller *> g_monitor_callers{nullptr};

// Gives the thread's record back for another thread when the thread ends.
struct monitor_caller_release {
    t_monitor_caller *record = nullptr;
    ~monitor_caller_release() {
        if (!record) return;
        // The thread lets go of its pointer before the record is offered again, or it could go on
        // using a record that another thread has claimed. The release store pairs with the
        // exchange in monitor_caller_register.
        t_monitor_caller_record = nullptr;
        record->taken.store(false, std::memory_order_release);
    }
};
thread_local monitor_caller_release t_monitor_caller_release;
}  // namespace

__thread t_monitor_caller *t_monitor_caller_record = nullptr;

// Claims a record given back by an ended thread, or else pushes a new one on the list. Records are
// never unlinked or deleted, which is what lets the list be walked without a lock.
t_monitor_caller *monitor_caller_register() {
    t_monitor_caller *record = nullptr;
    for (t_monitor_caller *r = g_monitor_callers.load(std::memory_order_acquire); r && !record; r = r->next) {
        // Set afresh for each record: a failed exchange writes the value it found, true, into this
        // variable, and the next exchange would then expect true and could claim a record in use.
        bool free = false;
        if (r->taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) record = r;
    }
    if (!record) {
        record = new t_monitor_caller;
        t_monitor_caller *head = g_monitor_callers.load(std::memory_order_relaxed);
        // A failed exchange loads the current head into head, so next must be stored again on each
        // round. The release order makes next visible to a thread that finds the record through
        // the list.
        do record->next = head;
        while (!g_monitor_callers.compare_exchange_weak(head, record, std::memory_order_release,
                                                        std::memory_order_relaxed));
    }
    // Touching the thread_local object here also makes sure its destructor runs when this thread
    // ends.
    t_monitor_caller_release.record = record;
    t_monitor_caller_record = record;
    return record;
}

// Waits for monitor calls running on other threads. The caller must have cleared the connection's
// monitor pointer first; otherwise a call starting after the wait could still pick it up.
void monitor_calls_drain() {
    // Either a call counted in after this fence reads what the caller stored
    // before it, or the fence makes its count visible here.
    platform::heavy_fence();
    const t_monitor_caller *mine = t_monitor_caller_record;
    for (t_monitor_caller *r = g_monitor_callers.load(std::memory_order_acquire); r; r = r->next) {
        // A monitor may be removed from inside its own call, and waiting for this thread's own
        // record would then never end.
        if (r == mine) continue;
        // The low half of state is the depth of running calls, and the high half moves on when
        // that depth returns to 0. If 7 and 1 are seen, the loop waits until the high half is no
        // longer 7, so calls begun later don't prolong the wait.
        const uint64_t seen = r->state.load(std::memory_order_acquire);
        if (static_cast<uint32_t>(seen) == 0) continue;
        // In a call: wait until its depth has gone back to 0 once.
        for (int spins = 0; (r->state.load(std::memory_order_acquire) >> 32) == (seen >> 32); ++spins) {
            if (spins < 64)
                platform::cpu_relax();
            else
                std::this_thread::yield();
        }
    }
}

object *monitor_lookup(t_dll *c, symbol *key) {
    object *monitor = nullptr;
    monitor_table_guard g;
    if (object_obex_lookup(c, key, &monitor) != 0) return nullptr;
    return monitor;
}

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

// --- Making and freeing --------------------------------------------------------------------------

void *c_outlet_new(object *owner, symbol *type) {
    t_outlet *x = make_outlet(owner, type);
    if (x && owner) {
        // The new outlet goes to the front: making A and then B gives the order B, A, and
        // outlet_nth with index 0 returns B. outlet_append keeps the order A, B. Without an owner
        // the outlet is in no list.
        x->next = static_cast<t_outlet *>(owner->outlet);
        owner->outlet = x;
    }
    return x;
}

void *outlet_new(void *owner, const char *type) {
    return c_outlet_new(static_cast<object *>(owner), type ? gensym(type) : nullptr);
}

void *intout(void *owner) { return outlet_new(owner, "int"); }

void *outlet_append(object *owner, symbol *, symbol *type) {
    t_outlet *x = make_outlet(owner, type);
    if (x && owner) {
        // Walking the links rather than the outlets makes an empty list no special case: the first
        // link is then the owner's own pointer.
        auto **link = reinterpret_cast<t_outlet **>(&owner->outlet);
        while (*link) link = &(*link)->next;
        *link = x;
    }
    return x;
}

void *outlet_insert_after(object *owner, symbol *name, symbol *type, void *previous) {
    if (!previous) return c_outlet_new(owner, type);
    t_outlet *x = make_outlet(owner, type);
    if (!x) return x;
    t_outlet *p = as_outlet(previous);
    // The new outlet joins whatever list previous stands in; that this is the owner's list is not
    // checked.
    x->next = p->next;
    p->next = x;
    (void)name;
    return x;
}

void outlet_free(void *o) {
    t_outlet *x = as_outlet(o);
    while (x->connections) {
        t_dll *first = x->connections;
        // outlet_rm is used so that a receiving inlet hears of the loss. It returns early on a
        // null receiver, leaving the head unchanged, and without the test that follows this loop
        // would never end.
        outlet_rm(x, first->receiver);
        if (x->connections == first) {  // not removable: drop it so that freeing ends
            x->connections = first->next;
            connection_release(first);
            outlet_refresh_mode(x);
        }
    }
    if (object *owner = x->owner) {
        auto **link = reinterpret_cast<t_outlet **>(&owner->outlet);
        while (*link && *link != x) link = &(*link)->next;
        if (*link)
            *link = x->next;
        else
            bug("outlet: %s: didn't find it", classname_of(owner)->name);
    }
    outlet_freed_in_send(x);
    if (t_outlet_cache *c = x->cache) {
        // The registry holds bare outlet pointers, and outlet_cache_dropprobe reads the cache
        // through them, so the entry must go before the cache and the outlet do.
        if (c->probe) {
            std::lock_guard<std::recursive_mutex> hold(probes().lock);
            std::erase(probes().outlets, x);
        }
        x->cache = nullptr;
        if (c->atoms) sysmem_freeptr(c->atoms);
        sysmem_freeptr(c);
    }
}

void outlet_delete(void *o) {
    t_outlet *x = as_outlet(o);
    if (object *owner = x->owner) {
        object *patcher = nullptr, *box = nullptr;
        object_obex_lookup(owner, iosyms().pound_P, &patcher);
        object_obex_lookup(owner, iosyms().pound_B, &box);
        // The patcher is asked to deal with the attached lines before the outlet is freed. Both
        // pointers start as null, so a failed lookup skips this step and the outlet is simply
        // freed.
        if (patcher && box)
            object_method(patcher, iosyms().freelinesconnectedto, box, nullptr, x, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
    }
    freeobject(reinterpret_cast<object *>(x));
}

// --- Connecting ------------------------------------------------------------------------------------

long outlet_docheck(void *o, object *r, long post) {
    // Returns 0 to accept and 1 to refuse, the reverse of outlet_canadd. The order of the tests
    // matters: a duplicate is refused even on an untyped outlet, which otherwise accepts any
    // receiver.
    t_outlet *x = as_outlet(o);
    if (!x || !r) return 1;
    if (find_connection(x, r)) {
        if (post) object_warn(r, "outlet already connected");
        return 1;
    }
    symbol *t = x->type;
    if (!t) return 0;
    const io_symbols &s = iosyms();
    if (method checkin = zgetfn(r, s.checkin)) {
        using checkin_fn = long (*)(object *, t_outlet *, symbol *);
        // A receiver with a checkin method settles the matter alone; neither its other methods nor
        // OUTLET_EXACT are looked at afterwards.
        if (fn_cast<checkin_fn>(checkin)(r, x, t) == 0) return 0;
        if (post) {
            object *target = is_inlet(r) ? reinterpret_cast<t_inlet *>(r)->owner : r;
            object_error(x->owner, "can't connect (%s) to (%s)", x->owner ? classname_of(x->owner)->name : "",
                         classname_of(target)->name);
            ::post("(doesn't match \"%s\")", t->name);
        }
        return 1;
    }
    if (zgetfn(r, t)) return 0;
    if (x->flags & OUTLET_EXACT) return 1;
    if (zgetfn(r, s.anything)) return 0;
    // The number types stand in for one another: a float outlet may go to a receiver that has only
    // an int method, unless OUTLET_EXACT has already refused it. A bang outlet gets no such
    // allowance.
    if (t == s.list || t == s.float_ || t == s.int_)
        return (zgetfn(r, s.int_) || zgetfn(r, s.float_)) ? 0 : 1;
    return 1;
}

long outlet_canadd(void *x, object *r) { return outlet_docheck(x, r, 0) ? 0 : 1; }

long outlet_add(void *o, object *r) {
    t_outlet *x = as_outlet(o);
    if (!x) return 1;
    // Held from the check until the node is linked, so that two threads under the same lock cannot
    // both pass the duplicate test. Each return path below has to give it back.
    void *lock = free_lock_scheduler(x->owner);
    if (outlet_docheck(x, r, 1)) {
        free_unlock_scheduler(lock);
        return 1;
    }
    t_dll *c = dll_new();
    if (!c) {
        free_unlock_scheduler(lock);
        return 1;
    }
    c->next = x->connections;
    if (c->next) c->next->prev = c;
    c->receiver = r;
    // Looked up once, when connecting, from the outlet's type. An untyped outlet has no single
    // method to keep.
    c->fn = x->type ? egetfn(r, x->type) : nullptr;
    x->connections = c;
    outlet_refresh_mode(x);
    if (is_inlet(r)) inlet_notify(r, x, c);
    free_unlock_scheduler(lock);
    return 0;
}

void outlet_rm(void *o, object *r) {
    t_outlet *x = as_outlet(o);
    if (!x || !r) return;
    void *lock = free_lock_scheduler(x->owner);
    t_dll *c = find_connection(x, r);
    if (!c) {
        bug("outlet_rm: wasn't in table");
        free_unlock_scheduler(lock);
        return;
    }
    // The inlet is told with a null node while the connection still exists; outlet_add tells it
    // with the new node once that is linked.
    if (is_inlet(r)) inlet_notify(r, x, nullptr);
    if (x->connections == c) x->connections = c->next;
    connection_release(c);
    outlet_refresh_mode(x);
    free_unlock_scheduler(lock);
}

// --- Queries ---------------------------------------------------------------------------------------

long outlet_count(object *x) {
    if (!x) return 0;
    long n = 0;
    for (auto *o = static_cast<t_outlet *>(x->outlet); o; o = o->next) ++n;
    return n;
}

void *outlet_nth(object *x, long index) {
    if (!x) return nullptr;
    auto *o = static_cast<t_outlet *>(x->outlet);
    // With two outlets, index 2 runs off the end and returns the null o, while a larger index
    // stops with a remainder and returns null below. A negative index skips the loop and also
    // gives null.
    for (; o && index > 0; --index) o = o->next;
    return index == 0 ? o : nullptr;
}

object *outlet_get(void *x) {
    t_dll *c = as_outlet(x)->connections;
    return c ? c->receiver : nullptr;
}

long outlet_connected(void *o, object *target) {
    if (!o || !target) return 0;
    for (t_dll *c = as_outlet(o)->connections; c; c = c->next) {
        if (c->receiver == target) return 1;
        // The target may be the receiver itself or the object that owns the receiving inlet;
        // either counts as connected.
        if (is_inlet(c->receiver) && reinterpret_cast<t_inlet *>(c->receiver)->owner == target) return 1;
    }
    return 0;
}

long outlet_hasmultipleconnections(void *x) {
    t_dll *c = as_outlet(x)->connections;
    return c && c->next ? 1 : 0;
}

// Position 0 is the connection made last, since outlet_add puts new nodes at the front.
long outlet_getorder(void *x, object *r) {
    long i = 0;
    for (t_dll *c = as_outlet(x)->connections; c; c = c->next, ++i)
        if (c->receiver == r) return i;
    return -1;
}

long outlet_getexact(void *x) { return (as_outlet(x)->flags & OUTLET_EXACT) ? 1 : 0; }

// Affects only later checks in outlet_docheck: existing connections stay, and the send mode needs
// no refresh because it does not depend on this flag.
void outlet_setexact(void *x, long value) {
    if (value)
        as_outlet(x)->flags |= OUTLET_EXACT;
    else
        as_outlet(x)->flags &= static_cast<unsigned char>(~OUTLET_EXACT);
}

void outlet_enable(void *x, short on) {
    if (on)
        as_outlet(x)->flags &= static_cast<unsigned char>(~OUTLET_DISABLED);
    else
        as_outlet(x)->flags |= OUTLET_DISABLED;
    outlet_refresh_mode(as_outlet(x));
}

// --- Monitors --------------------------------------------------------------------------------------

long outlet_addmonitor(void *x, object *monitor, object *r, symbol *key, t_atom_long flags) {
    t_dll *c = find_connection(as_outlet(x), r);
    if (!c) return 0;
    // The same monitor again changes only the flags.
    const bool same = monitor && monitor_lookup(c, key) == monitor;
    connection_flags_set(c, flags);
    outlet_refresh_mode(as_outlet(x));
    if (same) return 0;
    // Only this key also uses the monitor and monitor_fn fields of the node; a monitor under
    // another key is filed in the table alone.
    const bool direct = key == iosyms().monitor;
    if (direct) {
        method fn = monitor ? zgetfn(monitor, key) : nullptr;
        // A monitor in its place goes first, and the calls that may hold it
        // end, before the new one's method is stored: the caller may free
        // the old one once this returns.
        if (__atomic_load_n(&c->monitor, __ATOMIC_RELAXED)) {
            __atomic_store_n(&c->monitor, nullptr, __ATOMIC_RELEASE);
            monitor_calls_drain();
        }
        // The method is stored first and the monitor second with release order, so a thread that
        // reads the new monitor with acquire order also sees its method.
        __atomic_store_n(&c->monitor_fn, fn, __ATOMIC_RELAXED);
        __atomic_store_n(&c->monitor, monitor, __ATOMIC_RELEASE);
    }
    // Clearing the old entry and filing the new one happen under one hold, so monitor_lookup
    // cannot see the gap between them.
    monitor_table_guard g;
    object_obex_storeflags(c, key, nullptr, 1);
    return object_obex_storeflags(c, key, monitor, 1);
}

void outlet_removemonitor(void *x, object *r, symbol *key, t_atom_long flags) {
    t_dll *c = find_connection(as_outlet(x), r);
    if (!c) return;
    // Here flags names the bits to take away, while outlet_addmonitor sets the whole value.
    connection_flags_set(c, connection_flags(c) & ~flags);
    outlet_refresh_mode(as_outlet(x));
    {
        // This guard ends with its block, before monitor_calls_drain: a monitor call being waited
        // for might itself need the table lock, and the two threads would then wait for each
        // other.
        monitor_table_guard g;
        object_obex_storeflags(c, key, nullptr, 1);
    }
    if (key == iosyms().monitor && __atomic_load_n(&c->monitor, __ATOMIC_RELAXED)) {
        __atomic_store_n(&c->monitor, nullptr, __ATOMIC_RELEASE);
        // A call that found the monitor before it went may still be running
        // on another thread: the caller frees the monitor once this returns.
        monitor_calls_drain();
    }
}

// --- The event-probing cache ---------------------------------------------------------------------

void outlet_cache(void *o, symbol *s, long n, atom *argv) {
    t_outlet *x = as_outlet(o);
    if (!x->connections) return;
    systhread_mutex_lock(g_outlet_lock);
    if (!x->cache) x->cache = reinterpret_cast<t_outlet_cache *>(sysmem_newptrclear(sizeof(t_outlet_cache)));
    t_outlet_cache *c = x->cache;
    if (!c) {
        systhread_mutex_unlock(g_outlet_lock);
        return;
    }
    ++c->serial;
    c->selector = s;
    // At most ten atoms are kept. Of a message with 14, the first ten are stored and
    // OUTLET_TRUNCATED is set; the next message that fits clears it.
    if (n > 10) {
        x->flags |= OUTLET_TRUNCATED;
        n = 10;
    } else {
        x->flags &= static_cast<unsigned char>(~OUTLET_TRUNCATED);
    }
    if (n < 0 || (n > 0 && !argv)) n = 0;
    // No atom or a single one is kept in first without a block. Two to ten go to a block, which is
    // reused while the count stays the same, so count and block size must change together.
    if (n <= 1) {
        if (n == 1)
            c->first = argv[0];
        else
            c->first.type = ATOM_NONE;
        if (c->atoms) sysmem_freeptr(c->atoms);
        c->atoms = nullptr;
        c->count = n;
    } else {
        if (n != c->count || !c->atoms) {
            auto *block = reinterpret_cast<atom *>(c->atoms ? sysmem_resizeptr(c->atoms, n * sizeof(atom))
                                                            : sysmem_newptr(n * sizeof(atom)));
            if (!block) {  // keep the old record rather than write past it
                systhread_mutex_unlock(g_outlet_lock);
                return;
            }
            c->atoms = block;
            c->count = n;
        }
        std::memcpy(c->atoms, argv, n * sizeof(atom));
    }
    if (!c->probe || !s) {
        systhread_mutex_unlock(g_outlet_lock);
        return;
    }
    // The copy allows the mutex to be released before setdata is sent, so a probe that calls back
    // into the cache functions doesn't meet a mutex its own thread holds. Ten places suffice
    // because n was cut above.
    atom copy[10];
    if (n == 1) copy[0] = c->first;
    if (n > 1) std::memcpy(copy, c->atoms, n * sizeof(atom));
    systhread_mutex_unlock(g_outlet_lock);
    // Read again under the probes' lock: it may have been taken off meanwhile.
    std::lock_guard<std::recursive_mutex> hold(probes().lock);
    systhread_mutex_lock(g_outlet_lock);
    object *probe = x->cache ? x->cache->probe : nullptr;
    systhread_mutex_unlock(g_outlet_lock);
    if (probe)
        object_method(probe, iosyms().setdata, s, reinterpret_cast<void *>(n), copy, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
}

long outlet_cache_getdata(void *o, symbol **s, long *n, atom **argv, t_atom_long *serial) {
    t_outlet *x = as_outlet(o);
    if (!s || !n || !argv) return x->flags & OUTLET_TRUNCATED;
    systhread_mutex_lock(g_outlet_lock);
    static const t_outlet_cache none{};
    const t_outlet_cache &c = x->cache ? *x->cache : none;
    *s = c.selector;
    // A caller may bring a buffer with its capacity in n: with five atoms recorded and room for
    // three, the first three are copied and n stays 3. Otherwise a block is allocated, which the
    // caller has to free.
    if (*n && *argv) {
        *n = std::min<long>(*n, c.count);
    } else {
        *n = c.count;
        *argv = *n ? reinterpret_cast<atom *>(sysmem_newptr(*n * sizeof(atom))) : nullptr;
        if (!*argv) *n = 0;
    }
    // Both counts are tested because a buffer for one atom may meet a record of several, whose
    // atoms lie in the block and not in first.
    if (*n == 1 && c.count == 1)
        (*argv)[0] = c.first;
    else if (*n > 0 && c.atoms)
        std::memcpy(*argv, c.atoms, *n * sizeof(atom));
    if (serial) *serial = c.serial;
    long truncated = x->flags & OUTLET_TRUNCATED;
    systhread_mutex_unlock(g_outlet_lock);
    return truncated;
}

// Empties the record but keeps the cache itself, its probe and its serial.
void outlet_cache_clear(void *o) {
    t_outlet *x = as_outlet(o);
    systhread_mutex_lock(g_outlet_lock);
    if (t_outlet_cache *c = x->cache) {
        if (c->atoms) sysmem_freeptr(c->atoms);
        c->atoms = nullptr;
        c->count = 0;
        c->first.type = ATOM_NONE;
        c->selector = nullptr;
    }
    systhread_mutex_unlock(g_outlet_lock);
}

// --- Notification ----------------------------------------------------------------------------------

void checkchain(void *o) {
    t_outlet *x = as_outlet(o);
    t_inlet *i = x->chained_inlet;
    if (!is_inlet(i)) return;
    for (auto *src = static_cast<t_dll *>(i->sources); src; src = src->next) {
        auto *up = reinterpret_cast<t_outlet *>(src->fn);
        if (!up) continue;
        // A source that is itself a pass-through is followed further up; the owner told in the end
        // is that of an outlet no inlet feeds.
        if (up->chained_inlet) {
            checkchain(up);
        } else if (up->owner) {
            if (method m = zgetfn(up->owner, iosyms().userconnect)) m(up->owner, up);
        }
    }
}

void outlet_notify(void *o) {
    t_outlet *x = as_outlet(o);
    if (!x) return;
    if (x->chained_inlet) {
        checkchain(x);
        return;
    }
    if (!x->owner) return;
    if (!is_object(x->owner)) {
        bug("zgetfn (%s): corrupt object", iosyms().userconnect->name);
        return;
    }
    if (method m = zgetfn(x->owner, iosyms().userconnect)) m(x->owner, x);
}

// owner and outletnum are written only when an outlet is found. A null result may also mean an
// outlet was found that has no type, and then both are filled in.
symbol *outlet_gets2(void *o, object **owner, long *outletnum) {
    if (!is_outlet(o)) return nullptr;
    std::vector<t_outlet *> walk;
    t_outlet *shown = shown_outlet(as_outlet(o), walk);
    if (!shown) return nullptr;
    if (owner) *owner = shown->owner;
    if (outletnum) *outletnum = static_cast<long>(outlet_ordinal(shown));
    return shown->type;
}

void outlet_msg(void *o, symbol *classname, symbol *s, void *a, void *b) {
    for (t_dll *c = as_outlet(o)->connections; c; c = c->next) {
        if (!is_inlet(c->receiver)) continue;
        object *owner = reinterpret_cast<t_inlet *>(c->receiver)->owner;
        if (!owner) continue;
        // Symbols are compared by address, which works because gensym gives one symbol for each
        // name.
        if (object_classname(owner) == classname)
            object_method(owner, s, a, b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

void stdfloat(object *x, double f) {
    using int_fn = void (*)(object *, t_atom_long);
    // The value goes through saturate_to_long and not a plain cast, since casting a double outside
    // the integer's range is undefined in C++.
    fn_cast<int_fn>(egetfn(x, iosyms().int_))(x, saturate_to_long(f));
}

}  // extern "C"
