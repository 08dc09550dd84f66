/* Finding methods by selector and calling them.

   A message is a selector symbol and a list of atoms. Each method entry of a
   class declares how it takes its arguments (qor_types.h, ARG_*): as typed C
   arguments converted from the atoms (integers, doubles, symbols, objects,
   with optional trailing ones), as the whole atom list, or as a direct C call
   that is never sent as a message. typedmess finds the entry for a selector
   and makes the call; object_method calls a method with pointer-sized
   arguments; object_method_typed sends atoms and takes a returned atom. */
#ifndef QOR_DISPATCH_H
#define QOR_DISPATCH_H

#include <stdarg.h>

#include "qor_class.h"
#include "qor_types.h"

QOR_BEGIN_C

/* --- Lookup ---------------------------------------------------------------- */

/* The entry that handles the selector for the object: nonmethod for a null or
   invalid object, the free entry for "free"; null when there is none. */
QOR_API t_messlist *object_mess(object *x, symbol *selector);
/* The entry a message with the selector reaches (typed wrappers, attribute
   messages, references to registered objects and "anything" included), or
   null. With noanything set, "anything" is not taken. The _quiet form posts
   nothing; the other posts "doesn't understand" when nothing is found. */
QOR_API t_messlist *typedmess_lookup_quiet(object *x, symbol *selector, long noanything);
QOR_API t_messlist *typedmess_lookup(object *x, symbol *selector, long noanything);
/* The method object for the selector: the object's own first, then its class's. */
QOR_API object *object_getmethod_object(object *x, symbol *selector);

/* Functions by selector. getfn posts "doesn't understand" and egetfn stays
   silent, both giving nullfn when there is none; zgetfn gives 0. */
QOR_API method getfn(object *x, symbol *selector);
QOR_API method egetfn(object *x, symbol *selector);
QOR_API method zgetfn(object *x, symbol *selector);
/* Does nothing; returns 0. */
QOR_API void *nullfn(void *x, ...);
/* The function a named call of the selector reaches; method_false when none. */
QOR_API method object_getmethod(object *x, symbol *selector);
/* The same, 0 when none. */
QOR_API method my_object_getmethod(object *x, symbol *selector);
/* Nonzero when x is null or not a valid object. */
QOR_API long object_isnogood(void *x);

/* --- Typed messages -------------------------------------------------------- */

/* Sends the message; the method's result, or null. Errors of the arguments
   are posted ("missing", "bad", "extra arguments for message"). */
QOR_API void *typedmess(object *x, symbol *selector, short argc, atom *argv);
/* Sends the message to the given entry. */
QOR_API void *typedmess_fun(object *x, t_messlist *entry, symbol *selector, long argc, atom *argv);
/* Checks the atoms against the entry's types and converts them into cells
   (atoms of kind ATOM_LONG, ATOM_FLOAT, ATOM_SYM or ATOM_OBJ), with the
   defaults of optional arguments; cells may be null to check only, and needs
   room for 8. 0, or -1 bad arguments, -2 extra arguments (*count arguments
   fit), -3 missing arguments. */
QOR_API long typedmess_checkandconverttypes(t_messlist *entry, int argc, atom *argv, int *count, atom *cells);
/* Call fun with converted cells: doubles and integer-class words placed by
   their signature (any mix up to four, up to eight without doubles).
   ob_funcall passes the receiver first; funcall passes nothing else and, with
   no cells, a single 0. Other signatures post "unknown argument combination". */
QOR_API void *funcall(method fun, symbol *selector, long count, atom *cells);
QOR_API void *ob_funcall(method fun, void *x, symbol *selector, long count, atom *cells);

/* --- Named calls ---------------------------------------------------------- */

/* Calls the object's method for the selector with eight pointer-sized
   arguments; the method's result, or 0 when it has none. */
QOR_API void *object_method_imp(void *x, symbol *selector, void *a1, void *a2, void *a3, void *a4, void *a5,
                                void *a6, void *a7, void *a8);
