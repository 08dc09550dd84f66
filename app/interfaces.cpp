// The application's side of the core-to-application tables: one class per
// table whose every operation calls the application function of the same
// name, and the installation of one static instance of each.
#include "qor/qor_interfaces.hpp"
#include "qor/qor_boxgroups.h"
#include "qor/qor_controller.h"
#include "qor/qor_jbox.h"

#include "app/console/console_services.h"
#include "app/console/console_window.h"
#include "app/pending_services.h"
#include "patcher/editing/contained_views.h"
#include "platform/desktop.h"
#include "app/qor_receiver.h"
#include "app/shell/quit_road.h"
#include "app/shell/shell.h"
#include "app/shell/workspace.h"
#include "app/widgets/dialogs_internal.h"
#include "files/preferences/filepreferences.h"
#include "files/preferences/preferences.h"
#include "qor/qor_accessors.h"
#include "qor/qor_app.h"
#include "qor/qor_boxtext.h"
#include "qor/qor_popup.h"
#include "qor/qor_collectives.h"
#include "qor/qor_jfont.h"
#include "qor/qor_core.h"
#include "qor/qor_external.h"
#include "qor/qor_jgraphics.h"
#include "qor/qor_styles.h"
#include "qor/qor_textfield.h"
#include "qor/qor_loadbang.h"
#include "qor/qor_loader.h"
#include "qor/qor_menus.h"
#include "qor/qor_obsolete.h"
#include "qor/qor_patchererrors.h"
#include "qor/qor_reveal.h"
// The patcher's dependencies and toolbar changes.
#include "patcher/editing/dependencies.h"
#include "patcher/editing/toolbar_changes.h"

