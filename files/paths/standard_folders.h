// The system's well-known folders as path ids: the application's folder and
// its resources, the versioned user folder in the documents, the maker's
// folders in the application-support folder with the Settings folder, the
// examples, the temporary folder and the plug-in support folder. Every
// function gives 0 (a path id) or -1 (a result code) when its folder cannot
// be found or made; none stops the program.
#pragma once

#include "files/paths/path_table.h"
#include "qor/qor_export.h"
#include "qor/qor_types.h"

QOR_BEGIN_C

// The user folder name: "Qor 9" in the editor, the host-sequencer edition and
// the accessory process; in the runtime application its own file name without
// the application suffix. Computed once.
const char *path_userqorfoldername(void);

t_path path_getapppath(void);
// The application's resources folder ("resources" beside the program), 0 when missing.
t_path path_resourcespath(void);
// The support folder found at start-up by path_getplugpaths; 0 when none.
t_path path_getsupportpath(void);
// Finds the support folder and adds the resource folders (run by path_init).
void path_getplugpaths(void);
// Adds the support folder (without walking it) and its package folders with
// their trees to the search path, leaving "unibrowser" and "userguide" out.
void path_buildresources(void);
// The runtime application's own folders on the search path: its folder (with
// its tree unless it is a standalone application) and, for a standalone
// application, its resources or support folder, also into the support list.
void path_getapppaths(void);
// The user's documents folder, made when missing.
t_path path_userdocfolder(void);
// The subfolder of parent named by the user folder name; made when nocreate
// is 0 and this is the editor, the host-sequencer edition or the accessory
// process. 0 when the parent is 0 or the folder is missing.
t_path path_doqorfolder(t_path parent, long nocreate);
// Documents / user folder name; only the editor and the host-sequencer
// edition make it.
t_path path_userqorfolder(void);
// The shared folder of all users / user folder name; remembered once found.
t_path path_systemqorfolder(void);
// Application support / "Hollowmere", made when missing.
t_path path_appsupport_yorvfolder(void);
// Application support / "Hollowmere" / user folder name, made when missing.
t_path path_appsupport_qorfolder(void);
// The Settings folder inside the versioned application-support folder; made
// (with the folders above it) when create is set. name is not used.
// 0 with the id in *outpath, or -1.
short preferences_path(const char *name, short create, t_path *outpath);
// The subfolder name of path; made when missing and create is set.
// 0 with its id in *outpath, else -1.
short preferences_subpath(const char *name, t_path path, short create, t_path *outpath);
// The versioned application-support folder's "Examples" (0 when missing).
t_path path_examplesfolder(void);
// The program's temporary folder, made on first use (0 when it cannot be had).
t_path path_tempfolder(void);
// The plug-in support folder named by the first line of
// "/YorvPlugInLibraryLocation.txt" (the file's folder is $QOR_PLUGIN_LOCATION_ROOT
// when set), else the default location. 0 with the id, or -1.
short path_getpluginlibpath(t_path *outpath);
// Refreshes the user's copy of the examples (editor only).
void path_copyexamples(void);
// Copies the previous version's "Packages" from the documents into the new
// versioned user folder (keeping whatever is there already) and its
// "qorpackages.json" into the Settings folder, then lets the object database
// and the package start-up go on. The body of the thread that
// path_userqorfolder starts when it made the versioned folder.
void path_copyuserfolder_frompreviousversion(void);

// The qor object's "sendapppath": sends the application folder's path name
// with a '/' appended, as a selector without arguments, to the object bound
// to name; nothing when none is.
void path_sendapppath(object *x, symbol *name);

QOR_END_C

// The host-sequencer edition's main application, found from where this code
// runs (see the design notes): out receives its folder and the file name is
// remembered. Not found: a line on the console and -1.
short path_qtx_apppath(pathobject *out);
// The located main application's absolute native path (it must exist): 0 or -1.
short path_qtx_getapppath(char *buffer);
// 1 when the item at the path name is the main application, else 0.
short path_qtx_appl_isqor(const char *pathname);

// The temporary folder record: made in the Settings folder (or the default
// folder) as "temp64-<name>", owned by the user and closed to others, emptied
// on the first call of the process unless another running instance holds a
// lock in it; a lock file in it is held from then on. 0 or an error number.
long pathobject_tempfolder(pathobject *out);
// Makes the named subfolder of the parent (out receives it). An existing
// folder is kept, or with replace deleted with its contents and made anew.
// 0, or an error number (-1 for a bad argument).
long pathobject_createfolder(pathobject *parent, const char *name, pathobject *out, long replace);
// Deletes and lets go of the temporary folder's lock file (a later use of the
// folder takes a new one).
void pathobject_releasetemplock();
