// Entry points of the file loader that the object lookup and the "opened"
// object call. Documents cannot be read from files yet: nothing is loaded
// and both answer null, as a file that could not be opened does.
#include "patcher/object_lookup.h"

extern "C" {

object *lowload_type(const char *, t_path, t_fourcc, short, atom *, short) { return nullptr; }

object *fileload(const char *, t_path) { return nullptr; }

}  // extern "C"
