/* Threads, mutexes, critical regions, read-write locks, conditions, named
   semaphores, named shared memory and thread-local keys. */
#ifndef QOR_THREADS_H
#define QOR_THREADS_H

#include "qor_types.h"

QOR_BEGIN_C

/* Handles. A null handle names nothing. */
typedef void *t_systhread;          /* a thread */
typedef void *t_systhread_mutex;    /* a mutex */
typedef void *t_systhread_cond;     /* a condition */
typedef void *t_critical;           /* a critical region; null or (t_critical)-1: the global region */
typedef void *t_systhread_key;      /* a thread-local key */
typedef void *t_syssem;             /* a named semaphore */
typedef struct _sysshmem *t_sysshmem;              /* a mapped shared-memory region */
typedef struct _systhread_rwlock *systhread_rwlock; /* a read-write lock */

/* The function a thread runs: one pointer argument, a pointer result. */
typedef void *(*t_systhread_entry)(void *arg);

/* Mutex kinds, chosen by the flags word of systhread_mutex_new. */
enum {
    SYSTHREAD_MUTEX_NORMAL = 0x0,
    SYSTHREAD_MUTEX_ERRORCHECK = 0x1,
    SYSTHREAD_MUTEX_RECURSIVE = 0x2
};

/* Read-write lock kinds. */
enum {
    SYSTHREAD_RWLOCK_NORMAL = 0, /* the OS lock */
    SYSTHREAD_RWLOCK_LITE = 1    /* spinning readers that take no mutex */
};

/* Shared-memory flags. */
enum { SYSSHMEM_READONLY = 0x1 };

/* --- Threads -------------------------------------------------------------
   Priorities are on the scale -30..30; 0 leaves the OS default. Every thread
   started here computes with flush-to-zero and denormals-are-zero. */
QOR_API long systhread_create(t_systhread_entry entry, void *arg, long stacksize, long priority, long flags,
                              t_systhread *thread);
QOR_API void *systhread_threadproc(void *startrecord);
QOR_API long systhread_join(t_systhread thread, unsigned int *result);
/* 0 when the thread ended within ms milliseconds, -5 when it did not (it can
   still be joined later). */
QOR_API long systhread_timedjoin(t_systhread thread, unsigned int *result, long ms);
QOR_API long systhread_detach(t_systhread thread);
QOR_API void systhread_exit(long result);
QOR_API long systhread_terminate(t_systhread thread);
QOR_API void systhread_shutdown(void);
/* A positive duration is milliseconds, zero or a negative one microseconds. */
QOR_API long systhread_sleep(long duration);
QOR_API t_systhread systhread_self(void);
QOR_API long systhread_equal(t_systhread a, t_systhread b);
QOR_API long systhread_ismainthread(void);
QOR_API long systhread_set_name(const char *name);
QOR_API long systhread_setpriority(t_systhread thread, long priority);
QOR_API int systhread_getpriority(t_systhread thread);
/* Real-time scheduling for the calling thread; the values are milliseconds. */
QOR_API void systhread_setrealtime(double period, double computation, double constraint);
QOR_API void systhread_eliminatedenormals(void);

/* Per-thread marks; each _begin is paired with an _end on the same thread. */
QOR_API long systhread_markastimerthread_begin(void);
QOR_API long systhread_markastimerthread_end(void);
QOR_API long systhread_markasaudiothread_begin(void);
QOR_API long systhread_markasaudiothread_end(void);
QOR_API long systhread_inaudioperform_begin(void);
QOR_API long systhread_inaudioperform_end(void);
QOR_API long systhread_isaudiothread(void);
QOR_API long systhread_istimerthread(void);
QOR_API long systhread_inaudioperform(void);

/* --- Mutexes, critical regions, conditions ------------------------------- */
QOR_API long systhread_mutex_new(t_systhread_mutex *mutex, long flags);
QOR_API long systhread_mutex_lock(t_systhread_mutex mutex);
QOR_API long systhread_mutex_unlock(t_systhread_mutex mutex);
QOR_API long systhread_mutex_trylock(t_systhread_mutex mutex);
QOR_API long systhread_mutex_free(t_systhread_mutex mutex);
/* Creates the mutex in *mutex on first use, then locks it. */
QOR_API long systhread_mutex_newlock(t_systhread_mutex *mutex, long flags);

