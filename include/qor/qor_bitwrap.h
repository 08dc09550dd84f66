/* Resampling 32-bit images with reconstruction filters, and the editable
   image object ("sketch_image" in the "nobox" name space) of scripts and the
   drawing object. */
#ifndef QOR_BITWRAP_H
#define QOR_BITWRAP_H

#include "qor_types.h"

QOR_BEGIN_C

/* An image in memory: data points at the first byte of the first row;
   rowbytes is the distance from one row to the next. Pixels are four 8-bit
   components, treated alike whatever their order. */
typedef struct _bitwrap_image {
    unsigned char *data;
    int32_t width;
    int32_t height;
    int32_t rowbytes;
    int32_t bytesperpixel;
    int32_t bitspercomponent;
} t_bitwrap_image;

/* A reconstruction filter: the weight at a distance. */
typedef double (*t_bitwrap_filter)(double x);

/* The filters, with their supports (the distance beyond which the weight is
   0): the cubic "filter" 1, box 0.5 (1 for -0.5 < x <= 0.5), triangle 1,
   bell 1.5, B-spline 2, Mitchell (B = C = 1/3) 2, Lanczos3 3. */
QOR_API double bitwrap_filter_filter(double x);
QOR_API double bitwrap_box_filter(double x);
QOR_API double bitwrap_triangle_filter(double x);
QOR_API double bitwrap_bell_filter(double x);
QOR_API double bitwrap_bspline_filter(double x);
QOR_API double bitwrap_mitchell_filter(double x);
QOR_API double bitwrap_lanczos3_filter(double x);
/* The Mitchell filter. */
QOR_API t_bitwrap_filter bitwrap_filter_default(void);

/* Each filter sampled 16,384 times a unit from 0 to its support inclusive,
   made by bitwrap_init and freed by bitwrap_quit (null outside). They are
   kernel blocks (sysmem_ptrsize tells their size). */
QOR_API extern double *bitwrap_lanczos3_kernel;
QOR_API extern double *bitwrap_mitchell_kernel;
QOR_API extern double *bitwrap_bspline_kernel;
QOR_API extern double *bitwrap_bell_kernel;
QOR_API extern double *bitwrap_triangle_kernel;
QOR_API extern double *bitwrap_filter_kernel;
QOR_API extern double *bitwrap_box_kernel;

QOR_API void bitwrap_init(void);
QOR_API void bitwrap_quit(void);

/* Resamples the whole source into the whole destination with the filter,
   horizontally, then vertically. support is used only for a filter other
   than the seven above. Answers 0, or -1 (writing nothing) when the two
   differ in bytes per pixel or bits per component, the bytes per pixel are
   not 4, no filter is given, a known filter's table is missing, or either
   description is unusable (no data, a size below 1, rows shorter than
   their pixels). A source 1 pixel wide (or high) gives every destination
   column (row) that pixel. */
QOR_API long bitwrap_interp(t_bitwrap_image *src, t_bitwrap_image *dst, t_bitwrap_filter filter, double support);

/* No longer supported: posts so and answers 1. */
QOR_API long bitwrap_wrap_gworld(void *gworld, t_bitwrap_image *image);

/* Registers the "sketch_image" class (again: nothing). */
QOR_API void sketch_image_init(void);

QOR_END_C

#endif
