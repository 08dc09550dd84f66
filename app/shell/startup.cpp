// The start-up sequences, which bring up the kernel and then every layer
// above it in a fixed order, the second phase that the low-priority queue
// runs once, the shut-down, and the entry points of a host that runs the
// program inside its own process. Steps whose subsystems are not written yet
// keep their place in the log and do nothing.
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "app/console/debug_output.h"
#include "app/interface/about_window.h"
#include "app/pending_services.h"
#include "qor/qor_clue.h"
#include "qor/qor_collectives.h"
#include "qor/qor_defaults.h"
#include "qor/qor_menus.h"
#include "app/qor_receiver.h"
#include "app/receiver/receiver.h"
#include "app/remote/remote.h"
#include "app/shell/shell.h"
#include "app/shell/workspace.h"
#include "files/paths/app_paths.h"
#include "files/preferences/filepreferences.h"
#include "files/paths/path_lists.h"
#include "files/paths/path_names.h"
#include "files/paths/path_table.h"
#include "files/paths/save_queue.h"
#include "files/preferences/preferences.h"
#include "files/paths/standard_folders.h"
#include "kernel/debugging/event_reporter.h"
#include "kernel/foundation/logged_step.h"
#include "kernel/foundation/logging.h"
#include "kernel/foundation/premade_symbols.h"
#include "kernel/foundation/threads.h"
#include "kernel/foundation/utilities.h"
#include "kernel/model/object_model.h"
#include "kernel/scheduling/eventcontext.h"
#include "kernel/scheduling/scheduler.h"
#include "kernel/system/externals.h"
#include "kernel/system/file_services.h"
#include "objects/legacy_fonts.h"
#include "objects/midi/midi_classes.h"
#include "patcher/boxes/box_palette.h"
#include "patcher/editing/editor_services.h"
#include "platform/folder_watch.h"
#include "platform/time.h"
#include "platform/x11_desktop.h"
#include "qor/qor.h"
#include "qor/qor_app.h"
#include "qor/qor_panels.h"
#include "qor/qor_debugger.h"
#include "qor/qor_jdrawing.h"
#include "qor/qor_internals.h"
#include "qor/qor_scheduler.h"

extern "C" {
char *g_qorapp_commandline = nullptr;
}

namespace {

using qor::kernel::as_method;
using qor::kernel::logged_step;

std::atomic<char> g_safemode{0};
std::atomic<char> g_nogui{0};
std::atomic<char> g_tarvstartup{0};
// Set once a host has started the life cycle; the second keeps a second
// qtx_exit from shutting down again.
bool g_hosted_started = false;
bool g_hosted_ended = false;

// The plug-in options of the audio and MIDI layers.
struct plug_options {
    long audio = 1, midi = 1, extra = 0;
} g_plug_options;

void bind(const char *name, void *what) { gensym(name)->binding = what; }

// A step of a subsystem not written yet: logged in its place, doing nothing.
void pending(const char *name, const char *argument = "") { logged_step(name, argument, [] {}); }

bool has(long flags, long bit) { return (flags & bit) != 0; }

// OpenSSL's crypto library is opened and initialised (its error strings, all
// ciphers and digests) when the kernel first uses it (kernel/foundation/
// crypto_library.h): nothing else in the process reaches it before then.
void syscrypto_init() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    qor::kernel::b64_bind_symbols();
}

bool settings_item_native_path(const char *name, const char *caller, std::string &native) {
    t_path settings = 0;
    return preferences_path(nullptr, 1, &settings) == 0 && settings &&
           qor::files::item_native_path(settings, name, caller, native);
}

// The kernel finds bundles and starts programs through the file layer, and
// the formats find the user's own files in the Settings folder.
void install_file_services() {
    qor::kernel::file_services services;
    services.path_to_native = qor::files::path_to_native;
    services.item_native_path = qor::files::item_native_path;
    services.name_is_single = qor::files::path_name_is_single;
    services.settings_item_native_path = settings_item_native_path;
    services.scope_of_search = qor::files::path_search_scope;
    qor::kernel::file_services_set(services);
    qor::files::path_search_listener_set(qor::kernel::class_search_changed);
}

