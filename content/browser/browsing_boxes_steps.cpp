// The patcher interface start-up registers the browsing boxes in their
// places; the small boxes of the file browser's window (the details text
// "markup", the details picture "fpic" and the option widgets "radiogroup"
// and "rslider") at the "markup" step.
#include "content/browser/boxes/fpic_box.h"
#include "content/browser/boxes/markup_box.h"
#include "content/browser/boxes/radiogroup_box.h"
#include "content/browser/boxes/rslider_box.h"
#include "content/browser/calendar_stream.h"
#include "content/browser/interface_helpers.h"
#include "content/browser/object_palette.h"
#include "content/browser/object_search.h"
#include "content/browser/palette_popup.h"
#include "content/browser/photo_grid.h"
#include "content/browser/play_circle.h"
#include "content/browser/project_save.h"
#include "content/browser/project_view.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_browsing_boxes_filed = [] {
    qor::patcher::interface_step_set("obc_initclass", obc_initclass);
    qor::patcher::interface_step_set("objectsearch_initclass", objectsearch_initclass);
    qor::patcher::interface_step_set("palettepopup_initclass", palettepopup_initclass);
    qor::patcher::interface_step_set("playcircle_initclass", playcircle_initclass);
    qor::patcher::interface_step_set("photogrid2_initclass", photogrid2_initclass);
    qor::patcher::interface_step_set("draglist_initclass", draglist_initclass);
    qor::patcher::interface_step_set("caption_initclass", caption_initclass);
    qor::patcher::interface_step_set("favoritesave_initclass", favoritesave_initclass);
    qor::patcher::interface_step_set("projectview_initclass", projectview_initclass);
    qor::patcher::interface_step_set("projectsave_initclass", projectsave_initclass);
    qor::patcher::interface_step_set("calendarstream_initclass", calendarstream_initclass);
    qor::patcher::interface_step_set("markup_initclass", [] {
        markup_initclass();
        fpic_initclass();
        radiogroup_initclass();
        rslider_initclass();
    });
    return true;
}();

}  // namespace
