// The patcher interface's start-up registers the inspector classes in their
// place.
#include "editor/inspector/inspector.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_inspector_filed = [] {
    qor::patcher::interface_step_set("jinspector_initclass", jinspector_initclass);
    return true;
}();

}  // namespace
