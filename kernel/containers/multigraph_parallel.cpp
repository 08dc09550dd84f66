// The parallel iterator: scheduler passes run by the workers of a parallel task.
#include "qor/qor_memory.h"
#include "qor/qor_multigraph.h"
#include "qor/qor_object.h"
#include "qor/qor_parallel.h"
#include "qor/qor_threads.h"

extern "C" {

t_multigraph_parallel_iterator *multigraph_parallel_iterator_new(t_multigraph_scheduler *scheduler, void *userdata,
                                                                 t_multigraph_parallel_fn fn, long workers,
                                                                 char priority) {
    auto *x = reinterpret_cast<t_multigraph_parallel_iterator *>(
        sysmem_newptrclear(sizeof(t_multigraph_parallel_iterator)));
    if (!x) return nullptr;
    x->scheduler = scheduler;
    x->userdata = userdata ? userdata : x;
    x->function = fn;
    x->task = sysparallel_task_new(x, multigraph_parallel_iterator_workerproc, workers);
    if (x->task) x->task->priority = priority;
    return x;
}

void multigraph_parallel_iterator_workerproc(t_sysparallel_worker *worker) {
    auto *x = worker ? static_cast<t_multigraph_parallel_iterator *>(worker->data) : nullptr;
    if (!x || !x->scheduler) return;
    while (t_multinode *node = multigraph_scheduler_acquire(x->scheduler)) {
        if (x->function) x->function(worker, node, x->userdata);
        multigraph_scheduler_release(x->scheduler, node);
    }
}

long multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator *x) {
    t_multigraph_scheduler *s = x ? x->scheduler : nullptr;
    if (!s || !x->task) return 0;
    systhread_mutex_lock(s->mutex);
    // A finished pass (ready -1) includes a scheduler with nothing pending.
    const bool nothing = s->ready < 0 || (s->ready == 0 && linklist_getsize(s->pending) == 0);
    if (!nothing) s->active = x->task->workercount;
    systhread_mutex_unlock(s->mutex);
    if (nothing) return 0;
    x->task->runlocal = 0;
    return sysparallel_task_execute(x->task);
}

void multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator *x, t_multigraph_scheduler *scheduler) {
    if (x) x->scheduler = scheduler;
}

void multigraph_parallel_iterator_data(t_multigraph_parallel_iterator *x, void *userdata) {
    if (x) x->userdata = userdata;
}

void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator *x) {
    if (!x) return;
    if (x->task) freeobject(&x->task->ob);
    sysmem_freeptr(x);
}

}  // extern "C"