namespace {

// The operations share their names with the functions they call, so every
// call below names the global function explicitly.

class qorapp_qorcore_interface final : public qorcore_interface {
public:
    // Inside the class the bare name would find this member first and call itself without end; the
    // leading :: is what reaches the application's function. The same holds for the other
    // operations that share a name with their target.
    long attribute_isstyleattr(object *attr) override { return ::attribute_isstyleattr(attr); }
    long class_buildprototype(qorclass *c) override { return ::class_buildprototype(c); }
    // The dictionary is handed back exactly as the function returned it. The adapters copy and
    // release nothing, so who owns a result is settled by the function called, not here.
    t_dictionary *class_cloneprototype(qorclass *c) override { return ::class_cloneprototype(c); }
    long class_parameter_init(qorclass *c) override { return ::class_parameter_init(c); }
    long dictionary_copyunique_defaults(t_dictionary *d, qorclass *c) override {
        return ::dictionary_copyunique_defaults(d, c);
    }
    // There are two results: the returned object and the one written through toppatcher, whose
    // address is passed on untouched.
    object *event_getproject(object **toppatcher) override { return ::event_getproject(toppatcher); }
    // filename, path and type are writable and can be changed by the call, while typelist is
    // read-only and has numtypes entries. The count is a short, so a longer list cannot be
    // described.
    short event_locatefile_collectiveload(char *filename, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                                          short numtypes) override {
        return ::event_locatefile_collectiveload(filename, path, type, typelist, numtypes);
    }
    // The order here is filename, path, classname. xpcoll_extload in the collective table takes
    // the class name before the volume, so arguments cannot be copied from one call to the other.
    long external_load(const char *filename, t_path path, symbol *classname) override {
        return ::external_load(filename, path, classname);
    }
    void filepreferences_update() override { ::filepreferences_update(); }
    short isnewex(object *x) override { return ::isnewex(x); }
    object *jbox_get_object(object *box) override { return ::jbox_get_object(box); }
    void loadbang_clearqueue() override { ::loadbang_clearqueue(); }
    void loadbang_dequeue() override { ::loadbang_dequeue(); }
    long loader_setdisablesetoldreadatom(long disable) override {
        return ::loader_setdisablesetoldreadatom(disable);
    }
    void loader_setpath(t_fourcc type, t_path path) override { ::loader_setpath(type, path); }
    long qor_unlockoverdrive(void *p, long flag) override { return ::qor_unlockoverdrive(p, flag); }
    void object_consolepurge(object *x) override { ::object_consolepurge(x); }
    long object_parameter_alloc(object *x) override { return ::object_parameter_alloc(x); }
    void object_poststring(object *x, long kind, long flags, const char *text) override {
        ::object_poststring(x, kind, flags, text);
    }
    t_dictionary *object_refpage_get_class_info_fromclassname(symbol *classname) override {
        return ::object_refpage_get_class_info_fromclassname(classname);
    }
    object *object_reveal(object *x, long flag) override { return ::object_reveal(x, flag); }
    // The table passes a va_list, which cannot be turned back into a "..." call, so this goes to
    // the _va form of the function. After the call the caller may only va_end its list, not read
    // from it again.
    void ouchstring(const char *fmt, va_list args) override { ::ouchstring_va(fmt, args); }
    // Also goes to a _va form, for the same reason as ouchstring; the object comes first, then the
    // format and its arguments.
    void object_error_obtrusive(object *x, const char *fmt, va_list args) override {
        ::object_error_obtrusive_va(x, fmt, args);
    }
    t_path packages_getpackagepath_caseinsensitive(const char *packagename) override {
        return ::packages_getpackagepath_caseinsensitive(packagename);
    }
    const char **packages_getsearchpaths() override { return ::packages_getsearchpaths(); }
    void packages_path_build() override { ::packages_path_build(); }
    void packages_resume_startup() override { ::packages_resume_startup(); }
    // Suspending answers a long and resuming answers nothing. No count of suspensions is kept
    // here, so matching the two is up to the callers and the functions behind them.
    long packages_suspend_startup() override { return ::packages_suspend_startup(); }
    void packages_handlesupportfolder(t_path path) override { ::packages_handlesupportfolder(path); }
    t_hashtab *packages_getpackagebasepaths() override { return ::packages_getpackagebasepaths(); }
    void parameter_free() override { ::parameter_free(); }
    void parameter_map_global_midievent(t_midi_eventnotification *event) override {
        ::parameter_map_global_midievent(event);
    }
    // filename is a writable buffer, not a constant string, so a literal must not be passed
    // through this operation.
    object *primload(char *filename, t_path path) override { return ::primload(filename, path); }
    long single_check() override { return ::single_check(); }
    long textpreferences_default(t_path path) override { return ::textpreferences_default(path); }
    // The one operation in this class whose target has another name: the table's wiretap_redraw
    // reaches wiretap_redraw_soon.
    long wiretap_redraw() override { return ::wiretap_redraw_soon(); }
    void qorwindow_showoutput(object *x) override { ::qorwindow_showoutput(x); }
    // The popup is an untyped handle. The caller keeps what popup_new returned and gives it to
    // popup_show and popup_free; nothing here remembers it, and the compiler cannot tell it from
    // another void pointer.
    void *popup_new() override { return ::popup_new(); }
    void popup_free(void *popup) override { ::popup_free(popup); }
    void popup_show(void *popup, object *x, const char *text) override { ::popup_show(popup, x, text); }
    long qorwindowcontroller_showstandalone() override { return ::qorwindowcontroller_showstandalone(); }
    // Separate from qorwindowcontroller_showstandalone, with the same signature. Crossing the two
    // would compile, so check the names when editing either.
    long qorwindowcontroller_showstandalone_frominterface() override {
        return ::qorwindowcontroller_showstandalone_frominterface();
    }
    long class_attr_dynamiccolor_init(qorclass *c, symbol *attrname, long flags) override {
        return ::class_attr_dynamiccolor_init(c, attrname, flags);
    }
    void object_dynamiccolor_postprocess(object *x, t_dictionary *d) override {
        ::object_dynamiccolor_postprocess(x, d);
    }
};

// Every operation is marked override, so a changed signature in the table's declaration stops the
// build here instead of leaving a method that nobody calls.
class qorapp_qorpatcher_interface final : public qorpatcher_interface {
public:
    object *jmouse_getobject() override { return ::jmouse_getobject(); }
    // Reading and writing the groups take the same arguments in the same order, patcher then
    // dictionary, so a swap of the two targets would go unnoticed by the compiler.
    void jboxgroup_restorefromdictionary(object *patcher, t_dictionary *d) override {
        ::jboxgroup_restorefromdictionary(patcher, d);
    }
    void jboxgroup_appendtodictionary(object *patcher, t_dictionary *d) override {
        ::jboxgroup_appendtodictionary(patcher, d);
    }
    long jbox_invalidate_layer(object *box, object *view, symbol *layer) override {
        return ::jbox_invalidate_layer(box, view, layer);
    }
    // Returns nothing; the color travels through the pointer, which must refer to storage of the
    // caller's.
    void fillspec_getfillcolor_atposition(void *fill, double position, t_jrgba *color) override {
        ::fillspec_getfillcolor_atposition(fill, position, color);
    }
    // The type is an int32_t here, where the file operations around it use t_fourcc.
    long appbuilder_logfile_forstandalonecopy(const char *filename, t_path path, int32_t type) override {
        return ::appbuilder_logfile_forstandalonecopy(filename, path, type);
    }
    void *packages_getserverpackages() override { return ::packages_getserverpackages(); }
    void *snippet_file_to_dbid(const char *filename, t_path path) override {
        return ::snippet_file_to_dbid(filename, path);
    }
    void templates_applyattributes(object *x, symbol *templatename) override {
        ::templates_applyattributes(x, templatename);
    }
    // The parameter is spelled name_space because namespace is a C++ keyword.
    t_dictionary *templates_loaddefault(symbol *name_space) override { return ::templates_loaddefault(name_space); }
    void *recent_add(const char *filename, t_path path, t_fourcc type, short flags) override {
        return ::recent_add(filename, path, type, flags);
    }
    void jgraphics_path_destroy(t_jpath *path) override { ::jgraphics_path_destroy(path); }
    void jgraphics_destroy(t_jgraphics *g) override { ::jgraphics_destroy(g); }
    // text goes in as a constant string, and edited is the address of a pointer that the function
    // can set. The adapter neither copies nor frees what comes back through it.
    long jdialog_showtext(const char *prompt, const char *text, long flags, char **edited) override {
        return ::jdialog_showtext(prompt, text, flags, edited);
    }
};

// The saveas_ settings are not held in this object: each goes straight to the application's
// function, so they apply to the application as a whole and not to one user of the table.
class qorapp_dialog final : public interface_dialog {
public:
    short open_dialog(char *filename, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                      short numtypes) override {
        return ::open_dialog(filename, path, type, typelist, numtypes);
    }
    void *saveas_promptset(const char *prompt) override { return ::saveas_promptset(prompt); }
    // The table takes a bool and the function a number, so true is passed as 1 and false as 0.
    void saveas_autoextension(bool on) override { ::saveas_autoextension(on ? 1 : 0); }
    void saveas_setselectedtype(t_fourcc type) override { ::saveas_setselectedtype(type); }
    short saveasdialog_extended(char *filename, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                                short numtypes) override {
        return ::saveasdialog_extended(filename, path, type, typelist, numtypes);
    }
    // Describes the choices with a t_filetype and a t_filetypelist and needs no count, unlike
    // saveasdialog_extended, which takes an array of type codes and its length.
    short saveasdialog_extended_filetypelist(char *filename, t_path *path, t_filetype *type,
                                             t_filetypelist *typelist) override {
        return ::saveasdialog_extended_filetypelist(filename, path, type, typelist);
    }
    short getfolder(t_path *path) override { return ::getfolder(path); }
    void dialog_setkey(t_fourcc key) override { ::dialog_setkey(key); }
};

// Key and button states answer 1 or 0.
inline short held(short state) { return state != 0; }

// Apart from CurrentOptionKeysDown, the states pass through held, so a raw value such as 128 or
// -32768 reaches the caller as 1. Code that compares the answer with 1 depends on that.
class qorapp_input_state final : public input_state_interface {
public:
    short CmdPeriodDown() override { return held(::CmdPeriodDown()); }
    short OptionKeyDown() override { return held(::OptionKeyDown()); }
    short ShiftKeyDown() override { return held(::ShiftKeyDown()); }
    short CmdKeyDown() override { return held(::CmdKeyDown()); }
    short AnyKeyDown() override { return held(::AnyKeyDown()); }
    // Passed on as it is, without held, so a value other than 0 and 1 survives. Wrapping it like
    // its neighbours would lose that.
    short CurrentOptionKeysDown() override { return ::CurrentOptionKeysDown(); }
    // The key code is not checked or translated here; only the answer is reduced to 1 or 0.
    short IsKeyDown(short keycode) override { return held(::IsKeyDown(keycode)); }
    short CtrlKeyDown() override { return held(::CtrlKeyDown()); }
    short AlphaLockDown() override { return held(::AlphaLockDown()); }
    short IsLeftMouseButtonDown() override { return held(::IsLeftMouseButtonDown()); }
};

class qorapp_jboxview final : public interface_jboxview {
public:
    long jboxview_cachejboxviewattributes(object *box, t_dictionary *d) override {
        return ::jboxview_cachejboxviewattributes(box, d);
    }
    // The != 0 turns a nonzero answer into 1. The other operations of this class that answer a
    // long pass the function's own value on.
    long jboxview_can_display_containingview(object *box) override {
        return ::jboxview_can_display_containingview(box) != 0;
    }
    long jboxview_restorejboxviewattributes(object *box) override {
        return ::jboxview_restorejboxviewattributes(box);
    }
    void jboxview_updatescrollbars(object *box) override { ::jboxview_updatescrollbars(box); }
    void jboxview_notifybgcolor(object *box) override { ::jboxview_notifybgcolor(box); }
    // Takes the box and then the dictionary, as jboxview_cachejboxviewattributes does; restoring
    // takes the box alone.
    long jboxview_dictionary_appendattributes(object *box, t_dictionary *d) override {
        return ::jboxview_dictionary_appendattributes(box, d);
    }
};

}  // namespace

