// Time values. (Placeholder until they are built.)
#include "kernel/transport.h"

namespace qor::kernel {

void itm_notevalues_init() {}
void time_initclass() {}
bool is_timeobject(void *) { return false; }

}  // namespace qor::kernel

extern "C" void time_updatetimesignature(t_timeobject *) {}
