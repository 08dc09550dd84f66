/* File usage reports and the device-load context.

   When the files a patcher depends on are gathered (to build a collective or
   a standalone, to list dependencies, to add them to a project), each object
   is asked which files it uses and answers by appending messages to a
   collector, a binbuf. Every message begins with the symbol "#CX": the
   gathering code binds itself to "#CX" and evaluates the binbuf, so each
   report becomes a message to it. The integer arguments are passed through
   unchanged; their meaning is the receiver's.

   While a device patcher (a ".tzdv" file, or a device inside a plug-in) is
   loaded, an event context of class EVENTCONTEXT_CLASS_LOADING with the
   variant EVENTCONTEXT_VARIANT_TZDV or EVENTCONTEXT_VARIANT_QORTILDE carries
   the load's information dictionary as its object. */
#ifndef QOR_FILEUSAGE_H
#define QOR_FILEUSAGE_H

#include "qor_types.h"

QOR_BEGIN_C

/* "#CX addfile <flags> <name> <path>". With path 0 the file is first looked
   for along the search path: the name found replaces the given one and the
   path becomes its folder (0 when nothing is found). With another path the
   name is cut to its last component. */
QOR_API void fileusage_addfile(t_binbuf *collector, long flags, const char *name, t_path path);
/* "#CX addfilename <flags> <name>". */
QOR_API void fileusage_addfilename(t_binbuf *collector, long flags, const char *name);
/* "#CX addpathname <flags> <pathname>". */
QOR_API void fileusage_addpathname(t_binbuf *collector, long flags, const char *pathname);
/* "#CX copyfolder <folder name> <arg>". */
QOR_API void fileusage_copyfolder(t_binbuf *collector, const char *foldername, long arg);
/* "#CX makefolder <folder name>". */
QOR_API void fileusage_makefolder(t_binbuf *collector, const char *foldername);
/* "#CX addfolder <path> <arg>". */
QOR_API void fileusage_addfolder(t_binbuf *collector, t_path path, long arg);
/* "#CX addpackage <package name> <version name>": the version name is the
   package name, "_" and the text of each version atom in turn (the empty
   symbol without version atoms; versions may be null). Nothing is added for
   a package that has no folder. */
QOR_API void fileusage_addpackage(t_binbuf *collector, const char *name, t_atomarray *versions);

/* Asks the object for its files: its own "fileusage" method, and for an
   object of a user-interface box the box's painter script ("jspainter" in
   the box's extension table; the box is the given one, else the object's
   "#B"). *handled (may be null) tells whether anything answered. 0. */
QOR_API long fileutils_fileusage(t_binbuf *collector, object *x, object *box, char *handled);

/* Entry points of the standalone builder; they do nothing here. */
QOR_API void appbuilder_register(void);
QOR_API void appbuilder_keyword(void);

/* Inside a device load of the kind (EVENTCONTEXT_VARIANT_QORTILDE or
   EVENTCONTEXT_VARIANT_TZDV) on the calling thread: whether the patcher is
   the load's top patcher. The first patcher that asks claims the place
   (stored as "patcher" in the load's dictionary) and answers 1, later ones 0;
   a null patcher gives the place up (answer 1). Outside such a load: 0. */
QOR_API long fileutils_is_lowload_tzdvpatcher(object *patcher, long kind);
QOR_API long fileutils_is_lowload_qortilde(object *patcher);
QOR_API long fileutils_is_lowload_tzdv(object *patcher);
/* The information dictionary of the innermost device load on the calling
   thread, or null. */
QOR_API t_dictionary *fileutils_get_tzdv_info(void);

QOR_END_C

#endif
