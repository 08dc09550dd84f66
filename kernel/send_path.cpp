// The road every message between objects takes: an outlet calls each of its
// connections in turn, newest first and depth first. Around the loop a
// per-thread record guards the stack (a send that starts within 64 KB of the
// end of the thread's stack is cut and the top-level patcher's outlets are
// disabled until the user dismisses the error), trace mode is consulted,
// the event-probing cache and connection monitors are fed, and proxy inlet
// numbers are kept consistent for owners that send while handling a proxy
// message. The common path takes no lock and allocates nothing.
#include <atomic>
#include <cstdint>

#include "kernel/inlet_outlet.h"
#include "kernel/object_model.h"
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
};

// Initial-exec: the library is loaded with the program, and the send path reads
// the record on every send.
__attribute__((tls_model("initial-exec"))) thread_local t_send_record t_record{0, kLimitUnset, nullptr, 0};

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

// Threads whose record is overflowed plus patchers disabled by an overflow.
std::atomic<int32_t> g_overflow{0};

// Trace mode: the debugger's flag and the override; both off until the
// message debugger turns them on.
std::atomic<char> g_trace_flag{0};
std::atomic<char> g_trace_override{0};

struct t_error_listener {
    object ob;
    object *top_patcher;
    object *owner;
    void *error_qelem;
};

inline bool traced() {
    if (!g_trace_flag.load(std::memory_order_relaxed)) return false;
    if (g_trace_override.load(std::memory_order_relaxed)) return false;
    return systhread_ismainthread() != 0;
}

