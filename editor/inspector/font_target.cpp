// The inspector's objects become the font panel's targets when their font
// changes (the panel is made when there is none yet).
#include "editor/fonts/font_panel.h"
#include "editor/inspector/inspector.h"

namespace qor::editor::inspector {

void inspector_hand_font_target(long count, atom *objects, object *view) {
    if (object *panel = fonts::fontpanel_getinstance())
        object_method(panel, S("set"), reinterpret_cast<void *>(count), objects, view);
}

}  // namespace qor::editor::inspector
