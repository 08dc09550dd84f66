// Placeholder boxes: made in place of objects that could not be created.
// No box is a placeholder yet, so there are no inlets or outlets to make.
#include "patcher/patcher_records.h"

extern "C" {

object *jpatcher_makejuibogus(object *, symbol *, t_dictionary *) { return nullptr; }
long jbogus_makeinlet(t_jbox *, long) { return -1; }
long jbogus_makeoutlet(t_jbox *, long) { return -1; }

}  // extern "C"
