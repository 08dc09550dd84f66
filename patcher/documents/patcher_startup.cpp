// The patcher layer's start-up: four functions that the application's
// start-up calls at fixed points, each a series of logged, timed steps.
// Steps whose subsystems do not exist yet still appear in the log, in their
// place, and do nothing.
#include <string_view>

#include "kernel/foundation/logged_step.h"
#include "kernel/foundation/premade_symbols.h"
#include "patcher/boxes/object_box.h"
#include "patcher/editing/editor_services.h"
#include "patcher/documents/localize.h"
#include "patcher/model/patcher_records.h"
#include "qor/qor_app.h"
#include "qor/qor_boxgroups.h"
#include "qor/qor_console.h"
#include "qor/qor_controller.h"
#include "qor/qor_jbox.h"
#include "qor/qor_drag.h"
#include "qor/qor_embedding.h"
#include "qor/qor_internals.h"
#include "qor/qor_jdrawing.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_network.h"
#include "qor/qor_popupholder.h"
#include "qor/qor_styles.h"
#include "qor/qor_textfield.h"
#include "qor/qor_windows.h"

namespace {

using qor::kernel::logged_step;

// Takes the place of a null function pointer, so that logged_step is handed something callable
// even when nothing was filed under a step's name.
void pending_step() {}

}  // namespace

