// Kernel-internal view of outlets, inlets and their connection records, shared
// by the outlet, inlet, send-path and proxy code.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/model/obex.h"
#include "platform/threads.h"
#include "qor/qor_types.h"

namespace qor::kernel {

// A node of the "dll" class: an outlet's connection (receiver and the method
// cached for a typed outlet), or an entry of an inlet's source list (the
// outlet's connection in `receiver`, the source outlet in `method`).
struct t_dll {
    object ob;
    t_dll *next;
    t_dll *prev;
    object *receiver;
    method fn;
    t_atom_long flags;
    // The monitor filed under "monitor" and its "monitor" method, kept beside
    // the connection's table so that the send path calls it without a
    // look-up. The method is stored before the monitor is published (with
    // release) and a monitor is taken away (null) and its calls waited for
    // before another is stored: a sender that reads the monitor (with
    // acquire) inside a counted call reads its own method.
    object *monitor;
    method monitor_fn;
};

enum : unsigned char { OUTLET_DISABLED = 0x10, OUTLET_TRUNCATED = 0x20, OUTLET_EXACT = 0x40 };
enum : t_atom_long {
    CONNECTION_MONITOR = 1,
    // The monitor records only while the debugger traces: it is not called
    // otherwise.
    CONNECTION_MONITOR_TRACED = 0x100,
};

// A connection's flags and an outlet's send mode change on the main thread
// while other threads send: read and written whole, without ordering.
inline t_atom_long connection_flags(const t_dll *c) { return __atomic_load_n(&c->flags, __ATOMIC_RELAXED); }
inline void connection_flags_set(t_dll *c, t_atom_long flags) { __atomic_store_n(&c->flags, flags, __ATOMIC_RELAXED); }

// Monitor calls in progress, counted per thread so that a call costs its
// thread no locked instruction: taking a monitor off a connection waits for
// the calls that may still hold it. A thread's record: the depth of its calls
// in the low half, in the high half a count of the times the depth went back
// to 0. Only its thread writes it; records are kept for reuse, never freed.
struct t_monitor_caller {
    std::atomic<uint64_t> state{0};
    std::atomic<bool> taken{true};
    t_monitor_caller *next = nullptr;
};
extern __thread t_monitor_caller *t_monitor_caller_record;
t_monitor_caller *monitor_caller_register();

// Counts a monitor call in; what it reads of a connection's monitor
// afterwards (with acquire) stays valid until monitor_call_leave.
inline uint64_t monitor_call_enter(t_monitor_caller *&me) {
    me = t_monitor_caller_record;
    if (__builtin_expect(!me, 0)) me = monitor_caller_register();
    const uint64_t s = me->state.load(std::memory_order_relaxed);
    me->state.store(s + 1, std::memory_order_relaxed);
    // Pairs with the heavy fence of monitor_calls_drain.
    platform::light_fence();
    return s;
}
inline void monitor_call_leave(t_monitor_caller *me, uint64_t entered) {
    const uint64_t back = static_cast<uint32_t>(entered) == 0 ? entered + (uint64_t{1} << 32) : entered;
    me->state.store(back, std::memory_order_release);
}
// Waits until no thread but the caller's is in a monitor call that began
// before this was called.
void monitor_calls_drain();
// The monitor filed under the key on a connection, read while the main
// thread may be filing another; null when none.
object *monitor_lookup(t_dll *c, symbol *key);

// What an outlet last sent while events were probed, for the probe: made
// with the first message so recorded (most outlets never have one), changed
// and read under the outlets' cache lock.
struct t_outlet_cache {
    symbol *selector;
    atom first;         // a message of one atom
    t_atom_long count;  // atoms of the message (at most 10)
    atom *atoms;        // a message of two or more
    object *probe;
    t_atom_long serial;  // counts the messages recorded
};

struct t_outlet {
    void *messlist;
    t_ptr_int magic;
    t_dll *connections;
    object *owner;
    symbol *type;
    t_inlet_layout *chained_inlet;
    t_outlet *next;
    t_outlet_cache *cache;  // null until the first message is recorded; owned
    unsigned char flags;
    // Which short path a send through this outlet may take: the outlet's
    // type when it is "bang", "int", "float" or "list", or untyped, when the
    // outlet is enabled and the owner's class does not use proxies, else
    // SEND_MODE_NONE; with SEND_MODE_SINGLE while one plain connection is
    // all there is. Kept by outlet_refresh_mode when the outlet is made or
    // enabled, when its connections or their monitors change and when a
    // proxy is made for the owner.
    unsigned char send_mode;
};

enum : unsigned char {
    SEND_MODE_NONE,
    SEND_MODE_BANG,
    SEND_MODE_INT,
    SEND_MODE_FLOAT,
    SEND_MODE_LIST,
    SEND_MODE_UNTYPED,  // bangs, numbers and lists, each looked up in the receiver
    // Added to a mode while the outlet has exactly one connection and it has
    // no monitor: a send of the outlet's own kind then calls the connection's
    // cached method without looking at the list.
    SEND_MODE_SINGLE = 0x80,
};

using t_inlet = t_inlet_layout;

qorclass *dll_class();
void dll_initclass();
// The lock of every outlet's cache fields, made once.
void outlet_lock_init();
t_dll *dll_new();
// Frees a connection already taken out of its outlet's list. While a send is
// in progress on the calling thread, a loop there may hold it as the next
// connection to serve: it is then kept, with no receiver and its next link
// as it was, and freed when the thread's outermost send ends.
void connection_release(t_dll *c);
// An outlet freed (once out of its owner's list) or made while a send is in
// progress on the calling thread: the loops of that send no longer read a
// freed outlet, and an outlet made at its address is a new one.
void outlet_freed_in_send(t_outlet *x);
void outlet_made_in_send(t_outlet *x);
// Whether a loop holding `c` as its next connection serves it (false once it
// was taken away).
inline bool connection_live(const t_dll *c) { return c->receiver != nullptr; }
qorclass *outlet_class();
qorclass *inlet_class();
bool is_outlet(const void *p);
bool is_inlet(const void *p);
void outlet_refresh_mode(t_outlet *x);
// The count of messages the outlet's cache has recorded (0 before the first).
t_atom_long outlet_cache_serial(t_outlet *x);
// The cord an outlet tells ("setdata") each time it caches a message: set on
// one outlet (null clears it there), or taken from every outlet that names
// it. When either returns, no thread is still telling an object taken off.
void outlet_cache_setprobe(t_outlet *x, object *probe);
void outlet_cache_dropprobe(object *probe);
// Walks from an outlet to the typed outlet that finally feeds it: an outlet
// fed through an inlet (a subpatcher's boundary) follows that inlet's n-th
// source outlet, then the first source of each further boundary; a plain
// outlet answers when n is 0, or whatever n is with allow_repeat. Writes the
// owner, type and ordinal of the outlet reached and returns its type; null
// (writing nothing) when the walk reaches none.
symbol *outlet_gets2_nth(void *o, long n, object **owner, symbol **type, long *ordinal, bool allow_repeat);

// The symbols of the inlet and outlet code, interned by inletoutlet_init.
struct io_symbols {
    symbol *empty_marker, *array, *emptyarray, *emptystring, *fixfix, *freelinesconnectedto, *qorapplication,
        *outlet_root, *stack, *tracing;
    symbol *bang, *int_, *float_, *list, *anything, *checkin, *userconnect, *monitor, *setdata, *obex_container,
        *string, *errordismissed, *pound_P, *pound_B, *inletinfo;
};
extern io_symbols g_iosyms;
extern bool g_iosyms_ready;
void iosyms_init();
inline const io_symbols &iosyms() {
    if (__builtin_expect(!g_iosyms_ready, 0)) iosyms_init();
    return g_iosyms;
}

// Delivers a number to one inlet as list distribution does.
void inlet_deliver_long(t_inlet *i, t_atom_long n);
void inlet_deliver_float(t_inlet *i, double f);

// Whether the first entry of an inlet chain is an extension container.
bool is_container(const void *p);

// The word every send tests once: non-zero while anything needs the send
// path's longer road. The low 24 bits count the overflowing threads and the
// patchers disabled by an overflow; the bits above mark the rarely set states.
enum : uint32_t {
    SEND_RARE_OVERFLOW = 0x00ffffffu,
    SEND_RARE_TRACE = 1u << 24,    // the message debugger's trace flag
    SEND_RARE_PROXIES = 1u << 25,  // a proxy was made: the full road asks the owner's class
    SEND_RARE_PROBING = 1u << 26,  // the "eventprobing" preference is on
};
void send_rare_set(uint32_t bit, bool on);
// The rare states that keep sends off the short path. Proxies do not: the
// outlets of an owner whose class uses proxies are off it already.
constexpr uint32_t SEND_RARE_SHORT_PATH_MASK = ~uint32_t{SEND_RARE_PROXIES};

// Forgets the calling thread's send record (the thread is ending).
void send_record_reset();

// The send skeleton for sends that serve each connection their own way (the
// reference and grab sends): the null and disabled checks, the overflow
// tests, proxy bookkeeping, depth, the debugger's frame and stack guard
// around a loop that calls deliver(connection, context), newest connection
// first. Monitor copies and telling the debugger of each connection
// (send_debug_target) are left to deliver. 1 when the loop ran, null when
// the send was dropped.
using connection_fn = void (*)(t_dll *c, void *context);
void *send_each(t_outlet *x, symbol *s, long n, atom *argv, connection_fn deliver, void *context);
// A public entry's test: holds the message in the debugger's queue when a
// stop is in progress and the send comes from an event served inside it;
// true when it was taken.
bool send_hold(t_outlet *x, symbol *s, long n, atom *argv);
// When the send in progress is traced, tells the debugger that the connection
// is about to be served (it may stop there); false when the send must unwind
// without delivering.
bool send_debug_target(t_dll *c);
// Whether the send in progress from x stops serving connections (a stack
// overflow on this thread, or x's top-level patcher disabled).
bool send_stopped(t_outlet *x);
// Whether sends ignore the message debugger (outlet_overridetracing).
bool trace_overridden();
// Copies a message to the connection's monitor when it has one.
void send_monitor_copy(t_dll *c, symbol *s, long n, atom *argv);
// Records the message in the outlet's event-probing cache when probing is on.
void send_record_cache(t_outlet *x, symbol *s, long n, atom *argv);

// The "eventprobing" preference: the send paths record messages for the
// patch-cord probes while it is on (in the editor targets).
extern bool g_eventprobing;
bool eventprobing_on();
void eventprobing_set(bool on);

}  // namespace qor::kernel
