/* The drawing API: colours, drawing contexts, surfaces and images, patterns
   and matrices. Everything is reference counted: a create function answers
   an object with count 1 that the caller owns, a reference function adds
   one, a destroy function drops one, frees at zero and accepts null. A
   context holds references to its surfaces and its source pattern, an image
   pattern to its surface. Coordinates: user space maps through the user
   matrix to device space and through the context's base transform to the
   pixels; angles are radians, 0 along +x, growing towards +y; colour
   components are doubles 0..1. Blocks handed out (encoded images, texts)
   are kernel blocks the caller frees with sysmem_freeptr. */
#ifndef QOR_JGRAPHICS_H
#define QOR_JGRAPHICS_H

#include "qor_types.h"

QOR_BEGIN_C

typedef struct _jsurface t_jsurface;
typedef struct _jpattern t_jpattern;
/* A point (x, y) maps to (xx x + xy y + x0, yx x + yy y + y0). */
typedef struct _jmatrix { double xx, yx, xy, yy, x0, y0; } t_jmatrix;

/* Image formats of surfaces. */
typedef enum _jgraphics_format {
    JGRAPHICS_FORMAT_ARGB32 = 0, /* premultiplied, 4 bytes a pixel (memory order blue, green, red, alpha) */
    JGRAPHICS_FORMAT_RGB24 = 1,  /* 3 bytes a pixel */
    JGRAPHICS_FORMAT_A8 = 2      /* one channel; any other code too */
} t_jgraphics_format;

/* Encodings of the in-memory writers. */
enum { JGRAPHICS_FILEFORMAT_PNG = 0, JGRAPHICS_FILEFORMAT_JPEG = 1 };

enum { JGRAPHICS_FILL_RULE_WINDING = 0, JGRAPHICS_FILL_RULE_EVEN_ODD = 1 };
enum { JGRAPHICS_LINE_CAP_BUTT = 0, JGRAPHICS_LINE_CAP_ROUND = 1, JGRAPHICS_LINE_CAP_SQUARE = 2 };
enum { JGRAPHICS_LINE_JOIN_MITER = 0, JGRAPHICS_LINE_JOIN_ROUND = 1, JGRAPHICS_LINE_JOIN_BEVEL = 2 };
/* Pattern types and extend codes (the extend code is stored, not used). */
enum { JGRAPHICS_PATTERN_TYPE_SOLID = 0, JGRAPHICS_PATTERN_TYPE_SURFACE = 1, JGRAPHICS_PATTERN_TYPE_LINEAR = 2,
       JGRAPHICS_PATTERN_TYPE_RADIAL = 3 };
enum { JGRAPHICS_EXTEND_NONE = 0, JGRAPHICS_EXTEND_REPEAT = 1, JGRAPHICS_EXTEND_REFLECT = 2,
       JGRAPHICS_EXTEND_PAD = 3 };

/* Images declaring more pixels than these are refused before decoding, and
   surfaces are not made that large. */
#define JGRAPHICS_MAX_IMAGE_SIDE 16384
#define JGRAPHICS_MAX_IMAGE_PIXELS (1L << 28)

/* --- Colours ------------------------------------------------------------- */

/* Clamps each component to 0..1 in place. */
QOR_API void jgraphics_clip_rgba(t_jrgba *rgba);
/* The theme colour of the name, red, green and blue truncated to bytes, as
   a packed 0xAARRGGBB colour into *color; untouched when no such colour. */
QOR_API void jcolor_getjucecolor(symbol *name, uint32_t *color);
QOR_API void jcolor_getjucecolors(symbol *name, uint32_t *first, uint32_t *second);
/* The colour attribute's four values; an error leaves *rgba untouched. */
QOR_API t_qor_err object_attr_getjrgba(void *x, symbol *name, t_jrgba *rgba);
QOR_API t_qor_err object_attr_setjrgba(void *x, symbol *name, const t_jrgba *rgba);

/* Colour operations: the inputs pass through the standard conversion (each
   component clamped, times 255, rounded half up). */
