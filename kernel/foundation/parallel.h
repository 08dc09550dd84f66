// Kernel-internal parts of parallel tasks: the thread pools and the functions
// that hand workers to pooled threads.
#pragma once

#include "qor/qor_parallel.h"
#include "qor/qor_threads.h"

namespace qor::kernel {

struct sysparallel_pool;

// What a pooled thread is told to do next.
enum : t_atom_long { SYSPARALLEL_IDLE = 0, SYSPARALLEL_RUN = 1, SYSPARALLEL_END = 3 };

// One pooled thread. Its fields are written under its mutex.
struct sysparallel_thread {
    t_systhread thread;  // null until started
    t_systhread_mutex mutex;
    t_systhread_cond cond;
    t_sysparallel_worker *worker;  // the worker to run
    t_atom_long command;           // SYSPARALLEL_IDLE, _RUN or _END
    sysparallel_pool *pool;
};

// A pool: slot i runs worker i of the execution it serves. busy, owner and
// the condition are guarded by the pool's mutex.
struct sysparallel_pool {
    sysparallel_thread threads[SYSPARALLEL_MAX_WORKERS];
    t_atom_long busy;  // dispatched workers not yet finished
    t_systhread_mutex mutex;
    t_systhread_cond cond;
    t_sysparallel_task *owner;  // the execution the pool serves; null while free
};

// The pool for the task's priority: its own pool (made on first use), a
// shared one, or null when the task must run on the caller alone (its
// workercount is then set to 1) or its own pool cannot be made.
sysparallel_pool *sysparallel_task_getpool(t_sysparallel_task *task);

// Hands workers 0 .. workercount - 2 to the pooled threads of an execution
// that has taken the task's pool, with the pool's busy count already holding
// them. A worker that no thread can take (a slot that is not idle, a thread
// that cannot be started) runs on the calling thread instead and leaves the
// busy count. Returns how many ran on the caller.
long sysparallel_task_signalworkers(t_sysparallel_task *task);

// The body of a pooled thread; its argument is the slot.
void *sysparallel_threadproc(void *slot);

}  // namespace qor::kernel
