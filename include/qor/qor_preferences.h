/* Settings kept as small text files of messages in the Settings folder, and
   the search-path preferences: the numbered folders a user adds to the
   search path, saved to "qorsearchpaths.txt" and replayed at start-up. */
#pragma once

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

/* --- Text preference files ------------------------------------------------
   One message per line, each ended by ";". A buffer collects the lines until
   textpreferences_close writes them. Type strings take one letter per value:
   "s" a symbol (symbol *), "l" an integer (long), "f" a float (double), as
   binbuf_vinsert. */

/* A new, empty buffer. */
QOR_API t_binbuf *textpreferences_open(void);
/* Appends a line to the application receiver "qor": the message made of the
   values. */
QOR_API void textpreferences_add(t_binbuf *b, const char *types, ...);
/* Appends a line of the values alone: the first value names the receiver. */
QOR_API void textpreferences_addraw(t_binbuf *b, const char *types, ...);
/* Appends "qor setoption" followed by the values. */
QOR_API void textpreferences_addoption(t_binbuf *b, const char *types, ...);
/* Appends "qor <name> a b c d". */
QOR_API void textpreferences_addrect(t_binbuf *b, const char *name, long a, long b2, long c, long d);
/* Writes the lines into the named file of the folder (type "TEXT"), replacing
   what it held, and frees the buffer. 0, or the error of making the file
   (the buffer is freed and nothing written then). */
QOR_API short textpreferences_close(t_binbuf *b, const char *name, t_path path);
/* Runs the messages of the named file of the Settings folder. reserved must
   be 0 (anything else returns 0 at once). A missing folder or file gives -1,
   or with a nonzero defaultid the obsolete default handling. Only messages
   that preference files carry are run: any other line is refused with an
   error on the console. The default folder is the same afterwards. */
QOR_API short textpreferences_read(const char *name, t_path reserved, t_path defaultid);
/* Lets lines to the receiver with the selector run from preference files;
   a null selector lets every message to the receiver run (for receivers that
   are bound only while their own file is read). */
QOR_API void textpreferences_allow(const char *receiver, const char *selector);

/* --- Search-path preferences ----------------------------------------------
   Slots are numbered from 1: 1 "User Library", 2 "Global Library",
   3 "Examples", 4 "Snapshots" are built in; user folders begin at 5. A slot
   holds a path name (or "<none>"), a label (or "<none>") and flags: bit 0
   searches its subfolders, bit 8 puts it in collectives, 17 marks the built-in
   slots. */

enum {
    PATHPREF_STARTUP = 0, /* the start-up folder name */
    PATHPREF_SEARCH = 1,  /* the search-path slots */
    PATHPREF_HELP = 3     /* the help folder name */
};

/* The qor receiver's "setsearchpath" and "setsearchpath_nonrecursive":
   [slot] [path [label]]. Adds an existing folder to the search path (with its
   subfolders for the first) and records it in the slot (-1 or none: the
   first free one). 0. */
QOR_API long path_setsearchpath(void *x, symbol *s, long argc, atom *argv);
/* The "sethelppath" message: adds the folder with its subfolders to the help
   folders and makes it the help folder name. 0. */
QOR_API long path_sethelppath(void *x, symbol *path);
/* The "setactionpath" message: kept for old files; does nothing. 0. */
QOR_API long path_setactionpath(void *x, symbol *s, long argc, atom *argv);
/* Records a path name of a kind: the help folder name, the start-up folder
   name, or a search-path slot with its flags and label. With save (or when
   the slot had to move) the editor writes "qorsearchpaths.txt". 0. */
QOR_API long path_setprefstring(long kind, long slot, symbol *path, long flags, symbol *label, long save);
/* The path name of a kind (a slot's clamped to the slots there are), in the
   system's form; "<none>" as it is. 0. */
QOR_API long path_getprefstring(long kind, long slot, symbol **path);
/* A slot's label and flags, the slot clamped as above. 0. */
QOR_API long path_getpreflabel(long kind, long slot, symbol **label);
QOR_API long path_getprefflags(long kind, long slot, long *flags);
/* For the search-path slots, one more than the index counted from 0 of the
   last slot in use (at least 1); 1 for the other kinds. */
QOR_API long path_getprefsize(long kind);
/* The slot number to use for a slot asked for (negative: the first free
   one), growing the slots as needed. */
QOR_API long path_expandsearchnames(long slot, long reading, long flags);
/* Writes the user slots to "qorsearchpaths.txt" (the editor only). */
QOR_API void path_saveprefpaths(void);
/* Builds the search path at start-up: the application folder, the saved
   slots, the libraries, the examples, the snapshots, the help folder and the
   packages. path_initprefs is the start-up step. */
QOR_API void path_getprefpaths(void);
QOR_API void path_initprefs(void);

QOR_END_C
