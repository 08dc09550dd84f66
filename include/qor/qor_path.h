/* Path identifiers: folders named by a short number, used with a file name
   for every file operation. Negative ids (-1 to -32767) name folders and stay
   valid for the life of the process; 0 stands for the default folder;
   positive ids name loaded collectives seen as volumes. */
#ifndef QOR_PATH_H
#define QOR_PATH_H

#include <stdint.h>

#include "qor_export.h"
#include "qor_pathnames.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The platform's reference to a file or folder: its absolute native path
   and the device and inode numbers that tell it apart from another item
   that later takes the same path. */
typedef struct _fsref {
    char path[QOR_PATH_CHARS];
    uint64_t device;
    uint64_t inode;
} t_fsref;

/* 0 on success, -1 on failure unless said otherwise. */

/* The folder's own name (name holds QOR_FILENAME_CHARS bytes; "/" is named
   after the startup volume) and the id of the folder that holds it (outpath
   may be null); the root folder of a volume is its own parent. */
QOR_API short path_getname(t_path path, char *name, t_path *outpath);
/* 1 when the named file or folder exists in the folder (or the collective,
   for a positive id), else 0. */
QOR_API short path_exists(t_path path, const char *name);
/* -1 when the folder is the root folder of a volume, or when the id names no
   valid folder; 0 otherwise. */
QOR_API short path_isroot(t_path path);
/* The folder's content modification date in seconds since 1 January 1904. */
QOR_API short path_getmoddate(t_path path, t_ptr_uint *date);
/* The reference of the named item (which must exist) in the folder, or of
   the folder itself when name is null or empty. */
QOR_API short path_tofsref(t_path path, const char *name, t_fsref *ref);
/* The id of the folder a reference names (registered when needed); 0 when
   it names no folder. */
QOR_API t_path path_fromfsref(const t_fsref *ref);

/* What the file layer knows of one file or folder. Dates are seconds since
   1 January 1904; a nonzero creation date marks the dates and the size as
   read. */
typedef struct _fileref {
    uint32_t flags;    /* FILEREF_FOLDER, FILEREF_PACKAGE, FILEREF_TYPEKNOWN */
    t_path parent;     /* the folder that holds the item, 0 until known */
    t_fsref ref;
    symbol *name;      /* the item's last name */
    t_fourcc type;     /* 'fold' for a folder */
    t_fourcc creator;
    short package;     /* 0 not known yet, 1 a package, 2 not a package */
    short alias;       /* 1 when the item was reached through a symbolic link */
    uint64_t created, modified, accessed, size;
} t_fileref;

#define FILEREF_FOLDER 1
#define FILEREF_PACKAGE 2
#define FILEREF_TYPEKNOWN 4

/* Type, creator and flags of a file. */
typedef struct _fileinfo {
    t_fourcc type;
    t_fourcc creator;
    long flags; /* PATH_FILEINFO_ALIAS, PATH_FILEINFO_FOLDER, PATH_FILEINFO_PACKAGE */
} t_fileinfo;

#define PATH_FILEINFO_ALIAS 1
#define PATH_FILEINFO_FOLDER 2
#define PATH_FILEINFO_PACKAGE 4

/* A reference to the named item of the folder; with folder 0 the name is a
   full path name. 0, or -1 when the folder or the item does not exist. */
QOR_API short fileref_frompath(t_fileref *ref, t_path path, const char *name);
/* Replaces a symbolic link by its target. 0 or -1. */
QOR_API short fileref_resolvealias(t_fileref *ref, long chains, short *isfolder, short *wasalias);
QOR_API short fileref_ispackage(t_fileref *ref);
QOR_API short fileref_getname(t_fileref *ref, symbol **name);
/* The item's type (remembered): a package's type, 'fold', or the format
   table's answer for a file (reading its first bytes when detect is set). */
QOR_API t_fourcc fileref_getfiletype(t_fileref *ref, long detect);
QOR_API short fileref_getdatesandsize(t_fileref *ref, uint64_t *modified, uint64_t *accessed, uint64_t *created,
                                      uint64_t *size);

/* Information on the named file of the folder (the collective's entry for
   a positive id). A stored type outside the type list is not taken; the
   format table decides then. 0 or -1. */
