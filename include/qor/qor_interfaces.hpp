// The core-to-application interface tables.
//
// The kernel never calls application code by name: it calls through these
// sixteen tables, which the application (or another host: the host-sequencer
// edition, a test program) implements and installs with the setters below
// before it starts the kernel. Each table is a list of operations and nothing
// else; the order of the operations is the layout of the table and must not
// change. The kernel keeps one pointer per table for the life of the process.
// Tables are never destroyed through these classes, so none of them has a
// virtual destructor (which would take a slot).
//
// The C forwarders through which kernel code reaches the operations are in
// qor_interfaces.h.
#pragma once

#include <cstdarg>

#include "qor_interfaces.h"

// A call goes to a position in the table, not to a name, so the host and the kernel must be built
// with the same list. The order in qor_interfaces.h is no guide to that position: there
// class_parameter_init stands before class_cloneprototype, here after it. An operation inserted
// after attribute_isstyleattr would shift the later ones by one, and a host built with the old
// list would then run the wrong operation. Every operation is pure virtual, so a host class that
// leaves one out cannot be instantiated.
class qorcore_interface {
public:
    virtual long attribute_isstyleattr(object *attr) = 0;
    virtual long class_buildprototype(qorclass *c) = 0;
    virtual t_dictionary *class_cloneprototype(qorclass *c) = 0;
    virtual long class_parameter_init(qorclass *c) = 0;
    virtual long dictionary_copyunique_defaults(t_dictionary *d, qorclass *c) = 0;
    // The project of the current event, or null; the top patcher through which
    // it was found goes to toppatcher when that is not null.
    virtual object *event_getproject(object **toppatcher) = 0;
    // The name, path and type are pointers the search can write through, while typelist is input
    // that numtypes must match in length. Success is 0, so a caller tests for it with a negation.
    virtual short event_locatefile_collectiveload(char *filename, t_path *path, t_fourcc *type,
                                                  const t_fourcc *typelist, short numtypes) = 0;
    virtual long external_load(const char *filename, t_path path, symbol *classname) = 0;
    virtual void filepreferences_update() = 0;
    virtual short isnewex(object *x) = 0;
    virtual object *jbox_get_object(object *box) = 0;
    // This and loadbang_dequeue have no forwarder in qor_interfaces.h, yet they hold their places
    // in the order like the others.
    virtual void loadbang_clearqueue() = 0;
    virtual void loadbang_dequeue() = 0;
    // The answer is the previous setting, so a caller can pass 1, keep the answer and pass it back
    // after the read. Passing a plain 0 instead would end an outer caller's setting too early when
    // two reads are nested.
    virtual long loader_setdisablesetoldreadatom(long disable) = 0;
    virtual void loader_setpath(t_fourcc type, t_path path) = 0;
    virtual long qor_unlockoverdrive(void *p, long flag) = 0;
    virtual void object_consolepurge(object *x) = 0;
    virtual long object_parameter_alloc(object *x) = 0;
    // Since the kernel's posts end here, an implementation that posts through the kernel itself
    // would come back into this operation and could recurse without end.
    virtual void object_poststring(object *x, long kind, long flags, const char *text) = 0;
    virtual t_dictionary *object_refpage_get_class_info_fromclassname(symbol *classname) = 0;
    virtual object *object_reveal(object *x, long flag) = 0;
    // The forwarder takes variable arguments, which C++ cannot pass on as they are, so they arrive
    // here as a va_list. An implementation may walk the list once; to measure the text first and
    // format it afterwards it needs va_copy.
    virtual void ouchstring(const char *fmt, va_list args) = 0;
    virtual void object_error_obtrusive(object *x, const char *fmt, va_list args) = 0;
    virtual t_path packages_getpackagepath_caseinsensitive(const char *packagename) = 0;
    // A null-terminated list of subfolder names, or null.
    virtual const char **packages_getsearchpaths() = 0;
    virtual void packages_path_build() = 0;
    // Resuming belongs to a suspension that succeeded: packages_suspend_startup answers 0 when the
    // start-up was held, and after another answer there is nothing held back to let go.
    virtual void packages_resume_startup() = 0;
    virtual long packages_suspend_startup() = 0;
    virtual void packages_handlesupportfolder(t_path path) = 0;
    // A new table from package folder id to package name; the caller frees it.
    virtual t_hashtab *packages_getpackagebasepaths() = 0;
    virtual void parameter_free() = 0;
    virtual void parameter_map_global_midievent(t_midi_eventnotification *event) = 0;
    virtual object *primload(char *filename, t_path path) = 0;
    virtual long single_check() = 0;
    virtual long textpreferences_default(t_path path) = 0;
    virtual long wiretap_redraw() = 0;
    virtual void qorwindow_showoutput(object *x) = 0;
    // The popup is an opaque handle. The kernel sees a void pointer, so popup_show and popup_free
    // must cast it back to exactly the type that popup_new converted from.
    virtual void *popup_new() = 0;
    virtual void popup_free(void *popup) = 0;
    virtual void popup_show(void *popup, object *x, const char *text) = 0;
    virtual long qorwindowcontroller_showstandalone() = 0;
    // This is a slot of its own beside qorwindowcontroller_showstandalone. The forwarder of that
    // name reaches the slot above, so the two must not be merged or swapped.
    virtual long qorwindowcontroller_showstandalone_frominterface() = 0;
    virtual long class_attr_dynamiccolor_init(qorclass *c, symbol *attrname, long flags) = 0;
    virtual void object_dynamiccolor_postprocess(object *x, t_dictionary *d) = 0;

protected:
    // Being protected, the destructor makes a delete through a table pointer fail to compile,
    // while the host can still destroy its object as the full type. The other tables follow the
    // same pattern.
    ~qorcore_interface() = default;
};

