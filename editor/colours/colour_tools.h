// The colour tools: the shared colour panel object and its colour proxies,
// the "colorselector" and "colorwell" boxes, and the services they reach
// outside (test mode, the mouse button, the Settings folder), which the
// start-up fills and a test may replace.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "qor/qor.h"
#include "qor/qor_controller.h"

namespace qor::editor::colours {

inline symbol *S(const char *s) { return gensym(s); }
inline juce::Colour toolkit(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// Proxy callback event types.
enum { kGestureBegins = 1, kGestureContinues = 2, kGestureEnds = 3, kPanelLeft = 4 };

using colorproxy_callback = void (*)(void *data, long type, t_jrgba *colour);

struct t_colorproxy {
    object ob;
    colorproxy_callback callback;
    void *data;
    long state;  // 1 attached and idle, 2 inside a gesture, 3 gesture ended
};

struct outside_services {
    bool (*dialogs_suppressed)() = nullptr;
    bool (*left_button_down)() = nullptr;
    // A well's preview picture by file name: a toolkit drawable the caller
    // does not own, or null. Without it the SVG cache serves.
    void *(*preview_picture)(symbol *name) = nullptr;
};
outside_services &services();
inline bool suppressed() { return services().dialogs_suppressed && services().dialogs_suppressed(); }

// Registers "colorpanel", "colorproxy" and "colorselector" and makes the
// shared panel (once).
void colorpanel_initclass();
object *colorpanel_instance();
t_colorproxy *colorproxy_new(colorproxy_callback callback, void *data);
// Gives the panel to proxy with the colour (showing the desktop window when
// show is set), or takes it from proxy when colour is null.
void colorpanel_enable(t_colorproxy *proxy, const t_jrgba *colour, long show);
// Opens the panel for no client (Format > Show Colors): its picks go to the
// front patcher's selection. The colour shown is the one given, or the
// panel's own when none is.
void colorpanel_show_unowned(const t_jrgba *colour);
// The proxy that owns the panel, or null.
t_colorproxy *colorpanel_attached();
// The panel's current colour, and whether its window was opened and has
// not closed since.
t_jrgba colorpanel_colour();
bool colorpanel_shown();
// Stops watching for the end of a colour gesture.
void colorpanel_stoptracking();
// The view's canvas selection changed; colour of the selection or null.
void colorpanel_notify_selection_changed(const t_jrgba *selection_colour);
// One tick of the gesture timer (the timer calls it every 100 ms).
void colorpanel_track_tick();
bool colorpanel_tracking();

void colorwell_initclass();
void colorselector_register();

}  // namespace qor::editor::colours