QOR_API void jgraphics_jrgba_contrasting(t_jrgba *out, const t_jrgba *c, double amount);
QOR_API void jgraphics_jrgba_contrastwith(t_jrgba *out, const t_jrgba *c1, const t_jrgba *c2);
QOR_API void jgraphics_jrgba_darker(t_jrgba *out, const t_jrgba *c, double amount);
QOR_API void jgraphics_jrgba_brighter(t_jrgba *out, const t_jrgba *c, double amount);
/* An overlay of alpha 0 leaves the base as it is (not converted). */
QOR_API void jgraphics_jrgba_overlay(t_jrgba *out, const t_jrgba *base, const t_jrgba *overlay);
QOR_API void jgraphics_jrgba_interpolate(t_jrgba *out, const t_jrgba *c1, const t_jrgba *c2, double proportion);
QOR_API void jgraphics_jrgba_gethsb(const t_jrgba *c, double *h, double *s, double *b);
QOR_API void jgraphics_jrgba_fromhsb(t_jrgba *out, double h, double s, double b, double a);
/* amount > 0 brighter by amount, else darker by -amount. */
QOR_API void jgraphics_jrgba_set_brightness(t_jrgba *c, double amount);
/* "RRGGBB", or "AARRGGBB" with includealpha, upper case, in a static buffer
   that the next call overwrites. */
QOR_API const char *jgraphics_jrgba_tohexstring(const t_jrgba *c, long includealpha);

/* Accessors that classes install for colour attributes. */
QOR_API t_qor_err jgraphics_attr_getrgba(object *x, object *attr, long *argc, atom **argv);
QOR_API t_qor_err jgraphics_attr_setrgba(object *x, object *attr, long argc, atom *argv);
/* Legacy 0..255 integer colours. */
QOR_API t_qor_err jgraphics_attr_setrgb_alias(object *x, object *attr, long argc, atom *argv);

/* --- Contexts ------------------------------------------------------------ */

/* A context over the surface; with null, over a private cleared 1 x 1 one. */
QOR_API t_jgraphics *jgraphics_create(t_jsurface *target);
/* As jgraphics_create, the base transform a uniform scale by zoom. */
QOR_API t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom);
QOR_API t_jgraphics *jgraphics_reference(t_jgraphics *g);
QOR_API void jgraphics_destroy(t_jgraphics *g);
/* The context's own surface (no reference added). */
QOR_API t_jsurface *jgraphics_get_target(t_jgraphics *g);

QOR_API void jgraphics_save(t_jgraphics *g);
QOR_API void jgraphics_restore(t_jgraphics *g);
QOR_API void jgraphics_push_group(t_jgraphics *g);
QOR_API t_jpattern *jgraphics_pop_group(t_jgraphics *g);
QOR_API void jgraphics_pop_group_to_source(t_jgraphics *g);
QOR_API t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g);
QOR_API t_jsurface *jgraphics_get_group_target(t_jgraphics *g);

QOR_API void jgraphics_set_source(t_jgraphics *g, t_jpattern *pattern);
QOR_API void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha);
QOR_API void jgraphics_set_source_rgb(t_jgraphics *g, double red, double green, double blue);
QOR_API void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *rgba);
QOR_API void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *surface, double x, double y);
/* The shared 8 x 8 checkerboard (black where x + y is even). */
QOR_API void jgraphics_set_source_shared(t_jgraphics *g);
/* Colours set afterwards become offset + colour x scale, per component. */
QOR_API void jgraphics_scale_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha);
QOR_API void jgraphics_translate_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha);

QOR_API void jgraphics_set_fill_rule(t_jgraphics *g, long rule);
QOR_API long jgraphics_get_fill_rule(t_jgraphics *g);
QOR_API void jgraphics_set_line_cap(t_jgraphics *g, long cap);
QOR_API long jgraphics_get_line_cap(t_jgraphics *g);
QOR_API void jgraphics_set_line_join(t_jgraphics *g, long join);
QOR_API long jgraphics_get_line_join(t_jgraphics *g);
QOR_API void jgraphics_set_line_width(t_jgraphics *g, double width);
QOR_API double jgraphics_get_line_width(t_jgraphics *g);
/* The dash lengths (count of them, 0 for none) and the offset into them at
   which a stroke starts, in the dashes' units. */
QOR_API void jgraphics_set_dash(t_jgraphics *g, const double *dashes, long count, double offset);

QOR_API void jgraphics_fill(t_jgraphics *g);
QOR_API void jgraphics_fill_preserve(t_jgraphics *g);
QOR_API void jgraphics_fill_with_alpha(t_jgraphics *g, double alpha);
QOR_API void jgraphics_fill_preserve_with_alpha(t_jgraphics *g, double alpha);
QOR_API void jgraphics_stroke(t_jgraphics *g);
QOR_API void jgraphics_stroke_preserve(t_jgraphics *g);
QOR_API void jgraphics_stroke_with_alpha(t_jgraphics *g, double alpha);
QOR_API void jgraphics_stroke_preserve_with_alpha(t_jgraphics *g, double alpha);
QOR_API void jgraphics_paint(t_jgraphics *g);
QOR_API void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha);
/* Narrows the clip to the rectangle (user space); the path is untouched. */
QOR_API void jgraphics_clip(t_jgraphics *g, double x, double y, double width, double height);

