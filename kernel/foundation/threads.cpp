// Threads, the per-thread marks, mutexes, critical regions, conditions and
// thread-local keys over POSIX threads.
#include "kernel/foundation/threads.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>

#include "kernel/foundation/memory.h"
#include "platform/threads.h"
#include "qor/qor_core.h"
#include "qor/qor_logging.h"
#include "qor/qor_memory.h"
#include "qor/qor_time.h"

// Gives threads, mutexes, critical regions, conditions and thread-local keys a C interface of
// opaque pointer handles over POSIX threads. Most calls answer 0 for success, -1 for a missing
// argument and otherwise the OS error. A new thread receives its entry, argument and priority in a
// heap record that it frees itself before running the entry. Critical regions come in two kinds: a
// null or all-ones handle means one process-wide recursive mutex, which systhread_init has to
// create before it is entered, and other handles are region_lock records.
static_assert(sizeof(pthread_t) <= sizeof(void *), "a thread handle must fit a pointer");
static_assert(sizeof(pthread_key_t) <= sizeof(void *), "a key must fit a pointer");

namespace {

using qor::kernel::systhread_priority_from_os;
using qor::kernel::systhread_priority_to_os;

// What systhread_create hands to the new thread.
struct start_record {
    t_systhread_entry entry;
    void *arg;
    // On the -30..30 scale; 0 leaves the thread at the priority it starts with.
    int32_t priority;
};

// The per-thread marks: nesting counters, 0 on every new thread.
thread_local intptr_t s_systhread_istimerthread = 0;
thread_local intptr_t s_systhread_isaudiothread = 0;
thread_local intptr_t s_systhread_inaudioperform = 0;

std::atomic<pthread_t> s_systhread_mainthread{};
// pthread_t has no portable value for "none", so this flag tells whether a main thread has been
// recorded.
std::atomic<bool> s_mainthread_recorded{false};

// Serialises lazy mutex creation; usable from the first instruction on.
pthread_mutex_t s_systhread_newlock_mutex = PTHREAD_MUTEX_INITIALIZER;

// The global critical region until the global scheduler carries it.
std::atomic<pthread_mutex_t *> s_global_region{nullptr};

pthread_t os_thread(t_systhread t) { return reinterpret_cast<pthread_t>(t); }
t_systhread handle_of(pthread_t t) { return reinterpret_cast<t_systhread>(t); }

pthread_mutex_t *as_mutex(t_systhread_mutex m) { return static_cast<pthread_mutex_t *>(m); }
pthread_cond_t *as_cond(t_systhread_cond c) { return static_cast<pthread_cond_t *>(c); }
// A key's handle is the OS key plus one, so that no valid key is a null handle.
t_systhread_key key_handle(pthread_key_t k) { return reinterpret_cast<t_systhread_key>(static_cast<uintptr_t>(k) + 1); }
// Undoes key_handle: OS key 0 travels as handle 1 and comes back as 0. Callers test for a null
// handle first, because it would wrap round to a huge key.
pthread_key_t as_key(t_systhread_key k) { return static_cast<pthread_key_t>(reinterpret_cast<uintptr_t>(k) - 1); }

// A zero-filled mutex, of the kind the flags select: 0x2 recursive, else 0x1
// error-checking, else normal. Null (and the error in *err) when it cannot be
// made. Every list and table has one, so a normal mutex, by far the most
// common, is made without an attribute record.
pthread_mutex_t *new_mutex(long flags, int *err) {
    auto *m = static_cast<pthread_mutex_t *>(qor::kernel::record_zalloc(sizeof(pthread_mutex_t)));
    if (!m) {
        *err = ENOMEM;
        return nullptr;
    }
    int kind = (flags & SYSTHREAD_MUTEX_RECURSIVE)    ? PTHREAD_MUTEX_RECURSIVE
               : (flags & SYSTHREAD_MUTEX_ERRORCHECK) ? PTHREAD_MUTEX_ERRORCHECK
                                                      : PTHREAD_MUTEX_NORMAL;
    if (kind == PTHREAD_MUTEX_NORMAL) {
        *err = pthread_mutex_init(m, nullptr);
    } else {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, kind);
        *err = pthread_mutex_init(m, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    // Tested after the attribute record is gone, so both ways of initialising share one cleanup.
    // The mutex was not initialised here, so its memory is freed without a destroy.
    if (*err) {
        qor::kernel::record_free(m);
        return nullptr;
    }
    return m;
}

// No thread may hold or still use the mutex, since destroying a locked one is undefined in POSIX.
// The memory goes back through record_free because new_mutex took it from record_zalloc.
void free_mutex(pthread_mutex_t *m) {
    pthread_mutex_destroy(m);
    qor::kernel::record_free(m);
}

// Applies a priority on the -30..30 scale within the thread's current policy.
int apply_priority(pthread_t thread, long priority) {
    int policy = 0;
    sched_param param{};
    // The policy is read first because the range to map onto depends on it.
    if (int err = pthread_getschedparam(thread, &policy, &param)) return err;
    qor::platform::priority_range r = qor::platform::thread_policy_range(policy);
    // On a range of 1 to 99, priority 0 becomes 50 and 30 becomes 99. A priority of 60 becomes
    // 148, outside the range, and the OS error for it is returned to the caller.
    param.sched_priority = systhread_priority_to_os(priority, r.min, r.max);
    return pthread_setschedparam(thread, policy, &param);
}

// Callers must ask this before as_region, because neither of these two handles points at a record.
bool is_global_region(t_critical region) {
    return region == nullptr || region == reinterpret_cast<t_critical>(~uintptr_t{0});
}

// Null until systhread_init has made the mutex, so callers test the result before locking.
pthread_mutex_t *global_region_mutex() { return as_mutex(qor::kernel::critical_global_mutex()); }

// A critical region made by critical_new: recursive, one word taken by one
// compare-and-swap (word_mutex), with the thread that holds it and how many
// times. Only the holder reads or writes the depth; the holder is read by any
// thread entering, which finds its own mark there only when it holds it.
struct region_lock {
    qor::kernel::word_mutex word;
    std::atomic<const void *> holder{nullptr};
    // 1 after the first entry and one more for each nested entry; the word is given back when it
    // returns to 0.
    long depth = 0;
};

// This thread's mark as the holder of a region.
thread_local const char t_region_self = 0;

region_lock *as_region(t_critical region) { return static_cast<region_lock *>(region); }

// Frees the thread's send record however the thread ends (returning from its
// function, systhread_exit or cancellation all pass through here).
struct send_record_release {
    ~send_record_release() { qor::kernel::outlet_free_thread_send_record(); }
};

// Moves one of the calling thread's mark counters.
long mark(intptr_t &counter, intptr_t step) {
    // A count lets marked spans nest: after two begins and one end the mark still stands. Begin
    // and end must pair on the same thread, since an end too many leaves -1, which also reads as
    // marked.
    counter += step;
    return 0;
}

uint64_t ms_to_ns(double ms) {
    double ns = ms * 1000000.0;
    // Written as a negated comparison so that NaN gives 0 too, along with zero and negative
    // values. 2.5 ms gives 2500000.
    if (!(ns > 0)) return 0;
    // The bound is 2^64 - 2048, the largest double below 2^64. Converting a double that does not
    // fit the integer type is undefined, so larger values are pinned to UINT64_MAX.
    return ns < 18446744073709549568.0 ? static_cast<uint64_t>(ns) : UINT64_MAX;
}

}  // namespace

namespace qor::kernel {

void systhread_init() {
    systhread_setmainthread();
    // A repeated call re-records the main thread but keeps the existing mutex, which other threads
    // may be holding. If creation fails the pointer stays null and entering the global region
    // answers -1.
    if (!s_global_region.load()) {
        int err = 0;
        s_global_region.store(new_mutex(SYSTHREAD_MUTEX_RECURSIVE, &err));
    }
}

void systhread_setmainthread() {
    s_systhread_mainthread.store(pthread_self());
    s_mainthread_recorded.store(true);
}

// Acquire ensures that a thread seeing the pointer also sees the initialised mutex behind it.
t_systhread_mutex critical_global_mutex() { return s_global_region.load(std::memory_order_acquire); }

}  // namespace qor::kernel

using namespace qor;

extern "C" {

// --- Threads ------------------------------------------------------------------

long systhread_create(t_systhread_entry entry, void *arg, long stacksize, long priority, long flags,
                      t_systhread *thread) {
    // Cleared first, so a caller finds a null handle after any failure.
    if (thread) *thread = nullptr;
    if (!entry) return -1;
    // On the heap rather than the stack, because the new thread may read it after this call has
    // returned.
    auto *rec = reinterpret_cast<start_record *>(sysmem_newptr(sizeof(start_record)));
    if (!rec) return -1;
    rec->entry = entry;
    rec->arg = arg;
    rec->priority = static_cast<int32_t>(priority);
    pthread_t tid{};
    int err = pthread_create(&tid, nullptr, systhread_threadproc, rec);
    if (err) {
        // No thread started to take ownership of the record, so it is freed here.
        sysmem_freeptr(rec);
        return err;
    }
    // The new thread may already be running, or even finished, before this store, so the entry
    // must not count on finding its own handle there; systhread_self gives it.
    if (thread) *thread = handle_of(tid);
    return 0;
}

void *systhread_threadproc(void *startrecord) {
    auto *rec = static_cast<start_record *>(startrecord);
    if (!rec) pthread_exit(nullptr);
    t_systhread_entry entry = rec->entry;
    void *arg = rec->arg;
    int32_t priority = rec->priority;
    // Freed before the entry runs, so the record does not leak when the entry leaves through
    // systhread_exit and never returns here.
    sysmem_freeptr(rec);
    if (priority != 0) apply_priority(pthread_self(), priority);  // the OS may refuse; the thread runs on
    platform::thread_eliminate_denormals();
    void *result;
    {
        send_record_release release;
        result = entry(arg);
    }
    pthread_exit(result);
}

long systhread_join(t_systhread thread, unsigned int *result) {
    if (!thread) return -1;
    void *value = nullptr;
    int err = pthread_join(os_thread(thread), &value);
    // Only the low 32 bits of the exit value are kept, so systhread_exit(-1) reads back as
    // 4294967295. On failure the result is left untouched.
    if (!err && result) *result = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(value));
    return err;
}

long systhread_timedjoin(t_systhread thread, unsigned int *result, long ms) {
    if (!thread) return -1;
    void *value = nullptr;
    int err = platform::thread_timed_join(os_thread(thread), &value, ms);
    if (err == 0) {
        if (result) *result = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(value));
        return 0;
    }
    // A timeout has a code of its own, so callers can tell a thread still running from a failed
    // join; other errors become -1 here, unlike in systhread_join.
    return err == ETIMEDOUT ? QOR_ERR_TIMEOUT : -1;
}

