// The patcher interface start-up registers the "preset" class in its place.
#include "editor/parameters/preset/preset_box.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_preset_filed = [] {
    qor::patcher::interface_step_set("jpreset_initclass", jpreset_initclass);
    return true;
}();

}  // namespace
