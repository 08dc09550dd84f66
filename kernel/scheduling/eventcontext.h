// Kernel-internal parts of the event contexts.
#pragma once

namespace qor::kernel {

// Clears the pool of context records (start-up, before any thread begins one).
void eventcontext_startup();

}  // namespace qor::kernel
