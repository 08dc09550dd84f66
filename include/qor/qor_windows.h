/* Window holders: the "jwind" class ("nobox") that pairs an owner object with
   a top-level window. An owner makes one with object_new_typed("nobox",
   "jwind", one object atom: itself) and frees it; the holder's "getrect" and
   "setrect" messages answer -1 when they succeeded (callers test for it) and
   0 when there is no window or no rectangle. */
#ifndef QOR_WINDOWS_H
#define QOR_WINDOWS_H

#include "qor_types.h"

QOR_BEGIN_C

/* Registers the class once; later calls do nothing. */
QOR_API void jwind_initclass(void);

QOR_END_C

#endif
