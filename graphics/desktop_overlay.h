// The overlays' timers for objects without an overlay (the drawing layer's
// object timers): on each tick the target receives the method with (null,
// the timer, the argument). Started, stopped and destroyed with the overlay
// timer calls (jdesktopui_starttimer, _stoptimer, _destroytimer).
#pragma once

#include "qor/qor_desktop.h"

namespace qor::graphics {

// Null without a target or a method name.
t_jdesktopui_timer *object_timer_new(object *target, symbol *name, void *arg);

}  // namespace qor::graphics
