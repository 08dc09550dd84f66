// Clocks: creation, insertion into a scheduler's time-ordered list, removal,
// main-thread clocks, and the time queries that read a scheduler's time.
#include <atomic>

#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/scheduler.h"
#include "qor/qor.h"
#include "qor/qor_scheduler.h"

using namespace qor::kernel;

namespace {

// Times from here on are never reached: setting a clock there changes nothing.
constexpr double kNeverTime = 3.2e10;

// The clock class is made through the legacy class-setup calls when the first
// clock is made.
qorclass *clock_class() {
    static qorclass *const c = [] {
        t_messlist *list = nullptr;
        c_setup(nullptr, nullptr, 0, nullptr);
        c_clock();
        c_install(&list);
        return list ? reinterpret_cast<qorclass *>(list[0].selector) : nullptr;
    }();
    return c;
}

t_clock *as_clock(void *p) { return is_object(p) ? static_cast<t_clock *>(p) : nullptr; }

// Under the list lock: a link of a clock list. The head is also read without
// the lock (the poll's "anything left?" check), so it is published atomically.
void publish_link(t_clock **link, t_clock *c) { std::atomic_ref<t_clock *>(*link).store(c, std::memory_order_release); }

// Under the list lock: a main-thread run queued by an earlier firing is cancelled.
void cancel_main_run(t_clock *c) {
    if (!c->main_qelem) return;
    t_systhread_mutex lock = qelem_lock();
    systhread_mutex_lock(lock);
    queue_unlink(main_queue(), c->main_qelem);
    systhread_mutex_unlock(lock);
}

// Under the list lock of s: links c, which is in no list, in at its time.
void link_clock(t_scheduler *s, t_clock *c, double time, double offset) {
    if (clock_list_insert(&s->clocks, c, time, offset) && is_chained(c->scheduler)) systimer_signal();
}

// Whether the calling thread is inside the scheduler's time (its logical time
// is the answer) or outside it (the time is estimated from the timer).
bool inside_scheduler_time(t_scheduler *s) {
    if (s->pluginrun) return true;
    if (qor_target_flags_get() & QOR_TARGET_QTX) return true;
    // With one scheduler of its own (the others chained to it), the main
    // thread's poll is inside its time, else the timer thread is:
    // sched_isinpoll answers exactly that.
    return sched_isinpoll() != 0;
}

}  // namespace

namespace qor::kernel {

void scheduler_gettime_nocache(void *scheduler, double *time) {
    if (!time) return;
    auto *s = static_cast<t_scheduler *>(scheduler);
    t_scheduler *g = global_scheduler();
    if (!s) {
        *time = g ? load_relaxed(g->time) : 0.0;
        return;
    }
    t_scheduler *e = is_chained(s) ? g : s;
    if (inside_scheduler_time(s)) {
        if (load_relaxed(s->time) == 0.0 && g) store_relaxed(s->time, load_relaxed(g->time));
        *time = load_relaxed(e->time);
        return;
    }
    const double logical = load_relaxed(e->time);
    double t = (systimer_gettime() - load_relaxed(e->runstart)) + logical;
    std::atomic_ref<double> cache(s->cached);
    double cached = cache.load(std::memory_order_relaxed);
    // The cache keeps the time from stepping back; once the logical time itself
    // has gone back below it (the timer was reset), it no longer applies.
    if (t > cached + 2.0 || (t < cached && logical < cached - 2.0)) {
        cache.store(t, std::memory_order_relaxed);
        *time = t;
    } else {
        *time = cache.load(std::memory_order_relaxed);
    }
}

bool clock_list_insert(t_clock **head, t_clock *c, double time, double offset) {
    const double key = time + offset;
    t_clock **link = head;
    while (*link && (*link)->time <= key) link = &(*link)->next;
    c->next = *link;
    c->logical_time = time;
    c->time = key;
    publish_link(link, c);
    clock_set_listhead(c, head);
    return link == head;
}

void clock_list_unlink(t_clock *c) {
    for (t_clock **link = c->listhead; link && *link; link = &(*link)->next) {
        if (*link == c) {
            publish_link(link, c->next);
            break;
        }
    }
    c->next = nullptr;
    clock_set_listhead(c, nullptr);
}

void clock_unlink_listed(t_scheduler *s, t_clock *c) {
    t_clock **head = clock_listhead(c);
    if (!head) return;
    if (s && head == &s->clocks) clock_list_unlink(c);
    else if (!setclock_take_waiting(c)) return;
    cancel_main_run(c);
}

void clock_dofree(t_clock *c) {
    clock_unset(c);
    if (t_qelem *q = c->main_qelem) {
        c->main_qelem = nullptr;
        qelem_free(q);
    }
}

bool clock_time_reachable(double time) { return time < kNeverTime; }

void clock_insert2(t_clock *c, double time, double offset) {
    if (!clock_time_reachable(time + offset)) return;
    clock_list_lock g(c->scheduler);
    t_scheduler *s = g.list();
    if (!s) return;
    clock_unlink_listed(s, c);
    link_clock(s, c, time, offset);
}

void clock_relink(t_scheduler *s, t_clock *c) { link_clock(s, c, c->logical_time, 0.0); }

void clock_doexecute(t_clock *c) {
    t_eventcontext *ec = eventcontext_get();
    if (ec && ec->object == c) ec->object = c->owner;
    if (c->fn) fn_cast<void (*)(void *)>(c->fn)(c->owner);
}

void clock_execute(t_clock *c) {
    if (c->main_qelem) {
        qelem_set(c->main_qelem);
        return;
    }
    eventcontext_begin(EVENTCONTEXT_CLASS_SCHEDULER, 0, 0, c->owner);
    if (c->fn) fn_cast<void (*)(void *)>(c->fn)(c->owner);
    eventcontext_end();
}

}  // namespace qor::kernel