/* The same, reading eight pointer-sized arguments after the selector: pass
   the method's arguments, then zeros up to eight. C++ sees the padding form
   below instead. */
#ifndef __cplusplus
QOR_API void *object_method(void *x, symbol *selector, ...);
#endif
/* Sends atoms; rv (may be null) receives a returned atom. With a null
   selector, a leading symbol atom is the selector, else "list". 0 or -1. */
QOR_API t_qor_err object_method_typed(void *x, symbol *selector, long argc, atom *argv, atom *rv);
QOR_API t_qor_err object_method_typedfun(void *x, t_messlist *entry, symbol *selector, long argc, atom *argv,
                                         atom *rv);
/* The function and the receiver for calling the method directly; nullfn when
   there is none. */
QOR_API method object_method_direct_getmethod(object *x, symbol *selector);
QOR_API object *object_method_direct_getobject(object *x, symbol *selector);

/* --- Typed calls from values ---------------------------------------------- */

/* Each builds an atom list from the value and sends it with
   object_method_typed; the call_method forms call fn(x, selector, count,
   atoms, rv) instead and return -2 for a null fn. Arrays of up to 2048 values
   are sent from the stack. */
QOR_API t_qor_err object_method_parse(void *x, symbol *s, const char *text, atom *rv);
QOR_API t_qor_err object_method_binbuf(void *x, symbol *s, t_binbuf *b, atom *rv);
QOR_API t_qor_err object_method_attrval(void *x, symbol *s, symbol *attrname, object *other, atom *rv);
QOR_API t_qor_err object_method_objval(void *x, symbol *s, object *other, atom *rv);
QOR_API t_qor_err object_method_format(void *x, symbol *s, atom *rv, const char *fmt, ...);
QOR_API t_qor_err object_method_char(void *x, symbol *s, unsigned char v, atom *rv);
QOR_API t_qor_err object_method_long(void *x, symbol *s, t_atom_long v, atom *rv);
QOR_API t_qor_err object_method_float(void *x, symbol *s, float v, atom *rv);
QOR_API t_qor_err object_method_double(void *x, symbol *s, double v, atom *rv);
QOR_API t_qor_err object_method_sym(void *x, symbol *s, symbol *v, atom *rv);
QOR_API t_qor_err object_method_obj(void *x, symbol *s, object *v, atom *rv);
QOR_API t_qor_err object_method_char_array(void *x, symbol *s, long n, unsigned char *v, atom *rv);
QOR_API t_qor_err object_method_long_array(void *x, symbol *s, long n, t_atom_long *v, atom *rv);
QOR_API t_qor_err object_method_float_array(void *x, symbol *s, long n, float *v, atom *rv);
QOR_API t_qor_err object_method_double_array(void *x, symbol *s, long n, double *v, atom *rv);
QOR_API t_qor_err object_method_sym_array(void *x, symbol *s, long n, symbol **v, atom *rv);
QOR_API t_qor_err object_method_obj_array(void *x, symbol *s, long n, object **v, atom *rv);

QOR_API t_qor_err call_method_typed(method fn, void *x, symbol *s, long ac, atom *av, atom *rv);
QOR_API t_qor_err call_method_parse(method fn, void *x, symbol *s, const char *text, atom *rv);
QOR_API t_qor_err call_method_binbuf(method fn, void *x, symbol *s, t_binbuf *b, atom *rv);
QOR_API t_qor_err call_method_attrval(method fn, void *x, symbol *s, symbol *attrname, object *other, atom *rv);
QOR_API t_qor_err call_method_objval(method fn, void *x, symbol *s, object *other, atom *rv);
QOR_API t_qor_err call_method_format(method fn, void *x, symbol *s, atom *rv, const char *fmt, ...);
QOR_API t_qor_err call_method_char(method fn, void *x, symbol *s, unsigned char v, atom *rv);
QOR_API t_qor_err call_method_long(method fn, void *x, symbol *s, t_atom_long v, atom *rv);
QOR_API t_qor_err call_method_float(method fn, void *x, symbol *s, float v, atom *rv);
QOR_API t_qor_err call_method_double(method fn, void *x, symbol *s, double v, atom *rv);
QOR_API t_qor_err call_method_sym(method fn, void *x, symbol *s, symbol *v, atom *rv);
QOR_API t_qor_err call_method_obj(method fn, void *x, symbol *s, object *v, atom *rv);
QOR_API t_qor_err call_method_char_array(method fn, void *x, symbol *s, long n, unsigned char *v, atom *rv);
QOR_API t_qor_err call_method_long_array(method fn, void *x, symbol *s, long n, t_atom_long *v, atom *rv);
QOR_API t_qor_err call_method_float_array(method fn, void *x, symbol *s, long n, float *v, atom *rv);
QOR_API t_qor_err call_method_double_array(method fn, void *x, symbol *s, long n, double *v, atom *rv);
QOR_API t_qor_err call_method_sym_array(method fn, void *x, symbol *s, long n, symbol **v, atom *rv);
QOR_API t_qor_err call_method_obj_array(method fn, void *x, symbol *s, long n, object **v, atom *rv);