// This table is installed apart from the core table, so its forwarders can still be answering 0 or
// null while those of the core table already work. Callers of the operations that return an object
// or a handle must therefore accept null.
class qorpatcher_interface {
public:
    virtual object *jmouse_getobject() = 0;
    virtual void jboxgroup_restorefromdictionary(object *patcher, t_dictionary *d) = 0;
    virtual void jboxgroup_appendtodictionary(object *patcher, t_dictionary *d) = 0;
    virtual long jbox_invalidate_layer(object *box, object *view, symbol *layer) = 0;
    // The color comes back through the last argument. Before the table is installed the forwarder
    // does nothing, so a caller that needs a defined color should set one beforehand.
    virtual void fillspec_getfillcolor_atposition(void *fill, double position, t_jrgba *color) = 0;
    virtual long appbuilder_logfile_forstandalonecopy(const char *filename, t_path path, int32_t type) = 0;
    virtual void *packages_getserverpackages() = 0;
    virtual void *snippet_file_to_dbid(const char *filename, t_path path) = 0;
    virtual void templates_applyattributes(object *x, symbol *templatename) = 0;
    // The parameter is spelled with an underscore because namespace is a keyword in C++.
    virtual t_dictionary *templates_loaddefault(symbol *name_space) = 0;
    virtual void *recent_add(const char *filename, t_path path, t_fourcc type, short flags) = 0;
    virtual void jgraphics_path_destroy(t_jpath *path) = 0;
    virtual void jgraphics_destroy(t_jgraphics *g) = 0;
    virtual long jdialog_showtext(const char *prompt, const char *text, long flags, char **edited) = 0;

protected:
    ~qorpatcher_interface() = default;
};

