// The patcher layer's early start-up runs the parameter layer's start-up:
// filed by name when the library loads.
#include "editor/parameters/setup/class_setup.h"
#include "patcher/editing/editor_services.h"

namespace {
const bool g_parameter_step_filed = [] {
    qor::patcher::interface_step_set("parameter_init", parameter_init);
    return true;
}();
}  // namespace
