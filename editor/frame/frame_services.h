// What the frame asks of other subsystems through one settable record: the
// popup menus of its tabs and the revealing of an object in its patcher's
// window. Each defaults to the program's own; tests put recorders.
#pragma once

#include "qor/qor.h"

namespace qor::editor::frame {

struct frame_services {
    // A popup below a screen rectangle, and one centred on a screen point:
    // the chosen id, 0 or less when dismissed.
    int (*popup_below)(t_jpopupmenu *menu, t_rect screen, int preselected);
    int (*popup_centred)(t_jpopupmenu *menu, t_pt screen, int preselected);
    // Opens (open non-zero) or finds the view of the object's patcher.
    object *(*reveal)(object *x, long open);
    // A popup above a screen rectangle (the toolbar controls' menus off the
    // top toolbar).
    int (*popup_above)(t_jpopupmenu *menu, t_rect screen, int preselected);
    // The audio mixer's owner object of a view's top patcher, or none.
    object *(*mixer_owner)(object *view);
    // Sets a view's zoom factor.
    t_qor_err (*set_zoomfactor)(object *view, double zoom);
    // A popup to the left of a screen point, centred on it vertically (the
    // right toolbar's edit menu).
    int (*popup_leftof)(t_jpopupmenu *menu, t_pt screen, int preselected);
};

frame_services &frame_calls();
frame_services default_frame_services();

}  // namespace qor::editor::frame