/* Creating objects from values, through object_new_typed_flags. */
QOR_API void *object_new_parse(symbol *name_space, symbol *classname, const char *text);
QOR_API void *object_new_binbuf(symbol *name_space, symbol *classname, t_binbuf *b);
QOR_API void *object_new_attrval(symbol *name_space, symbol *classname, symbol *attrname, object *other);
QOR_API void *object_new_objval(symbol *name_space, symbol *classname, object *other);
QOR_API void *object_new_format(symbol *name_space, symbol *classname, const char *fmt, ...);

/* --- Typed wrappers -------------------------------------------------------- */

/* A typed entry for a direct-call method, used when its selector arrives as a
   message. Type codes follow the selector, ending with 0. 0, or -2. */
QOR_API long class_addtypedwrapper(qorclass *c, method m, const char *name, ...);
QOR_API t_messlist *class_typedwrapper_get(qorclass *c, symbol *selector);
QOR_API t_messlist *object_typedwrapper_get(object *x, symbol *selector);

/* --- References to registered objects -------------------------------------- */

/* The symbol "obj:<name space>:<name>" of an object registered under them, or null. */
QOR_API symbol *reg_object_singlesym(symbol *name_space, symbol *name);
/* 0 and the parts when s is such a symbol naming a registered object; -1 otherwise. */
QOR_API long reg_object_singlesym_split_resolve(symbol *s, symbol **name_space, symbol **name, object **o);

/* --- Class commands --------------------------------------------------------- */

/* Flag of class_addcommand_flags: file the command without a method of the class. */
#define CLASS_COMMAND_NOMETHOD 0x1L

/* Handler: long handler(object, selector, count, atoms, returned atom).
   Enabler: long enabler(object, selector), nonzero when the command can run.
   Unless flagged, the class also gets a method for the selector (type
   ARG_ATOMSRET) whose function is m, or the handler when m is null. */
QOR_API long class_addcommand_flags(qorclass *c, method handler, method enabler, method m, const char *selector,
                                    long flags);
QOR_API long class_addcommand(qorclass *c, method handler, method enabler, method m, const char *selector);
/* 0 and the function when the object's class has one for the selector; -1 otherwise. */
QOR_API long object_getcommand(object *x, symbol *selector, method *fn);
QOR_API long object_getenabler(object *x, symbol *selector, method *fn);
/* The enabler's answer; 0 without an enabler. */
QOR_API long object_commandenabled(object *x, symbol *selector);
/* The handler's result; 0 without a handler. */
QOR_API long object_handlecommand(object *x, symbol *selector, long argc, atom *argv, atom *rv);

QOR_END_C

#ifdef __cplusplus
/* From C++, object_method passes the arguments it is given and zeros for the
   rest (qor_words, qor_types.h). */
template <class... A>
inline void *object_method(void *x, symbol *selector, A... args) {
    const auto a = qor_words::padded<8>(args...);
    return object_method_imp(x, selector, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6], a.w[7]);
}
#endif

#endif
