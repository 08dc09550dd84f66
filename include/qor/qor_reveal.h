/* Taking the user from an object to the patcher that holds it: finding (and
   when asked opening) a patcher view that shows the object, highlighting
   objects there and opening the inspector on them. Main thread only. */
#ifndef QOR_REVEAL_H
#define QOR_REVEAL_H

#include "qor_types.h"

QOR_BEGIN_C

/* The patcher view showing the object's patcher, or null when the object has
   no patcher. With vis 0 only a view that exists is returned (nothing is
   opened); otherwise the patcher's window is opened or brought forward. */
QOR_API object *object_reveal(object *x, long vis);
/* Reveals the first object (opening its window, except in the host-sequencer
   edition where only an existing view is used) and highlights the objects
   there ("tinge"), at most 256. text is an atom holding a text object shown
   with the highlight, or null. */
QOR_API void object_show(long count, object **objects, atom *text);
/* Reveals the first object with its window opened and opens the inspector on
   the boxes of the objects that have one. Always null. */
QOR_API void *object_inspect(long count, object **objects);

QOR_END_C

#endif