extern "C" {

void *clock_new(void *owner, method fn) {
    return clock_new_withscheduler(owner, fn, scheduler_fromobject(static_cast<object *>(owner)));
}

void *clock_new_withscheduler(void *owner, method fn, void *scheduler) {
    qorclass *k = clock_class();
    auto *c = k ? static_cast<t_clock *>(object_alloc(k)) : nullptr;
    if (!c) return nullptr;
    c->owner = owner;
    c->fn = fn;
    c->scheduler = static_cast<t_scheduler *>(scheduler);
    if (is_object(owner)) {
        qorclass *oc = class_of_valid(static_cast<object *>(owner));
        if (oc && !oc->smallheader && object_obex_needsschedpurge_set(static_cast<object *>(owner), 1) == 0)
            c->purge_owner = static_cast<object *>(owner);
    }
    return c;
}

void clock_fset2(void *x, double time, double offset) {
    if (t_clock *c = as_clock(x)) clock_insert2(c, time, offset);
}
void clock_fset(void *x, double time) { clock_fset2(x, time, 0.0); }
void clock_set(void *x, t_atom_long time) { clock_fset2(x, static_cast<double>(time), 0.0); }

void clock_fdelay2(void *x, double delay, double offset) {
    t_clock *c = as_clock(x);
    if (!c || !c->scheduler) return;
    double now = 0;
    scheduler_gettime(c->scheduler, &now);
    clock_insert2(c, now + delay, offset);
}
void clock_fdelay(void *x, double delay) { clock_fdelay2(x, delay, 0.0); }
void clock_delay(void *x, t_atom_long delay) { clock_fdelay2(x, delay < 0 ? 0.0 : static_cast<double>(delay), 0.0); }

void clock_unset(void *x) {
    t_clock *c = as_clock(x);
    if (!c || !clock_is_listed(c)) return;
    clock_list_lock g(c->scheduler);
    clock_unlink_listed(g.list(), c);
}

long clock_isset_nolock(void *x) {
    t_clock *c = as_clock(x);
    return c && clock_is_listed(c) ? 1 : 0;
}

void clock_setowner(void *x, object *owner) {
    if (t_clock *c = as_clock(x)) c->purge_owner = owner;
}

void clock_set_mainthread(void *x, long flag) {
    t_clock *c = as_clock(x);
    if (!c) return;
    if (flag && !c->main_qelem) {
        c->main_qelem = static_cast<t_qelem *>(qelem_new(c, as_method(clock_doexecute)));
    } else if (!flag && c->main_qelem) {
        t_qelem *q = c->main_qelem;
        c->main_qelem = nullptr;
        qelem_free(q);
    }
}

// --- Time queries -------------------------------------------------------------

void scheduler_gettime(void *scheduler, double *time) {
    if (!time) return;
    if (systhread_inaudioperform()) {
        auto *s = static_cast<t_scheduler *>(scheduler);
        t_scheduler *g = global_scheduler();
        if (!s) *time = g ? load_relaxed(g->time) : 0.0;
        else *time = is_chained(s) && g ? load_relaxed(g->audiotime) : load_relaxed(s->audiotime);
        return;
    }
    scheduler_gettime_nocache(scheduler, time);
}

void clock_getftime(double *time) { scheduler_gettime(scheduler_get(), time); }

void clock_getftime_nocache(double *time) {
    scheduler_gettime_nocache(scheduler_get(), time);
}

double clock_returntime(void) {
    double t = 0;
    clock_getftime(&t);
    return t;
}

void object_getftime(object *x, double *time) { scheduler_gettime(scheduler_fromobject(x), time); }

double gettime_forobject(object *x) {
    double t = 0;
    object_getftime(x, &t);
    return t;
}

t_atom_long getschedtime(void) { return static_cast<t_atom_long>(clock_returntime()); }
t_atom_long gettime(void) { return getschedtime(); }
t_atom_long getexttime(void) { return 0; }

void *scheduler_fromobject(object *x) {
    t_scheduler *g = global_scheduler();
    if (!is_object(x)) return g;
    static symbol *const pound_S = gensym("#S");
    static symbol *const pound_P = gensym("#P");
    object *found = nullptr;
    if (object_obex_lookup(x, pound_S, &found) == 0 && is_object(found)) return found;
    object *patcher = nullptr;
    if (object_obex_lookup(x, pound_P, &patcher) == 0 && is_object(patcher)) {
        object *ps = nullptr;
        if (object_obex_lookup(patcher, pound_S, &ps) != 0 || !is_object(ps)) return g;
        object_obex_storeflags(x, pound_S, ps, OWNFLAG_KEEP);
        return ps;
    }
    return g;
}

void *scheduler_get_timer_critical(void *scheduler) {
    auto *s = static_cast<t_scheduler *>(scheduler);
    if (!s || is_chained(s)) s = global_scheduler();
    return s ? s->runmutex : nullptr;
}

}  // extern "C"

namespace qor::kernel {

long object_obex_needsschedpurge_set(object *x, long flag) {
    t_mobex *m = object_mobex_enforce(x);
    if (!m) return -1;
    if (flag) mobex_flags(m).fetch_or(MOBEX_CLOCKS);
    else mobex_flags(m).fetch_and(~static_cast<t_atom_long>(MOBEX_CLOCKS));
    return 0;
}

}  // namespace qor::kernel
