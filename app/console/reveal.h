// Revealing objects: the operations that are not exported (the exported ones
// are in qor/qor_reveal.h). Main thread only.
#pragma once

#include "qor/qor_types.h"

extern "C" {

// As object_show, but only in a view that exists: nothing is opened.
void object_show_ifvisible(long count, object **objects, atom *text);

// Reveals objects[0] (opening its window, except in the host-sequencer
// edition) and, when it sits in a box, unlocks the view and selects that box
// alone. The first argument is not read.
void object_select(void *unused, object **objects);

}  // extern "C"
