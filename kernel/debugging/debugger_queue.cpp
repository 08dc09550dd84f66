// The debugger queue: sends made while the message debugger holds a chain at
// a stop are kept as outlet calls and released one at a time, oldest first,
// each time a message stack has run empty, through the sending bodies (so a
// released call is not held again). The box of the sending object is told how
// many calls wait at each of its outlets.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "kernel/debugging/debugger.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

using namespace qor::kernel;

namespace {

// Stores sends made during a debugger stop as call objects in one list and replays them later. A
// held send passes from debugqueue_hold to debugqueue_addoutlet, which copies its atoms, appends
// the call and reports the outlet's count to the box. When the current message stack reports zero,
// debugqueue_notify defers debugqueue_pop, which takes the front call off the list, dispatches it
// by selector and frees it. The clearing methods share one walk, drop_calls, and differ in their
// test and in what they tell the box. debugqueue_initclass must run first, because it makes both
// classes and the queue.
constexpr t_atom_long kMaxPerOutlet = 100;
constexpr t_atom_long kMaxSpeed = 10;

// The walk tally counting the calls of one outlet.
struct t_tally {
    t_atom_long count;
    void *outlet;
};

struct queue_symbols {
    symbol *pound_B, *pound_P, *pending, *zero, *bang, *int_, *float_, *list, *object_, *fixfix, *nobox, *empty;
};

// The table is built on the first call, not at load time. Its values are matched to the fields by
// position, so a symbol added to the struct needs its gensym at the same place in this list.
const queue_symbols &qsyms() {
    static const queue_symbols s{gensym("#B"),   gensym("#P"),   gensym("pending"), gensym("zero"),
                                 gensym("bang"), gensym("int"),  gensym("float"),   gensym("list"),
                                 gensym("object"), gensym("fixfix"), gensym("nobox"), gensym("")};
    return s;
}

qorclass *g_call_class = nullptr;
qorclass *g_queue_class = nullptr;
t_debugqueue *g_queue = nullptr;

// Written by the preferences on the main thread, read wherever.
std::atomic<t_atom_long> g_limit{0};
std::atomic<t_atom_long> g_speed{5};

object *owner_of(void *outlet) {
    auto *x = static_cast<t_outlet *>(outlet);
    return x && is_object(x->owner) ? x->owner : nullptr;
}

// Looks the box up afresh through the outlet's owner. The result is null for a null outlet, an
// invalid owner or an owner with no "#B" entry, and callers then skip the report.
object *box_of(void *outlet) {
    object *box = nullptr;
    object *owner = owner_of(outlet);
    if (owner && object_obex_lookup(owner, qsyms().pound_B, &box) == 0 && box) return box;
    return nullptr;
}

void *outletcall_new(void *outlet, symbol *s, t_atom_long argc, atom *argv, t_atom_long exact) {
    auto *call = static_cast<t_outletcall *>(object_alloc(g_call_class));
    if (!call) return nullptr;
    call->outlet = outlet;
    // Box and patcher are recorded at hold time, so debugqueue_clearbox and debugqueue_clear can
    // match a call by comparing pointers, without going through its outlet again.
    if (object *owner = owner_of(outlet)) {
        object_obex_lookup(owner, qsyms().pound_B, &call->box);
        object_obex_lookup(owner, qsyms().pound_P, &call->patcher);
    }
    call->selector = s;
    call->exact = exact;
    if (argc > 0 && argv) {
        // Without the block the call is kept without its atoms.
        call->argv = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(argc * sizeof(atom))));
        if (call->argv) {
            // The atoms are copied because the sender's array need not outlive the send. argc is
            // set only after the copy, since the readers use it as the bound for indexing argv.
            std::memcpy(call->argv, argv, static_cast<size_t>(argc) * sizeof(atom));
            call->argc = argc;
        }
    }
    return call;
}

// Releases only the copied atoms. The outlet, box and patcher pointers are borrowed and are left
// alone.
void outletcall_free(t_outletcall *call) {
    if (call->argv) sysmem_freeptr(call->argv);
    call->argv = nullptr;
}

