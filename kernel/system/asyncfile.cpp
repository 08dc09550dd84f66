// Asynchronous file requests: one background thread, "asyncfile", serves the
// requests of every caller in queue order from a fixed ring of slots. The
// ring's lock is held only to place or take one slot; the thread and waiting
// callers sleep on conditions instead of polling.
#include "qor/qor_asyncfile.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "kernel/model/object_model.h"
#include "qor/qor.h"

namespace {

// At most kMostQueued requests wait in the ring; one more slot holds the request
// being served, so that a request queued into a full ring never takes the
// slot of the one in service (whose waiter would then be woken too early, or
// not at all).
constexpr long kMostQueued = 4096;
constexpr long kSlots = kMostQueued + 1;

enum slot_state { kDone = 0, kQueued = 1, kServing = 2 };

struct slot {
    int state = kDone;
    t_asyncfile_params *request = nullptr;
};

// The lock and conditions outlive the program's static objects: the thread
// may still wait on them while the program ends without the quit tasks.
struct sync_objects {
    std::mutex lock;
    std::condition_variable work;  // a request was queued
    std::condition_variable done;  // a slot went back to done
};
sync_objects &s_sync = *new sync_objects;
std::mutex &s_asyncfile_lock = s_sync.lock;
std::condition_variable &s_asyncfile_work = s_sync.work;
std::condition_variable &s_asyncfile_done = s_sync.done;

// All of the rest under s_asyncfile_lock.
slot s_asyncfile_requests[kSlots];
long s_asyncfile_head = 0;
long s_asyncfile_numrequests = 0;
t_systhread s_asyncfile_thread = nullptr;
bool s_asyncfile_init = false;
bool s_asyncfile_exit = false;
bool s_asyncfile_stopping = false;  // a terminate request is in the ring: nothing after it is served
bool s_asyncfile_ending = false;    // asyncfile_terminate is ending the thread

void start_thread() {
    std::lock_guard<std::mutex> g(s_asyncfile_lock);
    if (s_asyncfile_init) return;
    s_asyncfile_init = true;
    s_asyncfile_head = s_asyncfile_numrequests = 0;
    const long error = systhread_create(asyncfile_threadproc, nullptr, 0, 0, 0, &s_asyncfile_thread);
    if (error != 0 || !s_asyncfile_thread) {
        object_error(nullptr, "asyncfile thread could not be created: %ld", error ? error : -1L);
        s_asyncfile_thread = nullptr;
        s_asyncfile_exit = true;  // nothing would serve a request
        return;
    }
    quittask_install(qor::kernel::as_method(asyncfile_terminate), nullptr);
}

// Set on the asyncfile thread: callbacks and object methods run there.
thread_local bool tl_on_asyncfile_thread = false;

void serve(t_asyncfile_params *p);

// Places the request in the ring; with the wait flag, returns when it is
// done. 0, or -1 when it is refused.
long enqueue(t_asyncfile_params *p) {
    if (!p) return -1;
    std::unique_lock<std::mutex> g(s_asyncfile_lock);
    if ((s_asyncfile_exit && p->request != ASYNCFILE_TERMINATE) || s_asyncfile_stopping || !s_asyncfile_thread)
        return -1;
    // A waiting request made on the thread itself (by a callback or an object
    // method it runs) is served at once: in the ring it would wait for the
    // very thread that waits for it.
    if (tl_on_asyncfile_thread && (p->flags & ASYNCFILE_FLAGS_WAIT) && p->request != ASYNCFILE_TERMINATE) {
        g.unlock();
        serve(p);
        if (p->callback) p->callback(p);
        return 0;
    }
    if (s_asyncfile_numrequests >= kMostQueued) return -1;
    slot &s = s_asyncfile_requests[(s_asyncfile_head + s_asyncfile_numrequests) % kSlots];
    s.state = kQueued;
    s.request = p;
    ++s_asyncfile_numrequests;
    // The thread ends with a terminate request, whoever queued it: later
    // requests are refused instead of waiting in a ring nobody serves.
    if (p->request == ASYNCFILE_TERMINATE) s_asyncfile_exit = s_asyncfile_stopping = true;
    s_asyncfile_work.notify_one();
    if ((p->flags & ASYNCFILE_FLAGS_WAIT) && !tl_on_asyncfile_thread)
        s_asyncfile_done.wait(g, [&] { return s.state == kDone || s.request != p; });
    return 0;
}

// A request made and waited for on the caller's stack.
long wait_for(t_asyncfile *x, int32_t code, int64_t position, t_asyncfile_params *out) {
    asyncfile_params_default(out);
    out->asyncfile = x;
    out->request = code;
    out->flags = ASYNCFILE_FLAGS_WAIT;
    out->position = position;
    return enqueue(out);
}

void serve(t_asyncfile_params *p) {
    if (p->request >= ASYNCFILE_READ && p->request <= ASYNCFILE_SETEOF && (!p->asyncfile || !p->asyncfile->file)) {
        p->result = -1;
        if (p->request == ASYNCFILE_GETEOF) p->position = -1;
        return;
    }
    t_filehandle f = p->asyncfile ? p->asyncfile->file : nullptr;
    switch (p->request) {
        case ASYNCFILE_READ: {
            sysfile_setpos(f, SYSFILE_FROMSTART, p->position);
            int64_t count = p->requestcount;
            p->result = sysfile_read_possibly_unbuffered(f, &count, p->buffer, 0);
            p->actualcount = count;
            return;
        }
        case ASYNCFILE_WRITE: {
            sysfile_setpos(f, SYSFILE_FROMSTART, p->position);
            if (f->memory) {
                p->result = -1;
                return;
            }
            int64_t count = p->requestcount;
            p->result = sysfile_write_possibly_unbuffered(f, &count, p->buffer, 0);
            p->actualcount = count;
            return;
        }
        case ASYNCFILE_CLOSE:
            // The handle is freed even when the OS reports an error on
            // closing: the record must not keep it.
            p->result = sysfile_close(f);
            p->asyncfile->file = nullptr;
            return;
        case ASYNCFILE_GETEOF: {
            int64_t length = 0;
            p->result = sysfile_geteof(f, &length);
            p->position = length;
            return;
        }
        case ASYNCFILE_SETEOF: p->result = sysfile_seteof(f, p->position); return;
        case ASYNCFILE_OBJECT_METHOD:
            object_method_imp(p->object, p->method, p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr);
            return;
        default: p->result = -1;
    }
}

}  // namespace

