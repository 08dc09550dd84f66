/* Text files of objects, and file objects.

   A "textfile" (class "textfile" in "nobox") keeps the text of an object
   that edits code or data as text: the text, where it came from (a file, a
   temporary file or the patcher that embeds it), the text editor window that
   shows it ("jed", made by name when the text is first opened) and the file
   watcher that reloads it. The editor's calls reach the textfile, which
   keeps the books and hands each step to its owner through optional owner
   methods found by name at the time of the call:

     "textfile_okclose"   (owner, textfile, editor's argument, short *answer)
     "textfile_edcansave" (owner, textfile, char **text, long length,
                           const char *name, long path): 0 refuses the save
     "textfile_edsave"    (owner, char **text, long length, const char *name,
                           long path): nonzero when the owner saved the file
     "textfile_eddidsave" (owner, long path, const char *name)
     "textfile_edclose"   (owner, editor's two arguments): handed back
     "textfile_didread"   (owner, textfile): 3 when the text has errors
     "textfile_extensions" (owner, textfile, long *count, const char **suffixes):
                          fills the array (*count holds its size) with the
                          suffixes tried when a name is located
     "getfiletypelist"    (owner, t_filetypelist *)

   Flags: TEXTFILE_EXPLICIT_EMBED (the owner decides "embed") and
   TEXTFILE_FILE_BACKED (the text lives in a file; without a file name a
   temporary ".js" file is made and kept up to date).

   An "obfile" (class "obfile" in "nobox") is a file handle as an object:
   made by name with a file name, an access ("read", "write", "readwrite")
   and file type symbols, it opens the file at once and reads and writes
   bytes, characters, strings, 16- and 32-bit integers, 32- and 64-bit floats
   and lines in the byte order of its "byteorder" attribute. Its methods take
   an atom list and set a returned atom (object_method_typed). */
#ifndef QOR_TEXTFILE_H
#define QOR_TEXTFILE_H

#include "qor_export.h"
#include "qor_types.h"

QOR_BEGIN_C

typedef struct _textfile t_textfile;
typedef struct _obfile t_obfile;

enum { TEXTFILE_EXPLICIT_EMBED = 1, TEXTFILE_FILE_BACKED = 2 };

/* The close answers of the editor protocol. */
enum {
    TEXTFILE_CLOSE_ASK = 0,     /* ask whether to save */
    TEXTFILE_CLOSE_NOSAVE = 2,  /* close without saving, dropping the changes */
    TEXTFILE_CLOSE_NOASK = 3,   /* close without asking */
    TEXTFILE_CLOSE_KEEP = 4     /* do not close */
};

/* Registers both classes (once). */
QOR_API void textfile_initclass(void);
QOR_API void obfile_initclass(void);

/* --- textfile ---------------------------------------------------------- */

/* A new textfile. The file name (null, empty or "none" for none), the
   syntax of its editor, the name under which it is kept in the patcher
   dictionary (null, empty or "none" for none) and the patcher dictionary to
   read it from (may be null). Null when a temporary file cannot be made.
   Made by name, the class takes one dictionary with the keys "owner",
   "filename", "syntax", "name", "patcherdict" and "flags". */
QOR_API t_textfile *textfile_new(object *owner, symbol *filename, symbol *syntax, symbol *name,
                                 t_dictionary *patcherdict, long flags);

/* Reads a file into the text: the named one (found along the search path
   unless argv holds a path id), or one chosen in the open dialog when the
   name is null, empty or "none". 0, or -1. */
QOR_API long textfile_read(t_textfile *x, symbol *name, long argc, atom *argv);
/* Reads the current file again (and starts watching it when autowatch is
   on). -1 without a file name or folder. */
QOR_API long textfile_readagain(t_textfile *x);
/* Reads the named file of the folder into the text. 0, or an error. */
QOR_API long textfile_readfile(t_textfile *x, const char *name, t_path path);
/* Reads a file found by name into the text, leaving the file name alone. */
QOR_API long textfile_loadtemplate(t_textfile *x, const char *name);
/* Finds a text file by name (name holds QOR_PATH_CHARS bytes and gets the
   name found): first as named, then with the owner's suffixes. 0 when
   found, with its folder in *path. */
QOR_API short textfile_locatefile(t_textfile *x, char *name, t_path *path);
/* Writes the text, as it is, over the current file. 0, or an error. */
QOR_API long textfile_writetexttofile(t_textfile *x);
/* Replaces the text (a copy is kept); a file-backed text in a temporary
   file is written to it, and that write's result is answered. */
QOR_API long textfile_settext(t_textfile *x, const char *text);
/* The text (owned by the textfile; null when there is none) and the
   address of the pointer to it, usable as a handle. */
QOR_API const char *textfile_gettext(t_textfile *x);
QOR_API char **textfile_gethandle(t_textfile *x);
/* Writes the textfile's entries into a patcher dictionary, under
   "textfile" (and its name, when it has one). */
