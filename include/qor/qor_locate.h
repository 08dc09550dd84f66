/* Finding files by name: a given path name, the open collectives, the folder
   of the patcher behind the current event, the default folder, the search
   path's fast cache and the search path itself, in that order.

   Name buffers hold QOR_PATH_CHARS bytes and are read and written in place:
   on success they hold the name of the file found (completed with a suffix,
   or an alias's target name), on failure the name as passed. Results are 0
   when the file was found, nonzero otherwise, unless said otherwise. */
#ifndef QOR_LOCATE_H
#define QOR_LOCATE_H

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Search flags. */
enum {
    LOCATE_SKIP_COLLECTIVES = 1,   /* leave the collectives out */
    LOCATE_COLLECTIVES_ONLY = 2,   /* the collectives and the support folders only */
    LOCATE_SKIP_DEFAULT = 8        /* leave the patcher's folder and the default folder out */
};

/* Set when a standalone application searches its collectives alone. */
QOR_API extern long g_collective_exclusive;
/* The "useslowbutcompletesearching" switch: the search path is walked on
   disk even when the fast cache misses. Off by default. */
QOR_API void path_setslowbutcompletesearching(long on);
QOR_API long path_getslowbutcompletesearching(void);

QOR_API short locatefile_extended(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                                  short numtypes);
QOR_API short locatefile_extended_flags(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                                        short numtypes, long flags);
/* The search itself, without a project: 1 when not found. */
QOR_API short locatefile_extended_flags_internal(char *name, t_path *outpath, t_fourcc *outtype,
                                                 const t_fourcc *typelist, short numtypes, long flags);
/* One folder (or a collective's volume, for a positive id): the file's type
   must be in the list (count 0: any) and its creator equal creator (0: any).
   Aliases are followed when resolve is set, else refused. 0 or -1. */
QOR_API short path_findfile(const char *name, t_path path, t_path *outpath, t_fourcc *outtype,
                            const t_fourcc *typelist, t_fourcc creator, short numtypes, short resolve);
/* The default folder alone, then completed with the wanted types' suffixes. */
QOR_API short path_locatefile_defaultsearchpath(char *name, t_path *outpath, t_fourcc *outtype,
                                                const t_fourcc *typelist, short numtypes);
/* The name taken as a full path name; -1 when it is none or not found. */
QOR_API short path_searchpathname(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                                  t_fourcc creator, short numtypes);
/* Follows an alias of the folder: the target's folder into *outpath and its
   name into name (a folder gives itself and an empty name). 0 or -1. */
QOR_API short path_resolvefile(char *name, t_path path, t_path *outpath);
QOR_API short path_resolvefile_pack(char *name, t_path path, t_path *outpath, long packagesasfiles);
/* As path_resolvefile, tried in the folder and then in its subfolders. */
QOR_API short path_resolvefile_recursive(char *name, t_path path, t_path *outpath);

/* Legacy locators. */
/* Patcher files only; *binary (may be null) is set for the binary format. */
QOR_API short locatefile(const char *name, t_path *outpath, short *binary);
/* A file or folder by name or path name, of any type; outname gets the name. */
QOR_API short locateanyfile(const char *name, char *outname, t_path *outpath);
/* One type and one creator (0: any). */
QOR_API short locatefiletype(const char *name, t_path *outpath, t_fourcc type, t_fourcc creator);
/* The default folder and the search path only: no cache, no completion. */
QOR_API short locatefilelist(char *name, t_path *outpath, t_fourcc *outtype, const t_fourcc *typelist,
                             short numtypes);
/* The search against a file type list (codes and suffixes); the entry that
   matched goes to *matched (may be null). 0; -1 with an empty name and
   *outpath 0 when not found. */
QOR_API long path_locatefile_filetypelist(char *name, t_path *outpath, t_filetype *matched, t_filetypelist *list);

/* Folders by their last name: the first search-path folder with that name,
   then the current project's folders. 0, or -1 when none. */
QOR_API short nameinpath(const char *name, t_path *outpath);
/* The same among the key folder and its direct subfolders (key 0: all). */
QOR_API short path_nameinpath(const char *name, t_path key, t_path *outpath);
QOR_API short path_nameinpath_iterate_searchpath(const char *name, t_path key, t_path *outpath);
QOR_API short path_nameinpath_iterate_project(const char *name, t_path key, t_path *outpath);
/* A named system folder: in the support folder, the application's folder,
   then the search path. */
QOR_API short path_sysnameinpath(const char *name, t_path *outpath);

/* The absolute path name of a file found by name (or of a search-path
   folder, or of a path name). 0; 1 when the name is no path name either,
   -1 when it names no accepted file. */
QOR_API long path_absolutepath(symbol **out, symbol *name, const t_fourcc *typelist, short numtypes);
QOR_API long path_absolutepath_filetypelist(char *out, const char *name, t_filetypelist *list);
QOR_API long path_absolutepath_impl(char *out, const char *name, t_filetypelist *list);

/* The folders the current event context adds in front of the search path:
   their count, and a new array of ids (freed with sysmem_freeptr). */
QOR_API long path_getsearchpath_forcontext(long *count, t_path **paths);

QOR_END_C

#endif
