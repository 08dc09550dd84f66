// The patcher interface start-up registers the file browser's classes in
// their places.
#include "content/browser/browser_bar.h"
#include "content/browser/categories/audio_category.h"
#include "content/browser/categories/browser_extension.h"
#include "content/browser/categories/collections_category.h"
#include "content/browser/categories/file_categories.h"
#include "content/browser/category_owner.h"
#include "content/browser/patcher_browser.h"
#include "content/browser/results_box.h"
#include "content/database/browser_model.h"
#include "patcher/editing/editor_services.h"

namespace {

const bool g_browser_filed = [] {
    qor::patcher::interface_step_set("patcherbrowser_initclass", patcherbrowser_initclass);
    qor::patcher::interface_step_set("browsermodel_initclass", browsermodel_initclass);
    qor::patcher::interface_step_set("results_initclass", results_initclass);
    qor::patcher::interface_step_set("browsercategories_initclass", [] {
        browsercategories_initclass();
        audio_categoryowner_initclass();
        plugin_categoryowner_initclass();
        query_categoryowner_initclass();
        collections_categoryowner_initclass();
        extension_categoryowner_initclass();
    });
    qor::patcher::interface_step_set("browserbarholder_initclass", browserbarholder_initclass);
    return true;
}();

}  // namespace
