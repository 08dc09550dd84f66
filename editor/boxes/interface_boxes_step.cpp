// The patcher interface start-up registers the small interface box classes
// in their places: "svgcolor" at its own step, "clickscreen" with the colour
// picker's classes, "comment", "tarv.line" and "panel" together.
#include "editor/boxes/interface_boxes.h"
#include "patcher/editing/editor_services.h"

namespace {

void interface_boxes() {
    comment_initclass();
    tarvline_initclass();
    panel_initclass();
}

const bool g_interface_boxes_filed = [] {
    qor::patcher::interface_step_set("svgcolor_initclass", svgcolor_initclass);
    qor::patcher::interface_step_set("colorpopup_initclass", clickscreen_initclass);
    qor::patcher::interface_step_set("interfaceboxes_initclass", interface_boxes);
    return true;
}();

}  // namespace