// The patcher reaches the editing layers' services through its table (the
// debug output object among them); those not written yet are the stand-ins
// of pending_services.
void install_editor_services() {
    qor::patcher::editor_services services;
    services.defaults_setdefaultvalue = ::defaults_setdefaultvalue;
    services.defaults_register = ::defaults_register;
    services.defaults_update_transaction_object_apply = ::defaults_update_transaction_object_apply;
    services.debug_isenabled = ::qordebug_isenabled;
    services.debug_setformat = ::qordebug_setformat;
    services.workspace_inside_restore = [] { return qorworkspace_inside_restore(qorworkspace_getglobal(), nullptr); };
    services.runs_without_interface = qor::app::runs_without_interface;
    services.object_typed = ::qordb_object_typed;
    services.fakeobject_register = ::fakeobject_register;
    services.objectcollection_addtext = ::objectcollection_addtext;
    services.tag = ::qordb_tag;
    qor::patcher::editor_services_set(services);
}

// Text is UTF-8 whatever the user's settings; the American English locale may
// not be installed, the C library's own UTF-8 locale always is.
void set_locale() {
    qor::platform::date_locale();  // the user's region for dates, read from the environment first
    unsetenv("LANG");
    if (!std::setlocale(LC_ALL, "en_US.UTF-8")) std::setlocale(LC_ALL, "C.UTF-8");
}

void phase2(void *, symbol *, short, atom *) { qor_startup_phase2(); }

// The start-up's log lines are written as they come; a moment after it, on
// the main thread, the logging thread takes over. A program that only runs a
// patch and quits is gone by then, and never builds the thread's queue.
constexpr t_atom_long kLoggingThreadDelayMs = 1000;

// The start-up's clock, kept until the shut-down frees it. It may fire on the
// scheduler's thread; the logging thread is made on the main thread, from
// the low-priority queue.
void *g_loggingThreadClock = nullptr;

void start_logging_thread() {
    if (g_loggingThreadClock) return;
    g_loggingThreadClock = clock_new(nullptr, as_method(+[](void *) {
        defer_low(nullptr,
                  as_method(+[](void *, symbol *, short, atom *) { qor::kernel::logging_startthread(); }),
                  nullptr, 0, nullptr);
    }));
    if (g_loggingThreadClock) clock_fdelay(g_loggingThreadClock, kLoggingThreadDelayMs);
}

void stop_logging_thread_clock() {
    if (void *clock = std::exchange(g_loggingThreadClock, nullptr)) freeobject(static_cast<object *>(clock));
}

}  // namespace

extern "C" {

void qor_safemode_set(char on) { g_safemode.store(on ? 1 : 0); }
char qor_safemode_get(void) { return g_safemode.load(); }
void qor_nogui_set(char on) {
    if (on) qor::platform::x11::refuse();
    g_nogui.store(on ? 1 : 0);
}
void qor_settarvstartup(char on) { g_tarvstartup.store(on ? 1 : 0); }
char qor_gettarvstartup(void) { return g_tarvstartup.load(); }

// The kernel's part of the start-up, one step a line, in the order they must
// run; the pairs of log lines come from logged_step.
void qor_core_init(int flags) {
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
    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);  // the kernel's own steps are in progress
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
void qor_core_deinit(void) {
    systimer_stop();
    qorlogger_log(nullptr, 0, "Qor is quitting\n");
    logging_shutdown();
}

void qor_early_startup(int flags) {
    register_qorcore_interface();
    install_editor_services();
    qor::app::install_pump_triggers();
    set_locale();
    qor_core_init(flags);
    // Every patcher and box made from now on reports to the debug output.
    qordebug_initclass();
    // The log exists once the kernel has started.
    if (qor_safemode_get()) qorlogger_log(nullptr, QORLOG_LEVEL_INFO, "Qor is starting up in safe mode!");
    // Open until the main start-up ends.
    logged_step("eventcontext_begin", [] { eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr); });
    qor_patcher_early_init();
    g_plug_options = plug_options{};
    pending("obfile_init");
    logged_step("sketch_image_init", sketch_image_init);
    pending("object_refpage_init");
    logged_step("xmltree_init", xmltree_init);
    logged_step("param_hub_window_initclass", [] {
        if (auto f = qor::kernel::bound_function<void (*)()>("##param_hub_window_initclass##")) f();
    });
    logged_step("param_banks_window_initclass", [] {
        if (auto f = qor::kernel::bound_function<void (*)()>("##param_banks_window_initclass##")) f();
    });
    logged_step("parameter_map_window_initclass", [] {
        if (auto f = qor::kernel::bound_function<void (*)()>("##parameter_map_window_initclass##")) f();
    });
    pending("project_init");
    logged_step("filepreferences_initclass", filepreferences_initclass);
    logged_step("remoteqorpathsync_initclass", remoteqorpathsync_initclass);
    for (const char *step : {"get_qorversion", "translation_init"}) pending(step);
    logged_step("m_obj_init", m_obj_init);
    logged_step("preferences_defaults", preferences_defaults);
    logged_step("global_eventnotifier_init", [] { global_eventnotifier_init(); });
    logged_step("preferences_preload", preferences_preload);
    logged_step("path_initprefs", path_initprefs);
    pending("translation_initpaths");
    logged_step("simpleprefs_init", qor::files::simpleprefs_init);
}