// --- Text editor: the files of its windows (editor/text/jed_files.cpp) -------
namespace qor::editor {
// Declared by hand, so a change to the definitions must be repeated here. Different parameters
// would name another function and fail only when linking.
object *jed_openfile(const char *filename, t_path path);
object *jed_binbuf(t_binbuf *b);
}  // namespace qor::editor

namespace {

// Counts openings, not windows now open: nothing lowers it. It is a plain long without a lock,
// which is why it must be touched on the main thread alone.
long g_text_windows = 0;  // main thread

class qorapp_jed final : public interface_jed {
public:
    object *jed_openfile(const char *filename, t_path path) override {
        // The full qualification is needed because the member has the same name as the function. A
        // failed open gives null, which is returned to the caller and not counted.
        object *opened = qor::editor::jed_openfile(filename, path);
        // Without the interface the editor is made but never shown.
        if (opened && !qor::app::runs_without_interface()) ++g_text_windows;
        return opened;
    }
    // An editor made from a binbuf does not raise the count; only jed_openfile does.
    object *jed_binbuf(t_binbuf *b) override { return qor::editor::jed_binbuf(b); }
};

}  // namespace

// Defined outside the unnamed namespace so that other parts of the application can call it, while
// the counter itself stays private to this file. The figure only grows, so a caller can compare
// two readings to see whether a window was opened between them.
long qor::app::text_editor_windows_opened() { return g_text_windows; }

