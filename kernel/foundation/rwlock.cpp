// Read-write locks of two kinds behind one interface: the OS lock, and a lite
// lock whose readers never take a mutex (for data read far more often than it
// is changed).
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernel/foundation/threads.h"
#include "platform/threads.h"
#include "qor/qor_core.h"
#include "qor/qor_memory.h"

// The operations table every lock points at; one per kind, never changed.
struct rwlock_ops {
    // Every entry returns 0 for success and nonzero for failure. The kinds differ in the failure
    // value, as the OS lock passes on pthread error numbers while the lite lock returns -1, so
    // callers should test for nonzero.
    long (*rdlock)(systhread_rwlock);
    long (*tryrdlock)(systhread_rwlock);
    long (*rdunlock)(systhread_rwlock);
    long (*wrlock)(systhread_rwlock);
    long (*trywrlock)(systhread_rwlock);
    long (*wrunlock)(systhread_rwlock);
    long (*free)(systhread_rwlock);
    // The spin-time pair may be null in a table; the front functions test these two before
    // calling, and call the seven above without a test.
    long (*setspintime)(systhread_rwlock, double);
    long (*getspintime)(systhread_rwlock, double *);
};

// The common head of both records. The exported functions see only this and reach the right kind
// through ops, which is set once at creation.
struct _systhread_rwlock {
    const rwlock_ops *ops;
};

namespace {

// Deriving from the head lets one handle type stand for either record; the table in ops tells
// which one it really is.
struct pthread_rwlock_record : _systhread_rwlock {
    pthread_rwlock_t oslock;
};

struct lite_rwlock_record : _systhread_rwlock {
    double spintime;  // ms; 0 waits without limit
    // Counts readers inside and, for a moment, readers that have announced themselves but must
    // still step back.
    int32_t readers;
    // Raised and lowered only with writer_mutex held, so with paired calls it is 0 or 1.
    int32_t writers;
    pthread_mutex_t *writer_mutex;  // serialises writers
};

// The cast is unchecked, so a lock must only reach the functions of its own kind. The pthread
// functions test for null before calling this, while lite passes null through and its callers test
// the result.
pthread_rwlock_t *oslock(systhread_rwlock lock) { return &static_cast<pthread_rwlock_record *>(lock)->oslock; }
lite_rwlock_record *lite(systhread_rwlock lock) { return static_cast<lite_rwlock_record *>(lock); }

}  // namespace

extern "C" {

long systhread_pthread_rwlock_rdlock(systhread_rwlock lock) { return lock ? pthread_rwlock_rdlock(oslock(lock)) : -1; }
long systhread_pthread_rwlock_tryrdlock(systhread_rwlock lock) {
    return lock ? pthread_rwlock_tryrdlock(oslock(lock)) : -1;
}
long systhread_pthread_rwlock_rdunlock(systhread_rwlock lock) {
    return lock ? pthread_rwlock_unlock(oslock(lock)) : -1;
}
long systhread_pthread_rwlock_wrlock(systhread_rwlock lock) { return lock ? pthread_rwlock_wrlock(oslock(lock)) : -1; }
long systhread_pthread_rwlock_trywrlock(systhread_rwlock lock) {
    return lock ? pthread_rwlock_trywrlock(oslock(lock)) : -1;
}
long systhread_pthread_rwlock_wrunlock(systhread_rwlock lock) {
    return lock ? pthread_rwlock_unlock(oslock(lock)) : -1;
}
long systhread_pthread_rwlock_free(systhread_rwlock lock) { return lock ? pthread_rwlock_destroy(oslock(lock)) : -1; }

}  // extern "C"

namespace {

// A reader raises readers and then reads writers; a writer raises writers and then reads readers.
// In one total order at least one of them must see the other. With acquire and release alone both
// could read 0 and enter together.
constexpr auto kOrder = std::memory_order_seq_cst;  // every count change is a full barrier

// The counts are plain integers in the record, so once the lock is shared every access has to go
// through these references.
std::atomic_ref<int32_t> readers(lite_rwlock_record *l) { return std::atomic_ref<int32_t>(l->readers); }
std::atomic_ref<int32_t> writers(lite_rwlock_record *l) { return std::atomic_ref<int32_t>(l->writers); }

// Relaxed is enough because the value guards no other data; it only decides how long to wait.
double spintime(lite_rwlock_record *l) { return std::atomic_ref<double>(l->spintime).load(std::memory_order_relaxed); }

// Spins until `count` is 0: true, or false once the lock's spin time (re-read
// each round; 0 means no limit) has passed since `start`.
bool spin_until_zero(lite_rwlock_record *l, std::atomic_ref<int32_t> count, double start) {
    // The count is tested before the clock, so a lock that has just come free is taken even when
    // the limit has passed.
    while (count.load(kOrder) != 0) {
        double limit = spintime(l);
        // With a limit of 5 and a start of 100, the wait goes on at 105 and fails at the first
        // check after it. A negative limit behaves like 0.
        if (limit > 0 && steadyclock_gettime() - start > limit) return false;
        qor::platform::cpu_relax();
    }
    return true;
}

}  // namespace

