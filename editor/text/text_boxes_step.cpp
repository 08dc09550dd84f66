// The patcher interface start-up registers the dictionary viewer's classes,
// the web-page editor backend and its proxy in their places.
#include "editor/text/dictionary_view.h"
#include "patcher/editing/editor_services.h"

extern "C" void ced_web_editor_initclass(void);
extern "C" void cedproxy_initclass(void);

namespace {

const bool g_text_boxes_filed = [] {
    qor::patcher::interface_step_set("ced_web_editor_initclass", ced_web_editor_initclass);
    qor::patcher::interface_step_set("cedproxy_initclass", cedproxy_initclass);
    qor::patcher::interface_step_set("dictionaryview_initclass", dictionaryview_initclass);
    return true;
}();

}  // namespace
