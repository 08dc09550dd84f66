// "fpic": a box showing a picture, from the file named by "pic" (found along
// the search path, or a full path) or from a drawing surface handed to it
// with "surfacebuffer"; "clearsurfacebuffer" empties it. With "autofit" 1
// the picture is scaled to fit the box, keeping its proportions, and
// centred; otherwise it is drawn at its own size from the top-left corner.
// The file browser's details picture is one.
#pragma once

#include "qor/qor.h"

namespace qor::content {

// For tests: the surface a "fpic" box shows (null when it shows nothing).
t_jsurface *fpic_surface(object *box);
// The rectangle (in the box) the picture of that size fills in a box of
// that size.
t_rect fpic_placement(double width, double height, double picture_width, double picture_height, bool autofit);

}  // namespace qor::content

extern "C" {
// Registers "fpic" in "box".
void fpic_initclass(void);
}
