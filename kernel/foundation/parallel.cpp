// Parallel tasks: one worker function run on several threads at once. The
// calling thread runs the last worker itself and pooled threads run the
// others; the call returns when all of them are done.
//
// Low-priority tasks share one pool; medium- and high-priority tasks get a
// pool of their own (or share one, as the host policy says), and a priority
// with bit 0x20 or 0x80 always asks for a pool of the task's own. One pool
// serves one execution at a time: an execution takes its pool in the same
// locked step that finds it free, and a second one is refused with -1.
#include "kernel/foundation/parallel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "kernel/foundation/threads.h"
#include "kernel/model/object_model.h"
#include "qor/qor.h"

using namespace qor::kernel;

namespace {

// Tested with a bitwise and, so either bit alone is enough, whatever priority level the other bits
// hold.
constexpr char kPrivatePoolBits = static_cast<char>(0x20 | 0x80);

qorclass *g_task_class = nullptr;
qorclass *g_worker_class = nullptr;
std::once_flag g_init_once;

// Static storage leaves these zero-filled, which pool_setup needs: a null thread marks a slot
// whose thread has not been started, and a null lock one that was never made.
sysparallel_pool pool_low;
sysparallel_pool pool_med;
sysparallel_pool pool_high;

// Host policy: whether medium and high (and low) tasks run on several
// threads, and whether a task may keep a pool of its own for that.
long g_parallel_host_task_owns_threadpool = 0;
// All zero until host_policy_init runs. A zero here sends tasks of that level to the shared pool
// in sysparallel_task_getpool; a nonzero value sends them to a pool of their own or to the caller
// alone.
long g_parallel_host_multithreads_high = 0;
long g_parallel_host_multithreads_med = 0;
long g_parallel_host_multithreads_low = 0;

// High-priority executions in progress, and how many more threads nested
// ones may still take.
std::atomic<int32_t> s_sysparallel_task_execute_nesting{0};
// Set by the outermost high-priority execution and counted down by nested ones. It can dip below
// zero for a moment while a nested execution finds that nothing is left.
std::atomic<int32_t> s_sysparallel_task_highpriority_threads_available{0};

// One lock for all tasks: it is needed only on a task's first use of its own pool, since own_pool
// reads the finished pointer without it.
std::mutex g_pool_making;  // held while a task's own pool is made

struct parallel_symbols {
    symbol *dsp, *audiothreadcount, *audiothreadjoin, *audiothreadleave;
};

const parallel_symbols &psyms() {
    static const parallel_symbols s{gensym("dsp"), gensym("audiothreadcount"), gensym("audiothreadjoin"),
                                    gensym("audiothreadleave")};
    return s;
}

// The audio layer's object, when one is bound to "dsp".
object *dsp_object() {
    // The symbol may be bound to nothing or to something that is no object, so the binding is
    // tested before a message is sent to it.
    auto *x = static_cast<object *>(psyms().dsp->binding);
    return is_object(x) ? x : nullptr;
}

// How many threads high-priority work may use: what the audio layer says,
// or the hardware's count when it says nothing.
long audio_thread_count() {
    long n = 0;
    if (object *dsp = dsp_object())
        n = static_cast<long>(reinterpret_cast<intptr_t>(object_method_imp(
            dsp, psyms().audiothreadcount, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)));
    // Zero or a negative answer counts as no answer, and so does having no audio object, which
    // leaves n at 0.
    if (n <= 0) return sysparallel_processorcount();
    return std::min(n, 1L << 20);  // far beyond any machine, and the budget stays in range
}

// The object as an instance of the class, or null after an error naming the
// function that was given something else.
template <typename T>
T *checked(void *x, qorclass *expected, const char *fn, const char *what) {
    if (!x) {
        object_error(nullptr, "%s: no %s", fn, what);
        return nullptr;
    }
    // A null class ends the check here without a further message. The class must match exactly, so
    // a worker passed where a task is expected is refused by name.
    qorclass *c = checked_class_of(x);
    if (!c) return nullptr;
    if (c != expected) {
        object_error(nullptr, "%s: a %s is not a %s", fn, c->name ? c->name->name : "?", what);
        return nullptr;
    }
    return static_cast<T *>(x);
}

t_sysparallel_task *checked_task(void *x, const char *fn) {
    return checked<t_sysparallel_task>(x, g_task_class, fn, "parallel task");
}

t_sysparallel_worker *checked_worker(void *x, const char *fn) {
    return checked<t_sysparallel_worker>(x, g_worker_class, fn, "parallel worker");
}

// --- Pools --------------------------------------------------------------------------------

void pool_release_locks(sysparallel_pool *p) {
    // Works on a half-made pool as well: locks that were never made are null and skipped, and the
    // ones freed are cleared so that a second call finds nothing.
    for (sysparallel_thread &t : p->threads) {
        if (t.mutex) systhread_mutex_free(t.mutex);
        if (t.cond) systhread_cond_free(t.cond);
        t.mutex = nullptr;
        t.cond = nullptr;
    }
    if (p->mutex) systhread_mutex_free(p->mutex);
    if (p->cond) systhread_cond_free(p->cond);
    p->mutex = nullptr;
    p->cond = nullptr;
}

// Gives a zero-filled pool its locks; false (with none kept) when one fails.
bool pool_setup(sysparallel_pool *p) {
    // Once one lock fails, the short circuit makes no more of them, and the slots not reached keep
    // the null locks they had from the zero fill. That is what lets pool_release_locks clean up
    // after a failure at any slot.
    bool ok = systhread_mutex_new(&p->mutex, SYSTHREAD_MUTEX_NORMAL) == 0 &&
              systhread_cond_new(&p->cond, 0) == 0;
    for (sysparallel_thread &t : p->threads) {
        t.pool = p;
        ok = ok && systhread_mutex_new(&t.mutex, SYSTHREAD_MUTEX_NORMAL) == 0 &&
             systhread_cond_new(&t.cond, 0) == 0;
    }
    if (!ok) pool_release_locks(p);
    return ok;
}

sysparallel_pool *private_pool_new() {
    auto *p = reinterpret_cast<sysparallel_pool *>(sysmem_newptrclear(sizeof(sysparallel_pool)));
    // pool_setup has already released its locks when it fails, so only the block itself is left to
    // free.
    if (p && !pool_setup(p)) {
        sysmem_freeptr(p);
        p = nullptr;
    }
    if (!p) object_error(nullptr, "sysparallel: out of memory for a thread pool");
    return p;
}

// Ends and joins the pool's threads, then frees it. No execution may be using it.
void private_pool_free(sysparallel_pool *p) {
    for (sysparallel_thread &t : p->threads) {
        if (!t.thread) continue;
        // A pooled thread holds its slot's mutex except while it waits, so this lock is granted
        // only between tasks. The command is set under it, and the thread reads the command before
        // each wait, so the end request cannot be missed.
        systhread_mutex_lock(t.mutex);
        t.command = SYSPARALLEL_END;
        systhread_cond_signal(t.cond);
        systhread_mutex_unlock(t.mutex);
        // The join comes before the locks are freed, because the thread still unlocks its slot's
        // mutex on its way out.
        systhread_join(t.thread, nullptr);
        t.thread = nullptr;
    }
    pool_release_locks(p);
    sysmem_freeptr(p);
}

// The field is a plain pointer in the task; going through atomic_ref lets own_pool read it without
// the lock while another thread may be storing it.
std::atomic_ref<void *> pool_word(t_sysparallel_task *task) { return std::atomic_ref<void *>(task->pool); }

sysparallel_pool *own_pool(t_sysparallel_task *task) {
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // locks made inside the pool. The second look under the mutex keeps two threads from each
    // making a pool for the same task. After a failure null is stored, so the next call tries
    // again.
    if (void *p = pool_word(task).load(std::memory_order_acquire)) return static_cast<sysparallel_pool *>(p);
    std::lock_guard<std::mutex> making(g_pool_making);
    void *p = pool_word(task).load(std::memory_order_acquire);
    if (!p) {
        p = private_pool_new();
        pool_word(task).store(p, std::memory_order_release);
    }
    return static_cast<sysparallel_pool *>(p);
}

// A pooled thread's name says which pool it serves.
const char *thread_name(const sysparallel_pool *p) {
    return p == &pool_low ? "parallel_low" : p == &pool_med ? "parallel_med" : p == &pool_high ? "parallel_high"
                                                                                              : "parallel_task";
}

// --- Running ------------------------------------------------------------------------------

void run_worker(t_sysparallel_worker *w) {
    // Times are zeroed when the task is not being benchmarked, so a worker does not keep figures
    // from an earlier timed run.
    const bool timed = w->task && w->task->benchmark;
    w->begintime = timed ? steadyclock_gettime() : 0;
    if (w->workerproc) w->workerproc(w);
    w->endtime = timed ? steadyclock_gettime() : 0;
}

// The workers one execution runs: the count asked for, within the workers made.
t_atom_long clamped_count(const t_sysparallel_task *task) {
    // With 8 workers made, a count of 12 gives 8 and a count of 0 gives 1. The inner max keeps the
    // upper bound from falling below the lower one, which clamp requires.
    return std::clamp<t_atom_long>(task->workercount, 1, std::max<t_atom_long>(task->nworkers, 1));
}

// How many workers a high-priority execution may run. The outermost one sets
// the budget of further threads; nested ones take from it, one by one.
t_atom_long high_priority_count(t_atom_long wanted, bool outermost, int32_t *taken) {
    *taken = 0;
    // With 8 threads available and 4 wanted, 4 run and 4 are left for nested executions. The store
    // replaces whatever the budget held before.
    if (outermost) {
        const long available = audio_thread_count();
        const t_atom_long n = std::min<t_atom_long>(available, wanted);
        s_sysparallel_task_highpriority_threads_available.store(static_cast<int32_t>(available - n));
        return n;
    }
    // Starts at 2 because the calling thread needs no budget. With 1 left and 3 wanted, the first
    // step takes it, the second sees -1, puts it back and stops: one taken, 2 workers run.
    // Subtracting first and testing the result keeps two nested executions from both taking the
    // last thread.
    for (t_atom_long i = 2; i <= wanted; ++i) {
        if (s_sysparallel_task_highpriority_threads_available.fetch_sub(1) - 1 < 0) {
            s_sysparallel_task_highpriority_threads_available.fetch_add(1);
            break;
        }
        ++*taken;
    }
    return 1 + *taken;
}

void host_policy_init() {
    g_parallel_host_multithreads_high = 1;
    g_parallel_host_multithreads_med = 1;
    g_parallel_host_multithreads_low = 0;
    const bool runtime = (qor_target_flags_get() & QOR_TARGET_RUNTIME) != 0;
    const bool no_sequencer_windows = !class_findbyname(syms().nobox, gensym("tarvwind"), nullptr);
    auto *app = static_cast<object *>(gensym("qor")->binding);
    const bool app_saves = is_object(app) && zgetfn(app, gensym("savefile"));
    // The conditional applies to the whole chain of ors, so any one of the three conditions lets
    // tasks own a pool. When none holds, medium and high tasks run on the caller alone.
    g_parallel_host_task_owns_threadpool = runtime || no_sequencer_windows || app_saves ? 1 : 0;
}

void classes_init() {
    qorclass *t = class_new("sysparallel_task", as_method(sysparallel_task_new), as_method(sysparallel_task_free),
                            sizeof(t_sysparallel_task), nullptr, ARG_DIRECT, 0);
    qorclass *w = class_new("sysparallel_worker", as_method(sysparallel_worker_new),
                            as_method(sysparallel_worker_free), sizeof(t_sysparallel_worker), nullptr, ARG_DIRECT, 0);
    // The two globals are set only at the end, so if either class fails both stay null and
    // sysparallel_task_new returns null from then on.
    if (!t || !w) {
        object_error(nullptr, "sysparallel: the task classes could not be made");
        return;
    }
    class_obexoffset_set(t, offsetof(t_sysparallel_task, obex));
    class_addmethod(t, as_method(sysparallel_task_execute), "execute", 0);
    class_addmethod(t, as_method(sysparallel_task_cancel), "cancel", 0);
    class_addmethod(t, as_method(sysparallel_task_workerproc), "workerproc", ARG_DIRECT, 0);
    class_addmethod(t, as_method(sysparallel_task_data), "data", ARG_DIRECT, 0);
    symbol *s_char = gensym("char"), *s_long = gensym("long"), *s_float64 = gensym("float64");
    class_addattr(t, attr_offset_new("priority", s_char, 0, nullptr, nullptr, offsetof(t_sysparallel_task, priority)));
    class_addattr(t,
                  attr_offset_new("benchmark", s_char, 0, nullptr, nullptr, offsetof(t_sysparallel_task, benchmark)));
    class_addattr(t,
                  attr_offset_new("iteration", s_long, 0, nullptr, nullptr, offsetof(t_sysparallel_task, iteration)));
    class_addattr(
        t, attr_offset_new("begintime", s_float64, 0, nullptr, nullptr, offsetof(t_sysparallel_task, begintime)));
    class_addattr(t,
                  attr_offset_new("endtime", s_float64, 0, nullptr, nullptr, offsetof(t_sysparallel_task, endtime)));
    class_register(syms().nobox, t);

    class_obexoffset_set(w, offsetof(t_sysparallel_worker, obex));
    class_addmethod(w, as_method(sysparallel_worker_execute), "execute", 0);
    class_addattr(w, attr_offset_new("id", s_long, 0, nullptr, nullptr, offsetof(t_sysparallel_worker, id)));
    class_addattr(
        w, attr_offset_new("begintime", s_float64, 0, nullptr, nullptr, offsetof(t_sysparallel_worker, begintime)));
    class_addattr(w,
                  attr_offset_new("endtime", s_float64, 0, nullptr, nullptr, offsetof(t_sysparallel_worker, endtime)));
    class_register(syms().nobox, w);
    g_task_class = t;
    g_worker_class = w;
}

}  // namespace

