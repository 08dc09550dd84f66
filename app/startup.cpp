// The start-up sequence, which brings up the kernel and then every layer
// above it in a fixed order, and the shut-down.
#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "app/pending_services.h"
#include "app/qor_receiver.h"
#include "files/app_paths.h"
#include "files/filepreferences.h"
#include "files/path_names.h"
#include "files/path_table.h"
#include "files/preferences.h"
#include "kernel/debugging/event_reporter.h"
#include "kernel/foundation/logged_step.h"
#include "kernel/foundation/premade_symbols.h"
#include "kernel/foundation/threads.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/eventcontext.h"
#include "kernel/scheduling/scheduler.h"
#include "kernel/system/file_services.h"
#include "patcher/editor_services.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_internals.h"
#include "qor/qor_scheduler.h"

namespace {

using qor::kernel::logged_step;

std::atomic<char> g_safemode{0};

void bind(const char *name, void *what) { gensym(name)->binding = what; }

void syscrypto_init() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    qor::kernel::b64_bind_symbols();
}

// The kernel finds bundles and starts programs through the file layer.
void install_file_services() {
    qor::kernel::file_services services;
    services.path_to_native = qor::files::path_to_native;
    services.item_native_path = qor::files::item_native_path;
    services.name_is_single = qor::files::path_name_is_single;
    qor::kernel::file_services_set(services);
}

// The patcher reaches the editing layers' services through its table; those
// not written yet are the stand-ins of pending_services.
void install_editor_services() {
    qor::patcher::editor_services services;
    services.defaults_setdefaultvalue = ::defaults_setdefaultvalue;
    qor::patcher::editor_services_set(services);
}

}  // namespace

extern "C" void qor_safemode_set(char on) { g_safemode.store(on ? 1 : 0); }
extern "C" char qor_safemode_get(void) { return g_safemode.load(); }

// The kernel's part of the start-up, one step a line, in the order they must
// run; the pairs of log lines come from logged_step.
extern "C" void qor_core_init(int flags) {
    qor::kernel::target_flags_add(flags);
    qor::files::path_initappname();
    logging_init();
    qorlogger_log(nullptr, 2, "Qor is starting: %s", qor_version_text());
    yorv_enable_asan_options();
    qor::kernel::systhread_init();
    mess_init();
    bind("##is_qor_target_editor##", reinterpret_cast<void *>(&qor_core_is_qor_target_editor));
    bind("##is_qor_target_qtx##", reinterpret_cast<void *>(&qor_core_is_qor_target_qtx));
    logged_step("path_getappfileref", [] { qor::files::path_getappfileref(); });
    logged_step("utils_init", [] { gensym("willfree"); });
    logged_step("defer_init", defer_init);
    logged_step("obex_init", [] { obex_init(); });
    logged_step("weakptr_initclass", weakptr_initclass);
    logged_step("qnew_init", [] { qor::kernel::qnew_init(); });
    logged_step("globalsymbol_initclass", globalsymbol_initclass);
    logged_step("charset_init", charset_init);
    logged_step("jsonreader_initclass", jsonreader_initclass);
    logged_step("jsonwriter_initclass", jsonwriter_initclass);
    logged_step("inletoutlet_init", inletoutlet_init);
    logged_step("msg_stack_init", [] { msg_stack_init(); });
    logged_step("fileformat_init", fileformat_init);
    logged_step("path_init", [] { qor::files::path_init(); });
    install_file_services();
    logged_step("eventcontext_startup", [] { qor::kernel::eventcontext_startup(); });
    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);  // start-up is in progress until it ends below
    logged_step("sched_init", [] { qor::kernel::sched_init(); });
    logged_step("syscrypto_init", syscrypto_init);
    logged_step("itm_initclass", itm_initclass);
    logged_step("sysmidi_initclass", sysmidi_initclass);
    logged_step("jmidifile_initclass", jmidifile_initclass);
    logged_step("proxy_initclass", proxy_initclass);
    logged_step("sched_start", [] { qor::kernel::sched_start(); });
    logged_step("eventreporter_init", qor::kernel::eventreporter_init);
    eventcontext_end_imp(eventcontext_get());
    logged_step("jpatcher_kernel_syms_init", [] { qor::kernel::jpatcher_kernel_syms_init(); });
}

// The kernel's last step: what else runs threads or holds files has ended
// before (the application's shut-down).
extern "C" void qor_core_deinit(void) {
    systimer_stop();
    qorlogger_log(nullptr, 0, "Qor is quitting\n");
    logging_shutdown();
}

extern "C" void qor_early_startup(int flags) {
    register_qorcore_interface();
    install_editor_services();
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
    logged_step("jpatcher_api_init", jpatcher_api_init);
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