namespace {

class qorapp_jfont final : public interface_jfont {
public:
    // Slant and weight are both longs and sit side by side, so swapping them would compile; keep
    // the order family, slant, weight, size.
    t_jfont *jfont_create(const char *family, long slant, long weight, double size) override {
        return ::jfont_create(family, slant, weight, size);
    }
    // The adapter keeps no list of fonts: a pointer from jfont_create has to be handed back here
    // by whoever holds it.
    void jfont_destroy(t_jfont *font) override { ::jfont_destroy(font); }
    double jfont_get_heighttocharheightratio(t_jfont *font) override {
        return ::jfont_get_heighttocharheightratio(font);
    }
};

class qorapp_jpatcher final : public interface_jpatcher {
public:
    // message, linktext and hyperlink have the same type, so the compiler cannot catch two of them
    // changing places. The same goes for patcher, x and listener.
    void jpatcher_error_obtrusive_owner(object *patcher, object *x, const char *message, object *listener,
                                        long param, const char *linktext, const char *hyperlink,
                                        symbol *dontshowid) override {
        ::jpatcher_error_obtrusive_owner(patcher, x, message, listener, param, linktext, hyperlink, dontshowid);
    }
    char jpatcher_get_outletsdisabled(object *patcher) override { return ::jpatcher_get_outletsdisabled(patcher); }
    // The flag is a char in both directions, matching what jpatcher_get_outletsdisabled answers.
    void jpatcher_set_outletsdisabled(object *patcher, char disabled) override {
        ::jpatcher_set_outletsdisabled(patcher, disabled);
    }
    object *jpatcher_get_toppatcher(object *patcher) override { return ::jpatcher_get_toppatcher(patcher); }
    // Works from a hash table entry, where the other restoring operations of this class take a
    // dictionary.
    long jpatcher_workspace_qtx_restore(object *patcher, t_hashtab *entry) override {
        return ::jpatcher_workspace_qtx_restore(patcher, entry);
    }
    void jpatcher_workspace_recoveredits(object *box) override { ::jpatcher_workspace_recoveredits(box); }
    void jpatcher_workspace_add(object *patcher) override { ::jpatcher_workspace_add(patcher); }
    void *jpatcher_workspace_remove(object *patcher) override { return ::jpatcher_workspace_remove(patcher); }
    void jpatcher_toolbarmods_appendtodictionary(object *patcher, t_dictionary *d) override {
        ::jpatcher_toolbarmods_appendtodictionary(patcher, d);
    }
    // Reading the toolbar changes answers a long, which is passed on for the caller to judge;
    // writing them answers nothing.
    long jpatcher_toolbarmods_fromdictionary(object *patcher, t_dictionary *d) override {
        return ::jpatcher_toolbarmods_fromdictionary(patcher, d);
    }
    // A different call from jpatcher_cleardependencylist below, though the names and signatures
    // nearly match; each must keep its own target.
    void jpatcher_cleardependencies(object *patcher) override { ::jpatcher_cleardependencies(patcher); }
    void jpatcher_cleardependencylist(object *patcher) override { ::jpatcher_cleardependencylist(patcher); }
    long jpatcher_doappenddependencycachetofile(object *patcher, long flag) override {
        return ::jpatcher_doappenddependencycachetofile(patcher, flag);
    }
    // Saving and restoring have the same signature, so only the names keep them apart. Both hand
    // the function's long back unread.
    long jpatcher_savedependencies(object *patcher, t_dictionary *d) override {
        return ::jpatcher_savedependencies(patcher, d);
    }
    long jpatcher_restoredependencies(object *patcher, t_dictionary *d) override {
        return ::jpatcher_restoredependencies(patcher, d);
    }
};

// Every operation takes the controller as its first argument and the class stores none, so the
// single instance serves any number of controllers.
class qorapp_jpatchercontroller final : public interface_jpatchercontroller {
public:
    // A snapshot is added by index, replaced by name, and deleted or moved by name and index
    // together. The argument lists differ for that reason and cannot be made alike.
    void jpatchercontroller_addsnapshot(object *controller, object *x, t_dictionary *d, long index) override {
        ::jpatchercontroller_addsnapshot(controller, x, d, index);
    }
    void jpatchercontroller_replacesnapshot(object *controller, object *x, symbol *name,
                                            t_dictionary *d) override {
        ::jpatchercontroller_replacesnapshot(controller, x, name, d);
    }
    void jpatchercontroller_deletesnapshot(object *controller, object *x, symbol *name, long index) override {
        ::jpatchercontroller_deletesnapshot(controller, x, name, index);
    }
    void jpatchercontroller_movesnapshot(object *controller, object *x, symbol *name, long index) override {
        ::jpatchercontroller_movesnapshot(controller, x, name, index);
    }
    // The three symbols are passed in the order received. With one type for all, a mistake in the
    // order would show only when the program runs.
    void jpatchercontroller_namesnapshot(object *controller, object *x, symbol *s1, symbol *s2,
                                         symbol *s3) override {
        ::jpatchercontroller_namesnapshot(controller, x, s1, s2, s3);
    }
    void jpatchercontroller_autosavesnapshot(object *controller, object *x, long flag) override {
        ::jpatchercontroller_autosavesnapshot(controller, x, flag);
    }
    long jpatchercontroller_insidetransaction(object *controller) override {
        return ::jpatchercontroller_insidetransaction(controller);
    }
    void *jpatchercontroller_wrapper_begin(object *controller, symbol *name) override {
        return ::jpatchercontroller_wrapper_begin(controller, name);
    }
    // Ending takes the controller and the discard flag, not the pointer that
    // jpatchercontroller_wrapper_begin returned. Nothing here ties the two together, so a caller
    // that begins must also see to the end.
    void *jpatchercontroller_wrapper_end(object *controller, long discard) override {
        return ::jpatchercontroller_wrapper_end(controller, discard);
    }
    void jpatchercontroller_mapping_state(object *controller, t_dictionary *d) override {
        ::jpatchercontroller_mapping_state(controller, d);
    }
    // The older dictionary comes first and the newer second; both have the same type, so a swap
    // would compile.
    long jpatchercontroller_mapping_update(object *controller, t_dictionary *before,
                                           t_dictionary *after) override {
        return ::jpatchercontroller_mapping_update(controller, before, after);
    }
    // Deleting and creating a mapping have matching signatures, with a char flag that is passed on
    // without being read.
    long jpatchercontroller_mapping_delete(object *controller, t_dictionary *d, char flag) override {
        return ::jpatchercontroller_mapping_delete(controller, d, flag);
    }
    long jpatchercontroller_mapping_create(object *controller, t_dictionary *d, char flag) override {
        return ::jpatchercontroller_mapping_create(controller, d, flag);
    }
    // argc and argv belong together: the count must not exceed the atoms behind argv. The atoms
    // are not copied here, so they must stay valid at least until the call returns.
    long jpatchercontroller_parameterbanks_newbank(object *controller, object *x, long index, symbol *name,
                                                   long argc, atom *argv) override {
        return ::jpatchercontroller_parameterbanks_newbank(controller, x, index, name, argc, argv);
    }
    long jpatchercontroller_parameterbanks_deletebank(object *controller, object *x, long index) override {
        return ::jpatchercontroller_parameterbanks_deletebank(controller, x, index);
    }
    // Has the same argument list as jpatchercontroller_parameterbanks_newbank, so the compiler
    // would accept either function in either place.
    long jpatchercontroller_parameterbanks_editbank(object *controller, object *x, long index, symbol *name,
                                                    long argc, atom *argv) override {
        return ::jpatchercontroller_parameterbanks_editbank(controller, x, index, name, argc, argv);
    }
};

class qorapp_qordb final : public interface_qordb {
public:
    // Files are named by a path string and folders by a t_path, both when adding and when
    // removing. id is an address through which the function can give back a number.
    long qordb_addfile(const char *pathname, long *id) override { return ::qordb_addfile(pathname, id); }
    void *qordb_addfolder(t_path path) override { return ::qordb_addfolder(path); }
    void qordb_enablenotifications(long on) override { ::qordb_enablenotifications(on); }
    // conformed is the caller's buffer and no length travels with it, so its size is a matter
    // between the caller and the function.
    void *qordb_pathname_conform(const char *pathname, char *conformed) override {
        return ::qordb_pathname_conform(pathname, conformed);
    }
    long qordb_removefile(const char *pathname) override { return ::qordb_removefile(pathname); }
    void qordb_removefolder(t_path path) override { ::qordb_removefolder(path); }
    // Start and end are separate calls with no result, and no count is kept here. Code that starts
    // a transaction has to reach the end on every way out, early returns included.
    void qordb_transaction_start() override { ::qordb_transaction_start(); }
    void qordb_transaction_end() override { ::qordb_transaction_end(); }
    long qordb_update_setready(long ready) override { return ::qordb_update_setready(ready); }
    // Takes a whole array of pathnames and answers a long, while adding and removing a single one
    // take a string and answer nothing.
    long qordb_user_singleton_import(t_atomarray *pathnames) override {
        return ::qordb_user_singleton_import(pathnames);
    }
    void qordb_user_singleton_add(const char *pathname) override { ::qordb_user_singleton_add(pathname); }
    void qordb_user_singleton_remove(const char *pathname) override { ::qordb_user_singleton_remove(pathname); }
    long qordb_user_singleton_exists(const char *pathname) override {
        return ::qordb_user_singleton_exists(pathname);
    }
    t_atomarray *qordb_user_singleton_getall() override { return ::qordb_user_singleton_getall(); }
    object *qordb_getlistener() override { return ::qordb_getlistener(); }
    // criteria and result have the same type, and a dictionary is also returned. The adapter does
    // not check whether the returned one is result, so callers should not assume it from this
    // code.
    t_dictionary *qordb_search(t_dictionary *criteria, t_dictionary *result) override {
        return ::qordb_search(criteria, result);
    }
};

class qorapp_prefs final : public interface_preferences {
public:
    symbol *preferences_getdefaultfontname() override { return ::preferences_getdefaultfontname(); }
    symbol *preferences_getsystemfontname() override { return ::preferences_getsystemfontname(); }
    double preferences_getdefaultfontsize() override { return ::preferences_getdefaultfontsize(); }
    long preferences_getdefaultjpatcherintegercoordinates() override {
        return ::preferences_getdefaultjpatcherintegercoordinates();
    }
    // argc and argv are addresses, so the function can give back both a count and an array.
    // Freeing that array is not done here.
    long preferences_attr_gettemplate_enum(object *x, void *attr, long *argc, atom **argv) override {
        return ::preferences_attr_gettemplate_enum(x, attr, argc, argv);
    }
    // attrflags and flags are two separate longs with the getter and setter between them; passing
    // one in the other's place would compile.
    object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                               const char *category, long attrflags, method get, method set,
                               long flags) override {
        return ::preferences_define(name, type, label, style, category, attrflags, get, set, flags);
    }
    // variable is passed as an address, so the option is tied to the caller's char itself and not
    // to its value at the time of the call.
    object *preferences_defineoption(const char *name, const char *label, const char *category, char *variable,
                                     method notify, long flags) override {
        return ::preferences_defineoption(name, label, category, variable, notify, flags);
    }
};