QOR_API void jgraphics_translate(t_jgraphics *g, double tx, double ty);
QOR_API void jgraphics_rotate(t_jgraphics *g, double angle);
QOR_API void jgraphics_scale(t_jgraphics *g, double sx, double sy);
QOR_API void jgraphics_transform(t_jgraphics *g, const t_jmatrix *matrix);
QOR_API void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *matrix);
QOR_API void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *matrix);
QOR_API void jgraphics_identity_matrix(t_jgraphics *g);
QOR_API void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y);
QOR_API void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y);

/* The current path (user-space points, mapped through the user matrix as
   they are added). */
QOR_API void jgraphics_new_path(t_jgraphics *g);
QOR_API void jgraphics_move_to(t_jgraphics *g, double x, double y);
QOR_API void jgraphics_line_to(t_jgraphics *g, double x, double y);
QOR_API void jgraphics_close_path(t_jgraphics *g);
QOR_API void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height);
/* Adds the free-standing path, its points mapped through the user matrix. */
QOR_API void jgraphics_append_path(t_jgraphics *g, t_jpath *path);
QOR_API void jgraphics_path_destroy(t_jpath *path);

/* Draws the source area of the surface into the destination (user space),
   at the opacity of the colour last set. */
QOR_API void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect srcRect, t_rect destRect);
QOR_API void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s);

/* Module set-up and settings. */
QOR_API void jgraphics_init(void);
QOR_API void jgraphics_initpatterns(void);
QOR_API void jgraphics_cleanup(void);
QOR_API double jgraphics_getglobalzoomfactor(void);
QOR_API void jgraphics_setglobalzoomfactor(double factor);
QOR_API void jgraphics_setdebugrepaints(long on);
QOR_API void jgraphics_setcoalescerepaintrectangles(long on);
QOR_API void jgraphics_settriggerrepaintsfrommainthread(long on);
QOR_API void jgraphics_setscrollmultiplier(double multiplier);
QOR_API long jgraphics_system_canantialiastexttotransparentbg(void);

/* --- Surfaces and images ------------------------------------------------- */

/* A cleared image; a side of 0 becomes 1. Null for a side above the limit. */
QOR_API t_jsurface *jgraphics_image_surface_create(t_jgraphics_format format, long width, long height);
/* Shared by name and path: the same file gives the same surface while one
   lives. */
QOR_API t_jsurface *jgraphics_image_surface_create_referenced(const char *filename, t_path path);
QOR_API t_jsurface *jgraphics_image_surface_create_from_file(const char *filename, t_path path);
/* PNG, JPEG or GIF bytes; null for anything else, corrupt data or an image
   above the limits. */
QOR_API t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data, unsigned long datalen);
/* Base64 of image bytes; bytes that are no image give the "Missing Image"
   placeholder, text that is not Base64 gives null. */
QOR_API t_jsurface *jgraphics_image_surface_create_from_base64(const char *base64, unsigned long datalen);
/* The bundle is the native path of a bundle folder; resources are the files
   of its "Contents/Resources" folder. Names holding "/" or ".." are
   refused. */
QOR_API t_jsurface *jgraphics_image_surface_create_from_resource(const void *bundle, const char *resource);
QOR_API long jgraphics_get_resource_data(const void *bundle, const char *name, long nextensions, atom *extensions,
                                         void **data, unsigned long *datasize);
/* A surface over caller memory; release(releasearg) runs when the pixels
   are finally freed. */
QOR_API t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, t_jgraphics_format format,
                                                            long width, long height, long stride,
                                                            void (*release)(void *), void *releasearg);
/* As above; ARGB32 memory holding straight alpha is premultiplied first. */
QOR_API t_jsurface *jgraphics_image_surface_create_for_data_premult(unsigned char *data,
                                                                    t_jgraphics_format format, long width,
                                                                    long height, long stride,
                                                                    void (*release)(void *), void *releasearg);
/* The frame of a movie file, through the video layer; null without it. */
QOR_API t_jsurface *jgraphics_image_surface_create_from_brz_movie(const char *pathname);
QOR_API t_jsurface *jgraphics_surface_reference(t_jsurface *s);
QOR_API void jgraphics_surface_destroy(t_jsurface *s);

/* Write PNG (with a pHYs chunk when dpi > 0) or JPEG (quality 100) beside
   the file and put it in the file's place: a failed write keeps the old
   file. 0 or -1. */