// The save dialogs have no parameter for the prompt, the automatic extension or the preselected
// type. Those settings arrive in separate saveas_ calls, so an implementation has to keep them
// until the dialog opens, and a caller has to make them first.
class interface_dialog {
public:
    // The answer 0 means that the user chose something. The forwarder also answers 0 when no table
    // is installed, and then nothing has been written to filename, path or type.
    virtual short open_dialog(char *filename, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                              short numtypes) = 0;
    virtual void *saveas_promptset(const char *prompt) = 0;
    virtual void saveas_autoextension(bool on) = 0;
    virtual void saveas_setselectedtype(t_fourcc type) = 0;
    virtual short saveasdialog_extended(char *filename, t_path *path, t_fourcc *type,
                                        const t_fourcc *typelist, short numtypes) = 0;
    // Here the type is a t_filetype and the list a t_filetypelist, which comes without a separate
    // count, unlike the four-character codes and numtypes of saveasdialog_extended.
    virtual short saveasdialog_extended_filetypelist(char *filename, t_path *path, t_filetype *type,
                                                     t_filetypelist *typelist) = 0;
    virtual short getfolder(t_path *path) = 0;
    virtual void dialog_setkey(t_fourcc key) = 0;

protected:
    ~interface_dialog() = default;
};

// Every answer is 1 or 0, except CurrentOptionKeysDown: the held modifier keys as bits.
class input_state_interface {
public:
    virtual short CmdPeriodDown() = 0;
    virtual short OptionKeyDown() = 0;
    virtual short ShiftKeyDown() = 0;
    virtual short CmdKeyDown() = 0;
    virtual short AnyKeyDown() = 0;
    // Test this answer with a bit mask. With two modifier keys held, two bits are set, so a
    // comparison with 1 or with a single key's bit would fail.
    virtual short CurrentOptionKeysDown() = 0;
    virtual short IsKeyDown(short keycode) = 0;
    virtual short CtrlKeyDown() = 0;
    virtual short AlphaLockDown() = 0;
    virtual short IsLeftMouseButtonDown() = 0;

protected:
    ~input_state_interface() = default;
};

// Caching is given a dictionary but restoring just the box, so an implementation must be able to
// find the cached attributes again from the box alone.
class interface_jboxview {
public:
    virtual long jboxview_cachejboxviewattributes(object *box, t_dictionary *d) = 0;
    virtual long jboxview_can_display_containingview(object *box) = 0;
    virtual long jboxview_restorejboxviewattributes(object *box) = 0;
    virtual void jboxview_updatescrollbars(object *box) = 0;
    virtual void jboxview_notifybgcolor(object *box) = 0;
    virtual long jboxview_dictionary_appendattributes(object *box, t_dictionary *d) = 0;

protected:
    ~interface_jboxview() = default;
};

class interface_jed {
public:
    virtual object *jed_openfile(const char *filename, t_path path) = 0;
    virtual object *jed_binbuf(t_binbuf *b) = 0;

protected:
    ~interface_jed() = default;
};

// Fonts from jfont_create go back through jfont_destroy of the same table, since the kernel does
// not know how they were allocated. The ratio is 0 before the table is installed, so code that
// divides by it must check first.
class interface_jfont {
public:
    virtual t_jfont *jfont_create(const char *family, long slant, long weight, double size) = 0;
    virtual void jfont_destroy(t_jfont *font) = 0;
    virtual double jfont_get_heighttocharheightratio(t_jfont *font) = 0;

protected:
    ~interface_jfont() = default;
};