extern "C" {

// Not for nested use: a thread that reads again while a writer waits stands aside for that writer,
// which is itself waiting for the thread's first read to end. Without a spin time neither moves.
long systhread_lite_rwlock_rdlock(systhread_rwlock lock) {
    lite_rwlock_record *l = lite(lock);
    if (!l) return -1;
    readers(l).fetch_add(1, kOrder);
    if (writers(l).load(kOrder) == 0) return 0;
    // A writer holds the lock or is waiting for the readers before us to
    // leave. Stand aside while it does, so that the two of us never wait on
    // each other, and come back when it is gone.
    double start = steadyclock_gettime();
    // The start is taken once, so the limit covers all rounds together; a reader that loses its
    // place to a second writer gets no fresh allowance.
    for (;;) {
        readers(l).fetch_sub(1, kOrder);
        // Our count is already withdrawn here, so a caller that gets -1 must not call rdunlock.
        if (!spin_until_zero(l, writers(l), start)) return -1;
        readers(l).fetch_add(1, kOrder);
        if (writers(l).load(kOrder) == 0) return 0;
    }
}

long systhread_lite_rwlock_tryrdlock(systhread_rwlock lock) {
    lite_rwlock_record *l = lite(lock);
    if (!l) return -1;
    // Announces first and checks second, as rdlock does. The brief count can make a simultaneous
    // trywrlock fail even though this reader never gets in.
    readers(l).fetch_add(1, kOrder);
    if (writers(l).load(kOrder) == 0) return 0;
    readers(l).fetch_sub(1, kOrder);
    return -1;
}

long systhread_lite_rwlock_rdunlock(systhread_rwlock lock) {
    lite_rwlock_record *l = lite(lock);
    if (!l) return -1;
    readers(l).fetch_sub(1, kOrder);
    return 0;
}

// The caller must not hold a read lock on the same lock, since its own count would keep readers
// above 0.
long systhread_lite_rwlock_wrlock(systhread_rwlock lock) {
    lite_rwlock_record *l = lite(lock);
    if (!l) return -1;
    // Waiting here for another writer is not covered by the spin time; the limit applies only to
    // the wait for readers below.
    if (pthread_mutex_lock(l->writer_mutex)) return -1;
    writers(l).fetch_add(1, kOrder);
    if (readers(l).load(kOrder) == 0) return 0;
    // Readers that arrive from now on stand aside; wait for those inside.
    if (spin_until_zero(l, readers(l), steadyclock_gettime())) return 0;
    // Withdrawing the claim lets the readers standing aside go on. It comes before the unlock so
    // that writers changes only under the mutex.
    writers(l).fetch_sub(1, kOrder);
    pthread_mutex_unlock(l->writer_mutex);
    return -1;
}

long systhread_lite_rwlock_trywrlock(systhread_rwlock lock) {
    lite_rwlock_record *l = lite(lock);
    if (!l) return -1;
    // The mutex turns away a second writer at once; the reader count then decides without
    // spinning.
    if (pthread_mutex_trylock(l->writer_mutex)) return -1;
    writers(l).fetch_add(1, kOrder);
    if (readers(l).load(kOrder) == 0) return 0;
    writers(l).fetch_sub(1, kOrder);
    pthread_mutex_unlock(l->writer_mutex);
    return -1;
}

long systhread_lite_rwlock_wrunlock(systhread_rwlock lock) {
    lite_rwlock_record *l = lite(lock);
    if (!l) return -1;
    // Must run on the thread that took the write lock, because that thread owns writer_mutex.
    writers(l).fetch_sub(1, kOrder);
    pthread_mutex_unlock(l->writer_mutex);
    return 0;
}

// Releases only what the record holds; systhread_rwlock_free returns the record itself.
long systhread_lite_rwlock_free(systhread_rwlock lock) {
    lite_rwlock_record *l = lite(lock);
    if (!l) return -1;
    pthread_mutex_destroy(l->writer_mutex);
    std::free(l->writer_mutex);
    l->writer_mutex = nullptr;
    return 0;
}

long systhread_lite_rwlock_setspintime(systhread_rwlock lock, double spin) {
    lite_rwlock_record *l = lite(lock);
    if (!l) return -1;
    std::atomic_ref<double>(l->spintime).store(spin, std::memory_order_relaxed);
    return 0;
}

long systhread_lite_rwlock_getspintime(systhread_rwlock lock, double *spin) {
    lite_rwlock_record *l = lite(lock);
    if (!l || !spin) return -1;
    *spin = spintime(l);
    return 0;
}

}  // extern "C"

