// The kernel's side of the diagnostic log (the facade is qor/qor_logging.h).
#pragma once

namespace qor::kernel {

// Starts the logging thread that logging_init leaves for later: until then the
// main logger writes each message on its caller's thread; from then on the
// thread writes them. Main thread; nothing once the thread runs, or when
// logging is synchronous or off.
void logging_startthread();

}  // namespace qor::kernel
