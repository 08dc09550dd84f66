/* Symbols: interned texts compared by address. */
#ifndef QOR_SYMBOLS_H
#define QOR_SYMBOLS_H

#include "qor_types.h"

QOR_BEGIN_C

QOR_API symbol *gensym(const char *text);
QOR_API uint64_t rawhash(const char *text);
QOR_API symbol *symbol_unique(void);
QOR_API long symbol_is_unique(symbol *s);
QOR_API long symtab_total(void);
/* The symbol named by a placeholder word whose first character is a digit d:
   with count arguments (argv holding the instance entry at 0 and the
   arguments at 1 to count), the text of argv[d] followed by the rest of the
   word; with count 0 and d "0", the "dollarzero" number of the patcher being
   loaded followed by the rest. Null for a digit out of range. */
QOR_API symbol *getdollsym(symbol *s, long count, atom *argv);

/* Translations of user-interface texts. */
QOR_API void translation_core_map(t_hashtab *map);
QOR_API symbol *gensym_tr(const char *text);
QOR_API const char *str_tr(const char *text);
QOR_API symbol *symbol_tr(symbol *s);
/* Formats with the translated format into a buffer of the given size. A
   translation whose conversions differ from the original's is not used. */
QOR_API int sprintf_tr(char *buffer, size_t size, const char *format, ...);

/* The kernel's pseudo-random generator: 1 .. 2147483646. */
QOR_API long rerand(void);
QOR_API int rand_make_seed(void);
QOR_API void rand_setseed(int seed);

QOR_END_C

#endif
