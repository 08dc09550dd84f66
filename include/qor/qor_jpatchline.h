/* Patch cords: outlet n of a source box joined to inlet m of a destination
   box of the same patcher, with the midpoints that shape the cord. */
#ifndef QOR_JPATCHLINE_H
#define QOR_JPATCHLINE_H

#include "qor_jbox.h"
#include "qor_types.h"

QOR_BEGIN_C

typedef struct _jpatchline_trail {
    t_atom_long count;
    t_atom_long capacity;
    double points[1]; /* capacity pairs x, y */
} t_jpatchline_trail;

/* What the cord view keeps of a cord to draw it: its cached surface and
   paths, the routing and bounds of the cached path, the paint function and
   the animation. Made when the view first needs it (jpatchline_view); a cord
   that is never drawn has none. */
typedef struct _jpatchline_view {
    void *surface;
    void *path;
    void *strokedpath;
    t_atom_long viewcache[6];
    method paintmethod;
    t_atom_long viewslot;
    symbol *defpaintmethod;
    void *animation;
    double pulsationtime;
    char pulsate;
    char viewbyte1;
    char viewbyte2;
} t_jpatchline_view;

typedef struct _jpatchline {
    object ob;
    object *patcher;
    t_jbox *box1;
    t_atom_long outletnum;
    t_jbox *box2;
    t_atom_long inletnum;
    void *outlet;
    void *inlet;
    t_atom_long wiretapflags;
    t_atom_long wiretapid;
    object *wiretap;
    t_jpatchline_trail *trail; /* null until the first midpoint */
    t_jpatchline_view *view;   /* null until the view needs it; owned */
    t_atom_long tempmark;
    t_jrgba linecolor;
    char disabled;
    char connected;
    char straightstart;
    char straightend;
    char hidden;
    char owncolor;
    char editactive;
    char linked; /* in its patcher's cord list */
    double straightthresh;
    t_atom_long order;
    t_atom_long connectserial;
} t_jpatchline;

QOR_API long jpatchline_plugin(t_jpatchline *l);
QOR_API long jpatchline_unplug(t_jpatchline *l);
QOR_API long jpatchline_patchlineupdate(t_jpatchline *l, long kind);
QOR_API long jpatchline_getstartpoint(t_jpatchline *l, double *x, double *y);
QOR_API long jpatchline_getendpoint(t_jpatchline *l, double *x, double *y);
QOR_API long jpatchline_insertsegment(t_jpatchline *l, long index, double x, double y);
QOR_API long jpatchline_removesegment(t_jpatchline *l, long index);
QOR_API long jpatchline_setmidpoint(t_jpatchline *l, long index, double x, double y);
QOR_API long jpatchline_offsetmidpoints(t_jpatchline *l, double dx, double dy);
QOR_API long jpatchline_settrail(t_jpatchline *l, long argc, atom *argv);
QOR_API void jpatchline_straightenends(t_jpatchline *l);
QOR_API void jpatchline_dostraighten(t_jpatchline *l, long notify);
QOR_API long jpatchline_lineup(t_jpatchline *l);
QOR_API long jpatchline_alloctrail(t_jpatchline *l, long minimum);
QOR_API void jpatchline_updateinletnum(t_jpatchline *l, long notify);
QOR_API void jpatchline_updateoutletnum(t_jpatchline *l, long notify);
QOR_API void jpatchline_getcolor(t_jpatchline *l, t_jrgba *color);
QOR_API t_dictionary *jpatchline_getformatting(t_jpatchline *l);
QOR_API void jpatchline_applyformatting(t_jpatchline *l, t_dictionary *d);
QOR_API void jpatchline_notifychanged(t_jpatchline *l);
QOR_API void jpatchline_freepath(t_jpatchline *l);
/* The cord's bounds in canvas units: its path's extent grown by 2 on every
   side (3 while an end is free); all zero when the cord has no path. */
QOR_API void jpatchline_getbounds(t_jpatchline *l, t_rect *r);
/* The cord view's record of the cord, made (cleared) on the first call; null
   only without memory. */
QOR_API t_jpatchline_view *jpatchline_view(t_jpatchline *l);
QOR_API void jpatchline_disableoutlet(t_jpatchline *l);

/* Painters of cords by the message type that flows through them (the type
   of the cord's outlet, or of its inlet, or the cord's "defpaintmethod"): a
   painter draws the cord into the drawing context of the view
   (patcherview_get_jgraphics), with the selection halo when halo is set.
   Adding a painter for a type that has one replaces it; the two numbers are
   kept with the painter and have no meaning to the program. A null type or
   painter is refused. */
typedef void (*t_jpatchline_paintmethod)(t_jpatchline *l, object *view, long halo, long mouseover);
QOR_API void jpatchline_addpaintmethod(symbol *type, t_jpatchline_paintmethod fn, double a, double b);

/* --- Temporary flags and the per-cord steps of the patcher's set queries --- */
typedef struct _jpatchline_collect {
    long count;
    atom *lines;
} t_jpatchline_collect;
QOR_API void jpatchline_cleartemp(t_jpatchline *l, void *unused);
QOR_API void jpatchline_counttemp(t_jpatchline *l, long *count);
QOR_API void jpatchline_countfullyconnected(t_jpatchline *l, long *count);
QOR_API void jpatchline_getfullyconnected(t_jpatchline *l, t_jpatchline_collect *c);
QOR_API void jpatchline_countsemiconnected(t_jpatchline *l, long *count);
QOR_API void jpatchline_getsemiconnected(t_jpatchline *l, t_jpatchline_collect *c);
QOR_API void jpatchline_countinletconnected(t_jpatchline *l, long *count);
QOR_API void jpatchline_getinletconnected(t_jpatchline *l, t_jpatchline_collect *c);
QOR_API void jpatchline_countoutletconnected(t_jpatchline *l, long *count);
QOR_API void jpatchline_getoutletconnected(t_jpatchline *l, t_jpatchline_collect *c);
QOR_API void jpatchline_updateifconnected_func(t_jpatchline *l, t_jbox *b);
QOR_API void jpatchline_updateifboxmarked_func(t_jpatchline *l, void *unused);
QOR_API void jbox_updatelineifattachedtoinlet(t_jpatchline *l, void *unused1, void *unused2, atom *box);
QOR_API void jbox_updatelineifattachedtooutlet(t_jpatchline *l, void *unused1, void *unused2, atom *box);

QOR_END_C

#endif
