/* Objects: creation, lifetime and identity.

   An object is a memory block that begins with the object header (qor_types.h)
   and is valid while its magic word holds QOR_MAGIC. Objects are made with
   object_alloc (by class) or object_new / object_new_typed (by class name),
   and freed with freeobject, which honours the retain count kept by
   object_retain and object_release. */
#ifndef QOR_OBJECT_H
#define QOR_OBJECT_H

#include "qor_types.h"

QOR_BEGIN_C

/* Creation. */
QOR_API void *object_alloc(qorclass *c);
/* Calls the constructor of the class named classname directly with eight
   pointer-sized arguments. */
QOR_API void *object_new_imp(symbol *name_space, symbol *classname, void *a1, void *a2, void *a3, void *a4,
                             void *a5, void *a6, void *a7, void *a8);
/* The same, reading eight pointer-sized arguments after classname: pass the
   constructor's arguments, then zeros up to eight. C++ sees the padding form
   below instead. */
#ifndef __cplusplus
QOR_API void *object_new(symbol *name_space, symbol *classname, ...);
#endif
QOR_API void *object_new_typed(symbol *name_space, symbol *classname, long argc, atom *argv);
QOR_API void *object_new_typed_flags(symbol *name_space, symbol *classname, long argc, atom *argv, long flags);
/* The creation dictionary of a dictionary-constructed class: the dictionary
   in the first atom (with the class's defaults filled in), or a clone of the
   class's prototype (the patcher's overridden one when it has one); "@name"
   arguments become entries. *made is 1 when the caller must free it. */
QOR_API t_dictionary *object_dictionary_fromnewargs(object *patcher, qorclass *c, long argc, atom *argv, long flags,
                                                    char *made);
/* The dictionary in the first atom, or null. */
QOR_API t_dictionary *object_dictionaryarg(long argc, atom *argv);

/* Lifetime. */
QOR_API void freeobject(object *x);
QOR_API long object_free(void *x);
QOR_API long object_release(object *x);
QOR_API long object_retain(object *x);
QOR_API void *object_clone(object *x);
QOR_API void object_zero(object *x);
/* The "object_clone" method of classes whose instances can be copied byte for
   byte: the copy has an extension of its own and clones of the source's
   instance attributes. */
QOR_API void *object_clone_generic(object *x);
/* hashtab_funall step of object_clone_generic: adds a clone of the entry's
   attribute to the object copy. */
QOR_API void object_clone_attr_fun(void *entry, void *copy);
QOR_API long object_clonable(object *x);

/* Calling up the class chain. Each object keeps, per thread, the class whose
   method is running on it ("class_stack"); object_super_method calls the
   method one class above it (or above the object's class), so nested calls
   climb the chain. From C, pass zeros up to eight arguments; C++ sees the
   padding forms below. */
QOR_API long object_class_stack_set(object *x, qorclass *c);
#ifndef __cplusplus
QOR_API void *object_super_method(object *x, symbol *selector, ...);
#endif
QOR_API void *object_super_method_imp(object *x, symbol *selector, void *a1, void *a2, void *a3, void *a4, void *a5,
                                      void *a6, void *a7, void *a8);
QOR_API method object_super_getmethod(object *x, symbol *selector);
#ifndef __cplusplus
QOR_API void *object_this_method(object *x, symbol *selector, ...);
#endif
QOR_API void *object_this_method_imp(object *x, symbol *selector, void *a1, void *a2, void *a3, void *a4, void *a5,
                                     void *a6, void *a7, void *a8);

/* Methods of one object (its class answers them for its other instances as
   before). Type codes follow the selector, ending with 0. */
QOR_API long object_addmethod(object *x, method m, const char *selector, ...);
QOR_API long object_deletemethod(object *x, symbol *selector);
QOR_API long object_chuckmethod(object *x, symbol *selector);

/* The default transform function: *d receives the dictionary written by the
   "transform" text of the method object named name. */
QOR_API void object_transform_parse(object *x, symbol *name, t_dictionary **d);

/* Identity. */
QOR_API qorclass *object_class(void *x);
QOR_API symbol *object_classname(void *x);
QOR_API long object_classname_compare(void *x, symbol *name);
QOR_API symbol *object_namespace(object *x);
QOR_API symbol *object_boxclassname(object *x, long flag);
QOR_API object *object_top_patcher(object *x);
QOR_API object *object_top_patcher_with_fallback(object *x);
QOR_API long object_patcher_outletsdisabled(object *x);
/* Makes the atom an object atom holding the pointer; -2 for a null atom. */
QOR_API long atom_setobj(atom *a, void *o);

/* The "sendbox" method of box classes: forwards a message to the object's box. */
QOR_API long object_sendbox(object *x, symbol *s, long argc, atom *argv);

/* The value protocol. */
QOR_API long object_getvalueof(object *x, long *argc, atom **argv);
QOR_API long object_getvalueof_ext(object *x, void *context, long *argc, atom **argv);
QOR_API long object_setvalueof(object *x, long argc, atom *argv);
QOR_API long object_setvalueof_ext(object *x, void *context, long argc, atom *argv);
QOR_API long object_getvalueof_default(object *x, long *argc, atom **argv);

/* symobject: an object holding one symbol. */
typedef struct _symobject {
    object ob;
    symbol *sym;
    t_atom_long reserved1;
    t_atom_long reserved2;
} t_symobject;

QOR_API t_symobject *symobject_new(symbol *s);
QOR_API t_atom_long symobject_linklist_match(void *x, void *s);

QOR_END_C


#ifdef __cplusplus
/* From C++, these pass the arguments they are given and zeros for the rest
   (qor_words, qor_types.h). */
template <class... A>
inline void *object_new(symbol *name_space, symbol *classname, A... args) {
    const auto a = qor_words::padded<8>(args...);
    return object_new_imp(name_space, classname, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6], a.w[7]);
}
template <class... A>
inline void *object_super_method(object *x, symbol *selector, A... args) {
    const auto a = qor_words::padded<8>(args...);
    return object_super_method_imp(x, selector, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6], a.w[7]);
}
template <class... A>
inline void *object_this_method(object *x, symbol *selector, A... args) {
    const auto a = qor_words::padded<8>(args...);
    return object_this_method_imp(x, selector, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6], a.w[7]);
}
#endif

#endif
