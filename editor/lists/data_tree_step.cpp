// The patcher interface start-up registers the data tree classes ("jdatatree",
// "jdatatreeitem", "jdatatreetest", "jdtquery") in its place.
#include "editor/lists/data_tree.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_datatree_filed = [] {
    qor::patcher::interface_step_set("jdatatree_initclass", jdatatree_initclass);
    return true;
}();

}  // namespace
