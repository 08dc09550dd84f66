/* The fast path cache: the files of a set of folders indexed by name, so that
   a search by name is answered from memory. The search path keeps one over
   its folders; each indexed folder is watched and reported when it changes. */
#ifndef QOR_PATHCACHE_H
#define QOR_PATHCACHE_H

#include "qor_export.h"
#include "qor_linklist.h"
#include "qor_types.h"

QOR_BEGIN_C

typedef struct _pathcache_fast t_pathcache_fast;
/* Told (on the main thread) that an indexed folder changed on disk. */
typedef void (*t_pathcache_folderchanged)(void *userdata, t_path path);

/* Registers the cache's classes (run by the first pathcache_fast_new). */
QOR_API void pathcache_fast_init(void);
/* A new empty cache whose tables have the given slot count (0 or less: 101). */
QOR_API t_pathcache_fast *pathcache_fast_new(long slots);
QOR_API void pathcache_fast_free(t_pathcache_fast *x);
QOR_API void pathcache_fast_setfolderchangedcallback(t_pathcache_fast *x, t_pathcache_folderchanged fn,
                                                     void *userdata);
/* Indexes the folder's files and watches it. 0, or -1 when the folder is
   filtered out (a name beginning with "." or "node_modules") or cannot be
   opened. */
QOR_API long pathcache_fast_addfolder(t_pathcache_fast *x, t_path path);
/* Adds one file that belongs to no indexed folder. 0 or -1. */
QOR_API long pathcache_fast_addfile(t_pathcache_fast *x, const char *name, t_path path, t_fourcc type);
/* Forgets the folder and its files. */
QOR_API void pathcache_fast_removefolder(t_pathcache_fast *x, t_path path);
/* Forgets a file by its lower-case name. 0, or -1 when the name is unknown. */
QOR_API long pathcache_fast_removefileinfolder(t_pathcache_fast *x, const char *lowername, t_path path);
/* Looks a name up (name holds QOR_PATH_CHARS bytes and gets the file's
   actual name). With types, a name without a suffix of a wanted type is
   matched by base name, the earliest type in the list winning. 0 or -1. */
QOR_API long pathcache_fast_locatefile(t_pathcache_fast *x, char *name, t_path *outpath, t_fourcc *outtype,
                                       const t_fourcc *typelist, short numtypes);
QOR_API long pathcache_fast_containsfolder(t_pathcache_fast *x, t_path path);
/* The MD5 of the folder's names, dates and sizes as 32 hexadecimal digits
   (a new block, freed with sysmem_freeptr). 0, or -1 for a folder that is
   empty or not indexed. */
QOR_API long pathcache_fast_getfoldersignature(t_pathcache_fast *x, t_path path, char **signature);
/* A new list of the indexed folder ids (plain values). */
QOR_API t_linklist *pathcache_fast_getpaths(t_pathcache_fast *x);
QOR_API void pathcache_fast_dump(t_pathcache_fast *x);
QOR_API void pathcache_fast_post_duplicates(t_pathcache_fast *x, const char *name);

/* The search path's cache. */
/* Builds it (anew) over the search path. */
QOR_API void path_buildcache(void);
/* The search path's cache, or null before path_buildcache. */
QOR_API t_pathcache_fast *path_getcache(void);
/* The qor object's "dumppathcache". */
QOR_API void path_dumppathcache(object *x, symbol *s, long argc, atom *argv);
/* The cache's folder-changed callback: rescans a folder of the search path. */
QOR_API void path_pathcache_notifyfolderchanged(void *cache, t_path path);
/* Frees the search path's cache (the search walks the folders again). */
QOR_API void path_freecache(void);

QOR_END_C

#endif