long qor_startup(void) {
    const long flags = qor_target_flags_get();
    sysinfo_init();
    qorremote_init(g_qorapp_commandline, has(flags, QOR_TARGET_QTX) ? 1 : has(flags, QOR_TARGET_ANY_RUNTIME) ? 2 : 0);
    qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "-> qor_startup\n");
    const double start = steadyclock_gettime();
    logged_step("path_copyexamples", path_copyexamples);
    logged_step("path_tempfolder", [] { path_tempfolder(); });
    logged_step("xpcoll_init", xpcoll_init);
    logged_step("fontinfo_init", fontinfo_init);
    logged_step("fontmap_init", fontmap_init);
    logged_step("qorpcre_init", qorpcre_init);
    logged_step("sched_ui_init", sched_ui_init);
    logged_step("fileutils_init", fileutils_init);
    logged_step("boxcolor_init", boxcolor_init);
    pending("qordb_listener_init");
    logged_step("jpatcher_kernel_syms_init", [] { qor::kernel::jpatcher_kernel_syms_init(); });
    logged_step("qor_patcher_init", qor_patcher_init);
    logged_step("jpatcher_api_init", jpatcher_api_init);
    logged_step("filldemo_initclass", [] {
        if (auto filldemo = qor::patcher::interface_step_get("filldemo_initclass")) filldemo();
    });
    logged_step("preferences_startup", preferences_startup);
    defer_low(nullptr, as_method(phase2), nullptr, 0, nullptr);
    logged_step("onecopy_init", onecopy_init);
    logged_step("bitwrap_init", bitwrap_init);
    logged_step("internals_initclass", internals_initclass);
    // The single-key commands the program ships (no start-up script defines them yet).
    qor::app::key_commands_define_defaults();
    pending("startup_load", "init");
    pending("startup_load_from_packages", "init");
    for (const char *step : {"sysmidi_ui_initclass", "sysmidi_createinstance"}) pending(step);
    if (!has(flags, QOR_TARGET_HOSTED) || g_plug_options.midi) pending("sysmidi_initdrivers");
    logged_step("path_buildcache", path_buildcache);
    // Of the package start-up only the registering of the fonts is written:
    // the packages' and those of the search path's other "fonts" folders.
    logged_step("packages_startup", [] {
        qorapplication_addpackagefonts();
        qorapplication_addsearchpathfonts();
    });
    logged_step("ad_load_vyx", ad_load_vyx);
    pending("cweb_initclass");
    pending("startup_load", "extensions");
    if (!has(flags, QOR_TARGET_EDITOR_NODB)) pending("qordb_startup");
    if (!has(flags, QOR_TARGET_HOSTED)) logged_step("sysmenu_init", sysmenu_init);
    logged_step("interface_init", interface_init);
    pending("startup_load_from_packages", "extensions");
    pending("snippet_init");
    if (!has(flags, QOR_TARGET_ANY_RUNTIME)) {
        using setplugpath_fn = void (*)(long);
        if (auto f = qor::kernel::bound_function<setplugpath_fn>("##setplugpath##")) f(0);
    }
    logged_step("defaults_startup", defaults_startup);
    if (!has(flags, QOR_TARGET_HOSTED)) pending("prototype_init5");
    if (!has(flags, QOR_TARGET_ANY_RUNTIME)) logged_step("qorwindow_mayshow", qorwindow_mayshow);
    // A standalone application opens its own patcher and ends the start-up there.
    if (has(flags, QOR_TARGET_RUNTIME) && single_check()) logged_step("single_open", single_open);
    if (has(flags, QOR_TARGET_RUNTIME) && single_check()) {
        defer_low(nullptr, as_method(+[](void *, symbol *, short, atom *) { single_checkappforfiles(); }), nullptr,
                  0, nullptr);
        logged_step("eventcontext_end", [] { eventcontext_end(); });
        start_logging_thread();
        return 0;
    }
    // The clue window opens again when it was left open at the last quit.
    if (preferences_getchar("cluewindow_startup"))
        logged_step("jclue_show", [] { jclue_show(nullptr, nullptr, nullptr); });
    if (!has(flags, QOR_TARGET_EDITOR_NODB)) {
        pending("qordb_new");
        pending("qorupdatechecker_init");
    }
    logged_step("avauthchecker_init", avauthchecker_init);
    pending("translation_getpreferredlanguage");
    logged_step("eventcontext_end", [] { eventcontext_end(); });
    logged_step("path_setdefault", [] { path_setdefault(path_getapppath(), 0); });
    qorlogger_log(nullptr, QORLOG_LEVEL_TRACE, "<- qor_startup: %0.3f\n", steadyclock_gettime() - start);
    start_logging_thread();
    return 0;
}