class qorapp_project final : public interface_project {
public:
    // The bool goes on unchanged, with no turning into 1 or 0 as in saveas_autoextension.
    t_path project_getdefaultpotentialvol(bool devices) override {
        return ::project_getdefaultpotentialvol(devices);
    }
    // numtypes is a long here, while the file dialogs and the collective search take a short;
    // filename, path and type are writable.
    long project_object_locatefile(object *project, char *filename, t_path *path, t_fourcc *type,
                                   const t_fourcc *typelist, long numtypes, long flags) override {
        return ::project_object_locatefile(project, filename, path, type, typelist, numtypes, flags);
    }
    object *project_newfrompatcherdictionary(object *patcher, t_dictionary *d) override {
        return ::project_newfrompatcherdictionary(patcher, d);
    }
    // The name comes first and the patcher second, the other way round from
    // project_newfrompatcherdictionary, where the patcher leads.
    object *project_newfromdevicepatcher(symbol *name, object *patcher) override {
        return ::project_newfromdevicepatcher(name, patcher);
    }
    t_path project_getpackagepath(const char *packagename) override {
        return ::project_getpackagepath(packagename);
    }
};

class qorapp_textfield final : public interface_textfield {
public:
    long textfield_settext(object *textfield, const char *text) override {
        return ::textfield_settext(textfield, text);
    }
    // Width, height, minwidth and minheight are all pointers to double, with numlines in the
    // middle, so the order has to be kept by hand. The function's long is returned along with
    // whatever was written through them.
    long textfield_getlayoutinfo(object *textfield, long trailingspaces, double *width, double *height,
                                 long *numlines, double *minwidth, double *minheight) override {
        return ::textfield_getlayoutinfo(textfield, trailingspaces, width, height, numlines, minwidth, minheight);
    }
    long textfield_sizeboxtofittext(object *textfield, symbol *s, double minwidth, double maxwidth) override {
        return ::textfield_sizeboxtofittext(textfield, s, minwidth, maxwidth);
    }
};

