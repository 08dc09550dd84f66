// Qelems: the main queue and the idle queue of coalescing main-thread
// requests, and the system queue served at the screen refresh rate.
#include <atomic>
#include <vector>

#include "kernel/foundation/threads.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"

using namespace qor::kernel;

namespace {

// Keeps three queues of requests to run a function, in which an element already waiting is not
// added a second time. Main and idle qelems are linked through their own next fields under one
// shared lock, with queued marking membership; qelem_run serves one of them inside an event
// context. System elements are objects in a linklist with a lock of its own, served in batches by
// sysqelem_dequeue. Setting an element on an empty main or system queue calls a trigger, after the
// lock is released, to ask for service.
qelem_queue g_main_queue;
qelem_queue g_idle_queue;
std::atomic<void (*)(void)> g_sysqelem_trigger{nullptr};

using lock_guard = qor::kernel::systhread_lock_guard;

t_qelem *as_qelem(void *p) { return static_cast<t_qelem *>(p); }

void first_qelem_made() {
    static const bool once = [] {
        gensym("qelem_setowner")->binding = reinterpret_cast<void *>(&qelem_setowner);
        return true;
    }();
    (void)once;
}

double now_ms() { return steadyclock_gettime(); }

// Under the qelem lock: appends q to the queue.
void append(qelem_queue &queue, t_qelem *q) {
    // The caller has checked that q is not queued. tail points at the link to fill next: the head
    // of an empty queue, or the last element's next field.
    q->queued = 1;
    q->next = nullptr;
    *queue.tail = q;
    queue.tail = &q->next;
}

// Under the qelem lock: puts q at the head of the queue.
void push_front(qelem_queue &queue, t_qelem *q) {
    // An element already waiting in this queue is moved to the head instead of being linked in
    // twice.
    queue_unlink(queue, q);
    q->queued = 1;
    q->next = queue.head;
    // In an empty queue q is also the last element, so the next append must go to its next field.
    if (!queue.head) queue.tail = &q->next;
    queue.head = q;
}

// --- The system queue ---------------------------------------------------------

struct t_sysqelem {
    object ob;
    t_atom_long value1;
    t_atom_long value2;
    method fn;
    void *arg;
    char set;
};

qorclass *g_sysqelem_class = nullptr;
t_linklist *g_sysqueue = nullptr;
t_systhread_mutex g_sysqueue_lock = nullptr;  // recursive: guards each element's flag with its membership
std::atomic<t_atom_long> g_sysqelem_throttle{1000};

// Until the class is set up there is no lock of its own, and the global scheduler's run mutex
// stands in. The answer is null when there is no scheduler either.
t_systhread_mutex sysqueue_lock() {
    if (g_sysqueue_lock) return g_sysqueue_lock;
    t_scheduler *g = global_scheduler();
    return g ? g->runmutex : nullptr;
}

// Answers null for anything but a live sysqelem, which is how the set and unset functions come to
// ignore other pointers.
t_sysqelem *as_sysqelem(void *p) {
    return (is_object(p) && g_sysqelem_class && class_of_valid(static_cast<object *>(p)) == g_sysqelem_class)
               ? static_cast<t_sysqelem *>(p)
               : nullptr;
}

void *sysqelem_new_imp(void *arg, method fn, t_atom_long v1, t_atom_long v2) { return sysqelem_new(arg, fn, v1, v2); }

}  // namespace

