// The colour boxes the colour picker is built from, each taking "colorinfo"
// (see colour_data.h) and passing colours on through its outlets:
// - "sw2", the colour plane: hue across, white to the pure hue to dark
//   ("brightness" is how dark the bottom gets) down; a press or drag picks a
//   colour and sends its description out of outlet 0, between "drag_start"
//   and "drag_end";
// - "sw3", the preview: shows the colour inside a frame "linewidth" wide and
//   passes each description on out of outlet 0;
// - "sw4", the variations: "count" cells of the colour changed by its
//   "transform" by amounts from "min" to "max"; it passes each description
//   on out of outlet 1, and a click on a cell sends that variation out of
//   outlet 1 (its amount out of outlet 0) and notifies "coloredited";
// - "sw5", the palette grid: "rows" x "columns" cells of a palette
//   ("palette" with a palette dictionary). A click on a coloured cell
//   chooses it: "set" with its opacity in percent out of outlet 1, its
//   description out of outlet 0, "colorchosen". A description or an
//   opacity ("int", "float" in percent) received edits the colour and
//   notifies "coloredited". A click on an empty cell, or with shift on any
//   cell, stores the colour there, a click with option clears the cell; both
//   notify "colorstored" with the cell's index, unless the palette is
//   read-only. "getcolorinfo" answers a cell's description.
// The boxes ignore what comes back to them while they send.
#pragma once

#include "qor/qor.h"

namespace qor::editor::colours {

// Registers "sw2", "sw3", "sw4" and "sw5".
void colourboxes_initclass();

// The variations' transforms, in menu order.
constexpr const char *kColourTransforms[] = {"mix with black", "mix with white", "mix with grey", "desaturate"};

// A colour changed by a transform by an amount from 0 (unchanged) to 1.
t_jrgba colour_transformed(const t_jrgba &c, symbol *transform, double amount);
// The colour of the plane at a point (u across, v down, each from 0 to 1).
t_jrgba colour_plane_at(double u, double v, double brightness);

}  // namespace qor::editor::colours
