// Deferred calls (to the main thread), scheduled calls (on the scheduler at a
// time) and the quit tasks.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "kernel/containers/containers.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/free_watch.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"

using namespace qor::kernel;

namespace {

// Runs a function later, on another thread or at a set time, by packing the receiver, function,
// symbol and a copy of the atoms into a record. A deferred record hangs on a qelem or sysqelem, a
// scheduled one on a clock; when that fires, the exec function makes the call and frees the
// record, which in turn frees what it hung on. Call queues differ in that they last: values pushed
// from any thread are handed to one function by a clock that is armed after each successful push.
// Quit tasks are a plain list, emptied by quittask_exec.
symbol *g_idlepriority = nullptr;

enum class queue_kind { main, front, system };

// The record owns argv and qelem but merely refers to obj, which may be gone by the time the call
// is due. The idle and system marks say how qelem was made and queued, and defer_free needs them
// to pick the matching way to free it.
struct t_defer {
    object ob;
    object *obj;
    symbol *sel;
    method fn;
    short argc;
    atom *argv;
    void *qelem;  // a qelem, or a "sysqelem" object
    short idle;
    char system;
};

struct t_schedcall {
    object ob;
    object *obj;
    symbol *sel;
    method fn;
    short argc;
    atom *argv;
    void *clock;
};

void defer_free(t_defer *d);
void schedule_free(t_schedcall *x);

qorclass *defer_class() {
    // The static makes creation happen once even when threads race here. A failed creation is kept
    // too, so callers must check for null.
    static qorclass *const c = [] {
        qorclass *k = class_new("defer", nullptr, as_method(defer_free), sizeof(t_defer), nullptr, 0);
        if (k) class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

qorclass *schedcall_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("schedule", nullptr, as_method(schedule_free), sizeof(t_schedcall), nullptr, 0);
        if (k) class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The copy lets the caller's atoms go out of scope before the call is made. It is a byte copy:
// whatever an atom points to is neither duplicated nor kept alive. Null means no atoms or no
// memory.
atom *copy_atoms(short argc, const atom *argv) {
    if (argc <= 0 || !argv) return nullptr;
    auto *copy = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(argc * sizeof(atom))));
    if (copy) std::memcpy(copy, argv, argc * sizeof(atom));
    return copy;
}

// Null passes because a call may have no receiver. A non-null receiver must still be an object
// when the call falls due, otherwise the call is dropped.
bool receiver_valid(object *x) { return !x || is_object(x); }

// A null function, like a qelem's or a clock's, is nothing to call.
void call(method fn, object *x, symbol *s, short argc, atom *argv) {
    if (!fn) return;
    fn_cast<void (*)(void *, symbol *, short, atom *)>(fn)(x, s, argc, argv);
}

void defer_exec(t_defer *d);

void defer_free(t_defer *d) {
    if (d->argv) sysmem_freeptr(d->argv);
    d->argv = nullptr;
    // The field is cleared before the free, so the record no longer names the element while that
    // is being freed.
    if (void *q = d->qelem) {
        d->qelem = nullptr;
        if (d->system) freeobject(static_cast<object *>(q));
        else if (d->idle) qelem_idlefree(q);
        else qelem_free(q);
    }
}

void defer_exec(t_defer *d) {
    if (d->fn && receiver_valid(d->obj)) {
        t_eventcontext *ec = eventcontext_get();
        // qelem_run and sysqelem_dequeue begin the context with the record as its object. It is
        // switched to the receiver here so that the called function finds its own object in the
        // context, not this record.
        if (ec && ec->object == d) ec->object = d->obj;
        call(d->fn, d->obj, d->sel, d->argc, d->argv);
    }
    // Frees the qelem that is being served as well, through defer_free. The queue code therefore
    // must not touch the element once its function has returned.
    freeobject(&d->ob);
}

// A sysqelem's function gets the element as a second argument, which the record already holds in
// qelem.
void defer_exec_sys(t_defer *d, void *) { defer_exec(d); }

// Builds a record that is not queued yet; defer_queue does that. Null means the class, the record
// or its element could not be made, and nothing is left allocated.
t_defer *defer_make(void *x, method fn, symbol *s, short argc, atom *argv, queue_kind kind) {
    qorclass *k = defer_class();
    auto *d = k ? static_cast<t_defer *>(object_alloc(k)) : nullptr;
    if (!d) return nullptr;
    d->obj = static_cast<object *>(x);
    d->sel = s;
    d->fn = fn;
    d->argc = argc > 0 ? argc : 0;
    d->argv = copy_atoms(d->argc, argv);
    // Keeps argc and argv in step: with argc 3 and a null argv, or a copy that failed, the call is
    // still made, but with 0 atoms.
    if (d->argc && !d->argv) d->argc = 0;
    // Before defer_init has run g_idlepriority is null and no call counts as idle.
    const bool idle = g_idlepriority && s == g_idlepriority;
    if (kind == queue_kind::system) {
        d->system = 1;
        d->qelem = sysqelem_new(d, as_method(defer_exec_sys), 0, 0);
    } else {
        // The idle queue is used for front calls alone. A main call with the idlepriority symbol
        // still goes to the main queue, though without a purge owner.
        d->idle = (idle && kind == queue_kind::front) ? 1 : 0;
        d->qelem = qelem_new(d, as_method(defer_exec));
        // The purge owner lets purge_qelems_of drop the pending call together with its receiver.
        // Idle and system calls have none and rely on the receiver check in defer_exec.
        if (d->qelem && !idle && x) qelem_setowner(d->qelem, static_cast<object *>(x));
    }
    if (!d->qelem) {
        freeobject(&d->ob);
        return nullptr;
    }
    return d;
}

void *defer_queue(void *x, method fn, symbol *s, short argc, atom *argv, queue_kind kind) {
    t_defer *d = defer_make(x, fn, s, argc, argv, kind);
    if (!d) return nullptr;
    // Once queued, the record may run and be freed on another thread at any moment, so nothing of
    // d is read after this. Callers should take the returned pointer as a sign of success and not
    // look inside it.
    if (kind == queue_kind::system) sysqelem_set(d->qelem);
    else if (kind == queue_kind::front) (d->idle ? qelem_idlefront : qelem_front)(d->qelem);
    else qelem_set(d->qelem);
    return d;
}

// --- Scheduled calls ---------------------------------------------------------

void schedule_free(t_schedcall *x) {
    if (x->argv) sysmem_freeptr(x->argv);
    x->argv = nullptr;
    if (void *c = x->clock) {
        x->clock = nullptr;
        freeobject(static_cast<object *>(c));
    }
}

// The clock's function. Freeing the record frees the clock that is firing too, so a scheduled call
// happens once.
void schedule_exec(t_schedcall *x) {
    if (x->fn && receiver_valid(x->obj)) call(x->fn, x->obj, x->sel, x->argc, x->argv);
    freeobject(&x->ob);
}

void schedule_execdefer(t_schedcall *x) {
    if (x->fn && receiver_valid(x->obj)) {
        // Off the main thread the call moves on to the main queue. defer_low makes its own copy of
        // the atoms, which is why this record can be freed straight afterwards.
        if (systhread_ismainthread()) call(x->fn, x->obj, x->sel, x->argc, x->argv);
        else defer_low(x->obj, x->fn, x->sel, x->argc, x->argv);
    }
    freeobject(&x->ob);
}

// Makes a record with a clock that is not set yet; exec is the function the clock runs. The caller
// must pass the result to schedule_at, which either sets the clock or frees the record.
t_schedcall *schedule_setup(void *x, method fn, symbol *s, short argc, atom *argv, method exec) {
    qorclass *k = schedcall_class();
    auto *r = k ? static_cast<t_schedcall *>(object_alloc(k)) : nullptr;
    if (!r) return nullptr;
    auto *obj = static_cast<object *>(x);
    r->obj = obj;
    r->sel = s;
    r->fn = fn;
    r->argc = argc > 0 ? argc : 0;
    r->argv = copy_atoms(r->argc, argv);
    if (r->argc && !r->argv) r->argc = 0;
    static symbol *const pound_S = gensym("#S");
    // The receiver's scheduler is stored with the record before clock_new is called on it.
    // schedulef and schedule_in later read the time from the scheduler the clock ended up with.
    object_obex_storeflags(r, pound_S, static_cast<object *>(scheduler_fromobject(obj)), OWNFLAG_DATA);
    if (obj) object_obex_needsschedpurge_set(obj, 1);
    r->clock = clock_new(r, exec);
    if (!r->clock) {
        freeobject(&r->ob);
        return nullptr;
    }
    clock_setowner(r->clock, obj);
    object_obex_needsschedpurge_set(&r->ob, 0);
    return r;
}

// Sets the record's clock for the time, or, when the clock would never fire
// there, frees the record, which would otherwise be kept for good.
void *schedule_at(t_schedcall *r, double time) {
    if (!clock_time_reachable(time)) {
        freeobject(&r->ob);
        return nullptr;
    }
    clock_fset(r->clock, time);
    return r;
}

void *schedule_in(void *x, method fn, double delay, symbol *s, short argc, atom *argv, method exec, bool clamp) {
    t_schedcall *r = schedule_setup(x, fn, s, argc, argv, exec);
    if (!r) return nullptr;
    // With now at 100 and a delay of -5, a clamped call is set for 100, an unclamped one for 95.
    if (clamp && delay < 0) delay = 0;
    double now = 0;
    // The time is taken from the clock's own scheduler, since the delay has to count on the time
    // line the clock fires by.
    scheduler_gettime(static_cast<t_clock *>(r->clock)->scheduler, &now);
    return schedule_at(r, now + delay);
}

// --- Call queues -----------------------------------------------------------------

constexpr long kCallQueueSize = 32;  // values per queue, and values delivered per firing

// The lock-free queue has one producer and one consumer. Any thread may add
// values, so producers take turns through `producing`, a flag held only around
// the push (a few instructions); the consumer (the clock function, and the
// free) pops without it. A pusher that finds the flag taken spins, yielding
// after a while, rather than sleep.
struct t_callqueue {
    object ob;
    void *owner;
    t_lockfreequeue *queue;
    void *clock;
    method fn;
    uint8_t producing;  // atomic access only: 1 while a producer pushes
    bool *freed;        // while delivering: set when the owner frees the queue from its function
};

class producer_turn {
public:
    explicit producer_turn(uint8_t &flag) : flag_(flag) {
        int spins = 0;
        // The acquire here pairs with the release in the destructor, so a producer sees the queue
        // as the one before it left it. The inner loop just reads, which spares the other cores a
        // stream of writes while waiting.
        while (flag_.exchange(1, std::memory_order_acquire) != 0) {
            while (flag_.load(std::memory_order_relaxed) != 0)
                if (++spins > 64) std::this_thread::yield();
        }
    }
    ~producer_turn() { flag_.store(0, std::memory_order_release); }
    producer_turn(const producer_turn &) = delete;
    producer_turn &operator=(const producer_turn &) = delete;

private:
    std::atomic_ref<uint8_t> flag_;
};

// Adds a value: 0, or nonzero when the queue is full. A push that meets the
// consumer still copying out of the one slot it would free tries again a few
// times before it counts as full.
long callqueue_push(t_callqueue *q, void *value) {
    producer_turn turn(q->producing);
    long r = 2;
    // What is stored is the pointer itself, hence its address is passed. Results other than 2 end
    // the loop at once.
    for (int tries = 0; r == 2 && tries < 64; ++tries) r = lockfreequeue_push(q->queue, &value);
    return r;
}

// Delivers at most one queue's worth of values. The function may free the
// queue (the free delivers what is left): the delivery then ends untouched.
void callqueue_deliver(t_callqueue *q) {
    qor::kernel::free_watch watch(q->freed);
    void *v = nullptr;
    for (long i = 0; i < kCallQueueSize && q->queue && lockfreequeue_pop(q->queue, &v) == 0; ++i) {
        if (q->fn) fn_cast<void (*)(void *, void *)>(q->fn)(q->owner, v);
        // The check must come before the loop condition, which would read q->queue from a freed
        // object.
        if (watch.freed()) return;
    }
}

void callqueue_free(t_callqueue *q) {
    // Tells a delivery under way to stop, and clears the slot. The delivery started below then has
    // a watch of its own with nothing around it, and the outer one returns as soon as its function
    // does.
    qor::kernel::free_watch::tell(q->freed);
    // The clock goes first so that it cannot start another delivery while the queue is being
    // emptied and freed.
    if (void *c = q->clock) {
        q->clock = nullptr;
        freeobject(static_cast<object *>(c));
    }
    if (q->queue) {
        callqueue_deliver(q);
        lockfreequeue_free(q->queue);
        q->queue = nullptr;
    }
}

qorclass *callqueue_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("schedule_queue", nullptr, as_method(callqueue_free), sizeof(t_callqueue), nullptr, 0);
        if (k) class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// --- Quit tasks -----------------------------------------------------------------

struct quittask {
    quittask *next;
    method fn;
    void *arg;
};
quittask *g_quittasks = nullptr;

// Removes at most one task, and as new tasks go to the front that is the latest match. If one
// function was installed with argument 1 and then 2, quittask_remove takes out the one with 2.
void quittask_unlink_first(bool (*match)(quittask *, method, void *), method fn, void *arg) {
    for (quittask **link = &g_quittasks; *link; link = &(*link)->next) {
        if (match(*link, fn, arg)) {
            quittask *t = *link;
            *link = t->next;
            sysmem_freeptr(t);
            return;
        }
    }
}

}  // namespace