// Toolbar changes and dependencies each have one operation that writes to a dictionary and one
// that reads from it. The two halves must agree on the keys and value types, so a change to one
// needs the matching change in the other.
class interface_jpatcher {
public:
    virtual void jpatcher_error_obtrusive_owner(object *patcher, object *x, const char *message,
                                                object *listener, long param, const char *linktext,
                                                const char *hyperlink, symbol *dontshowid) = 0;
    // A caller that disables outlets for a while should read this value first and set it back
    // afterwards. Writing 0 at the end would enable the outlets of a patcher that was already
    // disabled.
    virtual char jpatcher_get_outletsdisabled(object *patcher) = 0;
    virtual void jpatcher_set_outletsdisabled(object *patcher, char disabled) = 0;
    virtual object *jpatcher_get_toppatcher(object *patcher) = 0;
    virtual long jpatcher_workspace_qtx_restore(object *patcher, t_hashtab *entry) = 0;
    virtual void jpatcher_workspace_recoveredits(object *box) = 0;
    virtual void jpatcher_workspace_add(object *patcher) = 0;
    virtual void *jpatcher_workspace_remove(object *patcher) = 0;
    virtual void jpatcher_toolbarmods_appendtodictionary(object *patcher, t_dictionary *d) = 0;
    virtual long jpatcher_toolbarmods_fromdictionary(object *patcher, t_dictionary *d) = 0;
    // This and jpatcher_cleardependencylist take the same argument and differ by one word, so the
    // compiler cannot catch a mix-up when one is called for the other.
    virtual void jpatcher_cleardependencies(object *patcher) = 0;
    virtual void jpatcher_cleardependencylist(object *patcher) = 0;
    virtual long jpatcher_doappenddependencycachetofile(object *patcher, long flag) = 0;
    virtual long jpatcher_savedependencies(object *patcher, t_dictionary *d) = 0;
    virtual long jpatcher_restoredependencies(object *patcher, t_dictionary *d) = 0;

protected:
    ~interface_jpatcher() = default;
};

// Controller and x are both plain object pointers, so swapping them compiles. The controller is
// the first argument throughout this table.
class interface_jpatchercontroller {
public:
    virtual void jpatchercontroller_addsnapshot(object *controller, object *x, t_dictionary *d,
                                                long index) = 0;
    virtual void jpatchercontroller_replacesnapshot(object *controller, object *x, symbol *name,
                                                    t_dictionary *d) = 0;
    virtual void jpatchercontroller_deletesnapshot(object *controller, object *x, symbol *name,
                                                   long index) = 0;
    virtual void jpatchercontroller_movesnapshot(object *controller, object *x, symbol *name,
                                                 long index) = 0;
    virtual void jpatchercontroller_namesnapshot(object *controller, object *x, symbol *s1, symbol *s2,
                                                 symbol *s3) = 0;
    virtual void jpatchercontroller_autosavesnapshot(object *controller, object *x, long flag) = 0;
    virtual long jpatchercontroller_insidetransaction(object *controller) = 0;
    // The end call receives the controller and not what this call returned, so the controller is
    // what links the two. Each begin needs its end on the same controller, also on paths that
    // leave early.
    virtual void *jpatchercontroller_wrapper_begin(object *controller, symbol *name) = 0;
    virtual void *jpatchercontroller_wrapper_end(object *controller, long discard) = 0;
    virtual void jpatchercontroller_mapping_state(object *controller, t_dictionary *d) = 0;
    // The two dictionaries have the same type, so their order carries the meaning: the state
    // before the change comes first, the state after it second.
    virtual long jpatchercontroller_mapping_update(object *controller, t_dictionary *before,
                                                   t_dictionary *after) = 0;
    virtual long jpatchercontroller_mapping_delete(object *controller, t_dictionary *d, char flag) = 0;
    virtual long jpatchercontroller_mapping_create(object *controller, t_dictionary *d, char flag) = 0;
    virtual long jpatchercontroller_parameterbanks_newbank(object *controller, object *x, long index,
                                                           symbol *name, long argc, atom *argv) = 0;
    virtual long jpatchercontroller_parameterbanks_deletebank(object *controller, object *x,
                                                              long index) = 0;
    // An edit takes the same arguments as parameterbanks_newbank, with argc giving the number of
    // atoms in argv. The index selects the bank, so indices a caller has kept may need checking
    // after a bank is created or deleted.
    virtual long jpatchercontroller_parameterbanks_editbank(object *controller, object *x, long index,
                                                            symbol *name, long argc, atom *argv) = 0;

protected:
    ~interface_jpatchercontroller() = default;
};

