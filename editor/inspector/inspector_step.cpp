// The patcher interface's start-up registers the inspector classes in their
// place: the inspector box with its controllers and single-object windows,
// the sidebar's drawer controller and the colour set editor.
#include "editor/inspector/controller.h"
#include "editor/inspector/inspector.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_inspector_filed = [] {
    qor::patcher::interface_step_set("jinspector_initclass", [] {
        jinspector_initclass();
        qor::editor::inspector::inspectorcontroller_initclass();
        qor::editor::inspector::singleinspector_initclass();
    });
    qor::patcher::interface_step_set("drawercontroller_initclass",
                                     qor::editor::inspector::drawercontroller_initclass_internal);
    qor::patcher::interface_step_set("coloreditor_initclass", qor::editor::inspector::coloreditor_initclass_internal);
    return true;
}();

}  // namespace
