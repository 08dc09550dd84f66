// The road every message between objects takes: an outlet calls each of its
// connections in turn, newest first and depth first. Around the loop a
// per-thread record guards the stack (a send that starts within 64 KB of the
// end of the thread's stack is cut and the top-level patcher's outlets are
// disabled until the user dismisses the error), trace mode is consulted,
// the event-probing cache and connection monitors are fed, and proxy inlet
// numbers are kept consistent for owners that send while handling a proxy
// message. The common path takes no lock and allocates nothing.
//
// Everything that is rarely needed (an overflow in progress, tracing, event
// probing) is summed up in one word, tested once per send. While it is 0, a
// typed outlet sending its own kind, or an untyped outlet, takes the short
// path: the depth count, the stack comparison and, for a single connection
// without a monitor, one indirect call to the method cached in the connection
// (or looked up in the receiver, for an untyped outlet). Outlets whose owner's
// class uses proxies never take it (see outlet_refresh_mode).
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "kernel/debugging/debugger.h"
#include "kernel/messaging/inlet_outlet.h"
#include "kernel/model/object_model.h"
#include "platform/stack_bounds.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_dispatch.h"
#include "qor/qor_inlet.h"
#include "qor/qor_interfaces.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_outlet.h"
#include "qor/qor_scheduler.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

