// Kernel-internal side of the atom array and the string object: the scoped
// hold of their optional read-write lock.
#pragma once

#include "qor/qor_threads.h"
#include "qor/qor_types.h"

namespace qor::kernel {

// Holds a read-write lock for a scope, for reading or for writing; a null
// lock holds nothing. It remembers the lock it took, so a change of the
// owner's lock in between cannot make it release another one.
class rwlock_hold {
public:
    rwlock_hold(systhread_rwlock lock, bool write) : lock_(lock), write_(write) { take(); }
    ~rwlock_hold() { drop(); }
    rwlock_hold(const rwlock_hold &) = delete;
    rwlock_hold &operator=(const rwlock_hold &) = delete;

    // Lets go for a while (around a callback) and takes the lock again.
    void drop() {
        if (held_) {
            write_ ? systhread_rwlock_wrunlock(lock_) : systhread_rwlock_rdunlock(lock_);
            held_ = false;
        }
    }
    void take() {
        if (lock_ && !held_) {
            write_ ? systhread_rwlock_wrlock(lock_) : systhread_rwlock_rdlock(lock_);
            held_ = true;
        }
    }

private:
    systhread_rwlock lock_;
    bool write_;
    bool held_ = false;
};

}  // namespace qor::kernel
