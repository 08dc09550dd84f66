// A fixture external without an entry point.
#include "qor/qor.h"

extern "C" __attribute__((visibility("default"))) long qe_noentry_something(void) { return 1; }