extern "C" {

long asyncfile_create(const char *name, t_path path, long permission, t_fourcc type, t_asyncfile **out,
                      long userflags) {
    start_thread();
    auto *x = reinterpret_cast<t_asyncfile *>(sysmem_newptrclear(sizeof(t_asyncfile)));
    if (out) *out = x;
    if (!x) return -1;
    x->permission = static_cast<int32_t>(permission);
    x->userflags = static_cast<int32_t>(userflags);
    if (!name) return -1;
    if (permission == 2 || permission == 3) return path_createsysfile(name, path, type, &x->file);
    return path_opensysfile(name, path, &x->file, static_cast<short>(permission));
}

long asyncfile_close(t_asyncfile *x) {
    if (!x) return 0;
    if (x->file) {
        t_asyncfile_params p;
        wait_for(x, ASYNCFILE_CLOSE, 0, &p);
    }
    sysmem_freeptr(x);
    return 0;
}

long asyncfile_read(t_asyncfile_params *p) {
    if (!p) return -1;
    p->request = ASYNCFILE_READ;
    return enqueue(p);
}

long asyncfile_write(t_asyncfile_params *p) {
    if (!p) return -1;
    p->request = ASYNCFILE_WRITE;
    return enqueue(p);
}

long asyncfile_object_method(t_asyncfile_params *p) {
    if (!p) return -1;
    p->request = ASYNCFILE_OBJECT_METHOD;
    return enqueue(p);
}

long asyncfile_makerequest(t_asyncfile_params *p) { return enqueue(p); }

long asyncfile_geteof(t_asyncfile *x, int64_t *length) {
    t_asyncfile_params p;
    const long queued = wait_for(x, ASYNCFILE_GETEOF, 0, &p);
    if (length) *length = queued == 0 ? p.position : -1;
    return queued == 0 ? static_cast<long>(p.result) : -1;
}

long asyncfile_seteof(t_asyncfile *x, int64_t length) {
    t_asyncfile_params p;
    return wait_for(x, ASYNCFILE_SETEOF, length, &p) == 0 ? static_cast<long>(p.result) : -1;
}

t_asyncfile_params *asyncfile_params_new(void) {
    return reinterpret_cast<t_asyncfile_params *>(sysmem_newptrclear(sizeof(t_asyncfile_params)));
}

void asyncfile_params_default(t_asyncfile_params *p) {
    if (p) std::memset(p, 0, sizeof *p);
}

void asyncfile_params_free(t_asyncfile_params *p) {
    if (p) sysmem_freeptr(p);
}

t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn) { return fn; }

void asyncfile_callback_free(t_asyncfile_callback) {}

void asyncfile_terminate(void) {
    t_systhread thread;
    bool queue_stop;
    {
        std::lock_guard<std::mutex> g(s_asyncfile_lock);
        s_asyncfile_exit = true;
        if (s_asyncfile_ending || !s_asyncfile_thread) return;
        s_asyncfile_ending = true;
        thread = s_asyncfile_thread;
        // A terminate request that a caller queued ends the thread already.
        queue_stop = !s_asyncfile_stopping;
    }
    long queued = 0;
    if (queue_stop) {
        t_asyncfile_params p;
        asyncfile_params_default(&p);
        p.request = ASYNCFILE_TERMINATE;
        p.flags = ASYNCFILE_FLAGS_WAIT;
        queued = enqueue(&p);
    }
    bool ends;
    {
        std::lock_guard<std::mutex> g(s_asyncfile_lock);
        ends = queued == 0 || s_asyncfile_stopping;
    }
    if (ends) {
        unsigned int result = 0;
        systhread_join(thread, &result);
    } else {
        systhread_detach(thread);  // the ring is full: the thread is left to itself
    }
    std::lock_guard<std::mutex> g(s_asyncfile_lock);
    s_asyncfile_thread = nullptr;
}

void *asyncfile_threadproc(void *) {
    systhread_set_name("asyncfile");
    tl_on_asyncfile_thread = true;
    for (;;) {
        slot *s;
        t_asyncfile_params *p;
        {
            std::unique_lock<std::mutex> g(s_asyncfile_lock);
            s_asyncfile_work.wait(g, [] { return s_asyncfile_numrequests > 0; });
            s = &s_asyncfile_requests[s_asyncfile_head];
            s->state = kServing;
            --s_asyncfile_numrequests;
            s_asyncfile_head = (s_asyncfile_head + 1) % kSlots;
            p = s->request;
        }
        const bool terminate = p && p->request == ASYNCFILE_TERMINATE;
        if (p) {
            if (!terminate) serve(p);
            if (p->callback) p->callback(p);
        }
        {
            std::lock_guard<std::mutex> g(s_asyncfile_lock);
            s->state = kDone;
            s_asyncfile_done.notify_all();
        }
        if (terminate) return nullptr;
    }
}

}  // extern "C"
