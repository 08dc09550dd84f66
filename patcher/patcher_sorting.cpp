// The canonical order of a patcher document. Nothing is sorted yet.
#include "patcher/patcher_records.h"

extern "C" long jpatcher_sortdictionary(t_dictionary *) { return 0; }
