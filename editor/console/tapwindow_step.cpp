// Files the watchpoints and their window as the patcher interface's start-up step.
#include "app/console/wiretap.h"
#include "editor/console/tapwindow.h"
#include "patcher/editing/editor_services.h"

namespace {
const bool g_wiretap_step_filed = [] {
    qor::patcher::interface_step_set("wiretap_initclass", [] {
        qor::app::wiretap_initclass();
        qor::editor::console::tapwindow_initclass();
    });
    return true;
}();
}  // namespace