long debugqueue_count(void *item, void *arg) {
    auto *tally = static_cast<t_tally *>(arg);
    if (static_cast<t_outletcall *>(item)->outlet == tally->outlet) ++tally->count;
    return 0;
}

// Counts by walking the whole list, so there is no stored counter to keep in step when calls are
// appended, popped or cleared.
t_atom_long calls_of(t_debugqueue *q, void *outlet) {
    t_tally tally{0, outlet};
    linklist_funall(q->calls, debugqueue_count, &tally);
    return tally.count;
}

void tell_box(object *box, void *outlet, t_atom_long count) {
    // The count travels as an integer cast to a pointer-sized argument, so the box's "pending"
    // method must read it as a number and not dereference it.
    object_method(box, qsyms().pending, outlet, reinterpret_cast<void *>(count));
}

// An atom read as an integer as a released call needs it: a symbol is parsed.
t_atom_long read_long(t_outletcall *call, long i) {
    // A missing atom reads as 0, so a held "int" without arguments sends 0, and a "fixfix" with
    // one atom sends 0 as its second value.
    if (i >= call->argc) return 0;
    const atom &a = call->argv[i];
    switch (a.type) {
        case ATOM_LONG:
            return a.value.w_long;
        case ATOM_FLOAT:
            // The cast cuts towards zero: 3.7 becomes 3 and -3.7 becomes -3.
            return static_cast<t_atom_long>(a.value.w_float);
        case ATOM_SYM: {
            long long n = 0;
            // Only a leading number is needed: "12abc" gives 12, while "abc" matches nothing,
            // warns and gives 0.
            if (!a.value.w_sym || std::sscanf(a.value.w_sym->name, "%lld", &n) != 1) {
                warn("%s: bad number", a.value.w_sym ? a.value.w_sym->name : "");
                return 0;
            }
            return static_cast<t_atom_long>(n);
        }
        default:
            return 0;
    }
}

// The floating-point counterpart of read_long, for the first atom only. No atom gives 0, and a
// symbol such as "2.5x" gives 2.5.
double read_double(t_outletcall *call) {
    if (call->argc < 1) return 0;
    const atom &a = call->argv[0];
    switch (a.type) {
        case ATOM_LONG:
            return static_cast<double>(a.value.w_long);
        case ATOM_FLOAT:
            return a.value.w_float;
        case ATOM_SYM: {
            double d = 0;
            if (!a.value.w_sym || std::sscanf(a.value.w_sym->name, "%lf", &d) != 1) {
                warn("%s: bad number", a.value.w_sym ? a.value.w_sym->name : "");
                return 0;
            }
            return d;
        }
        default:
            return 0;
    }
}

// Sends a released call through the sending body for its selector.
void outletcall_dispatch(t_outletcall *call) {
    const queue_symbols &s = qsyms();
    void *x = call->outlet;
    symbol *sel = call->selector;
    auto n = static_cast<short>(call->argc);
    // Selectors are compared as symbol pointers. The named ones are tested first, so the exact
    // flag matters only for a selector that none of these branches takes.
    if (sel == s.bang) {
        real_outlet_bang(x);
    } else if (sel == s.int_) {
        real_outlet_int(x, read_long(call, 0));
    } else if (sel == s.float_) {
        real_outlet_float(x, read_double(call));
    } else if (sel == s.list) {
        real_outlet_list(x, sel, n, call->argv);
    } else if (sel == s.object_) {
        symbol *which = call->argc > 0 ? atom_getsym(call->argv) : s.empty;
        symbol *name = call->argc > 1 ? atom_getsym(call->argv + 1) : s.empty;
        real_outlet_object(x, which, name);
    } else if (sel == s.fixfix) {
        t_atom_long a = read_long(call, 0);
        real_outlet_fixfix(x, a, read_long(call, 1));
    } else if (call->exact) {
        real_outlet_anything_exact(x, sel, n, call->argv);
    } else {
        real_outlet_anything(x, sel, n, call->argv);
    }
}