// The transaction calls take no argument, so a transaction belongs to the database as a whole and
// not to one caller. Every start needs its end, including when an operation between them fails.
class interface_qordb {
public:
    virtual long qordb_addfile(const char *pathname, long *id) = 0;
    virtual void *qordb_addfolder(t_path path) = 0;
    virtual void qordb_enablenotifications(long on) = 0;
    virtual void *qordb_pathname_conform(const char *pathname, char *conformed) = 0;
    virtual long qordb_removefile(const char *pathname) = 0;
    virtual void qordb_removefolder(t_path path) = 0;
    virtual void qordb_transaction_start() = 0;
    virtual void qordb_transaction_end() = 0;
    virtual long qordb_update_setready(long ready) = 0;
    virtual long qordb_user_singleton_import(t_atomarray *pathnames) = 0;
    virtual void qordb_user_singleton_add(const char *pathname) = 0;
    virtual void qordb_user_singleton_remove(const char *pathname) = 0;
    virtual long qordb_user_singleton_exists(const char *pathname) = 0;
    virtual t_atomarray *qordb_user_singleton_getall() = 0;
    virtual object *qordb_getlistener() = 0;
    virtual t_dictionary *qordb_search(t_dictionary *criteria, t_dictionary *result) = 0;

protected:
    ~interface_qordb() = default;
};

class interface_preferences {
public:
    virtual symbol *preferences_getdefaultfontname() = 0;
    virtual symbol *preferences_getsystemfontname() = 0;
    virtual double preferences_getdefaultfontsize() = 0;
    virtual long preferences_getdefaultjpatcherintegercoordinates() = 0;
    virtual long preferences_attr_gettemplate_enum(object *x, void *attr, long *argc, atom **argv) = 0;
    // Five strings stand in a row, so two of them exchanged still compile. The order is name,
    // type, label, style, category; preferences_defineoption leaves out type and style.
    virtual object *preferences_define(const char *name, const char *type, const char *label,
                                       const char *style, const char *category, long attrflags,
                                       method get, method set, long flags) = 0;
    // An option is tied to a char variable and a notify method, where preferences_define takes a
    // get and a set method. The variable must really be a char: a cast pointer to a long would
    // expose just one of its bytes.
    virtual object *preferences_defineoption(const char *name, const char *label, const char *category,
                                             char *variable, method notify, long flags) = 0;

protected:
    ~interface_preferences() = default;
};

class interface_project {
public:
    virtual t_path project_getdefaultpotentialvol(bool devices) = 0;
    // Unlike the file searches of the other tables, this one counts its types in a long and takes
    // flags as a last argument.
    virtual long project_object_locatefile(object *project, char *filename, t_path *path, t_fourcc *type,
                                           const t_fourcc *typelist, long numtypes, long flags) = 0;
    virtual object *project_newfrompatcherdictionary(object *patcher, t_dictionary *d) = 0;
    virtual object *project_newfromdevicepatcher(symbol *name, object *patcher) = 0;
    // The core table has a package lookup too, packages_getpackagepath_caseinsensitive, whose name
    // promises to ignore letter case. This one makes no such promise, so the two should not be
    // exchanged without checking.
    virtual t_path project_getpackagepath(const char *packagename) = 0;

protected:
    ~interface_project() = default;
};

class interface_textfield {
public:
    virtual long textfield_settext(object *textfield, const char *text) = 0;
    // Besides the answer, five values come back through pointers: the size, the number of lines
    // and the minimum size. In textfield_sizeboxtofittext the width and height are passed by value
    // and so are pure input.
    virtual long textfield_getlayoutinfo(object *textfield, long trailingspaces, double *width,
                                         double *height, long *numlines, double *minwidth,
                                         double *minheight) = 0;
    virtual long textfield_sizeboxtofittext(object *textfield, symbol *s, double width, double height) = 0;

protected:
    ~interface_textfield() = default;
};

