/* The name tables: which file defines a class (a file may define several;
   "+" may live in "plus"), its help name and help tab, the help categories
   of boxes, and the class finder's categories. They are filled by the
   application receiver's messages ("objectfile", "classnamehelpcategory",
   "texthelpcategory", "taghelpcategory", "generalhelpcategory",
   "categoryhelp", "oblist") and kept until the process ends. Main thread. */
#ifndef QOR_NAMETAB_H
#define QOR_NAMETAB_H

#include "qor_types.h"

QOR_BEGIN_C

/* Records that the class is defined in the file (no folder, no suffix), with
   its help name (the empty symbol: the file's) and help tab. */
QOR_API void nametab_add(symbol *classname, symbol *filename, symbol *helpname, symbol *helptab);
/* The recorded file name into out (512 bytes) and 1; the class name itself
   and 0 when none is recorded; 0 for a null buffer or name. */
QOR_API long nametab_filename(char *out, symbol *classname);
/* The recorded help name into out (256 bytes) and 1; empty and 0 otherwise. */
QOR_API long nametab_helpname(char *out, symbol *classname);
QOR_API symbol *nametab_helptab(symbol *classname);
/* The file's list of object entries, the file name without its suffix going
   to *base; null when none. */
QOR_API t_linklist *nametab_oblist(const char *filename, symbol **base);
/* The names of a file: those listed, then the file's base name. */
QOR_API long nametab_objectcount(const char *filename);
QOR_API long nametab_objectname_index(const char *filename, long index, symbol **name);
QOR_API long nametab_objectname(const char *filename, symbol **name);
/* A block of a count and then that many file-name symbols, or null. */
QOR_API symbol **nametab_filenames_for_helpname(symbol *helpname);
/* Recorded class names matching the text (at least 2 characters): mode 1
   names beginning with it, 0 names containing it, other modes names that
   contain it first after their first character. A new block of symbols
   (the caller frees it with sysmem_freeptr) and its count; with no match,
   0 and null; a shorter text leaves both untouched. */
QOR_API void nametab_getmatches(const char *text, long *count, symbol ***matches, long mode);
/* Adds the name to the aliases of the class being built, unless a box class
   of that name is loaded. */
QOR_API void nametab_makealias(symbol **name);

/* Help categories. */
QOR_API void nametab_appendsym(t_hashtab *table, symbol *key, symbol *value);
QOR_API void nametab_defineclassnamehelpcategory(object *x, symbol *classname, symbol *category);
QOR_API void nametab_definetexthelpcategory(object *x, symbol *text, symbol *category);
QOR_API void nametab_definetaghelpcategory(object *x, symbol *tag, symbol *category);
QOR_API void nametab_definegeneralhelpcategory(object *x, symbol *helpname, symbol *category);
QOR_API void nametab_definehelpnameforcategory(object *x, symbol *category, symbol *helpfile, symbol *item);
/* Appends the category's help file names and item names (symbols, in
   definition order) to the lists. */
QOR_API void nametab_entriesforcategory(symbol *category, t_linklist *files, t_linklist *items);
/* The help files and items of every category that applies to a box: those of
   its object's class name, of the general help name the object reports
   ("generalhelpname"), of the first word of an object box's text and of a
   patcher's first tag. New blocks of count symbols each (files and items
   may be null; the caller frees them with sysmem_freeptr) when count > 0. */
QOR_API void nametab_generalhelpforbox(object *box, long *count, symbol ***files, symbol ***items);

/* The class finder: categories of class names, both in order ignoring case. */
QOR_API long finder_symaddclass(object *x, symbol *category, symbol *classname);
QOR_API void finder_getclasses(symbol *category, long *count, symbol ***classes);
QOR_API void finder_test(void);

QOR_END_C

#endif
