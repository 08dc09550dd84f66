// The saved form of a box's attributes. Nothing is written yet.
#include "patcher/patcher_records.h"

extern "C" long jbox_appendtodictionary(t_jbox *, t_dictionary *) { return 0; }
