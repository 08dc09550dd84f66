/* Signed text: a dictionary written as JSON text that carries a signature,
   so that a text changed anywhere after it was written is refused when it is
   read back.

   The text is the dictionary's JSON text (as jsonwriter_writedictionary
   writes it, ending with a line feed) followed by one line:

       hmac-sha256:<64 lower-case hexadecimal digits>\n

   the HMAC-SHA256 of every byte before that line. The key is the user's own:
   32 random bytes in the file "<name>.signingkey" of the Settings folder,
   made on first use and readable by the user alone (mode 0600). Texts signed
   under one name are refused under another.

   Both functions report failures on the console and never put the key
   anywhere else. */
#ifndef QOR_SIGNEDTEXT_H
#define QOR_SIGNEDTEXT_H

#include "qor_types.h"

QOR_BEGIN_C

/* 0 with *text a new zero-terminated block (freed with sysmem_freeptr);
   -1 with *text null when the dictionary cannot be written or the key cannot
   be had. */
QOR_API long jcrypto_dictionarytosignedtext(symbol *name, t_dictionary *d, char **text);
/* Reads length bytes of text (a length of 0 or less: up to its zero byte).
   0 with *d a new dictionary (freed with object_free); -1 with *d null when
   the signature is missing or does not match, the text holds no JSON object
   or the key cannot be had. */
QOR_API long jcrypto_signedtexttodictionary(symbol *name, const char *text, long length, t_dictionary **d);

QOR_END_C

#endif
