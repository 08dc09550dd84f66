// The application's early start-up and its shut-down.
#include <atomic>

#include "app/qor_receiver.h"
#include "files/filepreferences.h"
#include "files/preferences.h"
#include "kernel/logged_step.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_internals.h"
#include "qor/qor_scheduler.h"

namespace {

std::atomic<char> g_safemode{0};

}  // namespace

extern "C" void qor_safemode_set(char on) { g_safemode.store(on ? 1 : 0); }
extern "C" char qor_safemode_get(void) { return g_safemode.load(); }

extern "C" void qor_early_startup(int flags) {
    using qor::kernel::logged_step;
    register_qorcore_interface();
    qorapplication_pumps_install();
    qor_core_init(flags);
    // The log exists once the kernel has started.
    if (qor_safemode_get()) qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Qor is starting up in safe mode!");
    qor_patcher_early_init();
    logged_step("xmltree_init", xmltree_init);
    logged_step("filepreferences_initclass", filepreferences_initclass);
    logged_step("m_obj_init", m_obj_init);
    logged_step("preferences_defaults", preferences_defaults);
    logged_step("preferences_preload", preferences_preload);
    logged_step("path_initprefs", path_initprefs);
    logged_step("simpleprefs_init", qor::files::simpleprefs_init);
    logged_step("qor_patcher_init", qor_patcher_init);
    logged_step("qorpcre_init", qorpcre_init);
    logged_step("internals_initclass", internals_initclass);
    // Restores the preferences file, once the patcher classes exist.
    logged_step("preferences_startup", preferences_startup);
}

// None of these steps is logged; the kernel's own shut-down comes last.
extern "C" void qor_shutdown(void) {
    // The preferences and the box history are written back unless this
    // target saves no preferences.
    if (!(qor_target_flags_get() & QOR_TARGET_EDITOR_NODB)) {
        preferences_shutdown();
        userhistory_save();
    }
    obex_shutdown();
    sched_close();
    path_deletetempfiles();
    quittask_exec();
    systhread_shutdown();
    fileformat_shutdown();
    qor_core_deinit();
}
