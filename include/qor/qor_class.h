/* Classes, their method lists and the name spaces they are registered in.

   A class is made with class_new, given methods with class_addmethod, then
   registered by name in a name space ("box" for classes whose objects sit in
   a patcher, "nobox" for internal ones, any other symbol for a further space)
   with class_register. Registration freezes the class's tables and makes it
   findable with class_findbyname. */
#ifndef QOR_CLASS_H
#define QOR_CLASS_H

#include "qor_types.h"

QOR_BEGIN_C

/* One method entry. A method list is an array of entries: entry 0 holds the
   class (selector = the class record, argtypes = QOR_CLASS_ENTRY_TAG), then the
   methods in the order they were added, then an entry with a null selector. */
typedef struct messlist {
    symbol *selector;
    method fun;
    char argtypes[8]; /* up to seven type codes, then 0 */
} t_messlist;

/* The argtypes bytes of entry 0 of every method list, read as a 64-bit value. */
#define QOR_CLASS_ENTRY_TAG 0x6F626578

/* Class flags. */
#define CLASS_FLAG_BOX 0x01L               /* registered in "box" */
#define CLASS_FLAG_NEWDICTIONARY 0x04L     /* the constructor takes one creation dictionary */
#define CLASS_FLAG_METHODTABLE_ONLY 0x08L  /* new methods go to the method table only */
#define CLASS_FLAG_UIOBJECT 0x10L          /* user-interface class */
#define CLASS_FLAG_ALIAS 0x20L             /* alias or copy of another class */
#define CLASS_FLAG_MULTITOUCH 0x40L
#define CLASS_FLAG_STDARGS_ALL 0x80L       /* "stdargs" gets every creation argument */
#define CLASS_FLAG_DO_NOT_ZERO 0x100L      /* object_alloc does not clear instances */
#define CLASS_FLAG_NOATTRIBUTES 0x10000L   /* typed lookup skips attribute methods */
#define CLASS_FLAG_PARAMETER 0x40000L      /* instances get a parameter companion */
#define CLASS_FLAG_OBJECT_METHOD 0x100000L /* instances may carry methods of their own */
#define CLASS_FLAG_PROXY 0x400000L
#define CLASS_FLAG_REFERENCE 0x10000000L
#define CLASS_FLAG_NOATTRIBUTES_2 0x80000000L

/* The class record. */
struct qorclass {
    symbol *name;
    t_atom_long reserved1;         /* kept by the kernel: an attribute class's accessor verdict */
    method freefun;                /* called by freeobject; may be null */
    t_atom_long size;              /* instance size, header included */
    char smallheader;              /* instances have the two-word header */
    char noinlet;
    symbol *filename;
    t_messlist *newentry;          /* the constructor: class name, function, types */
    method menufun;
    t_atom_long flags;
    t_atom_long entrycount;        /* entries of methodlist, class entry and end included */
    t_messlist *methodlist;
    t_hashtab *attributes;
    t_hashtab *extra;
    t_atom_long obexoffset;        /* where instances keep their extension table; 0: none fixed */
    t_hashtab *methodtable;        /* selector -> method object, cached at registration */
    method attrget_cache;
    method attrgettarget_cache;
    method attrgetnames_cache;
    qorclass *superclass;
    /* Kept by the kernel: nonzero once an instance was allocated, and the
       method lists replaced since (instances may still point into them). */
    t_atom_long instantiated;
    void *retired_lists;
};

/* Making and registering. Type codes follow the menu function, ending with 0. */
QOR_API qorclass *class_new(const char *name, method mnew, method mfree, long size, method mmenu, short type, ...);
QOR_API long class_free(qorclass *c);
QOR_API long class_addmethod(qorclass *c, method m, const char *name, ...);
QOR_API long class_replacemethod(qorclass *c, method m, const char *name, ...);
QOR_API long class_register(symbol *name_space, qorclass *c);
QOR_API long class_doregister(symbol *name_space, qorclass *c);
QOR_API long box_class_register(qorclass *c);
QOR_API void run_class_registration(qorclass *c);
QOR_API long class_alias(qorclass *c, symbol *alias);
QOR_API long class_copy(symbol *src_name_space, symbol *src_classname, symbol *dst_name_space,
                        symbol *dst_classname);

/* Properties of an external's file: the "YorvObjectProperties" pairs of its
   bundle information, read once per file name and cached (a file that can't
   be found is remembered as having none). Values are symbols; null when the
   property is not set. Path 0 looks the file up along the search path. */
QOR_API symbol *class_getproperty(qorclass *c, symbol *key);
QOR_API symbol *classfilename_getproperty(symbol *filename, symbol *key);
QOR_API symbol *classfilename_getproperty_forfile(symbol *filename, t_path path, symbol *key);
/* Stores the properties of the bundle filename in folder path into table (key
   and value symbols, cut to 255 and 511 bytes): 0, or -1 when path is 0 or
   nothing there opens as a bundle. */
