// The class "mutex_object": an object that owns one system mutex.
// The attribute lock of an object is one (kernel/model/attr_lock.cpp).
#include "kernel/containers/containers.h"
#include "kernel/model/object_model.h"
#include "qor/qor_class.h"
#include "qor/qor_object.h"
#include "qor/qor_symbols.h"

using namespace qor::kernel;

namespace {

// The class is made on the first call and kept in a function static, so concurrent first callers
// get one class; if class_new fails, the null is kept too and mutex_object_new returns null from
// then on.
qorclass *mutex_object_class() {
    static qorclass *const c = [] {
        qorclass *k = class_new("mutex_object", as_method(mutex_object_new), as_method(mutex_object_free),
                                sizeof(mutex_object), nullptr, ARG_DIRECT, 0);
        if (k) class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

extern "C" {

mutex_object *mutex_object_new(long flags) {
    qorclass *c = mutex_object_class();
    auto *x = c ? static_cast<mutex_object *>(object_alloc(c)) : nullptr;
    if (!x) return nullptr;
    // Cleared first, so that when making the mutex fails, freeobject reaches mutex_object_free
    // with nothing to release.
    x->mutex = nullptr;
    // One kind is chosen: with both flags set, recursive wins over errorcheck.
    const long kind = (flags & SYSTHREAD_MUTEX_RECURSIVE)    ? SYSTHREAD_MUTEX_RECURSIVE
                      : (flags & SYSTHREAD_MUTEX_ERRORCHECK) ? SYSTHREAD_MUTEX_ERRORCHECK
                                                             : SYSTHREAD_MUTEX_NORMAL;
    if (systhread_mutex_new(&x->mutex, kind) != 0 || !x->mutex) {
        freeobject(&x->ob);
        return nullptr;
    }
    return x;
}

// Clearing the pointer makes a second call on the same object do nothing.
void mutex_object_free(mutex_object *x) {
    if (x && x->mutex) systhread_mutex_free(x->mutex);
    if (x) x->mutex = nullptr;
}

}  // extern "C"
