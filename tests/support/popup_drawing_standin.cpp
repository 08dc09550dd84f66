// The desktop test's copy of the drawing layer shows no popup menus, so its
// start-up gives them nothing (the real conversions would pull the SVG
// reader, the fills and the styles into that copy).
#include "graphics/popup_menu_drawing.h"

void qor::graphics::install_popup_drawing() {}