long qor_startup_phase2(void) {
    static bool done = false;
    if (done) return 0;
    done = true;
    const long flags = qor_target_flags_get();
    const bool editor = has(flags, QOR_TARGET_EDITOR | QOR_TARGET_EDITOR_NODB);
    if (editor) pending("startup_load", "qor-startup");
    dropload_markready();
    if (editor) {
        qorworkspace_init();
        if (object *qor = qor::app::bound_receiver()) typedmess(qor, gensym("startuptour"), 0, nullptr);
    }
    return 0;
}

// None of these steps is logged; the kernel's own shut-down comes last.
void qor_shutdown(void) {
    stop_logging_thread_clock();
    // Nothing quitting needs to hear of changes on disk.
    qor::platform::folder_watch_shutdown();
    obex_shutdown();
    // The preferences, search paths and box history are written back unless
    // this target saves no preferences.
    if (!(qor_target_flags_get() & QOR_TARGET_EDITOR_NODB)) {
        preferences_shutdown();
        if (auto swatches = qor::patcher::interface_step_get("swatches_shutdown")) swatches();
        fontpanel_shutdown();
        path_saveprefpaths();
        fileutils_saveprefs();
        userhistory_save();
    }
    // Settings files handed to the writer thread reach the disk before the
    // process ends.
    qor::files::saves_stop();
    sched_close();
    path_deletetempfiles();
    quittask_exec();
    // Rows still on their way reach the terminal; later posts go there directly.
    qorwindow_shutdown();
    // The menu bars go while the toolkit they belong to still stands.
    sysmenu_shutdown();
    qorapplication_shutdown();
    systhread_shutdown();
    // The view's toolkit shut-down also shuts the drawing API down.
    if (auto uninit = qor::patcher::view_toolkit_get().uninitjuce)
        uninit();
    else
        jgraphics_shutdown();
    bitwrap_quit();
    fileformat_shutdown();
    ad_release_vyx();
    qor_core_deinit();
}

// --- A host that runs the program in its own process --------------------------------

void qtx_init(long flags) {
    if (!(flags & QOR_TARGET_HOSTED) || g_hosted_started) return;
    g_hosted_started = true;
    qor_early_startup(static_cast<int>(flags));
    qor_startup();
    qorapplication_init();
    // Clocks run on the scheduler's own thread, not through the host's idle calls.
    if (object *qor = qor::app::bound_receiver()) object_attr_setlong(qor, gensym("overdrive"), 1);
}

void qtx_idle(void) { sched_dequeue(); }

void plug_getoptions(long *audio, long *midi, long *extra) {
    if (audio) *audio = g_plug_options.audio;
    if (midi) *midi = g_plug_options.midi;
    if (extra) *extra = g_plug_options.extra;
}

void qtx_guiidle(void) {}

void qtx_exit(void) {
    if (!(qor_target_flags_get() & QOR_TARGET_HOSTED) || !g_hosted_started || g_hosted_ended) return;
    g_hosted_ended = true;
    qor_shutdown();
}

}  // extern "C"

bool qor::app::runs_without_interface() { return g_nogui.load() != 0; }