QOR_API void critical_new(t_critical *region);
QOR_API long critical_enter(t_critical region);
QOR_API long critical_exit(t_critical region);
/* 0 when entered, -1 when another thread holds the region. */
QOR_API int critical_tryenter(t_critical region);
QOR_API void critical_free(t_critical region);

QOR_API long systhread_cond_new(t_systhread_cond *cond, long flags);
QOR_API long systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex);
QOR_API long systhread_cond_signal(t_systhread_cond cond);
QOR_API long systhread_cond_broadcast(t_systhread_cond cond);
QOR_API long systhread_cond_free(t_systhread_cond cond);

/* --- Read-write locks ---------------------------------------------------- */
QOR_API long systhread_rwlock_new(systhread_rwlock *lock, long kind);
QOR_API long systhread_rwlock_rdlock(systhread_rwlock lock);
QOR_API long systhread_rwlock_tryrdlock(systhread_rwlock lock);
QOR_API long systhread_rwlock_rdunlock(systhread_rwlock lock);
QOR_API long systhread_rwlock_wrlock(systhread_rwlock lock);
QOR_API long systhread_rwlock_trywrlock(systhread_rwlock lock);
QOR_API long systhread_rwlock_wrunlock(systhread_rwlock lock);
QOR_API long systhread_rwlock_free(systhread_rwlock lock);
/* The lite kind's spin time in ms (0: wait without limit); -1 for the OS kind. */
QOR_API long systhread_rwlock_setspintime(systhread_rwlock lock, double spintime);
QOR_API long systhread_rwlock_getspintime(systhread_rwlock lock, double *spintime);

/* The entries of the two kinds' operation tables. */
QOR_API long systhread_pthread_rwlock_rdlock(systhread_rwlock lock);
QOR_API long systhread_pthread_rwlock_tryrdlock(systhread_rwlock lock);
QOR_API long systhread_pthread_rwlock_rdunlock(systhread_rwlock lock);
QOR_API long systhread_pthread_rwlock_wrlock(systhread_rwlock lock);
QOR_API long systhread_pthread_rwlock_trywrlock(systhread_rwlock lock);
QOR_API long systhread_pthread_rwlock_wrunlock(systhread_rwlock lock);
QOR_API long systhread_pthread_rwlock_free(systhread_rwlock lock);
QOR_API long systhread_lite_rwlock_rdlock(systhread_rwlock lock);
QOR_API long systhread_lite_rwlock_tryrdlock(systhread_rwlock lock);
QOR_API long systhread_lite_rwlock_rdunlock(systhread_rwlock lock);
QOR_API long systhread_lite_rwlock_wrlock(systhread_rwlock lock);
QOR_API long systhread_lite_rwlock_trywrlock(systhread_rwlock lock);
QOR_API long systhread_lite_rwlock_wrunlock(systhread_rwlock lock);
QOR_API long systhread_lite_rwlock_free(systhread_rwlock lock);
QOR_API long systhread_lite_rwlock_setspintime(systhread_rwlock lock, double spintime);
QOR_API long systhread_lite_rwlock_getspintime(systhread_rwlock lock, double *spintime);

/* --- Named semaphores and shared memory ---------------------------------
   Both are created readable and writable by the creating user only. A
   semaphore name that exists already is not taken over: syssem_create fails. */
QOR_API long syssem_create(t_syssem *sem, const char *name, long flags, long count);
QOR_API long syssem_open(t_syssem *sem, const char *name);
QOR_API long syssem_close(t_syssem sem);
QOR_API long syssem_wait(t_syssem sem);
QOR_API long syssem_trywait(t_syssem sem);
QOR_API long syssem_post(t_syssem sem);

QOR_API long sysshmem_alloc(t_sysshmem *shm, const char *name, long size, long flags);
QOR_API long sysshmem_open(t_sysshmem *shm, const char *name, long flags);
QOR_API long sysshmem_close(t_sysshmem shm);
QOR_API long sysshmem_getsize(t_sysshmem shm);
QOR_API void *sysshmem_getptr(t_sysshmem shm);

/* --- Thread-local keys --------------------------------------------------- */
/* The destructor must be null. */
QOR_API long systhread_key_create(t_systhread_key *key, void (*destructor)(void *));
QOR_API long systhread_key_delete(t_systhread_key key);
QOR_API void *systhread_getspecific(t_systhread_key key);
QOR_API long systhread_setspecific(t_systhread_key key, const void *value);

QOR_END_C

#endif
