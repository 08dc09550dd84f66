// The loadbang queue. No object is queued yet, so there is nothing to
// deliver or remove.
#include "patcher/patcher_records.h"

extern "C" {

void loadbang_queueobject(object *) {}
void loadbang_deleteobject(object *) {}
void jpatcher_freebang(object *) {}
long loadbang_suspendcount(void) { return 0; }
void loadbang_patcher(object *) {}

}  // extern "C"
