// The patcher interface start-up registers the frame's classes in their
// places.
#include "editor/frame/device_window.h"
#include "editor/frame/extension_boxes.h"
#include "editor/frame/snapshots/snapshot_views.h"
#include "editor/frame/toolbar/mode_controls.h"
#include "editor/frame/toolbar/toolbar_controls.h"
#include "patcher/editing/editor_services.h"

namespace {

// The filing is a side effect of initialising this constant, so it happens during static
// initialisation and no function here has to be called for it. The lambda returns a value because
// the constant needs one; the calls before the return are what matter.
const bool g_frame_steps_filed = [] {
    qor::patcher::interface_step_set("tarvwind_initclass", tarvwind_initclass);
    // This step does two things under one name, so a lambda joins them: the class is set up first,
    // then the format palette's command is registered.
    qor::patcher::interface_step_set("topbarextension_initclass", [] {
        topbarextension_initclass();
        qor::editor::frame::formatpalette_register_command();
    });
    qor::patcher::interface_step_set("sidebarextension_initclass", sidebarextension_initclass);
    using namespace qor::editor::frame;
    // From here on the functions are found through the using directive above. Each string repeats
    // the name of its function, so a renamed function needs its string looked at as well.
    qor::patcher::interface_step_set("toolbaraudiopower_initclass", toolbaraudiopower_initclass);
    qor::patcher::interface_step_set("toolbarcpumeter_initclass", toolbarcpumeter_initclass);
    qor::patcher::interface_step_set("toolbarmeterslider_initclass", toolbarmeterslider_initclass);
    qor::patcher::interface_step_set("toolbartransport_initclass", toolbartransport_initclass);
    qor::patcher::interface_step_set("toolbartitle_initclass", toolbartitle_initclass);
    qor::patcher::interface_step_set("toolbarsearchbar_initclass", toolbarsearchbar_initclass);
    qor::patcher::interface_step_set("toolbarquickrecord_initclass", toolbarquickrecord_initclass);
    qor::patcher::interface_step_set("toolbarvelkstatus_initclass", toolbarvelkstatus_initclass);
    qor::patcher::interface_step_set("viewzoommenu_initclass", viewzoommenu_initclass);
    qor::patcher::interface_step_set("toolbardebug_initclass", toolbardebug_initclass);
    qor::patcher::interface_step_set("toolbarcalendar_initclass", toolbarcalendar_initclass);
    qor::patcher::interface_step_set("toolbarautosavesnapshot_initclass", toolbarautosavesnapshot_initclass);
    qor::patcher::interface_step_set("toolbarsnapshotmenu_initclass", toolbarsnapshotmenu_initclass);
    qor::patcher::interface_step_set("snapshotwindow_initclass", snapshotwindow_initclass);
    qor::patcher::interface_step_set("toolbarpatcherviewmode_initclass", toolbarpatcherviewmode_initclass);
    // These two are not class set-ups by name, yet they go into the same table through the same
    // call.
    qor::patcher::interface_step_set("qor_startglobalrecord", qor_startglobalrecord);
    qor::patcher::interface_step_set("qor_stopglobalrecord", qor_stopglobalrecord);
    return true;
}();

}  // namespace