// Whether a public entry hands its message to the debugger's queue instead.
inline bool queued_to_debugger(t_outlet *x) {
    if (!x || !g_trace_flag.load(std::memory_order_relaxed) || !x->owner) return false;
    return false;  // the debugger's trace loop is not running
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

// Whether a send starting at `here` overflows; computes the thread's limit on
// its first send (taken out of line: the common path only compares).
__attribute__((noinline, cold)) bool guard_tripped(t_send_record &r, uintptr_t here) {
    if (r.stack_limit == kLimitUnset) r.stack_limit = compute_stack_limit(here);
    return here <= r.stack_limit;
}

inline bool owner_stopped(t_outlet *x) { return x->owner && object_patcher_outletsdisabled(x->owner); }

inline bool owner_uses_proxies(t_outlet *x) {
    if (__builtin_expect(!__atomic_load_n(&g_proxies_made, __ATOMIC_RELAXED), 1) || !x->owner) return false;
    qorclass *c = class_of_valid(x->owner);
    return c && (c->flags & CLASS_FLAG_PROXY);
}

inline void finish_depth(t_send_record &r) {
    if (--r.depth == 0 && __builtin_expect(r.overflowed != 0, 0)) {
        object_patcher_disableoutlets(r.overflow_owner);
        r.overflowed = 0;
        g_overflow.fetch_sub(1, std::memory_order_relaxed);
    }
}

void monitor_copy(t_dll *c, symbol *s, long n, atom *argv) {
    object *monitor = nullptr;
    if (object_obex_lookup(c, iosyms().monitor, &monitor) == 0 && monitor)
        object_method(monitor, iosyms().monitor, s, reinterpret_cast<void *>(n), argv, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
}

inline void record_in_cache(t_outlet *x, symbol *s, long n, atom *argv) {
    if (g_eventprobing && (qor_target_flags_get() & 0x21)) outlet_cache(x, s, n, argv);
}

// The overflow steps: the guard tripped, so the message is dropped and every
// send in progress on the thread stops after its current delivery.
__attribute__((noinline, cold)) void *overflow(t_send_record &r, t_outlet *x, bool proxies, long proxy_number) {
    r.overflow_owner = x->owner;
    r.overflowed = 1;
    g_overflow.fetch_add(1, std::memory_order_relaxed);
    if (proxies) proxy_exitoutlet_formaster(x->owner, proxy_number);
    finish_depth(r);
    return nullptr;
}

// The connection loop and the state around it. `Full` adds what only some
// sends need: the proxy bookkeeping of the owner and the debugger's trace
// mode; the common path is the same code without them.
template <bool Full, class Deliver>
__attribute__((always_inline)) inline void *send_loop(t_outlet *x, symbol *s, long n, atom *argv, bool monitors,
                                                      Deliver &deliver) {
    t_send_record &r = t_record;
    if (__builtin_expect(g_overflow.load(std::memory_order_relaxed) != 0, 0)) {
        if (r.overflowed || owner_stopped(x)) return nullptr;
    }
    bool proxies = Full && owner_uses_proxies(x);
    long proxy_number = proxies ? proxy_enteroutlet_formaster(x->owner) : 0;
    ++r.depth;
    uintptr_t here = stack_here();
    if (__builtin_expect(here <= r.stack_limit, 0) && guard_tripped(r, here))
        return overflow(r, x, proxies, proxy_number);
    bool trace = Full && traced();
    for (t_dll *c = x->connections; c;) {
        t_dll *next = c->next;
        if (monitors && __builtin_expect(c->flags & CONNECTION_MONITOR, 0)) monitor_copy(c, s, n, argv);
        (void)trace;  // the debugger is told of each connection while tracing
        deliver(c);
        if (__builtin_expect(g_overflow.load(std::memory_order_relaxed) != 0, 0) && (r.overflowed || owner_stopped(x)))
            break;
        c = next;
    }
    if (proxies) proxy_exitoutlet_formaster(x->owner, proxy_number);
    finish_depth(r);
    return reinterpret_cast<void *>(1);
}

template <class Deliver>
__attribute__((noinline)) void *send_full(t_outlet *x, symbol *s, long n, atom *argv, bool monitors,
                                          Deliver deliver) {
    return send_loop<true>(x, s, n, argv, monitors, deliver);
}

// The skeleton every sending body shares; `deliver` serves one connection.
// Until the debugger traces or the owner's class uses proxies, a send needs
// none of the extra bookkeeping and stays on the short path.
template <class Deliver>
__attribute__((always_inline)) inline void *send(t_outlet *x, symbol *s, long n, atom *argv, bool monitors,
                                                 Deliver &&deliver) {
    if (!x || (x->flags & OUTLET_DISABLED)) return nullptr;
    if (__builtin_expect(g_trace_flag.load(std::memory_order_relaxed) != 0, 0) || owner_uses_proxies(x))
        return send_full(x, s, n, argv, monitors, deliver);
    return send_loop<false>(x, s, n, argv, monitors, deliver);
}

using bang_fn = void *(*)(void *);
using long_fn = void *(*)(void *, t_atom_long);
using double_fn = void *(*)(void *, double);
using fixfix_fn = void *(*)(void *, t_atom_long, t_atom_long);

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

void deliver_message(object *r, symbol *s, long n, atom *argv, long noanything) {
    t_messlist *e = typedmess_lookup_quiet(r, s, noanything);
    if (!e) {
        object_error(r, "doesn't understand \"%s\"", s->name);
        return;
    }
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

}  // namespace

void send_record_reset() { t_record = t_send_record{0, kLimitUnset, nullptr, 0}; }

void *send_each(t_outlet *x, symbol *s, long n, atom *argv, connection_fn deliver, void *context) {
    return send(x, s, n, argv, false, [deliver, context](t_dll *c) { deliver(c, context); });
}

bool send_queued(t_outlet *x) { return queued_to_debugger(x); }

void send_monitor_copy(t_dll *c, symbol *s, long n, atom *argv) {
    if (c->flags & CONNECTION_MONITOR) monitor_copy(c, s, n, argv);
}

void send_record_cache(t_outlet *x, symbol *s, long n, atom *argv) {
    if (x && !(x->flags & OUTLET_DISABLED)) record_in_cache(x, s, n, argv);
}

}  // namespace qor::kernel

using namespace qor::kernel;

extern "C" {

}  // extern "C"

// --- Sending bodies ------------------------------------------------------------------------------
// The exported bodies and the public entries share these, called directly.
namespace {

// Each number kind has a typed and an untyped sender of its own, so that the
// typed one, the common case, is a short function with the method cached in
// each connection and nothing else to keep across the calls.
// A typed sender is only called with an outlet.
template <bool Typed>
__attribute__((noinline)) void *send_bang(t_outlet *x) {
    symbol *sel = g_iosyms.bang;
    if ((!Typed && !x) || (x->flags & OUTLET_DISABLED)) return nullptr;
    record_in_cache(x, sel, 0, nullptr);
    return send(x, sel, 0, nullptr, true, [sel](t_dll *c) {
        if constexpr (Typed) {
            fn_cast<bang_fn>(c->fn)(c->receiver);
        } else if (method m = untyped_method(c->receiver, sel)) {
            fn_cast<bang_fn>(m)(c->receiver);
        }
    });
}

template <bool Typed>
__attribute__((noinline)) void *send_int(t_outlet *x, t_atom_long n) {
    symbol *sel = g_iosyms.int_;
    if ((!Typed && !x) || (x->flags & OUTLET_DISABLED)) return nullptr;
    atom a;
    a.type = ATOM_LONG;
    a.value.w_long = n;
    record_in_cache(x, sel, 1, &a);
    return send(x, sel, 1, &a, true, [sel, n](t_dll *c) {
        if constexpr (Typed) {
            fn_cast<long_fn>(c->fn)(c->receiver, n);
        } else if (method m = untyped_method(c->receiver, sel)) {
            fn_cast<long_fn>(m)(c->receiver, n);
        }
    });
}

template <bool Typed>
__attribute__((noinline)) void *send_float(t_outlet *x, double f) {
    symbol *sel = g_iosyms.float_;
    if ((!Typed && !x) || (x->flags & OUTLET_DISABLED)) return nullptr;
    atom a;
    a.type = ATOM_FLOAT;
    a.value.w_float = f;
    record_in_cache(x, sel, 1, &a);
    return send(x, sel, 1, &a, true, [sel, f](t_dll *c) {
        if constexpr (Typed) {
            fn_cast<double_fn>(c->fn)(c->receiver, f);
        } else if (method m = untyped_method(c->receiver, sel)) {
            fn_cast<double_fn>(m)(c->receiver, f);
        }
    });
}

// The symbols are made with the outlet class, so any outlet can read them.
inline bool typed_for(t_outlet *x, symbol *sel) { return x && x->type == sel; }

inline void *body_bang(void *o) {
    auto *x = static_cast<t_outlet *>(o);
    return typed_for(x, g_iosyms.bang) ? send_bang<true>(x) : send_bang<false>(x);
}

inline void *body_int(void *o, t_atom_long n) {
    auto *x = static_cast<t_outlet *>(o);
    return typed_for(x, g_iosyms.int_) ? send_int<true>(x, n) : send_int<false>(x, n);
}

inline void *body_float(void *o, double f) {
    auto *x = static_cast<t_outlet *>(o);
    return typed_for(x, g_iosyms.float_) ? send_float<true>(x, f) : send_float<false>(x, f);
}

void *body_fixfix(void *o, t_atom_long a, t_atom_long b) {
    auto *x = static_cast<t_outlet *>(o);
    const io_symbols &s = g_iosyms;  // made with the outlet class
    atom av[2];
    av[0].type = av[1].type = ATOM_LONG;
    av[0].value.w_long = a;
    av[1].value.w_long = b;
    bool typed = x && x->type == s.fixfix;
    return send(x, s.fixfix, 2, av, false, [&](t_dll *c) {
        method m = typed ? c->fn : getfn(c->receiver, s.fixfix);
        fn_cast<fixfix_fn>(m)(c->receiver, a, b);
    });
}

__attribute__((always_inline)) inline void *body_list(void *o, symbol *sel, short n, atom *argv) {
    auto *x = static_cast<t_outlet *>(o);
    symbol *list = g_iosyms.list;  // made with the outlet class
    if (x && !(x->flags & OUTLET_DISABLED)) record_in_cache(x, list, n, argv);
    (void)sel;  // the debugger's frame carries the caller's selector
    return send(x, list, n, argv, true, [list, n, argv](t_dll *c) { stdlist(c->receiver, list, n, argv); });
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
    if (!sel) return nullptr;
    if (x && !(x->flags & OUTLET_DISABLED)) record_in_cache(x, sel, n, argv);
    return send(x, sel, n, argv, true, [&](t_dll *c) { deliver_message(c->receiver, sel, n, argv, 0); });
}

void *body_anything_exact(void *o, symbol *sel, short n, atom *argv) {
    auto *x = static_cast<t_outlet *>(o);
    if (!sel) return nullptr;
    return send(x, sel, n, argv, true, [&](t_dll *c) { deliver_message(c->receiver, sel, n, argv, 1); });
}

}  // namespace

extern "C" {

void *real_outlet_bang(void *x) { return body_bang(x); }
void *real_outlet_int(void *x, t_atom_long n) { return body_int(x, n); }
void *real_outlet_float(void *x, double f) { return body_float(x, f); }
void *real_outlet_fixfix(void *x, t_atom_long a, t_atom_long b) { return body_fixfix(x, a, b); }
void *real_outlet_list(void *x, symbol *s, short n, atom *argv) { return body_list(x, s, n, argv); }
void *real_outlet_anything(void *x, symbol *s, short n, atom *argv) { return body_anything(x, s, n, argv); }
void *real_outlet_anything_exact(void *x, symbol *s, short n, atom *argv) { return body_anything_exact(x, s, n, argv); }

// --- Public entries ------------------------------------------------------------------------------

void *outlet_bang(void *x) {
    if (queued_to_debugger(static_cast<t_outlet *>(x))) return reinterpret_cast<void *>(1);
    return body_bang(x);
}

void *outlet_int(void *x, t_atom_long n) {
    if (queued_to_debugger(static_cast<t_outlet *>(x))) return reinterpret_cast<void *>(1);
    return body_int(x, n);
}

void *outlet_float(void *x, double f) {
    if (queued_to_debugger(static_cast<t_outlet *>(x))) return reinterpret_cast<void *>(1);
    return body_float(x, f);
}

void *outlet_list(void *x, symbol *s, short n, atom *argv) {
    if (queued_to_debugger(static_cast<t_outlet *>(x))) return reinterpret_cast<void *>(1);
    return body_list(x, s, n, argv);
}

void *outlet_anything(void *x, symbol *s, short n, atom *argv) {
    if (queued_to_debugger(static_cast<t_outlet *>(x))) return reinterpret_cast<void *>(1);
    return body_anything(x, s, n, argv);
}

void *outlet_anything_exact(void *x, symbol *s, short n, atom *argv) {
    if (queued_to_debugger(static_cast<t_outlet *>(x))) return reinterpret_cast<void *>(1);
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

long outlet_overflow_count(void) { return g_overflow.load(); }

void object_patcher_disableoutlets(object *x) {
    object *top = object_top_patcher_with_fallback(x);
    if (!top) {
        // Nothing to disable: the chain was cut all the same, so say so.
        object_error(x, "stack overflow");
        return;
    }
    if (interface_jpatcher_get_outletsdisabled(top)) return;
    interface_jpatcher_set_outletsdisabled(top, 1);
    g_overflow.fetch_add(1, std::memory_order_relaxed);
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
        g_overflow.fetch_sub(1, std::memory_order_relaxed);
    }
    if (l->error_qelem) qelem_free(l->error_qelem);
    l->error_qelem = nullptr;
}

}  // extern "C"
