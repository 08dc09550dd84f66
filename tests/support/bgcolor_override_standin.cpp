// The canvas copy of the frame tests asks the pending layer for an embedded
// view's background; no box in these tests shows a view, so nothing changes.
#include "qor/qor.h"

extern "C" void jpatcher_bgcolor_override(object *, t_jrgba *) {}
