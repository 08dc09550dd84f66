/* Collectives and device files.

   A collective is one file holding many: patchers, abstractions, media, text
   files, external bundles and zipped folders. Its layout is a 16-byte header
   chunk ("qb@c", size 16, the 64-bit big-endian offset of the directory),
   the entries' bytes one after the other, and a directory chunk "dlst" of
   one "dire" chunk per entry. Every chunk is a four-character type, a 32-bit
   big-endian size counting its 8 header bytes, and its body.

   An open collective is a volume of the path system: its volume number
   (10, 11, ... one per collective opened) is a positive path id, and the
   ordinary file operations reach its entries through the functions below.
   Its files that must exist on disk are extracted into a private temporary
   folder; a file there wins over the entry of its name.

   A device file (".tzdv") is a chain of blocks: a four-character type, a
   32-bit little-endian payload length and the payload ("ampf" the device
   kind, "anno" the browser text, "ptch" the patcher: JSON text or a
   collective). */
#ifndef QOR_COLLECTIVES_H
#define QOR_COLLECTIVES_H

#include <stdint.h>

#include "qor_types.h"

QOR_BEGIN_C

typedef struct _xpcoll t_xpcoll;
typedef struct _xpcentry t_xpcentry;

/* A chunk read into memory. A top-level chunk owns its body; a sub-chunk's
   body points into its parent's and must not outlive it. */
typedef struct _xpcchunk {
    struct _xpcchunk *parent;
    unsigned char *body;
    uint32_t size;     /* counting the 8 header bytes */
    t_fourcc type;
    int64_t filepos;   /* a top-level chunk's body in the file */
    uint32_t readpos;  /* within the body */
} t_xpcchunk;

/* Entry flags. */
enum {
    XPCOLL_FLAG_LOADATOPEN = 0x01,
    XPCOLL_FLAG_RESOURCE = 0x02,
    XPCOLL_FLAG_LEGACYRESOURCE = 0x04,
    XPCOLL_FLAG_EXTRACT = 0x08,
    XPCOLL_FLAG_MAIN = 0x10,
    XPCOLL_FLAG_LOWPRIORITY = 0x20,
    XPCOLL_FLAG_NOMERGE = 0x40
};

/* Merge actions. */
enum { XPCENTRY_MERGE_UNKNOWN = 0, XPCENTRY_MERGE_NOTHING = 1, XPCENTRY_MERGE_USECOLLECTIVE = 2,
       XPCENTRY_MERGE_USEDISK = 3 };

/* The folder id of a collective kept in a caller's (in-memory) file. */
#define XPCOLL_MEMORY_FOLDER 32767

/* --- Writing ------------------------------------------------------------------
   The file is written under a temporary name beside its final one and
   renamed when the directory is written; a failed write removes it. */
QOR_API short xpcoll_beginwrite(const char *name, t_path path, t_xpcoll **out);
QOR_API short xpcoll_beginwritetofilehandle(const char *name, t_path path, t_filehandle fh, t_xpcoll **out);
QOR_API t_xpcentry *xpcoll_addhandle(t_xpcoll *x, t_handle data, const char *name, t_fourcc type, t_fourcc restype,
                                     long resid, long flags, t_ptr_uint moddate);
QOR_API t_xpcentry *xpcoll_addfilehandle(t_xpcoll *x, const char *name, t_filehandle fh, t_fourcc type,
                                         t_ptr_uint moddate, long flags);
/* Writes the directory and closes the file: 0, or an error after posting it
   (nothing is left under the collective's name). */
QOR_API long xpcoll_endwrite(t_xpcoll *x);

/* --- Reading ------------------------------------------------------------------ */
QOR_API short xpcoll_readheader(t_xpcoll *x, int64_t *offset);
QOR_API short xpcoll_getchunk(t_xpcoll *x, t_xpcchunk *parent, t_xpcchunk **out);
/* text holds 512 bytes. */
QOR_API short xpcoll_getchunkstring(t_xpcchunk *chunk, char *text);
QOR_API void xpcoll_freechunk(t_xpcchunk *chunk);
QOR_API short xpcoll_loaddirectory(t_xpcoll *x);
/* Collective debugging: the reader traces each step on the console. */
QOR_API void xpcoll_setdebug(long on);

/* --- Opening and loading ------------------------------------------------------ */
QOR_API void xpcoll_init(void);
QOR_API void xpcoll_close(void);
QOR_API t_xpcoll *xpcoll_open(const char *name, t_path path, t_fourcc type, long load, t_path loadarg,
                              void *loaddata);
QOR_API t_xpcoll *xpcoll_opensysfile(const char *name, t_fourcc type, t_filehandle fh, long load, t_path loadarg,
                                     void *loaddata);
