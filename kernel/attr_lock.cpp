// The per-object attribute lock: a recursive mutex kept in the object's
// extension under "attr_lock", made on first use.
//
// Making it is serialised: two threads that ask for an object's first lock at
// once must not each store a mutex of their own, or the second store would
// free the mutex the first thread is holding.
#include <mutex>

#include "kernel/obex.h"
#include "kernel/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

using namespace qor::kernel;

namespace {

struct mutex_object {
    object ob;
    t_systhread_mutex mutex;
};

void mutex_object_free(mutex_object *x) {
    if (x->mutex) systhread_mutex_free(x->mutex);
    x->mutex = nullptr;
}

qorclass *mutex_object_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("mutex_object", nullptr, as_method(mutex_object_free), sizeof(mutex_object),
                                nullptr, 0);
        if (k) class_register(syms().nobox, k);
        return k;
    }();
    return c;
}

mutex_object *mutex_object_new() {
    qorclass *c = mutex_object_class();
    auto *x = c ? static_cast<mutex_object *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    if (systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_RECURSIVE) != 0 || !x->mutex) {
        freeobject(&x->ob);
        return nullptr;
    }
    return x;
}

symbol *attr_lock_key() {
    static symbol *const s = gensym("attr_lock");
    return s;
}

std::mutex g_making;  // held only while an object's first attribute lock is made

mutex_object *attr_lock_of(void *x) {
    object *found = nullptr;
    object_obex_lookup(x, attr_lock_key(), &found);
    return is_object(found) ? reinterpret_cast<mutex_object *>(found) : nullptr;
}

}  // namespace

extern "C" {

long object_attr_lock(void *x) {
    mutex_object *lock = attr_lock_of(x);
    if (!lock) {
        std::lock_guard<std::mutex> making(g_making);
        lock = attr_lock_of(x);
        if (!lock) {
            if (!x || !object_obex_enforce(x)) return -1;
            lock = mutex_object_new();
            if (!lock) return -1;
            if (object_obex_store(x, attr_lock_key(), &lock->ob) != 0) {
                freeobject(&lock->ob);
                return -1;
            }
        }
    }
    return systhread_mutex_lock(lock->mutex);
}

long object_attr_unlock(void *x) {
    mutex_object *lock = attr_lock_of(x);
    if (!lock) return -1;
    return systhread_mutex_unlock(lock->mutex);
}

}  // extern "C"
