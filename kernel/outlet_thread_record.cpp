// The outlet send path keeps a record per thread. A thread started with
// systhread_create calls this as it ends so that the record goes with it.
#include "kernel/threads.h"

namespace qor::kernel {

// Nothing to free until the send path keeps per-thread records.
void outlet_free_thread_send_record() {}

}  // namespace qor::kernel