QOR_API long classfilename_doreadproperties(const char *filename, t_path path, t_hashtab *table);
/* An external shipped with the application (property "yorvfactoryexternal"
   "yes") must have the application's version: 0 when it has, -1 when it is
   older and 1 when newer (posted when report is set). Any other external must
   hold a library this program can load: 0, else -1. 0 when path is 0 or
   nothing opens as a bundle there. */
QOR_API long classfilename_verify_version(const char *filename, t_path path, const char *displayname, long report);

/* Finding. */
QOR_API qorclass *class_findbyname(symbol *name_space, symbol *classname, void *unused);
QOR_API qorclass *class_getifloaded(symbol *name_space, symbol *classname, void *unused);
QOR_API t_hashtab *class_namespace_fromsym(symbol *name_space);
QOR_API symbol *class_namespace(qorclass *c);
QOR_API long class_namespace_getclassnames(symbol *name_space, long *count, symbol ***names);
QOR_API symbol *class_nameget(qorclass *c);
QOR_API long class_symcompare_casefree(qorclass **c, symbol *s);

/* Methods. */
QOR_API method class_method(qorclass *c, symbol *selector);
QOR_API t_messlist *class_mess(qorclass *c, symbol *selector);
QOR_API t_messlist *class_fastmess(qorclass *c, symbol *selector);
QOR_API object *class_getmethod_object(qorclass *c, symbol *selector);
QOR_API void messlist_init(t_messlist *entry, method m, const char *selector, ...);
QOR_API object *method_object_new_messlist(t_messlist *entry);
QOR_API t_messlist *method_object_getmesslist(object *mo);
QOR_API object *method_object_new(method m, const char *name, ...);
QOR_API symbol *method_object_getname(object *mo);
QOR_API void method_object_setname(object *mo, symbol *name);
QOR_API void method_object_setmesslist(object *mo, t_messlist *entry);
QOR_API method method_object_getmethod(object *mo);
QOR_API void method_object_setmethod(object *mo, method m);
QOR_API void method_object_free(object *mo);
QOR_API void method_object_initclass(void);
QOR_API void *method_false(void *x, ...);

/* The extra table and other per-class records. */
QOR_API void *class_extra_lookup(qorclass *c, symbol *key);
QOR_API long class_extra_store(qorclass *c, symbol *key, object *value);
QOR_API long class_extra_storeflags(qorclass *c, symbol *key, object *value, long flags);
QOR_API long class_setpath(qorclass *c, short path);
QOR_API void class_obexoffset_set(qorclass *c, long offset);
QOR_API long class_obexoffset_get(qorclass *c);
QOR_API long class_sticky(qorclass *c, symbol *kind, symbol *name, object *o);
QOR_API long class_sticky_clear(qorclass *c, symbol *kind, symbol *name);
QOR_API long class_addadornment(qorclass *c, object *o);
QOR_API object *class_adornment_get(qorclass *c, symbol *classname);
/* Adds a "get<name>" method for every attribute the user can get, which sends
   the attribute's value out of the object's dump outlet; -1 without attributes. */
QOR_API long class_dumpout_wrap(qorclass *c);

/* Class flags. Null classes answer 0 and are left alone. */
QOR_API long class_is_box(qorclass *c);
QOR_API long class_is_ui(qorclass *c);
QOR_API long class_is_multitouch(qorclass *c);
QOR_API void class_set_ui(qorclass *c);
QOR_API void class_set_multitouch(qorclass *c);
/* Instances get no automatic first inlet. */
QOR_API void class_setnoinlet(qorclass *c);

/* Inheritance. class_subclass copies the superclass's set-up, methods (each
   method object marked "derived") and inheritable attributes into subclass;
   methods added afterwards replace inherited ones in place, marked
   "overridden". */
QOR_API long class_subclass(qorclass *superclass, qorclass *subclass);
/* Called from the constructor of c: runs the constructor of c's superclass
   with the arguments (from C, pass zeros up to eight; C++ sees the padding
   form below), which then allocates an instance of the class whose
   construction began the chain. Null when c has no superclass or it cannot
   be found. */
#ifndef __cplusplus
QOR_API void *class_super_construct(qorclass *c, ...);
#endif
QOR_API void *class_super_construct_imp(qorclass *c, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6,
                                        void *a7, void *a8);

/* True when the class answers "object_clone". */
QOR_API long class_clonable(qorclass *c);

/* Transforms: a method (type ARG_DIRECT) named name whose method object
   carries "transform", "transformlabel" and "transformenabler". A null
   function gives object_transform_parse. */
QOR_API long class_addtransform(qorclass *c, method m, const char *name, const char *enabler, const char *label,
                                const char *transform);

QOR_END_C


#ifdef __cplusplus
/* From C++, class_super_construct passes the arguments it is given and zeros
   for the rest (qor_words, qor_types.h). */
template <class... A>
inline void *class_super_construct(qorclass *c, A... args) {
    const auto a = qor_words::padded<8>(args...);
    return class_super_construct_imp(c, a.w[0], a.w[1], a.w[2], a.w[3], a.w[4], a.w[5], a.w[6], a.w[7]);
}
#endif

#endif
