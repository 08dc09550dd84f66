// The installed core-to-application tables, their setters and the forwarders
// through which kernel code calls the application.
#include "kernel/system/interfaces.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "qor/qor_core.h"

namespace qor::kernel {

// Lets kernel code call the application through tables that the application hands over at run
// time. A setter stores a table's address in one of these globals; a forwarder reads that global
// and passes its arguments on unchanged through call_table, which gives a zero result while the
// global is null. The three forwarders that carry message text write it to standard error instead,
// so that it is not lost. Nothing is copied or locked here: a table has to outlive its use, and
// has to be set before other threads make calls through it.
qorcore_interface *g_qorcore_interface = nullptr;
// These start as null constants, set before any constructor of a static object runs. A forwarder
// called that early therefore finds a null table and gives its neutral answer, whatever order the
// program's files are initialised in.
qorpatcher_interface *g_qorpatcher_interface = nullptr;
interface_dialog *g_dialog_interface = nullptr;
input_state_interface *g_input_state_interface = nullptr;
interface_jboxview *g_jboxview_interface = nullptr;
interface_jed *g_jed_interface = nullptr;
interface_jfont *g_jfont_interface = nullptr;
interface_jpatcher *g_jpatcher_interface = nullptr;
interface_jpatchercontroller *g_jpatchercontroller_interface = nullptr;
interface_qordb *g_qordb_interface = nullptr;
interface_preferences *g_preferences_interface = nullptr;
interface_project *g_project_interface = nullptr;
interface_textfield *g_textfield_interface = nullptr;
interface_wind *g_wind_interface = nullptr;
interface_workspace *g_workspace_interface = nullptr;
interface_xpcoll *g_xpcoll_interface = nullptr;

// The fallback for message text while no core table is installed. A kind other than the three
// tested gets no prefix, and a null text counts as empty. With POST_ERROR, both "no inlet" and "no
// inlet\n" come out as the single line "error: no inlet".
void post_to_stderr(long kind, const char *text) {
    const char *prefix = kind == POST_ERROR ? "error: "
                         : kind == POST_WARNING ? "warning: "
                         : kind == POST_BUG ? "bug: "
                                            : "";
    std::string line(prefix);
    line += text ? text : "";
    // Callers differ in whether their text ends in a newline, so one is taken off before one is
    // put on. Only the last is removed: "a\n\n" still leaves a blank line. The empty test comes
    // first because back() on an empty string is undefined, which an empty text without a prefix
    // would reach.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    line += '\n';
    // One write per line, so that posts from several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qor::kernel

namespace {

using namespace qor::kernel;

// Calls an operation of a table; a table that is not installed answers the
// neutral value of the operation's result (nothing, 0 or null).
template <auto Op, class Table, class... Args>
inline auto call_table(Table *table, Args... args) {
    using Result = std::invoke_result_t<decltype(Op), Table *, Args...>;
    // The pointer came in by value, so the test and the call below see the same table even if a
    // setter runs in between. The test is repeated on every call: a table installed later is used
    // from the next call on, and setting null brings the neutral answers back. Result{} is null
    // for a pointer, 0 for a number and false for a bool.
    if (!table) [[unlikely]] {
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result{};
    }
    // Op is a pointer to a member function, so a virtual operation still dispatches to the table's
    // real class. Its address is taken without a signature, so an operation must not be
    // overloaded, and default arguments do not apply: a forwarder has to pass every one. A literal
    // 0 or NULL for a pointer parameter would be deduced as an integer and not compile; use
    // nullptr or a typed variable.
    return (table->*Op)(args...);
}

// The text of an argument-list operation, for standard error.
void vpost_to_stderr(long kind, const char *fmt, va_list args) {
    // Longer text is cut, not refused: a message of 3000 characters keeps its first 2047, and the
    // last byte holds the terminator. A newline lost in the cut does no harm, as post_to_stderr
    // ends the line itself.
    char buf[2048];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // A negative result means that the formatting failed and the buffer cannot be relied on, so it
    // is made an empty string. The call uses up args; the caller may only end the list afterwards,
    // not read it again.
    if (std::vsnprintf(buf, sizeof buf, fmt ? fmt : "", args) < 0) buf[0] = 0;
#pragma GCC diagnostic pop
    post_to_stderr(kind, buf);
}

}  // namespace

// QOR_CALL(table, op, args...) calls op of one of the installed tables above;
// QOR_CORE(op, args...) and the like name the table.
#define QOR_CALL(table, op, ...) \
    call_table<&std::remove_pointer_t<decltype(table)>::op>(table __VA_OPT__(, ) __VA_ARGS__)
// For example, QOR_CORE(isnewex, x) becomes
// call_table<&qorcore_interface::isnewex>(g_qorcore_interface, x). The operation is fixed when
// compiling, so a misspelt name or a wrong number of arguments stops the build. For an operation
// without arguments __VA_OPT__ leaves out the comma, which would otherwise be a syntax error.
#define QOR_CORE(op, ...) QOR_CALL(g_qorcore_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_PATCHER(op, ...) QOR_CALL(g_qorpatcher_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_DIALOG(op, ...) QOR_CALL(g_dialog_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_INPUT(op, ...) QOR_CALL(g_input_state_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_JBOXVIEW(op, ...) QOR_CALL(g_jboxview_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_JED(op, ...) QOR_CALL(g_jed_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_JFONT(op, ...) QOR_CALL(g_jfont_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_JPATCHER(op, ...) QOR_CALL(g_jpatcher_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_JPC(op, ...) QOR_CALL(g_jpatchercontroller_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_QORDB(op, ...) QOR_CALL(g_qordb_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_PREFS(op, ...) QOR_CALL(g_preferences_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_PROJECT(op, ...) QOR_CALL(g_project_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_TEXTFIELD(op, ...) QOR_CALL(g_textfield_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_WIND(op, ...) QOR_CALL(g_wind_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_WORKSPACE(op, ...) QOR_CALL(g_workspace_interface, op __VA_OPT__(, ) __VA_ARGS__)
#define QOR_XPCOLL(op, ...) QOR_CALL(g_xpcoll_interface, op __VA_OPT__(, ) __VA_ARGS__)

extern "C" {

// --- Setters -----------------------------------------------------------------

void qorcore_set_interface(qorcore_interface *table) { g_qorcore_interface = table; }
// A setter keeps the address alone: the caller still owns the table and must not free it while it
// is set. A second call replaces the first table without telling it, and null uninstalls. The
// kernel's globals are visible out here because the using directive in the unnamed namespace above
// carries through to the enclosing scope.
void qorpatcher_set_interface(qorpatcher_interface *table) { g_qorpatcher_interface = table; }
void set_dialog_interface(interface_dialog *table) { g_dialog_interface = table; }
void set_input_state_interface(input_state_interface *table) { g_input_state_interface = table; }
void set_jboxview_interface(interface_jboxview *table) { g_jboxview_interface = table; }
void set_jed_interface(interface_jed *table) { g_jed_interface = table; }
void set_jfont_interface(interface_jfont *table) { g_jfont_interface = table; }
void set_jpatcher_interface(interface_jpatcher *table) { g_jpatcher_interface = table; }
void set_jpatchercontroller_interface(interface_jpatchercontroller *table) {
    g_jpatchercontroller_interface = table;
}
void set_qordb_interface(interface_qordb *table) { g_qordb_interface = table; }
void set_preferences_interface(interface_preferences *table) { g_preferences_interface = table; }
void set_project_interface(interface_project *table) { g_project_interface = table; }
void set_textfield_interface(interface_textfield *table) { g_textfield_interface = table; }
void set_wind_interface(interface_wind *table) { g_wind_interface = table; }
void set_workspace_interface(interface_workspace *table) { g_workspace_interface = table; }
void set_xpcoll_interface(interface_xpcoll *table) { g_xpcoll_interface = table; }

// --- The core table ----------------------------------------------------------

long qorcore_attribute_isstyleattr(object *attr) { return QOR_CORE(attribute_isstyleattr, attr); }
long qorcore_class_buildprototype(qorclass *c) { return QOR_CORE(class_buildprototype, c); }
t_dictionary *qorcore_class_cloneprototype(qorclass *c) { return QOR_CORE(class_cloneprototype, c); }
long qorcore_class_parameter_init(qorclass *c) { return QOR_CORE(class_parameter_init, c); }
// Without a table d comes back unchanged. This holds for the other forwarders that are given a
// dictionary to fill or alter: they never touch it themselves.
long qorcore_dictionary_copyunique_defaults(t_dictionary *d, qorclass *c) {
    return QOR_CORE(dictionary_copyunique_defaults, d, c);
}
long qorcore_external_load(const char *filename, t_path path, symbol *classname) {
    return QOR_CORE(external_load, filename, path, classname);
}
short qorcore_isnewex(object *x) { return QOR_CORE(isnewex, x); }
object *qorcore_jbox_get_object(object *box) { return QOR_CORE(jbox_get_object, box); }
void qorcore_loader_setpath(t_fourcc type, t_path path) { QOR_CORE(loader_setpath, type, path); }
void qorcore_object_consolepurge(object *x) { QOR_CORE(object_consolepurge, x); }
long qorcore_object_parameter_alloc(object *x) { return QOR_CORE(object_parameter_alloc, x); }

void qorcore_object_poststring(object *x, long kind, long flags, const char *text) {
    // Not routed through QOR_CORE, whose neutral answer would drop the message. The fallback has
    // no use for x or flags, so the line on standard error does not say which object posted it.
    // The global is read once into core, so the test and the call use the same table.
    if (qorcore_interface *core = g_qorcore_interface) [[likely]]
        core->object_poststring(x, kind, flags, text);
    else
        post_to_stderr(kind, text);
}

t_dictionary *qorcore_object_refpage_get_class_info_fromclassname(symbol *classname) {
    return QOR_CORE(object_refpage_get_class_info_fromclassname, classname);
}
object *qorcore_object_reveal(object *x, long flag) { return QOR_CORE(object_reveal, x, flag); }

// The variable arguments are gathered into a va_list here, since C++ cannot pass an ellipsis on to
// another function. The table's operation takes the list in its place.
void qorcore_ouchstring(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // Just one of the two branches may run, because each reads the argument list and it can be
    // read only once. The fallback posts as POST_PLAIN, so the text is not marked as an error.
    if (qorcore_interface *core = g_qorcore_interface)
        core->ouchstring(fmt, args);
    else
        vpost_to_stderr(POST_PLAIN, fmt, args);
    // The language requires va_end in the same function as va_start, on every path out. An early
    // return added above would have to call it too.
    va_end(args);
}

// Works as qorcore_ouchstring does, but the fallback marks the text as an error and leaves out x.
// With the format "%s: bad index %ld" and the arguments "gate" and 3L, standard error gets "error:
// gate: bad index 3".
void qorcore_object_error_obtrusive(object *x, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (qorcore_interface *core = g_qorcore_interface)
        core->object_error_obtrusive(x, fmt, args);
    else
        vpost_to_stderr(POST_ERROR, fmt, args);
    va_end(args);
}

void qorcore_packages_handlesupportfolder(t_path path) { QOR_CORE(packages_handlesupportfolder, path); }
// With no core table the result is null and *toppatcher is not written, so a caller that reads it
// afterwards has to set it beforehand.
object *qorcore_event_getproject(object **toppatcher) { return QOR_CORE(event_getproject, toppatcher); }
short qorcore_event_locatefile_collectiveload(char *filename, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                                              short numtypes) {
    return QOR_CORE(event_locatefile_collectiveload, filename, path, type, typelist, numtypes);
}
void qorcore_packages_resume_startup(void) { QOR_CORE(packages_resume_startup); }
long qorcore_packages_suspend_startup(void) { return QOR_CORE(packages_suspend_startup); }
// Null when there is no core table, which is not the same as an empty list: test the pointer
// before walking it.
const char **qorcore_packages_getsearchpaths(void) { return QOR_CORE(packages_getsearchpaths); }
t_path qorcore_packages_getpackagepath_caseinsensitive(const char *packagename) {
    return QOR_CORE(packages_getpackagepath_caseinsensitive, packagename);
}
t_hashtab *qorcore_packages_getpackagebasepaths(void) { return QOR_CORE(packages_getpackagebasepaths); }
long qorcore_single_check(void) { return QOR_CORE(single_check); }
void qorcore_filepreferences_update(void) { QOR_CORE(filepreferences_update); }
// Without a table nothing is remembered and the answer is 0, whatever was passed in disable.
long qorcore_loader_setdisablesetoldreadatom(long disable) { return QOR_CORE(loader_setdisablesetoldreadatom, disable); }
void qorcore_packages_path_build(void) { QOR_CORE(packages_path_build); }
long qorcore_textpreferences_default(t_path path) { return QOR_CORE(textpreferences_default, path); }
void qorcore_parameter_free(void) { QOR_CORE(parameter_free); }
void qorcore_parameter_map_global_midievent(t_midi_eventnotification *event) {
    QOR_CORE(parameter_map_global_midievent, event);
}
long qorcore_wiretap_redraw(void) { return QOR_CORE(wiretap_redraw); }
void qorcore_qorwindow_showoutput(object *x) { QOR_CORE(qorwindow_showoutput, x); }
// The popup is an opaque pointer that only the table understands. When it is null because no table
// was installed, showing or freeing it does nothing here as long as that stays so; once a table is
// set, the same null is passed on to it. Test the result before using it.
void *qorcore_popup_new(void) { return QOR_CORE(popup_new); }
void qorcore_popup_free(void *popup) { QOR_CORE(popup_free, popup); }
void qorcore_popup_show(void *popup, object *x, const char *text) { QOR_CORE(popup_show, popup, x, text); }
long qorcore_qorwindowcontroller_showstandalone(void) { return QOR_CORE(qorwindowcontroller_showstandalone); }
long qorcore_class_attr_dynamiccolor_init(qorclass *c, symbol *attrname, long flags) {
    return QOR_CORE(class_attr_dynamiccolor_init, c, attrname, flags);
}
void qorcore_object_dynamiccolor_postprocess(object *x, t_dictionary *d) {
    QOR_CORE(object_dynamiccolor_postprocess, x, d);
}

// --- The patcher bridge ------------------------------------------------------

object *qorpatcher_jmouse_getobject(void) { return QOR_PATCHER(jmouse_getobject); }
void qorpatcher_jboxgroup_restorefromdictionary(object *patcher, t_dictionary *d) {
    QOR_PATCHER(jboxgroup_restorefromdictionary, patcher, d);
}
void qorpatcher_jboxgroup_appendtodictionary(object *patcher, t_dictionary *d) {
    QOR_PATCHER(jboxgroup_appendtodictionary, patcher, d);
}
long qorpatcher_jbox_invalidate_layer(object *box, object *view, symbol *layer) {
    return QOR_PATCHER(jbox_invalidate_layer, box, view, layer);
}
// The colour is handed back through the pointer alone and there is no result to test. Give *color
// a usable value first, as it is left alone when no table is installed.
void qorpatcher_fillspec_getfillcolor_atposition(void *fill, double position, t_jrgba *color) {
    QOR_PATCHER(fillspec_getfillcolor_atposition, fill, position, color);
}
void *qorpatcher_packages_getserverpackages(void) { return QOR_PATCHER(packages_getserverpackages); }
void *qorpatcher_snippet_file_to_dbid(const char *filename, t_path path) {
    return QOR_PATCHER(snippet_file_to_dbid, filename, path);
}
void qorpatcher_templates_applyattributes(object *x, symbol *templatename) {
    QOR_PATCHER(templates_applyattributes, x, templatename);
}
void *qorpatcher_recent_add(const char *filename, t_path path, t_fourcc type, short flags) {
    return QOR_PATCHER(recent_add, filename, path, type, flags);
}
// Nothing is released here: the path or context belongs to the table's side, and without a table
// the call has no effect at all.
void qorpatcher_jgraphics_path_destroy(t_jpath *path) { QOR_PATCHER(jgraphics_path_destroy, path); }
void qorpatcher_jgraphics_destroy(t_jgraphics *g) { QOR_PATCHER(jgraphics_destroy, g); }
// Set *edited to null before the call. Without a table it is not written, and the result of 0 does
// not show whether it holds a text.
long qorpatcher_jdialog_showtext(const char *prompt, const char *text, long flags, char **edited) {
    return QOR_PATCHER(jdialog_showtext, prompt, text, flags, edited);
}

// --- File dialogs ------------------------------------------------------------

short interface_open_dialog(char *filename, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                            short numtypes) {
    // The name, folder and type are outputs written by the table alone. With none installed the
    // result is 0 and all three keep what the caller put there, so fill them with known values
    // first. The same goes for the two save dialogs and interface_getfolder.
    return QOR_DIALOG(open_dialog, filename, path, type, typelist, numtypes);
}
// This and the next two calls pass a setting on at once and keep no copy. One made before the
// dialog table is installed is dropped, not delivered later, so it has to be made again for a
// dialog shown after that.
void *interface_saveas_promptset(const char *prompt) { return QOR_DIALOG(saveas_promptset, prompt); }
void interface_saveas_autoextension(bool on) { QOR_DIALOG(saveas_autoextension, on); }
void interface_saveas_setselectedtype(t_fourcc type) { QOR_DIALOG(saveas_setselectedtype, type); }
short interface_saveasdialog_extended(char *filename, t_path *path, t_fourcc *type,
                                      const t_fourcc *typelist, short numtypes) {
    return QOR_DIALOG(saveasdialog_extended, filename, path, type, typelist, numtypes);
}
short interface_saveasdialog_extended_filetypelist(char *filename, t_path *path, t_filetype *type,
                                                   t_filetypelist *typelist) {
    return QOR_DIALOG(saveasdialog_extended_filetypelist, filename, path, type, typelist);
}
short interface_getfolder(t_path *path) { return QOR_DIALOG(getfolder, path); }
void interface_dialog_setkey(t_fourcc key) { QOR_DIALOG(dialog_setkey, key); }

// --- Input state -------------------------------------------------------------

short interface_ShiftKeyDown(void) { return QOR_INPUT(ShiftKeyDown); }
// 0 stands for a key that is not down, so code running without the application acts as if no
// modifier were held.
short interface_CmdKeyDown(void) { return QOR_INPUT(CmdKeyDown); }

// --- Box views ---------------------------------------------------------------

long interface_jboxview_cachejboxviewattributes(object *box, t_dictionary *d) {
    return QOR_JBOXVIEW(jboxview_cachejboxviewattributes, box, d);
}
long interface_jboxview_can_display_containingview(object *box) {
    // The 0 given without a table looks the same as a plain no, so callers take their path for a
    // box that cannot be shown.
    return QOR_JBOXVIEW(jboxview_can_display_containingview, box);
}
long interface_jboxview_restorejboxviewattributes(object *box) {
    return QOR_JBOXVIEW(jboxview_restorejboxviewattributes, box);
}
void interface_jboxview_updatescrollbars(object *box) { QOR_JBOXVIEW(jboxview_updatescrollbars, box); }
void interface_jboxview_notifybgcolor(object *box) { QOR_JBOXVIEW(jboxview_notifybgcolor, box); }
long interface_jboxview_dictionary_appendattributes(object *box, t_dictionary *d) {
    return QOR_JBOXVIEW(jboxview_dictionary_appendattributes, box, d);
}

// --- Text editor -------------------------------------------------------------

object *interface_jed_openfile(const char *filename, t_path path) {
    return QOR_JED(jed_openfile, filename, path);
}
object *interface_jed_binbuf(t_binbuf *b) { return QOR_JED(jed_binbuf, b); }

// --- Fonts -------------------------------------------------------------------

t_jfont *interface_jfont_create(const char *family, long slant, long weight, double size) {
    // Null without a table. A font obtained here is given back through interface_jfont_destroy, so
    // both calls should be made with the same table installed.
    return QOR_JFONT(jfont_create, family, slant, weight, size);
}
void interface_jfont_destroy(t_jfont *font) { QOR_JFONT(jfont_destroy, font); }
// The neutral answer is 0.0, so code that divides by the ratio has to test for it first.
double interface_jfont_get_heighttocharheightratio(t_jfont *font) {
    return QOR_JFONT(jfont_get_heighttocharheightratio, font);
}

// --- Patchers ----------------------------------------------------------------

void interface_jpatcher_error_obtrusive_owner(object *patcher, object *x, const char *message,
                                              object *listener, long param, const char *linktext,
                                              const char *hyperlink, symbol *dontshowid) {
    // Unlike qorcore_object_error_obtrusive, this takes finished text: a percent sign in the
    // message is not expanded here. It also has no fallback to standard error, so without a
    // patcher table the message is lost.
    QOR_JPATCHER(jpatcher_error_obtrusive_owner, patcher, x, message, listener, param, linktext,
        hyperlink, dontshowid);
}
char interface_jpatcher_get_outletsdisabled(object *patcher) {
    return QOR_JPATCHER(jpatcher_get_outletsdisabled, patcher);
}
// Nothing is stored on this side. With no table, setting 1 and then calling
// interface_jpatcher_get_outletsdisabled gives 0, so do not use the pair to keep state before the
// application is up.
void interface_jpatcher_set_outletsdisabled(object *patcher, char disabled) {
    QOR_JPATCHER(jpatcher_set_outletsdisabled, patcher, disabled);
}
// Without a table the answer is null, not the patcher that was passed in, even if that one is
// already at the top.
object *interface_jpatcher_get_toppatcher(object *patcher) {
    return QOR_JPATCHER(jpatcher_get_toppatcher, patcher);
}
long interface_jpatcher_workspace_qtx_restore(object *patcher, t_hashtab *entry) {
    return QOR_JPATCHER(jpatcher_workspace_qtx_restore, patcher, entry);
}
void interface_jpatcher_workspace_recoveredits(object *box) {
    QOR_JPATCHER(jpatcher_workspace_recoveredits, box);
}
void interface_jpatcher_workspace_add(object *patcher) { QOR_JPATCHER(jpatcher_workspace_add, patcher); }
void *interface_jpatcher_workspace_remove(object *patcher) {
    return QOR_JPATCHER(jpatcher_workspace_remove, patcher);
}
void interface_jpatcher_toolbarmods_appendtodictionary(object *patcher, t_dictionary *d) {
    QOR_JPATCHER(jpatcher_toolbarmods_appendtodictionary, patcher, d);
}
long interface_jpatcher_toolbarmods_fromdictionary(object *patcher, t_dictionary *d) {
    return QOR_JPATCHER(jpatcher_toolbarmods_fromdictionary, patcher, d);
}
void interface_jpatcher_cleardependencies(object *patcher) {
    QOR_JPATCHER(jpatcher_cleardependencies, patcher);
}
void interface_jpatcher_cleardependencylist(object *patcher) {
    QOR_JPATCHER(jpatcher_cleardependencylist, patcher);
}
long interface_jpatcher_doappenddependencycachetofile(object *patcher, long flag) {
    return QOR_JPATCHER(jpatcher_doappenddependencycachetofile, patcher, flag);
}
// Saving and restoring both answer 0 when no table is installed, and d is left as it was. To learn
// whether anything was saved, look in d and not at the result alone.
long interface_jpatcher_savedependencies(object *patcher, t_dictionary *d) {
    return QOR_JPATCHER(jpatcher_savedependencies, patcher, d);
}
long interface_jpatcher_restoredependencies(object *patcher, t_dictionary *d) {
    return QOR_JPATCHER(jpatcher_restoredependencies, patcher, d);
}

// --- Patcher edit controllers ------------------------------------------------

void interface_jpatchercontroller_addsnapshot(object *controller, object *x, t_dictionary *d, long index) {
    // The snapshot calls name their target differently: adding takes an index but no name,
    // replacing takes a name but no index, and deleting and moving take both. The arguments go on
    // in the order given, with no check of the index here.
    QOR_JPC(jpatchercontroller_addsnapshot, controller, x, d, index);
}
void interface_jpatchercontroller_replacesnapshot(object *controller, object *x, symbol *name,
                                                  t_dictionary *d) {
    QOR_JPC(jpatchercontroller_replacesnapshot, controller, x, name, d);
}
void interface_jpatchercontroller_deletesnapshot(object *controller, object *x, symbol *name, long index) {
    QOR_JPC(jpatchercontroller_deletesnapshot, controller, x, name, index);
}
void interface_jpatchercontroller_movesnapshot(object *controller, object *x, symbol *name, long index) {
    QOR_JPC(jpatchercontroller_movesnapshot, controller, x, name, index);
}
// The three symbols have one type, so the compiler does not notice if two are swapped; they reach
// the table in this order.
void interface_jpatchercontroller_namesnapshot(object *controller, object *x, symbol *s1, symbol *s2,
                                               symbol *s3) {
    QOR_JPC(jpatchercontroller_namesnapshot, controller, x, s1, s2, s3);
}
// No nesting count is kept here. Each begin and each end goes straight to the table, so the caller
// has to match them, also when it leaves early on an error.
void *interface_jpatchercontroller_wrapper_begin(object *controller, symbol *name) {
    return QOR_JPC(jpatchercontroller_wrapper_begin, controller, name);
}
void *interface_jpatchercontroller_wrapper_end(object *controller, long discard) {
    return QOR_JPC(jpatchercontroller_wrapper_end, controller, discard);
}
void interface_jpatchercontroller_mapping_state(object *controller, t_dictionary *d) {
    QOR_JPC(jpatchercontroller_mapping_state, controller, d);
}
// Both dictionaries have the same type, and swapping them would compile: the state before the edit
// comes first.
long interface_jpatchercontroller_mapping_update(object *controller, t_dictionary *before,
                                                 t_dictionary *after) {
    return QOR_JPC(jpatchercontroller_mapping_update, controller, before, after);
}
long interface_jpatchercontroller_mapping_delete(object *controller, t_dictionary *d, char flag) {
    return QOR_JPC(jpatchercontroller_mapping_delete, controller, d, flag);
}
long interface_jpatchercontroller_mapping_create(object *controller, t_dictionary *d, char flag) {
    return QOR_JPC(jpatchercontroller_mapping_create, controller, d, flag);
}
// argv goes on as a pointer with no copy made, so it must hold at least argc atoms until the call
// returns. The same applies to interface_jpatchercontroller_parameterbanks_editbank.
long interface_jpatchercontroller_parameterbanks_newbank(object *controller, object *x, long index,
                                                         symbol *name, long argc, atom *argv) {
    return QOR_JPC(jpatchercontroller_parameterbanks_newbank, controller, x, index, name, argc, argv);
}
long interface_jpatchercontroller_parameterbanks_deletebank(object *controller, object *x, long index) {
    return QOR_JPC(jpatchercontroller_parameterbanks_deletebank, controller, x, index);
}
long interface_jpatchercontroller_parameterbanks_editbank(object *controller, object *x, long index,
                                                          symbol *name, long argc, atom *argv) {
    return QOR_JPC(jpatchercontroller_parameterbanks_editbank, controller, x, index, name, argc, argv);
}

// --- The object database -----------------------------------------------------

long interface_qordb_addfile(const char *pathname, long *id) { return QOR_QORDB(qordb_addfile, pathname, id); }
void *interface_qordb_addfolder(t_path path) { return QOR_QORDB(qordb_addfolder, path); }
void interface_qordb_enablenotifications(long on) { QOR_QORDB(qordb_enablenotifications, on); }
// Without a table the buffer is not written, not even with a terminator. Check the result for null
// or empty the buffer first, before reading conformed as a string.
void *interface_qordb_pathname_conform(const char *pathname, char *conformed) {
    return QOR_QORDB(qordb_pathname_conform, pathname, conformed);
}
long interface_qordb_removefile(const char *pathname) { return QOR_QORDB(qordb_removefile, pathname); }
void interface_qordb_removefolder(t_path path) { QOR_QORDB(qordb_removefolder, path); }
// Start and end are passed on singly, with no depth kept here. Match them on every path, and do
// not set or clear the database table between the two, or the table would see one without the
// other.
void interface_qordb_transaction_start(void) { QOR_QORDB(qordb_transaction_start); }
void interface_qordb_transaction_end(void) { QOR_QORDB(qordb_transaction_end); }
long interface_qordb_update_setready(long ready) { return QOR_QORDB(qordb_update_setready, ready); }
long interface_qordb_user_singleton_import(t_atomarray *pathnames) {
    return QOR_QORDB(qordb_user_singleton_import, pathnames);
}
void interface_qordb_user_singleton_add(const char *pathname) { QOR_QORDB(qordb_user_singleton_add, pathname); }
void interface_qordb_user_singleton_remove(const char *pathname) {
    QOR_QORDB(qordb_user_singleton_remove, pathname);
}
// Without a table 0 is the answer for any path, even one just passed to
// interface_qordb_user_singleton_add, since that call was dropped too.
long interface_qordb_user_singleton_exists(const char *pathname) {
    return QOR_QORDB(qordb_user_singleton_exists, pathname);
}
t_atomarray *interface_qordb_user_singleton_getall(void) { return QOR_QORDB(qordb_user_singleton_getall); }
object *interface_qordb_getlistener(void) { return QOR_QORDB(qordb_getlistener); }
// Go by the returned pointer, not by result: with no table null comes back even if the caller
// supplied a result dictionary, which then keeps its former contents.
t_dictionary *interface_qordb_search(t_dictionary *criteria, t_dictionary *result) {
    return QOR_QORDB(qordb_search, criteria, result);
}

// --- Preferences -------------------------------------------------------------

symbol *interface_preferences_getdefaultfontname(void) { return QOR_PREFS(preferences_getdefaultfontname); }
// Null rather than an empty symbol when no table is installed, so test it before reading the name.
// The font size below is 0 in that case. No default is filled in here; callers that can run
// without the application need their own.
symbol *interface_preferences_getsystemfontname(void) { return QOR_PREFS(preferences_getsystemfontname); }
double interface_preferences_getdefaultfontsize(void) { return QOR_PREFS(preferences_getdefaultfontsize); }
long interface_preferences_getdefaultjpatcherintegercoordinates(void) {
    return QOR_PREFS(preferences_getdefaultjpatcherintegercoordinates);
}
// argc and argv are outputs. Start them at 0 and null, so that a loop over the list does nothing
// when no table has written them.
long interface_preferences_attr_gettemplate_enum(object *x, void *attr, long *argc, atom **argv) {
    return QOR_PREFS(preferences_attr_gettemplate_enum, x, attr, argc, argv);
}
// The five strings share one type, so the compiler cannot catch a wrong order. A null result may
// mean just that no preferences table was installed yet; the definition is then dropped and not
// repeated later.
object *interface_preferences_define(const char *name, const char *type, const char *label, const char *style,
                                     const char *category, long attrflags, method get, method set,
                                     long flags) {
    return QOR_PREFS(preferences_define, name, type, label, style, category, attrflags, get, set, flags);
}
// variable is passed on as an address. Its value is neither read nor changed here, so without a
// table it keeps what the caller gave it.
object *interface_preferences_defineoption(const char *name, const char *label, const char *category,
                                           char *variable, method notify, long flags) {
    return QOR_PREFS(preferences_defineoption, name, label, category, variable, notify, flags);
}

// --- Projects ----------------------------------------------------------------

t_path interface_project_getdefaultpotentialvol(bool devices) {
    return QOR_PROJECT(project_getdefaultpotentialvol, devices);
}
// numtypes is a long here but a short in the dialog and collective searches. A count passed on
// from here to one of those is narrowed, and must not exceed 32767.
long interface_project_object_locatefile(object *project, char *filename, t_path *path, t_fourcc *type,
                                         const t_fourcc *typelist, long numtypes, long flags) {
    return QOR_PROJECT(project_object_locatefile, project, filename, path, type, typelist, numtypes, flags);
}
object *interface_project_newfrompatcherdictionary(object *patcher, t_dictionary *d) {
    return QOR_PROJECT(project_newfrompatcherdictionary, patcher, d);
}
// The name comes first here, while interface_project_newfrompatcherdictionary takes the patcher
// first.
object *interface_project_newfromdevicepatcher(symbol *name, object *patcher) {
    return QOR_PROJECT(project_newfromdevicepatcher, name, patcher);
}
t_path interface_project_getpackagepath(const char *packagename) {
    return QOR_PROJECT(project_getpackagepath, packagename);
}

// --- Text fields -------------------------------------------------------------

long interface_textfield_settext(object *textfield, const char *text) {
    return QOR_TEXTFIELD(textfield_settext, textfield, text);
}
// The five measurements are outputs, and none is written without a table. Set them beforehand, or
// a layout computed from them uses undefined values.
long interface_textfield_getlayoutinfo(object *textfield, long trailingspaces, double *width, double *height,
                                       long *numlines, double *minwidth, double *minheight) {
    return QOR_TEXTFIELD(textfield_getlayoutinfo, textfield, trailingspaces, width, height, numlines, minwidth,
                         minheight);
}
long interface_textfield_sizeboxtofittext(object *textfield, symbol *s, double width, double height) {
    return QOR_TEXTFIELD(textfield_sizeboxtofittext, textfield, s, width, height);
}

// --- Windows -----------------------------------------------------------------

long interface_wind_advise_explain(object *wind, const char *message, const char *explanation,
                                   const char *button1, const char *button2, const char *button3) {
    // With no window table nothing is shown and the result is 0 at once. Code that branches on the
    // button pressed therefore also has to do something sensible for 0 when nobody was asked.
    return QOR_WIND(wind_advise_explain, wind, message, explanation, button1, button2, button3);
}
void *interface_wind_allclean(void) { return QOR_WIND(wind_allclean); }
// May return: without a table it does nothing and the program goes on, so code after the call must
// not rely on the program having ended.
void interface_wind_quit(void) { QOR_WIND(wind_quit); }

// --- The workspace -----------------------------------------------------------

object *interface_qorworkspace_getglobal(void) { return QOR_WORKSPACE(qorworkspace_getglobal); }
// The workspace comes from interface_qorworkspace_getglobal, which gives null when no table is
// installed. Passing that null on here is then harmless, as the table is tested first and the
// answer is 0, the same as for no crash.
long interface_qorworkspace_prior_launch_did_crash(object *workspace) {
    return QOR_WORKSPACE(qorworkspace_prior_launch_did_crash, workspace);
}

// --- Collectives -------------------------------------------------------------

short interface_xpcoll_filesearch(const char *filename, t_path path, t_path *outpath, t_fourcc *type,
                                  const t_fourcc *typelist, short numtypes, char *foundname) {
    // outpath, type and foundname are outputs that keep their former contents when no collective
    // table is installed, so set them before the search.
    return QOR_XPCOLL(xpcoll_filesearch, filename, path, outpath, type, typelist, numtypes, foundname);
}
// Without a table the chain ends in zeros: this gives null, and interface_xpcoll_getpath and
// interface_xpcoll_getvol then give 0 for it. With one installed, a null collective is passed on
// to the table untested.
object *interface_xpcoll_fromvolid(t_path vol) { return QOR_XPCOLL(xpcoll_fromvolid, vol); }
t_path interface_xpcoll_getpath(object *collective) { return QOR_XPCOLL(xpcoll_getpath, collective); }
t_path interface_xpcoll_getvol(object *collective) { return QOR_XPCOLL(xpcoll_getvol, collective); }
t_path interface_xpcoll_gettemppath_forinstance(object *collective) {
    return QOR_XPCOLL(xpcoll_gettemppath_forinstance, collective);
}
short interface_xpcoll_gettype(const char *entryname, t_path vol, const t_fourcc *typelist, short numtypes,
                               t_fourcc *type) {
    return QOR_XPCOLL(xpcoll_gettype, entryname, vol, typelist, numtypes, type);
}
// fh is filled by the table alone. Set it to a known value first, since the 0 returned without a
// table comes with a handle that was never written.
long interface_xpcoll_openfile(const char *entryname, t_path vol, t_filehandle *fh, short permission) {
    return QOR_XPCOLL(xpcoll_openfile, entryname, vol, fh, permission);
}
short interface_xpcoll_sourcetype(const char *name, t_path vol) { return QOR_XPCOLL(xpcoll_sourcetype, name, vol); }
// name is not even terminated when there is no table, so make it an empty string before the call.
short interface_xpcoll_voltoname(t_path vol, char *name) { return QOR_XPCOLL(xpcoll_voltoname, vol, name); }
// The class name comes before the volume here, while qorcore_external_load takes the folder before
// the class name. Take care when changing one call into the other, above all with a literal 0,
// which converts to either type.
long interface_xpcoll_extload(const char *filename, symbol *classname, t_path vol) {
    return QOR_XPCOLL(xpcoll_extload, filename, classname, vol);
}
void *interface_xpcoll_getnamedentry(object *collective, symbol *name) {
    return QOR_XPCOLL(xpcoll_getnamedentry, collective, name);
}

}  // extern "C"
