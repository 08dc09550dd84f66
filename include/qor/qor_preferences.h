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

/* --- The preferences store -------------------------------------------------
   Every preference is an attribute of the application receiver "qor",
   saved to "qorpreferences.qorpref" in the Settings folder as
   {"preferences": {...}}. The last argument of each define is a set of
   flags: 1 hides the preference from the Preferences window, 2 keeps it out
   of the file, 4 keeps it out of the support information. A value read from
   the file before its preference is defined is handed to it when it is. */

enum {
    PREFERENCES_FLAG_INVISIBLE = 1,
    PREFERENCES_FLAG_DONTSAVE = 2,
    PREFERENCES_FLAG_NOSUPPORTINFO = 4
};

/* A client of the store, told of each start-up read (event 1) and each
   successful save (event 2) with the Settings folder. */
typedef void (*preferences_client)(long event, t_path settings);

/* Defines a preference of the receiver's class (or completes one defined
   before, or held from the file): type names an attribute type ("long",
   "float64", "symbol", "atom", ...); label, style and category may be null.
   A missing getter or setter keeps the value in the attribute. The
   attribute. */
QOR_API object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                                   const char *category, long attrflags, method get, method set, long flags);
/* An on/off preference mirrored in an 8-bit variable (may be null); the
   notifier, when given, is called as notify(attr, value) after each change. */
QOR_API object *preferences_defineoption(const char *name, const char *label, const char *category, char *variable,
                                         method notify, long flags);
/* The same on any class, always making a new attribute. */
QOR_API object *preferences_class_define(qorclass *c, const char *name, const char *type, const char *label,
                                         const char *style, const char *category, long attrflags, method get,
                                         method set, long flags);
QOR_API object *preferences_class_defineoption(qorclass *c, const char *name, const char *label,
                                               const char *category, char *variable, method notify, long flags);

/* Values by name on the receiver. getatoms hands out new atoms (sysmem). */
QOR_API t_atom_long preferences_getlong(const char *name);
QOR_API t_qor_err preferences_setlong(const char *name, t_atom_long value);
QOR_API char preferences_getchar(const char *name);
QOR_API t_qor_err preferences_setchar(const char *name, char value);
QOR_API t_qor_err preferences_getatoms(const char *name, long *count, atom **atoms);
QOR_API t_qor_err preferences_setatoms(const char *name, long count, atom *atoms);
/* The value under key in the file as read at start-up; -1 without one. */
QOR_API long preferences_getatomforkey(const char *key, atom *value);
/* A dictionary as a JSON file of the Settings folder, and back. */
QOR_API long preferences_writedictionary(t_dictionary *d, const char *filename);
QOR_API long preferences_readdictionary(const char *filename, t_dictionary **d);
QOR_API void preferences_addclient(preferences_client fn);

/* Life cycle, called by the application's start-up and shut-down. */
QOR_API void preferences_defaults(void);
QOR_API void preferences_preload(void);
QOR_API void preferences_startup(void);
/* Writes the file now: 0, or the error of the write (reported on the
   console; clients are told of successful saves only). Nothing is written
   in the host-sequencer edition or with target flag 0x20 (0 then). */
QOR_API long preferences_savenow(void);
QOR_API void preferences_updatesupportinfo(void);
QOR_API void preferences_shutdown(void);

/* The system font for a style: "Lato Regular", "Lato Heavy" (bold 1),
   "Lato Italic" (italic 1) or "Lato Heavy Italic"; other values count as
   off. */
QOR_API symbol *preferences_getsystemfontname_style(long bold, long italic);
/* The filter of the preference-editors menu: -1 leaves out a file whose
   name contains "Audio Status", 0 keeps any other. */
QOR_API long prefeditors_filter(const char *filename);

/* --- Simple preferences: one free-form dictionary saved as
   "qorsimplepreferences.json", written once after the event that stored
   into it. Null before start-up. */
QOR_API t_dictionary *simpleprefs_dictionary(void);

/* --- Patcher defaults: atoms per class name, stored under a patcher (any
   object) or under (object *)-1 for everywhere. getdefault looks in the
   patcher, then up its "parentpatcher" chain, then everywhere; atoms must
   hold the count found. 0, or -1 when nothing is stored. */
QOR_API long patcher_setdefault(object *key, symbol *classname, long count, atom *atoms);
QOR_API long patcher_getdefault(object *patcher, symbol *classname, long *count, atom *atoms);
QOR_API long patcher_removedefault(object *key, symbol *classname);

/* --- Box text history: per class key, most recent first. */
typedef struct _userhistory_entry {
    symbol *text;
    symbol *kind;
    symbol *othertext;
    t_atom_long date;
} t_userhistory_entry;

QOR_API void userhistory_add(symbol *classkey, symbol *text, symbol *kind, symbol *othertext);
/* The entries whose text contains text (case-sensitive), as a new array
   (sysmem_freeptr) in list order; *count 0 and no array when none match,
   and both left untouched when the class has no history. */
QOR_API void userhistory_search(symbol *classkey, const char *text, long *count, t_userhistory_entry **entries);
/* Writes "userhistory.qorpref" into the Settings folder. */
QOR_API long userhistory_save(void);

QOR_END_C
