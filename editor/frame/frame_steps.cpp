// The patcher interface start-up registers the frame's classes in their
// places.
#include "editor/frame/device_window.h"
#include "editor/frame/extension_boxes.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_frame_steps_filed = [] {
    qor::patcher::interface_step_set("tarvwind_initclass", tarvwind_initclass);
    qor::patcher::interface_step_set("topbarextension_initclass", topbarextension_initclass);
    qor::patcher::interface_step_set("sidebarextension_initclass", sidebarextension_initclass);
    return true;
}();

}  // namespace