#define QOR_LIKELY(x) __builtin_expect(!!(x), 1)
#define QOR_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace qor::kernel {
namespace {

constexpr uintptr_t kGuardMargin = 65536;
constexpr size_t kMainStackDefault = 8388608;
constexpr size_t kThreadStackDefault = 524288;

// A fresh record (a new thread, or one whose record was released) has the
// highest possible stack limit, so its first send takes the guard branch,
// where the real limit is computed: the common path tests nothing else.
constexpr uintptr_t kLimitUnset = UINTPTR_MAX;

struct t_send_record {
    t_atom_long depth;
    uintptr_t stack_limit;
    object *overflow_owner;
    t_atom_long overflowed;
    // Connections taken away during a send of this thread, chained by their
    // `prev` links, freed when the outermost send ends.
    t_dll *released;
    // What the outermost send has left to do (an overflow to finish,
    // connections to free, outlets freed to forget): the only field its end
    // tests.
    unsigned pending;
    // Outlets freed during a send of this thread, which its loops no longer
    // read; past the last place, any outlet may have been.
    t_outlet *freed[8];
    unsigned freed_count;
};
enum : unsigned { PENDING_OVERFLOW = 1, PENDING_RELEASED = 2, PENDING_FREED = 4 };
constexpr unsigned kFreedPlaces = sizeof(t_send_record::freed) / sizeof(t_outlet *);

// Initial-exec: the library is loaded with the program, and the send path reads
// the record on every send.
__attribute__((tls_model("initial-exec"))) thread_local t_send_record t_record{0, kLimitUnset, nullptr, 0, nullptr, 0, {}, 0};

// The address of the current frame's stack, for the guard. Reading the stack
// pointer keeps the sending bodies free of a frame pointer.
__attribute__((always_inline)) inline uintptr_t stack_here() {
#if defined(__x86_64__)
    uintptr_t sp;
    asm volatile("mov %%rsp, %0" : "=r"(sp));
    return sp;
#elif defined(__aarch64__)
    uintptr_t sp;
    asm volatile("mov %0, sp" : "=r"(sp));
    return sp;
#else
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

// The rarely set states and the overflow counter (see SEND_RARE_*). The counter
// is changed only with atomic increments and decrements of the whole word, so
// it never disturbs the flag bits above it.
std::atomic<uint32_t> g_rare{0};

inline uint32_t rare() { return g_rare.load(std::memory_order_relaxed); }
inline bool short_path_open() { return (rare() & SEND_RARE_SHORT_PATH_MASK) == 0; }
inline bool overflow_pending() { return (rare() & SEND_RARE_OVERFLOW) != 0; }
inline void overflow_add() { g_rare.fetch_add(1, std::memory_order_relaxed); }
inline void overflow_sub() { g_rare.fetch_sub(1, std::memory_order_relaxed); }

// The trace override: while set, sends ignore the message debugger.
std::atomic<char> g_trace_override{0};

struct t_error_listener {
    object ob;
    object *top_patcher;
    object *owner;
    void *error_qelem;
};

// Whether this send is traced; only asked while the trace bit is set.
inline bool traced(uint32_t word) {
    if (!(word & SEND_RARE_TRACE)) return false;
    if (g_trace_override.load(std::memory_order_relaxed)) return false;
    return debug_thread_may_trace();
}

// Whether a public entry may have to hand its message to the debugger's
// queue: the debugger is on and the outlet has an owner. The rest is asked
// out of line.
// Whether the connection's monitor wants this message.
inline bool monitor_due(const t_dll *c) {
    const t_atom_long f = connection_flags(c);
    if (QOR_LIKELY(!(f & CONNECTION_MONITOR))) return false;
    return !(f & CONNECTION_MONITOR_TRACED) || (rare() & SEND_RARE_TRACE);
}

inline bool debugger_may_hold(t_outlet *x) { return x && (rare() & SEND_RARE_TRACE) && x->owner; }

// Holds the message when a stop is in progress and this send was made by an
// event served inside it; true when the entry is done.
__attribute__((noinline, cold)) bool hold_message(t_outlet *x, symbol *s, long n, atom *argv, long exact) {
    if (!s || !debug_holds_sends()) return false;
    debugqueue_hold(x, s, n, argv, exact);
    return true;
}

size_t main_stack_size() {
    static const size_t size = [] {
        size_t r = platform::stack_rlimit();
        // Unreadable, 0 or unlimited: an unlimited stack still grows only
        // until it meets the next mapping, so the usual size is kept and the
        // real bounds below hold the limit inside the stack.
        if (r == 0 || r == SIZE_MAX) return kMainStackDefault;
        return r;
    }();
    return size;
}

// The lowest address a send may start at: the thread's stack size below the
// first send, kept 64 KB clear of the end of the stack; the real bounds of the
// stack hold it inside the stack even where the size is unlimited or wrong,
// and it never lies at or above the current frame.
uintptr_t compute_stack_limit(uintptr_t here) {
    size_t size = systhread_ismainthread() ? main_stack_size() : platform::thread_stack_size();
    if (size == 0) size = kThreadStackDefault;
    uintptr_t limit = (size < here) ? here - size + kGuardMargin : 0;
    uintptr_t low = 0, high = 0;
    bool bounded = platform::thread_stack_bounds(&low, &high) && low < here && here <= high;
    if (bounded && limit < low + kGuardMargin) limit = low + kGuardMargin;
    if (limit >= here) {
        // Already within the margin of the end: keep half of what is left.
        uintptr_t room = bounded ? here - low : (size < here ? size : here);
        limit = here - room / 2;
    }
    return limit;
}

inline bool owner_stopped(t_outlet *x) { return x->owner && object_patcher_outletsdisabled(x->owner); }

// Whether x may have been freed during the send in progress on this thread.
__attribute__((noinline, cold)) bool freed_in_send(const t_send_record &r, const t_outlet *x) {
    if (!(r.pending & PENDING_FREED)) return false;
    if (r.freed_count > kFreedPlaces) return true;
    return std::find(r.freed, r.freed + r.freed_count, x) != r.freed + r.freed_count;
}

inline bool owner_uses_proxies(t_outlet *x, uint32_t word) {
    if (!(word & SEND_RARE_PROXIES) || !x->owner) return false;
    qorclass *c = class_of_valid(x->owner);
    return c && (c->flags & CLASS_FLAG_PROXY);
}

void free_released(t_send_record &r) {
    while (t_dll *c = r.released) {
        r.released = c->prev;
        c->next = c->prev = nullptr;
        freeobject(&c->ob);
    }
}

// The depth rule: the outermost send of an overflowed thread disables the
// outlets of the owner's top-level patcher; the connections taken away
// during the sends are freed.
__attribute__((noinline, cold)) void *finish_outermost(t_send_record &r) {
    r.pending = 0;
    r.freed_count = 0;
    free_released(r);
    if (r.overflowed) {
        object_patcher_disableoutlets(r.overflow_owner);
        r.overflowed = 0;
        overflow_sub();
    }
    return reinterpret_cast<void *>(1);
}

__attribute__((always_inline)) inline void finish_depth(t_send_record &r) {
    if (--r.depth == 0 && QOR_UNLIKELY(r.pending != 0)) finish_outermost(r);
}

// The depth rule at the end of a send that went through the loop; the rare
// case is a tail call, so the common return stays with the hot code.
__attribute__((always_inline)) inline void *finish_send(t_send_record &r) {
    if (--r.depth == 0 && QOR_UNLIKELY(r.pending != 0)) return finish_outermost(r);
    return reinterpret_cast<void *>(1);
}

const method kNullfn = as_method(::nullfn);

// A monitor whose class has no "monitor" method of its own.
__attribute__((noinline, cold)) void monitor_message(object *monitor, symbol *s, long n, atom *argv) {
    object_method(monitor, iosyms().monitor, s, reinterpret_cast<void *>(n), argv, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
}

__attribute__((noinline, cold)) void monitor_copy(t_dll *c, symbol *s, long n, atom *argv) {
    t_monitor_caller *me;
    const uint64_t entered = monitor_call_enter(me);
    if (object *monitor = __atomic_load_n(&c->monitor, __ATOMIC_ACQUIRE)) {
        if (method fn = __atomic_load_n(&c->monitor_fn, __ATOMIC_RELAXED))
            fn_cast<void *(*)(object *, symbol *, void *, atom *)>(fn)(monitor, s, reinterpret_cast<void *>(n), argv);
        else
            monitor_message(monitor, s, n, argv);
    }
    monitor_call_leave(me, entered);
}

inline void set_atom(atom *) {}
inline void set_atom(atom *a, t_atom_long v) {
    a->type = ATOM_LONG;
    a->value.w_long = v;
}
inline void set_atom(atom *a, double v) {
    a->type = ATOM_FLOAT;
    a->value.w_float = v;
}

// A bang or a number held by the debugger: the atom is made only here.
template <class... A>
__attribute__((noinline, cold)) bool hold_value(t_outlet *x, symbol *s, A... a) {
    atom av[1];
    set_atom(av, a...);
    return hold_message(x, s, static_cast<long>(sizeof...(A)), av, 0);
}

// The frame a traced bang or number send opens on the message stack.
template <class... A>
__attribute__((noinline, cold)) void push_value_frame(t_msg_stack *stack, t_outlet *x, symbol *s, A... a) {
    atom av[sizeof...(A) + 1];
    atom *next = av;
    (set_atom(next++, a), ...);
    message_debug_push_outlet(stack, x, s, static_cast<long>(sizeof...(A)), av);
}

// A monitor's copy of a bang or a number: the atom is made only here.
template <class... A>
__attribute__((noinline, cold)) void monitor_value(t_dll *c, symbol *s, A... a) {
    atom av[1];
    set_atom(av, a...);
    monitor_copy(c, s, static_cast<long>(sizeof...(A)), av);
}

inline void record_in_cache(t_outlet *x, symbol *s, long n, atom *argv) {
    if ((rare() & SEND_RARE_PROBING) && (qor_target_flags_get() & 0x21)) outlet_cache(x, s, n, argv);
}

template <class... A>
__attribute__((noinline, cold)) void record_value(t_outlet *x, symbol *s, A... a) {
    atom av[1];
    set_atom(av, a...);
    record_in_cache(x, s, static_cast<long>(sizeof...(A)), av);
}

// The overflow steps: the guard tripped, so the message is dropped and every
// send in progress on the thread stops after its current delivery.
__attribute__((noinline, cold)) void *overflow(t_outlet *x, bool proxies, long proxy_number) {
    t_send_record &r = t_record;
    r.overflow_owner = x->owner;
    r.overflowed = 1;
    r.pending |= PENDING_OVERFLOW;
    overflow_add();
    if (proxies) proxy_exitoutlet_formaster(x->owner, proxy_number);
    finish_depth(r);
    return nullptr;
}

// Whether a send starting at `here` is past the thread's stack limit,
// computing the limit on the thread's first send. Out of line: the common
// path only compares with the limit first.
__attribute__((noinline, cold)) bool past_stack_limit(uintptr_t here) {
    t_send_record &r = t_record;
    if (r.stack_limit == kLimitUnset) r.stack_limit = compute_stack_limit(here);
    return here <= r.stack_limit;
}

// Whether a send starting at `here` overflows; runs the overflow steps when
// the guard trips.
__attribute__((noinline, cold)) bool guard_tripped(t_outlet *x, uintptr_t here, bool proxies, long proxy_number) {
    if (!past_stack_limit(here)) return false;
    overflow(x, proxies, proxy_number);
    return true;
}

// Counts the send in and compares the stack; false when the guard tripped
// (the overflow steps have then run).
__attribute__((always_inline)) inline bool enter_send(t_outlet *x, bool proxies = false, long proxy_number = 0) {
    t_send_record &r = t_record;
    ++r.depth;
    uintptr_t here = stack_here();
    return QOR_LIKELY(here > r.stack_limit) || !guard_tripped(x, here, proxies, proxy_number);
}

// Whether a send in progress stops its loop after a delivery. A receiver may
// have freed the sender: its owner is asked only while it is known to live
// (a freed sender has no connection left to serve).
inline bool loop_stopped(t_outlet *x) {
    if (QOR_LIKELY(!overflow_pending())) return false;
    const t_send_record &r = t_record;
    return r.overflowed || freed_in_send(r, x) || owner_stopped(x);
}

// How a traced send treats the debugger: Notice tells it of each connection
// before serving it (the sends that do not tell it themselves); AbortTest
// drops the send at once while an abort is requested.
struct trace_rules {
    bool notice = true;
    bool abort_test = true;
};

// The road of a traced send, once the overflow tests and the proxy
// bookkeeping are done: a frame on the thread's message stack for the send,
// the debugger told of each connection (where it may stop), and the send
// unwound without delivering further once an abort is requested.
template <trace_rules Rules, class Deliver, class Frame>
__attribute__((noinline, cold)) void *send_traced(t_outlet *x, Deliver &deliver, Frame &frame, bool proxies,
                                                  long proxy_number) {
    t_send_record &r = t_record;
    ++r.depth;
    t_msg_stack *stack = msg_stack_current();
    if (Rules.abort_test && debug_abort_requested()) {
        if (proxies) proxy_exitoutlet_formaster(x->owner, proxy_number);
        finish_depth(r);
        if (debug_abort_requested()) {
            if (r.depth == 0) debug_abort_clear();
            if (stack && stack->top && stack->top->src == x->owner) message_debug_pop_outlet(stack);
        }
        return nullptr;
    }
    frame(stack);
    uintptr_t here = stack_here();
    if (here <= r.stack_limit && past_stack_limit(here)) {
        msg_stack_obliterate(stack);
        return overflow(x, proxies, proxy_number);
    }
    // A receiver may free the sender: only what was read before is used after the loop.
    object *owner = x->owner;
    for (t_dll *c = x->connections; c;) {
        if (!connection_live(c)) {
            c = c->next;
            continue;
        }
        if (Rules.notice) {
            message_debug_outlet_target(stack, nullptr, c);
            if (debug_abort_requested()) break;
        }
        // Read after the debugger's stop: the connections may have changed meanwhile.
        t_dll *next = c->next;
        if (QOR_LIKELY(connection_live(c))) deliver(c);
        if (loop_stopped(x) || (!Rules.notice && debug_abort_requested())) break;
        c = next;
    }
    message_debug_pop_outlet(stack);
    if (proxies) proxy_exitoutlet_formaster(owner, proxy_number);
    return finish_send(r);
}

// The whole road: overflow tests, proxy bookkeeping, trace mode and the loop.
// `deliver` serves one connection, monitor copy included; `frame` opens the
// debugger's frame of a traced send.
template <trace_rules Rules = trace_rules{}, class Deliver, class Frame>
__attribute__((always_inline)) inline void *send_full(t_outlet *x, Deliver &&deliver, Frame &&frame) {
    uint32_t word = rare();
    if (QOR_UNLIKELY(word & SEND_RARE_OVERFLOW)) {
        if (t_record.overflowed || owner_stopped(x)) return nullptr;
    }
    bool proxies = owner_uses_proxies(x, word);
    long proxy_number = proxies ? proxy_enteroutlet_formaster(x->owner) : 0;
    if (QOR_UNLIKELY(traced(word))) return send_traced<Rules>(x, deliver, frame, proxies, proxy_number);
    if (!enter_send(x, proxies, proxy_number)) return nullptr;
    // A receiver may free the sender: only what was read before is used after the loop.
    object *owner = x->owner;
    for (t_dll *c = x->connections; c;) {
        t_dll *next = c->next;
        if (QOR_LIKELY(connection_live(c))) deliver(c);
        if (loop_stopped(x)) break;
        c = next;
    }
    if (proxies) proxy_exitoutlet_formaster(owner, proxy_number);
    return finish_send(t_record);
}

using bang_fn = void *(*)(void *);
using long_fn = void *(*)(void *, t_atom_long);
using double_fn = void *(*)(void *, double);
using fixfix_fn = void *(*)(void *, t_atom_long, t_atom_long);
using list_fn = void *(*)(void *, symbol *, long, atom *);

// The receiver's method for an untyped send of bang, int or float, or null
// after the error.
inline method untyped_method(object *r, symbol *s) {
    if (!is_object(r)) {
        object_error(nullptr, "bad receiver");
        return nullptr;
    }
    t_messlist *e = object_mess(r, s);
    if (!e) {
        object_error(r, "doesn't understand \"%s\"", s->name);
        return nullptr;
    }
    return e->fun;
}

// One connection of a bang or number send. A typed outlet calls the method
// cached in the connection (the do-nothing function when the receiver has
// none); an untyped one looks it up. A monitor sees only what is delivered.
template <bool Typed, class Fn, class... A>
__attribute__((always_inline)) inline void deliver_value(t_dll *c, symbol *sel, A... a) {
    method m = Typed ? c->fn : untyped_method(c->receiver, sel);
    if (!m) return;
    if (QOR_UNLIKELY(monitor_due(c)) && m != kNullfn) monitor_value(c, sel, a...);
    fn_cast<Fn>(m)(c->receiver, a...);
}

// The loop of the short path when the outlet has more than one connection or
// a monitor; ends the send begun by the caller.
template <bool Typed, symbol *io_symbols::*Sel, class Fn, class... A>
__attribute__((noinline)) void *value_loop(t_outlet *x, t_dll *c, A... a) {
    symbol *sel = g_iosyms.*Sel;
    while (c) {
        t_dll *next = c->next;
        if (QOR_LIKELY(connection_live(c))) deliver_value<Typed, Fn>(c, sel, a...);
        if (loop_stopped(x)) break;
        c = next;
    }
    return finish_send(t_record);
}

// The short path of a bang, int or float, once the send is counted in and the
// stack is known to be clear: an outlet typed for the kind calls the method
// cached in its connection, an untyped one looks the receiver's method up.
template <bool Typed, symbol *io_symbols::*Sel, class Fn, class... A>
__attribute__((always_inline)) inline void *value_deliver(t_outlet *x, A... a) {
    t_dll *c = x->connections;
    // No connection, several or a monitor: the loop serves them.
    if (QOR_UNLIKELY(!c || c->next || monitor_due(c))) return value_loop<Typed, Sel, Fn>(x, c, a...);
    if constexpr (Typed) {
        fn_cast<Fn>(c->fn)(c->receiver, a...);
    } else if (method m = untyped_method(c->receiver, g_iosyms.*Sel)) {
        fn_cast<Fn>(m)(c->receiver, a...);
    }
    return finish_send(t_record);
}

// The short path when the stack comparison failed: the thread's first send, or
// the guard trips.
template <bool Typed, symbol *io_symbols::*Sel, class Fn, class... A>
__attribute__((noinline, cold)) void *value_send_guarded(t_outlet *x, A... a) {
    if (guard_tripped(x, stack_here(), false, 0)) return nullptr;
    return value_deliver<Typed, Sel, Fn>(x, a...);
}

// The short path of a bang, int or float: nothing rare is set.
template <bool Typed, symbol *io_symbols::*Sel, class Fn, class... A>
__attribute__((always_inline)) inline void *value_short(t_outlet *x, A... a) {
    t_send_record &r = t_record;
    ++r.depth;
    if (QOR_UNLIKELY(stack_here() <= r.stack_limit)) return value_send_guarded<Typed, Sel, Fn>(x, a...);
    return value_deliver<Typed, Sel, Fn>(x, a...);
}

// The shortest path: an outlet typed for the kind with one plain connection
// calls the method cached in it.
template <symbol *io_symbols::*Sel, class Fn, class... A>
__attribute__((always_inline)) inline void *value_single(t_outlet *x, A... a) {
    t_send_record &r = t_record;
    ++r.depth;
    if (QOR_UNLIKELY(stack_here() <= r.stack_limit)) return value_send_guarded<true, Sel, Fn>(x, a...);
    t_dll *c = x->connections;
    fn_cast<Fn>(c->fn)(c->receiver, a...);
    return finish_send(r);
}


// Every other bang or number send: another kind than the outlet's type, an
// outlet of another type, a disabled or null outlet, an owner that uses
// proxies, or something rare is set.
template <bool Entry, symbol *io_symbols::*Sel, class Fn, class... A>
__attribute__((noinline)) void *value_send(t_outlet *x, A... a) {
    symbol *sel = g_iosyms.*Sel;  // made with the outlet class
    if (Entry && debugger_may_hold(x) && hold_value(x, sel, a...)) return reinterpret_cast<void *>(1);
    if (!x || (x->flags & OUTLET_DISABLED)) return nullptr;
    if (QOR_UNLIKELY(rare() & SEND_RARE_PROBING)) record_value(x, sel, a...);
    auto frame = [x, sel, a...](t_msg_stack *stack) { push_value_frame(stack, x, sel, a...); };
    if (x->type == sel)
        return send_full(x, [sel, a...](t_dll *c) { deliver_value<true, Fn>(c, sel, a...); }, frame);
    return send_full(x, [sel, a...](t_dll *c) { deliver_value<false, Fn>(c, sel, a...); }, frame);
}

// The short paths but the shortest, out of the entries, whose single
// connection road is then free of the others' registers: an outlet of the
// kind with no, several or monitored connections, or an untyped one.
template <bool Entry, unsigned char Mode, symbol *io_symbols::*Sel, class Fn, class... A>
__attribute__((noinline)) void *value_short_other(t_outlet *x, A... a) {
    const unsigned char kind = __atomic_load_n(&x->send_mode, __ATOMIC_RELAXED) & ~SEND_MODE_SINGLE;
    if (QOR_LIKELY(kind == Mode)) return value_short<true, Sel, Fn>(x, a...);
    if (kind == SEND_MODE_UNTYPED) return value_short<false, Sel, Fn>(x, a...);
    return value_send<Entry, Sel, Fn>(x, a...);
}

// A public entry (Entry) or a sending body. While the rare word is 0 the
// debugger is not tracing, so nothing is queued and the short path may run.
template <bool Entry, unsigned char Mode, symbol *io_symbols::*Sel, class Fn, class... A>
__attribute__((always_inline)) inline void *value_body(void *o, A... a) {
    auto *x = static_cast<t_outlet *>(o);
    if (QOR_LIKELY(x && short_path_open())) {
        if (QOR_LIKELY(__atomic_load_n(&x->send_mode, __ATOMIC_RELAXED) == (Mode | SEND_MODE_SINGLE))) return value_single<Sel, Fn>(x, a...);
        return value_short_other<Entry, Mode, Sel, Fn>(x, a...);
    }
    return value_send<Entry, Sel, Fn>(x, a...);
}

// Whether a receiver takes a list: a monitor is not told of a list its
// receiver refuses for want of a method.
bool list_taken(object *r, short n, atom *argv) {
    if (!is_object(r)) return false;
    const io_symbols &s = g_iosyms;
    if (zgetfn(r, s.list)) return true;
    qorclass *c = class_of_valid(r);
    if (c && c->smallheader) return false;
    if (n >= 2 && r->inlet && !is_container(r->inlet)) return true;
    if (n >= 1 && argv[0].type == ATOM_LONG) return zgetfn(r, s.int_) != nullptr;
    if (n >= 1 && argv[0].type == ATOM_FLOAT) return zgetfn(r, s.float_) != nullptr;
    return n == 0;
}

// One connection of a list send. A typed "list" outlet calls the method
// cached in the connection when the receiver has one, as stdlist would.
__attribute__((always_inline)) inline void deliver_list(t_dll *c, bool typed, symbol *list, short n, atom *argv) {
    if (typed && n > 0 && c->fn != kNullfn) {
        if (QOR_UNLIKELY(monitor_due(c))) monitor_copy(c, list, n, argv);
        fn_cast<list_fn>(c->fn)(c->receiver, list, n, argv);
        return;
    }
    if (QOR_UNLIKELY(monitor_due(c)) && list_taken(c->receiver, n, argv))
        monitor_copy(c, list, n, argv);
    stdlist(c->receiver, list, n, argv);
}

template <bool Typed>
__attribute__((noinline)) void *list_loop(t_outlet *x, t_dll *c, short n, atom *argv) {
    symbol *list = g_iosyms.list;
    while (c) {
        t_dll *next = c->next;
        if (QOR_LIKELY(connection_live(c))) deliver_list(c, Typed, list, n, argv);
        if (loop_stopped(x)) break;
        c = next;
    }
    return finish_send(t_record);
}

// The frame of a traced message send.
inline auto message_frame(t_outlet *x, symbol *s, long n, atom *argv) {
    return [=](t_msg_stack *stack) { message_debug_push_outlet(stack, x, s, n, argv); };
}

template <bool Entry>
__attribute__((noinline)) void *list_send(t_outlet *x, symbol *sel, short n, atom *argv) {
    symbol *list = g_iosyms.list;  // made with the outlet class
    if (Entry && debugger_may_hold(x) && hold_message(x, list, n, argv, 0)) return reinterpret_cast<void *>(1);
    if (!x || (x->flags & OUTLET_DISABLED)) return nullptr;
    record_in_cache(x, list, n, argv);
    bool typed = x->type == list;
    // The debugger's frame carries the caller's selector ("list" when there is none).
    return send_full(x, [=](t_dll *c) { deliver_list(c, typed, list, n, argv); },
                     message_frame(x, sel ? sel : list, n, argv));
}

// The short path of a list: a typed "list" outlet whose single connection's
// receiver has a "list" method calls it; an untyped outlet hands the list to
// stdlist.
template <bool Typed>
__attribute__((always_inline)) inline void *list_deliver(t_outlet *x, short n, atom *argv) {
    t_dll *c = x->connections;
    if (QOR_UNLIKELY(!c || c->next || monitor_due(c))) return list_loop<Typed>(x, c, n, argv);
    if constexpr (Typed) {
        if (QOR_UNLIKELY(n <= 0 || c->fn == kNullfn)) return list_loop<Typed>(x, c, n, argv);
        fn_cast<list_fn>(c->fn)(c->receiver, g_iosyms.list, n, argv);
    } else {
        stdlist(c->receiver, g_iosyms.list, n, argv);
    }
    return finish_send(t_record);
}

template <bool Typed>
__attribute__((noinline, cold)) void *list_send_guarded(t_outlet *x, short n, atom *argv) {
    if (guard_tripped(x, stack_here(), false, 0)) return nullptr;
    return list_deliver<Typed>(x, n, argv);
}

template <bool Typed>
__attribute__((always_inline)) inline void *list_short(t_outlet *x, short n, atom *argv) {
    t_send_record &r = t_record;
    ++r.depth;
    if (QOR_UNLIKELY(stack_here() <= r.stack_limit)) return list_send_guarded<Typed>(x, n, argv);
    return list_deliver<Typed>(x, n, argv);
}

__attribute__((noinline)) void *list_short_untyped(t_outlet *x, short n, atom *argv) {
    return list_short<false>(x, n, argv);
}

template <bool Entry>
__attribute__((always_inline)) inline void *body_list(void *o, symbol *sel, short n, atom *argv) {
    auto *x = static_cast<t_outlet *>(o);
    if (QOR_LIKELY(x && short_path_open())) {
        const unsigned char kind = __atomic_load_n(&x->send_mode, __ATOMIC_RELAXED) & ~SEND_MODE_SINGLE;
        if (QOR_LIKELY(kind == SEND_MODE_LIST)) return list_short<true>(x, n, argv);
        if (kind == SEND_MODE_UNTYPED) return list_short_untyped(x, n, argv);
    }
    return list_send<Entry>(x, sel, n, argv);
}

void deliver_message(t_dll *c, symbol *s, long n, atom *argv, long noanything) {
    object *r = c->receiver;
    t_messlist *e = typedmess_lookup_quiet(r, s, noanything);
    if (!e) {
        object_error(r, "doesn't understand \"%s\"", s->name);
        return;
    }
    if (QOR_UNLIKELY(monitor_due(c))) monitor_copy(c, s, n, argv);
    typedmess_fun(r, e, s, n, argv);
}

// The listener class, made on first use.
qorclass *listener_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("outlet_error_listener", as_method(::outlet_error_listener_new),
                                as_method(::outlet_error_listener_free), sizeof(t_error_listener), nullptr, ARG_OBJ, 0);
        if (!k) return k;
        class_addmethod(k, as_method(::outlet_error_listener_errordismissed), "errordismissed", ARG_DIRECT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

template <bool Entry>
inline void *body_bang(void *x) {
    return value_body<Entry, SEND_MODE_BANG, &io_symbols::bang, bang_fn>(x);
}
template <bool Entry>
inline void *body_int(void *x, t_atom_long n) {
    return value_body<Entry, SEND_MODE_INT, &io_symbols::int_, long_fn>(x, n);
}
template <bool Entry>
inline void *body_float(void *x, double f) {
    return value_body<Entry, SEND_MODE_FLOAT, &io_symbols::float_, double_fn>(x, f);
}

void *body_fixfix(void *o, t_atom_long a, t_atom_long b) {
    auto *x = static_cast<t_outlet *>(o);
    if (!x || (x->flags & OUTLET_DISABLED)) return nullptr;
    symbol *fixfix = g_iosyms.fixfix;  // made with the outlet class
    bool typed = x->type == fixfix;
    return send_full<trace_rules{.abort_test = false}>(
        x,
        [=](t_dll *c) {
            method m = typed ? c->fn : getfn(c->receiver, fixfix);
            fn_cast<fixfix_fn>(m)(c->receiver, a, b);
        },
        [=](t_msg_stack *stack) { push_value_frame(stack, x, fixfix, a, b); });
}

// A "string" or "array" message naming one registered value, from an owner
// whose class passes such references through, goes as a reference send.
inline bool passes_reference(t_outlet *x, symbol *sel, short n, atom *argv) {
    if (n != 1 || !argv || argv[0].type != ATOM_SYM || !x || !x->owner) return false;
    if (sel != g_iosyms.string && sel != g_iosyms.array) return false;
    qorclass *c = class_of_valid(x->owner);
    return c && (c->flags & CLASS_FLAG_REFERENCE);
}

void *body_anything(void *o, symbol *sel, short n, atom *argv) {
    auto *x = static_cast<t_outlet *>(o);
    if (sel == iosyms().list) return outlet_list(x, sel, n, argv);
    if (passes_reference(x, sel, n, argv)) return outlet_object(x, sel, argv[0].value.w_sym);
    if (!sel || !x || (x->flags & OUTLET_DISABLED)) return nullptr;
    record_in_cache(x, sel, n, argv);
    return send_full(x, [=](t_dll *c) { deliver_message(c, sel, n, argv, 0); }, message_frame(x, sel, n, argv));
}

void *body_anything_exact(void *o, symbol *sel, short n, atom *argv) {
    auto *x = static_cast<t_outlet *>(o);
    if (!sel || !x || (x->flags & OUTLET_DISABLED)) return nullptr;
    return send_full(x, [=](t_dll *c) { deliver_message(c, sel, n, argv, 1); }, message_frame(x, sel, n, argv));
}

}  // namespace

void send_rare_set(uint32_t bit, bool on) {
    if (on)
        g_rare.fetch_or(bit, std::memory_order_relaxed);
    else
        g_rare.fetch_and(~bit, std::memory_order_relaxed);
}

void send_record_reset() {
    free_released(t_record);
    t_record = t_send_record{0, kLimitUnset, nullptr, 0, nullptr, 0, {}, 0};
}

void connection_release(t_dll *c) {
    t_send_record &r = t_record;
    if (r.depth == 0) {
        freeobject(&c->ob);
        return;
    }
    // Out of the list, but still leading where it led.
    if (c->prev) c->prev->next = c->next;
    if (c->next) c->next->prev = c->prev;
    c->receiver = nullptr;
    c->prev = r.released;
    r.released = c;
    r.pending |= PENDING_RELEASED;
}

void outlet_freed_in_send(t_outlet *x) {
    t_send_record &r = t_record;
    if (r.depth == 0) return;
    // The owner of an overflow is asked for its patcher when the outermost
    // send ends; once its last outlet is gone (it is being freed), only the
    // error is left to say.
    if (r.overflowed && x->owner && r.overflow_owner == x->owner && !x->owner->outlet) r.overflow_owner = nullptr;
    if (r.freed_count < kFreedPlaces) r.freed[r.freed_count] = x;
    if (r.freed_count <= kFreedPlaces) ++r.freed_count;
    r.pending |= PENDING_FREED;
}

void outlet_made_in_send(t_outlet *x) {
    t_send_record &r = t_record;
    if (!(r.pending & PENDING_FREED) || r.freed_count > kFreedPlaces) return;
    // A new outlet where a freed one was is not the freed one.
    t_outlet **end = std::remove(r.freed, r.freed + r.freed_count, x);
    r.freed_count = static_cast<unsigned>(end - r.freed);
}

void *send_each(t_outlet *x, symbol *s, long n, atom *argv, connection_fn deliver, void *context) {
    if (!x || (x->flags & OUTLET_DISABLED)) return nullptr;
    return send_full<trace_rules{.notice = false}>(x, [deliver, context](t_dll *c) { deliver(c, context); },
                                                   message_frame(x, s, n, argv));
}

bool send_hold(t_outlet *x, symbol *s, long n, atom *argv) {
    return debugger_may_hold(x) && hold_message(x, s, n, argv, 0);
}

bool send_debug_target(t_dll *c) {
    if (!traced(rare())) return true;
    message_debug_outlet_target(msg_stack_current(), nullptr, c);
    return !debug_abort_requested();
}

bool send_stopped(t_outlet *x) { return loop_stopped(x); }

bool trace_overridden() { return g_trace_override.load(std::memory_order_relaxed) != 0; }

void send_monitor_copy(t_dll *c, symbol *s, long n, atom *argv) {
    if (monitor_due(c)) monitor_copy(c, s, n, argv);
}

void send_record_cache(t_outlet *x, symbol *s, long n, atom *argv) {
    if (x && !(x->flags & OUTLET_DISABLED)) record_in_cache(x, s, n, argv);
}

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

void *real_outlet_bang(void *x) { return body_bang<false>(x); }
void *real_outlet_int(void *x, t_atom_long n) { return body_int<false>(x, n); }
void *real_outlet_float(void *x, double f) { return body_float<false>(x, f); }
void *real_outlet_fixfix(void *x, t_atom_long a, t_atom_long b) { return body_fixfix(x, a, b); }
void *real_outlet_list(void *x, symbol *s, short n, atom *argv) { return body_list<false>(x, s, n, argv); }
void *real_outlet_anything(void *x, symbol *s, short n, atom *argv) { return body_anything(x, s, n, argv); }
void *real_outlet_anything_exact(void *x, symbol *s, short n, atom *argv) { return body_anything_exact(x, s, n, argv); }

// --- Public entries ------------------------------------------------------------------------------
// The debugger's queue is consulted only while its trace bit is set, so the
// entries test it together with the other rare states on their short path.

void *outlet_bang(void *x) { return body_bang<true>(x); }
void *outlet_int(void *x, t_atom_long n) { return body_int<true>(x, n); }
void *outlet_float(void *x, double f) { return body_float<true>(x, f); }
void *outlet_list(void *x, symbol *s, short n, atom *argv) { return body_list<true>(x, s, n, argv); }

void *outlet_anything(void *x, symbol *s, short n, atom *argv) {
    auto *o = static_cast<t_outlet *>(x);
    if (debugger_may_hold(o) && hold_message(o, s, n, argv, 0)) return reinterpret_cast<void *>(1);
    return body_anything(x, s, n, argv);
}

void *outlet_anything_exact(void *x, symbol *s, short n, atom *argv) {
    auto *o = static_cast<t_outlet *>(x);
    if (debugger_may_hold(o) && hold_message(o, s, n, argv, 1)) return reinterpret_cast<void *>(1);
    return body_anything_exact(x, s, n, argv);
}

void *outlet_anything_direct(void *x, symbol *s, short n, atom *argv) {
    char previous = g_trace_override.exchange(1);
    void *result = body_anything(x, s, n, argv);
    g_trace_override.store(previous);
    return result;
}

char outlet_overridetracing(char on) { return g_trace_override.exchange(on); }

// --- Lists to one receiver -------------------------------------------------------------------------

void stdlist(object *x, symbol *s, short n, atom *argv) {
    const io_symbols &syms = iosyms();  // stdlist may be called before any outlet exists
    using list_fn = void *(*)(void *, symbol *, long, atom *);
    if (n <= 0 || !argv) return;
    if (!is_object(x)) {
        object_error(nullptr, "bad receiver");
        return;
    }
    qorclass *c = class_of_valid(x);
    if (c && c->smallheader) {
        fn_cast<list_fn>(getfn(x, syms.list))(x, s, n, argv);
        return;
    }
    if (method m = x->messlist ? class_function(x, c, syms.list) : zgetfn(x, syms.list)) {
        fn_cast<list_fn>(m)(x, s, n, argv);
        return;
    }
    if (n >= 2) {
        auto *i = static_cast<t_inlet *>(x->inlet);
        if (i && is_container(i)) i = nullptr;
        for (short k = 1; i && k < n; ++k, i = i->next) {
            if (argv[k].type == ATOM_LONG)
                inlet_deliver_long(i, argv[k].value.w_long);
            else if (argv[k].type == ATOM_FLOAT)
                inlet_deliver_float(i, argv[k].value.w_float);
        }
    }
    if (argv[0].type == ATOM_LONG)
        fn_cast<long_fn>(getfn(x, syms.int_))(x, argv[0].value.w_long);
    else if (argv[0].type == ATOM_FLOAT)
        fn_cast<double_fn>(getfn(x, syms.float_))(x, argv[0].value.w_float);
}

// --- Overflow: disabling and re-enabling a top-level patcher ------------------------------------

long outlet_overflow_count(void) {
    // The counter is the low 24 bits of the rare word, read as signed.
    return static_cast<int32_t>(rare() << 8) >> 8;
}

void object_patcher_disableoutlets(object *x) {
    object *top = object_top_patcher_with_fallback(x);
    if (!top) {
        // Nothing to disable: the chain was cut all the same, so say so.
        object_error(x, "stack overflow");
        return;
    }
    if (interface_jpatcher_get_outletsdisabled(top)) return;
    interface_jpatcher_set_outletsdisabled(top, 1);
    overflow_add();
    outlet_error_listener_new(x);
}

object *outlet_error_listener_new(object *owner) {
    qorclass *c = listener_class();
    auto *l = c ? static_cast<t_error_listener *>(object_alloc(c)) : nullptr;
    if (!l) return nullptr;
    l->owner = owner;
    l->top_patcher = object_top_patcher_with_fallback(owner);
    l->error_qelem = qelem_new(l, as_method(::outlet_error_listener_putuperror));
    if (l->error_qelem) qelem_set(l->error_qelem);
    return &l->ob;
}

void outlet_error_listener_putuperror(object *listener) {
    auto *l = reinterpret_cast<t_error_listener *>(listener);
    if (!is_object(listener) || !l->top_patcher) return;
    interface_jpatcher_error_obtrusive_owner(l->top_patcher, l->owner,
                                             "stack overflow -- outlets are disabled until this message is cleared",
                                             listener, 0, nullptr, nullptr, nullptr);
}

void outlet_error_listener_errordismissed(object *listener) {
    if (is_object(listener)) freeobject(listener);
}

void outlet_error_listener_free(object *listener) {
    auto *l = reinterpret_cast<t_error_listener *>(listener);
    if (l->top_patcher) {
        interface_jpatcher_set_outletsdisabled(l->top_patcher, 0);
        overflow_sub();
    }
    if (l->error_qelem) qelem_free(l->error_qelem);
    l->error_qelem = nullptr;
}

}  // extern "C"
