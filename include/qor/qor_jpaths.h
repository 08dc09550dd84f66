/* Paths and shapes of the drawing API, the fast rectangles and lines, and
   the rectangle and point helpers. Coordinates are user space unless said;
   angles are radians, 0 along +x, growing towards +y (clockwise on screen). */
#ifndef QOR_JPATHS_H
#define QOR_JPATHS_H

#include "qor_accessors.h"
#include "qor_jgraphics.h"
#include "qor_types.h"

QOR_BEGIN_C

/* One element of a path: a move (0) or line (1) to (x1, y1); a quadratic
   curve (2) through (x1, y1) to (x2, y2); a cubic curve (3) through (x1, y1)
   and (x2, y2) to (x3, y3); a close (4). Unused points are 0. */
typedef struct _jgraphics_pathelem {
    float x1, y1, x2, y2, x3, y3;
    int32_t type;
} t_jgraphics_pathelem;

enum { JGRAPHICS_PATHELEM_MOVETO = 0, JGRAPHICS_PATHELEM_LINETO = 1, JGRAPHICS_PATHELEM_QUADRATIC = 2,
       JGRAPHICS_PATHELEM_CUBIC = 3, JGRAPHICS_PATHELEM_CLOSEPATH = 4 };

/* The edge of a bubble that carries the arrow; other values draw none. */
typedef enum _jgraphics_bubble_side {
    JGRAPHICS_BUBBLE_SIDE_TOP = 0,
    JGRAPHICS_BUBBLE_SIDE_LEFT = 1,
    JGRAPHICS_BUBBLE_SIDE_BOTTOM = 2,
    JGRAPHICS_BUBBLE_SIDE_RIGHT = 3
} t_jgraphics_bubble_side;

QOR_API void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3);
QOR_API void jgraphics_rel_move_to(t_jgraphics *g, double dx, double dy);
QOR_API void jgraphics_rel_line_to(t_jgraphics *g, double dx, double dy);
/* All three points are offsets from the current point. */
QOR_API void jgraphics_rel_curve_to(t_jgraphics *g, double dx1, double dy1, double dx2, double dy2, double dx3,
                                    double dy3);
/* (0, 0) for an empty path. */
QOR_API void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y);
/* A new free-standing copy of the current path (device space). */
QOR_API t_jpath *jgraphics_copy_path(t_jgraphics *g);
/* The radius is in device units. */
QOR_API void jgraphics_path_roundcorners(t_jgraphics *g, double radius);

/* The oval sizes are the full width and height of the corner ellipse. */
QOR_API void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double width, double height,
                                         double ovalwidth, double ovalheight);
QOR_API void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height);
QOR_API void jgraphics_oval(t_jgraphics *g, double x, double y, double width, double height);
/* Clockwise from angle1 to angle2 (raised by full turns until above
   angle1); on an empty path a new sub-path, else joined by a line. */
QOR_API void jgraphics_arc(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2);
/* Counter-clockwise, at most one full turn. */
QOR_API void jgraphics_arc_negative(t_jgraphics *g, double xc, double yc, double radius, double angle1,
                                    double angle2);
QOR_API void jgraphics_ovalarc(t_jgraphics *g, double xc, double yc, double radiusx, double radiusy, double angle1,
                               double angle2);
/* A closed wedge (a ring segment when inner proportion > 0); the sweep is
   cut to five half-turns. */
QOR_API void jgraphics_piesegment(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2,
                                  double innercircleproportionalsize);
QOR_API void jgraphics_triangle(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3);
/* A rounded box with an arrow to the tip on the given side; nothing unless
   width and height exceed 1. */
QOR_API void jgraphics_bubble(t_jgraphics *g, double bodyx, double bodyy, double bodywidth, double bodyheight,
                              double cornersize, double arrowtipx, double arrowtipy, double arrowedgeprop,
                              double arrowwidth, long whichside);

/* Drawn at once with the last colour given by jgraphics_set_source_rgba,
   whatever the source; the current path is untouched. */
QOR_API void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width, double height);
QOR_API void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width, double height,
                                           double linewidth);
QOR_API void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2,
                                      double linewidth);
/* Diagonal lines linewidth wide, 2.5 widths apart from x = 0, over the
   width and height; the second argument is not used. */
QOR_API void jgraphics_diagonal_line_fill(t_jgraphics *g, double linewidth, double unused, double y, double width,
                                          double height);

QOR_API long jgraphics_in_fill(t_jgraphics *g, double x, double y);
QOR_API long jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1, double x2, double y2);
/* The box of the current path in user space; all zero for an empty path. */
QOR_API void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2);

QOR_API t_jpath *jgraphics_juce_path_from_path(t_jpath *path);
QOR_API long jgraphics_path_intersectsline(t_jpath *path, double x1, double y1, double x2, double y2);
QOR_API double jgraphics_path_getlength(t_jpath *path);
QOR_API void jgraphics_path_getpointalongpath(t_jpath *path, double distance, double *x, double *y);
/* The distance along the path of the nearest point; the point into *x, *y
   when given. */
QOR_API double jgraphics_path_getnearestpoint(t_jpath *path, double x, double y, double *pathx, double *pathy);
/* A kernel block of count records (freed with sysmem_freeptr); count is
   the result. */
QOR_API long jgraphics_path_getpathelems(t_jpath *path, t_jgraphics_pathelem **elems);
/* join 0 mitered, 1 curved, else bevelled; cap 0 butt, 1 round, else
   square. A new path the caller destroys. */
QOR_API t_jpath *jgraphics_path_createstroked(t_jpath *path, double thickness, long join, long cap);

/* --- Rectangle and point helpers (canvas units) --------------------------- */

/* -1 when the rectangles overlap (edges touching do not; r1 must have a
   positive size), else 0. */
QOR_API long jgraphics_rectintersectsrect(t_rect *r1, t_rect *r2);
/* The overlap, or all zero. */
QOR_API t_rect jgraphics_intersectrects(t_rect *r1, t_rect *r2);
/* -1 when outer contains inner, all edges inclusive, else 0. */
QOR_API long jgraphics_rectcontainsrect(t_rect *outer, t_rect *inner);
/* Left and top edges inside, right and bottom outside. */
QOR_API long jgraphics_ptinrect(t_pt p, t_rect r);
QOR_API long jgraphics_ptinroundedrect(t_pt p, t_rect r, double ovalwidth, double ovalheight);
/* Halves away from zero. */
QOR_API void jgraphics_pt_round(t_pt *p);
QOR_API void jgraphics_rectangle_round(t_rect *r);
/* 1 when the segment crosses an edge (top, left, right, bottom in turn);
   *ix, *iy hold the crossing, or after four misses the bottom edge's
   point. */
QOR_API long jgraphics_line_intersects_rect(t_pt start, t_pt end, t_rect r, double *ix, double *iy);
QOR_API long jgraphics_points_on_same_side_of_line(t_pt a, t_pt b, t_pt l1, t_pt l2);

QOR_END_C

#endif