QOR_API short path_extendedfileinfo(const char *name, t_path path, t_fileinfo *info, const t_fourcc *typelist,
                                    short numtypes, short flags);
QOR_API short path_fileinfo(const char *name, t_path path, t_fileinfo *info);
QOR_API short path_getqorfiletype(const char *name, t_path path, t_fourcc *type);
/* Stores type and creator with the item. 0 or -1. */
QOR_API short path_setfileinfo(const char *name, t_path path, t_fileinfo *info);
/* 0 when a type was found for the file, 1 when not (-1 for a collective
   volume's failure). */
QOR_API short getfiletype(const char *name, t_path path, t_fourcc *type);
QOR_API short path_fileisresource(const char *name, t_path path, long ignored, long kind);
/* 1 when the named item is a folder (and, with packagesasfiles, no package). */
QOR_API short path_namesfolder(t_path path, const char *name, long packagesasfiles);

QOR_API short path_getfiledatesandsize(const char *name, t_path path, uint64_t *created, uint64_t *modified,
                                       uint64_t *accessed, uint64_t *size);
QOR_API short path_getfilemoddate(const char *name, t_path path, t_ptr_uint *date);
QOR_API short path_getfilecreationdate(const char *name, t_path path, t_ptr_uint *date);
QOR_API short path_getfilesize(const char *name, t_path path, t_ptr_size *size);
QOR_API short path_setfilemoddate(const char *name, t_path path, t_ptr_uint date);

/* Folder iteration: the items of a folder in name order (case ignored);
   ".DS_Store", "." and ".." are never listed. Flag 1 counts packages as
   folders, flag 4 leaves symbolic links unresolved. */
QOR_API void *path_openfolder_flags(t_path path, long flags);
/* 1 with the next item's reference, 0 when done. */
QOR_API short path_foldernextfileref(void *folder, t_fileref *ref);
QOR_API void *path_openfolder(t_path path);
/* 1 with the next item's name (a buffer of QOR_FILENAME_CHARS bytes) and its
   four-character type ('fold' for a folder), 0 when done. With flag 1 a
   package (a bundle folder) reports 'fold'. */
QOR_API short path_foldernextfile(void *folder, t_fourcc *filetype, char *name, short flags);
QOR_API void path_closefolder(void *folder);

/* Deletes the named item of the folder with everything in it; a symbolic
   link is removed itself, never what it leads to. 0; 1 when the name is not a
   single name, nothing is there or the item holds the home folder; else the
   system's error number. The object database forgets a deleted folder. */
QOR_API short path_deletefolder(t_path path, const char *name);
/* Copies the named file of one folder to the named file of another,
   replacing a file there (never a folder). 0, or -1 when the copy fails. */
QOR_API short path_copyfile(t_path srcpath, const char *srcname, t_path dstpath, const char *dstname);
/* Copies a folder to the named folder in dstpath, replacing whatever is
   there; with recurse its subfolders too, else only its files. *newpath (may
   be null) gets the new folder's id; a folder copied onto itself gives its
   own id and copies nothing. 0, 1 for a refused copy (a name that is not
   single, a copy into the source or over a folder that holds it), else the
   system's error number. */
QOR_API short path_copyfolder(t_path srcpath, t_path dstpath, const char *name, long recurse, t_path *newpath);
/* The named subfolder of the folder, made when missing; 0 with its id in
   *outpath, else -1 and 0 in *outpath. */
QOR_API short path_createfolder(t_path path, const char *name, t_path *outpath);

/* A temporary file made by path_copytotempfile. */
typedef struct _tempfile {
    char name[256];
    t_path path;
} t_tempfile;

/* Files: opening, creating, deleting, renaming, overwriting, moving. File
   handles are described in qor_sysfile.h; permission codes are 1 read,
   2 write, 3 both. A folder of 0 is the folder at the head of the default
   list; a positive id a collective volume where said. */

/* Opens the named file (a collective entry for a positive id). 0, or -1
   with *ref null. */