// --- Kernel-internal --------------------------------------------------------------------------

namespace qor::kernel {

sysparallel_pool *sysparallel_task_getpool(t_sysparallel_task *task) {
    const char priority = task->priority;
    // Tested before the host policy, so a task with one of these bits gets its own pool even where
    // other tasks would be limited to the caller.
    if (priority & kPrivatePoolBits) return own_pool(task);
    sysparallel_pool *shared = &pool_low;
    long multithreads = g_parallel_host_multithreads_low;
    if (priority == SYSPARALLEL_PRIORITY_MEDIUM) {
        shared = &pool_med;
        multithreads = g_parallel_host_multithreads_med;
    } else if (priority == SYSPARALLEL_PRIORITY_HIGH) {
        shared = &pool_high;
        multithreads = g_parallel_host_multithreads_high;
    }
    // Under the values host_policy_init sets, low priority leaves here with pool_low, while medium
    // and high go on to the ownership test and do not reach their shared pools.
    if (!multithreads) return shared;
    if (g_parallel_host_task_owns_threadpool) return own_pool(task);
    // The count is written into the task itself, and sysparallel_task_execute reads it to tell
    // this null from a pool that could not be made.
    task->workercount = 1;  // inside the host sequencer: the caller alone
    return nullptr;
}

// Hands workers 0 to n-2 to the pool's slots of the same index; the last one is left for
// sysparallel_task_execute to run. The caller must already have put the final count in workercount
// and n-1 in the pool's busy count. Returns how many of the handed-out workers had to run on the
// calling thread instead.
long sysparallel_task_signalworkers(t_sysparallel_task *task) {
    sysparallel_pool *pool = sysparallel_task_getpool(task);
    const t_atom_long n = task->workercount;
    if (!pool || n < 2) return 0;
    uint64_t on_caller = 0;
    for (t_atom_long i = 0; i < n - 1; ++i) {
        sysparallel_thread &slot = pool->threads[i];
        // Waits for a thread that has finished its last worker but has not yet gone back to
        // waiting, since it still holds this mutex.
        systhread_mutex_lock(slot.mutex);
        bool handed = false;
        if (slot.command == SYSPARALLEL_IDLE) {
            slot.worker = task->workers[i];
            slot.pool = pool;
            slot.command = SYSPARALLEL_RUN;
            long err = 0;
            // The new thread's first lock is on this slot's mutex, so it cannot go on before
            // slot.thread is written and the mutex released below. It finds the command already
            // set and does not depend on the signal.
            if (!slot.thread) err = systhread_create(sysparallel_threadproc, &slot, 0, 0, 0, &slot.thread);
            if (err) {
                slot.thread = nullptr;
                slot.worker = nullptr;
                slot.command = SYSPARALLEL_IDLE;
                object_error(nullptr, "sysparallel: a worker thread could not be started (%ld); its worker runs "
                                      "on the calling thread",
                             err);
            } else {
                systhread_cond_signal(slot.cond);
                handed = true;
            }
        }
        systhread_mutex_unlock(slot.mutex);
        // Bit i stands for worker i. These are run only after the loop, so that the other slots
        // get their work first and run alongside.
        if (!handed) on_caller |= uint64_t{1} << i;
    }
    if (!on_caller) return 0;
    const int count = std::popcount(on_caller);
    {
        // No pooled thread will count these workers down, so they are taken off here; otherwise
        // the wait in sysparallel_task_execute would not end. With 4 workers busy starts at 3, and
        // one worker left to the caller makes it 2.
        systhread_lock_guard g(pool->mutex);
        pool->busy -= count;
    }
    for (t_atom_long i = 0; i < n - 1; ++i)
        if (on_caller & (uint64_t{1} << i)) run_worker(task->workers[i]);
    return count;
}

// Holds its slot's mutex from here to its end, except inside the condition wait, so whoever gets
// that mutex knows no worker is running on the slot. The thread stays for later executions of the
// pool until it is told to end.
void *sysparallel_threadproc(void *arg) {
    auto *slot = static_cast<sysparallel_thread *>(arg);
    object *dsp = dsp_object();
    void *token = nullptr;
    systhread_mutex_lock(slot->mutex);
    systhread_set_name(thread_name(slot->pool));
    // The first task decides: high-priority threads join the audio device's
    // work group, medium-priority ones run at a raised priority.
    const t_sysparallel_task *first = slot->worker ? slot->worker->task : nullptr;
    // Read once, when the thread starts: tasks that use the slot later run with whatever the first
    // one set up.
    const char priority = first ? first->priority : 0;
    if (priority == SYSPARALLEL_PRIORITY_HIGH && dsp)
        token = object_method_imp(dsp, psyms().audiothreadjoin, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    else if (priority == SYSPARALLEL_PRIORITY_MEDIUM)
        systhread_setpriority(systhread_self(), 15);
    for (;;) {
        if (slot->command == SYSPARALLEL_RUN) {
            run_worker(slot->worker);
            // Idle is set before the count goes down, so that an execution which sees the pool
            // free also finds the slot ready for a new worker.
            slot->command = SYSPARALLEL_IDLE;
            sysparallel_pool *pool = slot->pool;
            // Here the pool's mutex is taken while the slot's is held. The other users of both,
            // signalworkers and execute, let go of one before taking the other, and must keep
            // doing so: taking them in the opposite order could deadlock.
            systhread_lock_guard g(pool->mutex);
            if (--pool->busy <= 0) systhread_cond_broadcast(pool->cond);
        } else if (slot->command == SYSPARALLEL_END) {
            if (dsp)
                object_method_imp(dsp, psyms().audiothreadleave, token, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
            systhread_mutex_unlock(slot->mutex);
            return nullptr;
        } else {
            // Going round the loop rereads the command, so a wakeup without a new command just
            // waits again.
            systhread_cond_wait(slot->cond, slot->mutex);
        }
    }
}

}  // namespace qor::kernel

// --- The programming interface -----------------------------------------------------------

extern "C" {

void sysparallel_init(void) {
    // Threads that arrive while the first is still setting up wait for it, so none goes on with
    // half-made classes or pools.
    std::call_once(g_init_once, [] {
        classes_init();
        for (sysparallel_pool *p : {&pool_low, &pool_med, &pool_high})
            if (!pool_setup(p)) object_error(nullptr, "sysparallel: a shared thread pool could not be made");
        host_policy_init();
        // Looks the symbols up now, so that pooled threads and executions later only read them.
        psyms();
    });
}

t_sysparallel_task *sysparallel_task_new(void *data, t_sysparallel_workerproc fn, long count) {
    sysparallel_init();
    if (!fn) {
        object_error(nullptr, "sysparallel_task_new: no worker function");
        return nullptr;
    }
    if (!g_task_class) return nullptr;
    // Zero or a negative count means one worker per processor. Both ways the result is capped at
    // SYSPARALLEL_MAX_WORKERS.
    const long n = std::min<long>(count > 0 ? count : sysparallel_processorcount(), SYSPARALLEL_MAX_WORKERS);
    auto *task = static_cast<t_sysparallel_task *>(object_alloc(g_task_class));
    if (!task) return nullptr;
    task->data = data;
    task->workerproc = fn;
    task->workercount = n;
    task->nworkers = n;
    // The array has its full length whatever the count, and is zero-filled, because
    // sysparallel_task_free walks all of it and frees what is not null.
    task->workers = reinterpret_cast<t_sysparallel_worker **>(
        sysmem_newptrclear(SYSPARALLEL_MAX_WORKERS * sizeof(t_sysparallel_worker *)));
    bool ok = task->workers != nullptr;
    for (long i = 0; ok && i < n; ++i) {
        task->workers[i] = sysparallel_worker_new(data, fn, task);
        // The assignment inside the condition is meant: a worker that could not be made clears ok,
        // which ends the loop.
        if ((ok = task->workers[i] != nullptr)) task->workers[i]->id = i;
    }
    if (!ok) {
        object_error(nullptr, "sysparallel_task_new: out of memory");
        // Runs sysparallel_task_free, which copes with a missing or partly filled worker array.
        freeobject(&task->ob);
        return nullptr;
    }
    return task;
}

void sysparallel_task_free(t_sysparallel_task *task) {
    if (!task) return;
    // The threads are ended before the workers go, since slots hold plain pointers to them. Only
    // own_pool stores into this field, so a shared pool is not freed here. The task must not be
    // executing.
    if (auto *pool = static_cast<sysparallel_pool *>(task->pool)) private_pool_free(pool);
    task->pool = nullptr;
    if (task->workers) {
        for (t_sysparallel_worker *&w : std::span(task->workers, SYSPARALLEL_MAX_WORKERS)) {
            if (w) freeobject(&w->ob);
            w = nullptr;
        }
        sysmem_freeptr(task->workers);
        task->workers = nullptr;
    }
}

// Returns 0 when the workers have run, -1 when the execution is refused and -2 when x is not a
// task. It blocks until the pooled workers are done. A refusal leaves no work queued, so the
// caller has to try again or do without.
long sysparallel_task_execute(t_sysparallel_task *x) {
    t_sysparallel_task *task = checked_task(x, "sysparallel_task_execute");
    if (!task) return -2;
    if (!task->workers || task->nworkers < 1) {
        object_error(nullptr, "sysparallel_task_execute: the task has no workers");
        return -1;
    }
    sysparallel_pool *pool = sysparallel_task_getpool(task);
    // Without a pool a task runs on the caller alone, its count set to 1 for
    // that; more workers than one mean its own pool could not be made.
    if (!pool && clamped_count(task) > 1) return -1;
    // The count is changed for the length of the run and put back afterwards, so a run with fewer
    // threads does not shrink the next one.
    const t_atom_long saved = task->workercount;
    t_atom_long n = clamped_count(task);

    const bool high = task->priority == SYSPARALLEL_PRIORITY_HIGH;
    int32_t taken = 0;
    // Raising the nesting and testing the old value are one atomic step, so of several
    // high-priority executions starting together just one acts as the outermost and sets the
    // budget.
    if (high) n = high_priority_count(n, s_sysparallel_task_execute_nesting.fetch_add(1) == 0, &taken);

    // Finding the pool free and taking it are one step, so that two
    // executions starting together cannot both pass.
    const bool dispatch = pool && n >= 2 && !(task->runlocal & SYSPARALLEL_RUNLOCAL);
    if (pool) {
        systhread_lock_guard g(pool->mutex);
        // The owner stays set for the whole execution, also after the pooled workers are done but
        // the caller's own is still running.
        const bool serving = pool->owner || pool->busy;
        if (!serving && dispatch) {
            pool->owner = task;
            // Set before any worker is handed out: a quick one may finish before the rest are
            // signalled, and counts down from this number. With 4 workers it is 3.
            pool->busy = n - 1;
        }
        if (serving) {
            // A refused execution undoes what it took above, or the budget would shrink and the
            // nesting never return to 0.
            if (high) {
                s_sysparallel_task_highpriority_threads_available.fetch_add(taken);
                s_sysparallel_task_execute_nesting.fetch_sub(1);
            }
            return -1;
        }
    }

    // sysparallel_task_signalworkers reads the count from the task, so it must hold the final
    // number before the call.
    task->workercount = n;
    task->begintime = task->benchmark ? steadyclock_gettime() : 0;
    if (dispatch) sysparallel_task_signalworkers(task);
    // The caller takes the highest index because the slots serve 0 to n-2; with a count of 1 this
    // is worker 0.
    run_worker(task->workers[n - 1]);
    if (dispatch) {
        systhread_lock_guard g(pool->mutex);
        while (pool->busy > 0) systhread_cond_wait(pool->cond, pool->mutex);
        // Cleared under the same lock that saw busy reach 0, which is the moment another execution
        // may take the pool.
        pool->owner = nullptr;
    }
    // Taken after the wait, so the task's time covers its slowest worker.
    task->endtime = task->benchmark ? steadyclock_gettime() : 0;
    task->workercount = saved;
    if (high) s_sysparallel_task_execute_nesting.fetch_sub(1);
    return 0;
}

long sysparallel_task_cancel(t_sysparallel_task *x) {
    t_sysparallel_task *task = checked_task(x, "sysparallel_task_cancel");
    if (!task) return -2;
    // Only raises a flag, atomically because workers may be running on other threads. The
    // execution does not look at it: stopping early is up to the worker function.
    std::atomic_ref<t_atom_long>(task->cancelled).store(1, std::memory_order_relaxed);
    return 0;
}

void sysparallel_task_workerproc(t_sysparallel_task *x, t_sysparallel_workerproc fn) {
    t_sysparallel_task *task = checked_task(x, "sysparallel_task_workerproc");
    if (!task) return;
    // Each worker has its own copy, which is the one run_worker calls. The loop covers all workers
    // made, not just those in the current count, so a count raised later finds them up to date.
    task->workerproc = fn;
    for (t_atom_long i = 0; i < task->nworkers; ++i)
        if (task->workers[i]) task->workers[i]->workerproc = fn;
}

void sysparallel_task_data(t_sysparallel_task *x, void *data) {
    t_sysparallel_task *task = checked_task(x, "sysparallel_task_data");
    if (!task) return;
    task->data = data;
    for (t_atom_long i = 0; i < task->nworkers; ++i)
        if (task->workers[i]) task->workers[i]->data = data;
}

long sysparallel_task_workercount(t_sysparallel_task *x, long count) {
    t_sysparallel_task *task = checked_task(x, "sysparallel_task_workercount");
    if (!task) return -2;
    // The magnitude taken without overflow, for the most negative count too.
    const unsigned long magnitude = count < 0 ? 0UL - static_cast<unsigned long>(count) : static_cast<unsigned long>(count);
    const auto made = static_cast<unsigned long>(std::max<t_atom_long>(task->nworkers, 0));
    unsigned long n = std::min(magnitude, made);
    // A count of 0 asks for one worker per processor, again within the workers made. With 8 made,
    // -3 gives 3 and 20 gives 8; the array is not extended here.
    if (n == 0) n = std::min(static_cast<unsigned long>(sysparallel_processorcount()), made);
    task->workercount = static_cast<t_atom_long>(n);
    return 0;
}

void sysparallel_task_benchprint(t_sysparallel_task *x) {
    t_sysparallel_task *task = checked_task(x, "sysparallel_task_benchprint");
    if (!task) return;
    // The times printed are those of the last run, and are zero if benchmark was off for it.
    const t_atom_long n = task->workercount;
    object_post(nullptr, "SYSPARALLEL BENCH");
    object_post(nullptr, "PROCESSOR COUNT: %d", static_cast<int>(sysparallel_processorcount()));
    object_post(nullptr, "WORKER COUNT: %d", static_cast<int>(n));
    object_post(nullptr, "TOTAL TASK TIME:  %f", task->endtime - task->begintime);
    double sum = 0;
    for (t_atom_long i = 0; i < n; ++i) {
        const t_sysparallel_worker *w = i < task->nworkers && task->workers ? task->workers[i] : nullptr;
        if (!w) {
            object_post(nullptr, "error trying to print worker[%d]", static_cast<int>(i));
            continue;
        }
        sum += w->endtime - w->begintime;
        object_post(nullptr, "WORKER[%d] TIME:  %f", static_cast<int>(i), w->endtime - w->begintime);
    }
    object_post(nullptr, "AVERAGE WORKER TIME: %f", n > 0 ? sum / static_cast<double>(n) : 0.0);
}

t_sysparallel_worker *sysparallel_worker_new(void *data, t_sysparallel_workerproc fn, t_sysparallel_task *task) {
    if (!fn || !task || !g_worker_class) return nullptr;
    auto *w = static_cast<t_sysparallel_worker *>(object_alloc(g_worker_class));
    if (!w) return nullptr;
    w->data = data;
    w->workerproc = fn;
    // A plain pointer back, through which run_worker finds the benchmark setting; the task owns
    // the worker, not the other way round.
    w->task = task;
    return w;
}

// Nothing to release: the data belongs to whoever passed it in, and the task frees its workers,
// not the reverse.
void sysparallel_worker_free(t_sysparallel_worker *) {}

long sysparallel_worker_execute(t_sysparallel_worker *x) {
    t_sysparallel_worker *w = checked_worker(x, "sysparallel_worker_execute");
    if (!w) return -2;
    // Runs directly on the calling thread, without a pool or its busy count.
    run_worker(w);
    return 0;
}

long sysparallel_processorcount(void) {
    // hardware_concurrency may return 0 when the count is unknown, so at least 1 is given. The
    // value is taken once and kept.
    static const long n = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    return n;
}

long sysparallel_physical_processorcount(void) { return sysparallel_processorcount(); }

}  // extern "C"
