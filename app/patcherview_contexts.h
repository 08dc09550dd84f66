// The drawing context each patcher view paints with, kept by a stand-in
// until the patcher view exists (app/pending_services.cpp).
#pragma once

#include "qor/qor_types.h"

extern "C" {

// Not a reference: the view's painter keeps it; null when none is set.
// Exported: the drawing layer and its tests reach them by name.
QOR_API t_jgraphics *patcherview_get_jgraphics(object *view);
QOR_API void patcherview_set_jgraphics(object *view, t_jgraphics *g);

}  // extern "C"