QOR_API short path_opensysfile(const char *name, t_path path, t_filehandle *ref, short perm);
/* Opens the named file for reading and writing, made first when missing; an
   existing file is neither truncated nor given the type. With folder 0 (or
   the default folder) name may be a full path name. 0 or the file layer's
   error code (-5000 when access is refused), *ref null. */
QOR_API short path_createsysfile(const char *name, t_path path, t_fourcc type, t_filehandle *ref);
/* Resource forks: Linux has none. These open and create nothing and give -1
   (*ref null, *refnum -1), leaving the file system alone. */
QOR_API short path_openressysfile(const char *name, t_path path, t_filehandle *ref, short perm);
QOR_API short path_createressysfile(const char *name, t_path path, t_fourcc type, t_filehandle *ref);
QOR_API short path_openresfile(const char *name, t_path path, short *refnum, short perm);
/* The name (QOR_FILENAME_CHARS bytes) and folder of an open OS file. 0 or -1. */
QOR_API short path_infoforopensysfile(t_filehandle ref, char *name, t_path *path);
/* While a name is set (an empty or null one clears it), files made by the
   path layer take that file's dates and user extended attributes. */
QOR_API void path_setexistingfile(const char *name, t_path path);
/* Deletes the named file, or empty folder (a symbolic link itself). 0 or -1. */
QOR_API short path_deletefile(const char *name, t_path path);
/* As path_deletefile, falling back to unlinking the name. */
QOR_API short path_unlinkfile(const char *name, t_path path);
/* Renames an item within its folder; -1 when the new name is taken, on a
   collective volume, or on failure. */
QOR_API short path_renamefile(const char *name, t_path path, const char *newname);
/* Replaces the contents of dstname by those of srcname in the same folder
   (made when missing, with the type). The copy is made beside the
   destination and renamed over it: a failure leaves the destination as it
   was. 0; -5000 when the destination is read-only ("%s: file is read-only");
   else the error met, posted. */
QOR_API short path_overwritefile(const char *srcname, t_path path, const char *dstname, t_fourcc type);
/* Moves a file between folders, replacing a file there. 0 or -1. */
QOR_API short path_movefile(t_path srcpath, const char *srcname, t_path dstpath, const char *dstname);

/* Folders. path_docreatefolder makes the named subfolder; an existing one is
   kept, or with replace deleted with its contents first (refused with folder
   0). path_createnewfolder replaces. 0 with the id in *outpath, or -1. */
QOR_API short path_docreatefolder(t_path path, const char *name, t_path *outpath, short replace);
QOR_API short path_createnewfolder(t_path path, const char *name, t_path *outpath);
/* Copies a folder: without merge as path_copyfolder; with merge into a
   folder that may exist, keeping what is there but files of the same names
   (subfolders with recurse; symbolic links are copied as links). A folder
   merged onto itself is its own copy. 0 with the id in *newpath, or an error. */
QOR_API short path_do_copyfolder(t_path srcpath, t_path dstpath, const char *name, long recurse, t_path *newpath,
                                 long merge);
QOR_API short path_mergefolder(t_path srcpath, t_path dstpath, const char *name, long recurse, t_path *newpath);
/* Moves a folder to the named folder of dstpath, replacing what is there. */
QOR_API short path_movefolder(t_path srcpath, t_path dstpath, const char *name, t_path *newpath);

/* Temporary files, in the program's temporary folder (private to the user).
   path_tempfilename gives a fresh name ("u" and nine digits, ".", the suffix
   without its leading dots) and the folder. path_copytotempfile copies a
   file there under such a name with its suffix, recording it. 0 or -1. */
QOR_API short path_tempfilename(const char *suffix, char *name, t_path *path);
QOR_API short path_copytotempfile(t_path srcpath, const char *srcname, t_path *outpath, char *outname);
/* Deletes every recorded temporary file and the folder's lock file. */
QOR_API void path_deletetempfiles(void);
QOR_API void path_deltempfile(t_tempfile *file);
/* The user's home folder and desktop folder (made when missing); 0 when
   unavailable. */
QOR_API t_path path_userfolder(void);
QOR_API t_path path_desktopfolder(void);

/* Kept for old callers: ids are permanent anyway. */
QOR_API void path_setpermanent(void);

