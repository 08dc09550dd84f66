/* Atoms as text and text as atoms: the lexers that read one atom at a time,
   the list readers built on them, the writer atom_gettext, the short
   diagnostic texts of single atoms, quoting helpers and bounded C strings.

   Whitespace, everywhere here: the blank and the control characters 9 to 13.
   Bytes of 128 and above are ordinary characters, so UTF-8 passes through. */
#ifndef QOR_ATOMTEXT_H
#define QOR_ATOMTEXT_H

#include <stdarg.h>
#include <stddef.h>
#include "qor_types.h"

QOR_BEGIN_C

/* The size of the token buffer every lexer call needs, and the longest token
   read outside long-text mode. */
#define QOR_TOKEN_BUFFER 32768
#define QOR_TOKEN_MAX 32767

/* Lexer flags. */
#define LEX_COMMA_IS_TEXT 1      /* a comma is an ordinary character */
#define LEX_SEMI_IS_TEXT 2       /* a semicolon is an ordinary character */
#define LEX_KEEP_LINEBREAKS 4    /* line breaks stay in the token, which ends after them */
#define LEX_LONGTEXT 8           /* no length limit; words become string objects */
#define LEX_KEEP_QUOTES 16       /* double quotes stay in the token text */

/* Writer flags of atom_gettext. */
#define ATOMTEXT_NOQUOTES 0x2         /* symbols are never quoted nor escaped */
#define ATOMTEXT_QUOTEALL 0x4         /* every symbol is quoted */
#define ATOMTEXT_COMMASEP 0x8         /* atoms are separated by ", " */
#define ATOMTEXT_KEEPZEROS 0x10       /* float texts keep their trailing zeros */
#define ATOMTEXT_PRECISION12 0x20     /* default float precision 12 */
#define ATOMTEXT_PRECISION2 0x40      /* default float precision 2 */
#define ATOMTEXT_NOESCAPE 0x80        /* symbol texts are never escaped */
#define ATOMTEXT_LINEMODE 0x100       /* no separator around line-break symbols */
#define ATOMTEXT_QUOTENUMERIC 0x200   /* symbols that read as numbers are quoted */

/* Lexers. Each reads the next atom of the text *text (len bytes) from *pos
   into out, advancing *pos past what it consumed: 1 when an atom was read, 0
   at the end of the text. buf is a token buffer of QOR_TOKEN_BUFFER bytes. */
QOR_API short readatom_new_flags(char *buf, char **text, long *pos, long len, atom *out, long flags);
QOR_API short readatom_old(char *buf, char **text, long *pos, long len, atom *out);
/* The lexer the switch selects; the older one ignores flags. */
QOR_API short readatom_flags(char *buf, char **text, long *pos, long len, atom *out, long flags);
QOR_API short readatom(char *buf, char **text, long *pos, long len, atom *out);
/* Selects the older lexer (non-zero) or the current one (0) for every list
   reader; returns the previous setting. */
QOR_API long cmdlex_setoldreadatom(long on);

/* Reads the whole text into av, counting in *ac. av must hold
   text_toatomcount(text) atoms; at most 32,767 atoms are read, as many as the
   16-bit count can tell. */
QOR_API void text_toatoms(char *text, short *ac, atom *av);
QOR_API long text_toatomcount(char *text);
/* The sized form: *ac is the capacity of av on entry and the number of atoms
   read on return. */
QOR_API void text_toatoms_bounded(const char *text, long *ac, atom *av);

/* The writer. The text goes to the caller's buffer when both *textsize and
   *text are non-zero (at most *textsize - 1 characters), else to a new block
   of *textsize bytes freed with sysmem_freeptr. 0, or -1 for a negative ac,
   a null av, a negative caller's size or no memory for the work. */
QOR_API long atom_gettext(long ac, atom *av, long *textsize, char **text, long flags);
QOR_API long atom_gettext_precision(long ac, atom *av, long *textsize, char **text, long flags, long precision);

/* Diagnostic texts of one atom, for messages and menus. The result lives in a
   buffer of the calling thread that its next call of the same function
   overwrites. */
QOR_API const char *atom_string(const atom *a);
QOR_API const char *attostr(int type, const void *value);
/* Appends one atom's plain text and a blank to dst, which must have room. */
QOR_API void appendatom(const atom *a, char *dst);
/* dst becomes the atoms' plain texts joined by blanks; dst must have room.
   Returns the length before the trailing blank was removed. */
QOR_API long atoms_totext(char *dst, short ac, const atom *av);
/* The sized forms, for a dst of size bytes: what does not fit is cut and dst
   stays terminated. atoms_totext_bounded returns the length written. */
QOR_API void appendatom_bounded(const atom *a, char *dst, size_t size);
QOR_API long atoms_totext_bounded(char *dst, size_t size, long ac, const atom *av);

/* Quoting. quotestring and mayquote may return a buffer of the calling
   thread, overwritten by its next call of the same function. */
QOR_API char *quotestring(char *s);
/* dst must hold strlen(src) + 7 bytes. */
QOR_API void quotestring_copy(const char *src, char *dst, char force, char escape_quoted);
QOR_API char *unquote_string(char *s);
QOR_API const char *mayquote(const char *s);
QOR_API symbol *symbol_stripquotes(symbol *s);
QOR_API long text_is_numeric(const char *s);

/* The message-buffer writers' helpers. */
QOR_API void eatzeros(char *text, long whole);
/* dst holds QOR_TOKEN_BUFFER bytes. */
QOR_API short slash_flags(char *dst, const char *src, long flags);
/* text lives in a buffer of QOR_TOKEN_BUFFER bytes. */
QOR_API void requote(char *text);

/* Bounded C strings: the result always ends within size bytes. */
QOR_API int snprintf_zero(char *buf, size_t size, const char *fmt, ...) QOR_PRINTF(3, 4);
QOR_API int vsnprintf_zero(char *buf, size_t size, const char *fmt, va_list args);
QOR_API char *strncpy_zero(char *dst, const char *src, long size);
QOR_API char *strncat_zero(char *dst, const char *src, long size);

QOR_END_C

#endif
