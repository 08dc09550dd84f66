/* Boxes that show a whole patcher view inside their rectangle (a bpatcher,
   an object that shows its own patcher): the contained-view attributes of
   such a box and the contained view it shows in a patcher view. */
#ifndef QOR_CONTAINEDVIEWS_H
#define QOR_CONTAINEDVIEWS_H

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Disables the box's contained-view attributes other than "viewvisibility"
   when flag is 0, enables them otherwise. */
QOR_API void jboxview_enable_containedviewattrs(object *box, long flag);
/* The contained patcher view the box shows in the patcher view, or null. */
QOR_API object *jboxview_find_containedview(object *box, object *patcherview);

QOR_END_C

#endif
