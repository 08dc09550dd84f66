// Building a patcher's boxes and cords from its dictionary. Nothing is built yet.
#include "patcher/patcher_records.h"

extern "C" long jpatcher_fromdictionary(object *, t_dictionary *) { return 0; }
