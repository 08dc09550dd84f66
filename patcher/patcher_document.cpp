// The patcher document. Only the frame is written yet.
#include "patcher/patcher_records.h"

extern "C" long jpatcher_appendtodictionary(object *p, t_dictionary *d) {
    if (!d) return -1;
    t_dictionary *inner = dictionary_new();
    dictionary_appenddictionary(d, gensym("patcher"), reinterpret_cast<object *>(inner));
    (void)p;
    return 0;
}