QOR_API void textfile_appendtodictionary(t_textfile *x, t_dictionary *patcherdict);

/* The editor. */
QOR_API void textfile_open(t_textfile *x);
/* Closes the editor window; from another thread on the main thread later. */
QOR_API void textfile_wclose(t_textfile *x);
QOR_API object *textfile_geteditor(t_textfile *x);
/* The editor's "dirty" attribute; 0 without an editor. */
QOR_API long textfile_getdirty(t_textfile *x);
QOR_API void textfile_setdirty(t_textfile *x, long dirty);
QOR_API void textfile_selectline(t_textfile *x, long line);
QOR_API void textfile_errorstatuschanged(t_textfile *x);

/* The editor's calls (also its messages "okclose", "edcansave", "edsave",
   "eddidsave", "edclose", "windsave", "getsyntax", "getfiletypelist"). */
QOR_API void textfile_okclose(t_textfile *x, void *arg, short *answer);
QOR_API long textfile_edcansave(t_textfile *x, char **text, long length, const char *name, long path);
QOR_API long textfile_edsave(t_textfile *x, char **text, long length, const char *name, long path);
QOR_API void textfile_eddidsave(t_textfile *x, const char *name, long path);
QOR_API void *textfile_edclose(t_textfile *x, void *arg1, void *arg2);
QOR_API long textfile_windsave(t_textfile *x);
QOR_API symbol *textfile_getsyntax(t_textfile *x);
QOR_API long textfile_getfiletypelist(t_textfile *x, t_filetypelist *list);
/* The file watcher's call: reads the file again and updates the editor. */
QOR_API void textfile_filechanged(t_textfile *x, const char *name, long path);

QOR_API symbol *textfile_getfilename(t_textfile *x);
QOR_API void textfile_setfilename(t_textfile *x, symbol *name);
QOR_API t_path textfile_getpath(t_textfile *x);
QOR_API long textfile_getembed(t_textfile *x);
/* Stores embed and announces the "embed" attribute as changed, on the
   owner when it has such an attribute, else on the textfile. */
QOR_API void textfile_setembed(t_textfile *x, long embed);
QOR_API long textfile_embedisexplicit(t_textfile *x);
QOR_API long textfile_getautowatch(t_textfile *x);
/* Off frees the watcher; on (with a file) makes and starts a new one. */
QOR_API void textfile_setautowatch(t_textfile *x, long on);
/* 1 when the text lives in a temporary file. */
QOR_API long textfile_usetempfile(t_textfile *x);
/* Shows the file in the desktop's file manager. */
QOR_API void textfile_reveal(t_textfile *x);
/* Shows an alert on the editor's window with the four texts. The first
   choice keeps the window (*answer TEXTFILE_CLOSE_KEEP) and gives 1;
   otherwise the error text is posted as the owner's error and 2 is given. */
QOR_API long textfile_dialog_advise_errors(t_textfile *x, const char *message, const char *explanation,
                                           const char *button1, const char *button2, const char *error,
                                           short *answer);

/* The name, when it ends with the suffix or is null, empty or "none"; else
   the name followed by the suffix. */
QOR_API symbol *textfile_enforcesuffix(symbol *name, const char *suffix);
/* The name, when it ends with one of the (non-empty) suffixes or is null,
   empty or "none"; else the name followed by the default suffix. */
QOR_API symbol *textfile_enforcesuffixfromlist(symbol *name, const char *defaultsuffix, long count,
                                               const char **suffixes);

/* --- obfile ------------------------------------------------------------ */

/* Opens the file of the "filename" attribute (in its folder, or found
   along the search path): 0, or -1. */
QOR_API long obfile_open(t_obfile *x);
QOR_API void obfile_close(t_obfile *x);

/* The attribute accessors. */
QOR_API t_qor_err obfile_getfoldername(t_obfile *x, void *attr, long *argc, atom **argv);
QOR_API t_qor_err obfile_getposition(t_obfile *x, void *attr, long *argc, atom **argv);
QOR_API t_qor_err obfile_position(t_obfile *x, void *attr, long argc, atom *argv);
QOR_API t_qor_err obfile_geteof(t_obfile *x, void *attr, long *argc, atom **argv);
QOR_API t_qor_err obfile_eof(t_obfile *x, void *attr, long argc, atom *argv);
QOR_API t_qor_err obfile_access(t_obfile *x, void *attr, long argc, atom *argv);
QOR_API t_qor_err obfile_byteorder(t_obfile *x, void *attr, long argc, atom *argv);
QOR_API t_qor_err obfile_linebreak(t_obfile *x, void *attr, long argc, atom *argv);
QOR_API t_qor_err obfile_attr_gettypelist(t_obfile *x, void *attr, long *argc, atom **argv);
QOR_API t_qor_err obfile_attr_settypelist(t_obfile *x, void *attr, long argc, atom *argv);

QOR_END_C

#endif