namespace {

// Filled by position, so the order must follow rwlock_ops. The two nulls make the spin-time calls
// return -1 for this kind.
constexpr rwlock_ops s_pthread_rwlock_class = {
    systhread_pthread_rwlock_rdlock, systhread_pthread_rwlock_tryrdlock, systhread_pthread_rwlock_rdunlock,
    systhread_pthread_rwlock_wrlock, systhread_pthread_rwlock_trywrlock, systhread_pthread_rwlock_wrunlock,
    systhread_pthread_rwlock_free,   nullptr,                            nullptr,
};

constexpr rwlock_ops s_lite_rwlock_class = {
    systhread_lite_rwlock_rdlock,      systhread_lite_rwlock_tryrdlock, systhread_lite_rwlock_rdunlock,
    systhread_lite_rwlock_wrlock,      systhread_lite_rwlock_trywrlock, systhread_lite_rwlock_wrunlock,
    systhread_lite_rwlock_free,        systhread_lite_rwlock_setspintime,
    systhread_lite_rwlock_getspintime,
};

long new_pthread_rwlock(systhread_rwlock *out) {
    // The record is raw memory and no constructor runs, so each field has to be set by hand before
    // the lock is handed out.
    auto *rec = reinterpret_cast<pthread_rwlock_record *>(sysmem_newptr(sizeof(pthread_rwlock_record)));
    if (!rec) return -1;
    rec->ops = &s_pthread_rwlock_class;
    std::memset(&rec->oslock, 0, sizeof rec->oslock);
    int err = pthread_rwlock_init(&rec->oslock, nullptr);
    if (err) {
        sysmem_freeptr(rec);
        *out = nullptr;
        return err;
    }
    *out = rec;
    return 0;
}

long new_lite_rwlock(systhread_rwlock *out) {
    auto *rec = reinterpret_cast<lite_rwlock_record *>(sysmem_newptr(sizeof(lite_rwlock_record)));
    if (!rec) return -1;
    rec->ops = &s_lite_rwlock_class;
    rec->spintime = 0;
    rec->readers = 0;
    rec->writers = 0;
    rec->writer_mutex = static_cast<pthread_mutex_t *>(std::calloc(1, sizeof(pthread_mutex_t)));
    int err = rec->writer_mutex ? pthread_mutex_init(rec->writer_mutex, nullptr) : ENOMEM;
    // Covers both a failed allocation, where freeing null does nothing, and a failed mutex
    // initialisation.
    if (err) {
        std::free(rec->writer_mutex);
        sysmem_freeptr(rec);
        *out = nullptr;
        return err;
    }
    *out = rec;
    return 0;
}

}  // namespace

extern "C" {

// The caller owns the new lock and ends it with systhread_rwlock_free. An unknown kind returns -1
// and leaves *lock as it was.
long systhread_rwlock_new(systhread_rwlock *lock, long kind) {
    if (!lock) return -1;
    switch (kind) {
        case SYSTHREAD_RWLOCK_NORMAL: return new_pthread_rwlock(lock);
        case SYSTHREAD_RWLOCK_LITE: return new_lite_rwlock(lock);
        default: return -1;
    }
}

long systhread_rwlock_rdlock(systhread_rwlock lock) { return lock ? lock->ops->rdlock(lock) : -1; }
long systhread_rwlock_tryrdlock(systhread_rwlock lock) { return lock ? lock->ops->tryrdlock(lock) : -1; }
long systhread_rwlock_rdunlock(systhread_rwlock lock) { return lock ? lock->ops->rdunlock(lock) : -1; }
long systhread_rwlock_wrlock(systhread_rwlock lock) { return lock ? lock->ops->wrlock(lock) : -1; }
long systhread_rwlock_trywrlock(systhread_rwlock lock) { return lock ? lock->ops->trywrlock(lock) : -1; }
long systhread_rwlock_wrunlock(systhread_rwlock lock) { return lock ? lock->ops->wrunlock(lock) : -1; }

long systhread_rwlock_free(systhread_rwlock lock) {
    if (!lock) return -1;
    // The result is kept first because ops lies in the record, which is gone after the next line.
    long result = lock->ops->free(lock);
    sysmem_freeptr(lock);
    return result;
}

long systhread_rwlock_setspintime(systhread_rwlock lock, double spintime) {
    if (!lock || !lock->ops->setspintime) return -1;
    return lock->ops->setspintime(lock, spintime);
}

long systhread_rwlock_getspintime(systhread_rwlock lock, double *spintime) {
    if (!lock || !lock->ops->getspintime) return -1;
    return lock->ops->getspintime(lock, spintime);
}

}  // extern "C"
