// The application's receiver object, bound to the symbol "qor".
#pragma once

#include "kernel/model/object_model.h"
#include "qor/qor.h"
#include "qor/qor_types.h"

extern "C" {

// Makes the "qor" class (once): its methods, its attributes, then the
// class-registration hooks filed under "qor"; registers it in "nobox", then
// the matrix layer's placeholder class "brzdummy".
void qor_initclass(void);
// Makes the receiver (once), binds "qor" to it and registers it in "nobox";
// binds "g_qor_newest" to where the newest object made by name is held, and
// "brizel" and "brz" to the matrix layer's object (a placeholder until the
// layer is loaded).
void m_obj_init(void);
// The receiver; null before m_obj_init.
object *qor_receiver(void);
// Undoes one overdrive lock (the pointer is not used): the last unlock
// restores the overdrive that was in force when the first lock was taken.
long qor_unlockoverdrive(void *p, long flag);

}

namespace qor::app {

// The live object bound to the symbol "qor" (the receiver, unless something
// else was bound in its place); null when there is none.
inline object *bound_receiver() {
    void *bound = gensym("qor")->binding;
    return qor::kernel::is_object(bound) ? static_cast<object *>(bound) : nullptr;
}

}  // namespace qor::app
