/* The basic types of the programming interface. */
#ifndef QOR_TYPES_H
#define QOR_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "qor_export.h"

QOR_BEGIN_C

/* Error codes returned by kernel functions. */
typedef long t_qor_err;
enum {
    QOR_ERR_NONE = 0,        /* success */
    QOR_ERR_GENERIC = -1,    /* generic failure, not found, index out of range */
    QOR_ERR_INVALID_PTR = -2,/* a null or invalid required argument */
    QOR_ERR_DUPLICATE = -3,  /* a name already taken */
    QOR_ERR_OUT_OF_MEM = -4,
    QOR_ERR_TIMEOUT = -5     /* a join that timed out */
};

typedef long t_atom_long;
typedef double t_atom_float;
typedef unsigned long t_ptr_uint;
typedef long t_ptr_int;
typedef unsigned long t_ptr_size;
typedef char *t_ptr;
typedef char **t_handle;
typedef void *(*method)(void *, ...);

/* An interned, never-freed text; symbols compare by address. */
typedef struct symbol {
    const char *name;   /* the text; never moves, never freed */
    void *binding;      /* a pointer any module may bind to the name */
} symbol;

struct object;

/* A tagged value: the unit of every message. */
typedef struct atom {
    short type;
    union {
        t_atom_long w_long;
        t_atom_float w_float;
        symbol *w_sym;
        struct object *w_obj;
    } value;
} atom;

enum {
    ATOM_NONE = 0,
    ATOM_LONG = 1,
    ATOM_FLOAT = 2,
    ATOM_SYM = 3,
    ATOM_OBJ = 4,
    ATOM_SEMI = 10,
    ATOM_COMMA = 11,
    ATOM_DOLLAR = 12,
    ATOM_DOLLSYM = 13
};

/* Method argument type codes. */
enum {
    ARG_NONE = 0,
    ARG_LONG = 1,
    ARG_FLOAT = 2,
    ARG_SYM = 3,
    ARG_OBJ = 4,
    ARG_DEFLONG = 5,
    ARG_DEFFLOAT = 6,
    ARG_DEFSYM = 7,
    ARG_ATOMS = 8,
    ARG_DIRECT = 9,
    ARG_ATOMSRET = 14
};

/* The header every object begins with. Classes with a small header stop after magic. */
typedef struct object {
    void *messlist;     /* entry 1 of the class's method list */
    t_ptr_int magic;    /* QOR_MAGIC while the object is valid, 0 once freed */
    void *inlet;        /* first inlet, or the extension container */
    void *outlet;       /* first outlet */
} object;

#define QOR_MAGIC 0x68cebd9b

/* Records owned by other layers, used here by pointer only. */
typedef struct qorclass qorclass;
typedef struct _dictionary t_dictionary;
typedef struct _hashtab t_hashtab;
typedef struct _linklist t_linklist;
typedef struct _atomarray t_atomarray;
typedef struct _binbuf t_binbuf;
typedef struct _filetypelist t_filetypelist;
typedef struct _filetype t_filetype;  /* one entry of a file type list */
typedef struct _jfont t_jfont;
typedef struct _jgraphics t_jgraphics;
typedef struct _jpath t_jpath;
typedef struct _jrgba { double red, green, blue, alpha; } t_jrgba;
typedef struct _rect { double x, y, width, height; } t_rect;
typedef struct _filestruct t_filestruct;
typedef struct _midi_eventnotification t_midi_eventnotification;
typedef t_filestruct *t_filehandle;  /* an open file or memory (qor_sysfile.h) */
typedef short t_path;           /* a path identifier */
typedef uint32_t t_fourcc;      /* a four-character file type */

QOR_END_C

#ifdef __cplusplus
#include <type_traits>

/* The words handed to the fixed forms (the _imp functions) of the calls that
   take up to N pointer-sized arguments after their fixed ones: the arguments
   given, then zeros. C++ reaches those calls through forms built on this
   (object_new, object_method, linklist_methodall and the rest), because their
   variadic C forms always read N and reading arguments never passed is
   undefined. Pointers and integers only (a floating-point argument does not
   compile); integers are widened with their sign. */
namespace qor_words {
template <class T>
inline void *word(T v) noexcept {
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return reinterpret_cast<void *>(static_cast<intptr_t>(v));
    else
        return (void *)(v);
}
template <int N>
struct words {
    void *w[N];
};
template <int N, class... A>
inline words<N> padded(A... args) noexcept {
    static_assert(sizeof...(A) <= N, "too many pointer-sized arguments");
    return words<N>{{word(args)...}};
}
}  // namespace qor_words
#endif

#endif