namespace qor::kernel {

// Made by whichever thread first sets or serves a qelem; a thread that
// defers work may come before the main thread's first service.
t_systhread_mutex qelem_lock() {
    static const t_systhread_mutex lock = [] {
        t_systhread_mutex m = nullptr;
        systhread_mutex_newlock(&m, SYSTHREAD_MUTEX_NORMAL);
        // systhread_mutex_newlock hands the mutex over locked, so it is opened before anyone else
        // can wait on it. It is not recursive: code holding it must not call a function that takes
        // it again, which is why triggers and frees are kept outside the guarded blocks.
        systhread_mutex_unlock(m);
        return m;
    }();
    return lock;
}

qelem_queue &main_queue() { return g_main_queue; }
qelem_queue &idle_queue() { return g_idle_queue; }

// Call with the qelem lock held. False means q was not in this queue, so trying a queue it is not
// in changes nothing.
bool queue_unlink(qelem_queue &queue, t_qelem *q) {
    if (!q->queued) return false;
    for (t_qelem **link = &queue.head; *link; link = &(*link)->next) {
        if (*link == q) {
            *link = q->next;
            // When the last element goes, tail moves back to the link that pointed at it: with A,
            // B queued, removing B leaves tail at A's next field, and removing A after that leaves
            // it at head.
            if (queue.tail == &q->next) queue.tail = link;
            q->next = nullptr;
            q->queued = 0;
            return true;
        }
    }
    return false;
}

void qelem_run(t_qelem *q) {
    eventcontext_begin(EVENTCONTEXT_CLASS_QUEUE, 0, 0, q->owner);
    if (q->fn) fn_cast<void (*)(void *)>(q->fn)(q->owner);
    // Nothing of q is read after the call, as the function may have freed it; defer_exec does so.
    eventcontext_end();
}

// Takes every qelem owned by the freed object out of both queues; deferred
// calls among them are freed with their records.
void purge_qelems_of(object *x) {
    // Records are collected under the lock and freed after it. Freeing one leads through
    // defer_free to qelem_free, which may take this same lock.
    std::vector<void *> records;
    {
        lock_guard g(qelem_lock());
        for (qelem_queue *queue : {&g_main_queue, &g_idle_queue}) {
            for (t_qelem **link = &queue->head; *link;) {
                t_qelem *q = *link;
                if (q->purge_owner != x) {
                    link = &q->next;
                    continue;
                }
                *link = q->next;
                // link stays where it is after a removal, since it now leads to the following
                // element, which has still to be checked.
                if (queue->tail == &q->next) queue->tail = link;
                q->next = nullptr;
                q->queued = 0;
                // An ordinary qelem is just taken off the queue, because it belongs to whoever
                // made it and may be set again.
                if (is_defer_exec(q->fn)) records.push_back(q->owner);
            }
        }
    }
    for (void *r : records)
        if (is_object(r)) freeobject(static_cast<object *>(r));
}

}  // namespace qor::kernel

