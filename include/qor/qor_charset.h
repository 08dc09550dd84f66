/* Character sets and UTF-8.

   All text inside the kernel is UTF-8. These functions convert text between
   named character sets, guess the encoding of bytes read from a file, walk
   UTF-8 text by characters, convert between UTF-8 and UTF-16, bring text to
   its precomposed (NFC) form and percent-encode text for URLs.

   Encoding names: "utf-8", "utf-16" (big-endian), "utf-16be", "utf-16le",
   "iso-8859-1", "us-ascii", "macroman", "ms-ansi", "shift_jis". */
#ifndef QOR_CHARSET_H
#define QOR_CHARSET_H

#include <stddef.h>
#include "qor_types.h"

QOR_BEGIN_C

/* A converter between two named encodings: an object of the class
   "charset_converter" in "nobox", freed with object_free. */
typedef struct _charset_converter {
    object ob;
    void *target_converter;   /* the converter for the target encoding */
    const char *source_name;  /* the converter name of the source encoding */
    const char *target_name;  /* the converter name of the target encoding */
    void *source_converter;   /* null when the source is UTF-16 */
} t_charset_converter;

/* Registers the class and interns the encoding names; called at start-up. */
QOR_API long charset_init(void);

QOR_API t_charset_converter *charset_converter_new(symbol *source, symbol *target);
QOR_API void charset_converter_free(t_charset_converter *c);
/* Converts srclen bytes (for a UTF-16 source, srclen 16-bit units in the
   machine's byte order) into a new block (*out, *outlen bytes, NUL after them
   when there is room). 0, -1 on a bad argument or a conversion error, -4
   when the block cannot be made. */
QOR_API long charset_converter_convert(t_charset_converter *c, char *src, long srclen, char **out, long *outlen);
/* The same through a converter made for the call; the result always ends
   with a NUL byte, which *outlen counts. */
QOR_API long charset_convert(symbol *source, char *src, long srclen, symbol *target, char **out, long *outlen);
/* UTF-8 to Mac Roman; a negative len converts the text and its NUL. */
QOR_API char *charset_utf8tomacroman(char *src, long len, long *outlen);
/* s when its text is valid UTF-8, else the symbol of its text read as Mac Roman. */
QOR_API symbol *charset_macromantoutf8_sym(symbol *s);

/* 1 when the text (len bytes, or up to its NUL when len is negative) is valid
   UTF-8; *ascii (when given) becomes 1 when no byte of 0x80 or above was met. */
QOR_API short charset_isvalidutf8(char *s, long len, long *ascii);
/* "utf-8", "utf-16be", "utf-16le", "binary" or "macroman". */
QOR_API symbol *charset_whichencoding(char *s, long len, long *ascii);
QOR_API short charset_isspace(unsigned c);

/* Walking NUL-terminated UTF-8 text by characters. */
QOR_API long charset_utf8_count(char *s, long *bytes);
QOR_API long charset_utf8_char_bytelength(char *s);
QOR_API char *charset_utf8_offset(char *s, long n, long *bytes);
QOR_API long charset_copyutf8range(char *src, char *dst, long n, long dstsize);

/* Percent-encodes src into dst, which must hold 3 * strlen(src) + 1 bytes. */
QOR_API long charset_urlencode(char *src, char *dst);
/* The sized form: writes at most size - 1 characters (never half of an
   encoded byte) and a NUL into dst. Returns the length of the whole encoded
   text, so a result of size or more means it was cut; -1 for a null pointer
   or a zero size. */
QOR_API long charset_urlencode_bounded(const char *src, char *dst, size_t size);

/* UTF-8 to UTF-16 (a new block ending with a 0 unit, *len units) and back
   (a new NUL-terminated block in NFC, *len bytes). */
QOR_API unsigned short *charset_utf8tounicode(char *s, long *len);
QOR_API char *charset_unicodetoutf8(unsigned short *u, long n, long *len);
QOR_API unsigned short *UTF8ToUnicode(char *s, long *len);
QOR_API char *UnicodeToUTF8(unsigned short *u, long n, long *len);
/* 1 and a new NFC block in *out when one of the first len bytes is not ASCII
   and the text is valid UTF-8; else 0. */
QOR_API short qorstring_conform(char *s, long len, char **out, long *outsize);

QOR_END_C

#endif