QOR_API void xpcoll_load(t_xpcoll *x, t_path loadarg, void *loaddata);
QOR_API t_xpcoll *xpcoll_fromnameddata(t_handle data, long make, const char *name);
/* fn(client, collective, loaded object or null) for each patcher loaded at open. */
QOR_API void xpcoll_setclientcallback(t_xpcoll *x, object *client, method fn);
QOR_API long xpcoll_reference(t_xpcoll *x);
QOR_API long xpcoll_dereference(t_xpcoll *x);
/* The number of open collectives (those being written included). */
QOR_API long xpcoll_count(void);

/* --- The path layer's services ------------------------------------------------ */
QOR_API short xpcoll_filesearch(const char *name, t_path vol, t_path *outpath, t_fourcc *type,
                                const t_fourcc *typelist, short numtypes, char *lowpriority);
QOR_API long xpcoll_openfile(const char *name, t_path vol, t_filehandle *fh, short permission);
QOR_API short xpcoll_gettype(const char *name, t_path vol, const t_fourcc *typelist, short numtypes,
                             t_fourcc *type);
QOR_API void *xpcoll_getnamedentry(object *x, symbol *name);
QOR_API object *xpcoll_fromvolid(t_path vol);
QOR_API short xpcoll_voltoname(t_path vol, char *name);
QOR_API t_path xpcoll_getvol(object *x);
QOR_API t_path xpcoll_getpath(object *x);
QOR_API t_path xpcoll_gettemppath_forinstance(object *x);
QOR_API short xpcoll_sourcetype(const char *name, t_path vol);
QOR_API long xpcoll_extload(const char *filename, symbol *classname, t_path vol);
/* Writes the external bundle named base.qbo (its "%s/..." entries) into the
   folder: NAME.qbo holding NAME.so and Info.json. 0 or an error. */
QOR_API long xpcoll_writemachoextern(t_xpcoll *x, const char *name, t_path folder, long setdate);
/* The search hook while a collective loads: 0 when the collective holds the
   file, else 1. */
QOR_API short event_locatefile_collectiveload(char *name, t_path *path, t_fourcc *type, const t_fourcc *typelist,
                                              short numtypes);

/* --- Entries ------------------------------------------------------------------ */
QOR_API long xpcoll_renameentry(t_xpcoll *x, symbol *name, symbol *newname);
QOR_API long xpcoll_getentryflags(t_xpcoll *x, symbol *name);
QOR_API long xpcoll_setentryflags(t_xpcoll *x, symbol *name, long flags);
QOR_API long xpcentry_mergeaction(t_xpcentry *e);
QOR_API void xpcentry_setmergeaction(t_xpcentry *e, long action);
QOR_API long xpcentry_isconflict(t_xpcentry *e);

/* --- Merging into a project folder -------------------------------------------- */
QOR_API long xpcoll_initmerge(t_xpcoll *x, long flags);
QOR_API long xpcoll_numconflicts(t_xpcoll *x);
QOR_API long xpcoll_numunresolvedconflicts(t_xpcoll *x);
QOR_API long xpcoll_nummergeaction(t_xpcoll *x, long action);
QOR_API long xpcoll_nummergeactionusedisk(t_xpcoll *x);
QOR_API long xpcoll_nummergeactionusecollective(t_xpcoll *x);
QOR_API long xpcoll_haslowpriority(t_xpcoll *x);
QOR_API long xpcoll_merge(t_xpcoll *x, object *patcher, t_path base, const char *foldername, long flags);
QOR_API long xpcoll_unfreezedevice(t_xpcoll *x, object *patcher, object *project);

/* --- Device files ------------------------------------------------------------- */
QOR_API short loader_loadtzdv_nextblock_oftype(t_filehandle fh, t_fourcc *type, uint32_t *length, t_handle *data);
QOR_API short loader_loadtzdv_tohandle(const char *name, t_path path, t_handle *data);
QOR_API short loader_getpatcherdictionary_fromtzdv(const char *name, t_path path, t_dictionary **d);
QOR_API object *lowload_jpatcher_fromtzdv_data(symbol *name, const char *data, long length, void *prototype);
QOR_API void jpatcher_unfreeze(object *patcher);
QOR_API t_fourcc tzdvtype_to_fourcharcode(long index);
QOR_API long is_processing_tzdv_type(t_fourcc code);
QOR_API short tarv_major_version(long *major);
/* Writes NAME.tzdv beside the patcher file (the kind name as "maketzdv"
   takes it; browser text or null). 0, or -1 after posting why. */
QOR_API long tzdv_write(const char *kind, const char *name, t_path path, const char *browsertext);

QOR_END_C

#endif
