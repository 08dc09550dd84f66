// The gradient editor "filldemo": a box that shows its fill and, in edit
// mode, lets the gradient's two end points and the point where its colours
// meet be dragged by handles. Every drag writes the fill back as a fill
// dictionary and tells the box's listeners ("drag_start",
// "fill_dictionary_changed", "drag_end").
#pragma once

#include "qor/qor.h"

namespace qor::editor::colours {

struct t_filldemo {
    t_jbox box;
    char editmode;
    long draghandle;  // 0 the start point, 1 the end point, 2 the proportion mark, -1 none
    t_fillspec boxfill;
    t_jrgba bgcolor;  // the plain colour behind "bgcolor" when it is no fill
    char startoutside, endoutside;
    double starthandle[2], endhandle[2];
    double linelength;
};

// Where the handles of a gradient line sit, in unit coordinates of the box:
// a point inside the box is its own handle; one outside sits where the line
// towards the other (or, when that is outside too, towards the last handle
// kept inside the box) crosses the border.
struct fill_handles {
    t_pt start, end;
};
bool filldemo_inside(t_pt unit);
fill_handles filldemo_handles(t_pt p1, bool p1inside, t_pt p2, bool p2inside, t_pt lastend);

// Where along the line (0..1) the proportion mark is drawn; a line of 16
// pixels or less has it in its middle.
double filldemo_mark(double proportion, double length);
// The place the proportion mark is hit at (clamped whatever the length).
double filldemo_mark_hit(double proportion, double length);
// The handle under the mouse (pixel positions): 0 start, 1 end, 2 mark, -1 none.
long filldemo_hit(t_pt start, t_pt end, double proportion, double length, t_pt mouse);
// The proportion the mouse sets when the mark is dragged along the handles.
double filldemo_drag_proportion(t_pt start, t_pt end, t_pt mouse);

void filldemo_initclass();

}  // namespace qor::editor::colours
