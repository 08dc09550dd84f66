// The per-object attribute lock: a mutex object (kernel/foundation/mutex_object.cpp)
// holding a recursive mutex, kept in the object's extension under
// "attr_lock", made on first use.
//
// Making it is serialised: two threads that ask for an object's first lock at
// once must not each store a mutex of their own, or the second store would
// free the mutex the first thread is holding.
#include <mutex>

#include "kernel/containers/containers.h"
#include "kernel/model/obex.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_obex.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"
#include "qor/qor_threads.h"

using namespace qor::kernel;

namespace {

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
            lock = mutex_object_new(SYSTHREAD_MUTEX_RECURSIVE);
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