/* The absolute path name ("Startup:/Users/a/file") of the named file in the
   folder, which must exist, or of the folder itself when name is null or
   empty, into pathname (QOR_PATH_CHARS bytes). */
QOR_API short path_topathname(t_path path, const char *name, char *pathname);
/* As path_topathname; the file need exist only when check is set. */
QOR_API short path_topotentialname(t_path path, const char *name, char *pathname, short check);
/* Parses a path name in any form; the item must exist (symbolic links are
   followed). A file or a package gives its folder's id and its name
   (filename holds QOR_FILENAME_CHARS bytes), a folder its own id and an
   empty name. 0, or -1 with *path 0 and an empty name. */
QOR_API short path_frompathname(const char *name, t_path *path, char *filename);
/* As path_frompathname for an item that need not exist: an existing item
   as there; else the path's folder must exist and the last name becomes the
   file name (a single name). 0, or -1 with *path 0 and an empty name. */
QOR_API short path_frompotentialpathname(const char *name, t_path *path, char *filename);

/* The id of the named existing subfolder (a single name) of the folder into
   *outpath. 0, or -1 with *outpath 0. */
QOR_API short path_getpath(t_path path, const char *name, t_path *outpath);

/* The absolute native path ("/home/a/file") of the named item of the folder
   (a single name, which need not exist), or of the folder itself when name is
   null or empty, into out (QOR_PATH_CHARS bytes). A volume other than the
   startup volume is at its mount point, or in "/Volumes" when it is not
   mounted. 0, or -1 with out empty. */
QOR_API short path_toabsolutesystempath(t_path path, const char *name, char *out);
/* As path_toabsolutesystempath; the item must exist unless potential is set. */
QOR_API short path_toabsoluteplatformpath(t_path path, const char *name, char *out, short potential);
/* The absolute native path of the named item of the folder (as
   path_toabsolutesystempath) as a new UTF-16 text ending with a 0 unit, which
   the caller frees with sysmem_freeptr, and its length in units (length may
   be null). 0; -1 for a path that cannot be made or is not UTF-8; -2 for a
   null out pointer. *unicode is null on failure. */
QOR_API short path_topotentialunicodename(t_path path, const char *name, unsigned short **unicode, long *length);
/* Parses a UTF-16 path name (ending with a 0 unit) in any form: as
   path_frompathname when mustexist is set, else as
   path_frompotentialpathname. 0 or -1. */
QOR_API short path_fromunicodepathname(const unsigned short *unicode, t_path *path, char *filename, short mustexist);

/* The folder that holds the file of the collective loaded as volume vol (a
   positive id) and the volume's name (name holds QOR_FILENAME_CHARS bytes).
   0, or -1 with *folder 0 and an empty name when vol is not a collective. */
QOR_API short path_collpathnamefrompath(t_path vol, t_path *folder, char *name);
/* The qor object's "pathtest": posts "result is %d" with the result of making
   the path name of the named item of the default folder (path_topathname with
   folder 0) and, when that succeeded, "filename is %s and vol is %d" with the
   path name and 0. The number that may follow the name is not used. */
QOR_API void path_test(object *x, symbol *name, long unused);

/* The search path and the default folder. */
/* Adds the folder (with every folder below it when recursive) to the search
   path; slot names the search-path slot that records it (0: none). 0. */
QOR_API short path_addpath(t_path path, short recursive, short slot);
/* Removes the folder and what was added below it from the search path. */
QOR_API void path_removepath(t_path path);
/* Adds the folder named (or the folder of the file named) to the start-up
   list (type 0), the search path (1) or the help folders (3). */
QOR_API void path_addnamed(long type, const char *name, long recursive);
/* Removes the folder named from the search path; the first argument is unused. */
QOR_API void path_removenamed(long type, const char *name);
/* The path names of a list's folders in order, each ended by a line feed, as
   a new text handle (ended by a zero byte) that the caller frees with
   sysmem_freehandle; null when memory runs out. list is the address of the
   list's head, as bound to "__pathlist_search__" and the other list names. */
struct pathlink;
QOR_API char **path_tobuffer(struct pathlink **list);
/* Makes a folder the default (what path id 0 stands for), unless a project
   is current or start-up is running; ids that are not negative do nothing. */
