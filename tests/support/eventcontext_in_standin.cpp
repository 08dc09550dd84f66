// The copies of the parameter values compiled into the tests open their
// setting states in records of their own through the kernel, which the
// library keeps to itself: here each is a record of the kernel's pool,
// begun and ended through the C interface as any context is.
#include "kernel/scheduling/eventcontext.h"

namespace qor::kernel {

t_eventcontext *eventcontext_begin_in(t_eventcontext *, t_atom_long kind, t_atom_long variant, t_atom_long info,
                                      void *object) {
    return eventcontext_begin(kind, variant, info, object);
}

void eventcontext_end_in(t_eventcontext *context) {
    if (context) eventcontext_end_checked();
}

}  // namespace qor::kernel
