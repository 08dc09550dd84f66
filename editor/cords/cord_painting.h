// How a patch cord paints itself, as the canvas and the other cord sources
// see it: the painter chosen by the message type that flows through the
// cord, and the cord style every patcher draws its cords with.
#pragma once

#include "editor/cords/cord_geometry.h"
#include "qor/qor.h"

namespace qor::editor {

// The cord style every patcher's cords are drawn with, beside the curve
// amount and the widths of the cords' geometry.
struct cord_style {
    static constexpr bool outlined = true;           // cords are a filled outline of their stroked path
    static constexpr double outline_contrast = 0.4;  // the outline's contrast with the cord colour
    static constexpr double outline_width = 0.5;     // the outline's stroke width
    static constexpr double stroke_width = qor::cords::kStrokeWidth;
};

// The message type of the cord: its outlet's type, else its inlet's, else null.
symbol *jpatchline_gettype(t_jpatchline *l);
// Whether a message type the cord's outlet may send (through subpatcher
// boundaries), or, without an outlet, its inlet's type, is the given type.
bool jpatchline_istype(t_jpatchline *l, symbol *type);
// Whether the cord is painted by the signal or the multichannel-signal painter.
bool jpatchline_issignaltype(t_jpatchline *l);
// Whether it is painted by the multichannel-signal painter.
bool jpatchline_ismultichannelsignal(t_jpatchline *l);

}  // namespace qor::editor