QOR_API void path_setdefault(t_path path, long recursive);
/* The default folder, 0 when there is none. */
QOR_API t_path path_getdefault(void);
/* 1 for a folder that tree walks leave out: its name begins with '.' or is
   "node_modules"; 0 otherwise and when the name cannot be read. */
QOR_API short path_folder_filtered(t_path path);
QOR_API short path_folder_filtered_by_name(const char *name);

/* Folder tests. */
/* 1 when the folder is the ancestor or lies inside it; 0 otherwise and for
   folder 0 on either side. */
QOR_API short path_inpath(t_path path, t_path ancestor);
/* 1 for the program's and the user's well-known folders: the application's
   folder, the support folder, the desktop, the temporary folder, the home
   folder, the documents, the maker's folder in the application-support
   folder (made when missing), the versioned folder there and the shared
   versioned folder. */
QOR_API short path_isknownlocation(t_path path);
/* 1 when the folder directly holds a project file (type 'mPrj'); 0 for
   folder 0 and for the well-known folders. */
QOR_API short path_inprojectfolder_test(t_path path);
/* 1 when the folder lies in a project's folder: inside one of the project
   layer's default project folders, or it or its parent holds a project file.
   0 for the well-known folders. */
QOR_API short path_inprojectfolder(t_path path);
/* 1 when the search path's fast cache indexes the folder (0 without a cache). */
QOR_API short path_insearchpath(t_path path);
/* 1 when the folder holds nothing but names beginning with "." and
   subfolders that are themselves essentially empty (whatever their names);
   a folder that cannot be opened counts as empty. */
QOR_API short path_folder_is_essentially_empty(t_path path);
/* The Settings folder's "Dependency Cache" (made when missing), or 0. */
QOR_API t_path path_getdependencycachefolder(void);
/* Where the named file is found now (collectives left out): 0 when it is
   still found in the folder under that very name, or found nowhere; else
   the folder it is found in. */
QOR_API t_path updatepath_pathhaschanged(const char *name, t_path path);
/* Posts " <path name>" of the folder a named volume ("Desktop", "~",
   "Yorv"...) stands for, or " <no named path>". */
QOR_API void path_printnamed(const char *name);

/* Single files on the search path. A user may add files one by one (outside
   the search path's folders); they are indexed by the search path's fast
   cache, registered with the object database and, when remembered, kept in
   the user database's list of search-path files as absolute path names. */
/* Whether files of the folder (or the folder) may be added: not when the
   fast cache indexes it already, when it is or lies inside the versioned
   user folder or the shared versioned folder, or in a project's folder. */
QOR_API short path_canaddpath(t_path path);
/* Adds a single file by its path name (in any form). A path name that
   no longer parses is forgotten. 0, or -1 (the cache's error when it refuses
   the file). path_addfile remembers the file. */
QOR_API long path_doaddfile(const char *pathname, long remember);
QOR_API long path_addfile(const char *pathname);
/* Takes a single file off the search path: out of the fast cache and the
   object database, and with forget out of the list of search-path files.
   -1 only when neither the cache nor the database knew it. path_removefile
   forgets the file. */
QOR_API long path_doremovefile(const char *pathname, long forget);
QOR_API long path_removefile(const char *pathname);
/* 1 when the path name is in the list of search-path files, else 0. */
QOR_API long path_file_inpreferences(const char *pathname);
/* Adds or removes the files of the path-name symbols (other atoms are
   skipped) in one database transaction: the count added, or 0. */
QOR_API long path_addfiles(long argc, const atom *argv);
QOR_API long path_removefiles(long argc, const atom *argv);
/* Sends "setsearchpath" to the application receiver ("qor") for each
   path-name symbol whose folder may be added, with the path's last name as
   the label; nothing without the search path's fast cache. The count sent. */
QOR_API long path_addfolders(long argc, const atom *argv);
/* At start-up, once the fast cache is built: imports the names of
   "qorfilepaths.json" in the Settings folder into the list of search-path
   files (once; the file is then marked "imported") and adds every file of
   the list again, dropping those whose path names no longer parse. */
QOR_API void path_readfiles_frompreferences(void);

QOR_END_C

#endif