extern "C" {

// Safe mode is only reported here; it does not change which step runs. The parameter step is
// looked up during this call, so its function has to be filed before the application gets here.
void qor_patcher_early_init(void) {
    if (qor_safemode_get()) qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Qor: safemode enabled");
    // The parameter layer files its start-up; until then the step does nothing.
    void (*parameters)() = qor::patcher::interface_step_get("parameter_init");
    logged_step("parameter_init", parameters ? parameters : pending_step);
}

// Runs three steps in order: styles, then the patcher class together with its cords, then the
// parameter mappings. The mapping function is looked up only after the first two have run, so
// filing it as late as during those steps is still in time.
void qor_patcher_init(void) {
    logged_step("style_initclass", style_initclass);
    // Patch cords are made with the patcher class they belong to.
    logged_step("jpatcher_initclass", [] {
        // Both calls share one log entry, so the time logged for jpatcher_initclass covers the
        // cords too. The step list in jpatcher_api_init names jpatchline_initclass as well, so a
        // start-up that runs both functions calls it twice.
        jpatcher_initclass();
        qor::patcher::jpatchline_initclass();
    });
    // The mapping layer files its start-up; until then the step does nothing.
    void (*mappings)() = qor::patcher::interface_step_get("parameter_map_init");
    logged_step("parameter_map_init", mappings ? mappings : pending_step);
}

// The patcher interface classes, in their fixed order, each a logged step;
// those not written yet keep their place and do nothing.
void jpatcher_api_init(void) {
    // The flag is set before the first step runs, not after the last. A step that calls back into
    // this function therefore returns at once instead of starting the series again, and so does
    // any later call.
    static bool initialised = false;
    if (initialised) return;
    initialised = true;
    // The order of this array is the order of execution. A new class needs its name here and also
    // either a branch in the loop below or a function filed under exactly the same name. With the
    // name alone, or with a spelling that differs between the two places, the step is logged but
    // runs pending_step, and nothing reports the mismatch.
    static const char *const kSteps[] = {
        "jboxview_init", "jpatcher_syms_init", "mgraphics_initclass", "jgraphics_init", "patcherview_initjuce",
        "patcherview_initclass", "jwind_initclass", "jpatchline_initclass", "jpatchercontroller_initclass",
        "undomanager_initclass", "jsoundfile_initclass", "localize_init", "jnewobj_initclass", "fakeobject_init",
        "textfield_initclass", "jinlet_initclass", "joutlet_initclass", "clipboard_initclass",
        "qorwindow_initclass", "jglbox_initclass", "qd_initclass", "jbpatcher_initclass", "jclue_initclass",
        "jpopupholder_initclass", "jgraphics_tester_initclass", "jdatatest_initclass", "indexmap_initclass",
        "jdataview_initclass", "jdatatree_initclass", "jinspector_initclass", "jdrag_initclass",
        "wiretap_initclass", "unibrowser_initclass", "unibrowser_search_initclass",
        "unibrowser_communicator_initclass", "refbarwindow_initclass", "snapshotwindow_initclass",
        "ced_web_editor_initclass", "cedproxy_initclass", "jed_initclass", "drawercontroller_initclass",
        "jpreset_initclass", "boxlayer_initclass", "tarvwind_initclass", "dependencylist_initclass",
        "dependency_initclass", "objdata_init", "querykind_initclass", "querylist_initclass", "refbar_initclass",
        "obc_initclass", "projectview_initclass", "jpluginwrapper_initclass", "jaudiowrapper_initclass",
        "jipcwrapper_initclass", "colorpanel_initclass", "markup_initclass", "dictionaryview_initclass",
        "helpover_initclass", "draglist_initclass", "toolbarmeterslider_initclass",
        "toolbarvelkstatus_initclass", "toolbarsearchbar_initclass", "toolbartitle_initclass",
        "viewzoommenu_initclass", "patcherbrowser_initclass", "toolbartransport_initclass",
        "toolbarcpumeter_initclass", "toolbarquickrecord_initclass", "toolbarcalendar_initclass",
        "browsermodel_initclass", "results_initclass", "browserbarholder_initclass",
        "browsercategories_initclass", "playcircle_initclass", "photogrid2_initclass", "colorwell_initclass",
        "favoritesave_initclass", "projectsave_initclass", "svgcolor_initclass", "palettepopup_initclass",
        "collection_initclass", "lesson_initclass", "lessonwindow_initclass", "lessonbrowser_initclass",
        "closebutton_initclass", "calendargrid_initclass", "calendar_init", "calendarstream_initclass",
        "coloreditor_initclass", "colorpopup_initclass", "objectsearch_initclass",
        "objectcollection_initclass", "caption_initclass", "rectbar_initclass",
        "toolbarautosavesnapshot_initclass", "toolbarsnapshotmenu_initclass", "toolbaraudiopower_initclass",
        "toolbardebug_initclass", "jpatcher_registerfileformats", "jboxgroup_initclass", "tourguide_initclass",
        "jmidifile_initclass", "chooser_initclass", "toolbarpatcherviewmode_initclass", "valuepopup_initclass",
        "topbarextension_initclass", "sidebarextension_initclass", "metalayer_initclass"};
    // Each name is resolved in three stages: a branch written out below, then a function filed
    // under that name, then pending_step. jboxview_init, for example, has no branch, so it runs
    // whatever was filed for it, or nothing. A branch wins over a filed function: one filed as
    // jwind_initclass is not reached from here. Filed functions are looked up as the loop arrives
    // at them, so an earlier step can still file one for a later name.
    for (const char *step : kSteps) {
        // The view makes the comparisons below go by characters; comparing the bare pointers would
        // compare addresses. logged_step still receives the original C string.
        const std::string_view name(step);
        if (name == "jpatcher_syms_init")
            logged_step(step, [] { qor::kernel::jpatcher_syms_init(); });
        else if (name == "mgraphics_initclass")
            logged_step(step, mgraphics_initclass);
        else if (name == "jgraphics_tester_initclass")
            logged_step(step, jgraphics_tester_initclass);
        else if (name == "jgraphics_init")
            logged_step(step, jgraphics_init);
        else if (name == "patcherview_initjuce")
            logged_step(step, [] {
                // The toolkit is asked when the step runs, not when the list is built. If it
                // supplies no function, the step is still logged and does nothing.
                if (auto init = qor::patcher::view_toolkit_get().initjuce) init();
            });
        else if (name == "patcherview_initclass")
            logged_step(step, [] {
                // Runs after the initjuce step because kSteps lists it later; the order of the
                // branches has no effect on that. An absent function is skipped here too.
                if (auto init = qor::patcher::view_toolkit_get().initclass) init();
            });
        else if (name == "jwind_initclass")
            logged_step(step, jwind_initclass);
        else if (name == "jpatchline_initclass")
            logged_step(step, qor::patcher::jpatchline_initclass);
        else if (name == "jpatchercontroller_initclass")
            logged_step(step, jpatchercontroller_initclass);
        else if (name == "undomanager_initclass")
            logged_step(step, undomanager_initclass);
        else if (name == "localize_init")
            logged_step(step, localize_init);
        else if (name == "jnewobj_initclass")
            logged_step(step, jnewobj_initclass);
        else if (name == "fakeobject_init")
            logged_step(step, fakeobject_init);
        else if (name == "textfield_initclass")
            logged_step(step, textfield_initclass);
        else if (name == "jinlet_initclass")
            logged_step(step, jinlet_initclass);
        else if (name == "joutlet_initclass")
            logged_step(step, joutlet_initclass);
        else if (name == "clipboard_initclass")
            logged_step(step, clipboard_initclass);
        else if (name == "qorwindow_initclass")
            logged_step(step, qorwindow_initclass);
        else if (name == "boxlayer_initclass")
            logged_step(step, boxlayer_initclass);
        else if (name == "jglbox_initclass")
            logged_step(step, jglbox_initclass);
        else if (name == "jpopupholder_initclass")
            logged_step(step, jpopupholder_initclass);
        else if (name == "jclue_initclass")
            logged_step(step, jclue_initclass);
        else if (name == "jdrag_initclass")
            logged_step(step, jdrag_initclass);
        else if (name == "chooser_initclass")
            logged_step(step, chooser_initclass);
        else if (name == "jpatcher_registerfileformats")
            logged_step(step, jpatcher_registerfileformats);
        else if (name == "jboxgroup_initclass")
            logged_step(step, jboxgroup_initclass);
        else if (name == "jipcwrapper_initclass")
            // The URL request classes have no step of their own.
            logged_step(step, [] {
                // All three run under the single name jipcwrapper_initclass, so the log shows one
                // entry and one time for them. Looking for either URL class by name in the log
                // finds nothing.
                jipcwrapper_initclass();
                jurl_initclass();
                qorurl_initclass();
            });
        else if (auto filed = qor::patcher::interface_step_get(step))
            logged_step(step, filed);
        else
            logged_step(step, pending_step);
    }
}

void qor_patcher_internals_init(void) {
    logged_step("jbogus_initclass", jbogus_initclass);
    logged_step("jcolor_initclass", jcolor_initclass);
    logged_step("jcolorlistener_initclass", jcolorlistener_initclass);
    logged_step("loadbang_initclass", loadbang_initclass);
    logged_step("pvar_initclass", pvar_initclass);
    logged_step("thispatcher_initclass", thispatcher_initclass);
}

}  // extern "C"