class qorapp_wind final : public interface_wind {
public:
    // Five strings in a row share one type: the message, the explanation and the labels of three
    // buttons. The long that comes back is not interpreted here.
    long wind_advise_explain(object *wind, const char *message, const char *explanation, const char *button1,
                             const char *button2, const char *button3) override {
        return ::wind_advise_explain(wind, message, explanation, button1, button2, button3);
    }
    void wind_clean(object *wind) override { ::wind_clean(wind); }
    // Takes no window, unlike wind_clean, and passes back an untyped pointer that the adapter does
    // not look at.
    void *wind_allclean() override { return ::wind_allclean(); }
    void wind_quit() override { ::wind_quit(); }
};

class qorapp_workspace final : public interface_workspace {
public:
    object *qorworkspace_getglobal() override { return ::qorworkspace_getglobal(); }
    // The workspace comes from the caller and is not fetched here; qorworkspace_getglobal is the
    // operation that supplies one.
    long qorworkspace_prior_launch_did_crash(object *workspace) override {
        return ::qorworkspace_prior_launch_did_crash(workspace);
    }
};

class qorapp_xpcoll final : public interface_xpcoll {
public:
    // path is passed by value and goes in only, while outpath, type and foundname are pointers the
    // function can write through. foundname comes without a length.
    short xpcoll_filesearch(const char *filename, t_path path, t_path *outpath, t_fourcc *type,
                            const t_fourcc *typelist, short numtypes, char *foundname) override {
        return ::xpcoll_filesearch(filename, path, outpath, type, typelist, numtypes, foundname);
    }
    // Goes from a volume to its collective object; xpcoll_getvol goes the other way, from the
    // object to a volume. Both volumes and paths are t_path, so the compiler does not tell one
    // from the other.
    object *xpcoll_fromvolid(t_path vol) override { return ::xpcoll_fromvolid(vol); }
    t_path xpcoll_getpath(object *collective) override { return ::xpcoll_getpath(collective); }
    t_path xpcoll_getvol(object *collective) override { return ::xpcoll_getvol(collective); }
    t_path xpcoll_gettemppath_forinstance(object *collective) override {
        return ::xpcoll_gettemppath_forinstance(collective);
    }
    // type comes last here, after the list and its count, whereas xpcoll_filesearch has it before
    // them.
    short xpcoll_gettype(const char *entryname, t_path vol, const t_fourcc *typelist, short numtypes,
                         t_fourcc *type) override {
        return ::xpcoll_gettype(entryname, vol, typelist, numtypes, type);
    }
    long xpcoll_openfile(const char *entryname, t_path vol, t_filehandle *fh, short permission) override {
        return ::xpcoll_openfile(entryname, vol, fh, permission);
    }
    short xpcoll_sourcetype(const char *name, t_path vol) override { return ::xpcoll_sourcetype(name, vol); }
    short xpcoll_voltoname(t_path vol, char *name) override { return ::xpcoll_voltoname(vol, name); }
    // The class name comes before the volume, the reverse of external_load, and the long result is
    // passed on unread.
    long xpcoll_extload(const char *filename, symbol *classname, t_path vol) override {
        return ::xpcoll_extload(filename, classname, vol);
    }
    void *xpcoll_getnamedentry(object *collective, symbol *name) override {
        return ::xpcoll_getnamedentry(collective, name);
    }
};

