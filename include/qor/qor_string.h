/* String objects: a reference object holding one growable, NUL-terminated
   text of UTF-8 bytes.

   A string is an object of the class "string" (free it with freeobject). It
   may be without text (a null text pointer); every function accepts that.
   With STRING_FLAG_USELOCK (string_new_lock) every function takes the
   string's read-write lock; the _nolock forms are for callers that hold it.
   string_getptr hands out the current text pointer: a reader that keeps using
   it while other threads may change the string holds string_rdlock.

   Appending n bytes that do not fit grows the block by n + 512 bytes. */
#ifndef QOR_STRING_H
#define QOR_STRING_H

#include "qor_threads.h"
#include "qor_types.h"

QOR_BEGIN_C

enum { STRING_FLAG_USELOCK = 1 };

typedef struct _string {
    object ob;
    char *text;             /* a memory block holding the text and its terminator, or null */
    t_atom_long capacity;   /* size of that block in bytes */
    t_atom_long length;     /* bytes of the text, the terminator not counted */
    t_atom_long flags;
    systhread_rwlock lock;
} t_string;

/* The class; run once at kernel start-up. Always 0. */
QOR_API long string_initclass(void);

/* Creation. len 0 (or negative) takes the whole text, otherwise at most its
   first len bytes. A null s, or no memory, gives a string without text. */
QOR_API t_string *string_new_fromcstring(const char *s, long len);
QOR_API t_string *string_new(const char *s);
QOR_API t_string *string_new_lock(const char *s);
QOR_API void string_free(t_string *s);

/* Reading. */
QOR_API const char *string_getptr(t_string *s);
/* A copy in a new block of length + 1 bytes, freed with sysmem_freeptr. */
QOR_API char *string_copycstr(t_string *s);
/* The text read as atoms, by the out-argument list convention. */
QOR_API long string_getvalueof(t_string *s, long *ac, atom **av);
/* The raw text: into the caller's buffer (*textsize bytes), else a new block
   with *textsize = length + 1. */
QOR_API long string_getvaluetext(t_string *s, long *textsize, char **text);
/* A new relocatable block of length + 1 bytes holding the text. */
QOR_API long string_serializeblob(t_string *s, char ***blob);

/* Changing. */
QOR_API void string_reserve(t_string *s, long size);
QOR_API void string_reserve_nolock(t_string *s, long size);
/* Append t, or at most its first n bytes (n < 0: all of it). */
QOR_API void string_append(t_string *s, const char *t);
QOR_API void string_append_len(t_string *s, const char *t, long n);
QOR_API void string_append_nolock(t_string *s, const char *t);
QOR_API void string_append_len_nolock(t_string *s, const char *t, long n);
/* The text becomes t (or at most its first n bytes); t may point into the
   string's own text. */
QOR_API void string_replace(t_string *s, const char *t);
QOR_API void string_replace_len(t_string *s, const char *t, long n);
QOR_API void string_replace_nolock(t_string *s, const char *t);
QOR_API void string_clear(t_string *s);
QOR_API void string_clear_nolock(t_string *s);
/* Removes the last n bytes (n >= 0). */
QOR_API void string_chop(t_string *s, long n);
/* Replaces every occurrence of find by replacement. */
QOR_API void string_substitute(t_string *s, const char *find, const char *replacement, long ignorecase);
/* The text of the atoms as the atom writer writes them. */
QOR_API long string_setvalueof(t_string *s, long ac, atom *av);
QOR_API long string_setvaluetext(t_string *s, const char *t);
/* Adopts t (a memory block, or null) as the text without copying; returns
   the new length. */
QOR_API long string_setptr(t_string *s, char *t);
/* The text from a blob of size bytes made by string_serializeblob. */
QOR_API long string_deserializeblob(t_string *s, long size, const char *t);

/* Copies and conversions. */
QOR_API t_string *string_clone(t_string *s);
QOR_API long string_clone_to_existing(t_string *src, t_string *dst);
/* An object atom holding a string becomes the symbol of its text, and the
   string is freed; any other atom stays as it is. */
QOR_API void string_toatom(atom *a);

/* The lock; nothing (null) without it. */
QOR_API systhread_rwlock string_rdlock(t_string *s);
QOR_API void string_rdunlock(t_string *s);
QOR_API systhread_rwlock string_wrlock(t_string *s);
QOR_API void string_wrunlock(t_string *s);

QOR_END_C

#endif
