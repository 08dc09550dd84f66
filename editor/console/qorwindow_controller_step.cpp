// The console's class set-up registers the controller's class in its place,
// and the application reaches the console windows through its table.
#include "app/console/console_window.h"
#include "editor/console/qorwindow_controller.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_controller_filed = [] {
    using namespace qor::editor::console;
    qor::patcher::interface_step_set("qorwindowcontroller_initclass", qorwindowcontroller_initclass);
    qor::app::console_window_calls calls;
    calls.show_standalone = controller_showstandalone;
    calls.standalone_patcher = controller_standalonepatcher;
    calls.show_output = controller_showoutput;
    qor::app::console_window_set(calls);
    return true;
}();

}  // namespace
