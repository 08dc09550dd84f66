/* Walking and searching patcher trees, the files a patch uses, class
   factories, and the patcher's window, view and file requests. */
#ifndef QOR_JPATCHER_WALKS_H
#define QOR_JPATCHER_WALKS_H

#include "qor_jpatcher_tree.h"
#include "qor_types.h"

QOR_BEGIN_C

/* --- Walks and searches ------------------------------------------------------ */

/* The patcher's "traverse": fn on the patcher, then on every patcher below
   it, depth first, before its contents; a non-zero answer ends the walk and
   *result (may be null) becomes 1. 0. */
QOR_API long jpatcher_traverse(object *p, t_jpatcher_traverse_fn fn, void *data, long *result);
/* The patcher's "iterate": the per-box walk over the patcher's boxes with the
   iterate flags. *out (may be null) gets the box of this patcher at or below
   which the callback answered non-zero, else null. With flag 0x10 the
   callback is first asked about the patcher itself: a non-zero answer ends
   the walk at once, leaves *out alone and makes the patcher the result;
   otherwise the result is null. */
QOR_API object *jpatcher_iterate_flags(object *p, t_jpatcher_iterate_fn fn, void *data, long flags, t_jbox **out);
/* The visited flag of the patcher and of every patcher below it is cleared. */
QOR_API void jpatcher_traverseclear(object *p);

/* Find flags. */
#define JPATCHER_FIND_CLASS 0x01         /* the class name of the box's object */
#define JPATCHER_FIND_TEXT 0x02          /* the box text, else the object's summary */
#define JPATCHER_FIND_VARNAME 0x04       /* the box's scripting name */
#define JPATCHER_FIND_CASESENSITIVE 0x10000
#define JPATCHER_FIND_WHOLE 0x20000      /* the whole text equals the pattern */

/* What a search gathers: the matching boxes of the patcher searched, and the
   other patchers with matches, each with its number of matches. The arrays
   grow as needed (sysmem); whoever made the record frees them. */
typedef struct _jpatcher_find {
    object *patcher;
    const char *pattern;
    long flags;
    long count;
    long capacity;
    t_jbox **boxes;
    long othercount;
    long othercapacity;
    object **others;
    long *hits;
} t_jpatcher_find;
/* The iterate callback of a search (give it the boxes, iterate flag 4). 0. */
QOR_API long jpatcher_find_cb(t_jpatcher_find *record, object *box);
/* Searches the patcher and every patcher below it. The matches of the
   patcher come back as box-id symbols (*ids, *count); those of other
   patchers as pairs of the patcher id ("pat-%ld") and the number of matches
   (*records, 2 * *count2 atoms). The caller frees both arrays (sysmem). 0,
   or -1 when an argument is missing. */
QOR_API long jpatcher_find(object *p, const char *text, long flags, long *count, atom **ids, long *count2,
                           atom **records);
/* The boxes given (box atoms: objects, ids or monikers) and every box their
   outlets lead to, in box-list order (object atoms, the caller frees them). */
QOR_API long jpatcher_findconnected(object *p, long count, atom *boxes, long *outcount, atom **out);
/* Up to n boxes nearest below the reference box, in the order held (object
   atoms, the caller frees them). Flag 1: boxes without inlets too; excluded
   lists class names up to the empty symbol (may be null). */
QOR_API long jpatcher_getneighbors(object *p, t_jbox *reference, long flags, long n, symbol **excluded,
                                   long *outcount, atom **out);

/* Per-object callbacks of walks over whole trees. */
QOR_API long jpatcher_setenable_iterfun(void *value, object *o);
QOR_API long jpatcher_allowmod_fun(object *p, void *unused);
QOR_API long jpatcher_imbedboxes(object *o, atom *a);
QOR_API long jpatcher_notifypreview_fun(void *value, object *o);

/* --- The files a patch uses --------------------------------------------------- */

/* Adds a patcher with a file, or an object of a class loaded from a file,
   to the list once (an iterate callback; the list holds the objects, not
   owned). 0. */
QOR_API long jpatcher_uniquelist(t_linklist *list, object *o);
/* Match tests over listed objects: the class name, and the patcher's name. */
QOR_API t_atom_long jpatcher_findnamedextern(void *entry, void *classname);
QOR_API t_atom_long jpatcher_findnamedpatcher(void *entry, void *name);
/* Patchers first by name, then the other objects by class name (byte order). */
QOR_API t_atom_long jpatcher_sortbyobjectname_cb(void *a, void *b);
/* The name an entry is listed under: a patcher's file name, an external's
   "class.qbo". Written to out (at most size bytes). */
