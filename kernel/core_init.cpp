// Bringing the kernel up and down, and the target flags.
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <ctime>

#include "app/pending_services.h"
#include "files/app_paths.h"
#include "files/path_table.h"
#include "kernel/event_reporter.h"
#include "kernel/eventcontext.h"
#include "kernel/multigraph.h"
#include "kernel/obex.h"
#include "kernel/object_model.h"
#include "kernel/premade_symbols.h"
#include "kernel/scheduler.h"
#include "kernel/threads.h"
#include "kernel/utilities.h"
#include "qor/qor_atomarray.h"
#include "qor/qor_attr.h"
#include "qor/qor_charset.h"
#include "qor/qor_containers.h"
#include "qor/qor_class.h"
#include "qor/qor_core.h"
#include "qor/qor_debugger.h"
#include "qor/qor_dictionary.h"
#include "qor/qor_eventcontext.h"
#include "qor/qor_filetypes.h"
#include "qor/qor_json.h"
#include "qor/qor_hashtab.h"
#include "qor/qor_itm.h"
#include "qor/qor_linklist.h"
#include "kernel/inlet_outlet.h"
#include "kernel/logged_step.h"
#include "qor/qor_inlet.h"
#include "qor/qor_logging.h"
#include "qor/qor_string.h"
#include "qor/qor_symbols.h"

namespace {

// Starts and stops the kernel and answers which kind of target it runs for. qor_core_init records
// the target flags, gets logging and symbols going, then runs the subsystem start-ups as logged
// steps; obex_init among them builds the object model that later steps such as msg_stack_init
// stand on. The steps from sched_init to eventreporter_init run inside a start-up event context.
// obex_init keeps two flags, so that other kernel code can tell a start that has begun from one
// that has finished. qor_core_deinit ends only the timer and the logging.
int g_target_flags = 0;

// Between the moment initialised turns true and the moment complete does, the object model is
// partly built. When one of the two tables in obex_init cannot be made, initialised stays true and
// complete stays false.
struct obex_state {
    bool initialised = false;
    bool complete = false;
};
obex_state g_obex;

using qor::kernel::logged_step;

// gensym gives one symbol per name, so a later look-up of the same name finds this pointer. A
// second bind under that name replaces the first.
void bind(const char *name, void *what) { gensym(name)->binding = what; }

// OpenSSL performs each piece of its initialisation once per process, so both calls may be
// repeated. The cipher and digest options fill the tables that look-ups by name, such as
// EVP_get_digestbyname, search.
void syscrypto_init() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    qor::kernel::b64_bind_symbols();
}

}  // namespace

namespace qor::kernel {

bool obex_initialised() { return g_obex.initialised; }
bool obex_complete() { return g_obex.complete; }

}  // namespace qor::kernel

extern "C" {

int qor_target_flags_get(void) { return g_target_flags; }

// Either editor flag is enough, and the answer is reduced to 1 or 0 whatever bit was found.
long qor_core_is_qor_target_editor(void) {
    return (g_target_flags & (QOR_TARGET_EDITOR | QOR_TARGET_EDITOR_NODB)) ? 1 : 0;
}

long qor_core_is_qor_target_qtx(void) { return (g_target_flags & QOR_TARGET_QTX) ? 1 : 0; }

long obex_init(void) {
    if (g_obex.initialised) return 0;
    // Set before the work, so a call that arrives while the steps below run returns 0 at once and
    // does not make the classes again.
    g_obex.initialised = true;
    rand_setseed(rand_make_seed());
    rerand();
    qor::kernel::premade_entries_init();
    for (const char *name : {"default", "object_clone", "methods", "stdargs", "all", "time", "#S", "stylenames",
                             "parentstyle", "##fresh_#B##"})
        gensym(name);
    // These container classes are made ahead of the class namespace table, so their registration
    // waits for the loop that follows the table.
    linklist_initclass();
    hashtab_initclass();
    if (!qor::kernel::class_namespace_table_make()) {
        object_error(nullptr, "couldn't make class namespace");
        return -1;
    }
    symbol *nobox = gensym("nobox");
    for (qorclass *c : {qor::kernel::linklist_class(), qor::kernel::hashtab_class(), qor::kernel::hashtab_entry_class()})
        class_register(nobox, c);
    if (!qor::kernel::registration_tables_make()) {
        object_error(nullptr, "couldn't make registered object namespace");
        return -1;
    }
    method_object_initclass();
    qor::kernel::dll_initclass();
    atomarray_init();
    attr_init();
    qor::kernel::scheduler_global_init();
    reg_object_init();
    qor::kernel::outlet_lock_init();
    qor::kernel::object_reference_initclass();
    string_initclass();
    dictionary_initclass();
    quickmap_initclass();
    qor::kernel::symobject_initclass();
    qor::kernel::multinode_init();
    qor::kernel::multigraph_initclass();
    g_obex.complete = true;
    return 0;
}

// One step a line, in the order they must run; the pairs of log lines come
// from logged_step.
void qor_core_init(int flags) {
    // Flags are or-ed in and none is ever cleared: a call with 1 and then one with 4 leave 5.
    g_target_flags |= flags;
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
    logged_step("eventcontext_startup", [] { qor::kernel::eventcontext_startup(); });
    // Needs eventcontext_startup to have run, hence its place right after that step.
    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);  // start-up is in progress until it ends below
    logged_step("sched_init", [] { qor::kernel::sched_init(); });
    logged_step("syscrypto_init", syscrypto_init);
    logged_step("itm_initclass", itm_initclass);
    logged_step("sysmidi_initclass", sysmidi_initclass);
    logged_step("jmidifile_initclass", jmidifile_initclass);
    logged_step("proxy_initclass", proxy_initclass);
    logged_step("sched_start", [] { qor::kernel::sched_start(); });
    logged_step("eventreporter_init", qor::kernel::eventreporter_init);
    // Ends whatever context is current, which is the start-up one only if each step in between
    // closed the contexts it opened.
    eventcontext_end_imp(eventcontext_get());
    logged_step("jpatcher_kernel_syms_init", [] { qor::kernel::jpatcher_kernel_syms_init(); });
}

// The kernel's last step: what else runs threads or holds files has ended
// before (the application's shut-down).
void qor_core_deinit(void) {
    systimer_stop();
    // Logged before logging_shutdown, which has to stay the last call for this line to be written.
    qorlogger_log(nullptr, 0, "Qor is quitting\n");
    logging_shutdown();
}

}  // extern "C"
