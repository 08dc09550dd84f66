/* Putting boxes and patch cords into a patcher: the "newobject" entry and its
   forms for code, the legacy box messages, the cord entries and services,
   and building or pasting a patcher from its dictionary form. */
#ifndef QOR_BOXCREATION_H
#define QOR_BOXCREATION_H

#include "qor_jbox.h"
#include "qor_jpatchline.h"
#include "qor_types.h"

QOR_BEGIN_C

/* --- Boxes ----------------------------------------------------------------- */

/* The patcher's "newobject": a box dictionary ({"box": ...} or the box
   dictionary itself), or a selector and its arguments sent to the patcher.
   rv receives the new object or null. 0, or nonzero when no object resulted. */
QOR_API t_qor_err jpatcher_newobject(object *p, symbol *s, long argc, atom *argv, atom *rv);
/* An object box of the atoms' text ("newobj" first: attribute arguments). */
QOR_API object *newobject_fromatoms(object *p, long argc, atom *argv);
/* A box from "@name values" text (the dictionary_sprintf form). */
QOR_API object *newobject_sprintf(object *p, const char *fmt, ...);
/* The legacy box messages ("button", "toggle", "newex", "user", ...). */
QOR_API object *jpatcher_newinstance(object *p, symbol *s, long argc, atom *argv);
/* The class and atoms a legacy box message is made with; the caller frees
   *outv with sysmem_freeptr, and a dictionary at (*outv)[0] with object_free. */
QOR_API long jpatcher_newinstance_prepareargs(object *p, symbol **classname, long argc, atom *argv, long *outc,
                                              atom **outv);
/* Moves a new box by the patcher's paste offset. */
QOR_API void jpatcher_offsetobject(object *p, t_jbox *b);
/* "hidden": sends the message with new boxes and cords hidden. */
QOR_API void *jpatcher_hidden(object *p, symbol *s, long argc, atom *argv);
/* The legacy end of a subpatcher definition. */
QOR_API object *jpatcher_pop(object *p, long show);
/* Evaluates a legacy text patcher into the patcher. */
QOR_API long jpatcher_pastefrombinbuf(object *p, t_binbuf *b, long reuse);

/* The new-objects log: which boxes the messages made while it runs. */
QOR_API long jpatcher_beginlognewobjects(object *p);
/* A new array of object atoms (the caller frees it); -1 when there is none. */
QOR_API long jpatcher_getnewobjects(object *p, long *count, atom **av);
QOR_API long jpatcher_getnewobjectssize(object *p);
QOR_API long jpatcher_endlognewobjects(object *p);

/* --- Patch cords ------------------------------------------------------------ */

/* A cord from box1's outlet to box2's inlet; null when either box is missing,
   the same cord exists already or the cord was refused. */
QOR_API t_jpatchline *jpatcher_doconnectobj(object *p, t_jbox *box1, long outlet, t_jbox *box2, long inlet);
/* As above; a colour index k != 0 takes entry k of the legacy palette, a
   nonzero hidden flag hides the cord. 0, or -1 when no cord was made. */
QOR_API long jpatcher_connectobj(object *p, t_jbox *box1, long outlet, t_jbox *box2, long inlet, long ignored,
                                 long colorindex, long hidden);
QOR_API long jpatcher_connectobj_withlineformat(object *p, t_jbox *box1, long outlet, t_jbox *box2, long inlet,
                                                t_dictionary *format);
/* The four ends of a cord, to compare with. */
typedef struct _jpatcher_lineends {
    t_jbox *box1;
    long outlet;
    t_jbox *box2;
    long inlet;
} t_jpatcher_lineends;
/* 1 when the cord has exactly these ends. */
QOR_API long jpatcher_findpatchline(t_jpatchline *l, t_jpatcher_lineends *ends);
/* 1 when the cord has the ends of the atoms box1, outlet, box2, inlet (boxes
   as objects or as positions in the box list). */
QOR_API long jpatcher_findline(t_jpatchline *l, atom *av);
/* The patcher messages: 0, or -1. */
QOR_API long jpatcher_connect(object *p, symbol *s, long argc, atom *argv);
QOR_API long jpatcher_disconnect(object *p, symbol *s, long argc, atom *argv);
QOR_API long jpatcher_sendpatchline(object *p, symbol *s, long argc, atom *argv);
QOR_API long jpatcher_fasten(object *p, symbol *s, long argc, atom *argv);
QOR_API void jpatcher_lcolor(object *p, long index);
QOR_API t_qor_err jpatcher_newpatchline(object *p, symbol *s, long argc, atom *argv, atom *rv);
/* Makes a cord of each cord dictionary ({"patchline": ...}) given. */
QOR_API long jpatcher_restorelines(object *p, long argc, atom *argv);
typedef void (*t_jpatcher_linefn)(t_jpatchline *l, void *a, void *b, void *c);
QOR_API void jpatcher_applytolines(object *p, t_jpatcher_linefn fn, void *a, void *b, void *c);
/* The first cord from src's box outlet to dst's box (the inlet is not compared). */
QOR_API t_jpatchline *jpatcher_linefromobjects(object *p, object *src, object *dst, long outlet, long inlet);
/* For each atom naming a cord (itself or its moniker), a new {"patchline": ...}
   dictionary at the same position of *out (other positions stay empty); the
   caller frees the dictionaries and the array. -1 for a missing argument. */
QOR_API long jpatcher_linestodictionaries(object *p, long argc, atom *argv, atom **out);
/* The cord's own colour: 0, -1 for a null cord. */
QOR_API long jpatchline_set_color(t_jpatchline *l, t_jrgba *color);

/* --- Dictionaries ------------------------------------------------------------ */

/* Builds the whole patcher from its "patcher" dictionary. */
QOR_API long jpatcher_fromdictionary(object *p, t_dictionary *d);
/* Adds the boxes and cords of a document or a "patcher" dictionary; boxes
   whose saved id is taken get fresh ids, and the cords follow them. */
QOR_API long jpatcher_pastefromdictionary(object *p, t_dictionary *d);
/* Defines the named styles of "styles"; *conflict becomes 1 when one differed. */
QOR_API long jpatcher_definestylesfromdictionary(object *p, t_dictionary *d, long *conflict);
/* Applies the recorded differences of a conflicting style to the object. */
QOR_API void jpatcher_checkstylename(object *p, object *o);
/* The patcher's excerpts in the order added (not owned), null past the end. */
QOR_API t_dictionary *jpatcher_getexcerpt(object *p, long index);

QOR_END_C

#endif
