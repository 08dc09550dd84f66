// The patcher interface start-up registers the file browser's classes in
// their places.
#include "content/browser/browser_bar.h"
#include "content/browser/categories/audio_category.h"
#include "content/browser/categories/browser_extension.h"
#include "content/browser/categories/collections_category.h"
#include "content/browser/categories/file_categories.h"
#include "content/browser/categories/grid_categories.h"
#include "content/browser/category_owner.h"
#include "content/browser/objects_category.h"
#include "content/browser/patcher_browser.h"
#include "content/browser/results_box.h"
#include "content/database/browser_model.h"
#include "kernel/model/object_model.h"
#include "patcher/editing/editor_services.h"

namespace {

// The application receiver answers "exportobjects" (nothing to export yet)
// and "definemodule" (a package's module prefix).
void receiver_messages(qorclass *c) {
    class_addmethod(c, qor::kernel::as_method(qor_exportobjects), "exportobjects", ARG_DEFSYM, 0);
    // Registered with ARG_ATOMS, so its arguments arrive as an atom list, whereas "exportobjects"
    // uses ARG_DEFSYM.
    class_addmethod(c, qor::kernel::as_method(qor_definemodule), "definemodule", ARG_ATOMS, 0);
}

// Runs during static initialisation and just files functions under step names; the classes are
// registered later, when the start-up runs each step. The names have to match those the start-up
// uses.
const bool g_browser_filed = [] {
    qor::patcher::interface_step_set("patcherbrowser_initclass", patcherbrowser_initclass);
    qor::patcher::interface_step_set("browsermodel_initclass", browsermodel_initclass);
    qor::patcher::interface_step_set("results_initclass", results_initclass);
    // One step stands for seven registrations, run in this order: the general categories first,
    // then the audio, plug-in, query, collections, extension and grid owners.
    qor::patcher::interface_step_set("browsercategories_initclass", [] {
        browsercategories_initclass();
        audio_categoryowner_initclass();
        plugin_categoryowner_initclass();
        query_categoryowner_initclass();
        collections_categoryowner_initclass();
        extension_categoryowner_initclass();
        grid_categoryowner_initclass();
    });
    qor::patcher::interface_step_set("browserbarholder_initclass", browserbarholder_initclass);
    qor::patcher::interface_step_set("browsercategories_startup", browsercategories_startup);
    // The hook receives the class "qor" as a qorclass pointer, so both messages can be added
    // without this code owning that class.
    register_class_registration_hook("qor", receiver_messages);
    return true;
}();

}  // namespace
