/* Atom buffers, message buffers (binbufs) and message evaluation.

   An atom buffer is one memory block holding a count and that many atoms: the
   typed content of a message box or an object box. A binbuf is an object of
   the class "binbuf" keeping a growable sequence of atoms compactly, one type
   byte per atom plus one 8-byte value per atom that has one (separators have
   none); it is freed with object_free. Both are used by one thread at a time.

   Evaluation splits a list at semicolons and commas and sends each message:
   the first atom after a semicolon names the receiver (the object bound to a
   symbol), "$1".."$9" take the arguments of an argument vector whose entry 0
   is the instance entry, and the rest goes through typed dispatch. The result
   is what the last method called returned.

   The text form of a binbuf: atoms separated by blanks, a comma sticking to
   the atom before it, each semicolon followed by a carriage return. */
#ifndef QOR_BINBUF_H
#define QOR_BINBUF_H

#include <stdarg.h>
#include "qor_types.h"

QOR_BEGIN_C

/* An atom buffer: a block of 8 + 16 * count bytes (never less than room for
   one atom). Operations that change the count make a new block and free the
   old one, so callers hold a buffer through a pointer to its pointer. */
typedef struct _atombuf {
    t_atom_long a_argc;
    atom a_argv[1];
} t_atombuf;

/* A binbuf: a small object header, then its handle and the bookkeeping.
     data[0 .. count-1]         one type byte per atom (the low byte of its type)
     data[count]                0, the terminator
     data[valoffset .. used-1]  one 8-byte value per atom except separators
   valoffset is at least count + 1; a new or cleared binbuf has an 8-byte
   handle, valoffset 8, count 0 and used 8. */
struct _binbuf {
    void *b_messlist;
    t_ptr_int b_magic;
    char **b_data;
    t_atom_long b_valoffset;
    t_atom_long b_count;
    t_atom_long b_used;
};

/* --- Atom buffers ------------------------------------------------------------ */

/* A new buffer of count atoms (none for count <= 0), copied from src when it
   is given, else cleared. Null when the block cannot be made. */
QOR_API t_atombuf *atombuf_new(long count, atom *src);
QOR_API void atombuf_free(t_atombuf *b);
QOR_API long atombuf_count(t_atombuf *b);
/* Frees *pb and stores a new buffer of the atoms read from the text (a handle
   and its length in bytes) by the selected lexer. */
QOR_API void atombuf_text(t_atombuf **pb, char **text, long len);
QOR_API void atombuf_text_flags(t_atombuf **pb, char **text, long len, long flags);
/* The text form into the handle h (resized, no NUL) and its length. 0, or 1
   when the handle cannot grow (it is then 1 byte and *len 0). Flags: 1 leaves
   commas in symbols unescaped, 2 semicolons. */
QOR_API short atombuf_totext(t_atombuf *b, char **h, long *len);
QOR_API short atombuf_totext_flags(t_atombuf *b, char **h, long *len, long flags);
/* New buffers from the atoms with "$1", ";" ... turned into placeholders and
   separators and backslash escapes removed (s is not used). */
QOR_API void atombuf_replace(t_atombuf **pb, symbol *s, long count, atom *src);
QOR_API void atombuf_prepend(t_atombuf **pb, symbol *s, long count, atom *src);
QOR_API t_atombuf **atombuf_append(t_atombuf **pb, symbol *s, long count, atom *src);
/* The same conversion in place on n atoms from first (0, 0: all of them). */
QOR_API void atombuf_set(t_atombuf *b, long first, long n);
/* 1 at the end, else copies the atom at *index, advances and returns 0. */
QOR_API short atombuf_next(t_atombuf *b, long *index, atom *out);
QOR_API short atombuf_firstatom(t_atombuf *b, atom *out);
/* Replaces the atom at index (ignored outside the buffer). */
QOR_API void atombuf_subst(t_atombuf *b, atom *a, long index);
/* Bit 0: the first atom is "patcher" or "p"; bit 1: a separator stands
   before the last atom. */
QOR_API short atombuf_misc(t_atombuf *b);
/* atom_replacearg on every atom with the marker '#'; 1 when one changed. */
QOR_API short atombuf_replacepoundargs(t_atombuf *b, long argc, atom *argv);
QOR_API short atombuf_replaceargs(t_atombuf *b, long argc, atom *argv, char marker, char flag);
/* The first min(count, n) atoms in the form a document stores (separators and
   placeholders as symbols, special characters behind backslashes). */
QOR_API void atombuf_save(t_atombuf *b, atom *out, long n);
/* A "s 1 2 3" list as a handle of n 64-bit integers: 0, 1 when the list does
   not begin with s, -1 when the handle cannot be made. */
QOR_API short atombuf_gethandle(long count, atom *atoms, long ***h, long *n, symbol *s);
/* Evaluates the buffer with argc arguments (at most 19) against target. */
QOR_API object *atombuf_eval(t_atombuf *b, long argc, atom *argv, object *target);
QOR_API object *aeval(long n, atom *atoms, long argc, atom *argv, object *target);
/* The placeholder part of the symbol conversion, for a symbol atom whose
   text begins with "$". */
