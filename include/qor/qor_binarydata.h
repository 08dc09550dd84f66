/* Binary data kept in a dictionary as text: an entry is a three-atom array
   [byte count, type symbol, string object] whose text packs the bytes six
   bits to a character (least significant bit of the first byte first) from
   the alphabet ".A-Za-z0-9+", (8n + 5) / 6 characters for n bytes. */
#ifndef QOR_BINARYDATA_H
#define QOR_BINARYDATA_H

#include "qor_types.h"

QOR_BEGIN_C

/* The most bytes one entry may hold: a larger count is refused both ways. */
#define BINARYDATA_MAXBYTES (256L * 1024L * 1024L)

/* Appends [n, type, text] under the key. 0, or -1 for a null argument, a
   count that is not positive or above the limit, or no memory. */
QOR_API long binarydata_appendtodictionary(const void *bytes, long n, symbol *key, symbol *type, t_dictionary *d);
/* Decodes an entry: 0 with a new block of n bytes (free it with
   sysmem_freeptr), n and the type; -1 with nothing given for a null
   argument, fewer than three atoms, a count that is not positive or above
   the limit, a third atom that is not a string object, a text shorter than
   (8n + 5) / 6 characters, a character outside the alphabet, or no memory. */
QOR_API long atomarray_decodebinarydata(t_atomarray *a, char **bytes, long *n, symbol **type);
/* Builds the reverse table of the alphabet (once; the decoder calls it). */
QOR_API void atomarray_initdecodingtable(void);

QOR_END_C

#endif
