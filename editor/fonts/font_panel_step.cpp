// The queue pump's first turn, and the desktop chooser after it refused a
// font, bring the chooser up to date from the font panel's targets.
#include "editor/fonts/font_panel.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_font_panel_filed = [] {
    qor::patcher::interface_step_set("fontpanel_refresh", qor::editor::fonts::fontpanel_refresh_chooser);
    return true;
}();

}  // namespace
