/* Background tasks: a function run, or a message sent, on one of four worker
   threads, with a completion called afterwards on the worker or on the main
   thread. */
#ifndef QOR_BACKGROUNDTASK_H
#define QOR_BACKGROUNDTASK_H

#include "qor_types.h"

QOR_BEGIN_C

/* Run the completion on the main thread. */
enum { BACKGROUNDTASK_FLAG_MAINTHREAD_COMPLETION = 0x1 };

/* Called (owner, args, request). */
typedef void (*backgroundtask_fn)(void *owner, void *args, void *request);

/* 0 when queued; -1 when the request cannot be made or the pool is stopping.
   The request's identity is stored through request (when given). */
QOR_API long backgroundtask_execute(void *owner, void *args, backgroundtask_fn task, backgroundtask_fn completion,
                                    void **request, long flags);
QOR_API long backgroundtask_execute_method(object *obj, symbol *selector, long argc, atom *argv, object *reply_obj,
                                           symbol *reply_selector, long reply_argc, atom *reply_argv, void **request,
                                           long flags);
/* 0 when it was still queued (it never runs) or the pool never started; 1
   otherwise, once a running request has finished. */
QOR_API long backgroundtask_cancel(void *request);
/* 0 once the request is neither queued nor running; -1 when it was neither
   when asked. */
QOR_API long backgroundtask_join(void *request);
QOR_API void backgroundtask_join_object(object *x);
QOR_API void backgroundtask_purge_object(object *x);
QOR_API void backgroundtask_terminate(void);

QOR_END_C

#endif