long systhread_detach(t_systhread thread) {
    if (!thread) return -1;
    return pthread_detach(os_thread(thread));
}

void systhread_exit(long result) { pthread_exit(reinterpret_cast<void *>(result)); }

long systhread_terminate(t_systhread) { return 0; }

void systhread_shutdown(void) {}

// A positive duration is in milliseconds and a negative one in microseconds: 1500 sleeps 1 s and
// 500000000 ns, -250 sleeps 250000 ns. Zero returns at once without calling the OS.
long systhread_sleep(long duration) {
    timespec ts{};
    if (duration > 0) {
        ts.tv_sec = duration / 1000;
        ts.tv_nsec = (duration % 1000) * 1000000L;
    } else {
        // Negated as unsigned, because negating the smallest long would overflow.
        unsigned long us = duration == 0 ? 0 : 0UL - static_cast<unsigned long>(duration);
        ts.tv_sec = static_cast<time_t>(us / 1000000UL);
        ts.tv_nsec = static_cast<long>((us % 1000000UL) * 1000UL);
    }
    if (ts.tv_sec == 0 && ts.tv_nsec == 0) return 0;
    // nanosleep writes the time left back into ts, so a sleep broken by a signal goes on with the
    // remainder instead of starting over.
    while (nanosleep(&ts, &ts) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

t_systhread systhread_self(void) { return handle_of(pthread_self()); }

long systhread_equal(t_systhread a, t_systhread b) { return pthread_equal(os_thread(a), os_thread(b)) ? 1 : 0; }

long systhread_ismainthread(void) {
    // Relaxed loads are enough for the recorded thread to recognise itself, because a thread
    // always sees its own earlier stores.
    return s_mainthread_recorded.load(std::memory_order_relaxed) &&
                   pthread_equal(pthread_self(), s_systhread_mainthread.load(std::memory_order_relaxed))
               ? 1
               : 0;
}

long systhread_set_name(const char *name) {
    if (!name) return -1;
    return platform::thread_set_name(name);
}

long systhread_setpriority(t_systhread thread, long priority) {
    if (!thread) return -1;
    return apply_priority(os_thread(thread), priority);
}

// 0 is the middle of the scale but also the answer for a null handle, an OS error or a policy with
// a single priority. Both conversions truncate, so a value may not survive the round trip: on a
// range of 1 to 99, 10 is stored as 66 and reads back as 9.
int systhread_getpriority(t_systhread thread) {
    if (!thread) return 0;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(os_thread(thread), &policy, &param)) return 0;
    platform::priority_range r = platform::thread_policy_range(policy);
    return systhread_priority_from_os(param.sched_priority, r.min, r.max);
}

void systhread_setrealtime(double period, double computation, double constraint) {
    // Deadline scheduling carries the three values; where the OS refuses it
    // (no permission for it, or no bandwidth left), fixed-priority FIFO
    // scheduling still keeps ordinary threads from preempting this one.
    if (mach_set_realtime(ms_to_ns(period), ms_to_ns(computation), ms_to_ns(constraint)) != 0 &&
        !platform::thread_set_realtime_fifo())
        qorlogger_log(nullptr, 4, "systhread_setrealtime(%.3f, %.3f, %.3f): failed", period, computation, constraint);
    // Runs whichever way the scheduling went, so the log shows what the OS reports for the thread
    // afterwards.
    mach_dump_realtime_constraints("mactimer");
}

void systhread_eliminatedenormals(void) { platform::thread_eliminate_denormals(); }

// --- Marks --------------------------------------------------------------------

long systhread_markastimerthread_begin(void) { return mark(s_systhread_istimerthread, 1); }
long systhread_markastimerthread_end(void) { return mark(s_systhread_istimerthread, -1); }
long systhread_markasaudiothread_begin(void) { return mark(s_systhread_isaudiothread, 1); }
long systhread_markasaudiothread_end(void) { return mark(s_systhread_isaudiothread, -1); }
long systhread_inaudioperform_begin(void) { return mark(s_systhread_inaudioperform, 1); }
long systhread_inaudioperform_end(void) { return mark(s_systhread_inaudioperform, -1); }
long systhread_isaudiothread(void) { return s_systhread_isaudiothread != 0; }
long systhread_istimerthread(void) { return s_systhread_istimerthread != 0; }
long systhread_inaudioperform(void) { return s_systhread_inaudioperform != 0; }

// --- Mutexes ------------------------------------------------------------------

long systhread_mutex_new(t_systhread_mutex *mutex, long flags) {
    if (!mutex) return -1;
    int err = 0;
    *mutex = new_mutex(flags, &err);
    // When this is not 0, the caller's handle has been set to null.
    return err;
}

// Locking again from the holding thread depends on the kind chosen at creation: a normal mutex
// deadlocks, an error-checking one answers EDEADLK, and a recursive one counts.
long systhread_mutex_lock(t_systhread_mutex mutex) { return mutex ? pthread_mutex_lock(as_mutex(mutex)) : -1; }
long systhread_mutex_unlock(t_systhread_mutex mutex) { return mutex ? pthread_mutex_unlock(as_mutex(mutex)) : -1; }
// A mutex held by another thread answers EBUSY; -1 means only a null handle.
long systhread_mutex_trylock(t_systhread_mutex mutex) { return mutex ? pthread_mutex_trylock(as_mutex(mutex)) : -1; }

long systhread_mutex_free(t_systhread_mutex mutex) {
    if (mutex) free_mutex(as_mutex(mutex));
    return 0;
}

long systhread_mutex_newlock(t_systhread_mutex *mutex, long flags) {
    if (!mutex) return -1;
    // The caller's field is a plain pointer that must start out null. It is accessed atomically
    // here because several threads may arrive at once for the first lock.
    std::atomic_ref<t_systhread_mutex> field(*mutex);
    t_systhread_mutex m = field.load(std::memory_order_acquire);
    if (!m) {
        int err = 0;
        pthread_mutex_lock(&s_systhread_newlock_mutex);
        // Read again under the creation lock: another thread may have made the mutex since the
        // first look. Without this, two threads could each create one and hold different mutexes
        // for the same data.
        m = field.load(std::memory_order_acquire);
        if (!m) {
            m = new_mutex(flags, &err);
            // Release pairs with the acquire load above, so a thread that skips the creation lock
            // sees a fully initialised mutex. The flags count only in the call that creates it.
            if (m) field.store(m, std::memory_order_release);
        }
        pthread_mutex_unlock(&s_systhread_newlock_mutex);
        if (!m) return err;
    }
    // Taken after the creation lock is released, so waiting for one busy mutex does not hold up
    // the creation of others.
    return pthread_mutex_lock(as_mutex(m));
}

// --- Critical regions -----------------------------------------------------------

void critical_new(t_critical *region) {
    if (!region) return;
    // If memory runs out the handle becomes null, which the calls below treat as the global
    // region.
    void *block = qor::kernel::record_zalloc(sizeof(region_lock));
    *region = block ? new (block) region_lock : nullptr;
}

long critical_enter(t_critical region) {
    if (is_global_region(region)) {
        pthread_mutex_t *m = global_region_mutex();
        return m ? pthread_mutex_lock(m) : -1;
    }
    region_lock *r = as_region(region);
    // A relaxed load will do: only this thread ever stores its own mark, and it removes it before
    // giving the word back, so a match means it holds the region.
    if (r->holder.load(std::memory_order_relaxed) == &t_region_self) {
        ++r->depth;
        return 0;
    }
    // The word is not recursive, so the holder test has to come first; otherwise a nested entry
    // would wait for itself forever.
    r->word.lock();
    r->holder.store(&t_region_self, std::memory_order_relaxed);
    r->depth = 1;
    return 0;
}

long critical_exit(t_critical region) {
    if (is_global_region(region)) {
        pthread_mutex_t *m = global_region_mutex();
        return m ? pthread_mutex_unlock(m) : -1;
    }
    region_lock *r = as_region(region);
    if (r->holder.load(std::memory_order_relaxed) != &t_region_self) return EPERM;  // not held by this thread
    // After two entries the depth is 2: the first exit leaves 1 and keeps the region, the second
    // reaches 0 and releases it.
    if (--r->depth > 0) return 0;
    // Cleared before the unlock, because afterwards another thread may already have stored its
    // mark, and a late clear would wipe it.
    r->holder.store(nullptr, std::memory_order_relaxed);
    r->word.unlock();
    return 0;
}

int critical_tryenter(t_critical region) {
    if (is_global_region(region)) {
        pthread_mutex_t *m = global_region_mutex();
        // Any lock error, a busy mutex included, becomes -1, to match the answer for regions with
        // their own record.
        return m && pthread_mutex_trylock(m) == 0 ? 0 : -1;
    }
    region_lock *r = as_region(region);
    if (r->holder.load(std::memory_order_relaxed) == &t_region_self) {
        ++r->depth;
        return 0;
    }
    if (!r->word.try_lock()) return -1;
    r->holder.store(&t_region_self, std::memory_order_relaxed);
    r->depth = 1;
    return 0;
}

void critical_free(t_critical region) {
    if (is_global_region(region)) return;
    // The record was built by placement new, so its destructor is called by hand before the memory
    // goes back. No thread may be inside the region.
    as_region(region)->~region_lock();
    qor::kernel::record_free(region);
}

// --- Conditions -----------------------------------------------------------------

long systhread_cond_new(t_systhread_cond *cond, long flags) {
    if (!cond) return -1;
    *cond = nullptr;
    // Comes from calloc, so systhread_cond_free pairs it with std::free, not with the record_free
    // used for mutexes.
    auto *c = static_cast<pthread_cond_t *>(std::calloc(1, sizeof(pthread_cond_t)));
    if (!c) return ENOMEM;
    int err = pthread_cond_init(c, nullptr);
    if (err) {
        std::free(c);
        return err;
    }
    *cond = c;
    return 0;
}

long systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex) {
    if (!cond || !mutex) return -1;
    // The caller must hold the mutex; the wait releases it while sleeping and takes it again
    // before returning. Wakeups can be spurious, so callers test their condition in a loop.
    return pthread_cond_wait(as_cond(cond), as_mutex(mutex));
}

