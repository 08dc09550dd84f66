// Timers for objects that animate their drawing: the overlays' object
// timers, ticking on the main thread.
#include <algorithm>

#include "graphics/desktop_overlay.h"
#include "qor/qor.h"
#include "qor/qor_jdrawing.h"

t_jdesktopui_timer *jgraphics_createtimer(object *owner, symbol *method, void *arg) {
    return qor::graphics::object_timer_new(owner, method, arg);
}

void jgraphics_starttimer(t_jdesktopui_timer *timer, long interval) {
    jdesktopui_starttimer(timer, static_cast<int>(std::clamp<long>(interval, 1, 1L << 30)));
}

void jgraphics_stoptimer(t_jdesktopui_timer *timer, long freeit) { jdesktopui_stoptimer(timer, freeit); }

void jgraphics_destroytimer(t_jdesktopui_timer *timer) { jdesktopui_destroytimer(timer); }