QOR_API void dollarprocess(char *text, atom *a);
/* 1 for a symbol "#" + digit + anything. */
QOR_API short ispound(atom *a);

/* --- Binbufs ------------------------------------------------------------------ */

QOR_API t_binbuf *binbuf_new(void);
QOR_API void binbuf_free(t_binbuf *b);
QOR_API void binbuf_clear(t_binbuf *b);
/* Appends the atoms and a semicolon; "#N" and "#N..." become placeholders in
   the caller's list. */
QOR_API void binbuf_insert(t_binbuf *b, symbol *s, short argc, atom *argv);
/* One atom per letter: "f" double (kept to single precision), "l" int,
   "o" object, "s" symbol; then as binbuf_insert. At most 32 letters. */
QOR_API void binbuf_vinsert(t_binbuf *b, char *types, ...);
QOR_API void binbuf_valistinsert(t_binbuf *b, char *types, va_list args);
/* Replaces (set) or extends (append) the contents with the atoms, converted
   in the caller's list as atombuf_replace does; no semicolon is added. */
QOR_API void binbuf_set(t_binbuf *b, symbol *s, short argc, atom *argv);
QOR_API void binbuf_append(t_binbuf *b, symbol *s, short argc, atom *argv);
/* Appends n integer atoms from the 64-bit words of the handle. */
QOR_API void binbuf_inshandle(t_binbuf *b, long **h, long n);
/* The single way atoms enter: 0, or -1 (binbuf unchanged, "couldn't grow
   binbuf to %ld" posted) when the handle cannot grow. */
QOR_API short binbuf_insq(t_binbuf *b, short n, atom *argv, short spare, short keep);
QOR_API long binbuf_countatoms(t_binbuf *b);
/* Cursors: typepos is the index of a type byte, valuepos the byte offset of a
   value from the start of the values. At the end: type 0, cursors left, 1. */
QOR_API short binbuf_getatom(t_binbuf *b, long *typepos, long *valuepos, atom *a);
QOR_API short binbuf_getint32(t_binbuf *b, long *typepos, long *valuepos, int *out);
QOR_API short binbuf_getsemi(t_binbuf *b, long *typepos, long *valuepos);
/* Removes the type bytes [typefrom, typeto) and the values [valuefrom,
   valueto) of the same atoms. */
QOR_API void binbuf_delete(t_binbuf *b, long typefrom, long typeto, long valuefrom, long valueto);
/* The text form into the handle h (resized, no NUL) and its length; 0, or 1
   when the handle cannot grow. */
QOR_API short binbuf_totext(t_binbuf *b, char **h, long *len);
/* Replaces (text) or extends (addtext, separators becoming the symbols ";"
   and ",") the contents with the atoms of a text: a handle and its length,
   a negative length meaning up to the first NUL. Text that is not UTF-8 is
   read as Mac Roman. 0, or 1 when the binbuf cannot grow (it is then left
   empty). */
QOR_API short binbuf_text(t_binbuf *b, char **text, long len);
QOR_API short binbuf_addtext(t_binbuf *b, char **text, long len);
/* Replaces the contents with a file's: the text form, or with binary set the
   legacy binary form. 0, or 1 or -1 after posting why not (the binbuf is
   then empty). */
QOR_API short binbuf_read(t_binbuf *b, const char *name, t_path path, short binary);
/* Writes the binbuf to the file (replaced whole; a failed write leaves the
   old file as it was): the text form with native line ends, or with binary
   set the legacy binary form. 0, or 1 after posting why not. */
QOR_API short binbuf_write(t_binbuf *b, const char *name, t_path path, short binary);
QOR_API short binbuf_writefiletype(t_binbuf *b, const char *name, t_path path, short binary);
/* A new atom buffer of the atoms from the cursors (standing at atom first)
   to the end. */
QOR_API t_atombuf *atombuf_frombinbuf(t_binbuf *b, long typepos, long valuepos, long first);

/* --- Evaluating binbufs ---------------------------------------------------- */

/* With an argument vector of 10 entries: the next instance number (from
   1000), the first nine arguments, integer 0 for the rest. */
QOR_API object *binbuf_eval(t_binbuf *b, short argc, atom *argv, object *target);
/* The same with a stack of stacksize atoms (0: the buffer's size plus 20). */
QOR_API object *binbuf_eval_dynamic(t_binbuf *b, short argc, atom *argv, object *target, long stacksize);
/* With the caller's argument vector unchanged. */
QOR_API object *binbuf_make(t_binbuf *b, short argc, atom *argv, object *target);
/* Writes the 10-entry argument vector into out and 10 into *count. */
QOR_API void argpad(short argc, atom *argv, short *count, atom *out);
/* A patcher or table load: the newest object made, else null. */
QOR_API object *binbuf_loadeval(t_binbuf *b, short argc, atom *argv, object *target);
/* 1 when the first atom is "qor", "new", "#N" or "table". */
QOR_API short binbuf_chkload(t_binbuf *b);
QOR_API short binbuf_gethandle(t_binbuf *b, long ***h, long *n, symbol *s);

QOR_END_C

#endif