class interface_wind {
public:
    // The buttons count from 1, so choosing button2 answers 2. The forwarder's 0 before the table
    // is installed matches no button and must not be taken for the first one.
    virtual long wind_advise_explain(object *wind, const char *message, const char *explanation,
                                     const char *button1, const char *button2, const char *button3) = 0;
    virtual void wind_clean(object *wind) = 0;
    virtual void *wind_allclean() = 0;
    virtual void wind_quit() = 0;

protected:
    ~interface_wind() = default;
};

class interface_workspace {
public:
    virtual object *qorworkspace_getglobal() = 0;
    virtual long qorworkspace_prior_launch_did_crash(object *workspace) = 0;

protected:
    ~interface_workspace() = default;
};

// A collective is named in two ways, as an object and as a volume id; xpcoll_fromvolid and
// xpcoll_getvol lead from one to the other. Entry operations such as xpcoll_openfile take the
// volume id, xpcoll_getnamedentry the object.
class interface_xpcoll {
public:
    // The name searched for is constant and the result goes to foundname and outpath, so the
    // caller's own name and path stay as they were.
    virtual short xpcoll_filesearch(const char *filename, t_path path, t_path *outpath, t_fourcc *type,
                                    const t_fourcc *typelist, short numtypes, char *foundname) = 0;
    virtual object *xpcoll_fromvolid(t_path vol) = 0;
    virtual t_path xpcoll_getpath(object *collective) = 0;
    virtual t_path xpcoll_getvol(object *collective) = 0;
    virtual t_path xpcoll_gettemppath_forinstance(object *collective) = 0;
    virtual short xpcoll_gettype(const char *entryname, t_path vol, const t_fourcc *typelist,
                                 short numtypes, t_fourcc *type) = 0;
    virtual long xpcoll_openfile(const char *entryname, t_path vol, t_filehandle *fh, short permission) = 0;
    virtual short xpcoll_sourcetype(const char *name, t_path vol) = 0;
    virtual short xpcoll_voltoname(t_path vol, char *name) = 0;
    // The class name comes before the volume here, while external_load of the core table takes the
    // path before the class name.
    virtual long xpcoll_extload(const char *filename, symbol *classname, t_path vol) = 0;
    virtual void *xpcoll_getnamedentry(object *collective, symbol *name) = 0;

protected:
    ~interface_xpcoll() = default;
};

// Installing the tables. Each setter stores the pointer it is given; the
// table must outlive every use of the kernel.
extern "C" {
// The setters have C linkage, so their names are not mangled, but their arguments are C++ classes.
// A host class that implements several tables must let the compiler convert its pointer for each
// setter, because every base has its own address within the object; a reinterpret_cast would
// install the wrong one.
QOR_API void qorcore_set_interface(qorcore_interface *table);
QOR_API void qorpatcher_set_interface(qorpatcher_interface *table);
QOR_API void set_dialog_interface(interface_dialog *table);
QOR_API void set_input_state_interface(input_state_interface *table);
QOR_API void set_jboxview_interface(interface_jboxview *table);
QOR_API void set_jed_interface(interface_jed *table);
QOR_API void set_jfont_interface(interface_jfont *table);
QOR_API void set_jpatcher_interface(interface_jpatcher *table);
QOR_API void set_jpatchercontroller_interface(interface_jpatchercontroller *table);
QOR_API void set_qordb_interface(interface_qordb *table);
QOR_API void set_preferences_interface(interface_preferences *table);
QOR_API void set_project_interface(interface_project *table);
QOR_API void set_textfield_interface(interface_textfield *table);
QOR_API void set_wind_interface(interface_wind *table);
QOR_API void set_workspace_interface(interface_workspace *table);
// The setters are independent: leaving this one out makes the collective forwarders answer 0 or
// null and does not affect the other fifteen tables.
QOR_API void set_xpcoll_interface(interface_xpcoll *table);
}
