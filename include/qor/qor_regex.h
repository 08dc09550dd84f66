/* The regular-expression classes over PCRE (8-bit interface).

   "qorpcre" (nobox) holds one compiled pattern and an optional substitution
   text; it is made by name with the pattern and the substitution as symbol
   atoms (either may be absent) and is driven by direct calls: "execute",
   "execute_symout", "execute_string", "execute_string_offsets",
   "execute_array_offsets", "set", "set_substitution_string",
   "set_substitution_strbuffer" and "get_capturegroup_atoms". Its "binary"
   attribute matches bytes instead of UTF-8 text. "qorpcre_binarystring"
   holds bytes with a length; "qorpcre_capturegroup" holds the group texts of
   one match. */
#ifndef QOR_REGEX_H
#define QOR_REGEX_H

#include "qor_types.h"

QOR_BEGIN_C

/* Registers the three classes; a second call keeps the first registration. */
QOR_API void qorpcre_init(void);

QOR_END_C

#endif
