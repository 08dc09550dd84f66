// Application services that the interface tables reach but whose subsystems
// are not written yet. Each stands in with the least harmful answer (nothing
// happens; 0, null or -1) until its subsystem replaces it; then it leaves this
// file. Internal to the library: nothing here is exported.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "qor/qor_dynamiccolors.h"
#include "qor/qor_types.h"

extern "C" {

// --- Core services -----------------------------------------------------------
// The parameter layer (editor/parameters/).
long class_parameter_init(qorclass *c);
object *event_getproject(object **toppatcher);
long object_parameter_alloc(object *x);
t_dictionary *object_refpage_get_class_info_fromclassname(symbol *classname);
t_path packages_getpackagepath_caseinsensitive(const char *packagename);
const char **packages_getsearchpaths(void);
void packages_path_build(void);
void packages_resume_startup(void);
long packages_suspend_startup(void);
void packages_handlesupportfolder(t_path path);
t_hashtab *packages_getpackagebasepaths(void);
void parameter_free(void);
void parameter_map_global_midievent(t_midi_eventnotification *event);

// --- Patcher bridge ----------------------------------------------------------
void fillspec_getfillcolor_atposition(void *fill, double position, t_jrgba *color);
long appbuilder_logfile_forstandalonecopy(const char *filename, t_path path, int32_t type);
void *packages_getserverpackages(void);
void *snippet_file_to_dbid(const char *filename, t_path path);
void templates_applyattributes(object *x, symbol *templatename);
t_dictionary *templates_loaddefault(symbol *name_space);
long jdialog_showtext(const char *prompt, const char *text, long flags, char **edited);


// --- Box views ---------------------------------------------------------------
// The background a patcher shown inside a box gets from that box (the
// editor's extensions of the patcher class).
void jpatcher_bgcolor_override(object *patcher, t_jrgba *color);

// --- Patchers ----------------------------------------------------------------
long jpatcher_workspace_qtx_restore(object *patcher, t_hashtab *entry);
void jpatcher_workspace_recoveredits(object *box);
void jpatcher_workspace_add(object *patcher);
void *jpatcher_workspace_remove(object *patcher);

// --- The object database -----------------------------------------------------
long qordb_addfile(const char *pathname, long *id);
void *qordb_addfolder(t_path path);
void qordb_enablenotifications(long on);
void *qordb_pathname_conform(const char *pathname, char *conformed);
long qordb_removefile(const char *pathname);
void qordb_removefolder(t_path path);
void qordb_transaction_start(void);
void qordb_transaction_end(void);
long qordb_update_setready(long ready);
long qordb_user_singleton_import(t_atomarray *pathnames);
void qordb_user_singleton_add(const char *pathname);
void qordb_user_singleton_remove(const char *pathname);
long qordb_user_singleton_exists(const char *pathname);
t_atomarray *qordb_user_singleton_getall(void);
object *qordb_getlistener(void);
// Snapshot files until the object database harvests them
// (app/snapshot_file_index.cpp): the search by "_meta" patterns.
t_dictionary *qordb_snapshot_search(t_dictionary *criteria, t_dictionary *result);
// The object database's search (content/database/object_search.cpp).
t_dictionary *qordb_search(t_dictionary *criteria, t_dictionary *result);
// Recorded only (qordb_recorded_calls): a typed object name, a placeholder
// object declared by a substitution, a typed box text for a collection.
void qordb_object_typed(object *database, symbol *name);
void fakeobject_register(const char *name, const char *package, const char *tags);
void objectcollection_addtext(symbol *name_space, symbol *collection, symbol *sublist, const char *text);
// Recorded only: a tag added to the row of a file name and kind.
void qordb_tag(symbol *name, symbol *kind, symbol *tag);

// --- Projects ----------------------------------------------------------------
t_path project_getdefaultpotentialvol(bool devices);
long project_object_locatefile(object *project, char *filename, t_path *path, t_fourcc *type,
                               const t_fourcc *typelist, long numtypes, long flags);
object *project_newfrompatcherdictionary(object *patcher, t_dictionary *d);
object *project_newfromdevicepatcher(symbol *name, object *patcher);
t_path project_getpackagepath(const char *packagename);

// --- The toolkit application's neighbours ------------------------------------
// Brings the font panel up to date (the queue pump's first run).
void fontpanel_refresh(void);
// The embedded browser's quit hooks: prepare calls back when it is done.
void qor_cef_preparetoquit(void (*done)(void));
void qor_cef_shutdown(void);

// --- MIDI: the system MIDI layer (start-up step) ------------------------------
void sysmidi_initclass(void);

}  // extern "C"

// What the object database's stand-ins were told, one line a call.
std::vector<std::string> &qordb_recorded_calls();
