/* Expressions: C-like formulas over up to nine inputs ($i1 * 2 + sin($f2),
   tab[$i1 % 8]) that a box parses once and evaluates whenever it needs a
   result. The "expr" box computes one; other boxes embed one through
   expr_new, or expr_new_owner to supply functions of their own, and
   evaluate it with expr_eval. */
#ifndef QOR_EXPR_H
#define QOR_EXPR_H

#include "qor_types.h"

QOR_BEGIN_C

/* A value of the expression language: a word and its type. */
typedef struct _ex_ex {
    union {
        t_atom_long v_long;
        double v_flt;
        symbol *v_sym;
        void *v_ptr;
    } ex_cont;
    long ex_type;
} t_ex_ex;

/* Value and node types. */
enum {
    EX_END = 0,      /* end of a node list; an empty result */
    EX_INT = 1,      /* integer */
    EX_FLT = 2,      /* double */
    EX_OP = 3,       /* operator; the word is its code */
    EX_STR = 4,      /* identifier (while lexing) */
    EX_TBL = 5,      /* table name followed by "[" */
    EX_FUNC = 6,     /* function followed by "(" */
    EX_SYM = 7,      /* symbol */
    EX_VSYM = 8,     /* quoted $sN */
    EX_LP = 9,       /* "(" once matched */
    EX_LB = 16,      /* "[" once matched */
    EX_II = 17,      /* $iN */
    EX_FI = 18,      /* $fN */
    EX_SI = 19,      /* $sN (a table name) */
    EX_VI = 20       /* $~N (signal) */
};

/* An entry of a function table. The function owner given to
   expr_new_owner supplies functions by answering the direct method
   "expr_find_func" (owner, name symbol) with an entry or null; they are
   called as f_func(owner, argc, argv, result, expression). The built-in
   ones have no owner and are called as f_func(argc, argv, result,
   expression). A function writes the result's word and type. */
typedef struct _ex_func {
    const char *f_name;
    method f_func;
    long f_argc;
    object *f_owner;
} t_ex_func;

typedef void (*t_ex_builtin)(long argc, t_ex_ex *argv, t_ex_ex *result, object *expression);
typedef void (*t_ex_ownerfn)(object *owner, long argc, t_ex_ex *argv, t_ex_ex *result, object *expression);

/* Registers the class "expr" in the "box" name space; once. */
QOR_API void expr_initclass(void);

/* An expression made from the atoms' text (joined by blanks), or null after
   posting the error. kinds, when given, holds nine atoms whose types are set
   to the kind of inputs 1 to 9: 0 none, 1 integer, 2 float, 3 symbol,
   4 signal. Free it with object_free. */
QOR_API object *expr_new(long argc, atom *argv, atom *kinds);
QOR_API object *expr_new_owner(long argc, atom *argv, atom *kinds, object *function_owner);

/* Stores the inputs whose atom type fits (no conversion; inputs beyond argc
   read as 0) and evaluates: 1 with the result atom filled, 0 on failure. */
QOR_API long expr_eval(object *expression, long argc, atom *argv, atom *result);

/* The elements and size of the table bound to the name (an object of class
   "tabledata"): 0, or -1 when none is bound. */
QOR_API long table_get(symbol *name, t_atom_long ***handle, long *size);
/* Tells the table bound to the name that it was changed: 0, or -1. */
QOR_API long table_dirty(symbol *name);
/* Tables are never made from a handle: null. */
QOR_API void *tabfromhandle(t_atom_long **handle, long size);

QOR_END_C

#endif