long debugqueue_addoutlet(t_debugqueue *q, void *outlet, symbol *s, t_atom_long argc, atom *argv, long exact) {
    // The call is built before the list is touched, so a failed allocation returns -1 and leaves
    // the held calls as they were.
    auto *call = static_cast<t_outletcall *>(outletcall_new(outlet, s, argc, argv, exact));
    if (!call) return -1;
    t_atom_long limit = g_limit.load();
    if (limit != 0 && calls_of(q, outlet) == limit) {
        auto *first = static_cast<t_outletcall *>(linklist_getindex(q->calls, 0));
        if (first && first->outlet == outlet) linklist_deleteindex(q->calls, 0);
    }
    linklist_append(q->calls, call);
    // Counted after the append, so the new call is included: an outlet with two waiting calls and
    // no deletion reports 3.
    if (object *box = box_of(outlet)) tell_box(box, outlet, calls_of(q, outlet));
    return 0;
}

void debugqueue_pop(t_debugqueue *q, symbol *, short, atom *) {
    if (!q || !q->calls) return;
    auto *call = static_cast<t_outletcall *>(linklist_getindex(q->calls, 0));
    if (!call) return;
    // Chucking takes the call off the list without freeing it, because it is still needed for the
    // dispatch below. linklist_deleteindex would free it here.
    linklist_chuckindex(q->calls, 0);
    // The box hears the count before the send goes out, and the call is already off the list: with
    // three waiting, it is told 2.
    if (object *box = box_of(call->outlet)) tell_box(box, call->outlet, calls_of(q, call->outlet));
    // A call whose outlet has gone since it was held is dropped.
    if (is_outlet(call->outlet)) outletcall_dispatch(call);
    if (is_object(call)) freeobject(&call->ob);
}

// One zero notification schedules one pop, so three held calls need three notifications. The
// sender is tested for null before the comparison, so a null sender cannot match when there is no
// current stack.
long debugqueue_notify(t_debugqueue *q, symbol *, symbol *msg, void *sender, void *) {
    // Only a held call needs the pop: a traced send that ends with the queue
    // empty leaves nothing behind (and allocates nothing).
    if (msg == qsyms().zero && sender && sender == msg_stack_current() && q->calls && linklist_getsize(q->calls) > 0)
        defer_low(q, as_method(debugqueue_pop), nullptr, 0, nullptr);
    return 0;
}

// Deletes (and so frees) every call the test picks, oldest first; each
// deleted call is shown to `dropped` first.
template <class Pick, class Dropped>
void drop_calls(t_debugqueue *q, Pick pick, Dropped dropped) {
    for (long i = 0; i < static_cast<long>(linklist_getsize(q->calls));) {
        auto *call = static_cast<t_outletcall *>(linklist_getindex(q->calls, i));
        if (call && pick(call)) {
            dropped(call->outlet, call->box);
            // Deleting moves the later calls down, so the index stays put and the size is read
            // again on the next pass. Picking A from [A, B, A] deletes at 0, keeps B at 0, then
            // deletes at 1, leaving [B].
            linklist_deleteindex(q->calls, i);
        } else {
            ++i;
        }
    }
}

// Drops the calls of one outlet without telling the box, as debugqueue_clearbox does for one box.
void debugqueue_chuck(t_debugqueue *q, void *outlet) {
    drop_calls(q, [outlet](t_outletcall *c) { return c->outlet == outlet; }, [](void *, object *) {});
}

void debugqueue_clearbox(t_debugqueue *q, object *box) {
    drop_calls(q, [box](t_outletcall *c) { return c->box == box; }, [](void *, object *) {});
}

void debugqueue_clear(t_debugqueue *q, object *patcher) {
    drop_calls(q, [patcher](t_outletcall *c) { return c->patcher == patcher; },
               [](void *outlet, object *box) {
                   // Sent per dropped call, so an outlet with three dropped calls has its box told
                   // 0 three times.
                   if (box) tell_box(box, outlet, 0);
               });
}

t_atom_long debugqueue_getsize(t_debugqueue *q) { return q->calls ? linklist_getsize(q->calls) : 0; }

