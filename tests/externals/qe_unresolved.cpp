// A fixture external that needs a function nothing defines: the loader
// refuses it when it binds its symbols.
#include "qor/qor.h"

extern "C" void qe_function_nobody_defines(void);

extern "C" __attribute__((visibility("default"))) void ext_main(void *) { qe_function_nobody_defines(); }
