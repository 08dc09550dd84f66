/* Patchers: the document object that owns boxes, patch cords and the views
   that show it ("jpatcher" in "nobox"). */
#ifndef QOR_JPATCHER_H
#define QOR_JPATCHER_H

#include "qor_jbox.h"
#include "qor_jpatchline.h"
#include "qor_types.h"

QOR_BEGIN_C

/* The patcher layer's start-up, in three parts that the application's
   start-up runs on the main thread, each a series of logged steps:
   qor_patcher_early_init right after the kernel starts (it notes safe mode
   first); qor_patcher_init with the main start-up, which registers the
   patcher layer's classes ("jpatcher", "jpatchline", "varname_notifier",
   "jpatcher_classfactory" and, outside the runtime targets, "collector");
   qor_patcher_internals_init right after the built-in classes.
   jpatcher_api_init, right after qor_patcher_init, registers the classes of
   the editing layer (the object box "newobj" among them), once. */
QOR_API void qor_patcher_early_init(void);
QOR_API void qor_patcher_init(void);
QOR_API void qor_patcher_internals_init(void);
QOR_API void jpatcher_api_init(void);
QOR_API void jpatcher_initclass(void);
/* The object box: class "newobj" in "box", alias "newex". */
QOR_API void jnewobj_initclass(void);

/* The display-rectangle function the desktop layer binds to the symbol
   "jmonitor_getdisplayrect": (display index, flags, rectangle out) -> 0 on
   success. The default patcher size is a byte bound to "__defaultpatchersize__"
   (0 small, 1 medium, 2 large). */
typedef long (*t_jmonitor_getdisplayrect)(long index, long flags, t_rect *r);
/* The name of a legacy font number, published by the graphics layer as the
   binding of the symbol "fontinfo_getname". */
typedef symbol *(*t_fontinfo_getname)(long number);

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
/* Every cord of the patcher drops its drawn paths and tells the views
   "linechanged", so that they draw it anew. */
QOR_API void jpatcher_updatelines(object *p);

/* The patcher's animator, made and kept in the patcher on first use (null
   for what is not a patcher). Its tasks run at 50 Hz on the main thread: a
   task of a duration (ms) calls its client's "animate" (client, data, done
   flag, progress 0…1) at each tick until the duration has passed, done on
   the last call. The first task of a run tells the patcher's views
   "jpatcheranimator_begin", the end of the last one "jpatcheranimator_end".
   The animator answers "settime" (direct, ms: its clock stands at that time
   from then on; a negative time gives it the steady clock back) and "tick"
   (direct: one tick at once). */
QOR_API object *jpatcheranimator_get(object *p);
QOR_API long jpatcheranimator_addtask(object *animator, object *client, void *data, double duration);

/* A value ramp: sends the target the selector with one number every 50 ms,
   from start to end over the duration (ms), the first 1 ms from now, on the
   owner's scheduler; an integer when the selector is "int", else a float.
   The ramp frees itself once it has sent the end value. */
QOR_API object *simpline_new(object *owner, object *target, symbol *selector, double start, double end,
                             double duration);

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
/* What the two channels do on the main thread with the atoms [selector,
   changed object] (the selector argument is not used; with fewer atoms,
   nothing). A box notification first keeps the patcher's books: "free"
   drops the box from the new-object log, from the name table (as does
   "varname_unset") and frees its cords; "varname_set" files the box's name;
   "patching_rect" updates its cords. Then every view gets "boxnotify" or
   "linenotify" with the two atoms. */
QOR_API void jpatcher_doboxnotify(object *p, symbol *unused, short argc, atom *argv);
QOR_API void jpatcher_dolinenotify(object *p, symbol *unused, short argc, atom *argv);
QOR_API void jpatcher_viewnotify(object *p, object *view, symbol *s);
/* Sends one typed message to an object and drops the result: the visitor of the view channels. */
typedef struct _jpatcher_typedcall {
    symbol *s;
    long argc;
    atom *argv;
} t_jpatcher_typedcall;
QOR_API void jpatcher_call_object_method_typed(object *o, t_jpatcher_typedcall *call);

/* --- Temporary marks, bulk updates and connection queries --------------
   Levels nest: opening one moves to the next bit of the patcher's mark word
   (at most 64 levels), closing returns to the previous one. A box counts as
   marked when it carries the bit of the innermost open level. Sets of boxes
   are arrays of atoms: box objects or box-id symbols. */
