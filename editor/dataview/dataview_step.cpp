// The patcher interface's start-up registers the index map and data view
// classes in their places, and the viewer box of the File Preferences window.
#include "editor/dataview/dataview.h"
#include "editor/dataview/dataview_component.h"
#include "editor/dataview/fpviewer.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_dataview_filed = [] {
    qor::patcher::interface_step_set("jdatatest_initclass", jdatatest_initclass);
    qor::patcher::interface_step_set("indexmap_initclass", qor::editor::dataview::indexmap_initclass);
    qor::patcher::interface_step_set("jdataview_initclass", [] {
        qor::editor::dataview::jdataview_initclass();
        qor::editor::dataview::fpviewer_initclass();
    });
    dataview_component_install();
    return true;
}();

}  // namespace