QOR_API long jgraphics_image_surface_writepng(t_jsurface *s, const char *filename, t_path path, long dpi);
QOR_API long jgraphics_image_surface_writejpeg(t_jsurface *s, const char *filename, t_path path);
QOR_API void jgraphics_write_image_surface_to_filedata(t_jsurface *s, long fmt, void **data, long *size);
QOR_API void jgraphics_write_image_surface_to_base64(t_jsurface *s, long fmt, char **base64, long *size);

QOR_API long jgraphics_image_surface_get_width(t_jsurface *s);
QOR_API long jgraphics_image_surface_get_height(t_jsurface *s);
QOR_API void jgraphics_image_surface_set_pixel(t_jsurface *s, long x, long y, t_jrgba color);
QOR_API void jgraphics_image_surface_get_pixel(t_jsurface *s, long x, long y, t_jrgba *color);
QOR_API void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y);
QOR_API void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y);
QOR_API unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, long x, long y, long width, long height,
                                                          long *linestride, long *pixelstride);
QOR_API unsigned char *jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, long x, long y, long width,
                                                                   long height, long *linestride,
                                                                   long *pixelstride);
QOR_API void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *data);
QOR_API void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, unsigned char *data);
/* Moves the area by (dx, dy); *path (when given) becomes a new path of the
   area's part left uncovered, which the caller frees. */
QOR_API void jgraphics_image_surface_scroll(t_jsurface *s, long x, long y, long width, long height, long dx,
                                            long dy, t_jpath **path);
QOR_API void jgraphics_image_surface_clear(t_jsurface *s, long x, long y, long width, long height);
/* Rounds half up. */
QOR_API long jgraphics_round(double d);
/* The 34 file types the image readers were once offered (not to be freed). */
QOR_API void jgraphics_getfiletypes(void *dummy, long *count, t_fourcc **types, char *alloc);

/* --- Patterns and matrices ----------------------------------------------- */

QOR_API t_jpattern *jgraphics_pattern_create_rgba(double red, double green, double blue, double alpha);
QOR_API t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *surface);
QOR_API t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1);
QOR_API t_jpattern *jgraphics_pattern_create_radial(double cx0, double cy0, double radius0, double cx1, double cy1,
                                                    double radius1);
QOR_API void jgraphics_pattern_add_color_stop_rgba(t_jpattern *pattern, double offset, double red, double green,
                                                   double blue, double alpha);
QOR_API void jgraphics_pattern_add_color_for_proportion(t_jpattern *pattern, double proportion);
QOR_API t_jpattern *jgraphics_pattern_reference(t_jpattern *pattern);
QOR_API void jgraphics_pattern_destroy(t_jpattern *pattern);
QOR_API long jgraphics_pattern_get_type(t_jpattern *pattern);
QOR_API void jgraphics_pattern_set_extend(t_jpattern *pattern, long extend);
QOR_API long jgraphics_pattern_get_extend(t_jpattern *pattern);
QOR_API void jgraphics_pattern_set_matrix(t_jpattern *pattern, const t_jmatrix *matrix);
QOR_API void jgraphics_pattern_get_matrix(t_jpattern *pattern, t_jmatrix *matrix);
QOR_API void jgraphics_pattern_translate(t_jpattern *pattern, double tx, double ty);
QOR_API void jgraphics_pattern_scale(t_jpattern *pattern, double sx, double sy);
QOR_API void jgraphics_pattern_rotate(t_jpattern *pattern, double angle);
QOR_API void jgraphics_pattern_identity_matrix(t_jpattern *pattern);
QOR_API t_jsurface *jgraphics_pattern_get_surface(t_jpattern *pattern);

QOR_API void jgraphics_matrix_init(t_jmatrix *m, double xx, double yx, double xy, double yy, double x0, double y0);
QOR_API void jgraphics_matrix_init_identity(t_jmatrix *m);
QOR_API void jgraphics_matrix_init_translate(t_jmatrix *m, double tx, double ty);
QOR_API void jgraphics_matrix_init_scale(t_jmatrix *m, double sx, double sy);
QOR_API void jgraphics_matrix_init_rotate(t_jmatrix *m, double angle);
QOR_API void jgraphics_matrix_translate(t_jmatrix *m, double tx, double ty);
QOR_API void jgraphics_matrix_scale(t_jmatrix *m, double sx, double sy);
QOR_API void jgraphics_matrix_rotate(t_jmatrix *m, double angle);
/* A matrix whose determinant is 0 stays as it is. */
QOR_API void jgraphics_matrix_invert(t_jmatrix *m);
/* a, then b; result may be a or b. */
QOR_API void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *a, const t_jmatrix *b);
QOR_API void jgraphics_matrix_transform_point(const t_jmatrix *m, double *x, double *y);

QOR_END_C

#endif