QOR_API long jpatcher_box_pushtemp(object *p);
QOR_API void jpatcher_box_poptemp(object *p);
QOR_API void jpatcher_box_cleartemp(object *p);
QOR_API void jpatcher_box_marktemp(object *p, long argc, atom *argv);
QOR_API long jpatcher_box_checktemp(object *p, t_jbox *b);
QOR_API void jpatcher_box_settemp(object *p, t_jbox *b, long flag);
/* The list outputs are new arrays of object atoms owned by the caller (null when empty). */
QOR_API long jpatcher_getfullyconnectedlines(object *p, long argc, atom *argv, long *count, atom **lines);
QOR_API long jpatcher_getsemiconnectedlines(object *p, long argc, atom *argv, long *count, atom **lines);
QOR_API long jpatcher_getinletlines(object *p, long argc, atom *argv, long *count, atom **lines);
QOR_API long jpatcher_getoutletlines(object *p, long argc, atom *argv, long *count, atom **lines);
QOR_API long jpatcher_excludeboxes(object *p, long argc, atom *argv, long *count, atom *list);
QOR_API long jpatcher_excludemarkedboxes(object *p, long *count, atom *list);
QOR_API long jpatcher_getboxconnectioncounts(object *p, t_jbox *b, long *into, long *outof);
QOR_API void jpatcher_beginbulkupdate(object *p);
QOR_API void jpatcher_finishbulkupdate(object *p);
QOR_API void jpatcher_markconnected(object *p, t_jbox *b);

/* Per-cord callbacks, called for every cord of a patcher. */
QOR_API void jpatcher_freeifconnected_func(t_jpatchline *l, t_jbox *b);
QOR_API void jpatcher_freelineifattached(t_jpatchline *l, object *o);
QOR_API void jpatcher_updateline_func(t_jpatchline *l, void *unused);
typedef struct _jpatcher_offsetlines {
    double dx;
    double dy;
    t_jbox *box;        /* the source box of the cords to shift */
    long count;
    t_jbox **moved;     /* the moved boxes */
} t_jpatcher_offsetlines;
QOR_API void jpatcher_offsetlines(t_jpatchline *l, t_jpatcher_offsetlines *rec);

/* --- Geometry queries ------------------------------------------------------ */
QOR_API long jpatcher_nearestconnectableio(object *p, object *view, t_jbox *source, long sourceindex, long inlets,
                                           long count, double x, double y, atom *boxes, t_jbox **box, long *index);
QOR_API long jpatcher_nearestinlet(object *p, object *view, long count, atom *boxes, t_jbox **box, long *index,
                                   double x, double y);
QOR_API long jpatcher_nearestoutlet(object *p, object *view, long count, atom *boxes, t_jbox **box, long *index,
                                    double x, double y);
/* The neighbour search: the reference point is the bottom centre of the
   reference box; keeps up to capacity boxes, the nearest, unsorted. */
typedef struct _jpatcher_neighbors {
    t_jbox *reference;
    double x;
    double y;
    long flags;          /* bit 0: also boxes without inlets */
    symbol **exclude;    /* class names ending with the empty symbol, or null */
    long capacity;
    long count;
    t_jbox **boxes;      /* capacity entries */
    double *distances;   /* capacity entries */
} t_jpatcher_neighbors;
QOR_API void jpatcher_getneighbors_iterfun(t_jbox *b, t_jpatcher_neighbors *search);
QOR_API void jpatcher_scalebox(t_jbox *b, double *factor);
QOR_API void jpatcher_scaleboxfont(t_jbox *b, double *factor);
/* The font of a box made from a legacy line with a legacy font number. A
   patcher without a legacy font setting (also a null patcher) gives the name
   of the number in the legacy font table ("Arial" while the graphics layer
   publishes none) and leaves the size alone; the result is the number. With
   a setting, the size (when wanted) is the setting's size and the name the
   setting's font, or, when the setting names no font number of its own (0 or
   -100), the name of the given number (the setting's font when that is
   empty); the result is 0. */
QOR_API long jpatcher_getboxfont(object *p, long fontnumber, double *fontsize, symbol **fontname);

QOR_END_C

#endif
