/* Parallel tasks: one worker function run on several threads at once; the
   caller runs one worker itself and pooled threads run the others. */
#ifndef QOR_PARALLEL_H
#define QOR_PARALLEL_H

#include "qor_types.h"

QOR_BEGIN_C

typedef struct _sysparallel_task t_sysparallel_task;
typedef struct _sysparallel_worker t_sysparallel_worker;

/* The function every worker runs; it receives its worker object. */
typedef void (*t_sysparallel_workerproc)(t_sysparallel_worker *worker);

#define SYSPARALLEL_MAX_WORKERS 64

/* Values of the task's priority byte. */
#define SYSPARALLEL_PRIORITY_LOW 0
#define SYSPARALLEL_PRIORITY_MEDIUM 4
#define SYSPARALLEL_PRIORITY_HIGH 8
#define SYSPARALLEL_PRIORITY_PRIVATE_POOL 0x20 /* any value with 0x20 or 0x80: a pool of the task's own */

/* Bit of runlocal: an execution dispatches no pooled workers. */
#define SYSPARALLEL_RUNLOCAL 0x1

struct _sysparallel_task {
    object ob;
    void *obex;
    void *data;                           /* passed to the workers */
    t_sysparallel_workerproc workerproc;
    t_atom_long workercount;              /* workers one execution runs, 1 .. 64 */
    t_sysparallel_worker **workers;       /* block of 64 entries; those beyond nworkers are null */
    char priority;                        /* attribute "priority" */
    char benchmark;                       /* attribute "benchmark": nonzero records times */
    t_atom_long iteration;                /* attribute "iteration" */
    double begintime;                     /* attributes "begintime", "endtime": milliseconds */
    double endtime;
    t_atom_long cancelled;                /* set by "cancel" */
    void *pool;                           /* the task's own thread pool, made on first use */
    t_atom_long nworkers;                 /* worker objects made */
    char runlocal;
};

struct _sysparallel_worker {
    object ob;
    void *obex;
    void *data;
    t_sysparallel_workerproc workerproc;
    t_sysparallel_task *task;
    t_atom_long id;                       /* attribute "id": 0 .. 63 */
    double begintime;                     /* attributes "begintime", "endtime" */
    double endtime;
};

QOR_API void sysparallel_init(void);
/* count <= 0: as many workers as the machine has hardware threads; at most 64. */
QOR_API t_sysparallel_task *sysparallel_task_new(void *data, t_sysparallel_workerproc fn, long count);
QOR_API void sysparallel_task_free(t_sysparallel_task *task);
/* Runs one execution and returns when every worker is done: 0; -1 when the
   task's pool is serving another execution (nothing runs then) or the task
   cannot run (its own pool cannot be made, its workers are gone); -2 when
   task is not a parallel task. */
QOR_API long sysparallel_task_execute(t_sysparallel_task *task);
QOR_API long sysparallel_task_cancel(t_sysparallel_task *task);
QOR_API void sysparallel_task_workerproc(t_sysparallel_task *task, t_sysparallel_workerproc fn);
QOR_API void sysparallel_task_data(t_sysparallel_task *task, void *data);
QOR_API long sysparallel_task_workercount(t_sysparallel_task *task, long count);
QOR_API void sysparallel_task_benchprint(t_sysparallel_task *task);

QOR_API t_sysparallel_worker *sysparallel_worker_new(void *data, t_sysparallel_workerproc fn, t_sysparallel_task *task);
QOR_API void sysparallel_worker_free(t_sysparallel_worker *worker);
QOR_API long sysparallel_worker_execute(t_sysparallel_worker *worker);

QOR_API long sysparallel_processorcount(void);
QOR_API long sysparallel_physical_processorcount(void);

QOR_END_C

#endif
