/* Patchers: the document object that owns boxes, patch cords and the views
   that show it ("jpatcher" in "nobox"). */
#ifndef QOR_JPATCHER_H
#define QOR_JPATCHER_H

#include "qor_jbox.h"
#include "qor_jpatchline.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Registers the patcher layer's classes ("jpatcher", "jpatchline",
   "varname_notifier", "jpatcher_classfactory" and, outside the runtime
   targets, "collector"). Once, on the main thread, after the kernel. */
QOR_API void qor_patcher_init(void);
QOR_API void jpatcher_initclass(void);

/* The display-rectangle function the desktop layer binds to the symbol
   "jmonitor_getdisplayrect": (display index, flags, rectangle out) -> 0 on
   success. The default patcher size is a byte bound to "__defaultpatchersize__"
   (0 small, 1 medium, 2 large). */
typedef long (*t_jmonitor_getdisplayrect)(long index, long flags, t_rect *r);

QOR_API void jpatcher_get_default_defrect(t_rect *r);
QOR_API long jpatcher_getrect_imp(object *p, t_rect *r, char forsave);
QOR_API long jnewobj_stdargs(t_dictionary *d, symbol *s, long argc, atom *argv);

/* Identity. */
QOR_API symbol *jpatcher_get_patcherid(object *p);
QOR_API object *jpatcher_frompatcherid(symbol *id);
QOR_API t_atom_long jpatcher_get_dollarzero(object *p);

/* Boxes, cords and views. */
QOR_API object *jpatcher_get_firstobject(object *p);
QOR_API object *jpatcher_get_lastobject(object *p);
QOR_API object *jpatcher_get_firstline(object *p);
QOR_API object *jpatcher_get_firstview(object *p);
QOR_API long jpatcher_get_count(object *p);
QOR_API object *jpatcher_getnthobject(object *p, long index);
QOR_API void jpatcher_linkbox(object *p, t_jbox *b);
QOR_API void jpatcher_unlinkbox(object *p, t_jbox *b);
QOR_API void jpatcher_linkline(object *p, t_jpatchline *l);
QOR_API void jpatcher_unlinkline(object *p, t_jpatchline *l);
QOR_API void jpatcher_linkview(object *p, object *view);
QOR_API void jpatcher_unlinkview(object *p, object *view);
QOR_API object *jpatcher_getfirstview(object *p);
QOR_API t_jpatchline *jpatcher_getpatchline(object *p, t_jbox *b1, long outlet, t_jbox *b2, long inlet);

/* Box ids and names. */
QOR_API symbol *jpatcher_newobjid(object *p);
QOR_API t_jbox *jpatcher_getboxfromid(object *p, symbol *id);
QOR_API t_jbox *jpatcher_getnamedbox(object *p, symbol *name);
QOR_API void jpatcher_appendnamechange(object *p, symbol *oldname, symbol *newname);
QOR_API symbol *jpatcher_getnamechange(object *p, symbol *name);
QOR_API void jpatcher_getoffset(object *p, double *x, double *y);

/* Notifications: every view gets "patchernotify", "boxnotify" or
   "linenotify" with (selector, changed object). */
QOR_API void jpatcher_patchernotify(object *p, symbol *s);
QOR_API void jpatcher_boxnotify(object *p, t_jbox *b, symbol *s);
QOR_API void jpatcher_linenotify(object *p, t_jpatchline *l, symbol *s);
QOR_API void jpatcher_viewnotify(object *p, object *view, symbol *s);

QOR_END_C

#endif
