/* The kernel's way into the application: forwarders through the interface
   tables that the application installs at start-up.

   Each forwarder calls the operation of the same name of its installed table
   with its arguments unchanged and hands back the operation's result. Before a
   table is installed its forwarders do nothing and answer 0 or null, except
   qorcore_object_poststring, which then writes the text to standard error so
   that no post is lost. The tables themselves (C++ classes) and their setters
   are declared in qor_interfaces.hpp. */
#ifndef QOR_INTERFACES_H
#define QOR_INTERFACES_H

#include <stdarg.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "qor_types.h"

QOR_BEGIN_C

/* --- The core table ------------------------------------------------------- */

QOR_API long qorcore_attribute_isstyleattr(object *attr);
QOR_API long qorcore_class_buildprototype(qorclass *c);
QOR_API long qorcore_class_parameter_init(qorclass *c);
QOR_API t_dictionary *qorcore_class_cloneprototype(qorclass *c);
QOR_API long qorcore_dictionary_copyunique_defaults(t_dictionary *d, qorclass *c);
QOR_API long qorcore_external_load(const char *filename, t_path path, symbol *classname);
QOR_API short qorcore_isnewex(object *x);
QOR_API object *qorcore_jbox_get_object(object *box);
QOR_API void qorcore_loader_setpath(t_fourcc type, t_path path);
QOR_API void qorcore_object_consolepurge(object *x);
QOR_API long qorcore_object_parameter_alloc(object *x);
/* Every post of the kernel ends here: kind 0 plain, 1 error, 2 warning, 3 bug. */
QOR_API void qorcore_object_poststring(object *x, long kind, long flags, const char *text);
QOR_API t_dictionary *qorcore_object_refpage_get_class_info_fromclassname(symbol *classname);
QOR_API object *qorcore_object_reveal(object *x, long flag);
/* An alert with the formatted text. */
QOR_API void qorcore_ouchstring(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void qorcore_object_error_obtrusive(object *x, const char *fmt, ...) QOR_PRINTF(2, 3);
QOR_API void qorcore_packages_handlesupportfolder(t_path path);
/* The project of the current event context (null when none) and the top
   patcher through which it was found (toppatcher may be null). */
QOR_API object *qorcore_event_getproject(object **toppatcher);
/* Serves a file search while a collective is being loaded: 0 when found. */
QOR_API short qorcore_event_locatefile_collectiveload(char *filename, t_path *path, t_fourcc *type,
                                                      const t_fourcc *typelist, short numtypes);
/* Lets the package start-up go on after it was held back. */
QOR_API void qorcore_packages_resume_startup(void);
/* Holds the package start-up back: 0 when it could still be held. */
QOR_API long qorcore_packages_suspend_startup(void);
/* The names of the support folder's subfolders that hold packages, ending
   with a null; null when there are none. */
QOR_API const char **qorcore_packages_getsearchpaths(void);
/* The folder of the package of that name (letter case ignored), 0 when none. */
QOR_API t_path qorcore_packages_getpackagepath_caseinsensitive(const char *packagename);
/* A copy, which the caller frees with hashtab_chuck, of the package base
   folders: each key is a package folder's path id (the id itself standing
   as the key, (symbol *)(t_atom_long)id), its value the package name (a
   symbol, stored with hashtab_storesym). Null when there are no packages. */
QOR_API t_hashtab *qorcore_packages_getpackagebasepaths(void);
/* 1 when this is a standalone application (a collective named after it lies
   in its resources folder), else 0. */
QOR_API long qorcore_single_check(void);
/* Refreshes the File Preferences window after the search-path slots changed. */
QOR_API void qorcore_filepreferences_update(void);
/* Sets the loader's switch while a preference file is read; the previous value. */
QOR_API long qorcore_loader_setdisablesetoldreadatom(long disable);
/* Adds the package folders to the search path. */
QOR_API void qorcore_packages_path_build(void);
/* The obsolete default handling of a missing preference file: -1. */
QOR_API long qorcore_textpreferences_default(t_path path);
QOR_API void qorcore_parameter_free(void);
QOR_API void qorcore_parameter_map_global_midievent(t_midi_eventnotification *event);
QOR_API long qorcore_wiretap_redraw(void);
QOR_API void qorcore_qorwindow_showoutput(object *x);
QOR_API void *qorcore_popup_new(void);
QOR_API void qorcore_popup_free(void *popup);
QOR_API void qorcore_popup_show(void *popup, object *x, const char *text);
QOR_API long qorcore_qorwindowcontroller_showstandalone(void);
QOR_API long qorcore_class_attr_dynamiccolor_init(qorclass *c, symbol *attrname, long flags);
QOR_API void qorcore_object_dynamiccolor_postprocess(object *x, t_dictionary *d);

/* --- The patcher bridge --------------------------------------------------- */

QOR_API object *qorpatcher_jmouse_getobject(void);
QOR_API void qorpatcher_jboxgroup_restorefromdictionary(object *patcher, t_dictionary *d);
QOR_API void qorpatcher_jboxgroup_appendtodictionary(object *patcher, t_dictionary *d);
QOR_API long qorpatcher_jbox_invalidate_layer(object *box, object *view, symbol *layer);
QOR_API void qorpatcher_fillspec_getfillcolor_atposition(void *fill, double position, t_jrgba *color);
QOR_API void *qorpatcher_packages_getserverpackages(void);
QOR_API void *qorpatcher_snippet_file_to_dbid(const char *filename, t_path path);
QOR_API void qorpatcher_templates_applyattributes(object *x, symbol *templatename);
QOR_API void *qorpatcher_recent_add(const char *filename, t_path path, t_fourcc type, short flags);
QOR_API void qorpatcher_jgraphics_path_destroy(t_jpath *path);
QOR_API void qorpatcher_jgraphics_destroy(t_jgraphics *g);
QOR_API long qorpatcher_jdialog_showtext(const char *prompt, const char *text, long flags, char **edited);

/* --- File dialogs --------------------------------------------------------- */

/* The dialogs answer 0 when the user chose something. */
QOR_API short interface_open_dialog(char *filename, t_path *path, t_fourcc *type,
                                    const t_fourcc *typelist, short numtypes);
QOR_API void *interface_saveas_promptset(const char *prompt);
QOR_API void interface_saveas_autoextension(bool on);
QOR_API void interface_saveas_setselectedtype(t_fourcc type);
QOR_API short interface_saveasdialog_extended(char *filename, t_path *path, t_fourcc *type,
                                              const t_fourcc *typelist, short numtypes);
QOR_API short interface_saveasdialog_extended_filetypelist(char *filename, t_path *path,
                                                           t_filetype *type,
                                                           t_filetypelist *typelist);
QOR_API short interface_getfolder(t_path *path);
QOR_API void interface_dialog_setkey(t_fourcc key);

/* --- Input state ---------------------------------------------------------- */

QOR_API short interface_ShiftKeyDown(void);
QOR_API short interface_CmdKeyDown(void);

/* --- Box views ------------------------------------------------------------ */

QOR_API long interface_jboxview_cachejboxviewattributes(object *box, t_dictionary *d);
QOR_API long interface_jboxview_can_display_containingview(object *box);
QOR_API long interface_jboxview_restorejboxviewattributes(object *box);
QOR_API void interface_jboxview_updatescrollbars(object *box);
QOR_API void interface_jboxview_notifybgcolor(object *box);
QOR_API long interface_jboxview_dictionary_appendattributes(object *box, t_dictionary *d);

/* --- Text editor ---------------------------------------------------------- */

QOR_API object *interface_jed_openfile(const char *filename, t_path path);
QOR_API object *interface_jed_binbuf(t_binbuf *b);

/* --- Fonts ---------------------------------------------------------------- */

QOR_API t_jfont *interface_jfont_create(const char *family, long slant, long weight, double size);
QOR_API void interface_jfont_destroy(t_jfont *font);
QOR_API double interface_jfont_get_heighttocharheightratio(t_jfont *font);

/* --- Patchers ------------------------------------------------------------- */

QOR_API void interface_jpatcher_error_obtrusive_owner(object *patcher, object *x, const char *message,
                                                      object *listener, long param,
                                                      const char *linktext, const char *hyperlink,
                                                      symbol *dontshowid);
QOR_API char interface_jpatcher_get_outletsdisabled(object *patcher);
QOR_API void interface_jpatcher_set_outletsdisabled(object *patcher, char disabled);
QOR_API object *interface_jpatcher_get_toppatcher(object *patcher);
QOR_API long interface_jpatcher_workspace_qtx_restore(object *patcher, t_hashtab *entry);
QOR_API void interface_jpatcher_workspace_recoveredits(object *box);
QOR_API void interface_jpatcher_workspace_add(object *patcher);
QOR_API void *interface_jpatcher_workspace_remove(object *patcher);
QOR_API void interface_jpatcher_toolbarmods_appendtodictionary(object *patcher, t_dictionary *d);
QOR_API long interface_jpatcher_toolbarmods_fromdictionary(object *patcher, t_dictionary *d);
QOR_API void interface_jpatcher_cleardependencies(object *patcher);
QOR_API void interface_jpatcher_cleardependencylist(object *patcher);
QOR_API long interface_jpatcher_doappenddependencycachetofile(object *patcher, long flag);
QOR_API long interface_jpatcher_savedependencies(object *patcher, t_dictionary *d);
QOR_API long interface_jpatcher_restoredependencies(object *patcher, t_dictionary *d);

/* --- Patcher edit controllers (the controller comes first) ---------------- */

QOR_API void interface_jpatchercontroller_addsnapshot(object *controller, object *x, t_dictionary *d,
                                                      long index);
QOR_API void interface_jpatchercontroller_replacesnapshot(object *controller, object *x, symbol *name,
                                                          t_dictionary *d);
QOR_API void interface_jpatchercontroller_deletesnapshot(object *controller, object *x, symbol *name,
                                                         long index);
QOR_API void interface_jpatchercontroller_movesnapshot(object *controller, object *x, symbol *name,
                                                       long index);
QOR_API void interface_jpatchercontroller_namesnapshot(object *controller, object *x, symbol *s1,
                                                       symbol *s2, symbol *s3);
QOR_API void *interface_jpatchercontroller_wrapper_begin(object *controller, symbol *name);
QOR_API void *interface_jpatchercontroller_wrapper_end(object *controller, long discard);
QOR_API void interface_jpatchercontroller_mapping_state(object *controller, t_dictionary *d);
QOR_API long interface_jpatchercontroller_mapping_update(object *controller, t_dictionary *before,
                                                         t_dictionary *after);
QOR_API long interface_jpatchercontroller_mapping_delete(object *controller, t_dictionary *d, char flag);
QOR_API long interface_jpatchercontroller_mapping_create(object *controller, t_dictionary *d, char flag);
QOR_API long interface_jpatchercontroller_parameterbanks_newbank(object *controller, object *x, long index,
                                                                 symbol *name, long argc, atom *argv);
QOR_API long interface_jpatchercontroller_parameterbanks_deletebank(object *controller, object *x,
                                                                    long index);
QOR_API long interface_jpatchercontroller_parameterbanks_editbank(object *controller, object *x, long index,
                                                                  symbol *name, long argc, atom *argv);

/* --- The object database -------------------------------------------------- */

QOR_API long interface_qordb_addfile(const char *pathname, long *id);
QOR_API void *interface_qordb_addfolder(t_path path);
QOR_API void interface_qordb_enablenotifications(long on);
QOR_API void *interface_qordb_pathname_conform(const char *pathname, char *conformed);
QOR_API long interface_qordb_removefile(const char *pathname);
QOR_API void interface_qordb_removefolder(t_path path);
QOR_API void interface_qordb_transaction_start(void);
QOR_API void interface_qordb_transaction_end(void);
QOR_API long interface_qordb_update_setready(long ready);
QOR_API long interface_qordb_user_singleton_import(t_atomarray *pathnames);
QOR_API void interface_qordb_user_singleton_add(const char *pathname);
QOR_API void interface_qordb_user_singleton_remove(const char *pathname);
QOR_API long interface_qordb_user_singleton_exists(const char *pathname);
QOR_API t_atomarray *interface_qordb_user_singleton_getall(void);
QOR_API object *interface_qordb_getlistener(void);
QOR_API t_dictionary *interface_qordb_search(t_dictionary *criteria, t_dictionary *result);

/* --- Preferences ---------------------------------------------------------- */

QOR_API symbol *interface_preferences_getdefaultfontname(void);
QOR_API symbol *interface_preferences_getsystemfontname(void);
QOR_API double interface_preferences_getdefaultfontsize(void);
QOR_API long interface_preferences_getdefaultjpatcherintegercoordinates(void);
QOR_API long interface_preferences_attr_gettemplate_enum(object *x, void *attr, long *argc, atom **argv);
QOR_API object *interface_preferences_define(const char *name, const char *type, const char *label,
                                             const char *style, const char *category, long attrflags,
                                             method get, method set, long flags);
QOR_API object *interface_preferences_defineoption(const char *name, const char *label,
                                                   const char *category, char *variable,
                                                   method notify, long flags);

/* --- Projects ------------------------------------------------------------- */

QOR_API t_path interface_project_getdefaultpotentialvol(bool devices);
QOR_API long interface_project_object_locatefile(object *project, char *filename, t_path *path,
                                                 t_fourcc *type, const t_fourcc *typelist,
                                                 long numtypes, long flags);
QOR_API object *interface_project_newfrompatcherdictionary(object *patcher, t_dictionary *d);
QOR_API object *interface_project_newfromdevicepatcher(symbol *name, object *patcher);
QOR_API t_path interface_project_getpackagepath(const char *packagename);

/* --- Text fields (the text field comes first) ----------------------------- */

QOR_API long interface_textfield_settext(object *textfield, const char *text);
QOR_API long interface_textfield_getlayoutinfo(object *textfield, long trailingspaces, double *width,
                                               double *height, long *numlines, double *minwidth,
                                               double *minheight);
QOR_API long interface_textfield_sizeboxtofittext(object *textfield, symbol *s, double width,
                                                  double height);

/* --- Windows -------------------------------------------------------------- */

/* Answers the button chosen, 1 for the first. */
QOR_API long interface_wind_advise_explain(object *wind, const char *message, const char *explanation,
                                           const char *button1, const char *button2,
                                           const char *button3);
QOR_API void *interface_wind_allclean(void);
QOR_API void interface_wind_quit(void);

/* --- The workspace -------------------------------------------------------- */

QOR_API object *interface_qorworkspace_getglobal(void);
QOR_API long interface_qorworkspace_prior_launch_did_crash(object *workspace);

/* --- Collectives ---------------------------------------------------------- */

QOR_API short interface_xpcoll_filesearch(const char *filename, t_path path, t_path *outpath,
                                          t_fourcc *type, const t_fourcc *typelist, short numtypes,
                                          char *foundname);
QOR_API object *interface_xpcoll_fromvolid(t_path vol);
QOR_API t_path interface_xpcoll_getpath(object *collective);
QOR_API t_path interface_xpcoll_getvol(object *collective);
QOR_API t_path interface_xpcoll_gettemppath_forinstance(object *collective);
QOR_API short interface_xpcoll_gettype(const char *entryname, t_path vol, const t_fourcc *typelist,
                                       short numtypes, t_fourcc *type);
QOR_API long interface_xpcoll_openfile(const char *entryname, t_path vol, t_filehandle *fh,
                                       short permission);
QOR_API short interface_xpcoll_sourcetype(const char *name, t_path vol);
QOR_API short interface_xpcoll_voltoname(t_path vol, char *name);
QOR_API long interface_xpcoll_extload(const char *filename, symbol *classname, t_path vol);
QOR_API void *interface_xpcoll_getnamedentry(object *collective, symbol *name);

QOR_END_C

#endif