// The setters receive the addresses of these objects, so they need static storage: an object local
// to register_qorcore_interface would be gone as soon as it returned. The classes above have no
// data members of their own, so the order in which the instances are made does not matter.
qorapp_qorcore_interface s_qorcore;
qorapp_qorpatcher_interface s_qorpatcher;
qorapp_dialog s_dialog;
qorapp_input_state s_input_state;
qorapp_jboxview s_jboxview;
qorapp_jed s_jed;
qorapp_jfont s_jfont;
qorapp_jpatcher s_jpatcher;
qorapp_jpatchercontroller s_jpatchercontroller;
qorapp_qordb s_qordb;
qorapp_prefs s_prefs;
qorapp_project s_project;
qorapp_textfield s_textfield;
qorapp_wind s_wind;
qorapp_workspace s_workspace;
qorapp_xpcoll s_xpcoll;

}  // namespace

// Hands each table the address of its instance, and ownership stays here. A new table needs three
// things in this file: a class, a static instance and a setter call in this function. Leaving out
// the call still compiles, but the table is then never given its instance. Running this twice
// passes the same addresses again.
extern "C" void register_qorcore_interface(void) {
    qorcore_set_interface(&s_qorcore);
    qorpatcher_set_interface(&s_qorpatcher);
    set_dialog_interface(&s_dialog);
    set_input_state_interface(&s_input_state);
    set_jboxview_interface(&s_jboxview);
    set_jed_interface(&s_jed);
    set_jfont_interface(&s_jfont);
    set_jpatcher_interface(&s_jpatcher);
    set_jpatchercontroller_interface(&s_jpatchercontroller);
    set_qordb_interface(&s_qordb);
    set_preferences_interface(&s_prefs);
    set_project_interface(&s_project);
    set_textfield_interface(&s_textfield);
    set_wind_interface(&s_wind);
    set_workspace_interface(&s_workspace);
    set_xpcoll_interface(&s_xpcoll);
}
