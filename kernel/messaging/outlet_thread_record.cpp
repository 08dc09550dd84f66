// The outlet send path keeps a record per thread. A thread started with
// systhread_create calls this as it ends so that the record goes with it.
#include "kernel/foundation/threads.h"
#include "kernel/messaging/inlet_outlet.h"

namespace qor::kernel {

void outlet_free_thread_send_record() { send_record_reset(); }

}  // namespace qor::kernel
