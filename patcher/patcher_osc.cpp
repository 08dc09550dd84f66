// A patcher's OSC exposure of its parameters. No patcher exposes any yet.
#include "patcher/patcher_records.h"

extern "C" {

void jpatcher_initOSC(object *) {}
void jpatcher_disableOSC(object *) {}

}  // extern "C"
