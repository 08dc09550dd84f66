/* Geometric questions about the boxes and cords of a patcher as one view
   shows them: what lies under a point (the box, which part of it, the
   cord), the nearest box, the next box in a direction, stacking order,
   the rectangle a set of boxes spans, snapping dragged points, and filters
   over lists of boxes.

   Lists of boxes are a count and an array of atoms, each a box object or a
   box-id symbol. The filters compact the array in place to the boxes that
   pass and write the new count back; they answer -1 when a required
   argument is null and 0 otherwise.

   A box's rectangle for these questions is its presentation rectangle in a
   view that is in presentation mode, its patching rectangle otherwise (and
   without a view). All of this runs on the main thread. */
#ifndef QOR_HITTEST_H
#define QOR_HITTEST_H

#include "qor_jbox.h"
#include "qor_jpatchline.h"
#include "qor_types.h"

QOR_BEGIN_C

/* Box hit parts. */
enum {
    JBOX_HIT_NOTHING = 0,
    JBOX_HIT_CONTENT = 1, /* the object takes the click */
    JBOX_HIT_INLET = 2,   /* the index names the inlet */
    JBOX_HIT_OUTLET = 3,  /* the index names the outlet */
    JBOX_HIT_EDIT = 7     /* the box as an item to select, move or resize */
};

/* Directions of jpatcher_findnextbox. */
enum { JPATCHER_UP = 1, JPATCHER_DOWN = 2, JPATCHER_LEFT = 3, JPATCHER_RIGHT = 4 };

/* Flags of jpatcher_boxspan_flags: leave out the cords; leave out the
   inlet and outlet boxes. */
enum { JPATCHER_SPAN_NOLINES = 1, JPATCHER_SPAN_NOINOUTS = 2 };

/* --- Hit testing and navigation ---------------------------------------------- */

/* The front-most box under the point that its own hit test reports, with the
   part and, for an inlet or outlet, its index. The outputs are cleared first
   (part 0, no box, index 0). -1 for a null patcher or view, else 0. The
   patcher answers the direct message "hittest" with it. */
QOR_API long jpatcher_hittest(object *p, object *view, long *part, t_jbox **box, long *index, double x, double y);
/* The first cord, in the patcher's cord order, whose "hittest" answers a
   small square around the point with 0 or more, and that answer. 0. */
QOR_API long jpatcher_hittest_line(object *p, object *view, t_jpatchline **line, long *part, double x, double y);
/* The front-most box of the list that contains the point, else the one
   nearest to it by squared distance (the first of equals; none at 1e10 or
   more). -1 when the patcher, the list or the output is null. */
QOR_API long jpatcher_nearestbox(object *p, object *view, long count, atom *boxes, t_jbox **box, double x, double y);
/* Puts the list in stacking order, back to front (front to back when
   reverse). -1 when the patcher or the list is null. */
QOR_API long jpatcher_sortboxes_byzorder(object *p, long reverse, long count, atom *boxes);
/* The box next to `box` in the direction (JPATCHER_UP...) among the list,
   or among all boxes with count 0; null when none. 0. */
QOR_API long jpatcher_findnextbox(object *p, object *view, t_jbox *box, long direction, long count, atom *boxes,
                                  t_jbox **next);
/* The rectangle the boxes (all of the patcher's with count 0) and the cords
   between them span; (0, 0, 0, 0) without boxes. -1 when the patcher or the
   output is null. The patcher answers the direct message "boxspan" with it. */
QOR_API long jpatcher_boxspan(object *p, object *view, long count, atom *boxes, t_rect *r);
QOR_API long jpatcher_boxspan_flags(object *p, object *view, long count, atom *boxes, long flags, t_rect *r);
/* Keeps the boxes whose rectangle named by rectattr ("patching_rect" or
   "presentation_rect") intersects r. */
QOR_API long jpatcher_rectintersectsboxrect(object *p, t_rect *r, symbol *rectattr, long *count, atom *boxes);

/* --- The hit test of one box -------------------------------------------------- */

/* Which part of the box lies under the point (view coordinates): writes the
   part (when `part` is given) and, for inlets and outlets, the index. The
   modifier bit 8 (Option) inverts the "prioritizepatchlines" preference.
   The answer carries no meaning (0).

   What a box class may answer (all direct calls, all optional):
     "hittest"              long (object *box, object *view, t_pt point in the box):
                            in a locked view, nonzero when the point takes a click;
     "noautolockunselected" long (object *box): nonzero keeps the box editable
                            when unselected under "autolockunselected";
     "mousedown", "mt_mousedown": a box with neither is not clicked through
                            under "autolockunselected". */
