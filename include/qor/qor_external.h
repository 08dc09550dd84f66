/* Externals: bundles NAME.qbo holding a shared library NAME.so whose entry
   point "ext_main" (else "main") registers classes. Loading, the install
   records' aliases, and finding or making classes by name with the external
   that defines a missing one loaded on demand. Loading runs on the main
   thread; it is serialised, so a call from elsewhere waits its turn. */
#ifndef QOR_EXTERNAL_H
#define QOR_EXTERNAL_H

#include "qor_types.h"

QOR_BEGIN_C

/* Loads the external file of a folder: a bundle with the ".qbo" extension
   (or of the type 'iLaX'); a positive path is a collective's folder and is
   handed to the collective layer. 0, or -1 (or a file-layer error). */
QOR_API long external_load(const char *filename, t_path path, symbol *classname);
/* Loads and runs the bundle (memory must be null). 0, or -1 (or a
   file-layer error) after saying why on the console; a file that failed is
   not tried again (nor reported again) until external_loadfailclear, which
   is queued to run once the work that met the failure is over. */
QOR_API long external_bundleload(void *memory, const char *filename, const char *classname, t_path path);
/* Whether the bundle can be loaded, without loading it: 0 with the native
   path of its library in *library (a block the caller frees with
   sysmem_freeptr); -1 when the file failed recently, holds no library or its
   library is built for another machine (then *bad_architecture is 1); the
   file layer's error when it is not found.
   library and bad_architecture may be null. */
QOR_API long external_bundleload_preload(const char *filename, t_path path, char **library, long *bad_architecture);
/* 1 when the shared library is an ELF object of this machine, else 0. */
QOR_API long external_bundleload_contains_valid_architecture(const char *library);
QOR_API void external_loadfailset(t_path path, const char *filename);
QOR_API void external_loadfailclear(void *x, symbol *s, short argc, atom *argv);
/* Records the class with the message in the load-failure table of that name
   of the top patcher behind the current user-interface or loading event. */
QOR_API void external_log_loadfail_to_toplevel_patcher(symbol *table, symbol *classname, symbol *message);
/* The top patcher of an object (a patcher itself, else the one in its "#P"). */
QOR_API object *install_get_toppatcher_from_event_context(object *x);

/* The class whose name is the file name with its bundle suffix stripped,
   unless equal to the class name, becomes an alias of the class being built. */
QOR_API void check_alias(const char *filename, const char *classname);
/* Another name for the class being built (an entry point's legacy call). */
QOR_API void alias(const char *name);

/* The class of that name in the name space (null: "nobox"), else the first
   whose name matches ignoring case, also with a bundle suffix stripped. */
QOR_API qorclass *class_getifloaded_casefree(symbol *name_space, symbol *name);
/* As class_getifloaded_casefree, loading the external that defines the
   name when needed. */
QOR_API qorclass *class_findbyname_casefree(symbol *name_space, symbol *name);
/* 1 when a missing class of the name may be looked for in external files. */
QOR_API long class_should_check_externals(symbol *name_space, symbol *name);
/* Finds the external file of the name along the search path and loads it. */
QOR_API long class_load(symbol *name, void *unused1, void *unused2);
/* The path id of the folder the class's external came from, 0 for none. */
QOR_API short class_getpath(qorclass *c);
QOR_API long classname_isexternal(symbol *name);
QOR_API symbol *auxtable_checksym(symbol *name);
QOR_API object *auxtable_checkname(const char *name, long argc, atom *argv);
/* Makes an object of a box class already loaded; never loads a file. */
QOR_API object *auxtable_search(short *handled, symbol *name, long argc, atom *argv);
QOR_API long force_install(void);

QOR_END_C

#endif
