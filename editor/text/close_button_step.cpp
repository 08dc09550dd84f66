// The patcher interface start-up registers the "closebutton" class in its
// place.
#include "editor/text/close_button.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_closebutton_filed = [] {
    qor::patcher::interface_step_set("closebutton_initclass", closebutton_initclass);
    return true;
}();

}  // namespace
