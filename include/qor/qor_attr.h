/* Attributes: named, typed values of objects, read and written by name.

   An attribute is itself an object of one of four "nobox" classes:
   "attribute" (stores its own value), "attribute_threadspecific" (one value
   per thread), "attr_offset" (one value at a byte offset of the owner) and
   "attr_offset_array" (an array at an offset, with an optional count word).
   Its getter is called (owner, attribute, &count, &atoms) and follows the
   out-argument rule of the atom functions; its setter is called (owner,
   attribute, count, atoms). Filter objects ("attr_filter_clip",
   "attr_filter_proc") may change the atoms on the way in or out.

   Classes declare attributes with class_addattr; one object may add its own
   with object_addattr. Attributes of attributes (label, "frozen", "default"
   and so on) are instance attributes of the attribute object. */
#ifndef QOR_ATTR_H
#define QOR_ATTR_H

#include <stdarg.h>

#include "qor_types.h"

QOR_BEGIN_C

/* An object list: a selection of objects that the inspector and the edit
   tools ask about together; the first member is the one asked about. The
   members are not owned. */
typedef struct _objectlist {
    object ob;
    t_atom_long count;
    object **members;
} t_objectlist;

/* Attribute flag bits. */
#define ATTR_GET_OPAQUE 0x00000001L
#define ATTR_SET_OPAQUE 0x00000002L
#define ATTR_GET_OPAQUE_USER 0x00000100L
#define ATTR_SET_OPAQUE_USER 0x00000200L
#define ATTR_GET_DEFER 0x00010000L
#define ATTR_GET_USURP 0x00020000L
#define ATTR_GET_DEFER_LOW 0x00040000L
#define ATTR_GET_USURP_LOW 0x00080000L
#define ATTR_SET_DEFER 0x01000000L
#define ATTR_SET_USURP 0x02000000L
#define ATTR_SET_DEFER_LOW 0x04000000L
#define ATTR_SET_USURP_LOW 0x08000000L
#define ATTR_IS_JBOXATTR 0x10000000L
#define ATTR_DIRTY 0x20000000L

/* Start-up: makes the attribute and filter classes. */
QOR_API void attr_init(void);

/* Constructors; the name is interned, a null or empty type becomes "atom". */
QOR_API object *attribute_new(const char *name, symbol *type, long flags, method mget, method mset);
QOR_API object *attribute_threadspecific_new(const char *name, symbol *type, long flags, method mget, method mset);
QOR_API object *attr_offset_new(const char *name, symbol *type, long flags, method mget, method mset, long offset);
QOR_API object *attr_offset_array_new(const char *name, symbol *type, long size, long flags, method mget,
                                      method mset, long offsetcount, long offset);

/* For attribute classes made elsewhere. */
QOR_API void attr_object_setup(object *attr, symbol *name, symbol *type, long flags, method mget, method mset);
QOR_API void attr_object_delete(object *attr);
QOR_API void attr_object_clone(object *src, object *copy);

