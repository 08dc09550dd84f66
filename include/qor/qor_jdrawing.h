/* Painting fills read from fill records and fill attributes, and
   timers for objects that animate their drawing. Rectangles are passed by
   value. */
#ifndef QOR_JDRAWING_H
#define QOR_JDRAWING_H

#include "qor_desktop.h"
#include "qor_jgraphics.h"
#include "qor_styles.h"

QOR_BEGIN_C

/* --- Fills ---------------------------------------------------------------- */

/* A solid fill sets the context's colour (when a context is given) and
   answers null; a gradient fill becomes the context's source and is answered
   with the creation reference, which the caller releases. */
QOR_API t_jpattern *jgraphics_setfill_fromfillspec(t_jgraphics *g, t_fillspec *fill, t_rect r);
/* A linear gradient from (x1 W, y1 H) to (x2 W, y2 H) of the rectangle's
   size (its origin not added), first to second colour; a proportion other
   than exactly 0.5 adds the middle colour there (clamped to 0..1). */
QOR_API void jgraphics_gradient_with_points(void *unused, const t_jrgba *c1, const t_jrgba *c2, t_rect r,
                                            t_jpattern **pattern, double x1, double y1, double x2, double y2,
                                            double proportion);
QOR_API t_jpattern *jgraphics_attr_setfill(object *x, t_jgraphics *g, symbol *attrname, t_rect r);
QOR_API void jgraphics_attr_fillrect(object *x, t_jgraphics *g, symbol *attrname, t_rect r);
/* As jgraphics_attr_setfill, the colours first transformed by the
   dictionary's "darker", "brighter", "contrasting", "contrastwith",
   "interpolated" (with "proportion"), "overlay" and "withalpha", in that
   order. */
QOR_API t_jpattern *jgraphics_attr_setfill_transformed(object *x, t_jgraphics *g, symbol *attrname, t_rect r,
                                                       t_dictionary *transforms);

/* --- Timers ----------------------------------------------------------------- */

/* A stopped timer; each tick sends the owner the method with (null, the
   timer, arg) on the main thread. */
QOR_API t_jdesktopui_timer *jgraphics_createtimer(object *owner, symbol *method, void *arg);
QOR_API void jgraphics_starttimer(t_jdesktopui_timer *timer, long interval);
/* Stops; a non-zero flag also frees it. */
QOR_API void jgraphics_stoptimer(t_jdesktopui_timer *timer, long freeit);
QOR_API void jgraphics_destroytimer(t_jdesktopui_timer *timer);

/* --- SVG images ------------------------------------------------------------ */

typedef struct _jsvg t_jsvg;
typedef struct _jsvg_remap t_jsvg_remap;

/* Null for text that is not a well-formed document, or that is refused: a
   DOCTYPE with an internal subset, entity declarations, more than 8 MB,
   nesting deeper than 256 or more than 100,000 elements. */
QOR_API t_jsvg *jsvg_create_from_xmlstring(const char *xmlstring);
QOR_API t_jsvg *jsvg_create_from_file(const char *filename, t_path path);
QOR_API t_jsvg *jsvg_create_from_resource(const void *bundle, const char *resource);
/* The view box's size (0, 0 without an image); either output may be null. */
QOR_API void jsvg_get_size(t_jsvg *svg, double *width, double *height);
QOR_API void jsvg_get_viewbox(t_jsvg *svg, t_rect *viewbox);
/* Not for images the cache owns. */
QOR_API void jsvg_destroy(t_jsvg *svg);
/* Draws the image at its own coordinates under the context's transform. */
QOR_API void jsvg_render(t_jsvg *svg, t_jgraphics *g);
/* Fits the image, centred and keeping its proportions, into the rectangle
   (device units); flag 2 fits and clips to the view box instead of the
   drawn extent. */
QOR_API void jgraphics_draw_jsvg(t_jgraphics *g, t_jsvg *svg, t_rect r, long flags, double opacity);
/* The image cached under the file name, loaded on first use; *svg is left
   as it is when the file is not found or not read. */
QOR_API void jsvg_load_cached(symbol *name, t_jsvg **svg);
QOR_API void jsvg_load_drawable(symbol *name, void **drawable);
QOR_API void jsvg_uncache_drawable(symbol *name);
/* Frees every cached image. */
QOR_API void jgraphics_shutdown(void);
QOR_API t_jsvg_remap *jsvg_remap_create(t_jsvg *svg);
QOR_API void jsvg_remap_addcolor(t_jsvg_remap *remap, const t_jrgba *from, const t_jrgba *to);
QOR_API void jsvg_remap_addsinglecolor(t_jsvg_remap *remap, const t_jrgba *color);
/* A new recoloured copy, which the caller destroys with jsvg_destroy. */
QOR_API void jsvg_remap_perform(t_jsvg_remap *remap, t_jsvg **out);
QOR_API void jsvg_remap_destroy(t_jsvg_remap *remap);

/* The scriptable drawing object: registers "mgraphics" and its value classes
   "mgraphics_pattern", "mgraphics_path" and "mgraphics_svg" (name space
   "nobox"). */
QOR_API void mgraphics_initclass(void);
/* The shared handler of an mgraphics object's drawing messages. */
QOR_API void mgraphics_call_jgraphics_method(object *x, symbol *s, long argc, atom *argv);
/* Registers the drawing test box "jgraphics_tester" (name space "box"). */
QOR_API void jgraphics_tester_initclass(void);

QOR_END_C

#endif
