/* The older class-definition interface: an install record opened by c_setup
   is filled step by step (c_new, c_addmess, or setup and addmess for old
   externals) and c_install turns it into a registered class whose method
   list is stored through a class handle; objects are then made from the
   handle. */
#ifndef QOR_LEGACY_H
#define QOR_LEGACY_H

#include "qor_class.h"
#include "qor_types.h"

QOR_BEGIN_C

QOR_API void c_setup(t_messlist *newentry, symbol *name, short path, symbol *filename);
QOR_API t_atom_long c_install(t_messlist **handle);
QOR_API void c_new(symbol *name, method freefun, t_atom_long size, short smallheader, short noinlet);
QOR_API void c_addmess(method m, symbol *selector, short type, ...);
QOR_API void c_inlet(void);
QOR_API void c_outlet(void);
/* The clock class's image; also binds "clock_setowner" to clock_setowner. */
QOR_API void c_clock(void);

QOR_API void setup(t_messlist **handle, method makefun, method freefun, t_atom_long size, method menufun,
                   short type, ...);
QOR_API void addmess(method m, const char *selector, short type, ...);
QOR_API void addbang(method m);
QOR_API void addint(method m);
QOR_API void addfloat(method m);
QOR_API void addinx(method m, short n);
QOR_API void addftx(method m, short n);
QOR_API void class_setname(const char *classname, const char *filename);
/* Marks the class reached through the handle's address as having no first
   inlet; between setup and c_install it marks the class being defined. */
QOR_API void class_noinlet(t_messlist **handle);
/* An object of the class whose handle (its method list, as c_install stored
   it) is given; a null handle gives an object of a shared class without
   methods. c_newobject refuses a null handle. */
QOR_API void *newobject(void *handle);
QOR_API void *c_newobject(void *handle);
/* An object of the class whose handle is kept at the address. While the
   handle is null, the setup function declares the class first (between
   c_setup and c_install, which stores the handle there); box_obj_new makes it
   a box class. Null for a null address. */
QOR_API void *obj_new(t_messlist **handle, method setup);
QOR_API void *box_obj_new(t_messlist **handle, method init);
QOR_API void *newinstance(symbol *selector, short argc, atom *argv);
QOR_API void *bangout(void *owner);
QOR_API void *floatout(void *owner);
QOR_API void *listout(void *owner);
/* How many object frees are in progress, in every thread: 0 outside any
   free, 2 inside a free that another free started. */
QOR_API long within_freeobject(void);
QOR_API short qorversion(void);
QOR_API void qorversion_set(long code);
QOR_END_C

#endif
