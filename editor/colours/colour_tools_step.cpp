// The patcher interface's start-up registers the colour panel, its proxy,
// the colour selector box and the colour well in their places; the shut-down
// writes the swatches back. The colour tools reach test mode, the mouse
// button and the Settings folder through the services filed here.
#include "app/widgets/dialogs_internal.h"
#include "desktop/panels/settings_folder.h"
#include "desktop/panels/swatches.h"
#include "editor/boxes/interface_boxes.h"
#include "editor/canvas/patcher_component.h"
#include "editor/colours/colour_boxes.h"
#include "editor/colours/colour_popup.h"
#include "editor/colours/colour_tools.h"
#include "editor/colours/fill_demo.h"
#include "editor/colours/format_palette_object.h"
#include "files/paths/standard_folders.h"
#include "graphics/style_menus.h"
#include "patcher/editing/editor_services.h"
#include "platform/desktop.h"

namespace {

t_path settings_folder() {
    t_path folder = 0;
    return preferences_path(nullptr, 0, &folder) == 0 ? folder : 0;
}

const bool g_colour_tools_filed = [] {
    using namespace qor::editor::colours;
    services().dialogs_suppressed = [] { return qor::app::dialogs_suppressed(); };
    services().left_button_down = [] { return IsLeftMouseButtonDown() != 0; };
    qor::desktop::set_settings_folder_finder(settings_folder);
    qor::editor::selection_colour_listener = colorpanel_notify_selection_changed;
    gensym("colorpanel_show_unowned")->binding = reinterpret_cast<void *>(&colorpanel_show_unowned);
    qor::patcher::interface_step_set("colorpanel_initclass", colorpanel_initclass);
    qor::patcher::interface_step_set("colorwell_initclass", colorwell_initclass);
    // The gradient editor is registered early in the start-up, on its own.
    qor::patcher::interface_step_set("filldemo_initclass", filldemo_initclass);
    // The styles load with the colour tools, before the popup's palettes.
    // The popup's click areas ("clickscreen") and colour boxes ("sw2" to
    // "sw5") are registered at its step.
    qor::patcher::interface_step_set("colorpopup_initclass", [] {
        clickscreen_initclass();
        colourboxes_initclass();
        boxstyle_register_editor();
        colorpopup_initclass();
        gensym("formatpalette_createview")->binding = reinterpret_cast<void *>(&formatpalette_createview);
    });
    qor::patcher::interface_step_set("swatches_shutdown", [] { qor::desktop::swatches_shutdown(); });
    return true;
}();

}  // namespace