extern "C" {

void *qelem_new(void *owner, method fn) {
    // Cleared memory means not queued, no purge owner and no statistics.
    auto *q = reinterpret_cast<t_qelem *>(sysmem_newptrclear(sizeof(t_qelem)));
    if (!q) return nullptr;
    first_qelem_made();
    q->owner = owner;
    q->fn = fn;
    return q;
}

// Three sets before the queue is served lead to one run. A set made after the element has been
// taken off queues it again.
void qelem_set(void *x) {
    t_qelem *q = as_qelem(x);
    if (!q) return;
    bool was_empty;
    {
        lock_guard g(qelem_lock());
        was_empty = g_main_queue.head == nullptr;
        if (q->stats) {
            double now = now_ms();
            if (!q->queued) {
                ++q->stats[0];
                double last;
                __builtin_memcpy(&last, &q->stats[4], sizeof last);
                double sum;
                __builtin_memcpy(&sum, &q->stats[6], sizeof sum);
                // The first set has no earlier one to measure from. Starting from zero, sets at
                // 10, 14 and 20 ms, each served before the next, give a count of 3 and a sum of 4
                // + 6 = 10.
                if (q->stats[0] > 1) sum += now - last;
                __builtin_memcpy(&q->stats[4], &now, sizeof now);
                __builtin_memcpy(&q->stats[6], &sum, sizeof sum);
            } else {
                // Counts the sets that were merged into a request already waiting.
                ++q->stats[2];
            }
        }
        if (!q->queued) append(g_main_queue, q);
    }
    // A queue that already held something was triggered when its first element arrived, so one
    // trigger covers the whole run.
    if (was_empty) call_dequeue_trigger();
}

void qelem_unset(void *x) {
    t_qelem *q = as_qelem(x);
    if (!q) return;
    lock_guard g(qelem_lock());
    queue_unlink(g_main_queue, q);
}

long qelem_free(void *x) {
    t_qelem *q = as_qelem(x);
    if (!q) return 0;
    if (q->queued) {
        lock_guard g(qelem_lock());
        // The qelem does not record which queue holds it, so both are tried; the wrong one finds
        // nothing.
        queue_unlink(g_main_queue, q);
        queue_unlink(g_idle_queue, q);
    }
    if (q->stats) sysmem_freeptr(q->stats);
    sysmem_freeptr(q);
    return 0;
}

void qelem_front(void *x) {
    t_qelem *q = as_qelem(x);
    if (!q) return;
    bool was_empty;
    {
        lock_guard g(qelem_lock());
        was_empty = g_main_queue.head == nullptr;
        push_front(g_main_queue, q);
    }
    if (was_empty) call_dequeue_trigger();
}

void qelem_setowner(void *x, object *owner) {
    t_qelem *q = as_qelem(x);
    if (!q) return;
    // purge_owner is separate from owner, the argument passed to the function. For a deferred call
    // owner is the record and purge_owner the receiver. Passing null clears it but leaves the
    // former owner's flag set.
    q->purge_owner = owner;
    if (owner)
        if (t_mobex *m = object_mobex_enforce(owner)) mobex_flags(m).fetch_or(MOBEX_QELEMS);
}

void qelem_idleset(void *x) {
    // When not hosted the idle functions work on the main queue instead, and the set, unset and
    // free variants must agree on that.
    if (!is_hosted()) {
        qelem_set(x);
        return;
    }
    t_qelem *q = as_qelem(x);
    if (!q || q->queued) return;
    lock_guard g(qelem_lock());
    // Tested again under the lock, as another thread may have queued it since the first look.
    if (!q->queued) append(g_idle_queue, q);
}

void qelem_idlefront(void *x) {
    if (!is_hosted()) {
        qelem_front(x);
        return;
    }
    t_qelem *q = as_qelem(x);
    if (!q) return;
    lock_guard g(qelem_lock());
    push_front(g_idle_queue, q);
}

void qelem_idleunset(void *x) {
    t_qelem *q = as_qelem(x);
    if (!q) return;
    lock_guard g(qelem_lock());
    queue_unlink(is_hosted() ? g_idle_queue : g_main_queue, q);
}

void qelem_idlefree(void *x) {
    if (!is_hosted()) {
        qelem_free(x);
        return;
    }
    if (!x) return;
    qelem_idleunset(x);
    qelem_free(x);
}

// --- The system queue ---------------------------------------------------------

void sysqelem_initclass(void) {
    if (g_sysqelem_class) return;
    qorclass *c = class_new("sysqelem", as_method(sysqelem_new_imp), as_method(sysqelem_unset), sizeof(t_sysqelem),
                            nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(sysqelem_set), "set", ARG_DIRECT, 0);
    class_addmethod(c, as_method(sysqelem_unset), "unset", ARG_DIRECT, 0);
    class_register(gensym("nobox"), c);
    g_sysqueue = linklist_new();
    linklist_flags(g_sysqueue, OWNFLAG_KEEP);
    systhread_mutex_new(&g_sysqueue_lock, SYSTHREAD_MUTEX_RECURSIVE);
    // Published last: as_sysqelem accepts nothing while this is null, so the list and its lock
    // exist before an element can be set.
    g_sysqelem_class = c;
}

void *sysqelem_new(void *arg, method fn, t_atom_long value1, t_atom_long value2) {
    if (!g_sysqelem_class) sysqelem_initclass();
    auto *x = g_sysqelem_class ? static_cast<t_sysqelem *>(object_alloc(g_sysqelem_class)) : nullptr;
    if (!x) return nullptr;
    x->value1 = value1;
    x->value2 = value2;
    x->fn = fn;
    x->arg = arg;
    return x;
}

// The set flag is read without the queue's lock by those that set it: every
// access is atomic.
std::atomic_ref<char> set_flag(t_sysqelem *x) { return std::atomic_ref<char>(x->set); }

void sysqelem_set(void *p) {
    t_sysqelem *x = as_sysqelem(p);
    if (!x || set_flag(x).load()) return;
    bool was_empty = false;
    {
        lock_guard g(sysqueue_lock());
        // Two threads may both pass the first check; the one that gets the lock second finds the
        // flag set and leaves, so the element is in the list once.
        if (set_flag(x).load()) return;
        was_empty = linklist_getsize(g_sysqueue) == 0;
        set_flag(x).store(1);
        linklist_append(g_sysqueue, x);
    }
    if (was_empty)
        if (void (*hook)(void) = g_sysqelem_trigger.load()) hook();
}

// Also the class's free method, so that a freed element does not stay in the list. Answers 1 when
// it took the element out, otherwise 0.
long sysqelem_unset(void *p) {
    t_sysqelem *x = as_sysqelem(p);
    if (!x || !g_sysqueue) return 0;
    lock_guard g(sysqueue_lock());
    if (!set_flag(x).load()) return 0;
    t_atom_long i = linklist_objptr2index(g_sysqueue, x);
    set_flag(x).store(0);
    if (i < 0) return 0;
    linklist_chuckindex(g_sysqueue, i);
    return 1;
}

void sysqelem_dequeue(void) {
    if (!g_sysqueue) return;
    // The count is fixed at the start, so an element that sets itself again from its function
    // waits for the next batch instead of keeping this one going.
    t_atom_long n = linklist_getsize(g_sysqueue);
    t_atom_long throttle = g_sysqelem_throttle.load();
    if (n > throttle) n = throttle;
    event_serial_increment();
    for (t_atom_long pass = 0; pass < n; ++pass) {
        auto *x = static_cast<t_sysqelem *>(linklist_getindex(g_sysqueue, 0));
        if (!x) return;
        bool taken = false;
        {
            lock_guard g(sysqueue_lock());
            if (set_flag(x).load()) {
                t_atom_long i = linklist_objptr2index(g_sysqueue, x);
                if (i >= 0) {
                    linklist_chuckindex(g_sysqueue, i);
                    // Cleared before the function runs, so that a set made from inside it queues
                    // the element anew and is not lost.
                    set_flag(x).store(0);
                    taken = true;
                }
            }
        }
        // The element was unset between being read and the lock being taken. The pass is still
        // used up.
        if (!taken) continue;
        eventcontext_begin(EVENTCONTEXT_CLASS_SYSQUEUE, 0, 0, x->arg);
        if (x->fn) fn_cast<void (*)(void *, void *)>(x->fn)(x->arg, x);
        eventcontext_end();
    }
    // Asks for another batch when something is left: with 1500 waiting and a throttle of 1000,
    // 1000 passes are made and the hook is called for the rest.
    if (linklist_getsize(g_sysqueue) > 0)
        if (void (*hook)(void) = g_sysqelem_trigger.load()) hook();
}

t_atom_long sysqelem_setthrottle(t_atom_long newval, t_atom_long *oldval) {
    t_atom_long old = g_sysqelem_throttle.load();
    if (oldval) *oldval = old;
    // -1 leaves the limit alone, so passing it simply reads the present value.
    if (newval != -1) g_sysqelem_throttle.store(newval);
    return old;
}

void sysqelem_set_triggersysqelemdequeuemethod(void (*fn)(void)) { g_sysqelem_trigger.store(fn); }

}  // extern "C"
