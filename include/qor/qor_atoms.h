/* Atoms: setting, reading, converting, copying, comparing and allocating
   atoms and atom lists.

   Out-argument lists: a function that hands out atoms takes a count
   (long *ac) and a list (atom **av). When both *ac and *av are non-zero on
   entry they describe the caller's list and its capacity, and the function
   writes into it; otherwise it allocates a new list with sysmem_newptr, which
   the caller frees with sysmem_freeptr. */
#ifndef QOR_ATOMS_H
#define QOR_ATOMS_H

#include <stdarg.h>
#include "qor_types.h"

QOR_BEGIN_C

/* Setters: -2 for a null atom, else 0. */
QOR_API long atom_setlong(atom *a, t_atom_long v);
QOR_API long atom_setfloat(atom *a, double v);
QOR_API long atom_setsym(atom *a, symbol *s);

/* Type and getters; none of them changes the atom. A null atom gives 0, null
   or the empty symbol. A symbol read as a number is parsed as a decimal
   integer ("%lld") or a single-precision float ("%f"); a text with no number
   in it gives 0 and the warning "<text>: bad number". */
QOR_API long atom_gettype(const atom *a);
QOR_API t_atom_long atom_getlong(const atom *a);
QOR_API t_atom_float atom_getfloat(const atom *a);
QOR_API symbol *atom_getsym(const atom *a);
QOR_API object *atom_getobj(const atom *a);
/* A colour component 0..255: a float is scaled by 255, an integer taken as is. */
QOR_API long atom_getcharfix(const atom *a);
/* Numbers only (symbols are not parsed); the atom must not be null. */
QOR_API long atom_toint(const atom *a);
QOR_API double atom_tofloat(const atom *a);

/* Reading an optional argument by position: -1 and *out unchanged when the
   argument is absent (or out or av is null), else the converted value and 0. */
QOR_API long atom_arg_getlong(t_atom_long *out, long index, long ac, const atom *av);
QOR_API long atom_arg_getfloat(float *out, long index, long ac, const atom *av);
QOR_API long atom_arg_getdouble(double *out, long index, long ac, const atom *av);
QOR_API long atom_arg_getsym(symbol **out, long index, long ac, const atom *av);

/* Array setters: set the first min(ac, count) atoms from the values;
   -1 when count exceeds ac, else 0. */
QOR_API long atom_setchar_array(long ac, atom *av, long count, const unsigned char *values);
QOR_API long atom_setlong_array(long ac, atom *av, long count, const t_atom_long *values);
QOR_API long atom_setfloat_array(long ac, atom *av, long count, const float *values);
QOR_API long atom_setdouble_array(long ac, atom *av, long count, const double *values);
QOR_API long atom_setsym_array(long ac, atom *av, long count, symbol *const *values);
QOR_API long atom_setobj_array(long ac, atom *av, long count, object *const *values);
QOR_API long atom_setatom_array(long ac, atom *av, long count, const atom *values);

/* Array getters: fill the first min(ac, count) values; -1 when count is
   smaller than ac, else 0. */
QOR_API long atom_getchar_array(long ac, const atom *av, long count, unsigned char *values);
QOR_API long atom_getlong_array(long ac, const atom *av, long count, t_atom_long *values);
QOR_API long atom_getfloat_array(long ac, const atom *av, long count, float *values);
QOR_API long atom_getdouble_array(long ac, const atom *av, long count, double *values);
QOR_API long atom_getsym_array(long ac, const atom *av, long count, symbol **values);
QOR_API long atom_getobj_array(long ac, const atom *av, long count, object **values);
QOR_API long atom_getatom_array(long ac, const atom *av, long count, atom *values);

/* Copying, cloning and allocating. */
QOR_API void atom_copy(long ac, const atom *src, atom *dst);
QOR_API long copyatoms(long ac, const atom *src, long *dst_ac, atom **dst_av);
QOR_API long cloneatoms(long ac, const atom *src, long *dst_ac, atom **dst_av);
/* *alloc (when given) becomes 1 when a list was allocated, 0 when the
   caller's list is used. */
QOR_API long atom_alloc(long *ac, atom **av, char *alloc);
QOR_API long atom_alloc_array(long n, long *ac, atom **av, char *alloc);
/* A list of `needed` atoms: the stack buffer when it is large enough, else a
   new block. Always pair with atom_dynamic_end. */
QOR_API atom *atom_dynamic_start(atom *stackbuf, long stackcount, long needed);
QOR_API void atom_dynamic_end(atom *stackbuf, atom *list);

/* Building lists from format letters, texts, message buffers and objects. */
QOR_API long atom_setformat(long *ac, atom **av, const char *fmt, ...);
QOR_API long atom_setformat_va(long *ac, atom **av, const char *fmt, va_list args);
QOR_API long atom_getformat(long ac, const atom *av, const char *fmt, ...);
QOR_API long atom_getformat_va(long ac, const atom *av, const char *fmt, va_list args);
QOR_API long atom_setparse_flags(long *ac, atom **av, const char *text, long flags);
/* atom_setparse_flags with flags 0. */
QOR_API long atom_setparse(long *ac, atom **av, const char *text);
QOR_API long atom_setbinbuf(long *ac, atom **av, t_binbuf *b);
QOR_API long atom_setobjval(long *ac, atom **av, object *o);

/* Class tests of object atoms, and comparison. */
QOR_API long atomisstring(const atom *a);
QOR_API long atomisatomarray(const atom *a);
QOR_API long atomisdictionary(const atom *a);
QOR_API long atom_equal(const atom *a, const atom *b);

/* Replaces an argument placeholder ("#1", "$1", "#2-left", or a $N atom)
   with argument D of argv, counted from 0. 1 when the atom was replaced. */
QOR_API long atom_replacearg(atom *a, long argc, const atom *argv, char marker, char makesym,
                             char keepsource);

QOR_END_C

#endif
