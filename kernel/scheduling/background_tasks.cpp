// Background tasks: four worker threads that take requests in queue order,
// run them inside an event context and hand their completions to the worker
// or to the main thread.
#include <atomic>
#include <cstring>
#include <vector>

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_backgroundtask.h"
#include "qor/qor_scheduler.h"

using namespace qor::kernel;

namespace {

constexpr int kWorkers = 4;
constexpr long kPollMs = 5;
constexpr t_atom_long kBackgroundContext = 14;

enum : t_atom_long { STATE_FINISHED = 0, STATE_QUEUED = 1, STATE_RUNNING = 2 };

struct request {
    t_atom_long flags;
    t_atom_long state;
    t_atom_long reserved;
    void *owner;
    void *args;
    backgroundtask_fn task;
    backgroundtask_fn completion;
};
static_assert(sizeof(request) == 56);

struct method_call {
    object *obj;
    symbol *selector;
    long argc;
    atom *argv;
    object *reply_obj;
    symbol *reply_selector;
    long reply_argc;
    atom *reply_argv;
};
static_assert(sizeof(method_call) == 64);

struct pool_state {
    t_systhread_mutex lock = nullptr;  // guards the lists and the counter
    t_linklist *queued = nullptr;
    t_linklist *running = nullptr;
    t_atom_long count = 0;
    t_linklist *completions = nullptr;
    void *completion_qelem = nullptr;
    t_systhread workers[kWorkers] = {};
    std::atomic<bool> started{false};
    std::atomic<bool> exiting{false};
};
pool_state g_pool;
t_systhread_mutex g_start_lock = nullptr;

struct locked {
    locked() { systhread_mutex_lock(g_pool.lock); }
    ~locked() { systhread_mutex_unlock(g_pool.lock); }
    locked(const locked &) = delete;
    locked &operator=(const locked &) = delete;
};

bool in_list(t_linklist *l, void *r) { return linklist_objptr2index(l, r) >= 0; }

atom *copy_atoms(long argc, const atom *argv) {
    if (argc <= 0 || !argv) return nullptr;
    auto *copy = reinterpret_cast<atom *>(sysmem_newptr(static_cast<long>(argc * sizeof(atom))));
    if (copy) std::memcpy(copy, argv, static_cast<size_t>(argc) * sizeof(atom));
    return copy;
}

void method_call_free(method_call *m) {
    if (m->argv) sysmem_freeptr(m->argv);
    if (m->reply_argv) sysmem_freeptr(m->reply_argv);
    sysmem_freeptr(m);
}

void method_task(void *owner, void *, void *) {
    auto *m = static_cast<method_call *>(owner);
    atom rv;
    object_method_typed(m->obj, m->selector, m->argc, m->argv, &rv);
}

void method_completion(void *owner, void *, void *) {
    auto *m = static_cast<method_call *>(owner);
    if (m->reply_obj) {
        atom rv;
        object_method_typed(m->reply_obj, m->reply_selector, m->reply_argc, m->reply_argv, &rv);
    }
}

// A request done with, and the method call it carries: freed only once the
// request is out of the running list, where waiting and purging look at the
// call's objects.
void request_free(request *r) {
    if (r->task == method_task) method_call_free(static_cast<method_call *>(r->owner));
    sysmem_freeptr(r);
}

// The main-thread end of completions: drains the completion list.
void completions_drain(void *) {
    for (;;) {
        request *r = nullptr;
        {
            locked g;
            r = static_cast<request *>(linklist_getindex(g_pool.completions, 0));
            if (r) linklist_chuckindex(g_pool.completions, 0);
        }
        if (!r) return;
        if (r->completion) r->completion(r->owner, r->args, r);
        request_free(r);
    }
}

void *worker(void *) {
    systhread_set_name("backgroundtask");
    while (!g_pool.exiting.load()) {
        request *r = nullptr;
        systhread_mutex_lock(g_pool.lock);
        if (g_pool.count > 0) {
            r = static_cast<request *>(linklist_getindex(g_pool.queued, 0));
            linklist_chuckindex(g_pool.queued, 0);
            linklist_append(g_pool.running, r);
            --g_pool.count;
        }
        systhread_mutex_unlock(g_pool.lock);
        if (!r) {
            systhread_sleep(kPollMs);
            continue;
        }
        r->state = STATE_RUNNING;
        eventcontext_begin(kBackgroundContext, 0, 0, r->owner);
        if (r->task) r->task(r->owner, r->args, r);
        r->state = STATE_FINISHED;
        const bool on_main = (r->flags & BACKGROUNDTASK_FLAG_MAINTHREAD_COMPLETION) != 0;
        if (!on_main && r->completion) r->completion(r->owner, r->args, r);
        eventcontext_end();
        systhread_mutex_lock(g_pool.lock);
        linklist_chuckobject(g_pool.running, r);
        if (on_main) {
            linklist_append(g_pool.completions, r);
            systhread_mutex_unlock(g_pool.lock);
            qelem_set(g_pool.completion_qelem);
        } else {
            systhread_mutex_unlock(g_pool.lock);
            request_free(r);
        }
    }
    return nullptr;
}

t_linklist *data_list() {
    t_linklist *l = linklist_new();
    if (l) linklist_flags(l, OWNFLAG_DATA);
    return l;
}

void pool_start() {
    systhread_mutex_newlock(&g_start_lock, SYSTHREAD_MUTEX_NORMAL);
    if (!g_pool.started.load()) {
        systhread_mutex_new(&g_pool.lock, SYSTHREAD_MUTEX_NORMAL);
        g_pool.queued = data_list();
        g_pool.running = data_list();
        g_pool.completions = data_list();
        g_pool.completion_qelem = qelem_new(nullptr, as_method(completions_drain));
        for (t_systhread &w : g_pool.workers) {
            long err = systhread_create(worker, nullptr, 0, 0, 0, &w);
            if (err) {
                w = nullptr;
                object_error(nullptr, "backgroundtask thread could not be created: %ld", err);
            }
        }
        g_pool.started.store(true);
    }
    systhread_mutex_unlock(g_start_lock);
}

// Every queued or running request that concerns the object.
std::vector<request *> requests_of(object *x) {
    std::vector<request *> found;
    locked g;
    for (t_linklist *l : {g_pool.queued, g_pool.running}) {
        for (long i = 0;; ++i) {
            auto *r = static_cast<request *>(linklist_getindex(l, i));
            if (!r) break;
            bool match = r->owner == x;
            if (!match && r->task == method_task) {
                auto *m = static_cast<method_call *>(r->owner);
                match = m->obj == x || m->reply_obj == x;
            }
            if (match) found.push_back(r);
        }
    }
    return found;
}

bool pending(request *r) {
    locked g;
    return in_list(g_pool.queued, r) || in_list(g_pool.running, r);
}

}  // namespace