QOR_API long jbox_hittest(t_jbox *b, object *view, long modifiers, long *part, long *index, double x, double y);
/* The hit test inside the patcher that the box shows in the view (the box's
   "subview", its content shifted by the box's "offset"), the point relative
   to the box's top-left corner: part 0, no box and index 0 when nothing;
   descends into boxes that show a patcher themselves. */
QOR_API long jboxview_hittest(t_jbox *b, object *view, long *part, t_jbox **inner, long *index, double x, double y);

/* --- Snapping ------------------------------------------------------------------ */

/* Rounds x and y (either may be null) to the nearest line of the patcher's
   "gridsize", halves away from zero; a step of 0 or less changes nothing. */
QOR_API void jpatcher_snappointtogrid(object *p, double *x, double *y);
/* Moves one coordinate of the point onto a line of the nearest box within
   `distance` (inclusive) among the list (all boxes with count 0) less the
   excluded ones and those outside the view's "visiblecanvasrect". Type: 1
   left edge (x), 2 top edge (y), 3 right edge (x), 4 bottom edge (y), 5
   vertical centre (y), 6 horizontal centre (x). The box, or null. */
QOR_API t_jbox *jpatcher_snappointtoobject(object *p, object *view, double *x, double *y, long count, atom *boxes,
                                           double distance, long excludecount, atom *excluded, long type);
/* A straight cord of `box` that runs downward and nearly vertically (ends
   at most `distance` apart across), whose far end is not among the boxes
   being dragged: its inlet or outlet index (-1 when none), whether the box
   is its destination, the point at the box's end and the far end's point.
   Mode 3 leaves index 0 out, mode 1 the box's last inlet or outlet, unless
   `any`. -1 for null arguments, else 0. */
QOR_API long jpatcher_snapobjecttoconnection(object *p, t_jbox *box, long count, atom *boxes, long mode, long any,
                                             double distance, long *index, double *x, double *y, long *destination,
                                             double *otherx, double *othery);

/* --- Filters -------------------------------------------------------------------- */

/* Keeps the boxes whose attribute passes the test against the values: op 0
   equal atoms (type and value) in equal number; op -1 a single number below
   the value; op 1 a single number at or above it. Negate keeps the others. A
   box without the attribute never passes. */
QOR_API long jpatcher_queryattr(object *p, symbol *attr, long op, long negate, long valuecount, atom *values,
                                long *count, atom *boxes);
/* Keeps the boxes with a method for the selector. */
QOR_API long jpatcher_understands(object *p, symbol *selector, long *count, atom *boxes);
/* Keeps the boxes that can take, on some inlet, a cord from outlet `outlet`
   of `box`. */
QOR_API long jpatcher_outletcanconnect(object *p, t_jbox *box, long outlet, long *count, atom *boxes);
/* Keeps the boxes with some outlet that can connect to inlet `inlet` of `box`. */
QOR_API long jpatcher_inletcanconnect(object *p, t_jbox *box, long inlet, long *count, atom *boxes);
/* Keeps the boxes whose top (bottom, unless ignoreheight) lies above the
   height y (below set) or at or below it (below 0). */
QOR_API long jpatcher_boxverticalposition(object *p, long below, long ignoreheight, double y, long *count,
                                          atom *boxes);
/* Keeps the boxes with an inlet (outlet) that can connect to outlet (inlet)
   `index` of `box` and whose centre lies strictly on the side of line a
   (a1-a2) and of line b (b1-b2) where the reference point lies. */
QOR_API long jpatcher_hasconnectableinletbetweenlines(object *p, object *view, t_jbox *box, long index, t_pt ref,
                                                      t_pt a1, t_pt a2, t_pt b1, t_pt b2, long *count, atom *boxes);
QOR_API long jpatcher_hasconnectableoutletbetweenlines(object *p, object *view, t_jbox *box, long index, t_pt ref,
                                                       t_pt a1, t_pt a2, t_pt b1, t_pt b2, long *count,
                                                       atom *boxes);

/* --- Views ---------------------------------------------------------------------- */

/* 1 when the box is selected in the view, else 0 (also for null). */
QOR_API long patcherview_isboxselected(object *view, object *box);

QOR_END_C

#endif
