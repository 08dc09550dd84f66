// Kernel-internal parts of the event contexts.
#pragma once

#include "qor/qor_eventcontext.h"

namespace qor::kernel {

// Clears the pool of context records (start-up, before any thread begins one).
void eventcontext_startup();

// Begins a context in a record of the caller's (on its stack), which it keeps
// until it ends that context with eventcontext_end_in: no record is claimed
// from the pool or released to it. Answers the context begun.
t_eventcontext *eventcontext_begin_in(t_eventcontext *record, t_atom_long kind, t_atom_long variant, t_atom_long info,
                                      void *object);
// Ends a context begun by eventcontext_begin_in, with those begun inside it
// and left open; a context no longer current (ended already) is left alone.
void eventcontext_end_in(t_eventcontext *context);

}  // namespace qor::kernel