extern "C" {

long backgroundtask_execute(void *owner, void *args, backgroundtask_fn task, backgroundtask_fn completion,
                            void **out, long flags) {
    if (g_pool.exiting.load()) return -1;
    if (!g_pool.started.load()) pool_start();
    auto *r = reinterpret_cast<request *>(sysmem_newptr(sizeof(request)));
    if (!r) return -1;
    r->flags = flags;
    r->state = STATE_QUEUED;
    r->reserved = 0;
    r->owner = owner;
    r->args = args;
    r->task = task;
    r->completion = completion;
    if (out) *out = r;
    {
        locked g;
        if (!g_pool.exiting.load()) {
            linklist_append(g_pool.queued, r);
            ++g_pool.count;
            return 0;
        }
    }
    // Refused while shutting down: nothing is left for the caller to free.
    if (out) *out = nullptr;
    sysmem_freeptr(r);
    return -1;
}

long backgroundtask_execute_method(object *obj, symbol *selector, long argc, atom *argv, object *reply_obj,
                                   symbol *reply_selector, long reply_argc, atom *reply_argv, void **out,
                                   long flags) {
    auto *m = reinterpret_cast<method_call *>(sysmem_newptr(sizeof(method_call)));
    if (!m) return -1;
    m->obj = obj;
    m->selector = selector;
    m->argc = argv ? argc : 0;
    m->argv = copy_atoms(m->argc, argv);
    m->reply_obj = reply_obj;
    m->reply_selector = reply_selector;
    m->reply_argc = reply_argv ? reply_argc : 0;
    m->reply_argv = copy_atoms(m->reply_argc, reply_argv);
    long err = backgroundtask_execute(m, nullptr, method_task, method_completion, out, flags);
    if (err) method_call_free(m);
    return err;
}

long backgroundtask_cancel(void *x) {
    if (!g_pool.started.load()) return 0;
    auto *r = static_cast<request *>(x);
    {
        locked g;
        if (in_list(g_pool.queued, r)) {
            linklist_chuckobject(g_pool.queued, r);
            --g_pool.count;
            request_free(r);
            return 0;
        }
    }
    for (;;) {
        {
            locked g;
            if (!in_list(g_pool.running, r)) break;
        }
        systhread_sleep(kPollMs);
    }
    return 1;
}

long backgroundtask_join(void *x) {
    if (!g_pool.started.load()) return 0;
    auto *r = static_cast<request *>(x);
    if (!pending(r)) return -1;
    while (pending(r)) systhread_sleep(kPollMs);
    return 0;
}

void backgroundtask_join_object(object *x) {
    if (!g_pool.started.load()) return;
    for (request *r : requests_of(x))
        while (pending(r)) systhread_sleep(kPollMs);
}

void backgroundtask_purge_object(object *x) {
    if (!g_pool.started.load()) return;
    for (request *r : requests_of(x)) backgroundtask_cancel(r);
}

void backgroundtask_terminate(void) {
    if (!g_pool.started.load() || g_pool.exiting.exchange(true)) return;
    for (t_systhread &w : g_pool.workers) {
        if (!w) continue;
        unsigned int result = 0;
        systhread_join(w, &result);
        w = nullptr;
    }
    // The lock stays: waiting and cancelling after shut-down still find it.
}

}  // extern "C"