long systhread_cond_signal(t_systhread_cond cond) { return cond ? pthread_cond_signal(as_cond(cond)) : -1; }
long systhread_cond_broadcast(t_systhread_cond cond) { return cond ? pthread_cond_broadcast(as_cond(cond)) : -1; }

// No thread may still be waiting on the condition; a null handle is accepted and answers 0.
long systhread_cond_free(t_systhread_cond cond) {
    if (cond) {
        pthread_cond_destroy(as_cond(cond));
        std::free(cond);
    }
    return 0;
}

// --- Thread-local keys ----------------------------------------------------------

long systhread_key_create(t_systhread_key *key, void (*destructor)(void *)) {
    // Refused before anything is created. Values still stored when a thread ends are therefore not
    // freed by the key, and their owner has to do it.
    if (destructor) {
        object_error(nullptr, "systhread_key_create: destructor must be NULL!");
        return -1;
    }
    if (!key) return -1;
    pthread_key_t k{};
    int err = pthread_key_create(&k, nullptr);
    // Written only on success; a failed call leaves the caller's handle as it was.
    if (!err) *key = key_handle(k);
    return err;
}

// Deleting a key does not free the values threads have stored under it.
long systhread_key_delete(t_systhread_key key) { return key ? pthread_key_delete(as_key(key)) : EINVAL; }

// Null can mean a null key, a value never set on this thread, or a stored null.
void *systhread_getspecific(t_systhread_key key) { return key ? pthread_getspecific(as_key(key)) : nullptr; }

long systhread_setspecific(t_systhread_key key, const void *value) {
    return key ? pthread_setspecific(as_key(key), value) : EINVAL;
}

}  // extern "C"