void debugqueue_seteventcount(t_debugqueue *, t_atom_long n) {
    // Zero or less means no limit, which debugqueue_addoutlet tests for before counting. Larger
    // values stop at 100: -5 stores 0, 40 stores 40 and 250 stores 100.
    g_limit.store(n <= 0 ? 0 : (n >= kMaxPerOutlet ? kMaxPerOutlet : n));
}

void debugqueue_geteventcount(t_debugqueue *, t_atom_long *n) {
    if (n) *n = g_limit.load();
}

void debugqueue_setillustrationspeed(t_debugqueue *, t_atom_long n) {
    // Clamped to 1 through 10, so 0 stores 1 and 12 stores 10. Like the limit, the value is shared
    // by the whole file and the queue argument is ignored.
    g_speed.store(n < 2 ? 1 : (n > kMaxSpeed ? kMaxSpeed : n));
}

void debugqueue_getillustrationspeed(t_debugqueue *, t_atom_long *n) {
    if (n) *n = g_speed.load();
}

void *debugqueue_new() {
    auto *q = static_cast<t_debugqueue *>(object_alloc(g_queue_class));
    if (!q) return nullptr;
    // The list carries its own mutex because sends can be held on a different thread from the one
    // that runs the deferred pop.
    q->calls = linklist_new_locktype(LOCKTYPE_MUTEX);
    return q;
}

void debugqueue_free(t_debugqueue *q) {
    if (is_object(q->calls)) freeobject(reinterpret_cast<object *>(q->calls));
    // A null list reads as an empty queue in debugqueue_getsize, debugqueue_pop and
    // debugqueue_notify.
    q->calls = nullptr;
}

}  // namespace

namespace qor::kernel {

void debugqueue_initclass() {
    // Once the queue exists, a repeated call does nothing, so the classes and the queue are not
    // made twice.
    if (g_queue) return;
    qorclass *c = class_new("outletcall", as_method(outletcall_new), as_method(outletcall_free),
                            sizeof(t_outletcall), nullptr, ARG_DIRECT, 0);
    class_register(qsyms().nobox, c);
    g_call_class = c;
    c = class_new("debugqueue", as_method(debugqueue_new), as_method(debugqueue_free), sizeof(t_debugqueue),
                  nullptr, ARG_DIRECT, 0);
    class_addmethod(c, as_method(debugqueue_notify), "notify", ARG_DIRECT, 0);
    class_addmethod(c, as_method(debugqueue_chuck), "chuck", ARG_DIRECT, 0);
    class_addmethod(c, as_method(debugqueue_clear), "clear", ARG_DIRECT, 0);
    class_addmethod(c, as_method(debugqueue_getsize), "getsize", ARG_DIRECT, 0);
    class_addmethod(c, as_method(debugqueue_clearbox), "clearbox", ARG_DIRECT, 0);
    class_addmethod(c, as_method(debugqueue_seteventcount), "seteventcount", ARG_DIRECT, 0);
    class_addmethod(c, as_method(debugqueue_geteventcount), "geteventcount", ARG_DIRECT, 0);
    class_addmethod(c, as_method(debugqueue_setillustrationspeed), "setillustrationspeed", ARG_DIRECT, 0);
    class_addmethod(c, as_method(debugqueue_getillustrationspeed), "getillustrationspeed", ARG_DIRECT, 0);
    class_register(qsyms().nobox, c);
    g_queue_class = c;
    // Must follow the assignment of g_queue_class, which debugqueue_new allocates from.
    // g_call_class is also set by now, so the first held send can allocate its call.
    g_queue = static_cast<t_debugqueue *>(debugqueue_new());
}

void debugqueue_hold(t_outlet *x, symbol *s, long argc, atom *argv, long exact) {
    // A send through a null or unconnected outlet, or one made before the queue exists, is dropped
    // without a report.
    if (x && x->connections && g_queue) debugqueue_addoutlet(g_queue, x, s, argc, argv, exact);
}

}  // namespace qor::kernel

// Null until debugqueue_initclass has made the queue. The caller gets the shared instance, not a
// new one.
extern "C" object *debugqueue_getinstance(void) { return reinterpret_cast<object *>(g_queue); }