/* Default getters and setters. */
QOR_API t_qor_err attr_offset_get(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err attr_offset_set(object *x, object *attr, long ac, atom *av);
QOR_API t_qor_err attr_offset_array_get(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err attr_offset_array_set(object *x, object *attr, long ac, atom *av);
QOR_API t_qor_err attribute_method_get(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err attribute_method_set(object *x, object *attr, long ac, atom *av);
QOR_API t_qor_err attribute_threadspecific_method_get(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err attribute_threadspecific_method_set(object *x, object *attr, long ac, atom *av);
QOR_API t_qor_err attribute_setsize(object *attr, long size);

/* Through the attribute, with its filters. */
QOR_API t_qor_err attr_getter(object *attr, object *x, long *ac, atom **av);
QOR_API t_qor_err attr_setter(object *attr, object *x, long ac, atom *av);
QOR_API t_qor_err attr_filterget_wrap(object *x, object *attr, long *ac, atom **av);
QOR_API t_qor_err attr_filterset_wrap(object *x, object *attr, long ac, atom *av);
QOR_API t_qor_err attr_filterset_wrap_method(object *x, object *attr, long ac, atom *av, method setter);
QOR_API t_qor_err attr_getformat(object *attr, object *x, long *ac, atom **av);
/* The value as text; a new block (freed with sysmem_freeptr) when *text or
   *length is 0. value_limit and char_limit of 0 mean no limit. */
QOR_API t_qor_err attr_gettext(object *attr, object *x, long *length, char **text, long value_limit,
                               long char_limit, long flags);

/* Filters. */
QOR_API t_qor_err attr_addfilterset_clip(object *attr, double min, double max, long usemin, long usemax);
QOR_API t_qor_err attr_addfilterget_clip(object *attr, double min, double max, long usemin, long usemax);
QOR_API t_qor_err attr_addfilterset_clip_scale(object *attr, double scale, double min, double max, long usemin,
                                               long usemax);
QOR_API t_qor_err attr_addfilterget_clip_scale(object *attr, double scale, double min, double max, long usemin,
                                               long usemax);
QOR_API t_qor_err attr_addfilter_clip(object *attr, double min, double max, long usemin, long usemax);
QOR_API t_qor_err attr_addfilter_clip_scale(object *attr, double scale, double min, double max, long usemin,
                                            long usemax);
QOR_API t_qor_err attr_addfilterset_proc(object *attr, method proc);
QOR_API t_qor_err attr_addfilterget_proc(object *attr, method proc);

/* Declaring and finding. */
QOR_API t_qor_err class_addattr(qorclass *c, object *attr);
QOR_API object *class_attr_get(qorclass *c, symbol *name);
QOR_API t_qor_err class_attr_getnames(qorclass *c, long *count, symbol ***names);
QOR_API method class_attr_method(qorclass *c, symbol *selector, object **attr, long *get);
QOR_API t_qor_err object_addattr(void *x, object *attr);
QOR_API t_qor_err object_addattr_silent(void *x, object *attr);
QOR_API t_qor_err object_addattr_impl(void *x, object *attr, long quiet);
QOR_API t_qor_err object_addattr_parse(void *x, const char *name, symbol *type, long flags, const char *text);
QOR_API t_qor_err object_deleteattr(void *x, symbol *name);
QOR_API t_qor_err object_chuckattr(void *x, symbol *name);
QOR_API object *object_attr_get(void *x, symbol *name);
QOR_API method object_attr_method(void *x, symbol *selector, object **attr, long *get);
QOR_API object *object_attr_gettarget(void *x, symbol *name);
QOR_API long object_attr_usercanset(void *x, symbol *name);
QOR_API long object_attr_usercanget(void *x, symbol *name);
QOR_API t_qor_err object_attr_getnames(void *x, long *count, symbol ***names);

/* Values by name. Getters follow the out-argument rule of the atom functions. */
QOR_API t_qor_err object_attr_getvalueof_imp(void *x, symbol *name, long *ac, atom **av, long use_ext);
QOR_API t_qor_err object_attr_setvalueof_imp(void *x, symbol *name, long ac, atom *av, long use_ext);
QOR_API t_qor_err object_attr_getvalueof(void *x, symbol *name, long *ac, atom **av);
QOR_API t_qor_err object_attr_setvalueof(void *x, symbol *name, long ac, atom *av);
QOR_API t_qor_err object_attr_getvalueof_ext(void *x, symbol *name, long *ac, atom **av);
QOR_API t_qor_err object_attr_setvalueof_ext(void *x, symbol *name, long ac, atom *av);

QOR_API t_atom_long object_attr_getlong(void *x, symbol *name);
QOR_API t_atom_float object_attr_getfloat(void *x, symbol *name);
QOR_API symbol *object_attr_getsym(void *x, symbol *name);
QOR_API char object_attr_getchar(void *x, symbol *name);
QOR_API object *object_attr_getobj(void *x, symbol *name);
QOR_API t_qor_err object_attr_setlong(void *x, symbol *name, t_atom_long v);
QOR_API t_qor_err object_attr_setfloat(void *x, symbol *name, t_atom_float v);
QOR_API t_qor_err object_attr_setsym(void *x, symbol *name, symbol *v);
QOR_API t_qor_err object_attr_setchar(void *x, symbol *name, unsigned char v);
QOR_API t_qor_err object_attr_setobj(void *x, symbol *name, object *v);

/* Arrays: getters return how many values the attribute holds (may exceed max). */
QOR_API long object_attr_getlong_array(void *x, symbol *name, long max, t_atom_long *vals);
QOR_API long object_attr_getchar_array(void *x, symbol *name, long max, unsigned char *vals);
QOR_API long object_attr_getfloat_array(void *x, symbol *name, long max, float *vals);
QOR_API long object_attr_getdouble_array(void *x, symbol *name, long max, double *vals);
QOR_API long object_attr_getsym_array(void *x, symbol *name, long max, symbol **vals);
QOR_API t_qor_err object_attr_setlong_array(void *x, symbol *name, long count, const t_atom_long *vals);
QOR_API t_qor_err object_attr_setchar_array(void *x, symbol *name, long count, const unsigned char *vals);
QOR_API t_qor_err object_attr_setfloat_array(void *x, symbol *name, long count, const float *vals);
QOR_API t_qor_err object_attr_setdouble_array(void *x, symbol *name, long count, const double *vals);
QOR_API t_qor_err object_attr_setsym_array(void *x, symbol *name, long count, symbol *const *vals);

/* From other sources. */
QOR_API t_qor_err object_attr_setparse(void *x, symbol *name, const char *text);
QOR_API t_qor_err object_attr_setattrval(void *x, symbol *name, symbol *attrname, object *other);
QOR_API t_qor_err object_attr_setformat(void *x, symbol *name, const char *fmt, ...);

QOR_API t_qor_err object_attr_touch(void *x, symbol *name);
QOR_API t_qor_err object_attr_touch_parse(void *x, const char *text);
QOR_API t_qor_err object_attr_getdump(void *x, symbol *selector, long ac, atom *av);
QOR_API t_qor_err object_attr_dumpout(void *x, symbol *selector);
QOR_API t_qor_err object_attr_getvalueof_frozen(void *x, symbol *name, long only_frozen, long *ac, atom **av);

/* Attributes made with a value. */
QOR_API object *attribute_new_atoms(const char *name, symbol *type, long flags, long ac, atom *av);
QOR_API object *attribute_new_sym(const char *name, symbol *type, long flags, symbol *v);
QOR_API object *attribute_new_long(const char *name, symbol *type, long flags, t_atom_long v);
QOR_API object *attribute_new_float(const char *name, symbol *type, long flags, double v);
QOR_API object *attribute_new_obj(const char *name, symbol *type, long flags, object *v);
QOR_API object *attribute_new_parse(const char *name, symbol *type, long flags, const char *text);
QOR_API object *attribute_new_format(const char *name, symbol *type, long flags, const char *fmt, ...);
QOR_API object *attribute_new_format_valist(const char *name, symbol *type, long flags, const char *fmt,
                                            va_list args);
QOR_API object *attribute_new_binbuf(const char *name, symbol *type, long flags, t_binbuf *b);
QOR_API object *attribute_new_attrval(const char *name, symbol *type, long flags, symbol *attrname, object *other);
QOR_API object *attribute_new_objval(const char *name, symbol *type, long flags, object *other);
QOR_API t_qor_err class_addattr_format(qorclass *c, const char *name, symbol *type, long flags, const char *fmt, ...);
QOR_API t_qor_err object_addattr_format(void *x, const char *name, symbol *type, long flags, const char *fmt, ...);
QOR_API t_qor_err object_attr_addattr_format(void *x, symbol *attrname, symbol *name, symbol *type, long flags,
                                             const char *fmt, ...);
QOR_API t_qor_err object_attr_setbinbuf(void *x, symbol *name, t_binbuf *b);
QOR_API t_qor_err object_attr_setobjval(void *x, symbol *name, object *other);
QOR_API t_qor_err atom_setattrval(long *ac, atom **av, symbol *attrname, object *other);
QOR_API t_qor_err object_attrhash_apply(object *attr, t_hashtab *table);
QOR_API t_qor_err class_addattr_atoms(qorclass *c, const char *name, symbol *type, long flags, long ac, atom *av);
QOR_API t_qor_err class_addattr_parse(qorclass *c, const char *name, symbol *type, long flags, const char *text);
QOR_API t_qor_err object_addattr_atoms(void *x, const char *name, symbol *type, long flags, long ac, atom *av);

/* Attributes of attributes. */
QOR_API t_qor_err class_attr_addattr(qorclass *c, const char *attrname, object *attrattr);
QOR_API t_qor_err class_attr_addattr_atoms(qorclass *c, const char *attrname, const char *name, symbol *type,
                                           long flags, long ac, atom *av);
QOR_API t_qor_err class_attr_addattr_parse(qorclass *c, const char *attrname, const char *name, symbol *type,
                                           long flags, const char *text);
QOR_API t_qor_err class_attr_addattr_format(qorclass *c, const char *attrname, const char *name, symbol *type,
                                            long flags, const char *fmt, ...);
QOR_API t_qor_err object_attr_enforcelocal(void *x, symbol *name);
QOR_API t_qor_err object_attr_addattr(void *x, symbol *attrname, object *attrattr);
QOR_API t_qor_err object_attr_addattr_atoms(void *x, symbol *attrname, symbol *name, symbol *type, long flags,
                                            long ac, atom *av);
QOR_API t_qor_err object_attr_addattr_parse(void *x, symbol *attrname, symbol *name, symbol *type, long flags,
                                            const char *text);
QOR_API object *object_attr_attr_get(void *x, symbol *attrname, symbol *name);
QOR_API t_qor_err object_attr_attr_setvalueof(void *x, symbol *attrname, symbol *name, long ac, atom *av);
QOR_API t_qor_err object_attr_attr_getvalueof(void *x, symbol *attrname, symbol *name, long *ac, atom **av);
QOR_API t_atom_long object_attr_attr_getlong(void *x, symbol *attrname, symbol *name);
QOR_API symbol *object_attr_attr_getsym(void *x, symbol *attrname, symbol *name);
QOR_API object *class_attr_attr_get(qorclass *c, symbol *attrname, symbol *name);
QOR_API t_qor_err class_attr_attr_getvalueof(qorclass *c, symbol *attrname, symbol *name, long *ac, atom **av);
QOR_API t_qor_err class_attr_attr_setvalueof(qorclass *c, symbol *attrname, symbol *name, long ac, atom *av);
QOR_API t_qor_err object_attr_freeze(void *x, symbol *name, long on);
QOR_API long object_attr_frozen(void *x, symbol *name);
/* A setter for attributes whose "typedfun" attribute holds a method object:
   the value goes to that method (typed methods through typed dispatch). */
QOR_API t_qor_err attr_typedfun_set(object *x, object *attr, long ac, atom *av);
/* Gives the class's attribute an empty "dynamiccolor_default" and asks the
   application to set up its dynamic colours. */
QOR_API void qorcore_class_attr_dynamiccolor_flags(qorclass *c, const char *attrname);

/* Per-object state: disabled, invisible and sticky attributes; questions
   the inspector asks. */
QOR_API t_hashtab *object_attr_makeattrhash(void *x, symbol *key);
QOR_API long class_attr_getdisabled(qorclass *c, symbol *name);
QOR_API t_qor_err class_attr_setdisabled(qorclass *c, symbol *name, long flag);
QOR_API long object_attr_getdisabled(void *x, symbol *name);
QOR_API t_qor_err object_attr_setdisabled(void *x, symbol *name, long flag);
QOR_API long object_attr_disabled(void *x, symbol *name);
QOR_API long object_attr_getinvisible(void *x, symbol *name);
QOR_API t_qor_err object_attr_setinvisible(void *x, symbol *name, long flag);
QOR_API t_qor_err object_sticky(void *x, symbol *key, symbol *name, object *attr);
QOR_API t_qor_err object_sticky_clear(void *x, symbol *key, symbol *name);
QOR_API t_hashtab *object_attr_getnametab(void *x);
QOR_API t_qor_err object_attr_getnames_filtered(void *x, long flags, long *count, symbol ***names);
QOR_API long object_attr_inspectable(void *x, symbol *name, long readonly_ok);
QOR_API long object_attr_unique(void *x, symbol *name);
QOR_API long object_attr_instanceattr(void *x, symbol *name);
QOR_API long object_attr_jboxattr(void *x, symbol *name);
QOR_API long object_attr_hasdefault(void *x, symbol *name);
QOR_API long object_attr_numeric(void *x, symbol *name);
/* Appends to *list (made on first append, owned by the caller) the names of
   the attributes a user may both read and set and sees in the inspector;
   flag 0x1 leaves out box attributes, 0x2 keeps only the instance's own. */
QOR_API t_qor_err object_getattrlist(void *x, long flags, t_linklist **list);
/* Questions about the first object of an object list. */
QOR_API long objectlist_attr_isparam(t_objectlist *list, symbol *name);
QOR_API long objectlist_params_purgeable(t_objectlist *list, symbol *name);

/* Creation arguments: "@name value..." groups. */
#define ATTR_ARGS_EMPTY_LAST 0x1L /* apply a last group that has no values */
#define ATTR_ARGS_CHECK_ONLY 0x2L /* report errors, set nothing */
QOR_API long attr_args_offset(short ac, atom *av);
QOR_API void attr_args_process(void *x, short ac, atom *av);
QOR_API void attr_args_process_flags(void *x, short ac, atom *av, long flags);
QOR_API t_atomarray *attr_args_process_getnames(void *x, short ac, atom *av);
QOR_API t_qor_err object_attr_cleanall(void *x);

/* Attribute dictionaries: keys are attribute names. */
/* One entry per "@name" group: one value as an atom, more as an atom list,
   none adds nothing. Only symbols count as "@name" words here. */
QOR_API void attr_args_dictionary(t_dictionary *d, short ac, atom *av);
/* Sets every attribute the dictionary names ("style" and box attributes
   aside), "parameter_enable" last, then clears the changed marks. */
QOR_API void attr_dictionary_process(void *x, t_dictionary *d);
/* Posts "invalid attribute %s" for each key that names no settable attribute. */
QOR_API void attr_dictionary_check(void *x, t_dictionary *d);
QOR_API void object_attr_parameter_process(void *x, t_dictionary *d);

/* Which items of an enumerated attribute are enabled, as an atom list per name. */
QOR_API t_qor_err object_attr_setenumenabled(void *x, symbol *name, long ac, atom *av);
QOR_API t_qor_err object_attr_getenumenabled(void *x, symbol *name, long *ac, atom **av);

QOR_END_C

#endif
