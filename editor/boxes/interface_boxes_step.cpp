// The patcher interface start-up registers the small interface box classes
// in their places: "svgcolor" at its own step with "comment", "tarv.line"
// and "panel", the interface boxes that tool patchers are built from
// ("searchentry", "tab" and "slider" with them);
// "clickscreen" with the colour picker's classes (filed by the colour tools);
// "rectbar" and "stripey" at the rect bar's step.
#include "editor/boxes/interface_boxes.h"
#include "patcher/editing/editor_services.h"

namespace {

void interface_boxes() {
    svgcolor_initclass();
    comment_initclass();
    tarvline_initclass();
    panel_initclass();
    searchentry_initclass();
    tab_initclass();
    slider_initclass();
}

const bool g_interface_boxes_filed = [] {
    qor::patcher::interface_step_set("svgcolor_initclass", interface_boxes);
    qor::patcher::interface_step_set("rectbar_initclass", rectbar_initclass);
    return true;
}();

}  // namespace