namespace qor::kernel {

// Lets purge_qelems_of tell a deferred call's qelem, whose owner is a record to be freed, from an
// ordinary one.
bool is_defer_exec(method fn) { return fn == as_method(defer_exec); }

bool is_schedule_record(void *x) {
    return is_object(x) && class_of_valid(static_cast<object *>(x)) == schedcall_class();
}

void schedule_purgefree(void *record) {
    auto *r = static_cast<t_schedcall *>(record);
    // Clearing argv after freeing it keeps schedule_free, run by freeobject, from freeing it a
    // second time.
    if (r->argv) sysmem_freeptr(r->argv);
    r->argv = nullptr;
    freeobject(&r->ob);
}

}  // namespace qor::kernel

extern "C" {

void defer_init(void) { g_idlepriority = gensym("idlepriority"); }

// On the main thread the function has already run when this returns, and null is then the normal
// answer. Elsewhere null means the call could not be queued.
void *defer(void *x, method fn, symbol *s, short argc, atom *argv) {
    if (systhread_ismainthread()) {
        call(fn, static_cast<object *>(x), s, argc, argv);
        return nullptr;
    }
    return defer_queue(x, fn, s, argc, argv, queue_kind::main);
}

void *defer_medium(void *x, method fn, symbol *s, short argc, atom *argv) { return defer(x, fn, s, argc, argv); }

// Queues even on the main thread, so the function runs after the caller has returned to the
// queue's service.
void *defer_low(void *x, method fn, symbol *s, short argc, atom *argv) {
    return defer_queue(x, fn, s, argc, argv, queue_kind::main);
}

// Each call goes ahead of what is waiting: after A and then B are deferred this way, B runs first.
void *defer_front(void *x, method fn, symbol *s, short argc, atom *argv) {
    return defer_queue(x, fn, s, argc, argv, queue_kind::front);
}

void *defer_sys_low(void *x, method fn, symbol *s, short argc, atom *argv) {
    return defer_queue(x, fn, s, argc, argv, queue_kind::system);
}

void *schedule(void *x, method fn, t_atom_long time, symbol *s, short argc, atom *argv) {
    return schedulef(x, fn, static_cast<double>(time), s, argc, argv);
}

// The clock is set for the absolute time, so that the scheduler's time moving
// on meanwhile cannot shift it; a time already past is now.
void *schedulef(void *x, method fn, double time, symbol *s, short argc, atom *argv) {
    t_schedcall *r = schedule_setup(x, fn, s, argc, argv, as_method(schedule_exec));
    if (!r) return nullptr;
    double now = 0;
    scheduler_gettime(static_cast<t_clock *>(r->clock)->scheduler, &now);
    return schedule_at(r, time > now ? time : now);
}

void *schedule_delay(void *x, method fn, t_atom_long delay, symbol *s, short argc, atom *argv) {
    return schedule_in(x, fn, static_cast<double>(delay), s, argc, argv, as_method(schedule_exec), true);
}

void *schedule_fdelay(void *x, method fn, double delay, symbol *s, short argc, atom *argv) {
    return schedule_in(x, fn, delay, s, argc, argv, as_method(schedule_exec), false);
}

void *schedule_defer(void *x, method fn, t_atom_long delay, symbol *s, short argc, atom *argv) {
    return schedule_in(x, fn, static_cast<double>(delay), s, argc, argv, as_method(schedule_execdefer), true);
}

void *schedule_fdefer(void *x, method fn, double delay, symbol *s, short argc, atom *argv) {
    return schedule_in(x, fn, delay, s, argc, argv, as_method(schedule_execdefer), false);
}

void *schedule_queue_new(void *owner, method fn) {
    qorclass *k = callqueue_class();
    auto *q = k ? static_cast<t_callqueue *>(object_alloc(k)) : nullptr;
    if (!q) return nullptr;
    q->owner = owner;
    q->fn = fn;
    q->producing = 0;
    q->freed = nullptr;
    q->queue = lockfreequeue_new(kCallQueueSize, sizeof(void *));
    // The other fields are filled in before the clock exists. If either the queue or the clock
    // fails, callqueue_free copes with the half-made object.
    q->clock = q->queue ? clock_new(q, as_method(callqueue_deliver)) : nullptr;
    if (!q->clock) {
        freeobject(&q->ob);
        return nullptr;
    }
    return q;
}

long schedule_queue(void *x, void *value) {
    auto *q = static_cast<t_callqueue *>(x);
    if (!is_object(q) || !q->queue) return -1;
    if (callqueue_push(q, value) != 0) return -1;
    // The push comes before the clock is set, so the firing that follows finds the value. Setting
    // the clock first could let it fire on an empty queue.
    clock_fdelay(q->clock, 0);
    return 0;
}

void schedule_queue_free(void *x) {
    if (is_object(x) && class_of_valid(static_cast<object *>(x)) == callqueue_class()) freeobject(static_cast<object *>(x));
}

void quittask_install(method fn, void *arg) {
    auto *t = reinterpret_cast<quittask *>(sysmem_newptr(sizeof(quittask)));
    if (!t) return;
    t->fn = fn;
    t->arg = arg;
    // Added at the front, so tasks run in reverse order: A, B, C installed run as C, B, A.
    t->next = g_quittasks;
    g_quittasks = t;
}

void quittask_remove(method fn) {
    quittask_unlink_first([](quittask *t, method f, void *) { return t->fn == f; }, fn, nullptr);
}

void quittask_remove2(method fn, void *arg) {
    quittask_unlink_first([](quittask *t, method f, void *a) { return t->fn == f && t->arg == a; }, fn, arg);
}

void quittask_exec(void) {
    while (quittask *t = g_quittasks) {
        // Unlinked before it runs, so a task may install or remove others, and removing itself
        // finds nothing to free twice. A task installed meanwhile runs next.
        g_quittasks = t->next;
        if (t->fn) fn_cast<void (*)(void *)>(t->fn)(t->arg);
        sysmem_freeptr(t);
    }
}

}  // extern "C"
