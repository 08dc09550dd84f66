// The queue pump's first turn, the desktop chooser after it refused a font,
// and Show Fonts bring the chooser up to date from the font panel's targets.
#include "editor/canvas/patcher_component.h"
#include "editor/fonts/font_panel.h"
#include "patcher/editing/editor_services.h"

namespace {

using namespace qor::editor;

// The view of the patcher window whose canvas, or a box in it, holds the
// keyboard focus (the outermost canvas: a patcher inside a box has its own).
object *focused_patcher_view() {
    object *view = nullptr;
    for (juce::Component *c = juce::Component::getCurrentlyFocusedComponent(); c; c = c->getParentComponent())
        if (auto *canvas = dynamic_cast<PatcherComponent *>(c)) view = canvas->view;
    return view;
}

// The panel follows the window in front, which the toolkit reports a moment
// after the keyboard focus moves there (longer on a loaded machine): keys
// typed at once, a selection and Show Fonts, came before it, and the panel
// showed nothing. The window with the focus is the one in front.
void follow_focus_and_refresh() {
    if (object *view = focused_patcher_view()) fonts::fontpanel_setview(view, true);
    fonts::fontpanel_refresh_chooser();
}

const bool g_font_panel_filed = [] {
    qor::patcher::interface_step_set("fontpanel_refresh", follow_focus_and_refresh);
    return true;
}();

}  // namespace
