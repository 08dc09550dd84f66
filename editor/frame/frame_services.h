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
};

frame_services &frame_calls();
frame_services default_frame_services();

}  // namespace qor::editor::frame