QOR_API void jpatcher_listedname(object *o, char *out, long size);
QOR_API t_atom_long jpatcher_longestobjectname_cb(void *o, void *longest);
typedef struct _jpatcher_postrecord {
    long width;      /* the longest listed name */
    object *window;  /* a "jed" text window */
} t_jpatcher_postrecord;
QOR_API t_atom_long jpatcher_postobject_cb(void *o, void *record);
/* Copies the entry's file into the folder (*destination). */
QOR_API t_atom_long jpatcher_collectobject_cb(void *o, void *destination);
/* Asks an object which files it uses, into the collector text (an iterate callback). 0. */
QOR_API long jpatcher_fileusage(t_binbuf *collector, object *o);
/* A "collector": the receiver of the file-usage reports while files are collected. */
QOR_API object *collector_new(void);
/* Copies one reported file into the collector's folder, under its base name. */
QOR_API void collector_addfile(object *collector, long flags, symbol *name, long path);

/* 1 when the patcher's own file has moved (its file-changed handling is
   queued), else 0 after each box refreshed its file reference. */
QOR_API long jpatcher_updateobjectpaths(object *p);
QOR_API long jpatcher_objbox_updatepath_iterfun(void *unused, t_jbox *b);

/* --- Saving marked boxes and cords -------------------------------------------- */

/* The wrapped dictionaries of the objects taken, under key ("box" or
   "patchline"). The array grows as needed: nothing is dropped. The atoms
   (dictionaries) and the array (sysmem) belong to whoever made the record. */
typedef struct _jpatcher_atomarray {
    symbol *key;
    atom *atoms;
    long count;
    long capacity;
} t_jpatcher_atomarray;
/* 0, or -1 when nothing could be kept for want of memory. */
QOR_API long jpatcher_appendobjtoatomarray(object *o, t_jpatcher_atomarray *record);
QOR_API long jpatcher_maybeappendboxtoatomarray(t_jbox *b, t_jpatcher_atomarray *record);
QOR_API long jpatcher_maybeappendlinetoatomarray(t_jpatchline *l, t_jpatcher_atomarray *record);
/* Adds "styles" for the named styles the boxes use (and their parents). */
QOR_API void jpatcher_relevant_boxstyles_appendtodictionary(object *p, long count, atom *boxes, t_dictionary *d);

/* --- Class factories ------------------------------------------------------------- */

/* A creation function of a factory: (name space, class name, count, atoms) -> object. */
typedef object *(*t_classfactory_fn)(symbol *name_space, symbol *classname, long argc, atom *argv);
/* The object maker bound to "#N" for no patcher or one of the "box" name
   space; else the factory registered under the patcher's name space, made
   and registered on first need. */
QOR_API object *jpatcher_getclassfactory(object *p);
QOR_API object *jpatcher_classfactory_new(symbol *name_space, t_classfactory_fn fn);
/* The new object (also the kernel's newest object), or null. */
QOR_API object *jpatcher_classfactory_anything(object *factory, symbol *classname, long argc, atom *argv);

/* --- Window, view and file requests ----------------------------------------------- */

/* Shows the patcher; with check, windows off every display are moved on. The first view. */
QOR_API object *jpatcher_vis(object *p, long check);
QOR_API void jpatcher_dofront(object *p);
QOR_API void jpatcher_dofrontnocheck(object *p);
/* Frees the box holding the patcher, or the patcher when no box holds it. */
QOR_API void jpatcher_dodispose(object *p);
QOR_API void jpatcher_dowrite(object *p);
QOR_API void jpatcher_dowriteas(object *p);
/* The patcher's file changed on disk. */
QOR_API void jpatcher_filechanged(object *p);
/* The holder reloads its abstraction. 0. */
QOR_API long jpatcher_pupdate(object *p, object *holder);
/* Marks the patcher as opened as an unsaved copy of its file: the file's
   name is kept for openoriginal and "filename" stays empty. */
QOR_API void jpatcher_setcopyflag(object *p, long copy);
/* Opens the patcher's own file as a new document: 0, or -1 without a file. */
QOR_API long jpatcher_openoriginal(object *p);
/* The help-file name of the patcher's box (out: at least 512 bytes). */
QOR_API void jpatcher_helpname(object *p, char *out);
/* ".qorpat" when size is at least 8, else "". */
QOR_API void jpatcher_extension(object *p, char *out, long size);
QOR_API void jpatcher_listfiles(object *p);
QOR_API void jpatcher_collectfiles(object *p);

QOR_END_C

#endif
