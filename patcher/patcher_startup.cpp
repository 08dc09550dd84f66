// The patcher layer's start-up: four functions that the application's
// start-up calls at fixed points, each a series of logged, timed steps.
// Steps whose subsystems do not exist yet still appear in the log, in their
// place, and do nothing.
#include "kernel/foundation/logged_step.h"
#include "patcher/editor_services.h"
#include "patcher/patcher_records.h"
#include "qor/qor_app.h"

namespace {

using qor::kernel::logged_step;

void pending_step() {}

}  // namespace

extern "C" {

void qor_patcher_early_init(void) {
    if (qor_safemode_get()) qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Qor: safemode enabled");
    logged_step("parameter_init", pending_step);
}

void qor_patcher_init(void) {
    logged_step("style_initclass", pending_step);
    // Patch cords are made with the patcher class they belong to.
    logged_step("jpatcher_initclass", [] {
        jpatcher_initclass();
        qor::patcher::jpatchline_initclass();
    });
    logged_step("parameter_map_init", pending_step);
}

// The editing layer's classes, in their fixed order. Unlike the steps above,
// a class not written yet has no step here: the list is long, and each step
// joins it with its class.
void jpatcher_api_init(void) {
    static bool initialised = false;
    if (initialised) return;
    initialised = true;
    logged_step("patcherview_initjuce", [] {
        if (auto init = qor::patcher::view_toolkit_get().initjuce) init();
    });
    logged_step("jnewobj_initclass", jnewobj_initclass);
}

void qor_patcher_internals_init(void) {
    logged_step("jbogus_initclass", jbogus_initclass);
    for (const char *step : {"jcolor_initclass", "jcolorlistener_initclass"}) logged_step(step, pending_step);
    logged_step("loadbang_initclass", loadbang_initclass);
    for (const char *step : {"pvar_initclass", "thispatcher_initclass"}) logged_step(step, pending_step);
}

}  // extern "C"
