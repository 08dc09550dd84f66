// The receiver's commands that open the font and colour panels (the Format
// menu's "Show Fonts" and "Show Colors"): "showfontpanel" shows the desktop's
// font panel when the preference "nativefontpanel" is on and the program's
// own otherwise, "hidefontpanel" hides it, "showcolorpanel" shows the colour
// panel. Added to the receiver's class by a registration hook.
#pragma once

#include "qor/qor_types.h"

namespace qor::desktop {

void qorobj_register_panels(qorclass *c);

// The commands themselves, for the receiver's methods.
void show_font_panel(object *receiver, bool show);
void show_colour_panel();

}  // namespace qor::desktop
