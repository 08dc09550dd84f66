// The console's class set-up registers the viewer box classes
// ("qorviewerbox", "messageview") in its place.
#include "editor/console/viewer_box.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_viewerbox_filed = [] {
    qor::patcher::interface_step_set("qorviewerbox_initclass", qorviewerbox_initclass);
    return true;
}();

}  // namespace
